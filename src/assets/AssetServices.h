// What the game runner needs of the visual assets while it loads the data
// file: the sprite, background and font tables are emptied before the
// chunks are read, then each chunk goes to its reader. A reader gets the
// chunk body, its length and the whole data file (start and size) so that
// every offset it follows can be checked against the file.
#pragma once

#include <cstddef>
#include <cstdint>

void Sprite_Reset();
void Background_Reset();
void Font_Init();
// False for a malformed SPRT chunk (an offset or count that does not fit the
// file), with the reason in Sprite_LoadError(); the load then ends.
bool Sprite_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
const char* Sprite_LoadError();
// False for a malformed BGND chunk, with the reason in Background_LoadError().
bool Background_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
const char* Background_LoadError();
// False for a malformed FONT chunk, with the reason in Font_LoadError().
bool Font_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
const char* Font_LoadError();
// Index of the sprite, background or font with this name; -1 when none.
int32_t Sprite_Find(const char* name);
int32_t Background_Find(const char* name);
int32_t Font_Find(const char* name);
// Frees an instance's skeleton (a skeleton sprite's posed skeleton) when the
// instance goes away.
class CInstance;
void Skeleton_FreeInstance(CInstance* instance);
// Makes the instance's skeleton a copy of the source instance's (none when
// the source has none).
void Skeleton_CopyInstance(CInstance* instance, const CInstance* source);
