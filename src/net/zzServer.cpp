// The socket server. Once a frame it polls its sockets without blocking the
// frame (100 microseconds at most), accepts clients, runs the server side of
// the connect handshake and hands client data on as data events.
#include "net/zzServer.h"
#include "net/DebugLink.h"

#include "base/Buffer.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "net/Networking_Manager.h"
#include "net/zzSocket.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int32_t SERVER_RECEIVE_BUFFER = 64 * 1024;
constexpr int32_t UDP_GROW_STEP = 32 * 1024;
constexpr int32_t UDP_DATAGRAMS_PER_PASS = 1024;
constexpr int32_t LISTEN_BACKLOG = 5;

// poll() over the given descriptors for reading, 100 microseconds at most.
int PollBriefly(pollfd* fds, int count)
{
    timespec wait{0, 100 * 1000};
    return ppoll(fds, (nfds_t)count, &wait, nullptr);
}

void PeerText(CNetSocket* client)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getpeername(client->m_Descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&address.sin_addr.s_addr);
        snprintf(client->m_IP, sizeof(client->m_IP), "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    }
}

} // namespace

int32_t SNetClientTable::Add(CNetSocket* socket)
{
    if (count >= NET_TABLE_CAPACITY) return -1;
    int32_t entry = -1;
    for (int32_t i = 0; i < NET_TABLE_CAPACITY; i++) {
        if (!clients[i]) {
            entry = i;
            break;
        }
    }
    if (entry < 0) return -1;
    clients[entry] = socket;
    bool present = false;
    for (int32_t i = 0; i < count; i++) present = present || descriptors[i] == socket->m_Descriptor;
    if (!present) descriptors[count++] = socket->m_Descriptor;
    return entry;
}

bool SNetClientTable::Remove(CNetSocket* socket)
{
    bool found = false;
    for (int32_t i = 0; i < NET_TABLE_CAPACITY; i++) {
        if (clients[i] == socket) {
            clients[i] = nullptr;
            found = true;
            break;
        }
    }
    if (!found) return false;
    for (int32_t i = 0; i < count; i++) {
        if (descriptors[i] == socket->m_Descriptor) {
            memmove(&descriptors[i], &descriptors[i + 1], sizeof(int) * (size_t)(count - i - 1));
            count--;
            break;
        }
    }
    return true;
}

CNetServer::CNetServer(bool raw)
{
    m_Raw = raw ? 1 : 0;
    m_pReceiveBuffer = static_cast<uint8_t*>(MemoryManager_Alloc(SERVER_RECEIVE_BUFFER));
    m_ReceiveSize = SERVER_RECEIVE_BUFFER;
    Net_Startup();
}

CNetServer::~CNetServer()
{
    delete m_pSocket;
    delete m_pPollTable;
    delete m_pScratchTable;
    if (m_pReceiveBuffer) MemoryManager_Free(m_pReceiveBuffer);
}

int CNetServer::Start(int32_t kind, int32_t port, int32_t maxClients, bool debugger)
{
    m_MaxClients = maxClients;
    m_Kind = kind;
    if (kind != NET_KIND_TCP && kind != NET_KIND_UDP) return -1;
    m_pSocket = new CNetSocket(kind);
    m_pSocket->m_IsDebugger = debugger ? 1 : 0;
    m_pSocket->Create();
    if (m_pSocket->m_Descriptor < 0) {
        g_DebugConsole->Output("Error: Can't open main server socket\n");
        delete m_pSocket;
        m_pSocket = nullptr;
        return -1;
    }
    if (kind == NET_KIND_TCP) {
        // A server restarted on its port must not wait for the old
        // connections' time-out (on this system the option never lets two
        // listeners share a port).
        int on = 1;
        setsockopt(m_pSocket->m_Descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(g_NetSettings.bindAddress);
    int rc = m_pSocket->Bind(&address);
    if (rc != 0) {
        g_DebugConsole->Output("cannot bind port ");
        delete m_pSocket;
        m_pSocket = nullptr;
        return rc < 0 ? rc : -1;
    }
    if (kind == NET_KIND_TCP) {
        rc = m_pSocket->Listen(LISTEN_BACKLOG);
        if (rc != 0) {
            g_DebugConsole->Output("cannot listen on selected port");
            delete m_pSocket;
            m_pSocket = nullptr;
            return rc < 0 ? rc : -1;
        }
    } else {
        m_pSocket->m_pReplyBuffer = new Buffer_Standard(m_ReplyBufferSize, eBuffer_Grow, 1);
    }
    // The port in use: the one asked for, or the one the system chose for 0.
    socklen_t length = sizeof(address);
    if (getsockname(m_pSocket->m_Descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0) port = ntohs(address.sin_port);
    m_pSocket->m_Port = port;
    m_pPollTable = new SNetClientTable();
    m_pScratchTable = new SNetClientTable();
    m_pPollTable->Add(m_pSocket);
    return 0;
}

void CNetServer::SetId(int32_t slot)
{
    m_SlotId = slot;
    if (m_pSocket) m_pSocket->m_SlotId = slot;
}

void CNetServer::Poll()
{
    if (!m_pSocket || !m_pPollTable || m_Destroyed) return;
    // The events of the poll may destroy this server: it stays alive until
    // the poll has ended.
    Net_BeginWork();
    if (m_Kind == NET_KIND_TCP) {
        ServeWaitingClients();
        if (!m_Destroyed) PollTCP();
    } else {
        PollUDP();
    }
    Net_EndWork();
}

bool CNetServer::HasClient(const CNetSocket* socket) const
{
    if (!m_pPollTable || !socket) return false;
    for (int32_t i = 0; i < NET_TABLE_CAPACITY; i++)
        if (m_pPollTable->clients[i] == socket) return true;
    return false;
}

bool CNetServer::RemoveClient(CNetSocket* client)
{
    if (!m_pPollTable || !m_pPollTable->Remove(client)) return false;
    m_Connected--;
    return true;
}

void CNetServer::ServeWaitingClients()
{
    // What the clients' send queues hold goes out as the system takes it,
    // and header bytes a client left waiting are handed over once it has
    // closed or gone quiet (a quiet client's socket is not reported ready).
    for (int32_t i = 0; i < NET_TABLE_CAPACITY && !m_Destroyed; i++) {
        CNetSocket* s = m_pPollTable->clients[i];
        if (!s || s == m_pSocket) continue;
        s->FlushPending();
        s->ReleaseHeldHeader(this);
    }
}

void CNetServer::PollTCP()
{
    *m_pScratchTable = *m_pPollTable;
    static pollfd fds[NET_TABLE_CAPACITY];
    static int32_t entries[NET_TABLE_CAPACITY];
    int count = 0;
    for (int32_t i = 0; i < NET_TABLE_CAPACITY; i++) {
        CNetSocket* s = m_pScratchTable->clients[i];
        if (!s || s->m_Descriptor < 0) continue;
        fds[count] = pollfd{s->m_Descriptor, POLLIN, 0};
        entries[count++] = i;
    }
    int ready = PollBriefly(fds, count);
    if (ready == 0) return;
    if (ready < 0) {
        Net_ReportError();
        return;
    }
    // The event code run below may poll the servers again (a blocking
    // connect waits for its server): this pass works on its own copy.
    struct Ready {
        int32_t entry;
        CNetSocket* socket;
    };
    Ready list[NET_TABLE_CAPACITY];
    int n = 0;
    for (int k = 0; k < count; k++)
        if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) list[n++] = Ready{entries[k], m_pScratchTable->clients[entries[k]]};

    Net_BeginWork();
    for (int k = 0; k < n && !m_Destroyed; k++) {
        // Skip sockets that left the table since the poll.
        if (m_pPollTable->clients[list[k].entry] != list[k].socket) continue;
        if (list[k].socket == m_pSocket) AcceptClient();
        else ServiceClient(list[k].socket);
    }
    Net_EndWork();
}

void CNetServer::Refuse(CNetSocket* client)
{
    PeerText(client);
    g_DebugConsole->Output("Client Refused: %s\n", client->m_IP);
    if (client->SendWhole(NET_REFUSAL, NET_REFUSAL_SIZE) < NET_REFUSAL_SIZE || client->PendingSendBytes() > 0)
        g_DebugConsole->Output("send error");
    client->Shutdown();
    delete client;
}

void CNetServer::DropClient(CNetSocket* client)
{
    RemoveClient(client);
    client->Shutdown();
    if (Net_FreeSlotOf(client) < 0) Net_DeleteSocket(client);
}

void CNetServer::AcceptClient()
{
    int fd = m_pSocket->Accept();
    if (fd < 0) return;
    CNetSocket* client = new CNetSocket(m_Kind);
    client->InitAccepted(fd, m_Kind, true);

    int32_t slot = -1;
    if (m_Connected >= m_MaxClients) {
        Refuse(client);
        return;
    }
    if (m_pSocket->m_IsDebugger) {
        // The link's peer reads the game's state and runs code in it: only a
        // program of the game's own user may speak for the debugger. Any
        // other local user is refused before the greeting.
        int64_t uid = Net_PeerUid(client->m_Descriptor);
        if (uid != (int64_t)geteuid()) {
            PeerText(client);
            if (uid < 0) g_DebugConsole->Output("Debugger link: the user of client %s cannot be told, refused\n", client->m_IP);
            else g_DebugConsole->Output("Debugger link: client %s runs as user %lld, not the game's, refused\n", client->m_IP, (long long)uid);
            Refuse(client);
            return;
        }
        client->m_IsDebugger = 1;
    } else {
        slot = Net_AllocSlot();
        if (slot < 0) {
            Refuse(client);
            return;
        }
        g_NetSlots[slot].serverClient = 1;
        g_NetSlots[slot].socket = client;
    }
    if (m_pPollTable->Add(client) < 0) {
        // Never with at most 1014 clients; refused all the same.
        if (slot >= 0) g_NetSlots[slot] = SNetSlot{};
        Refuse(client);
        return;
    }
    m_Connected++;
    PeerText(client);
    g_DebugConsole->Output("Client(%d) Connected: %s\n", slot, client->m_IP);
    client->m_Port = m_pSocket->m_Port;
    client->m_SlotId = slot;
    if (!m_Raw) {
        client->m_ServerState = NET_CLIENT_AWAIT_ANSWER;
        if (client->SendWhole(NET_CONNECT_STRING, NET_CONNECT_STRING_SIZE) < NET_CONNECT_STRING_SIZE) {
            g_DebugConsole->Output("send error");
            DropClient(client);
            return;
        }
    }
    if (client->m_IsDebugger) client->m_pReplyBuffer = new Buffer_Standard(m_ReplyBufferSize, eBuffer_Grow, 1);
    if (m_Raw) {
        client->m_ServerState = NET_CLIENT_CONNECTED;
        Net_PostConnectEvent(m_SlotId, slot, m_pSocket->m_Port, client->m_IP, true);
    }
}

void CNetServer::ServiceClient(CNetSocket* client)
{
    if (client->ReceiveTCP(this)) return;
    // Readable and nothing to read: the peer has gone.
    g_DebugConsole->Output("Client(%d) Disconnected: %s\n", client->m_SlotId, client->m_IP);
    int32_t port = client->m_Port;
    char ip[16];
    memcpy(ip, client->m_IP, sizeof(ip));
    bool wasConnected = client->m_ServerState == NET_CLIENT_CONNECTED;
    RemoveClient(client);
    client->Shutdown();
    client->m_ServerState = NET_CLIENT_CLOSED;
    if (client->m_IsDebugger) {
        Net_DeleteSocket(client);
        if (wasConnected) Debug_OnClientDisconnected();
        return;
    }
    int32_t slot = Net_FreeSlotOf(client);
    if (slot < 0) Net_DeleteSocket(client);
    if (wasConnected) Net_PostConnectEvent(m_SlotId, slot, port, ip, false);
}

void CNetServer::PollUDP()
{
    pollfd fd{m_pSocket->m_Descriptor, POLLIN, 0};
    if (PollBriefly(&fd, 1) <= 0) return;
    Net_BeginWork();
    for (int32_t i = 0; i < UDP_DATAGRAMS_PER_PASS && !m_Destroyed; i++) {
        int32_t pending = m_pSocket->BytesAvailable();
        if (pending > m_ReceiveSize && m_ReceiveSize < NET_MAX_PACKET_SIZE) {
            m_pReceiveBuffer = static_cast<uint8_t*>(MemoryManager_Realloc(m_pReceiveBuffer, m_ReceiveSize + UDP_GROW_STEP));
            m_ReceiveSize += UDP_GROW_STEP;
        }
        char ip[16] = {};
        int32_t port = 0;
        int n = m_pSocket->RecvFrom(m_pReceiveBuffer, m_ReceiveSize, MSG_DONTWAIT, ip, &port);
        if (n < 0) break;
        memcpy(m_pSocket->m_IP, ip, sizeof(ip));
        m_pSocket->m_Port = port;
        OnData(m_pSocket, m_pReceiveBuffer, n);
    }
    Net_EndWork();
}

void CNetServer::OnData(CNetSocket* client, const uint8_t* bytes, int32_t size)
{
    if (client->m_IsDebugger && client->m_ServerState == NET_CLIENT_CONNECTED) {
        // Only debugger packets mean anything on the link; other bytes from
        // a debugger client never become a script's network event.
        if (size >= 8 && Net_ReadU32(bytes) == NET_DEBUG_MAGIC && Net_ReadU32(bytes + 4) == NET_DEBUG_HEADER_SIZE)
            ProcessDebugPacket(client, client->m_pReplyBuffer, bytes, size);
        return;
    }
    if (m_Kind == NET_KIND_UDP || client->m_ServerState == NET_CLIENT_CONNECTED) {
        client->DeliverData(size, bytes);
        return;
    }
    if (client->m_ServerState != NET_CLIENT_AWAIT_ANSWER) return;
    if (size >= 12 && Net_ReadU32(bytes) == NET_ANSWER_A && Net_ReadU32(bytes + 4) == NET_ANSWER_B &&
        Net_ReadU32(bytes + 8) == (uint32_t)NET_ANSWER_SIZE) {
        uint8_t reply[NET_REPLY_SIZE];
        Net_WriteU32(reply, NET_REPLY_C);
        Net_WriteU32(reply + 4, NET_REPLY_D);
        Net_WriteU32(reply + 8, NET_REPLY_SIZE);
        client->SendWhole(reply, NET_REPLY_SIZE);
        client->m_ServerState = NET_CLIENT_CONNECTED;
        if (!client->m_IsDebugger) Net_PostConnectEvent(m_SlotId, client->m_SlotId, client->m_Port, client->m_IP, true);
        else Debug_OnClientConnected();
        return;
    }
    g_DebugConsole->Output("ERROR: login failed\n");
    DropClient(client);
}
