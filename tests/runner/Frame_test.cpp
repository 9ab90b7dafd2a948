// The frame and its step, the event phases, motion and box collisions,
// timelines and the asynchronous drain, on worlds built by direct
// construction. Event code is native code that logs what ran.
#include "runner/TestWorld.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/DS_Map.h"
#include "common/SpriteBoxes.h"
#include "net/Networking_Manager.h"
#include "runner/frame/Async_Request.h"
#include "runner/world/Event_Class.h"
#include "runner/frame/Event_Phases.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/control/Run_Control.h"
#include "runner/frame/Frame_Host.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Globals.h"
#include "runner/rooms/Run_Room.h"
#include "runner/world/TimeLine.h"
#include "script/Code_Exec.h"
#include "script/Script_Class.h"

namespace {

std::vector<std::string> g_Log;
// Sprite boxes the test gives: index -> {left, top, right, bottom} with
// origin 0, 0.
std::map<int32_t, std::array<int32_t, 4>> g_Boxes;
// What an event does besides logging.
std::function<void(CInstance*, CInstance*)> g_Action;

void LogEvent(CInstance* self, CInstance* other, SValue*, int32_t, SValue**)
{
    g_Log.push_back(std::to_string(event_type) + "." + std::to_string(event_number) + ":" +
                    std::to_string(self ? self->id : -1));
    if (g_Action) g_Action(self, other);
}
const SNativeCodeEntry kLog = {"log", LogEvent};

CEvent* NativeEvent()
{
    auto* e = new CEvent();
    e->m_pCode = new CCode("", false);
    e->m_pCode->m_pNative = &kLog;
    e->m_pText = "";
    return e;
}

} // namespace

namespace {

class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Log.clear();
        g_Boxes.clear();
        g_Action = nullptr;
        room = TestWorld_Begin();
        TimeLine_Init();
    }
    void TearDown() override
    {
        TestWorld_End();
        TimeLine_FreeAll();
        Code_FreeAll();
    }
    void Objects(int n)
    {
        for (int i = 0; i < n; i++) Object_Add();
    }
    void Give(int32_t object, int32_t type, int32_t subtype)
    {
        Object_FindByIndex(object)->SetEvent(type, subtype, NativeEvent());
    }
    std::string Joined() const
    {
        std::string s;
        for (const std::string& l : g_Log) s += l + " ";
        return s;
    }
    CRoom* room = nullptr;
};

TEST(FrameWait, PeriodLessElapsedClampedToZeroAndOneSecond)
{
    struct Case {
        int64_t elapsed;
        int32_t speed;
        int64_t wait;
    } cases[] = {
        {5000, 60, 11666},     // 16,666.67 - 5,000, truncated
        {40000, 30, 0},        // a late frame gets no wait
        {0, 0, 1000000},       // speed repaired to 1
        {0, -5, 1000000},
        {-3000000, 1, 1000000}, // never more than a second
        {0, 1000000, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Run_FrameWait(c.elapsed, c.speed), c.wait) << c.elapsed << " @ " << c.speed;
}

TEST_F(Frame, StepRunsThePhasesInOrder)
{
    Objects(1);
    // Every event kind the step dispatches without input devices.
    Give(0, EVENT_STEP, ev_step_begin);
    Give(0, EVENT_ALARM, 0);
    Give(0, EVENT_KEYBOARD, vk_nokey);  // "no key"
    Give(0, EVENT_KEYPRESS, vk_nokey);
    Give(0, EVENT_KEYRELEASE, vk_nokey);
    Give(0, EVENT_STEP, ev_step_normal);
    Give(0, EVENT_OTHER, ev_boundary);     // boundary: the instance sits outside
    Give(0, EVENT_OTHER, ev_outside);     // outside room
    Give(0, EVENT_STEP, ev_step_end);
    ObjectLists_Build();
    CInstance* a = room->AddInstance(-50, 10, 0);
    a->SetAlarm(0, 1);
    Run_Step();
    std::string id = std::to_string(a->id);
    EXPECT_EQ(Joined(), "3.1:" + id + " 2.0:" + id + " 5.0:" + id + " 9.0:" + id + " 10.0:" + id + " 3.0:" + id +
                            " 7.0:" + id + " 7.1:" + id + " 3.2:" + id + " ");
    EXPECT_EQ(g_StepCounter > 0, true);
}

TEST_F(Frame, RoomChangeInBeginStepEndsTheStep)
{
    Objects(1);
    Give(0, EVENT_STEP, ev_step_begin);
    Give(0, EVENT_STEP, ev_step_normal);
    Give(0, EVENT_ALARM, 0);
    ObjectLists_Build();
    CInstance* a = room->AddInstance(0, 0, 0);
    a->SetAlarm(0, 1);
    g_Action = [](CInstance*, CInstance*) { g_PendingRoom = 3; };
    int64_t before = g_StepCounter;
    Run_Step();
    EXPECT_EQ(g_Log.size(), 1u) << Joined();
    EXPECT_EQ(g_StepCounter, before);  // the step did not finish
}

TEST_F(Frame, InstanceMadeInStepIsStepEndedButNotStepped)
{
    Objects(1);
    Give(0, EVENT_STEP, ev_step_normal);
    Give(0, EVENT_STEP, ev_step_end);
    ObjectLists_Build();
    room->AddInstance(0, 0, 0);
    g_Action = [this](CInstance*, CInstance*) {
        if (event_type == EVENT_STEP && event_number == 0 && room->m_Active.m_Count == 1) room->AddInstance(1, 1, 0);
    };
    Run_Step();
    EXPECT_EQ(Joined(), "3.0:100001 3.2:100001 3.2:100002 ");
}

TEST_F(Frame, AlarmsCountDownOnlyWithTheirEvent)
{
    Objects(2);
    Give(0, EVENT_ALARM, 2);
    ObjectLists_Build();
    CInstance* a = room->AddInstance(0, 0, 0);
    CInstance* b = room->AddInstance(0, 0, 1);  // no alarm event: never counts
    struct Case {
        int32_t set;
        std::vector<int32_t> afterEach;
        int firesAt;  // phase number (1-based) of the event, 0 never
    } cases[] = {
        {3, {2, 1, 0, -1}, 3},
        {1, {0, -1, -1, -1}, 1},
        {0, {-1, -1, -1, -1}, 0},  // set to 0 by code: becomes -1 without firing
        {-1, {-1, -1, -1, -1}, 0},
    };
    for (const Case& c : cases) {
        g_Log.clear();
        a->SetAlarm(2, c.set);
        b->SetAlarm(2, 5);
        int fired = 0;
        for (int phase = 1; phase <= 4; phase++) {
            size_t before = g_Log.size();
            Event_DispatchAlarms();
            if (g_Log.size() > before) fired = phase;
            EXPECT_EQ(a->GetAlarm(2), c.afterEach[phase - 1]) << c.set << " phase " << phase;
        }
        EXPECT_EQ(fired, c.firesAt) << c.set;
        EXPECT_EQ(b->GetAlarm(2), 5);
    }
}

TEST_F(Frame, OutsideFiresOnceBoundaryEveryStep)
{
    Objects(1);
    Give(0, EVENT_OTHER, ev_outside);
    Give(0, EVENT_OTHER, ev_boundary);
    ObjectLists_Build();
    room->room_width = 100;
    room->room_height = 100;
    CInstance* a = room->AddInstance(90, 50, 0);
    a->hspeed = 20;  // leaves the room on the first step and stays out
    int outside = 0, boundary = 0;
    for (int step = 0; step < 3; step++) {
        g_Log.clear();
        Run_Step();
        for (const std::string& l : g_Log) {
            if (l.rfind("7.0:", 0) == 0) outside++;
            if (l.rfind("7.1:", 0) == 0) boundary++;
        }
    }
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(boundary, 3);
    // Back inside and out again: the outside event fires again.
    Instance_SetPosition(a, 50, 50);
    a->hspeed = 0;
    g_Log.clear();
    Run_Step();
    Instance_SetPosition(a, 150, 50);
    Run_Step();
    EXPECT_EQ(std::count(g_Log.begin(), g_Log.end(), "7.0:" + std::to_string(a->id)), 1);
}

TEST_F(Frame, SolidCollisionBacksBothOffBeforeTheEvents)
{
    Objects(2);
    Give(0, EVENT_COLLISION, 1);
    ObjectLists_Build();
    g_Boxes[0] = {0, 0, 9, 9};  // 10 x 10
    TestSprites_Install(g_Boxes);
    CInstance* a = room->AddInstance(0, 0, 0);
    CInstance* b = room->AddInstance(30, 0, 1);
    a->SetSprite(0);
    b->SetSprite(0);
    b->solid = 1;
    a->hspeed = 15;  // 0 -> 15 -> 30: meets b on the second step
    std::vector<float> seenX;
    g_Action = [&](CInstance* self, CInstance*) { seenX.push_back(self->x); };
    Run_Step();
    EXPECT_TRUE(g_Log.empty());
    EXPECT_FLOAT_EQ(a->x, 15);
    Run_Step();
    ASSERT_EQ(g_Log.size(), 1u) << Joined();
    // The event saw the position before the move, and moving again would
    // overlap again, so the instance stays back.
    EXPECT_FLOAT_EQ(seenX[0], 15);
    EXPECT_FLOAT_EQ(a->x, 15);
    EXPECT_FLOAT_EQ(b->x, 30);
}

TEST_F(Frame, NonSolidCollisionLeavesPositionsAndFiresBothWays)
{
    Objects(2);
    Give(0, EVENT_COLLISION, 1);
    Give(1, EVENT_COLLISION, 0);
    ObjectLists_Build();
    g_Boxes[0] = {0, 0, 9, 9};
    TestSprites_Install(g_Boxes);
    CInstance* a = room->AddInstance(0, 0, 0);
    CInstance* b = room->AddInstance(5, 0, 1);
    a->SetSprite(0);
    b->SetSprite(0);
    Run_Step();
    // One test per instance pair: the pair of objects is listed once.
    EXPECT_EQ(Joined(), "4.1:" + std::to_string(a->id) + " 4.0:" + std::to_string(b->id) + " ");
    EXPECT_FLOAT_EQ(a->x, 0);
    EXPECT_FLOAT_EQ(b->x, 5);
}

TEST_F(Frame, WithoutASpriteTheAnimationEndsInEveryStep)
{
    Objects(1);
    Give(0, EVENT_OTHER, ev_animation_end);
    ObjectLists_Build();
    CInstance* a = room->AddInstance(0, 0, 0);
    a->image_speed = 1;
    for (int i = 0; i < 3; i++) Run_Step();
    const std::string one = "7.7:" + std::to_string(a->id) + " ";
    EXPECT_EQ(Joined(), one + one + one);
    // No images to wrap by: the index keeps counting.
    EXPECT_FLOAT_EQ(a->image_index, 3);
}

TEST_F(Frame, MotionAppliesFrictionAndGravity)
{
    Objects(1);
    ObjectLists_Build();
    CInstance* a = room->AddInstance(0, 0, 0);
    Instance_SetSpeed(a, 3);  // direction 0: hspeed 3
    a->friction = 1;
    Run_Motion(false);
    EXPECT_FLOAT_EQ(a->hspeed, 2);
    EXPECT_FLOAT_EQ(a->x, 2);
    Run_Motion(false);
    Run_Motion(false);
    Run_Motion(false);  // speed stops at 0, never negative
    EXPECT_FLOAT_EQ(a->speed, 0);
    EXPECT_FLOAT_EQ(a->x, 3);
    a->friction = 0;
    a->gravity = 0.5f;  // gravity_direction 270: down
    Run_Motion(false);
    EXPECT_FLOAT_EQ(a->vspeed, 0.5f);
    EXPECT_FLOAT_EQ(a->y, 0.5f);
    EXPECT_FLOAT_EQ(a->direction, 270);
}

// ---- timelines ---------------------------------------------------------------------------------

class Timelines : public Frame {
protected:
    // A timeline with moments at the given times.
    int32_t Make(const std::vector<int32_t>& times)
    {
        int32_t t = TimeLine_Add();
        for (int32_t time : times) TimeLine_Get(t)->AddEventMoment(time, NativeEvent());
        return t;
    }
    // Moments run in each of n steps ("-" for none).
    std::vector<std::string> Run(CInstance* inst, int n)
    {
        std::vector<std::string> steps;
        for (int i = 0; i < n; i++) {
            g_Log.clear();
            Event_DispatchTimelines();
            std::string s;
            for (const std::string& l : g_Log) s += l.substr(l.find('.') + 1, l.find(':') - l.find('.') - 1) + ",";
            steps.push_back(s.empty() ? "-" : s);
        }
        return steps;
    }
};

TEST_F(Timelines, SpeedsAndLooping)
{
    Objects(1);
    ObjectLists_Build();
    int32_t t = Make({0, 2, 4});  // a moment's event number is its time
    struct Case {
        const char* name;
        float position, speed;
        bool loop;
        std::vector<std::string> expected;
        float finalPosition;
    } cases[] = {
        {"positive", 0, 1, false, {"0,", "-", "2,", "-", "4,", "-"}, 6},
        {"double", 0, 2, false, {"0,", "2,", "4,", "-"}, 8},
        {"looping", 0, 2, true, {"0,", "2,", "4,", "0,"}, 2},
        {"negative", 4, -1, false, {"4,", "-", "2,", "-", "0,", "-"}, -2},
        {"negative looping", 2, -2, true, {"2,", "0,", "4,"}, 2},
        {"zero speed", 3, 0, false, {"0,2,", "-"}, 3},
    };
    for (const Case& c : cases) {
        CInstance* a = room->AddInstance(0, 0, 0);
        a->ExtraForWrite().timeline_index = t;
        a->ExtraForWrite().timeline_running = 1;
        a->ExtraForWrite().timeline_position = c.position;
        a->ExtraForWrite().m_TimelinePrevious = 0;
        a->ExtraForWrite().timeline_speed = c.speed;
        a->ExtraForWrite().timeline_loop = c.loop;
        EXPECT_EQ(Run(a, (int)c.expected.size()), c.expected) << c.name;
        EXPECT_FLOAT_EQ(a->Extra().timeline_position, c.finalPosition) << c.name;
        Instance_MarkDeleted(a);
        room->SweepDeleted();
    }
}

TEST_F(Timelines, MomentLookupsAndTable)
{
    int32_t t = Make({0, 2, 4});
    CTimeLine* line = TimeLine_Get(t);
    struct Case {
        double position;
        int32_t first, last;
    } cases[] = {{-1, 0, -1}, {0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {4, 2, 2}, {4.5, 3, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(line->FirstMomentFrom(c.position), c.first) << c.position;
        EXPECT_EQ(line->LastMomentUpTo(c.position), c.last) << c.position;
    }
    line->InsertScriptMoment(3, 7);
    EXPECT_EQ(line->GetMomentTime(2), 3);
    EXPECT_EQ(line->GetMomentEvent(2), 15u);  // 2 * 7 + 1
    line->ClearMoment(3);
    line->ClearMoment(99);  // nothing there
    EXPECT_EQ(line->GetMomentCount(), 3);
    EXPECT_STREQ(TimeLine_GetName(t), "__newtimeline0");
    EXPECT_EQ(TimeLine_Find("__newtimeline0"), t);
    EXPECT_STREQ(TimeLine_GetName(5), "<undefined>");
    EXPECT_TRUE(TimeLine_Delete(t));
    EXPECT_FALSE(TimeLine_Delete(t));
    EXPECT_FALSE(TimeLine_Exists(t));
}

// ---- asynchronous requests ---------------------------------------------------------------------

int32_t ReturnResultMap(HTTP_REQ_CONTEXT* request, void*, int32_t* map)
{
    SMapPair pair = {"id", (double)request->m_Id, nullptr};
    *map = DS_MapCreateFromPairs(1, &pair);
    return 62;
}

int g_Polls = 0;
void CountPoll(HTTP_REQ_CONTEXT*)
{
    g_Polls++;
}

TEST_F(Frame, CompletedRequestsFireOnceAndAreNotRevisited)
{
    Objects(1);
    Give(0, EVENT_OTHER, ev_http);
    ObjectLists_Build();
    room->AddInstance(0, 0, 0);
    int32_t seenMap = -1;
    g_Action = [&](CInstance*, CInstance*) { seenMap = async_load; };
    auto* older = new HTTP_REQ_CONTEXT("http://127.0.0.1/", 0, ReturnResultMap, nullptr, nullptr);
    auto* receiving = new HTTP_REQ_CONTEXT("http://127.0.0.1/a", 0, ReturnResultMap, nullptr, nullptr);
    auto* newer = new HTTP_REQ_CONTEXT(nullptr, 0, ReturnResultMap, nullptr, nullptr);
    older->m_State = ASYNC_STATE_DONE;
    newer->m_State = ASYNC_STATE_DONE;
    receiving->m_State = ASYNC_STATE_RECEIVING;
    receiving->m_pPoll = CountPoll;
    g_Polls = 0;
    Event_DispatchAsync();
    // Two completions and one progress event; the receiving request between
    // them is polled once, not again after each completion.
    EXPECT_EQ(g_Log.size(), 3u) << Joined();
    EXPECT_EQ(g_Polls, 1);
    EXPECT_EQ(async_load, -1);
    EXPECT_EQ(DS_MapFromIndex(seenMap), nullptr);  // the map went with the event
    ASSERT_EQ(g_AsyncRequests, receiving);
    EXPECT_EQ(receiving->m_pNext, nullptr);
    g_AsyncRequests = nullptr;
    delete receiving;
}

TEST_F(Frame, PostedEventsAndUnacceptedSubtypes)
{
    Objects(1);
    Give(0, EVENT_OTHER, ev_system_event);
    Give(0, EVENT_OTHER, 65);
    ObjectLists_Build();
    room->AddInstance(0, 0, 0);
    SMapPair pair = {"event_type", 0, "gamepad discovered"};
    int32_t m1 = DS_MapCreateFromPairs(1, &pair);
    int32_t m2 = DS_MapCreateFromPairs(1, &pair);
    int32_t firstId = g_AsyncRequestCounter;
    Async_PostMapEvent(m1, ev_system_event);
    Async_PostMapEvent(m2, 65);  // never performed; still completed
    EXPECT_EQ(g_AsyncRequestCounter, firstId + 2);
    Event_DispatchAsync();
    EXPECT_EQ(Joined(), "7.75:100001 ");
    EXPECT_EQ(g_AsyncRequests, nullptr);
    EXPECT_EQ(DS_MapFromIndex(m1), nullptr);
    EXPECT_EQ(DS_MapFromIndex(m2), nullptr);
}

// The built-ins' per-step work reaches the step through the frame's host
// table: the tick before the first phase, and the three asynchronous
// members in their order before any request's event.
TEST_F(Frame, HostTickLeadsTheStepAndHostMembersLeadTheAsynchronousStage)
{
    g_FrameHost.tick = [] { g_Log.push_back("tick"); };
    g_FrameHost.iapEvents = [] { g_Log.push_back("iap"); };
    g_FrameHost.asyncUpdate = [] { g_Log.push_back("push"); };
    g_FrameHost.dispatchCallbacks = [] { g_Log.push_back("callbacks"); };
    Objects(1);
    Give(0, EVENT_STEP, ev_step_begin);
    Give(0, EVENT_OTHER, ev_http);
    ObjectLists_Build();
    CInstance* a = room->AddInstance(0, 0, 0);
    std::string id = std::to_string(a->id);
    auto* done = new HTTP_REQ_CONTEXT("http://127.0.0.1/", 0, ReturnResultMap, nullptr, nullptr);
    done->m_State = ASYNC_STATE_DONE;
    Run_Step();
    EXPECT_EQ(Joined(), "tick 3.1:" + id + " iap push callbacks 7.62:" + id + " ");
    EXPECT_EQ(g_AsyncRequests, nullptr);
    g_FrameHost = {};
}

// The Networking event: every live instance that has it, with async_load
// naming the engine's map during the event and given back after it. Received
// data runs while a room change waits; the other kinds wait for the room.
TEST_F(Frame, NetworkEventNamesTheMapAndWaitsForTheRoomUnlessData)
{
    Objects(1);
    Give(0, EVENT_OTHER, ev_networking);
    ObjectLists_Build();
    room->AddInstance(0, 0, 0);
    CInstance* deactivated = room->AddInstance(0, 0, 0);
    CInstance* deleted = room->AddInstance(0, 0, 0);
    deactivated->m_Deactivated = true;
    deleted->m_Deleted = true;
    const int32_t savedPending = g_PendingRoom;
    struct Case {
        bool dataEvent;
        int32_t pendingRoom;
        const char* log;
    } cases[] = {
        {false, PENDING_ROOM_NONE, "7.68:100001 "},
        {true, PENDING_ROOM_NONE, "7.68:100001 "},
        {false, 3, ""},
        {true, 3, "7.68:100001 "},
    };
    for (const Case& c : cases) {
        g_Log.clear();
        g_PendingRoom = c.pendingRoom;
        int32_t seenMap = -2;
        g_Action = [&](CInstance*, CInstance*) { seenMap = async_load; };
        async_load = 9;  // fired from inside another asynchronous event
        Event_FireNetwork(41, c.dataEvent);
        EXPECT_EQ(Joined(), c.log) << c.dataEvent << " " << c.pendingRoom;
        if (*c.log) { EXPECT_EQ(seenMap, 41); }
        EXPECT_EQ(async_load, 9);
    }
    async_load = -1;
    g_PendingRoom = savedPending;
    deactivated->m_Deactivated = false;
    deleted->m_Deleted = false;
}

TEST(AsyncHeaders, ParsedAsPlainDataThenMadeIntoAMapOnTheMainThread)
{
    auto* r = new HTTP_REQ_CONTEXT(nullptr, 4, nullptr, nullptr, nullptr);
    EXPECT_EQ(r->m_pData[3], 0xFF);
    r->ParseHeaders("Content-Type: text/html\r\nX: 1\r\nno colon here\r\nX: 2\r\n");
    EXPECT_EQ(r->m_Headers.index, -1);  // no ds_map slot taken by the parse
    ASSERT_EQ(r->m_HeaderPairs.size(), 3u);
    r->BuildHeaderMap();
    CDS_Map* map = DS_MapFromIndex(r->m_Headers.index);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    int32_t index = r->m_Headers.index;
    g_AsyncRequests = nullptr;
    delete r;
    EXPECT_EQ(DS_MapFromIndex(index), nullptr);
}

} // namespace

namespace {

// A TMLN chunk laid out by hand: the chunk body at offset 8 of the file,
// one timeline named "tl" with moments at the given times, each with an
// event whose action holds the source text "a".
std::vector<uint8_t> TimelineFile(const std::vector<int32_t>& times, int32_t countOverride = -1)
{
    std::vector<uint8_t> f(8, 0);
    auto u32 = [&](size_t at, uint32_t v) {
        if (f.size() < at + 4) f.resize(at + 4);
        for (int i = 0; i < 4; i++) f[at + i] = (uint8_t)(v >> (8 * i));
    };
    const size_t entry = 16, moments = entry + 8;
    const size_t strings = moments + 8 * times.size();
    const size_t name = strings + 4, text = name + 3 + 4;
    const size_t actions = text + 2;
    u32(8, 1);       // count
    u32(12, entry);  // entry offset
    u32(entry, (uint32_t)name);
    u32(entry + 4, (uint32_t)(countOverride >= 0 ? countOverride : (int32_t)times.size()));
    u32(strings, 2);
    f.resize(name + 3);
    f[name] = 't';
    f[name + 1] = 'l';
    u32(name + 3, 1);
    f.resize(text + 2);
    f[text] = 'a';
    size_t list = actions, action = list + 8;
    u32(list, 1);
    u32(list + 4, (uint32_t)action);
    u32(action + 60, (uint32_t)text);
    for (size_t i = 0; i < times.size(); i++) {
        u32(moments + 8 * i, (uint32_t)times[i]);
        u32(moments + 8 * i + 4, (uint32_t)list);
    }
    return f;
}

} // namespace

TEST(TimelineChunk, ReadsTimelinesAndRefusesMomentsOutsideTheFile)
{
    struct Case {
        std::vector<int32_t> times;
        int32_t countOverride;
        bool ok;
    } cases[] = {
        {{0, 3, 9}, -1, true},
        {{}, -1, true},
        {{1}, 100000, false},   // more moments than the file holds
        {{1}, -1, true},
    };
    for (const Case& c : cases) {
        TimeLine_Init();
        std::vector<uint8_t> f = TimelineFile(c.times, c.countOverride);
        uint32_t length = (uint32_t)(f.size() - 8);
        EXPECT_EQ(TimeLine_Load(f.data() + 8, length, f.data(), f.size()), c.ok) << c.times.size();
        if (!c.ok) continue;
        ASSERT_TRUE(TimeLine_Exists(0));
        EXPECT_STREQ(TimeLine_GetName(0), "tl");
        EXPECT_EQ(TimeLine_Find("tl"), 0);
        CTimeLine* line = TimeLine_Get(0);
        ASSERT_EQ(line->GetMomentCount(), (int32_t)c.times.size());
        for (size_t i = 0; i < c.times.size(); i++) {
            EXPECT_EQ(line->GetMomentTime((int32_t)i), c.times[i]);
            auto* event = reinterpret_cast<CEvent*>(line->GetMomentEvent((int32_t)i));
            ASSERT_NE(event, nullptr);
            EXPECT_STREQ(event->m_pText, "a");
        }
        TimeLine_FreeAll();
    }
    // A chunk whose offset list runs past its end.
    std::vector<uint8_t> f = TimelineFile({1});
    EXPECT_FALSE(TimeLine_Load(f.data() + 8, 4, f.data(), f.size()));
    TimeLine_FreeAll();
    Code_FreeAll();
}
