// What the runner core and the foundation need of the general built-in
// function library: the registration of its families, a few run-time
// services and file helpers.
#pragma once

#include <cstdint>
#include <ctime>

// Shares of the families' registrations (start-up's registrations are in
// builtins/Register.h).
// The motion, path and motion-planning built-ins, the first share of the
// game group (InitGameFunctions calls it first).
void InitMotionFunctions();
// The path built-ins of the resource group, registered by
// InitResourceFunctions at their place in its list (after the script ones).
void InitPathResourceFunctions();

// Run-time services.
// The current time, local or UTC as date_set_timezone chose.
std::tm Date_GetCurrentTime();
void ZuzoFunctions_Tick();
// A pause event for this frame: the window lost the focus to another program.
void ZuzoFunctions_RegisterPauseEvent();
// Reports a registered deactivation for one frame (os_is_paused); run by the tick.
void ZuzoFunctions_UpdatePauseEvent();
void ZuzoFunctions_DispatchScriptCallbacks();
void ZuzoFunctions_Shutdown();
void Push_Update();
// The in-app purchase store's events of this frame, fired as the IAP event
// (builtins/platform/Function_IAP.h); first in the asynchronous stage.
void IAP_ProcessEvents();
void ZuzoM_SetAllowedOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);

// Files.
void File_CloseAllBinary();
void File_FreeRegistry();
