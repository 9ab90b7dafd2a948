// The debugger link as the rest of the runner sees it.
#pragma once

// When set, every console line is also copied into the link's log buffer.
extern bool g_DebugLogCapture;
void Debug_AppendLog(const char* text);
