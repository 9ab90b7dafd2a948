// The socket server: a listening TCP or UDP socket that accepts clients up to
// a maximum, greets each with the connect string and checks its answer (the
// server side of the connect handshake), reads client data and reports
// connects, disconnects and data as Networking events. A raw server skips
// the handshake.
#pragma once

#include <cstdint>

class CNetSocket;

constexpr int32_t NET_TABLE_CAPACITY = 1024;
constexpr int32_t NET_MAX_SERVER_CLIENTS = 1014;
constexpr int32_t NET_REPLY_BUFFER_SIZE = 131072;

// The sockets a server polls: a descriptor set (count and descriptors) and
// one client pointer per entry. The listening socket is one of the entries.
struct SNetClientTable {
    int32_t count = 0;
    int descriptors[NET_TABLE_CAPACITY] = {};
    CNetSocket* clients[NET_TABLE_CAPACITY] = {};

    // The entry taken, or -1 when the set is full.
    int32_t Add(CNetSocket* socket);
    bool Remove(CNetSocket* socket);
};

class CNetServer {
public:
    explicit CNetServer(bool raw);
    ~CNetServer();

    int Start(int32_t kind, int32_t port, int32_t maxClients, bool debugger);
    void SetId(int32_t slot);
    void Poll();
    void PollTCP();
    void PollUDP();
    void OnData(CNetSocket* client, const uint8_t* bytes, int32_t size);
    bool RemoveClient(CNetSocket* client);
    // True when the socket is one of this server's polled sockets.
    bool HasClient(const CNetSocket* socket) const;

    CNetSocket* m_pSocket = nullptr;
    SNetClientTable* m_pPollTable = nullptr;
    SNetClientTable* m_pScratchTable = nullptr;
    uint8_t* m_pReceiveBuffer = nullptr;
    int32_t m_ReceiveSize = 0;
    int32_t m_ReplyBufferSize = NET_REPLY_BUFFER_SIZE;
    int32_t m_SlotId = -1;
    uint8_t m_Raw = 0;
    int32_t m_Kind = 0;
    int32_t m_MaxClients = NET_MAX_SERVER_CLIENTS;
    int32_t m_Connected = 0;
    // Set when the server is destroyed while its own poll is under way
    // (from an event's code): the poll stops at once.
    bool m_Destroyed = false;

private:
    // Sends what the clients' send queues hold and hands over the header
    // bytes of clients that have closed or gone quiet (CNetSocket::ReleaseHeldHeader).
    void ServeWaitingClients();
    void AcceptClient();
    void ServiceClient(CNetSocket* client);
    void Refuse(CNetSocket* client);
    void DropClient(CNetSocket* client);
};
