// What the runner's start-up leaves out: where no session bus is configured,
// no helper is forked to start one (a process start before the window and,
// where the helper exists, a bus daemon left behind), and the game still
// sees the environment it was started with.
#include "GameBuilder.h"

#include "common/TestPaths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace {

struct SBusCase {
    const char* name;
    std::optional<std::string> address; // DBUS_SESSION_BUS_ADDRESS given to the run
    std::string seen;                   // what the game reads of it
};

TEST(StartUpEndToEnd, NoBusHelperIsForkedAndTheGameSeesItsEnvironment)
{
    const SBusCase cases[] = {
        {"no bus configured", std::nullopt, ""},
        // A configured address is the user's: left as it is (the bus library
        // tries it and never forks the helper for it).
        {"an address given", std::string("unix:path=/nonexistent/fw-test-bus"), "unix:path=/nonexistent/fw-test-bus"},
    };
    for (const SBusCase& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::GameBuilder b;
        b.Room("rm_start", std::string("show_debug_message(\"bus [\" + "
                                       "environment_get_variable(\"DBUS_SESSION_BUS_ADDRESS\") + \"]\");"));
        runner_e2e::Folder folder;
        std::string game = folder.Put("game.win", runner_e2e::BuildGameBytes(b.game));
        // A helper of that name first on the search path records any call;
        // the run's per-user folder holds no bus socket. The bus library
        // forks the helper only where a display is named (the headless run
        // opens none).
        const std::string bin = folder.dir + "/bin", runtime = folder.dir + "/run", called = folder.dir + "/called";
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        std::string script = "#!/bin/sh\necho \"$@\" >> '" + called + "'\nexit 1\n";
        folder.Put("bin/dbus-launch", std::vector<uint8_t>(script.begin(), script.end()));
        ASSERT_EQ(chmod((bin + "/dbus-launch").c_str(), 0700), 0);
        const char* path = std::getenv("PATH");
        std::vector<runner_e2e::EnvChange> env = {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")},
                                                  {"XDG_RUNTIME_DIR", runtime},
                                                  {"DISPLAY", std::string(":65000")},
                                                  {"DBUS_SESSION_BUS_ADDRESS", c.address}};
        e2e::RunOutcome r = runner_e2e::RunProgram(fwtest::RunnerExe(), folder.dir,
                                                   runner_e2e::GameArgs(folder.dir, game), env);
        EXPECT_TRUE(r.finished) << r.err;
        EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
        EXPECT_EQ(e2e::Lines(r.output), std::vector<std::string>{"bus [" + c.seen + "]"}) << r.output << r.log;
        struct stat st;
        EXPECT_NE(stat(called.c_str(), &st), 0) << "the bus helper was started: " << runner_e2e::Slurp(called);
    }
}

} // namespace
