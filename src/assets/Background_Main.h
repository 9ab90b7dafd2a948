// The background table: every background of the game by index, those of
// the data file's BGND chunk and those made at run time. Indexes are stable:
// a deleted background leaves an empty slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/AssetServices.h"
#include "assets/Background_Class.h"

struct SBackgroundTable {
    CBackground** objects; // null for an empty slot
    char** names;          // owned; null for an empty slot
    int32_t count;
    int32_t capacity;
};
extern SBackgroundTable g_Backgrounds;

// Background_Reset, Background_Load, Background_LoadError and Background_Find
// are declared in AssetServices.h.
void Background_InitTextures();
bool Background_Exists(int32_t index);
CBackground* Background_Get(int32_t index);
// The slot's name, "<undefined>" for an index out of range or an empty slot.
const char* Background_GetName(int32_t index);
int32_t Background_GetWidth(int32_t index);
int32_t Background_GetHeight(int32_t index);
// Appends an empty background named "__newbackground" and its index.
int32_t Background_AddEmpty();
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t destination, int32_t source);
bool Background_Delete(int32_t index);
void Background_Shutdown();
