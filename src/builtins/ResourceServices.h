// What the resource built-ins need of the font table and of the legacy
// sound table. The tables' own modules define these; until they are built,
// stand-ins (BuiltinServices_Pending.cpp) report themselves and answer with
// "no such font / sound" or failure.
#pragma once

#include <cstdint>

// Fonts.
bool Font_Exists(int32_t index);
// The slot's name; "<undefined>" when out of range or empty.
const char* Font_GetName(int32_t index);
int32_t Font_Add(const char* name, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_Replace(int32_t index, const char* name, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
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

// Legacy sounds (used while the audio engine is off).
bool Sound_Exists(int32_t index);
// A new string the caller frees: the name, or "<undefined>" for no sound.
char* Sound_GetName(int32_t index);
int32_t Sound_Add(const char* path, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);
struct SSoundInfo {
    int32_t kind;
    bool preload;
};
// False (info untouched) when the index names no sound.
bool Sound_GetInfo(int32_t index, SSoundInfo* info);
// Loads the sound into a playback slot (loaded) or forgets its slot; nothing
// for an empty index.
void Sound_SetLoaded(int32_t index, bool loaded);
