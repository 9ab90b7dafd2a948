// The network socket object and its traffic rules: the 12-byte packet header
// on TCP and UDP, the reassembly of framed TCP packets, raw data passed
// through in whatever pieces a poll reads, datagrams, the hand-over of each
// message (to the socket server, or as a data event), the framed sends, the
// -networkdebug hex trace and the client side of the connect handshake.
#include "net/zzSocket.h"

#include "base/Buffer.h"
#include "base/BufferTable.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "net/Networking_Manager.h"
#include "net/Networking_Reliable.h"
#include "net/zzServer.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <arpa/inet.h>
#include <sys/socket.h>

SNetSettings g_NetSettings;

namespace {

constexpr int32_t SCRIPT_RECEIVE_BUFFER = 64 * 1024;
constexpr int32_t UDP_GROW_STEP = 32 * 1024;
constexpr int32_t READ_AVAILABLE_SLACK = 16 * 1024;
// Datagrams read in one pass at most, so that a flooding peer cannot hold
// the frame.
constexpr int32_t UDP_DATAGRAMS_PER_PASS = 1024;

// The bytes that all sockets' send queues hold together.
int64_t s_PendingTotal = 0;

uint32_t ReadU32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// The client's answer to the connect string; true when all of it went out.
bool SendAnswer(CNetSocket* socket)
{
    uint8_t answer[NET_ANSWER_SIZE];
    WriteU32(answer, NET_ANSWER_A);
    WriteU32(answer + 4, NET_ANSWER_B);
    WriteU32(answer + 8, NET_ANSWER_SIZE);
    WriteU32(answer + 12, 0);
    return socket->SendWhole(answer, NET_ANSWER_SIZE) == NET_ANSWER_SIZE;
}

} // namespace

uint32_t Net_ReadU32(const uint8_t* p) { return ReadU32(p); }
void Net_WriteU32(uint8_t* p, uint32_t v) { WriteU32(p, v); }

int32_t Net_PacketSizeFromHeader(const uint8_t* header)
{
    uint32_t magic = ReadU32(header);
    uint32_t second = ReadU32(header + 4);
    uint32_t third = ReadU32(header + 8);
    uint64_t whole = 0;
    if (magic == NET_PACKET_MAGIC && second == NET_HEADER_SIZE) whole = (uint64_t)third + NET_HEADER_SIZE;
    else if (magic == NET_DEBUG_MAGIC && second == NET_DEBUG_HEADER_SIZE) whole = third;
    else return -1;
    // A size that does not even cover the header, or more than a packet may
    // hold, is not a header this runner accepts.
    if (whole < NET_HEADER_SIZE || whole > (uint64_t)NET_MAX_PACKET_SIZE) return -1;
    return (int32_t)whole;
}

bool Net_IsHeaderStart(const uint8_t* bytes, int32_t count)
{
    // The first two words of a packet header and of a debugger packet; the
    // size word after them can be anything.
    static const uint8_t kPacket[8] = {0xDE, 0xC0, 0xAD, 0xDE, 12, 0, 0, 0};
    static const uint8_t kDebug[8] = {0xDE, 0xC0, 0x11, 0xBE, 44, 0, 0, 0};
    int32_t n = count < 8 ? count : 8;
    if (count < 0 || count >= (int32_t)NET_HEADER_SIZE) return false;
    return memcmp(bytes, kPacket, (size_t)n) == 0 || memcmp(bytes, kDebug, (size_t)n) == 0;
}

void Net_HexDump(tagIConsole* console, const uint8_t* bytes, int32_t length)
{
    if (!console || !bytes) return;
    for (int32_t offset = 0; offset < length; offset += 16) {
        int32_t count = length - offset < 16 ? length - offset : 16;
        char line[8 + 4 + 16 * 3 + 1 + 16 * 2 + 2 + 1];
        int pos = snprintf(line, sizeof(line), "%08x :: ", (unsigned)offset);
        for (int32_t i = 0; i < count; i++) pos += snprintf(line + pos, sizeof(line) - pos, " %02x", bytes[offset + i]);
        line[pos++] = '\t';
        for (int32_t i = 0; i < count; i++) {
            uint8_t c = bytes[offset + i];
            line[pos++] = ' ';
            line[pos++] = std::isalnum(c) ? (char)c : '.';
        }
        line[pos++] = '\n';
        line[pos] = 0;
        console->Output("%s", line);
    }
}

CNetSocket::CNetSocket(int32_t kind) { Init(kind); }

CNetSocket::~CNetSocket() { Close(); }

void CNetSocket::Init(int32_t kind)
{
    DropPending();
    m_Descriptor = -1;
    m_BroadcastDescriptor = -1;
    m_Kind = kind;
    m_SendFlags = 0;
    m_RecvFlags = 0;
    memset(&m_PeerAddress, 0, sizeof(m_PeerAddress));
    m_PeerAddressLength = 0;
    m_ServerState = NET_CLIENT_NEW;
    m_IsDebugger = 0;
    m_ConnectPending = 0;
    m_HandshakeAfterConnect = 0;
    m_HandshakeRunning = 0;
    m_Reliable = 0;
    m_HandshakeState = 0;
    m_HandshakeStart = 0;
    m_ConnectStart = 0;
    m_pReplyBuffer = nullptr;
    m_pReceiveBuffer = nullptr;
    m_ReceiveSize = 0;
    m_pDeliveryBuffer = nullptr;
    m_DeliverySize = 0;
    m_SlotId = -1;
    memset(m_IP, 0, sizeof(m_IP));
    m_Port = 0;
    m_ReceiveTimeout = 120;
    m_SendTimeout = 120;
    m_ExpectedSize = 0;
    m_Received = 0;
    m_HeldSince = 0;
    m_pSendBuffer = nullptr;
    m_SendSize = 0;
    g_NetLastError = 0;
}

void CNetSocket::InitAccepted(int descriptor, int32_t kind, bool withBuffer)
{
    Init(kind);
    m_Descriptor = descriptor;
    if (withBuffer) AllocReceiveBuffer(4096);
}

void CNetSocket::AllocReceiveBuffer(int32_t size)
{
    if (m_pReceiveBuffer) MemoryManager_Free(m_pReceiveBuffer);
    m_pReceiveBuffer = static_cast<uint8_t*>(MemoryManager_Alloc(size));
    m_ReceiveSize = size;
}

void CNetSocket::FreeBuffers()
{
    if (m_pReceiveBuffer) MemoryManager_Free(m_pReceiveBuffer);
    if (m_pDeliveryBuffer) MemoryManager_Free(m_pDeliveryBuffer);
    if (m_pSendBuffer) MemoryManager_Free(m_pSendBuffer);
    m_pReceiveBuffer = m_pDeliveryBuffer = m_pSendBuffer = nullptr;
    m_ReceiveSize = m_DeliverySize = m_SendSize = 0;
    delete m_pReplyBuffer;
    m_pReplyBuffer = nullptr;
}

bool CNetSocket::GrowReceiveBuffer(int32_t size)
{
    if (size <= m_ReceiveSize) return true;
    if (size > NET_MAX_PACKET_SIZE + READ_AVAILABLE_SLACK) return false;
    m_pReceiveBuffer = static_cast<uint8_t*>(MemoryManager_Realloc(m_pReceiveBuffer, size));
    m_ReceiveSize = size;
    return true;
}

uint8_t* CNetSocket::SendScratch(int32_t size)
{
    if (size > m_SendSize) {
        m_pSendBuffer = static_cast<uint8_t*>(MemoryManager_Realloc(m_pSendBuffer, size));
        m_SendSize = size;
    }
    return m_pSendBuffer;
}

bool CNetSocket::ReadHeader()
{
    if (!m_pReceiveBuffer || m_ReceiveSize < (int32_t)NET_HEADER_SIZE) AllocReceiveBuffer(SCRIPT_RECEIVE_BUFFER);
    if (BytesAvailable() <= 0) return false;
    // The header may have arrived in part so far (m_Received bytes of it
    // are kept from an earlier read): read the rest of it.
    int n = Recv(m_pReceiveBuffer + m_Received, (int32_t)NET_HEADER_SIZE - m_Received, 0);
    if (n <= 0) return false;
    m_Received += n;
    if (m_Received < (int32_t)NET_HEADER_SIZE) {
        // A stream cut inside a packet header by the network is still
        // framed: the rest of the header follows. Only bytes that cannot
        // begin a header make the data raw.
        if (!Net_IsHeaderStart(m_pReceiveBuffer, m_Received)) m_ExpectedSize = -1;
        else m_HeldSince = g_NetClock_TestSeam();
        return true;
    }
    m_ExpectedSize = Net_PacketSizeFromHeader(m_pReceiveBuffer);
    if (m_ExpectedSize > m_ReceiveSize) GrowReceiveBuffer(m_ExpectedSize);
    return true;
}

void CNetSocket::HandOver(CNetServer* server, int32_t size)
{
    if (server) server->OnData(this, m_pReceiveBuffer, size);
    else DeliverData(size, m_pReceiveBuffer);
}

bool CNetSocket::ReceiveTCP(CNetServer* server)
{
    bool any = false;
    // One poll does a bounded amount of work for this socket: a peer that
    // sends faster than the game handles its events would otherwise keep the
    // loop (and the frame) going for as long as it sends. What is left stays
    // in the system's buffer (and a partial packet in ours) for the next
    // frame, in order.
    int32_t handed = 0;
    int32_t bytesRead = 0;
    Net_BeginWork();
    while (m_Descriptor >= 0 && handed < NET_PACKETS_PER_POLL && bytesRead < NET_BYTES_PER_POLL) {
        if (m_ExpectedSize == 0) {
            int32_t before = m_Received;
            if (!ReadHeader()) break;
            any = true;
            bytesRead += m_Received - before;
            // Part of a header: the loop reads the rest when it is there.
            if (m_ExpectedSize == 0) continue;
        }
        if (m_ExpectedSize > 0 && m_Received >= m_ExpectedSize) {
            int32_t size = m_ExpectedSize;
            m_ExpectedSize = m_Received = 0;
            handed++;
            HandOver(server, size);
            continue;
        }
        if (BytesAvailable() <= 0) break;
        if (m_ExpectedSize < 0 && m_Received >= m_ReceiveSize) {
            // Raw data fills the buffer: double it, or pass on what came
            // when it has reached the largest size accepted.
            if (!GrowReceiveBuffer(m_ReceiveSize * 2)) {
                handed++;
                FlushPartial(server);
                continue;
            }
        }
        int32_t want = m_ExpectedSize > 0 ? m_ExpectedSize - m_Received : m_ReceiveSize - m_Received;
        if (want > NET_BYTES_PER_POLL - bytesRead) want = NET_BYTES_PER_POLL - bytesRead;
        int n = Recv(m_pReceiveBuffer + m_Received, want, 0);
        if (n <= 0) break;
        any = true;
        m_Received += n;
        bytesRead += n;
        if (m_ExpectedSize > 0 && m_Received >= m_ExpectedSize) {
            int32_t size = m_ExpectedSize;
            m_ExpectedSize = m_Received = 0;
            handed++;
            HandOver(server, size);
            continue;
        }
        if (m_Received >= m_ReceiveSize && m_ExpectedSize < 0) GrowReceiveBuffer(m_ReceiveSize * 2);
    }
    if (m_Descriptor >= 0 && m_ExpectedSize == -1 && m_Received > 0) FlushPartial(server);
    // Held header bytes whose peer has closed (or sent no more for a while)
    // are a short raw message; handing them over counts as data read, so a
    // server reports the disconnect at its next poll, after this data.
    if (handed < NET_PACKETS_PER_POLL && bytesRead < NET_BYTES_PER_POLL && ReleaseHeldHeader(server)) any = true;
    Net_EndWork();
    return any;
}

bool CNetSocket::ReleaseHeldHeader(CNetServer* server)
{
    if (m_Descriptor < 0 || !HoldsPartialHeader()) return false;
    if (g_NetClock_TestSeam() - m_HeldSince < NET_HEADER_HOLD_US && !PeerHasClosed()) return false;
    m_ExpectedSize = -1;
    FlushPartial(server);
    return true;
}

bool CNetSocket::PeerHasClosed()
{
    if (m_Descriptor < 0) return true;
    uint8_t c;
    ssize_t n = recv(m_Descriptor, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;
    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

void CNetSocket::FlushPartial(CNetServer* server)
{
    int32_t size = m_Received;
    m_ExpectedSize = m_Received = 0;
    if (size > 0) HandOver(server, size);
}

void CNetSocket::ReceiveUDP()
{
    if (!m_pReceiveBuffer) AllocReceiveBuffer(SCRIPT_RECEIVE_BUFFER);
    Net_BeginWork();
    for (int32_t i = 0; i < UDP_DATAGRAMS_PER_PASS && m_Descriptor >= 0; i++) {
        int32_t pending = BytesAvailable();
        if (pending > m_ReceiveSize) GrowReceiveBuffer(m_ReceiveSize + UDP_GROW_STEP);
        char ip[16] = {};
        int32_t port = 0;
        int n = RecvFrom(m_pReceiveBuffer, m_ReceiveSize, MSG_DONTWAIT, ip, &port);
        if (n < 0) break;
        memcpy(m_IP, ip, sizeof(m_IP));
        m_Port = port;
        if (m_Reliable) {
            int32_t offset = Rely_FilterIncoming(this, m_pReceiveBuffer, n, ip, port);
            if (offset < 0) continue;
            DeliverData(n - offset, m_pReceiveBuffer + offset);
        } else {
            DeliverData(n, m_pReceiveBuffer);
        }
    }
    Net_EndWork();
}

void CNetSocket::DeliverData(int32_t size, const uint8_t* bytes)
{
    if (!bytes) bytes = m_pReceiveBuffer;
    if (size < 0 || (size > 0 && !bytes)) return;
    if (g_NetSettings.debug) {
        g_DebugConsole->Output("RCV : ");
        Net_HexDump(g_DebugConsole, bytes, size);
    }
    // A copy: the event's code may send or receive on this socket.
    if (size > m_DeliverySize) {
        m_pDeliveryBuffer = static_cast<uint8_t*>(MemoryManager_Realloc(m_pDeliveryBuffer, size));
        m_DeliverySize = size;
    }
    if (size > 0) memcpy(m_pDeliveryBuffer, bytes, (size_t)size);

    const uint8_t* payload = m_pDeliveryBuffer;
    int32_t payloadSize = size;
    if (size >= (int32_t)NET_HEADER_SIZE && ReadU32(m_pDeliveryBuffer) == NET_PACKET_MAGIC &&
        ReadU32(m_pDeliveryBuffer + 4) == NET_HEADER_SIZE) {
        uint32_t announced = ReadU32(m_pDeliveryBuffer + 8);
        if (announced > (uint32_t)(size - (int32_t)NET_HEADER_SIZE)) {
            // The header promises more than arrived: a short packet.
            g_DebugConsole->Output("Network: packet from %s:%d shorter than its header, dropped\n", m_IP, m_Port);
            return;
        }
        payload = m_pDeliveryBuffer + NET_HEADER_SIZE;
        payloadSize = (int32_t)announced;
    }

    int32_t id = BufferTable_Create(payloadSize, eBuffer_Fixed, 1);
    if (id < 0) return;
    IBuffer* buffer = BufferTable_Get(id);
    if (!buffer) return;
    if (payloadSize > 0 && buffer->GetData()) memcpy(buffer->GetData(), payload, (size_t)payloadSize);
    SHeldBuffer held = BufferTable_Hold(id);
    Net_PostDataEvent(m_SlotId, id, payloadSize);
    // The buffer lives only while the event runs; the event's code may have
    // deleted it already, and its id may since name another buffer (which
    // may even sit at the same address).
    BufferTable_DeleteHeld(&held);
}

int CNetSocket::SendPacket(const void* payload, int32_t size)
{
    if (size < 0 || size > NET_MAX_PACKET_SIZE - (int32_t)NET_HEADER_SIZE) return -1;
    if (g_NetSettings.debug) {
        g_DebugConsole->Output("WRI : ");
        Net_HexDump(g_DebugConsole, static_cast<const uint8_t*>(payload), size);
    }
    uint8_t* out = SendScratch(size + NET_HEADER_SIZE);
    WriteU32(out, NET_PACKET_MAGIC);
    WriteU32(out + 4, NET_HEADER_SIZE);
    WriteU32(out + 8, (uint32_t)size);
    if (size > 0) memcpy(out + NET_HEADER_SIZE, payload, (size_t)size);
    return SendWhole(out, size + NET_HEADER_SIZE);
}

int CNetSocket::SendWhole(const void* bytes, int32_t length)
{
    if (m_Descriptor < 0 || length < 0 || (length > 0 && !bytes) || m_ConnectPending) return -1;
    if (m_Kind != NET_KIND_TCP) {
        // A datagram goes whole or fails; it never waits.
        ssize_t sent = send(m_Descriptor, bytes, (size_t)length, m_SendFlags | MSG_NOSIGNAL | MSG_DONTWAIT);
        return sent == (ssize_t)length ? length : -1;
    }
    // What waits goes first: the stream keeps the order of the sends.
    FlushPending();
    if (m_Descriptor < 0) return -1;
    // Whatever part of it the system does not take must fit the queue: a
    // send is refused before its first byte goes out, never cut.
    if ((int64_t)PendingSendBytes() + length > NET_MAX_PENDING_SEND ||
        s_PendingTotal + length > NET_MAX_PENDING_SEND_TOTAL) {
        g_DebugConsole->Output("Network: send of %d bytes to %s:%d refused, %d bytes still wait to go out\n", length, m_IP,
                               m_Port, PendingSendBytes());
        return -1;
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    int32_t done = 0;
    while (PendingSendBytes() == 0 && done < length) {
        ssize_t n = send(m_Descriptor, p + done, (size_t)(length - done), m_SendFlags | MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += (int32_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The connection failed: nothing more can go out on it.
        return -1;
    }
    if (done < length) {
        int32_t rest = length - done;
        if (m_PendingEnd + rest > m_PendingCapacity) {
            // Move what waits to the front, then grow the block to fit.
            int32_t waiting = PendingSendBytes();
            if (m_PendingStart > 0 && waiting > 0) memmove(m_pPending, m_pPending + m_PendingStart, (size_t)waiting);
            m_PendingStart = 0;
            m_PendingEnd = waiting;
            if (waiting + rest > m_PendingCapacity) {
                // Doubling keeps many small sends behind a full socket cheap.
                int32_t capacity = m_PendingCapacity < NET_MAX_PENDING_SEND / 2 ? m_PendingCapacity * 2 : NET_MAX_PENDING_SEND;
                if (capacity < waiting + rest) capacity = waiting + rest;
                m_pPending = static_cast<uint8_t*>(MemoryManager_Realloc(m_pPending, capacity));
                m_PendingCapacity = capacity;
            }
        }
        memcpy(m_pPending + m_PendingEnd, p + done, (size_t)rest);
        m_PendingEnd += rest;
        s_PendingTotal += rest;
    }
    return length;
}

void CNetSocket::FlushPending()
{
    while (PendingSendBytes() > 0 && m_Descriptor >= 0) {
        ssize_t n = send(m_Descriptor, m_pPending + m_PendingStart, (size_t)PendingSendBytes(),
                         m_SendFlags | MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_PendingStart += (int32_t)n;
            s_PendingTotal -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // The peer has gone: what waits can never arrive.
        break;
    }
    DropPending();
}

void CNetSocket::DropPending()
{
    s_PendingTotal -= PendingSendBytes();
    if (m_pPending) MemoryManager_Free(m_pPending);
    m_pPending = nullptr;
    m_PendingCapacity = m_PendingStart = m_PendingEnd = 0;
}

int CNetSocket::SendTo(const char* host, int32_t port, const void* payload, int32_t size, bool framed)
{
    if (size < 0 || size > NET_MAX_PACKET_SIZE - (int32_t)NET_HEADER_SIZE) return -1;
    int32_t header = framed ? (int32_t)NET_HEADER_SIZE : 0;
    uint8_t* out = SendScratch(size + header);
    if (framed) {
        WriteU32(out, NET_PACKET_MAGIC);
        WriteU32(out + 4, NET_HEADER_SIZE);
        WriteU32(out + 8, (uint32_t)size);
    }
    if (size > 0) memcpy(out + header, payload, (size_t)size);
    if (g_NetSettings.debug) {
        g_DebugConsole->Output("WRI : ");
        Net_HexDump(g_DebugConsole, out + header, size);
    }
    // An unresolvable host sends nothing and still counts as sent.
    sockaddr_in* address = Net_ResolveAddress(host);
    if (!address) return size + header;
    address->sin_port = htons((uint16_t)port);
    int rc = Net_SendDatagram(m_Descriptor, address, out, size + header, m_SendFlags);
    MemoryManager_Free(address);
    return rc == 0 ? size + header : rc;
}

int32_t CNetSocket::ReadAvailable(int32_t n)
{
    if (n <= 0) return 0;
    if (!m_pReceiveBuffer) AllocReceiveBuffer(SCRIPT_RECEIVE_BUFFER);
    int32_t total = 0;
    for (;;) {
        int32_t pending = BytesAvailable();
        if (pending <= 0) break;
        if (pending > m_ReceiveSize - total && !GrowReceiveBuffer(total + pending + READ_AVAILABLE_SLACK)) break;
        int32_t want = n < m_ReceiveSize - total ? n : m_ReceiveSize - total;
        int r = Recv(m_pReceiveBuffer + total, want, 0);
        if (r <= 0) break;
        total += r;
        if (r == n) break;
    }
    return total;
}

int32_t CNetSocket::WaitRead(int32_t milliseconds, int32_t n)
{
    int64_t start = g_NetClock_TestSeam();
    int32_t count = 0;
    for (;;) {
        count = ReadAvailable(n);
        if (count != 0 || m_Descriptor < 0) break;
        if (g_NetClock_TestSeam() - start >= (int64_t)milliseconds * 1000) break;
        FlushPending();
        // A server of this same game must accept and answer meanwhile.
        Net_PollServers();
        pollfd p{m_Descriptor, POLLIN, 0};
        poll(&p, 1, 1);
    }
    return count;
}

int CNetSocket::Connect(const char* host, int32_t port)
{
    int rc = ConnectTo(host, port);
    if (rc != 0) return rc;
    if (g_NetSettings.nonBlockingConnect) {
        m_HandshakeAfterConnect = 1;
        return 0;
    }
    if (WaitRead(5000, NET_CONNECT_STRING_SIZE) == NET_CONNECT_STRING_SIZE &&
        memcmp(m_pReceiveBuffer, NET_CONNECT_STRING, NET_CONNECT_STRING_SIZE) == 0) {
        if (SendAnswer(this) && WaitRead(5000, NET_REPLY_SIZE) == NET_REPLY_SIZE &&
            ReadU32(m_pReceiveBuffer) == NET_REPLY_C && ReadU32(m_pReceiveBuffer + 4) == NET_REPLY_D &&
            ReadU32(m_pReceiveBuffer + 8) == (uint32_t)NET_REPLY_SIZE) {
            g_DebugConsole->Output("Socket Connected.\n");
            return 0;
        }
    }
    Shutdown();
    return -1;
}

int32_t CNetSocket::PollHandshake()
{
    int64_t now = g_NetClock_TestSeam();
    bool timedOut = now - m_HandshakeStart > (int64_t)g_NetSettings.connectTimeout * 1000;
    if (!m_pReceiveBuffer) AllocReceiveBuffer(SCRIPT_RECEIVE_BUFFER);
    switch (m_HandshakeState) {
    case 0:
        m_HandshakeStart = now;
        g_DebugConsole->Output("handshake start %lld\n", (long long)now);
        m_HandshakeState = 1;
        return NET_HANDSHAKE_WAITING;
    case 1: {
        int32_t pending = BytesAvailable();
        g_DebugConsole->Output("handshake wait1 peek %d\n", pending);
        if (timedOut && pending == 0) {
            g_DebugConsole->Output("handshake wait1 time_expired %lld %lld\n", (long long)m_HandshakeStart, (long long)now);
            Shutdown();
            return NET_HANDSHAKE_FAILED;
        }
        if (!timedOut && pending < NET_CONNECT_STRING_SIZE) {
            g_DebugConsole->Output("handshake wait1 %d < %d\n", pending, NET_CONNECT_STRING_SIZE);
            return NET_HANDSHAKE_WAITING;
        }
        if (pending >= NET_CONNECT_STRING_SIZE) {
            int n = Recv(m_pReceiveBuffer, NET_CONNECT_STRING_SIZE, 0);
            g_DebugConsole->Output("handshake wait1 read %d\n", n);
            if (n == NET_CONNECT_STRING_SIZE && memcmp(m_pReceiveBuffer, NET_CONNECT_STRING, NET_CONNECT_STRING_SIZE) == 0) {
                if (SendAnswer(this)) {
                    m_HandshakeStart = g_NetClock_TestSeam();
                    m_HandshakeState = 3;
                    return NET_HANDSHAKE_WAITING;
                }
            }
        }
        Shutdown();
        return NET_HANDSHAKE_FAILED;
    }
    case 3: {
        int32_t pending = BytesAvailable();
        g_DebugConsole->Output("handshake wait2 peek %d\n", pending);
        if (timedOut && pending == 0) {
            Shutdown();
            return NET_HANDSHAKE_FAILED;
        }
        if (pending < NET_REPLY_SIZE) {
            if (!timedOut) return NET_HANDSHAKE_WAITING;
            Shutdown();
            return NET_HANDSHAKE_FAILED;
        }
        // Exactly the reply: whatever the server sent behind it stays
        // pending for the ordinary receive path.
        int n = Recv(m_pReceiveBuffer, NET_REPLY_SIZE, 0);
        if (n == NET_REPLY_SIZE && ReadU32(m_pReceiveBuffer) == NET_REPLY_C && ReadU32(m_pReceiveBuffer + 4) == NET_REPLY_D &&
            ReadU32(m_pReceiveBuffer + 8) == (uint32_t)NET_REPLY_SIZE) {
            g_DebugConsole->Output("Socket Connected.\n");
            return NET_HANDSHAKE_DONE;
        }
        Shutdown();
        return NET_HANDSHAKE_FAILED;
    }
    default:
        Shutdown();
        return NET_HANDSHAKE_FAILED;
    }
}

void CNetSocket::UpdateConnect()
{
    if (m_ConnectPending) {
        int state = m_Descriptor >= 0 ? Net_PollPendingConnect(m_Descriptor) : -1;
        if (state == 1) {
            m_ConnectPending = 0;
            if (m_HandshakeAfterConnect) {
                m_HandshakeState = 0;
                m_HandshakeRunning = 1;
            } else {
                Net_PostConnectResultEvent(m_SlotId, true);
            }
        } else if (state < 0 || g_NetClock_TestSeam() - m_ConnectStart > (int64_t)g_NetSettings.connectTimeout * 1000) {
            // Refused, unreachable or timed out: the script hears of it now.
            m_ConnectPending = 0;
            m_HandshakeAfterConnect = 0;
            CloseDescriptor();
            Net_PostConnectResultEvent(m_SlotId, false);
        }
        return;
    }
    if (m_HandshakeRunning) {
        int32_t result = PollHandshake();
        if (result == NET_HANDSHAKE_FAILED) {
            CloseDescriptor();
            m_HandshakeRunning = 0;
            m_HandshakeAfterConnect = 0;
            Net_PostConnectResultEvent(m_SlotId, false);
        } else if (result == NET_HANDSHAKE_DONE) {
            m_HandshakeRunning = 0;
            m_HandshakeAfterConnect = 0;
            Net_PostConnectResultEvent(m_SlotId, true);
        }
    }
}
