// Reliable UDP: framed datagrams of a socket with the reliable flag carry a
// 12-byte header (CRC-32 of the rest, type, sequence number), are kept and
// resent every 3 seconds until the peer acknowledges them; the receiving
// side drops corrupt and duplicate datagrams and acknowledges what it got in
// batches, at most once a second per peer or at once when its ring fills.
#pragma once

#include <cstdint>

class CNetSocket;

constexpr int32_t RELY_HEADER_SIZE = 12;
constexpr uint32_t RELY_TYPE_PLAIN = 0;
constexpr uint32_t RELY_TYPE_DATA = 1;
constexpr uint32_t RELY_TYPE_ACKS = 2;
constexpr int32_t RELY_RING_SIZE = 255;

// One sender as seen by one receiving socket.
struct SRelyPeer {
    char* ip;
    int32_t port;
    int32_t socketId;
    uint32_t ring[RELY_RING_SIZE];
    uint8_t ackedIndex;
    uint8_t headIndex;
    SRelyPeer* next;
    int64_t lastAckTime;
};

// A sent datagram waiting for its acknowledgement. The datagram's bytes are
// the layer's own: no script can reach or replace them before a resend.
struct SRelyResend {
    uint32_t sequence;
    uint8_t* datagram;
    int32_t length;
    char* host;
    int32_t port;
    int32_t socketId;
    int64_t lastSend;
    SRelyResend* prev;
    SRelyResend* next;
};

// The layer's state: the next sequence number, the senders heard from and
// the sent datagrams waiting for their acknowledgement, oldest first.
struct SRelyState {
    uint32_t sequence = 1; // the next sequence number (first 1)
    SRelyPeer* peers = nullptr;
    SRelyResend* resendFirst = nullptr;
    SRelyResend* resendLast = nullptr;
};
extern SRelyState g_Rely;

// Sends `size` bytes of the script buffer as one reliable datagram: the
// payload size, a negative send code, or -4 when 12 bytes or fewer went out.
int Rely_SendReliable(int32_t socketId, const char* host, int32_t port, int32_t buffer, int32_t size);
// An unframed send of a prepared datagram through the socket of that slot.
int Rely_SendRaw(int32_t socketId, const char* host, int32_t port, const uint8_t* datagram, int32_t length);
// Where the payload of a received datagram starts, or -1 when nothing is to
// be delivered (corrupt, duplicate, acknowledgement list, unknown type).
int32_t Rely_FilterIncoming(CNetSocket* socket, const uint8_t* datagram, int32_t length, const char* ip, int32_t port);
// False for a sequence number already received from that peer.
bool Rely_RecordReceived(int32_t socketId, const char* ip, int32_t port, uint32_t sequence);
SRelyPeer* Rely_FindPeer(const char* ip, int32_t port, int32_t socketId);
void Rely_SendAckList(int32_t socketId, const char* host, int32_t port, const uint32_t* sequences, int32_t count);
void Rely_SendAcks(SRelyPeer* peer);
void Rely_QueueResend(int32_t socketId, const char* host, int32_t port, uint8_t* datagram, int32_t length, uint32_t sequence);
void Rely_FreeResend(SRelyResend* entry);
void Rely_Acknowledge(uint32_t sequence);
void Rely_Update();
// Frees every peer and resend entry (shutdown).
void Rely_FreeAll();
