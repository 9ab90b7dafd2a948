// What a player meets when a run is asked for something it cannot do: a
// frame limit that is not a number, input played back from a file that is
// not there or recorded where nothing can be written, a profile that cannot
// be written. Each ends the run with a message and a code other than 0;
// what can be done is done (the profile's folders are made). The frame-rate
// summary at the end shows figures only when frames were measured.
#include "e2e/GameBuilder.h"
#include "runner/RunnerProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace runner_e2e;

namespace {

// A game whose room runs until the frame limit ends it.
std::string EndlessGame(Folder& folder)
{
    e2e::GameBuilder b;
    b.Room("fwl_room", std::nullopt);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
    return folder.Put("game.win", bytes);
}

struct RefusedRun {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the run's folder
    int exitCode;
    std::string message;  // in standard error; "@" stands for the folder
};

std::string InFolder(std::string text, const std::string& folder)
{
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder);
    return text;
}

class RunOptionRefused : public ::testing::TestWithParam<RefusedRun> {};

TEST_P(RunOptionRefused, EndsWithAMessageAndAFailureCode)
{
    const RefusedRun& c = GetParam();
    Folder folder;
    std::string game = EndlessGame(folder);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(InFolder(a, folder.dir));
    RunOutcome r = RunGame(folder.dir, game, args);
    ASSERT_TRUE(r.finished) << "the run did not end\n" << r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err << r.log;
    EXPECT_NE(r.err.find(InFolder(c.message, folder.dir)), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunOptionRefused,
    ::testing::Values(
        RefusedRun{"FramesNotANumber", {"-frames", "abc"}, 2,
                   "-frames needs a whole number of frames above 0, not \"abc\""},
        RefusedRun{"FramesZero", {"-frames", "0"}, 2, "-frames needs a whole number of frames above 0, not \"0\""},
        RefusedRun{"FramesTrailingText", {"-frames", "12x"}, 2,
                   "-frames needs a whole number of frames above 0, not \"12x\""},
        RefusedRun{"DebugLinkPortOutOfRange", {"-debuglink", "65536"}, 2,
                   "-debuglink needs a port number from 0 to 65535, not \"65536\""},
        RefusedRun{"DebugLinkPortNotANumber", {"-debuglink", "x1"}, 2,
                   "-debuglink needs a port number from 0 to 65535, not \"x1\""},
        RefusedRun{"PlaybackOfAMissingFile", {"-frames", "5", "-playback", "@/none.rec"}, 1,
                   "Cannot play back the input recording \"@/none.rec\": No such file or directory"},
        RefusedRun{"RecordWhereNothingCanBeWritten", {"-frames", "5", "-record", "@/no/such/folder/input.rec"}, 1,
                   "Cannot record the input to \"@/no/such/folder/input.rec\": No such file or directory"},
        RefusedRun{"ProfileWhereNothingCanBeWritten", {"-frames", "5", "-profiledump", "/proc/fwl_none/p.txt", "0"}, 1,
                   "Cannot write the profile to \"/proc/fwl_none/p.txt\":"}),
    [](const ::testing::TestParamInfo<RefusedRun>& info) { return std::string(info.param.name); });

TEST(RunOptions, TheProfileIsWrittenIntoFoldersMadeForIt)
{
    Folder folder;
    std::string game = EndlessGame(folder);
    std::string path = folder.dir + "/fwl_new/profile.txt";
    RunOutcome r = RunGame(folder.dir, game, {"-frames", "5", "-profiledump", path, "0"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string profile = Slurp(path);
    EXPECT_NE(profile.find("Frame Count:"), std::string::npos) << r.log;
}

// The lines of the frame-rate summary: the one after "minFPS, maxFPS, avgFPS".
std::string FpsFigures(const std::string& log)
{
    size_t at = log.find("minFPS, maxFPS, avgFPS\n");
    if (at == std::string::npos) return "(no summary)";
    at += std::string("minFPS, maxFPS, avgFPS\n").size();
    return log.substr(at, log.find('\n', at) - at);
}

TEST(RunOptions, TheFrameRateSummaryShowsMeasuredFiguresOrSaysThereAreNone)
{
    Folder folder;
    std::string game = EndlessGame(folder);

    RunOutcome shortRun = RunGame(folder.dir, game, {"-frames", "20"});
    ASSERT_TRUE(shortRun.finished);
    EXPECT_EQ(shortRun.exitCode, 0) << shortRun.err;
    EXPECT_EQ(FpsFigures(shortRun.log), "not measured: the run ended within its first 101 frames");

    RunOutcome longRun = RunGame(folder.dir, game, {"-frames", "150"});
    ASSERT_TRUE(longRun.finished);
    EXPECT_EQ(longRun.exitCode, 0) << longRun.err;
    int minimum = 0, maximum = 0, average = 0;
    std::string figures = FpsFigures(longRun.log);
    ASSERT_EQ(std::sscanf(figures.c_str(), "%d, %d, %d", &minimum, &maximum, &average), 3) << figures;
    EXPECT_GE(minimum, 0) << figures;
    EXPECT_LE(minimum, maximum) << figures;
}

} // namespace
