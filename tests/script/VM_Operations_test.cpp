// The interpreter's operations on every accepted pair of operand types,
// with the exact error texts.
#include "VMTestSupport.h"

#include "base/Value.h"

#include <string>

namespace {

// Code that pushes one operand. Kinds: d i l b s e raw; vd vi vl vs vu va
// vp vn (variables holding a real, int32, int64, string, undefined, array,
// pointer, null string).
std::string PushOperand(const std::string& kind, const std::string& value)
{
    // Raw kinds push a typed value directly. Variable kinds push a value and then convert it, or
    // build it through one of the mk_ builtins. An unknown kind produces "?", which does not
    // assemble.
    if (kind == "d") return "push.d " + value + "\n";
    if (kind == "i") return "push.i " + value + "\n";
    if (kind == "l") return "push.l " + value + "\n";
    if (kind == "b") return "push.b " + value + "\n";
    if (kind == "e") return "push.e " + value + "\n";
    if (kind == "s") return "push.s \"" + value + "\"\n";
    if (kind == "vd") return "push.d " + value + "\nconv.d.v\n";
    // mk_i32 and mk_i64 receive a real argument and return a variable of that integer width. This
    // shows as int32 or int64 in the expected texts.
    if (kind == "vi") return "push.d " + value + "\nconv.d.v\ncall mk_i32 1\n";
    if (kind == "vl") return "push.d " + value + "\nconv.d.v\ncall mk_i64 1\n";
    if (kind == "vs") return "push.s \"" + value + "\"\nconv.s.v\n";
    if (kind == "vu") return "call mk_undef 0\n";
    if (kind == "va") return "call mk_arr 0\n";
    if (kind == "vp") return "call mk_ptr 0\n";
    if (kind == "vn") return "call mk_nullstr 0\n";
    return "?";
}

// Every variable kind maps to 'v' and every raw kind keeps its letter. For example, "vl" gives 'v'
// and "l" gives 'l'.
char Suffix(const std::string& kind) { return kind[0] == 'v' ? 'v' : kind[0]; }

// Builds "left right op" and finishes with the result: a variable result is
// returned as it is; a raw result of type `rawType` is converted to text
// first (which reads it as that type, so a wrong type shows).
std::string Program(const std::string& op, const std::string& lk, const std::string& lv, const std::string& rk,
                    const std::string& rv, char rawType)
{
    // The left operand is pushed first, so the right operand ends up on top.
    std::string code = PushOperand(lk, lv) + PushOperand(rk, rv);
    // The instruction names the top (right) type first: add with left "i" and right "l" becomes
    // add.l.i.
    code += op + "." + Suffix(rk) + "." + Suffix(lk) + "\n";
    // A variable result with no variable operand is returned with ret.d. This path is used only by
    // rows whose operation is expected to fail before the return.
    bool anyVar = lk[0] == 'v' || rk[0] == 'v';
    if (rawType == 'v') code += anyVar ? "ret.v\n" : "ret.d\n";
    else code += std::string("conv.") + rawType + ".s\nret.s\n";
    return code;
}

struct SBinaryCase {
    const char* op;
    const char* lk;
    const char* lv;
    const char* rk;
    const char* rv;
    char rawType;       // type of a raw result ('v' for a variable result)
    const char* expect; // "string 3" for raw results, the value text otherwise, or "error ..."
};

// Integer results wrap on overflow, for example 2147483647 + 1 giving -2147483648. A string times
// a number repeats it a truncated number of times (2.9 gives two copies; 0 or less gives none). A
// real divisor of 1e-11 counts as zero. rem gives the truncated quotient (-7.5 / 2 gives -3). mod
// takes the dividend's sign. A 32-bit shift left by 40 gives 256, that is 1 << 8.
const SBinaryCase kBinaryCases[] = {
    // add, sub, mul on numbers
    {"add", "d", "1.5", "d", "2", 'd', "string 3.5"},
    {"add", "i", "2", "i", "3", 'i', "string 5"},
    {"add", "i", "2147483647", "i", "1", 'i', "string -2147483648"},
    {"add", "l", "9223372036854775807", "l", "1", 'l', "string -9223372036854775808"},
    {"add", "i", "2", "l", "3", 'l', "string 5"},
    {"add", "l", "2", "i", "3", 'l', "string 5"},
    {"add", "d", "0.5", "i", "3", 'd', "string 3.5"},
    {"add", "i", "3", "d", "0.5", 'd', "string 3.5"},
    {"add", "l", "3", "d", "0.5", 'd', "string 3.5"},
    {"add", "e", "-3", "i", "1", 'i', "string -2"},
    {"add", "vd", "1", "vd", "2", 'v', "real 3"},
    {"add", "vi", "1", "vi", "2", 'v', "int32 3"},
    {"add", "vi", "1", "vl", "2", 'v', "int64 3"},
    {"add", "vd", "1", "i", "2", 'v', "real 3"},
    {"add", "s", "ab", "s", "cd", 's', "string abcd"},
    {"add", "vs", "ab", "vs", "cd", 'v', "string abcd"},
    {"add", "vn", "", "vs", "cd", 'v', "string cd"},
    {"add", "s", "ab", "d", "1", 'v', "error DoAdd :: Execution Error"},
    {"add", "d", "1", "s", "ab", 'v', "error DoAdd :: Execution Error"},
    {"add", "b", "1", "b", "1", 'v', "error DoAdd :: Execution Error"},
    {"add", "b", "1", "d", "1", 'v', "error DoAdd :: Execution Error"},
    {"add", "va", "", "d", "1", 'v', "error illegal array use"},
    {"add", "vu", "", "d", "1", 'v', "error undefined value"},
    {"add", "vp", "", "d", "1", 'v', "error illegal pointer use"},
    {"sub", "d", "5", "d", "1.5", 'd', "string 3.5"},
    {"sub", "i", "-2147483648", "i", "1", 'i', "string 2147483647"},
    {"sub", "l", "7", "i", "10", 'l', "string -3"},
    {"sub", "vi", "7", "vi", "10", 'v', "int32 -3"},
    {"sub", "s", "a", "s", "b", 'v', "error DoSub :: Execution Engine - Cannot operate on string type"},
    {"sub", "vs", "a", "d", "1", 'v', "error DoSub :: Execution Engine - Cannot operate on string type"},
    {"sub", "b", "1", "b", "0", 'v', "error DoSub:: Execution Error"},
    {"mul", "d", "1.5", "d", "2", 'd', "string 3"},
    {"mul", "i", "65536", "i", "65536", 'i', "string 0"},
    {"mul", "l", "4294967296", "l", "4294967296", 'l', "string 0"},
    {"mul", "d", "3", "s", "ab", 's', "string ababab"},
    {"mul", "i", "2", "s", "ab", 's', "string abab"},
    {"mul", "d", "0", "s", "ab", 's', "string "},
    {"mul", "d", "-2", "s", "ab", 's', "string "},
    {"mul", "d", "2.9", "s", "ab", 's', "string abab"},
    {"mul", "vd", "3", "vs", "ab", 'v', "string ababab"},
    {"mul", "s", "ab", "d", "3", 'v', "error DoMul :: Execution Error"},
    {"mul", "l", "3", "s", "ab", 'v', "error DoMul :: Execution Error"},
    {"mul", "s", "ab", "s", "ab", 'v', "error DoMul :: Execution Error"},
    {"mul", "va", "", "d", "3", 'v', "error Variable is malformed"},
    {"mul", "d", "3", "va", "", 'v', "error illegal array use"},
    {"mul", "vu", "", "d", "3", 'v', "error undefined value"},
    // div
    {"div", "i", "7", "i", "2", 'i', "string 3"},
    {"div", "i", "-7", "i", "2", 'i', "string -3"},
    {"div", "d", "7", "i", "2", 'd', "string 3.5"},
    {"div", "i", "7", "d", "2", 'd', "string 3.5"},
    {"div", "l", "7", "l", "2", 'l', "string 3"},
    {"div", "i", "-2147483648", "i", "-1", 'i', "string -2147483648"},
    {"div", "l", "-9223372036854775808", "l", "-1", 'l', "string -9223372036854775808"},
    {"div", "vi", "7", "vi", "2", 'v', "int32 3"},
    {"div", "d", "1", "d", "0", 'v', "error DoDiv :: Divide by zero"},
    {"div", "d", "1", "d", "1e-11", 'v', "error DoDiv :: Divide by zero"},
    {"div", "i", "1", "i", "0", 'v', "error DoDiv :: Divide by zero"},
    {"div", "l", "1", "l", "0", 'v', "error DoDiv :: Divide by zero"},
    {"div", "s", "1", "d", "1", 'v', "error DoDiv :: Execution Engine - Cannot operate on string type"},
    {"div", "b", "1", "b", "1", 'v', "error DoDiv :: Execution Error"},
    // rem: the integer quotient
    {"rem", "i", "7", "i", "2", 'i', "string 3"},
    {"rem", "d", "7", "d", "2", 'd', "string 3"},
    {"rem", "i", "7", "d", "2", 'd', "string 3"},
    {"rem", "d", "-7.5", "d", "2", 'd', "string -3"},
    {"rem", "l", "9", "l", "2", 'l', "string 4"},
    {"rem", "i", "-2147483648", "i", "-1", 'i', "string -2147483648"},
    {"rem", "d", "5", "d", "0.5", 'v', "error DoRem :: Divide by zero"},
    {"rem", "i", "5", "i", "0", 'v', "error DoRem :: Divide by zero"},
    {"rem", "s", "5", "i", "1", 'v', "error DoRem :: Execution Engine - Cannot operate on string type"},
    {"rem", "b", "1", "b", "1", 'v', "error DoRem :: Execution Error"},
    // mod
    {"mod", "i", "-7", "i", "3", 'i', "string -1"},
    {"mod", "d", "-7", "d", "3", 'd', "string -1"},
    {"mod", "d", "7.5", "d", "2", 'd', "string 1.5"},
    {"mod", "l", "-7", "l", "3", 'l', "string -1"},
    {"mod", "i", "-2147483648", "i", "-1", 'i', "string 0"},
    {"mod", "l", "-9223372036854775808", "l", "-1", 'l', "string 0"},
    {"mod", "vi", "-7", "vi", "3", 'v', "int32 -1"},
    {"mod", "d", "1", "d", "0", 'v', "error DoMod :: Divide by zero"},
    {"mod", "i", "1", "i", "0", 'v', "error DoMod :: Divide by zero"},
    {"mod", "s", "1", "i", "1", 'v', "error DoMod :: Execution Engine - Cannot operate on string type"},
    // bitwise
    {"and", "i", "12", "i", "10", 'i', "string 8"},
    {"or", "i", "12", "i", "10", 'i', "string 14"},
    {"xor", "i", "12", "i", "10", 'i', "string 6"},
    {"and", "d", "12.9", "d", "10", 'd', "string 8"},
    {"or", "l", "4294967296", "i", "1", 'l', "string 4294967297"},
    {"and", "b", "1", "b", "1", 'b', "string true"},
    {"and", "b", "1", "b", "2", 'b', "string false"},
    {"or", "b", "0", "b", "1", 'b', "string true"},
    {"xor", "b", "1", "b", "2", 'b', "string false"},
    {"xor", "b", "0", "b", "2", 'b', "string true"},
    {"and", "vi", "12", "vi", "10", 'v', "int32 8"},
    {"and", "s", "1", "i", "1", 'v', "error DoAnd :: Execution Engine - Cannot operate on string type"},
    {"or", "s", "1", "i", "1", 'v', "error DoOr :: Execution Engine - Cannot operate on string type"},
    {"xor", "s", "1", "i", "1", 'v', "error DoXor :: Execution Engine - Cannot operate on string type"},
    {"and", "b", "1", "i", "1", 'v', "error DoAnd :: Execution Error"},
    // shifts
    {"shl", "l", "1", "i", "40", 'l', "string 1099511627776"},
    {"shl", "i", "1", "i", "40", 'i', "string 256"},
    {"shr", "i", "-16", "i", "2", 'i', "string -4"},
    {"shl", "l", "1", "l", "64", 'l', "string 0"},
    {"shr", "l", "-5", "l", "100", 'l', "string -1"},
    {"shr", "l", "5", "l", "100", 'l', "string 0"},
    {"shl", "d", "1", "d", "3", 'd', "string 8"},
    {"shl", "i", "1", "d", "33", 'd', "string 2"},
    {"shl", "s", "1", "i", "1", 'v', "error DoShl :: Execution Engine - Cannot operate on string type"},
    {"shr", "s", "1", "i", "1", 'v', "error DoShr :: Execution Engine - Cannot operate on string type"},
    {"shl", "b", "1", "b", "1", 'v', "error DoShl :: Execution Error"},
};

// A gtest fixture that runs one binary-operation row per test instance.
class BinaryOps : public VMTest, public ::testing::WithParamInterface<SBinaryCase> {};

TEST_P(BinaryOps, ResultTypeValueAndErrors)
{
    const SBinaryCase& c = GetParam();
    // The program pushes both operands, applies the operation and returns or stringifies the
    // result as rawType asks.
    std::string code = Program(c.op, c.lk, c.lv, c.rk, c.rv, c.rawType);
    // The generated code is printed on failure, so the exact program is visible.
    EXPECT_EQ(Run(code.c_str()), c.expect) << code;
}

INSTANTIATE_TEST_SUITE_P(Table, BinaryOps, ::testing::ValuesIn(kBinaryCases));

// Each row holds two operands and the outcomes of all six comparisons.
struct SCompareCase {
    const char* lk;
    const char* lv;
    const char* rk;
    const char* rv;
    // For example, "110100" means slt, sle and sne are true and the rest false.
    const char* expect; // results of slt sle seq sne sge sgt as six digits, or "error ..."
};

// Reals that differ by a tiny amount compare equal (0.3 and 0.30000000000000004 give "011010").
// Strings compare by unsigned bytes, so "\xc3\xa9" sorts after "z". An undefined value compared
// with 0 is unequal and neither less nor greater. A real compared with a string, or an int64 with
// a bool, is an error.
const SCompareCase kCompareCases[] = {
    {"d", "1", "d", "2", "110100"},
    {"d", "2", "d", "1", "000111"},
    {"d", "0.3", "d", "0.30000000000000004", "011010"},
    {"i", "1", "i", "2", "110100"},
    {"i", "-2147483648", "i", "1", "110100"}, // no wrap-around in the difference
    {"l", "-9223372036854775808", "l", "1", "110100"},
    {"i", "3", "l", "3", "011010"},
    {"d", "2.5", "i", "2", "000111"},
    {"i", "1", "b", "1", "011010"},
    {"b", "0", "b", "1", "110100"},
    {"d", "0.7", "b", "1", "011010"}, // -0.3 truncates to 0
    {"b", "1", "s", "x", "011010"},
    {"s", "x", "b", "0", "000111"},
    {"s", "abc", "s", "abd", "110100"},
    {"s", "b", "s", "a", "000111"},
    {"s", "\xc3\xa9", "s", "z", "000111"}, // bytes compare unsigned
    {"vs", "ab", "vs", "ab", "011010"},
    {"vn", "", "vs", "", "011010"},
    {"vn", "", "vs", "x", "000111"},
    {"vs", "x", "vn", "", "000111"},
    {"vu", "", "d", "0", "000100"},
    {"d", "0", "vu", "", "000100"},
    {"vu", "", "vu", "", "011010"},
    {"vp", "", "i", "4660", "011010"},
    {"vi", "5", "vd", "5", "011010"},
    {"vl", "5", "vi", "6", "110100"},
    {"d", "1", "s", "x", "error DoSet :: Invalid comparison type"},
    {"l", "1", "b", "1", "error DoSet :: Invalid comparison type"},
    {"va", "", "d", "1", "error illegal array use"},
};

// A gtest fixture that runs all six comparisons for one pair of operands.
class Comparisons : public VMTest, public ::testing::WithParamInterface<SCompareCase> {};

TEST_P(Comparisons, AllSixOperatorsWithTheEpsilon)
{
    const SCompareCase& c = GetParam();
    static const char* ops[] = {"slt", "sle", "seq", "sne", "sge", "sgt"};
    std::string got;
    // One program is assembled and run per operator, each converting the bool result to text.
    for (const char* op : ops) {
        std::string code = PushOperand(c.lk, c.lv) + PushOperand(c.rk, c.rv);
        code += std::string(op) + "." + Suffix(c.rk) + "." + Suffix(c.lk) + "\nconv.b.s\nret.s\n";
        std::string r = Run(code.c_str());
        // The first error ends the loop and becomes the whole result, so an error row expects only
        // the error text.
        if (r.rfind("error ", 0) == 0) { got = r; break; }
        // Any result other than true or false is kept, marked with "?", so it shows in the failure
        // message.
        got += r == "string true" ? "1" : r == "string false" ? "0" : "?" + r;
    }
    EXPECT_EQ(got, c.expect) << c.lk << " " << c.lv << " / " << c.rk << " " << c.rv;
}

INSTANTIATE_TEST_SUITE_P(Table, Comparisons, ::testing::ValuesIn(kCompareCases));

// Each row holds a source kind and value, a target type letter and the expected output.
struct SConvCase {
    const char* from;
    const char* value;
    char to;
    const char* expect;
};

// 1e300 converted to int32 gives -2147483648. A real becomes true only above 0.5. Only lowercase
// "true" parses as true. Leading spaces and trailing junk are allowed when a string is parsed as a
// number. The "e" to "d" row is refused before running, which shows as the "rejected" text.
const SConvCase kConvCases[] = {
    {"d", "3.75", 'i', "string 3"},
    {"d", "-3.75", 'i', "string -3"},
    {"d", "1e300", 'i', "string -2147483648"}, // the checked conversion's result
    {"d", "-3.75", 'l', "string -3"},
    {"d", "0.5", 'b', "string false"},
    {"d", "0.51", 'b', "string true"},
    {"d", "2.5", 's', "string 2.5"},
    {"d", "2.5", 'v', "real 2.5"},
    {"i", "-7", 'd', "string -7"},
    {"i", "-7", 'l', "string -7"},
    {"i", "0", 'b', "string false"},
    {"i", "-7", 'v', "real -7"},
    {"l", "4294967297", 'i', "string 1"},
    {"l", "4294967297", 'v', "real 4294967297"},
    {"b", "5", 'd', "string 1"},
    {"b", "5", 'i', "string 1"},
    {"b", "0", 's', "string false"},
    {"b", "2", 'v', "real 1"},
    {"s", "true", 'b', "string true"},
    {"s", "True", 'b', "string false"},
    {"s", "12.5", 'd', "string 12.5"},
    {"s", "  42xyz", 'i', "string 42"},
    {"s", "-5", 'l', "string -5"},
    {"s", "abc", 'v', "string abc"},
    {"vd", "1.5", 'i', "string 1"},
    {"vs", "7", 'd', "string 7"},
    {"vi", "9", 'v', "real 9"},
    {"vu", "", 'd', "string 0"},
    {"vu", "", 's', "string false"},
    {"vu", "", 'v', "real 0"},
    {"va", "", 'd', "error illegal array use"},
    {"vp", "", 'd', "error illegal pointer use"},
    {"e", "3", 'd', "rejected: conversion of types 15, 0 at 00000004"},
};

class Conversions : public VMTest, public ::testing::WithParamInterface<SConvCase> {};

TEST_P(Conversions, Table)
{
    const SConvCase& c = GetParam();
    // The operand is pushed and converted to the target type.
    std::string code = PushOperand(c.from, c.value);
    code += std::string("conv.") + Suffix(c.from) + "." + c.to + "\n";
    // A variable target is returned as it is. Any other target except a string is converted again
    // to text, so the value is read back as its own type.
    if (c.to == 'v') code += "ret.v\n";
    else if (c.to != 's') code += std::string("conv.") + c.to + ".s\nret.s\n";
    else code += "ret.s\n";
    EXPECT_EQ(Run(code.c_str()), c.expect) << code;
}

INSTANTIATE_TEST_SUITE_P(Table, Conversions, ::testing::ValuesIn(kConvCases));

// Each row holds a whole program and its expected output.
struct SUnaryCase {
    const char* code;
    const char* expect;
};

// not on a real truncates first, so 5.7 becomes 5 and ~5 gives -6. Negating INT32_MIN wraps back
// to itself. dup.i 1 on 1 and 2 leaves four values that sum to 6. The 0xFFFFFFFF word checks the
// index on top: 31999 passes, while -1 and 32000 fail with their own texts.
const SUnaryCase kUnaryCases[] = {
    {"push.d 2.5\nneg.d\nconv.d.s\nret.s", "string -2.5"},
    {"push.i -2147483648\nneg.i\nconv.i.s\nret.s", "string -2147483648"},
    {"push.l 5\nneg.l\nconv.l.s\nret.s", "string -5"},
    {"push.d 4\nconv.d.v\ncall mk_i64 1\nneg.v\nret.v", "int64 -4"},
    {"push.d 4\nconv.d.v\ncall mk_i32 1\nneg.v\nret.v", "int32 -4"},
    {"push.d 4\nconv.d.v\nneg.v\nret.v", "real -4"},
    {"push.s \"a\"\nneg.s\nret.s", "error DoNeg :: Execution Engine - Cannot operate on string type"},
    {"push.s \"a\"\nconv.s.v\nneg.v\nret.v", "error DoNeg :: Execution Engine - Cannot operate on string type"},
    {"call mk_undef 0\nneg.v\nret.v", "error undefined value"},
    {"call mk_arr 0\nneg.v\nret.v", "error illegal array use"},
    {"push.d 5.7\nnot.d\nconv.d.s\nret.s", "string -6"},
    {"push.i 0\nnot.i\nconv.i.s\nret.s", "string -1"},
    {"push.b 0\nnot.b\nconv.b.s\nret.s", "string true"},
    {"push.b 3\nnot.b\nconv.b.s\nret.s", "string false"},
    {"push.d 0\nconv.d.v\ncall mk_i64 1\nnot.v\nret.v", "int64 -1"},
    {"push.s \"a\"\nnot.s\nret.s", "error DoNot :: Execution Engine - Cannot operate on string type"},
    {"call mk_arr 0\nnot.v\nret.v", "error illegal array use"},
    {"call mk_undef 0\nnot.v\nret.v", "error Malformed variable"},
    // dup, slot move, popz, index check
    {"push.i 1\npush.i 2\ndup.i 1\nadd.i.i\nadd.i.i\nadd.i.i\nconv.i.s\nret.s", "string 6"},
    {"push.s \"ab\"\ndup.s 0\nadd.s.s\nret.s", "string abab"},
    {"push.s \"ab\"\nconv.s.v\ndup.v 1\nadd.v.v\nadd.v.v\nret.v", "string ababab"},
    {"push.d 1\npush.d 2\npop.e.d 2 0\nsub.d.d\nconv.d.s\nret.s", "string 1"},
    {"push.s \"x\"\nconv.s.v\npush.d 5\npop.e.d 4 0\npopz.v\nconv.d.s\nret.s", "string 5"},
    {"push.s \"x\"\npopz.s\npush.d 1\nconv.d.v\npopz.v\npush.d 3\nconv.d.s\nret.s", "string 3"},
    {"push.i 31999\nword 0xFFFFFFFF\nconv.i.s\nret.s", "string 31999"},
    {"push.i -1\nword 0xFFFFFFFF\nconv.i.s\nret.s", "error Array index must be +'ve"},
    {"push.i 32000\nword 0xFFFFFFFF\nconv.i.s\nret.s", "error Array index must be < 32000"},
    {"call mk_undef 0\nret.v", "undefined"},
    {"push.d 1\nconv.d.v\npush.d 2\nconv.d.v\ncall sum 2\nret.v", "real 3"},
};

// A gtest fixture for unary operations and stack-handling programs.
class UnaryAndStack : public VMTest, public ::testing::WithParamInterface<SUnaryCase> {};

// The program text is printed on failure so the failing row can be identified.
TEST_P(UnaryAndStack, Table) { EXPECT_EQ(Run(GetParam().code), GetParam().expect) << GetParam().code; }

INSTANTIATE_TEST_SUITE_P(Table, UnaryAndStack, ::testing::ValuesIn(kUnaryCases));

} // namespace
