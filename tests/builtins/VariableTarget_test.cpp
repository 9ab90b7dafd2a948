// Reading and writing a variable through a target (all instances, an
// object with its descendants, an instance id): which instance is reached,
// the deferred lists, deactivated and deleted instances, and the reports of
// a write that finds nobody.
#include "builtins/Register.h"
#include "runner/TestWorld.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/Console.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"
#include "runner/control/Run_Control.h"
#include "runner/hosts/Script_Host.h"
#include "script/Code_Exec.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/ScriptHost.h"
#include "script/VM_Error.h"

namespace {

constexpr int32_t NONE = (int32_t)0x80000000;

class VariableTarget : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reports go to the console, never to a dialog.
        g_Headless = true;
        g_PendingRoom = PENDING_ROOM_NONE;
        Variable_InitBuiltIns();
        Variable_InitGlobals();
        room = TestWorld_Begin();
        // Objects: 0 A, 1 B child of A, 2 C (no instances), 3 D.
        for (int i = 0; i < 4; i++) Object_Add();
        Object_FindByIndex(1)->m_ParentIndex = 0;
        Object_LinkParents();
        hp = Code_Variable_Add("hp");
    }
    void TearDown() override
    {
        TestWorld_End();
        Variable_FreeAll();
    }
    // An instance of the object whose hp is the given value.
    CInstance* Make(int32_t object, double value)
    {
        CInstance* i = room->AddInstance(0, 0, object);
        SValue v = SValue_Real(value);
        EXPECT_TRUE(Variable_SetOnInstance(i, hp, NONE, &v));
        return i;
    }
    double Hp(CInstance* i)
    {
        SValue v{};
        EXPECT_TRUE(Variable_GetOnInstance(i, hp, NONE, &v));
        double r = v.val;
        SValue_Free(&v);
        return r;
    }
    // Reads hp through a target: the value, or NaN when the read failed.
    double Read(int32_t target)
    {
        SValue v{};
        bool ok = Variable_GetFromTarget(target, hp, NONE, &v);
        double r = ok ? v.val : std::nan("");
        SValue_Free(&v);
        return r;
    }
    bool Write(int32_t target, double value)
    {
        SValue v = SValue_Real(value);
        return Variable_SetOnTarget(target, hp, NONE, &v);
    }
    CRoom* room = nullptr;
    int32_t hp = 0;
};

TEST_F(VariableTarget, ReadsReachTheFirstLiveInstanceOfTheTarget)
{
    CInstance* gone = Make(0, 1);   // deleted: never read
    CInstance* a = Make(0, 2);
    CInstance* b = Make(1, 3);      // child of A
    CInstance* d = Make(3, 4);
    CInstance* off = Make(3, 5);    // deactivated: read by id only
    Instance_MarkDeleted(gone);
    off->m_Deactivated = 1;
    room->ApplyActivation();

    struct Case {
        const char* name;
        int32_t target;
        double expected;   // NaN: no instance
        bool noInstance;
    } cases[] = {
        {"all: first live of the room", -3, 2, false},
        {"object A: own instance first", 0, 2, false},
        {"object B: the child's instance", 1, 3, false},
        {"object C: nobody", 2, std::nan(""), true},
        {"object outside the table", 77, std::nan(""), true},
        {"instance id", b->id, 3, false},
        {"deactivated instance by id", off->id, 5, false},
        {"deleted instance by id", gone->id, std::nan(""), true},
        {"unknown instance id", 199999, std::nan(""), true},
        {"noone", -4, std::nan(""), true},
        {"self as a target", -1, std::nan(""), true},
        {"global as a target", -5, std::nan(""), true},
    };
    for (const Case& c : cases) {
        g_VariableNoInstance = !c.noInstance;
        double got = Read(c.target);
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(got)) << c.name;
        else EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(g_VariableNoInstance, c.noInstance) << c.name;
    }
    // A's instance gone, the child still answers for A; d for D.
    Instance_MarkDeleted(a);
    EXPECT_EQ(Read(0), 3);
    EXPECT_EQ(Read(3), 4);
    (void)d;
}

TEST_F(VariableTarget, ObjectReadsFindInstancesOnTheDeferredLists)
{
    // An instance changed into D during this stage: still on A's lists, but
    // D finds it through the list of changed instances.
    CInstance* changed = Make(0, 7);
    changed->ChangeObject(3);
    EXPECT_EQ(Read(3), 7);
    // An instance of C activated during this stage: still on the room's
    // deactivated list with its flag cleared.
    CInstance* waking = Make(2, 8);
    waking->m_Deactivated = 1;
    room->ApplyActivation();
    EXPECT_TRUE(std::isnan(Read(2)));
    waking->m_Deactivated = 0;
    Run_AddActivationRequest();  // as the activation built-ins do
    EXPECT_EQ(Read(2), 8);
}

TEST_F(VariableTarget, WritesReachEveryLiveInstanceOfTheTarget)
{
    CInstance* a1 = Make(0, 0);
    CInstance* a2 = Make(0, 0);
    CInstance* b = Make(1, 0);
    CInstance* d = Make(3, 0);
    CInstance* off = Make(0, 0);
    CInstance* gone = Make(0, 0);
    CInstance* changed = Make(3, 0);   // becomes A in this stage
    off->m_Deactivated = 1;
    room->ApplyActivation();
    Instance_MarkDeleted(gone);
    changed->ChangeObject(0);

    struct Case {
        const char* name;
        int32_t target;
        // hp of a1, a2, b, d, off, gone, changed after the write
        std::vector<double> expected;
    } cases[] = {
        {"object A: own, child's and changed-in", 0, {1, 1, 1, 0, 0, 0, 1}},
        {"object B: the child only", 1, {0, 0, 1, 0, 0, 0, 0}},
        {"all: every live instance", -3, {1, 1, 1, 1, 0, 0, 1}},
        {"deactivated instance by id", off->id, {0, 0, 0, 0, 1, 0, 0}},
        {"instance id", d->id, {0, 0, 0, 1, 0, 0, 0}},
    };
    std::vector<CInstance*> all = {a1, a2, b, d, off, gone, changed};
    for (const Case& c : cases) {
        for (CInstance* i : all) {
            SValue zero = SValue_Real(0);
            Variable_SetOnInstance(i, hp, NONE, &zero);
        }
        g_RuntimeErrorRaised = false;
        EXPECT_TRUE(Write(c.target, 1)) << c.name;
        EXPECT_FALSE(g_RuntimeErrorRaised) << c.name;
        std::vector<double> got;
        for (CInstance* i : all) got.push_back(Hp(i));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(VariableTarget, WritesThatFindNobodyReportTheTarget)
{
    CInstance* gone = Make(0, 0);
    Instance_MarkDeleted(gone);
    struct Case {
        const char* name;
        int32_t target;
        const char* message;   // null: no report
    } cases[] = {
        {"object without instances", 2, "Unable to find any instance for object index '2'"},
        {"object whose instance is deleted", 0, "Unable to find any instance for object index '0'"},
        {"deleted instance id", gone->id, nullptr},
        {"unknown instance id", 123456, "Unable to find any instance for object index '123456'"},
        {"noone", -4, nullptr},
        {"other", -2, nullptr},
    };
    std::string goneText = "Unable to find any instance for object index '" + std::to_string(gone->id) + "'";
    cases[2].message = goneText.c_str();
    for (const Case& c : cases) {
        g_RuntimeErrorRaised = false;
        g_RuntimeErrorText[0] = 0;
        EXPECT_FALSE(Write(c.target, 1)) << c.name;
        EXPECT_EQ(g_RuntimeErrorRaised, c.message != nullptr) << c.name;
        if (c.message) { EXPECT_STREQ(g_RuntimeErrorText, c.message) << c.name; }
    }
    // All with an empty room reports -3.
    room->SweepDeleted();
    g_RuntimeErrorRaised = false;
    EXPECT_FALSE(Write(-3, 1));
    EXPECT_STREQ(g_RuntimeErrorText, "Unable to find any instance for object index '-3'");
}

TEST_F(VariableTarget, BuiltInVariablesGoThroughTheirAccessors)
{
    CInstance* a = Make(0, 0);
    CInstance* b = Make(1, 0);
    int32_t x = Code_Variable_Id("x");
    int32_t id = Code_Variable_Id("id");
    ASSERT_LT(x, 10000);
    SValue v = SValue_Real(12);
    EXPECT_TRUE(Variable_SetOnTarget(0, x, NONE, &v));
    EXPECT_EQ(a->x, 12);
    EXPECT_EQ(b->x, 12);
    // A read-only variable: the write fails, the read through an id works.
    EXPECT_FALSE(Variable_SetOnTarget(b->id, id, NONE, &v));
    SValue out{};
    ASSERT_TRUE(Variable_GetFromTarget(1, id, NONE, &out));
    EXPECT_EQ(out.val, b->id);
}

} // namespace

// The world's script host: every member is filled, and the tree executor's
// with-block collects each live instance of an object and its descendants
// (or of the whole room for -3) once.
TEST_F(VariableTarget, ScriptHostCollectsTheInstancesOfAWithBlock)
{
    const void* members[] = {
        (void*)g_ScriptHost.findById, (void*)g_ScriptHost.instanceId, (void*)g_ScriptHost.isLive,
        (void*)g_ScriptHost.variableList, (void*)g_ScriptHost.offerWithInstances, (void*)g_ScriptHost.collectWith,
        (void*)g_ScriptHost.getFromTarget, (void*)g_ScriptHost.setOnTarget, (void*)g_ScriptHost.objectName,
        (void*)g_ScriptHost.createScratch, (void*)g_ScriptHost.deleteScratch, (void*)g_ScriptHost.eventDescription,
        (void*)g_ScriptHost.timelineName, (void*)g_ScriptHost.shaderErrorName,
        (void*)g_ScriptHost.shaderErrorIsFragment, (void*)g_ScriptHost.prepareForDialog,
        (void*)g_ScriptHost.clearInput, (void*)g_ScriptHost.endAfterFatalError, (void*)g_ScriptHost.endAfterError,
    };
    for (const void* m : members) EXPECT_NE(m, nullptr);

    CInstance* a1 = Make(0, 1);
    CInstance* b1 = Make(1, 2);
    CInstance* gone = Make(0, 3);
    CInstance* d1 = Make(3, 4);
    gone->m_Deleted = true;
    EXPECT_EQ(g_ScriptHost.findById(a1->id), a1);
    EXPECT_EQ(g_ScriptHost.instanceId(d1), d1->id);
    EXPECT_FALSE(g_ScriptHost.isLive(gone));

    struct Case {
        int32_t target;
        std::vector<CInstance*> expected;
    } cases[] = {{0, {a1, b1}}, {1, {b1}}, {2, {}}, {3, {d1}}, {-3, {a1, b1, d1}}, {99, {}}};
    for (const Case& c : cases) {
        std::vector<CInstance*> got;
        g_ScriptHost.collectWith(c.target, &got);
        std::vector<CInstance*> want = c.expected;
        // The order is the lists' own; compare the instances.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "target " << c.target;
    }
    EXPECT_STREQ(g_ScriptHost.objectName(99), "<undefined>");
}

// A fatal error in a game started by another game ends only that game: the
// frame finds the end request, and the process goes on.
TEST_F(VariableTarget, FatalErrorOfAGameToReturnToEndsTheGame)
{
    g_LaunchedWithReturn = 1;
    g_PendingRoom = PENDING_ROOM_NONE;
    EXPECT_TRUE(g_ScriptHost.endAfterFatalError(VM_ERROR_EXIT_CODE));
    EXPECT_EQ(g_PendingRoom, PENDING_ROOM_END_GAME);
    g_LaunchedWithReturn = 0;
    g_PendingRoom = PENDING_ROOM_NONE;
}
