/*
 * Tests where the game's paths come from. The save prefix is built from the XDG data or config
 * folder, or from HOME when those are unset, followed by the project name. That prefix is computed
 * once and kept until it is cleared or replaced. The data folder is the folder of the game file.
 * The executable path is that of the running test process. The helpers at the top change the
 * global game file name and the environment between cases. Calling GamePaths_FreeAll at the end of
 * each test leaves no cached text behind for later tests.
 */
#include "base/GamePaths.h"

#include "base/MemoryManager.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

// The old name is freed before the copy is stored, so repeated calls do not leak; passing null
// clears the name.
void SetGameFile(const char* value)
{
    if (g_GameFileName) MemoryManager_Free(g_GameFileName);
    g_GameFileName = value ? MemStrDup(value) : nullptr;
}

void SetEnv(const char* name, const char* value)
{
    // A null value unsets the variable, which lets a case exercise the default folders under HOME.
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

} // namespace

TEST(GamePathsSavePrefix, FollowsTheUserFoldersAndTheProjectName)
{
    // Roaming selects the config folder instead of the data folder, and a relative XDG value is
    // ignored in favour of HOME. An empty or null project gives no prefix. Separators in the
    // project name become underscores, and a name made only of dots becomes underscores too, so
    // the result cannot climb out of the base folder.
    struct Case {
        const char* name;
        const char* project;
        bool roaming;
        const char* dataHome;   // null: unset
        const char* configHome; // null: unset
        const char* home;
        const char* expected;
    } cases[] = {
        {"local data folder", "MyGame", false, "/xdg/data", "/xdg/config", "/home/p", "/xdg/data/MyGame/"},
        {"roaming: configuration folder", "MyGame", true, "/xdg/data", "/xdg/config", "/home/p",
         "/xdg/config/MyGame/"},
        {"default data folder", "MyGame", false, nullptr, nullptr, "/home/p", "/home/p/.local/share/MyGame/"},
        {"default configuration folder", "MyGame", true, nullptr, nullptr, "/home/p", "/home/p/.config/MyGame/"},
        {"a home folder with a trailing separator", "MyGame", false, nullptr, nullptr, "/home/p//",
         "/home/p/.local/share/MyGame/"},
        {"a relative XDG folder is ignored", "MyGame", false, "rel/data", nullptr, "/home/p",
         "/home/p/.local/share/MyGame/"},
        {"no project name: no prefix", "", false, "/xdg/data", nullptr, "/home/p", ""},
        {"no project: no prefix", nullptr, false, "/xdg/data", nullptr, "/home/p", ""},
        {"a project name cannot leave the folder", "../../etc", false, "/xdg/data", nullptr, "/home/p",
         "/xdg/data/.._.._etc/"},
        {"a project name of dots only", "..", false, "/xdg/data", nullptr, "/home/p", "/xdg/data/__/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the stored prefix before each case makes GamePaths_SavePrefix compute it afresh
        // from this case's project and environment.
        GamePaths_SetSavePrefix(nullptr);
        GamePaths_SetProject(c.project, c.roaming);
        SetEnv("XDG_DATA_HOME", c.dataHome);
        SetEnv("XDG_CONFIG_HOME", c.configHome);
        SetEnv("HOME", c.home);
        EXPECT_STREQ(GamePaths_SavePrefix(), c.expected);
    }
    GamePaths_FreeAll();
}

TEST(GamePathsSavePrefix, IsComputedOnceAndAGivenPrefixWins)
{
    setenv("XDG_DATA_HOME", "/first", 1);
    GamePaths_SetProject("P", false);
    EXPECT_STREQ(GamePaths_SavePrefix(), "/first/P/");
    // Neither the folders nor the project change a computed prefix.
    setenv("XDG_DATA_HOME", "/second", 1);
    // Both the environment and the project change here, yet the prefix already computed stays
    // "/first/P/".
    GamePaths_SetProject("Q", true);
    EXPECT_STREQ(GamePaths_SavePrefix(), "/first/P/");
    GamePaths_SetSavePrefix("/from/player/run/");
    EXPECT_STREQ(GamePaths_SavePrefix(), "/from/player/run/");
    // Forgotten, it is computed again from the project now known.
    setenv("XDG_CONFIG_HOME", "/config", 1);
    GamePaths_SetSavePrefix(nullptr);
    // Recomputed with roaming project Q and XDG_CONFIG_HOME set, which gives "/config/Q/".
    EXPECT_STREQ(GamePaths_SavePrefix(), "/config/Q/");
    // At the end of the process the project goes too.
    GamePaths_FreeAll();
    // With the project gone there is nothing to build a prefix from, so the result is empty.
    EXPECT_STREQ(GamePaths_SavePrefix(), "");
}

TEST(GamePathsDataFolder, IsTheFolderOfTheGameFile)
{
    struct Case {
        const char* game;
        const char* folder;
    } cases[] = {
        {"/home/p/games/a.win", "/home/p/games/"},
        {"/a.win", "/"},
        {"/My Games/x/data.win", "/My Games/x/"},
        {"bare.win", "/"},
        {nullptr, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game ? c.game : "<null>");
        SetGameFile(c.game);
        // Freeing drops the cached data folder so that each case reads the game file set just
        // before it.
        GamePaths_Free();
        EXPECT_STREQ(GamePaths_DataFolder(), c.folder);
    }
    SetGameFile(nullptr);
    GamePaths_FreeAll();
}

TEST(GamePathsDataFolder, IsCachedUntilFreed)
{
    SetGameFile("/one/a.win");
    EXPECT_STREQ(GamePaths_DataFolder(), "/one/");
    SetGameFile("/two/a.win");
    // The cached folder is still returned after the game file changes, until GamePaths_Free is
    // called.
    EXPECT_STREQ(GamePaths_DataFolder(), "/one/");
    GamePaths_Free();
    EXPECT_STREQ(GamePaths_DataFolder(), "/two/");
    SetGameFile(nullptr);
    GamePaths_FreeAll();
}

TEST(GamePathsExePath, IsThisProcessExecutable)
{
    std::string exe = GamePaths_ExePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    // The path must name this test binary, which shows it is the running executable and not some
    // other path.
    EXPECT_NE(exe.find("test_base"), std::string::npos) << exe;
    // Cached: the same text each time.
    EXPECT_EQ(GamePaths_ExePath(), GamePaths_ExePath());
    GamePaths_FreeAll();
}
