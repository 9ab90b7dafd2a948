// A program compiled statement by statement: each top-level statement is
// folded and turned into byte code as soon as the parser has read it, then
// freed, so that the syntax tree of a long program is never whole. The byte
// code and the error reported are those of the phases run one after another
// on the whole tree.
#pragma once

#include "script/compiler/Code_CodeGen.h"
#include "script/compiler/Code_Phase2.h"
#include "script/compiler/Code_Phase3.h"

// Parses, folds and generates the program of `items` into `gen` (made and
// given its buffers by the caller); `root` (holding nothing) is left with
// what was not handed over statement by statement (a program in braces),
// folded and generated too. False after reporting the error the phases
// would have reported in turn: the first parse error, else a tree too tall,
// else the first folding error.
bool Code_Compile_ProgramStreamed(CCode* code, const SResolvedList* items, SParseNode* root, CCodeGen* gen);
