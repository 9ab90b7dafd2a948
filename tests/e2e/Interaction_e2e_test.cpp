// A game that keeps high scores across runs: the first run adds scores and
// prints the table; the second run reads "hiscore.dat" back from the save
// area and prints the same table; a run that only clears the table leaves
// the file as it was. Dialogs answer without waiting under -headless.
#include "e2e/GameBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using e2e::GameBuilder;
using e2e::Lines;

const char* kPrintTable =
    "var i;\nfor (i = 1; i <= 4; i += 1) show_debug_message(highscore_name(i) + \" \" + string(highscore_value(i)));\n";

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class InteractionGame : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/fw_hiscore_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Data = pattern;
        setenv("XDG_DATA_HOME", m_Data.c_str(), 1);
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + m_Data + "'";
        (void)std::system(command.c_str());
    }
    // Runs a one-room game whose creation code is `code`.
    std::vector<std::string> Run(const std::string& code)
    {
        GameBuilder b;
        b.Room("rm_scores", code);
        e2e::RunOutcome r = b.Run();
        EXPECT_TRUE(r.finished) << r.output << r.err;
        EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
        return Lines(r.output);
    }
    // The table file: the one file named hiscore.dat under the save area.
    std::string FindFile() const
    {
        std::string command = "find '" + m_Data + "' -name hiscore.dat";
        std::string found;
        if (FILE* p = popen(command.c_str(), "r")) {
            char line[4096];
            if (std::fgets(line, sizeof line, p)) found = line;
            pclose(p);
        }
        while (!found.empty() && found.back() == '\n') found.pop_back();
        return found;
    }
    std::string m_Data;
};

TEST_F(InteractionGame, HighScoresAreKeptAcrossRuns)
{
    const std::vector<std::string> table = {"Ann 300", "Cy 300", "Bob 100", "<nobody> 0"};
    std::vector<std::string> first = Run(std::string("highscore_add(\"Ann\", 300);\n"
                                                     "highscore_add(\"Bob\", 100);\n"
                                                     "highscore_add(\"Cy\", 300);\n") +
                                         kPrintTable);
    EXPECT_EQ(first, table);
    std::string file = FindFile();
    ASSERT_FALSE(file.empty()) << "the changed table is written at the end of the game";
    std::vector<uint8_t> bytes = ReadBytes(file);
    // Three named places of 12 bytes (1- and 2-byte names padded to 4) and
    // seven "<nobody>" places of 16 bytes after the 8-byte header.
    ASSERT_EQ(bytes.size(), 8u + 3 * 12 + 7 * 16);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "HISC");
    EXPECT_EQ(bytes[4], bytes.size());

    // The second run reads the table back.
    EXPECT_EQ(Run(kPrintTable), table);

    // Clearing alone is not saved; dialogs answer at once without a player.
    std::vector<std::string> cleared = Run(std::string("highscore_clear();\n") + kPrintTable +
                                           "show_debug_message(get_integer(\"How many?\", 20));\n"
                                           "show_debug_message(show_question(\"Sure?\"));\n"
                                           "show_debug_message(get_string(\"Name\", \"Zed\"));\n");
    EXPECT_EQ(cleared, (std::vector<std::string>{"<nobody> 0", "<nobody> 0", "<nobody> 0", "<nobody> 0", "20", "0", ""}));
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_EQ(Run(kPrintTable), table);
}

// A score beyond 32 bits is kept at the nearest 32-bit score, in the table
// and in the file the next run reads; an equal score stays below the older
// one as always, and a score below every place is not added.
TEST_F(InteractionGame, HighScoresBeyondThirtyTwoBitsKeepTheNearestScore)
{
    const std::vector<std::string> table = {"Big 2147483647", "Max 2147483647", "DEFAULT 2147483647", "Huge 2147483647"};
    std::vector<std::string> first = Run(std::string("highscore_add(\"Big\", 3000000000);\n"
                                                     "highscore_add(\"Max\", 2147483647);\n"
                                                     "score = 2147483648; highscore_add_current();\n"
                                                     "highscore_add(\"Huge\", power(10, 300));\n"
                                                     "highscore_add(\"Low\", -3000000000);\n"
                                                     "highscore_add(\"Nan\", power(10, 300) * power(10, 300) * 0);\n") +
                                         kPrintTable + "show_debug_message(highscore_name(5) + \" \" + string(highscore_value(5)));\n");
    std::vector<std::string> expected = table;
    expected.push_back("<nobody> 0");
    EXPECT_EQ(first, expected);
    std::string file = FindFile();
    ASSERT_FALSE(file.empty()) << "the changed table is written at the end of the game";
    std::vector<uint8_t> bytes = ReadBytes(file);
    // Place 1: name length 3, "Big" and one byte of padding, then the score.
    ASSERT_GE(bytes.size(), 8u + 12u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 20), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_EQ(Run(kPrintTable), table);
}

} // namespace
