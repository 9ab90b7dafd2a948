// Built-ins on whole files and folders: existence, delete, rename and copy,
// folders, the file search with its name list, attributes and the file-name
// helpers.
//
// A name is looked for in the save area first and among the game's files
// second; anything that changes the disk does so at the save-area path only,
// so a script can never delete or overwrite a file of the game or a file
// outside the save area.
#include "builtins/core/Function_File.h"

#include "base/Console.h"
#include "base/FileFind.h"
#include "base/FileM.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_Math.h"
#include "base/Common.h"
#include "runner/control/Run_Args.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int MAP_PATH_SIZE = 1024;
constexpr int MAP_LONG_PATH_SIZE = 2048; // delete and rename

// The search's result list and its active flag.
struct SFoundNames {
    int32_t index;
    int32_t count;
    char** names;
};
SFoundNames s_FoundNames = {0, 0, nullptr};
bool s_FindActive = false;

void SetNoText(SValue* result) { SValue_SetString(result, nullptr); }

void AddFoundName(void*, const char* name) { File_AddFoundName(name); }

// ---- files ---------------------------------------------------------------------------------------

FW_BUILTIN(F_FileExists)
{
    const char* name = File_StringArg(args, argc, 0);
    bool found = name && (LoadSave_SaveFileExists(name) || LoadSave_GameFileExists(name));
    SValue_SetReal(result, found ? 1.0 : 0.0);
}

FW_BUILTIN(F_FileDelete)
{
    const char* name = File_StringArg(args, argc, 0);
    if (!name || !LoadSave_SaveFileExists(name)) return;
    char path[MAP_LONG_PATH_SIZE];
    LoadSave_MapSavePath(path, sizeof path, name);
    SValue_SetReal(result, path[0] && std::remove(path) == 0 ? 1.0 : 0.0);
}

FW_BUILTIN(F_FileRename)
{
    const char* from = File_StringArg(args, argc, 0);
    const char* to = File_StringArg(args, argc, 1);
    if (!from || !to || !LoadSave_SaveFileExists(from)) return;
    char oldPath[MAP_LONG_PATH_SIZE], newPath[MAP_LONG_PATH_SIZE];
    LoadSave_MapSavePath(oldPath, sizeof oldPath, from);
    LoadSave_MapSavePath(newPath, sizeof newPath, to);
    if (!oldPath[0] || !newPath[0]) return;
    SValue_SetReal(result, std::rename(oldPath, newPath) == 0 ? 1.0 : 0.0);
}

FW_BUILTIN(F_FileCopy)
{
    SValue_SetReal(result, -1.0);
    const char* src = File_StringArg(args, argc, 0);
    const char* dst = File_StringArg(args, argc, 1);
    char source[MAP_PATH_SIZE], target[MAP_PATH_SIZE];
    File_ChooseReadPath(source, sizeof source, src, false);
    if (dst) LoadSave_MapSavePath(target, sizeof target, dst);
    else target[0] = '\0';

    // The whole source is read before the destination is written, and the
    // destination is replaced in one step: copying a file onto itself keeps
    // it, and a failed write leaves no half-written file behind.
    int size = 0;
    uint8_t* bytes = source[0] ? LoadSave_ReadWholeFile(source, &size) : nullptr;
    if (!bytes && src) bytes = LoadSave_ReadGameFile(src, &size);
    if (!bytes) {
        g_DebugConsole->Output("Unable to open source file %s\n", src ? src : "");
        return;
    }
    File_EnsureDirectory(target);
    bool written = target[0] && LoadSave_WriteFile(target, bytes, size);
    MemoryManager_Free(bytes);
    if (!written) {
        g_DebugConsole->Output("Unable to open destination file %s\n", dst ? dst : "");
        return;
    }
    SValue_SetReal(result, 0.0);
}

// ---- folders -------------------------------------------------------------------------------------

FW_BUILTIN(F_DirectoryExists)
{
    const char* name = File_StringArg(args, argc, 0);
    if (!name) return;
    char path[MAP_PATH_SIZE];
    LoadSave_MapSavePath(path, sizeof path, name);
    bool found = path[0] && FileM_DirectoryExists(path);
    if (!found) {
        LoadSave_MapLoadPath(path, sizeof path, name);
        found = path[0] && FileM_DirectoryExists(path);
    }
    SValue_SetReal(result, found ? 1.0 : 0.0);
}

FW_BUILTIN(F_DirectoryCreate)
{
    const char* name = File_StringArg(args, argc, 0);
    if (!name) return;
    char path[MAP_PATH_SIZE];
    LoadSave_MapSavePath(path, sizeof path, name);
    SValue_SetReal(result, path[0] && FileM_CreateDirectoryTree(path) ? 1.0 : 0.0);
}

FW_BUILTIN(F_DirectoryDestroy)
{
    const char* name = File_StringArg(args, argc, 0);
    if (!name) return;
    char path[MAP_PATH_SIZE];
    LoadSave_MapSavePath(path, sizeof path, name);
    if (path[0] && FileM_DirectoryExists(path)) FileM_DeleteTree(path);
}

// ---- the file search -----------------------------------------------------------------------------

FW_BUILTIN(F_FileFindFirst)
{
    SetNoText(result);
    s_FindActive = false;
    File_ClearFoundNames();
    const char* pattern = File_StringArg(args, argc, 0);
    if (!pattern) return;
    char savePattern[MAP_PATH_SIZE], gamePattern[MAP_PATH_SIZE];
    LoadSave_MapSavePath(savePattern, sizeof savePattern, pattern);
    LoadSave_MapLoadPath(gamePattern, sizeof gamePattern, pattern);
    FileFind_Collect(nullptr, savePattern[0] ? savePattern : nullptr, gamePattern[0] ? gamePattern : nullptr,
                     Arg_Real(args, 1), AddFoundName);
    if (s_FoundNames.count == 0) return;
    s_FindActive = true;
    s_FoundNames.index = 0;
    SValue_SetString(result, s_FoundNames.names[0]);
}

FW_BUILTIN(F_FileFindNext)
{
    SetNoText(result);
    if (!s_FindActive) return;
    if (s_FoundNames.index < s_FoundNames.count) s_FoundNames.index++;
    if (s_FoundNames.index < s_FoundNames.count) SValue_SetString(result, s_FoundNames.names[s_FoundNames.index]);
}

FW_BUILTIN(F_FileFindClose)
{
    if (s_FindActive) File_ClearFoundNames();
    s_FindActive = false;
}

FW_BUILTIN(F_FileAttributes)
{
    const char* name = File_StringArg(args, argc, 0);
    if (!name) return;
    char path[MAP_PATH_SIZE];
    if (!File_ChooseReadPath(path, sizeof path, name, false)) return;
    SValue_SetReal(result, FileFind_GetAttributes(path) & FILE_ATTR_MASK);
}

// ---- file names ----------------------------------------------------------------------------------

// filename_name, filename_drive and filename_ext: a part of the path.
template <char* (*Extract)(const char*)>
FW_BUILTIN(F_FilenamePart)
{
    const char* path = File_StringArg(args, argc, 0);
    SValue_TakeString(result, path ? Extract(path) : nullptr);
}

// The folder part of a path; for a bare name, the folder of the file it
// names in the save area or among the game's files (empty when neither).
std::string FolderOf(const char* path)
{
    char* d = FileM_ExtractDirectory(path);
    std::string folder = d ? d : "";
    MemoryManager_Free(d);
    if (!folder.empty()) return folder;
    char mapped[MAP_PATH_SIZE];
    if (!File_ChooseReadPath(mapped, sizeof mapped, path, false)) return folder;
    d = FileM_ExtractDirectory(mapped);
    folder = d ? d : "";
    MemoryManager_Free(d);
    return folder;
}

FW_BUILTIN(F_FilenamePath)
{
    const char* path = File_StringArg(args, argc, 0);
    if (!path) {
        Function_Error(true, "null string passed to filename_path");
        return;
    }
    std::string folder = FolderOf(path);
    if (!folder.empty()) {
        // The separator the path itself uses: a folder of this machine
        // ("/home/...") ends in "/", one written with backslashes in "\".
        bool slashes = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
        folder.push_back(slashes ? '/' : '\\');
    }
    SValue_SetString(result, folder.c_str());
}

FW_BUILTIN(F_FilenameDir)
{
    const char* path = File_StringArg(args, argc, 0);
    if (!path) {
        Function_Error(true, "null string passed to filename_dir");
        return;
    }
    std::string folder = FolderOf(path);
    if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    SValue_SetString(result, folder.c_str());
}

FW_BUILTIN(F_FilenameChangeExt)
{
    const char* path = File_StringArg(args, argc, 0);
    const char* ext = File_StringArg(args, argc, 1);
    if (!path || !ext) {
        SetNoText(result);
        return;
    }
    // The extension is the name's own: a dot in a folder name is no
    // extension ("saves.v2/slot" has none).
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    const char* dot = std::strrchr(name, '.');
    std::string out;
    if (!dot) {
        out = path;
        if (ext[0] && ext[0] != '.') out.push_back('.');
        out += ext;
    } else {
        out.assign(path, (size_t)(dot - path));
        out += ext;
    }
    SValue_SetString(result, out.c_str());
}

} // namespace

void File_ClearFoundNames()
{
    for (int32_t i = 0; i < s_FoundNames.count; ++i) MemoryManager_Free(s_FoundNames.names[i]);
    MemoryManager_Free(s_FoundNames.names);
    s_FoundNames = {0, 0, nullptr};
}

void File_AddFoundName(const char* name)
{
    if (!name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    for (int32_t i = 0; i < s_FoundNames.count; ++i)
        if (std::strcmp(s_FoundNames.names[i], name) == 0) return;
    s_FoundNames.names =
        (char**)MemoryManager_Realloc(s_FoundNames.names, sizeof(char*) * (size_t)(s_FoundNames.count + 1));
    s_FoundNames.names[s_FoundNames.count++] = MemStrDup(name);
}

namespace {

const SBuiltinBinding kFunctions[] = {
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    // Takes the name alone or with the attribute bits a caller may pass
    // after it (only the name is read).
    {"file_attributes", F_FileAttributes, -1},
    {"filename_name", F_FilenamePart<FileM_ExtractName>, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenamePart<FileM_ExtractDrive>, 1},
    {"filename_ext", F_FilenamePart<FileM_ExtractExtension>, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
};

} // namespace

FW_BINDINGS(g_FileSystemBindings, kFunctions);

void File_RegisterSystemFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::FileSystem, {&g_FileSystemBindings, &g_ProcessBindings});
}
