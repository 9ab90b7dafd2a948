// The file built-ins: binary and text files opened by handle, the older
// single-file text built-ins, whole files and folders, the file search,
// file-name helpers, ini files and the in-memory registry store.
//
// Every name a script gives is mapped by the save-area rules (LoadSave):
// reads look in the save area first and among the game's files second, and
// everything that writes goes to the save area only. InitFileFunctions
// (builtins/Register.cpp) resets the handle tables and registers the names.
#pragma once

#include <cstdint>

#include "base/Value.h"
#include "script/Code_Args.h"

// The text of string argument i; null when it is missing or not a string.
inline const char* File_StringArg(const SValue* args, int32_t argc, int32_t i)
{
    return i < argc ? Arg_StringOrNull(args, i) : nullptr;
}

// Handle tables: 32 slots each. Binary handles are 1..31; text handles are
// 1..31 and slot 0 belongs to the single-file built-ins.
constexpr int FILE_MAX_HANDLES = 32;

// Empties every slot without freeing anything (start-up).
void File_ResetBinaryFileSlots();
void File_ResetTextFileSlots();

// The path a read of `name` uses: its save-area path when the file is in the
// save area, else its game-folder path when it is among the game's files,
// else (orSavePath) its save-area path or (not) the empty text. False when
// the path is empty.
bool File_ChooseReadPath(char* path, int capacity, const char* name, bool orSavePath);

// The file search's result list.
void File_ClearFoundNames();
// Appends a copy of the name unless it is "." or ".." or already listed.
void File_AddFoundName(const char* name);

// The registry store: names compare ASCII case-insensitively.
struct SRegistryEntry;
SRegistryEntry* Registry_Find(const char* name);
bool Registry_Exists(const char* name);
SRegistryEntry* Registry_Append(const char* name);
void Registry_SetValue(SRegistryEntry* entry, const char* text);

// The open ini file's operations, as the ini built-ins use them.
void File_IniOpenText(const char* text);
void File_IniOpenFile(const char* name);
double File_IniReadReal(const char* section, const char* key, double defaultValue);
void File_IniWriteReal(const char* section, const char* key, double value);

// Registration of each share of the file group, in the group's order
// (InitFileFunctions, builtins/Register.cpp, calls them): the handle built-ins, then the file system,
// file-name and process built-ins, then the registry and ini built-ins.
void File_RegisterHandleFunctions();
void File_RegisterSystemFunctions();
void File_RegisterIniFunctions();

// Closes every open binary file.
void File_CloseAllBinary();
// Frees the in-memory registry store.
void File_FreeRegistry();
