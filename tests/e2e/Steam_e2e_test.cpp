// Games that use Steam, run by a copy of the runner that has the stand-in
// client library (tests/net/fixtures/SteamDouble.cpp) beside it, or none.
// What scripts see - results, the Steam event (other-event 69) and its map -
// is compared line by line; what the runner asked of the client is read
// from the double's call log, and what it logged from the debug log.
#include "GameBuilder.h"

#include <filesystem>
#include <fstream>
#include "common/TestPaths.h"

namespace {

namespace fs = std::filesystem;
using e2e::GameBuilder;
using e2e::Lines;
using runner_e2e::RunOutcome;


// Holds one scratch folder and the outcome of one run of the runner. Run fills `result`; Output,
// Logged and Count read only `result`, and Calls and Called read the call log the run left in the
// folder, so they mean something only after Run.
struct SteamRun {
    runner_e2e::Folder folder;
    RunOutcome result;

    // Runs the game with a copy of the runner in the folder, the library of
    // the variant ("steam", "steam_missing", or null for none) beside it,
    // and the double's set-up text.
    void Run(GameBuilder& b, int32_t appId, const char* variant, const std::string& config = "")
    {
        // The id is cast to unsigned, so a negative id wraps here: -480 is stored as 4294966816.
        // That is how the negative-id test gets a negative id into the game data.
        b.game.general->steamAppId = (uint32_t)appId;
        // The runner is copied into the folder so that the client library placed beside it in the
        // next steps sits beside the executable that is started.
        std::string runner = folder.dir + "/fwrunner";
        std::error_code error;
        // The error_code overload reports failure through `error` instead of throwing, and the
        // ASSERT on the next line then returns from Run before anything is started.
        fs::copy_file(fwtest::RunnerExe(), runner, error);
        ASSERT_FALSE(error) << error.message();
        // Owner read, write and execute are added to whatever mode the copy got, so the copy can
        // be started however the original's bits were carried over.
        fs::permissions(runner, fs::perms::owner_all, fs::perm_options::add);
        // A null variant copies no library at all, which is the "no library" case of the tests.
        if (variant) {
            // The variant name is appended to FixtureDir() with no separator added between them.
            fs::copy_file(fwtest::FixtureDir() + variant + "/libsteam_api.so",
                          folder.dir + "/libsteam_api.so", error);
            ASSERT_FALSE(error) << error.message();
        }
        // The set-up file is always written, even when empty, so the double never sees one left
        // over from an earlier run. The temporary stream is flushed and closed at the end of this
        // statement, before the runner starts.
        std::ofstream(folder.dir + "/steam_double.txt") << config;
        // This changes the environment of the test process itself, with overwrite on, so each
        // SteamRun replaces the previous folder's value. The later expectations on paths under
        // `<folder>/data/game` depend on it.
        setenv("XDG_DATA_HOME", (folder.dir + "/data").c_str(), 1);
        std::vector<uint8_t> bytes;
        std::string why;
        // Building the data file can fail with a reason in `why`. ASSERT stops Run there, so no
        // runner is started for a game that could not be packed.
        ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &why)) << why;
        std::string game = folder.Put("game.win", bytes);
        // The game is run headless. The debug output and the script output go to separate files
        // inside the folder.
        result = runner_e2e::RunProgram(runner, folder.dir,
                                        {"-headless", "-game", game, "-debugoutput", folder.dir + "/debug.log",
                                         "-output", folder.dir + "/output.log"});
        // These are EXPECTs, not ASSERTs, so the caller still compares the output and call log of
        // a run that did not finish cleanly.
        EXPECT_TRUE(result.finished) << result.output << result.log;
        EXPECT_EQ(result.exitCode, 0) << result.err << result.log;
    }
    // Splits the game's script output into lines, one per show_debug_message.
    std::vector<std::string> Output() const { return Lines(result.output); }
    // Reads the double's call log afresh on each call, one recorded request per line.
    std::vector<std::string> Calls() const { return Lines(runner_e2e::Slurp(folder.dir + "/steam_calls.txt")); }
    // A plain substring search over the whole debug log, so a needle may span several lines. The
    // tests use this to check that one line directly follows another, as in "Steam_Init\nERROR:
    // ...".
    bool Logged(const std::string& line) const { return result.log.find(line) != std::string::npos; }
    int Count(const std::string& text) const
    {
        // Counts non-overlapping occurrences, because the search resumes after the whole match.
        // For example, "aa" is counted once in "aaa".
        int n = 0;
        for (size_t at = 0; (at = result.log.find(text, at)) != std::string::npos; at += text.size()) n++;
        return n;
    }
    // Unlike Logged, this needs a whole recorded line to be equal, so "StoreStats refused" does
    // not match a longer call line that contains it.
    bool Called(const std::string& line) const
    {
        for (const std::string& l : Calls())
            if (l == line) return true;
        return false;
    }
};

// One object whose create event runs `create`, whose step event runs `step`
// with `frame` counting steps from 1, and whose Steam event runs `async`.
// The game ends at the step `last`.
void SteamGame(GameBuilder& b, const std::string& create, const std::string& step, const std::string& async,
               int last = 5)
{
    // Builds the one object of the game. Its events share the instance variables `frame` and `m`.
    int obj = b.Object("fwl_steam");
    // `frame` is reset before the test's create code runs, so create code sees frame 0.
    b.On(obj, EVENT_CREATE, 0, "frame = 0;\n" + create);
    // The step code sees `frame` already incremented, 1 on the first step, and game_end is checked
    // after it. With last = 1, the step code runs once and the game ends in that same step.
    b.On(obj, EVENT_STEP, ev_step_normal,
         "frame += 1;\n" + step + "\nif (frame == " + std::to_string(last) + ") game_end();\n");
    // Every Steam event first stores async_load in `m`, so the handlers given as `async` read the
    // event's map through `m`.
    b.On(obj, EVENT_OTHER, ev_steam, "m = async_load;\n" + async);
    // A room with no creation code of its own holds a single instance of the object.
    int room = b.Room("rm_steam", std::nullopt);
    b.Place(room, obj);
}

// Each built-in called with arguments of the kinds it checks, and what it
// gives while Steam is not running.
struct SPresetCase {
    // GML source text of one call. It is pasted into the script twice, once as a printed label and
    // once as the expression evaluated.
    const char* call;
    // The text that string() gives for the call's result while Steam is not running.
    const char* expected;
};
// The label is placed inside a single-quoted GML string, so no entry here may contain a single
// quote. The entry for steam_ugc_set_item_tags refers to `tags`, which PresetGame defines first.
const SPresetCase kPresets[] = {
    {"steam_initialised()", "0"},
    {"steam_activate_overlay(2)", "-1"},
    {"steam_is_overlay_enabled()", "-1"},
    {"steam_is_overlay_activated()", "-1"},
    {"steam_activate_overlay_browser(\"http://a\")", "0"},
    {"steam_activate_overlay_user(\"steamid\", int64(5))", "0"},
    {"steam_activate_overlay_store(480)", "0"},
    {"steam_get_persona_name()", ""},
    {"steam_get_user_persona_name(int64(5))", "0"},
    {"steam_is_user_logged_on()", "-1"},
    {"steam_get_user_steam_id()", "-1"},
    {"steam_get_user_account_id()", "-1"},
    {"steam_get_app_id()", "-1"},
    {"steam_current_game_language(0)", ""},
    {"steam_available_languages(0)", ""},
    {"steam_is_cloud_enabled_for_app()", "-1"},
    {"steam_is_cloud_enabled_for_account()", "-1"},
    {"steam_file_persisted(\"a\")", "-1"},
    {"steam_get_quota_total()", "-1"},
    {"steam_get_quota_free()", "-1"},
    {"steam_file_write(\"a\", \"b\", 1)", "-1"},
    {"steam_file_write_file(\"a\", \"b\")", "-1"},
    {"steam_file_read(\"a\")", ""},
    {"steam_file_delete(\"a\")", "-1"},
    {"steam_file_exists(\"a\")", "-1"},
    {"steam_file_size(\"a\")", "-1"},
    {"steam_file_share(\"a\")", "-1"},
    {"steam_publish_workshop_file(\"a\", \"b\", \"c\", \"d\")", "-1"},
    {"steam_is_screenshot_requested()", "-1"},
    {"steam_send_screenshot(\"a\", 1, 2)", "-1"},
    {"steam_set_achievement(\"a\")", "-1"},
    {"steam_get_achievement(\"a\")", "-1"},
    {"steam_clear_achievement(\"a\")", "-1"},
    {"steam_set_stat_int(\"a\", 1)", "-1"},
    {"steam_set_stat_float(\"a\", 1)", "-1"},
    {"steam_set_stat_avg_rate(\"a\", 1, 2)", "-1"},
    {"steam_get_stat_int(\"a\")", "-1"},
    {"steam_get_stat_float(\"a\")", "-1"},
    {"steam_get_stat_avg_rate(\"a\")", "-1"},
    {"steam_reset_all_stats()", "-1"},
    {"steam_reset_all_stats_achievements()", "-1"},
    {"steam_stats_ready()", "-1"},
    {"steam_create_leaderboard(\"a\", 1, 1)", "-1"},
    {"steam_upload_score(\"a\", 1)", "-1"},
    {"steam_upload_score_buffer(\"a\", 1, 0)", "-1"},
    {"steam_download_scores(\"a\", 1, 2)", "-1"},
    {"steam_download_scores_around_user(\"a\", 1, 2)", "-1"},
    {"steam_download_friends_scores(\"a\")", "-1"},
    {"steam_ugc_download(int64(1), \"a\")", "-1"},
    {"steam_ugc_create_item(480, 0)", "-1"},
    {"steam_ugc_start_item_update(480, int64(1))", "-1"},
    {"steam_ugc_set_item_title(int64(1), \"a\")", "-1"},
    {"steam_ugc_set_item_description(int64(1), \"a\")", "-1"},
    {"steam_ugc_set_item_visibility(int64(1), 0)", "-1"},
    {"steam_ugc_set_item_tags(int64(1), tags)", "-1"},
    {"steam_ugc_set_item_content(int64(1), \"a\")", "-1"},
    {"steam_ugc_set_item_preview(int64(1), \"a\")", "-1"},
    {"steam_ugc_submit_item_update(int64(1), \"a\")", "-1"},
    {"steam_ugc_get_item_update_progress(int64(1), 0)", "-1"},
    {"steam_ugc_subscribe_item(int64(1))", "-1"},
    {"steam_ugc_unsubscribe_item(int64(1))", "-1"},
    {"steam_ugc_num_subscribed_items()", "-1"},
    {"steam_ugc_get_subscribed_items(0)", "-1"},
    {"steam_ugc_get_item_install_info(int64(1), 0)", "-1"},
    {"steam_ugc_get_item_update_info(int64(1), 0)", "-1"},
    {"steam_ugc_request_item_details(int64(1), 0)", "-1"},
    {"steam_ugc_create_query_user(0, 0, 0, 1)", "-1"},
    {"steam_ugc_create_query_user_ex(0, 0, 0, 1, 2, 3, 4)", "-1"},
    {"steam_ugc_create_query_all(0, 0, 1)", "-1"},
    {"steam_ugc_create_query_all_ex(0, 0, 1, 2, 3)", "-1"},
    {"steam_ugc_query_set_cloud_filename_filter(int64(1), \"a\")", "-1"},
    {"steam_ugc_query_set_match_any_tag(int64(1), 1)", "-1"},
    {"steam_ugc_query_set_search_text(int64(1), \"a\")", "-1"},
    {"steam_ugc_query_set_ranked_by_trend_days(int64(1), 7)", "-1"},
    {"steam_ugc_query_add_required_tag(int64(1), \"a\")", "-1"},
    {"steam_ugc_query_add_excluded_tag(int64(1), \"a\")", "-1"},
    {"steam_ugc_query_set_return_long_description(int64(1), 1)", "-1"},
    {"steam_ugc_query_set_return_total_only(int64(1), 1)", "-1"},
    {"steam_ugc_query_set_allow_cached_response(int64(1), 1)", "-1"},
    {"steam_ugc_send_query(int64(1))", "-1"},
};

// The script that prints "<call> = <result>" for every built-in, and the
// lines it prints while Steam is not running.
std::vector<std::string> PresetLines()
{
    // The expected lines, in table order, which is also the order in which PresetGame prints them.
    std::vector<std::string> lines;
    for (const SPresetCase& c : kPresets) lines.push_back(std::string(c.call) + " = " + c.expected);
    return lines;
}

std::string PresetGame()
{
    // Defines the array passed to steam_ugc_set_item_tags, so that call gets an argument of the
    // kind it checks.
    std::string script = "tags[0] = \"a\";\n";
    // Each entry prints "<call> = <result>". For example, the first entry yields
    // `show_debug_message('steam_initialised() = ' + string(steam_initialised()));`.
    for (const SPresetCase& c : kPresets)
        script += "show_debug_message('" + std::string(c.call) + " = ' + string(" + c.call + "));\n";
    return script;
}

TEST(SteamEndToEnd, WithoutTheLibraryEveryBuiltInGivesItsPreset)
{
    GameBuilder b;
    // Every preset call runs in the create event, and last = 1 ends the game after the first step.
    SteamGame(b, PresetGame(), "", "", 1);
    SteamRun run;
    // With no variant, no library lies beside the runner, while the app id 480 is nonzero.
    run.Run(b, 480, nullptr);
    EXPECT_EQ(run.Output(), PresetLines());
    // steam_appid.txt is written and holds the id even though the library then fails to load.
    EXPECT_EQ(runner_e2e::Slurp(run.folder.dir + "/steam_appid.txt"), "480");
    EXPECT_TRUE(run.Logged("steamfile:" + run.folder.dir + "/steam_appid.txt\n"));
    // Checks that the load error comes straight after the Steam_Init line.
    EXPECT_TRUE(run.Logged("Steam_Init\nERROR: Failed to load steam_api.dll error "));
    EXPECT_TRUE(run.Logged("SteamInit failed: Error loading steam_api.dll\n")) << run.result.log;
}

TEST(SteamEndToEnd, AGameWithoutASteamIdNeverStartsSteam)
{
    GameBuilder b;
    // These calls touch status, user, overlay and cloud. With id 0, each gives the same value as
    // its preset in the table above.
    SteamGame(b,
              "show_debug_message(steam_initialised());\n"
              "show_debug_message(steam_get_user_steam_id());\n"
              "show_debug_message(\"[\" + steam_get_persona_name() + \"]\");\n"
              "show_debug_message(steam_activate_overlay_user(\"a\", int64(1)));\n"
              "show_debug_message(steam_file_exists(\"a\"));\n",
              "", "", 1);
    SteamRun run;
    // The library is present, but the game's id is 0.
    run.Run(b, 0, "steam");
    EXPECT_EQ(run.Output(), (std::vector<std::string>{"0", "-1", "[]", "0", "-1"}));
    // Neither an id file, a start-up log line, nor any call to the client is expected, so with id
    // 0 the runner never even asks the library for SteamAPI_Init.
    EXPECT_FALSE(fs::exists(run.folder.dir + "/steam_appid.txt"));
    EXPECT_FALSE(run.Logged("Steam_Init"));
    EXPECT_TRUE(run.Calls().empty());
}

TEST(SteamEndToEnd, ALibraryWithoutOneEntryPointIsNotUsed)
{
    GameBuilder b;
    // Only two queries are made, both answered with their presets, because the library is rejected
    // before the client starts.
    SteamGame(b, "show_debug_message(steam_initialised());\nshow_debug_message(steam_stats_ready());\n", "", "", 1);
    SteamRun run;
    // A negative id writes no steam_appid.txt but still starts Steam.
    run.Run(b, -480, "steam_missing");
    // The library is loaded and Steam_Init is logged, but the two built-ins still give their
    // presets.
    EXPECT_EQ(run.Output(), (std::vector<std::string>{"0", "-1"}));
    EXPECT_FALSE(fs::exists(run.folder.dir + "/steam_appid.txt"));
    EXPECT_TRUE(run.Logged("Steam_Init\n"));
    // Exactly one missing-function line is expected, naming the one entry point that the
    // steam_missing variant lacks.
    EXPECT_EQ(run.Count("ERROR: Failed to find function"), 1) << run.result.log;
    EXPECT_TRUE(run.Logged("ERROR: Failed to find function SteamAPI_ISteamUGC_GetItemDownloadInfo error "));
    EXPECT_TRUE(run.Logged("SteamInit failed: Failed to find steam api functions\n"));
    // An empty call log means nothing in the incomplete library was ever called, SteamAPI_Init
    // included.
    EXPECT_TRUE(run.Calls().empty());
}

TEST(SteamEndToEnd, AClientThatFailsToStartIsReleased)
{
    GameBuilder b;
    SteamGame(b, "show_debug_message(steam_initialised());\n", "", "", 1);
    SteamRun run;
    // `init_fail` makes the double's SteamAPI_Init report failure.
    run.Run(b, 480, "steam", "init_fail\n");
    EXPECT_EQ(run.Output(), (std::vector<std::string>{"0"}));
    // This failure is logged on its own line, distinct from the "SteamInit failed" lines of a
    // missing or incomplete library, and no Steam_Shutdown is logged for a client that never
    // started.
    EXPECT_TRUE(run.Logged("SteamAPI_Init() failed\n"));
    EXPECT_FALSE(run.Logged("SteamInit failed"));
    EXPECT_FALSE(run.Logged("Steam_Shutdown"));
}

// A game that says at its second step which run it is, whether Steam runs
// and whether its stats came, and ends at its third. The first game, run
// first, starts the second one in the same process when `onward` is set;
// the runner then comes back to the first. A leaderboard lookup still
// unanswered when the first game hands over must not reach the second.
void StartUpGame(GameBuilder& b, bool first, bool onward)
{
    // The id is set on the builder itself, so the second game built with this function carries 480
    // too, although it never goes through SteamRun::Run.
    b.game.general->steamAppId = 480;
    // zzg_player_restarted() tells the first game's own run apart from its run after the second
    // game hands back, giving 'first' and 'first again'.
    std::string name = first ? "w = 'first'; if (zzg_player_restarted()) w = 'first again';" : "w = 'second';";
    // Only the first game's own run with `onward` set asks for a leaderboard download and then
    // starts second.win. Its second pass, and every other game, just ends at frame 3.
    std::string last = first && onward ? "if (!zzg_player_restarted()) { steam_download_scores('hi', 1, 2);"
                                         " zzg_player_run('second.win', 'sub', 0, 0); } else game_end();\n"
                                       : "game_end();\n";
    // The game ends only through game_end at frame 3, since last = 1000 is never reached. The
    // rows' expected outputs hold no "event" line, so this handler must run in none of the games.
    SteamGame(b, "",
              "if (frame == 2) { " + name + " show_debug_message(w + ' ' + string(steam_initialised()) + ' '"
              " + string(steam_stats_ready())); }\n"
              "if (frame == 3) { " + last + "}\n",
              "show_debug_message('event ' + ds_map_find_value(m, 'event_type'));\n", 1000);
}

// Steam starts once per process: a game run after another in the same
// process (zzg_player_run and the way back) finds the client as the first
// game left it, running or failed, and neither writes steam_appid.txt nor
// looks for the library again. A running client is shut down once, at the
// end of the process, with every listener of each game gone.
TEST(SteamEndToEnd, StartUpRunsOncePerProcess)
{
    // One case of StartUpRunsOncePerProcess. The first game's output lines are printed in order
    // across all the games the process runs.
    struct Row {
        const char* name;
        const char* variant;     // the library beside the runner, or none
        bool onward;             // the first game runs the second and comes back
        std::vector<std::string> output;
        // 2 when the second game runs and the first one comes back: one for each game started
        // after the first.
        int already;             // "Steam already initialised" lines
        // 3 in the onward case with a running client: first, second and first again.
        int statsRequests;       // RequestCurrentStats calls (one per game while Steam runs)
    };
    const Row rows[] = {
        {"no library, one game", nullptr, false, {"first 0 -1"}, 0, 0},
        {"no library, a second game and back", nullptr, true, {"first 0 -1", "second 0 -1", "first again 0 -1"}, 2, 0},
        {"a running client, one game", "steam", false, {"first 1 1"}, 0, 1},
        {"a running client, a second game and back", "steam", true, {"first 1 1", "second 1 1", "first again 1 1"}, 2,
         3},
    };
    // Each row gets a fresh SteamRun, so its own folder, runner copy and call log.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SteamRun run;
        GameBuilder second;
        // The second game is packed into the folder before Run, under the name that the first
        // game's zzg_player_run asks for.
        StartUpGame(second, false, false);
        run.folder.Put("second.win", runner_e2e::BuildGameBytes(second.game));
        GameBuilder b;
        StartUpGame(b, true, row.onward);
        // `leaderboard hi` makes the double know the board that the first game asks about before
        // it hands over.
        run.Run(b, 480, row.variant, "leaderboard hi\n");
        EXPECT_EQ(run.Output(), row.output) << run.result.log;
        // One id file and one Steam_Init per process, however many games the process runs.
        EXPECT_EQ(run.Count("steamfile:"), 1) << run.result.log;
        EXPECT_EQ(run.Count("Steam_Init\n"), 1) << run.result.log;
        EXPECT_EQ(run.Count("Steam already initialised\n"), row.already) << run.result.log;
        EXPECT_EQ(runner_e2e::Slurp(run.folder.dir + "/steam_appid.txt"), "480");
        // Without a library there is no call log to read, so after the load failure is counted
        // once the row ends here.
        if (!row.variant) {
            EXPECT_EQ(run.Count("ERROR: Failed to load steam_api.dll error "), 1) << run.result.log;
            EXPECT_EQ(run.Count("SteamInit failed: Error loading steam_api.dll\n"), 1) << run.result.log;
            continue;
        }
        std::vector<std::string> calls = run.Calls();
        // The client is started once even when three games run.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "SteamAPI_Init"), 1);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "RequestCurrentStats"), row.statsRequests);
        // The last request is the shutdown, and it reports no listener still registered, so every
        // game's listeners were removed before it.
        EXPECT_EQ(calls.back(), "SteamAPI_Shutdown registered=0");
        EXPECT_EQ(run.Count("Steam_Shutdown\n"), 1) << run.result.log;
    }
}

TEST(SteamEndToEnd, StatsAndAchievementsWaitForTheStatsAndAreStoredWhenChanged)
{
    GameBuilder b;
    // In the create event the stats have not arrived yet, so stats_ready reads 0 and both the
    // achievement and the reset give 0, which is the "early 00" line.
    SteamGame(b,
              "show_debug_message('ready ' + string(steam_stats_ready()));\n"
              "show_debug_message('early ' + string(steam_set_achievement('ACH_WIN')) + string(steam_reset_all_stats()));\n",
              "if (frame == 1) {\n"
              "  show_debug_message('ready ' + string(steam_stats_ready()));\n"
              "  show_debug_message('int ' + string(steam_set_stat_int('kills', 2.5)) + ' ' + string(steam_get_stat_int('kills')));\n"
              "  steam_set_stat_int('kills', 3.5);\n"
              "  show_debug_message('int ' + string(steam_get_stat_int('kills')));\n"
              "  show_debug_message('float ' + string(steam_set_stat_float('dist', 1.25)) + ' ' + string(steam_get_stat_float('dist')));\n"
              "  show_debug_message('avg ' + string(steam_set_stat_avg_rate('rate', 6, 3)) + ' ' + string(steam_get_stat_avg_rate('rate')));\n"
              "  show_debug_message('unknown ' + string(steam_set_stat_int('nope', 1)) + ' ' + string(steam_get_stat_int('nope')));\n"
              "  a = string(steam_get_achievement('ACH_WIN'));\n"
              "  a += string(steam_set_achievement('ACH_WIN'));\n"
              "  a += string(steam_get_achievement('ACH_WIN'));\n"
              "  a += string(steam_clear_achievement('ACH_WIN'));\n"
              "  a += string(steam_get_achievement('ACH_WIN'));\n"
              "  show_debug_message('ach ' + a);\n"
              "  steam_set_achievement('ACH_WIN');\n"
              "}\n"
              "if (frame == 3) show_debug_message('reset ' + string(steam_reset_all_stats_achievements()) + ' '"
              " + string(steam_get_stat_int('kills')) + string(steam_get_achievement('ACH_WIN')));\n",
              "", 6);
    SteamRun run;
    // The double knows these stats and the achievement, and refuses the first store it is asked
    // for.
    run.Run(b, 480, "steam",
            "stat_int kills 3\nstat_float dist 0\nstat_float rate 0\nachievement ACH_WIN 0\nstore_refusals 1\n");
    // "int 1 2" and "int 4" show 2.5 read back as 2 and 3.5 as 4. "avg 1 2" is 6 over 3. "ach
    // 01110" traces get 0, set 1, get 1, clear 1, get 0. "reset 1 00" shows kills and the
    // achievement cleared.
    EXPECT_EQ(run.Output(), (std::vector<std::string>{"ready 0", "early 00", "ready 1", "int 1 2", "int 4",
                                                      "float 1 1.25", "avg 1 2", "unknown 0 0", "ach 01110",
                                                      "reset 1 00"}))
        << run.result.log;
    // The stats callback is taken once, although the game runs six steps.
    EXPECT_EQ(run.Count("Received stats and achievements from Steam\n"), 1);
    EXPECT_TRUE(run.Logged("fwl warning from the client\n"));
    // The refused store is retried on the next frame; the reset is stored too.
    EXPECT_EQ(run.Count("StoreStats called\n"), 3) << run.result.log;
    EXPECT_EQ(run.Count("StoreStats - success\n"), 2) << run.result.log;
    EXPECT_TRUE(run.Logged("achievement store SUCCESS\n"));
    EXPECT_TRUE(run.Called("StoreStats refused"));
    EXPECT_TRUE(run.Called("ResetAllStats 1"));
    EXPECT_TRUE(run.Logged("Steam_Shutdown\n"));
    EXPECT_TRUE(run.Called("SteamAPI_Shutdown registered=0"));
}

TEST(SteamEndToEnd, LeaderboardsQueueUntilFoundAndReportUploadsAndDownloads)
{
    GameBuilder b;
    // The buffer gets five one-byte writes of 1 to 5. Post ids and download ids come from counters
    // that the output checks as differences, such as d2 - d1.
    SteamGame(b,
              "buf = buffer_create(8, 0, 1);\n"
              "for (i = 1; i <= 5; i += 1) buffer_write(buf, 1, i);\n"
              "p1 = steam_upload_score('hi', 20000);\n"
              "p2 = steam_upload_score('hi', 5);\n"
              "d1 = steam_download_scores('hi', 1, 10);\n"
              "d2 = steam_download_scores('big', 1, 300);\n"
              "d3 = steam_download_scores('nope', 1, 5);\n"
              "p3 = steam_upload_score('nope', 1);\n"
              "d4 = steam_download_friends_scores('flaky');\n"
              "p4 = steam_upload_score_buffer('det', 7, buf);\n"
              "show_debug_message('posts ' + string(p1) + string(p2) + string(p3) + string(p4));\n"
              "show_debug_message('ids ' + string(d2 - d1) + string(d3 - d1) + string(d4 - d1));\n"
              "show_debug_message('create ' + string(steam_create_leaderboard('made', 2, 1)) + string(steam_create_leaderboard('made', 2, 1)));\n"
              "show_debug_message('missing ' + string(steam_upload_score_buffer('det', 1, 99)));\n",
              "", 
              "t = ds_map_find_value(m, 'event_type');\n"
              "if (t == 'leaderboard_upload') show_debug_message('upload ' + ds_map_find_value(m, 'lb_name') + ' '"
              " + string(ds_map_find_value(m, 'success')) + string(ds_map_find_value(m, 'updated')) + ' post '"
              " + string(ds_map_find_value(m, 'post_id')) + ' score ' + string(ds_map_find_value(m, 'score')));\n"
              "if (t == 'leaderboard_download') {\n"
              "  rid = ds_map_find_value(m, 'id');\n"
              "  show_debug_message('download ' + string(rid - d1) + ' ' + string(ds_map_find_value(m, 'status')) + ' '"
              " + string(ds_map_find_value(m, 'lb_name')) + ' ' + string(ds_map_find_value(m, 'num_entries')));\n"
              "  if (string(ds_map_find_value(m, 'lb_name')) != 'big') show_debug_message(string(ds_map_find_value(m, 'entries')));\n"
              "}\n"
              "if (t == 'leaderboard_upload' && ds_map_find_value(m, 'post_id') == p4) d5 = steam_download_scores('det', 1, 5);\n",
              6);
    // `user` names the player with a quote and a backslash, which come back escaped in the entries
    // text. `big` has 250 entries, `flaky` fails its first lookup with an IO error, `det` starts
    // empty, and `nope` and `made` are not set up.
    SteamRun run;
    run.Run(b, 480, "steam",
            "user 1000 Al \"Q\\\nleaderboard hi\nlb_entries hi 3\nleaderboard big\nlb_entries big 250\n"
            "leaderboard flaky\nlb_entries flaky 1\nlb_find_io flaky 1\nleaderboard det\n");
    // Events of one frame fire newest first (the asynchronous list's order).
    const std::vector<std::string> expected = {
        "posts 1234", "ids 123", "create 11", "missing 5",
        // The leaderboard does not exist: the queued download fails, the upload is dropped.
        "download 2 -1 0 0", "0",
        // Queued requests are sent newest first: post 5 before post 4.
        "upload det 11 post 4 score 7", "upload det 11 post 5 score 1",
        "download 1 0 big 100",
        "upload hi 11 post 1 score 20000", "upload hi 11 post 2 score 5",
        "download 0 0 hi 3", "{", "\"entries\": [",
        "{ \"name\":\"Al \\\"Q\\\\\" , \"score\":10000 , \"rank\":1 },",
        "{ \"name\":\"player1\" , \"score\":9999 , \"rank\":2 },",
        "{ \"name\":\"player2\" , \"score\":9998 , \"rank\":3 }", "]}",
        // Five detail bytes went up as two values; they come back as eight bytes.
        "download 11 0 det 1", "{", "\"entries\": [",
        "{ \"name\":\"Fwl Player\" , \"score\":7 , \"rank\":1, \"data\":\"AQIDBAUAAAA=\" }", "]}",
        "download 3 0 flaky 1", "{", "\"entries\": [", "{ \"name\":\"Al \\\"Q\\\\\" , \"score\":10000 , \"rank\":1 }", "]}"};
    // "posts 1234" and "ids 123" show consecutive ids. "create 11" shows a second create of the
    // same board still giving 1. "missing 5" shows an upload with no buffer still given a post id.
    // The download of `big`, asked for 300 rows, returns 100 entries.
    EXPECT_EQ(run.Output(), expected);
    // The flaky lookup is retried after its IO error, and its download still arrives as "download
    // 3 0 flaky 1".
    EXPECT_TRUE(run.Logged("IO Error finding leaderboard \"flaky\" - retrying\n"));
    EXPECT_TRUE(run.Logged("Failed to find leaderboard \"nope\"\n"));
    EXPECT_TRUE(run.Logged("buffer index 99 does not exist - no data will be uploaded\n"));
    EXPECT_TRUE(run.Called("FindOrCreateLeaderboard made 2 1"));
    // The upload with buffer 99 goes out with no detail data. This one, with the five-byte buffer,
    // carries 2 detail values.
    EXPECT_TRUE(run.Called("UploadLeaderboardScore det 1 7 2"));
    // Both queued `hi` posts are sent once the board is found, the later post first.
    EXPECT_TRUE(run.Logged("Sending queued LB post: hi, 5 \nSending queued LB post: hi, 20000 \n"));
    EXPECT_TRUE(run.Logged("got scores for lb:big 100 entries\n"));
}

// The strict checks of the built-ins report a wrong kind (not fatal) and
// leave the preset: a real where a 64-bit id belongs, a ds_map id where a
// string belongs, and an array where a real belongs.
TEST(SteamEndToEnd, WrongKindsReportAndGiveThePreset)
{
    GameBuilder b;
    // r1 gets a real where a 64-bit id belongs, r2 a ds_map id where a string belongs, r3 a real
    // id, and r4 a real handle. The language and progress calls take other argument kinds without
    // a report.
    SteamGame(b,
              "a[0] = 1;\n"
              "r1 = steam_ugc_set_item_title(5, 't');\n"
              "r2 = steam_get_stat_int(ds_map_create());\n"
              "r3 = steam_get_user_persona_name(42);\n"
              "r4 = steam_ugc_start_item_update(480, 9000);\n"
              "show_debug_message('results ' + string(r1) + ' ' + string(r2) + ' ' + string(r3) + ' ' + string(r4));\n"
              "show_debug_message('language ' + steam_current_game_language('anything'));\n"
              "show_debug_message('progress ' + string(steam_ugc_get_item_update_progress(int64(500), -1)));\n",
              "", "", 1);
    SteamRun run;
    run.Run(b, 480, "steam");
    int errors = 0;
    // Each wrong kind prints an "Illegal argument type" line into the script output, so the four
    // reports are counted there and the other lines are searched for, not compared in place.
    for (const std::string& line : run.Output()) errors += line == "Illegal argument type";
    EXPECT_EQ(errors, 4) << run.result.output;
    std::vector<std::string> lines = run.Output();
    // All four bad calls return rather than stop the game: three give -1, and the persona-name
    // call gives 0.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "results -1 -1 0 -1"), lines.end()) << run.result.output;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "language english"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "progress 1"), lines.end());
    // The progress call still reaches the client with its 64-bit handle, even though -1 is no
    // ds_map.
    EXPECT_TRUE(run.Called("GetItemUpdateProgress 500"));
}

TEST(SteamEndToEnd, WorkshopItemsReportTheirCallsAndOpenTheirFolders)
{
    SteamRun run;
    // The install folders lie outside the game's folder and save area.
    runner_e2e::Folder installs;
    std::string ws = installs.dir + "/ws";
    // 101 has a subfolder used as item 102's path. `legacy` holds item 103's file. 104 is not
    // created here: the double installs it when subscribed.
    fs::create_directories(ws + "/101/sub");
    fs::create_directories(ws + "/legacy");
    GameBuilder b;
    SteamGame(b,
              "show_debug_message('num ' + string(steam_ugc_num_subscribed_items()));\n"
              "l = ds_list_create();\n"
              "show_debug_message('list ' + string(steam_ugc_get_subscribed_items(l)) + ' ' + string(ds_list_find_value(l, 0))"
              " + ' ' + string(steam_ugc_get_subscribed_items(-1)));\n"
              "mp = ds_map_create();\n"
              "show_debug_message('install ' + string(steam_ugc_get_item_install_info(int64(103), mp)) + ' '"
              " + string(ds_map_find_value(mp, 'legacy_item')) + ' ' + string(ds_map_find_value(mp, 'size_on_disk')));\n"
              "show_debug_message('update ' + string(steam_ugc_get_item_update_info(int64(101), mp)) + ' '"
              " + string(ds_map_find_value(mp, 'needs_update')) + string(ds_map_find_value(mp, 'is_downloading')) + ' '"
              " + string(ds_map_find_value(mp, 'bytes_downloaded')) + '/' + string(ds_map_find_value(mp, 'bytes_total')));\n"
              "show_debug_message('no update ' + string(steam_ugc_get_item_update_info(int64(999), mp)) + ' ' + string(ds_map_size(mp)));\n"
              "f = file_text_open_write('" + ws + "/101/saved.txt'); file_text_write_string(f, 'in'); file_text_close(f);\n"
              "c = steam_ugc_create_item(480, 0);\n"
              "h = steam_ugc_start_item_update(480, int64(9000));\n"
              "show_debug_message('handle ' + string(h) + ' ' + string(is_int64(h)));\n"
              "show_debug_message('set ' + string(steam_ugc_set_item_title(h, 'Title')) + string(steam_ugc_set_item_description(h, 'Desc'))"
              " + string(steam_ugc_set_item_visibility(h, 2)) + string(steam_ugc_set_item_title(int64(1), 'x')));\n"
              "t[0] = 1; t[1] = 'maps'; t[2] = 'hard';\n"
              "r[0] = 1; r[1] = 2;\n"
              "show_debug_message('tags ' + string(steam_ugc_set_item_tags(h, t)) + string(steam_ugc_set_item_tags(h, r)));\n"
              "directory_create('content');\n"
              "f = file_text_open_write('preview.png'); file_text_write_string(f, 'png'); file_text_close(f);\n"
              "show_debug_message('content ' + string(steam_ugc_set_item_content(h, 'content')) + string(steam_ugc_set_item_content(h, 'none')));\n"
              "show_debug_message('preview ' + string(steam_ugc_set_item_preview(h, 'preview.png')) + string(steam_ugc_set_item_preview(h, 'none.png')));\n"
              "s = steam_ugc_submit_item_update(h, 'note');\n"
              "show_debug_message('progress ' + string(steam_ugc_get_item_update_progress(h, mp)) + ' '"
              " + ds_map_find_value(mp, 'status_string') + ' ' + string(ds_map_find_value(mp, 'status_code')) + ' '"
              " + string(ds_map_find_value(mp, 'bytes_processed')) + '/' + string(ds_map_find_value(mp, 'bytes_total')));\n"
              "sub = steam_ugc_subscribe_item(int64(104));\n"
              "uns = steam_ugc_unsubscribe_item(int64(102));\n"
              "q = steam_ugc_create_query_all(0, 1, 1);\n"
              "o = string(steam_ugc_query_add_required_tag(q, 'maps')) + string(steam_ugc_query_add_excluded_tag(q, 'old'))"
              " + string(steam_ugc_query_set_cloud_filename_filter(q, 'f')) + string(steam_ugc_query_set_match_any_tag(q, 0.6))"
              " + string(steam_ugc_query_set_search_text(q, 'cave')) + string(steam_ugc_query_set_ranked_by_trend_days(q, 7))"
              " + string(steam_ugc_query_set_return_long_description(q, 1)) + string(steam_ugc_query_set_return_total_only(q, 0))"
              " + string(steam_ugc_query_set_allow_cached_response(q, 30));\n"
              "show_debug_message('options ' + o);\n"
              "sq = steam_ugc_send_query(q);\n"
              "qu = steam_ugc_create_query_user(1, 2, 3, 1);\n"
              "qx = steam_ugc_create_query_user_ex(1, 2, 3, 1, 77, 5, 6);\n"
              "qa = steam_ugc_create_query_all_ex(4, 2, 1, 5, 6);\n"
              "det = steam_ugc_request_item_details(int64(101), 60);\n"
              "nodet = steam_ugc_request_item_details(int64(999), 0);\n"
              "dl = steam_ugc_download(int64(77), 'dl/file.dat');\n"
              "show_debug_message('refused ' + string(steam_ugc_download(int64(77), '../x.dat')));\n",
              "",
              "t = ds_map_find_value(m, 'event_type');\n"
              "k = t;\n"
              "if (ds_map_exists(m, 'id')) k += ' ' + string(ds_map_find_value(m, 'id') - c);\n"
              "if (ds_map_exists(m, 'result')) k += ' result ' + string(ds_map_find_value(m, 'result'));\n"
              "if (ds_map_exists(m, 'published_file_id')) k += ' item ' + string(ds_map_find_value(m, 'published_file_id'));\n"
              "if (ds_map_exists(m, 'legal_agreement_required')) k += ' legal ' + string(ds_map_find_value(m, 'legal_agreement_required'));\n"
              "if (t == 'ugc_query') {\n"
              "  k += ' ' + string(ds_map_find_value(m, 'num_results')) + '/' + string(ds_map_find_value(m, 'total_matching'))"
              " + ' ' + string(ds_map_find_value(m, 'ugc_query_handle'));\n"
              "  rl = ds_map_find_value(m, 'results_list');\n"
              "  k += ' ' + ds_map_find_value(ds_list_find_value(rl, 2), 'title');\n"
              "}\n"
              "if (t == 'ugc_item_details' && ds_map_exists(m, 'title')) k += ' ' + ds_map_find_value(m, 'title') + ' '"
              " + string(ds_map_find_value(m, 'cached_data')) + ' ' + string(ds_map_find_value(m, 'account_id_owner'))"
              " + ' ' + ds_map_find_value(m, 'tags');\n"
              "if (t == 'ugc_download') k += ' ' + ds_map_find_value(m, 'original_filename') + ' '"
              " + ds_map_find_value(m, 'dest_filename') + ' ' + string(ds_map_find_value(m, 'ugc_handle'));\n"
              "show_debug_message(k);\n",
              4);
    // The item lines give id, a number and a path. `foreign_install 555` reports an install of
    // another application's item, and `install_on_subscribe` makes subscribing to 104 install it.
    run.Run(b, 480, "steam",
            "item 101 8 " + ws + "/101\nitem 102 0 " + ws + "/101/sub\nitem 103 2 " + ws +
                "/legacy/item.bin\nforeign_install 555\ninstall_on_subscribe 104 " + ws + "/104\n");
    // Events of one frame fire newest first (the asynchronous list's order).
    const std::vector<std::string> expected = {
        "num 3", "list 3 101 0", "install 1 1 4096", "update 1 10 10/20", "no update 0 0", "handle 500 1", "set 1110",
        // Tags: a real and two strings send two tags; only reals send none.
        "tags 10", "content 10", "preview 10", "progress 1 UploadingContent 3 50/100", "options 111111111",
        "refused -1",
        "ugc_download 7 result 1 orig77.dat dl/file.dat 77",
        "ugc_item_details 6 result 9",
        "ugc_item_details 5 result 1 item 101 item101 1 22202 fwl,maps",
        "ugc_query 4 result 1 3/8 700 item104",
        "ugc_unsubscribe_item 3 result 1 item 102", "ugc_item_unsubscribed item 102",
        "ugc_subscribe_item 2 result 1 item 104", "ugc_item_subscribed item 104",
        "ugc_update_item 1 result 1 legal 0",
        "ugc_create_item 0 result 1 item 9000 legal 1",
        // The subscribed item is installed a frame later.
        "ugc_item_installed item 104"};
    // Ids are printed relative to `c`, so `s`, `sub`, `uns`, `sq`, `det`, `nodet` and `dl` show as
    // 1 to 7. "set 1110" shows a 64-bit id that is no update handle refused. "options 111111111"
    // shows each query option accepted, including 0.6 for match-any.
    EXPECT_EQ(run.Output(), expected);
    EXPECT_TRUE(run.Logged("SteamUGC - an item was installed (68)\nAdding Workshop Item to whitelist: " + ws + "/104\n"));
    // An installed item's folder takes saves.
    EXPECT_EQ(runner_e2e::Slurp(ws + "/101/saved.txt"), "in");
    EXPECT_TRUE(run.Logged("Found 3 subscribed items\n"));
    // Three folders are opened: 101, the parent folder of item 103's file, and 104 after its
    // install.
    EXPECT_EQ(run.Count("Adding Workshop Item to whitelist: "), 3) << run.result.log;
    EXPECT_TRUE(run.Logged("Adding Workshop Item to whitelist: " + ws + "/101\n"));
    EXPECT_TRUE(run.Logged("Adding Workshop Item to whitelist: " + ws + "/legacy\n"));
    // The install of another application's item (555 = 0x22b) is ignored.
    EXPECT_EQ(run.Count("an item was installed"), 1);
    EXPECT_FALSE(run.Logged("installed (22b)"));
    // Only the strings of `t` are sent as tags. The all-real array `r` sends no call at all, so
    // only one SetItemTags line exists.
    EXPECT_TRUE(run.Called("SetItemTags 500 2 maps,hard"));
    std::vector<std::string> calls = run.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& l) { return l.rfind("SetItemTags", 0) == 0; }),
              1);
    EXPECT_TRUE(run.Logged("ERROR:failed to find content directory none\n"));
    EXPECT_TRUE(run.Logged("ERROR:failed to find preview file none.png\n"));
    // create_query_user(1, 2, 3, 1) is sent with the account id 22202 first and 480 among its
    // arguments.
    EXPECT_TRUE(run.Called("CreateQueryUserUGCRequest 22202 1 2 3 0 480 1"));
    EXPECT_TRUE(run.Called("CreateQueryUserUGCRequest 77 1 2 3 5 6 1"));
    EXPECT_TRUE(run.Called("CreateQueryAllUGCRequest 4 2 5 6 1"));
    EXPECT_TRUE(run.Called("SetMatchAnyTag 700 1"));
    EXPECT_TRUE(run.Called("ReleaseQueryUGCRequest 700"));
    // Relative paths of the game resolve under the XDG_DATA_HOME set in Run, in its `game`
    // subfolder.
    EXPECT_TRUE(run.Called("UGCDownloadToLocation 77 " + run.folder.dir + "/data/game/dl/file.dat 0"));
    EXPECT_TRUE(run.Called("SetItemContent 500 " + run.folder.dir + "/data/game/content"));
    EXPECT_TRUE(run.Called("SetItemPreview 500 " + run.folder.dir + "/data/game/preview.png"));
}

TEST(SteamEndToEnd, CloudFilesScreenshotsOverlayAndNames)
{
    GameBuilder b;
    // Everything except screenshots, overlay state, and publishing after a failure is done in the
    // create event. Those are spread over frames 1, 2, 3 and 5, so each step's effect can be seen
    // on its own.
    SteamGame(b,
              "show_debug_message('cloud ' + string(steam_is_cloud_enabled_for_app()) + string(steam_is_cloud_enabled_for_account()));\n"
              "show_debug_message('write ' + string(steam_file_write('save.txt', 'hello world', 5)));\n"
              "show_debug_message('file ' + string(steam_file_exists('save.txt')) + string(steam_file_persisted('save.txt'))"
              " + ' ' + string(steam_file_size('save.txt')) + ' ' + steam_file_read('save.txt'));\n"
              "show_debug_message('past the end ' + string(steam_file_write('save.txt', 'hi', 50)) + ' ' + steam_file_read('save.txt'));\n"
              "show_debug_message('nul ' + steam_file_read('nul.bin'));\n"
              "show_debug_message('quota ' + string(steam_get_quota_total()) + ' ' + string(steam_get_quota_free()));\n"
              "show_debug_message('missing [' + steam_file_read('none.txt') + ']');\n"
              "show_debug_message('over quota ' + string(steam_file_write('big.txt', string_repeat('x', 200), 200)));\n"
              "f = file_text_open_write('local.txt'); file_text_write_string(f, 'local data'); file_text_close(f);\n"
              "show_debug_message('from file ' + string(steam_file_write_file('fromlocal', 'local.txt')) + ' '"
              " + steam_file_read('fromlocal') + ' ' + string(steam_file_write_file('x', 'nolocal.txt')));\n"
              "show_debug_message('delete ' + string(steam_file_delete('save.txt')) + string(steam_file_exists('save.txt'))"
              " + string(steam_file_share('save.txt')));\n"
              "steam_file_write('s.txt', 'abc', 3);\n"
              "steam_file_write('bad.txt', 'b', 1);\n"
              "show_debug_message('share ' + string(steam_file_share('s.txt')));\n"
              "show_debug_message('publish ' + string(steam_publish_workshop_file('s.txt', '', 'T', 'D'))"
              " + string(steam_publish_workshop_file('s.txt', '', 'T', 'D')) + string(steam_publish_workshop_file('no.txt', '', 'T', 'D')));\n"
              "show_debug_message('overlay ' + string(steam_is_overlay_enabled()) + string(steam_is_overlay_activated())"
              " + string(steam_activate_overlay(2.9)) + string(steam_activate_overlay(6)) + string(steam_activate_overlay(-1)));\n"
              "show_debug_message('open ' + string(steam_activate_overlay_browser('https://example.org/'))"
              " + string(steam_activate_overlay_user('steamid', int64(42))) + string(steam_activate_overlay_store(480.7)));\n"
              "show_debug_message('me ' + steam_get_persona_name() + ' ' + string(steam_is_user_logged_on()) + ' '"
              " + string(steam_get_user_steam_id()) + ' ' + string(steam_get_user_account_id()) + ' ' + string(steam_get_app_id()));\n"
              "show_debug_message('languages ' + steam_current_game_language(0) + ' ' + steam_available_languages(0));\n"
              "known = steam_get_user_persona_name(int64(42));\n"
              "late = steam_get_user_persona_name(int64(43));\n"
              "show_debug_message('name ids ' + string(late - known));\n",
              "if (frame == 1) {\n"
              "  a = string(steam_is_screenshot_requested());\n"
              "  a += string(steam_is_screenshot_requested());\n"
              "  show_debug_message('screenshot ' + a + ' ' + string(steam_send_screenshot('local.txt', 640.5, 480))"
              " + ' ' + string(steam_send_screenshot('none.png', 1, 1)));\n"
              "}\n"
              "if (frame == 2) show_debug_message('overlay now ' + string(steam_is_overlay_activated()));\n"
              "if (frame == 3) show_debug_message('publish again ' + string(steam_publish_workshop_file('s.txt', 'bad.txt', 'T2', 'D2')));\n"
              "if (frame == 5) {\n"
              "  a = string(steam_publish_workshop_file('no.txt', '', 'T3', 'D3'));\n"
              "  a += string(steam_publish_workshop_file('s.txt', '', 'T3', 'D3'));\n"
              "  show_debug_message('publish after failure ' + a);\n"
              "}\n",
              "show_debug_message(ds_map_find_value(m, 'event_type') + ' ' + string(ds_map_find_value(m, 'id') - known) + ' '"
              " + ds_map_find_value(m, 'persona_name') + ' ' + string(ds_map_find_value(m, 'steamid')) + ' frame ' + string(frame));\n",
              7);
    SteamRun run;
    // Quota 100, a preset remote file `nul.bin`, a share that fails for `bad.txt`, one pending
    // screenshot request, a friend whose name is known, and a stranger whose name arrives later.
    run.Run(b, 480, "steam",
            "quota 100\nfile nul.bin 6162006364\nshare_fail bad.txt\nscreenshot_request\nuser 42 Known Friend\n"
            "stranger 43 Late\n");
    // "write 1" stores the first 5 bytes, so "file 11 5 hello". "delete 100" shows the file gone
    // and unsharable. "publish 100" shows a second publish refused while the first is in progress,
    // and "no.txt" refused as never written. "overlay 10100" shows only the dialog number 2.9
    // accepted.
    const std::vector<std::string> expected = {
        "cloud 11", "write 1", "file 11 5 hello",
        // A size beyond the text sends the text only.
        "past the end 1 hi", "nul ab", "quota 100 93", "missing []", "over quota 0",
        "from file 1 local data 0", "delete 100", "share 1", "publish 100",
        "overlay 10100", "open 111", "me Fwl Player 1 76561197960287930 22202 480",
        // The known name's event took an id of the same counter.
        "languages english english,german", "name ids 2",
        "screenshot 10 77 -1",
        // A known name is posted at once; a stranger's when its change arrives.
        "user_persona_name 0 Known Friend 42 frame 1",
        "overlay now 1", "user_persona_name 2 Late 43 frame 2",
        "publish again 1", "publish after failure 01"};
    EXPECT_EQ(run.Output(), expected);
    EXPECT_TRUE(run.Logged("File read failed: file does not exist\n"));
    EXPECT_TRUE(run.Logged("Failed to find local file nolocal.txt\n"));
    EXPECT_TRUE(run.Logged("File share failed: \"save.txt\" does not exist, must write first\n"));
    EXPECT_TRUE(run.Logged("Uploading s.txt to cloud...\n"));
    EXPECT_TRUE(run.Logged("Workshop publish already in progress...\n"));
    EXPECT_TRUE(run.Logged("Write file \"no.txt\" to remote storage first\n"));
    EXPECT_TRUE(run.Logged("steam_send_screenshot: failed to find file none.png\n"));
    EXPECT_TRUE(run.Logged("Steam overlay now active\n"));
    // Two publishes succeed, T and T3. The frame-3 publish with a failing preview share made no
    // publish call, yet a publish at frame 5 still goes through.
    EXPECT_EQ(run.Count("workshop publish success\n"), 2) << run.result.log;
    // The failing share of `bad.txt` is reported once with the double's error code.
    EXPECT_EQ(run.Count("File share failed with error: 2\n"), 1);
    EXPECT_TRUE(run.Called("ActivateGameOverlay Players"));
    EXPECT_TRUE(run.Called("ActivateGameOverlayToWebPage https://example.org/"));
    EXPECT_TRUE(run.Called("ActivateGameOverlayToUser steamid 42"));
    // The store id 480.7 is sent as 480.
    EXPECT_TRUE(run.Called("ActivateGameOverlayToStore 480 0"));
    EXPECT_TRUE(run.Called("SetSyncPlatforms save.txt -1"));
    EXPECT_TRUE(run.Called("PublishWorkshopFile s.txt [] 480 T D 0 0"));
    EXPECT_FALSE(run.Called("PublishWorkshopFile s.txt [bad.txt] 480 T2 D2 0 0"));
    EXPECT_TRUE(run.Called("PublishWorkshopFile s.txt [] 480 T3 D3 0 0"));
    // The screenshot size is sent as 640 and 480, from 640.5 and 480.
    EXPECT_TRUE(run.Called("AddScreenshotToLibrary " + run.folder.dir + "/data/game/local.txt - 640 480"));
}

// Without a logged-on user the leaderboard, share and publish operations
// refuse at once and queue nothing; stats that fail to arrive stay missing.
TEST(SteamEndToEnd, LoggedOffRequestsAreRefused)
{
    GameBuilder b;
    // The create event tries each operation once. The async handler would print "event" for any
    // Steam event, and the single expected line shows none fires.
    SteamGame(b,
              "steam_file_write('s.txt', 'abc', 3);\n"
              "show_debug_message(string(steam_is_user_logged_on()) + ' ' + string(steam_create_leaderboard('hi', 1, 1)) + ' '"
              " + string(steam_upload_score('hi', 5)) + ' ' + string(steam_download_scores('hi', 1, 2)) + ' '"
              " + string(steam_file_share('s.txt')) + ' ' + string(steam_publish_workshop_file('s.txt', '', 'T', 'D')));\n",
              "", "show_debug_message('event');\n", 3);
    SteamRun run;
    // The user is logged off, `hi` exists, and the stats request answers with failure code 3.
    run.Run(b, 480, "steam", "logged_off\nleaderboard hi\nstats_result 3\n");
    // Logged on reads 0, leaderboard creation 0, upload and download -1, share 0 and publish 0.
    EXPECT_EQ(run.Output(), (std::vector<std::string>{"0 0 -1 -1 0 0"}));
    // Stats that fail to arrive are reported once and never requested again.
    EXPECT_TRUE(run.Logged("RequestStats - failed: 3\n"));
    EXPECT_FALSE(run.Logged("Received stats"));
    for (const char* line : {"Create leaderboard failed: must be logged on\n", "Upload score failed: must be logged on\n",
                             "Download scores failed: must be logged on\n", "File share failed: must be logged on\n",
                             "Workshop publish error - user must be logged on\n"})
        EXPECT_TRUE(run.Logged(line)) << line;
    // No call naming a leaderboard reached the client, so nothing was queued to be sent later
    // either.
    for (const std::string& call : run.Calls()) EXPECT_EQ(call.find("Leaderboard"), std::string::npos) << call;
}

// A client that answers with counts, lengths and handles out of their
// bounds: the runner keeps to what it asked for and to the records' sizes.
TEST(SteamEndToEnd, ALyingClientIsCheckedBeforeUse)
{
    GameBuilder b;
    // Each request meets a client set up to answer with counts, lengths and handles out of bounds.
    // The handler prints only what can be checked: ids relative to their requests, results, and
    // the length of the returned file name.
    SteamGame(b,
              "l = ds_list_create();\n"
              "show_debug_message('items ' + string(steam_ugc_get_subscribed_items(l)) + ' ' + string(ds_list_size(l)));\n"
              "steam_file_write('f.txt', 'abc', 3);\n"
              "show_debug_message('read [' + steam_file_read('f.txt') + ']');\n"
              "buf = buffer_create(4, 0, 1); buffer_write(buf, 1, 9);\n"
              "steam_upload_score_buffer('hi', 5, buf);\n"
              "d = steam_download_scores('hi', 1, 10);\n"
              "z = steam_download_scores('zero', 1, 10);\n"
              "s = steam_ugc_subscribe_item(int64(5));\n"
              "g = steam_ugc_download(int64(7), 'x.dat');\n",
              "",
              "t = ds_map_find_value(m, 'event_type');\n"
              "if (t == 'ugc_subscribe_item') show_debug_message(t + ' ' + string(ds_map_find_value(m, 'id') - s) + ' '"
              " + string(ds_map_find_value(m, 'result')));\n"
              "if (t == 'ugc_download') show_debug_message(t + ' ' + string(string_length(ds_map_find_value(m, 'original_filename'))));\n"
              "if (t == 'leaderboard_download') show_debug_message(t + ' ' + string(ds_map_find_value(m, 'id') - d) + ' '"
              " + string(ds_map_find_value(m, 'status')) + ' ' + string(ds_map_find_value(m, 'num_entries')));\n",
              4);
    SteamRun run;
    // Install folders that are the root, relative or climb out are not opened.
    run.Run(b, 480, "steam",
            "lie\nitem 101 0 /nowhere/101\nitem 102 0 /\nitem 103 0 rel/103\nitem 104 0 /a/../etc\nleaderboard hi\n");
    // A call the client did not start is answered at once as an IO failure
    // (result 0), or as a leaderboard that does not exist.
    const std::vector<std::string> expected = {"items 4 4", "read []", "ugc_download 260", "ugc_subscribe_item 0 0",
                                               "leaderboard_download 1 -1 0", "leaderboard_download 0 0 100"};
    // The subscribed list holds 4 entries, equal to the count returned. The 3-byte file reads back
    // empty. The downloaded file's name is 260 characters long. The subscribe is answered with
    // result 0. `zero` is reported as missing, and `hi` is read with 100 entries.
    EXPECT_EQ(run.Output(), expected);
    EXPECT_TRUE(run.Logged("Failed to find leaderboard \"zero\"\n"));
    EXPECT_TRUE(run.Logged("got scores for lb:hi 100 entries\n"));
    EXPECT_EQ(run.Count("Adding Workshop Item to whitelist: "), 1);
    EXPECT_TRUE(run.Logged("Adding Workshop Item to whitelist: /nowhere/101\n"));
    // Exactly the three unusable folders are refused, and only /nowhere/101 is opened.
    EXPECT_EQ(run.Count("Refusing Workshop Item folder: "), 3) << run.result.log;
}

} // namespace
