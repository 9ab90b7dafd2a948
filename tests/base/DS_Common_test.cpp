// Comparison of stored values, its tolerance, and the copy rules containers
// rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DSTestValues.h"
#include "base/DS_Common.h"
#include "base/DS_Tables.h"
#include "common/KeepGlobal.h"

using dstest::Val;

namespace {

// The cases hold owning Val wrappers, so each value is released when the array goes out of scope.
struct CompareCase {
    const char* what;
    Val a, b;
    int expected;
};

// A result of 1 covers NaN and any pair that cannot be ordered, such as 64-bit integers, undefined
// values, null text and marked reals. Only a plain real against a string, or against a marked
// real, gives -1. Reals that round to the same single-precision float count as equal.
TEST(DSCompareValues, TableAtStartTolerance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CompareCase cases[] = {
        {"same single-precision value", Val(0.1), Val(0.1 + 1e-12), 0},
        {"1 and 1.00000001 round to one float", Val(1.0), Val(1.00000001), 0},
        {"1 and 1.0000001 differ by a float ulp", Val(1.0), Val(1.0000001), -1},
        {"greater real", Val(2.0), Val(1.0), 1},
        {"NaN difference gives 1", Val(nan), Val(1.0), 1},
        {"NaN the other way gives 1", Val(1.0), Val(nan), 1},
        {"a before b", Val("a"), Val("b"), -1},
        {"b after a", Val("b"), Val("a"), 1},
        {"empty texts equal", Val(""), Val(""), 0},
        {"bytes compare unsigned", Val("\xC3\xA9"), Val("z"), 1},
        {"null text against text", Val::NullString(), Val("a"), 1},
        {"text against null text", Val("a"), Val::NullString(), 1},
        {"real before string", Val(5.0), Val("a"), -1},
        {"string after real", Val("a"), Val(5.0), 1},
        {"equal 64-bit integers never equal", Val::Int64(7), Val::Int64(7), 1},
        {"undefined never equals itself", Val::Undefined(), Val::Undefined(), 1},
        {"string against undefined", Val("a"), Val::Undefined(), 1},
        {"undefined against string", Val::Undefined(), Val("a"), 1},
        {"marked real never equals", Val::Marked(3, VALUE_FLAG_DSMAP), Val::Marked(3, VALUE_FLAG_DSMAP), 1},
        {"plain real before a marked one", Val(3.0), Val::Marked(3, VALUE_FLAG_DSLIST), -1},
        {"equal pointers", Val::Ptr(42), Val::Ptr(42), 0},
        {"different pointers", Val::Ptr(42), Val::Ptr(43), 1},
    };
    for (auto& c : cases) EXPECT_EQ(DS_CompareValues(c.a.get(), c.b.get()), c.expected) << c.what;
}

TEST(DSCompareValues, PrecisionSetsAbsoluteTolerance)
{
    KeepGlobal keep(g_DSEpsilon);
    // The stored tolerance is the magnitude of the precision, so both signs give 0.5.
    for (double precision : {0.5, -0.5}) {
        DS_StoreEpsilon(precision);
        EXPECT_EQ(g_DSEpsilon, 0.5);
        Val one(1.0), a(1.4), b(1.6);
        // A difference of 0.4 is within 0.5, so the values are equal; 1 against 1.6 differs by 0.6
        // and gives -1.
        EXPECT_EQ(DS_CompareValues(one.get(), a.get()), 0) << precision;
        EXPECT_EQ(DS_CompareValues(one.get(), b.get()), -1) << precision;
    }
}

// Freeing every structure at a game's end also ends its precision: a game
// started after it in the process compares with the start tolerance.
TEST(DSCompareValues, FreeingAllGivesTheNextGameTheStartTolerance)
{
    KeepGlobal keep(g_DSEpsilon);
    DS_StoreEpsilon(0.5);
    // Freeing everything also restores DS_START_EPSILON.
    DS_FreeAll();
    EXPECT_EQ(g_DSEpsilon, DS_START_EPSILON);
    Val one(1.0), ulp(1.0000001);
    // Back at the start tolerance, a one-ulp difference in float orders the values again.
    EXPECT_EQ(DS_CompareValues(one.get(), ulp.get()), -1);
}

TEST(DSContainerValues, CopyKeepsMarkAndSharesArrays)
{
    Val marked = Val::Marked(3, VALUE_FLAG_DSMAP);
    Val copy(marked);
    // The copy keeps the flagged kind word exactly as it was.
    EXPECT_EQ(copy.get()->kind, VALUE_FLAG_DSMAP);
    EXPECT_EQ(copy.get()->val, 3.0);

    Val arr;
    // Setting index 0 turns the plain value into an array.
    SValue_SetIndexed(arr.get(), Val(1.0).get(), 0);
    ASSERT_EQ(arr.get()->kind, VALUE_ARRAY);
    int32_t before = arr.get()->arr->refCount;
    {
        // The copy shares the array and raises its count by one; leaving the scope drops the count
        // back.
        Val slot(arr);
        EXPECT_EQ(arr.get()->arr->refCount, before + 1);
    }
    EXPECT_EQ(arr.get()->arr->refCount, before);
}

TEST(DSContainerValues, MapEntryReleasesKeyAndValue)
{
    // A new entry starts with a real key, so assigning a text key replaces a real.
    SMapEntry* e = new SMapEntry();
    EXPECT_EQ(e->m_Key.kind, VALUE_REAL);
    e->SetKey(Val("key").get());
    e->SetValue(Val("value").get());
    EXPECT_STREQ(e->m_Key.str, "key");
    delete e; // the sanitizer build checks nothing leaks
}

} // namespace
