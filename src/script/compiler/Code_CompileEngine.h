// The compile host wired to the engine's own tables: code objects' text, the
// compile-error record, built-in functions and scripts, variable slots,
// named constants and resources.
#pragma once

#include "script/compiler/Code_CompileHost.h"

// The engine's host (a static record; install it with Code_Compile_SetHost).
const SCompileHost* Code_Compile_EngineHost();
