// The platform group and the in-app purchases from source text in a real
// run: a purchase request answered through the asynchronous IAP event with
// its map, the achievement queue read from its cache file at start and
// written back at shutdown, url_open refusing what it must not open (no
// browser is ever started: every URL here is refused), and the GUI mouse
// following the GUI size with a recorded mouse position.
#include "GameBuilder.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace {

using namespace e2e;


// The report of a run-time error (not fatal) raised by a room's creation code.
std::string RoomCodeReport(const std::string& message, const std::string& room)
{
    // The report is wrapped in a rule of 92 '#' characters and ends with "at Room.<name>" plus a
    // blank line. Tests can then compare a room's whole output exactly, with the error text
    // sitting between the lines the game itself prints.
    std::string rule(92, '#');
    return "ERROR!!! :: " + rule + "\nERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\n" +
           message + "\nat Room." + room + "\n" + rule + "\n\n";
}

TEST(PlatformEndToEnd, APurchaseIsAnsweredThroughTheAsynchronousEvent)
{
    GameBuilder b;
    int32_t store = b.Object("fwl_store");
    // iap_status reads -2 before activation and 0 after it. While the store is unavailable the
    // first acquire is deferred but still returns slot 0. An unknown product returns -1 after a
    // "BILLING(R)" error line.
    b.On(store, EVENT_CREATE, 0, R"fwl(
        fwl_list = ds_list_create();
        fwl_gems = ds_map_create();
        ds_map_add(fwl_gems, "id", "fwl_gems");
        ds_map_add(fwl_gems, "price", 0.5);
        ds_list_add(fwl_list, fwl_gems);
        ds_list_mark_as_map(fwl_list, 0);
        show_debug_message("status " + string(iap_status()));
        iap_activate(fwl_list);
        show_debug_message("status " + string(iap_status()));
        show_debug_message("slot " + string(iap_acquire("fwl_gems", "fwl_payload")));
        show_debug_message("missing " + string(iap_acquire("fwl_none", "")));
        answers = 0;
    )fwl");
    // The answer arrives as type 0 with status -1. A second acquire made inside this event is
    // ignored by the store, yet it still gets slot 1, whose details name fwl_gems with status -2.
    b.On(store, EVENT_OTHER, ev_iap, R"fwl(
        answers += 1;
        show_debug_message("event type " + string(ds_map_find_value(iap_data, "type"))
            + " status " + string(ds_map_find_value(iap_data, "status")));
        show_debug_message("status " + string(iap_status()));
        fwl_slot = iap_acquire("fwl_gems", "");
        fwl_details = ds_map_create();
        iap_purchase_details(fwl_slot, fwl_details);
        show_debug_message("slot " + string(fwl_slot) + " " + ds_map_find_value(fwl_details, "product")
            + " " + string(ds_map_find_value(fwl_details, "status")));
        ds_map_destroy(fwl_details);
    )fwl");
    // The game ends only once the asynchronous event has run, so the expected output always
    // includes the answer lines that follow "event type".
    b.On(store, EVENT_STEP, ev_step_normal, R"fwl(
        if (answers > 0) game_end();
    )fwl");
    int32_t room = b.Room("rm_store", std::nullopt);
    b.Place(room, store);
    RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    // The BILLING lines sit between the game's own messages in the order they reached standard
    // output. Any change to when the runner prints them breaks this exact comparison.
    std::vector<std::string> expected = {
        "status -2",
        "status 0",
        "BILLING: Request deferred, store isn't available right now",
        "slot 0",
        "BILLING(R): Error, product fwl_none does not exist",
        "missing -1",
        "event type 0 status -1",
        "status -1",
        "BILLING: Request ignored; Store is not available",
        "slot 1 fwl_gems -2",
    };
    EXPECT_EQ(Lines(r.output), expected) << r.output << r.log;
}

// The ids of the structures a purchase query fills may be 64-bit integers:
// they name the same list and map as the reals do.
TEST(PlatformEndToEnd, PurchaseQueriesTakeStructureIdsOfAnyNumberKind)
{
    GameBuilder b;
    // Both structure ids go through int64. "ids 1 1" and "details 1" show that the enumerate and
    // details calls filled the same list and map that the real-valued ids name.
    b.Room("rm_store", std::string(R"fwl(
        fwl_list = ds_list_create();
        fwl_gems = ds_map_create();
        ds_map_add(fwl_gems, "id", "fwl_gems");
        ds_list_add(fwl_list, fwl_gems);
        ds_list_mark_as_map(fwl_list, 0);
        iap_activate(fwl_list);
        fwl_ids = ds_list_create();
        iap_enumerate_products(int64(fwl_ids));
        show_debug_message("ids " + string(ds_list_size(fwl_ids)) + " " + string(ds_list_size(fwl_list)));
        fwl_details = ds_map_create();
        show_debug_message("details " + string(iap_product_details(int64(0), int64(fwl_details))));
        show_debug_message("id " + string(ds_map_find_value(fwl_details, "id")));
    )fwl"));
    RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    const std::vector<std::string> expected = {
        "ids 1 1",
        "BILLING: Request deferred, store isn't available right now",
        "details 1",
        "id fwl_gems",
    };
    EXPECT_EQ(Lines(r.output), expected) << r.output << r.log;
}

// The file is read whole, as bytes. If it cannot be opened, the stream buffer reports end of input
// at once and the result is an empty string, which fails the comparison rather than passing it.
std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(PlatformEndToEnd, AchievementCacheIsReadAtStartAndWrittenAtShutdown)
{
    runner_e2e::Folder data;
    // HOME and XDG_DATA_HOME both point at a fresh temporary folder. The cache is placed in its
    // "game" subfolder, and the first printed 1 shows the game sees it there as
    // playerachievementcache.dat.
    setenv("XDG_DATA_HOME", data.dir.c_str(), 1);
    setenv("HOME", data.dir.c_str(), 1);
    std::string saveArea = data.dir + "/game";
    mkdir(saveArea.c_str(), 0777);
    // Three posts: an achievement at 50 %, a score of 1234.5, an unknown kind.
    const std::string cache = std::string("\x01\0\0\0fwl_first\0\0\0\x48\x42", 18) +
                              std::string("\x02\0\0\0fwl_board\0\0\x50\x9a\x44", 18) +
                              std::string("\x07\0\0\0x\0\0\0\x80\x3f", 10);
    std::string file = saveArea + "/playerachievementcache.dat";
    {
        std::ofstream f(file, std::ios::binary);
        f << cache;
    }
    // The game deletes the file while it runs: only the queue read at start
    // can bring it back at shutdown.
    GameBuilder b;
    // The room prints 1 and then 0 around the delete, and achievement_available prints 0. Posting
    // with the number 1 as the name raises the non-fatal "Illegal argument type" report, and the
    // run still reaches "end".
    b.Room("rm_achievements", std::string(R"fwl(
        show_debug_message(file_exists("playerachievementcache.dat"));
        file_delete("playerachievementcache.dat");
        show_debug_message(file_exists("playerachievementcache.dat"));
        show_debug_message(achievement_available());
        achievement_post("fwl_first", 100);
        achievement_post(1, 50);
        show_debug_message("end");
        game_end();
    )fwl"));
    RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.output, "1\n0\n0\n" + RoomCodeReport("Illegal argument type", "rm_achievements") + "end\n");
    // The file after shutdown equals the original bytes, the unknown kind included. So the queue
    // read at start is written back unchanged, and neither post made during the run appears in it.
    EXPECT_EQ(Slurp(file), cache);
}

// A run that loads no game has no save area: it writes no achievement cache,
// neither into the folder it was started from nor anywhere else.
TEST(PlatformEndToEnd, ARunWithoutAGameWritesNoAchievementCache)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    runner_e2e::Folder data;
    setenv("XDG_DATA_HOME", data.dir.c_str(), 1);
    setenv("HOME", data.dir.c_str(), 1);
    // One case asks for help and the other names a data file that does not exist. Both must exit
    // with a nonzero code.
    const Case cases[] = {{"-help", {"-help"}},
                          {"a missing data file", {"-headless", "-game", data.dir + "/fwl_missing.win"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new working folder, so its listing holds only what that run left
        // behind.
        runner_e2e::Folder cwd;
        RunOutcome r = runner_e2e::RunProgram(fwtest::RunnerExe(), cwd.dir, c.args);
        ASSERT_TRUE(r.finished) << r.err;
        EXPECT_NE(r.exitCode, 0) << r.out << r.err;
        // The folder holds only the run's standard output and error; the
        // user's data folder stays empty.
        auto listing = [](const std::string& dir) {
            std::string text;
            // ls -A also lists hidden files. If popen fails, the text stays empty, which makes the
            // working-folder check fail instead of passing silently.
            if (FILE* p = popen(("ls -A '" + dir + "'").c_str(), "r")) {
                char line[4096];
                while (std::fgets(line, sizeof line, p)) text += line;
                pclose(p);
            }
            return text;
        };
        // Any file besides the two captured streams, such as an achievement cache, would change
        // this listing.
        EXPECT_EQ(listing(cwd.dir), "stderr.txt\nstdout.txt\n");
        EXPECT_EQ(listing(data.dir), "");
    }
}

TEST(PlatformEndToEnd, UrlOpenRefusesWhatItMustNotOpen)
{
    GameBuilder b;
    b.Room("rm_urls", std::string(R"fwl(
        show_debug_message(url_open("file:///etc/passwd"));
        show_debug_message(url_open("FILE:/etc/passwd"));
        show_debug_message(url_open("fwl_missing.txt"));
        show_debug_message(url_open_ext("ftp://example.org/", "_blank"));
        show_debug_message(url_open_full("javascript:alert(1)", "_blank", ""));
        show_debug_message(url_get_domain(0));
        game_end();
    )fwl"));
    RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    const char* room = "rm_urls";
    // A refused URL prints its report and then the call's result. The file URIs in either letter
    // case and a bare missing file name return 0. The ftp and javascript URLs fail to launch but
    // return 1. url_get_domain prints localhost.
    std::string expected = RoomCodeReport("file URI protocol not support.", room) + "0\n" +
                           RoomCodeReport("file URI protocol not support.", room) + "0\n" +
                           RoomCodeReport("Protocol missing from URL. Should start with http, https, mailto etc or "
                                          "reference a saved or included file.",
                                          room) +
                           "0\n" + RoomCodeReport("Could not launch openUrl", room) + "1\n" +
                           RoomCodeReport("Could not launch openUrl", room) + "1\nlocalhost\n";
    EXPECT_EQ(r.output, expected);
}

// One recorded input frame: everything 0 but the mouse position, the last
// two fields of a frame.
std::string MouseFrame(int32_t x, int32_t y)
{
    constexpr size_t kFrameSize = 3034;
    std::string frame(kFrameSize, '\0');
    // The x and y are copied as 4-byte integers in host byte order into the frame's last 8 bytes,
    // and every other byte stays zero.
    std::memcpy(&frame[kFrameSize - 8], &x, 4);
    std::memcpy(&frame[kFrameSize - 4], &y, 4);
    return frame;
}

TEST(PlatformEndToEnd, TheGuiMouseFollowsTheGuiSize)
{
    runner_e2e::Folder input;
    std::string record = input.dir + "/mouse.rec";
    {
        std::ofstream f(record, std::ios::binary);
        // The same position is recorded twenty times. The probe ends the game in its first step,
        // so any one of the frames gives the same reading.
        for (int i = 0; i < 20; ++i) f << MouseFrame(100, 60);
    }
    GameBuilder b;
    int32_t probe = b.Object("fwl_probe");
    // With raw mouse (100, 60) and a GUI width of 640, the GUI position is also 100, 60. Setting
    // the GUI size to half the width and a quarter of the height gives 100/2 = 50 and 60/4 = 15.
    // Maximising brings back 100, 60, and device 10 reads 0.
    b.On(probe, EVENT_STEP, ev_step_normal, R"fwl(
        show_debug_message(string(device_mouse_raw_x(0)) + " " + string(device_mouse_raw_y(0)));
        show_debug_message(string(display_get_gui_width()) + " " + string(device_mouse_x_to_gui(0))
            + " " + string(device_mouse_y_to_gui(0)));
        display_set_gui_size(display_get_gui_width() / 2, display_get_gui_height() / 4);
        show_debug_message(string(device_mouse_x_to_gui(0)) + " " + string(device_mouse_y_to_gui(0)));
        display_set_gui_maximise(1, 1);
        show_debug_message(string(device_mouse_x_to_gui(0)) + " " + string(device_mouse_y_to_gui(0)));
        show_debug_message(device_mouse_raw_x(10));
        game_end();
    )fwl");
    int32_t room = b.Room("rm_gui", std::nullopt);
    b.Place(room, probe);
    runner_e2e::Folder folder;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
    // The data file is built here and run with "-playback" and the record path, so the mouse comes
    // from the recorded frames rather than a live device.
    RunOutcome r = runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes), {"-playback", record});
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(Lines(r.output), (std::vector<std::string>{"100 60", "640 100 60", "50 15", "100 60", "0"}))
        << r.output << r.log;
}

TEST(PlatformEndToEnd, ServiceFamiliesAnswerFromThisMachine)
{
    // LANG is set to de_AT.UTF-8, and LC_ALL and LC_MESSAGES are cleared because either would take
    // precedence over it. The language and region then come from LANG alone and print as "de AT".
    setenv("LANG", "de_AT.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    struct utsname name;
    ASSERT_EQ(uname(&name), 0);
    int major = 0, minor = 0;
    // os_version is expected to be major * 65536 + minor of the kernel release. For example,
    // release 6.1 gives 393217.
    ASSERT_EQ(std::sscanf(name.release, "%d.%d", &major, &minor), 2);

    GameBuilder b;
    b.Room("rm_services", std::string(R"fwl(
        fwl_info = os_get_info();
        show_debug_message(ds_map_find_value(fwl_info, "video_adapter_0_device_name"));
        show_debug_message(ds_map_find_value(fwl_info, "video_adapter_0_driver_version_high"));
        show_debug_message(ds_map_find_value(fwl_info, "video_adapter_0_driver_version_low"));
        show_debug_message(ds_map_find_value(fwl_info, "video_adapter_0_device_identifier"));
        show_debug_message(ds_map_size(fwl_info));
        ds_map_destroy(fwl_info);
        show_debug_message(os_get_language() + " " + os_get_region());
        show_debug_message(os_version);
        show_debug_message(os_version == os_version);
        fwl_t = get_timer();
        show_debug_message(get_timer() >= fwl_t && fwl_t > 0);
        show_debug_message(display_get_dpi_x() > 0);
        show_debug_message(virtual_key_add(10, 20, 30, 40, vk_left));
        show_debug_message(virtual_key_show(1));
        show_debug_message(cloud_synchronise() == cloud_synchronise());
        show_debug_message(application_surface_is_enabled());
        application_surface_enable(false);
        show_debug_message(application_surface_is_enabled());
        fwl_pos = application_get_position();
        show_debug_message(string(fwl_pos[0]) + " " + string(fwl_pos[1]) + " " + string(fwl_pos[2]) + " " + string(fwl_pos[3]));
        show_debug_message(device_mouse_check_button(0, -1));
        show_debug_message(device_mouse_check_button(0, 0));
        show_debug_message(facebook_status() + " " + url_get_domain(0));
        show_debug_message(xboxone_get_user_count());
        show_debug_message(achievement_login_status());
        game_end();
    )fwl"));
    RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    // The adapter's driver is the windowing library's video driver: its
    // version, and an identifier in the form {8-4-4-4-12 hex digits}.
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    std::vector<std::string> lines = Lines(r.output);
    ASSERT_GE(lines.size(), 5u) << r.output;
    const std::string identifier = lines[3];
    EXPECT_EQ(identifier.size(), 38u) << identifier;
    // The variable is named b1 because b already holds the GameBuilder.
    unsigned a = 0, b1 = 0, c = 0, d = 0;
    unsigned long long e = 0;
    char close = 0;
    // The identifier is 38 characters: 32 hex digits, four hyphens and two braces. The match count
    // of 6 requires all five hex groups plus one trailing character, which must then be the
    // closing brace.
    EXPECT_EQ(std::sscanf(identifier.c_str(), "{%8x-%4x-%4x-%4x-%12llx%c", &a, &b1, &c, &d, &e, &close), 6)
        << identifier;
    EXPECT_EQ(close, '}') << identifier;
    // The driver's high version is the SDL major * 65536 + minor, and the low version is patch *
    // 65536. The map holds 5 entries, and the application position is 0 0 640 480.
    std::vector<std::string> expected = {
        "DISPLAY1", std::to_string(sdl.major * 65536 + sdl.minor), std::to_string(sdl.patch * 65536), identifier,
        "5", "de AT", std::to_string(major * 65536 + minor), "1", "1", "1", "1", "0", "1", "1", "0",
        "0 0 640 480", "0", "1", "IDLE localhost", "-1", "0",
    };
    EXPECT_EQ(Lines(r.output), expected) << r.output << r.log;
}

} // namespace
