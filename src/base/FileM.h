// Operating-system side of the file layer: path-string helpers, tests for
// files and folders, folder trees, the runner's temporary folder, and starting
// other programs. These helpers take paths as they are given; callers that
// must confine a name to the game folder or the save area map it first
// (LoadSave). A backslash in a path is read as a folder separator.
#pragma once

#include <cstdint>

// Path strings. Results are new texts from the memory manager, owned by the
// caller (never null for a non-null argument).
char* FileM_FindLastChar(const char* text, char c);     // last occurrence, or null
char* FileM_ExtractDirectory(const char* path);          // text before the last separator
char* FileM_ExtractName(const char* path);               // text after the last separator
char* FileM_ExtractDrive(const char* path);              // "C:" or empty
char* FileM_ExtractExtension(const char* path);          // ".ext" or empty
char* FileM_StripTrailingBackslash(char* path);          // in place; returns path

// Files and folders.
bool FileM_FileExists(const char* path);
bool FileM_DirectoryExists(const char* path);
char* FileM_GetCurrentDirectory();
bool FileM_CreateDirectory(const char* path);
bool FileM_CreateDirectoryTree(const char* path);
bool FileM_DeleteTree(const char* path);
// Makes the folders of a file path (the text before its last '/' or '\\').
void File_EnsureDirectory(const char* filePath);

// The runner's temporary folder, made at start-up and deleted at shutdown.
bool FileM_Init();
bool FileM_InitTempDirectory();
bool FileM_MakeTempDirectory(const char* base);
char* FileM_GetTempDirectory();
void FileM_Shutdown();

// Processes. Programs get an argument vector; no shell is ever started.
bool FileM_ShellOpen(const char* file, const char* parameters, const char* folder);
// Hands one text (a URL or a path) to the desktop's opener, xdg-open, as its
// only argument. The caller decides which texts may go there.
bool FileM_OpenWithDesktop(const char* target);
bool FileM_RunProcess(const char* program, const char* arguments, const char* folder, bool wait);

// Splits a command-line text into arguments: white space separates them,
// double quotes group (and are removed), a backslash before a double quote
// gives a literal quote. Returns the count; the vector and its texts are new
// memory-manager blocks freed with FileM_FreeArgv.
int FileM_SplitArguments(const char* text, char*** argv);
void FileM_FreeArgv(char** argv, int count);

// A copy of a path with every backslash turned into a slash (the form handed
// to the operating system). A new memory-manager text; null for null.
char* FileM_NativePath(const char* path);
