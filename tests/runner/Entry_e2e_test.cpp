// Runs the built runner as a separate process, the way a player starts it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "common/HangLimit.h"
#include "common/TestPaths.h"

namespace {

struct RunResult {
    bool finished = false; // false: killed at the hang limit
    int exitCode = -1;
    std::string output;    // standard output and standard error together
};

// Starts fwrunner in folder with the arguments and an environment without a
// display; kills it when it runs past the hang limit.
RunResult RunRunner(const std::vector<std::string>& args, const std::string& folder,
                    std::string binary = fwtest::RunnerExe())
{
    RunResult result;
    std::string outPath = folder + "/output.txt";

    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int devNull = open("/dev/null", O_RDONLY);
        if (fd < 0 || devNull < 0) _exit(127);
        dup2(devNull, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) return result;

    auto deadline = std::chrono::steady_clock::now() + fwtest::kHangLimit;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (result.finished && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);

    if (FILE* f = std::fopen(outPath.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) result.output.append(buffer, n);
        std::fclose(f);
    }
    return result;
}

} // namespace

TEST(EntryEndToEnd, MissingGameEndsWithCodeOneAndTheMessage)
{
    char tmpl[] = "/tmp/fw_entry_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string folder = tmpl;

    // No game named: the message names the file looked for, "data.win"
    // beside the runner.
    const std::string runner = fwtest::RunnerExe();
    const std::string besideRunner = runner.substr(0, runner.rfind('/') + 1) + "data.win";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        // No data.win beside the runner and no -game: nobody can choose a file.
        {{"-headless"}, "Unable to find game!!: " + besideRunner + "\n"},
        {{}, "Unable to find game!!: " + besideRunner + "\n"},
        {{"-headless", "-game", folder + "/no such game.win"}, "Unable to find game!!: " + folder + "/no such game.win"},
        // A command line that ends in -game names no file either.
        {{"-headless", "-game"}, "Unable to find game!!: " + besideRunner + "\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        RunResult r = RunRunner(c.args, folder);
        ASSERT_TRUE(r.finished) << "the runner did not end: " << r.output;
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST(EntryEndToEnd, FlattenedFilesInTheStartFolderAreMoved)
{
    char tmpl[] = "/tmp/fw_entry_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string folder = tmpl;
    std::string flat = folder + "/saves@slot1.dat";
    FILE* f = std::fopen(flat.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    RunResult r = RunRunner({"-headless"}, folder);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(access((folder + "/saves/slot1.dat").c_str(), F_OK), 0);
    EXPECT_NE(access(flat.c_str(), F_OK), 0);
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST(EntryEndToEnd, HeadlessTheConsoleGoesToTheLogOnly)
{
    char tmpl[] = "/tmp/fw_entry_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string folder = tmpl;
    std::string log = folder + "/debug log.txt";

    RunResult r = RunRunner({"-headless", "-debugoutput", log}, folder);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    // Headless: nothing of the console reaches standard output...
    EXPECT_EQ(r.output.find("RunnerLoadGame"), std::string::npos) << r.output;
    // ...but the debug log has the start-up.
    std::string text;
    if (FILE* f = std::fopen(log.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    EXPECT_NE(text.find("RunnerLoadGame"), std::string::npos) << text;
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST(EntryEndToEnd, DataWinBesideTheRunnerIsTheGameUnlessGameNamesAnother)
{
    char tmpl[] = "/tmp/fw_entry_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string folder = tmpl;
    std::string runner = folder + "/bin/fwrunner";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "/bin' '" + folder + "/work' && cp '" + fwtest::RunnerExe() +
                           "' '" + runner + "' && touch '" + folder + "/bin/data.win'")
                              .c_str()),
              0);

    struct Case {
        std::vector<std::string> args;
        std::string game;
    } cases[] = {
        {{"-headless"}, folder + "/bin/data.win"},
        // A relative -game is made absolute from the start folder.
        {{"-headless", "-game", "other.win"}, folder + "/work/other.win"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        RunResult r = RunRunner(c.args, folder + "/work", runner);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        // The empty data.win is found and refused as too short; other.win
        // does not exist. Either way the message names the file it had.
        EXPECT_TRUE(r.output.find("Unable to find game!!: " + c.game + "\n") != std::string::npos ||
                    r.output.find("Cannot load the game " + c.game + ":") != std::string::npos)
            << r.output;
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}
