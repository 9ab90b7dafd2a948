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

#define FW_MISC_HANDLER(name) void name(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args)

// Event built-ins (Function_Event.cpp).
FW_MISC_HANDLER(F_EventInherited);
FW_MISC_HANDLER(F_EventPerform);
FW_MISC_HANDLER(F_EventUser);
FW_MISC_HANDLER(F_EventPerformObject);
// External-call built-ins (Function_External.cpp).
FW_MISC_HANDLER(F_ExternalDefine);
FW_MISC_HANDLER(F_ExternalCall);
FW_MISC_HANDLER(F_ExternalFree);
FW_MISC_HANDLER(F_ExternalDefine0);
FW_MISC_HANDLER(F_ExternalDefine1);
FW_MISC_HANDLER(F_ExternalDefine2);
FW_MISC_HANDLER(F_ExternalDefine3);
FW_MISC_HANDLER(F_ExternalDefine4);
FW_MISC_HANDLER(F_ExternalDefine5);
FW_MISC_HANDLER(F_ExternalDefine6);
FW_MISC_HANDLER(F_ExternalDefine7);
FW_MISC_HANDLER(F_ExternalDefine8);
FW_MISC_HANDLER(F_ExternalCallN);
// Window, process and clipboard built-ins (Function_Window.cpp).
FW_MISC_HANDLER(F_WindowHandle);
FW_MISC_HANDLER(F_WindowDevice);
FW_MISC_HANDLER(F_SetProgramPriority);
FW_MISC_HANDLER(F_SetApplicationTitle);
FW_MISC_HANDLER(F_ClipboardHasText);
FW_MISC_HANDLER(F_ClipboardSetText);
FW_MISC_HANDLER(F_ClipboardGetText);
// Variable built-ins (Function_Variable.cpp); the template argument chooses
// global (true) or self (false).
template <bool Global> FW_MISC_HANDLER(F_VariableExists);
template <bool Global> FW_MISC_HANDLER(F_VariableGet);
template <bool Global> FW_MISC_HANDLER(F_VariableArrayGet);
template <bool Global> FW_MISC_HANDLER(F_VariableArray2Get);
template <bool Global> FW_MISC_HANDLER(F_VariableSet);
template <bool Global> FW_MISC_HANDLER(F_VariableArraySet);
template <bool Global> FW_MISC_HANDLER(F_VariableArray2Set);
// Date built-ins (Function_Date.cpp): registered by Date_RegisterFunctions
// in the Misc group's order.
void Date_RegisterFunctions();
