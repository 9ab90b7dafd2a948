// Script errors in a real run: a fatal error reported through the error
// report ends the game at the end of the frame (the code that raised it runs
// to the end of its event, the game-end events run, the process ends with a
// failure code); a compile error names the object whose event failed; the
// error dialog (shown in a run with a window: under the offscreen video
// driver it is answered from the scripted answers, its text on standard
// error; a headless run asks none), -noerrors and the option that makes
// every error end the game.
#include "GameBuilder.h"

#include "script/VM_Error.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

constexpr uint64_t kAbortOnEveryError = 0x200000;
constexpr int kFailureExit = VM_ERROR_EXIT_CODE & 0xFF;

// Where `text` starts in `output` (npos when missing), searching from `from`.
size_t At(const std::string& output, const std::string& text, size_t from = 0) { return output.find(text, from); }

struct FatalCase {
    const char* name;
    const char* call;          // the statement that raises the error
    const char* message;       // the error's message
    bool physicsRoom = false;  // the room has a physics world
};

class FatalErrors : public ::testing::TestWithParam<FatalCase> {};

// The statement runs in obj_a's step, between two lines. The step's end
// phase belongs to the same frame and no longer runs; the game end does.
TEST_P(FatalErrors, EndTheGameAtTheEndOfTheFrame)
{
    const FatalCase& c = GetParam();
    GameBuilder b;
    int a = b.Object("obj_a");
    b.On(a, EVENT_STEP, ev_step_normal, std::string("show_debug_message(\"before\");\n") + c.call +
                                      "\nshow_debug_message(\"after\");");
    b.On(a, EVENT_STEP, ev_step_end, R"(show_debug_message("end step");)");
    b.On(a, EVENT_OTHER, ev_user0, "event_user(0);");
    b.On(a, EVENT_OTHER, ev_game_end, R"(show_debug_message("game end");)");
    int r = b.Room("rm_only", std::nullopt);
    b.game.rooms[(size_t)r].physics = c.physicsRoom;
    b.Place(r, a);
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, kFailureExit) << out.output << out.err;
    const std::string& o = out.output;
    size_t before = At(o, "before\n");
    size_t report = At(o, std::string("FATAL ERROR in\naction number 1\n"), before);
    size_t message = At(o, std::string(":\n\n\n") + c.message + "\n", report);
    size_t after = At(o, "after\n", message);
    size_t gameEnd = At(o, "game end\n", after);
    EXPECT_NE(before, std::string::npos) << o;
    EXPECT_NE(report, std::string::npos) << o;
    EXPECT_NE(message, std::string::npos) << o;
    EXPECT_NE(after, std::string::npos) << o;
    EXPECT_NE(gameEnd, std::string::npos) << o;
    EXPECT_EQ(At(o, "end step"), std::string::npos) << o;
    // One report: the error ends the game once.
    EXPECT_EQ(At(o, "FATAL ERROR", report + 1), std::string::npos) << o;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FatalErrors,
    ::testing::Values(FatalCase{"RoomGotoMissingRoom", "room_goto(7);", "Unexisting room number: 7"},
                      FatalCase{"RoomGotoNextAfterTheLast", "room_goto_next();", "Moving to next room after the last room."},
                      FatalCase{"RoomGotoPreviousBeforeTheFirst", "room_goto_previous();",
                                "Moving to previous room before the first room."},
                      FatalCase{"EventRecursionLimit", "event_user(0);",
                                "PerformEvent recursion depth failure - check for infinite loops, check objects for "
                                "parenting"},
                      FatalCase{"GameSaveInAPhysicsRoom", R"(game_save("fwl_save.dat");)",
                                "ERROR: game_save unavailable for rooms using physics", true}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

// A syntax error in the create event of the second object is reported for
// that object, and the game does not start.
TEST(CompileErrors, NameTheObjectWhoseEventFailed)
{
    GameBuilder b;
    int first = b.Object("obj_first");
    int second = b.Object("obj_second");
    b.On(first, EVENT_CREATE, 0, R"(show_debug_message("first");)");
    b.On(second, EVENT_CREATE, 0, "x = ;");
    int r = b.Room("rm", R"(show_debug_message("room");)");
    b.Place(r, first);
    b.Place(r, second);
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_NE(out.exitCode, 0) << out.output << out.err;
    const std::string& o = out.output;
    EXPECT_NE(At(o, "ERROR in\naction number 1\nof Create Event\nfor object obj_second:\n\n\nCOMPILATION ERROR in code action\n"),
              std::string::npos)
        << o;
    EXPECT_EQ(At(o, "obj_first:"), std::string::npos) << o;
    EXPECT_EQ(At(o, "room\n"), std::string::npos) << o;
}

// The same for a time line: the report names the second time line and the
// moment whose code failed.
TEST(CompileErrors, NameTheTimeLineWhoseMomentFailed)
{
    GameBuilder b;
    b.TimeLine("tl_first", {{0, R"(show_debug_message("first");)"}});
    b.TimeLine("tl_second", {{0, R"(show_debug_message("fine");)"}, {5, "y = ;"}});
    b.Room("rm", R"(show_debug_message("room");)");
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_NE(out.exitCode, 0) << out.output << out.err;
    const std::string& o = out.output;
    EXPECT_NE(At(o, "ERROR in\naction number 1\nat time step5\nof time line tl_second:\n\n\nCOMPILATION ERROR in code "
                    "action\n"),
              std::string::npos)
        << o;
    EXPECT_EQ(At(o, "tl_first:"), std::string::npos) << o;
}

// A compile error at the end of a source line of 2,400 characters: the
// report holds the whole line, then the position and the message, wherever
// the code is held. (The output log keeps 4,095 bytes of a message; the
// report fits.)
enum class LongLineIn { Script, RoomCode, InstanceCode, ObjectEvent };

struct LongLineCase {
    const char* name;
    LongLineIn where;
    const char* heading;  // the report's first line about the code
};

class LongLineCompileErrors : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLineCompileErrors, ReportTheWholeLineAndTheMessage)
{
    const LongLineCase& c = GetParam();
    const std::string head = "fwl_long = \"";
    const std::string tail = "\" + ;";
    const std::string line = head + std::string(2400 - head.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(line.size(), 2400u);
    const std::string source = "fwl_first = 1;\n" + line + "\nfwl_last = 2;";
    GameBuilder b;
    int a = b.Object("obj_a");
    std::optional<std::string> roomCode = R"(show_debug_message("room");)";
    std::optional<std::string> instanceCode;
    switch (c.where) {
    case LongLineIn::Script: b.Script("scr_long", source); break;
    case LongLineIn::RoomCode: roomCode = source; break;
    case LongLineIn::InstanceCode: instanceCode = source; break;
    case LongLineIn::ObjectEvent: b.On(a, EVENT_CREATE, 0, source); break;
    }
    int r = b.Room("rm", roomCode);
    b.Place(r, a, 0, 0, instanceCode);
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        RunOutcome out = b.Run(extra);
        ASSERT_TRUE(out.finished) << out.output << out.err;
        EXPECT_NE(out.exitCode, 0) << out.output << out.err;
        const std::string& o = out.output;
        const std::string report = std::string(c.heading) + "\nError in code at line 2:\n   " + line +
                                   "\n\nat position " + std::to_string(line.size()) +
                                   ": Unexpected symbol in expression.\n";
        EXPECT_NE(At(o, report), std::string::npos) << (extra.empty() ? "" : "-oldexec\n") << o;
        EXPECT_EQ(At(o, "room\n"), std::string::npos) << o;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, LongLineCompileErrors,
    ::testing::Values(LongLineCase{"Script", LongLineIn::Script, "COMPILATION ERROR in Script: scr_long"},
                      LongLineCase{"RoomCreationCode", LongLineIn::RoomCode, "COMPILATION ERROR in room script"},
                      LongLineCase{"InstanceCreationCode", LongLineIn::InstanceCode, "COMPILATION ERROR in room script"},
                      LongLineCase{"ObjectEvent", LongLineIn::ObjectEvent, "COMPILATION ERROR in code action"}),
    [](const ::testing::TestParamInfo<LongLineCase>& info) { return std::string(info.param.name); });

// Assigning a path to itself is reported, then the assignment's own failure
// is; neither ends the game.
TEST(ReportedErrors, PathAssignedToItselfReportsBothAndGoesOn)
{
    GameBuilder b;
    b.Room("rm", R"(
        var p;
        p = path_add();
        path_assign(p, p);
        show_debug_message("after");)");
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err;
    const std::string& o = out.output;
    size_t self = At(o, ":\n\n\nERROR: Can not assign a path to itself!\n");
    size_t failed = At(o, ":\n\n\nError assigning a path.\n", self);
    EXPECT_NE(self, std::string::npos) << o;
    EXPECT_NE(failed, std::string::npos) << o;
    EXPECT_NE(At(o, "after\n", failed), std::string::npos) << o;
    EXPECT_EQ(At(o, "FATAL"), std::string::npos) << o;
}

// A non-fatal error in the first step; the second step ends the game.
struct DialogCase {
    const char* name;
    bool abortOnEveryError;  // the options chunk's flag
    bool noErrors;           // -noerrors
    bool headless;           // -headless instead of a window
};

class ErrorDialogs : public ::testing::TestWithParam<DialogCase> {};

TEST_P(ErrorDialogs, FollowTheSwitchAndTheAbortOption)
{
    const DialogCase& c = GetParam();
    GameBuilder b;
    if (c.abortOnEveryError) b.game.options->flags |= kAbortOnEveryError;
    int a = b.Object("obj_a");
    b.On(a, EVENT_CREATE, 0, "global.g = 1; t = 0;");
    b.On(a, EVENT_STEP, ev_step_normal, R"(
        t += 1;
        if (t == 1) {
            show_debug_message("before");
            instance_create(0, 0, 99);
            show_debug_message("after");
        }
        if (t == 2) {
            show_debug_message("next step");
            room = rm_end;
        })");
    int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", R"(show_debug_message("done"); game_end();)");
    b.Place(r, a);
    std::vector<std::string> extra;
    if (c.noErrors) extra.push_back("-noerrors");
    RunOutcome out = c.headless ? b.Run(extra) : b.RunInWindow(extra);
    ASSERT_TRUE(out.finished) << out.output << out.err;
    const std::string message = "Creating instance for non-existing object: 99";
    const std::string& o = out.output;
    // Logged always, before the code goes on.
    size_t logged = At(o, "ERROR!!! :: " + std::string(92, '#') + "\nERROR in\naction number 1\n");
    EXPECT_NE(logged, std::string::npos) << o;
    EXPECT_NE(At(o, message + "\n", logged), std::string::npos) << o;
    EXPECT_NE(At(o, "after\n", logged), std::string::npos) << o;
    // The dialog, laid out, only in a window without -noerrors; the variable
    // dump without -noerrors.
    const std::string dialog = "\r\n" + std::string(43, '_') + "\r\n";
    const bool shown = !c.noErrors && !c.headless;
    EXPECT_EQ(At(out.err, "Code Error: " + dialog) != std::string::npos, shown) << out.err;
    EXPECT_EQ(At(out.err, message) != std::string::npos, shown) << out.err;
    EXPECT_EQ(At(o, "Global Variables : \n") != std::string::npos, !c.noErrors) << o;
    // The option makes the error end the game at the end of its frame.
    if (c.abortOnEveryError) {
        EXPECT_EQ(At(o, "next step"), std::string::npos) << o;
        EXPECT_EQ(out.exitCode, kFailureExit) << o << out.err;
    } else {
        EXPECT_NE(At(o, "next step\n"), std::string::npos) << o;
        EXPECT_NE(At(o, "done\n"), std::string::npos) << o;
        EXPECT_EQ(out.exitCode, 0) << o << out.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, ErrorDialogs,
                         ::testing::Values(DialogCase{"DialogShownAndIgnored", false, false, false},
                                           DialogCase{"NoErrorsOnlyLogs", false, true, false},
                                           DialogCase{"AbortOptionEndsTheGame", true, false, false},
                                           DialogCase{"AbortOptionWithoutDialogs", true, true, false},
                                           DialogCase{"HeadlessOnlyLogs", false, false, true},
                                           DialogCase{"HeadlessAbortOptionEndsTheGame", true, false, true}),
                         [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

} // namespace
