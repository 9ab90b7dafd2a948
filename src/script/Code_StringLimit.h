// The longest text a string operator may build, shared by the interpreter's
// operators, the tree executor's and the folding phase's.
#pragma once

#include <cstdint>

// Longest text a string operator may build (repetition, concatenation); a
// repetition past it gives the empty text.
constexpr int64_t CODE_MAX_STRING_RESULT = 0x40000000;
