// The message boxes the script engine's tables show at start-up (too many
// built-in variables, an invalid constant name). They go through the
// platform's message box once that exists; until then the text is logged.
#pragma once

void Script_ShowMessageBox(const char* text);
