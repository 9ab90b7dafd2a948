// The compiler's driver: runs the phases over a code object's text and keeps
// what they give (the tree, the byte code) in the object.
#pragma once

#include "script/compiler/Code_CompileHost.h"

class CCode;

// Compiles the code object's source text with the host in use: tokens,
// resolution, the tree (kept in the object), folding, and byte code unless
// the code folded to a constant. False when a phase failed; the phase has
// recorded the error.
bool Code_Compile_Code(CCode* code);
