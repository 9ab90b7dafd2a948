// The argument readers of the built-in functions: one family, used by every
// binding. Each reads only args[index]; the name says what it does with a
// value of the wrong kind.
//
// Checked readers raise "%s argument %d incorrect type expecting ..." (the
// built-in's name, index + 1) and give the fallback: 0, 0.0, false, -1 for a
// pointer, null for a string. The ...OrZero / ...OrFalse / ...OrNull readers
// give the fallback silently, as the game-world built-ins always have.
//
// Numbers: a real (with or without a container mark), a 32- or 64-bit
// integer, and for the real readers also a pointer-sized integer.
#pragma once

#include <cstdint>

#include "base/RealConvert.h"
#include "base/Value.h"

// The slow path of Arg_Real: every kind but a plain real.
double Arg_RealSlow(const SValue* args, int32_t index);
// A number read silently: 0.0 for anything that is not one.
double Arg_RealOrZero(const SValue* args, int32_t index);

// The real of a number (integers and pointers converted).
inline double Arg_Real(const SValue* args, int32_t index)
{
    if (args[index].kind == VALUE_REAL) return args[index].val;
    return Arg_RealSlow(args, index);
}
inline float Arg_Float(const SValue* args, int32_t index) { return (float)Arg_Real(args, index); }
// Rounded to the nearest integer, halves to even (2.5 gives 2).
inline int32_t Arg_Round(const SValue* args, int32_t index) { return Real_RoundToInt32(Arg_Real(args, index)); }
// Truncated toward zero.
inline int32_t Arg_Trunc(const SValue* args, int32_t index) { return Real_ToInt32(Arg_Real(args, index)); }
// A flag: true from 0.5 up.
inline bool Arg_Bool(const SValue* args, int32_t index) { return Arg_Real(args, index) >= 0.5; }
// A flag: true above 0.5.
inline bool Arg_BoolAbove(const SValue* args, int32_t index) { return Arg_Real(args, index) > 0.5; }

inline float Arg_FloatOrZero(const SValue* args, int32_t index) { return (float)Arg_RealOrZero(args, index); }
inline int32_t Arg_RoundOrZero(const SValue* args, int32_t index) { return Real_RoundToInt32(Arg_RealOrZero(args, index)); }
// Rounded, for a number kept as an amount (a size, a speed, a count of
// steps): beyond the 32-bit range it keeps the nearest value; NaN gives 0.
inline int32_t Arg_AmountOrZero(const SValue* args, int32_t index)
{
    return Real_RoundToInt32Saturated(Arg_RealOrZero(args, index));
}
inline int32_t Arg_TruncOrZero(const SValue* args, int32_t index) { return Real_ToInt32(Arg_RealOrZero(args, index)); }
inline bool Arg_BoolOrFalse(const SValue* args, int32_t index) { return Arg_RealOrZero(args, index) >= 0.5; }
inline bool Arg_BoolAboveOrFalse(const SValue* args, int32_t index) { return Arg_RealOrZero(args, index) > 0.5; }

// Integers of exact width, pointers refused: a real truncates toward zero,
// a 64-bit integer gives its low 32 bits to Arg_Int32.
int32_t Arg_Int32(const SValue* args, int32_t index);
int64_t Arg_Int64(const SValue* args, int32_t index);
// A pointer-sized integer: a pointer, an integer or a truncated real.
intptr_t Arg_Pointer(const SValue* args, int32_t index);

// The text of a string (null when a string value holds none).
const char* Arg_String(const SValue* args, int32_t index);
// The text of a string, or null for any other kind, silently.
inline const char* Arg_StringOrNull(const SValue* args, int32_t index)
{
    return SValue_IsString(&args[index]) ? args[index].str : nullptr;
}

// The strict check of the built-ins that refuse a wrong argument count or
// kind before doing anything: expected is the count, followed by the kind
// word of each argument (VALUE_REAL, VALUE_STRING, ...). The whole kind word
// is compared, so a real marked as a ds_map does not pass as a real. A
// mismatch raises the non-fatal "Illegal argument count" or "Illegal
// argument type" and gives false.
bool Arg_Check(int32_t argc, const SValue* args, int32_t expected, ...);

// The parts of that check on their own: the count ("Illegal argument count"
// when argc differs); whether one argument is a plain real (its whole kind
// word, silently); the first n arguments all plain reals ("Illegal argument
// type" at the first that is not).
bool Arg_CountIs(int32_t argc, int32_t expected);
inline bool Arg_IsPlainReal(const SValue* args, int32_t index) { return args[index].kind == (uint32_t)VALUE_REAL; }
bool Arg_AllReals(const SValue* args, int32_t n);
