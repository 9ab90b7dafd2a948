/*
 * Plays Ogg Vorbis sounds by decoding them on worker threads into two alternating 64 KB PCM halves
 * that are queued on a voice's OpenAL source, and also decodes whole sounds into one buffer and
 * reads stream headers. The main thread's COggAudio methods never touch a playing channel's
 * decoder: they write a command byte, the pending sound and a start time under the owning thread's
 * lock. Each COggThread::Run cycle copies and clears those commands under the lock, then starts,
 * stops, seeks and refills its channels outside it, taking the lock again only around queue
 * changes and counters that Audio_OggTrackPosition reads. Update, called on the main thread,
 * forwards worker log text to the console and releases voices whose channel a worker has marked
 * inactive.
 */
#include "audio/Audio_Ogg.h"

#include "audio/Audio_Main.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Queue.h"
#include "audio/MCI_Music.h"
#include "audio/Audio_Sync.h"
#include "audio/Audio_Voice.h"
#include "base/Console.h"
#include "base/FileM.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "base/Timing.h"

#include <AL/al.h>

#include <cstdarg>
#include <cmath>
#include <cstring>

COggAudio g_OggAudio;

// ---- log text -------------------------------------------------------------------------------------

void SOggLog::Append(const char* format, ...)
{
    // vsnprintf truncates one formatted piece to 255 characters; if that piece would then overflow
    // the 2048-byte text, the whole piece is dropped rather than cut, so the text stays
    // NUL-terminated.
    char piece[256];
    va_list args;
    va_start(args, format);
    vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    size_t have = std::strlen(text);
    size_t add = std::strlen(piece);
    // The >= leaves room for the terminating NUL that the memcpy of add + 1 bytes copies.
    if (have + add >= sizeof text) return;
    std::memcpy(text + have, piece, add + 1);
    hasText = true;
}

// ---- memory callbacks -----------------------------------------------------------------------------

size_t OggMemory_Read(void* destination, size_t size, size_t count, void* source)
{
    // The decoder's data source is the channel itself, so the read position lives in the channel
    // and the bytes come from the channel's current sound; with no sound or data this reports end
    // of stream.
    SOggChannel* c = (SOggChannel*)source;
    SAudioSound* s = c->current;
    if (!s || !s->pOggData || s->oggSize <= 0) return 0;
    // readPosition never exceeds oggSize, because Seek clamps it and the copy below is limited to
    // what is left, so this subtraction cannot wrap.
    size_t available = (size_t)s->oggSize - c->readPosition;
    size_t want = size * count;
    if (want > available) want = available;
    std::memcpy(destination, s->pOggData + c->readPosition, want);
    // The return value is a byte count, not an item count.
    c->readPosition += (uint32_t)want;
    return want;
}

int OggMemory_Seek(void* source, ogg_int64_t offset, int whence)
{
    SOggChannel* c = (SOggChannel*)source;
    uint32_t size = c->current && c->current->oggSize > 0 ? (uint32_t)c->current->oggSize : 0;
    // The offset is cut to 32 bits and added with unsigned wraparound, so negative offsets still
    // move back: readPosition 100 with SEEK_CUR and offset -10 gives low 0xFFFFFFF6, and the sum
    // wraps to 90.
    uint32_t low = (uint32_t)offset;
    uint32_t position;
    switch (whence) {
    case SEEK_SET: position = low; break;
    case SEEK_CUR: position = c->readPosition + low; break;
    case SEEK_END: position = size + low; break;
    default: return -1;
    }
    // A position past the end, including one a negative offset wrapped below zero, parks the read
    // position at the end and reports failure to the decoder.
    if (position > size) {
        c->readPosition = size;
        return -1;
    }
    c->readPosition = position;
    return 0;
}

// Nothing to release: the Ogg data belongs to the sound record, not the decoder.
int OggMemory_Close(void*) { return 0; }

long OggMemory_Tell(void* source) { return (long)((SOggChannel*)source)->readPosition; }

namespace {

const ov_callbacks kMemoryCallbacks = {OggMemory_Read, OggMemory_Seek, OggMemory_Close, OggMemory_Tell};

// Starts from AL_INITIAL, which every caller here treats as neither playing nor paused.
ALint SourceState(uint32_t source)
{
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

} // namespace

void Audio_UnqueueAll(uint32_t source)
{
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    // Stopped sources report every queued buffer as processed.
    while (queued-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(source, 1, &b);
    }
}

// ---- channels -------------------------------------------------------------------------------------

bool SOggChannel::SetUp(bool withBuffers)
{
    // The two buffers are generated once per channel and reused for every later sound; the Create
    // path asks for them, while stack channels used only for decoding never do.
    if (withBuffers && !buffersMade) {
        Audio_CheckALError("SOggChannel before alGenBuffers");
        alGenBuffers(2, buffers);
        Audio_CheckALError("SOggChannel alGenBuffers");
        buffersMade = true;
    }
    if (!pcm) {
        // One 128 KB block split into two halves, allocated once; while one half is queued the
        // other is being decoded, and Fill alternates between them.
        pcm = (uint8_t*)MemoryManager_Alloc(2 * (size_t)OGG_PIECE_BYTES);
        half[0] = pcm;
        half[1] = pcm + OGG_PIECE_BYTES;
    }
    nextHalf = 0;
    // False only when the PCM block could not be allocated.
    return pcm != nullptr;
}

void SOggChannel::CloseDecoder()
{
    if (decoderOpen) ov_clear(&decoder);  // closes the file handed to ov_open
    else if (file) fclose(file);
    decoderOpen = false;
    file = nullptr;
    // info points into the decoder's state, so it is invalid once the decoder is cleared.
    info = nullptr;
}

void SOggChannel::Free()
{
    // The decoder is closed before the buffers are deleted and the PCM block freed.
    CloseDecoder();
    if (buffersMade) alDeleteBuffers(2, buffers);
    buffersMade = false;
    MemoryManager_Free(pcm);
    pcm = half[0] = half[1] = nullptr;
}

int32_t SOggChannel::Open(SAudioSound* sound, SOggLog* log)
{
    CloseDecoder();
    // A streaming thread opens the sound it took under its lock; the main
    // thread reads that field under the lock, so it is written only when it
    // changes.
    if (current != sound) current = sound;
    if (!sound) return -1;
    if (sound->streamed) {
        const char* path = sound->pResolvedPath;
        // Only an already resolved path is opened here; a streamed sound without one fails with a
        // log line.
        FILE* f = path ? fopen(path, "rb") : nullptr;
        if (!f) {
            if (log) log->Append("Could not open Ogg file %s\n", path ? path : "");
            return -1;
        }
        int error = ov_open(f, &decoder, nullptr, 0);
        if (error != 0) {
            // ov_open took no ownership on failure, so the file is closed here.
            fclose(f);
            if (log) log->Append("ov_open error %d\n", error);
            return error;
        }
        file = f;
    } else {
        // The memory callbacks read from readPosition, so it is reset before the decoder parses
        // the header from the start of the data.
        readPosition = 0;
        int error = ov_open_callbacks(this, &decoder, nullptr, 0, kMemoryCallbacks);
        if (error != 0) {
            if (log) log->Append("ov_open_callbacks error %d\n", error);
            return error;
        }
    }
    decoderOpen = true;
    info = ov_info(&decoder, -1);
    // A stream the decoder accepted but that names no channels or rate
    // cannot be played (the buffer formats need both).
    if (!info || info->channels < 1 || info->rate < 1) {
        CloseDecoder();
        if (log) log->Append("ov_open error %d\n", OV_EBADHEADER);
        return OV_EBADHEADER;
    }
    return 0;
}

int32_t SOggChannel::Decode(uint8_t* into, int32_t want, bool looping, SOggLog* log, bool* failed)
{
    *failed = false;
    int32_t total = 0;
    // Guards against a loop where a seek to the start is followed at once by end of stream again;
    // any bytes read in between clear it.
    bool atStart = false; // sought to the start, nothing read since
    while (total < want) {
        int bitstream = 0;
        // ov_read returns at most the remaining room, possibly fewer bytes than asked, so the loop
        // keeps reading until the request is full.
        long got = ov_read(&decoder, (char*)into + total, want - total, &bitstream);
        if (got > 0) {
            total += (int32_t)got;
            atStart = false;
        } else if (got < 0) {
            if (log) log->Append("ov_read error: %d\n", (int)got);
            *failed = true;
            break;
        } else {
            // A non-looping stream at its end returns a short count, or 0 when nothing at all was
            // left.
            if (!looping) break;
            if (atStart) {
                if (log) log->Append("ogg stream yields no samples from its start\n");
                *failed = true;
                break;
            }
            int error = ov_raw_seek(&decoder, 0);
            if (error != 0) {
                if (log) log->Append("ov_raw_seek error %d\n", error);
                // A failed seek ends this fill with what was decoded so far, without marking it
                // failed.
                break;
            }
            atStart = true;
        }
    }
    return total;
}

int32_t SOggChannel::Fill(uint32_t buffer, bool looping, SOggLog* log)
{
    uint8_t* into = half[nextHalf];
    bool failed = false;
    int32_t total = Decode(into, OGG_PIECE_BYTES, looping, log, &failed);
    if (failed) {
        // The half is still switched on failure, and 0 is returned so callers treat it like the
        // end of the stream.
        nextHalf ^= 1;
        return 0;
    }
    // A zero buffer id decodes without uploading.
    if (total > 0 && buffer != 0) {
        // ov_read here writes 16-bit samples, so the format follows only from the channel count;
        // anything that is not mono is uploaded as stereo.
        ALenum format = info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        alBufferData(buffer, format, into, total, (ALsizei)info->rate);
    }
    nextHalf ^= 1;
    return total;
}

// ---- streaming threads ----------------------------------------------------------------------------

bool COggThread::Create(int32_t t, int32_t threadCount, int32_t count)
{
    // Thread t owns channels t, t + threadCount, t + 2 * threadCount and so on; with 4 threads,
    // thread 1's slot 2 is channel 9, matching ThreadOf and Channel.
    index = t;
    channelCount = count;
    channels = new SOggChannel[(size_t)count];
    for (int32_t i = 0; i < count; ++i) {
        SOggChannel& c = channels[i];
        c.channel = t + i * threadCount;
        // Channels past the pool's source count get source 0, which PlaySound and StartChannel
        // refuse.
        c.source = c.channel < g_AudioSourceCount ? g_AudioSources[c.channel] : 0;
        c.SetUp(true);
    }
    // Eight bytes per channel are reserved, but only the first byte of each is written and read,
    // in Run.
    commandCopies = (uint8_t*)MemoryManager_Alloc(8 * (size_t)count);
    lock = new CMutex("OggMutex");
    quit = 0;
    worker = new CThread();
    // Run starts at once and reads these fields, so everything it uses is set up before Start.
    if (worker->Start(Run, this)) {
        started = true;
        return true;
    }
    g_DebugConsole->Output("Error %d creating ogg thread\n", (int)worker->m_LastError);
    delete worker;
    worker = nullptr;
    // started is still false here, so Destroy frees the channels and lock without trying to join a
    // thread.
    Destroy();
    return false;
}

void COggThread::Destroy()
{
    if (started && worker) {
        // quit is set under the lock because Run reads it in the same locked section where it
        // copies commands; Join then waits for the stop pass Run makes on its next cycle.
        lock->Lock();
        quit = 1;
        lock->Unlock();
        worker->Join();
    }
    delete worker;
    worker = nullptr;
    // Each channel's decoder, buffers and PCM block are freed only after the worker has exited,
    // since Run uses them without the lock.
    for (int32_t i = 0; i < channelCount; ++i) channels[i].Free();
    delete[] channels;
    channels = nullptr;
    channelCount = 0;
    MemoryManager_Free(commandCopies);
    commandCopies = nullptr;
    delete lock;
    lock = nullptr;
    started = false;
}

void COggThread::ClearActive(SOggChannel* c)
{
    lock->Lock();
    // active is what Update polls to release the voice, so it is cleared only under the lock.
    c->active = 0;
    lock->Unlock();
}

void COggThread::StopChannel(SOggChannel* c)
{
    // Stopping, emptying the queue and zeroing the piece count happen in one locked step so a
    // position read never sees an empty queue with the old count.
    lock->Lock();
    if (c->source) {
        alSourceStop(c->source);
        Audio_UnqueueAll(c->source);
    }
    c->buffersFinished = 0;
    lock->Unlock();
    // The decoder is closed outside the lock because only this worker uses it.
    c->CloseDecoder();
    c->state = 0;
}

void COggThread::StartChannel(SOggChannel* c, bool loop, int64_t startMs, bool paused)
{
    // The sound was moved from pending to current by Run; a failed open leaves the voice to be
    // released by Update.
    if (!c->source || c->Open(c->current, &log) != 0) {
        ClearActive(c);
        return;
    }
    // State 2 marks a looping channel; looping is done by the decoder seeking back, not by the
    // source.
    c->state = loop ? 2 : 1;
    c->buffersFinished = 0;
    alGetError();
    // Detaching any buffer makes the source's queue empty before the two buffers are queued again.
    alSourcei(c->source, AL_BUFFER, 0);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) log.Append("AL Error %x detaching buffer", (unsigned)error);
    // The source must not loop itself: with a looping decoder it would replay the queued pieces
    // instead of new ones.
    alSourcei(c->source, AL_LOOPING, AL_FALSE);
    error = alGetError();
    if (error != AL_NO_ERROR) log.Append("AL Error %x set looping to false", (unsigned)error);
    // Tremor's time seek takes milliseconds, which is what Run converted startSeconds into.
    if (startMs > 0) ov_time_seek(&c->decoder, startMs);
    c->nextHalf = 0;
    if (c->Fill(c->buffers[0], loop, &log) == 0) {
        StopChannel(c);
        ClearActive(c);
        return;
    }
    int32_t second = c->Fill(c->buffers[1], loop, &log);
    // A sound shorter than one piece yields 0 from the second fill, and only the first buffer is
    // queued.
    alSourceQueueBuffers(c->source, second > 0 ? 2 : 1, c->buffers);
    alSourcePlay(c->source);
    // A start asked for while paused plays and pauses at once, so the source ends in AL_PAUSED and
    // Resume can play it.
    if (paused) alSourcePause(c->source);
}

void COggThread::SeekChannel(SOggChannel* c, int64_t ms)
{
    // An idle channel has no open decoder to seek.
    if (c->state == 0) return;
    // The paused state is read before the stop, which would otherwise lose it; it is restored
    // after the refill.
    bool paused = SourceState(c->source) == AL_PAUSED;
    lock->Lock();
    alSourceStop(c->source);
    Audio_UnqueueAll(c->source);
    c->buffersFinished = 0;
    lock->Unlock();
    // buffersFinished was zeroed above, so the track position after this seek is the new start
    // plus the source's offset.
    ov_time_seek(&c->decoder, ms);
    c->nextHalf = 0;
    bool looping = c->state == 2;
    // A seek at or past the end decodes nothing and ends the sound.
    if (c->Fill(c->buffers[0], looping, &log) == 0) {
        StopChannel(c);
        ClearActive(c);
        return;
    }
    int32_t second = c->Fill(c->buffers[1], looping, &log);
    alSourceQueueBuffers(c->source, second > 0 ? 2 : 1, c->buffers);
    // The offset is set before the source plays: the device mixes on its
    // own thread, and a reset after the start would throw back what it had
    // already played (heard twice, the position jumping back).
    alSourcei(c->source, AL_SAMPLE_OFFSET, 0);
    alSourcePlay(c->source);
    if (paused) alSourcePause(c->source);
}

void COggThread::ServiceChannel(SOggChannel* c)
{
    // A channel in state 3 keeps the looping flag from no state, but it decodes nothing more.
    bool looping = c->state == 2;
    ALint processed = 0;
    alGetSourcei(c->source, AL_BUFFERS_PROCESSED, &processed);
    // Every processed buffer is taken off, refilled and queued again in turn, so the source always
    // holds the two pieces while decoding continues.
    while (processed-- > 0) {
        // The track position adds the source's offset into its queue to the
        // pieces taken off it: the two change together.
        ALuint b = 0;
        lock->Lock();
        alSourceUnqueueBuffers(c->source, 1, &b);
        c->buffersFinished++;
        lock->Unlock();
        // After the end nothing more is decoded; the queue plays out.
        if (c->state == 3 || c->Fill(b, looping, &log) == 0) c->state = 3;
        else alSourceQueueBuffers(c->source, 1, &b);
    }
    // A stopped source that has not reached the end ran out of queued pieces before this cycle
    // refilled them, so it is played again; at the end the channel is stopped and released.
    if (SourceState(c->source) == AL_STOPPED) {
        if (c->state == 3) {
            StopChannel(c);
            ClearActive(c);
        } else {
            alSourcePlay(c->source);
        }
    }
}

int32_t COggThread::Run(CThread* thread)
{
    COggThread* self = (COggThread*)thread->m_UserData;
    for (;;) {
        int64_t t0 = Timing_GetMicroseconds();
        self->lock->Lock();
        // quit is read together with the commands in the same locked section.
        bool quit = self->quit != 0;
        for (int32_t i = 0; i < self->channelCount; ++i) {
            SOggChannel& c = self->channels[i];
            self->commandCopies[8 * i] = c.command;
            // Any command, including a stop, replaces the current sound with the pending one.
            if (c.command != 0) c.current = c.pending;
            // applying stays true until this cycle has acted on the start or seek, which Forget
            // and the track position wait on.
            if (c.command & (OGG_CMD_START | OGG_CMD_POSITION)) c.applying = true;
            // startSeconds is converted under the lock; only commands with OGG_CMD_POSITION use
            // the result, e.g. 1.5 s becomes 1500 ms.
            c.startMs = Real_ToInt64(c.startSeconds * 1000.0f);
            // Clearing the command here means a command written later by the main thread is
            // handled on the next cycle, not lost.
            c.command = 0;
        }
        self->lock->Unlock();

        if (quit) {
            // On quit every running channel is stopped and marked inactive before the thread
            // returns.
            for (int32_t i = 0; i < self->channelCount; ++i) {
                SOggChannel& c = self->channels[i];
                if (c.state != 0) self->StopChannel(&c);
                self->ClearActive(&c);
            }
            return 0;
        }
        for (int32_t i = 0; i < self->channelCount; ++i) {
            SOggChannel& c = self->channels[i];
            uint8_t command = self->commandCopies[8 * i];
            // Idle channels with no command are skipped; a running channel is still serviced each
            // cycle.
            if (command == 0 && c.state == 0) continue;
            // A new start first stops whatever the channel was playing; a stop alone does the same
            // and also clears active.
            if (((command & OGG_CMD_START) || command == OGG_CMD_STOP) && c.state != 0) self->StopChannel(&c);
            if (command == OGG_CMD_STOP) self->ClearActive(&c);
            if (command & OGG_CMD_START) {
                self->StartChannel(&c, (command & OGG_CMD_LOOP) != 0, (command & OGG_CMD_POSITION) ? c.startMs : 0,
                                   (command & OGG_CMD_PAUSED) != 0);
            } else if (command & OGG_CMD_POSITION) {
                self->SeekChannel(&c, c.startMs);
            }
            if (c.applying) {
                self->lock->Lock();
                c.applying = false;
                self->lock->Unlock();
            }
            if (c.state != 0) self->ServiceChannel(&c);
        }
        // Each cycle is paced to about 16 ms: work that took 5 ms is followed by an 11 ms sleep,
        // and work that took 16 ms or more by none.
        int64_t elapsed = (Timing_GetMicroseconds() - t0) / 1000;
        if (16 - elapsed > 0) Thread_Sleep((int32_t)(16 - elapsed));
    }
}

// ---- the main thread's side -----------------------------------------------------------------------

void COggAudio::Init(int32_t threadCount, int32_t sourceCount)
{
    // Any earlier threads are stopped first, so Init can be called again.
    Shutdown();
    if (threadCount < 1) threadCount = 1;
    if (sourceCount < 0) sourceCount = 0;
    m_ThreadCount = threadCount;
    // The channel total is the source count rounded up to a multiple of the thread count: 10
    // sources over 4 threads give 4 * 3 = 12 channels.
    m_TotalChannels = threadCount * ((sourceCount + threadCount - 1) / threadCount);
    m_Threads = new COggThread[(size_t)threadCount];
    // The threads themselves are started lazily by PlaySound the first time one of their channels
    // is used.
    for (int32_t t = 0; t < threadCount; ++t) m_Threads[t].index = t;
}

COggThread* COggAudio::ThreadOf(int32_t channel)
{
    if (m_ThreadCount <= 0 || channel < 0 || channel >= m_TotalChannels) return nullptr;
    // Channels are dealt out round robin: channel c belongs to thread c % threadCount.
    return &m_Threads[channel % m_ThreadCount];
}

SOggChannel* COggAudio::Channel(int32_t channel)
{
    COggThread* t = ThreadOf(channel);
    if (!t || !t->started) return nullptr;
    // The slot within the thread is channel / threadCount: with 4 threads, channel 9 is slot 2 of
    // thread 1.
    int32_t slot = channel / m_ThreadCount;
    return slot < t->channelCount ? &t->channels[slot] : nullptr;
}

const char* Audio_ResolveStreamPath(SAudioSound* sound)
{
    if (!sound || !sound->streamed) return nullptr;
    // The path is mapped only once; a missing file leaves it null, so the mapping is tried again
    // on the next call.
    if (!sound->pResolvedPath && sound->pFileName) {
        char path[1024];
        LoadSave_MapLoadPath(path, sizeof path, sound->pFileName);
        if (FileM_FileExists(path)) sound->pResolvedPath = MemStrDup(path);
    }
    return sound->pResolvedPath;
}

int32_t COggAudio::PlaySound(int32_t channel, SAudioSound* sound, bool loop, float startSeconds, int32_t syncGroup)
{
    if (!sound) return -1;
    // Streamed sounds must have been resolved first, as Audio_OggPlay does.
    if (sound->streamed && !sound->pResolvedPath) {
        g_DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                               sound->pFileName ? sound->pFileName : "");
        return -1;
    }
    // A sound in a sync group is handed to the group instead of a channel.
    if (syncGroup >= 0) return Audio_SyncGroupAdd(syncGroup, sound);
    COggThread* t = ThreadOf(channel);
    if (!t) return -1;
    // Every thread gets the same number of slots, the channel total divided by the thread count.
    if (!t->started && !t->Create(t->index, m_ThreadCount, m_TotalChannels / m_ThreadCount)) return -1;
    SOggChannel* c = Channel(channel);
    if (!c || !c->source) return -1;
    t->lock->Lock();
    uint8_t command = loop ? (OGG_CMD_START | OGG_CMD_LOOP) : OGG_CMD_START;
    if (startSeconds > 0.0f) {
        command |= OGG_CMD_POSITION;
        c->startSeconds = startSeconds;
    } else {
        c->startSeconds = 0.0f;
    }
    // Any command not yet taken this cycle is replaced, so of two plays in one frame only the last
    // one is carried out.
    c->command = command;
    c->pending = sound;
    // active is set at once so Update does not release the voice before the worker has taken the
    // command.
    c->active = 1;
    t->lock->Unlock();
    // The return value is the slot within the thread, not the channel number.
    return channel / m_ThreadCount;
}

void COggAudio::Stop(int32_t channel)
{
    SOggChannel* c = Channel(channel);
    if (!c) return;
    COggThread* t = ThreadOf(channel);
    t->lock->Lock();
    // Assigning rather than ORing drops any start or seek still waiting this cycle.
    c->command = OGG_CMD_STOP;
    t->lock->Unlock();
}

void COggAudio::Seek(int32_t channel, float seconds)
{
    SOggChannel* c = Channel(channel);
    if (!c) return;
    COggThread* t = ThreadOf(channel);
    t->lock->Lock();
    // A stop left this frame stands: the stopped sound is not sought.
    if (c->command != OGG_CMD_STOP) {
        // ORing keeps a waiting start, which then begins at this position.
        c->command |= OGG_CMD_POSITION;
        c->startSeconds = seconds;
    }
    t->lock->Unlock();
}

void COggAudio::Pause(int32_t channel)
{
    SOggChannel* c = Channel(channel);
    if (!c) return;
    ALint state = SourceState(c->source);
    // A playing source is paused directly from the main thread; the worker does not refill a
    // paused source, since it processes no buffers.
    if (state == AL_PLAYING) {
        alSourcePause(c->source);
    } else if (state != AL_PAUSED) {
        COggThread* t = ThreadOf(channel);
        t->lock->Lock();
        // When a start is still waiting, the pause is carried into the command so StartChannel
        // pauses right after playing.
        if (c->command & OGG_CMD_START) c->command |= OGG_CMD_PAUSED;
        t->lock->Unlock();
    }
}

void COggAudio::Resume(int32_t channel)
{
    SOggChannel* c = Channel(channel);
    if (!c) return;
    ALint state = SourceState(c->source);
    if (state == AL_PAUSED) {
        alSourcePlay(c->source);
    } else if (state != AL_PLAYING) {
        COggThread* t = ThreadOf(channel);
        t->lock->Lock();
        // Clears a pause that a waiting start has not carried out yet, so the start plays
        // normally.
        if (c->command & OGG_CMD_START) c->command &= (uint8_t)~OGG_CMD_PAUSED;
        t->lock->Unlock();
    }
}

void COggAudio::Update()
{
    for (int32_t ti = 0; ti < m_ThreadCount; ++ti) {
        COggThread& t = m_Threads[ti];
        if (!t.started) continue;
        t.lock->Lock();
        // The log is read and cleared under the lock because the worker appends to it under the
        // same lock.
        if (t.log.hasText) {
            g_DebugConsole->Output("(%d): ", t.index);
            g_DebugConsole->Output("%s", t.log.text);
            t.log.text[0] = 0;
            t.log.hasText = false;
        }
        t.lock->Unlock();
        for (int32_t i = 0; i < t.channelCount; ++i) {
            SOggChannel& c = t.channels[i];
            // Slots hold increasing channel numbers, so once one is past the voice count the rest
            // are too.
            if (c.channel >= g_AudioVoiceCount) break;
            SAudioVoice* v = g_AudioVoices[c.channel];
            // Only active voices that were played through this Ogg path are checked.
            if (!v->active || !v->oggPlayed) continue;
            t.lock->Lock();
            bool active = c.active != 0;
            t.lock->Unlock();
            // The worker cleared active when the sound ended, failed to start or was stopped, and
            // the voice is released here on the main thread.
            if (!active) Audio_ReleaseVoice(v);
        }
    }
}

void COggAudio::Forget(const SAudioSound* sound)
{
    if (!sound) return;
    for (int32_t ti = 0; ti < m_ThreadCount; ++ti) {
        COggThread& t = m_Threads[ti];
        if (!t.started) continue;
        // A thread takes a channel's sound at the start of its cycle and
        // opens it later in the same cycle, outside the lock: until it has
        // done so the record must stay.
        for (;;) {
            bool inUse = false;
            t.lock->Lock();
            for (int32_t i = 0; i < t.channelCount; ++i) {
                SOggChannel& c = t.channels[i];
                // Clearing pending means a start still waiting this cycle opens nothing instead of
                // the freed record.
                if (c.pending == sound) c.pending = nullptr;
                if (c.current == sound && c.applying) inUse = true;
            }
            t.lock->Unlock();
            if (!inUse) break;
            // The lock is released while sleeping so the worker can finish its cycle and clear
            // applying.
            Thread_Sleep(1);
        }
    }
}

bool COggAudio::ReadInfo(SAudioSound* sound)
{
    if (!sound) return false;
    if (sound->streamed && !sound->pResolvedPath) {
        char path[1024];
        LoadSave_MapLoadPath(path, sizeof path, sound->pFileName ? sound->pFileName : "");
        if (!FileM_FileExists(path)) {
            g_DebugConsole->Output("can't find file for %s at %s\n", sound->pFileName ? sound->pFileName : "", path);
            return false;
        }
        sound->pResolvedPath = MemStrDup(path);
    }
    // A stack channel is used only for its decoder; no buffers or PCM halves are made for it.
    SOggChannel c;
    if (c.Open(sound, nullptr) != 0) return false;
    // A negative total, reported when it cannot be found, is stored as 0 samples and 0 seconds.
    ogg_int64_t total = ov_pcm_total(&c.decoder, -1);
    sound->sampleRate = (int32_t)c.info->rate;
    sound->channels = c.info->channels;
    sound->pcmTotal = total < 0 ? 0 : total;
    // The length in seconds is frames over rate: 441000 frames at 44100 Hz give 10 s.
    sound->length = total < 0 ? 0.0f : (float)total / (float)c.info->rate;
    c.CloseDecoder();
    return true;
}

void COggAudio::Shutdown()
{
    for (int32_t t = 0; t < m_ThreadCount; ++t)
        if (m_Threads[t].started) m_Threads[t].Destroy();
    delete[] m_Threads;
    m_Threads = nullptr;
    m_ThreadCount = 0;
    m_TotalChannels = 0;
    // The sync groups are destroyed after every thread has been stopped.
    Audio_DestroySyncGroups();
}

// ---- whole-sound decoding -------------------------------------------------------------------------

uint32_t DecompressOgg(SAudioSound* sound)
{
    if (!sound || !sound->pOggData || sound->oggSize <= 0) return 0;
    const char* name = sound->pFileName ? sound->pFileName : "";
    g_DebugConsole->Output("Decoding ogg %s ...\n", name);
    SOggChannel c;
    // The memory callbacks read from the channel's current sound, so it is set before the decoder
    // is opened.
    c.current = sound;
    c.readPosition = 0;
    int error = ov_open_callbacks(&c, &c.decoder, nullptr, 0, kMemoryCallbacks);
    if (error != 0) {
        g_DebugConsole->Output("Error %d opening ogg stream for %s\n", error, name);
        return 0;
    }
    c.decoderOpen = true;
    c.info = ov_info(&c.decoder, -1);
    if (!c.info || c.info->channels < 1 || c.info->rate < 1) {
        g_DebugConsole->Output("Error %d opening ogg stream for %s\n", OV_EBADHEADER, name);
        c.CloseDecoder();
        return 0;
    }
    ALenum format = c.info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    // Samples are 16-bit, so a frame is 2 bytes per channel; anything that is not mono is sized as
    // stereo, matching the buffer format.
    int64_t frameBytes = c.info->channels == 1 ? 2 : 4;
    ogg_int64_t frames = ov_pcm_total(&c.decoder, -1);
    // The expected size comes from the stream's own granule positions; one
    // beyond what a buffer can hold is refused rather than allocated.
    int64_t expected = frames < 0 ? -1 : frames * frameBytes;
    if (expected < 0 || expected > INT32_MAX) {
        g_DebugConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                               (int)(expected < 0 ? -1 : INT32_MAX), name);
        c.CloseDecoder();
        return 0;
    }
    // A stream reporting zero frames still gets a one-byte allocation so a null result means only
    // an allocation failure.
    uint8_t* data = (uint8_t*)MemoryManager_AllocNoClear(expected > 0 ? (size_t)expected : 1);
    if (!data) {
        g_DebugConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", (int)expected, name);
        c.CloseDecoder();
        return 0;
    }
    int64_t decoded = 0;
    while (decoded < expected) {
        int bitstream = 0;
        long got = ov_read(&c.decoder, (char*)data + decoded, (int)(expected - decoded), &bitstream);
        if (got == 0) break;
        if (got < 0) {
            g_DebugConsole->Output("ov_read error: %d\n", (int)got);
            break;
        }
        decoded += got;
    }
    // A short decode is logged, but the buffer is still made from the bytes that were decoded.
    if (decoded != expected)
        g_DebugConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", (int)decoded, (int)expected);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, data, (ALsizei)decoded, (ALsizei)c.info->rate);
    Audio_CheckALError("DecompressOgg: alBufferData");
    MemoryManager_Free(data);
    c.CloseDecoder();
    return buffer;
}

// ---- the engine's entry points ----------------------------------------------------------------------

int32_t Audio_OggPlay(int32_t channel, SAudioSound* sound, bool loop, float startSeconds)
{
    // Resolving first lets PlaySound accept a streamed sound whose path was not mapped yet.
    Audio_ResolveStreamPath(sound);
    return g_OggAudio.PlaySound(channel, sound, loop, startSeconds, -1);
}
void Audio_OggStop(int32_t channel) { g_OggAudio.Stop(channel); }
void Audio_OggPause(int32_t channel) { g_OggAudio.Pause(channel); }
void Audio_OggResume(int32_t channel) { g_OggAudio.Resume(channel); }
void Audio_OggSeek(int32_t channel, float seconds) { g_OggAudio.Seek(channel, seconds); }
uint32_t Audio_DecompressOgg(SAudioSound* sound) { return DecompressOgg(sound); }
bool Audio_ReadOggHeader(SAudioSound* sound) { return g_OggAudio.ReadInfo(sound); }

float Audio_OggTrackPosition(SAudioVoice* voice, SAudioSound* sound)
{
    // A stopped voice reads as position 0 regardless of where it was.
    if (voice->stopped) return 0.0f;
    // The header is read on first use when the rate is not known yet.
    if (sound->sampleRate <= 0) g_OggAudio.ReadInfo(sound);
    SOggChannel* c = g_OggAudio.Channel(voice->sourceIndex);
    if (!c || sound->sampleRate <= 0) return 0.0f;
    // Read under the thread's lock: the thread changes the queue, the pieces
    // it counts and the start position together under it. Until the thread
    // has carried out a start or seek, the source still holds what it
    // played before: the position is the one asked for.
    COggThread* t = g_OggAudio.ThreadOf(voice->sourceIndex);
    t->lock->Lock();
    float start = c->startSeconds;
    // settled is false while a start or seek is written but not yet taken, or taken but not yet
    // carried out; then only the asked start counts.
    bool settled = !(c->command & (OGG_CMD_START | OGG_CMD_POSITION)) && !c->applying;
    int32_t finished = settled ? c->buffersFinished : 0;
    ALint offset = 0;
    if (settled) alGetSourcei(Audio_VoiceSource(voice), AL_SAMPLE_OFFSET, &offset);
    t->lock->Unlock();
    Audio_CheckALError("Audio_GetTrackPos");
    int32_t channels = sound->channels > 0 ? sound->channels : 1;
    // Each finished piece holds 65536 / (channels * 2) frames: stereo at 44100 Hz with 3 pieces
    // done and an offset of 1000 gives (3 * 16384 + 1000) / 44100, about 1.14 s, plus the start.
    double frames = (double)finished * (double)(OGG_PIECE_BYTES / (channels * 2)) + (double)offset;
    float position = (float)(frames / (double)sound->sampleRate) + start;
    if (position > sound->length) {
        // A looping voice's position keeps growing past the length and is wrapped back into it; a
        // non-looping one is held at the length.
        if (voice->loop && sound->length > 0.0f) return std::fmod(position, sound->length);
        return sound->length;
    }
    return position;
}

// ---- scripts' streams -----------------------------------------------------------------------------

int32_t Audio_CreateStream(const char* fileName)
{
    if (!fileName) fileName = "";
    char path[2048];
    // A file in the save area is preferred over the game's file of the same name.
    if (LoadSave_SaveFileExists(fileName)) {
        LoadSave_MapSavePath(path, sizeof path, fileName);
    } else if (LoadSave_GameFileExists(fileName)) {
        LoadSave_MapLoadPath(path, sizeof path, fileName);
    } else {
        g_DebugConsole->Output("audio_create_stream : could not file file '%s'\n", fileName);
        return -1;
    }
    int32_t slot = 0;
    while (slot < g_AudioStreams.count && g_AudioStreams.items[slot]) ++slot;
    if (slot == g_AudioStreams.count) g_AudioStreams.SetLength(slot + 1);
    SAudioSound* s = new SAudioSound();
    s->alBuffer = 0;
    // Channels and length are placeholders; Audio_OggTrackPosition reads the real values from the
    // header when the rate is not set.
    s->channels = 1;
    s->length = 0.0f;
    s->streamed = 1;
    s->compressed = 1;
    s->pFileName = MemStrDup(path);
    // The path is already mapped, so it serves as the resolved path and no later lookup is made.
    s->pResolvedPath = MemStrDup(path);
    g_AudioStreams.items[slot] = s;
    // Stream ids start at AUDIO_STREAM_BASE: slot 0 is that base, slot 3 is the base plus 3.
    int32_t id = AUDIO_STREAM_BASE + slot;
    g_DebugConsole->Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t id)
{
    // Ids at or above AUDIO_VOICE_BASE belong to voices, not streams.
    if (id < AUDIO_STREAM_BASE || id >= AUDIO_VOICE_BASE) {
        g_DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    int32_t slot = id - AUDIO_STREAM_BASE;
    SAudioSound* s = g_AudioStreams.Get(slot);
    if (!s) return -1;
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i)
        if (g_AudioVoices[i]->soundId == (uint32_t)id) Audio_StopVoice(g_AudioVoices[i], true);
    // Forget waits for any worker still using the record and clears pending starts before the
    // record is freed.
    g_OggAudio.Forget(s);
    Audio_SyncGroupsForget(s);
    s->Free();
    delete s;
    // The slot is emptied but kept, so Audio_CreateStream reuses it and the list never shrinks.
    g_AudioStreams.items[slot] = nullptr;
    return 1;
}
