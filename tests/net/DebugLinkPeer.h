// The debugger's side of the debugger link for tests: little-endian words
// of requests and replies, the connect answer, a request sent on a peer
// with its whole reply read back, and a fixture with a link to connect to.
#pragma once

#include "base/Async_Queue.h"
#include "base/BufferTable.h"
#include "base/Console.h"
#include "common/CaptureConsole.h"
#include "common/KeepGlobal.h"
#include "net/DebugLink.h"
#include "net/NetPeer.h"
#include "script/VM_Error.h"

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

namespace debug_peer {

// Little-endian words of a reply, read in order; a read past the end gives
// 0xDEADDEAD and leaves AtEnd() false for good.
struct Reader {
    std::string bytes;
    size_t at = 0;
    uint32_t U32()
    {
        if (at + 4 > bytes.size()) {
            at = bytes.size() + 1;
            return 0xDEADDEAD;
        }
        uint32_t v = Net_ReadU32(reinterpret_cast<const uint8_t*>(bytes.data() + at));
        at += 4;
        return v;
    }
    int32_t S32() { return (int32_t)U32(); }
    uint64_t U64()
    {
        uint64_t low = U32();
        return low | ((uint64_t)U32() << 32);
    }
    float F32()
    {
        uint32_t b = U32();
        float f;
        memcpy(&f, &b, 4);
        return f;
    }
    double F64()
    {
        uint64_t b = U64();
        double d;
        memcpy(&d, &b, 8);
        return d;
    }
    std::string String()
    {
        uint32_t n = U32();
        if (n == 0 || at + n > bytes.size()) return "<bad>";
        std::string s = bytes.substr(at, n - 1);
        at += n;
        return s;
    }
    std::string Bytes(size_t n)
    {
        if (at + n > bytes.size()) {
            at = bytes.size() + 1;
            return "";
        }
        std::string s = bytes.substr(at, n);
        at += n;
        return s;
    }
    bool AtEnd() const { return at == bytes.size(); }
};

inline std::string Words(std::initializer_list<uint32_t> words)
{
    std::string out(words.size() * 4, '\0');
    size_t i = 0;
    for (uint32_t w : words) Net_WriteU32(reinterpret_cast<uint8_t*>(&out[4 * i++]), w);
    return out;
}

// A string as the debugger sends it: u32 length counting the NUL, the bytes, the NUL.
inline std::string Text(const std::string& text)
{
    return Words({(uint32_t)text.size() + 1}) + text + std::string(1, '\0');
}

inline std::string Request(uint32_t command, const std::string& body = "")
{
    return Words({DEBUG_PACKET_MAGIC, 44, (uint32_t)(16 + body.size()), command}) + body;
}

inline std::string Answer()
{
    return Words({NET_ANSWER_A, NET_ANSWER_B, (uint32_t)NET_ANSWER_SIZE, 0});
}

// Sends a request and reads its whole reply (the size word says how long),
// calling `pump` between reads while the header has not come.
inline Reader Ask(Peer& peer, const std::string& packet, const std::function<void()>& pump = {})
{
    if (!packet.empty()) peer.Send(packet);
    std::string head;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNetWaitMs);
    while (head.size() < 8 && std::chrono::steady_clock::now() < end) {
        if (pump) pump();
        head += peer.Receive(8 - head.size(), 5);
    }
    Reader r;
    if (head.size() < 8) return r;
    uint32_t size = Net_ReadU32(reinterpret_cast<const uint8_t*>(head.data() + 4));
    r.bytes = head + peer.Receive(size - 8);
    return r;
}

// A link server on the loopback for each test, and a peer that plays the
// debugger against it; the test polls the link as the frame would.
class LinkTest : public testing::Test, public NetEngine {
protected:
    void SetUp() override
    {
        // No error reported yet, no asynchronous event waiting and no
        // buffer, whatever a test before this one in the process left.
        Code_Error_ResetState();
        Async_FreeAll();
        BufferTable_FreeAll();
        g_Headless = true;
        m_Consoles.To(&m_Log);
        NetSetUp();
        ASSERT_TRUE(Debug_StartLink(0));
        ASSERT_GT(Debug_LinkPort(), 0);
    }
    void TearDown() override
    {
        Debug_StopLink();
        NetTearDown();
        Code_Error_ResetState();
        Async_FreeAll();
        m_Consoles.Back();
    }

    // Connects the peer and answers the greeting: the link is connected.
    void Connect()
    {
        ASSERT_TRUE(peer.Connect(Debug_LinkPort()));
        ASSERT_TRUE(TickUntil([] { return g_DebugLink.server->m_Connected > 0; }));
        ASSERT_EQ(peer.Receive(NET_CONNECT_STRING_SIZE).size(), (size_t)NET_CONNECT_STRING_SIZE);
        peer.Send(Answer());
        ASSERT_TRUE(TickUntil([] { return Debug_IsConnected(); }));
        ASSERT_EQ(peer.Receive(NET_REPLY_SIZE).size(), (size_t)NET_REPLY_SIZE);
    }

    bool TickUntil(const std::function<bool()>& done, int ms = kNetWaitMs)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Debug_Tick();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    Reader Ask(const std::string& packet) { return debug_peer::Ask(peer, packet, [] { Debug_Tick(); }); }

    Peer peer;
    TCaptureConsole m_Log;
    TConsoleSwap m_Consoles;
    KeepGlobal<bool> m_KeepHeadless{g_Headless};
};


} // namespace debug_peer
