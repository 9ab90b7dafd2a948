// The built runner on hostile input: data files damaged in ways that once
// overflowed a block, were accepted silently or refused without a word;
// byte code the load-time check must refuse; a library the game writes
// itself; a buffer size at the limit. Every refusal ends start-up with exit
// code 1 and says what was wrong on standard error, where the player sees
// it.
#include "DataFileWriter.h"
#include "RunnerProcess.h"
#include "script/Code_Bytecode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "common/TestPaths.h"

namespace {

using namespace runner_e2e;

std::vector<uint8_t> Build(const fwpack::Game& game) { return BuildGameBytes(game); }

// Runs a game of one room whose creation code is `source`, in `folder`.
RunOutcome RunRoomCode(Folder& folder, const std::string& source, std::optional<std::string> project = "game")
{
    fwpack::Game g;
    g.general->project = std::move(project);
    fwpack::Room r;
    r.name = "fwl_room";
    r.code.source = source;
    g.rooms.push_back(r);
    g.general->roomOrder = {0};
    return RunGame(folder.dir, folder.Put("game.win", Build(g)));
}

// A game of source text: one object with a create event, one room with an
// instance of it.
fwpack::Game WorldGame()
{
    fwpack::Game g;
    fwpack::Object o;
    o.name = "fwl_thing";
    fwpack::ObjectEvent create;
    create.code.source = "x = 1;";
    o.events.push_back(create);
    g.objects.push_back(o);
    fwpack::Room r;
    r.name = "fwl_room";
    r.code.source = "game_end();";
    r.instances.push_back({});
    g.rooms.push_back(r);
    g.general->roomOrder = {0};
    fwpack::Path p;
    p.name = "fwl_path";
    p.points = {{0, 0, 100}, {10, 0, 100}};
    g.paths.push_back(p);
    return g;
}

void SetWord(std::vector<uint8_t>& b, size_t at, uint32_t value) { std::memcpy(&b[at], &value, 4); }

uint32_t GetWord(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

size_t Body(const std::vector<uint8_t>& b, const char* tag)
{
    size_t body = 0;
    uint32_t length = 0;
    EXPECT_TRUE(fwpack::FindChunk(b, tag, &body, &length)) << tag;
    return body;
}

void ExpectRefused(const RunOutcome& r, const std::string& game, const std::string& message)
{
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Cannot load the game " + game + ":\n" + message), std::string::npos) << r.err;
    EXPECT_EQ(r.log.find("Run_Start"), std::string::npos);  // the game never ran
}

TEST(HostileDataFiles, DamagedFilesEndStartUpWithTheMalformedFileMessage)
{
    struct Case {
        const char* what;
        std::function<void(fwpack::Game&)> change;              // before writing
        std::function<void(std::vector<uint8_t>&)> mutate;      // after writing
        const char* message;
    } cases[] = {
        // Subtypes whose event arrays would pass 32 bits (or overflow first).
        {"huge event subtype", [](fwpack::Game& g) { g.objects[0].events[0].subtype = 0x1FFFFFFF; }, nullptr,
         "the OBJT chunk is malformed: object 0 has an event of type 0 with subtype 536870911 (at most 65535)"},
        {"subtype just past the 32-bit array", [](fwpack::Game& g) { g.objects[0].events[0].subtype = 0x20000002; },
         nullptr, "the OBJT chunk is malformed: object 0 has an event of type 0 with subtype 536870914"},
        {"largest subtype", [](fwpack::Game& g) { g.objects[0].events[0].subtype = 0x7FFFFFFF; }, nullptr,
         "the OBJT chunk is malformed: object 0 has an event of type 0 with subtype 2147483647"},
        {"path entry outside the file", nullptr,
         [](std::vector<uint8_t>& b) { SetWord(b, Body(b, "PATH") + 4, (uint32_t)b.size() - 8); },
         "the PATH chunk is malformed: a path entry or its name lies outside the chunk or the data file"},
        {"path name outside the file", nullptr,
         [](std::vector<uint8_t>& b) { SetWord(b, GetWord(b, Body(b, "PATH") + 4), 0x7FFFFFF0); },
         "the PATH chunk is malformed"},
        {"script entry outside the file",
         [](fwpack::Game& g) {
             std::vector<uint8_t> scpt(8, 0);
             scpt[0] = 1;
             std::memset(&scpt[4], 0xF0, 4);
             g.raw.push_back({"SCPT", scpt});
         },
         nullptr, "the SCPT chunk is malformed: SCPT entry 0 lies outside the data file"},
        {"room order past the rooms", [](fwpack::Game& g) { g.general->roomOrder = {0, 5}; }, nullptr,
         "the room order's entry 1 names room 5, which the data file does not hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        fwpack::Game g = WorldGame();
        if (c.change) c.change(g);
        std::vector<uint8_t> bytes = Build(g);
        if (c.mutate) c.mutate(bytes);
        std::string game = folder.Put("game.win", bytes);
        ExpectRefused(RunGame(folder.dir, game), game, c.message);
    }
}

TEST(HostileDataFiles, AFileThatCannotBeReadSaysWhy)
{
    struct Case {
        const char* what;
        std::function<std::string(Folder&)> make;  // the game's path
        const char* message;
    } cases[] = {
        {"empty", [](Folder& f) { return f.Put("game.win", {}); }, "Cannot load the game %s:\nthe file is empty (0 bytes)"},
        {"larger than any file the runner reads",
         [](Folder& f) {
             std::string path = f.dir + "/game.win";
             int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             EXPECT_EQ(ftruncate(fd, 0x80000000LL), 0);  // sparse: takes no room
             close(fd);
             return path;
         },
         "Cannot load the game %s:\nthe file cannot be read: File too large"},
        {"a folder", [](Folder& f) { mkdir((f.dir + "/game.win").c_str(), 0755); return f.dir + "/game.win"; },
         "Cannot load the game %s:\nthe file cannot be read: Is a directory"},
        {"missing", [](Folder& f) { return f.dir + "/game.win"; },
         "Unable to find game!!: %s\nNo such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        std::string game = c.make(folder);
        RunOutcome r = RunGame(folder.dir, game);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, game);
        EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Unable to find game") != std::string::npos, std::strcmp(c.what, "missing") == 0) << r.err;
    }
}

// A game of byte code whose object's create event runs `words`; `refs`
// lists the variable and function references of the code.
fwpack::Game ByteCodeGame(std::vector<uint32_t> words, std::vector<fwpack::NamedReferences> variables,
                          std::vector<fwpack::NamedReferences> functions)
{
    fwpack::Game g;
    g.strings = {"fwl_text"};
    g.code.push_back({"fwl_Object_fwl_thing_Create_0", std::move(words)});
    g.variables = std::move(variables);
    g.functions = std::move(functions);
    fwpack::Object o;
    o.name = "fwl_thing";
    fwpack::ObjectEvent create;
    create.code.index = 0;
    o.events.push_back(create);
    g.objects.push_back(o);
    fwpack::Room r;
    r.name = "fwl_room";
    r.instances.push_back({});
    g.rooms.push_back(r);
    g.general->roomOrder = {0};
    return g;
}

TEST(HostileByteCode, CodeTheInterpreterCannotRunSafelyIsRefusedAtLoad)
{
    const uint32_t pushS = VM_Word(VM_TopByte[OP_PUSH], VT_STRING, 0, 0);
    const uint32_t exit = VM_Word(VM_TopByte[OP_EXIT], 0, 0, 0);
    struct Case {
        const char* what;
        fwpack::Game game;
        const char* message;
    } cases[] = {
        // A built-in of two arguments called with none would read past the
        // value stack.
        {"string_repeat without arguments",
         ByteCodeGame({VM_Word(VM_TopByte[OP_CALL], VT_INT, 0, 0), 0, VM_Word(VM_TopByte[OP_POPZ], VT_VAR, 0, 0), exit},
                      {}, {{"string_repeat", {{0, 0}}, {}}}),
         "call of string_repeat at 00000000 passes 0 arguments, it takes 2"},
        // The instance of push.v taken from a string: the error it raises
        // would unwind through an item the read has overwritten.
        {"a string as an instance",
         ByteCodeGame({pushS, 0, VM_Word(VM_TopByte[OP_PUSH], VT_VAR, 0, 0), VAR_NO_INDEX, exit},
                      {{"fwl_value", {{0, 8}}, {}}}, {}),
         "the instruction at 00000008 takes a number from the value stack where it holds an item of type 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        std::string game = folder.Put("game.win", Build(c.game));
        RunOutcome r = RunGame(folder.dir, game);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE((r.err + r.log).find(c.message), std::string::npos) << r.err << r.log;
    }
}

TEST(HostileGame, ALibraryWrittenDuringTheRunIsNotLoaded)
{
    // With an empty project name the save area is the game folder: the game
    // copies the library it shipped with to a new file there and defines a
    // function of each.
    Folder folder;
    std::vector<uint8_t> library;
    {
        FILE* f = std::fopen((fwtest::FixtureDir() + "ExtCallFixture.so").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int ch;
        while ((ch = std::fgetc(f)) != EOF) library.push_back((uint8_t)ch);
        std::fclose(f);
    }
    folder.Put("shipped.so", library);
    RunOutcome run = RunRoomCode(folder,
                                 "b = buffer_load(\"shipped.so\");"
                                 "buffer_save(b, \"written.so\");"
                                 "show_debug_message(\"written \" + string(file_exists(\"written.so\")));"
                                 "show_debug_message(\"define written \" + "
                                 "string(external_define(\"written.so\", \"add2\", 0, 0, 2, 0, 0)));"
                                 "f = external_define(\"shipped.so\", \"add2\", 0, 0, 2, 0, 0);"
                                 "show_debug_message(\"call shipped \" + string(external_call(f, 2, 3)));"
                                 "game_end();",
                                 std::string(""));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.output.find("written 1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("define written -1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("external library refused: " + folder.dir + "/written.so is not a file the game shipped with"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("call shipped 5\n"), std::string::npos) << run.output;
}

TEST(HostileGame, ABufferTooLargeForABlockIsRefused)
{
    Folder folder;
    RunOutcome run =
        RunRoomCode(folder, "show_debug_message(\"made \" + string(buffer_create(2147483647, 0, 1))); game_end();");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE((run.output + run.err).find("buffer_create: Illegal size"), std::string::npos) << run.output << run.err;
    EXPECT_NE(run.output.find("made -1\n"), std::string::npos) << run.output;
}

} // namespace
