// The path table: every path of the game, from the data file's PATH chunk or
// made at run time, referred to by index. A deleted slot stays empty and
// indexes are never reused.
#pragma once

#include <cstddef>
#include <cstdint>

class CPath;

struct SPathTable {
    CPath** paths;
    char** names;
    int32_t count;
};
extern SPathTable g_Paths;

void Path_Init();
bool Path_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
void Path_FreeAll();
void Path_Reset();
bool Path_Exists(int32_t index);
const char* Path_GetName(int32_t index);
int32_t Path_Find(const char* name);
CPath* Path_Get(int32_t index);
int32_t Path_Add();
bool Path_Delete(int32_t index);
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t target, int32_t source);
