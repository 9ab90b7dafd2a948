#include "audio/Audio_Queue.h"

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Queue.h"
#include "audio/MCI_Music.h"
#include "audio/Audio_Voice.h"
#include "base/Buffer.h"
#include "base/Console.h"
#include "base/DS_Map.h"
#include "base/MemoryManager.h"
#include "base/BufferTable.h"
#include "base/Async_Queue.h"
#include "script/Event_Types.h"
#include "script/VM_Error.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstring>

namespace {

constexpr int32_t kBufferSoundGrowth = 16;
constexpr int32_t kBufferFast = 3;

SAudioRecorder** s_Recorders = nullptr;
int32_t s_RecorderCount = 0;
char** s_Devices = nullptr;
int32_t s_DeviceCount = 0;

bool ValidLayout(int32_t layout) { return layout >= AUDIO_LAYOUT_MONO && layout <= AUDIO_LAYOUT_3D; }
bool ValidDataType(int32_t type) { return type == AUDIO_DATA_U8 || type == AUDIO_DATA_S16; }

int32_t ClampRate(int32_t rate) { return rate < 1000 ? 1000 : rate > 48000 ? 48000 : rate; }

ALenum Format(int32_t dataType, int32_t layout)
{
    bool stereo = layout == AUDIO_LAYOUT_STEREO;
    if (dataType == AUDIO_DATA_U8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

bool IsQueueSound(uint32_t id) { return id >= (uint32_t)AUDIO_QUEUE_BASE && id < (uint32_t)AUDIO_STREAM_BASE; }

// OpenAL buffers of freed buffer sounds that a play queue's source still
// held when they were freed: OpenAL refuses to delete a buffer in use, so
// each is deleted once the queue has given it back.
ALuint* s_HeldBuffers = nullptr;
int32_t s_HeldBufferCount = 0;
int32_t s_HeldBufferCapacity = 0;

// Deletes the buffer now; false when a source still holds it.
bool DeleteBuffer(ALuint buffer)
{
    alGetError();
    alDeleteBuffers(1, &buffer);
    return alGetError() == AL_NO_ERROR;
}

// A source that is not playing may still name the buffer as its own (a voice
// whose sound ended on an emitter is let go without being released): such a
// source lets go of it, so that it can be deleted.
void LetGo(ALuint buffer)
{
    for (int32_t i = 0; i < g_AudioSourceCount; ++i) {
        ALuint source = g_AudioSources[i];
        ALint type = 0, held = 0;
        alGetSourcei(source, AL_SOURCE_TYPE, &type);
        alGetSourcei(source, AL_BUFFER, &held);
        if (type != AL_STATIC || (ALuint)held != buffer) continue;
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
    }
}

// Deletes the buffer of a freed buffer sound, now or, while a queue still
// holds it, once it is given back.
void DeleteWhenLetGo(ALuint buffer)
{
    if (buffer == 0 || buffer == AUDIO_NO_BUFFER || !alcGetCurrentContext() || !alIsBuffer(buffer)) return;
    LetGo(buffer);
    if (DeleteBuffer(buffer)) return;
    if (s_HeldBufferCount == s_HeldBufferCapacity) {
        s_HeldBufferCapacity = s_HeldBufferCapacity ? s_HeldBufferCapacity * 2 : 16;
        s_HeldBuffers = (ALuint*)MemoryManager_Realloc(s_HeldBuffers, sizeof(ALuint) * (size_t)s_HeldBufferCapacity);
    }
    s_HeldBuffers[s_HeldBufferCount++] = buffer;
}

// Deletes the held buffers that no queue holds any more.
void DeleteHeldBuffers()
{
    int32_t kept = 0;
    for (int32_t i = 0; i < s_HeldBufferCount; ++i)
        if (alcGetCurrentContext() && alIsBuffer(s_HeldBuffers[i]) && !DeleteBuffer(s_HeldBuffers[i]))
            s_HeldBuffers[kept++] = s_HeldBuffers[i];
    s_HeldBufferCount = kept;
}

// Frees the buffer sound whose OpenAL buffer this is; its script buffer, or
// -1 when no buffer sound has it.
int32_t FreeBufferSoundOf(ALuint alBuffer)
{
    for (int32_t i = 0; i < g_AudioBufferSounds.count; ++i) {
        SAudioSound* s = g_AudioBufferSounds.items[i];
        if (s && s->alBuffer == alBuffer) {
            int32_t b = s->bufferIndex;
            Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + i);
            return b;
        }
    }
    return -1;
}

void PostQueueEvent(int32_t queueId, int32_t buffer, bool shutdown)
{
    SMapPair pairs[] = {
        {"queue_id", (double)queueId, nullptr},
        {"buffer_id", (double)buffer, nullptr},
        {"queue_shutdown", shutdown ? 1.0 : 0.0, nullptr},
    };
    Async_PostMapEvent(DS_MapCreateFromPairs(3, pairs), ev_audio_playback);
}

// Unqueues the processed pieces of a source, freeing their buffer sounds
// and reporting each one.
void TakeBackProcessed(uint32_t source, int32_t queueId, bool shutdown)
{
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(source, 1, &b);
        PostQueueEvent(queueId, FreeBufferSoundOf(b), shutdown);
    }
}

} // namespace

// ---- buffer sounds ----------------------------------------------------------------------------------

int32_t Audio_CreateBufferSound(int32_t buffer, int32_t dataType, int32_t rate, int32_t offset, int32_t length,
                                int32_t layout)
{
    if (!ValidDataType(dataType)) {
        Code_Error_Notify("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    IBuffer* b = BufferTable_Get(buffer);
    if (!b) {
        g_DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
        return -1;
    }
    int32_t size = b->GetSize();
    if (size == 0) {
        g_DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
        return -1;
    }
    rate = ClampRate(rate);
    if (!ValidLayout(layout)) {
        Code_Error_Notify("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    if (offset < 0) offset = 0;
    // A negative length would reach OpenAL as a huge size; it is refused
    // like a range past the end.
    if ((int64_t)offset + length > size || length < 0) {
        g_DebugConsole->Output(
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
            length);
        return -1;
    }
    if (length == 0) length = size - offset;

    int32_t slot = 0;
    while (slot < g_AudioBufferSounds.count && g_AudioBufferSounds.items[slot]) ++slot;
    if (slot == g_AudioBufferSounds.count) g_AudioBufferSounds.SetLength(g_AudioBufferSounds.count + kBufferSoundGrowth);
    SAudioSound* s = new SAudioSound();
    g_AudioBufferSounds.items[slot] = s;

    int32_t channels = layout == AUDIO_LAYOUT_STEREO ? 2 : 1;
    int32_t bytesPerSample = dataType == AUDIO_DATA_U8 ? 1 : 2;
    ALuint alBuffer = 0;
    alGenBuffers(1, &alBuffer);
    Audio_CheckALError("Audio_CreateBufferSound(1)");
    // Whole sample frames only: OpenAL refuses a partial frame.
    int32_t usable = length - length % (channels * bytesPerSample);
    alBufferData(alBuffer, Format(dataType, layout), b->GetData() + offset, usable, rate);
    Audio_CheckALError("Audio_CreateBufferSound(2)");
    s->alBuffer = alBuffer;
    s->channels = channels;
    s->sampleRate = rate;
    s->length = (float)length / (float)(rate * channels * bytesPerSample);
    s->bufferIndex = buffer;
    b->m_Spare++;
    return AUDIO_BUFFER_SOUND_BASE + slot;
}

int32_t Audio_FreeBufferSound(int32_t soundId)
{
    // The id is range-checked before the base is taken off: an id near the
    // bottom of the integer range would overflow.
    if (soundId < AUDIO_BUFFER_SOUND_BASE) return 0;
    int32_t slot = soundId - AUDIO_BUFFER_SOUND_BASE;
    SAudioSound* s = g_AudioBufferSounds.Get(slot);
    if (!s) return 0;
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i)
        if (g_AudioVoices[i]->soundId == (uint32_t)soundId) Audio_StopVoice(g_AudioVoices[i], true);
    if (IBuffer* b = BufferTable_Get(s->bufferIndex)) {
        if (b->m_Spare > 0) b->m_Spare--;
    }
    const ALuint buffer = s->alBuffer;
    s->alBuffer = AUDIO_NO_BUFFER;
    s->Free();
    DeleteWhenLetGo(buffer);
    delete s;
    g_AudioBufferSounds.items[slot] = nullptr;
    return 1;
}

// ---- play queues ------------------------------------------------------------------------------------

int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t rate, int32_t layout)
{
    if (!ValidLayout(layout)) {
        Code_Error_Notify("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    rate = ClampRate(rate);
    if (!ValidDataType(dataType)) {
        Code_Error_Notify("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    int32_t slot = 0;
    while (slot < g_AudioQueues.count && g_AudioQueues.items[slot]) ++slot;
    if (slot == g_AudioQueues.count) g_AudioQueues.SetLength(g_AudioQueues.count + 1);
    SAudioSound* q = new SAudioSound();
    q->alBuffer = 0;
    q->channels = 1;
    q->length = 0.0f;
    q->sampleRate = rate;
    q->queueDataType = dataType;
    q->queueLayout = layout;
    q->pQueueVoice = nullptr;
    q->isQueue = 1;
    g_AudioQueues.items[slot] = q;
    int32_t id = AUDIO_QUEUE_BASE + slot;
    g_DebugConsole->Output("create queue %d\n", id);
    return id;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length)
{
    if (!Audio_Active()) return -1;
    SAudioSound* q = IsQueueSound((uint32_t)queueId) ? Audio_GetSound(queueId) : nullptr;
    if (!q) {
        g_DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    int32_t soundId = Audio_CreateBufferSound(buffer, q->queueDataType, q->sampleRate, offset, length, q->queueLayout);
    SAudioSound* piece = soundId >= 0 ? Audio_GetSound(soundId) : nullptr;
    if (!piece) {
        g_DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    // The queue's voice may have been stolen or stopped since: it is the
    // queue's only while it still plays the queue.
    SAudioVoice* v = q->pQueueVoice;
    if (v && v->soundId != (uint32_t)queueId) v = nullptr;
    if (!v) {
        v = Audio_AllocVoice(queueId, 10.0f);
        if (!v) {
            // Every voice is taken: the piece is never queued, and goes.
            Audio_FreeBufferSound(soundId);
            return -1;
        }
        Audio_SetUpPlainVoice(v, queueId, 0, 10.0f, q);
        // A reused source may still hold a static buffer, which a queue does
        // not want, and may have been left stopped by a path that did not
        // release it (an emitter's voice that ended): pieces queued on a
        // stopped source would all count as played at once.
        alSourceRewind(Audio_VoiceSource(v));
        alSourcei(Audio_VoiceSource(v), AL_BUFFER, 0);
        q->pQueueVoice = v;
    } else {
        // A queue that played all its pieces has stopped: those are handed
        // back now and the source goes back to its initial state, so that the
        // new piece waits to be played instead of counting as played.
        ALint state = AL_INITIAL;
        alGetSourcei(Audio_VoiceSource(v), AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            Audio_ServiceQueue(v, false);
            alSourceRewind(Audio_VoiceSource(v));
        }
    }
    uint32_t source = Audio_VoiceSource(v);
    if (piece->alBuffer != 0 && piece->alBuffer != AUDIO_NO_BUFFER) {
        alGetError();
        alSourceQueueBuffers(source, 1, &piece->alBuffer);
        if (alGetError() != AL_NO_ERROR) g_DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        alSourcei(source, AL_LOOPING, AL_FALSE);
    }
    if (alGetError() != AL_NO_ERROR)
        g_DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return (int32_t)v->voiceId;
}

void Audio_ServiceQueue(SAudioVoice* voice, bool shutdown)
{
    if (!voice || !IsQueueSound(voice->soundId)) return;
    TakeBackProcessed(Audio_VoiceSource(voice), (int32_t)voice->soundId, shutdown);
}

void Audio_FreeHeldBuffers()
{
    DeleteHeldBuffers();
    MemoryManager_Free(s_HeldBuffers);
    s_HeldBuffers = nullptr;
    s_HeldBufferCount = s_HeldBufferCapacity = 0;
}

void Audio_ServiceQueues()
{
    for (int32_t i = 0; i < g_AudioQueues.count; ++i) {
        if (!g_AudioQueues.items[i]) continue;
        int32_t id = AUDIO_QUEUE_BASE + i;
        for (int32_t k = 0; k < g_AudioVoiceCount; ++k) {
            SAudioVoice* v = g_AudioVoices[k];
            if (v->stopCountdown == 0 && v->soundId == (uint32_t)id) {
                Audio_ServiceQueue(v, false);
                break;
            }
        }
    }
    if (s_HeldBufferCount > 0) DeleteHeldBuffers();
}

int32_t Audio_FreePlayQueue(int32_t queueId)
{
    if (queueId < AUDIO_QUEUE_BASE) return 0;
    int32_t slot = queueId - AUDIO_QUEUE_BASE;
    SAudioSound* q = g_AudioQueues.Get(slot);
    if (!q) return 0;
    SAudioVoice* v = q->pQueueVoice;
    if (v && v->soundId == (uint32_t)queueId) {
        uint32_t source = Audio_VoiceSource(v);
        alSourcePlay(source);
        alSourceStop(source);
        TakeBackProcessed(source, queueId, true);
        Audio_StopVoice(v, true);
    }
    q->Free();
    delete q;
    g_AudioQueues.items[slot] = nullptr;
    return 1;
}

// ---- recording --------------------------------------------------------------------------------------

int32_t Audio_GetRecorderCount()
{
    for (int32_t i = 0; i < s_DeviceCount; ++i) MemoryManager_Free(s_Devices[i]);
    MemoryManager_Free(s_Devices);
    s_Devices = nullptr;
    s_DeviceCount = 0;
    const char* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    while (names && *names) {
        s_Devices = (char**)MemoryManager_Realloc(s_Devices, sizeof(char*) * (size_t)(s_DeviceCount + 1));
        s_Devices[s_DeviceCount++] = MemStrDup(names);
        names += std::strlen(names) + 1;
    }
    return s_DeviceCount;
}

int32_t Audio_GetRecorderInfo(int32_t device)
{
    // Only indices of the list count: the one past its end names no device.
    if (device < 0 || device >= s_DeviceCount) {
        g_DebugConsole->Output("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    if (!s_Devices[device]) {
        g_DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", device);
        return -1;
    }
    SMapPair pairs[] = {
        {"name", 0, s_Devices[device]},   {"index", (double)device, nullptr}, {"data_format", 4, nullptr},
        {"sample_rate", 16000, nullptr}, {"channels", 0, nullptr},
    };
    return DS_MapCreateFromPairs(5, pairs);
}

int32_t Audio_StartRecording(int32_t device)
{
    if (device < 0 || device >= s_DeviceCount) {
        g_DebugConsole->Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    const char* name = s_Devices[device];
    if (!name) {
        g_DebugConsole->Output("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    int32_t slot = -1;
    for (int32_t i = 0; i < s_RecorderCount; ++i)
        if (s_Recorders[i] && std::strcmp(s_Recorders[i]->deviceName, name) == 0) slot = i;
    if (slot < 0) {
        slot = 0;
        while (slot < s_RecorderCount && s_Recorders[slot]) ++slot;
        if (slot == s_RecorderCount) {
            s_Recorders = (SAudioRecorder**)MemoryManager_Realloc(s_Recorders,
                                                                 sizeof(SAudioRecorder*) * (size_t)(s_RecorderCount + 1));
            s_Recorders[s_RecorderCount++] = nullptr;
        }
        ALCdevice* capture = alcCaptureOpenDevice(name, 16000, AL_FORMAT_MONO16, 32000);
        Audio_CheckALError("alcCaptureOpenDevice");
        if (!capture) {
            g_DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name);
            return -1;
        }
        SAudioRecorder* r = new SAudioRecorder();
        r->sampleRate = 16000;
        r->format = AL_FORMAT_MONO16;
        r->deviceName = MemStrDup(name);
        r->device = capture;
        s_Recorders[slot] = r;
    } else if (s_Recorders[slot]->recording) {
        g_DebugConsole->Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    alcCaptureStart((ALCdevice*)s_Recorders[slot]->device);
    Audio_CheckALError("alcCaptureStart");
    s_Recorders[slot]->recording = 1;
    return slot;
}

namespace {

void CloseRecorder(int32_t slot)
{
    SAudioRecorder* r = s_Recorders[slot];
    alcCaptureStop((ALCdevice*)r->device);
    alcCaptureCloseDevice((ALCdevice*)r->device);
    MemoryManager_Free(r->deviceName);
    delete r;
    s_Recorders[slot] = nullptr;
}

} // namespace

int32_t Audio_StopRecording(int32_t recorder)
{
    if (recorder < 0 || recorder >= s_RecorderCount || !s_Recorders[recorder] || !s_Recorders[recorder]->recording) {
        g_DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
        return -1;
    }
    CloseRecorder(recorder);
    return 0;
}

void Audio_RecorderPass()
{
    for (int32_t i = 0; i < s_RecorderCount; ++i) {
        SAudioRecorder* r = s_Recorders[i];
        if (!r || !r->recording) continue;
        ALCint n = 0;
        alcGetIntegerv((ALCdevice*)r->device, ALC_CAPTURE_SAMPLES, 1, &n);
        if (n <= 0 || (double)n / (double)r->sampleRate <= 0.1) continue;
        int32_t id = BufferTable_Create(2 * n, kBufferFast, 0);
        IBuffer* b = BufferTable_Get(id);
        if (!b) continue;
        alcCaptureSamples((ALCdevice*)r->device, b->GetData(), n);
        b->m_UsedSize = 2 * n < b->GetSize() ? 2 * n : b->GetSize();
        SMapPair pairs[] = {
            {"buffer_id", (double)id, nullptr},
            {"channel_index", (double)i, nullptr},
            {"data_len", (double)(2 * n), nullptr},
        };
        Async_PostMapBufferEvent(DS_MapCreateFromPairs(3, pairs), id, ev_audio_recording);
    }
}

void Audio_FreeRecorders()
{
    for (int32_t i = 0; i < s_RecorderCount; ++i)
        if (s_Recorders[i]) CloseRecorder(i);
    MemoryManager_Free(s_Recorders);
    s_Recorders = nullptr;
    s_RecorderCount = 0;
    for (int32_t i = 0; i < s_DeviceCount; ++i) MemoryManager_Free(s_Devices[i]);
    MemoryManager_Free(s_Devices);
    s_Devices = nullptr;
    s_DeviceCount = 0;
}
