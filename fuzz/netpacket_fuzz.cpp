// Feeds arbitrary bytes to the parsers of network input: the packet header
// decision, the TCP reassembly (the bytes arrive in pieces through a
// connected socket pair), the delivery of datagrams, the reliable layer's
// filter and the client's handshake steps. Nothing may read outside what
// arrived, and no size from a peer may make a buffer grow without bound.
#include "FuzzQuiet.h"
#include "base/Checksum.h"
#include "net/Networking_Manager.h"
#include "net/Networking_Reliable.h"
#include "net/zzSocket.h"

#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {


void FeedStream(const uint8_t* data, size_t size, bool handshake)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    CNetSocket socket(NET_KIND_TCP);
    socket.m_Descriptor = pair[0];
    socket.AllocReceiveBuffer(64);
    // The first byte picks the piece length, so that headers and payloads
    // split at every place.
    size_t piece = size ? (size_t)(data[0] % 29) + 1 : 1;
    for (size_t at = size ? 1 : 0; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        if (send(pair[1], data + at, n, MSG_NOSIGNAL) < 0) break;
        if (handshake) socket.PollHandshake();
        else socket.ReceiveTCP(nullptr);
    }
    close(pair[1]);
    if (!handshake) socket.ReceiveTCP(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        Fuzz_SilenceConsoles();
        CRC32_InitTable();
        return true;
    }();
    (void)started;
    if (size > (1u << 16)) return 0;

    if (size >= 12) Net_PacketSizeFromHeader(data);

    CNetSocket udp(NET_KIND_UDP);
    udp.DeliverData((int32_t)size, data);
    Rely_FilterIncoming(&udp, data, (int32_t)size, "127.0.0.1", 9);

    FeedStream(data, size, false);
    FeedStream(data, size, true);

    Rely_FreeAll();
    return 0;
}
