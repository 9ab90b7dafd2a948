// The network manager: network slots, the frame's socket work and the
// Networking event. The network built-ins are in builtins/net/Function_Network.cpp.
#include "base/BufferTable.h"
#include "net/Networking_Manager.h"
#include "net/Http_Client.h"

#include "base/Buffer.h"
#include "base/Console.h"
#include "base/DS_Map.h"
#include "base/DS_Tables.h"
#include "net/NetHost.h"
#include "net/Networking_Reliable.h"
#include "net/zzServer.h"
#include "net/zzSocket.h"
#include "base/Async_Queue.h"

#include <vector>

SNetSlot g_NetSlots[NET_SLOT_COUNT];
int32_t g_NetEventMap = -1;
SNetHost g_NetHost = {};

namespace {

int32_t s_WorkDepth = 0;
SHeldMap s_EventMap; // the map g_NetEventMap names
std::vector<CNetSocket*> s_DeadSockets;
std::vector<CNetServer*> s_DeadServers;

// The game world performs the event; the bracket keeps a socket or server
// the event's code destroys alive until the event has ended.
void FireEvent(bool dataEvent)
{
    Net_BeginWork();
    if (g_NetHost.fireNetworkEvent) g_NetHost.fireNetworkEvent(g_NetEventMap, dataEvent);
    Net_EndWork();
}

void FlushDead()
{
    // Deleting never runs script code, so nothing joins the lists meanwhile.
    for (CNetSocket* s : s_DeadSockets) delete s;
    for (CNetServer* s : s_DeadServers) delete s;
    s_DeadSockets.clear();
    s_DeadServers.clear();
}

} // namespace

// ---- work brackets and deletion -------------------------------------------------------

void Net_BeginWork() { s_WorkDepth++; }

void Net_EndWork()
{
    if (s_WorkDepth > 0) s_WorkDepth--;
    if (s_WorkDepth == 0) FlushDead();
}

void Net_DeleteSocket(CNetSocket* socket)
{
    if (!socket) return;
    if (s_WorkDepth == 0) {
        delete socket;
        return;
    }
    socket->Shutdown();
    socket->m_ConnectPending = socket->m_HandshakeRunning = 0;
    s_DeadSockets.push_back(socket);
}

void Net_DeleteServer(CNetServer* server)
{
    if (!server) return;
    if (s_WorkDepth == 0) {
        delete server;
        return;
    }
    server->m_Destroyed = true;
    if (server->m_pSocket) server->m_pSocket->Shutdown();
    s_DeadServers.push_back(server);
}

// ---- slots ----------------------------------------------------------------------------

int32_t Net_AllocSlot()
{
    for (int32_t i = 0; i < NET_SLOT_COUNT; i++) {
        if (!g_NetSlots[i].used) {
            g_NetSlots[i] = SNetSlot{};
            g_NetSlots[i].used = 1;
            return i;
        }
    }
    return -1;
}

int32_t Net_FreeSlotOf(CNetSocket* socket)
{
    if (!socket) return -1;
    for (int32_t i = 0; i < NET_SLOT_COUNT; i++) {
        SNetSlot& slot = g_NetSlots[i];
        if (slot.used && slot.socket == socket) {
            CNetServer* server = slot.server;
            slot = SNetSlot{};
            Net_DeleteSocket(socket);
            Net_DeleteServer(server);
            return i;
        }
    }
    return -1;
}

CNetSocket* Net_TargetSocket(int32_t index)
{
    if (index < 0 || index >= NET_SLOT_COUNT || !g_NetSlots[index].used) return nullptr;
    SNetSlot& slot = g_NetSlots[index];
    if (slot.socket) return slot.socket;
    if (slot.server) return slot.server->m_pSocket;
    return nullptr;
}

int32_t Net_SendSize(IBuffer* buffer, int32_t size)
{
    if (size > buffer->GetSize()) size = buffer->GetSize();
    return size;
}

void Net_DestroySlot(int32_t index)
{
    if (index < 0 || index >= NET_SLOT_COUNT || !g_NetSlots[index].used) return;
    SNetSlot slot = g_NetSlots[index];
    g_NetSlots[index] = SNetSlot{};
    if (slot.server) {
        // The server's clients stay open and are read as plain sockets.
        for (int32_t i = 0; i < NET_SLOT_COUNT; i++) {
            SNetSlot& other = g_NetSlots[i];
            if (other.used && other.serverClient && slot.server->HasClient(other.socket)) other.serverClient = 0;
        }
        Net_DeleteServer(slot.server);
    }
    if (slot.socket) {
        for (int32_t i = 0; i < NET_SLOT_COUNT; i++)
            if (g_NetSlots[i].used && g_NetSlots[i].server) g_NetSlots[i].server->RemoveClient(slot.socket);
        slot.socket->Shutdown();
        slot.socket->m_ServerState = NET_CLIENT_CLOSED;
        Net_DeleteSocket(slot.socket);
    }
}

void Net_DestroyAll()
{
    Net_BeginWork();
    for (int32_t i = 0; i < NET_SLOT_COUNT; i++) Net_DestroySlot(i);
    Net_EndWork();
    Rely_FreeAll();
    Http_Shutdown();
}

void Net_PollServers()
{
    Net_BeginWork();
    for (int32_t i = 0; i < NET_SLOT_COUNT; i++)
        if (g_NetSlots[i].used && g_NetSlots[i].server) g_NetSlots[i].server->Poll();
    Net_EndWork();
}

void Net_Update()
{
    Net_BeginWork();
    for (int32_t i = 0; i < NET_SLOT_COUNT; i++) {
        if (!g_NetSlots[i].used) continue;
        if (g_NetSlots[i].socket) g_NetSlots[i].socket->UpdateConnect();
        // The connect-result event's code may have changed the slot.
        SNetSlot& slot = g_NetSlots[i];
        if (!slot.used) continue;
        // What a socket's send queue holds goes out as the system takes it.
        if (slot.socket) slot.socket->FlushPending();
        if (slot.server) {
            slot.server->Poll();
        } else if (CNetSocket* s = slot.socket) {
            if (!s->m_pReceiveBuffer || slot.serverClient || s->m_ConnectPending || s->m_HandshakeRunning) continue;
            if (s->m_Kind == NET_KIND_TCP) s->ReceiveTCP(nullptr);
            else if (s->m_Kind == NET_KIND_UDP) s->ReceiveUDP();
        }
    }
    Rely_Update();
    Net_EndWork();
}

int Net_SendUDP(int32_t slot, const char* host, int32_t port, int32_t buffer, int32_t size, bool framed)
{
    CNetSocket* socket = Net_TargetSocket(slot);
    IBuffer* data = BufferTable_Get(buffer);
    if (!socket || !data || size < 0) return -1;
    size = Net_SendSize(data, size);
    if (framed && socket->m_Reliable) return Rely_SendReliable(slot, host, port, buffer, size);
    return socket->SendTo(host, port, data->GetData(), size, framed);
}

// ---- events ---------------------------------------------------------------------------

void Net_PrepareEventMap()
{
    // A script may have destroyed the map inside an earlier event, and made
    // one of its own that took its slot; the end of a game empties every
    // slot. A map that is not the one made here is the game's: a new one is
    // made instead of clearing it.
    if (DS_MapHeld(s_EventMap)) {
        DS_MapClear(s_EventMap.index);
    } else {
        s_EventMap = DS_MapHold(DS_MapCreate());
        g_NetEventMap = s_EventMap.index;
    }
}

void Net_PostConnectEvent(int32_t serverSlot, int32_t clientSlot, int32_t port, const char* ip, bool connected)
{
    Net_PrepareEventMap();
    DS_MapAddReal(g_NetEventMap, "type", connected ? NET_EVENT_CONNECT : NET_EVENT_DISCONNECT);
    DS_MapAddReal(g_NetEventMap, "id", serverSlot);
    DS_MapAddReal(g_NetEventMap, "socket", clientSlot);
    DS_MapAddReal(g_NetEventMap, "port", port);
    DS_MapAddString(g_NetEventMap, "ip", ip ? ip : "");
    FireEvent(false);
}

void Net_PostConnectResultEvent(int32_t slot, bool succeeded)
{
    Net_PrepareEventMap();
    CNetSocket* socket = Net_TargetSocket(slot);
    DS_MapAddReal(g_NetEventMap, "type", NET_EVENT_CONNECT_RESULT);
    DS_MapAddReal(g_NetEventMap, "socket", slot);
    DS_MapAddReal(g_NetEventMap, "succeeded", succeeded ? 1 : 0);
    DS_MapAddString(g_NetEventMap, "ip", socket ? socket->m_IP : "");
    DS_MapAddReal(g_NetEventMap, "port", socket ? socket->m_Port : 0);
    FireEvent(false);
}

void Net_PostDataEvent(int32_t slot, int32_t buffer, int32_t size)
{
    Net_PrepareEventMap();
    CNetSocket* socket = Net_TargetSocket(slot);
    DS_MapAddReal(g_NetEventMap, "type", NET_EVENT_DATA);
    DS_MapAddReal(g_NetEventMap, "id", slot);
    DS_MapAddReal(g_NetEventMap, "buffer", buffer);
    DS_MapAddReal(g_NetEventMap, "size", size);
    DS_MapAddString(g_NetEventMap, "ip", socket ? socket->m_IP : "");
    DS_MapAddReal(g_NetEventMap, "port", socket ? socket->m_Port : 0);
    FireEvent(true);
}
