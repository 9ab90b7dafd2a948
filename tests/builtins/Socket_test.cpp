// The socket's traffic rules against a plain POSIX peer on the loopback:
// header decisions, TCP reassembly across reads, raw data, datagrams,
// delivery, the hex trace and name resolution.
#include "NetTestSupport.h"

namespace {

TEST(NetHeader, SizeDecisionTable)
{
    struct Case {
        const char* name;
        std::string header;
        int32_t expected;
    };
    // Framed(payload, magic, sizeWord, sizeField) builds the header. With the packet magic, the
    // answer is 12 plus the size field: "hello" gives 12 + 5 = 17. With the debugger magic, the
    // size field is the whole length, so 60 stays 60, and 8, below its 44-byte header, is
    // rejected. Anything past NET_MAX_PACKET_SIZE, or a size word other than 12, gives -1.
    const Case cases[] = {
        {"framed payload", Framed("hello"), 17},
        {"framed empty payload", Framed(""), 12},
        {"framed at the cap", Framed("", NET_PACKET_MAGIC, 12, NET_MAX_PACKET_SIZE - 12), NET_MAX_PACKET_SIZE},
        {"framed past the cap", Framed("", NET_PACKET_MAGIC, 12, NET_MAX_PACKET_SIZE - 11), -1},
        {"framed size word wraps", Framed("", NET_PACKET_MAGIC, 12, 0xFFFFFFFFu), -1},
        {"debugger packet", Framed("", NET_DEBUG_MAGIC, 44, 60), 60},
        {"debugger size below its header", Framed("", NET_DEBUG_MAGIC, 44, 8), -1},
        {"magic with the wrong size word", Framed("", NET_PACKET_MAGIC, 13, 4), -1},
        {"plain text", std::string("GET / HTTP/1"), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Net_PacketSizeFromHeader(reinterpret_cast<const uint8_t*>(c.header.data())), c.expected) << c.name;
}

// Each line holds 16 bytes, led by an 8-digit hex offset: the 24 bytes here fill one line at
// 00000000, and the last 8 start a line at 00000010. The right column shows some bytes as
// themselves and others as a dot; here 0x01 and '-' (2d) both become dots.
TEST(NetHexDump, LinesOfSixteenWithPrintableColumn)
{
    TCaptureConsole log;
    std::string bytes = "AB\x01z9-";
    bytes += std::string("0123456789abcdefXY");
    Net_HexDump(&log, reinterpret_cast<const uint8_t*>(bytes.data()), (int32_t)bytes.size());
    EXPECT_EQ(log.text,
              "00000000 ::  41 42 01 7a 39 2d 30 31 32 33 34 35 36 37 38 39\t A B . z 9 . 0 1 2 3 4 5 6 7 8 9\n"
              "00000010 ::  61 62 63 64 65 66 58 59\t a b c d e f X Y\n");
}

class NetSocketTest : public NetTest {
protected:
    // A script socket connected without the handshake to a plain listening
    // peer; `peer` becomes the accepted side.
    int ConnectToPeer(Peer& listener, int& peerFd)
    {
        int port = listener.Listen();
        int s = (int)Real("network_create_socket", {R(0)});
        EXPECT_EQ(Real("network_connect_raw", {R(s), S("127.0.0.1"), R(port)}), 0);
        peerFd = listener.AcceptFd();
        EXPECT_GE(peerFd, 0);
        return s;
    }
};

TEST_F(NetSocketTest, StreamReassemblyTable)
{
    struct Case {
        const char* name;
        std::vector<std::string> pieces; // sent one per frame
        std::vector<std::string> payloads;
    };
    std::string big(70000, 'q'); // larger than the socket's first buffer
    std::string dbg = Framed("0123456789abcdef0123456789abcdef", NET_DEBUG_MAGIC, 44, 44);
    // Each split cuts one framed string at fixed offsets. For example, 14 bytes is the 12-byte
    // header plus two payload bytes. The case then checks that the pieces are joined back into
    // whole payloads.
    const Case cases[] = {
        {"framed packet split over three frames", {Framed("hello world").substr(0, 14), Framed("hello world").substr(14, 3),
                                                    Framed("hello world").substr(17)},
         {"hello world"}},
        {"second packet's header split", {Framed("one") + Framed("two").substr(0, 12), Framed("two").substr(12)},
         {"one", "two"}},
        {"two packets in one send", {Framed("one") + Framed("two")}, {"one", "two"}},
        // The network may cut a stream anywhere, also inside a header.
        {"header cut inside its magic", {Framed("one").substr(0, 3), Framed("one").substr(3)}, {"one"}},
        {"header cut inside its size word", {Framed("two").substr(0, 10), Framed("two").substr(10)}, {"two"}},
        {"debugger header cut after its first word", {dbg.substr(0, 4), dbg.substr(4)}, {dbg}},
        {"second packet's header cut short",
         {Framed("one") + Framed("two").substr(0, 7), Framed("two").substr(7)},
         {"one", "two"}},
        {"a start that is no header: raw at once", {std::string("\xDE\xC0\xAD\xDE\x0D", 5)},
         {std::string("\xDE\xC0\xAD\xDE\x0D", 5)}},
        {"empty payload", {Framed("")}, {""}},
        {"packet larger than the receive buffer", {Framed(big)}, {big}},
        {"fewer than 12 bytes first: raw", {"short"}, {"short"}},
        {"no header: raw in one piece", {"this is not a header at all"}, {"this is not a header at all"}},
        {"debugger packet keeps its header", {dbg}, {dbg}},
        // Never waited for, nor read past: the bytes are refused.
        {"header announcing too much: refused", {Framed("abc", NET_PACKET_MAGIC, 12, 0x7FFFFFF0u)}, {}},
    };
    // The clock stands still: a header cut by the network waits for its
    // rest however long the frames between the pieces take.
    g_NetClock_TestSeam = TestClock;
    // Every case gets a fresh listener, connection and cleared event list, so bytes or events left
    // over from one case cannot reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        Peer listener;
        int peerFd = -1;
        int s = ConnectToPeer(listener, peerFd);
        // Pumping after each piece lets the socket read that piece alone before the next one is
        // sent, so the split really crosses reads instead of arriving in one kernel buffer.
        for (const std::string& piece : c.pieces) {
            ASSERT_EQ(send(peerFd, piece.data(), piece.size(), MSG_NOSIGNAL), (ssize_t)piece.size());
            Pump(5);
        }
        // Refused cases expect no payloads and skip the wait. The extra Pump(5) below then gives
        // any late or extra event a chance to appear before the count is checked.
        if (!c.payloads.empty()) {
            EXPECT_TRUE(PumpUntil([&] { return DataEvents().size() >= c.payloads.size(); }));
        }
        Pump(5);
        std::vector<NetEvent> data = DataEvents();
        ASSERT_EQ(data.size(), c.payloads.size());
        for (size_t i = 0; i < data.size(); i++) {
            EXPECT_EQ(data[i].bytes, c.payloads[i]) << i;
            EXPECT_EQ(data[i].size, (int)c.payloads[i].size());
            EXPECT_EQ(data[i].id, s);
            EXPECT_EQ(data[i].ip, "127.0.0.1");
        }
        close(peerFd);
        Real("network_destroy", {R(s)});
    }
}

// A peer that sends faster than the game handles its events: one frame
// hands over a bounded share, the rest follows over the next frames, every
// packet once and in order.
TEST_F(NetSocketTest, AFloodIsHandedOverInBoundedSharesPerFrame)
{
    Peer listener;
    int peerFd = -1;
    int s = ConnectToPeer(listener, peerFd);
    // Ten more packets than three shares means a fourth frame is needed. The largest per-frame
    // count must then equal NET_PACKETS_PER_POLL exactly, which shows the cap is both reached and
    // never exceeded.
    const int total = 3 * NET_PACKETS_PER_POLL + 10;
    std::string flood;
    for (int i = 0; i < total; i++) flood += Framed(std::to_string(i));
    ASSERT_EQ(send(peerFd, flood.data(), flood.size(), MSG_NOSIGNAL), (ssize_t)flood.size());
    // Everything is in the socket's buffer before the first frame.
    CNetSocket* socket = Net_TargetSocket(s);
    ASSERT_NE(socket, nullptr);
    // Waiting until the whole flood is readable on the descriptor means the per-frame counts come
    // from the cap, not from how fast the bytes arrive on the loopback.
    ASSERT_TRUE(WaitFor([&] { return Pending(socket->m_Descriptor) >= (int)flood.size(); }));
    size_t most = 0;
    // The 200-frame bound keeps a stuck socket from hanging the test; the count assert below then
    // reports it.
    for (int frame = 0; frame < 200 && DataEvents().size() < (size_t)total; frame++) {
        size_t before = DataEvents().size();
        Net_Update();
        most = std::max(most, DataEvents().size() - before);
    }
    std::vector<NetEvent> data = DataEvents();
    ASSERT_EQ(data.size(), (size_t)total);
    EXPECT_EQ(most, (size_t)NET_PACKETS_PER_POLL);
    // Each payload is its own index, so a lost, repeated or reordered packet shows at its
    // position.
    for (int i = 0; i < total; i++) EXPECT_EQ(data[(size_t)i].bytes, std::to_string(i)) << i;
    close(peerFd);
    Real("network_destroy", {R(s)});
}

TEST_F(NetSocketTest, SendWhileHalfAPacketIsPendingKeepsIt)
{
    Peer listener;
    int peerFd = -1;
    int s = ConnectToPeer(listener, peerFd);
    std::string packet = Framed("intact payload");
    // 15 bytes is the 12-byte header plus 3 of the 14 payload bytes, leaving a packet half
    // received when the reply is sent.
    ASSERT_EQ(send(peerFd, packet.data(), 15, MSG_NOSIGNAL), 15);
    Pump(5);
    int b = BufferOf("reply");
    // A packet send returns the framed length: 12 header bytes plus the 5-byte payload makes 17.
    EXPECT_EQ(Real("network_send_packet", {R(s), R(b), R(5)}), 17);
    ASSERT_EQ(send(peerFd, packet.data() + 15, packet.size() - 15, MSG_NOSIGNAL), (ssize_t)(packet.size() - 15));
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() == 1; }));
    EXPECT_EQ(DataEvents()[0].bytes, "intact payload");
    // The peer got the framed reply byte for byte.
    Peer accepted;
    // The new Peer's own descriptor is closed and replaced by the accepted one, so its Receive
    // helper reads from this connection.
    close(accepted.fd);
    accepted.fd = peerFd;
    EXPECT_EQ(accepted.Receive(17), Framed("reply"));
}

TEST_F(NetSocketTest, SendsNeverReadPastTheBuffer)
{
    Peer listener;
    int peerFd = -1;
    int s = ConnectToPeer(listener, peerFd);
    int b = BufferOf("abc");
    // A length beyond the buffer is clamped to the buffer's 3 bytes. A negative length, or a
    // buffer id 999 that was never created, returns -1.
    EXPECT_EQ(Real("network_send_raw", {R(s), R(b), R(1000)}), 3);
    EXPECT_EQ(Real("network_send_raw", {R(s), R(b), R(-1)}), -1);
    EXPECT_EQ(Real("network_send_packet", {R(s), R(999), R(3)}), -1);
    Peer accepted;
    close(accepted.fd);
    accepted.fd = peerFd;
    // Only "abc" reaches the peer, so neither refused call put any byte on the stream.
    EXPECT_EQ(accepted.Receive(3), "abc");
}

// A stream send that the socket could not hold whole while the peer reads
// nothing is refused before any byte of it goes out; the largest one it can
// hold is taken and arrives whole. Either way the stream stays in step: what
// the game sends next arrives right behind it.
TEST_F(NetSocketTest, AStreamSendIsTakenWholeOrRefusedBeforeAnyByteGoesOut)
{
    struct Case {
        const char* name;
        int32_t size;
        double result;
    };
    const Case cases[] = {
        {"as large as the send queue holds", NET_MAX_PENDING_SEND, NET_MAX_PENDING_SEND},
        {"one byte more", NET_MAX_PENDING_SEND + 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer listener;
        int peerFd = -1;
        int s = ConnectToPeer(listener, peerFd);
        std::string big((size_t)c.size, '\0');
        // The pattern i * 31 % 251 repeats only every 251 bytes, so bytes that are shifted, lost
        // or duplicated change the comparison instead of matching by chance.
        for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 31 % 251);
        int b = BufferOf(big);
        int after = BufferOf("after");
        EXPECT_EQ(Real("network_send_raw", {R(s), R(b), R(c.size)}), c.result);
        // This send checks that the stream stays in step. After a refusal, "after" must be the
        // first byte sequence the peer sees; after an accepted send, it must come right behind the
        // big block.
        EXPECT_EQ(Real("network_send_raw", {R(s), R(after), R(5)}), 5);
        Peer accepted;
        close(accepted.fd);
        accepted.fd = peerFd;
        std::string expected = (c.result < 0 ? std::string() : big) + "after";
        // PumpReceive is used instead of Receive so that frames keep running while the peer reads
        // the queued bytes.
        std::string got = PumpReceive(accepted, expected.size());
        EXPECT_EQ(got.size(), expected.size());
        // Comparing with == makes a failure print only the note, not two strings of up to
        // NET_MAX_PENDING_SEND bytes.
        EXPECT_TRUE(got == expected) << "the bytes differ";
        BufferTable_Delete(b);
        BufferTable_Delete(after);
        Real("network_destroy", {R(s)});
    }
}

TEST_F(NetSocketTest, DatagramsFramedRawAndShort)
{
    // The socket is opened with R(1) as its first argument, as in the UDP send test, and the peer
    // is a datagram socket bound to any free port.
    int a = (int)Real("network_create_socket_ext", {R(1), R(0)});
    int port = SocketPort(a);
    Peer peer(SOCK_DGRAM);
    int peerPort = peer.BindAny();
    struct Case {
        const char* name;
        std::string datagram;
        bool delivered;
        std::string payload;
    };
    // A datagram cannot be continued by a later one. So a header promising more bytes than
    // arrived, or a wrapped size, drops the whole datagram, while bytes past a complete framed
    // payload are ignored.
    const Case cases[] = {
        {"framed", Framed("over udp"), true, "over udp"},
        {"framed with trailing bytes", Framed("abc") + "zz", true, "abc"},
        {"raw", "no header here", true, "no header here"},
        {"header promising more than came", Framed("abc", NET_PACKET_MAGIC, 12, 40), false, ""},
        {"header promising a wrapped size", Framed("abc", NET_PACKET_MAGIC, 12, 0xFFFFFFFFu), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        peer.SendTo(port, c.datagram);
        if (c.delivered) {
            EXPECT_TRUE(PumpUntil([&] { return !DataEvents().empty(); }));
        }
        // Pump(10) runs for every case so that a dropped datagram has time to show up if it was
        // delivered after all.
        Pump(10);
        std::vector<NetEvent> data = DataEvents();
        ASSERT_EQ(data.size(), c.delivered ? 1u : 0u);
        if (!c.delivered) continue;
        EXPECT_EQ(data[0].bytes, c.payload);
        EXPECT_EQ(data[0].id, a);
        EXPECT_EQ(data[0].ip, "127.0.0.1");
        EXPECT_EQ(data[0].port, peerPort);
    }
}

TEST_F(NetSocketTest, UdpSendsFramedAndRawToAPeer)
{
    int a = (int)Real("network_create_socket", {R(1)});
    Peer peer(SOCK_DGRAM);
    int peerPort = peer.BindAny();
    int b = BufferOf("payload!");
    // The framed UDP send returns 12 + 8 = 20, and the peer receives exactly that framed string.
    // The raw send with length 4 sends only the first 4 bytes of the 8-byte buffer.
    EXPECT_EQ(Real("network_send_udp", {R(a), S("127.0.0.1"), R(peerPort), R(b), R(8)}), 20);
    EXPECT_EQ(peer.Receive(20), Framed("payload!"));
    EXPECT_EQ(Real("network_send_udp_raw", {R(a), S("localhost"), R(peerPort), R(b), R(4)}), 4);
    EXPECT_EQ(peer.Receive(4), "payl");
    // A host that does not resolve: nothing goes out, the length comes back.
    EXPECT_EQ(Real("network_send_udp", {R(a), S("no-such-host.invalid"), R(peerPort), R(b), R(8)}), 20);
}

TEST_F(NetSocketTest, ResolveLocalhostAndUnknownHost)
{
    EXPECT_EQ(Text("network_resolve", {S("localhost")}), "127.0.0.1");
    // A numeric address comes back unchanged, and a name that fails to resolve gives an empty
    // string, not an error value.
    EXPECT_EQ(Text("network_resolve", {S("10.1.2.3")}), "10.1.2.3");
    EXPECT_EQ(Text("network_resolve", {S("no-such-host.invalid")}), "");
}

TEST_F(NetSocketTest, NetworkDebugTracesWritesAndReads)
{
    g_NetSettings.debug = true;
    Peer listener;
    int peerFd = -1;
    int s = ConnectToPeer(listener, peerFd);
    int b = BufferOf("Hi");
    Real("network_send_packet", {R(s), R(b), R(2)});
    // The write trace shows only the two payload bytes under the WRI prefix, even though the
    // packet goes out framed.
    EXPECT_NE(m_Log.text.find("WRI : 00000000 ::  48 69\t H i\n"), std::string::npos) << m_Log.text;
    std::string back = Framed("Yo");
    send(peerFd, back.data(), back.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() == 1; }));
    // The read trace under RCV dumps all 14 received bytes, the 12-byte header included, with the
    // header's bytes shown as dots in the right column.
    EXPECT_NE(m_Log.text.find("RCV : 00000000 ::  de c0 ad de 0c 00 00 00 02 00 00 00 59 6f\t . . . . . . . . . . . . Y o\n"),
              std::string::npos)
        << m_Log.text;
    g_NetSettings.debug = false;
    close(peerFd);
}

TEST_F(NetSocketTest, ConnectToAClosedPortIsAFailure)
{
    Peer probe;
    // A stream socket that is bound but not listening makes a loopback connect fail at once, so
    // both the raw connect and the handshake connect must return nonzero.
    int closedPort = probe.BindAny(); // bound, never listening: refuses
    int s = (int)Real("network_create_socket", {R(0)});
    EXPECT_NE(Real("network_connect_raw", {R(s), S("127.0.0.1"), R(closedPort)}), 0);
    EXPECT_NE(Real("network_connect", {R(s), S("127.0.0.1"), R(closedPort)}), 0);
}

} // namespace
