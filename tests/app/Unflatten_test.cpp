/*
 * Tests for moving a flat file whose name uses "@" as a folder separator into the matching nested
 * path under the current folder. Main_UnflattenFile handles one name. It refuses names that would
 * leave the folder or pass through a link or a file, names whose target already exists, and
 * overlong names, and a refused file keeps its contents. Main_UnflattenFiles scans the folder and
 * moves only plain, writable, visible files. Each test runs with a fresh temporary folder as its
 * current folder.
 */
#include "app/App_Main.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test works in a fresh temporary folder as its current folder.
class Unflatten : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's in place. The tests then use names relative to this folder.
        char tmpl[] = "/tmp/fw_unflatten_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        ASSERT_EQ(chdir(root.c_str()), 0);
    }
    void TearDown() override
    {
        // Leave the folder before removing it. If chdir fails, nothing is removed.
        if (chdir("/") == 0) std::system(("rm -rf '" + root + "'").c_str());
    }

    // The mode is set after writing, so a 0444 file still gets its text. A failed ASSERT returns
    // only from this helper.
    static void Write(const std::string& name, const char* text = "x", mode_t mode = 0644)
    {
        FILE* f = std::fopen(name.c_str(), "w");
        ASSERT_NE(f, nullptr) << name;
        std::fputs(text, f);
        std::fclose(f);
        chmod(name.c_str(), mode);
    }
    // lstat, so a link counts as existing even when its target has moved away.
    static bool Exists(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
    // An absent file reads as "<missing>". At most 63 bytes are read.
    static std::string Read(const std::string& path)
    {
        FILE* f = std::fopen(path.c_str(), "r");
        if (!f) return "<missing>";
        char buffer[64] = {};
        size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        return std::string(buffer, n);
    }

    std::string root;
};

} // namespace

TEST_F(Unflatten, AtSignsBecomeFolders)
{
    struct Case {
        const char* name;
        const char* target;
    } cases[] = {
        {"saves@level1.dat", "saves/level1.dat"},
        {"x@y@z.txt", "x/y/z.txt"},
        {"x@y@w.txt", "x/y/w.txt"}, // into folders that exist already
        {"d\xc3\xa9j\xc3\xa0@vu.txt", "d\xc3\xa9j\xc3\xa0/vu.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.name);
        EXPECT_TRUE(Main_UnflattenFile(c.name));
        EXPECT_FALSE(Exists(c.name));
        EXPECT_EQ(Read(c.target), c.name);
    }
}

TEST_F(Unflatten, NamesThatWouldLeaveTheFolderAreRefused)
{
    ASSERT_EQ(mkdir("inner", 0755), 0);
    ASSERT_EQ(symlink("/tmp", "link"), 0);
    Write("plain", "file");
    const char* names[] = {
        "..@escape.txt", "a@..@..@escape.txt", ".@x.txt", "@abs.txt", "a@@b.txt", "trailing@",
        "link@through.txt", // a link could point anywhere
        "plain@under.txt",  // a file cannot hold a folder
        "noatsign.txt",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Write(name, "keep");
        EXPECT_FALSE(Main_UnflattenFile(name));
        EXPECT_EQ(Read(name), "keep");
    }
    // The file named through the link must not have landed in /tmp.
    EXPECT_FALSE(Exists("/tmp/through.txt") && Read("/tmp/through.txt") == "keep");
    EXPECT_FALSE(Exists("../escape.txt"));
}

TEST_F(Unflatten, AnExistingFileIsNotReplaced)
{
    ASSERT_EQ(mkdir("saves", 0755), 0);
    Write("saves/level1.dat", "old");
    Write("saves@level1.dat", "new");
    EXPECT_FALSE(Main_UnflattenFile("saves@level1.dat"));
    EXPECT_EQ(Read("saves/level1.dat"), "old");
    EXPECT_EQ(Read("saves@level1.dat"), "new");
}

TEST_F(Unflatten, OverlongNamesAreLeftAlone)
{
    // 2048 characters in all. The move is refused and no folder "a" is made.
    std::string name = "a@" + std::string(2046, 'b');
    EXPECT_FALSE(Main_UnflattenFile(name.c_str()));
    EXPECT_FALSE(Exists("a"));
}

TEST_F(Unflatten, FolderScanMovesOnlyPlainWritableVisibleFiles)
{
    Write("saves@level1.dat", "moved");
    Write(".hidden@file.txt", "hidden");
    Write("ro@file.txt", "read-only", 0444);
    ASSERT_EQ(mkdir("dir@name", 0755), 0);
    ASSERT_EQ(symlink("saves@level1.dat", "ln@k.txt"), 0);

    Main_UnflattenFiles();

    EXPECT_EQ(Read("saves/level1.dat"), "moved");
    EXPECT_EQ(Read(".hidden@file.txt"), "hidden");
    EXPECT_EQ(Read("ro@file.txt"), "read-only");
    EXPECT_TRUE(Exists("dir@name"));
    EXPECT_TRUE(Exists("ln@k.txt"));
    EXPECT_FALSE(Exists("ln"));
    EXPECT_FALSE(Exists(".hidden"));
    EXPECT_FALSE(Exists("ro"));
    EXPECT_FALSE(Exists("dir"));
}
