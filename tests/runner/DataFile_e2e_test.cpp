// The built runner on data files made by the writer, run headless as a
// separate process: the start-up log of a good file line by line, the demo
// game, and malformed files that must end with a message and exit code 1.
#include "DataFileWriter.h"
#include "RunnerProcess.h"
#include "GameDescription.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "common/TestPaths.h"

namespace {

using namespace runner_e2e;

std::vector<uint8_t> Build(const fwpack::Game& game) { return BuildGameBytes(game); }

uint32_t ChunkLength(const std::vector<uint8_t>& bytes, const char* tag)
{
    size_t body;
    uint32_t length = 0;
    EXPECT_TRUE(fwpack::FindChunk(bytes, tag, &body, &length)) << tag;
    return length;
}

fwpack::Game SmallGame()
{
    fwpack::Game g;
    g.strings = {"text"};
    g.code.push_back({"fwl_Script_a", {0x41250000, 0xA0000000, 0x9E000000}});
    g.variables.push_back({"score_of_test", {{0, 0}}, {}});
    return g;
}

// The log's lines from "RunnerLoadGame:" on.
std::vector<std::string> LoaderLines(const std::string& log)
{
    return LogLinesFrom(log, "RunnerLoadGame:");
}

TEST(DataFileEndToEnd, StartUpLogOfAGoodFile)
{
    Folder folder;
    std::vector<uint8_t> bytes = Build(SmallGame());
    std::string game = folder.Put("game.win", bytes);
    // The high-score table is read from the save area while the built-ins
    // are registered, which names the save area in the log.
    setenv("XDG_DATA_HOME", folder.dir.c_str(), 1);
    RunOutcome r = RunGame(folder.dir, game);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string hashes(73, '#');
    std::vector<std::string> expected = {
        "RunnerLoadGame: " + game,
        hashes,
        "####!!!!$$$$$$ pwd - " + folder.dir + "/",
        hashes,
        "RunnerLoadGame() - " + game,
        "Checking if INIFile " + folder.dir + "/options.ini Exists",
        "!!!!No INI File " + folder.dir + "/options.ini",
        "Reading File " + game,
        "Loaded File " + game + "(" + std::to_string(bytes.size()) + ")",
        "IFF wad found",
        "Get Resolution",
        "Get Header Information",
        "InitFWLFunctions",
        "HighScore..SavePrePend = " + folder.dir + "/game/",
    };
    const std::vector<std::string> registration = BuiltinRegistrationLines();
    expected.insert(expected.end(), registration.begin(), registration.end());
    expected.insert(expected.end(), {"Code_Load()", "VARI_Load()", "ID_STRG"});
    // The chunks are dispatched after the window and the interpreter exist.
    std::vector<std::string> chunks = {
        "Do The Work",
        "LoadGameData()",
        "initialise everything!",
        "Process Chunk: GEN8   " + std::to_string(ChunkLength(bytes, "GEN8")),
        "Process Chunk: OPTN   " + std::to_string(ChunkLength(bytes, "OPTN")),
        "Process Chunk: CODE   " + std::to_string(ChunkLength(bytes, "CODE")),
        "Process Chunk: VARI   12",
        "Process Chunk: STRG   " + std::to_string(ChunkLength(bytes, "STRG")),
    };
    std::string joinedChunks;
    for (const std::string& c : chunks) joinedChunks += c + "\n";
    std::string stripped;
    for (const std::string& line : LoaderLines(r.log)) stripped += line + "\n";
    EXPECT_NE(stripped.find(joinedChunks), std::string::npos) << r.log;
    std::vector<std::string> lines = LoaderLines(r.log);
    ASSERT_GE(lines.size(), expected.size()) << r.log;
    lines.resize(expected.size());
    EXPECT_EQ(LinesMismatch(lines, expected), "") << r.log;
    // -headless: nothing echoed to standard output.
    EXPECT_EQ(r.out.find("RunnerLoadGame"), std::string::npos);
}

TEST(DataFileEndToEnd, TheDemoGamePacksAndLoads)
{
    Folder folder;
    fwpack::Game game;
    std::string error;
    ASSERT_TRUE(fwpack::ReadGameDescriptionFile(fwtest::SourceDir() + "/tools/fwpack/demo/demo.json", &game, &error)) << error;
    std::string path = folder.Put("demo.win", Build(game));
    RunOutcome r = RunGame(folder.dir, path);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_NE(r.log.find("Process Chunk: VARI   12\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Failed to load the game"), std::string::npos);
}

TEST(DataFileEndToEnd, MalformedFilesEndWithAMessageAndExitCodeOne)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> mutate;
        const char* message;
    } cases[] = {
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 7); }, "the FORM length does not match"},
        {"cut inside the header", [](std::vector<uint8_t>& b) { b.resize(5); }, "too short to be a game data file"},
        {"not a data file", [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "PK\3\4", 4); },
         "does not begin with FORM"},
        {"chunk past the end",
         [](std::vector<uint8_t>& b) {
             size_t body;
             uint32_t length;
             fwpack::FindChunk(b, "STRG", &body, &length);
             length += 64;
             std::memcpy(&b[body - 4], &length, 4);
         },
         "runs past the end of the file"},
        {"reference chain out of the code",
         [](std::vector<uint8_t>& b) {
             size_t body;
             uint32_t length;
             fwpack::FindChunk(b, "VARI", &body, &length);
             uint32_t count = 3;
             std::memcpy(&b[body + 4], &count, 4);
         },
         "lies outside the byte code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        std::vector<uint8_t> bytes = Build(SmallGame());
        c.mutate(bytes);
        RunOutcome r = RunGame(folder.dir, folder.Put("game.win", bytes));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        // The message box text reaches standard error when headless.
        EXPECT_NE(r.err.find("Cannot load the game " + folder.dir + "/game.win:\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.log.find("Do The Work"), std::string::npos) << r.log;
    }
}

// The carried game's data file, as the build writes it: whole, but its code
// is the native code linked into the carried game's executable (an empty
// CODE chunk, code fields that are indices, not strings of the file). The
// plain runner says so and ends, rather than calling the file damaged.
TEST(DataFileEndToEnd, TheCarriedGamesDataFileNamesTheExecutableItsCodeIsIn)
{
    std::string built = fwtest::BinaryDir() + "/game/game.win";
    std::string bytes = Slurp(built);
    ASSERT_FALSE(bytes.empty()) << built << " was not written by the build";
    Folder folder;
    std::string game = folder.Put("game.win", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    RunOutcome r = RunGame(folder.dir, game);
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err << r.log;
    EXPECT_NE(r.err.find("Cannot load the game " + game + ":\nthe game's code is native code compiled into another "
                         "executable (the carried game's executable); this data file does not hold it: play the "
                         "game with that executable"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("malformed"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("lies outside"), std::string::npos) << r.err;
    EXPECT_EQ(r.log.find("Run_Start"), std::string::npos) << r.log;
}

TEST(DataFileEndToEnd, UnknownChunkStopsTheGameWithExitCodeOne)
{
    Folder folder;
    fwpack::Game g = SmallGame();
    g.raw.push_back({"ABCD", {1, 2, 3, 4}});
    RunOutcome r = RunGame(folder.dir, folder.Put("game.win", Build(g)));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.log.find("unknown Chunk ABCD:1145258561\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Failed to load the game\n"), std::string::npos) << r.log;
    // The player is told why, not only the debug log.
    EXPECT_NE(r.err.find("Cannot load the game " + folder.dir + "/game.win:\nthe data file holds a chunk this runner "
                         "does not know: ABCD"),
              std::string::npos)
        << r.err;
}

} // namespace
