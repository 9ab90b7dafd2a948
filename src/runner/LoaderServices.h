// The game runner's own resource modules as the data-file loader calls
// them: each table is emptied before the chunks are read, then its chunk
// goes to its reader (chunk body, its length, the whole data file). Also the
// other start-up services the loader calls: the virtual buttons of
// "options.ini", the registration of every built-in function group, and
// the room ids and room order that the general chunk gives.
// Weak stand-ins (LoaderServices_Pending.cpp) report themselves until the
// modules are built; their real definitions replace them at link time.
#pragma once

#include <cstddef>
#include <cstdint>

class CIniFile;

void Path_Reset();
void Path_FreeAll();
bool Path_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
void TimeLine_Init();
void TimeLine_FreeAll();
bool TimeLine_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
void Object_Init();
bool Object_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
void Room_Init();
bool Room_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
// Reads the room order behind the general chunk's fields (its offset depends
// on the format version); header is the general chunk's body.
void Room_LoadOrder(const uint8_t* header, uint32_t length, int32_t version);

// Registers every group of built-in functions (start-up).
void InitFWLFunctions();
