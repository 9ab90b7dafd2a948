// The platform group's queries and stubs added to it: language and region
// from the locale, the phone tile stubs' argument rules, and the player
// control built-ins that start another game.
#include "FileBuiltinTest.h"
#include "base/MemoryManager.h"
#include "builtins/Register.h"
#include "builtins/platform/Zuzo_FunctionsM.h"
#include "runner/control/Run_Args.h"
#include "base/GamePaths.h"
#include "runner/control/Run_Control.h"
#include "script/VM_Error.h"

#include <cstdlib>

namespace {

// Fixture for the locale, tile stub and player control tests. Each test starts with the error
// state reset, the group's built-ins registered and an empty log, so log checks see only that
// test's own calls.
class ZuzoPlatform : public FileBuiltinTest {
protected:
    void SetUp() override
    {
        FileBuiltinTest::SetUp();
        // Clears error state left by an earlier test, so this test's report checks start from
        // nothing.
        Code_Error_ResetState();
        InitZuzoFunctions();
        // Cleared after registration, so anything written while registering never reaches a test's
        // log expectations.
        m_Log.text.clear();
    }
    // Returns the log written so far and empties it. Each check therefore sees only the lines
    // written since the previous TakeLog.
    std::string TakeLog()
    {
        std::string t = m_Log.text;
        m_Log.text.clear();
        return t;
    }
};

// An encoding after "." and a modifier after "@" are ignored. "C", "POSIX" and the empty name give
// language "--" and no region. An unknown language such as "xx" still gives "--" but keeps its
// region "YY". A region that isn't two letters, such as "419", is dropped. Some languages are
// mapped rather than copied: "nb" gives "no" and "hsb" gives "dsb". Three-letter codes such as
// "fil" pass through unchanged.
TEST(ZuzoLocale, LanguageAndRegionComeFromTheLocaleName)
{
    struct Row {
        const char* locale;
        const char* language;
        const char* region;
    } rows[] = {
        {"de_AT.UTF-8", "de", "AT"}, {"en_GB", "en", "GB"}, {"pt_BR.utf8@euro", "pt", "BR"},
        {"nb_NO.UTF-8", "no", "NO"}, {"fil_PH", "fil", "PH"}, {"C", "--", ""},
        {"POSIX", "--", ""},         {"", "--", ""},          {"xx_YY", "--", "YY"},
        {"es_419.UTF-8", "es", ""}, // a region that is not two letters
        {"km_KH.UTF-8", "km", "KH"}, {"hsb_DE", "dsb", "DE"}, {"da_DK", "da", "DK"}, {"cs_CZ", "cs", "CZ"},
    };
    // Streaming the locale onto each expectation names the failing row.
    for (const Row& r : rows) {
        EXPECT_EQ(ZuzoM_LanguageFromLocale(r.locale), r.language) << r.locale;
        EXPECT_EQ(ZuzoM_RegionFromLocale(r.locale), r.region) << r.locale;
    }
}

// With LC_ALL unset, LC_MESSAGES ("it_CH") is read before LANG ("fr_CA"). Once LC_ALL is set to
// "C", it overrides both and gives "--" with an empty region.
TEST_F(ZuzoPlatform, LanguageBuiltInsReadTheEnvironmentInOrder)
{
    setenv("LANG", "fr_CA.UTF-8", 1);
    setenv("LC_MESSAGES", "it_CH.UTF-8", 1);
    unsetenv("LC_ALL");
    EXPECT_EQ(Text("os_get_language", {}), "it");
    EXPECT_EQ(Text("os_get_region", {}), "CH");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Text("os_get_language", {}), "--");
    EXPECT_EQ(Text("os_get_region", {}), "<none>"); // the empty string
}

// Every tile stub returns 0. A wrong argument type or count logs the "incorrect arguments" usage
// line, whose spelling can differ from the registered name: the "colour" name prints "color".
// Correct calls log the unsupported line. A null report only skips the report check; it doesn't
// assert that nothing was reported.
TEST_F(ZuzoPlatform, TileStubsCheckTheirArguments)
{
    const std::string unsupported = "Windows Phone functionality not supported on this platform\n";
    struct Row {
        const char* name;
        std::vector<TestValue> args;
        std::string line;
        const char* report; // or null
    };
    const Row rows[] = {
        {"winphone_tile_count", {S("3")}, "incorrect arguments to winphone_tile_count( count )\n", nullptr},
        {"winphone_tile_count", {R(3)}, unsupported, nullptr},
        {"winphone_tile_title", {S("t")}, unsupported, nullptr},
        {"winphone_tile_title", {S("t"), S("u")}, "incorrect arguments to winphone_tile_title( title )\n", nullptr},
        {"winphone_tile_background_colour", {S("red")},
         "incorrect arguments to winphone_tile_background_color( color )\n", nullptr},
        {"winphone_tile_wide_content", {S("x"), R(1)}, unsupported, nullptr},
        {"winphone_tile_wide_content", {R(1), R(1)},
         "incorrect arguments to winphone_tile_wide_content( content, index )\n", "Illegal argument type"},
        {"winphone_tile_wide_content", {S("x")},
         "incorrect arguments to winphone_tile_wide_content( content, index )\n", "Illegal argument count"},
        {"winphone_tile_cycle_images", {S("a"), S("b")}, unsupported, nullptr},
        {"winphone_tile_cycle_images", {},
         "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n",
         "Illegal argument count"},
    };
    for (const Row& r : rows) {
        std::vector<TestValue> args = r.args;
        EXPECT_EQ(Real(r.name, args), 0) << r.name;
        std::string log = TakeLog();
        // Only the start of the log is compared with the expected line, so a report written after
        // it doesn't break the match. The report itself is searched for anywhere in the log.
        EXPECT_EQ(log.substr(0, r.line.size()), r.line) << r.name;
        if (r.report) { EXPECT_NE(log.find(r.report), std::string::npos) << r.name; }
    }
    // Ten file names, one more than the nine the usage line allows, must give the argument count
    // report.
    std::vector<TestValue> ten;
    for (int i = 0; i < 10; i++) ten.push_back(S("f.png"));
    Call("winphone_tile_cycle_images", ten);
    EXPECT_NE(TakeLog().find("Illegal argument count"), std::string::npos);
}

// The next game is resolved inside the game folder and the current file becomes the return game.
// The save folder must lie under the save area. Three arguments log the usage notice but still
// start the game. A path that climbs out of the folder, or a single argument, leaves
// g_PlayerRunGame null.
TEST_F(ZuzoPlatform, PlayerRunNamesTheNextGameInsideTheAllowedPlaces)
{
    Put(game + "/next.win", "x");
    // The real game file name is kept so it can be restored at the end; the duplicate made here is
    // freed there.
    char* saved = g_GameFileName;
    g_GameFileName = MemStrDup((game + "/this.win").c_str());

    // Before any run, zzg_player_restarted reports 0.
    EXPECT_EQ(Real("zzg_player_restarted", {}), 0);
    Call("zzg_player_run", {S("next.win"), S("nextsave"), R(0)});
    EXPECT_NE(TakeLog().find("Incorrect arguments to player_run()"), std::string::npos);
    ASSERT_NE(g_PlayerRunGame, nullptr); // three arguments still start the game
    EXPECT_EQ(std::string(g_PlayerRunGame), game + "/next.win");
    EXPECT_EQ(std::string(g_PlayerReturnGame), game + "/this.win");
    ASSERT_NE(g_PlayerRunSaveFolder, nullptr);
    // rfind with position 0 is a prefix test: the save folder must begin with the save area path.
    EXPECT_EQ(std::string(g_PlayerRunSaveFolder).rfind(save, 0), 0u) << g_PlayerRunSaveFolder;

    // Freed and nulled so the next two calls can be seen to leave it unset.
    MemoryManager_Free(g_PlayerRunGame);
    g_PlayerRunGame = nullptr;
    Call("zzg_player_run", {S("../../etc/passwd"), S("x"), R(0), R(0)});
    EXPECT_EQ(g_PlayerRunGame, nullptr);
    Call("zzg_player_run", {S("next.win")});
    EXPECT_EQ(g_PlayerRunGame, nullptr);

    // Frees what the successful run set and restores the game file name, so later tests find these
    // globals as they were.
    MemoryManager_Free(g_PlayerReturnGame);
    MemoryManager_Free(g_PlayerRunSaveFolder);
    g_PlayerReturnGame = g_PlayerRunSaveFolder = nullptr;
    MemoryManager_Free(g_GameFileName);
    g_GameFileName = saved;
}

// With no launch arguments the built-in returns the empty string, and after one is set it returns
// that text. Orientation lock returns 0 for either value. The network answer depends on the
// machine, so it is checked only to be 0 or 1. None of these calls may report an error.
TEST_F(ZuzoPlatform, LaunchArgumentsAndQueries)
{
    EXPECT_EQ(Text("zzg_player_launch_args", {}), "<none>");
    g_LaunchArgs = MemStrDup("level=3");
    EXPECT_EQ(Text("zzg_player_launch_args", {}), "level=3");
    // Freed and nulled so later tests again see no launch arguments.
    MemoryManager_Free(g_LaunchArgs);
    g_LaunchArgs = nullptr;
    EXPECT_EQ(Real("os_lock_orientation", {R(1)}), 0);
    EXPECT_EQ(Real("os_lock_orientation", {R(0)}), 0);
    double connected = Real("os_is_network_connected", {});
    EXPECT_TRUE(connected == 0 || connected == 1);
    EXPECT_EQ(Real("window_has_focus", {}), 0);
    EXPECT_TRUE(NothingReported());
}

} // namespace
