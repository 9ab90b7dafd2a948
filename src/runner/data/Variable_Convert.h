// The conversions the built-in variables' setters share: a script value
// read as a real, rounded, as a flag, or through single precision. Inline:
// the setters run for every write of a built-in variable.
#pragma once

#include <cstdint>

#include "base/RealConvert.h"
#include "base/Value.h"

// The value as a real (0 for text).
inline double Variable_Real(const SValue* value)
{
    switch (value->kind & VALUE_KIND_MASK) {
    case VALUE_REAL: return value->val;
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_PTR: return SValue_ToReal(value);
    default: return 0.0;
    }
}
// Nearest, ties to even.
inline int32_t Variable_Rounded(const SValue* value) { return Real_RoundToInt32(Variable_Real(value)); }
// Rounded, for a number kept as an amount (a size, a speed, a count of
// steps): beyond the 32-bit range it keeps the nearest value, so that a
// large number never turns into the most negative one; NaN gives 0.
inline int32_t Variable_Amount(const SValue* value) { return Real_RoundToInt32Saturated(Variable_Real(value)); }
// Rounded, then >= 1.
inline bool Variable_Bool(const SValue* value) { return Variable_Rounded(value) >= 1; }
// Through single precision, then rounded.
inline int32_t Variable_SingleRounded(const SValue* value)
{
    return Real_RoundToInt32((double)(float)Variable_Real(value));
}
// Through single precision, then rounded as an amount.
inline int32_t Variable_SingleAmount(const SValue* value)
{
    return Real_RoundToInt32Saturated((double)(float)Variable_Real(value));
}
