// The high-score table: ten places of a name and a score, best first, kept
// across runs in "hiscore.dat" in the game's save area.
//
// File layout (little-endian): "HISC", the total file length (u32), then for
// places 1 to 10: the name length n (u32), the name's n bytes, 0xF0 padding up
// to a multiple of 4, the score (s32). The file comes from outside: every
// length is checked against the bytes read and nothing past the end is read.
#pragma once

#include <cstdint>

constexpr int SCORE_PLACES = 10;
// Longest name the reader accepts; a longer length stops the reading.
constexpr uint32_t SCORE_MAX_NAME = 256;

// Sets the ten default places ("<nobody>", 0) and clears the changed flag.
void Score_Init();
// Replaces place 1..10 (others ignored); null gives the empty text.
void Score_SetEntry(int place, const char* name, int32_t score);
// All ten places become "<nobody>", 0; the changed flag is not touched.
void Score_Clear();
// The score of place 1..10; 0 outside.
int32_t Score_GetValue(int place);
// The name of place 1..10 (not copied); null outside or for a place without one.
const char* Score_GetName(int place);
// Inserts below every place with an equal or higher score; when all ten are
// equal or higher nothing changes. Sets the changed flag on insertion.
void Score_Add(const char* name, int32_t score);
// Showing the table in a window is not supported: does nothing.
void Score_Show(int32_t score);
bool Score_Changed();

// The file form of the table (exactly what Score_WriteFile writes); the
// caller frees the block. Its size goes to *pSize.
uint8_t* Score_Serialise(int* pSize);
// Reads a file image into the table (see Score_ReadFile); returns true when
// the header was accepted.
bool Score_Deserialise(const uint8_t* bytes, int size);

// Writes / reads the table at a mapped save path. The changed flag is
// cleared in every case (writing) or when the file was read.
void Score_WriteFile(const char* path);
void Score_ReadFile(const char* path);

// Start-up and shutdown: read "hiscore.dat" / write it when changed.
void Score_Load();
void Score_Save();
// The high-score form of a platform that shows the table: nothing here.
void Score_CreateForm();
// Frees the names (end of the process, tests).
void Score_Free();
