// The variable_local_* built-ins on a live instance: user variables and
// arrays of the instance, built-in variables through their accessors, the
// 32000 limit, and nothing done without an instance.
#include "builtins/Register.h"
#include "runner/TestWorld.h"
#include "BuiltinCall.h"

#include <string>
#include <vector>

#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"
#include "script/Code_Exec.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"

namespace {

class LocalVariables : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        InitMiscFunctions();
        Variable_InitBuiltIns();
        Variable_InitGlobals();
        room = TestWorld_Begin();
        Object_Add();
        self = room->AddInstance(5, 6, 0);
    }
    void TearDown() override
    {
        TestWorld_End();
        Variable_FreeAll();
        BuiltinTest::TearDown();
    }
    // Calls the built-in with self as the calling instance.
    TestValue As(CInstance* who, const char* name, std::vector<TestValue> args)
    {
        return CallBuiltin(name, std::move(args), who);
    }
    double Num(CInstance* who, const char* name, std::vector<TestValue> args)
    {
        TestValue r = As(who, name, std::move(args));
        EXPECT_EQ(r.v.kind, (uint32_t)VALUE_REAL) << name;
        return r.v.val;
    }
    CRoom* room = nullptr;
    CInstance* self = nullptr;
};

TEST_F(LocalVariables, ReadAndWriteTheCallingInstance)
{
    // A user variable of the instance, plain and as array elements.
    As(self, "variable_local_set", {S("hp"), R(7)});
    EXPECT_EQ(Num(self, "variable_local_get", {S("hp")}), 7);
    As(self, "variable_local_array_set", {S("bag"), R(3), S("key")});
    As(self, "variable_local_array2_set", {S("grid"), R(2), R(5), R(9)});
    EXPECT_EQ(Num(self, "variable_local_array2_get", {S("grid"), R(2), R(5)}), 9);
    TestValue key = As(self, "variable_local_array_get", {S("bag"), R(3)});
    ASSERT_EQ(key.v.kind, (uint32_t)VALUE_STRING);
    EXPECT_STREQ(key.v.str, "key");
    // The element lands where the interpreter's [2, 5] would put it.
    SValue direct{};
    ASSERT_TRUE(Variable_GetOnInstance(self, Code_Variable_Id("grid"), 2 * 32000 + 5, &direct));
    EXPECT_EQ(direct.val, 9);
    // The instance's variable is not a global.
    TestValue global = As(self, "variable_global_get", {S("hp")});
    EXPECT_NE(global.v.val, 7);

    // Built-in variables go through their accessors.
    EXPECT_EQ(Num(self, "variable_local_exists", {S("x")}), 1);
    EXPECT_EQ(Num(self, "variable_local_get", {S("x")}), 5);
    As(self, "variable_local_set", {S("x"), R(40)});
    EXPECT_EQ(self->x, 40);
    EXPECT_EQ(Num(self, "variable_local_get", {S("id")}), self->id);
    As(self, "variable_local_set", {S("id"), R(3)});   // read-only: refused
    EXPECT_EQ(Num(self, "variable_local_get", {S("id")}), self->id);
}

TEST_F(LocalVariables, ArrayPositionsStopAt32000)
{
    struct Case {
        const char* name;
        std::vector<TestValue> args;
        bool refused;
    } cases[] = {
        {"variable_local_array_set", {S("a"), R(31999), R(1)}, false},
        {"variable_local_array_set", {S("a"), R(32000), R(1)}, true},
        {"variable_local_array_set", {S("a"), R(31999.5), R(1)}, true},   // ties to even: 32000
        {"variable_local_array2_set", {S("b"), R(32000), R(0), R(1)}, true},
        {"variable_local_array2_set", {S("b"), R(0), R(32000), R(1)}, true},
    };
    for (Case& c : cases) {
        m_Log.text.clear();
        As(self, c.name, c.args);
        EXPECT_EQ(Reported("Array index >= 32000"), c.refused) << c.name;
    }
    EXPECT_EQ(Num(self, "variable_local_array_get", {S("a"), R(31999)}), 1);
}

TEST_F(LocalVariables, NoInstanceNoAccess)
{
    As(nullptr, "variable_local_set", {S("hp"), R(7)});
    TestValue mine = As(self, "variable_local_get", {S("hp")});
    EXPECT_FALSE(mine.v.kind == VALUE_REAL && mine.v.val == 7);
    EXPECT_EQ(Num(nullptr, "variable_local_exists", {S("hp")}), 0);
    EXPECT_EQ(Num(nullptr, "variable_local_get", {S("x")}), 0);
}

} // namespace
