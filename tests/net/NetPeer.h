// Shared pieces of the network tests: the network engine's events recorded
// (with the bytes of their buffers), servers bound to the loopback only, and
// a plain POSIX peer that speaks to the runner's sockets from outside its
// code. The tests of the network built-ins add the built-ins on top
// (builtins/NetTestSupport.h).
#pragma once

#include "base/Async_Queue.h"
#include "base/Buffer.h"
#include "base/BufferTable.h"
#include "base/Console.h"
#include "base/DS_Map.h"
#include "net/NetHost.h"
#include "net/Networking_Manager.h"
#include "net/Networking_Reliable.h"
#include "net/zzServer.h"
#include "net/zzSocket.h"
#include "base/Timing.h"
#include "common/HangLimit.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct NetEvent {
    int type = -1;
    int id = -1;
    int socket = -1;
    int port = -1;
    int size = -1;
    int succeeded = -1;
    std::string ip;
    std::string bytes; // the event buffer's contents
    int map = -1;      // the map the engine handed to the game
    bool dataEvent = false;
};

inline std::vector<NetEvent>* g_TestNetEvents = nullptr;
inline std::function<void(const NetEvent&)> g_TestNetOnEvent;

inline double MapReal(CDS_Map* map, const char* key, double fallback = -1)
{
    SValue k{};
    SValue_SetString(&k, key);
    SMapEntry* e = map->Find(&k);
    SValue_Free(&k);
    return e && SValue_IsReal(&e->m_Value) ? e->m_Value.val : fallback;
}

inline std::string MapText(CDS_Map* map, const char* key)
{
    SValue k{};
    SValue_SetString(&k, key);
    SMapEntry* e = map->Find(&k);
    SValue_Free(&k);
    return e && SValue_IsString(&e->m_Value) && e->m_Value.str ? e->m_Value.str : "<none>";
}

// The test's network host: records each event the engine asks the game to
// perform, with the map's contents as they are then.
inline void RecordNetEvent(int32_t mapId, bool dataEvent)
{
    CDS_Map* map = DS_MapFromIndex(mapId);
    ASSERT_NE(map, nullptr);
    NetEvent e;
    e.map = mapId;
    e.dataEvent = dataEvent;
    e.type = (int)MapReal(map, "type");
    e.id = (int)MapReal(map, "id");
    e.socket = (int)MapReal(map, "socket");
    e.port = (int)MapReal(map, "port");
    e.size = (int)MapReal(map, "size");
    e.succeeded = (int)MapReal(map, "succeeded");
    e.ip = MapText(map, "ip");
    int buffer = (int)MapReal(map, "buffer");
    if (e.type == NET_EVENT_DATA) {
        IBuffer* b = BufferTable_Get(buffer);
        EXPECT_NE(b, nullptr);
        if (b && e.size > 0) e.bytes.assign(reinterpret_cast<const char*>(b->GetData()), (size_t)e.size);
    }
    if (g_TestNetEvents) g_TestNetEvents->push_back(e);
    if (g_TestNetOnEvent) g_TestNetOnEvent(e);
}

// A framed packet as it travels: header and payload.
inline std::string Framed(const std::string& payload, uint32_t magic = NET_PACKET_MAGIC, uint32_t second = 12,
                          int64_t sizeWord = -1)
{
    std::string out(12, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
    Net_WriteU32(p, magic);
    Net_WriteU32(p + 4, second);
    Net_WriteU32(p + 8, sizeWord >= 0 ? (uint32_t)sizeWord : (uint32_t)payload.size());
    return out + payload;
}

// How long a test waits for bytes, connections and events before it fails:
// the hang limit, while every wait ends as soon as what it waits for has come.
constexpr int kNetWaitMs = fwtest::kHangMs;

// Waits (up to kNetWaitMs) until `done` holds.
inline bool WaitFor(const std::function<bool()>& done)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNetWaitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Bytes waiting to be read on a socket (for a datagram socket: the size of
// the next datagram).
inline int Pending(int fd)
{
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Connections waiting to be accepted on a listening socket (the system
// reports its accept queue in this field for listening sockets).
inline int AcceptQueue(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? (int)info.tcpi_unacked : -1;
}

// A plain POSIX socket: the peer that is not the runner.
class Peer {
public:
    explicit Peer(int type = SOCK_STREAM) { fd = socket(AF_INET, type, 0); }
    ~Peer()
    {
        if (fd >= 0) close(fd);
    }
    bool Connect(int port)
    {
        sockaddr_in a = Loopback(port);
        return connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    // Binds to the loopback at a port the system chooses; returns it.
    int BindAny()
    {
        sockaddr_in a = Loopback(0);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return -1;
        return LocalPort(fd);
    }
    int Listen()
    {
        int port = BindAny();
        listen(fd, 4);
        return port;
    }
    // Accepts one connection (waits up to kNetWaitMs); the new peer.
    int AcceptFd()
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kNetWaitMs) <= 0) return -1;
        return accept(fd, nullptr, nullptr);
    }
    void Send(const std::string& bytes) { ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size()); }
    void SendTo(int port, const std::string& bytes)
    {
        sockaddr_in a = Loopback(port);
        ASSERT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a)), (ssize_t)bytes.size());
    }
    // Reads until `count` bytes came, the peer closed or `ms` passed.
    std::string Receive(size_t count, int ms = kNetWaitMs)
    {
        std::string out;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buf[4096];
            ssize_t n = recv(fd, buf, std::min(sizeof(buf), count - out.size()), 0);
            if (n <= 0) break;
            out.append(buf, (size_t)n);
        }
        return out;
    }
    // True when the other side closed the connection (within `ms`).
    bool SeesClose(int ms = kNetWaitMs)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char c;
        return recv(fd, &c, 1, MSG_PEEK) == 0;
    }
    static sockaddr_in Loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    static int LocalPort(int fd)
    {
        sockaddr_in a{};
        socklen_t l = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
        return ntohs(a.sin_port);
    }
    int fd = -1;
};

// A clock the tests move by hand.
inline int64_t g_TestNow = 1000000;
inline int64_t TestClock() { return g_TestNow; }

// The network engine of a test: servers bound to the loopback, every event
// the engine hands to the game recorded, and the frame's network work run
// by hand. A fixture calls NetSetUp and NetTearDown around each case.
class NetEngine {
protected:
    void NetSetUp()
    {
        g_NetSettings.bindAddress = INADDR_LOOPBACK;
        g_NetSettings.connectTimeout = 50000;
        g_NetSettings.nonBlockingConnect = 0;
        g_TestNetEvents = &events;
        g_NetHost.fireNetworkEvent = RecordNetEvent;
    }
    void NetTearDown()
    {
        Net_DestroyAll();
        g_NetHost = {};
        g_TestNetEvents = nullptr;
        g_TestNetOnEvent = nullptr;
        g_NetClock_TestSeam = Timing_GetMicroseconds;
    }

    // Runs the frame's network work until the condition holds or `ms` passed.
    bool PumpUntil(const std::function<bool()>& done, int ms = kNetWaitMs)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Net_Update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Runs the frame's network work until `count` bytes came to the peer,
    // it closed or kNetWaitMs passed; what came. The runner writes to the
    // peer only during its frames, so a plain wait on the peer could miss it.
    std::string PumpReceive(Peer& peer, size_t count)
    {
        std::string out;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNetWaitMs);
        while (out.size() < count && std::chrono::steady_clock::now() < end) {
            Net_Update();
            pollfd p{peer.fd, POLLIN, 0};
            if (poll(&p, 1, 2) <= 0) continue;
            char buf[4096];
            ssize_t n = recv(peer.fd, buf, std::min(sizeof(buf), count - out.size()), 0);
            if (n <= 0) break;
            out.append(buf, (size_t)n);
        }
        return out;
    }
    // A few frames of network work: lets what is already on its way arrive
    // before a test checks that nothing (more) happened.
    void Pump(int frames = 20)
    {
        for (int i = 0; i < frames; i++) {
            Net_Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    size_t CountOf(int type) const
    {
        size_t n = 0;
        for (const NetEvent& e : events) n += e.type == type;
        return n;
    }
    std::vector<NetEvent> DataEvents() const
    {
        std::vector<NetEvent> out;
        for (const NetEvent& e : events)
            if (e.type == NET_EVENT_DATA) out.push_back(e);
        return out;
    }

    std::vector<NetEvent> events;
};
