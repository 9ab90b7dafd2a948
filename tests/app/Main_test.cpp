#include "app/App_Main.h"

#include "base/BaseHost.h"
#include "base/Console.h"
#include "base/GamePaths.h"
#include "base/MemoryManager.h"
#include "common/KeepGlobal.h"
#include "base/Timing.h"
#include "app/CommandLine.h"
#include "runner/data/GameSettings.h"
#include "script/VM_Error.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <string>

namespace {

void Set(char*& slot, const char* value)
{
    if (slot) MemoryManager_Free(slot);
    slot = value ? MemStrDup(value) : nullptr;
}

std::string Text(const char* text)
{
    return text ? text : "<null>";
}

} // namespace

TEST(MainPrepareRestart, BuildsTheNextCommandLine)
{
    // The refusals are logged on the debug console, which echoes them to
    // standard output unless the run is headless (as an earlier test may
    // have left it).
    g_Headless = false;
    struct Case {
        const char* name;
        const char* playerRun;
        const char* returnGame;
        const char* saveFolder;
        const char* exitGame;
        bool launchedBefore;
        // Expected:
        bool restart;
        const char* commandLine; // null: unchanged
        bool launchedWithReturn;
        const char* savePrefix;
    } cases[] = {
        {"player run with a game to return to", "/g/B.win", "/g/A.win", "/save/B/", nullptr, false, true,
         "-game \"/g/B.win\" -exit \"/g/A.win\"", true, "/save/B/"},
        {"player run without a return game", "/g/B.win", nullptr, "/save/B/", nullptr, false, true,
         "-game \"/g/B.win\"", false, "/save/B/"},
        {"back from the run game to the exit game", nullptr, nullptr, nullptr, "/g/A.win", true, true,
         "-game \"/g/A.win\"", false, ""},
        {"a player run goes before the exit game", "/g/C.win", "/g/B.win", "/save/C/", "/g/A.win", true, true,
         "-game \"/g/C.win\" -exit \"/g/B.win\"", true, "/save/C/"},
        {"nothing asked: the process ends", nullptr, nullptr, nullptr, nullptr, false, false, nullptr, false,
         "/old/prefix/"},
        {"a game name with a quote is refused", "/g/\"B.win", "/g/A.win", "/save/B/", nullptr, false, false,
         nullptr, false, "/old/prefix/"},
        {"an exit game with a quote is refused", nullptr, nullptr, nullptr, "/g/\"A.win", true, false, nullptr,
         true, "/old/prefix/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(g_CommandLine, "original");
        Set(g_PlayerRunGame, c.playerRun);
        Set(g_PlayerReturnGame, c.returnGame);
        Set(g_PlayerRunSaveFolder, c.saveFolder);
        Set(g_ExitGameName, c.exitGame);
        GamePaths_SetSavePrefix("/old/prefix/");
        Set(g_GameProjectName, "Old");
        GamePaths_SetProject("Old", false);
        g_LaunchedWithReturn = c.launchedBefore;
        g_Restart = false;

        testing::internal::CaptureStdout();
        Main_PrepareRestart();
        std::string printed = testing::internal::GetCapturedStdout();

        EXPECT_EQ(g_Restart, c.restart);
        EXPECT_EQ(Text(g_CommandLine), c.commandLine ? c.commandLine : "original");
        EXPECT_EQ(g_LaunchedWithReturn, c.launchedWithReturn);
        EXPECT_STREQ(GamePaths_SavePrefix(), c.savePrefix);
        // The names are used up either way.
        EXPECT_EQ(g_PlayerRunGame, nullptr);
        EXPECT_EQ(g_PlayerReturnGame, nullptr);
        if (!c.playerRun) {
            EXPECT_EQ(g_ExitGameName, nullptr);
        }
        // The line that names a game to return to is printed; a refused
        // name is logged.
        std::string expectedPrint;
        if (c.restart && c.returnGame) expectedPrint = std::string(c.commandLine) + "\n";
        if (!c.restart && (c.playerRun || c.exitGame))
            expectedPrint = std::string("Cannot start game ") + (c.playerRun ? c.playerRun : c.exitGame) +
                            ": its name cannot be passed on\n";
        EXPECT_EQ(printed, expectedPrint);
        // Going back to the exit game forgets the project name, so that the
        // next game computes its own save prefix (empty until its header is
        // read).
        if (c.exitGame && !c.playerRun && c.restart) {
            EXPECT_EQ(g_GameProjectName, nullptr);
        }
    }
}

TEST(MainPrepareRestart, ParsingTheBuiltLineNamesBothGames)
{
    Set(g_PlayerRunGame, "/My Games/B.win");
    Set(g_PlayerReturnGame, "/My Games/A.win");
    testing::internal::CaptureStdout();
    Main_PrepareRestart();
    testing::internal::GetCapturedStdout();
    Set(g_GameFileName, nullptr);
    Main_ParseCommandLine(g_CommandLine);
    EXPECT_EQ(Text(g_GameFileName), "/My Games/B.win");
    EXPECT_EQ(Text(g_ExitGameName), "/My Games/A.win");
}

TEST(MainSplash, PlacementKeepsTheImageAspect)
{
    struct Case {
        int imageW, imageH, targetW, targetH;
        float x0, y0, x1, y1;
    } cases[] = {
        {100, 100, 400, 200, 100, 0, 300, 200}, // wide window, square image: bars left and right
        {200, 100, 200, 200, 0, 50, 200, 150},  // square window, wide image: bars above and below
        {320, 240, 640, 480, 0, 0, 640, 480},   // same aspect fills the window
        {0, 0, 640, 480, 0, 0, 640, 480},       // no image size: fills the window
    };
    for (const Case& c : cases) {
        float x0, y0, x1, y1;
        Main_SplashPlacement(c.imageW, c.imageH, c.targetW, c.targetH, &x0, &y0, &x1, &y1);
        EXPECT_FLOAT_EQ(x0, c.x0);
        EXPECT_FLOAT_EQ(y0, c.y0);
        EXPECT_FLOAT_EQ(x1, c.x1);
        EXPECT_FLOAT_EQ(y1, c.y1);
    }
}

TEST(MainMessages, PostedQuitEndsTheLoopOnce)
{
    g_Running = true;
    Main_PumpMessages();
    EXPECT_TRUE(g_Running);
    Main_PostQuit();
    Main_PumpMessages();
    EXPECT_FALSE(g_Running);
    g_Running = true;
    Main_PumpMessages();
    EXPECT_TRUE(g_Running);
}

// The platform start-up connects the base layer: its waits take the
// window's messages (a quit posted meanwhile ends the loop) and its errors
// are the interpreter's.
TEST(MainMessages, PlatformStartUpConnectsTheBaseLayer)
{
    // The base layer unconnected, as before the process's start-up, whatever
    // an earlier test in the process connected; the loop switch put back.
    KeepGlobal keepRunning(g_Running);
    g_BaseHost = {};
    Timing_SetMessagePump(nullptr);
    g_Running = true;
    Main_PostQuit();
    Timing_Wait(1);
    EXPECT_TRUE(g_Running);
    Main_InitPlatform();
    Timing_Wait(1);
    EXPECT_FALSE(g_Running);

    g_VMWatchEvaluation = true;
    Base_RuntimeError("%s argument incorrect type", Base_CurrentFunctionName());
    g_VMWatchEvaluation = false;
    EXPECT_TRUE(g_RuntimeErrorRaised);
    EXPECT_STREQ(g_RuntimeErrorText, "<unknown> argument incorrect type");
    Main_ClearQuit();
    Code_Error_ResetState();
}

