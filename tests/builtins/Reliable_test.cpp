// Reliable UDP between two sockets of this runner on the loopback, with loss
// made by hand (datagrams taken off a socket before the runner reads them)
// and time moved by hand.
#include "NetTestSupport.h"

#include "base/Checksum.h"

namespace {

// Builds a datagram as the reliable layer frames it: a 12-byte header of checksum, type and
// sequence words at offsets 0, 4 and 8, then the body. The CRC covers everything from offset 4 on,
// so for body "abc" it is taken over 11 bytes.
std::string RelyDatagram(uint32_t type, uint32_t sequence, const std::string& body, bool corrupt = false)
{
    std::string out(12, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
    Net_WriteU32(p + 4, type);
    Net_WriteU32(p + 8, sequence);
    out += body;
    // The append can move the string's storage, so the pointer is taken again before the checksum
    // is written.
    p = reinterpret_cast<uint8_t*>(out.data());
    Net_WriteU32(p, CRC32_OfBytes(p + 4, (int32_t)out.size() - 4));
    // The bit is flipped after the checksum is computed, so the stored CRC no longer matches. With
    // an empty body the flipped byte lies in the sequence word, which is still inside the checked
    // range.
    if (corrupt) out[out.size() - 1] ^= 0x10;
    return out;
}

class NetReliableTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // The table must be ready before RelyDatagram computes any checksum. The clock seam hands
        // time to g_TestNow, so the resend and acknowledgement timers move only when a test moves
        // them.
        CRC32_InitTable();
        g_NetClock_TestSeam = TestClock;
        a = (int)Real("network_create_socket_ext", {R(1), R(0)});
        b = (int)Real("network_create_socket_ext", {R(1), R(0)});
        // Config option 2 is set on both slots. ReceiverWithoutTheFlagSeesTheWholeDatagram sets
        // option 3 on b, after which b delivers the 12-byte header along with the payload.
        Real("network_set_config", {R(2), R(a)});
        Real("network_set_config", {R(2), R(b)});
        portA = SocketPort(a);
        portB = SocketPort(b);
    }
    // Copies the payload into a buffer and sends it from slot from to the loopback port. The
    // result is the send's return value, which for "hello" the tests expect to be 5: the payload
    // size, without the header.
    int Send(int from, int toPort, const std::string& payload)
    {
        int buffer = BufferOf(payload);
        return (int)Real("network_send_udp", {R(from), S("127.0.0.1"), R(toPort), R(buffer), R((double)payload.size())});
    }
    // Takes every datagram waiting on the slot's socket away unread, once
    // the first has come (up to kNetWaitMs).
    int Drop(int slot)
    {
        // Waits for the first datagram so that a lost send is really taken off the socket, then
        // drains with MSG_DONTWAIT until recv fails on the empty queue. The result is 0 if nothing
        // came within kNetWaitMs, and the buffer is larger than any UDP datagram.
        pollfd p{g_NetSlots[slot].socket->m_Descriptor, POLLIN, 0};
        poll(&p, 1, kNetWaitMs);
        int n = 0;
        char buf[70000];
        while (recv(g_NetSlots[slot].socket->m_Descriptor, buf, sizeof(buf), MSG_DONTWAIT) >= 0) n++;
        return n;
    }
    void Advance(double seconds)
    {
        // The test clock counts microseconds, so 1.1 seconds adds 1 100 000. The pumps afterwards
        // let the runner act on timers that are now due.
        g_TestNow += (int64_t)(seconds * 1000000);
        Pump(5);
    }
    int ResendCount() const
    {
        int n = 0;
        // One list holds the unacknowledged datagrams of both sockets, so the count covers a and b
        // together.
        for (SRelyResend* e = g_Rely.resendFirst; e; e = e->next) n++;
        return n;
    }
    size_t Occurrences(const std::string& text) const
    {
        size_t n = 0;
        // Searching again from at + 1 also counts overlapping matches.
        for (size_t at = m_Log.text.find(text); at != std::string::npos; at = m_Log.text.find(text, at + 1)) n++;
        return n;
    }
    int a = -1, b = -1, portA = 0, portB = 0;
};

TEST_F(NetReliableTest, DeliveredOnceAndAcknowledgedInABatch)
{
    EXPECT_EQ(Send(a, portB, "hello"), 5);
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() >= 1; }));
    Pump(10);
    ASSERT_EQ(DataEvents().size(), 1u);
    EXPECT_EQ(DataEvents()[0].bytes, "hello");
    EXPECT_EQ(DataEvents()[0].id, b);
    // The sent datagram stays in the resend list until its acknowledgement comes back.
    EXPECT_EQ(ResendCount(), 1);
    // The acknowledgement goes out after a second and frees the resend entry.
    Advance(1.1);
    // The first reliable datagram a sends carries sequence 1.
    EXPECT_TRUE(PumpUntil([&] {
        for (SRelyResend* e = g_Rely.resendFirst; e; e = e->next)
            if (e->sequence == 1u) return false;
        return true;
    }));
    Pump(5);
    EXPECT_EQ(DataEvents().size(), 1u);
    EXPECT_EQ(Occurrences("Already received"), 0u);
}

TEST_F(NetReliableTest, LostDatagramArrivesByResendAfterThreeSeconds)
{
    Send(a, portB, "lost once");
    // The runner never reads this first copy, so only a resend can deliver it.
    ASSERT_EQ(Drop(b), 1);
    // Two seconds is still before the resend time. The further 1.1 seconds passes three seconds
    // and brings the copy.
    Advance(2.0);
    EXPECT_EQ(DataEvents().size(), 0u);
    Advance(1.1);
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() >= 1; }));
    ASSERT_EQ(DataEvents().size(), 1u);
    EXPECT_EQ(DataEvents()[0].bytes, "lost once");
}

TEST_F(NetReliableTest, LostAcknowledgementGivesOneDuplicateLogAndNoSecondEvent)
{
    Send(a, portB, "twice sent");
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() >= 1; }));
    ASSERT_EQ(DataEvents().size(), 1u);
    // Time moves without pumping, so b's acknowledgement goes out only through the direct
    // Rely_Update call. That lets Drop take it off a's socket before a reads it.
    g_TestNow += 1100000;
    Rely_Update(); // b acknowledges ...
    ASSERT_GE(Drop(a), 1); // ... and the list is lost
    Advance(3.1); // a resends its datagram
    // b has already seen sequence 1, so the resent copy is logged as a duplicate instead of
    // raising a second event.
    EXPECT_TRUE(PumpUntil([&] { return Occurrences("Already received") >= 1; }));
    Pump(10);
    EXPECT_EQ(DataEvents().size(), 1u);
    EXPECT_EQ(Occurrences("Already received packet 1 from 127.0.0.1:"), 1u) << m_Log.text;
}

TEST_F(NetReliableTest, BothDirectionsSeeEveryDatagramOnce)
{
    for (int i = 0; i < 5; i++) {
        Send(a, portB, "to b " + std::to_string(i));
        Send(b, portA, "to a " + std::to_string(i));
    }
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() >= 10; }));
    // Four steps of 1.1 seconds let both sides send and receive their acknowledgement lists.
    for (int round = 0; round < 4; round++) Advance(1.1);
    std::vector<std::string> atA, atB;
    // Events are split by receiving slot, and each side must see its five payloads in the order
    // they were sent.
    for (const NetEvent& e : DataEvents()) (e.id == a ? atA : atB).push_back(e.bytes);
    ASSERT_EQ(atA.size(), 5u);
    ASSERT_EQ(atB.size(), 5u);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(atA[(size_t)i], "to a " + std::to_string(i));
        EXPECT_EQ(atB[(size_t)i], "to b " + std::to_string(i));
    }
    EXPECT_EQ(Occurrences("Already received"), 0u);
}

TEST_F(NetReliableTest, IncomingDatagramTable)
{
    Peer peer(SOCK_DGRAM);
    int peerPort = peer.BindAny();
    struct Case {
        const char* name;
        std::string datagram;
        const char* delivered; // null: nothing
        const char* log;
    };
    // The cases run in order against the same b and peer. The second case repeats sequence 900,
    // which b has seen only because the first case delivered it. In the plain-type case, the
    // expected "DCBA" shows that Net_WriteU32 stores its lowest byte first. Type 0x101 is taken as
    // type 1, with sequence 902.
    const Case cases[] = {
        {"reliable data", RelyDatagram(1, 900, "abc"), "abc", nullptr},
        {"the same sequence again", RelyDatagram(1, 900, "abc"), nullptr, "Already received packet 900 from 127.0.0.1:"},
        {"one bit flipped", RelyDatagram(1, 901, "abc", true), nullptr, "RELY: crc on incoming packet from 127.0.0.1:"},
        // A plain datagram's payload starts at offset 8: the third word is payload.
        {"plain type", RelyDatagram(0, 0x41424344, "xyz"), "DCBAxyz", nullptr},
        {"only the low byte of the type counts", RelyDatagram(0x101, 902, "lo"), "lo", nullptr},
        {"unknown type", RelyDatagram(7, 903, "abc"), nullptr, "(unknown type).  discarding!\n"},
        {"too short for a checksum", std::string("ab"), nullptr, "RELY: crc on incoming packet"},
        {"a plain framed datagram fails the check", Framed("framed"), nullptr, "RELY: crc on incoming packet"},
        {"empty", std::string(), nullptr, "RELY: crc on incoming packet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty events and an empty log, so the checks see only its own
        // datagram.
        events.clear();
        m_Log.text.clear();
        peer.SendTo(portB, c.datagram);
        // Each case ends with what it shows: an event or a log line.
        EXPECT_TRUE(PumpUntil([&] {
            // Cases that deliver wait for the event, and the others wait for their log line. The
            // extra pumps afterwards would catch a late or second event.
            return c.delivered ? !DataEvents().empty() : m_Log.text.find(c.log) != std::string::npos;
        }));
        Pump(5);
        std::vector<NetEvent> data = DataEvents();
        if (c.delivered) {
            ASSERT_EQ(data.size(), 1u);
            EXPECT_EQ(data[0].bytes, c.delivered);
            // The event carries the sender's port, which is the peer's port and not b's.
            EXPECT_EQ(data[0].port, peerPort);
        } else {
            EXPECT_EQ(data.size(), 0u);
        }
        if (c.log) {
            EXPECT_NE(m_Log.text.find(c.log), std::string::npos) << m_Log.text;
        }
    }
}

TEST_F(NetReliableTest, AcknowledgementListsAreAcknowledgedOnceAndNeverDelivered)
{
    Peer peer(SOCK_DGRAM);
    peer.BindAny();
    Send(a, portB, "x");
    Drop(b);
    ASSERT_EQ(ResendCount(), 1);
    // Drop kept b from acknowledging, so a's only entry is still waiting. Its sequence goes into a
    // one-entry list built by hand.
    uint32_t sequence = g_Rely.resendFirst->sequence;
    std::string body(4, '\0');
    Net_WriteU32(reinterpret_cast<uint8_t*>(body.data()), sequence);
    // The list arrives twice (resent): it acknowledges once, delivers nothing.
    std::string list = RelyDatagram(2, 5000, body);
    peer.SendTo(portA, list);
    EXPECT_TRUE(PumpUntil([&] { return ResendCount() == 0; }));
    peer.SendTo(portA, list);
    EXPECT_TRUE(PumpUntil([&] { return Occurrences("Already received packet 5000") >= 1; }));
    Pump(5);
    EXPECT_EQ(DataEvents().size(), 0u);
    EXPECT_EQ(Occurrences("Already received packet 5000"), 1u);
}

TEST_F(NetReliableTest, FullRingIsAcknowledgedAtOnce)
{
    Peer peer(SOCK_DGRAM);
    int peerPort = peer.BindAny();
    // Sequences 10001 to 10254 arrive in batches of 32 between pumps, so the runner keeps draining
    // b's receive queue.
    for (uint32_t s = 1; s <= 254; s++) {
        peer.SendTo(portB, RelyDatagram(1, 10000 + s, "d"));
        if (s % 32 == 0) Pump(2);
    }
    EXPECT_TRUE(PumpUntil([&] { return DataEvents().size() >= 254; }));
    EXPECT_EQ(DataEvents().size(), 254u);
    // Without any time passing, the list of all 254 came back.
    std::string list = peer.Receive(12 + 254 * 4);
    ASSERT_EQ(list.size(), 12u + 254 * 4);
    EXPECT_EQ(Net_ReadU32(reinterpret_cast<const uint8_t*>(list.data()) + 4), RELY_TYPE_ACKS);
    EXPECT_EQ(Net_ReadU32(reinterpret_cast<const uint8_t*>(list.data()) + 12), 10001u);
    EXPECT_EQ(Net_ReadU32(reinterpret_cast<const uint8_t*>(list.data()) + 12 + 253 * 4), 10254u);
    (void)peerPort;
}

TEST_F(NetReliableTest, ReceiverWithoutTheFlagSeesTheWholeDatagram)
{
    Real("network_set_config", {R(3), R(b)});
    Send(a, portB, "payload");
    ASSERT_TRUE(PumpUntil([&] { return DataEvents().size() >= 1; }));
    ASSERT_EQ(DataEvents().size(), 1u);
    // The 19 bytes are the 12-byte header plus the seven bytes of "payload".
    EXPECT_EQ(DataEvents()[0].size, 19);
    EXPECT_EQ(DataEvents()[0].bytes.substr(12), "payload");
}

} // namespace
