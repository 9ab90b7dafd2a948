// The compile host wired to the engine's own tables: code objects' text, the
// compile-error record, built-in functions and scripts, variable slots,
// named constants and resources.
#pragma once

#include "script/compiler/Code_CompileHost.h"

// The engine's host (a static record; install it with Code_Compile_SetHost).
const SCompileHost* Code_Compile_EngineHost();

class CCode;

// Compiles the code object's source text with the host in use: tokens,
// resolution, the tree (kept in the object), folding, and byte code unless
// the code folded to a constant. False when a phase failed; the phase has
// recorded the error.
bool Code_Compile_Code(CCode* code);
