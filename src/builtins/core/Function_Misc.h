// The Misc group of built-ins: event, external-call, variable, date, window,
// clipboard, process and debug-message built-ins, registered together by
// InitMiscFunctions. Each family lives in its own file; this header gathers
// the handlers the registration needs.
#pragma once

#include "script/Code_Function.h"

#include <cstdint>

// The function behind show_debug_message: the value's text and a line feed
// go to the output console.
void Misc_ShowDebugMessage(const SValue* value);


// Event built-ins (Function_Event.cpp).
FW_BUILTIN(F_EventInherited);
FW_BUILTIN(F_EventPerform);
FW_BUILTIN(F_EventUser);
FW_BUILTIN(F_EventPerformObject);
// External-call built-ins (Function_External.cpp).
FW_BUILTIN(F_ExternalDefine);
FW_BUILTIN(F_ExternalCall);
FW_BUILTIN(F_ExternalFree);
FW_BUILTIN(F_ExternalDefine0);
FW_BUILTIN(F_ExternalDefine1);
FW_BUILTIN(F_ExternalDefine2);
FW_BUILTIN(F_ExternalDefine3);
FW_BUILTIN(F_ExternalDefine4);
FW_BUILTIN(F_ExternalDefine5);
FW_BUILTIN(F_ExternalDefine6);
FW_BUILTIN(F_ExternalDefine7);
FW_BUILTIN(F_ExternalDefine8);
FW_BUILTIN(F_ExternalCallN);
// Window built-ins (Function_Window.cpp).
FW_BUILTIN(F_WindowHandle);
FW_BUILTIN(F_WindowDevice);
FW_BUILTIN(F_SetApplicationTitle);
// What window_get_visible answers: the window is always shown.
extern uint8_t g_WindowVisible;
// Variable built-ins (Function_Variable.cpp); the template argument chooses
// global (true) or self (false).
template <bool Global> FW_BUILTIN(F_VariableExists);
template <bool Global> FW_BUILTIN(F_VariableGet);
template <bool Global> FW_BUILTIN(F_VariableArrayGet);
template <bool Global> FW_BUILTIN(F_VariableArray2Get);
template <bool Global> FW_BUILTIN(F_VariableSet);
template <bool Global> FW_BUILTIN(F_VariableArraySet);
template <bool Global> FW_BUILTIN(F_VariableArray2Set);
// Date built-ins (Function_Date.cpp): registered by Date_RegisterFunctions
// in the Misc group's order.
void Date_RegisterFunctions();
