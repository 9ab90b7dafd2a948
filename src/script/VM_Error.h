// Run-time errors raised by built-ins, argument readers, conversions and
// array accesses. The error report decides whether the game goes on; when
// this returns, the caller completes its operation with its fallback result.
#pragma once

void VM_RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Set by every VM_RuntimeError call; tests read and clear it. The last
// message, cut to 1024 bytes as the report cuts it.
extern bool g_RuntimeErrorRaised;
extern char g_RuntimeErrorText[1024];
