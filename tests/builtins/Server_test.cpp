// The socket server and the connect handshake, with the runner's own client
// sockets and with plain POSIX peers that answer right, wrongly or never.
#include "NetTestSupport.h"

namespace {

using NetServerTest = NetTest;

// Builds the 16-byte answer a client sends after the connect string: two check words, a size word,
// then a zero word. The defaults give the right answer, and the table changes one word at a time.
std::string Answer(uint32_t a = NET_ANSWER_A, uint32_t b = NET_ANSWER_B, uint32_t size = 16)
{
    std::string out(16, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
    Net_WriteU32(p, a);
    Net_WriteU32(p + 4, b);
    Net_WriteU32(p + 8, size);
    Net_WriteU32(p + 12, 0);
    return out;
}

// The string is built from a pointer and a size, so every byte of the connect string is kept,
// including any zero bytes.
const std::string kConnectString(NET_CONNECT_STRING, NET_CONNECT_STRING_SIZE);

TEST_F(NetServerTest, HandshakeConnectsAndPacketsFlowBothWays)
{
    int server = NewServer();
    int client = ConnectedClient(server);
    EXPECT_NE(m_Log.text.find("Socket Connected.\n"), std::string::npos);
    // A connect event carries the server slot as id and the new server-side slot as socket, which
    // differs from the runner's client slot.
    ASSERT_EQ(CountOf(NET_EVENT_CONNECT), 1u);
    const NetEvent connect = events[0];
    EXPECT_EQ(connect.id, server);
    EXPECT_NE(connect.socket, client);
    EXPECT_EQ(connect.port, ServerPort(server)); // the server's port, not the client's
    EXPECT_EQ(connect.ip, "127.0.0.1");
    int serverSide = connect.socket;

    int b = BufferOf("to the server");
    // The 13 payload bytes go out as 25, because each packet gets a 12-byte header.
    EXPECT_EQ(Real("network_send_packet", {R(client), R(b), R(13)}), 25);
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() == 1; }));
    EXPECT_EQ(DataEvents()[0].id, serverSide);
    EXPECT_EQ(DataEvents()[0].bytes, "to the server");
    // Data on the server side still reports the server's port.
    EXPECT_EQ(DataEvents()[0].port, ServerPort(server));

    int back = BufferOf("to the client");
    EXPECT_EQ(Real("network_send_packet", {R(serverSide), R(back), R(13)}), 25);
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() == 2; }));
    EXPECT_EQ(DataEvents()[1].id, client);
    EXPECT_EQ(DataEvents()[1].bytes, "to the client");
}

TEST_F(NetServerTest, DisconnectPostsEventAndFreesTheSlot)
{
    int server = NewServer();
    int client = ConnectedClient(server);
    ASSERT_EQ(CountOf(NET_EVENT_CONNECT), 1u);
    int serverSide = events[0].socket;
    Real("network_destroy", {R(client)});
    ASSERT_TRUE(PumpUntil([&] { return CountOf(NET_EVENT_DISCONNECT) == 1; }));
    const NetEvent& gone = events.back();
    EXPECT_EQ(gone.id, server);
    EXPECT_EQ(gone.socket, serverSide);
    EXPECT_EQ(gone.port, ServerPort(server));
    EXPECT_EQ(gone.ip, "127.0.0.1");
    // The server-side slot is freed, and the server's count of connected clients is back to 0.
    EXPECT_FALSE(g_NetSlots[serverSide].used);
    EXPECT_EQ(g_NetSlots[server].server->m_Connected, 0);
}

TEST_F(NetServerTest, MaximumOfOneRefusesTheSecondUntilTheFirstLeaves)
{
    // The argument 1 is the server's limit on clients.
    int server = NewServer(1);
    int first = ConnectedClient(server);
    Peer second;
    ASSERT_TRUE(second.Connect(ServerPort(server)));
    // The kernel accepts the second connection, but the runner sends "FW:BYE" and closes it
    // instead of starting the handshake.
    EXPECT_EQ(PumpReceive(second, 6), "FW:BYE");
    EXPECT_TRUE(second.SeesClose());
    EXPECT_NE(m_Log.text.find("Client Refused: 127.0.0.1\n"), std::string::npos);
    EXPECT_EQ(CountOf(NET_EVENT_CONNECT), 1u);
    // The first is still connected: its packets arrive.
    int b = BufferOf("still here");
    Real("network_send_packet", {R(first), R(b), R(10)});
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() == 1; }));

    Real("network_destroy", {R(first)});
    ASSERT_TRUE(PumpUntil([&] { return CountOf(NET_EVENT_DISCONNECT) == 1; }));
    // Once the first client has left, a new one connects in its place, which makes two connect
    // events in all.
    ConnectedClient(server);
    EXPECT_EQ(CountOf(NET_EVENT_CONNECT), 2u);
}

TEST_F(NetServerTest, ClientAnswersTable)
{
    struct Case {
        const char* name;
        std::string answer; // empty: never answers
        bool connected;
    };
    // Each case uses a new server and a plain peer that reads the 18-byte connect string and then
    // sends the answer, or nothing. A wrong word, a wrong size or the two-byte answer must each
    // log the failed login and close the peer. A peer that never answers gets neither a log line
    // nor a connect.
    const Case cases[] = {
        {"right answer", Answer(), true},
        {"wrong first word", Answer(NET_ANSWER_A ^ 1), false},
        {"wrong size word", Answer(NET_ANSWER_A, NET_ANSWER_B, 15), false},
        {"too short to hold the words", std::string("FW"), false},
        {"never answers", std::string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        m_Log.text.clear();
        int server = NewServer();
        Peer peer;
        ASSERT_TRUE(peer.Connect(ServerPort(server)));
        ASSERT_EQ(PumpReceive(peer, 18), kConnectString);
        if (!c.answer.empty()) peer.Send(c.answer);
        if (c.connected) {
            // A right answer is met with a 12-byte reply before the connect event.
            ASSERT_EQ(PumpReceive(peer, 12).size(), 12u);
            EXPECT_TRUE(PumpUntil([&] { return CountOf(NET_EVENT_CONNECT) == 1; }));
        } else {
            if (!c.answer.empty()) {
                EXPECT_TRUE(PumpUntil([&] { return m_Log.text.find("ERROR: login failed\n") != std::string::npos; }));
            }
            // The extra pumps show that no late connect follows for the refused or silent peers.
            Pump(10);
            EXPECT_EQ(CountOf(NET_EVENT_CONNECT), 0u);
        }
        bool loginFailed = m_Log.text.find("ERROR: login failed\n") != std::string::npos;
        EXPECT_EQ(loginFailed, !c.connected && !c.answer.empty());
        if (loginFailed) {
            EXPECT_TRUE(peer.SeesClose());
        }
        // Leaving: only a connected client's departure is an event.
        close(peer.fd);
        // The peer leaves from its side. Only a client that reached the connect event produces a
        // disconnect event, and the server's count ends at 0 either way.
        peer.fd = -1;
        if (c.connected) { EXPECT_TRUE(PumpUntil([&] { return CountOf(NET_EVENT_DISCONNECT) == 1; })); }
        Pump(10);
        EXPECT_EQ(CountOf(NET_EVENT_DISCONNECT), c.connected ? 1u : 0u);
        EXPECT_EQ(g_NetSlots[server].server->m_Connected, 0);
        // Destroying the server leaves no state behind for the next case.
        Real("network_destroy", {R(server)});
    }
}

TEST_F(NetServerTest, RawServerConnectsAtAcceptAndPassesEveryByte)
{
    // The second argument makes a raw server. It posts the connect at accept, sends no connect
    // string and passes every byte through unframed.
    int server = NewServer(4, true);
    Peer peer;
    ASSERT_TRUE(peer.Connect(ServerPort(server)));
    ASSERT_TRUE(PumpUntil([&] { return CountOf(NET_EVENT_CONNECT) == 1; }));
    EXPECT_EQ(peer.Receive(1, 50), ""); // no connect string
    peer.Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() == 1; }));
    EXPECT_EQ(DataEvents()[0].bytes, "GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(DataEvents()[0].id, events[0].socket);
}

TEST_F(NetServerTest, UdpServerEventsCarryTheServerSlotAndTheSender)
{
    // The third argument makes a UDP server, which reports each datagram under the server slot
    // with the sender's address and port.
    int server = NewServer(4, false, 1);
    Peer peer(SOCK_DGRAM);
    int peerPort = peer.BindAny();
    peer.SendTo(ServerPort(server), Framed("ping"));
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() == 1; }));
    const NetEvent e = DataEvents()[0];
    EXPECT_EQ(e.id, server);
    EXPECT_EQ(e.bytes, "ping");
    EXPECT_EQ(e.ip, "127.0.0.1");
    EXPECT_EQ(e.port, peerPort);
    // The server answers through its own socket.
    int b = BufferOf("pong");
    // The four bytes go out framed as 16, of which 12 are header.
    EXPECT_EQ(Real("network_send_udp", {R(server), S("127.0.0.1"), R(peerPort), R(b), R(4)}), 16);
    EXPECT_EQ(peer.Receive(16), Framed("pong"));
}

TEST_F(NetServerTest, DestroyedServerLeavesItsClientsOpenAsPlainSockets)
{
    int server = NewServer();
    int client = ConnectedClient(server);
    int serverSide = events[0].socket;
    Real("network_destroy", {R(server)});
    // The accepted slot outlives its server with the serverClient mark cleared, and it keeps
    // exchanging data.
    ASSERT_TRUE(g_NetSlots[serverSide].used);
    EXPECT_FALSE(g_NetSlots[serverSide].serverClient);
    int b = BufferOf("after");
    Real("network_send_packet", {R(client), R(b), R(5)});
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() == 1; }));
    EXPECT_EQ(DataEvents()[0].id, serverSide);
    EXPECT_EQ(DataEvents()[0].bytes, "after");
}

TEST_F(NetServerTest, NonBlockingHandshakeReportsItsResult)
{
    // Option 1 set to 1 makes network_connect return 0 at once, and the outcome arrives later as a
    // connect-result event.
    Real("network_set_config", {R(1), R(1)});
    int server = NewServer();
    int client = (int)Real("network_create_socket", {R(0)});
    EXPECT_EQ(Real("network_connect", {R(client), S("127.0.0.1"), R(ServerPort(server))}), 0);
    ASSERT_TRUE(PumpUntil([&] { return CountOf(NET_EVENT_CONNECT_RESULT) == 1; }));
    const NetEvent* result = nullptr;
    for (const NetEvent& e : events)
        if (e.type == NET_EVENT_CONNECT_RESULT) result = &e;
    EXPECT_EQ(result->socket, client);
    EXPECT_EQ(result->succeeded, 1);
    EXPECT_EQ(result->port, ServerPort(server));

    // A refused non-blocking connect is reported at once, not after the time-out.
    events.clear();
    Peer probe;
    // A port that is bound but not listening refuses the connect. The failure must arrive as soon
    // as the refusal does, without the clock being moved.
    int closedPort = probe.BindAny();
    int other = (int)Real("network_create_socket", {R(0)});
    Real("network_connect_raw", {R(other), S("127.0.0.1"), R(closedPort)});
    ASSERT_TRUE(PumpUntil([&] { return CountOf(NET_EVENT_CONNECT_RESULT) == 1; }));
    EXPECT_EQ(events.back().succeeded, 0);
}

TEST_F(NetServerTest, NonBlockingHandshakeToleratesDataRightBehindTheReply)
{
    Real("network_set_config", {R(1), R(1)});
    Peer listener;
    // A plain listener plays the server, so the test controls every byte of the handshake.
    int port = listener.Listen();
    int client = (int)Real("network_create_socket", {R(0)});
    EXPECT_EQ(Real("network_connect", {R(client), S("127.0.0.1"), R(port)}), 0);
    // Pumping lets the runner's connect reach the listener before the test accepts it.
    Pump(3);
    Peer server;
    // The Peer's own descriptor is closed and replaced by the accepted one.
    close(server.fd);
    server.fd = listener.AcceptFd();
    server.Send(kConnectString);
    // The runner sends the default right answer.
    ASSERT_EQ(PumpReceive(server, 16), Answer());
    std::string reply(12, '\0');
    Net_WriteU32(reinterpret_cast<uint8_t*>(reply.data()), NET_REPLY_C);
    Net_WriteU32(reinterpret_cast<uint8_t*>(reply.data()) + 4, NET_REPLY_D);
    Net_WriteU32(reinterpret_cast<uint8_t*>(reply.data()) + 8, 12);
    // The 12-byte reply and a framed packet go out in one send, so the runner must keep the bytes
    // after the reply as the first packet.
    server.Send(reply + Framed("first packet"));
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() == 1; }));
    EXPECT_EQ(CountOf(NET_EVENT_CONNECT_RESULT), 1u);
    EXPECT_EQ(events[0].succeeded, 1);
    EXPECT_EQ(DataEvents()[0].bytes, "first packet");
}

TEST_F(NetServerTest, NonBlockingHandshakeTimesOutAgainstASilentServer)
{
    g_NetClock_TestSeam = TestClock;
    Real("network_set_config", {R(1), R(1)});
    // Option 0 set to 100 bounds the handshake wait, and the 150 ms added below is past it.
    Real("network_set_config", {R(0), R(100)});
    Peer listener;
    int port = listener.Listen();
    int client = (int)Real("network_create_socket", {R(0)});
    Real("network_connect", {R(client), S("127.0.0.1"), R(port)});
    // Connected, the handshake starts its clock; only then does time pass.
    ASSERT_TRUE(PumpUntil([&] { return m_Log.text.find("handshake wait1") != std::string::npos; })) << m_Log.text;
    // The log line shows the handshake clock has started. Time moved before that point would not
    // count against the wait.
    g_TestNow += 150 * 1000;
    ASSERT_TRUE(PumpUntil([&] { return CountOf(NET_EVENT_CONNECT_RESULT) >= 1; }));
    ASSERT_EQ(CountOf(NET_EVENT_CONNECT_RESULT), 1u);
    EXPECT_EQ(events[0].succeeded, 0);
    EXPECT_NE(m_Log.text.find("handshake wait1 time_expired"), std::string::npos);
}

TEST_F(NetServerTest, DestroyingTheSocketInsideItsDataEventIsSafe)
{
    int server = NewServer();
    int client = ConnectedClient(server);
    int serverSide = events[0].socket;
    // Two packets arrive in one read; the first event closes the socket.
    g_TestNetOnEvent = [&](const NetEvent& e) {
        // The hook runs for each event, and the first data event destroys the server-side slot.
        if (e.type == NET_EVENT_DATA) Net_DestroySlot(e.id);
    };
    int b = BufferOf("xy");
    Real("network_send_packet", {R(client), R(b), R(2)});
    Real("network_send_packet", {R(client), R(b), R(2)});
    // Both are waiting before the runner reads.
    ASSERT_TRUE(WaitFor([&] { return Pending(g_NetSlots[serverSide].socket->m_Descriptor) >= 2 * 14; }));
    Pump(10);
    EXPECT_EQ(DataEvents().size(), 1u);
    EXPECT_FALSE(g_NetSlots[serverSide].used);
    EXPECT_EQ(g_NetSlots[server].server->m_Connected, 0);
}

TEST_F(NetServerTest, DestroyingTheServerInsideItsConnectEventIsSafe)
{
    int server = NewServer(4, true);
    g_TestNetOnEvent = [&](const NetEvent& e) {
        // The connect event of this raw server destroys the server itself.
        if (e.type == NET_EVENT_CONNECT) Net_DestroySlot(e.id);
    };
    Peer a, b;
    ASSERT_TRUE(a.Connect(ServerPort(server)));
    ASSERT_TRUE(b.Connect(ServerPort(server)));
    // Both wait to be accepted before the runner accepts the first.
    ASSERT_TRUE(WaitFor([&] { return AcceptQueue(g_NetSlots[server].server->m_pSocket->m_Descriptor) == 2; }));
    Pump(10);
    EXPECT_EQ(CountOf(NET_EVENT_CONNECT), 1u);
    EXPECT_FALSE(g_NetSlots[server].used);
}

} // namespace
