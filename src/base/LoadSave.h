// File paths and the save area. Every file that the runner or a game script
// reads or writes is confined to two roots: the game folder (beside the data
// file) for reading and the per-user save area for writing. A script names a
// file relative to the current folder; the mappings here turn that name into
// the full path that is really opened, or into an empty path when the name
// leaves the roots. Files the player picked in a file dialog, and workshop
// folders, are let through by two allowed-path lists.
//
// Names may use "\" or "/" as separators. Paths are compared byte for byte and
// only at separator boundaries ("/save" does not contain "/saved/x").
#pragma once

#include <cstdint>

// One entry of an allowed-path list.
struct SAllowedPath {
    SAllowedPath* next;
    char* name;     // owned copy of a full path
    uint8_t prefix; // 1: allows every path inside the folder name; 0: exactly name
};

extern SAllowedPath* g_LoadAllowedPaths; // files picked in open-file dialogs
extern SAllowedPath* g_SaveAllowedPaths; // files picked in save dialogs, workshop folders

// Largest file the whole-file reads accept (2 GiB less one byte): sizes and
// positions are 32-bit everywhere above this layer.
constexpr int64_t LOADSAVE_MAX_FILE_SIZE = 0x7FFFFFFF;

// Map a file name for reading / writing into dest (capacity bytes, the
// terminator included). A refused name, or a result that would not fit, gives
// an empty text; a refused save also logs
// "Error! not allowing save with filename '%s'\n".
void LoadSave_MapLoadPath(char* dest, int capacity, const char* name);
void LoadSave_MapSavePath(char* dest, int capacity, const char* name);

bool LoadSave_IsAllowedPath(const SAllowedPath* list, const char* path);
bool LoadSave_IsAllowedPrefix(const SAllowedPath* list, const char* path);
void LoadSave_AddAllowedPath(SAllowedPath** holder, const char* path, uint8_t prefix);
void LoadSave_FreeAllowedPaths(SAllowedPath** holder);

// Whole-file operations. Reads give a new memory-manager block (1 byte for an
// empty file) that the caller frees, or null when the file cannot be read in
// full, is not a plain file, or is larger than LOADSAVE_MAX_FILE_SIZE.
uint8_t* LoadSave_ReadWholeFile(const char* path, int* pSize);
// Why the calling thread's last whole-file read gave null: the system's
// reason text ("No such file or directory", "File too large", ...), and its
// error number through systemCode when given.
const char* LoadSave_LastReadError(int* systemCode = nullptr);
bool LoadSave_PathExists(const char* path);
uint8_t* LoadSave_ReadSaveFile(const char* name, int* pSize);
uint8_t* LoadSave_ReadGameFile(const char* name, int* pSize);
// Reads the file at exactly `path` (full, or relative to the current
// folder), without moving it into the save area or the game folder as the
// two reads above do. The path is read only where a game may read: inside
// the game folder or the save area (a link there that leads out of it is
// not followed), or a file the player picked; any other path reads as a
// missing file.
uint8_t* LoadSave_ReadFileAt(const char* path, int* pSize);
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_GameFileExists(const char* name);
// Writes the bytes as the whole file at the mapped save path, creating missing
// folders. The file is written beside its target under a temporary name and
// renamed over it, so a reader sees the old file or the new one, never half
// of one. True only when every byte reached the file.
bool LoadSave_WriteFile(const char* name, const void* bytes, int count);
void LoadSave_Init();

// The working directory of the mappings (the folder part of the data file's
// path as first given, with its separator). The runner's working-directory
// variable sets it once per run when the data file is loaded, and clears it
// (null) when the run's globals are freed.
void LoadSave_SetWorkingDirectory(const char* dir);
const char* LoadSave_GetWorkingDirectory();

// Test seam: use these folders instead of GamePaths_DataFolder and
// GamePaths_SavePrefix (null returns to them).
void LoadSave_SetFoldersForTest(const char* gameFolder, const char* saveArea);
