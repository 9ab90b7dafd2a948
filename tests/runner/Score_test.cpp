// The high-score table: insertion order, the exact bytes of "hiscore.dat",
// and files that are cut short, foreign or carry oversized names.
#include "runner/files/Score.h"

#include "base/LoadSave.h"
#include "base/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void PutU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

// A file image built by hand: places given as (name, score); the length
// field is the real length unless one is given.
Bytes FileOf(const std::vector<std::pair<std::string, int32_t>>& places, long lengthField = -1)
{
    Bytes b = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
    for (const auto& [name, score] : places) {
        PutU32(b, (uint32_t)name.size());
        b.insert(b.end(), name.begin(), name.end());
        while ((b.size() & 3) != 0) b.push_back(0xF0);
        PutU32(b, (uint32_t)score);
    }
    uint32_t length = lengthField < 0 ? (uint32_t)b.size() : (uint32_t)lengthField;
    for (int i = 0; i < 4; i++) b[4 + i] = (uint8_t)(length >> (8 * i));
    return b;
}

std::vector<std::pair<std::string, int32_t>> Table()
{
    std::vector<std::pair<std::string, int32_t>> t;
    for (int p = 1; p <= SCORE_PLACES; p++) {
        const char* name = Score_GetName(p);
        t.push_back({name ? name : "<none>", Score_GetValue(p)});
    }
    return t;
}

std::vector<std::pair<std::string, int32_t>> Defaults()
{
    return std::vector<std::pair<std::string, int32_t>>(SCORE_PLACES, {"<nobody>", 0});
}

class ScoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/fw_score_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
        m_Save = m_Dir + "/save/";
        LoadSave_SetFoldersForTest((m_Dir + "/").c_str(), m_Save.c_str());
        Score_Init();
    }
    void TearDown() override
    {
        Score_Free();
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        std::string command = "rm -rf '" + m_Dir + "'";
        (void)std::system(command.c_str());
    }
    std::string FilePath() const { return m_Save + "hiscore.dat"; }
    Bytes ReadFile() const
    {
        std::ifstream in(FilePath(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void WriteFile(const Bytes& b) const
    {
        std::string command = "mkdir -p '" + m_Save + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ofstream out(FilePath(), std::ios::binary);
        out.write((const char*)b.data(), (std::streamsize)b.size());
    }
    std::string m_Dir, m_Save;
};

TEST_F(ScoreTest, InsertionKeepsEarlierEqualScoresAbove)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int32_t>> adds;
        std::vector<std::pair<std::string, int32_t>> top; // the first places after the adds
        bool changed;
    };
    const Case cases[] = {
        {"later equal goes below", {{"A", 100}, {"B", 50}, {"C", 100}}, {{"A", 100}, {"C", 100}, {"B", 50}, {"<nobody>", 0}}, true},
        {"zero into a default table", {{"Z", 0}}, {{"<nobody>", 0}}, false},
        {"negative into a default table", {{"Z", -5}}, {{"<nobody>", 0}}, false},
        {"no name gives no name", {{nullptr, 7}}, {{"<none>", 7}, {"<nobody>", 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Score_Init();
        for (const auto& [name, score] : c.adds) Score_Add(name, score);
        auto table = Table();
        for (size_t i = 0; i < c.top.size(); i++) EXPECT_EQ(table[i], c.top[i]) << "place " << i + 1;
        EXPECT_EQ(Score_Changed(), c.changed);
    }
}

TEST_F(ScoreTest, TheLastPlaceDropsOutAndOutsidePlacesAnswerNothing)
{
    for (int i = 1; i <= 11; i++) Score_Add(std::to_string(i).c_str(), i * 10);
    EXPECT_EQ(Score_GetName(1), std::string("11"));
    EXPECT_EQ(Score_GetValue(10), 20);
    EXPECT_EQ(Score_GetValue(0), 0);
    EXPECT_EQ(Score_GetValue(11), 0);
    EXPECT_EQ(Score_GetName(0), nullptr);
    EXPECT_EQ(Score_GetName(11), nullptr);
    Score_Clear();
    EXPECT_EQ(Table(), Defaults());
    EXPECT_TRUE(Score_Changed()) << "clearing does not touch the changed flag";
}

TEST_F(ScoreTest, TheFileHoldsExactlyTheDocumentedBytes)
{
    // Ten default places: 8 + 10 x (4 + 8 + 4) bytes.
    Score_WriteFile(FilePath().c_str());
    Bytes defaults = ReadFile();
    EXPECT_EQ(defaults.size(), 168u);
    EXPECT_EQ(defaults, FileOf(Defaults()));
    EXPECT_EQ(defaults[4], 168);

    // A 5-byte name gets three padding bytes, a 4-byte name none, an empty
    // name only its length.
    Score_Init();
    Score_SetEntry(1, "Alice", 300);
    Score_SetEntry(2, "Bobb", 200);
    Score_SetEntry(3, nullptr, -1);
    Score_WriteFile(FilePath().c_str());
    Bytes b = ReadFile();
    Bytes head(b.begin(), b.begin() + 8 + 16 + 12 + 8);
    Bytes expected = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
    for (int v : {5, 0, 0, 0}) expected.push_back((uint8_t)v);
    for (char c : std::string("Alice")) expected.push_back((uint8_t)c);
    for (int v : {0xF0, 0xF0, 0xF0, 0x2C, 0x01, 0, 0}) expected.push_back((uint8_t)v);
    for (int v : {4, 0, 0, 0, (int)'B', (int)'o', (int)'b', (int)'b', 0xC8, 0, 0, 0}) expected.push_back((uint8_t)v);
    for (int v : {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) expected.push_back((uint8_t)v);
    size_t total = b.size();
    expected[4] = (uint8_t)total;
    EXPECT_EQ(head, expected);
    EXPECT_EQ(total, 8u + 16 + 12 + 8 + 7 * 16);
    EXPECT_FALSE(Score_Changed());
}

TEST_F(ScoreTest, AWrittenTableReadsBackWhole)
{
    Score_Add("Ünïcode", 42);
    Score_Add("", 41);
    Score_Add("x", -3);
    auto before = Table();
    // An empty name is stored as length 0, which reads back as no name.
    before[1].first = "<none>";
    Score_Save();
    ASSERT_FALSE(ReadFile().empty());
    Score_Init();
    Score_Load();
    EXPECT_EQ(Table(), before);
    EXPECT_FALSE(Score_Changed());
}

// Files from outside: each row is the file on disk and the table that
// reading it must leave (starting from a table whose first place is marked).
TEST_F(ScoreTest, TruncatedForeignAndOversizedFiles)
{
    Bytes good = FileOf({{"A", 9}, {"B", 8}, {"C", 7}, {"D", 6}, {"E", 5}, {"F", 4}, {"G", 3}, {"H", 2}, {"I", 1}, {"J", 0}});
    std::vector<std::pair<std::string, int32_t>> marked = Defaults();
    marked[0] = {"mark", 1};
    std::vector<std::pair<std::string, int32_t>> goodTable = {{"A", 9}, {"B", 8}, {"C", 7}, {"D", 6}, {"E", 5},
                                                              {"F", 4}, {"G", 3}, {"H", 2}, {"I", 1}, {"J", 0}};
    auto firstTwo = marked;
    firstTwo[0] = {"A", 9};
    firstTwo[1] = {"B", 8};

    Bytes foreign = good;
    foreign[0] = 'X';
    Bytes longerThanFile = good;
    longerThanFile[4] = (uint8_t)(good.size() + 1);
    Bytes name300 = FileOf({{std::string(300, 'n'), 5}});
    Bytes name256 = FileOf({{std::string(256, 'n'), 5}});
    Bytes thirdOversized = FileOf({{"A", 9}, {"B", 8}, {std::string(257, 'n'), 7}, {"D", 6}});
    // The length field claims less than is there, and the records stop after
    // two places: the two are read, the rest keep what they held.
    Bytes cutAfterTwo = FileOf({{"A", 9}, {"B", 8}});
    Bytes cutInName = cutAfterTwo;
    PutU32(cutInName, 10);
    cutInName.push_back('q');
    cutInName[4] = (uint8_t)cutInName.size();
    Bytes cutInScore = FileOf({{"A", 9}, {"B", 8}, {"CCCC", 7}});
    cutInScore.resize(cutInScore.size() - 2);
    cutInScore[4] = (uint8_t)cutInScore.size();
    Bytes hugeLength = FileOf({{"A", 9}});
    hugeLength.resize(8 + 8);
    hugeLength[8] = 0xFF; hugeLength[9] = 0xFF; hugeLength[10] = 0xFF; hugeLength[11] = 0xFF;
    hugeLength[4] = (uint8_t)hugeLength.size();

    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::pair<std::string, int32_t>> table;
    };
    std::vector<std::pair<std::string, int32_t>> name256Table = marked;
    name256Table[0] = {std::string(256, 'n'), 5};
    const Case cases[] = {
        {"good file", good, goodTable},
        {"empty file", Bytes{}, marked},
        {"header only, cut", Bytes{'H', 'I', 'S'}, marked},
        {"foreign magic", foreign, marked},
        {"shorter than its length field", longerThanFile, marked},
        {"first name 300 bytes", name300, marked},
        {"name of 256 bytes is accepted", name256, name256Table},
        {"third name oversized stops there", thirdOversized, firstTwo},
        {"records end after two places", cutAfterTwo, firstTwo},
        {"cut inside a name", cutInName, firstTwo},
        {"cut inside a score", cutInScore, firstTwo},
        {"length 0xFFFFFFFF", hugeLength, marked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Score_Init();
        Score_SetEntry(1, "mark", 1);
        WriteFile(c.file);
        Score_ReadFile(FilePath().c_str());
        EXPECT_EQ(Table(), c.table);
    }
    // Also straight from memory, the bytes ending exactly where the image
    // ends (the sanitizers see any read past them).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Score_Init();
        Score_SetEntry(1, "mark", 1);
        uint8_t* exact = (uint8_t*)MemoryManager_AllocNoClear(c.file.size() + 1);
        std::copy(c.file.begin(), c.file.end(), exact);
        Score_Deserialise(exact, (int)c.file.size());
        MemoryManager_Free(exact);
        EXPECT_EQ(Table(), c.table);
    }
}

TEST_F(ScoreTest, AMissingFileLeavesTheDefaults)
{
    Score_Load();
    EXPECT_EQ(Table(), Defaults());
}

TEST_F(ScoreTest, OnlyAnAdditionIsSaved)
{
    // Clearing alone is not saved: the file on disk stays as it was.
    Score_Add("kept", 10);
    Score_Save();
    Bytes before = ReadFile();
    ASSERT_FALSE(before.empty());
    Score_Load();
    Score_Clear();
    Score_Save();
    EXPECT_EQ(ReadFile(), before);
    // Nothing added since the last read: no file is written at all.
    std::remove(FilePath().c_str());
    Score_Load();
    Score_Save();
    EXPECT_TRUE(ReadFile().empty());
}

} // namespace
