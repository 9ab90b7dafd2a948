// The maps and buffers an asynchronous event hands the game are freed after
// the event, and only those: when the event's code destroys one and makes its
// own, the new one takes the same id and is the game's, kept after the event
// and never cleared or reused by the runner. Beside them the nearest case
// that works: an event whose map the code leaves alone, which is freed.
#include "GameBuilder.h"

#include "common/TestPaths.h"
#include "net/HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kNewAudio = 0x4; // the game option that turns the audio engine on

// A loopback port that is free now: bound with port 0, read back, released.
int FreeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof(a);
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// One game: an instance whose Create event runs `create`, whose other event
// `subtype` runs `onEvent` (which sets phase to 1 when it is done), and whose
// Step event, in the first step after that, runs `check` and ends the game.
// $URL is a loopback HTTP server, $PORT a free loopback port.
struct HeldCase {
    const char* name;
    const char* create;
    int32_t subtype;
    const char* onEvent;
    const char* check;
    std::vector<std::string> expected;
    // A second event of the instance, when given.
    int32_t subtype2 = -1;
    const char* onEvent2 = nullptr;
};

// Destroys the event's map, makes the game's own (which takes its slot) and
// writes into it.
#define REPLACE_EVENT_MAP                                                                  \
    "gone = async_load; ds_map_destroy(async_load);\n"                                     \
    "keep = ds_map_create(); ds_map_add(keep, \"mine\", 7);\n"                             \
    "show_debug_message(\"same slot \" + string(keep == gone));\n"

// Leaves the event's map alone and makes a map of the game's.
#define KEEP_EVENT_MAP                                                                     \
    "gone = async_load;\n"                                                                 \
    "keep = ds_map_create(); ds_map_add(keep, \"mine\", 7);\n"

// The game's map: whether it exists and what it holds.
#define CHECK_KEPT                                                                         \
    "var s; s = \"kept \" + string(ds_exists(keep, ds_type_map));\n"                       \
    "if (ds_exists(keep, ds_type_map)) s += \" \" + string(ds_map_find_value(keep, \"mine\"))" \
    " + \" of \" + string(ds_map_size(keep));\n"                                           \
    "show_debug_message(s);\n"

// The event's map gone (its slot empty) beside the game's.
#define CHECK_FREED_AND_KEPT                                                               \
    "show_debug_message(\"event map \" + string(ds_exists(gone, ds_type_map)) + \" other slot \" + string(keep != gone));\n" \
    CHECK_KEPT

// Skips the HTTP event's progress maps: only the final one is acted on.
#define HTTP_FINAL_ONLY "if (ds_map_find_value(async_load, \"status\") == 1) exit;\n"

// A server and a client of the game itself, connected; the client then sends
// two one-byte packets, each a Networking data event (type 3) at the server.
#define NET_PAIR                                                                           \
    "server = network_create_server(0, $PORT, 2);\n"                                       \
    "client = network_create_socket(0);\n"                                                 \
    "network_connect(client, \"127.0.0.1\", $PORT);\n"                                     \
    "b = buffer_create(1, 0, 1); buffer_poke(b, 0, 1, 9);\n"                               \
    "network_send_packet(client, b, 1); network_send_packet(client, b, 1);\n"              \
    "got = 0;\n"

const HeldCase kCases[] = {
    {"HttpEventWhoseHeaderMapWasDestroyed", "req = http_get(\"$URL/page\");\n", ev_http,
     HTTP_FINAL_ONLY
     "h = ds_map_find_value(async_load, \"response_headers\"); ds_map_destroy(h);\n"
     "keep = ds_map_create(); ds_map_add(keep, \"mine\", 7);\n"
     "show_debug_message(\"same slot \" + string(keep == h));\n"
     "phase = 1;\n",
     CHECK_KEPT,
     {"same slot 1", "kept 1 7 of 1"}},
    {"HttpEventWhoseMapWasDestroyed", "req = http_get(\"$URL/page\");\n", ev_http,
     HTTP_FINAL_ONLY REPLACE_EVENT_MAP "phase = 1;\n", CHECK_KEPT, {"same slot 1", "kept 1 7 of 1"}},
    {"HttpEventLeftAlone", "req = http_get(\"$URL/page\");\n", ev_http,
     HTTP_FINAL_ONLY KEEP_EVENT_MAP "h = ds_map_find_value(async_load, \"response_headers\");\n phase = 1;\n",
     "show_debug_message(\"headers \" + string(ds_exists(h, ds_type_map)));\n" CHECK_FREED_AND_KEPT,
     {"headers 0", "event map 0 other slot 1", "kept 1 7 of 1"}},
    {"SaveLoadEventWhoseMapWasDestroyed", "b = buffer_create(4, 0, 1); req = buffer_save_async(b, \"a.sav\", 0, 4);\n",
     ev_save_load, REPLACE_EVENT_MAP "phase = 1;\n", CHECK_KEPT, {"same slot 1", "kept 1 7 of 1"}},
    {"SaveLoadEventLeftAlone", "b = buffer_create(4, 0, 1); req = buffer_save_async(b, \"a.sav\", 0, 4);\n",
     ev_save_load, KEEP_EVENT_MAP "phase = 1;\n", CHECK_FREED_AND_KEPT, {"event map 0 other slot 1", "kept 1 7 of 1"}},
    // A posted event (an audio queue's piece played): the map is the one
    // the audio engine posted.
    {"PostedEventWhoseMapWasDestroyed",
     "q = audio_create_play_queue(4, 8000, audio_mono);\n"
     "audio_queue_sound(q, buffer_create(800, 0, 1), 0, 800);\n"
     "audio_play_sound(q, 0, false);\n",
     ev_audio_playback, REPLACE_EVENT_MAP "phase = 1;\n", CHECK_KEPT, {"same slot 1", "kept 1 7 of 1"}},
    {"PostedEventLeftAlone",
     "q = audio_create_play_queue(4, 8000, audio_mono);\n"
     "audio_queue_sound(q, buffer_create(800, 0, 1), 0, 800);\n"
     "audio_play_sound(q, 0, false);\n",
     ev_audio_playback, KEEP_EVENT_MAP "phase = 1;\n", CHECK_FREED_AND_KEPT,
     {"event map 0 other slot 1", "kept 1 7 of 1"}},
    // The store of this platform answers "unavailable" with a purchase event.
    {"PurchaseEventWhoseMapWasDestroyed", "iap_activate(ds_list_create());\n", ev_iap,
     "gone = iap_data; ds_map_destroy(iap_data);\n"
     "keep = ds_map_create(); ds_map_add(keep, \"mine\", 7);\n"
     "show_debug_message(\"same slot \" + string(keep == gone));\n"
     "phase = 1;\n",
     CHECK_KEPT, {"same slot 1", "kept 1 7 of 1"}},
    // The Networking events share one map, which the runner clears for the
    // next event: a map of the game's in its slot is neither cleared nor
    // handed to the next event.
    {"NetworkEventWhoseMapWasDestroyed", NET_PAIR, ev_networking,
     "if (ds_map_find_value(async_load, \"type\") != 3) exit;\n"
     "got += 1;\n"
     "if (got == 1) {\n" REPLACE_EVENT_MAP "} else {\n"
     "  show_debug_message(\"next event in the game's map \" + string(async_load == keep)"
     " + \" size \" + string(ds_map_find_value(async_load, \"size\")));\n"
     "  phase = 1;\n"
     "}\n",
     CHECK_KEPT, {"same slot 1", "next event in the game's map 0 size 1", "kept 1 7 of 1"}},
    // The packet's buffer lives while its event runs.
    {"NetworkEventWhoseBufferWasDeleted", NET_PAIR, ev_networking,
     "if (ds_map_find_value(async_load, \"type\") != 3) exit;\n"
     "got += 1;\n"
     "if (got == 1) {\n"
     "  pb = ds_map_find_value(async_load, \"buffer\"); buffer_delete(pb);\n"
     "  mine = buffer_create(1, 0, 1); buffer_poke(mine, 0, 1, 42);\n"
     "  show_debug_message(\"same id \" + string(mine == pb));\n"
     "} else phase = 1;\n",
     "show_debug_message(\"buffer \" + string(buffer_get_size(mine)) + \" \" + string(buffer_peek(mine, 0, 1)));\n",
     {"same id 1", "buffer 1 42"}},
    {"NetworkEventBufferLeftAlone", NET_PAIR, ev_networking,
     "if (ds_map_find_value(async_load, \"type\") != 3) exit;\n"
     "got += 1;\n"
     "if (got == 1) {\n"
     "  pb = ds_map_find_value(async_load, \"buffer\");\n"
     "  show_debug_message(\"packet \" + string(buffer_peek(pb, 0, 1)));\n"
     "  mine = buffer_create(1, 0, 1); buffer_poke(mine, 0, 1, 42);\n"
     "} else {\n"
     // The second packet's buffer takes the first one's id again.
     "  show_debug_message(\"freed \" + string(ds_map_find_value(async_load, \"buffer\") == pb));\n"
     "  phase = 1;\n"
     "}\n",
     "show_debug_message(\"buffer \" + string(buffer_get_size(mine)) + \" \" + string(buffer_peek(mine, 0, 1)));\n",
     {"packet 9", "freed 1", "buffer 1 42"}},
    // A packet's buffer the event's code gives to an HTTP request for its
    // response is in use: it is the game's, and the response arrives in it.
    {"NetworkEventBufferGivenToAResponse", NET_PAIR, ev_networking,
     "if (ds_map_find_value(async_load, \"type\") != 3) exit;\n"
     "got += 1;\n"
     "if (got == 1) {\n"
     "  pb = ds_map_find_value(async_load, \"buffer\");\n"
     "  show_debug_message(\"request \" + string(http_request(\"$URL/page\", \"GET\", ds_map_create(), pb) >= 0));\n"
     "}\n",
     // Its use over, the game deletes it: the next buffer takes its id.
     "buffer_delete(pb);\n"
     "show_debug_message(\"deleted by the game \" + string(buffer_create(1, 0, 1) == pb));\n",
     {"request 1", "response 104 108", "deleted by the game 1"}, ev_http,
     HTTP_FINAL_ONLY
     "show_debug_message(\"response \" + string(buffer_peek(pb, 0, 1)) + \" \" + string(buffer_peek(pb, 3, 1)));\n"
     "phase = 1;\n"},
};

class AsyncHeldE2E : public ::testing::TestWithParam<HeldCase> {
protected:
    // Each test process saves into a save area of its own.
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(m_Dir), nullptr);
        setenv("XDG_DATA_HOME", m_Dir, 1);
    }
    void TearDown() override
    {
        std::string cleanup = std::string("rm -rf ") + m_Dir;
        EXPECT_EQ(std::system(cleanup.c_str()), 0);
    }
    char m_Dir[32] = "/tmp/fwheldXXXXXX";
};

std::string Fill(std::string text, const std::string& url, int port)
{
    for (size_t at = text.find("$URL"); at != std::string::npos; at = text.find("$URL")) text.replace(at, 4, url);
    for (size_t at = text.find("$PORT"); at != std::string::npos; at = text.find("$PORT"))
        text.replace(at, 5, std::to_string(port));
    return text;
}

TEST_P(AsyncHeldE2E, Runs)
{
    const HeldCase& c = GetParam();
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestResponse r;
        r.body = "hello";
        r.headers = {"X-Test: 1"};
        return r;
    });
    const std::string url = server.Url("");
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    e2e::GameBuilder b;
    // The audio engine is on (the play queues' rows); the device plays into
    // nothing on a machine without a sound card.
    setenv("ALSOFT_DRIVERS", "null", 1);
    b.game.options->flags |= kNewAudio;
    int32_t ctl = b.Object("o_ctl");
    b.On(ctl, EVENT_CREATE, 0, "phase = 0; keep = -1; gone = -1;\n" + Fill(c.create, url, port));
    b.On(ctl, EVENT_OTHER, c.subtype, Fill(c.onEvent, url, port));
    if (c.onEvent2) b.On(ctl, EVENT_OTHER, c.subtype2, Fill(c.onEvent2, url, port));
    b.On(ctl, EVENT_STEP, ev_step_normal, std::string("if (phase == 1) {\nphase = 2;\n") + c.check + "game_end();\n}\n");
    int32_t room = b.Room("rm_held", std::nullopt);
    b.Place(room, ctl);
    e2e::RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << "the game did not end by itself\n" << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(e2e::Lines(r.output), c.expected) << r.output << r.log;
}

INSTANTIATE_TEST_SUITE_P(AsyncHeld, AsyncHeldE2E, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HeldCase>& info) { return info.param.name; });

} // namespace
