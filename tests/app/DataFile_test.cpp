// The data-file loader on files made by the writer: the container walk, the
// pre-scan tables, the dispatcher, reference patching, texture pages, the
// general and options chunks, "options.ini", the debug file, and every kind
// of malformed file ending start-up with a message and exit code 1.
#include "DataFileTestSupport.h"

#include "audio/Audio_Main.h"
#include "base/GamePaths.h"
#include "base/IniFile.h"
#include "base/LoadSave.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "runner/data/GameSettings.h"
#include "runner/control/Run_Control.h"
#include "runner/rooms/Run_Globals.h"
#include "runner/data/Option_Main.h"
#include "runner/data/Runner_Gen8.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "script/ExtDLL.h"
#include "script/VM.h"
#include "script/VariableList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>

using namespace dftest;

namespace {

// Instruction words: an instruction whose operand word follows it.
constexpr uint32_t kPopV = 0x41250000;
// Instruction whose operand word the loader replaces with a function id;
// FunctionReferencesBecomeTheFunctionId checks every patched operand against
// Code_Function_Resolve.
constexpr uint32_t kCall = 0xDA020000;
// Used as a marker after patched instructions: the function test puts it with no operand word and
// checks it is still intact, so nothing past the last reference was written.
constexpr uint32_t kExit = 0x9E000000;

// Runs after CatchFailures has emptied the function table. "fw_test_fn" is the name the FUNC
// entries of BaseGame and the function tests refer to, so those references resolve. "fw_nope" and
// "fw_missing" stay unregistered for the failure cases.
void RegisterTestFunctions()
{
    // The tests never assume a numeric id for either name; they read it back through
    // Code_Function_Resolve.
    Code_Function_Register("fw_first", nullptr, 0, 0);
    Code_Function_Register("fw_test_fn", nullptr, 1, 0);
}

// A game with every chunk the loader reads itself.
fwpack::Game BaseGame()
{
    // A default Game already holds a general and an options chunk; the lines below add the rest.
    fwpack::Game g;
    g.general->name = "base";
    g.general->displayName = "Base game";
    g.strings = {"hello"};
    // Byte offsets 0, 8 and 16 hold the pop, the call and the exit; their operand words sit at 4,
    // 12 and 20. The pop's operand has top bits set and zero low bits, and the load ors the
    // variable's slot into it.
    g.code.push_back({"fwl_Script_base", {kPopV, 0xA0000000, kCall, 0, kExit, 0}});
    // The reference's second member is the byte offset of the instruction, 0 here, so the pop's
    // operand at offset 4 is patched.
    g.variables.push_back({"fw_var", {{0, 0}}, {}});
    // Offset 8 is the call, so its operand at offset 12 becomes the function id.
    g.functions.push_back({"fw_test_fn", {{0, 8}}, {}});
    g.texturePages.push_back({});
    // One texture whose image bytes begin with the PNG signature bytes.
    g.textures.push_back({0, {0x89, 'P', 'N', 'G'}});
    return g;
}

// Offset of the tag's chunk body within the built bytes; a missing chunk fails the test and yields
// 0. The chunk's length is read but not returned; the mutations reach the length word as body
// minus 4.
size_t Body(const std::vector<uint8_t>& b, const char* tag)
{
    size_t body = 0;
    uint32_t length = 0;
    EXPECT_TRUE(fwpack::FindChunk(b, tag, &body, &length)) << tag;
    return body;
}

// Native byte order through memcpy, so the offset needs no alignment.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return ReadU32(&b[at]); }
// The FORM header is 8 bytes (tag and length), so a 1000-byte file gets the length 992; needed
// after appending bytes, or the FORM check would fail first.
void FixFormLength(std::vector<uint8_t>& b) { Put32(b, 4, (uint32_t)(b.size() - 8)); }

// File offset of code entry i's byte code in the loaded copy.
size_t CodeStart(int i) { return (size_t)g_DataFile.codeOffsets[i] + 8; }
// Reads the loader's own copy, where patching happens; the vector a test built is never changed by
// a load.
uint32_t LoadedWord(size_t at) { return ReadU32(g_DataFile.data + at); }

// The console member is built with the fixture, before SetUp, so it captures every line
// CatchFailures and the load print, and puts the previous console back when the test ends.
class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each case starts from a fresh loader, whatever ran before.
        CatchFailures();
        // Must follow CatchFailures, which empties the function table.
        RegisterTestFunctions();
    }
    CaptureConsole console;
};

// ---- a good file -------------------------------------------------------------------------------

TEST_F(DataFileTest, GoodFileLoadsWithEveryTable)
{
    std::vector<uint8_t> bytes = Build(BaseGame());
    // Streaming the failure message makes a refused load show the loader's own reason.
    ASSERT_TRUE(LoadBytes(bytes)) << g_LastFailure;
    EXPECT_TRUE(g_LastFailure.empty());
    EXPECT_FALSE(Main_IsEnding());
    EXPECT_EQ(g_DataFile.codeCount, 1);
    EXPECT_TRUE(g_DataFile.byteCodePresent);
    ASSERT_GE(g_DataFile.stringCount, 1);
    EXPECT_STREQ(g_DataFile.strings[0], "hello");
    // The VARI chunk is 12 bytes (one entry, as its "Process Chunk" line shows), and 12 bytes are
    // 3 words.
    EXPECT_EQ(g_DataFile.variWords, 3u);
    EXPECT_EQ(g_DataFile.textureCount, 1);
    EXPECT_STREQ(g_Gen8.gameName, "base");
    EXPECT_STREQ(g_Gen8.displayName, "Base game");
    // The level comes from the general chunk's tag: GEN8 gives 800, the older tags 700.
    EXPECT_EQ(g_DataFormatLevel, 800);
    // The pre-scan's and the dispatcher's lines, in order.
    const char* lines[] = {"Get Header Information\n", "InitFWLFunctions\n", "Code_Load()\n", "VARI_Load()\n",
                           "ID_STRG\n", "LoadGameData()\n", "initialise everything!\n", "Process Chunk: GEN8   132\n",
                           "Process Chunk: OPTN   ", "Process Chunk: TPAG   ", "Process Chunk: CODE   ",
                           "Process Chunk: VARI   12\n", "Process Chunk: FUNC   12\n", "Process Chunk: STRG   ",
                           "Process Chunk: TXTR   "};
    // Each line is searched from just past the previous match, so the lines must appear in this
    // order. The entries ending in spaces leave out the chunk length, which varies with the built
    // file.
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = console.text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << console.text;
        at = found + 1;
    }
}

// ---- unknown tags ------------------------------------------------------------------------------

TEST_F(DataFileTest, UnknownTagIsSkippedWhenEmptyAndFailsTheLoadOtherwise)
{
    // An empty unknown chunk is skipped; a 4-byte one refuses the load.
    struct Case {
        size_t length;
        bool loads;
    } cases[] = {{0, true}, {4, false}};
    // The loading case runs first, so g_LastFailure is still empty when the refusing case runs;
    // the seam keeps only the first message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        fwpack::Game g;  // GEN8 and OPTN
        // Body of c.length bytes, each 7.
        g.raw.push_back({"ZZZZ", std::vector<uint8_t>(c.length, 7)});
        console.text.clear();
        // The console and the loader state outlive each iteration, so each case clears both
        // itself.
        Runner_FreeGameData();
        EXPECT_EQ(LoadBytes(Build(g)), c.loads);
        // A refusal names the chunk where the player sees it.
        EXPECT_EQ(g_LastFailure.find("holds a chunk this runner does not know: ZZZZ") != std::string::npos, !c.loads)
            << g_LastFailure;
        // Both cases are dispatched and logged with their length before the tag is judged.
        EXPECT_TRUE(console.Has("Process Chunk: ZZZZ   " + std::to_string(c.length) + "\n"));
        // 'ZZZZ' read as a little-endian signed word.
        EXPECT_EQ(console.Has("unknown Chunk ZZZZ:1515870810\n"), !c.loads) << console.text;
    }
}

TEST_F(DataFileTest, ChunksThatNeedNoReaderAreNotUnknown)
{
    fwpack::Game g;
    // The same 4-byte bodies that make ZZZZ fail the load are accepted under these tags.
    for (const char* tag : {"DAFL", "HELP", "STAT"}) g.raw.push_back({tag, {1, 2, 3, 4}});
    EXPECT_TRUE(LoadBytes(Build(g)));
    EXPECT_FALSE(console.Has("unknown Chunk"));
}

// ---- reference patching -----------------------------------------------------------------------

TEST_F(DataFileTest, ThreeVariableReferencesArePatchedAlongTheirChainKeepingTopBits)
{
    fwpack::Game g;
    // Four pops at offsets 0, 8, 16 and 24, each operand with different top bits and zero low
    // bits.
    g.code.push_back({"c", {kPopV, 0xA0000000, kPopV, 0x20000000, kPopV, 0xE0000000, kPopV, 0x40000000}});
    // Out of order, so the chain runs backwards once.
    g.variables.push_back({"fw_chain", {{0, 16}, {0, 0}, {0, 8}}, {}});
    std::vector<uint8_t> bytes = Build(g);
    // Let the last reference's distance point at the fourth instruction: a
    // loader that followed one reference too many would patch it.
    size_t code = Body(bytes, "CODE") + 4 + 4 + 8;
    // Keeps the operand's top bits 0x20000000 and puts 16 in its low bits; 8 plus 16 is offset 24,
    // the fourth pop.
    Put32(bytes, code + 8 + 4, 0x20000000 | 16);
    ASSERT_TRUE(LoadBytes(bytes)) << g_LastFailure;
    uint32_t slot = (uint32_t)Code_Variable_Id("fw_chain");
    size_t at = CodeStart(0);
    // Each patched operand is its own top bits ored with the slot, so the three references need
    // not share top bits.
    EXPECT_EQ(LoadedWord(at + 4), 0xA0000000 | slot);
    EXPECT_EQ(LoadedWord(at + 12), 0x20000000 | slot);
    EXPECT_EQ(LoadedWord(at + 20), 0xE0000000 | slot);
    // Unchanged: the loader stops after the three references the entry counts, whatever distance
    // the last one holds.
    EXPECT_EQ(LoadedWord(at + 28), 0x40000000u);
    // The instruction words themselves are untouched.
    EXPECT_EQ(LoadedWord(at), kPopV);
}

TEST_F(DataFileTest, FunctionReferencesBecomeTheFunctionId)
{
    fwpack::Game g;
    // Three calls at offsets 0, 8 and 16, then an exit at 24 with no operand.
    g.code.push_back({"c", {kCall, 0, kCall, 0, kCall, 0, kExit}});
    // The references are listed out of order, as in the variable test.
    g.functions.push_back({"fw_test_fn", {{0, 16}, {0, 0}, {0, 8}}, {}});
    ASSERT_TRUE(LoadBytes(Build(g))) << g_LastFailure;
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Resolve("fw_test_fn", &id));
    // Operand k sits at 8k + 4: 4, 12 and 20.
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(LoadedWord(CodeStart(0) + 8 * k + 4), (uint32_t)id);
    EXPECT_EQ(LoadedWord(CodeStart(0) + 24), kExit);
}

TEST_F(DataFileTest, UnknownFunctionEndsWithItsMessageOrGoesOnWithAReturnGame)
{
    // Two launches: a plain one, and one with the return flag set, which lets the load go on after
    // the error.
    for (bool withReturn : {false, true}) {
        SCOPED_TRACE(withReturn);
        g_LastFailure.clear();
        // The first iteration's refusal leaves the process ending and the data failed; freeing and
        // clearing the message lets the second case start without either.
        Runner_FreeGameData();
        g_LaunchedWithReturn = withReturn;
        fwpack::Game g;
        g.code.push_back({"c", {kCall, 0, kCall, 0}});
        g.functions.push_back({"fw_nope", {{0, 0}, {0, 8}}, {}});
        bool loaded = LoadBytes(Build(g));
        if (!withReturn) {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(g_LastFailure, "Error on load\nUnable to find function fw_nope\n");
            EXPECT_TRUE(Main_IsEnding());
            EXPECT_EQ(g_ExitCode, 1);
        } else {
            // The game end is asked for and both references get -1.
            EXPECT_TRUE(loaded);
            EXPECT_TRUE(console.Has("Unable to find function fw_nope"));
            // -1 is written as 0xFFFFFFFF into each operand of the unresolved name.
            EXPECT_EQ(LoadedWord(CodeStart(0) + 4), 0xFFFFFFFFu);
            EXPECT_EQ(LoadedWord(CodeStart(0) + 12), 0xFFFFFFFFu);
        }
    }
    // CatchFailures also resets the flag at the next SetUp; this clears it at once for the rest of
    // this test.
    g_LaunchedWithReturn = 0;
}

// ---- private copies and restarts -------------------------------------------------------------

TEST_F(DataFileTest, EmbeddedDataIsPatchedInACopyAndARestartPatchesAFreshOne)
{
    fwpack::Game g = BaseGame();
    // Kept apart from the bytes the link record points at, to prove the loads never write into
    // them.
    const std::vector<uint8_t> pristine = Build(g);
    std::vector<uint8_t> embedded = pristine;
    g_TestLink = SGameLinkRecord{};
    // CatchFailures made FillTestLink the loader's link fill, and it copies g_TestLink, so the
    // loader sees this embedded data.
    g_TestLink.data = embedded.data();
    g_TestLink.dataSize = (uint32_t)embedded.size();

    uint32_t firstRun[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Loads from the link record; the check below shows it works on its own copy rather than
        // on the embedded bytes.
        RunnerLoadGame();
        ASSERT_NE(g_DataFile.data, embedded.data());
        // The pre-scan and dispatch are done by hand, as LoadBytes does after handing over the
        // bytes.
        Runner_PreScan(g_DataFile.data, g_DataFile.size);
        ASSERT_TRUE(LoadGameData()) << g_LastFailure;
        uint32_t words[2] = {LoadedWord(CodeStart(0) + 4), LoadedWord(CodeStart(0) + 12)};
        // Scanning and dispatching the same copy again changes nothing.
        Runner_PreScan(g_DataFile.data, g_DataFile.size);
        ASSERT_TRUE(LoadGameData());
        EXPECT_EQ(LoadedWord(CodeStart(0) + 4), words[0]);
        EXPECT_EQ(LoadedWord(CodeStart(0) + 12), words[1]);
        if (run == 0) std::memcpy(firstRun, words, sizeof words);
        else EXPECT_EQ(0, std::memcmp(firstRun, words, sizeof words));
        EXPECT_EQ(embedded, pristine);
        // Freed at the end of each run, so the next run's load makes a new copy.
        Runner_FreeGameData();
    }
    // The first run's pop operand: its top bits ored with fw_var's slot.
    EXPECT_EQ(firstRun[0], 0xA0000000u | (uint32_t)Code_Variable_Id("fw_var"));
}

TEST_F(DataFileTest, EmptyCodeChunkKeepsTheLinkRecordsScriptCount)
{
    struct Case {
        const char* what;
        bool countZero;
    } cases[] = {{"CODE with count 0", true}, {"CODE of length 0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fwpack::Game g;
        if (c.countZero) g.writeCode = true;
        else g.raw.push_back({"CODE", {}});
        std::vector<uint8_t> embedded = Build(g);
        g_TestLink = SGameLinkRecord{};
        g_TestLink.data = embedded.data();
        g_TestLink.dataSize = (uint32_t)embedded.size();
        // With no byte code in the file, the script count of 5 from the link record is kept.
        g_TestLink.scriptCount = 5;
        RunnerLoadGame();
        Runner_PreScan(g_DataFile.data, g_DataFile.size);
        EXPECT_TRUE(LoadGameData());
        EXPECT_EQ(g_DataFile.codeCount, 5);
        EXPECT_FALSE(g_DataFile.byteCodePresent);
        Runner_FreeGameData();
    }
}

TEST_F(DataFileTest, LinkRecordNamesAreResolvedAndItsGlobalsMade)
{
    std::vector<uint8_t> embedded = Build(fwpack::Game{});
    // The slot starts at -5 so the check below sees it replaced by the variable's id.
    SGameVariableRef var = {"fw_linked", -5};
    // The link record's lists end with a null pointer.
    SGameVariableRef* vars[] = {&var, nullptr};
    // fw_test_fn is registered and resolves; fw_missing is not, so its index becomes -1, and the
    // load still succeeds with no failure reported.
    SGameBuiltinRef known = {"fw_test_fn", -5}, unknown = {"fw_missing", 7};
    SGameBuiltinRef* funcs[] = {&known, &unknown, nullptr};
    g_TestLink = SGameLinkRecord{};
    g_TestLink.data = embedded.data();
    g_TestLink.dataSize = (uint32_t)embedded.size();
    // A global value count of 3, after which the loader has made the compiled globals.
    g_TestLink.globalValueCount = 3;
    g_TestLink.variableRefs = vars;
    g_TestLink.builtinRefs = funcs;
    RunnerLoadGame();
    Runner_PreScan(g_DataFile.data, g_DataFile.size);
    ASSERT_TRUE(LoadGameData());
    EXPECT_EQ(var.slot, Code_Variable_Id("fw_linked"));
    int32_t id;
    ASSERT_TRUE(Code_Function_Resolve("fw_test_fn", &id));
    EXPECT_EQ(known.index, id);
    EXPECT_EQ(unknown.index, -1);
    EXPECT_NE(g_CompiledGlobals, nullptr);
    EXPECT_TRUE(g_LastFailure.empty());
    Runner_FreeGameData();
}

// ---- texture pages ----------------------------------------------------------------------------

TEST_F(DataFileTest, TexturePageIndexesAreReplacedByTextureIdsOrLoggedWhenOutOfRange)
{
    fwpack::Game g;
    // With three textures, indexes 0 and 2 are in range, while 3 and -1 are not and each log one
    // "what!!!!".
    for (int16_t index : {0, 2, 3, -1}) {
        fwpack::TexturePage p;
        p.texture = index;
        g.texturePages.push_back(p);
    }
    for (int i = 0; i < 3; ++i) g.textures.push_back({(uint32_t)i, {1, 2, 3, 4}});
    ASSERT_TRUE(LoadBytes(Build(g))) << g_LastFailure;
    EXPECT_EQ(console.Count("what!!!!\n"), 2u);
    // Page entry i's file offset is read from the TPAG list after its count word; the page's
    // texture index is the 16-bit value 20 bytes into that entry.
    auto index = [&](int i) {
        uint32_t entry = ReadU32(g_DataFile.data + g_DataFile.tpagBody + 4 + 4 * i);
        int16_t v;
        std::memcpy(&v, g_DataFile.data + entry + 20, 2);
        return v;
    };
    // In range: the low 16 bits of the texture's id (here the id the
    // texture layer gave, whatever it is); out of range: kept.
    EXPECT_EQ(index(0), (int16_t)(g_DataFile.textureIds[0] & 0xFFFF));
    EXPECT_EQ(index(1), (int16_t)(g_DataFile.textureIds[2] & 0xFFFF));
    EXPECT_EQ(index(2), 3);
    EXPECT_EQ(index(3), -1);
}

// ---- the general chunk ------------------------------------------------------------------------

TEST_F(DataFileTest, EveryVersionReadsTheRoomOrderAndItsFieldsAtTheirOffsets)
{
    struct Case {
        int32_t version;
        uint32_t orderOffset;
        bool displayName;  // read from the file (else the built-in default)
    } cases[] = {
        {0, 36, false},   {5, 36, false},   {7, 36, false},   {8, 100, false},  {9, 100, false},
        {10, 104, true},  {11, 112, true},  {12, 120, true},  {13, 124, true},  {14, 128, true},
        {15, 100, false}, {200, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Runner_FreeGameData();
        // The general-chunk values persist across loads, so they are freed too.
        GEN8_Free();
        fwpack::Game g;
        g.general->version = c.version;
        g.general->roomOrder = {7, 8, 9};
        // Rooms up to index 9, which the room order 7, 8, 9 refers to.
        g.rooms.resize(10);
        g.general->displayName = "Shown";
        g.general->width = 800;
        g.general->height = 600;
        g.general->usageFlags = 4;
        g.general->steamAppId = 480;
        std::vector<uint8_t> bytes = Build(g);
        ASSERT_TRUE(LoadBytes(bytes)) << g_LastFailure;
        size_t body = Body(bytes, "GEN8");
        EXPECT_EQ(GEN8_RoomOrderOffset(c.version), c.orderOffset);
        EXPECT_EQ(g_Gen8.version, c.version);
        EXPECT_EQ(g_Gen8.roomOrderCount, 3u);
        // The count word sits at the offset and the entries follow it: for version 10 the first
        // room is read at body + 108.
        EXPECT_EQ(g_Gen8.roomOrderAt, body + c.orderOffset + 4);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(LoadedWord(g_Gen8.roomOrderAt + 4 * k), 7 + k);
        // Versions without a display name keep the built-in default.
        EXPECT_STREQ(g_Gen8.displayName, c.displayName ? "Shown" : "Made with Fablewick: Morlan");
        EXPECT_EQ(g_Gen8.width, c.version >= 8 ? 800 : 0);
        EXPECT_EQ(g_Gen8.height, c.version >= 8 ? 600 : 0);
        if (c.version < 12) {
            // Below version 12 the usage flags are all ones.
            EXPECT_EQ(g_Gen8.usageFlags, ~(uint64_t)0);
        }
        // Versions 15 and above are not checked for these two fields.
        if (c.version >= 12 && c.version <= 14) {
            EXPECT_EQ(g_Gen8.usageFlags, 4u);
        }
        if (c.version >= 13 && c.version <= 14) {
            EXPECT_EQ(g_Gen8.steamAppId, 480u);
        }
    }
}

TEST_F(DataFileTest, GeneralChunkSettingsReachTheirReaders)
{
    fwpack::Game g;
    g.general->project = "fwproj";
    g.general->config = "Release";
    g.general->gameId = 4242;
    g.general->infoFlags = 0x1000 | 0x2000;
    g.general->debugFlag = 1;
    ASSERT_TRUE(LoadBytes(Build(g)));
    EXPECT_STREQ(g_GameProjectName, "fwproj");
    EXPECT_STREQ(g_Gen8.configName, "Release");
    EXPECT_EQ(g_Gen8.gameId, 4242);
    EXPECT_EQ(g_Gen8.debugFlag, 1u);
    EXPECT_TRUE(g_GameHeaderLoaded);
    EXPECT_EQ(g_GameInfoFlags, 0x3000u);
    // With info flags 0x3000 the loader disables external calls.
    EXPECT_TRUE(g_ExternalCallsDisabled);
    // The save area is named after the project, under the roaming folder
    // that flag 0x2000 asks for.
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    // The environment is set before the prefix is made, so the expected path is built from these
    // folders.
    GamePaths_SetSavePrefix(nullptr);
    EXPECT_STREQ(GamePaths_SavePrefix(), "/xdg/config/fwproj/");
    GamePaths_SetSavePrefix(nullptr);
}

TEST_F(DataFileTest, OlderGeneralTagsSetTheDataFormatLevel)
{
    for (const char* tag : {"GEN7", "GENL", "GEN8"}) {
        SCOPED_TRACE(tag);
        Runner_FreeGameData();
        std::vector<uint8_t> bytes = Build(fwpack::Game{});
        // Byte 8 follows the 8-byte FORM header, so this renames the first chunk's tag, the
        // general chunk in this built file.
        std::memcpy(&bytes[8], tag, 4);
        ASSERT_TRUE(LoadBytes(bytes));
        EXPECT_EQ(g_DataFormatLevel, std::strcmp(tag, "GEN8") == 0 ? 800 : 700);
    }
}

// ---- the options chunk ------------------------------------------------------------------------

TEST_F(DataFileTest, OptionFlagsAndConstants)
{
    struct Case {
        const char* what;
        std::function<void(fwpack::Game&)> edit;
        bool inAWindow;
        // The loader works on flags already held, so each case sets them before its load.
        uint64_t preset;  // flags held before the load
        // Only the bits in the mask are compared with the expected value.
        uint64_t mask;
        uint64_t expected;
    } cases[] = {
        {"full screen", [](fwpack::Game& g) { g.options->flags |= 0x1; }, false, 0, 0x1, 0x1},
        {"full screen with -inawindow", [](fwpack::Game& g) { g.options->flags |= 0x1; }, true, 0, 0x1, 0},
        {"form version 3 reads nothing",
         [](fwpack::Game& g) {
             // With form version 3 the written 0x8000 is not read, while 0x10 is set in the result
             // anyway.
             g.options->formVersion = 3;
             g.options->flags = 0x8000;
         },
         false, 0, 0x8000 | 0x10, 0x10},
        {"new form keeps its own bits", [](fwpack::Game& g) { g.options->flags |= 0x1000000; }, false, 0,
         0x1000000, 0x1000000},
        {"old form clears the new-form bits",
         [](fwpack::Game& g) {
             // Old form: the preset 0x3000000 is cleared and the written 0x8000 and 0x200000 come
             // through.
             g.options->newForm = false;
             g.options->flags |= 0x8000 | 0x200000;
         },
         false, 0x3000000, 0x3000000 | 0x8000 | 0x200000, 0x8000 | 0x200000},
        {"bit 0x800000 ignored below version 5",
         [](fwpack::Game& g) {
             g.general->version = 4;
             g.options->flags |= 0x800000;
         },
         false, 0, 0x800000, 0},
        {"bit 0x800000 read from version 5",
         [](fwpack::Game& g) {
             g.general->version = 5;
             g.options->flags |= 0x800000;
         },
         false, 0, 0x800000, 0x800000},
        {"old form bit 0x800000 from version 5",
         [](fwpack::Game& g) {
             g.general->version = 5;
             g.options->newForm = false;
             g.options->flags |= 0x800000 | 0x4;
         },
         false, 0, 0x800000 | 0x4, 0x800000 | 0x4},
        {"bit 0x80000 is not read", [](fwpack::Game& g) { g.options->flags |= 0x80000; }, false, 0, 0x80000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Runner_FreeGameData();
        // -inawindow clears the full-screen bit read from the file.
        g_InAWindow = c.inAWindow;
        g_Options.flags = c.preset;
        fwpack::Game g;
        c.edit(g);
        ASSERT_TRUE(LoadBytes(Build(g))) << g_LastFailure;
        EXPECT_EQ(g_Options.flags & c.mask, c.expected);
    }
    // Reset so later tests are not windowed launches.
    g_InAWindow = false;
}

TEST_F(DataFileTest, OptionConstantsGiveTheVersionAndMayLackNameOrValue)
{
    for (bool newForm : {true, false}) {
        SCOPED_TRACE(newForm);
        Runner_FreeGameData();
        fwpack::Game g;
        // Both option forms hand the constants over alike.
        g.options->newForm = newForm;
        g.options->flags |= 0x400000;
        // Four constants, one nameless and one with no value; both are still counted and kept as
        // null.
        g.options->constants = {{"VersionMajor", "3"}, {std::nullopt, "lonely"}, {"VersionMinor", "12"},
                                {"NoValue", std::nullopt}};
        ASSERT_TRUE(LoadBytes(Build(g))) << g_LastFailure;
        // The values of VersionMajor and VersionMinor are turned into the version numbers.
        EXPECT_EQ(g_Options.versionMajor, 3);
        EXPECT_EQ(g_Options.versionMinor, 12);
        ASSERT_EQ(g_Options.constantCount, 4);
        EXPECT_EQ(g_Options.constantNames[1], nullptr);
        EXPECT_STREQ(g_Options.constantValues[1], "lonely");
        EXPECT_STREQ(g_Options.constantNames[3], "NoValue");
        EXPECT_EQ(g_Options.constantValues[3], nullptr);
        // Set here with 0x400000 among the written flags.
        EXPECT_TRUE(g_VariableUnsetIsError);
    }
}

// The window's switches follow the option flags of every load: show the
// cursor (0x10) and Alt+Enter (0x200).
TEST_F(DataFileTest, OptionFlagsSetTheWindowsCursorAndAltEnterSwitches)
{
    for (uint64_t flags : {0x10ull | 0x200ull, 0x10ull, 0x200ull, 0ull}) {
        SCOPED_TRACE(flags);
        Runner_FreeGameData();
        fwpack::Game g;
        // The writer's default flags may hold either bit, so both are cleared before the case's
        // bits are put in.
        g.options->flags = (g.options->flags & ~0x210ull) | flags;
        ASSERT_TRUE(LoadBytes(Build(g))) << g_LastFailure;
        EXPECT_EQ(g_OptionShowCursor, (flags & 0x10) ? 1 : 0);
        EXPECT_EQ(g_OptionAltEnter, (flags & 0x200) ? 1 : 0);
    }
}

TEST_F(DataFileTest, AudioEngineFlagChoosesTheSoundReaders)
{
    for (bool newAudio : {false, true}) {
        SCOPED_TRACE(newAudio);
        // Each case in a fresh process would be cleaner; the readers' log
        // lines appear once per name, so each case checks its own names.
        fwpack::Game g;
        // Flag 0x4 picks the newer sound readers: each case's own log lines show which readers
        // ran.
        if (newAudio) g.options->flags |= 0x4;
        // Each sound tag is given a 4-byte body of zeros.
        for (const char* tag : {"SOND", "AGRP", "AUDO"}) g.raw.push_back({tag, {0, 0, 0, 0}});
        Runner_FreeGameData();
        console.text.clear();
        ASSERT_TRUE(LoadBytes(Build(g)));
        // The loaded options hand the choice to the audio engine, which Audio_Init reads.
        EXPECT_EQ(Audio_SystemSelected(), newAudio);
        if (newAudio) {
            EXPECT_TRUE(console.Has("Audio_Load()\n"));
            EXPECT_TRUE(console.Has("AudioGroup_Load()\n"));
            EXPECT_TRUE(console.Has("Audio_WAVs()\n"));
        } else {
            EXPECT_TRUE(console.Has("Sound_Init()\n"));
            EXPECT_TRUE(console.Has("Wave_Init()\n"));
            EXPECT_FALSE(console.Has("AudioGroup_Load"));
        }
    }
}

// ---- options.ini -----------------------------------------------------------------------------

TEST_F(DataFileTest, IniOptionsSetOrientationsTraceAndDebug)
{
    struct Case {
        const char* text;
        bool traceBefore;
        bool landscape, landscapeFlipped, portrait, portraitFlipped;
        bool trace;
        // The debug-overlay flags the ini leaves: Debug=1 gives 2.
        uint32_t overlay;
    } cases[] = {
        {"", false, true, true, true, true, false, 0},
        {"[DEFAULT]\nOrientPortrait=0\n", false, true, true, false, true, false, 0},
        {"[DEFAULT]\nOrientLandscape=0\nOrientLandscapeFlipped=2\nOrientPortraitFlipped=0\n", false, false, true,
         true, false, false, 0},
        {"[OTHER]\nOrientPortrait=0\n", false, true, true, true, true, false, 0},
        {"[DEFAULT]\nTrace=0\n", true, true, true, true, true, false, 0},
        {"[DEFAULT]\nTrace=1\n", false, true, true, true, true, true, 0},
        {"[DEFAULT]\n", true, true, true, true, true, true, 0},
        {"[DEFAULT]\nDebug=1\n", false, true, true, true, true, false, 2},
        {"[DEFAULT]\nDebug=0\n", false, true, true, true, true, false, 0},
    };
    // The orientations read are handed on to the built-ins through the
    // loader's table, in its argument order.
    static std::string told;
    // The hook's order is landscape, portrait, landscapeFlipped, portraitFlipped, not the order of
    // the Case fields, and the check below joins the values in the hook's order.
    g_LoaderHost.allowedOrientations = [](bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped) {
        told = std::to_string(landscape) + std::to_string(portrait) + std::to_string(landscapeFlipped) +
               std::to_string(portraitFlipped);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Set before each read, so the cases show whether the ini keeps or replaces it.
        g_TraceCalls = c.traceBefore;
        g_DebugOverlayFlags = 0;
        told.clear();
        CIniFile ini;
        ini.OpenText(c.text);
        Runner_ReadIniOptions(&ini);
        EXPECT_EQ(g_OrientLandscape, c.landscape);
        EXPECT_EQ(g_OrientLandscapeFlipped, c.landscapeFlipped);
        EXPECT_EQ(g_OrientPortrait, c.portrait);
        EXPECT_EQ(g_OrientPortraitFlipped, c.portraitFlipped);
        EXPECT_EQ(told, std::to_string(c.landscape) + std::to_string(c.portrait) + std::to_string(c.landscapeFlipped) +
                            std::to_string(c.portraitFlipped));
        EXPECT_EQ(g_TraceCalls, c.trace);
        EXPECT_EQ(g_DebugOverlayFlags, c.overlay);
    }
    // The hook writes a function-local static; clearing the table keeps later tests from calling
    // it.
    g_LoaderHost = {};
}

// A folder with a data file (and whatever else a test puts beside it).
class GameFolder {
public:
    GameFolder()
    {
        char name[] = "/tmp/fw_datafile_XXXXXX";
        // mkdtemp fills the six X's and creates the folder; dir takes the resulting path.
        dir = mkdtemp(name);
    }
    // Removes the folder and every file a test put in it.
    ~GameFolder() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string Put(const std::string& file, const std::vector<uint8_t>& bytes)
    {
        // Returns the full path, which tests hand to the loader as the game file.
        std::string path = dir + "/" + file;
        std::string error;
        EXPECT_TRUE(fwpack::WriteFile(path, bytes, &error)) << error;
        return path;
    }
    std::string Put(const std::string& file, const std::string& text)
    {
        return Put(file, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string dir;
};

TEST_F(DataFileTest, OptionsIniBesideTheGameIsReadWhileLoading)
{
    GameFolder folder;
    std::string game = folder.Put("game.win", Build(fwpack::Game{}));
    folder.Put("options.ini", std::string("[DEFAULT]\nTrace=0\nOrientPortrait=0\n"));
    // The ini's Trace=0 replaces the command line's trace setting.
    g_TraceCalls = true;  // as -trace on the command line
    g_GameFileName = MemStrDup(game.c_str());
    RunnerLoadGame();
    // The ini is looked for in the game file's own folder.
    EXPECT_TRUE(console.Has("Checking if INIFile " + folder.dir + "/options.ini Exists\n")) << console.text;
    EXPECT_FALSE(console.Has("!!!!No INI File"));
    EXPECT_FALSE(g_TraceCalls);
    EXPECT_FALSE(g_OrientPortrait);
    EXPECT_TRUE(g_OrientLandscape);
    // The load logs the game's full path and its size in bytes, then the container it found.
    EXPECT_TRUE(console.Has("Loaded File " + game + "(" + std::to_string(g_DataFile.size) + ")\nIFF wad found\n"));
}

// ---- the debug-information file ------------------------------------------------------------

std::vector<uint8_t> DebugFile(bool breakLines, bool wrongLength)
{
    // DBGI: one entry -> 2 words; SCPT: one entry -> word -> text.
    std::vector<uint8_t> b(8, 0);
    // Appends a word in native byte order.
    auto u32 = [&](uint32_t v) { b.insert(b.end(), (uint8_t*)&v, (uint8_t*)&v + 4); };
    // The tag; the length word at offset 4 is filled in last, once the size is known.
    std::memcpy(&b[0], "ZDBG", 4);
    b.insert(b.end(), {'D', 'B', 'G', 'I'});
    // Each chunk has a length of 8: a count of 1 and one offset word.
    u32(8);
    u32(1);
    // When breakLines is set, this offset points far past the end of the file and is not patched
    // below.
    u32(breakLines ? 0xFFFFFF00u : 0);  // patched below
    size_t linesAt = b.size() - 4;
    b.insert(b.end(), {'S', 'C', 'P', 'T'});
    u32(8);
    u32(1);
    u32(0);
    size_t scptAt = b.size() - 4;
    size_t lines = b.size();
    // The line table: a word count of 2, then the words 11 and 22.
    u32(2);
    u32(11);
    u32(22);
    size_t word = b.size();
    // The source list's word, later set to the text's offset.
    u32(0);
    size_t text = b.size();
    for (char c : std::string("x = 1;")) b.push_back((uint8_t)c);
    // The text's terminating zero, then two more zero bytes.
    b.push_back(0);
    b.push_back(0);
    b.push_back(0);
    if (!breakLines) Put32(b, linesAt, (uint32_t)lines);
    Put32(b, scptAt, (uint32_t)word);
    Put32(b, word, (uint32_t)text);
    // The length excludes the 8-byte header; wrongLength claims one byte more than the file holds.
    Put32(b, 4, (uint32_t)(b.size() - 8 + (wrongLength ? 1 : 0)));
    return b;
}

TEST_F(DataFileTest, DebugFileTablesAreKeptWhenTheyLieInsideTheFile)
{
    struct Case {
        const char* what;
        bool breakLines, wrongLength;
    } cases[] = {{"good", false, false}, {"line table outside", true, false}, {"length word wrong", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = DebugFile(c.breakLines, c.wrongLength);
        uint8_t* bytes = (uint8_t*)MemoryManager_Alloc(b.size());
        std::memcpy(bytes, b.data(), b.size());
        // Each case returns true, even the wrong-length one, which keeps no tables at all.
        EXPECT_TRUE(Runner_LoadDebugFile(bytes, b.size()));
        if (c.wrongLength) {
            EXPECT_EQ(g_DataFile.debugLineCount, 0);
            EXPECT_EQ(g_DataFile.debugSourceCount, 0);
            continue;
        }
        ASSERT_EQ(g_DataFile.debugLineCount, 1);
        if (c.breakLines) {
            // A line table outside the file leaves its entry null while the source text is still
            // kept.
            EXPECT_EQ(g_DataFile.debugLines[0], nullptr);
        } else {
            ASSERT_NE(g_DataFile.debugLines[0], nullptr);
            EXPECT_EQ(g_DataFile.debugLineWords[0], 2);
            // The second word of the line table, after the count, is 22.
            EXPECT_EQ(ReadU32(g_DataFile.debugLines[0] + 4), 22u);
        }
        ASSERT_EQ(g_DataFile.debugSourceCount, 1);
        EXPECT_STREQ(g_DataFile.debugSources[0], "x = 1;");
    }
}

TEST_F(DataFileTest, DebugFileBesideTheGameIsRead)
{
    GameFolder folder;
    std::string game = folder.Put("game.win", Build(fwpack::Game{}));
    // Named after the game file with the debug extension, in the same folder.
    folder.Put("game.zzdebug", DebugFile(false, false));
    g_GameFileName = MemStrDup(game.c_str());
    RunnerLoadGame();
    EXPECT_TRUE(console.Has("Process Chunk: DBGI   8\n"));
    ASSERT_EQ(g_DataFile.debugSourceCount, 1);
    EXPECT_STREQ(g_DataFile.debugSources[0], "x = 1;");
}

// A run's teardown forgets its game's folder: the game a restart loads next
// from another folder (zzg_player_run's) finds itself and the files beside
// it there, not in the first game's folder.
TEST_F(DataFileTest, AGameLoadedAfterTheRunsTeardownUsesItsOwnFolder)
{
    GameFolder first, second;
    const std::string one = first.Put("game.win", Build(fwpack::Game{}));
    g_GameFileName = MemStrDup(one.c_str());
    RunnerLoadGame();
    // The loader takes the game file's folder, with a trailing slash, as the working directory.
    ASSERT_STREQ(LoadSave_GetWorkingDirectory(), (first.dir + "/").c_str());
    // The run ends as Main_FreeAll and the restart loop end it.
    Runner_FreeGameData();
    Run_FreeGlobals();
    const std::string two = second.Put("game.win", Build(fwpack::Game{}));
    second.Put("game.zzdebug", DebugFile(false, false));
    console.text.clear();
    g_GameFileName = MemStrDup(two.c_str());
    RunnerLoadGame();
    EXPECT_STREQ(LoadSave_GetWorkingDirectory(), (second.dir + "/").c_str());
    EXPECT_TRUE(console.Has("Loaded File " + two + "(")) << console.text;
    // The debug file is found beside the second game, not the first.
    EXPECT_TRUE(console.Has("Process Chunk: DBGI   8\n")) << console.text;
}

// ---- malformed files ---------------------------------------------------------------------------

struct Malformed {
    const char* what;
    std::function<void(fwpack::Game&)> edit;
    // Runs on the built bytes after the edit; most cases change exactly one word.
    std::function<void(std::vector<uint8_t>&)> mutate;
    // Matched as a substring of the first failure reported.
    const char* message;  // a piece of the reported message
};

void NoEdit(fwpack::Game&) {}
void NoMutation(std::vector<uint8_t>&) {}

// Gets the fresh loader and console of DataFileTest for every parameter.
class MalformedFile : public DataFileTest, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedFile, EndsStartUpWithAMessageAndExitCodeOne)
{
    const Malformed& c = GetParam();
    fwpack::Game g = BaseGame();
    c.edit(g);
    std::vector<uint8_t> bytes = Build(g);
    c.mutate(bytes);
    EXPECT_FALSE(LoadBytes(bytes));
    EXPECT_NE(g_LastFailure.find(c.message), std::string::npos) << g_LastFailure;
    EXPECT_TRUE(Main_IsEnding());
    EXPECT_EQ(g_ExitCode, 1);
    // Nothing further runs on the data once a check failed.
    EXPECT_FALSE(LoadGameData());
}

const Malformed kMalformed[] = {
    {"truncated", NoEdit, [](std::vector<uint8_t>& b) { b.pop_back(); }, "FORM length does not match"},
    {"form length too large", NoEdit, [](std::vector<uint8_t>& b) { Put32(b, 4, Get32(b, 4) + 1); },
     "FORM length does not match"},
    {"not a FORM", NoEdit, [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "does not begin with FORM"},
    {"shorter than the header", NoEdit, [](std::vector<uint8_t>& b) { b.resize(6); }, "too short"},
    {"last chunk runs past the end", NoEdit,
     [](std::vector<uint8_t>& b) { Put32(b, Body(b, "TXTR") - 4, Get32(b, Body(b, "TXTR") - 4) + 100); },
     "runs past the end of the file"},
    {"chunk header cut", NoEdit,
     [](std::vector<uint8_t>& b) {
         // A tag with no length word: the FORM length is fixed so that only the cut header is
         // wrong.
         b.insert(b.end(), {'A', 'B', 'C', 'D'});
         FixFormLength(b);
     },
     "chunk header at offset"},
    {"code list count", NoEdit, [](std::vector<uint8_t>& b) { Put32(b, Body(b, "CODE"), 0x10000000); },
     "CODE chunk's list"},
    {"code entry offset", NoEdit, [](std::vector<uint8_t>& b) { Put32(b, Body(b, "CODE") + 4, (uint32_t)b.size()); },
     "code entry 0"},
    {"code length", NoEdit,
     [](std::vector<uint8_t>& b) { Put32(b, Get32(b, Body(b, "CODE") + 4) + 4, 0x7FFFFFF0); }, "code entry 0"},
    {"code name", NoEdit, [](std::vector<uint8_t>& b) { Put32(b, Get32(b, Body(b, "CODE") + 4), 9); },
     "name of code entry 0"},
    {"string offset", NoEdit, [](std::vector<uint8_t>& b) { Put32(b, Body(b, "STRG") + 4, (uint32_t)b.size() - 2); },
     "string 0"},
    {"string without its 0", NoEdit,
     [](std::vector<uint8_t>& b) {
         uint32_t at = Get32(b, Body(b, "STRG") + 4);
         // A string's body starts after its length word, so at + 4 + length is its terminating
         // zero.
         b[at + 4 + Get32(b, at)] = 'x';
     },
     "string 0"},
    {"VARI length", [](fwpack::Game& g) { g.raw.push_back({"VARI", std::vector<uint8_t>(8, 0)}); }, NoMutation,
     "whole number of 12-byte entries"},
    {"VARI name", NoEdit, [](std::vector<uint8_t>& b) { Put32(b, Body(b, "VARI"), 3); }, "name of VARI entry 0"},
    {"VARI reference outside the code", NoEdit, [](std::vector<uint8_t>& b) { Put32(b, Body(b, "VARI") + 8, 4); },
     "lies outside the byte code"},
    {"VARI reference count", NoEdit, [](std::vector<uint8_t>& b) { Put32(b, Body(b, "VARI") + 4, 0x7FFFFFFF); },
     "claims 2147483647 references"},
    {"VARI chain leaves the code", NoEdit,
     [](std::vector<uint8_t>& b) {
         Put32(b, Body(b, "VARI") + 4, 2);
         // The second reference is reached through the first operand's distance, and that distance
         // leaves the byte code.
         Put32(b, Get32(b, Body(b, "VARI") + 8) + 4, 0xA0000000 | 0x0FFFFFF0);
     },
     "reference 1 of VARI"},
    {"FUNC reference outside the code", NoEdit,
     [](std::vector<uint8_t>& b) { Put32(b, Body(b, "FUNC") + 8, (uint32_t)b.size()); }, "lies outside the byte code"},
    {"FUNC chain runs backwards out", NoEdit,
     [](std::vector<uint8_t>& b) {
         Put32(b, Body(b, "FUNC") + 4, 2);
         // This distance leads backwards out of the byte code.
         Put32(b, Get32(b, Body(b, "FUNC") + 8) + 4, 0xFFFF0000);
     },
     "reference 1 of FUNC"},
    {"unknown function", [](fwpack::Game& g) { g.functions[0].name = "fw_nope"; }, NoMutation,
     "Unable to find function fw_nope"},
    {"general chunk too short for its version", [](fwpack::Game& g) { g.general->version = 9; },
     [](std::vector<uint8_t>& b) { b[Body(b, "GEN8") + 1] = 14; }, "too short for its version"},
    {"general name", NoEdit, [](std::vector<uint8_t>& b) { Put32(b, Body(b, "GEN8") + 4, 1); }, "not a string"},
    {"display name past the end", NoEdit,
     [](std::vector<uint8_t>& b) { Put32(b, Body(b, "GEN8") + 100, (uint32_t)b.size() + 8); }, "not a string"},
    {"room order count", NoEdit, [](std::vector<uint8_t>& b) { Put32(b, Body(b, "GEN8") + 128, 1000); },
     "room order runs past"},
    {"general chunk of 2 bytes", [](fwpack::Game& g) { g.general.reset(); g.raw.push_back({"GEN8", {1, 2}}); },
     NoMutation, "general chunk is too short"},
    {"option constants count", NoEdit, [](std::vector<uint8_t>& b) { Put32(b, Body(b, "OPTN") + 60, 1000); },
     "constants run past"},
    {"option constant name",
     [](fwpack::Game& g) { g.options->constants = {{"A", "1"}}; },
     [](std::vector<uint8_t>& b) { Put32(b, Body(b, "OPTN") + 64, 5); }, "constant of the options chunk"},
    {"old options chunk too short",
     [](fwpack::Game& g) { g.options.reset(); g.raw.push_back({"OPTN", std::vector<uint8_t>(20, 0)}); }, NoMutation,
     "options chunk is too short"},
    {"texture page entry", NoEdit, [](std::vector<uint8_t>& b) { Put32(b, Body(b, "TPAG") + 4, (uint32_t)b.size() - 10); },
     "texture-page entry 0"},
    {"texture image", NoEdit,
     [](std::vector<uint8_t>& b) { Put32(b, Get32(b, Body(b, "TXTR") + 4) + 4, (uint32_t)b.size()); }, "texture 0"},
    {"texture list", NoEdit, [](std::vector<uint8_t>& b) { Put32(b, Body(b, "TXTR"), 0x40000000); },
     "TXTR chunk's list"},
};

// Each test's name is its description with every character that is not a letter or digit turned
// into an underscore: "form length too large" becomes form_length_too_large.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedFile, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<Malformed>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

} // namespace
