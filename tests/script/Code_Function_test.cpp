/*
 * Tests the built-in function table and the argument readers. Records are registered with a name,
 * a handler, an argument count and flags. Resolving a name tries a script hook first, then an
 * extension hook, then the records; in these cases script index 7 comes back as 100007, extension
 * 3 as 500003, and script_execute outside native code as 499999. Code_Function_ArgCount reads the
 * same ranges back. The readers take an argument array and an index, and name the built-in in
 * g_CurrentBuiltin in any message, counting arguments from 1.
 */
#include "script/Code_Function.h"

#include "script/Code_Args.h"
#include "script/VM_Error.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The two handlers store different values, 1 and 2, so a test can tell which record a handler
// pointer came from.
void HandlerA(SValue* result, CInstance*, CInstance*, int32_t, SValue*) { SValue_SetReal(result, 1); }
void HandlerB(SValue* result, CInstance*, CInstance*, int32_t, SValue*) { SValue_SetReal(result, 2); }

// Only draw_text is a script here, at index 7, so a script winning over a built-in of the same
// name shows up as id 100007.
int32_t FindScript(const char* name) { return std::strcmp(name, "draw_text") == 0 ? 7 : -1; }
// draw_text is also an extension, so its case shows that the script hook is asked before the
// extension hook.
int32_t FindExtension(const char* name) { return std::strcmp(name, "ext_fn") == 0 || std::strcmp(name, "draw_text") == 0 ? 3 : -1; }
// -100 for an unknown extension matches what the table gives for an id outside every range.
int32_t ExtensionArgCount(int32_t id) { return id == 3 ? 2 : -100; }

class FunctionTableTest : public testing::Test {
protected:
    // Registration order fixes the indices 0 to 3. Index 2 differs from index 0 only in case, and
    // index 3 repeats index 0's name with argc 4 and flags 1.
    void SetUp() override
    {
        // The table under test starts empty, whatever an earlier test left.
        Code_Function_FreeAll();
        Code_Function_Register("draw_text", HandlerA, 3, 0);
        Code_Function_Register("script_execute", HandlerA, -1, 0);
        Code_Function_Register("Draw_Text", HandlerB, 3, 0);
        Code_Function_Register("draw_text", HandlerB, 4, 1); // a second record of the name
    }
    void TearDown() override
    {
        // Hooks and the native flag are globals, so they are reset here for any test that runs
        // next.
        Code_Function_FreeAll();
        g_FunctionFindScript = nullptr;
        g_FunctionFindExtension = nullptr;
        g_FunctionExtensionArgCount = nullptr;
        g_CodeIsNative = false;
    }
};

TEST_F(FunctionTableTest, RecordsCarryArgcFlagsAndAFreshCallCounter)
{
    ASSERT_EQ(g_BuiltinFunctions.count, 4);
    const SBuiltinFunction& r = g_BuiltinFunctions.records[3];
    EXPECT_STREQ(r.name, "draw_text");
    EXPECT_EQ(r.handler, &HandlerB);
    EXPECT_EQ(r.argc, 4);
    EXPECT_EQ(r.flags, 1);
    // A fresh record's call counter starts at -1, not 0.
    EXPECT_EQ(r.calls, -1);
}

TEST_F(FunctionTableTest, ResolvePrecedenceAndFirstRecordWins)
{
    // Fields are the name, the native flag, whether the hooks are set, the expected return and the
    // expected id. With hooks set, Draw_Text still resolves to record 2 because neither hook knows
    // that name.
    struct Case { const char* name; bool native; bool hooks; bool ok; int32_t id; } cases[] = {
        {"draw_text", false, false, true, 0},       // the first of two records
        {"Draw_Text", false, false, true, 2},       // case-sensitive
        {"DRAW_TEXT", false, false, false, -1},
        {"", false, false, false, -1},
        {nullptr, false, false, false, -1},
        {"script_execute", false, false, true, 499999},
        {"script_execute", true, false, true, 1},   // native game: the built-in record
        {"draw_text", false, true, true, 100007},   // a script outranks everything
        {"ext_fn", false, true, true, 500003},
        {"Draw_Text", false, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        g_CodeIsNative = c.native;
        g_FunctionFindScript = c.hooks ? FindScript : nullptr;
        g_FunctionFindExtension = c.hooks ? FindExtension : nullptr;
        // 12345 is a sentinel: every failing case expects -1, so resolving writes the id even when
        // it fails.
        int32_t id = 12345;
        EXPECT_EQ(Code_Function_Resolve(c.name, &id), c.ok);
        EXPECT_EQ(id, c.id);
    }
}

TEST_F(FunctionTableTest, ReplaceChangesOnlyTheFirstRecordOfTheName)
{
    // Of the two draw_text records, only record 0 is checked after the replace.
    Code_Function_Replace("draw_text", HandlerB);
    EXPECT_EQ(g_BuiltinFunctions.records[0].handler, &HandlerB);
    Code_Function_Replace("no_such_function", HandlerA);
    // Replacing an unknown name leaves the records untouched; record 2 keeps the HandlerB it was
    // registered with.
    EXPECT_EQ(g_BuiltinFunctions.records[2].handler, &HandlerB);
}

TEST_F(FunctionTableTest, ArgCountByIdRange)
{
    g_FunctionExtensionArgCount = ExtensionArgCount;
    // Ids below the count read a record's argc: id 3 is record 3, so 4. Id 4 equals the count, so
    // it gives -100, as do negative ids. Ids 100000 to 499999 give -1. 500003 asks the hook about
    // extension 3 and gets 2, while 500004 gets the hook's -100.
    struct Case { int32_t id, argc; } cases[] = {
        {0, 3}, {1, -1}, {3, 4}, {4, -100}, {-5, -100}, {-1, -100},
        {100000, -1}, {499999, -1}, {500003, 2}, {500004, -100},
    };
    for (const Case& c : cases) EXPECT_EQ(Code_Function_ArgCount(c.id), c.argc) << c.id;
    g_FunctionExtensionArgCount = nullptr;
    // Without the hook, the extension range falls back to -100.
    EXPECT_EQ(Code_Function_ArgCount(500003), -100);
}

TEST(FunctionTable, TableGrowsBy500AndKeepsIndexes)
{
    Code_Function_FreeAll(); // the table under test starts empty
    char name[32];
    for (int i = 0; i < 501; i++) {
        snprintf(name, sizeof(name), "fn_%d", i);
        // Register returns the new count, so the i-th call returns i + 1.
        EXPECT_EQ(Code_Function_Register(name, HandlerA, i % 5, 0), i + 1);
        if (i == 499) {
            // Capacity is still 500 after 500 records; the 501st record grows it to 1000.
            EXPECT_EQ(g_BuiltinFunctions.capacity, 500);
        }
    }
    EXPECT_EQ(g_BuiltinFunctions.capacity, 1000);
    for (int i = 0; i < 501; i++) {
        snprintf(name, sizeof(name), "fn_%d", i);
        int32_t id;
        ASSERT_TRUE(Code_Function_Resolve(name, &id));
        // After growth each name still resolves to its registration index, so records kept their
        // positions.
        EXPECT_EQ(id, i);
        EXPECT_EQ(g_BuiltinFunctions.records[i].argc, i % 5);
    }
    Code_Function_FreeAll();
    EXPECT_EQ(g_BuiltinFunctions.count, 0);
    int32_t id;
    EXPECT_FALSE(Code_Function_Resolve("fn_0", &id));
}

TEST(FunctionTable, LongNamesAreCutTo63Bytes)
{
    Code_Function_FreeAll(); // the table under test starts empty
    std::string longName(80, 'a');
    Code_Function_Register(longName.c_str(), HandlerA, 0, 0);
    // Names are stored in at most 63 bytes plus a terminator.
    EXPECT_EQ(std::strlen(g_BuiltinFunctions.records[0].name), 63u);
    int32_t id;
    // The full 80-character name does not match the stored cut name, while its first 63 characters
    // do.
    EXPECT_FALSE(Code_Function_Resolve(longName.c_str(), &id));
    EXPECT_TRUE(Code_Function_Resolve(longName.substr(0, 63).c_str(), &id));
    Code_Function_FreeAll();
}

// ---- argument readers ------------------------------------------------------------

class ArgReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The zeroed record gets only a name; pointing g_CurrentBuiltin at it makes every message
        // begin with "buffer_write".
        std::memset(&record_, 0, sizeof(record_));
        std::strcpy(record_.name, "buffer_write");
        g_CurrentBuiltin = &record_;
        for (SValue& a : args_) std::memset(&a, 0, sizeof(a));
        // Index by kind: 0 and 1 are reals of opposite sign, 2 is an int64 above 32 bits, 3 is an
        // int32, 4 a string, 5 undefined, 6 a pointer, 7 NaN, 8 an array, and 9 a real carrying
        // the DS list flag.
        SValue_SetReal(&args_[0], 2.9);
        SValue_SetReal(&args_[1], -2.9);
        SValue_SetInt64(&args_[2], (1LL << 32) + 1);
        SValue_SetInt32(&args_[3], -7);
        SValue_SetString(&args_[4], "text");
        SValue_SetUndefined(&args_[5]);
        SValue_SetPointer(&args_[6], (intptr_t)0x123456789A);
        SValue_SetReal(&args_[7], std::nan(""));
        // Only the kind is set; the memset left the rest zero, so the array has no contents.
        args_[8].kind = VALUE_ARRAY;
        SValue_SetReal(&args_[9], 5);
        args_[9].kind |= VALUE_FLAG_DSLIST;
        g_RuntimeErrorRaised = false;
    }
    void TearDown() override
    {
        for (SValue& a : args_) SValue_Free(&a);
        g_CurrentBuiltin = nullptr;
    }
    // The message of the last call, or "" when it raised none.
    std::string Raised()
    {
        // Clearing the flag here ensures each check sees only the call just before it.
        std::string s = g_RuntimeErrorRaised ? g_RuntimeErrorText : "";
        g_RuntimeErrorRaised = false;
        return s;
    }
    SBuiltinFunction record_;
    SValue args_[10];
};

TEST_F(ArgReaderTest, NumbersByKind)
{
    // Int32 truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(Arg_Int32(args_, 0), 2);
    EXPECT_EQ(Arg_Int32(args_, 1), -2);
    EXPECT_EQ(Arg_Int32(args_, 2), 1); // the low 32 bits of 2^32 + 1
    EXPECT_EQ(Arg_Int32(args_, 3), -7);
    // NaN gives INT32_MIN.
    EXPECT_EQ(Arg_Int32(args_, 7), INT32_MIN);
    EXPECT_EQ(Arg_Int32(args_, 9), 5); // flags do not change the kind
    EXPECT_EQ(Arg_Int64(args_, 2), (1LL << 32) + 1);
    EXPECT_EQ(Arg_Int64(args_, 3), -7);
    EXPECT_EQ(Arg_Int64(args_, 1), -2);
    EXPECT_EQ(Arg_Real(args_, 2), 4294967297.0);
    EXPECT_EQ(Arg_Real(args_, 3), -7.0);
    EXPECT_EQ(Arg_Pointer(args_, 6), (intptr_t)0x123456789A);
    // A real read as a pointer truncates the same way: 2.9 gives 2.
    EXPECT_EQ(Arg_Pointer(args_, 0), 2);
    EXPECT_STREQ(Arg_String(args_, 4), "text");
    EXPECT_EQ(Raised(), "");
}

TEST_F(ArgReaderTest, WrongKindsGiveTheMessageAndTheFallback)
{
    // Index 4 is reported as argument 5.
    const std::string number5 = "buffer_write argument 5 incorrect type expecting a Number";
    EXPECT_EQ(Arg_Int32(args_, 4), 0);
    EXPECT_EQ(Raised(), number5);
    EXPECT_EQ(Arg_Int64(args_, 4), 0);
    EXPECT_EQ(Raised(), number5);
    EXPECT_EQ(Arg_Real(args_, 4), 0.0);
    EXPECT_EQ(Raised(), number5);
    // Each wrong kind gives its reader's fallback: 0 for numbers, -1 for Arg_Pointer and nullptr
    // for Arg_String.
    EXPECT_EQ(Arg_Int32(args_, 6), 0); // a pointer is no Number
    EXPECT_EQ(Raised(), "buffer_write argument 7 incorrect type expecting a Number");
    EXPECT_EQ(Arg_Real(args_, 8), 0.0);
    EXPECT_EQ(Raised(), "buffer_write argument 9 incorrect type expecting a Number");
    EXPECT_EQ(Arg_Pointer(args_, 5), -1);
    EXPECT_EQ(Raised(), "buffer_write argument 6 incorrect type expecting a Number or Pointer");
    EXPECT_EQ(Arg_String(args_, 0), nullptr);
    EXPECT_EQ(Raised(), "buffer_write argument 1 incorrect type expecting a String");
    EXPECT_EQ(Arg_String(args_, 5), nullptr);
    EXPECT_EQ(Raised(), "buffer_write argument 6 incorrect type expecting a String");
}

// The real readers: a pointer converts, the checked ones report every other
// kind, the silent ones give their fallback without a message.
TEST_F(ArgReaderTest, RealReadersAndTheirConversions)
{
    // Ties at .5 and a value just above 0.5 separate rounding, truncation and the two flag tests.
    SValue half[4];
    SValue_SetReal(&half[0], 0.5);
    SValue_SetReal(&half[1], 2.5);
    SValue_SetReal(&half[2], -2.5);
    SValue_SetReal(&half[3], 0.5000001);
    struct Row { const SValue* args; int32_t index; double real; int32_t round, trunc; bool flag, above; };
    // Worked rows: 2.5 rounds to 2 and -2.5 to -2, ties going to even, while 0.5000001 rounds to 1
    // but truncates to 0. The pointer 0x123456789A is beyond int32 range and gives INT32_MIN both
    // ways. flag is true for 0.5 itself; above needs more than 0.5.
    const Row rows[] = {
        {args_, 0, 2.9, 3, 2, true, true},
        {args_, 1, -2.9, -3, -2, false, false},
        {args_, 3, -7.0, -7, -7, false, false},
        {args_, 6, (double)0x123456789A, INT32_MIN, INT32_MIN, true, true},
        {args_, 9, 5.0, 5, 5, true, true},        // a marked real is still a real
        {half, 0, 0.5, 0, 0, true, false},        // halves round to even; 0.5 is a flag, not above it
        {half, 1, 2.5, 2, 2, true, true},
        {half, 2, -2.5, -2, -2, false, false},
        {half, 3, 0.5000001, 1, 0, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(Arg_Real(r.args, r.index), r.real);
        EXPECT_EQ(Arg_RealOrZero(r.args, r.index), r.real);
        EXPECT_EQ(Arg_Float(r.args, r.index), (float)r.real);
        EXPECT_EQ(Arg_Round(r.args, r.index), r.round);
        EXPECT_EQ(Arg_RoundOrZero(r.args, r.index), r.round);
        EXPECT_EQ(Arg_Trunc(r.args, r.index), r.trunc);
        EXPECT_EQ(Arg_TruncOrZero(r.args, r.index), r.trunc);
        EXPECT_EQ(Arg_Bool(r.args, r.index), r.flag);
        EXPECT_EQ(Arg_BoolOrFalse(r.args, r.index), r.flag);
        EXPECT_EQ(Arg_BoolAbove(r.args, r.index), r.above);
        EXPECT_EQ(Arg_BoolAboveOrFalse(r.args, r.index), r.above);
        EXPECT_EQ(Raised(), "");
    }
    // The OrZero, OrFalse and OrNull readers return their fallback silently for a string,
    // undefined or an array. Arg_Round on the same value raises, with the index shown plus one.
    for (int32_t index : {4, 5, 8}) { // a string, undefined, an array
        SCOPED_TRACE(index);
        EXPECT_EQ(Arg_RealOrZero(args_, index), 0.0);
        EXPECT_EQ(Arg_TruncOrZero(args_, index), 0);
        EXPECT_FALSE(Arg_BoolOrFalse(args_, index));
        // For a string, StringOrNull returns the stored pointer itself, not a copy.
        EXPECT_EQ(Arg_StringOrNull(args_, index), index == 4 ? args_[4].str : nullptr);
        EXPECT_EQ(Raised(), "");
        EXPECT_EQ(Arg_Round(args_, index), 0);
        EXPECT_EQ(Raised(), "buffer_write argument " + std::to_string(index + 1) + " incorrect type expecting a Number");
    }
}

} // namespace
