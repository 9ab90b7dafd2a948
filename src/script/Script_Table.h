// The script table: loaded from the data file's SCPT chunk, looked up by
// index and name; compiling the scripts is in Script_Main.h, running one in
// Code_Exec.h.
#pragma once

#include <cstddef>
#include <cstdint>

class CScript;

struct SScriptTable {
    CScript** scripts;
    char** names;
    int32_t count;
};
extern SScriptTable g_Scripts;

// Reads the SCPT chunk (count, then count entry offsets into the data file;
// an entry is the name offset and the code index or text offset). False,
// with a message logged, when an offset, count or string field lies
// outside the file.
bool Script_Load(const uint8_t* chunk, size_t length, const uint8_t* file, size_t fileSize);
// Why the last Script_Load failed.
const char* Script_LoadError();
bool Script_Exists(int32_t index);
CScript* Script_Get(int32_t index);
const char* Script_GetName(int32_t index);
int32_t Script_IndexOf(const char* name);
void Script_FreeAll();
// Empties the table before a data file is read (the same as Script_FreeAll).
void Script_Init();
void Script_Free();
// Adds a script made at run time (tests, tools): the table takes it over;
// returns its index.
int32_t Script_Add(CScript* script, const char* name);
