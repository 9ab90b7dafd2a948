// The network built-ins' argument checks, limits and configuration, and the
// slot table.
#include "NetTestSupport.h"

#include "base/BufferTable.h"

namespace {

using NetManagerTest = NetTest;

// preset is the value the built-in returns when its arguments are refused. Each case also expects
// its message somewhere in the log.
TEST_F(NetManagerTest, ArgumentFaultsReportAndKeepThePreset)
{
    struct Case {
        const char* name;
        std::vector<TestValue> args;
        const char* message;
        double preset;
    };
    const std::vector<Case> cases = {
        {"network_create_socket", {}, "Illegal argument count", -1},
        {"network_create_socket", {S("tcp")}, "Illegal argument type", -1},
        {"network_create_server", {R(0), R(0)}, "Illegal argument count", -1},
        {"network_connect", {R(0), R(1), R(2)}, "Illegal argument type", -1},
        {"network_connect", {R(-1), S("127.0.0.1"), R(2)}, "Illegal socket index", -1},
        {"network_send_packet", {R(0), S("b"), R(1)}, "Illegal argument type", -1},
        {"network_send_udp", {R(0), S("h"), R(1), R(2)}, "Illegal argument count", -1},
        {"network_send_broadcast", {R(0), R(1), R(99), R(1)}, "Illegal Buffer ID", -1},
        {"network_receive_packet", {R(0), R(99), R(1)}, "Illegal Buffer ID", 0},
        {"network_set_config", {R(0), S("1")}, "Illegal argument type", 0},
        {"network_set_config", {R(5), R(0)}, "network_set_config : unknown parameter", -1},
        {"network_create_server", {R(0), R(0), R(1015)},
         "Maximum number of clients for server must be less than 1014 on this platform", -1},
        {"network_create_server", {R(0), R(0), R(0)}, "Maximum number of clients for server cannot be less than 1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Log.text.clear();
        EXPECT_EQ(Real(c.name, c.args), c.preset);
        EXPECT_NE(m_Log.text.find(c.message), std::string::npos) << m_Log.text;
    }
}

TEST_F(NetManagerTest, SlotTableRunsOutAtOneThousandTwentyFour)
{
    // The NET_SLOT_COUNT slots are handed out in order from 0. After that, the next socket and the
    // next server both fail, each with its own message.
    for (int i = 0; i < NET_SLOT_COUNT; i++) ASSERT_EQ(Real("network_create_socket", {R(0)}), i);
    EXPECT_EQ(Real("network_create_socket", {R(0)}), -1);
    EXPECT_TRUE(Reported("Cannot allocate any more sockets"));
    EXPECT_EQ(Real("network_create_server", {R(0), R(0), R(4)}), -1);
    EXPECT_TRUE(Reported("Cannot allocate anymore sockets"));
    // A freed slot is taken again.
    Real("network_destroy", {R(17)});
    EXPECT_EQ(Real("network_create_socket", {R(0)}), 17);
}

TEST_F(NetManagerTest, ServerClientLimitBoundaries)
{
    // 1014 clients are accepted with nothing reported, while 1015 is refused among the argument
    // cases.
    EXPECT_GE(Real("network_create_server", {R(0), R(0), R(1014)}), 0);
    EXPECT_TRUE(NothingReported());
}

TEST_F(NetManagerTest, BluetoothIsStoredWithoutADescriptor)
{
    // Type 2 reports the error but still takes a slot, and its socket holds the descriptor -1.
    int s = (int)Real("network_create_socket", {R(2)});
    EXPECT_TRUE(Reported("Error: Bluetooth not yet implemented"));
    ASSERT_GE(s, 0);
    EXPECT_EQ(g_NetSlots[s].socket->m_Descriptor, -1);
}

TEST_F(NetManagerTest, ReceivePacketChangesNothing)
{
    int b = BufferOf("keep");
    int s = (int)Real("network_create_socket", {R(0)});
    // The built-in returns 0 and leaves the buffer's four bytes "keep" as they were.
    EXPECT_EQ(Real("network_receive_packet", {R(s), R(b), R(4)}), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(BufferTable_Get(b)->GetData()), 4), "keep");
    EXPECT_TRUE(NothingReported());
}

TEST_F(NetManagerTest, ConfigOptions)
{
    // Option 0 sets the connect timeout and truncates 1234.9 to 1234. Option 1 takes 0.6 as on and
    // 0.5 as off.
    Real("network_set_config", {R(0), R(1234.9)});
    EXPECT_EQ(g_NetSettings.connectTimeout, 1234);
    Real("network_set_config", {R(1), R(0.6)});
    EXPECT_EQ(g_NetSettings.nonBlockingConnect, 1);
    Real("network_set_config", {R(1), R(0.5)});
    EXPECT_EQ(g_NetSettings.nonBlockingConnect, 0);
    int s = (int)Real("network_create_socket", {R(1)});
    // Options 2 and 3 set and clear m_Reliable on the socket whose index is the value.
    Real("network_set_config", {R(2), R(s)});
    EXPECT_EQ(g_NetSlots[s].socket->m_Reliable, 1);
    Real("network_set_config", {R(3), R(s)});
    EXPECT_EQ(g_NetSlots[s].socket->m_Reliable, 0);
    // Indexes that name no socket are ignored.
    EXPECT_EQ(Real("network_set_config", {R(2), R(5000)}), 0);
    EXPECT_EQ(Real("network_set_config", {R(2), R(900)}), 0);
    EXPECT_TRUE(NothingReported());
}

TEST_F(NetManagerTest, ConnectOfAnIndexThatNamesNoSocketFails)
{
    // network_connect on the empty slot 7 and network_connect_raw on 2000, past the table, both
    // return -1.
    EXPECT_EQ(Real("network_connect", {R(7), S("127.0.0.1"), R(1)}), -1);
    EXPECT_EQ(Real("network_connect_raw", {R(2000), S("127.0.0.1"), R(1)}), -1);
}

// The engine hands the game its one event map for each event, and says
// which events carry received data; async_load itself is the game's (see
// the runner's frame tests).
TEST_F(NetManagerTest, TheGameGetsTheEventMapAndTheKindOfEvent)
{
    // events is filled by the fixture as the manager raises them. Each PumpUntil runs the network
    // until the count is reached, and the ASSERT stops the test if it returns false.
    int server = NewServer(4, true);
    Peer peer;
    ASSERT_TRUE(peer.Connect(ServerPort(server)));
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0].type, NET_EVENT_CONNECT);
    // Each event names g_NetEventMap. The connection is not a data event; the two bytes sent
    // afterwards are.
    EXPECT_EQ(events[0].map, g_NetEventMap);
    EXPECT_GE(events[0].map, 0);
    EXPECT_FALSE(events[0].dataEvent);
    peer.Send("ab");
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1].type, NET_EVENT_DATA);
    EXPECT_EQ(events[1].map, events[0].map);
    EXPECT_TRUE(events[1].dataEvent);
    // The map is reused, even after a script destroyed it.
    DS_MapDestroy(g_NetEventMap);
    Peer other;
    ASSERT_TRUE(other.Connect(ServerPort(server)));
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events[2].type, NET_EVENT_CONNECT);
    EXPECT_FALSE(events[2].dataEvent);
}

} // namespace
