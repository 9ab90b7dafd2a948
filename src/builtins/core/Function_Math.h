// The math built-ins: random numbers, arithmetic and rounding,
// trigonometry, distances and directions, and the comparison tolerance.
// InitMathFunctions (Register.cpp) registers them together with the string
// built-ins (Function_String.h), the values' kinds (Function_Type.cpp) and
// the arrays (Function_Array.cpp).
//
// Many results are computed in single precision, and exactly where a value
// is rounded to single precision matters: scripts compare the results (a
// sine of 180 degrees is exactly 0, a direction straight up exactly 90).
#pragma once

#include <cstdint>

#include "base/Value.h"

// For natively compiled game code: `result` becomes a copy of the value whose
// real reading is smallest (largest); among equal readings the first wins.
// Count 0 gives real 0. Returns `result`.
SValue* Math_MinOfValues(SValue* result, int32_t count, SValue** values);
SValue* Math_MaxOfValues(SValue* result, int32_t count, SValue** values);

// Internal helpers, shared with the tests.
// A random integer in [0, |n| - 1] carrying the sign of n (0 for n = 0).
int64_t Math_RandomInt64(int64_t n);
// Direction in degrees from (x1, y1) to (x2, y2), y pointing down: [0, 360).
float Math_PointDirection(float x1, float y1, float x2, float y2);
float Math_LengthDirX(float length, float direction);
float Math_LengthDirY(float length, float direction);

// A run-time error raised by a built-in of this library: a non-fatal one is
// reported and the game goes on; a fatal one ends it. Formatted printf-style.
void Function_Error(bool fatal, const char* format, ...) __attribute__((format(printf, 2, 3)));

