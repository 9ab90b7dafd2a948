// A game that is its own server and client: it connects with the handshake,
// sends one framed packet and prints the fields of the Networking events
// that async_load names.
#include "GameBuilder.h"

#include "common/TestPaths.h"
#include "net/zzSocket.h"
#include "script/Code_Function.h"

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// A loopback port that is free now: bound with port 0, read back, released.
int FreeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof(a);
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Runs a game whose one instance makes a server at a free loopback port and
// connects a client to it with the handshake ("connect <result>"), then runs
// `afterConnect`; its Networking event runs `onEvent`. A second room prints
// async_load outside any event and "done". The port is $PORT in the texts.
std::vector<std::string> RunNetGame(const std::string& afterConnect, const std::string& onEvent)
{
    int port = FreeLoopbackPort();
    EXPECT_GT(port, 0);
    auto withPort = [&](std::string text) {
        for (size_t at = text.find("$PORT"); at != std::string::npos; at = text.find("$PORT")) text.replace(at, 5, std::to_string(port));
        return text;
    };
    e2e::GameBuilder b;
    int obj = b.Object("obj_net");
    b.On(obj, EVENT_CREATE, 0,
         withPort("server = network_create_server(0, $PORT, 2);\n"
                  "client = network_create_socket(0);\n"
                  "show_debug_message(\"connect \" + string(network_connect(client, \"127.0.0.1\", $PORT)));\n" +
                  afterConnect));
    b.On(obj, EVENT_OTHER, ev_networking, withPort(onEvent));
    int room = b.Room("rm_net", std::nullopt);
    b.Place(room, obj);
    b.Room("rm_end", std::string("show_debug_message(\"async_load \" + string(async_load)); show_debug_message(\"done\");"));
    e2e::RunOutcome r = b.Run();
    EXPECT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    return e2e::Lines(r.output);
}

TEST(NetworkingEndToEnd, ConnectEventShowsItsFieldsThroughAsyncLoad)
{
    // The connect event fires while network_connect waits for its answer.
    std::vector<std::string> lines = RunNetGame(
        "room_goto_next();\n",
        "show_debug_message(\"event \" + string(ds_map_find_value(async_load, \"type\")) + \" \""
        " + string(ds_map_find_value(async_load, \"id\") == server) + \" \""
        " + ds_map_find_value(async_load, \"ip\") + \" \""
        " + string(ds_map_find_value(async_load, \"port\") == $PORT));\n");
    const std::vector<std::string> expected = {"event 1 1 127.0.0.1 1", "connect 0", "async_load -1", "done"};
    EXPECT_EQ(lines, expected);
}

TEST(NetworkingEndToEnd, ServerAndClientInOneGameExchangeAPacket)
{
    std::vector<std::string> lines = RunNetGame(
        "buf = buffer_create(16, 1, 1);\n"
        "buffer_write(buf, 11, \"hello\");\n"
        "network_send_packet(client, buf, buffer_tell(buf));\n"
        "buffer_delete(buf);\n",
        "t = ds_map_find_value(async_load, \"type\");\n"
        "if (t == 3) {\n"
        "  data = ds_map_find_value(async_load, \"buffer\");\n"
        "  show_debug_message(\"event 3 \" + string(ds_map_find_value(async_load, \"size\")) + \" \" + buffer_read(data, 11));\n"
        "  room_goto_next();\n"
        "}\n");
    const std::vector<std::string> expected = {"connect 0", "event 3 6 hello", "async_load -1", "done"};
    EXPECT_EQ(lines, expected);
}

// A peer that floods one TCP socket of the game with small framed packets,
// back to back: the game's server socket (the peer is a client) or the
// game's own client socket (the peer is the server). Every packet reaches
// the game's Networking event, in order, over the frames that follow, and
// no frame is held much longer than the event's own work for a bounded
// share of the flood: the rest waits in the system's buffers.
struct FloodCase {
    const char* name;
    bool gameIsServer;
};

class NetworkFlood : public testing::TestWithParam<FloodCase> {};

TEST_P(NetworkFlood, EveryPacketArrivesInOrderAndNoFrameIsHeld)
{
    const bool gameIsServer = GetParam().gameIsServer;
    constexpr int kPackets = 30000;
    int listener = -1;
    int port = -1;
    if (gameIsServer) {
        port = FreeLoopbackPort();
    } else {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t l = sizeof a;
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &l), 0);
        port = ntohs(a.sin_port);
    }
    ASSERT_GT(port, 0);
    const std::string p = std::to_string(port);
    e2e::GameBuilder b;
    int obj = b.Object("obj_flood");
    b.On(obj, EVENT_CREATE, 0, "global.expect = 0; global.bad = 0; global.inframe = 0; steps = 0; last = 0; longest = 0; most = 0;\n");
    // Each event checks its sequence numbers and does some work of its own,
    // as a game's handler would.
    b.On(obj, EVENT_OTHER, ev_networking,
         "if (ds_map_find_value(async_load, \"type\") == 3) {\n"
         "  var buf, n, i, v, w;\n"
         "  buf = ds_map_find_value(async_load, \"buffer\");\n"
         "  n = ds_map_find_value(async_load, \"size\") div 4;\n"
         "  for (i = 0; i < n; i += 1) { v = buffer_read(buf, 5); if (v != global.expect) global.bad += 1; global.expect += 1; }\n"
         "  global.inframe += 1;\n"
         "  w = 0; repeat (300) { w += sqrt(global.expect + w); }\n"
         "}\n");
    // The socket is made once the first frames (which set up the drawing)
    // are over; from then on the step measures the time between frames and
    // counts the events each frame handled.
    b.On(obj, EVENT_STEP, ev_step_normal,
         "steps += 1;\n" +
         std::string(gameIsServer ? "if (steps == 30) server = network_create_server_raw(0, " + p + ", 4);\n"
                                  : "if (steps == 30) { sock = network_create_socket(0);\n"
                                    "  show_debug_message(\"connect \" + string(network_connect_raw(sock, \"127.0.0.1\", " + p + "))); }\n") +
         "var t; t = get_timer();\n"
         "if (global.expect > 0 && last > 0) longest = max(longest, t - last);\n"
         "last = t;\n"
         "most = max(most, global.inframe); global.inframe = 0;\n"
         "if (global.expect >= " + std::to_string(kPackets) + " || current_time > 60000) {\n"
         "  show_debug_message(\"received \" + string(global.expect) + \" out of order \" + string(global.bad));\n"
         "  show_debug_message(\"most events in a frame \" + string(most));\n"
         "  show_debug_message(\"longest frame ms \" + string(longest div 1000));\n"
         "  game_end();\n"
         "}\n");
    int room = b.Room("rm_flood", std::nullopt);
    b.Place(room, obj);

    runner_e2e::Folder folder;
    std::string game = folder.Put("game.win", runner_e2e::BuildGameBytes(b.game));
    runner_e2e::RunningProgram running =
        runner_e2e::StartProgram(fwtest::RunnerExe(), folder.dir, runner_e2e::GameArgs(folder.dir, game), 90);

    // The peer's end of the connection.
    int fd = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
        if (gameIsServer) {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons((uint16_t)port);
            if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                close(fd);
                fd = -1;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else {
            pollfd pl{listener, POLLIN, 0};
            if (poll(&pl, 1, 100) > 0) fd = accept(listener, nullptr, nullptr);
        }
    }
    ASSERT_GE(fd, 0);
    // The whole flood at once: framed packets of one u32 each.
    std::string flood((size_t)kPackets * 16, '\0');
    for (uint32_t i = 0; i < (uint32_t)kPackets; i++) {
        uint8_t* at = reinterpret_cast<uint8_t*>(&flood[(size_t)i * 16]);
        Net_WriteU32(at, NET_PACKET_MAGIC);
        Net_WriteU32(at + 4, NET_HEADER_SIZE);
        Net_WriteU32(at + 8, 4);
        Net_WriteU32(at + 12, i);
    }
    for (size_t done = 0; done < flood.size();) {
        ssize_t n = send(fd, flood.data() + done, flood.size() - done, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        done += (size_t)n;
    }

    e2e::RunOutcome r = runner_e2e::FinishProgram(running);
    close(fd);
    if (listener >= 0) close(listener);
    ASSERT_TRUE(r.finished) << r.output << r.err;
    std::vector<std::string> lines = e2e::Lines(r.output);
    if (!gameIsServer) {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "connect 0");
        lines.erase(lines.begin());
    }
    ASSERT_EQ(lines.size(), 3u) << r.output;
    EXPECT_EQ(lines[0], "received " + std::to_string(kPackets) + " out of order 0") << r.log;
    // One poll of a socket hands over a bounded number of packets: the rest
    // of the flood waits for the frames after it.
    int most = std::atoi(lines[1].c_str() + std::string("most events in a frame ").size());
    EXPECT_GT(most, 0) << r.output;
    EXPECT_LE(most, NET_PACKETS_PER_POLL) << r.output;
    // Without the flood a frame takes 1/60 s; the flood adds its bounded
    // share of event work (some milliseconds). A second is far beyond that
    // even on a loaded machine, and below what the whole flood's events take
    // when one frame handles them all.
    int longest = std::atoi(lines[2].c_str() + std::string("longest frame ms ").size());
    EXPECT_LT(longest, 1000) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Sockets, NetworkFlood,
                         testing::Values(FloodCase{"TheGamesServer", true}, FloodCase{"TheGamesClient", false}),
                         [](const testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.name); });

} // namespace
