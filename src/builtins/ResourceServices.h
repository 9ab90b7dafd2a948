// What the resource built-ins need of the font table and of the legacy
// sound table; the tables' own modules define these.
#pragma once

#include <cstdint>

#include "assets/Font_Main.h"

// Fonts: the font table (assets/Font_Main.h).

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
