// A game that is its own server and client: it connects with the handshake,
// sends one framed packet and prints the fields of the Networking events
// that async_load names.
#include "GameBuilder.h"

#include "common/HangLimit.h"
#include "common/TestPaths.h"
#include "net/zzSocket.h"
#include "script/Code_Function.h"

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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
// no frame is held by the flood: each frame handles a bounded share of it
// (counted by the game's events between two steps, whatever the machine's
// speed), the rest waits in the system's buffers.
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
    b.On(obj, EVENT_CREATE, 0, "global.expect = 0; global.bad = 0; global.inframe = 0; steps = 0; most = 0;\n");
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
    // are over; from then on the step counts the events each frame handled.
    // The game ends once the whole flood has come (a packet lost leaves it
    // running until the hang limit).
    b.On(obj, EVENT_STEP, ev_step_normal,
         "steps += 1;\n" +
         std::string(gameIsServer ? "if (steps == 30) server = network_create_server_raw(0, " + p + ", 4);\n"
                                  : "if (steps == 30) { sock = network_create_socket(0);\n"
                                    "  show_debug_message(\"connect \" + string(network_connect_raw(sock, \"127.0.0.1\", " + p + "))); }\n") +
         "most = max(most, global.inframe); global.inframe = 0;\n"
         "if (global.expect >= " + std::to_string(kPackets) + ") {\n"
         "  show_debug_message(\"received \" + string(global.expect) + \" out of order \" + string(global.bad));\n"
         "  show_debug_message(\"most events in a frame \" + string(most));\n"
         "  game_end();\n"
         "}\n");
    int room = b.Room("rm_flood", std::nullopt);
    b.Place(room, obj);

    runner_e2e::Folder folder;
    std::string game = folder.Put("game.win", runner_e2e::BuildGameBytes(b.game));
    runner_e2e::RunningProgram running =
        runner_e2e::StartProgram(fwtest::RunnerExe(), folder.dir, runner_e2e::GameArgs(folder.dir, game));

    // The peer's end of the connection.
    int fd = -1;
    auto deadline = std::chrono::steady_clock::now() + fwtest::kHangLimit;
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
    ASSERT_EQ(lines.size(), 2u) << r.output;
    EXPECT_EQ(lines[0], "received " + std::to_string(kPackets) + " out of order 0") << r.log;
    // One poll of a socket hands over a bounded number of packets: the rest
    // of the flood waits for the frames after it, so no frame does the work
    // of more than that share, however fast the peer sends and however slow
    // the machine runs the game.
    int most = std::atoi(lines[1].c_str() + std::string("most events in a frame ").size());
    EXPECT_GT(most, 0) << r.output;
    EXPECT_LE(most, NET_PACKETS_PER_POLL) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Sockets, NetworkFlood,
                         testing::Values(FloodCase{"TheGamesServer", true}, FloodCase{"TheGamesClient", false}),
                         [](const testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.name); });

// ---- a peer of a running game --------------------------------------------------------

// How long the peer waits for the game or for bytes before the test fails.
constexpr int kPeerWaitMs = fwtest::kHangMs;

// A loopback listener at a port the system chooses; its port.
int LoopbackListener(int& port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// Accepts one connection on the listener, waiting up to kPeerWaitMs.
int AcceptPeer(int listener)
{
    pollfd pl{listener, POLLIN, 0};
    if (poll(&pl, 1, kPeerWaitMs) <= 0) return -1;
    return accept(listener, nullptr, nullptr);
}

// Connects to the game's server at the port, trying again until the game
// has made it (up to kPeerWaitMs).
int ConnectPeer(int port)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Reads exactly `count` bytes (fewer when the game closes or kPeerWaitMs
// passes).
std::string ReadExactly(int fd, size_t count)
{
    std::string out;
    out.reserve(count);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
    std::vector<char> chunk(256 * 1024);
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = recv(fd, chunk.data(), std::min(chunk.size(), count - out.size()), 0);
        if (n <= 0) break;
        out.append(chunk.data(), (size_t)n);
    }
    return out;
}

void SendAll(int fd, const std::string& bytes)
{
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size());
}

// The game's printed lines so far.
std::vector<std::string> OutputSoFar(const runner_e2e::Folder& folder)
{
    return e2e::Lines(runner_e2e::Slurp(folder.dir + "/output.log"));
}

// Waits until the game has printed a line that starts with `prefix` (its
// `nth` such line, counted from 1); that line, or "" after kPeerWaitMs.
std::string WaitForLine(const runner_e2e::Folder& folder, const std::string& prefix, int nth = 1)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
    for (;;) {
        int seen = 0;
        for (const std::string& line : OutputSoFar(folder))
            if (line.compare(0, prefix.size(), prefix) == 0 && ++seen == nth) return line;
        if (std::chrono::steady_clock::now() > deadline) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

uint32_t U32At(const std::string& bytes, size_t at) { return Net_ReadU32(reinterpret_cast<const uint8_t*>(bytes.data() + at)); }

// A framed packet with the given payload, as it travels.
std::string FramedBytes(const std::string& payload)
{
    std::string out(12, '\0');
    Net_WriteU32(reinterpret_cast<uint8_t*>(&out[0]), NET_PACKET_MAGIC);
    Net_WriteU32(reinterpret_cast<uint8_t*>(&out[4]), NET_HEADER_SIZE);
    Net_WriteU32(reinterpret_cast<uint8_t*>(&out[8]), (uint32_t)payload.size());
    return out + payload;
}

std::string U32Bytes(uint32_t v)
{
    std::string out(4, '\0');
    Net_WriteU32(reinterpret_cast<uint8_t*>(&out[0]), v);
    return out;
}

// ---- big frames ----------------------------------------------------------------------

// A game sends framed packets of 8 MB to a peer that reads nothing until the
// game's sends have returned, so the system's buffers are full long before
// a frame has gone out. Each frame the game reports as sent reaches the peer
// whole and in order, and the stream stays in step: a small packet the game
// sends afterwards arrives as the next frame. The game's socket is its own
// client (connected with non-blocking connects, or blocking) or a client its
// raw server accepted. A game that keeps sending to a peer that reads
// nothing is refused (-1) once the bytes waiting to go out reach the bound,
// and every frame before the refusal still arrives whole.
enum class BigFrameSide { NonBlockingClient, BlockingClient, ServerClient };

struct BigFrameCase {
    const char* name;
    BigFrameSide side;
    int sends; // frames sent back to back; the sending stops at the first refusal
};

class NetworkBigFrame : public testing::TestWithParam<BigFrameCase> {};

constexpr int kBigFrame = 8 * 1024 * 1024;

// The payload of frame n: 0x5A bytes, a u32 marker (1000 + i) at every
// 64 KB boundary i, and the frame's number at offset 4.
std::string BigPayload(uint32_t n)
{
    std::string payload((size_t)kBigFrame, '\x5A');
    for (uint32_t i = 0; i < (uint32_t)(kBigFrame / 65536); i++)
        Net_WriteU32(reinterpret_cast<uint8_t*>(&payload[(size_t)i * 65536]), 1000 + i);
    Net_WriteU32(reinterpret_cast<uint8_t*>(&payload[4]), n);
    return payload;
}

TEST_P(NetworkBigFrame, EveryFrameSentArrivesWholeAndTheStreamStaysInStep)
{
    const BigFrameCase c = GetParam();
    const bool gameIsClient = c.side != BigFrameSide::ServerClient;
    int port = -1;
    int listener = -1;
    if (gameIsClient) {
        listener = LoopbackListener(port);
        ASSERT_GE(listener, 0);
    } else {
        port = FreeLoopbackPort();
    }
    ASSERT_GT(port, 0);
    const std::string p = std::to_string(port);
    // The sends: frames numbered from 0, each result printed, the first
    // refusal ends them.
    const std::string sendFrames =
        "var n, r, results; results = \"\";\n"
        "for (n = 0; n < " + std::to_string(c.sends) + "; n += 1) {\n"
        "  buffer_poke(global.big, 4, 5, n);\n"
        "  r = network_send_packet(global.target, global.big, " + std::to_string(kBigFrame) + ");\n"
        "  results += \" \" + string(r);\n"
        "  if (r < 0) break;\n"
        "}\n"
        "show_debug_message(\"sent\" + results);\n";
    e2e::GameBuilder b;
    int obj = b.Object("obj_big");
    std::string create =
        "global.big = buffer_create(" + std::to_string(kBigFrame) + ", 0, 1);\n"
        "buffer_fill(global.big, 0, 1, 90, " + std::to_string(kBigFrame) + ");\n"
        "var i; for (i = 0; i < " + std::to_string(kBigFrame / 65536) + "; i += 1) buffer_poke(global.big, i * 65536, 5, 1000 + i);\n"
        "global.tail = buffer_create(4, 0, 1);\n"
        "buffer_poke(global.tail, 0, 5, 4242);\n"
        "global.target = -1; global.got = 0;\n";
    if (c.side == BigFrameSide::ServerClient) {
        create += "server = network_create_server_raw(0, " + p + ", 2);\n";
    } else {
        if (c.side == BigFrameSide::NonBlockingClient) create += "network_set_config(1, 1);\n";
        create += "sock = network_create_socket(0);\n"
                  "show_debug_message(\"connect \" + string(network_connect_raw(sock, \"127.0.0.1\", " + p + ")));\n";
        if (c.side == BigFrameSide::BlockingClient) create += "global.target = sock;\n" + sendFrames;
    }
    std::string onEvent = "var t; t = ds_map_find_value(async_load, \"type\");\n";
    if (c.side == BigFrameSide::ServerClient)
        onEvent += "if (t == 1) { global.target = ds_map_find_value(async_load, \"socket\");\n" + sendFrames + "}\n";
    if (c.side == BigFrameSide::NonBlockingClient)
        onEvent += "if (t == 4) { show_debug_message(\"connected \" + string(ds_map_find_value(async_load, \"succeeded\")));\n"
                   "  global.target = sock;\n" + sendFrames + "}\n";
    // The peer asks for the small packet once it has read the frames, and
    // ends the game once it has read that.
    onEvent += "if (t == 3) {\n"
               "  global.got += 1;\n"
               "  if (global.got == 1) show_debug_message(\"tail \" + string(network_send_packet(global.target, global.tail, 4)));\n"
               "  else { show_debug_message(\"end\"); game_end(); }\n"
               "}\n";
    b.On(obj, EVENT_CREATE, 0, create);
    b.On(obj, EVENT_OTHER, ev_networking, onEvent);
    int room = b.Room("rm_big", std::nullopt);
    b.Place(room, obj);

    runner_e2e::Folder folder;
    std::string game = folder.Put("game.win", runner_e2e::BuildGameBytes(b.game));
    runner_e2e::RunningProgram running =
        runner_e2e::StartProgram(fwtest::RunnerExe(), folder.dir, runner_e2e::GameArgs(folder.dir, game));

    int fd = gameIsClient ? AcceptPeer(listener) : ConnectPeer(port);
    EXPECT_GE(fd, 0);
    // Nothing is read until every send has returned: the system's buffers
    // are full, and what does not fit waits in the game.
    std::string sent = WaitForLine(folder, "sent");
    if (sent.empty()) {
        if (fd >= 0) close(fd);
        if (listener >= 0) close(listener);
        e2e::RunOutcome r = runner_e2e::FinishProgram(running);
        FAIL() << "the game's sends did not return\n" << r.output << r.log;
    }
    std::vector<int> results;
    for (size_t at = sent.find(' '); at != std::string::npos; at = sent.find(' ', at + 1))
        results.push_back(std::atoi(sent.c_str() + at + 1));
    int accepted = 0;
    while (accepted < (int)results.size() && results[(size_t)accepted] == kBigFrame + 12) accepted++;
    if (c.sends == 1) {
        EXPECT_EQ(results, std::vector<int>{kBigFrame + 12}) << sent;
    } else {
        // The peer reads nothing: the bound refuses a send before the
        // sends run out, and every send before it was taken whole.
        ASSERT_GE(accepted, 1) << sent;
        ASSERT_EQ(results.size(), (size_t)accepted + 1) << sent;
        EXPECT_EQ(results.back(), -1) << sent;
    }
    for (int n = 0; fd >= 0 && n < accepted; n++) {
        SCOPED_TRACE("frame " + std::to_string(n));
        std::string header = ReadExactly(fd, 12);
        ASSERT_EQ(header.size(), 12u);
        EXPECT_EQ(U32At(header, 0), NET_PACKET_MAGIC);
        EXPECT_EQ(U32At(header, 4), NET_HEADER_SIZE);
        ASSERT_EQ(U32At(header, 8), (uint32_t)kBigFrame);
        std::string payload = ReadExactly(fd, (size_t)kBigFrame);
        ASSERT_EQ(payload.size(), (size_t)kBigFrame);
        EXPECT_TRUE(payload == BigPayload((uint32_t)n)) << "the payload differs";
    }
    if (fd >= 0) {
        SendAll(fd, "more");
        EXPECT_TRUE(ReadExactly(fd, 16) == FramedBytes(U32Bytes(4242))) << "the small packet after the frames differs";
        SendAll(fd, "end!");
    }
    e2e::RunOutcome r = runner_e2e::FinishProgram(running);
    if (fd >= 0) close(fd);
    if (listener >= 0) close(listener);
    ASSERT_TRUE(r.finished) << r.output << r.err;
    std::vector<std::string> lines = e2e::Lines(r.output);
    std::vector<std::string> expected;
    if (gameIsClient) expected.push_back("connect 0");
    if (c.side == BigFrameSide::NonBlockingClient) expected.push_back("connected 1");
    expected.push_back(sent);
    expected.push_back("tail 16");
    expected.push_back("end");
    EXPECT_EQ(lines, expected) << r.log;
}

INSTANTIATE_TEST_SUITE_P(
    Sockets, NetworkBigFrame,
    testing::Values(BigFrameCase{"NonBlockingClient", BigFrameSide::NonBlockingClient, 1},
                    BigFrameCase{"BlockingClient", BigFrameSide::BlockingClient, 1},
                    BigFrameCase{"ServersClient", BigFrameSide::ServerClient, 1},
                    BigFrameCase{"NonBlockingClientToAPeerThatDoesNotRead", BigFrameSide::NonBlockingClient, 12},
                    BigFrameCase{"ServersClientToAPeerThatDoesNotRead", BigFrameSide::ServerClient, 12}),
    [](const testing::TestParamInfo<BigFrameCase>& info) { return std::string(info.param.name); });

// ---- short messages ------------------------------------------------------------------

// A peer sends one short message and closes (or waits for the game's echo,
// then closes): each message arrives as one data event with exactly its
// bytes, also a message that begins like a packet header and stops short of
// one, beside a message that cannot begin a header and a whole framed
// packet. The game's socket is a client of its raw server, or its own
// client socket; it echoes every payload back.
struct ShortMessage {
    const char* name;
    std::string bytes;   // what the peer sends
    std::string payload; // what the data event holds
    bool peerWaits;      // the peer reads the echo before it closes
};

std::vector<ShortMessage> ShortMessages()
{
    const std::string magic("\xDE\xC0\xAD\xDE", 4);
    return {
        {"no header start", "hello", "hello", false},
        {"a whole framed packet", FramedBytes("abc"), "abc", false},
        {"the magic's first byte", std::string("\xDE", 1), std::string("\xDE", 1), false},
        {"the magic alone", magic, magic, false},
        {"the magic and the header size", magic + U32Bytes(12), magic + U32Bytes(12), false},
        {"a debugger header's first word", std::string("\xDE\xC0\x11\xBE", 4), std::string("\xDE\xC0\x11\xBE", 4), false},
        {"the magic alone, the peer waiting for the echo", magic, magic, true},
        {"no header start, the peer waiting for the echo", "hi", "hi", true},
    };
}

// "data <size> <byte>,<byte>,..." as the game prints a data event.
std::string DataLine(const std::string& payload)
{
    std::string line = "data " + std::to_string(payload.size()) + " ";
    for (size_t i = 0; i < payload.size(); i++) {
        if (i > 0) line += ',';
        line += std::to_string((uint8_t)payload[i]);
    }
    return line;
}

class NetworkShortMessage : public testing::TestWithParam<bool> {};

TEST_P(NetworkShortMessage, ArrivesAsOneDataEventWhetherItBeginsLikeAHeaderOrNot)
{
    const bool gameIsServer = GetParam();
    const std::vector<ShortMessage> messages = ShortMessages();
    const std::string count = std::to_string(messages.size());
    int port = -1;
    int listener = -1;
    if (gameIsServer) {
        port = FreeLoopbackPort();
    } else {
        listener = LoopbackListener(port);
        ASSERT_GE(listener, 0);
    }
    ASSERT_GT(port, 0);
    const std::string p = std::to_string(port);
    e2e::GameBuilder b;
    int obj = b.Object("obj_short");
    // The client connects again for each message once the last one came.
    const std::string connect = "sock = network_create_socket(0);\n"
                                "show_debug_message(\"connect \" + string(network_connect_raw(sock, \"127.0.0.1\", " + p + ")));\n";
    b.On(obj, EVENT_CREATE, 0,
         "got = 0; gone = 0;\n" + std::string(gameIsServer ? "server = network_create_server_raw(0, " + p + ", 2);\n" : connect));
    b.On(obj, EVENT_OTHER, ev_networking,
         "var t, buf, size, i, text; t = ds_map_find_value(async_load, \"type\");\n"
         "if (t == 1) show_debug_message(\"connect\");\n"
         "if (t == 2) { show_debug_message(\"disconnect\"); gone += 1; if (gone == " + count + ") game_end(); }\n"
         "if (t == 3) {\n"
         "  buf = ds_map_find_value(async_load, \"buffer\");\n"
         "  size = ds_map_find_value(async_load, \"size\");\n"
         "  text = \"data \" + string(size) + \" \";\n"
         "  for (i = 0; i < size; i += 1) { if (i > 0) text += \",\"; text += string(buffer_peek(buf, i, 1)); }\n"
         "  show_debug_message(text);\n"
         "  network_send_raw(ds_map_find_value(async_load, \"id\"), buf, size);\n"
         "  got += 1;\n" +
         std::string(gameIsServer ? "" : "  network_destroy(sock);\n  if (got == " + count + ") game_end(); else {\n" + connect + "  }\n") +
         "}\n");
    int room = b.Room("rm_short", std::nullopt);
    b.Place(room, obj);

    runner_e2e::Folder folder;
    std::string game = folder.Put("game.win", runner_e2e::BuildGameBytes(b.game));
    runner_e2e::RunningProgram running =
        runner_e2e::StartProgram(fwtest::RunnerExe(), folder.dir, runner_e2e::GameArgs(folder.dir, game));

    std::vector<std::string> expected;
    for (size_t m = 0; m < messages.size(); m++) {
        const ShortMessage& message = messages[m];
        SCOPED_TRACE(message.name);
        int fd = gameIsServer ? ConnectPeer(port) : AcceptPeer(listener);
        if (fd < 0) {
            ADD_FAILURE() << "no connection for the message";
            break;
        }
        SendAll(fd, message.bytes);
        if (message.peerWaits) {
            EXPECT_TRUE(ReadExactly(fd, message.payload.size()) == message.payload) << "no echo";
        }
        close(fd);
        expected.push_back(gameIsServer ? "connect" : "connect 0");
        expected.push_back(DataLine(message.payload));
        // The server's events of this connection have all come before the
        // next one starts.
        if (gameIsServer) {
            expected.push_back("disconnect");
            if (WaitForLine(folder, "disconnect", (int)m + 1).empty()) {
                ADD_FAILURE() << "no disconnect event";
                break;
            }
        }
    }
    if (listener >= 0) close(listener);
    e2e::RunOutcome r = runner_e2e::FinishProgram(running);
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(e2e::Lines(r.output), expected) << r.log;
}

INSTANTIATE_TEST_SUITE_P(Sockets, NetworkShortMessage, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return std::string(info.param ? "ToARawServer" : "ToAClientSocket"); });

} // namespace
