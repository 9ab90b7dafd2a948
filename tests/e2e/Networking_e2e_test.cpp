// A game that is its own server and client: it connects with the handshake,
// sends one framed packet and prints the fields of the Networking events
// that async_load names.
#include "GameBuilder.h"

#include "script/Code_Function.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    b.On(obj, e2e::EV_CREATE, 0,
         withPort("server = network_create_server(0, $PORT, 2);\n"
                  "client = network_create_socket(0);\n"
                  "show_debug_message(\"connect \" + string(network_connect(client, \"127.0.0.1\", $PORT)));\n" +
                  afterConnect));
    b.On(obj, e2e::EV_OTHER, 68, withPort(onEvent));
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

} // namespace
