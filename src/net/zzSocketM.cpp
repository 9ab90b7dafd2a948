// The operating-system side of the network socket: POSIX sockets, IPv4,
// poll() for waiting, MSG_NOSIGNAL on every send so that a peer that has gone
// never raises SIGPIPE. Failures are logged to the debug console and returned
// as codes; nothing here reports to scripts.
#include "net/zzSocket.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/Timing.h"
#include "net/Networking_Manager.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

int32_t g_NetLastError = 0;
int64_t (*g_NetClock_TestSeam)() = Timing_GetMicroseconds;

namespace {

bool s_Started = false;

// Non-blocking mode on or off; false when the flags cannot be changed.
bool SetNonBlocking(int fd, bool on)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

void FormatIP(char* out, uint32_t networkOrder)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&networkOrder);
    snprintf(out, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

} // namespace

int Net_SendDatagram(int fd, const sockaddr_in* address, const void* bytes, int32_t length, int flags)
{
    if (fd < 0) return -2;
    // A datagram goes whole or fails, and never waits for room: a full
    // send buffer is a failed send, not a held frame.
    ssize_t sent = sendto(fd, bytes, (size_t)(length > 0 ? length : 0), flags | MSG_NOSIGNAL | MSG_DONTWAIT,
                          reinterpret_cast<const sockaddr*>(address), sizeof(*address));
    if (sent < 0) return -2;
    if (sent < length) return -3;
    return 0;
}

void Net_Startup()
{
    // POSIX sockets need no start-up; the flag keeps the one-time contract.
    s_Started = true;
}

void Net_ReportError()
{
    const char* text = nullptr;
    switch (errno) {
    case EINTR: text = "Error (WSAEINTR): interrupted system call\n"; break;
    case EBADF: text = "Error (WSAEBADF): bad file number\n"; break;
    case EACCES: text = "Error (WSAEACCES): permission denied\n"; break;
    case EFAULT: text = "Error (WSAEFAULT): bad address\n"; break;
    case EINVAL: text = "Error (WSAEINVAL): invalid argument\n"; break;
    case EMFILE: text = "Error (WSAEMFILE): too many open files\n"; break;
    case EWOULDBLOCK: text = "Error (WSAEWOULDBLOCK): operation would block\n"; break;
    case EINPROGRESS: text = "Error (WSAEINPROGRESS): operation now in progress\n"; break;
    case EALREADY: text = "Error (WSAEALREADY): operation already in progress\n"; break;
    case ENOTSOCK: text = "Error (WSAENOTSOCK): socket operation on non-socket\n"; break;
    case EDESTADDRREQ: text = "Error (WSAEDESTADDRREQ): destination address required\n"; break;
    case EMSGSIZE: text = "Error (WSAEDESTADDRREQ): message too long\n"; break;
    case EPROTOTYPE: text = "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"; break;
    case ENOPROTOOPT: text = "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"; break;
    case EPROTONOSUPPORT: text = "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"; break;
    case EOPNOTSUPP: text = "Error (WSAEOPNOTSUPP): operation not supported on socket\n"; break;
    case ETIMEDOUT: text = "Error (WSAETIMEDOUT): Connection timed out.\n"; break;
    case ECONNREFUSED: text = "Error (WSAECONNREFUSED): Connection refused.\n"; break;
    default: break;
    }
    if (text) g_DebugConsole->Output("%s", text);
}

sockaddr_in* Net_ResolveAddress(const char* host)
{
    if (!host) {
        g_NetLastError = EAI_NONAME;
        return nullptr;
    }
    in_addr addr{};
    if (strcmp(host, "localhost") == 0) host = "127.0.0.1";
    if (inet_pton(AF_INET, host, &addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        int rc = getaddrinfo(host, nullptr, &hints, &found);
        if (rc != 0 || !found) {
            g_NetLastError = rc != 0 ? rc : EAI_NONAME;
            return nullptr;
        }
        addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    sockaddr_in* result = static_cast<sockaddr_in*>(MemoryManager_Alloc(sizeof(sockaddr_in)));
    result->sin_family = AF_INET;
    result->sin_port = 0;
    result->sin_addr = addr;
    return result;
}

char* Net_ResolveToText(const char* host)
{
    sockaddr_in* address = Net_ResolveAddress(host);
    if (!address) return nullptr;
    char* text = static_cast<char*>(MemoryManager_Alloc(16));
    FormatIP(text, address->sin_addr.s_addr);
    MemoryManager_Free(address);
    return text;
}

int CNetSocket::OpenSocket()
{
    if (m_Kind == NET_KIND_UDP) m_Descriptor = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    else m_Descriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return m_Descriptor;
}

int CNetSocket::Create()
{
    if (m_Descriptor < 0) {
        if (m_Kind == NET_KIND_TCP) m_Descriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        else if (m_Kind == NET_KIND_UDP) m_Descriptor = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        else return -1;
        if (m_Descriptor < 0) {
            g_DebugConsole->Output("Error: Can't create socket\n");
            return -1;
        }
    }
    if (m_Kind == NET_KIND_TCP) {
        int on = 1;
        if (setsockopt(m_Descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) != 0) {
            g_DebugConsole->Output("Error (0x%8x): Could not set socket option\n", errno);
            return errno;
        }
        linger off{};
        if (setsockopt(m_Descriptor, SOL_SOCKET, SO_LINGER, &off, sizeof(off)) != 0) {
            g_DebugConsole->Output("Error (0x%08x): Could not set socket option\n", errno);
            return errno;
        }
    }
    if (!SetNonBlocking(m_Descriptor, true)) g_DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
    return SetTimeouts(m_ReceiveTimeout, m_SendTimeout);
}

int CNetSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs)
{
    m_ReceiveTimeout = receiveMs;
    m_SendTimeout = sendMs;
    if (m_Descriptor < 0) return -1;
    auto toTimeval = [](int32_t ms) {
        timeval tv{};
        if (ms > 0) {
            tv.tv_sec = ms / 1000;
            tv.tv_usec = (ms % 1000) * 1000;
        }
        return tv;
    };
    timeval r = toTimeval(receiveMs), s = toTimeval(sendMs);
    int rc = setsockopt(m_Descriptor, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof(r)) != 0 ? errno : 0;
    int sc = setsockopt(m_Descriptor, SOL_SOCKET, SO_SNDTIMEO, &s, sizeof(s)) != 0 ? errno : 0;
    return rc != 0 ? rc : sc;
}

int CNetSocket::Bind(const sockaddr_in* address)
{
    int rc = bind(m_Descriptor, reinterpret_cast<const sockaddr*>(address), sizeof(*address));
    if (rc != 0) g_DebugConsole->Output("Error (0x%8x): Can't bind port\n", errno);
    return rc;
}

int CNetSocket::Listen(int backlog)
{
    int rc = listen(m_Descriptor, backlog);
    if (rc != 0) g_DebugConsole->Output("Error: Can't listen to socket\n");
    return rc;
}

int CNetSocket::Accept()
{
    m_PeerAddressLength = sizeof(m_PeerAddress);
    int fd = accept(m_Descriptor, reinterpret_cast<sockaddr*>(&m_PeerAddress), &m_PeerAddressLength);
    if (fd < 0) Net_ReportError();
    return fd;
}

int CNetSocket::Recv(void* buffer, int32_t size, int flags)
{
    if (m_Descriptor < 0 || size <= 0) return -1;
    return (int)recv(m_Descriptor, buffer, (size_t)size, flags | m_RecvFlags);
}

int CNetSocket::Send(const void* bytes, int32_t length)
{
    if (m_Descriptor < 0 || length < 0) return -1;
    return (int)send(m_Descriptor, bytes, (size_t)length, m_SendFlags | MSG_NOSIGNAL);
}

int CNetSocket::RecvFrom(void* buffer, int32_t size, int flags, char* ipText, int32_t* port)
{
    if (m_Descriptor < 0 || size <= 0) return -1;
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    int n = (int)recvfrom(m_Descriptor, buffer, (size_t)size, flags | m_RecvFlags, reinterpret_cast<sockaddr*>(&from), &length);
    if (n >= 0) {
        if (ipText) FormatIP(ipText, from.sin_addr.s_addr);
        if (port) *port = ntohs(from.sin_port);
    }
    return n;
}

int32_t CNetSocket::BytesAvailable()
{
    if (m_Descriptor < 0) return 0;
    int count = 0;
    if (ioctl(m_Descriptor, FIONREAD, &count) != 0) return 0;
    return count;
}

int CNetSocket::SendToHost(const char* host, int32_t port, const void* bytes, int32_t length)
{
    sockaddr_in* address = Net_ResolveAddress(host);
    if (!address) return g_NetLastError;
    address->sin_port = htons((uint16_t)port);
    int rc = Net_SendDatagram(m_Descriptor, address, bytes, length, m_SendFlags);
    MemoryManager_Free(address);
    return rc;
}

int CNetSocket::Broadcast(int32_t port, const void* bytes, int32_t length)
{
    if (m_BroadcastDescriptor < 0) {
        m_BroadcastDescriptor = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (m_BroadcastDescriptor < 0) return -1;
        int on = 1;
        if (setsockopt(m_BroadcastDescriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
            close(m_BroadcastDescriptor);
            m_BroadcastDescriptor = -1;
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    return Net_SendDatagram(m_BroadcastDescriptor, &address, bytes, length, m_SendFlags);
}

int CNetSocket::Shutdown()
{
    // Bytes still waiting to go out cannot arrive once the descriptor is gone.
    DropPending();
    if (m_Descriptor < 0) return -1;
    shutdown(m_Descriptor, SHUT_RDWR);
    close(m_Descriptor);
    m_Descriptor = -1;
    return 0;
}

void CNetSocket::CloseDescriptor()
{
    DropPending();
    if (m_Descriptor >= 0) close(m_Descriptor);
    m_Descriptor = -1;
}

void CNetSocket::Close()
{
    FreeBuffers();
    Shutdown();
    if (m_BroadcastDescriptor >= 0) {
        close(m_BroadcastDescriptor);
        m_BroadcastDescriptor = -1;
    }
}

int CNetSocket::ConnectTo(const char* host, int32_t port)
{
    sockaddr_in* address = Net_ResolveAddress(host);
    if (!address) return g_NetLastError != 0 ? g_NetLastError : -1;
    address->sin_port = htons((uint16_t)port);
    FormatIP(m_IP, address->sin_addr.s_addr);
    m_Port = port;

    if (m_Descriptor < 0) {
        m_Descriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (m_Descriptor < 0) {
            g_DebugConsole->Output("Error: Can't create socket\n");
            MemoryManager_Free(address);
            return -1;
        }
    }
    int on = 1;
    setsockopt(m_Descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    if (!SetNonBlocking(m_Descriptor, true)) g_DebugConsole->Output("ioctlsocket failed with error: %ld\n", (long)errno);

    int rc = connect(m_Descriptor, reinterpret_cast<sockaddr*>(address), sizeof(*address));
    MemoryManager_Free(address);
    if (rc != 0 && errno != EINPROGRESS && errno != EWOULDBLOCK) {
        int error = errno;
        g_DebugConsole->Output("Error (0x%8x): Could not set socket option\n", error);
        CloseDescriptor();
        g_NetLastError = error;
        return error;
    }
    g_NetLastError = 0;

    if (g_NetSettings.nonBlockingConnect) {
        m_ConnectPending = 1;
        m_ConnectStart = g_NetClock_TestSeam();
        return 0;
    }

    pollfd p{m_Descriptor, POLLIN | POLLOUT, 0};
    int ready = poll(&p, 1, g_NetSettings.connectTimeout > 0 ? g_NetSettings.connectTimeout : 0);
    if (ready <= 0) {
        g_DebugConsole->Output("Socket timeout connecting\n");
        CloseDescriptor();
        g_NetLastError = ETIMEDOUT;
        return ETIMEDOUT; // no connection: never reported as success
    }
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(m_Descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
        // The peer refused or could not be reached: report it rather than a
        // connected socket that has no connection behind it.
        CloseDescriptor();
        g_NetLastError = error;
        return error;
    }
    SetNonBlocking(m_Descriptor, false);
    return 0;
}

// Used by the frame update for a pending non-blocking connect: 1 connected,
// 0 still waiting, -1 failed.
int Net_PollPendingConnect(int descriptor)
{
    pollfd p{descriptor, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0) return 0;
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    return error == 0 ? 1 : -1;
}

namespace {

// One line of /proc/net/tcp or tcp6: the socket's own address and port, its
// peer's, and the user that owns it. Addresses are the kernel's 32-bit words
// as they lie in memory (four of them for IPv6), ports in host order.
struct SProcTcpLine {
    uint32_t local[4];
    uint32_t localPort;
    uint32_t remote[4];
    uint32_t remotePort;
    uint32_t uid;
};

// Reads "WORDS:PORT" where WORDS is `words` times eight hex digits.
bool ParseEndpoint(const char*& p, int words, uint32_t* address, uint32_t* port)
{
    while (*p == ' ') p++;
    for (int w = 0; w < words; w++) {
        char hex[9];
        for (int i = 0; i < 8; i++) {
            if (!std::isxdigit((unsigned char)p[i])) return false;
            hex[i] = p[i];
        }
        hex[8] = '\0';
        address[w] = (uint32_t)std::strtoul(hex, nullptr, 16);
        p += 8;
    }
    if (*p != ':') return false;
    char* end = nullptr;
    *port = (uint32_t)std::strtoul(p + 1, &end, 16);
    if (end == p + 1) return false;
    p = end;
    return true;
}

// "  sl  local_address rem_address   st tx_queue:rx_queue tr:tm->when retrnsmt   uid ..."
bool ParseProcTcpLine(const char* line, int words, SProcTcpLine* out)
{
    const char* p = std::strchr(line, ':');
    if (p == nullptr) return false;
    p++;
    if (!ParseEndpoint(p, words, out->local, &out->localPort)) return false;
    if (!ParseEndpoint(p, words, out->remote, &out->remotePort)) return false;
    // The state, the two queues, the timer, the retransmit count: four
    // fields before the uid.
    for (int field = 0; field < 4; field++) {
        while (*p == ' ') p++;
        while (*p && *p != ' ') p++;
    }
    char* end = nullptr;
    unsigned long uid = std::strtoul(p, &end, 10);
    if (end == p) return false;
    out->uid = (uint32_t)uid;
    return true;
}

// The owner of the socket whose own end is `peer` and whose other end is
// `self`, from one of the kernel's connection tables; -1 when it holds none.
int64_t FindOwner(const char* table, int words, const uint32_t* peer, uint32_t peerPort, const uint32_t* self,
                  uint32_t selfPort)
{
    FILE* f = std::fopen(table, "re");
    if (f == nullptr) return -1;
    char line[512];
    int64_t owner = -1;
    std::fgets(line, sizeof(line), f); // the column names
    while (owner < 0 && std::fgets(line, sizeof(line), f)) {
        SProcTcpLine e{};
        if (!ParseProcTcpLine(line, words, &e)) continue;
        if (e.localPort != peerPort || e.remotePort != selfPort) continue;
        if (std::memcmp(e.local, peer, sizeof(uint32_t) * (size_t)words) != 0) continue;
        if (std::memcmp(e.remote, self, sizeof(uint32_t) * (size_t)words) != 0) continue;
        owner = e.uid;
    }
    std::fclose(f);
    return owner;
}

} // namespace

int64_t Net_PeerUid(int descriptor)
{
    sockaddr_in self{}, peer{};
    socklen_t selfLength = sizeof(self), peerLength = sizeof(peer);
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&self), &selfLength) != 0 || self.sin_family != AF_INET)
        return -1;
    if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || peer.sin_family != AF_INET)
        return -1;
    // TCP on the loopback carries no credentials of the peer; the kernel's
    // table of connections names the user that owns each socket. The peer's
    // socket is the one whose own end is our peer address and whose other
    // end is ours: an IPv4 socket in tcp, or an IPv6 socket speaking to the
    // IPv4-mapped address in tcp6.
    uint32_t peerPort = ntohs(peer.sin_port), selfPort = ntohs(self.sin_port);
    uint32_t peer4[1] = {peer.sin_addr.s_addr}, self4[1] = {self.sin_addr.s_addr};
    int64_t owner = FindOwner("/proc/net/tcp", 1, peer4, peerPort, self4, selfPort);
    if (owner >= 0) return owner;
    uint32_t peer6[4] = {0, 0, htonl(0xFFFFu), peer.sin_addr.s_addr};
    uint32_t self6[4] = {0, 0, htonl(0xFFFFu), self.sin_addr.s_addr};
    return FindOwner("/proc/net/tcp6", 4, peer6, peerPort, self6, selfPort);
}
