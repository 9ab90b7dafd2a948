// The network socket object shared by script sockets, the socket server, its
// accepted clients and the debugger link: the plain socket operations
// (zzSocketM.cpp) and the traffic rules on top of them (zzSocket.cpp): the
// 12-byte packet header, TCP reassembly, raw data, datagrams, delivery as
// data events, framed sends and the client side of the connect handshake.
//
// Everything that arrives from a peer is untrusted: every size read from a
// header is checked against the bytes that came and capped at
// NET_MAX_PACKET_SIZE before any buffer is sized by it.
#pragma once

#include <cstdint>
#include <netinet/in.h>

class CNetServer;
class IBuffer;
struct tagIConsole;

// Socket kinds.
constexpr int32_t NET_KIND_TCP = 0;
constexpr int32_t NET_KIND_UDP = 1;
constexpr int32_t NET_KIND_BLUETOOTH = 2; // stored, never given a descriptor

// The packet header: three little-endian u32 words.
constexpr uint32_t NET_PACKET_MAGIC = 0xDEADC0DE;
constexpr uint32_t NET_HEADER_SIZE = 12;
// A debugger packet: magic, 44, then the whole packet's size.
constexpr uint32_t NET_DEBUG_MAGIC = 0xBE11C0DE;
constexpr uint32_t NET_DEBUG_HEADER_SIZE = 44;
// The largest packet accepted from a peer, header included. A header that
// announces more is not taken as a header: its bytes are raw data.
constexpr int32_t NET_MAX_PACKET_SIZE = 16 * 1024 * 1024;

// The most one poll of a TCP socket hands over (packets, or raw pieces) and
// reads; the rest waits for the next frame.
constexpr int32_t NET_PACKETS_PER_POLL = 256;
constexpr int32_t NET_BYTES_PER_POLL = 1024 * 1024;

// Bytes at the start of a message that can begin a packet header are held
// until the header is whole, the peer closes, or no more bytes came for this
// long (microseconds); then they are raw data.
constexpr int64_t NET_HEADER_HOLD_US = 500 * 1000;

// A stream send goes out whole: what the system does not take at once waits
// in the socket's send queue and goes out in the next frames. A send is
// refused (-1, nothing of it sent) when its bytes could make the queue of
// its socket, or the queues of all sockets together, larger than these.
constexpr int32_t NET_MAX_PENDING_SEND = 2 * NET_MAX_PACKET_SIZE;
constexpr int64_t NET_MAX_PENDING_SEND_TOTAL = 8 * (int64_t)NET_MAX_PACKET_SIZE;

// The connect handshake. The server greets with the connect string (its NUL
// included), the client answers with words A and B and the size 16, the
// server replies with words C and D and the size 12. A refused client gets
// "FW:BYE" without a NUL.
constexpr char NET_CONNECT_STRING[] = "FW:Morlan-Connect";
constexpr int32_t NET_CONNECT_STRING_SIZE = 18;
constexpr uint32_t NET_ANSWER_A = 0x4657434Eu; // both sides of this runner agree on these
constexpr uint32_t NET_ANSWER_B = 0x0A7B3C15u;
constexpr uint32_t NET_REPLY_C = 0x46575352u;
constexpr uint32_t NET_REPLY_D = 0x5E1D2C0Bu;
constexpr int32_t NET_ANSWER_SIZE = 16;
constexpr int32_t NET_REPLY_SIZE = 12;
constexpr char NET_REFUSAL[] = "FW:BYE";
constexpr int32_t NET_REFUSAL_SIZE = 6;

// Server-side states of an accepted client.
constexpr int32_t NET_CLIENT_NEW = 0;
constexpr int32_t NET_CLIENT_AWAIT_ANSWER = 1;
constexpr int32_t NET_CLIENT_CONNECTED = 2;
constexpr int32_t NET_CLIENT_CLOSED = 3;

// Results of CNetSocket::PollHandshake.
constexpr int32_t NET_HANDSHAKE_FAILED = 0;
constexpr int32_t NET_HANDSHAKE_WAITING = 1;
constexpr int32_t NET_HANDSHAKE_DONE = 2;

// The result of the last name resolution or connect.
extern int32_t g_NetLastError;
// The network layer's settings (network_set_config, the command line).
struct SNetSettings {
    // The address servers and bound sockets listen on, in host byte order:
    // any address unless a host (or a test) limits it, e.g. to the loopback.
    uint32_t bindAddress = INADDR_ANY;
    int32_t connectTimeout = 50000; // ms
    uint8_t nonBlockingConnect = 0;  // 1: a connect returns at once and ends in a later frame
    // Hex dumps of the data sockets receive and send, in the debug console
    // (-networkdebug).
    bool debug = false;
};
extern SNetSettings g_NetSettings;
// Test seam: the clock of the network layer (microseconds), the timer;
// tests replace it to drive time themselves.
extern int64_t (*g_NetClock_TestSeam)();

// Starts the socket layer once (every creator of sockets calls it).
void Net_Startup();
// Logs the text of the last socket error when it is one of the known ones.
void Net_ReportError();
// Resolves a host: "localhost" and dotted quads directly, else the first
// IPv4 address of a lookup. A new address (port 0) the caller frees with
// MemoryManager_Free; null on failure with the error in g_NetLastError.
sockaddr_in* Net_ResolveAddress(const char* host);
// The resolved address as dotted text in a new 16-byte block; null on failure.
char* Net_ResolveToText(const char* host);
// Sends one datagram to a resolved address: 0 all sent, -2 failed, -3 fewer
// bytes went out.
int Net_SendDatagram(int descriptor, const sockaddr_in* address, const void* bytes, int32_t length, int flags);
// Little-endian words of packets.
uint32_t Net_ReadU32(const uint8_t* p);
void Net_WriteU32(uint8_t* p, uint32_t v);
// The whole size of the packet whose 12 header bytes are given: a framed
// packet's payload size + 12, a debugger packet's size word; -1 when the
// bytes are no header, or announce less than the header or more than
// NET_MAX_PACKET_SIZE (then they are raw data).
int32_t Net_PacketSizeFromHeader(const uint8_t* header);
// True when the first `count` bytes (fewer than a header) can be the start
// of a packet header or a debugger packet's header.
bool Net_IsHeaderStart(const uint8_t* bytes, int32_t count);
// One look at a pending non-blocking connect: 1 connected, 0 still
// waiting, -1 failed.
int Net_PollPendingConnect(int descriptor);
// The user that owns the other end of a connected TCP socket on this
// machine (read from the kernel's table of connections), -1 when it cannot
// be told.
int64_t Net_PeerUid(int descriptor);
// The trace of -networkdebug: 16 bytes a line, hex and then printable form.
void Net_HexDump(tagIConsole* console, const uint8_t* bytes, int32_t length);

class CNetSocket {
public:
    explicit CNetSocket(int32_t kind);
    ~CNetSocket(); // goes through Close

    void Init(int32_t kind);
    void InitAccepted(int descriptor, int32_t kind, bool withBuffer);
    void AllocReceiveBuffer(int32_t size);

    // Socket operations.
    int OpenSocket();
    int Create();
    int SetTimeouts(int32_t receiveMs, int32_t sendMs);
    int Bind(const sockaddr_in* address);
    int Listen(int backlog);
    int Accept();
    int Recv(void* buffer, int32_t size, int flags);
    int Send(const void* bytes, int32_t length);
    // A stream send that goes out whole, now or in the next frames (see
    // NET_MAX_PENDING_SEND): length when it is taken, -1 when it is refused
    // and nothing of it was sent. A datagram socket sends at once, whole or
    // not at all.
    int SendWhole(const void* bytes, int32_t length);
    // Sends what the send queue holds, as much as the system takes now.
    void FlushPending();
    int32_t PendingSendBytes() const { return m_PendingEnd - m_PendingStart; }
    int RecvFrom(void* buffer, int32_t size, int flags, char* ipText, int32_t* port);
    int32_t BytesAvailable();
    int SendToHost(const char* host, int32_t port, const void* bytes, int32_t length);
    int Broadcast(int32_t port, const void* bytes, int32_t length);
    int Shutdown();
    void FreeBuffers();
    void Close();
    int ConnectTo(const char* host, int32_t port);

    // Traffic.
    bool ReadHeader();
    bool ReceiveTCP(CNetServer* server);
    void FlushPartial(CNetServer* server);
    // Bytes that may begin a header and wait for the rest of it.
    bool HoldsPartialHeader() const { return m_ExpectedSize == 0 && m_Received > 0; }
    // Hands held header bytes over as raw data once the peer has closed or
    // no more came for NET_HEADER_HOLD_US; true when it did.
    bool ReleaseHeldHeader(CNetServer* server);
    void ReceiveUDP();
    void DeliverData(int32_t size, const uint8_t* bytes);
    int SendPacket(const void* payload, int32_t size);
    int SendTo(const char* host, int32_t port, const void* payload, int32_t size, bool framed);
    int32_t ReadAvailable(int32_t n);
    int32_t WaitRead(int32_t milliseconds, int32_t n);
    int Connect(const char* host, int32_t port);
    int32_t PollHandshake();
    void UpdateConnect();

    int m_Descriptor = -1;
    int m_BroadcastDescriptor = -1;
    int32_t m_Kind = NET_KIND_TCP;
    int32_t m_SendFlags = 0;
    int32_t m_RecvFlags = 0;
    sockaddr_in m_PeerAddress{};
    socklen_t m_PeerAddressLength = 0;
    int32_t m_ServerState = NET_CLIENT_NEW;
    uint8_t m_IsDebugger = 0;
    uint8_t m_ConnectPending = 0;
    uint8_t m_HandshakeAfterConnect = 0;
    uint8_t m_HandshakeRunning = 0;
    uint8_t m_Reliable = 0;
    int32_t m_HandshakeState = 0;
    int64_t m_HandshakeStart = 0;
    int64_t m_ConnectStart = 0;
    IBuffer* m_pReplyBuffer = nullptr;
    uint8_t* m_pReceiveBuffer = nullptr;
    int32_t m_ReceiveSize = 0;
    uint8_t* m_pDeliveryBuffer = nullptr;
    int32_t m_DeliverySize = 0;
    int32_t m_SlotId = -1;
    char m_IP[16] = {};
    int32_t m_Port = 0;
    int32_t m_ReceiveTimeout = 120;
    int32_t m_SendTimeout = 120;
    int32_t m_ExpectedSize = 0; // 0 waiting for a header, -1 raw, else the whole packet
    int32_t m_Received = 0;
    int64_t m_HeldSince = 0; // when the last bytes of a partial header came

    // Scratch memory for assembling sends; never holds received bytes, so a
    // partial packet in the receive buffer survives a send.
    uint8_t* m_pSendBuffer = nullptr;
    int32_t m_SendSize = 0;

    // The send queue: bytes of whole sends the system has not taken yet,
    // from m_PendingStart to m_PendingEnd of a block of m_PendingCapacity.
    uint8_t* m_pPending = nullptr;
    int32_t m_PendingCapacity = 0;
    int32_t m_PendingStart = 0;
    int32_t m_PendingEnd = 0;

private:
    bool PeerHasClosed();
    void DropPending();
    void HandOver(CNetServer* server, int32_t size);
    bool GrowReceiveBuffer(int32_t size);
    uint8_t* SendScratch(int32_t size);
    void CloseDescriptor();
};
