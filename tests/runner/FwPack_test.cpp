// The data-file writer's JSON reader and tool: a description gives the same
// bytes as the game built in code, and faulty descriptions are refused with
// a message naming the fault.
#include "DataFileWriter.h"
#include "GameDescription.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "common/TestPaths.h"

namespace {

// Builds one game from a JSON description and an equal one field by field, then requires both to
// give identical bytes; each JSON key is matched by the assignment that mirrors it below.
TEST(FwPack, DescriptionGivesTheSameFileAsTheGameBuiltInCode)
{
    const char* json = R"({
      "general": {"version": 13, "name": "n", "project": null, "room_order": [2, 0], "steam_app_id": 480},
      "options": {"form": "old", "flags": "0x8014", "constants": [["VersionMajor", "3"], [null, "v"]]},
      "strings": ["s0", "s1"],
      "code": [{"name": "c", "words": ["0x41250000", "0xE0000000", "0xDA020000", 0]}],
      "variables": [{"name": "x", "refs": [{"code": 0, "at": 0}]}],
      "functions": [{"name": "f", "refs": [{"code": 0, "at": 8}], "count": 5}],
      "texture_pages": [{"texture": 1}],
      "textures": [{"flags": 1, "hex": "89 50 4e 47"}],
      "chunks": [{"tag": "ZZZZ", "size": 4}],
      "paths": [null, {"name": "p", "kind": 1, "closed": 0, "precision": 12, "points": [[1.5, -2], [3, 4, 50]]}],
      "order": ["ZZZZ"]
    })";
    fwpack::Game fromJson, inCode;
    std::string error;
    // Parsing must succeed before building; on failure the message left in error is printed with
    // the assertion.
    ASSERT_TRUE(fwpack::ParseGameDescription(json, "", &fromJson, &error)) << error;

    inCode.general->version = 13;
    inCode.general->name = "n";
    inCode.general->project.reset();
    inCode.general->roomOrder = {2, 0};
    inCode.general->steamAppId = 480;
    inCode.options->newForm = false;
    inCode.options->flags = 0x8014;
    // A null name in the JSON constants list becomes an empty optional, not an empty string.
    inCode.options->constants = {{"VersionMajor", "3"}, {std::nullopt, "v"}};
    inCode.strings = {"s0", "s1"};
    inCode.code.push_back({"c", {0x41250000, 0xE0000000, 0xDA020000, 0}});
    inCode.variables.push_back({"x", {{0, 0}}, {}});
    inCode.functions.push_back({"f", {{0, 8}}, 5u});
    fwpack::TexturePage page;
    page.texture = 1;
    inCode.texturePages.push_back(page);
    inCode.textures.push_back({1, {0x89, 0x50, 0x4e, 0x47}});
    // A chunk given only a tag and a size is filled with that many zero bytes, here four.
    inCode.raw.push_back({"ZZZZ", {0, 0, 0, 0}});
    inCode.order = {"ZZZZ"};
    // Giving a paths list in the description turns path writing on, and a null entry stands for a
    // path marked not present.
    inCode.writePaths = true;
    inCode.paths.resize(2);
    inCode.paths[0].present = false;
    inCode.paths[1].name = "p";
    inCode.paths[1].kind = 1;
    inCode.paths[1].closed = 0;
    inCode.paths[1].precision = 12;
    // The JSON's first point gives only two numbers, so its third value is taken as 100 to match;
    // the second point states 50 itself.
    inCode.paths[1].points = {{1.5f, -2, 100}, {3, 4, 50}};

    std::vector<uint8_t> a, b;
    ASSERT_TRUE(fwpack::BuildDataFile(fromJson, &a, &error)) << error;
    ASSERT_TRUE(fwpack::BuildDataFile(inCode, &b, &error)) << error;
    EXPECT_EQ(a, b);
    // The unknown chunk comes first, as ordered.
    EXPECT_EQ(std::memcmp(&a[8], "ZZZZ", 4), 0);
}

// Both "outside its code entry" cases are refused: a ref at 0 in a code entry of a single word,
// and a ref to code entry 3 when no entries exist.
TEST(FwPack, FaultyDescriptionsAreRefusedWithTheirReason)
{
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {"{", "not valid JSON"},
        {"[1]", "must be a JSON object"},
        {R"({"general": {"version": "ten"}})", "\"version\" must be a number"},
        {R"({"options": {"form": "middle"}})", "\"form\" must be"},
        {R"({"strings": "abc"})", "\"strings\" must be a list"},
        {R"({"chunks": [{"tag": "TOOLONG", "size": 1}]})", "four characters"},
        {R"({"code": [{"words": [0]}], "variables": [{"name": "v", "refs": [{"code": 0, "at": 0}]}]})",
         "outside its code entry"},
        {R"({"variables": [{"name": "v", "refs": [{"code": 3, "at": 0}]}]})", "outside its code entry"},
        {R"({"textures": [{"hex": "abc"}]})", "even number"},
        {R"({"order": ["NOPE"]})", "not written: NOPE"},
        {R"({"paths": [{"points": [[1]]}]})", "each path point is a list"},
        {R"({"paths": [{"points": [[1, "a"]]}]})", "\"points\" must be a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        fwpack::Game game;
        std::vector<uint8_t> bytes;
        std::string error;
        // The && skips building when parsing fails, so error holds the message of whichever stage
        // refused first; only a substring of it is checked below.
        bool ok = fwpack::ParseGameDescription(c.json, "", &game, &error) && fwpack::BuildDataFile(game, &bytes, &error);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(FwPack, ToolWritesTheDemoAndFailsOnAMissingDescription)
{
    std::string tool = fwtest::BinaryDir() + "/tools/fwpack/fwpack";
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array, not
    // a string literal.
    char dir[] = "/tmp/fw_fwpack_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string out = std::string(dir) + "/demo.win";
    // The tool takes the description path, then the output path, and must exit with 0.
    EXPECT_EQ(std::system((tool + " " + fwtest::SourceDir() + "/tools/fwpack/demo/demo.json " + out).c_str()), 0);
    FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char head[4] = {};
    EXPECT_EQ(std::fread(head, 1, 4, f), 4u);
    std::fclose(f);
    // Only the first four bytes are checked: a written data file begins with the FORM tag.
    EXPECT_EQ(std::memcmp(head, "FORM", 4), 0);
    // The fresh directory holds no missing.json, and stderr is discarded so the tool's error
    // message stays out of the test log.
    int status = std::system((tool + " " + dir + "/missing.json " + out + " 2>/dev/null").c_str());
    // std::system returns a wait status, so the macros decode it; the tool must exit normally with
    // code 1, not be ended by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    // Removes the temporary directory together with the demo file written into it.
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// The chunks' tags in the order the file holds them.
std::vector<std::string> Tags(const std::vector<uint8_t>& file)
{
    std::vector<std::string> tags;
    // Walks from offset 8, past the FORM header, reading each chunk as a 4-byte tag and a 4-byte
    // length in host byte order, and stops once fewer than 8 bytes remain. Example: a chunk at 8
    // with length 4 puts the next tag at 20.
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t length;
        std::memcpy(&length, &file[at + 4], 4);
        tags.emplace_back((const char*)&file[at], 4);
        at += 8 + (size_t)length;
    }
    return tags;
}

// Every writer flag is on so each built chunk appears, and the raw chunks show where given bytes
// are placed among them.
TEST(FwPack, ChunksAreWrittenInTheOrderOfTheRunnersOwnFiles)
{
    fwpack::Game g;
    g.code.push_back({"c", {0x9E000000}});
    g.writeVariables = g.writeFunctions = true;
    g.texturePages.push_back(fwpack::TexturePage{});
    g.textures.push_back(fwpack::Texture{});
    g.writeSprites = g.writeObjects = g.writeRooms = g.writePaths = true;
    g.writeScripts = g.writeTimeLines = g.writeSounds = g.writeAudio = true;
    g.audioGroups.push_back("audiogroup_default");
    g.writeShaders = g.writeFonts = true;
    // Chunks given as bytes stand at the place of their tag, or last.
    g.raw = {{"ZZZZ", {}}, {"DAFL", {}}, {"BGND", {}}, {"EXTN", {}}, {"OBJT", {}}};
    std::string error;
    std::vector<uint8_t> file;
    ASSERT_TRUE(fwpack::BuildDataFile(g, &file, &error)) << error;
    // OBJT appears twice, once built and once from the raw bytes; DAFL falls in its usual slot
    // after ROOM, and the unknown ZZZZ goes last.
    const std::vector<std::string> usual = {"GEN8", "OPTN", "EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH",
                                            "SCPT", "SHDR", "FONT", "TMLN", "OBJT", "OBJT", "ROOM", "DAFL",
                                            "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO", "ZZZZ"};
    EXPECT_EQ(Tags(file), usual);

    // Tags named in `order` come first, the rest as usual.
    g.order = {"ZZZZ", "FUNC", "GEN8"};
    // The same game is built again with only order changed, so any difference in the tags comes
    // from it.
    ASSERT_TRUE(fwpack::BuildDataFile(g, &file, &error)) << error;
    std::vector<std::string> ordered = {"ZZZZ", "FUNC", "GEN8"};
    for (const std::string& tag : usual)
        if (tag != "ZZZZ" && tag != "FUNC" && tag != "GEN8") ordered.push_back(tag);
    EXPECT_EQ(Tags(file), ordered);
}

} // namespace
