// The operators on constant values: what the folding phase computes at
// compile time, and what the tree executor applies to any two values at run
// time. Operator codes are the lexer's token kinds.
#pragma once

#include "script/Code_StringLimit.h"
#include "script/compiler/Code_CompileHost.h"

#include <cstdint>

// Applies a unary operator (203 not, 210 plus, 211 minus, 220 bitwise not)
// to the value in place. False after reporting an error.
bool Code_Operator_Unary(CCode* code, int32_t position, int32_t op, SValue* value);
// left := left op right. False after reporting an error; left is then unchanged.
bool Code_Operator_Binary(CCode* code, int32_t position, int32_t op, SValue* left, const SValue* right);

// Longest repetition the folding phase builds; a longer one is left to the
// running code, so that compiling never builds a huge text.
constexpr int64_t CODE_MAX_FOLDED_REPEAT = 0x10000;

