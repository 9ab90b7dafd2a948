// The start-up of the built runner on a small game made by the writer, run
// headless in its own process: every logged step of start-up in order, into
// the main loop and out again through the normal shutdown.
#include "DataFileWriter.h"
#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace runner_e2e;

// The log from the banner on.
std::vector<std::string> LogLines(const std::string& log)
{
    return LogLinesFrom(log, "*     Zuzo");
}

TEST(StartupEndToEnd, StartUpStepsInOrderIntoTheMainLoopAndOut)
{
    Folder folder;
    fwpack::Game g;
    g.strings = {"text"};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(g, &bytes, &error)) << error;
    std::string game = folder.Put("game.win", bytes);
    RunOutcome r = RunGame(folder.dir, game);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    std::vector<std::string> lines = LogLines(r.log);
    // The steps of start-up and the lines between them, in order; a line
    // ending in "*" matches by its beginning. Loader lines between the
    // steps are skipped over.
    std::vector<std::string> steps = {
        "*     Zuzo Games Runner v99999.99998(99997)[r99996]    *",
        "***************************************\t ",
        "RunnerLoadGame: " + game,
        "Get Resolution",
        "InitFWLFunctions",
        // Reading the high scores names the save area.
        "HighScore..SavePrePend = *",
    };
    const std::vector<std::string> registration = BuiltinRegistrationLines();
    steps.insert(steps.end(), registration.begin(), registration.end());
    const std::vector<std::string> afterRegistration = {
        "Create Window",
        "Init Graphics",
        "GR_D3D_Init()",
        "Background_InitTextures()",
        "Sprite_InitTextures()",
        "Font_InitTextures()",
        "IO Init",
        "Process Messages",
        "Splash!",
        "Start Frame",
        "Part Create Textures",
        "Debug Init Remote Interface",
        "VM Init",
        "Create Score Form",
        "Create Load Form",
        "Create Error Form",
        "Do The Work",
        "LoadGameData()",
        "PrepareGame()",
        "Extension_Prepare() ",
        "Code_Constant_Prepare() ",
        "Script_Prepare() ",
        "TimeLine_Prepare() ",
        "Object_Prepare() ",
        "Room_Prepare() ",
        "Sound_Prepare() ",
        "InitGraphics() ",
        "Finished PrepareGame() ",
        "Run_Start",
        "StartGame()",
        "No room to start: the game ends.",
        "StartGame() - DONE",
        "Total memory used = *",
        "**********************************.",
        "Entering main loop.",
        "**********************************.",
    };
    steps.insert(steps.end(), afterRegistration.begin(), afterRegistration.end());
    size_t at = 0;
    for (const std::string& step : steps) {
        size_t found = at;
        while (found < lines.size() && !LineMatches(lines[found], step)) found++;
        ASSERT_LT(found, lines.size()) << "missing or out of order: \"" << step << "\"\n" << r.log;
        at = found + 1;
    }
    // The steps from "Create Window" to "Do The Work" follow each other
    // with nothing of their own between them but the window's lines.
    auto index = [&](const std::string& s) {
        return std::find(lines.begin(), lines.end(), s) - lines.begin();
    };
    EXPECT_EQ(index("Create Error Form") + 1, index("Do The Work"));
    EXPECT_EQ(index("Splash!") + 1, index("Start Frame"));  // headless: no splash
    EXPECT_EQ(r.out.find("Entering main loop"), std::string::npos);  // -headless echoes nothing
}

TEST(StartupEndToEnd, AGameThatCannotLoadEndsWithExitCodeOneBeforeTheWindow)
{
    Folder folder;
    std::string game = folder.Put("game.win", {'F', 'O', 'R', 'M', 12, 0, 0, 0, 'G', 'E', 'N', '8', 200, 0, 0, 0});
    RunOutcome r = RunGame(folder.dir, game);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_EQ(r.log.find("Create Window"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Entering main loop."), std::string::npos) << r.log;
}

// Where the game shows itself: on the display the environment names, or
// offscreen when none is named or that is asked for. A display or driver
// that cannot be opened is said on standard error with its name, and the
// run ends with a failure code before the main loop.
TEST(StartupEndToEnd, ADisplayThatCannotBeOpenedIsSaidAndEndsTheRun)
{
    // A display number no X server listens on.
    int number = 4711;
    while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) ++number;
    const std::string nowhere = ":" + std::to_string(number);
    struct Case {
        const char* what;
        std::vector<EnvChange> env;
        bool runs;
        std::string said;
    } cases[] = {
        {"a display no server answers", {{"DISPLAY", nowhere}, {"SDL_VIDEODRIVER", std::nullopt}}, false,
         "Cannot open the display \"" + nowhere + "\" named by DISPLAY: "},
        {"a driver that does not exist", {{"SDL_VIDEODRIVER", "nosuchdriver"}}, false,
         "Cannot start the video driver \"nosuchdriver\" named by SDL_VIDEODRIVER: "},
        {"no display named", {{"SDL_VIDEODRIVER", std::nullopt}}, true, ""},
        {"offscreen asked for beside a display", {{"DISPLAY", nowhere}, {"SDL_VIDEODRIVER", "offscreen"}}, true, ""},
    };
    Folder folder;
    fwpack::Game g;
    std::string game = folder.Put("game.win", BuildGameBytes(g));
    for (const Case& c : cases) {
        RunOutcome r = RunProgram(fwtest::RunnerExe(), folder.dir, GameArgs(folder.dir, game), c.env);
        ASSERT_TRUE(r.finished) << c.what;
        if (c.runs) {
            EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err << r.log;
            EXPECT_NE(r.log.find("Entering main loop."), std::string::npos) << c.what << "\n" << r.log;
            continue;
        }
        EXPECT_NE(r.exitCode, 0) << c.what;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(r.log.find("Init Graphics"), std::string::npos) << c.what << "\n" << r.log;
        EXPECT_EQ(r.log.find("Entering main loop."), std::string::npos) << c.what << "\n" << r.log;
    }
}

} // namespace
