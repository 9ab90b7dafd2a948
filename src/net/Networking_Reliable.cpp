// Reliable UDP over the sockets of the network manager.
#include "net/Networking_Reliable.h"

#include "base/Buffer.h"
#include "base/BufferTable.h"
#include "base/Checksum.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "net/Networking_Manager.h"
#include "net/zzSocket.h"

#include <cstring>

// Shared by every socket: the resend list, the peers and one sequence counter for data and ack
// datagrams alike.
SRelyState g_Rely;

namespace {

constexpr float ACK_INTERVAL_SECONDS = 1.0f;
constexpr float RESEND_INTERVAL_SECONDS = 3.0f;

// Clock values are microseconds: since 0 and now 1,500,000 give 1.5 s, which is past a 1.0 s
// interval; exactly 1.0 s is not.
bool Elapsed(int64_t since, int64_t now, float seconds)
{
    return (float)((double)(now - since) / 1000000.0) > seconds;
}

// A datagram of header and body in a new block; the CRC covers every byte
// after its own word.
uint8_t* BuildDatagram(uint32_t type, uint32_t sequence, const void* body, int32_t bodySize)
{
    // Layout: CRC at offset 0, type at 4, sequence at 8, body from RELY_HEADER_SIZE. The caller
    // owns the block.
    uint8_t* datagram = static_cast<uint8_t*>(MemoryManager_Alloc(bodySize + RELY_HEADER_SIZE));
    Net_WriteU32(datagram + 4, type);
    Net_WriteU32(datagram + 8, sequence);
    if (bodySize > 0) memcpy(datagram + RELY_HEADER_SIZE, body, (size_t)bodySize);
    // Written last because the checksum covers the type, the sequence and the body.
    Net_WriteU32(datagram, CRC32_OfBytes(datagram + 4, bodySize + RELY_HEADER_SIZE - 4));
    return datagram;
}

void Unlink(SRelyResend* entry)
{
    if (entry->prev) entry->prev->next = entry->next;
    else g_Rely.resendFirst = entry->next;
    if (entry->next) entry->next->prev = entry->prev;
    else g_Rely.resendLast = entry->prev;
    entry->prev = entry->next = nullptr;
}

// Appending at the tail keeps the list ordered by last send, oldest first, which is why
// Rely_Update looks only at the head.
void Append(SRelyResend* entry)
{
    entry->prev = g_Rely.resendLast;
    entry->next = nullptr;
    if (g_Rely.resendLast) g_Rely.resendLast->next = entry;
    else g_Rely.resendFirst = entry;
    g_Rely.resendLast = entry;
}

// Sequences recorded since the last ack. Adding RELY_RING_SIZE keeps the value non-negative after
// the head wraps: headIndex 2 with ackedIndex RELY_RING_SIZE-3 gives 5.
int32_t Unacknowledged(const SRelyPeer* peer)
{
    return (peer->headIndex - peer->ackedIndex + RELY_RING_SIZE) % RELY_RING_SIZE;
}

} // namespace

// The datagram goes out unframed through the slot's own socket; a slot holding only a server gives
// -1.
int Rely_SendRaw(int32_t socketId, const char* host, int32_t port, const uint8_t* datagram, int32_t length)
{
    if (socketId < 0 || socketId >= NET_SLOT_COUNT || !g_NetSlots[socketId].used || !g_NetSlots[socketId].socket) return -1;
    return g_NetSlots[socketId].socket->SendTo(host, port, datagram, length, false);
}

int Rely_SendReliable(int32_t socketId, const char* host, int32_t port, int32_t buffer, int32_t size)
{
    IBuffer* source = BufferTable_Get(buffer);
    if (!source || size < 0) return -1;
    if (size > source->GetSize()) size = source->GetSize();
    // Rejected when header plus body would exceed NET_MAX_PACKET_SIZE.
    if (size > NET_MAX_PACKET_SIZE - RELY_HEADER_SIZE) return -1;
    uint32_t sequence = g_Rely.sequence++;
    uint8_t* datagram = BuildDatagram(RELY_TYPE_DATA, sequence, source->GetData(), size);
    int sent = Rely_SendRaw(socketId, host, port, datagram, size + RELY_HEADER_SIZE);
    // Queued even when the first send fails, so Rely_Update retries it. The resend entry takes
    // ownership of the block.
    Rely_QueueResend(socketId, host, port, datagram, size + RELY_HEADER_SIZE, sequence);
    if (sent < 0) return sent;
    // A send that took no body bytes gives -4; success returns the body size, not the datagram
    // length.
    if (sent <= RELY_HEADER_SIZE) return -4;
    return size;
}

void Rely_QueueResend(int32_t socketId, const char* host, int32_t port, uint8_t* datagram, int32_t length, uint32_t sequence)
{
    SRelyResend* entry = static_cast<SRelyResend*>(MemoryManager_Alloc(sizeof(SRelyResend)));
    entry->sequence = sequence;
    entry->datagram = datagram;
    entry->length = length;
    // The host is copied, so the caller's string need not outlive the entry.
    entry->host = MemStrDup(host ? host : "");
    entry->port = port;
    entry->socketId = socketId;
    entry->lastSend = g_NetClock_TestSeam();
    Append(entry);
}

// Callers unlink the entry first; this only frees its blocks.
void Rely_FreeResend(SRelyResend* entry)
{
    MemoryManager_Free(entry->datagram);
    MemoryManager_Free(entry->host);
    MemoryManager_Free(entry);
}

// A sequence that is not queued (an ack that arrives twice) is ignored.
void Rely_Acknowledge(uint32_t sequence)
{
    for (SRelyResend* e = g_Rely.resendFirst; e; e = e->next) {
        if (e->sequence == sequence) {
            Unlink(e);
            Rely_FreeResend(e);
            return;
        }
    }
}

SRelyPeer* Rely_FindPeer(const char* ip, int32_t port, int32_t socketId)
{
    for (SRelyPeer* p = g_Rely.peers; p; p = p->next)
        if (p->port == port && p->socketId == socketId && strcmp(p->ip, ip) == 0) return p;
    return nullptr;
}

// The duplicate check covers only the sequences still held in the peer's ring.
bool Rely_RecordReceived(int32_t socketId, const char* ip, int32_t port, uint32_t sequence)
{
    SRelyPeer* peer = Rely_FindPeer(ip, port, socketId);
    if (peer) {
        for (uint32_t seen : peer->ring) {
            if (seen == sequence) {
                g_DebugConsole->Output("Already received packet %d from %s:%d\n", (int)sequence, ip, port);
                return false;
            }
        }
    } else {
        peer = static_cast<SRelyPeer*>(MemoryManager_Alloc(sizeof(SRelyPeer)));
        peer->ip = MemStrDup(ip);
        peer->port = port;
        peer->socketId = socketId;
        peer->lastAckTime = g_NetClock_TestSeam();
        SRelyPeer** tail = &g_Rely.peers;
        while (*tail) tail = &(*tail)->next;
        *tail = peer;
    }
    peer->ring[peer->headIndex] = sequence;
    peer->headIndex = (uint8_t)((peer->headIndex + 1) % RELY_RING_SIZE);
    // The ring holds RELY_RING_SIZE entries, and head meeting ackedIndex would read as zero
    // pending, so acks are sent once RELY_RING_SIZE-1 are pending.
    if (Unacknowledged(peer) == RELY_RING_SIZE - 1) Rely_SendAcks(peer);
    return true;
}

// The ack datagram takes its own sequence and is queued for resend, so the peer records it and
// acknowledges it like data.
void Rely_SendAckList(int32_t socketId, const char* host, int32_t port, const uint32_t* sequences, int32_t count)
{
    uint8_t body[RELY_RING_SIZE * 4];
    for (int32_t i = 0; i < count; i++) Net_WriteU32(body + i * 4, sequences[i]);
    uint32_t sequence = g_Rely.sequence++;
    uint8_t* datagram = BuildDatagram(RELY_TYPE_ACKS, sequence, body, count * 4);
    Rely_SendRaw(socketId, host, port, datagram, count * 4 + RELY_HEADER_SIZE);
    Rely_QueueResend(socketId, host, port, datagram, count * 4 + RELY_HEADER_SIZE, sequence);
}

void Rely_SendAcks(SRelyPeer* peer)
{
    int32_t n = Unacknowledged(peer);
    if (n <= 0) return;
    uint32_t list[RELY_RING_SIZE];
    for (int32_t i = 0; i < n; i++) list[i] = peer->ring[(peer->ackedIndex + i) % RELY_RING_SIZE];
    Rely_SendAckList(peer->socketId, peer->ip, peer->port, list, n);
    // ackedIndex catches up with the head, and the one-second ack timer restarts.
    peer->ackedIndex = peer->headIndex;
    peer->lastAckTime = g_NetClock_TestSeam();
}

// Returns the offset at which the payload starts for delivery, or -1 to drop the datagram: 8 for
// plain datagrams (CRC and type), the full header for new data, -1 for duplicates and ack lists,
// which are consumed here.
int32_t Rely_FilterIncoming(CNetSocket* socket, const uint8_t* datagram, int32_t length, const char* ip, int32_t port)
{
    if (length < 4 || Net_ReadU32(datagram) != CRC32_OfBytes(datagram + 4, length - 4)) {
        g_DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", ip, port);
        return -1;
    }
    // The type is the low byte of the second word; a datagram holding only a CRC gets 0xFF and is
    // reported as malformed.
    uint32_t type = length >= 8 ? (Net_ReadU32(datagram + 4) & 0xFF) : 0xFF;
    if (type == RELY_TYPE_PLAIN) return 8;
    if ((type == RELY_TYPE_DATA || type == RELY_TYPE_ACKS) && length >= RELY_HEADER_SIZE) {
        uint32_t sequence = Net_ReadU32(datagram + 8);
        bool fresh = Rely_RecordReceived(socket->m_SlotId, ip, port, sequence);
        if (type == RELY_TYPE_DATA) return fresh ? RELY_HEADER_SIZE : -1;
        if (fresh)
            for (int32_t at = RELY_HEADER_SIZE; at + 4 <= length; at += 4) Rely_Acknowledge(Net_ReadU32(datagram + at));
        return -1;
    }
    g_DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip, port);
    return -1;
}

void Rely_Update()
{
    int64_t now = g_NetClock_TestSeam();
    for (SRelyPeer* p = g_Rely.peers; p; p = p->next)
        if (Elapsed(p->lastAckTime, now, ACK_INTERVAL_SECONDS)) Rely_SendAcks(p);
    SRelyResend* first = g_Rely.resendFirst;
    // At most one datagram is resent per call, the oldest; it moves to the tail with the new send
    // time.
    if (first && Elapsed(first->lastSend, now, RESEND_INTERVAL_SECONDS)) {
        Unlink(first);
        Rely_SendRaw(first->socketId, first->host, first->port, first->datagram, first->length);
        first->lastSend = now;
        Append(first);
    }
}

void Rely_FreeAll()
{
    while (g_Rely.resendFirst) {
        SRelyResend* e = g_Rely.resendFirst;
        Unlink(e);
        Rely_FreeResend(e);
    }
    while (g_Rely.peers) {
        SRelyPeer* p = g_Rely.peers;
        g_Rely.peers = p->next;
        MemoryManager_Free(p->ip);
        MemoryManager_Free(p);
    }
    // The counter restarts at 1.
    g_Rely.sequence = 1;
}
