// External library calls: the table of functions of native libraries that a
// game defines, loading the libraries (dlopen/dlsym) and calling them through
// libffi with up to 16 arguments, each a real (double) or a string (UTF-8
// text pointer), returning a real or a string.
#pragma once

#include <cstdint>

#include "base/Value.h"

constexpr int32_t EXTDLL_MAX_ARGS = 16;
constexpr int32_t EXTDLL_KIND_REAL = 0;
constexpr int32_t EXTDLL_KIND_STRING = 1;

// External calls are off for the rest of the process: ExtDLL_Define refuses
// every function (-steam on the command line, or a game that asks for it).
extern bool g_ExternalCallsDisabled;
// Calls of defined functions return at once with real 0 (-ext on the command
// line; every parse of the command line resets it).
extern bool g_ExtCallsSkipped;

// Defines the export `name` of the library `path` (a name inside the game's
// folder; ".dll" is read as ".so"; a file the game shipped with, see
// ExtDLL_NoteGameStart). Returns the function id, or -1.
int32_t ExtDLL_Define(const char* path, const char* name, int32_t callKind, int32_t argc, const int32_t* kinds,
                      bool resultIsString);
// Calls function `id` with the argument values; the result is real 0 when
// nothing was called.
void ExtDLL_Call(int32_t id, int32_t argc, const SValue* args, SValue* result);
// Unloads the library of that path; its functions stay defined but do
// nothing until it is defined again.
void ExtDLL_Free(const char* path);
// Deletes every entry and unloads the libraries (process exit).
void ExtDLL_FreeAll();

// Runs the callbacks that libraries made from threads other than the main
// thread, in the order they were made. Called once a frame on the main thread.
void ExtDLL_DispatchQueuedCallbacks();

// The folder libraries are loaded from (with a trailing "/"); null returns
// to the game's own folder. For tests.
void ExtDLL_SetLibraryFolder(const char* folder);
// Marks the start of the game: library files whose status changes after it
// (written, replaced or linked during the run) are refused. Until it is
// called the process start counts.
void ExtDLL_NoteGameStart();
