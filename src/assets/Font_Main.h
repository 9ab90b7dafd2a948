// The font table: every font of the game by index, those of the data
// file's FONT chunk and those made at run time (from font files or
// sprites). Indexes are stable: a deleted font leaves an empty slot. Fonts
// added at run time are named "__newfont" followed by their index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/Font_Class.h"

struct SFontTable {
    CFontFW** fonts; // null for an empty slot
    char** names;    // owned; null for an empty slot
    int32_t count;
    int32_t capacity;
};
extern SFontTable g_Fonts;

// The character each frame of a sprite font made by font_add_sprite stands
// for: the FONT chunk's last 512 bytes (256 codes).
extern uint16_t g_FontCharTable[256];

// Empties the table before the data file's chunks are read.
void Font_Init();
// False for a malformed FONT chunk, with the reason in Font_LoadError().
bool Font_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
const char* Font_LoadError();
// Index of the font with this name; -1 when none.
int32_t Font_Find(const char* name);
void Font_InitTextures();
void Font_FreeTextures();
void Font_Shutdown();
bool Font_Exists(int32_t index);
CFontFW* Font_Get(int32_t index);
// The slot's name, "<undefined>" for an index out of range or an empty slot.
const char* Font_GetName(int32_t index);
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);

// The fields of a font that scripts read (the face name is the font's own
// text, valid while the font lives).
struct SFontInfo {
    const char* faceName;
    int32_t size;
    bool bold, italic;
    int32_t first, last;
};
// False (info untouched) when the index names no font.
bool Font_GetInfo(int32_t index, SFontInfo* info);

// The FreeType library of the runner (Font_FreeType.cpp).
void FreeType_Init();
void FreeType_Shutdown();
struct FT_FaceRec_;
// Closes a face opened by the library (none when null).
void FreeType_CloseFace(FT_FaceRec_* face);
