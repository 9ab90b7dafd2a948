// The platform group's own state that other modules and tests reach: the
// queue of pending achievement and score posts with its cache file (in
// Zuzo_Achievements.h), the cloud completion, and the script callback queue.
#pragma once

#include <cstdint>

#include "builtins/platform/Zuzo_Achievements.h"

// A cloud request's completion: the result map ("id", "errorString",
// "resultString", "status", "description") in *map; returns the cloud
// event's subtype, 67. `data` holds `length` bytes (two texts at status 0).
int32_t ZuzoFunctions_CloudResult(int32_t id, int32_t status, const char* data, int32_t length, int32_t* map);

// The script callback queue: a ds_queue index, -1 while no producer made
// one. A producer holds the lock while adding a whole record (script index,
// argument count, the arguments).
extern int32_t g_ScriptCallbackQueue;
void ZuzoFunctions_LockScriptCallbacks();
void ZuzoFunctions_UnlockScriptCallbacks();

// The platform group's per-frame work: its tick, the pause event, the script
// callbacks, and its shutdown.
void ZuzoFunctions_Tick();
void ZuzoFunctions_DispatchScriptCallbacks();
void ZuzoFunctions_Shutdown();
void Push_Update();
