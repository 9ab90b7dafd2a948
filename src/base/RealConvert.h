// The one way a script real becomes an integer.
//
// Scripts compute with doubles, and almost everything they hand to the
// runner (indexes, ids, colours, byte values) is an integer. A plain C++
// cast of a NaN, an infinity or an out-of-range double to an integer is
// undefined behaviour, so every such conversion goes through these helpers.
// They give the result the x86 conversion instructions give, which the
// runner's behaviour has always relied on: an argument that does not fit
// becomes the "integer indefinite" value, the most negative integer of the
// target width.
#pragma once

#include <cmath>
#include <cstdint>

// What NaN, the infinities and out-of-range reals convert to.
constexpr int32_t REAL_INT32_INDEFINITE = INT32_MIN;             // 0x80000000
constexpr int64_t REAL_INT64_INDEFINITE = INT64_MIN;             // 0x8000000000000000

// Truncation toward zero to 32 bits (cvttsd2si with a 32-bit target).
// Reals strictly between -2^31-1 and 2^31 truncate into range.
inline int32_t Real_ToInt32(double d)
{
    if (d > -2147483649.0 && d < 2147483648.0) return (int32_t)d;
    return REAL_INT32_INDEFINITE; // NaN fails both comparisons
}

// Truncation toward zero to 64 bits (cvttsd2si with a 64-bit target).
inline int64_t Real_ToInt64(double d)
{
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return (int64_t)d;
    return REAL_INT64_INDEFINITE;
}

// Rounding to the nearest integer in the current rounding mode, which the
// runner never changes from round-half-to-even (cvtsd2si / fistp): 2.5 gives
// 2, 3.5 gives 4, -2.5 gives -2.
inline int32_t Real_RoundToInt32(double d)
{
    double r = std::nearbyint(d);
    if (r >= -2147483648.0 && r <= 2147483647.0) return (int32_t)r;
    return REAL_INT32_INDEFINITE;
}

// Rounding as above, for a number that is kept (a score, a count of lives):
// a real beyond the 32-bit range gives the nearest 32-bit value instead of
// the indefinite one, so that a large number never turns into the most
// negative one. NaN, which has no nearest value, gives 0.
inline int32_t Real_RoundToInt32Saturated(double d)
{
    double r = std::nearbyint(d);
    if (r >= -2147483648.0 && r <= 2147483647.0) return (int32_t)r;
    if (r > 0) return INT32_MAX;
    if (r < 0) return INT32_MIN;
    return 0;
}

// Truncation toward zero that saturates the same way, for geometry worked
// out from script numbers (view ports, window positions): beyond the range
// gives the nearest 32-bit value, NaN gives 0.
inline int32_t Real_ToInt32Saturated(double d)
{
    double t = std::trunc(d);
    if (t >= -2147483648.0 && t <= 2147483647.0) return (int32_t)t;
    if (t > 0) return INT32_MAX;
    if (t < 0) return INT32_MIN;
    return 0;
}

inline int64_t Real_RoundToInt64(double d)
{
    double r = std::nearbyint(d);
    if (r >= -9223372036854775808.0 && r < 9223372036854775808.0) return (int64_t)r;
    return REAL_INT64_INDEFINITE;
}

// Truncation to a pointer-sized integer (64 bits in this build).
inline intptr_t Real_ToIntPtr(double d)
{
    static_assert(sizeof(intptr_t) == sizeof(int64_t), "pointer-sized integers are 64 bits here");
    return (intptr_t)Real_ToInt64(d);
}

// The low 32 bits of the 64-bit truncation: what an unsigned 32-bit store of
// a real keeps (4294967295.0 stays 0xFFFFFFFF, -1.0 becomes 0xFFFFFFFF).
inline uint32_t Real_ToUInt32Wrap(double d)
{
    return (uint32_t)(uint64_t)Real_ToInt64(d);
}
