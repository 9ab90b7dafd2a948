// The operating system built-ins and the pause state os_is_paused reports.
#pragma once

#include "script/Code_Function.h"

// A pause event for this frame: the window lost the focus to another program.
void OS_RegisterPauseEvent();
// Reports a registered deactivation for one frame (os_is_paused); run by the
// platform group's tick.
void OS_UpdatePauseEvent();
