// The event built-ins as scripts call them, on a small world: which
// object's handler runs, with which self, other, event type and number; the
// parent's handler through event_inherited; the gate of a pending room change.
#include "builtins/Register.h"
#include "runner/control/Run_Control.h"
#include "runner/TestWorld.h"
#include "BuiltinCall.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Globals.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/Code_Exec.h"

namespace {

std::vector<std::string> g_Ran;
// What a handler does after logging, by the object that holds it.
std::map<int32_t, std::function<void(CInstance*, CInstance*)>> g_Then;

// Logs holder object, type.number, self id and other id of the event now
// running.
void Handler(CInstance* self, CInstance* other, SValue*, int32_t, SValue**)
{
    int32_t holder = event_object;
    g_Ran.push_back("obj" + std::to_string(holder) + " " + std::to_string(event_type) + "." +
                    std::to_string(event_number) + " self " + std::to_string(self ? self->id : -1) + " other " +
                    std::to_string(other ? other->id : -1));
    auto it = g_Then.find(holder);
    if (it != g_Then.end()) it->second(self, other);
}
const SNativeCodeEntry kHandler = {"handler", Handler};

class EventBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        InitMiscFunctions();
        g_Ran.clear();
        g_Then.clear();
        room = TestWorld_Begin();
        // 0 base; 1 child of base; 2 grandchild of base (through 1);
        // 3 on its own.
        for (int i = 0; i < 4; i++) Object_Add();
        Object_FindByIndex(1)->m_ParentIndex = 0;
        Object_FindByIndex(2)->m_ParentIndex = 1;
        Object_LinkParents();
        Give(0, EVENT_STEP, ev_step_normal);
        Give(0, EVENT_OTHER, ev_user3);
        Give(0, EVENT_ALARM, 2);
        Give(1, EVENT_STEP, ev_step_normal);
        Give(2, EVENT_STEP, ev_step_normal);
        Give(3, EVENT_STEP, ev_step_normal);
        Give(3, EVENT_CREATE, 0);
        ObjectLists_Build();
        a = room->AddInstance(0, 0, 2);   // grandchild
        b = room->AddInstance(0, 0, 3);
    }
    void TearDown() override
    {
        TestWorld_End();
        Variable_FreeAll();
        BuiltinTest::TearDown();
    }
    void Give(int32_t object, int32_t type, int32_t subtype)
    {
        auto* e = new CEvent();
        e->m_pCode = new CCode("", false);
        e->m_pCode->m_pNative = &kHandler;
        e->m_pText = "";
        Object_FindByIndex(object)->SetEvent(type, subtype, e);
    }
    // Calls the built-in as the interpreter does, with self and other.
    void CallAs(CInstance* self, CInstance* other, const char* name, std::vector<double> args)
    {
        std::vector<TestValue> values(args.begin(), args.end());
        TestValue result = CallBuiltin(name, std::move(values), self, other);
        EXPECT_EQ(result.v.kind, (uint32_t)VALUE_REAL) << name;
        EXPECT_EQ(result.v.val, 0) << name;
    }
    std::string Id(CInstance* i) const { return std::to_string(i->id); }
    CRoom* room = nullptr;
    CInstance* a = nullptr;   // of object 2
    CInstance* b = nullptr;   // of object 3
};

TEST_F(EventBuiltins, EachBuiltInRunsTheHandlerItNames)
{
    const std::string as = " self " + Id(a) + " other " + Id(b);
    struct Case {
        const char* name;
        std::vector<double> args;
        std::vector<std::string> ran;
    } cases[] = {
        {"event_perform", {EVENT_STEP, ev_step_normal}, {"obj2 3.0" + as}},
        // Found through the parents: the holder is the ancestor.
        {"event_perform", {EVENT_ALARM, 2}, {"obj0 2.2" + as}},
        // Arguments round to the nearest integer, ties to even.
        {"event_perform", {2.5, 1.5}, {"obj0 2.2" + as}},
        {"event_perform", {EVENT_ALARM, 3}, {}},
        {"event_perform", {42, 0}, {}},
        {"event_user", {3}, {"obj0 7.13" + as}},
        {"event_user", {2}, {}},
        // Another object's handler with the caller as self.
        {"event_perform_object", {3, EVENT_STEP, ev_step_normal}, {"obj3 3.0" + as}},
        {"event_perform_object", {3, EVENT_CREATE, 0}, {"obj3 0.0" + as}},
        {"event_perform_object", {1, EVENT_ALARM, 2}, {"obj0 2.2" + as}},
        {"event_perform_object", {99, EVENT_STEP, ev_step_normal}, {}},
    };
    for (const Case& c : cases) {
        g_Ran.clear();
        CallAs(a, b, c.name, c.args);
        EXPECT_EQ(g_Ran, c.ran) << c.name << "(" << c.args[0] << ")";
    }
}

TEST_F(EventBuiltins, InheritedRunsTheParentsHandlerOfTheRunningEvent)
{
    // Each step handler passes on to its parent's: 2 -> 1 -> 0; 3 has no
    // parent, so its call does nothing.
    for (int32_t object : {1, 2, 3})
        g_Then[object] = [this](CInstance* self, CInstance* other) { CallAs(self, other, "event_inherited", {}); };
    event_object = 55;
    Event_Perform(a, b, EVENT_STEP, ev_step_normal);
    const std::string as = " self " + Id(a) + " other " + Id(b);
    EXPECT_EQ(g_Ran, (std::vector<std::string>{"obj2 3.0" + as, "obj1 3.0" + as, "obj0 3.0" + as}));
    // The event values are the caller's again after the outer run.
    EXPECT_EQ(event_object, 55);

    g_Ran.clear();
    Event_Perform(b, b, EVENT_STEP, ev_step_normal);
    EXPECT_EQ(g_Ran, (std::vector<std::string>{"obj3 3.0 self " + Id(b) + " other " + Id(b)}));

    // Outside any event (no object of that index): nothing.
    g_Ran.clear();
    event_object = -1;
    CallAs(a, b, "event_inherited", {});
    EXPECT_TRUE(g_Ran.empty());
}

TEST_F(EventBuiltins, APendingRoomChangeLetsOnlyCreateAndDestroyOfPersistentInstancesRun)
{
    g_PendingRoom = 0;
    struct Case {
        const char* name;
        std::vector<double> args;
        bool persistent;
        bool runs;
    } cases[] = {
        {"event_perform_object", {3, EVENT_STEP, ev_step_normal}, true, false},
        {"event_perform_object", {3, EVENT_CREATE, 0}, false, false},
        {"event_perform_object", {3, EVENT_CREATE, 0}, true, true},
        {"event_user", {3}, true, false},
    };
    for (const Case& c : cases) {
        g_Ran.clear();
        b->persistent = c.persistent;
        CallAs(b, b, c.name, c.args);
        EXPECT_EQ(g_Ran.size(), c.runs ? 1u : 0u) << c.name << " " << c.args[0] << " persistent " << c.persistent;
    }
}

TEST_F(EventBuiltins, TheRecursionLimitStopsAnEventThatPerformsItself)
{
    int depth = 0;
    g_Then[3] = [&](CInstance* self, CInstance* other) {
        depth++;
        CallAs(self, other, "event_perform", {EVENT_STEP, ev_step_normal});
    };
    Event_Perform(b, b, EVENT_STEP, ev_step_normal);
    EXPECT_EQ(depth, 32);
    EXPECT_NE(m_Log.text.find("PerformEvent recursion depth failure - check for infinite loops, check objects for "
                              "parenting"),
              std::string::npos);
}

} // namespace

namespace {

// Writing lives or health through the built-in variables: when the value
// drops to the limit the "other" event (no more lives 6, no more health 9)
// runs for every instance, once per write that crosses it.
TEST_F(EventBuiltins, LivesAndHealthEventsFireWhenTheLimitIsCrossed)
{
    Variable_InitBuiltIns();
    Give(0, EVENT_OTHER, ev_no_more_lives);
    Give(3, EVENT_OTHER, ev_no_more_lives);
    Give(0, EVENT_OTHER, ev_no_more_health);
    Give(3, EVENT_OTHER, ev_no_more_health);
    const int32_t lives = Code_Variable_Id("lives"), health = Code_Variable_Id("health");
    struct Case {
        const char* name;
        int32_t slot;
        double before, written;
        size_t runs;   // 0 or one per instance
    } cases[] = {
        {"lives 3 -> 0", lives, 3, 0, 2},
        {"lives 3 -> 0.4 (rounds to 0)", lives, 3, 0.4, 2},
        {"lives 1 -> 0.5 (ties to even: 0)", lives, 1, 0.5, 2},
        {"lives 2 -> 1", lives, 2, 1, 0},
        {"lives 0 -> -1", lives, 0, -1, 0},
        {"lives -1 -> 0", lives, -1, 0, 0},
        {"health 0.5 -> 0", health, 0.5, 0, 2},
        {"health 100 -> -3", health, 100, -3, 2},
        {"health 0 -> 0", health, 0, 0, 0},
        {"health 1 -> 0.01", health, 1, 0.01, 0},
    };
    for (const Case& c : cases) {
        g_Lives = c.before;
        g_Health = c.before;
        g_Ran.clear();
        SValue v = SValue_Real(c.written);
        EXPECT_TRUE(Variable_SetOnInstance(a, c.slot, (int32_t)0x80000000, &v)) << c.name;
        EXPECT_EQ(g_Ran.size(), c.runs) << c.name;
        for (const std::string& r : g_Ran)
            EXPECT_EQ(r.substr(r.find(' ') + 1, 4), c.slot == lives ? "7.6 " : "7.9 ") << c.name;
    }
    // While a room change is pending the event is dropped for everyone.
    g_PendingRoom = 0;
    g_Lives = 3;
    g_Ran.clear();
    SValue zero = SValue_Real(0);
    Variable_SetOnInstance(a, lives, (int32_t)0x80000000, &zero);
    EXPECT_TRUE(g_Ran.empty());
    EXPECT_EQ(g_Lives, 0);
}

} // namespace
