// The Misc group of built-ins: event, external-call, variable, date, window,
// clipboard, process and debug-message built-ins, registered together by
// InitMiscFunctions. Each family lives in its own file, its handlers private
// to it beside the table that binds them.
#pragma once

#include "script/Code_Function.h"

#include <cstdint>

// The function behind show_debug_message: the value's text and a line feed
// go to the output console.
void Misc_ShowDebugMessage(const SValue* value);

// Date built-ins (Function_Date.cpp): registered by Date_RegisterFunctions
// in the Misc group's order.
void Date_RegisterFunctions();
