// Byte code of a game's data file may hold words with top byte 0xFF: the
// break handler runs each of them in the built runner. A low half of 0xFFFF
// checks the array index on top of the stack, whatever the rest of the word
// holds; any other low half but 0 does nothing (an operand of the word's
// first type is stepped over).
#include "DataFileWriter.h"
#include "RunnerProcess.h"
#include "script/Code_Bytecode.h"
#include "script/VM_Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace runner_e2e;

const uint32_t kPushI = VM_Word(VM_TopByte[OP_PUSH], VT_INT, 0, 0);
const uint32_t kPopzI = VM_Word(VM_TopByte[OP_POPZ], VT_INT, 0, 0);
const uint32_t kExit = VM_Word(VM_TopByte[OP_EXIT], 0, 0, 0);

// A game whose object's create event runs `words` and then shows the text
// "fwl_text" with show_debug_message; its room's creation code (run after
// the create events) ends the game.
fwpack::Game BreakWordGame(std::vector<uint32_t> words)
{
    const uint32_t at = (uint32_t)(4 * words.size()) + 12; // the call, after push.s (and its operand) and conv.s.v
    words.insert(words.end(), {VM_Word(VM_TopByte[OP_PUSH], VT_STRING, 0, 0), 0,
                               VM_Word(VM_TopByte[OP_CONV], VT_STRING, VT_VAR, 0),
                               VM_Word(VM_TopByte[OP_CALL], VT_INT, 0, 1), 0,
                               VM_Word(VM_TopByte[OP_POPZ], VT_VAR, 0, 0), kExit});
    fwpack::Game g;
    g.strings = {"fwl_text"};
    g.code.push_back({"fwl_Object_fwl_thing_Create_0", std::move(words)});
    g.code.push_back({"fwl_Room_fwl_room_Create",
                      {VM_Word(VM_TopByte[OP_CALL], VT_INT, 0, 0), 0, VM_Word(VM_TopByte[OP_POPZ], VT_VAR, 0, 0), kExit}});
    g.functions = {{"show_debug_message", {{0, at}}, {}}, {"game_end", {{1, 0}}, {}}};
    fwpack::Object o;
    o.name = "fwl_thing";
    fwpack::ObjectEvent create;
    create.code.index = 0;
    o.events.push_back(create);
    g.objects.push_back(o);
    fwpack::Room r;
    r.name = "fwl_room";
    r.code.index = 1;
    r.instances.push_back({});
    g.rooms.push_back(r);
    g.general->roomOrder = {0};
    return g;
}

TEST(ByteCodeBreakWords, TheBreakHandlerRunsEveryWordWithTopByteFF)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        const char* error; // the fatal error's message, or null when the code runs to its end
    } cases[] = {
        {"index checks that pass", {kPushI, 31999, 0xFF0FFFFFu, 0xFF00FFFFu, 1, 2, kPopzI}, nullptr},
        {"words that do nothing", {kPushI, 40000, 0xFF0F0001u, 0xFF0F8000u, 0xFF001234u, 5, 6, kPopzI}, nullptr},
        {"an index check with the rest of the word 0", {kPushI, 32000, 0xFF0FFFFFu, kPopzI},
         "Array index must be < 32000"},
        {"an index check with an operand", {kPushI, (uint32_t)-1, 0xFF00FFFFu, 7, 7, kPopzI},
         "Array index must be +'ve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        RunOutcome r = RunGame(folder.dir, folder.Put("game.win", BuildGameBytes(BreakWordGame(c.words))));
        ASSERT_TRUE(r.finished) << r.err;
        if (!c.error) {
            EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
            EXPECT_EQ(r.output, "fwl_text\n") << r.err << r.log;
            continue;
        }
        // The error is fatal: reported, and the code stops before the message.
        EXPECT_EQ(r.exitCode, VM_ERROR_EXIT_CODE & 0xFF) << r.err << r.log;
        EXPECT_NE(r.output.find(std::string(":\n\n\n") + c.error + "\n"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("fwl_text"), std::string::npos) << r.output;
    }
}

} // namespace
