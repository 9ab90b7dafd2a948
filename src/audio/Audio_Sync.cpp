/*
 * Mixes several Ogg-played sounds into one 16-bit stream on a single OpenAL source, with one
 * worker thread per group doing the decoding and mixing. Script-side calls only set request flags
 * and member pointers under the group's lock. Once per cycle, about every 16 ms, the worker takes
 * those flags, copies each member's pending sound to current, and refills the two queued buffers
 * from alternating halves of one mix area. syncPosition counts the frames mixed so far, and each
 * member seeks to that count modulo its own length so that all members stay in step. A group is
 * created, given members, then started; destroying it joins the worker before its memory is freed.
 */
#include "audio/Audio_Sync.h"

#include "audio/Audio_Main.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Queue.h"
#include "audio/MCI_Music.h"
#include "audio/Audio_Voice.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/Timing.h"

#include <AL/al.h>

#include <cmath>
#include <cstring>

namespace {

// Number of slots the group list grows by each time it is full.
constexpr int32_t kGrowth = 8;

// A destroyed group leaves a null slot, which counts as invalid here.
bool ValidGroup(int32_t group)
{
    return group >= 0 && group < g_OggAudio.m_SyncGroupCount && g_OggAudio.m_SyncGroups[group] != nullptr;
}

// Falls back to one channel when there is no sound or its channel count is not positive.
int32_t SoundChannels(const SAudioSound* s) { return s && s->channels > 0 ? s->channels : 1; }

// Opens a member's decoder afresh from the start; false when it cannot.
bool OpenMember(SOggChannel* c)
{
    // pcmTotal is kept at 1 or more, because MixMembers takes the position modulo it and a zero
    // would divide by zero.
    if (c->Open(c->current, nullptr) != 0) return false;
    c->state = 2;
    c->buffersFinished = 0;
    ogg_int64_t total = ov_pcm_total(&c->decoder, -1);
    c->pcmTotal = total > 0 ? total : 1;
    return true;
}

// active is cleared under the lock because Audio_SyncGroupAdd and Audio_SyncGroupsForget write it
// under the lock from other threads.
void CloseMember(COggSyncGroup* g, SOggChannel* c)
{
    c->CloseDecoder();
    c->state = 0;
    c->buffersFinished = 0;
    g->lock->Lock();
    c->active = 0;
    g->lock->Unlock();
}

} // namespace

void Audio_MixRamp(int16_t* into, const int16_t* samples, int32_t n, float from, float to)
{
    // A sound's gain is not clamped: a sample at a huge gain (or one that is
    // not a number) is added as a real and saturates, never overflowing an
    // integer.
    for (int32_t i = 0; i < n; ++i) {
        // The gain ramps linearly from from toward to across the piece and reaches to only on the
        // next call; for n=4, from 0 and to 1, the gains are 0, 0.25, 0.5 and 0.75.
        float g = from + (to - from) * (float)i / (float)n;
        double v = std::trunc((double)(g * (float)samples[i]));
        if (std::isnan(v)) v = 0.0;
        v += into[i];
        // The clamp is symmetric, so -32768 is never written.
        if (v > 32767.0) v = 32767.0;
        if (v < -32767.0) v = -32767.0;
        into[i] = (int16_t)v;
    }
}

void COggSyncGroup::MixMembers(int32_t members)
{
    int16_t* into = (int16_t*)mixHalf[nextHalf];
    for (int32_t m = 0; m < members && m < capacity; ++m) {
        SOggChannel* c = &channels[m];
        SAudioSound* s = c->current;
        if (!s || c->state == 0) continue;
        // For pcmTotal 1000 and syncPosition 2500 the target is 500, so a shorter member wraps
        // round in step with the group.
        int64_t target = c->pcmTotal > 0 ? syncPosition % c->pcmTotal : 0;
        // A silent or inactive member is neither decoded nor counted, and its decoder may fall
        // behind; the seek below catches it up.
        if (s->gain < 0.01f || !c->active) continue;
        c->buffersFinished++;
        // The decoder is seeked only when it has drifted, so steady playback decodes without
        // seeking.
        if (ov_pcm_tell(&c->decoder) != target) ov_pcm_seek(&c->decoder, target);
        bool failed = false;
        // Decodes into the member's own scratch half; total is in bytes, so halving it gives the
        // 16-bit sample count.
        int32_t total = c->Decode(c->half[0], OGG_PIECE_BYTES, looping, &log, &failed);
        // An empty or failed decode closes the member, which stays silent until the next start
        // reopens it.
        if (total == 0 || failed) {
            CloseMember(this, c);
            continue;
        }
        float to = s->gain;
        Audio_MixRamp(into, (const int16_t*)c->half[0], total / 2, c->mixGain, to);
        // The reached gain is kept so the next piece ramps on from it rather than jumping.
        c->mixGain = to;
    }
}

int32_t COggSyncGroup::Run(CThread* thread)
{
    COggSyncGroup* g = (COggSyncGroup*)thread->m_UserData;
    for (;;) {
        int64_t t0 = Timing_GetMicroseconds();
        // The flags are read and cleared together, and pending is copied to current, so the rest
        // of the cycle works on a fixed member set that Audio_SyncGroupsForget can wait on.
        g->lock->Lock();
        bool quit = g->quit != 0;
        bool start = g->startRequest != 0, stop = g->stopRequest != 0;
        bool pause = g->pauseRequest != 0, resume = g->resumeRequest != 0;
        g->startRequest = g->stopRequest = g->pauseRequest = g->resumeRequest = 0;
        for (int32_t i = 0; i < g->capacity; ++i) g->channels[i].current = g->channels[i].pending;
        g->lock->Unlock();

        // Decoders are closed here on the worker's own thread; Audio_DestroySyncGroup joins the
        // thread before it frees the channels.
        if (quit) {
            alSourceStop(g->source);
            for (int32_t i = 0; i < g->capacity; ++i)
                if (g->channels[i].decoderOpen) CloseMember(g, &g->channels[i]);
            return 0;
        }
        ALint state = AL_INITIAL;
        alGetSourcei(g->source, AL_SOURCE_STATE, &state);

        if (start) {
            // A group started again while it plays, is paused or has stopped
            // starts over: its source is stopped and emptied before both
            // pieces are made anew (a queued buffer takes no new data).
            g->lock->Lock();
            alSourceStop(g->source);
            Audio_UnqueueAll(g->source);
            g->queuedEnd = 0;
            g->lock->Unlock();
            // Both halves are zeroed because MixMembers adds into what is already there.
            std::memset(g->mix, 0, 2 * (size_t)OGG_PIECE_BYTES);
            g->syncPosition = 0;
            int32_t members = 0;
            // members is one past the highest slot holding a sound, so empty slots below it are
            // still counted and then skipped.
            for (int32_t i = 0; i < g->capacity; ++i)
                if (g->channels[i].current) members = i + 1;
            g->runMembers = members;
            g->nextHalf = 0;
            for (int32_t i = 0; i < members; ++i) {
                SOggChannel* c = &g->channels[i];
                if (!c->current) continue;
                c->mixGain = c->current->gain;
                c->CloseDecoder();
                if (!OpenMember(c)) continue;
                g->lock->Lock();
                c->active = 1;
                g->lock->Unlock();
            }
            // The stream takes the first member's format and rate.
            const SOggChannel* first = &g->channels[0];
            // If the first member failed to open, the stream uses its sound's channel count and
            // 44100 Hz.
            int32_t channels = first->decoderOpen ? first->info->channels : SoundChannels(first->current);
            g->runFormat = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
            g->runRate = first->decoderOpen ? (int32_t)first->info->rate : 44100;
            // For example, a 8192-byte piece in stereo holds 2048 frames.
            int32_t frames = OGG_PIECE_BYTES / (2 * channels);
            // Both pieces are mixed and queued before play starts, so two pieces are in flight
            // from the first moment.
            g->MixMembers(members);
            alBufferData(g->buffers[0], g->runFormat, g->mixHalf[0], OGG_PIECE_BYTES, g->runRate);
            g->nextHalf = 1;
            g->syncPosition += frames;
            g->MixMembers(members);
            alBufferData(g->buffers[1], g->runFormat, g->mixHalf[1], OGG_PIECE_BYTES, g->runRate);
            g->syncPosition += frames;
            g->lock->Lock();
            g->runFrames = frames;
            alSourceQueueBuffers(g->source, 2, g->buffers);
            g->queuedEnd = g->syncPosition;
            g->lock->Unlock();
            alSourcePlay(g->source);
            // The source was created at gain 0, so it stays silent until its first start.
            alSourcef(g->source, AL_GAIN, 1.0f);
            g->nextHalf = 0;
            alGetSourcei(g->source, AL_SOURCE_STATE, &state);
        }
        // runMembers is set to 0 so the dry check below does not restart a stopped group.
        if (stop) {
            g->lock->Lock();
            alSourceStop(g->source);
            Audio_UnqueueAll(g->source);
            g->lock->Unlock();
            g->runMembers = 0;
            state = AL_STOPPED;
        }
        // dry means the source ran out of queued data while it still has members; it is refilled
        // and restarted, and each such restart is counted.
        bool dry = state == AL_STOPPED && g->runMembers >= 1;
        if (state == AL_PLAYING || dry) {
            ALint processed = 0;
            alGetSourcei(g->source, AL_BUFFERS_PROCESSED, &processed);
            // The track position counts back from the end of the queued
            // data: the queue and its end change together under the lock,
            // the mixing in between runs outside it.
            while (processed-- > 0) {
                ALuint b = 0;
                g->lock->Lock();
                alSourceUnqueueBuffers(g->source, 1, &b);
                g->lock->Unlock();
                // The half is zeroed before MixMembers adds the members into it.
                std::memset(g->mixHalf[g->nextHalf], 0, OGG_PIECE_BYTES);
                g->MixMembers(g->runMembers);
                alBufferData(b, g->runFormat, g->mixHalf[g->nextHalf], OGG_PIECE_BYTES, g->runRate);
                g->nextHalf ^= 1;
                // The position advances one piece per refill even when no member produced sound,
                // so members keep their place.
                g->syncPosition += g->runFrames;
                g->lock->Lock();
                alSourceQueueBuffers(g->source, 1, &b);
                g->queuedEnd = g->syncPosition;
                g->lock->Unlock();
            }
            if (dry) {
                alSourcePlay(g->source);
                g->restarts++;
            }
        }
        // A pause or resume applies only in the matching state; otherwise it is dropped.
        if (pause && state == AL_PLAYING) alSourcePause(g->source);
        if (resume && state == AL_PAUSED) alSourcePlay(g->source);
        // Sleeps for what remains of a 16 ms cycle; a cycle that took longer starts again at once.
        int64_t elapsed = (Timing_GetMicroseconds() - t0) / 1000;
        if (16 - elapsed > 0) Thread_Sleep((int32_t)(16 - elapsed));
    }
}

COggSyncGroup* Audio_GetSyncGroup(int32_t group) { return ValidGroup(group) ? g_OggAudio.m_SyncGroups[group] : nullptr; }

int32_t Audio_CreateSyncGroup(bool looping)
{
    COggAudio& o = g_OggAudio;
    COggSyncGroup* g = new COggSyncGroup();
    g->looping = looping ? 1 : 0;
    int32_t slot = 0;
    while (slot < o.m_SyncGroupCount && o.m_SyncGroups[slot]) ++slot;
    if (slot == o.m_SyncGroupCount) {
        if (o.m_SyncGroupCount == o.m_SyncGroupCapacity) {
            o.m_SyncGroupCapacity += kGrowth;
            o.m_SyncGroups = (COggSyncGroup**)MemoryManager_Realloc(
                o.m_SyncGroups, sizeof(COggSyncGroup*) * (size_t)o.m_SyncGroupCapacity);
        }
        o.m_SyncGroupCount++;
    }
    o.m_SyncGroups[slot] = g;
    g->groupIndex = slot;

    // The total channels are split evenly across threads; with no threads the capacity is 0 and
    // the group never starts.
    int32_t capacity = o.m_ThreadCount > 0 ? o.m_TotalChannels / o.m_ThreadCount : 0;
    g->mix = (uint8_t*)MemoryManager_Alloc(2 * (size_t)OGG_PIECE_BYTES);
    g->mixHalf[0] = g->mix;
    g->mixHalf[1] = g->mix + OGG_PIECE_BYTES;
    alGenSources(1, &g->source);
    // Silent until Run's start sets the gain to 1.
    alSourcef(g->source, AL_GAIN, 0.0f);
    alGenBuffers(2, g->buffers);
    g->nextHalf = 0;
    g->lock = new CMutex("OggMutex");
    if (capacity > 0) {
        g->capacity = capacity;
        g->channels = new SOggChannel[(size_t)capacity];
        for (int32_t i = 0; i < capacity; ++i) g->channels[i].SetUp(false);
        g->worker = new CThread();
        if (g->worker->Start(COggSyncGroup::Run, g)) {
            g->started = true;
        } else {
            g_DebugConsole->Output("Error %d creating ogg thread\n", (int)g->worker->m_LastError);
            delete g->worker;
            g->worker = nullptr;
        }
    }
    // Without a worker the group keeps its slot but has no channels; every call that checks
    // started then does nothing.
    if (!g->started) {
        for (int32_t i = 0; i < g->capacity; ++i) g->channels[i].Free();
        delete[] g->channels;
        g->channels = nullptr;
        g->capacity = 0;
    }
    Audio_CheckALError("Audio_CreateSyncGroup");
    return slot;
}

int32_t Audio_SyncGroupAdd(int32_t group, SAudioSound* sound)
{
    COggSyncGroup* g = Audio_GetSyncGroup(group);
    if (!g || !g->started || !sound) return -1;
    // Members fill slots in order and memberCount only grows here, so a group takes at most
    // capacity additions.
    int32_t slot = g->memberCount;
    if (g->memberCount >= g->capacity) {
        g_DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    g->memberCount++;
    g->lock->Lock();
    SOggChannel& c = g->channels[slot];
    c.startSeconds = 0.0f;
    c.pending = sound;
    c.active = 1;
    c.buffersFinished = 0;
    g->lock->Unlock();
    return slot;
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId)
{
    if (!Audio_Active()) return -1;
    SAudioSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        g_DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    // Only Ogg-played sounds can be decoded into the mix.
    if (!sound->OggPlayed()) {
        g_DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    // Group 0 counts as always loaded here.
    if (sound->group != 0 && !AudioGroup_IsLoaded(sound->group)) {
        const char* name = Audio_GetName(soundId);
        g_DebugConsole->Output("%s: Audio Group %d is not loaded\n", name ? name : "<undefined>", sound->group);
        return -1;
    }
    Audio_ResolveStreamPath(sound);
    return g_OggAudio.PlaySound(-1, sound, false, 0.0f, group);
}

namespace {

// The pointer-to-member lets this one helper raise any of the request flags.
void Request(int32_t group, uint8_t COggSyncGroup::*field)
{
    COggSyncGroup* g = Audio_GetSyncGroup(group);
    if (!g || !g->started) return;
    g->lock->Lock();
    g->*field = 1;
    g->lock->Unlock();
}

} // namespace

void Audio_StartSyncGroup(int32_t group)
{
    COggSyncGroup* g = Audio_GetSyncGroup(group);
    // A start with no members is ignored, and playing is left unchanged.
    if (!g || !g->started || g->memberCount < 1) return;
    // The worker carries out the requests it takes in one cycle in a fixed
    // order, a start before a stop or pause: one of those asked for before
    // this start is dropped, so that the group plays from its start as it
    // was asked last.
    g->lock->Lock();
    g->startRequest = 1;
    g->stopRequest = g->pauseRequest = g->resumeRequest = 0;
    g->lock->Unlock();
    // playing reflects what scripts asked for, set when the request is made rather than when the
    // worker acts on it.
    g->playing = 1;
}

void Audio_StopSyncGroup(int32_t group)
{
    COggSyncGroup* g = Audio_GetSyncGroup(group);
    if (!g || !g->started) return;
    Request(group, &COggSyncGroup::stopRequest);
    g->playing = 0;
}

// Pause and resume leave playing as it is.
void Audio_PauseSyncGroup(int32_t group) { Request(group, &COggSyncGroup::pauseRequest); }
void Audio_ResumeSyncGroup(int32_t group) { Request(group, &COggSyncGroup::resumeRequest); }

bool Audio_SyncGroupIsPlaying(int32_t group)
{
    if (!Audio_Active()) return false;
    COggSyncGroup* g = Audio_GetSyncGroup(group);
    return g && g->playing != 0;
}

float Audio_SyncGroupTrackPosition(int32_t group)
{
    COggSyncGroup* g = Audio_GetSyncGroup(group);
    if (!g) return -1.0f;
    int32_t rate = 44100;
    // The rate comes from the first member's pending sound, with its header read when the rate is
    // unknown; otherwise 44100 is used.
    SAudioSound* first = g->capacity > 0 ? g->channels[0].pending : nullptr;
    if (first) {
        if (first->sampleRate <= 0) g_OggAudio.ReadInfo(first);
        if (first->sampleRate > 0) rate = first->sampleRate;
    }
    // The sample offset counts from the start of the first queued piece,
    // which lies the queued pieces before the end of the queued data. All
    // three are read together under the worker's lock.
    ALint offset = 0, queued = 0;
    g->lock->Lock();
    alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
    // With queuedEnd 6144, two pieces queued, runFrames 2048 and offset 500, start is 2048 and the
    // position is 2548 frames divided by the rate.
    int64_t start = g->queuedEnd - (int64_t)queued * g->runFrames;
    g->lock->Unlock();
    // Before the first start, queuedEnd is 0 and the position comes out as 0.
    if (start < 0) start = 0;
    return (float)(((double)offset + (double)start) / (double)rate);
}

void Audio_DestroySyncGroup(int32_t group)
{
    COggSyncGroup* g = Audio_GetSyncGroup(group);
    if (!g) return;
    // Joining makes sure the worker has closed its decoders before the channels below are freed.
    if (g->started && g->worker) {
        g->lock->Lock();
        g->quit = 1;
        g->lock->Unlock();
        g->worker->Join();
    }
    delete g->worker;
    // Text logged while decoding is printed once, when the group is destroyed.
    if (g->log.hasText) g_DebugConsole->Output("%s", g->log.text);
    for (int32_t i = 0; i < g->capacity; ++i) g->channels[i].Free();
    delete[] g->channels;
    delete g->lock;
    alSourceStop(g->source);
    Audio_UnqueueAll(g->source);
    alDeleteSources(1, &g->source);
    alDeleteBuffers(2, g->buffers);
    MemoryManager_Free(g->mix);
    delete g;
    // The null slot fails ValidGroup and is reused by the next Audio_CreateSyncGroup.
    g_OggAudio.m_SyncGroups[group] = nullptr;
    if (g_OggAudio.m_DebugSyncGroup == group) g_OggAudio.m_DebugSyncGroup = -1;
}

void Audio_SyncGroupsForget(const SAudioSound* sound)
{
    if (!sound) return;
    for (int32_t i = 0; i < g_OggAudio.m_SyncGroupCount; ++i) {
        COggSyncGroup* g = g_OggAudio.m_SyncGroups[i];
        if (!g || !g->lock || g->capacity <= 0) continue;
        bool inUse = false;
        g->lock->Lock();
        for (int32_t m = 0; m < g->capacity; ++m) {
            SOggChannel& c = g->channels[m];
            // Clearing pending keeps the worker from taking the sound on its next cycle.
            if (c.pending == sound) {
                c.pending = nullptr;
                c.active = 0;
            }
            if (c.current == sound) inUse = true;
        }
        g->lock->Unlock();
        // Polls every millisecond until the worker's next copy replaces current; a group with no
        // worker never sets current, so it is not waited on.
        while (inUse && g->started) {
            Thread_Sleep(1);
            inUse = false;
            g->lock->Lock();
            for (int32_t m = 0; m < g->capacity; ++m)
                if (g->channels[m].current == sound) inUse = true;
            g->lock->Unlock();
        }
    }
}

void Audio_DestroySyncGroups()
{
    // Null slots are skipped because Audio_DestroySyncGroup returns for an invalid group.
    for (int32_t i = 0; i < g_OggAudio.m_SyncGroupCount; ++i) Audio_DestroySyncGroup(i);
    MemoryManager_Free(g_OggAudio.m_SyncGroups);
    g_OggAudio.m_SyncGroups = nullptr;
    g_OggAudio.m_SyncGroupCount = 0;
    g_OggAudio.m_SyncGroupCapacity = 0;
}
