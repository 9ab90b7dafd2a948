// Runs the built runner as a separate process for end-to-end tests: headless,
// without a display, with its standard output, standard error and debug log
// collected, and killed when it runs past the limit that only a hang reaches
// (common/HangLimit.h).
#pragma once

#include "DataFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <utility>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "common/HangLimit.h"
#include "common/TestPaths.h"

namespace runner_e2e {

struct RunOutcome {
    bool finished = false;
    int exitCode = -1;
    std::string out, err, log;  // standard output, standard error, -debugoutput file
    std::string output;         // what scripts printed (-output file)
};

// The log's lines from the first line holding `from` on, every one of them.
inline std::vector<std::string> LogLinesFrom(const std::string& log, const char* from)
{
    std::string text = log.substr(std::min(log.find(from), log.size()));
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// A pattern ending in "*" matches a line that begins with the rest of it
// (for values that differ from run to run, such as addresses); any other
// pattern matches the line exactly.
inline bool LineMatches(const std::string& line, const std::string& pattern)
{
    if (pattern.size() > 1 && pattern.back() == '*')
        return line.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return line == pattern;
}

// The lines of the log that do not match their pattern, one per line of the
// text ("" when all match and the counts agree).
inline std::string LinesMismatch(const std::vector<std::string>& lines, const std::vector<std::string>& patterns)
{
    std::string text;
    for (size_t i = 0; i < lines.size() || i < patterns.size(); ++i) {
        const std::string line = i < lines.size() ? lines[i] : "(none)";
        const std::string pattern = i < patterns.size() ? patterns[i] : "(none)";
        if (i >= lines.size() || i >= patterns.size() || !LineMatches(line, pattern))
            text += "line " + std::to_string(i) + ": \"" + line + "\", expected \"" + pattern + "\"\n";
    }
    return text;
}

// The log lines of the built-in registration: its group labels share one
// line, which each gamepad's report (where its axis values are kept)
// breaks.
inline std::vector<std::string> BuiltinRegistrationLines()
{
    return {
        // Each of the four gamepads logs where its axis values are kept.
        "Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS..Sound..Physics.."
        "Gamepad..GAMEPAD: 4 axis values (last) at 0x*",
        "GAMEPAD: 4 axis values (last) at 0x*",
        "GAMEPAD: 4 axis values (last) at 0x*",
        "GAMEPAD: 4 axis values (last) at 0x*",
        "Buffers..Networking..Shaders..InitPushFunctions...Zuzo..Fini",
    };
}

inline std::string Slurp(const std::string& path)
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

// A program started in a folder, still running or waited for.
struct RunningProgram {
    pid_t pid = -1;
    std::string folder;
    std::chrono::steady_clock::time_point deadline;
};

// A variable of the program's environment: set to the value, or removed
// when there is none.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Starts a program in folder, without a display, with standard output and
// error collected into the folder; FinishProgram kills it once it has run
// past the hang limit.

inline RunningProgram StartProgram(const std::string& binary, const std::string& folder, std::vector<std::string> args,
                                   const std::vector<EnvChange>& env = {})
{
    RunningProgram running;
    running.folder = folder;
    std::string outPath = folder + "/stdout.txt", errPath = folder + "/stderr.txt", logPath = folder + "/debug.log";
    std::string outputPath = folder + "/output.log";
    std::remove(logPath.c_str());
    std::remove(outputPath.c_str());
    args.insert(args.begin(), binary);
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
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Sanitizer builds check the runner for leaks at its exit: a game
        // that ends frees what it made. The system libraries' own blocks are
        // named in the suppressions the test environment passes on. The leak
        // check does not follow the dynamic thread-local blocks of loaded
        // libraries: with the window's drivers loaded its record of them
        // held a stale entry and the check itself crashed (the runner's own
        // thread-locals are static and still scanned; a block only such a
        // library held would show as a leak, not hide one).
        setenv("ASAN_OPTIONS", "detect_leaks=1:intercept_tls_get_addr=0", 1);
        for (const EnvChange& change : env) {
            if (change.second) setenv(change.first.c_str(), change.second->c_str(), 1);
            else unsetenv(change.first.c_str());
        }
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    running.pid = pid;
    running.deadline = std::chrono::steady_clock::now() + fwtest::kHangLimit;
    return running;
}

// Waits for a started program to end (killing it at the hang limit) and collects
// what it wrote. The debug log and the script output are read from the two
// files when the arguments named them.
inline RunOutcome FinishProgram(const RunningProgram& running)
{
    RunOutcome result;
    if (running.pid < 0) return result;
    int status = 0;
    for (;;) {
        if (waitpid(running.pid, &status, WNOHANG) == running.pid) {
            result.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() > running.deadline) {
            kill(running.pid, SIGKILL);
            waitpid(running.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (result.finished && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = Slurp(running.folder + "/stdout.txt");
    result.err = Slurp(running.folder + "/stderr.txt");
    result.log = Slurp(running.folder + "/debug.log");
    result.output = Slurp(running.folder + "/output.log");
    // A leak is a fault of the run whatever the test looks at.
    EXPECT_EQ(result.err.find("ERROR: LeakSanitizer"), std::string::npos) << result.err;
    return result;
}

// Runs a program in folder to its end (see StartProgram and FinishProgram).
inline RunOutcome RunProgram(const std::string& binary, const std::string& folder, std::vector<std::string> args,
                             const std::vector<EnvChange>& env = {})
{
    return FinishProgram(StartProgram(binary, folder, std::move(args), env));
}

// The arguments of a run of fwrunner with its window (no -headless) on a
// game with its debug log and script output in folder, then the extra ones.
// The game ends itself (game_end()); under the offscreen video driver its
// dialogs are answered from the scripted answers, their text on standard
// error.
inline std::vector<std::string> WindowGameArgs(const std::string& folder, const std::string& game,
                                               const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args = {"-game", game, "-debugoutput", folder + "/debug.log",
                                     "-output", folder + "/output.log"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The same for a headless run (-headless first).
inline std::vector<std::string> GameArgs(const std::string& folder, const std::string& game,
                                         const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args = WindowGameArgs(folder, game, extra);
    args.insert(args.begin(), "-headless");
    return args;
}

// Runs fwrunner -headless -game GAME -debugoutput LOG -output OUT [extra]
// in folder, without a display; killed at the hang limit.
inline RunOutcome RunGame(const std::string& folder, const std::string& game, const std::vector<std::string>& extra = {})
{
    return RunProgram(fwtest::RunnerExe(), folder, GameArgs(folder, game, extra));
}

// The bytes of a game written by the data-file writer (a failure to write
// fails the test).
inline std::vector<uint8_t> BuildGameBytes(const fwpack::Game& game)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fwpack::BuildDataFile(game, &bytes, &error)) << error;
    return bytes;
}

class Folder {
public:
    Folder()
    {
        char name[] = "/tmp/fw_runner_e2e_XXXXXX";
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

} // namespace runner_e2e
