// Data a game reads from outside, in the built runner: damaged saved games,
// JSON texts of many objects, tiny damaged PNG files, repetition counts from
// data and zip archives with empty entries. None of them may end the game or
// take memory out of proportion to what was read.
#include "e2e/GameBuilder.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "common/SanitizerBuild.h"

namespace {

using e2e::GameBuilder;
using e2e::Lines;
using runner_e2e::Folder;
using runner_e2e::RunOutcome;

// Copies the characters of a text into bytes for Folder::Put; no terminator is added.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Runs the game with the files put beside it, waiting for the runner itself
// so that its peak resident size (kB) is known.
RunOutcome RunMeasured(GameBuilder& b, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
                       long* peakKb, const std::vector<std::string>& extra = {})
{
    // Builds the data file as GameBuilder's run does, but starts the runner with StartProgram and
    // waits for it here with wait4, whose rusage gives the child's peak resident size; the files
    // are put in the folder before the start, so the game can open them by name.
    Folder folder;
    std::vector<uint8_t> bytes;
    std::string error;
    RunOutcome result;
    if (!fwpack::BuildDataFile(b.game, &bytes, &error)) {
        ADD_FAILURE() << error;
        return result;
    }
    for (const auto& [name, content] : files) folder.Put(name, content);
    runner_e2e::RunningProgram p = runner_e2e::StartProgram(
        fwtest::RunnerExe(), folder.dir,
        runner_e2e::GameArgs(folder.dir, folder.Put("game.win", bytes), extra));
    int status = 0;
    struct rusage usage {};
    // Polls every 10 ms: wait4 with WNOHANG returns 0 while the runner is still going and its pid
    // once it has ended. Past the deadline the runner is killed and reaped with a blocking wait4,
    // which still fills usage, and finished stays false.
    for (;;) {
        if (wait4(p.pid, &status, WNOHANG, &usage) == p.pid) {
            result.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() > p.deadline) {
            kill(p.pid, SIGKILL);
            wait4(p.pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // exitCode is set only for a normal exit; a runner killed by a signal leaves the outcome's
    // default exit code.
    if (result.finished && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    *peakKb = usage.ru_maxrss;
    // The runner's streams and log are read back from files in the folder, after a timeout too, so
    // a failure can print whatever was written.
    result.err = runner_e2e::Slurp(folder.dir + "/stderr.txt");
    result.log = runner_e2e::Slurp(folder.dir + "/debug.log");
    result.output = runner_e2e::Slurp(folder.dir + "/output.log");
    return result;
}

// A game of one room whose creation code is `code`, then "done".
GameBuilder RoomCodeGame(const std::string& code)
{
    GameBuilder b;
    // The user code is followed by a newline before the appended statements, and game_end ends the
    // run in this, the only room.
    b.Room("rm_main", code + "\nshow_debug_message(\"done\"); game_end();");
    return b;
}

// The peak of a game that does nothing, the base the others are measured on.
long EmptyGamePeakKb()
{
    // A fresh empty game is measured in each test that needs one, so the runner's own start-up
    // size is taken out of every difference.
    GameBuilder b = RoomCodeGame("");
    long kb = 0;
    RunOutcome r = RunMeasured(b, {}, &kb);
    EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err;
    return kb;
}

// ---- memory ------------------------------------------------------------------------------------

TEST(HostileInputE2E, ManyEmptyJsonObjectsAndMapsTakeLittleMemory)
{
    const long base = EmptyGamePeakKb();
    struct Case {
        const char* name;
        std::string code;
        const char* line;
    } cases[] = {
        // 60 KB of [{},{},...]: 20,000 maps.
        {"json", "s = \"[\" + string_repeat(\"{},\", 19999) + \"{}]\"; m = json_decode(s);"
                 "l = ds_map_find_value(m, \"default\"); show_debug_message(\"json \" + string(ds_list_size(l)));",
         "json 20000"},
        {"maps", "for (i = 0; i < 20000; i += 1) m = ds_map_create(); show_debug_message(\"maps \" + string(m + 1));",
         "maps 20000"},
    };
    // For json, 19999 copies of {}, and a last {} give 20000 objects in 3 × 19999 + 4 = 60001
    // bytes, and the decoded top-level array is read as the list under the map's default key. For
    // maps, m ends as the last map's index, so m + 1 is 20000 when indices start at 0.
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to every failure in this pass; a failing ASSERT ends the
        // whole test, not only this case.
        SCOPED_TRACE(c.name);
        GameBuilder b = RoomCodeGame(c.code);
        long kb = 0;
        RunOutcome r = RunMeasured(b, {}, &kb);
        ASSERT_TRUE(r.finished) << r.err;
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Lines(r.output), (std::vector<std::string>{c.line, "done"})) << r.output << r.err;
        // The bound of 60 × 1024 kB above the empty game is checked only where kMeasuresMemory is
        // true; the output is checked in every build.
        if (kMeasuresMemory) {
            EXPECT_LE(kb - base, 60 * 1024) << "peak " << kb << " kB, an empty game " << base << " kB";
        }
    }
}

// A 1 x 1 PNG whose second chunk declares a length of almost 2 GB: 57 bytes.
std::string PngWithHugeChunk(const char* type)
{
    // Appends a 32-bit value, most significant byte first, the order PNG uses for chunk lengths
    // and the CRC.
    auto be32 = [](std::string& s, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) s += (char)((v >> shift) & 0xFF);
    };
    // The standard eight-byte PNG signature, then an IHDR chunk of length 13: width 1, height 1,
    // bit depth 8, colour type 6 and three zero bytes for compression, filter and interlace.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    be32(png, 13);
    png += "IHDR";
    be32(png, 1);
    be32(png, 1);
    png += std::string("\x08\x06\x00\x00\x00", 5);
    // CRC-32 over the chunk type and data, from offset 12 (past the signature and the length) to
    // the end: bitwise, with the reflected polynomial 0xEDB88320, starting from all ones and
    // inverted at the end; 0u - (crc & 1) is all ones when the low bit is set and zero otherwise.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < png.size(); i++) {
        crc ^= (uint8_t)png[i];
        for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    be32(png, ~crc);
    // The second chunk declares 0x7FFFFFF0 bytes but carries only 16 and no CRC: 8 + 25 + 4 + 4 +
    // 16 = 57 bytes in all.
    be32(png, 0x7FFFFFF0u);
    png += type;
    png += std::string(16, 'x');
    return png;
}

TEST(HostileInputE2E, TinyPngsDeclaringHugeChunksAreRefusedWithoutALargeAllocation)
{
    const long base = EmptyGamePeakKb();
    // Each type becomes its own file, and each sprite_add on it must return -1.
    const char* types[] = {"sCAL", "iCCP", "zTXt", "iTXt", "tEXt", "sPLT", "vpAg"};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::string code;
    std::vector<std::string> expected;
    for (const char* type : types) {
        std::string png = PngWithHugeChunk(type);
        ASSERT_EQ(png.size(), 57u);
        files.push_back({std::string(type) + ".png", Bytes(png)});
        // Each result is printed after its chunk type, so one line per file shows which one was
        // refused.
        code += "show_debug_message(\"" + std::string(type) + " \" + string(sprite_add(\"" + type +
                ".png\", 1, false, false, 0, 0)));\n";
        expected.push_back(std::string(type) + " -1");
    }
    expected.push_back("done");
    GameBuilder b = RoomCodeGame(code);
    long kb = 0;
    RunOutcome r = RunMeasured(b, files, &kb);
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.output), expected) << r.output << r.err;
    // This bound of 32 × 1024 kB is checked in every build; a buffer of the declared size alone
    // would be far above it.
    EXPECT_LE(kb - base, 32 * 1024) << "peak " << kb << " kB, an empty game " << base << " kB";
}

// ---- repetition counts from data ---------------------------------------------------------------

TEST(HostileInputE2E, RepetitionPastTheLongestTextGivesTheEmptyTextOnBothExecutors)
{
    // The counts come from text, so nothing is folded when compiling.
    GameBuilder b = RoomCodeGame(
        "n = real(\"3000000000\"); s = n * \"ab\"; show_debug_message(\"huge [\" + s + \"]\");"
        "n = real(\"1e300\"); s = n * \"-\"; show_debug_message(\"1e300 [\" + s + \"]\");"
        "show_debug_message(\"repeat [\" + string_repeat(\"ab\", 3000000000) + \"]\");"
        "n = real(\"3\"); show_debug_message(\"three [\" + n * \"ab\" + \"]\");"
        "n = real(\"1000000\"); show_debug_message(\"million \" + string(string_length(n * \"xy\")));"
        "show_debug_message(\"folded [\" + 3 * \"ab\" + \"] \" + string(string_length(100000 * \"ab\")));");
    // 3000000000 is past the 32-bit range and 1e300 is far past any text length, and both give the
    // empty text; 1000000 × xy gives 2000000 characters and the folded 100000 × ab gives 200000,
    // so ordinary counts still work.
    const std::vector<std::string> expected = {"huge []",         "1e300 []", "repeat []", "three [ababab]",
                                               "million 2000000", "folded [ababab] 200000",   "done"};
    // The same built game runs on the default executor (no extra argument) and then with -oldexec;
    // both must print the same lines.
    for (const char* executor : {"", "-oldexec"}) {
        SCOPED_TRACE(executor);
        std::vector<std::string> extra;
        if (*executor) extra.push_back(executor);
        RunOutcome r = b.Run(extra);
        ASSERT_TRUE(r.finished) << r.err;
        EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
        EXPECT_EQ(Lines(r.output), expected) << r.output << r.err;
    }
}

// ---- zip ---------------------------------------------------------------------------------------

class SaveAreaE2E : public ::testing::Test {
protected:
    // The same setup as the save test's fixture, for tests that look at what the game wrote in its
    // save area; TearDown also unsets XDG_DATA_HOME before it removes the directory.
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(dir), nullptr);
        setenv("XDG_DATA_HOME", dir, 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(std::system((std::string("rm -rf ") + dir).c_str()), 0);
    }
    // The path of a file the game wrote into its save area.
    std::string SavedFile(const std::string& name)
    {
        // Searches the whole directory tree, since only the file name is known, and returns the
        // first match, or the empty text when there is none.
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            if (e.path().filename() == name) return e.path().string();
        return "";
    }
    char dir[32] = "/tmp/fwhostileXXXXXX";
};

TEST_F(SaveAreaE2E, ZipUnzipWritesNoFileForAnEmptyEntry)
{
    // The Python script and the archive are made inside the temporary directory, so TearDown
    // removes them too.
    std::string script = std::string(dir) + "/make.py", zip = std::string(dir) + "/a.zip";
    // Three entries built with Python's zipfile: an empty stored one, an empty deflated one and a
    // deflated one holding the four bytes full.
    std::ofstream(script) << "import zipfile\n"
                          << "with zipfile.ZipFile('" << zip << "', 'w') as z:\n"
                          << "    z.writestr(zipfile.ZipInfo('s_empty.txt'), b'', zipfile.ZIP_STORED)\n"
                          << "    z.writestr(zipfile.ZipInfo('d_empty.txt'), b'', zipfile.ZIP_DEFLATED)\n"
                          << "    z.writestr(zipfile.ZipInfo('full.txt'), b'full', zipfile.ZIP_DEFLATED)\n";
    // Needs python3 on the PATH; the script path sits inside single quotes in the shell command.
    ASSERT_EQ(std::system(("python3 '" + script + "'").c_str()), 0);
    std::ifstream in(zip, std::ios::binary);
    std::vector<uint8_t> archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // zip_unzip must count all 3 entries while file_exists finds only out/full.txt, and the checks
    // on the real directory tree below confirm that no file was written for either empty entry.
    GameBuilder b = RoomCodeGame(
        "show_debug_message(\"entries \" + string(zip_unzip(\"a.zip\", \"out\")));"
        "show_debug_message(string(file_exists(\"out/s_empty.txt\")) + \" \" + string(file_exists(\"out/d_empty.txt\"))"
        " + \" \" + string(file_exists(\"out/full.txt\")));");
    long kb = 0;
    // The archive is put beside the game as a.zip; the measured peak is not checked in this test.
    RunOutcome r = RunMeasured(b, {{"a.zip", archive}}, &kb);
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.output), (std::vector<std::string>{"entries 3", "0 0 1", "done"})) << r.output << r.err;
    EXPECT_EQ(SavedFile("s_empty.txt"), "");
    EXPECT_EQ(SavedFile("d_empty.txt"), "");
    EXPECT_NE(SavedFile("full.txt"), "");
}

// ---- damaged saved games -----------------------------------------------------------------------

// The game saves "good.sav" with score 5 on its first run. On the next, it
// loads every bad_K.sav in turn: score 77 before each load, then the state
// one step later (a ds_list, which a save does not hold, counts the steps).
GameBuilder SavingGame()
{
    // Second run, step by step: n 0 gives k 0 and loads bad_0.sav with score 77; n 1 prints the
    // line for 0; n 2 loads bad_1.sav; and so on, two steps a file, until bad_k.sav is missing and
    // end is printed. A load that is taken puts back score 5 from good.sav, and a refused one
    // leaves 77.
    GameBuilder b;
    // o_thing is made first, so it is object 0, the object index looked for in the thing's saved
    // record.
    int32_t thing = b.Object("o_thing");
    int32_t ctl = b.Object("o_ctl");
    // List 0 is made only when it does not exist yet, so it stays the one step counter even if the
    // create event runs more than once.
    b.On(ctl, EVENT_CREATE, 0, "if (!ds_exists(0, ds_type_list)) ds_list_create();");
    b.On(ctl, EVENT_STEP, ev_step_normal,
         "if (!file_exists(\"good.sav\")) { score = 5; game_save(\"good.sav\"); game_end(); exit; }"
         "n = ds_list_size(0); ds_list_add(0, 1); k = n div 2;"
         "f = \"bad_\" + string(k) + \".sav\";"
         "if (!file_exists(f)) { show_debug_message(\"end\"); game_end(); }"
         "else if (n mod 2 == 0) { score = 77; game_load(f); }"
         "else show_debug_message(string(k) + \" room \" + string(room) + \" score \" + string(score)"
         "  + \" things \" + string(instance_number(o_thing)));");
    int32_t play = b.Room("rm_play", std::nullopt);
    // A second room, so the saved state holds two room slots.
    b.Room("rm_other", std::nullopt);
    b.Place(play, thing, 10, 20);  // id 100001
    b.Place(play, ctl);            // id 100002
    // One path, index 0, in the game data; the thing follows none, so its saved path index is -1,
    // as asserted below.
    fwpack::Path p;
    p.name = "pth";
    p.points = {{0, 0, 100}, {10, 0, 100}};
    b.game.paths.push_back(p);
    return b;
}

int32_t Word(const std::string& s, size_t at)
{
    // Reads four bytes at `at` in the host's byte order through memcpy, so the offset needs no
    // alignment; the caller keeps at + 4 within the text.
    int32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// The first offset at or after `from` where the words follow one another.
size_t FindWords(const std::string& s, std::vector<int32_t> words, size_t from)
{
    // Tries every byte offset, not only multiples of 4, and returns the first where all words
    // match in order, or npos when none does or the text is too short.
    for (size_t at = from; at + 4 * words.size() <= s.size(); at++) {
        bool all = true;
        for (size_t i = 0; all && i < words.size(); i++) all = Word(s, at + 4 * i) == words[i];
        if (all) return at;
    }
    return std::string::npos;
}

TEST_F(SaveAreaE2E, DamagedSavesAreRefusedAndTheGameGoesOn)
{
    GameBuilder b = SavingGame();
    // The first run only writes good.sav with score 5 and ends.
    RunOutcome first = b.Run();
    ASSERT_TRUE(first.finished && first.exitCode == 0) << first.err << first.log;
    const std::string goodPath = SavedFile("good.sav");
    ASSERT_NE(goodPath, "");
    std::ifstream in(goodPath, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Where the fields are: the header's at fixed places, the rooms section
    // after the globals (a slot for each of the two rooms, the last instance
    // id 100002),
    // the room's speed (1000) after its caption and size, and the thing's
    // record (id 100001, active, object 0).
    ASSERT_EQ(Word(good, 0), 851);
    // Fields are found by their values: the search for the rooms section starts at offset 72, and
    // both later searches start 12 bytes past it, beyond the slot count, the last instance id and
    // the last tile id.
    const size_t rooms = FindWords(good, {2, 100002}, 72);
    ASSERT_NE(rooms, std::string::npos);
    const size_t speed = FindWords(good, {1000}, rooms + 12);
    const size_t thing = FindWords(good, {100001, 0, 0}, rooms + 12);
    ASSERT_NE(speed, std::string::npos);
    ASSERT_NE(thing, std::string::npos);
    // A fixed offset from the start of the thing's record; the assert below checks that it holds
    // -1 in the good file.
    const size_t pathIndex = thing + 188;
    // The room's active instances: their count, then the first record.
    const size_t count = std::min(FindWords(good, {2, 100001}, speed), FindWords(good, {2, 100002}, speed));
    ASSERT_NE(count, std::string::npos);
    ASSERT_EQ(Word(good, pathIndex), -1);

    // An empty accepted list means every value tried must be refused, leaving score 77.
    struct Field {
        const char* name;
        size_t at;
        std::vector<int32_t> accepted;  // values the load takes
    } fields[] = {
        {"room", 8, {}},
        {"pending room", 12, {-1}},
        {"rooms in play", rooms, {}},
        {"last instance id", rooms + 4, {0x10000000, 100000000}},
        {"last tile id", rooms + 8, {0x10000000, 100000000}},
        {"room speed", speed, {0x7FFFFFFF, 0x10000000, 100000000}},
        {"instance count", count, {}},
        {"instance id", thing, {0x7FFFFFFF, 0x10000000, 100000000}},
        {"object", thing + 8, {}},
        {"path", pathIndex, {-1}},
    };
    // Five values for each of the ten fields, 2147483647, -2147483648, -1, 0x10000000 (268435456)
    // and 100000000, make fifty damaged files, bad_0 to bad_49.
    const int32_t values[] = {0x7FFFFFFF, (int32_t)0x80000000u, -1, 0x10000000, 100000000};
    std::vector<std::string> expected;
    int k = 0;
    // k = field index × 5 + value index; for example pending room with -1 is 1 × 5 + 2 = 7, and
    // since -1 is accepted there, its expected text is 7 room 0 score 5 things 1.
    for (const Field& f : fields) {
        for (int32_t v : values) {
            std::string bad = good;
            // Overwrites the four bytes at the field's offset in host byte order, the order Word
            // reads them in.
            std::memcpy(&bad[f.at], &v, 4);
            // Written beside good.sav in the save area, where game_load in the second run looks
            // them up by name.
            std::ofstream(std::filesystem::path(goodPath).parent_path() / ("bad_" + std::to_string(k) + ".sav"),
                          std::ios::binary)
                << bad;
            bool takes = std::find(f.accepted.begin(), f.accepted.end(), v) != f.accepted.end();
            // The part after two spaces and # names the field and the value; it is cut off before
            // the comparison but shown when a line differs. Room 0 and things 1 are expected
            // whether or not a load is taken.
            expected.push_back(std::to_string(k) + " room 0 score " + (takes ? "5" : "77") + " things 1" + "  # " +
                               f.name + " " + std::to_string(v));
            k++;
        }
    }
    // good.sav now exists, so this run goes through the damaged files.
    RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << "the game did not end by itself\n" << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    std::vector<std::string> lines = Lines(r.output);
    // One line per damaged file plus the final end; a missing or extra line fails here before any
    // line is compared.
    ASSERT_EQ(lines.size(), expected.size() + 1) << r.output << r.err;
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(lines[i], expected[i].substr(0, expected[i].find("  #"))) << expected[i];
    EXPECT_EQ(lines.back(), "end");
}

} // namespace
