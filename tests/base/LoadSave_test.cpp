#include "base/LoadSave.h"

#include "base/MemoryManager.h"
#include "FileTestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <vector>

namespace {

// A scratch tree with a game folder, a save area (not made until the first
// write), a folder elsewhere to stand in as the current folder, and a folder
// outside both roots.
class LoadSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = root / "game";
        save = root / "save";
        elsewhere = root / "cwd";
        outside = root / "outside";
        MakeDir(game);
        MakeDir(elsewhere);
        MakeDir(outside);
        LoadSave_SetFoldersForTest((game + "/").c_str(), (save + "/").c_str());
        previous = g_DebugConsole;
        g_DebugConsole = &console;
        ASSERT_EQ(chdir(game.c_str()), 0);
    }
    void TearDown() override
    {
        g_DebugConsole = previous;
        LoadSave_FreeAllowedPaths(&g_LoadAllowedPaths);
        LoadSave_FreeAllowedPaths(&g_SaveAllowedPaths);
        LoadSave_SetWorkingDirectory(nullptr);
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        chdir("/");
    }

    // Replaces {R} root, {G} game folder, {S} save area, {C} the other folder.
    std::string Expand(const std::string& pattern) const
    {
        std::string out;
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}') {
                char k = pattern[i + 1];
                out += k == 'R' ? root.path : k == 'G' ? game : k == 'S' ? save : elsewhere;
                i += 2;
            } else {
                out += pattern[i];
            }
        }
        return out;
    }
    std::string MapLoad(const std::string& name)
    {
        char buf[2048];
        LoadSave_MapLoadPath(buf, sizeof buf, name.c_str());
        return buf;
    }
    std::string MapSave(const std::string& name)
    {
        char buf[2048];
        LoadSave_MapSavePath(buf, sizeof buf, name.c_str());
        return buf;
    }

    ScratchFolder root;
    std::string game, save, elsewhere, outside;
    CaptureConsole console;
    tagIConsole* previous = nullptr;
};

const char* const kRefused = "Error! not allowing save with filename '%s'\n";

struct MapCase {
    const char* cwd;      // "G" game folder, "C" another folder, "R" the folder above both, "/" the root
    const char* name;     // as a script gives it ({..} expanded)
    const char* load;     // expected load mapping ("" refused)
    const char* save;     // expected save mapping ("" refused)
    const char* refusedAs; // full path in the refusal line, or null for no line
};

TEST_F(LoadSaveTest, MapsScriptNamesIntoTheTwoRoots)
{
    const MapCase cases[] = {
        // Started from the game folder: bare and nested names, both separators.
        {"G", "a.txt", "{G}/a.txt", "{S}/a.txt", nullptr},
        {"G", "sub\\a.txt", "{G}/sub/a.txt", "{S}/sub/a.txt", nullptr},
        {"G", "sub/a.txt", "{G}/sub/a.txt", "{S}/sub/a.txt", nullptr},
        {"G", "./sub/../a.txt", "{G}/a.txt", "{S}/a.txt", nullptr},
        {"G", "sub\\..\\..\\game\\a.txt", "{G}/a.txt", "{S}/a.txt", nullptr},
        // Leaving the roots with "..", absolute paths of either form.
        {"G", "../a.txt", "", "", "{R}/a.txt"},
        {"G", "sub/../../../../../../../../../etc/passwd", "", "", "/etc/passwd"},
        {"G", "/etc/passwd", "", "", "/etc/passwd"},
        {"G", "\\etc\\passwd", "", "", "/etc/passwd"},
        // A full path already inside a root.
        {"G", "{G}/a.txt", "{G}/a.txt", "{S}/a.txt", nullptr},
        {"G", "{S}/a.txt", "", "{S}/a.txt", nullptr},
        // Folders are compared at separator boundaries only.
        {"G", "{G}x/a.txt", "", "", "{G}x/a.txt"},
        {"G", "{S}x/a.txt", "", "", "{S}x/a.txt"},
        // Started from elsewhere: a load keeps the separator at the seam.
        {"C", "a.txt", "{G}//a.txt", "{S}/a.txt", nullptr},
        {"C", "sub\\a.txt", "{G}//sub/a.txt", "{S}/sub/a.txt", nullptr},
        {"C", "{G}/a.txt", "", "", "{G}/a.txt"},
        // Started from a folder that holds the save area (a home folder): a
        // path already in the save area is kept, not nested a second time.
        {"R", "{S}/a.txt", "{G}//save/a.txt", "{S}/a.txt", nullptr},
        {"R", "save/sub/a.txt", "{G}//save/sub/a.txt", "{S}/sub/a.txt", nullptr},
        {"R", "a.txt", "{G}//a.txt", "{S}/a.txt", nullptr},
        // Started from the root of the file system: no character is lost.
        {"/", "a.txt", "{G}/a.txt", "{S}/a.txt", nullptr},
    };
    for (const MapCase& c : cases) {
        std::string dir = std::strcmp(c.cwd, "G") == 0   ? game
                          : std::strcmp(c.cwd, "C") == 0 ? elsewhere
                          : std::strcmp(c.cwd, "R") == 0 ? root.path
                                                         : "/";
        ASSERT_EQ(chdir(dir.c_str()), 0);
        std::string name = Expand(c.name);
        SCOPED_TRACE("cwd " + dir + ", name " + name);
        console.text.clear();
        EXPECT_EQ(MapLoad(name), Expand(c.load));
        EXPECT_EQ(console.text, "");
        EXPECT_EQ(MapSave(name), Expand(c.save));
        char line[4096] = "";
        if (c.refusedAs) std::snprintf(line, sizeof line, kRefused, Expand(c.refusedAs).c_str());
        EXPECT_EQ(console.text, line);
    }
}

TEST_F(LoadSaveTest, WorkingDirectoryReRootsNamesUnderIt)
{
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    std::string wd = root / "wd/";
    LoadSave_SetWorkingDirectory(wd.c_str());
    EXPECT_EQ(MapLoad(wd + "level\\1.txt"), game + "/level/1.txt");
    EXPECT_EQ(MapSave(wd + "level\\1.txt"), save + "/level/1.txt");
    EXPECT_EQ(MapSave(root / "wdx/1.txt"), "");
}

TEST_F(LoadSaveTest, NullNameMapsToEmptyWithoutLogging)
{
    char buf[16] = "junk";
    LoadSave_MapLoadPath(buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "");
    std::strcpy(buf, "junk");
    LoadSave_MapSavePath(buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(console.text, "");
}

TEST_F(LoadSaveTest, ResultThatDoesNotFitIsRefusedWithinCapacity)
{
    std::string expected = save + "/a.txt";
    for (int capacity : {1, 8, (int)expected.size(), (int)expected.size() + 1}) {
        SCOPED_TRACE(capacity);
        char buf[4096];
        std::memset(buf, 'Z', sizeof buf);
        LoadSave_MapSavePath(buf, capacity, "a.txt");
        bool fits = capacity > (int)expected.size();
        EXPECT_EQ(std::string(buf), fits ? expected : "");
        for (int i = capacity; i < (int)sizeof buf; ++i) ASSERT_EQ(buf[i], 'Z') << "written past capacity at " << i;
    }
}

TEST_F(LoadSaveTest, PickedFilesPassTheSaveMapping)
{
    std::string picked = outside + "/x.txt";
    EXPECT_EQ(MapSave(picked), "");
    char line[4096];
    std::snprintf(line, sizeof line, kRefused, picked.c_str());
    EXPECT_EQ(console.text, line);

    LoadSave_AddAllowedPath(&g_SaveAllowedPaths, picked.c_str(), 0);
    console.text.clear();
    EXPECT_EQ(MapSave(picked), picked);
    EXPECT_EQ(console.text, "");

    // A picked file that lies in the save area anyway is logged as redirected.
    std::string inSave = save + "/slot1.sav";
    LoadSave_AddAllowedPath(&g_SaveAllowedPaths, inSave.c_str(), 0);
    EXPECT_EQ(MapSave(inSave), inSave);
    std::snprintf(line, sizeof line, "Warning! Save location - redirected to: '%s'\n", inSave.c_str());
    EXPECT_EQ(console.text, line);
}

TEST_F(LoadSaveTest, PickedFilesPassTheLoadMapping)
{
    std::string picked = outside + "/level.txt";
    EXPECT_EQ(MapLoad(picked), "");
    LoadSave_AddAllowedPath(&g_LoadAllowedPaths, picked.c_str(), 0);
    EXPECT_EQ(MapLoad(picked), picked);
    EXPECT_EQ(MapLoad(outside + "/other.txt"), "");
}

TEST_F(LoadSaveTest, AllowedListsMatchWholeNamesAndFolders)
{
    SAllowedPath* list = nullptr;
    LoadSave_AddAllowedPath(&list, "/data/Other/x.txt", 0);
    LoadSave_AddAllowedPath(&list, "/ws/123/", 1);
    struct {
        const char* path;
        bool allowed;
        bool prefix;
    } cases[] = {
        {"/data/Other/x.txt", true, false},
        {"/data/other/x.txt", false, false}, // letter case matters on this file system
        {"/data/Other/x.txt2", false, false},
        {"/ws/123", true, true},
        {"/ws/123/item/a.bin", true, true},
        {"/ws/1234/a.bin", false, false},
        {"/ws/12", false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LoadSave_IsAllowedPath(list, c.path), c.allowed);
        EXPECT_EQ(LoadSave_IsAllowedPrefix(list, c.path), c.prefix);
    }
    // Newest first; duplicates are kept.
    LoadSave_AddAllowedPath(&list, "/ws/123", 1);
    EXPECT_STREQ(list->name, "/ws/123");
    EXPECT_STREQ(list->next->name, "/ws/123");
    LoadSave_FreeAllowedPaths(&list);
    EXPECT_EQ(list, nullptr);
}

TEST_F(LoadSaveTest, WithoutSaveAreaSavesGoToTheGameFolderOnly)
{
    LoadSave_SetFoldersForTest((game + "/").c_str(), "");
    EXPECT_EQ(MapSave("a.txt"), game + "/a.txt");
    EXPECT_EQ(MapSave(game + "/b.txt"), game + "/b.txt");
    EXPECT_EQ(MapSave("/etc/passwd"), "");
    EXPECT_EQ(MapSave(outside + "/x"), "");
}

TEST_F(LoadSaveTest, LinksLeadingOutOfARootAreRefused)
{
    MakeDir(save);
    WriteText(outside + "/secret.txt", "secret");
    ASSERT_EQ(symlink(outside.c_str(), (save + "/out").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (save + "/f.txt").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (game + "/out").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/target", (save + "/dangling").c_str()), 0);
    MakeDir(save + "/inner");
    ASSERT_EQ(symlink((save + "/inner").c_str(), (save + "/in").c_str()), 0);

    EXPECT_EQ(MapSave("out/x.txt"), "");
    EXPECT_EQ(MapSave("f.txt"), "");
    EXPECT_EQ(MapSave("dangling/x.txt"), "");
    EXPECT_EQ(MapLoad("out/secret.txt"), "");
    EXPECT_FALSE(LoadSave_WriteFile("out/x.txt", "x", 1));
    EXPECT_FALSE(Exists(outside + "/x.txt"));
    EXPECT_EQ(LoadSave_ReadSaveFile("f.txt", nullptr), nullptr);
    EXPECT_EQ(LoadSave_ReadGameFile("out/secret.txt", nullptr), nullptr);
    // A link that stays inside the root is followed.
    EXPECT_EQ(MapSave("in/x.txt"), save + "/in/x.txt");
    EXPECT_TRUE(LoadSave_WriteFile("in/x.txt", "ok", 2));
    EXPECT_EQ(ReadText(save + "/inner/x.txt"), "ok");
}

TEST_F(LoadSaveTest, ReadWholeFileGivesTheBytesOrNull)
{
    WriteText(game + "/empty.txt", "");
    WriteText(game + "/abc.txt", "abc");
    MakeDir(game + "/folder");
    ASSERT_EQ(mkfifo((game + "/pipe").c_str(), 0600), 0);

    int size = -7;
    uint8_t* block = LoadSave_ReadWholeFile((game + "/empty.txt").c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(MemoryManager_BlockSize(block), 1);
    MemoryManager_Free(block);

    block = LoadSave_ReadWholeFile((game + "/abc.txt").c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(std::memcmp(block, "abc", 3), 0);
    MemoryManager_Free(block);

    for (const char* name : {"/missing.txt", "/folder", "/pipe", ""}) {
        SCOPED_TRACE(name);
        size = -7;
        EXPECT_EQ(LoadSave_ReadWholeFile((game + name).c_str(), &size), nullptr);
        EXPECT_EQ(size, -7);
        EXPECT_FALSE(LoadSave_PathExists((game + name).c_str()));
    }
    EXPECT_TRUE(LoadSave_PathExists((game + "/empty.txt").c_str()));
}

TEST_F(LoadSaveTest, FilesOf2GiBAndMoreAreRefused)
{
    std::string big = game + "/big.bin";
    int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t)1 << 31), 0); // sparse: no disk space used
    close(fd);
    int size = -7;
    EXPECT_EQ(LoadSave_ReadWholeFile(big.c_str(), &size), nullptr);
    EXPECT_EQ(size, -7);
    EXPECT_EQ(LoadSave_ReadGameFile("big.bin", &size), nullptr);
}

TEST_F(LoadSaveTest, ConvenienceReadsUseTheirOwnRoot)
{
    MakeDir(save);
    WriteText(game + "/both.txt", "game");
    WriteText(save + "/both.txt", "save");
    int size = 0;
    uint8_t* g = LoadSave_ReadGameFile("both.txt", &size);
    uint8_t* s = LoadSave_ReadSaveFile("both.txt", &size);
    ASSERT_TRUE(g && s);
    EXPECT_EQ(std::memcmp(g, "game", 4), 0);
    EXPECT_EQ(std::memcmp(s, "save", 4), 0);
    MemoryManager_Free(g);
    MemoryManager_Free(s);
    EXPECT_TRUE(LoadSave_GameFileExists("both.txt"));
    EXPECT_TRUE(LoadSave_SaveFileExists("both.txt"));
    EXPECT_FALSE(LoadSave_SaveFileExists("none.txt"));
    EXPECT_FALSE(LoadSave_GameFileExists("../game/../outside"));
}

// Names of the files in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (struct dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(LoadSaveTest, WriteFileCreatesFoldersAndReplacesWholeFiles)
{
    EXPECT_TRUE(LoadSave_WriteFile("a\\b/c.txt", "hello world", 11));
    EXPECT_EQ(ReadText(save + "/a/b/c.txt"), "hello world");
    EXPECT_TRUE(LoadSave_WriteFile("a/b/c.txt", "hi", 2));
    EXPECT_EQ(ReadText(save + "/a/b/c.txt"), "hi");
    EXPECT_TRUE(LoadSave_WriteFile("empty.txt", nullptr, 0));
    EXPECT_EQ(ReadText(save + "/empty.txt"), "");
    // No temporary file is left beside the targets.
    EXPECT_EQ(Listing(save + "/a/b"), std::vector<std::string>{"c.txt"});
    EXPECT_EQ(Listing(save), (std::vector<std::string>{"a", "empty.txt"}));
    // A file given by its full path in the game folder lands in the save area.
    EXPECT_TRUE(LoadSave_WriteFile((game + "/g.txt").c_str(), "g", 1));
    EXPECT_TRUE(Exists(save + "/g.txt"));
    EXPECT_FALSE(Exists(game + "/g.txt"));
}

TEST_F(LoadSaveTest, WriteFileRefusesAndReportsFailures)
{
    EXPECT_FALSE(LoadSave_WriteFile("../escape.txt", "x", 1));
    EXPECT_FALSE(Exists(root / "escape.txt"));
    EXPECT_FALSE(LoadSave_WriteFile(nullptr, "x", 1));
    EXPECT_FALSE(LoadSave_WriteFile("neg.txt", "x", -1));
    EXPECT_FALSE(LoadSave_WriteFile("null.txt", nullptr, 3));
    // A folder in the way of the file: nothing replaced, nothing left over.
    MakeDir(save);
    MakeDir(save + "/taken");
    WriteText(save + "/taken/keep", "k");
    EXPECT_FALSE(LoadSave_WriteFile("taken", "x", 1));
    EXPECT_EQ(ReadText(save + "/taken/keep"), "k");
    EXPECT_EQ(Listing(save), std::vector<std::string>{"taken"});
}

TEST_F(LoadSaveTest, FailedWriteKeepsTheOldFile)
{
    MakeDir(save);
    WriteText(save + "/slot.sav", "old contents");
    // Let the file system refuse a file over 64 bytes, for this write only:
    // the soft limit alone is lowered, and it and the signal's handler are
    // put back before anything else in the process writes a file.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {64, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string big(1000, 'n');
    bool written = LoadSave_WriteFile("slot.sav", big.data(), (int)big.size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadText(save + "/slot.sav"), "old contents");
    EXPECT_EQ(Listing(save), std::vector<std::string>{"slot.sav"});
}

} // namespace
