// The built runner on data files laid out as the runner's own are: the
// chunks that make code objects (SCPT, TMLN, OBJT, ROOM) come before CODE,
// VARI and FUNC. A call in byte code holds the distance to the next call of
// the same function until FUNC replaces it with the function's id, so code
// is checked only once every chain is patched. A file whose CODE chunk is
// empty holds source text unless its code fields name no string of the
// file; then its code is native code of another executable.
#include "DataFileWriter.h"
#include "RunnerProcess.h"
#include "script/Code_Bytecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace runner_e2e;

const uint32_t kExit = VM_Word(VM_TopByte[OP_EXIT], 0, 0, 0);
const uint32_t kPopzV = VM_Word(VM_TopByte[OP_POPZ], VT_VAR, 0, 0);

// One code entry being written: its words, and the calls and stores it
// makes by name (the offsets of their instructions).
struct Entry {
    explicit Entry(std::string entryName) : name(std::move(entryName)) {}
    std::string name;
    std::vector<uint32_t> words;
    std::vector<std::pair<std::string, uint32_t>> calls, stores;

    uint32_t At() const { return (uint32_t)(4 * words.size()); }
    // name(arguments on the stack); the result is dropped.
    Entry& Call(const std::string& function, int32_t argc = 0)
    {
        calls.push_back({function, At()});
        words.insert(words.end(), {VM_Word(VM_TopByte[OP_CALL], VT_INT, 0, argc), 0, kPopzV});
        return *this;
    }
    // show_debug_message of string constant `text`.
    Entry& Say(uint32_t text)
    {
        words.insert(words.end(), {VM_Word(VM_TopByte[OP_PUSH], VT_STRING, 0, 0), text,
                                   VM_Word(VM_TopByte[OP_CONV], VT_STRING, VT_VAR, 0)});
        return Call("show_debug_message", 1);
    }
    // self.variable = value
    Entry& Store(const std::string& variable, int32_t value)
    {
        words.insert(words.end(), {VM_Word(VM_TopByte[OP_PUSH], VT_INT, 0, 0), (uint32_t)value});
        stores.push_back({variable, At()});
        words.insert(words.end(), {VM_Word(VM_TopByte[OP_POP], VT_VAR, VT_INT, INSTANCE_SELF),
                                   VAR_NO_INDEX | VAR_INSTANCE_IMM});
        return *this;
    }
};

// Adds the entries as the game's CODE chunk and their references, by name
// in the order first met, as VARI and FUNC: a name used by several entries
// has one chain through all of them.
void AddCode(fwpack::Game& g, std::vector<Entry> entries)
{
    auto add = [](std::vector<fwpack::NamedReferences>& names, const std::string& name, fwpack::Reference ref) {
        auto it = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.name == name; });
        if (it == names.end()) names.push_back({name, {ref}, {}});
        else it->refs.push_back(ref);
    };
    for (uint32_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        for (const auto& c : e.calls) add(g.functions, c.first, {i, c.second});
        for (const auto& s : e.stores) add(g.variables, s.first, {i, s.second});
        e.words.push_back(kExit);
        g.code.push_back({e.name, e.words});
    }
}

// Texts the games show, as string constants 0 to 4.
const std::vector<std::string> kTexts = {"create", "script", "room", "instance", "moment"};
enum { CREATE, SCRIPT, ROOM, INSTANCE, MOMENT };

// A game with code of every kind: an object whose create event shows a text,
// calls the script fwl_say and starts the timeline; the script and the
// creation code of the first room's instance each show a text; the
// timeline's first moment shows one and goes to the next room, whose
// creation code shows one and ends the game. (A headless run ends after a
// room's creation code has run: the first room has none.) Without code
// entries the code fields are left for the caller to fill.
fwpack::Game EveryKindOfCode()
{
    fwpack::Game g;
    g.strings = kTexts;
    fwpack::Object o;
    o.name = "fwl_thing";
    o.events.push_back({});
    g.objects.push_back(o);
    fwpack::Script s;
    s.name = "fwl_say";
    g.scripts.push_back(s);
    fwpack::TimeLine t;
    t.name = "fwl_timeline";
    t.moments.push_back({});
    g.timelines.push_back(t);
    fwpack::Room first;
    first.name = "fwl_first";
    first.instances.push_back({});
    g.rooms.push_back(first);
    fwpack::Room last;
    last.name = "fwl_last";
    g.rooms.push_back(last);
    g.general->roomOrder = {0, 1};
    return g;
}

// The chain of show_debug_message runs through all five code entries; those
// of fwl_say, game_end, room_goto_next and the two variables have one link
// each.
fwpack::Game ByteCodeGame()
{
    fwpack::Game g = EveryKindOfCode();
    AddCode(g, {Entry{"fwl_Object_fwl_thing_Create_0"}
                    .Say(CREATE)
                    .Call("fwl_say")
                    .Store("timeline_index", 0)
                    .Store("timeline_running", 1),
                Entry{"fwl_Script_fwl_say"}.Say(SCRIPT), Entry{"fwl_Room_fwl_last_Create"}.Say(ROOM).Call("game_end"),
                Entry{"fwl_RoomCC_fwl_first_0"}.Say(INSTANCE),
                Entry{"fwl_Timeline_fwl_timeline_0"}.Say(MOMENT).Call("room_goto_next")});
    g.objects[0].events[0].code.index = 0;
    g.scripts[0].code.index = 1;
    g.rooms[1].code.index = 2;
    g.rooms[0].instances[0].code.index = 3;
    g.timelines[0].moments[0].code.index = 4;
    return g;
}

fwpack::Game SourceTextGame()
{
    fwpack::Game g = EveryKindOfCode();
    g.objects[0].events[0].code.source =
        "show_debug_message(\"create\"); fwl_say(); timeline_index = 0; timeline_running = true;";
    g.scripts[0].code.source = "show_debug_message(\"script\");";
    g.rooms[1].code.source = "show_debug_message(\"room\"); game_end();";
    g.rooms[0].instances[0].code.source = "show_debug_message(\"instance\");";
    g.timelines[0].moments[0].code.source = "show_debug_message(\"moment\"); room_goto_next();";
    return g;
}

// What every game of EveryKindOfCode shows, in the order it runs.
const char kShown[] = "create\nscript\ninstance\nmoment\nroom\n";

RunOutcome Play(Folder& folder, const fwpack::Game& g)
{
    return RunGame(folder.dir, folder.Put("game.win", BuildGameBytes(g)), {"-frames", "30"});
}

size_t ChunkAt(const std::vector<uint8_t>& bytes, const char* tag)
{
    size_t body = 0;
    uint32_t length;
    return fwpack::FindChunk(bytes, tag, &body, &length) ? body : 0;
}

TEST(FilesInTheUsualOrder, GamesOfEveryKindOfCodePlay)
{
    struct Case {
        const char* what;
        std::function<fwpack::Game()> make;
    } cases[] = {
        {"byte code", ByteCodeGame},
        {"byte code, FUNC before TMLN, OBJT and ROOM",
         [] {
             fwpack::Game g = ByteCodeGame();
             // The scripts still come before FUNC, which names one.
             g.order = {"GEN8", "OPTN", "SCPT", "CODE", "VARI", "FUNC", "STRG"};
             return g;
         }},
        {"source text, no CODE chunk", SourceTextGame},
        {"source text, an empty CODE chunk",
         [] {
             fwpack::Game g = SourceTextGame();
             g.writeCode = true;
             return g;
         }},
        {"source text, empty CODE, VARI and FUNC chunks",
         [] {
             fwpack::Game g = SourceTextGame();
             g.writeCode = g.writeVariables = g.writeFunctions = true;
             return g;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        fwpack::Game g = c.make();
        std::vector<uint8_t> bytes = BuildGameBytes(g);
        // The file is laid out as the runner's own are, unless the case
        // says otherwise.
        if (g.order.empty()) {
            EXPECT_LT(ChunkAt(bytes, "OBJT"), ChunkAt(bytes, "STRG"));
            if (ChunkAt(bytes, "FUNC")) {
                EXPECT_LT(ChunkAt(bytes, "ROOM"), ChunkAt(bytes, "FUNC"));
            }
        }
        RunOutcome r = Play(folder, g);
        ASSERT_TRUE(r.finished) << r.err;
        EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
        EXPECT_EQ(r.output, kShown) << r.err << r.log;
    }
}

uint32_t WordAt(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

void SetWordAt(std::vector<uint8_t>& b, size_t at, uint32_t value) { std::memcpy(&b[at], &value, 4); }

// The file offset of the first room's entry.
size_t FirstRoom(const std::vector<uint8_t>& b) { return WordAt(b, ChunkAt(b, "ROOM") + 4); }

TEST(FilesInTheUsualOrder, FilesThatCannotPlaySayWhy)
{
    struct Case {
        const char* what;
        std::function<fwpack::Game()> make;
        std::function<void(std::vector<uint8_t>&)> damage;  // after writing, or null
        std::string message;  // after "Cannot load the game <file>:\n", or the whole text when it starts with "!"
    } cases[] = {
        {"a call of a function the runner lacks",
         [] {
             fwpack::Game g = ByteCodeGame();
             for (auto& f : g.functions)
                 if (f.name == "game_end") f.name = "fwl_missing";
             return g;
         },
         nullptr, "!Error on load\nUnable to find function fwl_missing\n"},
        {"a call whose function takes other arguments",
         [] {
             fwpack::Game g = EveryKindOfCode();
             AddCode(g, {Entry{"fwl_Object_fwl_thing_Create_0"}.Say(CREATE),
                         Entry{"fwl_Room_fwl_last_Create"}.Call("string_repeat").Say(ROOM)});
             g.objects[0].events[0].code.index = 0;
             g.rooms[1].code.index = 1;
             return g;
         },
         nullptr,
         "Malformed byte code in fwl_Room_fwl_last_Create: call of string_repeat at 00000000 passes 0 arguments, "
         "it takes 2"},
        {"native code of another executable",
         [] {
             fwpack::Game g = EveryKindOfCode();
             g.nativeCode = true;
             g.objects[0].events[0].code.index = 0;
             g.scripts[0].code.index = 1;
             g.rooms[1].code.index = 2;
             g.rooms[0].instances[0].code.index = 3;
             g.timelines[0].moments[0].code.index = 4;
             return g;
         },
         nullptr,
         "the game's code is native code compiled into another executable (the carried game's executable); this "
         "data file does not hold it: play the game with that executable"},
        // Beside it, source text whose room code names no string: without a
        // CODE chunk the file is damaged, as it always was.
        {"source text, no CODE chunk, a room's code outside the file", SourceTextGame,
         [](std::vector<uint8_t>& b) { SetWordAt(b, FirstRoom(b) + 32, 0x7FFFFFF0); }, "the ROOM chunk is malformed"},
        // With an empty CODE chunk a damage elsewhere keeps its message.
        {"source text, an empty CODE chunk, a path outside the file",
         [] {
             fwpack::Game g = SourceTextGame();
             g.writeCode = true;
             fwpack::Path p;
             p.name = "fwl_path";
             p.points = {{0, 0, 100}, {10, 0, 100}};
             g.paths.push_back(p);
             return g;
         },
         [](std::vector<uint8_t>& b) { SetWordAt(b, ChunkAt(b, "PATH") + 4, (uint32_t)b.size() - 8); },
         "the PATH chunk is malformed: a path entry or its name lies outside the chunk or the data file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        std::vector<uint8_t> bytes = BuildGameBytes(c.make());
        if (c.damage) c.damage(bytes);
        std::string game = folder.Put("game.win", bytes);
        RunOutcome r = RunGame(folder.dir, game, {"-frames", "30"});
        ASSERT_TRUE(r.finished) << r.err;
        EXPECT_EQ(r.exitCode, 1) << r.err << r.log;
        std::string expected = c.message[0] == '!' ? c.message.substr(1) : "Cannot load the game " + game + ":\n" + c.message;
        EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
        EXPECT_EQ(r.log.find("Run_Start"), std::string::npos) << r.log;  // the game never ran
        EXPECT_EQ(r.output, "");
    }
}

} // namespace
