// The state of the running code that the compiler, the error reports and the
// script calls read without the interpreter: the event being run and the
// argument slots of the running script.
#pragma once

#include <cstdint>

#include "base/Value.h"

// The event whose code runs: the object that has it, its type (-1 while a
// shader compiles, EVENT_TIMELINE for a timeline moment, whose object value
// is then the timeline), its number and the action within it. The game world
// sets them around each event; error reports read them.
constexpr int32_t EVENT_TIMELINE = 100000;
extern int32_t event_object;
extern int32_t event_type;
extern int32_t event_number;
extern int32_t event_action;

// Size of the argument slots of a script call.
constexpr int32_t VM_ARGUMENT_SLOTS = 16;

// The argument slots of the running script and their count. Slot n below
// g_ArgumentCount is g_ArgumentBase[n]: for a script the interpreter called,
// the value its caller pushed (on the value stack); for code started from
// outside (an event, Script_Run, an extension function) g_ArgumentBase is
// g_Arguments itself. Slots from g_ArgumentCount on (never passed, but a
// script may write them and read them back) are those of g_Arguments.
extern SValue g_Arguments[VM_ARGUMENT_SLOTS];
extern SValue* g_ArgumentBase;
extern int32_t g_ArgumentCount;
// Argument slot n (0..VM_ARGUMENT_SLOTS-1) of the running script: every
// reader and writer of argument[n], argumentN and the debugger goes through it.
inline SValue* VM_ArgumentSlot(int32_t n) { return n < g_ArgumentCount ? &g_ArgumentBase[n] : &g_Arguments[n]; }
// Every slot of g_Arguments from this one on holds real 0 (SValue_Real(0.0)),
// so a script call saves and restores only the slots below it (usually
// none). The interpreter clears it when it enters a script and puts it back
// on the return; before anything that may write the slots behind its back (a
// built-in function, a variable setter, the message pump, any instruction of
// the general path) and outside runs it is the full 16. Built-in variable
// getters only read the slots.
extern int32_t g_ArgumentBound;
