// The start-up of the built runner on a small game made by the writer, run
// headless in its own process: every logged step of start-up in order, into
// the main loop and out again through the normal shutdown.
#include "DataFileWriter.h"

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

struct RunOutcome {
    bool finished = false;
    int exitCode = -1;
    std::string out, err, log;  // standard output, standard error, -debugoutput file
};

std::string Slurp(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Runs fwrunner -headless -game GAME -debugoutput LOG in folder, without a
// display; killed after the limit.
RunOutcome RunGame(const std::string& folder, const std::string& game, int limitSeconds = 30)
{
    RunOutcome result;
    std::string binary = FW_BINARY_DIR "/fwrunner";
    std::string outPath = folder + "/stdout.txt", errPath = folder + "/stderr.txt", logPath = folder + "/debug.log";
    std::remove(logPath.c_str());
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int devNull = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || devNull < 0) _exit(127);
        dup2(devNull, 0);
        dup2(out, 1);
        dup2(err, 2);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::vector<std::string> args = {binary, "-headless", "-game", game, "-debugoutput", logPath};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The runner started here opens the system's OpenGL driver, which
        // keeps allocations for the life of the process and is unloaded
        // before the leak check could name it; leaks of our own code are
        // checked by the in-process tests.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) return result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (result.finished && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    result.log = Slurp(logPath);
    return result;
}

class Folder {
public:
    Folder()
    {
        char name[] = "/tmp/fw_startup_e2e_XXXXXX";
        dir = mkdtemp(name);
    }
    ~Folder() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path = dir + "/" + name, error;
        EXPECT_TRUE(fwpack::WriteFile(path, bytes, &error)) << error;
        return path;
    }
    std::string dir;
};

// The log from the banner on, with the reports of services not built yet
// taken out wherever they land (they change as the runner grows).
std::vector<std::string> LogLines(const std::string& log)
{
    std::string text = log.substr(std::min(log.find("*     Zuzo"), log.size()));
    for (size_t at; (at = text.find("Service not built: ")) != std::string::npos;)
        text.erase(at, text.find('\n', at) - at + 1);
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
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
    const std::vector<std::string> steps = {
        "*     Zuzo Games Runner v99999.99998(99997)[r99996]    *",
        "***************************************\t ",
        "RunnerLoadGame: " + game,
        "Get Resolution",
        "InitFWLFunctions",
        "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS..Sound..Physics.."
        "Gamepad..Buffers..Networking..Shaders..Zuzo..Fini",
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
    size_t at = 0;
    for (const std::string& step : steps) {
        bool prefix = step.size() > 1 && step.back() == '*' && step != "**********************************.";
        std::string want = prefix ? step.substr(0, step.size() - 1) : step;
        size_t found = at;
        while (found < lines.size() && !(prefix ? lines[found].rfind(want, 0) == 0 : lines[found] == want)) found++;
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

} // namespace
