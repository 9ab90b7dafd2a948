// Timelines read from data files made by the writer (from its JSON
// description): names, empty slots, moment times and their event code, and a
// malformed TMLN chunk ending the load.
#include "DataFileTestSupport.h"
#include "GameDescription.h"

#include <gtest/gtest.h>

#include <cstring>

#include "builtins/Register.h"
#include "runner/world/Event_Class.h"
#include "runner/frame/Event_Phases.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/control/Run_Control.h"
#include "runner/rooms/Run_Room.h"
#include "runner/hosts/Script_Host.h"
#include "runner/world/TimeLine.h"
#include "runner/frame/Run_Frame.h"
#include "script/Code_Constant.h"
#include "script/Code_Exec.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/VM_Error.h"

using namespace dftest;

namespace {

// Test fixture: TearDown frees every timeline and all compiled code, so each test starts with no
// timelines loaded. The console member captures console output so a failed load can print it (see
// the source-text test).
class TimeLineData : public ::testing::Test {
protected:
    void SetUp() override { CatchFailures(); }
    void TearDown() override
    {
        TimeLine_FreeAll();
        Code_FreeAll();
    }
    // A parse failure marks the test failed and prints the parser's error. It still returns the
    // default Game, so the test goes on building from it.
    fwpack::Game Parse(const std::string& json)
    {
        fwpack::Game g;
        std::string error;
        EXPECT_TRUE(fwpack::ParseGameDescription(json, ".", &g, &error)) << error;
        return g;
    }
    CaptureConsole console;
};

// Four slots. The null entry becomes the empty slot at index 1. The entry with no name reads back
// as "timeline3", named by its index. A moment with null code still gets an event, but that event
// has no code. The negative time -2 is kept as written.
const char* kTimelines = R"({
  "timelines": [
    {"name": "tl_intro", "moments": [
      {"time": 0, "code": "show_debug_message(\"start\");"},
      {"time": 5, "code": "a = 5;"},
      {"time": 30, "code": null}
    ]},
    null,
    {"name": "tl_empty", "moments": []},
    {"moments": [{"time": -2, "code": "b = 1;"}]}
  ]
})";

TEST_F(TimeLineData, TimelinesWrittenFromTheDescriptionReadBack)
{
    // Build writes the description as data-file bytes, and LoadBytes reads them back. On failure,
    // g_LastFailure says why.
    ASSERT_TRUE(LoadBytes(Build(Parse(kTimelines)))) << g_LastFailure;
    ASSERT_EQ(TimeLine_GetCount(), 4);

    struct Moment {
        int32_t time;
        const char* text;   // null: an event without code
    };
    struct Case {
        int32_t index;
        const char* name;   // null: empty slot
        std::vector<Moment> moments;
    } cases[] = {
        {0, "tl_intro", {{0, "show_debug_message(\"start\");"}, {5, "a = 5;"}, {30, nullptr}}},
        {1, nullptr, {}},
        {2, "tl_empty", {}},
        {3, "timeline3", {{-2, "b = 1;"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // An empty slot is not an error: Exists reports false and GetName yields "<undefined>".
        if (!c.name) {
            EXPECT_FALSE(TimeLine_Exists(c.index));
            EXPECT_STREQ(TimeLine_GetName(c.index), "<undefined>");
            continue;
        }
        ASSERT_TRUE(TimeLine_Exists(c.index));
        EXPECT_STREQ(TimeLine_GetName(c.index), c.name);
        EXPECT_EQ(TimeLine_Find(c.name), c.index);
        CTimeLine* line = TimeLine_Get(c.index);
        ASSERT_EQ(line->GetMomentCount(), (int32_t)c.moments.size());
        for (size_t k = 0; k < c.moments.size(); k++) {
            EXPECT_EQ(line->GetMomentTime((int32_t)k), c.moments[k].time);
            // The moment's action is a tagged word. It is never 0 for a loaded moment, and its low
            // bit is 0 when it holds a CEvent pointer.
            uintptr_t action = line->GetMomentEvent((int32_t)k);
            ASSERT_NE(action, 0u);
            ASSERT_EQ(action & 1, 0u);   // an event, not a script
            auto* event = reinterpret_cast<CEvent*>(action);
            if (c.moments[k].text) EXPECT_STREQ(event->m_pText, c.moments[k].text);
            else EXPECT_EQ(event->m_pCode, nullptr);
        }
    }
    // The moment lookups over the loaded times.
    CTimeLine* intro = TimeLine_Get(0);
    // Worked on intro's times 0, 5 and 30. FindMoment(5) gives index 1. The first time at or after
    // 6 is 30, at index 2. The last time at or before 29 is 5, at index 1.
    EXPECT_EQ(intro->FindMoment(5), 1);
    EXPECT_EQ(intro->FirstMomentFrom(6), 2);
    EXPECT_EQ(intro->LastMomentUpTo(29), 1);
}

TEST_F(TimeLineData, AnEmptyListWritesAnEmptyChunk)
{
    // Even with no timelines the writer emits a TMLN chunk. Its 4-byte body is just the count 0,
    // and it loads as zero timelines.
    std::vector<uint8_t> file = Build(Parse(R"({"timelines": []})"));
    size_t body = 0;
    uint32_t length = 0;
    ASSERT_TRUE(fwpack::FindChunk(file, "TMLN", &body, &length));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(ReadU32(file.data() + body), 0u);
    ASSERT_TRUE(LoadBytes(file)) << g_LastFailure;
    EXPECT_EQ(TimeLine_GetCount(), 0);
}

TEST_F(TimeLineData, DescriptionErrorsAreRefused)
{
    // The parser must report each description error with exactly this text.
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"timelines": 3})", "\"timelines\" must be a list"},
        {R"({"timelines": [4]})", "each of \"timelines\" is an object or null"},
        {R"({"timelines": [{"moments": [7]}]})", "each moment is an object"},
        {R"({"timelines": [{"moments": [{"time": 1, "code": true}]}]})",
         "\"code\" must be a text, a code index or null"},
    };
    for (const Case& c : cases) {
        fwpack::Game g;
        std::string error;
        EXPECT_FALSE(fwpack::ParseGameDescription(c.json, ".", &g, &error)) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
    }
}

TEST_F(TimeLineData, AMomentCountPastTheFileEndsTheLoad)
{
    // The chunk body is a count followed by entry offsets into the file. So body + 4 holds the
    // first entry's offset, and 0x10000000 moments would need far more bytes than the file holds.
    std::vector<uint8_t> file = Build(Parse(kTimelines));
    size_t body = 0;
    uint32_t length = 0;
    ASSERT_TRUE(fwpack::FindChunk(file, "TMLN", &body, &length));
    // The first entry's moment count (offset 4 of the entry) made huge.
    uint32_t entry = ReadU32(file.data() + body + 4);
    uint32_t huge = 0x10000000;
    std::memcpy(file.data() + entry + 4, &huge, 4);
    EXPECT_FALSE(LoadBytes(file));
    EXPECT_NE(g_LastFailure.find("the TMLN chunk is malformed"), std::string::npos) << g_LastFailure;
}

} // namespace


namespace {

// A timeline whose moments are source text, compiled as game preparation
// does, then run by the timeline stage for an instance: each moment sees
// the timeline as event object, type 100000 and its time as event number.
TEST_F(TimeLineData, SourceTextMomentsCompileAndRunWithTheirTime)
{
    // Built-in and global variables and constants must exist before moment code that names count,
    // event_object or timeline_position can compile.
    Variable_InitBuiltIns();
    Variable_InitGlobals();
    Code_Constant_InitBuiltIn(false);
    fwpack::Game g = Parse(R"({
      "timelines": [
        null,
        {"name": "tl_count", "moments": [
          {"time": 0, "code": "count += 1; seen = string(event_object) + \":\" + string(event_type) + \":\" + string(event_number);"},
          {"time": 2, "code": "count += 1; at2 = event_number;"},
          {"time": 3, "code": "count += 10; timeline_position = 0;"}
        ]}
      ]
    })");
    // One object, so that the room can hold an instance of object 0.
    g.objects.resize(1);
    ASSERT_TRUE(LoadBytes(Build(g))) << g_LastFailure << console.text;
    // TimeLine_Prepare compiles the moments' source text. If it fails, the compiler's error text
    // is shown.
    ASSERT_TRUE(TimeLine_Prepare()) << (g_CodeErrorText ? g_CodeErrorText : "");

    // No room change pending, so the dispatch below runs moments.
    g_PendingRoom = PENDING_ROOM_NONE;
    Runner_InstallScriptHost();
    Instance_InitIds();
    g_LastInstanceId = 100000;
    Run_InitRoomsInPlay(1);
    CRoom* room = new CRoom();
    g_RoomsInPlay[0] = room;
    g_CurrentRoomIndex = 0;
    Run_SetCurrentRoom(room);
    CInstance* inst = room->AddInstance(0, 0, 0);
    // The instance runs timeline 1 at speed 1, from position 0.
    inst->ExtraForWrite().timeline_index = 1;
    inst->ExtraForWrite().timeline_running = 1;
    inst->ExtraForWrite().timeline_speed = 1;

    // Var reads an instance variable as text: strings as they are, numbers cut to int.
    auto Var = [&](const char* name) {
        SValue v{};
        Variable_GetOnInstance(inst, Code_Variable_Id(name), (int32_t)0x80000000, &v);
        std::string text = v.kind == VALUE_STRING ? std::string(v.str ? v.str : "") : std::to_string((int)v.val);
        SValue_Free(&v);
        return text;
    };
    // Steps: position 0 runs moment 0; 1 nothing; 2 moment 2; 3 moment 3,
    // which sets the position back to 0 (kept, the step adds no speed).
    std::vector<std::string> counts;
    for (int step = 0; step < 6; step++) {
        Event_DispatchTimelines();
        counts.push_back(Var("count"));
    }
    // Trace: 1 (moment 0), 1 (position 1 has no moment), 2 (moment 2), 12 (moment 3 adds 10 and
    // resets to 0), 13 (moment 0 again), 13.
    EXPECT_EQ(counts, (std::vector<std::string>{"1", "1", "2", "12", "13", "13"}));
    // event_object is the timeline index 1, event_type is 100000, and event_number is moment 0's
    // time.
    EXPECT_EQ(Var("seen"), "1:100000:0");
    EXPECT_EQ(Var("at2"), "2");

    // While a room change is pending no moment runs.
    g_PendingRoom = 0;
    // Position 2 would add 1 to count, but with a room pending the count stays 13.
    inst->ExtraForWrite().timeline_position = 2;
    Event_DispatchTimelines();
    EXPECT_EQ(Var("count"), "13");

    // TearDown frees only timelines and code, so the rooms, instances, ids, objects and variables
    // this test set up are freed here.
    Run_FreeRoomsInPlay();
    Instance_DeleteAll();
    Instance_FreeIds();
    Room_Free();
    Object_Free();
    Variable_FreeAll();
}

} // namespace
