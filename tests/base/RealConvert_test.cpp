/*
 * Checks the real-to-integer conversions of base/RealConvert against expected x86 results: the
 * truncating and round-half-even forms at 32 and 64 bits, and the pointer-sized form, which must
 * match the 64-bit truncation. An input outside the target width, an infinity or NaN gives the
 * most negative value of that width. Two smaller tests cover the unsigned form, which keeps the
 * low 32 bits of the 64-bit truncation, and the saturating forms, which clamp to INT32_MAX or
 * INT32_MIN and give 0 for NaN.
 */
#include "base/RealConvert.h"

#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One input with the result each conversion must give; the 32-bit and 64-bit columns part ways
// once the value leaves the int32_t range but still fits int64_t.
struct ConvertCase {
    double in;
    int32_t trunc32;
    int64_t trunc64;
    int32_t round32;
    int64_t round64;
};

// Expected values are what cvttsd2si / cvtsd2si give on x86 (round to
// nearest even for the rounding forms).
const ConvertCase kCases[] = {
    {0.0, 0, 0, 0, 0},
    {-0.0, 0, 0, 0, 0},
    {2.9, 2, 2, 3, 3},
    {-2.9, -2, -2, -3, -3},
    {2.5, 2, 2, 2, 2},
    {3.5, 3, 3, 4, 4},
    {-2.5, -2, -2, -2, -2},
    {0.5, 0, 0, 0, 0},
    {2147483647.0, INT32_MAX, 2147483647LL, INT32_MAX, 2147483647LL},
    {2147483647.9, INT32_MAX, 2147483647LL, INT32_MIN, 2147483648LL},
    {2147483648.0, INT32_MIN, 2147483648LL, INT32_MIN, 2147483648LL}, // 2^31
    {-2147483648.0, INT32_MIN, -2147483648LL, INT32_MIN, -2147483648LL},
    {-2147483648.9, INT32_MIN, -2147483648LL, INT32_MIN, -2147483649LL},
    {-2147483649.0, INT32_MIN, -2147483649LL, INT32_MIN, -2147483649LL}, // -2^31-1
    {4294967296.0, INT32_MIN, 4294967296LL, INT32_MIN, 4294967296LL},
    {9223372036854774784.0, INT32_MIN, 9223372036854774784LL, INT32_MIN, 9223372036854774784LL},
    {9223372036854775808.0, INT32_MIN, INT64_MIN, INT32_MIN, INT64_MIN}, // 2^63
    {-9223372036854775808.0, INT32_MIN, INT64_MIN, INT32_MIN, INT64_MIN},
    {-9223372036854777856.0, INT32_MIN, INT64_MIN, INT32_MIN, INT64_MIN},
    {1e300, INT32_MIN, INT64_MIN, INT32_MIN, INT64_MIN},
    {-1e300, INT32_MIN, INT64_MIN, INT32_MIN, INT64_MIN},
    {kInf, INT32_MIN, INT64_MIN, INT32_MIN, INT64_MIN},
    {-kInf, INT32_MIN, INT64_MIN, INT32_MIN, INT64_MIN},
    {kNaN, INT32_MIN, INT64_MIN, INT32_MIN, INT64_MIN},
    {DBL_MIN, 0, 0, 0, 0},
    {-DBL_TRUE_MIN, 0, 0, 0, 0},
};

TEST(RealConvert, MatchesTheX86ConversionTable)
{
    for (const ConvertCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "input " << c.in);
        EXPECT_EQ(Real_ToInt32(c.in), c.trunc32);
        EXPECT_EQ(Real_ToInt64(c.in), c.trunc64);
        // Rounding can leave the range where truncation does not: 2147483647.9 rounds to 2^31, so
        // the rounding form gives INT32_MIN while truncation still gives INT32_MAX.
        EXPECT_EQ(Real_RoundToInt32(c.in), c.round32);
        EXPECT_EQ(Real_RoundToInt64(c.in), c.round64);
        // The pointer-sized result is widened to int64_t and held to the 64-bit truncation column.
        EXPECT_EQ((int64_t)Real_ToIntPtr(c.in), c.trunc64);
    }
}

TEST(RealConvert, UnsignedWrapKeepsTheLow32BitsOfThe64BitTruncation)
{
    EXPECT_EQ(Real_ToUInt32Wrap(4294967295.0), 0xFFFFFFFFu);
    // -1.0 truncates to -1 in 64 bits, whose low 32 bits are all ones; 2^32 + 5 truncates to
    // 0x100000005, which leaves 5.
    EXPECT_EQ(Real_ToUInt32Wrap(-1.0), 0xFFFFFFFFu);
    EXPECT_EQ(Real_ToUInt32Wrap(4294967296.0 + 5.0), 5u);
    EXPECT_EQ(Real_ToUInt32Wrap(kNaN), 0u); // low half of 0x8000000000000000
}

// The saturating forms keep a number that does not fit as the nearest 32-bit
// value (a score, a view's coordinate): never the most negative one for a
// large positive number; NaN gives 0.
TEST(RealConvert, SaturatingFormsGiveTheNearest32BitValue)
{
    struct Row {
        double in;
        int32_t trunc, round;
    };
    const Row rows[] = {
        {2.5, 2, 2},
        {-2.9, -2, -3},
        {2147483647.0, INT32_MAX, INT32_MAX},
        {2147483647.4, INT32_MAX, INT32_MAX},
        {2147483647.9, INT32_MAX, INT32_MAX},
        {2147483648.0, INT32_MAX, INT32_MAX},
        {-2147483648.0, INT32_MIN, INT32_MIN},
        {-2147483648.9, INT32_MIN, INT32_MIN},
        {-2147483649.0, INT32_MIN, INT32_MIN},
        {3000000000.0, INT32_MAX, INT32_MAX},
        {1e300, INT32_MAX, INT32_MAX},
        {-1e300, INT32_MIN, INT32_MIN},
        {kInf, INT32_MAX, INT32_MAX},
        {-kInf, INT32_MIN, INT32_MIN},
        {kNaN, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "input " << r.in);
        EXPECT_EQ(Real_ToInt32Saturated(r.in), r.trunc);
        // Unlike the table above, 2147483647.9 rounds to 2^31 and clamps to INT32_MAX here rather
        // than becoming INT32_MIN.
        EXPECT_EQ(Real_RoundToInt32Saturated(r.in), r.round);
    }
}

} // namespace
