// Ogg streaming: sounds played from Ogg Vorbis data (a file of their own, or
// compressed data held in memory) are decoded by worker threads while they
// play, in 64 KB pieces queued on the voice's OpenAL source. Four streaming
// threads each serve every fourth channel; channel c is the Ogg side of voice
// c and uses the pool's source c. The main thread talks to a channel only
// through a one-byte command and a few fields guarded by its thread's lock.
//
// Also here: the decoder's memory callbacks, decoding a whole sound into one
// buffer (decompress-on-load sounds), reading an Ogg sound's header, and the
// scripts' streams (streamed sounds made at run time from a file name).
#pragma once

#include "base/Thread.h"

#include <tremor/ivorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SAudioSound;
struct COggSyncGroup;

constexpr int32_t OGG_PIECE_BYTES = 65536;
constexpr int32_t OGG_THREAD_COUNT = 4;
constexpr int32_t OGG_LOG_BYTES = 2048;

// Commands the main thread leaves for a channel.
constexpr uint8_t OGG_CMD_START = 1;
constexpr uint8_t OGG_CMD_LOOP = 2;
constexpr uint8_t OGG_CMD_PAUSED = 4;
constexpr uint8_t OGG_CMD_STOP = 8;
constexpr uint8_t OGG_CMD_POSITION = 16;

// Text a worker collects for the main thread's console (kept below 2048
// characters; what does not fit is dropped).
struct SOggLog {
    char text[OGG_LOG_BYTES] = {};
    bool hasText = false;
    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// One decoding channel.
struct SOggChannel {
    OggVorbis_File decoder{};
    bool decoderOpen = false;
    FILE* file = nullptr;              // the streamed sound's file while open
    vorbis_info* info = nullptr;       // channels and rate of the open stream
    uint8_t* pcm = nullptr;            // two halves of 64 KB
    uint8_t* half[2] = {nullptr, nullptr};
    int32_t nextHalf = 0;
    uint32_t buffers[2] = {0, 0};
    bool buffersMade = false;
    uint32_t source = 0;               // 0: none (sync-group channels)
    int32_t channel = -1;
    SAudioSound* current = nullptr;
    uint32_t readPosition = 0;         // into the current sound's Ogg data
    int32_t state = 0;                 // 0 idle, 1 playing, 2 looping, 3 ended
    uint8_t active = 0;                // under the thread's lock
    uint8_t command = 0;               // under the thread's lock
    SAudioSound* pending = nullptr;    // under the thread's lock
    // Pieces taken off the source since the start or the last seek;
    // changed with the queue under the thread's lock while the channel plays.
    int32_t buffersFinished = 0;
    int64_t startMs = 0;
    float startSeconds = 0.0f;         // under the thread's lock
    // Under the thread's lock: a start or seek taken from the command and
    // not yet playing (the source is being stopped, emptied and refilled).
    bool applying = false;
    float mixGain = 1.0f;
    int64_t pcmTotal = INT64_MAX;

    // Makes the PCM halves and, with `withBuffers`, the two OpenAL buffers.
    bool SetUp(bool withBuffers);
    // Closes the decoder and frees buffers and memory.
    void Free();
    // Opens the decoder on a sound: a streamed sound's resolved path, or its
    // Ogg data in memory. Errors go to `log` (none: silent). 0 on success.
    int32_t Open(SAudioSound* sound, SOggLog* log);
    void CloseDecoder();
    // Decodes up to `want` bytes into `into`; at the end of the stream a
    // looping channel starts over from the start. Returns the bytes decoded;
    // `failed` is set on a read error, and when the stream yields nothing
    // right after a seek to its start (a damaged stream that would otherwise
    // be read and sought for ever).
    int32_t Decode(uint8_t* into, int32_t want, bool looping, SOggLog* log, bool* failed);
    // Decodes into the next PCM half and hands it to an OpenAL buffer;
    // returns the bytes decoded (0 at the end, or after a failure).
    int32_t Fill(uint32_t buffer, bool looping, SOggLog* log);
};

// Tremor's callbacks for Ogg data in memory; the data source is the channel.
size_t OggMemory_Read(void* destination, size_t size, size_t count, void* channel);
int OggMemory_Seek(void* channel, ogg_int64_t offset, int whence);
int OggMemory_Close(void* channel);
long OggMemory_Tell(void* channel);

// One streaming thread and its channels.
struct COggThread {
    SOggLog log;
    uint8_t quit = 0;
    bool started = false;
    SOggChannel* channels = nullptr;
    int32_t channelCount = 0;
    int32_t index = 0;
    uint8_t* commandCopies = nullptr;  // 8 bytes per channel
    CMutex* lock = nullptr;
    CThread* worker = nullptr;

    bool Create(int32_t t, int32_t threadCount, int32_t channelCount);
    void Destroy();
    static int32_t Run(CThread* thread);
    // Stops a running channel: source stopped and emptied, decoder closed.
    void StopChannel(SOggChannel* c);
    void StartChannel(SOggChannel* c, bool loop, int64_t startMs, bool paused);
    void SeekChannel(SOggChannel* c, int64_t ms);
    void ServiceChannel(SOggChannel* c);
    void ClearActive(SOggChannel* c);
};

class COggAudio {
public:
    COggThread* m_Threads = nullptr;
    int32_t m_ThreadCount = 0;
    int32_t m_TotalChannels = 0;
    COggSyncGroup** m_SyncGroups = nullptr;
    int32_t m_SyncGroupCapacity = 0;
    int32_t m_SyncGroupCount = 0;
    int32_t m_DebugSyncGroup = -1;

    void Init(int32_t threadCount, int32_t sourceCount);
    // Starts a sound on a channel (no sync group: -1) and returns the slot
    // number, or -1 when it cannot.
    int32_t PlaySound(int32_t channel, SAudioSound* sound, bool loop, float startSeconds, int32_t syncGroup);
    void Stop(int32_t channel);
    void Seek(int32_t channel, float seconds);
    void Pause(int32_t channel);
    void Resume(int32_t channel);
    void Update();
    // Before a sound's record is freed: no channel takes it up any more, and
    // a start or seek a streaming thread has taken with it (and may be
    // reading the record for) is waited for.
    void Forget(const SAudioSound* sound);
    bool ReadInfo(SAudioSound* sound);
    void Shutdown();
    // The channel record of channel c, or null (no thread started for it).
    SOggChannel* Channel(int32_t channel);
    COggThread* ThreadOf(int32_t channel);
};

extern COggAudio g_OggAudio;

// A streamed sound's file: its resolved path, mapped from its file name on
// first use (null when no such file exists).
const char* Audio_ResolveStreamPath(SAudioSound* sound);
// Takes every queued buffer off a stopped source.
void Audio_UnqueueAll(uint32_t source);
// A new OpenAL buffer with the whole decoded sound, or 0.
uint32_t DecompressOgg(SAudioSound* sound);

int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);

struct SAudioVoice;
// The track position of an Ogg-played voice, in seconds. A start or seek
// the streaming thread has not carried out yet reads as the position it
// asked for.
float Audio_OggTrackPosition(SAudioVoice* voice, SAudioSound* sound);

struct SAudioSound;
// Starts an Ogg-played sound on a streaming channel; -1 when it cannot.
int32_t Audio_OggPlay(int32_t channel, SAudioSound* sound, bool loop, float startSeconds);
void Audio_OggStop(int32_t channel);
void Audio_OggPause(int32_t channel);
void Audio_OggResume(int32_t channel);
void Audio_OggSeek(int32_t channel, float seconds);
// Decodes a whole Ogg image into a new OpenAL buffer; 0xFFFFFFFF on failure.
uint32_t Audio_DecompressOgg(SAudioSound* sound);
// Reads length, rate, channels and sample total of an Ogg sound.
bool Audio_ReadOggHeader(SAudioSound* sound);
