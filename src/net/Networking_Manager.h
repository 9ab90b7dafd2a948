// The network manager: the table of network slots through which scripts name
// their sockets and servers, the once-a-frame socket work and the Networking
// event (other-event 68) that reports connects, disconnects, connect results
// and received data. The network built-ins are in builtins/net/Function_Network.cpp.
#pragma once

#include <cstdint>

class CNetSocket;
class CNetServer;
class IBuffer;

constexpr int32_t NET_SLOT_COUNT = 1024;

// Types of the Networking event ("type" in async_load).
constexpr int32_t NET_EVENT_CONNECT = 1;
constexpr int32_t NET_EVENT_DISCONNECT = 2;
constexpr int32_t NET_EVENT_DATA = 3;
constexpr int32_t NET_EVENT_CONNECT_RESULT = 4;

struct SNetSlot {
    uint8_t used;
    uint8_t serverClient; // the socket was accepted by a server
    CNetSocket* socket;
    CNetServer* server;
};
extern SNetSlot g_NetSlots[NET_SLOT_COUNT];

// The ds_map reused by every Networking event; -1 until the first one.
extern int32_t g_NetEventMap;

int32_t Net_AllocSlot();
int32_t Net_FreeSlotOf(CNetSocket* socket);
void Net_DestroySlot(int32_t index);
// The socket a send or time-out goes through: the slot's socket, or a
// server's listening socket. Null for an index that names nothing.
CNetSocket* Net_TargetSocket(int32_t index);
// The bytes a send may take from a buffer: never past its end.
int32_t Net_SendSize(IBuffer* buffer, int32_t size);
void Net_DestroyAll();
void Net_PollServers();
void Net_Update();
int Net_SendUDP(int32_t slot, const char* host, int32_t port, int32_t buffer, int32_t size, bool framed);
void Net_PrepareEventMap();
void Net_PostConnectEvent(int32_t serverSlot, int32_t clientSlot, int32_t port, const char* ip, bool connected);
void Net_PostConnectResultEvent(int32_t slot, bool succeeded);
void Net_PostDataEvent(int32_t slot, int32_t buffer, int32_t size);

// Sockets and servers are never deleted while network work that may hold
// them is under way (a poll, a receive pass, an event's code): they are
// closed at once and deleted when that work has ended. Net_BeginWork and
// Net_EndWork bracket such work; the outermost end deletes what waits.
void Net_BeginWork();
void Net_EndWork();
void Net_DeleteSocket(CNetSocket* socket);
void Net_DeleteServer(CNetServer* server);
