/*
 * Exercises the variable tables through a fixture that rebuilds a small built-in table before each
 * test, using a getter/setter pair that counts its calls so tests can see when accessors run. The
 * tests cover name lookup and ids, instance and global access, declared globals, saving and
 * loading globals, and the cap on built-in records. The tests expect built-in names to be found
 * first and user names to be numbered from 100000 in the order they are first seen. User names
 * last for the whole process, so the tests build fresh names and expected slots from
 * g_UserVariableCount rather than from fixed numbers.
 */
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"

#include "base/ValueStream.h"
#include "script/VariableList.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

// Counts every call to GetX and SetX. SetUp zeroes it, and the read-only check zeroes it again to
// show that no accessor ran.
int s_Calls = 0;
bool GetX(CInstance*, int32_t index, SValue* out)
{
    s_Calls++;
    // Gives 10 when no array index is passed and the index itself otherwise, so a read with index
    // 5 sees 5.0.
    SValue_SetReal(out, index == ARRAY_INDEX_NONE ? 10 : index);
    return true;
}
bool SetX(CInstance*, int32_t, const SValue* value)
{
    s_Calls++;
    // Accepts only non-negative values, so a test can see the setter's refusal come back as false.
    return value->val >= 0;
}

class VariableTest : public testing::Test {
protected:
    void SetUp() override
    {
        s_Calls = 0;
        Variable_FreeAll(); // the built-in table under test starts empty
        // Three records: "x" is settable at slot 0, "fps" is read-only at slot 1, and a second "x"
        // sits at slot 2, which name lookup must not reach.
        Variable_RegisterBuiltIn("x", GetX, SetX);
        Variable_RegisterBuiltIn("fps", GetX, nullptr);
        Variable_RegisterBuiltIn("x", GetX, nullptr); // a second record of the name
        // Runs after the built-ins are registered; GlobalsAndDeclaredGlobals expects a
        // declared-global count of 10000 once it has run.
        Variable_InitGlobals();
    }
    void TearDown() override { Variable_FreeAll(); }
};

TEST_F(VariableTest, BuiltInRecordsAndNames)
{
    // Duplicates are kept as separate records, so the count is 3 though only two names are
    // distinct.
    EXPECT_EQ(g_BuiltinVariableCount, 3);
    EXPECT_TRUE(g_BuiltinVariables[0].canSet);
    EXPECT_FALSE(g_BuiltinVariables[1].canSet);
    EXPECT_EQ(Variable_FindBuiltIn("x"), 0); // the first record wins
    // Lookup is case-sensitive.
    EXPECT_EQ(Variable_FindBuiltIn("X"), -1);
    EXPECT_EQ(Variable_FindBuiltIn("fps"), 1);
    EXPECT_STREQ(Variable_BuiltInName(1), "fps");
    // Slots out of range, whether large or negative, give a fixed placeholder text instead of
    // failing.
    EXPECT_STREQ(Code_Variable_Name(99999), "<unknown built-in variable>");
    EXPECT_STREQ(Code_Variable_Name(-1), "<unknown built-in variable>");
}

TEST_F(VariableTest, IdsPreferBuiltInsAndNumberUserNamesInOrder)
{
    // User names last as long as the process: this test's names carry the
    // count of names so far, so they are new whatever ran before.
    const std::string tag = std::to_string(g_UserVariableCount);
    const std::string mine = "fwl_my_var" + tag, builtIn = "fwl_built_in" + tag;
    Variable_RegisterBuiltIn(builtIn.c_str(), GetX, nullptr);
    const int32_t builtInSlot = Variable_FindBuiltIn(builtIn.c_str());
    // A built-in registered after SetUp is appended at slot 3, after the three fixture records.
    EXPECT_EQ(builtInSlot, 3);
    EXPECT_EQ(Code_Variable_Id("x"), 0);
    int32_t before = g_UserVariableCount;
    int32_t slot = Code_Variable_Id(mine.c_str());
    // A name in neither table gets 100000 plus the number of user names so far.
    EXPECT_EQ(slot, 100000 + before);
    EXPECT_EQ(Code_Variable_Id(mine.c_str()), slot);
    EXPECT_EQ(Code_Variable_FindUser(mine.c_str()), slot);
    // User-name lookup is case-sensitive as well.
    EXPECT_EQ(Code_Variable_FindUser(("Fwl_my_var" + tag).c_str()), -1);
    EXPECT_EQ(Code_Variable_Add(builtIn.c_str()), 100000 + before + 1); // user names may repeat a built-in's
    EXPECT_EQ(Code_Variable_Id(builtIn.c_str()), builtInSlot);         // but never shadow it
    EXPECT_STREQ(Code_Variable_Name(slot), mine.c_str());
    // The slot one past the last user name is unknown.
    EXPECT_STREQ(Code_Variable_Name(100000 + g_UserVariableCount), "<unknown variable>");
}

TEST_F(VariableTest, ThousandsOfUserNamesKeepTheirSlots)
{
    // Names new to the process, whatever ran before (see above).
    char name[48];
    int32_t base = g_UserVariableCount;
    for (int i = 0; i < 5000; i++) {
        snprintf(name, sizeof(name), "fwl_v%d_%d", base, i);
        // Each name embeds base, so it is new, and the slots must come out consecutive from 100000
        // + base.
        EXPECT_EQ(Code_Variable_Add(name), 100000 + base + i);
    }
    // Every seventh name is looked up again after all 5000 are added, so slots given early stay
    // valid as the table grows.
    for (int i = 0; i < 5000; i += 7) {
        snprintf(name, sizeof(name), "fwl_v%d_%d", base, i);
        EXPECT_EQ(Code_Variable_FindUser(name), 100000 + base + i);
    }
}

TEST_F(VariableTest, BuiltInAccessOnInstance)
{
    SValue out = SValue_Real(0), v = SValue_Real(1);
    // GetX ignores its instance, so a null one works here; the index 5 comes back as the value.
    EXPECT_TRUE(Variable_GetOnInstance(nullptr, 0, 5, &out));
    EXPECT_EQ(out.val, 5.0);
    EXPECT_TRUE(Variable_SetOnInstance(nullptr, 0, ARRAY_INDEX_NONE, &v));
    v.val = -1;
    EXPECT_FALSE(Variable_SetOnInstance(nullptr, 0, ARRAY_INDEX_NONE, &v)); // the setter's answer
    s_Calls = 0;
    EXPECT_FALSE(Variable_SetOnInstance(nullptr, 1, ARRAY_INDEX_NONE, &v)); // read-only
    // s_Calls staying 0 shows that the read-only refusal happens before any accessor is called.
    EXPECT_EQ(s_Calls, 0);
    EXPECT_FALSE(Variable_GetOnInstance(nullptr, 77, ARRAY_INDEX_NONE, &out)); // no such record
}

TEST_F(VariableTest, GlobalsAndDeclaredGlobals)
{
    int32_t slot = Code_Variable_Add("g_score");
    SValue v = SValue_Real(12), out = SValue_Real(0);
    EXPECT_TRUE(Variable_SetGlobal(slot, ARRAY_INDEX_NONE, &v));
    EXPECT_TRUE(Variable_GetGlobal(slot, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val, 12.0);

    EXPECT_EQ(g_DeclaredGlobalCount, 10000);
    Variable_DeclareGlobal(5); // a built-in slot is ignored
    // Slot far is user index 25000, which lies 15000 beyond the 10000 flags present, so the flag
    // table has to grow.
    int32_t far = 100000 + 10000 + 15000;
    Variable_DeclareGlobal(far);
    // The test expects the table to grow to 26000, so index 25000 fits while index 26000, checked
    // below, is out of range.
    EXPECT_EQ(g_DeclaredGlobalCount, 26000);
    EXPECT_TRUE(Variable_IsDeclaredGlobal(far));
    EXPECT_FALSE(Variable_IsDeclaredGlobal(far - 1));
    EXPECT_FALSE(Variable_IsDeclaredGlobal(100000 + 26000));
    EXPECT_FALSE(Variable_IsDeclaredGlobal(5));
    EXPECT_TRUE(g_GlobalVariables->Contains(far));
    // Declaring also creates an entry in the global list that holds a real 0.
    EXPECT_EQ(g_GlobalVariables->Find(far)->value.val, 0.0);
}

TEST_F(VariableTest, GlobalsSaveAndLoad)
{
    MemoryValueStream st;
    ASSERT_TRUE(Variable_SaveGlobals(&st));
    EXPECT_EQ(st.Bytes().size(), 4u + 4u + 10000u * 4u); // no variables, 10000 zero flags

    int32_t slot = Code_Variable_Add("lives");
    SValue v = SValue_Real(3);
    Variable_SetGlobal(slot, ARRAY_INDEX_NONE, &v);
    Variable_DeclareGlobal(slot);
    MemoryValueStream st2;
    ASSERT_TRUE(Variable_SaveGlobals(&st2));
    // Re-initialising clears the declaration, so the checks after loading show that the load
    // restored both the flag and the value.
    Variable_InitGlobals();
    EXPECT_FALSE(Variable_IsDeclaredGlobal(slot));
    ASSERT_TRUE(Variable_LoadGlobals(&st2));
    EXPECT_TRUE(Variable_IsDeclaredGlobal(slot));
    SValue out = SValue_Real(0);
    EXPECT_TRUE(Variable_GetGlobal(slot, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val, 3.0);

    // A table length the data does not hold is refused.
    MemoryValueStream bad;
    // Zero variables, then a length far beyond the bytes that follow it.
    bad.WriteS32(0);
    bad.WriteS32(1000000);
    EXPECT_FALSE(Variable_LoadGlobals(&bad));
}

TEST_F(VariableTest, TheFiveHundredFirstBuiltInIsRefused)
{
    char name[32];
    // Fills the table up to BUILTIN_VARIABLE_MAX, starting from however many records the fixture
    // already holds.
    for (int i = g_BuiltinVariableCount; i < BUILTIN_VARIABLE_MAX; i++) {
        snprintf(name, sizeof(name), "bv%d", i);
        Variable_RegisterBuiltIn(name, GetX, nullptr);
    }
    testing::internal::CaptureStderr();
    // The call over the limit is expected to log an internal error to stderr and add nothing.
    Variable_RegisterBuiltIn("one_too_many", GetX, nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_BuiltinVariableCount, 500);
    EXPECT_EQ(Variable_FindBuiltIn("one_too_many"), -1);
    EXPECT_NE(log.find("INTERNAL ERROR: Adding too many variables"), std::string::npos);
}

} // namespace
