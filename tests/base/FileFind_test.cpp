/*
 * Tests the file finder, which hands each matching entry to a callback. The tests cover which
 * entries a search mask lets through, how wildcard patterns match with either kind of separator,
 * the order of the save-area and game-folder searches, and the attribute bits reported for a
 * single path. Each test fills a scratch folder with known entries, runs FileFind_Collect through
 * an adder that appends names to a vector, and compares the names after sorting. The order in
 * which the finder visits entries therefore matters only where a test checks it directly.
 */
#include "base/FileFind.h"

#include "FileTestSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The finder calls this once per entry, passing back the context pointer it was given; in these
// tests that pointer is always a std::vector<std::string>.
void AddName(void* list, const char* name)
{
    static_cast<std::vector<std::string>*>(list)->push_back(name);
}

// An empty pattern goes in as null so a test can leave out either search, and "." and ".." are
// removed afterwards so no expectation has to list them.
std::vector<std::string> Collect(const std::string& savePattern, const std::string& gamePattern, double mask)
{
    std::vector<std::string> names;
    FileFind_Collect(&names, savePattern.empty() ? nullptr : savePattern.c_str(),
                     gamePattern.empty() ? nullptr : gamePattern.c_str(), mask, AddName);
    names.erase(std::remove_if(names.begin(), names.end(), [](auto& n) { return n == "." || n == ".."; }),
                names.end());
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

class FileFindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteText(dir / "a.txt", "a");
        WriteText(dir / "b.dat", "b");
        WriteText(dir / "noext", "n");
        WriteText(dir / ".hidden", "h");
        WriteText(dir / "ro.txt", "r");
        // Per the expectations below, this read-only mode is what earns ro.txt the 0x01 bit.
        chmod((dir / "ro.txt").c_str(), 0444);
        MakeDir(dir / "sub");
        MakeDir(dir / ".cache");
    }
    ScratchFolder dir;
};

TEST_F(FileFindTest, MaskChoosesFoldersAndAttributes)
{
    using V = std::vector<std::string>;
    // As the expected lists show, 0 gives every file including the dot-named one, 0x10 adds the
    // folders, 0x02 keeps only the hidden file, 0x12 gives the hidden file plus both folders, 0x01
    // keeps only the read-only file, 0x20 and NaN act like 0, and 0x08 matches nothing.
    struct {
        double mask;
        V expected;
    } cases[] = {
        {0, {".hidden", "a.txt", "b.dat", "noext", "ro.txt"}},
        {0x10, {".cache", ".hidden", "a.txt", "b.dat", "noext", "ro.txt", "sub"}},
        {0x02, {".hidden"}},
        {0x12, {".cache", ".hidden", "sub"}},
        {0x01, {"ro.txt"}},
        {0x20, {".hidden", "a.txt", "b.dat", "noext", "ro.txt"}},
        {0x08, {}},
        {16.9, {".cache", ".hidden", "a.txt", "b.dat", "noext", "ro.txt", "sub"}}, // truncated to 16
        {std::nan(""), {".hidden", "a.txt", "b.dat", "noext", "ro.txt"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(Sorted(Collect(dir / "*", "", c.mask)), c.expected);
    }
}

TEST_F(FileFindTest, WildcardPatterns)
{
    using V = std::vector<std::string>;
    struct {
        const char* pattern;
        V expected;
    } cases[] = {
        {"*.txt", {"a.txt", "ro.txt"}},
        {"?.*", {"a.txt", "b.dat"}},
        {"*.*", {".hidden", "a.txt", "b.dat", "noext", "ro.txt"}},
        {"noext.*", {"noext"}},
        {"a.txt", {"a.txt"}},
        {"missing.txt", {}},
        {"*.TXT", {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Sorted(Collect(dir / c.pattern, "", 0)), c.expected);
        // Backslashes separate folders too.
        std::string back = dir.path + "\\" + c.pattern;
        EXPECT_EQ(Sorted(Collect(back, "", 0)), c.expected);
    }
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_EQ(Collect(dir / "nofolder/*", "", 0x10), V{});
}

TEST_F(FileFindTest, SaveAreaIsSearchedBeforeTheGameFolder)
{
    ScratchFolder game;
    WriteText(game / "a.txt", "game");
    WriteText(game / "g.txt", "g");
    // The adder sees both a.txt entries, the save area's first; dropping the
    // repeat is the result list's job.
    std::vector<std::string> names = Collect(dir / "a*", game / "*.txt", 0);
    EXPECT_EQ(names.front(), "a.txt");
    EXPECT_EQ(Sorted(names), (std::vector<std::string>{"a.txt", "a.txt", "g.txt"}));
}

TEST_F(FileFindTest, AttributesOfAPath)
{
    struct {
        std::string path;
        int attributes;
    } cases[] = {
        {dir / "a.txt", 0x20},
        {dir / "ro.txt", 0x21},
        {dir / ".hidden", 0x22},
        {dir / "sub", 0x10},
        {dir / ".cache", 0x12},
        {dir / "missing", 0},
        {dir / "*.dat", 0x20},
        {"/dev/null", 0x04},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileFind_GetAttributes(c.path.c_str()), c.attributes);
    }
}

} // namespace
