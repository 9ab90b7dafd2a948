// show_debug_message from source text: the exact line each kind of value
// writes to the -output file, between two marker lines.
#include "runner/RunnerProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace runner_e2e;

struct MessageCase {
    const char* argument;  // source text of the argument
    const char* line;      // the line written for it
};

// Reals are whole numbers when they equal their 64-bit truncation, else two
// decimals; strings are written unchanged (a percent sign is no format);
// arrays are rows in braces.
const MessageCase kMessages[] = {
    {"3", "3"},
    {"2.5", "2.50"},
    {"-3", "-3"},
    {"-0.5", "-0.50"},
    {"1/3", "0.33"},
    {"2/3", "0.67"},
    {"0.0000001", "0.00"},
    {"-zero", "0"},
    {"123456789.5", "123456789.50"},
    {"1000000000000000", "1000000000000000"},
    {"true", "1"},
    {"\"100%\"", "100%"},
    {"\"%d %s %%\"", "%d %s %%"},
    {"\"plain text\"", "plain text"},
    {"\"\"", ""},
    {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
    {"undefined", "undefined"},
    {"row", "{ { 1,2.50,three },  }"},
    {"grid", "{ { 1,2 }, { 3 },  }"},
    {"int64(5)", "5"},
};

TEST(MiscEndToEnd, ShowDebugMessageWritesTheTextFormOfEachValue)
{
    std::string code = "zero = 0; row[0] = 1; row[1] = 2.5; row[2] = \"three\"; "
                       "grid[0, 0] = 1; grid[0, 1] = 2; grid[1, 0] = 3;\n"
                       "show_debug_message(\"<begin>\");\n";
    for (const MessageCase& c : kMessages) code += std::string("show_debug_message(") + c.argument + ");\n";
    code += "show_debug_message(\"<end>\");\n";

    Folder folder;
    fwpack::Game g;
    g.general->roomOrder = {0};
    fwpack::Room room;
    room.name = "rm_messages";
    room.code.source = code;
    g.rooms.push_back(room);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(g, &bytes, &error)) << error;
    RunOutcome r = RunGame(folder.dir, folder.Put("game.win", bytes));
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.output << r.err;

    size_t begin = r.output.find("<begin>\n"), end = r.output.find("<end>\n");
    ASSERT_NE(begin, std::string::npos) << r.output;
    ASSERT_NE(end, std::string::npos) << r.output;
    std::string expected;
    for (const MessageCase& c : kMessages) expected += std::string(c.line) + "\n";
    begin += std::string("<begin>\n").size();
    EXPECT_EQ(r.output.substr(begin, end - begin), expected);
}

// The -output file keeps what fits of a message and its line break: a text
// longer than the log takes is cut, never inside a character, and the next
// message still starts a line of its own. Each row's text is written between
// two markers; the message is the text and its line feed.
TEST(MiscEndToEnd, AMessageCutForTheLogKeepsItsLineBreak)
{
    struct LongCase {
        int text;          // x characters of the text
        const char* tail;  // then this text
        size_t logged;     // x characters of it in the log
        const char* kept;  // and what is kept of the tail
    };
    const char* e2 = "\xC3\xA9";         // two bytes
    const char* e3 = "\xE2\x82\xAC";     // three bytes
    const char* e4 = "\xF0\x9F\x98\x80"; // four bytes
    const LongCase kLong[] = {
        {4094, "", 4094, ""},  // the message fills the log's 4095 bytes
        {4095, "", 4094, ""},  // one byte too many: the cut falls on the line feed
        {4096, "", 4094, ""},
        {5000, "", 4094, ""},
        {4092, e2, 4092, e2},  // a character that fits
        {4093, e2, 4093, ""},  // one the cut would split
        {4091, e3, 4091, e3},
        {4092, e3, 4092, ""},
        {4093, e3, 4093, ""},
        {4090, e4, 4090, e4},
        {4091, e4, 4091, ""},
        {4093, e4, 4093, ""},
    };
    std::string code;
    for (const LongCase& c : kLong)
        code += "show_debug_message(\"<" + std::to_string(c.text) + ">\");\n"
                "show_debug_message(string_repeat(\"x\", " + std::to_string(c.text) + ") + \"" + c.tail + "\");\n";
    code += "show_debug_message(\"<end>\");\n";

    Folder folder;
    fwpack::Game g;
    g.general->roomOrder = {0};
    fwpack::Room room;
    room.name = "rm_long";
    room.code.source = code;
    g.rooms.push_back(room);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(g, &bytes, &error)) << error;
    RunOutcome r = RunGame(folder.dir, folder.Put("game.win", bytes));
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.output << r.err;

    std::vector<std::string> expected;
    for (const LongCase& c : kLong) {
        expected.push_back("<" + std::to_string(c.text) + ">");
        expected.push_back(std::string(c.logged, 'x') + c.kept);
    }
    expected.push_back("<end>");
    std::vector<std::string> lines;
    for (size_t start = 0; start < r.output.size();) {
        size_t end = r.output.find('\n', start);
        if (end == std::string::npos) end = r.output.size();
        lines.push_back(r.output.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), expected.size()) << r.output.substr(0, 200);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i << " of " << lines[i].size() << " characters";
    EXPECT_EQ(r.output.back(), '\n');
}

} // namespace
