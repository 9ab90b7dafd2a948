// The carried game's executable, started as a player starts it: it plays the
// data file it carries, even with another game's "data.win" beside it, and
// a run without a player ends after the frames -frames asks for.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "runner/RunnerProcess.h"
#include "common/TestPaths.h"

namespace {

// The executable, placed in the folder (linked, or copied where a link is
// not possible), so that the folder is "beside the executable".
std::string PlaceExecutable(const std::string& folder)
{
    std::string target = folder + "/fwgame";
    if (link(fwtest::GameExe().c_str(), target.c_str()) != 0) {
        std::string command = std::string("cp '") + fwtest::GameExe() + "' '" + target + "'";
        if (std::system(command.c_str()) != 0) return "";
    }
    return target;
}

TEST(CarriedGameExecutable, PlaysItsEmbeddedDataEvenWithADataFileBesideIt)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> besideData;  // empty: no data.win
    } cases[] = {
        {"nothing beside it", {}},
        {"a data.win that is no game", {'F', 'O', 'R', 'M', 0xFF, 0xFF, 0xFF, 0x7F, 'b', 'a', 'd'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runner_e2e::Folder folder;
        std::string exe = PlaceExecutable(folder.dir);
        ASSERT_FALSE(exe.empty());
        if (!c.besideData.empty()) folder.Put("data.win", c.besideData);
        runner_e2e::RunOutcome r = runner_e2e::RunProgram(
            exe, folder.dir, {"-headless", "-frames", "30", "-debugoutput", folder.dir + "/debug.log"});
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.exitCode, 0) << r.log << r.err;
        // No file was read for the game: the embedded bytes are used.
        EXPECT_EQ(r.log.find("Loaded File"), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("RunnerLoadGame() - "), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("Reading File " + exe), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("Process Chunk: OBJT"), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("Entering main loop."), std::string::npos) << r.log;
    }
}

} // namespace
