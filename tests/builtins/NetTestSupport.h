// The fixture of the network built-ins' tests: the network engine of the
// tests (net/NetPeer.h) with the network built-ins registered.
#pragma once

#include "builtins/BuiltinCall.h"
#include "builtins/Register.h"
#include "net/NetPeer.h"

#include <cstring>
#include <string>

class NetTest : public BuiltinTest, public NetEngine {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Net_InitFunctions();
        NetSetUp();
    }
    void TearDown() override
    {
        NetTearDown();
        BuiltinTest::TearDown();
    }

    int ServerPort(int slot) { return g_NetSlots[slot].server->m_pSocket->m_Port; }
    int SocketPort(int slot) { return Peer::LocalPort(g_NetSlots[slot].socket->m_Descriptor); }
    int NewServer(int maxClients = 8, bool raw = false, int kind = 0)
    {
        return (int)Real(raw ? "network_create_server_raw" : "network_create_server", {R(kind), R(0), R(maxClients)});
    }
    // A buffer holding `bytes`; its id.
    int BufferOf(const std::string& bytes)
    {
        int id = BufferTable_Create((int)bytes.size(), eBuffer_Fixed, 1);
        IBuffer* b = BufferTable_Get(id);
        if (b && !bytes.empty()) memcpy(b->GetData(), bytes.data(), bytes.size());
        return id;
    }
    // A script socket connected to a server of this runner with the handshake.
    int ConnectedClient(int serverSlot)
    {
        int s = (int)Real("network_create_socket", {R(0)});
        EXPECT_EQ(Real("network_connect", {R(s), S("127.0.0.1"), R(ServerPort(serverSlot))}), 0);
        return s;
    }
};
