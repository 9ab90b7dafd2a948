/*
 * Tests the math and string built-ins: where they sit in the registration table, their
 * single-precision results, domain-error reports, argument checks, the type tests, the array
 * access built-ins, the random-number built-ins and the min/max helpers for compiled code.
 * MathTest adds nothing to CaseTableTest, and ArrayTest builds a two-row array in its SetUp. Each
 * test calls built-ins by name through Real or Text, then checks reports with Reported and
 * NothingReported. Runtime errors are checked through g_RuntimeErrorRaised and g_RuntimeErrorText,
 * so the tests clear that flag before each call they check.
 */
#include "ExpectedCases.h"

#include "base/Common.h"
#include "builtins/core/Function_String.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>


namespace {

// Gets RunCase and the call helpers from CaseTableTest unchanged.
class MathTest : public CaseTableTest {};

// The table must hold exactly 106 records, so adding or removing a registration breaks this test.
// The spot checks pin the indices of names across the table; an argc of -1 marks functions that
// take any count, such as min and median. Every sampled record has flags 0.
TEST_F(MathTest, RegistersTheMathAndStringNamesInOrder)
{
    ASSERT_EQ(g_BuiltinFunctions.count, 106);
    struct Case { int32_t index; const char* name; int32_t argc; } cases[] = {
        {0, "is_real", 1},      {20, "array_set_2D_post", 4}, {58, "min", -1},     {63, "median", -1},
        {67, "real", 1},        {68, "string", 1},            {93, "string_count", 2}, {94, "point_distance", 4},
        {105, "angle_difference", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(g_BuiltinFunctions.records[c.index].name, c.name);
        EXPECT_EQ(g_BuiltinFunctions.records[c.index].argc, c.argc);
        EXPECT_EQ(g_BuiltinFunctions.records[c.index].flags, 0);
    }
    // min3 and max3 are min and max with a fixed count.
    EXPECT_EQ(g_BuiltinFunctions.records[Code_Function_Find("min3")].handler,
              g_BuiltinFunctions.records[Code_Function_Find("min")].handler);
}

// The single-precision results against Python's computation of the same
// rule (tests/builtins/gen_expected.py).
TEST_F(MathTest, SinglePrecisionResultsMatchTheReferenceComputation)
{
    // Runs every generated case in expected::kMathCases.
    for (const expected::SCallCase& c : expected::kMathCases) RunCase(c);
}

// Arguments are taken at single precision. For example, abs(0.1) gives 0.10000000149011612, the
// float nearest to 0.1 widened back to double. round ties to even, so 2.5 gives 2 and -2.5 gives
// -2; values out of 32-bit range and NaN give -2147483648. The y axis points down, so
// point_direction from (0,0) to (0,-1) is 90. angle_difference(180, 0) gives -180. The median of
// an even count takes the upper middle, so 1,2,3,4 gives 3. The empty median, mean and min give 0,
// and sign of NaN gives -1.
TEST_F(MathTest, ExactPointsOfTheSinglePrecisionRule)
{
    struct Case { const char* name; std::vector<double> args; double want; } cases[] = {
        {"sin", {3.14159265358979}, 0.0},
        {"sin", {0.000001}, 0.0},
        {"dsin", {180}, 0.0},
        {"dsin", {360}, 0.0},
        {"dcos", {90}, 0.0},
        {"dcos", {270}, 0.0},
        {"dsin", {90}, 1.0},
        {"abs", {0.1}, 0.10000000149011612},
        {"abs", {-0.1}, 0.10000000149011612},
        {"point_distance", {0, 0, 3, 4}, 5},
        {"point_direction", {0, 0, 0, -1}, 90},
        {"point_direction", {0, 0, -1, 0}, 180},
        {"point_direction", {0, 0, 0, 1}, 270},
        {"point_direction", {0, 0, 1, 0}, 0},
        {"point_direction", {5, 5, 5, 5}, 0},
        {"lengthdir_x", {10, 90}, 0},
        {"lengthdir_y", {10, 90}, -10},
        {"lengthdir_x", {10, 180}, -10},
        {"lengthdir_y", {10, 180}, 0},
        {"lengthdir_x", {10, 270}, 0},
        {"lengthdir_y", {10, 270}, 10},
        {"lengthdir_x", {7, 0}, 7},
        {"angle_difference", {0, 90}, -90},
        {"angle_difference", {180, 0}, -180},
        {"angle_difference", {10, 350}, 20},
        {"angle_difference", {350, 10}, -20},
        {"round", {2.5}, 2},
        {"round", {3.5}, 4},
        {"round", {-2.5}, -2},
        {"round", {3e9}, -2147483648.0},
        {"round", {-3e9}, -2147483648.0},
        {"round", {std::nan("")}, -2147483648.0},
        {"logn", {2, 8}, 3},
        {"log2", {8}, 3},
        {"clamp", {5, 10, 0}, 0},
        {"clamp", {-5, 0, 10}, 0},
        {"clamp", {5, 0, 10}, 5},
        {"lerp", {0, 10, 0.25}, 2.5},
        {"frac", {-1.5}, -0.5},
        {"frac", {2.25}, 0.25},
        {"sign", {-3}, -1},
        {"sign", {0}, 0},
        {"sign", {2}, 1},
        {"sign", {std::nan("")}, -1},
        {"floor", {-1.5}, -2},
        {"ceil", {-1.5}, -1},
        {"sqr", {-3}, 9},
        {"median", {1, 2, 3, 4}, 3},
        {"median", {5}, 5},
        {"median", {4, 1, 3}, 3},
        {"median", {3e9, 5e9, 4e9}, 4e9},
        {"median", {}, 0},
        {"mean", {1, 2, 4}, 7.0 / 3},
        {"mean", {}, 0},
        {"min", {3, -1, 2}, -1},
        {"max", {3, -1, 2}, 3},
        {"min", {}, 0},
        {"min3", {5, 4, 6}, 4},
        {"max3", {5, 4, 6}, 6},
        {"power", {2, 10}, 1024},
        {"degtorad", {180}, 3.1415927410125732},
        {"radtodeg", {3.1415927410125732}, 180},
        {"math_get_epsilon", {}, 1e-10},
        {"dot_product", {1, 2, 3, 4}, 11},
        {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
    };
    for (const Case& c : cases) {
        // The trace holds the name and the first argument, or 0 when there are no arguments.
        SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.args.empty() ? 0 : c.args[0]));
        std::vector<TestValue> args;
        for (double d : c.args) args.push_back(R(d));
        EXPECT_EQ(Real(c.name, args), c.want);
    }
    // None of these exact points may produce a report.
    EXPECT_TRUE(NothingReported());
}

// sqrt of a negative number reports and gives 0, while sqrt(16) stays silent. The degree forms
// darcsin and darccos report with the same message as arcsin and arccos.
TEST_F(MathTest, DomainErrorsReportAndGiveZero)
{
    EXPECT_EQ(Real("sqrt", {R(-4)}), 0);
    EXPECT_TRUE(Reported("Cannot apply sqrt to negative number."));
    EXPECT_EQ(Real("sqrt", {R(16)}), 4);
    EXPECT_TRUE(NothingReported());
    for (const char* name : {"arcsin", "darcsin"}) {
        EXPECT_EQ(Real(name, {R(1.5)}), 0);
        EXPECT_TRUE(Reported("Error in function arcsin()."));
    }
    for (const char* name : {"arccos", "darccos"}) {
        EXPECT_EQ(Real(name, {R(-1.0001)}), 0);
        EXPECT_TRUE(Reported("Error in function arccos()."));
    }
    // 1.00000001 is 1 in single precision: no error.
    EXPECT_EQ(Real("darcsin", {R(1.00000001)}), 90);
    EXPECT_TRUE(NothingReported());
    // Domain errors of the logarithms and powers are the library's results.
    EXPECT_TRUE(std::isnan(Real("ln", {R(-1)})));
    EXPECT_EQ(Real("log10", {R(0)}), -HUGE_VAL);
    EXPECT_TRUE(NothingReported());
}

// A string anywhere in the arguments gives 0 and a message naming min() or max(). The message for
// max3 names max(), since it shares the handler.
TEST_F(MathTest, MinAndMaxRefuseNonRealArguments)
{
    EXPECT_EQ(Real("min", {R(3), S("a")}), 0);
    EXPECT_TRUE(Reported("Error min(): illegal argument; strings not permitted"));
    EXPECT_EQ(Real("max3", {R(3), R(4), S("a")}), 0);
    EXPECT_TRUE(Reported("Error max(): illegal argument; strings not permitted"));
    // A real marked as a nested container has another kind word.
    TestValue marked(5.0);
    marked.v.kind |= VALUE_FLAG_DSMAP;
    EXPECT_EQ(Real("max", {R(1), marked}), 0);
    EXPECT_TRUE(Reported("Error max()"));
}

// Valid values lie in 0 <= v < 1. An out-of-range value raises a runtime error with the text below
// and leaves g_MathEpsilon at its last good value, 0. KeepGlobal holds g_MathEpsilon because this
// test changes it.
TEST_F(MathTest, EpsilonAndAngleDifferenceChecks)
{
    KeepGlobal keepEpsilon(g_MathEpsilon);
    EXPECT_EQ(Real("math_set_epsilon", {R(0.5)}), 0);
    EXPECT_EQ(g_MathEpsilon, 0.5);
    EXPECT_EQ(Real("math_get_epsilon", {}), 0.5);
    EXPECT_EQ(Real("math_set_epsilon", {R(0)}), 0);
    EXPECT_EQ(g_MathEpsilon, 0);
    EXPECT_TRUE(NothingReported());

    // The flag is cleared before each checked call, so each check sees only that call's error.
    g_RuntimeErrorRaised = false;
    Real("math_set_epsilon", {R(1)});
    EXPECT_TRUE(g_RuntimeErrorRaised);
    EXPECT_STREQ(g_RuntimeErrorText, "math_set_epsilon :: value should be greater than or equal to 0 and less than 1");
    EXPECT_EQ(g_MathEpsilon, 0);
    g_RuntimeErrorRaised = false;
    Real("math_set_epsilon", {R(-0.1)});
    EXPECT_TRUE(g_RuntimeErrorRaised);

    // A string argument does nothing at all.
    g_RuntimeErrorRaised = false;
    // The string is neither applied nor reported: the flag stays clear and epsilon stays at 0.
    Real("math_set_epsilon", {S("0.25")});
    EXPECT_FALSE(g_RuntimeErrorRaised);
    EXPECT_EQ(g_MathEpsilon, 0);

    // A string argument or a missing second argument both give 0 and raise the same runtime error.
    // The flag is cleared between the two calls so the second one raises it on its own.
    EXPECT_EQ(Real("angle_difference", {R(10), S("x")}), 0);
    EXPECT_TRUE(g_RuntimeErrorRaised);
    EXPECT_STREQ(g_RuntimeErrorText, "angle_difference: illegal argument or argument count");
    g_RuntimeErrorRaised = false;
    EXPECT_EQ(Real("angle_difference", {R(10)}), 0);
    EXPECT_TRUE(g_RuntimeErrorRaised);
}

// The cases show that is_real fails for a real with the map flag and for an int32, and that
// is_int64 fails for an int32. They also show that an array is not a string, while any string,
// even empty, is one.
TEST_F(MathTest, TypeTestsCompareTheWholeKindWord)
{
    TestValue marked(3.0);
    marked.v.kind |= VALUE_FLAG_DSMAP;
    TestValue i32, i64, undef, ptr, arr;
    SValue_SetInt32(&i32.v, 4);
    SValue_SetInt64(&i64.v, 4);
    SValue_SetUndefined(&undef.v);
    SValue_SetPointer(&ptr.v, 0x1234);
    SetElement(arr, R(1), 0);
    struct Case { const char* name; const TestValue* value; double want; } cases[] = {
        {"is_real", &marked, 0}, {"is_real", &i32, 0},     {"is_int32", &i32, 1},   {"is_int64", &i64, 1},
        {"is_int64", &i32, 0},   {"is_undefined", &undef, 1}, {"is_ptr", &ptr, 1}, {"is_array", &arr, 1},
        {"is_string", &arr, 0},  {"is_vec3", &i32, 0},      {"is_matrix", &undef, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Real(c.name, {*c.value}), c.want);
    }
    EXPECT_EQ(Real("is_real", {R(1)}), 1);
    EXPECT_EQ(Real("is_string", {S("")}), 1);
}

// ---- arrays -----------------------------------------------------------------------------------

class ArrayTest : public MathTest {
protected:
    // The flattened index is row * ARRAY_ROW_STRIDE + column, so element ARRAY_ROW_STRIDE is row
    // 1, column 0.
    void SetUp() override
    {
        MathTest::SetUp();
        // a = [[10, 11, 12], [20]]
        for (int i = 0; i < 3; i++) SetElement(a, R(10 + i), i);
        SetElement(a, R(20), ARRAY_ROW_STRIDE);
    }
    // Reads with the same flattened index as SetUp. A failed read gives -999, so it cannot pass
    // for a stored 0.
    double At(int32_t row, int32_t column)
    {
        TestValue out;
        // SValue_GetIndexed returns false when the element cannot be read.
        if (!SValue_GetIndexed(&out.v, &a.v, row * ARRAY_ROW_STRIDE + column)) return -999;
        return out.v.val;
    }
    TestValue a;
};

// array_length_1d counts row 0 (3 items), array_height_2d counts rows (2), and array_length_2d
// measures the row it is given. A negative or past-the-end row, a string row, or a non-array gives
// 0.
TEST_F(ArrayTest, LengthsAndHeights)
{
    EXPECT_EQ(Real("array_length_1d", {a}), 3);
    EXPECT_EQ(Real("array_height_2d", {a}), 2);
    EXPECT_EQ(Real("array_length_2d", {a, R(1)}), 1);
    EXPECT_EQ(Real("array_length_2d", {a, R(1.9)}), 1); // truncated
    EXPECT_EQ(Real("array_length_2d", {a, R(-1)}), 0);
    EXPECT_EQ(Real("array_length_2d", {a, R(2)}), 0);
    EXPECT_EQ(Real("array_length_2d", {a, S("1")}), 0);
    EXPECT_EQ(Real("array_length_1d", {R(5)}), 0);
    EXPECT_EQ(Real("array_height_2d", {S("abc")}), 0);
}

TEST_F(ArrayTest, ReadsAndWritesInPlace)
{
    // Copying the TestValue gives a second holder; the write through a must show through other.
    TestValue other = a; // a second holder of the same array
    EXPECT_EQ(Real("array_get", {a, R(1)}), 11);
    EXPECT_EQ(Real("array_get", {a, R(7)}), 0); // outside: 0, no message
    EXPECT_EQ(Real("array_get", {a, R(-1)}), 0);
    EXPECT_EQ(Real("array_get_2D", {a, R(1), R(0)}), 20);
    EXPECT_EQ(Real("array_get_2D", {a, R(5), R(0)}), 0);

    EXPECT_EQ(Real("array_set", {a, R(1), R(99)}), 0);
    EXPECT_EQ(Real("array_get", {other, R(1)}), 99); // every holder sees the write
    // The _pre form returns the value just stored, and the _post form returns the one it replaced.
    // Setting 5 returns 5; setting 6 then returns 5 and leaves 6 in place.
    EXPECT_EQ(Real("array_set_pre", {a, R(0), R(5)}), 5);
    EXPECT_EQ(Real("array_set_post", {a, R(0), R(6)}), 5);
    EXPECT_EQ(At(0, 0), 6);
    // Writing row 2 adds a third row.
    EXPECT_EQ(Real("array_set_2D", {a, R(2), R(1), R(7)}), 0); // grows a row
    EXPECT_EQ(At(2, 1), 7);
    EXPECT_EQ(Real("array_set_2D_pre", {a, R(1), R(0), R(8)}), 8);
    EXPECT_EQ(Real("array_set_2D_post", {a, R(1), R(0), R(9)}), 8);
    EXPECT_EQ(At(1, 0), 9);
    // Elements may hold strings as well as reals.
    EXPECT_EQ(Text("array_set_pre", {a, R(3), S("txt")}), "txt");
    EXPECT_EQ(Text("array_get", {a, R(3)}), "txt");

    // Not an array, or the wrong count: nothing happens.
    EXPECT_EQ(Real("array_set", {R(1), R(0), R(5)}), 0);
    EXPECT_EQ(Real("array_set", {a, R(0)}), 0);
    EXPECT_EQ(At(0, 0), 6);
    EXPECT_TRUE(NothingReported());
}

TEST_F(ArrayTest, IndicesThatDoNotFitAreIgnored)
{
    // row * 32000 + column beyond 32 bits, or the value meaning "no index".
    EXPECT_EQ(Real("array_set_2D", {a, R(100000), R(0), R(1)}), 0);
    EXPECT_EQ(Real("array_height_2d", {a}), 2);
    EXPECT_EQ(Real("array_get_2D", {a, R(-67109), R(29312)}), 0);
    EXPECT_EQ(Real("array_get", {a, R(-2147483648.0)}), 0);
    EXPECT_EQ(Real("array_set", {a, R(-2147483648.0), R(1)}), 0);
    EXPECT_EQ(Real("array_length_1d", {a}), 3);
}

// ---- random numbers ---------------------------------------------------------------------------

TEST_F(MathTest, RandomRangesAndSeeds)
{
    Real("random_set_seed", {R(12345)});
    std::set<double> seen3, seenNeg, seenRange;
    for (int i = 0; i < 400; i++) {
        double r = Real("random", {R(2)});
        EXPECT_TRUE(r >= 0 && r < 2);
        double lo = Real("random_range", {R(5), R(3)});
        EXPECT_TRUE(lo >= 3 && lo < 5);
        seen3.insert(Real("irandom", {R(3.5)}));
        seenNeg.insert(Real("irandom", {R(-3.5)}));
        seenRange.insert(Real("irandom_range", {R(1.5), R(3)}));
        EXPECT_EQ(Real("irandom", {R(0.5)}), 0);
        EXPECT_EQ(Real("irandom_range", {R(2), R(2)}), 2);
        EXPECT_EQ(Real("random", {R(0)}), 0);
    }
    EXPECT_EQ(seen3, (std::set<double>{0, 1, 2, 3}));
    EXPECT_EQ(seenNeg, (std::set<double>{0, -1, -2, -3}));
    EXPECT_EQ(seenRange, (std::set<double>{1, 2}));
    std::set<double> seenInclusive;
    for (int i = 0; i < 200; i++) seenInclusive.insert(Real("irandom_range", {R(3), R(1)}));
    EXPECT_EQ(seenInclusive, (std::set<double>{1, 2, 3}));

    // The same seed gives the same sequence.
    Real("random_set_seed", {R(77)});
    double first[4];
    for (double& f : first) f = Real("irandom", {R(1000000)});
    Real("random_set_seed", {R(77)});
    for (double f : first) EXPECT_EQ(Real("irandom", {R(1000000)}), f);

    // The seed is kept as 32 bits and read back unsigned, so -1 reads as 4294967295.
    Real("random_set_seed", {R(-1)});
    EXPECT_EQ(Real("random_get_seed", {}), 4294967295.0);
    Real("random_set_seed", {R(4294967297.0)}); // the low 32 bits: 1
    EXPECT_EQ(Real("random_get_seed", {}), 1);

    // randomize returns a whole 32-bit seed. random_get_seed gives the same seed unsigned, with
    // 2^32 added when it is negative.
    double r = Real("randomize", {});
    EXPECT_EQ(r, (double)(int32_t)r);
    EXPECT_EQ(Real("random_get_seed", {}), r < 0 ? r + 4294967296.0 : r);

    std::set<double> chosen;
    // Every argument is picked at least once in 100 draws. With no arguments choose gives 0, and a
    // single string argument comes back as that string.
    for (int i = 0; i < 100; i++) chosen.insert(Real("choose", {R(4), R(5), R(6)}));
    EXPECT_EQ(chosen, (std::set<double>{4, 5, 6}));
    EXPECT_EQ(Real("choose", {}), 0);
    EXPECT_EQ(Text("choose", {S("only")}), "only");
}

// Results stay inside the bound for 3e9 and -5e15, which are outside the 32-bit range.
TEST_F(MathTest, SixtyFourBitRandomIntegersStayDefinedAtTheLimits)
{
    Real("random_set_seed", {R(3)});
    for (int i = 0; i < 50; i++) {
        double big = Real("irandom", {R(3e9)});
        EXPECT_TRUE(big >= 0 && big <= 3e9);
        double neg = Real("irandom", {R(-5e15)});
        EXPECT_TRUE(neg <= 0 && neg >= -5e15);
        // Beyond 64 bits, infinities and NaN go through the checked
        // conversion (-2^63): results carry its sign, nothing overflows.
        EXPECT_LE(Real("irandom", {R(1e30)}), 0);
        EXPECT_LE(Real("irandom", {R(std::nan(""))}), 0);
        EXPECT_LE(Real("irandom", {R(-HUGE_VAL)}), 0);
        Real("irandom_range", {R(-9.3e18), R(9.3e18)});
        Real("irandom_range", {R(std::nan("")), R(1)});
    }
    // Math_RandomInt64 gives 0 for 0, 1 and -1, and a value no greater than 0 for INT64_MIN.
    EXPECT_EQ(Math_RandomInt64(0), 0);
    int64_t m = Math_RandomInt64(INT64_MIN);
    EXPECT_LE(m, 0);
    EXPECT_EQ(Math_RandomInt64(1), 0);
    EXPECT_EQ(Math_RandomInt64(-1), 0);
}

// ---- values for compiled code -----------------------------------------------------------------

TEST_F(MathTest, MinAndMaxOfValuesCopyTheWinningValue)
{
    // The values are 3, "x", 7 and 0. The function returns its output pointer and writes a copy of
    // the winning value there, not just its number.
    TestValue a(3.0), b("x"), c(7.0), d(0.0);
    SValue* values[] = {&a.v, &b.v, &c.v, &d.v};
    TestValue result;
    EXPECT_EQ(Math_MinOfValues(&result.v, 4, values), &result.v);
    // The text reads as 0 (with the argument reader's message) and is the
    // first of the two smallest readings: a copy of it is the result.
    ASSERT_EQ(result.v.kind, (uint32_t)VALUE_STRING);
    EXPECT_STREQ(result.v.str, "x");
    EXPECT_TRUE(Reported("incorrect type"));
    // The maximum is the real 7 itself.
    Math_MaxOfValues(&result.v, 4, values);
    EXPECT_EQ(result.v.kind, (uint32_t)VALUE_REAL);
    EXPECT_EQ(result.v.val, 7);
    // With a count of 0 the array is not read, and the result is the real 0.
    Math_MaxOfValues(&result.v, 0, values);
    EXPECT_EQ(result.v.kind, (uint32_t)VALUE_REAL);
    EXPECT_EQ(result.v.val, 0);
}

} // namespace
