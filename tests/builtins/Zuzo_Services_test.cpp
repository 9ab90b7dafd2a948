// The platform group's services: the registration of every name in its
// order, virtual keys, the achievement queue and its cache file, cloud
// requests, URLs (the launcher replaced by a recorder), the GUI size, the
// fixed answers of services this platform lacks, the script callback queue,
// and the in-app purchase store driven by a test back end's events.
#include "FileBuiltinTest.h"

#include <json-c/json.h>

#include "base/Async_Queue.h"
#include "base/BaseHost.h"
#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/DS_Queue.h"
#include "builtins/core/Function_Data_Structures.h"
#include "builtins/platform/Function_IAP.h"
#include "builtins/platform/IAPProduct_Class.h"
#include "builtins/Register.h"
#include "builtins/platform/Zuzo_Functions.h"
#include "builtins/platform/Zuzo_FunctionsM.h"
#include "graphics/textures/Graphics_View.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/textures/Graphics_Surface.h"
#include "runner/frame/Async_Request.h"
#include "runner/input/IO_Input.h"
#include "script/Code_Exec.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "script/VM.h"
#include "script/VM_Error.h"

namespace {

// One expected registration: the name and its argument count, where -1 marks a name that takes a
// varying count.
struct SNameCount {
    const char* name;
    int32_t argc;
};

// The purchase built-ins, registered first, then the group's own names.
const SNameCount kPurchaseNames[] = {
    {"iap_activate", 1}, {"iap_status", 0}, {"iap_store_status", 0}, {"iap_acquire", 2}, {"iap_consume", 1},
    {"iap_is_purchased", 1}, {"iap_enumerate_products", 1}, {"iap_restore_all", 0}, {"iap_product_details", 2},
    {"iap_purchase_details", 2}, {"iap_event_queue", 0}, {"iap_product_status", 1}, {"iap_is_downloaded", 1},
    {"iap_product_files", 2}, {"iap_files_purchased", 0},
};

// Must list the group's names exactly in registration order with their counts. Adding, removing or
// moving a registration means editing this table, and the size check in the registration test.
const SNameCount kGroupNames[] = {
    {"Zuzo_AddVirtualKey", 5}, {"Zuzo_DeleteVirtualKey", 1}, {"Zuzo_ShowVirtualKey", 1}, {"Zuzo_HideVirtualKey", 1},
    {"virtual_key_add", 5}, {"virtual_key_delete", 1}, {"virtual_key_show", 1}, {"virtual_key_hide", 1},
    {"Zuzo_LoginAchievements", 0}, {"Zuzo_LogoutAchievements", 0}, {"Zuzo_PostAchievement", 2},
    {"Zuzo_PostScore", 2}, {"Zuzo_AchievementsAvailable", 0}, {"achievement_available", 0},
    {"achievement_post_score", 2}, {"achievement_post", 2}, {"achievement_increment", 2}, {"achievement_event", 1},
    {"achievement_login", 0}, {"achievement_logout", 0}, {"achievement_reset", 0},
    {"achievement_show_achievements", 0}, {"achievement_show", 2}, {"achievement_show_leaderboards", 0},
    {"achievement_load_friends", 0}, {"achievement_load_leaderboard", 4}, {"achievement_get_pic", 1},
    {"achievement_get_info", 1}, {"achievement_load_progress", 0}, {"achievement_send_challenge", 5},
    {"achievement_get_challenges", 0}, {"achievement_show_challenge_notifications", 3}, {"cloud_file_save", 2},
    {"cloud_string_save", 2}, {"cloud_synchronise", 0}, {"Zuzo_OpenURL", 1}, {"Zuzo_OpenURL_ext", 2},
    {"Zuzo_OpenURL_full", 3}, {"url_open", 1}, {"url_open_ext", 2}, {"url_open_full", 3}, {"url_get_domain", 1},
    {"Zuzo_EnableAds", 5}, {"Zuzo_DisableAds", 0}, {"Zuzo_LeaveRating", 4}, {"ads_enable", 3}, {"ads_disable", 1},
    {"ads_event", 1}, {"ads_event_preload", 1}, {"ads_get_display_width", 1}, {"ads_get_display_height", 1},
    {"ads_move", 3}, {"ads_interstitial_available", 0}, {"ads_interstitial_display", 0},
    {"ads_engagement_available", 1}, {"ads_engagement_launch", 1}, {"ads_engagement_active", 1}, {"ads_setup", 2},
    {"ads_set_reward_callback", 1}, {"playhaven_add_notification_badge", 5},
    {"playhaven_hide_notification_badge", 0}, {"playhaven_update_notification_badge", 0},
    {"playhaven_position_notification_badge", 4}, {"pocketchange_display_reward", 0},
    {"pocketchange_display_shop", 0}, {"clickable_add", 6}, {"clickable_add_ext", 8}, {"clickable_change", 4},
    {"clickable_change_ext", 5}, {"clickable_delete", 1}, {"clickable_exists", 1}, {"clickable_set_style", 2},
    {"shop_leave_rating", 4}, {"Zuzo_GetTimer", 0}, {"Zuzo_GetPlatform", 0}, {"Zuzo_GetDevice", 0},
    {"Zuzo_GetCPUDetails", 0}, {"Zuzo_GetConfig", 0}, {"get_timer", 0}, {"os_get_config", 0}, {"os_get_info", 0},
    {"os_get_language", 0}, {"os_get_region", 0}, {"code_is_compiled", 0}, {"display_get_dpi_x", 0},
    {"display_get_dpi_y", 0}, {"display_set_gui_size", 2}, {"display_get_gui_width", 0},
    {"display_get_gui_height", 0}, {"display_set_gui_maximise", 2}, {"Zuzo_SelectPicture", 0},
    {"Zuzo_GetPictureSprite", 0}, {"device_ios_get_imagename", 0}, {"device_ios_get_image", 0},
    {"Zuzo_OF_StartDashboard", 0}, {"Zuzo_OF_AddAchievement", 2}, {"Zuzo_OF_AddLeaderboard", 3},
    {"Zuzo_OF_SendChallenge", 3}, {"Zuzo_OF_SendInvite", 1}, {"Zuzo_OF_SendSocial", 3}, {"Zuzo_OF_SetURL", 1},
    {"Zuzo_OF_AcceptChallenge", 0}, {"Zuzo_OF_IsOnline", 0}, {"Zuzo_OF_SendChallengeResult", 2},
    {"openfeint_start", 0}, {"achievement_map_achievement", 2}, {"achievement_map_leaderboard", 3},
    {"openfeint_send_challenge", 3}, {"openfeint_send_invite", 1}, {"openfeint_send_social", 3},
    {"openfeint_set_url", 1}, {"openfeint_accept_challenge", 0}, {"achievement_login_status", 0},
    {"openfeint_send_result", 2}, {"Zuzo_MouseCheckButton", 2}, {"Zuzo_MouseCheckButtonPressed", 2},
    {"Zuzo_MouseCheckButtonReleased", 2}, {"Zuzo_MouseX", 1}, {"Zuzo_MouseY", 1}, {"Zuzo_MouseXRaw", 1},
    {"Zuzo_MouseYRaw", 1}, {"Zuzo_GetTiltX", 0}, {"Zuzo_GetTiltY", 0}, {"Zuzo_GetTiltZ", 0},
    {"Zuzo_IsKeypadOpen", 0}, {"device_mouse_check_button", 2}, {"device_mouse_check_button_pressed", 2},
    {"device_mouse_check_button_released", 2}, {"device_mouse_x", 1}, {"device_mouse_y", 1},
    {"device_mouse_raw_x", 1}, {"device_mouse_raw_y", 1}, {"device_mouse_x_to_gui", 1},
    {"device_mouse_y_to_gui", 1}, {"device_get_tilt_x", 0}, {"device_get_tilt_y", 0}, {"device_get_tilt_z", 0},
    {"device_is_keypad_open", 0}, {"facebook_init", 0}, {"facebook_login", 2}, {"facebook_status", 0},
    {"facebook_graph_request", 4}, {"facebook_dialog", 3}, {"facebook_logout", 0}, {"facebook_user_id", 0},
    {"facebook_accesstoken", 0}, {"facebook_launch_offerwall", 1}, {"facebook_post_message", 7},
    {"facebook_send_invite", 5}, {"facebook_check_permission", 1}, {"facebook_request_read_permissions", 1},
    {"facebook_request_publish_permissions", 1}, {"Zuzo_OSPauseEvent", 0}, {"os_is_paused", 0},
    {"window_has_focus", 0}, {"base64_encode", 1}, {"base64_decode", 1}, {"md5_string_unicode", 1},
    {"md5_string_utf8", 1}, {"md5_file", 1}, {"sha1_string_unicode", 1}, {"sha1_string_utf8", 1}, {"sha1_file", 1},
    {"os_is_network_connected", 0}, {"os_powersave_enable", 1}, {"os_lock_orientation", 1}, {"analytics_event", 1},
    {"analytics_event_ext", -1}, {"winphone_tile_title", 1}, {"winphone_tile_count", 1},
    {"winphone_tile_back_title", 1}, {"winphone_tile_back_content", 1}, {"winphone_tile_back_content_wide", 1},
    {"winphone_tile_front_image", 1}, {"winphone_tile_front_image_small", 1}, {"winphone_tile_front_image_wide", 1},
    {"winphone_tile_back_image", 1}, {"winphone_tile_back_image_wide", 1}, {"winphone_tile_background_color", 1},
    {"winphone_tile_background_colour", 1}, {"winphone_tile_icon_image", 1}, {"winphone_tile_small_icon_image", 1},
    {"winphone_tile_wide_content", 2}, {"winphone_tile_cycle_images", -1},
    {"winphone_tile_small_background_image", 1}, {"plinkstoneLogin", 2}, {"plinkstoneSave", 2},
    {"plinkstoneLoad", 1}, {"plinkstoneIsLoggedIn", 0}, {"plinkstoneIsLoaded", 0}, {"immersion_play_effect", 1},
    {"immersion_stop", 0}, {"fwl_release_mode", 1}, {"application_surface_draw_enable", 1},
    {"application_get_position", 0}, {"application_surface_enable", 1}, {"application_surface_is_enabled", 0},
    {"zzg_player_run", 4}, {"zzg_player_restarted", 0}, {"zzg_player_launch_args", 0},
    {"extension_stubfunc_real", 0}, {"extension_stubfunc_string", 0}, {"ps4_share_screenshot_enable", 1},
    {"ps4_share_video_enable", 1}, {"xboxone_get_user_count", 0}, {"xboxone_get_user", 1},
    {"xboxone_get_activating_user", 1}, {"xboxone_user_is_active", 1}, {"xboxone_user_is_guest", 1},
    {"xboxone_user_is_signed_in", 1}, {"xboxone_user_is_remote", 1}, {"xboxone_gamedisplayname_for_user", 1},
    {"xboxone_appdisplayname_for_user", 1}, {"xboxone_user_id_for_user", 1}, {"xboxone_agegroup_for_user", 1},
    {"xboxone_gamerscore_for_user", 1}, {"xboxone_reputation_for_user", 1}, {"xboxone_user_for_pad", 1},
    {"xboxone_pad_count_for_user", 1}, {"xboxone_pad_for_user", 2}, {"xboxone_sponsor_for_user", 2},
    {"xboxone_show_account_picker", 2}, {"xboxone_sprite_add_from_gamerpicture", 4},
    {"xboxone_show_profile_card_for_user", 2}, {"xboxone_set_savedata_user", 1}, {"xboxone_get_savedata_user", 0},
    {"xboxone_get_file_error", 0}, {"xboxone_was_terminated", 0}, {"xboxone_is_suspending", 0},
    {"xboxone_is_constrained", 0}, {"xboxone_suspend", 0}, {"xboxone_show_help", 1}, {"xboxone_check_privilege", 3},
    {"xboxone_fire_event", -1}, {"xboxone_get_stats_for_user", -1}, {"xboxone_stats_setup", 2},
    {"xboxone_set_rich_presence", 3}, {"xboxone_matchmaking_create", 4}, {"xboxone_matchmaking_find", 3},
    {"xboxone_matchmaking_start", 1}, {"xboxone_matchmaking_stop", 1}, {"xboxone_matchmaking_session_get_users", 1},
    {"xboxone_matchmaking_session_leave", 1}, {"xboxone_matchmaking_send_invites", 3},
    {"xboxone_matchmaking_set_joinable_session", 2}, {"xboxone_matchmaking_join_invite", 4},
    {"xboxone_chat_add_user_to_channel", 2}, {"xboxone_chat_remove_user_from_channel", 2},
    {"xboxone_chat_set_muted", 1},
};

// Every URL the recording launcher received. It is cleared in SetUp and before each URL case.
std::vector<std::string> g_Launched;
// Installed as the URL launcher through g_ZuzoM_LaunchUrl_TestSeam. It records the URL and reports
// success, so no real program is started.
bool RecordLaunch(const char* url)
{
    g_Launched.push_back(url);
    return true;
}
// A launcher that always fails, used to reach the launch error path.
bool RefuseLaunch(const char*) { return false; }

// Fixture for the services tests. It registers the data structure built-ins first, then notes how
// many built-ins exist before InitZuzoFunctions. That lets the registration test check exactly the
// records the group adds.
class ZuzoServices : public FileBuiltinTest {
protected:
    void SetUp() override
    {
        FileBuiltinTest::SetUp();
        Code_Error_ResetState();
        InitDSFunctions();
        g_Launched.clear();
        // Installed before registration and before any url_open call, so every test records URLs
        // instead of opening them.
        g_ZuzoM_LaunchUrl_TestSeam = RecordLaunch;
        // Index of the first record InitZuzoFunctions will add.
        m_FirstRecord = g_BuiltinFunctions.count;
        InitZuzoFunctions();
        VM_InstallBaseHost();
        m_Log.text.clear();
    }
    void TearDown() override
    {
        // Clears the base host and frees the achievement queue before the base teardown, so
        // neither carries into the next test.
        g_BaseHost = {};
        ZuzoFunctions_FreeAchievementQueue();
        FileBuiltinTest::TearDown();
    }
    std::string TakeLog()
    {
        std::string t = m_Log.text;
        m_Log.text.clear();
        return t;
    }
    int32_t m_FirstRecord = 0;
};

// The purchase names come first, then the group names. The record count added since m_FirstRecord
// must equal the combined table size, and each record must match its row's name and count at the
// same position.
TEST_F(ZuzoServices, EveryNameIsRegisteredInItsOrderWithItsCount)
{
    std::vector<SNameCount> expected(std::begin(kPurchaseNames), std::end(kPurchaseNames));
    expected.insert(expected.end(), std::begin(kGroupNames), std::end(kGroupNames));
    // Pins both table sizes (15 + 249 = 264), so a row dropped or added by mistake fails here
    // first.
    ASSERT_EQ(expected.size(), 15u + 249u);
    ASSERT_EQ(g_BuiltinFunctions.count - m_FirstRecord, (int32_t)expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const SBuiltinFunction& r = g_BuiltinFunctions.records[m_FirstRecord + (int32_t)i];
        EXPECT_STREQ(r.name, expected[i].name) << i;
        EXPECT_EQ(r.argc, expected[i].argc) << expected[i].name;
    }
    // An older name and its current name share one handler.
    const char* pairs[][2] = {{"Zuzo_AddVirtualKey", "virtual_key_add"}, {"Zuzo_OpenURL", "url_open"},
                              {"Zuzo_OF_IsOnline", "achievement_login_status"}, {"Zuzo_MouseXRaw", "device_mouse_raw_x"},
                              {"iap_status", "iap_store_status"}, {"winphone_tile_background_color", "winphone_tile_background_colour"}};
    // Finds both names of each pair and compares the handler pointers of their records.
    for (auto& p : pairs)
        EXPECT_EQ(g_BuiltinFunctions.records[Code_Function_Find(p[0])].handler,
                  g_BuiltinFunctions.records[Code_Function_Find(p[1])].handler)
            << p[0];
}

// Handles are one-based, so the first add uses record 0 and returns 1. Right and bottom are stored
// as position plus size: 10 + 30 = 40 and 20 + 40 = 60. Showing sets a second flag bit (1 becomes
// 3) and hiding clears it again. Handle 0 and a string handle are both rejected without touching
// the record. While record 0 is busy, the next add returns 2. Deleting handle 1 clears record 0's
// flags to 0.
TEST_F(ZuzoServices, VirtualKeysTakeTheFirstFreeRecord)
{
    // Sets up the input state that holds g_VirtualKeys; IO_Shutdown at the end releases it.
    IO_Init();
    EXPECT_EQ(Real("virtual_key_add", {R(10), R(20), R(30), R(40), R(37)}), 1.0);
    const SVirtualKey& k = g_VirtualKeys[0];
    EXPECT_EQ(k.flags, 1); // active, not shown
    EXPECT_EQ(k.right, 40);
    EXPECT_EQ(k.bottom, 60);
    EXPECT_EQ(k.keycode, 37);
    EXPECT_EQ(Real("virtual_key_show", {R(1)}), 0.0);
    EXPECT_EQ(k.flags, 3);
    Call("virtual_key_hide", {R(1)});
    EXPECT_EQ(k.flags, 1);
    Call("virtual_key_delete", {R(0)});
    EXPECT_TRUE(Reported("Illegal virtual key handle"));
    EXPECT_EQ(k.flags, 1);
    Call("virtual_key_delete", {S("1")});
    EXPECT_TRUE(Reported("Illegal argument"));
    EXPECT_EQ(Real("Zuzo_AddVirtualKey", {R(0), R(0), R(5), R(5), R(38)}), 2.0);
    Call("virtual_key_delete", {R(1)});
    EXPECT_EQ(k.flags, 0);
    // A string among the add arguments gives 0 and the argument type report.
    EXPECT_EQ(Real("virtual_key_add", {R(1), R(1), R(1), S("1"), R(1)}), 0.0);
    EXPECT_TRUE(Reported("Illegal argument type"));
    IO_Shutdown();
}

// Each post is appended to the queue and the cache file is rewritten. Freeing the queue and
// reloading rebuilds it from the file alone. With no achievement service, ticks send nothing and
// shutdown leaves the file's bytes unchanged.
TEST_F(ZuzoServices, AchievementPostsGoToTheCacheFileAndComeBack)
{
    EXPECT_TRUE(ZuzoFunctions_QueueAchievementPost(1, "first", 50.0f));
    EXPECT_TRUE(ZuzoFunctions_QueueAchievementPost(2, "board", 1234.5f));
    // Each record: type (LE), name and 0, the float's bits (LE).
    std::string bytes = Get(save + "/playerachievementcache.dat");
    // Each record is 14 bytes: a 4-byte type, the 5-character name, its terminator, and 4 bytes of
    // float. The length is passed explicitly because the literals contain zero bytes.
    std::string expected = std::string("\x01\0\0\0first\0\0\0\x48\x42", 14) + std::string("\x02\0\0\0board\0\0\x50\x9a\x44", 14);
    EXPECT_EQ(bytes, expected);
    ZuzoFunctions_FreeAchievementQueue();
    // Reloading after the free proves the file alone restores both records, in order.
    ZuzoFunctions_LoadAchievementCache();
    ASSERT_EQ(g_AchievementCount, 2);
    EXPECT_STREQ(g_AchievementHead->name, "first");
    EXPECT_EQ(g_AchievementHead->next->value, 1234.5f);
    EXPECT_EQ(g_AchievementHead->next->type, 2);
    // A record cut short at the end of the file is dropped.
    Put(save + "/playerachievementcache.dat", expected + std::string("\x01\0\0\0cut", 7));
    ZuzoFunctions_FreeAchievementQueue();
    ZuzoFunctions_LoadAchievementCache();
    EXPECT_EQ(g_AchievementCount, 2);
    // Without an achievement service nothing is sent: the queue stays.
    for (int i = 0; i < 3; ++i) ZuzoFunctions_Tick();
    EXPECT_EQ(g_AchievementCount, 2);
    EXPECT_EQ(Real("achievement_available", {}), 0.0);
    ZuzoFunctions_Shutdown();
    EXPECT_EQ(Get(save + "/playerachievementcache.dat"), expected);
}

// Once the service is available, an update starts sending the head, and a successful finish
// followed by the next update removes it. A failed send moves the post to the tail and puts the
// machine in the waiting state. After enough updates the state returns to idle. The next update
// meets "c", whose type 9 is unknown, and drops it. Each change rewrites the cache file, which
// ends up holding only "b".
TEST_F(ZuzoServices, TheSendMachineRemovesSentPostsAndRequeuesFailedOnes)
{
    ZuzoFunctions_QueueAchievementPost(1, "a", 1);
    ZuzoFunctions_QueueAchievementPost(3, "b", 2);
    ZuzoFunctions_QueueAchievementPost(9, "c", 3);
    ZuzoFunctions_SetAchievementsAvailable(true);
    ZuzoFunctions_UpdateAchievementQueue();
    EXPECT_EQ(g_AchievementState, ACHIEVEMENT_SENDING);
    ZuzoFunctions_AchievementPostDone(true);
    ZuzoFunctions_UpdateAchievementQueue();
    EXPECT_EQ(g_AchievementCount, 2);
    EXPECT_STREQ(g_AchievementHead->name, "b");
    ZuzoFunctions_UpdateAchievementQueue(); // "b" goes out
    ZuzoFunctions_AchievementPostDone(false);
    ZuzoFunctions_UpdateAchievementQueue(); // failed: to the tail, wait
    EXPECT_EQ(g_AchievementState, ACHIEVEMENT_WAITING);
    EXPECT_STREQ(g_AchievementHead->name, "c");
    // 601 updates end the wait; the test doesn't pin the exact wait length.
    for (int i = 0; i <= 600; ++i) ZuzoFunctions_UpdateAchievementQueue();
    EXPECT_EQ(g_AchievementState, ACHIEVEMENT_IDLE);
    ZuzoFunctions_UpdateAchievementQueue(); // "c" has no known type: dropped
    EXPECT_EQ(g_AchievementCount, 1);
    EXPECT_STREQ(g_AchievementHead->name, "b");
    // One 10-byte record: a 4-byte type, "b", its terminator and the 4-byte value.
    EXPECT_EQ(Get(save + "/playerachievementcache.dat"), std::string("\x03\0\0\0b\0\0\0\0\x40", 10));
}

// Each case gives the return value, the URL the launcher should receive (null means none) and the
// error that should be reported (null means none). http, https and mailto pass through, with the
// scheme matched case-insensitively, and backslashes become slashes. A bare name that exists in
// the save area becomes a file URL under the save path, while a missing one is the protocol error.
// Explicit file URIs are refused. A drive path counts as having no protocol. Other schemes return
// 1.
TEST_F(ZuzoServices, UrlsOfTheAllowedSchemesReachTheLauncher)
{
    Put(save + "/readme.txt", "x");
    struct Case {
        const char* url;
        double result;
        const char* launched; // null: nothing started
        const char* error;    // null: none reported
    } cases[] = {
        {"https://example.org/a?b=c&d=\"e\"", 0, "https://example.org/a?b=c&d=\"e\"", nullptr},
        {"http:\\\\example.org\\x", 0, "http://example.org/x", nullptr},
        {"MAILTO:someone@example.org", 0, "MAILTO:someone@example.org", nullptr},
        {"readme.txt", 0, "file://SAVE/readme.txt", nullptr},
        {"missing.txt", 0, nullptr, "Protocol missing from URL."},
        {"FILE:///etc/passwd", 0, nullptr, "file URI protocol not support."},
        {"file:/etc/passwd", 0, nullptr, "file URI protocol not support."},
        {"ftp://example.org/", 1, nullptr, "Could not launch openUrl"},
        {"javascript:alert(1)", 1, nullptr, "Could not launch openUrl"},
        {"C:/games/x.txt", 0, nullptr, "Protocol missing from URL."},
    };
    for (const Case& c : cases) {
        g_Launched.clear();
        EXPECT_EQ(Real("url_open", {S(c.url)}), c.result) << c.url;
        if (c.launched) {
            std::string expected = c.launched;
            // "SAVE" in the expected URL is replaced with the fixture's save path.
            size_t at = expected.find("SAVE");
            if (at != std::string::npos) expected.replace(at, 4, save);
            // ASSERT stops the test before g_Launched[0] is read from an empty vector.
            ASSERT_EQ(g_Launched.size(), 1u) << c.url;
            EXPECT_EQ(g_Launched[0], expected);
        } else {
            EXPECT_TRUE(g_Launched.empty()) << c.url;
        }
        if (c.error) EXPECT_TRUE(Reported(c.error)) << c.url;
        else EXPECT_TRUE(NothingReported()) << c.url;
    }
    // The ext and full forms open their first argument only.
    g_Launched.clear();
    // The ext and full forms pass only their first argument to the launcher; the target and option
    // strings are not added to it.
    EXPECT_EQ(Real("url_open_full", {S("https://a.example"), S("_blank"), S("w=1")}), 0.0);
    EXPECT_EQ(Real("Zuzo_OpenURL_ext", {S("https://b.example"), S("_self")}), 0.0);
    EXPECT_EQ(g_Launched, (std::vector<std::string>{"https://a.example", "https://b.example"}));
    // A numeric URL gives the argument type report.
    Call("url_open", {R(1)});
    EXPECT_TRUE(Reported("Illegal argument type"));
    // A launcher that fails: the error and 1.
    g_ZuzoM_LaunchUrl_TestSeam = RefuseLaunch;
    EXPECT_EQ(Real("url_open", {S("https://example.org")}), 1.0);
    EXPECT_TRUE(Reported("Could not launch openUrl"));
}

// Both synchronise calls return the same number, equal to g_AsyncRequestCounter, so these requests
// answer the counter's current value. A successful string or file save returns that value too.
// Wrong argument types, or a file that can't be opened (which is logged), return 0. The file is
// found in the game folder.
TEST_F(ZuzoServices, CloudRequestsAnswerTheNextRequestId)
{
    double first = Real("cloud_synchronise", {});
    EXPECT_EQ(Real("cloud_synchronise", {}), first);
    EXPECT_EQ(first, (double)g_AsyncRequestCounter);
    EXPECT_EQ(Real("cloud_string_save", {S("data"), S("desc")}), first);
    EXPECT_EQ(Real("cloud_string_save", {R(1), R(2)}), 0.0);
    EXPECT_TRUE(Reported("Illegal argument type"));
    EXPECT_EQ(Real("cloud_file_save", {S("nothing.sav"), S("d")}), 0.0);
    EXPECT_EQ(TakeLog(), "ERROR!!! :: Failed to open file: nothing.sav\n");
    Put(game + "/slot.sav", "abc");
    EXPECT_EQ(Real("cloud_file_save", {S("slot.sav"), S("d")}), first);
    EXPECT_EQ(Real("cloud_file_save", {R(1), S("d")}), 0.0);

    int32_t map = -1;
    const char data[] = "desc\0result";
    // The data is "desc", a zero byte and "result": 11 bytes, without the literal's final
    // terminator. With status 0 it is split at the zero into the description and result strings,
    // and errorString is left a number. Both calls return 67.
    EXPECT_EQ(ZuzoFunctions_CloudResult(7, 0, data, sizeof data - 1, &map), 67);
    CDS_Map* m = DS_MapFromIndex(map);
    ASSERT_NE(m, nullptr);
    // Zeroed so IAP_MapFind fills a clean value.
    SValue v{};
    ASSERT_TRUE(IAP_MapFind(map, "description", &v));
    EXPECT_STREQ(v.str, "desc");
    ASSERT_TRUE(IAP_MapFind(map, "resultString", &v));
    EXPECT_STREQ(v.str, "result");
    ASSERT_TRUE(IAP_MapFind(map, "errorString", &v));
    EXPECT_EQ(v.kind, (uint32_t)VALUE_REAL);
    // Each result map is destroyed once it has been checked.
    DS_MapDestroy(map);
    // With status -1 the data becomes the error string instead.
    EXPECT_EQ(ZuzoFunctions_CloudResult(8, -1, "failed", 6, &map), 67);
    ASSERT_TRUE(IAP_MapFind(map, "errorString", &v));
    EXPECT_STREQ(v.str, "failed");
    DS_MapDestroy(map);
}

// Services this platform lacks answer fixed values without reporting anything, though
// achievement_event logs a line naming its handler. In the table every call returns 0; a null
// error means nothing may be reported. ads_move rejects slots 5 and -1, while ads_disable accepts
// 4.
TEST_F(ZuzoServices, ServicesThisPlatformLacksGiveTheirFixedAnswers)
{
    EXPECT_EQ(Text("url_get_domain", {R(0)}), "localhost");
    EXPECT_EQ(Text("facebook_status", {}), "IDLE");
    EXPECT_EQ(Text("facebook_user_id", {}), "<none>");
    EXPECT_EQ(Text("openfeint_accept_challenge", {}), "<none>");
    EXPECT_EQ(Real("facebook_request_read_permissions", {R(1)}), -1.0);
    EXPECT_EQ(Real("Zuzo_GetDevice", {}), -1.0);
    EXPECT_EQ(Real("device_ios_get_image", {}), -1.0);
    EXPECT_EQ(Real("ads_interstitial_available", {}), 0.0);
    EXPECT_EQ(Real("achievement_login_status", {}), 0.0);
    EXPECT_EQ(Real("device_get_tilt_x", {}), 0.0);
    EXPECT_TRUE(NothingReported());
    EXPECT_EQ(Real("achievement_event", {S("e")}), 0.0);
    EXPECT_EQ(TakeLog(), "Calling F_Zuzo_AchievementEvent\n");

    struct Case {
        const char* name;
        std::vector<TestValue> args;
        const char* error;
    } cases[] = {
        {"ads_move", {R(0), R(0), R(5)}, "Illegal advertising slot number"},
        {"ads_move", {R(0), R(0), R(-1)}, "Illegal advertising slot number"},
        {"ads_disable", {R(4)}, nullptr},
        {"Zuzo_DisableAds", {}, "Illegal argument count"},
        {"achievement_post", {R(1), R(50)}, "Illegal argument type"},
        {"achievement_post", {S("a"), R(50)}, nullptr},
        {"achievement_map_leaderboard", {R(1), R(2)}, nullptr},
        {"achievement_map_leaderboard", {R(1)}, "Illegal argument count"},
        {"shop_leave_rating", {S("a"), S("b"), S("c"), R(1)}, "Illegal argument type"},
        {"get_timer", {R(1)}, "Illegal argument count"},
        {"Zuzo_EnableAds", {R(1), R(1), R(1), R(1), S("1")}, "Illegal argument type"},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Real(c.name, c.args), 0.0) << c.name;
        if (c.error) EXPECT_TRUE(Reported(c.error)) << c.name;
        else EXPECT_TRUE(NothingReported()) << c.name;
    }
    // Both timer names must give a positive time, and the later read is never smaller than the
    // earlier one.
    double t1 = Real("get_timer", {});
    double t2 = Real("Zuzo_GetTimer", {});
    EXPECT_GT(t1, 0.0);
    EXPECT_GE(t2, t1);
    EXPECT_EQ(Real("display_get_dpi_x", {}), 96.0); // no display
}

// Until it is set, the GUI width follows g_BackBufferWidth. Setting the size truncates 320.7 to
// 320. Maximise returns the width to the back buffer's and stores the scales 2 and 3 as given. The
// raw mouse position is 0 for device 10 and for device -1, and a call with no device is the "too
// few arguments" report.
TEST_F(ZuzoServices, GuiSizeFollowsTheBackBufferUntilSet)
{
    EXPECT_EQ(Real("display_get_gui_width", {}), (double)g_BackBufferWidth);
    Call("display_set_gui_size", {R(320.7), R(240)});
    EXPECT_EQ(Real("display_get_gui_width", {}), 320.0);
    EXPECT_EQ(Real("display_get_gui_height", {}), 240.0);
    Call("display_set_gui_maximise", {R(2), R(3)});
    EXPECT_EQ(Real("display_get_gui_width", {}), (double)g_BackBufferWidth);
    EXPECT_EQ(g_GUIScaleX, 2.0f);
    EXPECT_EQ(g_GUIScaleY, 3.0f);
    EXPECT_EQ(g_GUIOffsetX, 2147483648.0f);
    EXPECT_EQ(Real("device_mouse_raw_x", {R(10)}), 0.0);
    EXPECT_EQ(Real("device_mouse_raw_x", {R(-1)}), 0.0);
    Call("device_mouse_x_to_gui", {});
    EXPECT_TRUE(Reported("Too few arguments to device_mouse_x_to_gui()"));
}

// Numbers are read as numbers: a text in their place is the argument-type
// error naming the built-in and the argument, never a number parsed from it.
TEST_F(ZuzoServices, ATextInPlaceOfANumberIsTheArgumentTypeError)
{
    struct Row {
        const char* name;
        std::vector<TestValue> args;
        const char* error;
    };
    const Row rows[] = {
        {"display_set_gui_size", {S("320"), R(240)}, "display_set_gui_size argument 1 incorrect type expecting a Number"},
        {"display_set_gui_maximise", {R(1), S("2")},
         "display_set_gui_maximise argument 2 incorrect type expecting a Number"},
        {"device_mouse_raw_x", {S("0")}, "device_mouse_raw_x argument 1 incorrect type expecting a Number"},
        {"device_mouse_check_button", {R(0), S("1")},
         "device_mouse_check_button argument 2 incorrect type expecting a Number"},
        {"application_surface_enable", {S("1")},
         "application_surface_enable argument 1 incorrect type expecting a Number"},
    };
    // Saved because application_surface_enable can change it; restored after the loop.
    const uint8_t surfaceEnabled = g_ApplicationSurfaceEnabled;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared before each call so only that call's runtime error is compared, then cleared
        // again with the error state so the next row starts clean.
        g_RuntimeErrorRaised = false;
        Call(r.name, r.args);
        // The text of the raised error, or the empty string if no error was raised, is compared
        // with the row's error.
        EXPECT_EQ(g_RuntimeErrorRaised ? std::string(g_RuntimeErrorText) : "", r.error);
        g_RuntimeErrorRaised = false;
        Code_Error_ResetState();
    }
    g_ApplicationSurfaceEnabled = surfaceEnabled;
}

// What the callback script saw of each call.
std::vector<std::string> g_CallbackCalls;
// Native body of the callback script. It records the argument count and then each argument,
// strings as their text and numbers truncated to int. For example, the arguments 7 and "x" give
// "2: 7 x".
void CallbackScript(CInstance*, CInstance*, SValue*, int32_t argc, SValue** args)
{
    std::string seen = std::to_string(argc) + ":";
    for (int32_t i = 0; i < argc; i++)
        seen += std::string(" ") + (SValue_IsString(args[i]) ? std::string(args[i]->str) : std::to_string((int)args[i]->val));
    g_CallbackCalls.push_back(seen);
}
// Binds the script name to CallbackScript; the script's m_pNative points here.
const SNativeCodeEntry kCallbackEntry = {"fwl_callback", CallbackScript};

// A record in the queue is a script index, a count, then that many values. A string or a negative
// number where a record should start is dropped on its own. The first record passes 7 and "x". The
// second claims 18 values but runs with only the first sixteen. The queue must be empty
// afterwards, and nothing may be reported.
TEST_F(ZuzoServices, ScriptCallbackRecordsRunTheirScriptsAndBadValuesAreDropped)
{
    // The VM is set up before the script is added.
    VM_Init();
    CScript* script = new CScript("fwl_callback");
    script->m_pNative = &kCallbackEntry;
    int32_t index = Script_Add(script, "fwl_callback");
    g_CallbackCalls.clear();
    // Created by the test, then released and reset to -1 at the end, so later dispatches find no
    // queue.
    g_ScriptCallbackQueue = DS_QueueCreate();
    // A string and a negative number cannot start a record and are dropped
    // alone; then a record of two arguments and one of eighteen, of which
    // sixteen are passed on.
    std::vector<SQueuePair> values = {{0, "junk"}, {-1, nullptr}, {(double)index, nullptr}, {2, nullptr},
                                      {7, nullptr}, {0, "x"},     {(double)index, nullptr}, {18, nullptr}};
    for (int i = 0; i < 18; ++i) values.push_back({(double)i, nullptr});
    // The enqueue is bracketed by the lock and unlock calls that guard the callback queue.
    ZuzoFunctions_LockScriptCallbacks();
    DS_QueueEnqueuePairs(g_ScriptCallbackQueue, (int32_t)values.size(), values.data());
    ZuzoFunctions_UnlockScriptCallbacks();
    ZuzoFunctions_DispatchScriptCallbacks();
    EXPECT_EQ(DS_QueueSize(g_ScriptCallbackQueue), 0);
    ASSERT_EQ(g_CallbackCalls.size(), 2u);
    EXPECT_EQ(g_CallbackCalls[0], "2: 7 x");
    EXPECT_EQ(g_CallbackCalls[1], "16: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");
    EXPECT_TRUE(NothingReported());
    DS_ReleaseQueue(g_ScriptCallbackQueue);
    g_ScriptCallbackQueue = -1;
}

// ---- in-app purchases ----------------------------------------------------------------------

class Purchases : public ZuzoServices {
protected:
    // Shuts the store down before the services teardown, so products, purchases and store state
    // don't reach the next test.
    void TearDown() override
    {
        IAP_Shutdown();
        ZuzoServices::TearDown();
    }
    // Two product maps with a stray -1 between them. "fwl_gems" has a numeric price and a title;
    // "fwl_level" has a string price and an itemType but no title. Enumerating gives two products,
    // so the -1 entry isn't counted as one.
    int32_t ProductList()
    {
        int32_t list = DS_ListCreate();
        int32_t a = DS_MapCreate();
        DS_MapAddString(a, "id", "fwl_gems");
        DS_MapAddString(a, "title", "Gems");
        DS_MapAddReal(a, "price", 0.5);
        DS_ListAddMap(list, a);
        DS_ListAddInt64(list, -1);
        int32_t b = DS_MapCreate();
        DS_MapAddString(b, "id", "fwl_level");
        DS_MapAddString(b, "price", "1,99 EUR");
        DS_MapAddString(b, "itemType", "Durable");
        DS_ListAddMap(list, b);
        return list;
    }
    // Reads a map value as text: "<missing>" if the key is absent, a string as is (null as empty),
    // and a number printed with %.17g.
    std::string MapText(int32_t map, const char* key)
    {
        SValue v{};
        if (!IAP_MapFind(map, key, &v)) return "<missing>";
        if (SValue_IsString(&v)) return v.str ? v.str : "";
        char t[64];
        std::snprintf(t, sizeof t, "%.17g", SValue_ToReal(&v));
        return t;
    }
};

// Status is -2 before activation and 0 after it. Details are found by id or by index. The numeric
// price 0.5 comes back as the text "0.50", and the product is not yet verified. A string price is
// kept as given, itemType is stored under "type", and a product with no title has no "title" key.
TEST_F(Purchases, TheEmptyStoreBecomesUnavailableAtTheNextAsynchronousStage)
{
    EXPECT_EQ(Real("iap_status", {}), -2.0);
    Call("iap_activate", {R(ProductList())});
    EXPECT_EQ(Real("iap_status", {}), 0.0);
    int32_t list = DS_ListCreate();
    Call("iap_enumerate_products", {R(list)});
    EXPECT_EQ(DS_TableGet(g_DSLists, list)->Size(), 2);

    int32_t details = DS_MapCreate();
    EXPECT_EQ(Real("iap_product_details", {S("fwl_gems"), R(details)}), 1.0);
    EXPECT_EQ(MapText(details, "price"), "0.50");
    EXPECT_EQ(MapText(details, "verified"), "0");
    EXPECT_EQ(TakeLog(), "BILLING: Request deferred, store isn't available right now\n");
    EXPECT_EQ(Real("iap_product_details", {R(1), R(details)}), 1.0);
    EXPECT_EQ(MapText(details, "price"), "1,99 EUR");
    EXPECT_EQ(MapText(details, "type"), "Durable");
    EXPECT_EQ(MapText(details, "title"), "<missing>");
    TakeLog();

    // The activation's answer: status -1, in iap_data while event 66 runs.
    IAP_ProcessEvents();
    // The activation's answer makes the status -1. g_IapDataMap still holds an index, but the map
    // behind it is gone.
    EXPECT_EQ(Real("iap_status", {}), -1.0);
    EXPECT_GE(g_IapDataMap, 0);
    EXPECT_EQ(DS_MapFromIndex(g_IapDataMap), nullptr); // destroyed after the event

    // While the store is unavailable, an acquire is ignored and logged but still returns 0. It
    // leaves purchase record 0 for the product with status -2, and the product doesn't count as
    // purchased. An unknown product gives -1. A numeric product id and an unknown list index are
    // reported. Activating with a JSON text works too and sets the status back to 0.
    EXPECT_EQ(Real("iap_acquire", {S("fwl_gems"), S("payload")}), 0.0);
    EXPECT_EQ(TakeLog(), "BILLING: Request ignored; Store is not available\n");
    EXPECT_EQ(Real("iap_purchase_details", {R(0), R(details)}), 1.0);
    EXPECT_EQ(MapText(details, "product"), "fwl_gems");
    EXPECT_EQ(MapText(details, "status"), "-2");
    EXPECT_EQ(Real("iap_is_purchased", {S("fwl_gems")}), 0.0);
    EXPECT_EQ(Real("iap_acquire", {S("fwl_none"), S("")}), -1.0);
    EXPECT_EQ(TakeLog(), "BILLING(R): Error, product fwl_none does not exist\n");
    EXPECT_EQ(Real("iap_acquire", {R(0), S("")}), 0.0);
    EXPECT_TRUE(Reported("Illegal argument to iap_acquire() - product_id must be a string"));
    Call("iap_enumerate_products", {R(999)});
    EXPECT_TRUE(Reported("Data structure with index does not exist."));
    Call("iap_activate", {S("{ \"fwl_coins\": { \"title\": \"Coins\" } }")});
    EXPECT_EQ(Real("iap_status", {}), 0.0);
    EXPECT_EQ(Real("iap_product_details", {S("fwl_coins"), R(details)}), 1.0);
    EXPECT_EQ(MapText(details, "title"), "Coins");
}

// The game's end empties the store: a game started after it in the process
// finds it not activated, with no product and no purchase of the first game.
TEST_F(Purchases, AGameStartedAfterTheEndFindsTheStoreAsTheFirstDid)
{
    // Status event 0 followed by processing makes the store ready. IAP_Shutdown must then give
    // status -2, no products and no purchase.
    Call("iap_activate", {R(ProductList())});
    IAP_PostStatusEvent(0);
    IAP_ProcessEvents();
    ASSERT_EQ(IAP_GetStoreState(), IAP_STORE_READY);
    IAP_Shutdown();
    EXPECT_EQ(Real("iap_status", {}), -2.0);
    int32_t list = DS_ListCreate();
    Call("iap_enumerate_products", {R(list)});
    EXPECT_EQ(DS_TableGet(g_DSLists, list)->Size(), 0);
    EXPECT_EQ(Real("iap_is_purchased", {S("fwl_gems")}), 0.0);
}

// A later activation with status event 0 makes the store ready. An acquire makes it busy, and a
// consume asked for while it is busy is deferred and logged.
TEST_F(Purchases, AStoreBackEndsAnswersDriveProductsAndPurchases)
{
    Call("iap_activate", {R(ProductList())});
    IAP_ProcessEvents(); // this platform's answer: unavailable
    // A store that does answer: ready, then acquire, details and consume.
    Call("iap_activate", {R(ProductList())});
    TakeLog();
    IAP_PostStatusEvent(0);
    IAP_ProcessEvents();
    EXPECT_EQ(IAP_GetStoreState(), IAP_STORE_READY);
    EXPECT_EQ(Real("iap_acquire", {S("fwl_gems"), S("p")}), 0.0);
    EXPECT_EQ(IAP_GetStoreState(), IAP_STORE_BUSY);
    Call("iap_consume", {S("fwl_level")});
    EXPECT_EQ(TakeLog(), "BILLING: Request deferred, store isn't available right now\n");

    IAP_PostJsonEvent(IAP_EV_PURCHASE,
                      json_tokener_parse("{\"orderId\":\"o1\",\"productId\":\"FWL_GEMS\",\"purchaseToken\":\"t1\","
                                         "\"purchaseState\":0,\"purchaseTime\":1700000000.7,\"purchaseIndex\":0,\"response\":0}"));
    // The purchase event names the product in upper case, and iap_is_purchased accepts that
    // spelling. Processing it also runs the deferred consume, which leaves the store busy again.
    IAP_ProcessEvents();
    // The deferred consume ran after the purchase made the store ready.
    EXPECT_EQ(TakeLog(), "BILLING: Executing deferred request=2\n");
    EXPECT_EQ(IAP_GetStoreState(), IAP_STORE_BUSY);
    EXPECT_EQ(Real("iap_is_purchased", {S("FWL_GEMS")}), 1.0);
    int32_t details = DS_MapCreate();
    EXPECT_EQ(Real("iap_purchase_details", {S("o1"), R(details)}), 1.0);
    // The purchase time 1700000000.7 is stored without its fraction.
    EXPECT_EQ(MapText(details, "time"), "1700000000");
    EXPECT_EQ(MapText(details, "token"), "t1");

    // A product event adds "fwl_new", and it is marked verified.
    IAP_PostJsonEvent(IAP_EV_PRODUCT, json_tokener_parse("{\"productId\":\"fwl_new\",\"price\":\"3\"}"));
    IAP_ProcessEvents();
    EXPECT_EQ(Real("iap_product_details", {S("fwl_new"), R(details)}), 1.0);
    EXPECT_EQ(MapText(details, "verified"), "1");

    // The consume event logs the consumption and the invalidated purchase 0. After it the product
    // isn't purchased and purchase 0 can no longer be found.
    IAP_PostJsonEvent(IAP_EV_CONSUME,
                      json_tokener_parse("{\"productId\":\"FWL_GEMS\",\"token\":\"t1\",\"consumed\":\"TRUE\"}"));
    IAP_ProcessEvents();
    EXPECT_EQ(TakeLog(), "BILLING(R): Product FWL_GEMS has been consumed\nBILLING(R): Invalidating purchase 0\n");
    EXPECT_EQ(Real("iap_is_purchased", {S("FWL_GEMS")}), 0.0);
    EXPECT_EQ(Real("iap_purchase_details", {R(0), R(details)}), 0.0);
    // An event left unprocessed is released with the queue.
    IAP_PostJsonEvent(IAP_EV_PRODUCT, json_tokener_parse("{\"productId\":\"fwl_late\"}"));
}

} // namespace
