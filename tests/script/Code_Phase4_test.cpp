// Constant folding and the operators on constant values.
#include "CompilerTestHost.h"

#include "script/compiler/Code_Operator.h"
#include "base/RealConvert.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct FoldCase {
    const char* text;
    const char* result;   // folded tree, or the error message
    bool error;
};

void ExpectFolds(const FoldCase* cases, size_t n, bool expression)
{
    for (size_t i = 0; i < n; i++) {
        CompilerTestHost host;
        ParsedCode parsed(host, cases[i].text, expression, true);
        ASSERT_TRUE(parsed.parsed) << cases[i].text << ": " << host.errorMessage;
        if (cases[i].error) {
            EXPECT_FALSE(parsed.folded) << cases[i].text;
            EXPECT_EQ(host.errorMessage, cases[i].result) << cases[i].text;
        } else {
            EXPECT_TRUE(parsed.folded) << cases[i].text << ": " << host.errorMessage;
            EXPECT_EQ(TreeText(host, parsed.root), cases[i].result) << cases[i].text;
        }
    }
}

TEST(Code_Phase4, OperatorTable)
{
    const FoldCase cases[] = {
        {"1 + 2 * 3", "7", false},
        {"'a' + 'b'", "'ab'", false},
        {"3 * 'ab'", "'ababab'", false},
        {"2.5 * 'ab'", "'abab'", false},           // rounded, halves to even
        {"3.5 * 'a'", "'aaaa'", false},
        {"1 * 'abc'", "'abc'", false},
        {"5 * 'abc'", "'abcabcabcabcabc'", false},     // doubled twice, then a part
        {"7 * 'xy'", "'xyxyxyxyxyxyxy'", false},
        {"0 * 'ab'", "''", false},
        {"-2 * 'ab'", "''", false},
        {"'ab' * 3", "Wrong type of arguments to *.", true},
        {"1 / 0", "Division by 0.", true},
        {"1 / 4", "0.25", false},
        {"7 div 0.5", "Division by 0.", true},
        {"7 div 2", "3", false},
        {"-7 div 2", "-3", false},
        {"7.9 div 2.9", "3", false},               // both truncated first
        {"-7 mod 3", "-1", false},
        {"7.5 mod 2", "1.5", false},
        {"7 mod 0", "Modulo by 0.", true},
        {"7 mod -3", "1", false},
        {"1 == 'a'", "Cannot compare arguments.", true},
        {"'abc' < 'abd'", "1", false},
        {"'b' > 'a'", "1", false},
        {"'a' = 'a'", "1", false},
        {"'a' != 'a'", "0", false},
        {"'' < 'a'", "1", false},
        {"'\xC3\xA9' > 'z'", "1", false},          // bytes compare unsigned
        {"2 <= 2", "1", false},
        {"2 >= 3", "0", false},
        {"3 <> 2", "1", false},
        {"0.5 and 0.5", "1", false},
        {"0.49 or 0", "0", false},
        {"not 0.5", "0", false},
        {"not 0.49", "1", false},
        {"1 xor 1", "0", false},
        {"1 xor 0", "1", false},
        {"5 << 33", "10", false},
        {"-8 >> 1", "-4", false},
        {"1 << 31", "-2147483648", false},
        {"~0", "-1", false},
        {"2.5 | 0", "2", false},
        {"3.5 | 0", "4", false},
        {"6 & 3", "2", false},
        {"6 ^ 3", "5", false},
        {"-0", "-0", false},
        {"-(1 - 1)", "-0", false},
        {"+'a'", "Wrong type of arguments to unary operator.", true},
        {"-'a'", "Wrong type of arguments to unary operator.", true},
        {"'a' - 'b'", "Wrong type of arguments to -.", true},
        {"'a' / 1", "Wrong type of arguments to /.", true},
        {"'a' div 1", "Wrong type of arguments to div.", true},
        {"'a' mod 1", "Wrong type of arguments to mod.", true},
        {"'a' and 1", "Wrong type of arguments for &&.", true},
        {"'a' or 1", "Wrong type of arguments for ||.", true},
        {"'a' xor 1", "Wrong type of arguments for ^^.", true},
        {"'a' | 1", "Wrong type of arguments for |.", true},
        {"'a' & 1", "Wrong type of arguments for &.", true},
        {"'a' ^ 1", "Wrong type of arguments for ^.", true},
        {"'a' << 1", "Wrong type of arguments for <<.", true},
        {"'a' >> 1", "Wrong type of arguments for >>.", true},
        {"1 + 'a'", "Wrong type of arguments to +.", true},
        {"a + 1 * 2", "(+ a@-6 2)", false},
        {"max(1 + 1, a)", "max(2,a@-6)", false},
    };
    ExpectFolds(cases, std::size(cases), true);
}

// A repeat up to the folding limit comes out whole: every copy of the text
// in its place, none missing or cut at the end. A longer one is left to the
// running code, so that compiling never builds a huge text.
TEST(Code_Phase4, LongRepeat)
{
    const int count = (int)(CODE_MAX_FOLDED_REPEAT / 3);
    std::string expected = "'";
    for (int i = 0; i < count; i++) expected += "abc";
    expected += "'";
    CompilerTestHost host;
    ParsedCode parsed(host, std::to_string(count) + " * 'abc'", true, true);
    ASSERT_TRUE(parsed.folded) << host.errorMessage;
    EXPECT_EQ(TreeText(host, parsed.root), expected);

    for (const char* source : {"21846 * 'abc'", "552640137.00000 * '-'", "1000000000000 * 'ab'"}) {
        CompilerTestHost longer;
        ParsedCode unfolded(longer, source, true, true);
        ASSERT_TRUE(unfolded.folded) << longer.errorMessage;
        EXPECT_EQ(TreeText(longer, unfolded.root).substr(0, 3), "(* ") << source;
    }
}

// Folding compares exactly and tests truth at 0.5, as this phase always has;
// the interpreter's comparison uses the math epsilon instead. These cases pin
// the difference so that any change to it is deliberate.
TEST(Code_Phase4, ExactComparisonsAndThresholds)
{
    const FoldCase cases[] = {
        {"0.00000000001 == 0", "0", false},   // within the run-time epsilon, yet unequal here
        {"0.1 + 0.2 == 0.3", "1", false},     // 0.3 is read digit by digit: 3 x 0.1
        {"0.4 and 1", "0", false},
        {"0.5 or 0", "1", false},
        {"2147483648 div 1", "-2147483648", false},   // out of range: integer indefinite
        {"-2147483648 div -1", "-2147483648", false}, // wraps instead of trapping
        {"10000000000 | 0", "-2147483648", false},
    };
    ExpectFolds(cases, std::size(cases), true);
}

TEST(Code_Phase4, LocalsInstancesAndCases)
{
    const FoldCase cases[] = {
        {"x = a; var a; b = a", "{(= x@-6 a@-6); (var a); (= b@-6 a@-7)}", false},
        {"if b { var a } { a = 1 }", "{(if b@-6 {(var a)}); {(= a@-7 1)}}", false},
        {"a[1] = 1; var a; a[2] = 2", "{(= a[1] 1); (var a); (= (-7).a[2] 2)}", false},
        {"obj_player.x = 1", "{(= x@0 1)}", false},
        {"(2.5).x = 1 (3.5).x = 1 (-1.5).y = 0", "{(= x@2 1); (= x@4 1); (= y@-2 0)}", false},
        {"(1 + 1).x = 1", "{(= x@2 1)}", false},
        {"a.x = 1", "{(= (a@-6).x 1)}", false},
        {"'s'.x = 1", "Left hand side must be a real value.", true},
        {"greeting.x = 1", "Left hand side must be a real value.", true},
        {"'s'.x[1] = 1", "{(= ('s').x[1] 1)}", false},
        {"switch a { case 1 + 1: case b: default: }", "{(switch a@-6 (case= 2) (case b@-6) default)}", false},
        {"x = -1", "{(= x@-6 -1)}", false},
    };
    ExpectFolds(cases, std::size(cases), false);
}

TEST(Code_Phase4, ErrorPositionIsTheRightOperand)
{
    CompilerTestHost host;
    ParsedCode parsed(host, "x = 1 +\n  'a'", false, true);
    EXPECT_FALSE(parsed.folded);
    EXPECT_EQ(host.errorMessage, "Wrong type of arguments to +.");
    EXPECT_EQ(host.errorPosition, 11);
    ParsedCode unary(host, "x = -'b'", false, true);
    EXPECT_EQ(host.errorPosition, 6);
    ParsedCode lhs(host, "x = 1;\n 'str'.y = 2", false, true);
    EXPECT_EQ(host.errorMessage, "Left hand side must be a real value.");
    EXPECT_EQ(host.errorPosition, 9);
}

// More var names than any fixed table would hold: the table grows.
TEST(Code_Phase4, ManyLocals)
{
    CompilerTestHost host;
    std::string text = "var";
    for (int i = 0; i < 12000; i++) text += " n" + std::to_string(i);
    text += "; n11999 = 1; n0 = 2";
    ParsedCode parsed(host, text, false, true);
    ASSERT_TRUE(parsed.folded) << host.errorMessage;
    EXPECT_EQ(Code_Phase4_LocalCount(), 12000);
    EXPECT_EQ(TreeText(host, parsed.root.children[1]), "(= n11999@-7 1)");
    EXPECT_EQ(TreeText(host, parsed.root.children[2]), "(= n0@-7 2)");
}

TEST(Code_Phase4, OperatorsDirectly)
{
    CompilerTestHost host;
    SValue left{}, right{};
    // Failure leaves the left value as it was.
    CodeValue_SetString(&left, "ab", 2);
    SValue_SetReal(&right, 3);
    EXPECT_FALSE(Code_Operator_Binary(nullptr, 0, TOKEN_TIMES, &left, &right));
    EXPECT_STREQ(left.str, "ab");
    EXPECT_FALSE(Code_Operator_Binary(nullptr, 0, 300, &left, &right));
    EXPECT_EQ(host.errorCount, 2);
    host.errorFlag = false;
    EXPECT_FALSE(Code_Operator_Binary(nullptr, 0, 300, &left, &right));
    EXPECT_EQ(host.errorMessage, "Internal error: unknown binary operator.");
    host.errorFlag = false;
    SValue_SetReal(&left, 1);
    EXPECT_FALSE(Code_Operator_Unary(nullptr, 0, TOKEN_TIMES, &left));
    EXPECT_EQ(host.errorMessage, "Internal error: unknown unary operator.");

    // Other kinds of the same kind word compare by their payloads read as
    // doubles; they fail every other operator.
    SValue a{}, b{};
    a.kind = b.kind = 3;   // int64
    a.bits = 5;
    b.bits = 5;
    EXPECT_TRUE(Code_Operator_Binary(nullptr, 0, TOKEN_EQUAL, &a, &b));
    EXPECT_EQ(a.kind, VALUE_REAL);
    EXPECT_EQ(a.val, 1.0);
    a.kind = 3;
    host.errorFlag = false;
    EXPECT_FALSE(Code_Operator_Binary(nullptr, 0, TOKEN_PLUS, &a, &b));
    EXPECT_EQ(host.errorMessage, "Wrong type of arguments to +.");

    // A repetition whose result would not fit is the empty text, never
    // allocated, as string_repeat gives.
    host.errorFlag = false;
    SValue_SetReal(&left, 1e12);
    CodeValue_SetString(&right, "ab", 2);
    EXPECT_TRUE(Code_Operator_Binary(nullptr, 0, TOKEN_TIMES, &left, &right));
    EXPECT_STREQ(left.str, "");
    EXPECT_FALSE(host.errorFlag);
    CodeValue_Free(&left);
    SValue_SetReal(&left, INFINITY);
    EXPECT_TRUE(Code_Operator_Binary(nullptr, 0, TOKEN_TIMES, &left, &right));
    EXPECT_STREQ(left.str, "");
    CodeValue_Free(&left);
    SValue_SetReal(&left, NAN);
    EXPECT_TRUE(Code_Operator_Binary(nullptr, 0, TOKEN_TIMES, &left, &right));
    EXPECT_STREQ(left.str, "");
    CodeValue_Free(&left);
    CodeValue_Free(&right);

    EXPECT_EQ(Real_RoundToInt32(NAN), INT32_MIN);
    EXPECT_EQ(Real_RoundToInt32(-INFINITY), INT32_MIN);
    EXPECT_EQ(Real_RoundToInt32(2147483647.4), 2147483647);
    EXPECT_EQ(Real_RoundToInt32(-2147483648.4), INT32_MIN);
    EXPECT_EQ(Real_ToInt32(-2.9), -2);
    EXPECT_EQ(Real_ToInt32(2147483648.0), INT32_MIN);
}

} // namespace
