/*
 * Keeps the pool of voices, each of which ties a slot of `g_AudioSources` to one play of a sound,
 * with its id, gain, fade, pitch, priority and optional emitter. A play call checks the sound and
 * its audio group with `SoundToPlay`, takes a voice from `Audio_AllocVoice` (reuse, grow or
 * steal), sets up the OpenAL source, then starts it through `Audio_StartVoice`, which branches on
 * play queue, Ogg-played or plain buffer. Stops are hard (release now) or soft (mute now, finished
 * by `Audio_Tick` a tick later). Ids at or above `AUDIO_VOICE_BASE` name one voice; smaller ids
 * name a sound, and most calls then act on every voice of that sound. `Audio_Tick` runs once per
 * frame to step fades, push gains and finish soft stops.
 */
#include "audio/Audio_Voice.h"

#include "audio/AudioHost.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Queue.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Queue.h"
#include "audio/MCI_Music.h"
#include "base/Console.h"
#include "base/MemoryManager.h"

#include <AL/al.h>

// Voices are appended and keep their place. In this file they leave the array only all together,
// in `Audio_DeleteVoices`.
SAudioVoice** g_AudioVoices = nullptr;
int32_t g_AudioVoiceCount = 0;
// Advanced on every play in `SetUpVoice`, so a reused voice gets a new id and any id handed out
// for its earlier play no longer matches in the find functions.
uint32_t g_AudioNextVoiceId = AUDIO_FIRST_VOICE_ID;
SAudioHost g_AudioHost = {};

namespace {

// Play queue sound ids lie in the half-open range from `AUDIO_QUEUE_BASE` up to
// `AUDIO_STREAM_BASE`.
bool IsQueueId(uint32_t id) { return id >= (uint32_t)AUDIO_QUEUE_BASE && id < (uint32_t)AUDIO_STREAM_BASE; }

ALint SourceState(uint32_t source)
{
    // Starts as `AL_INITIAL`, so a query that writes nothing reads as a source that has never
    // played.
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Group 0 counts as always loaded.
bool GroupLoaded(const SAudioSound* sound) { return sound->group == 0 || AudioGroup_IsLoaded(sound->group); }

// The name the "not loaded" message shows.
const char* SoundName(int32_t soundId)
{
    // An id out of range and a slot with no name both give "<undefined>".
    const char* name = soundId >= 0 && soundId < g_AudioSounds.count ? g_AudioSoundNames[soundId] : nullptr;
    return name ? name : "<undefined>";
}

// The sound's part of a voice's gain: 1 when sound is off or the sound is gone.
float SoundGain(const SAudioVoice* v)
{
    if (Audio_SoundOff()) return 1.0f;
    SAudioSound* s = Audio_GetSound((int32_t)v->soundId);
    return s ? s->gain : 1.0f;
}

void SetVoiceGainAL(SAudioVoice* v, float soundGain)
{
    // The gain OpenAL gets is voice gain times sound gain, times emitter gain when the voice is on
    // an emitter: 0.5 * 0.8 * 0.5 = 0.2.
    float g = v->gain * soundGain;
    if (v->pEmitter) g = g * v->pEmitter->gain;
    alSourcef(Audio_VoiceSource(v), AL_GAIN, g);
}

// Keeps a fade that steps past its end inside 0..1.
float Clamp01(double g) { return g < 0.0 ? 0.0f : g > 1.0 ? 1.0f : (float)g; }

SAudioVoice* NewVoice(uint32_t soundId)
{
    SAudioVoice* v = new SAudioVoice();
    v->listenerMask = g_AudioDefaultListenerMask;
    // The voice's index in `g_AudioVoices` is also its slot in `g_AudioSources`; an index past the
    // source count makes `Audio_VoiceSource` return 0.
    v->sourceIndex = g_AudioVoiceCount;
    // The array grows by exactly one pointer per new voice.
    g_AudioVoices = (SAudioVoice**)MemoryManager_Realloc(g_AudioVoices, sizeof(SAudioVoice*) * (size_t)(g_AudioVoiceCount + 1));
    g_AudioVoices[g_AudioVoiceCount++] = v;
    return v;
}

// The fields every play sets on the voice it was given.
void SetUpVoice(SAudioVoice* v, int32_t soundId, int32_t loop, float priority)
{
    // Each play takes the next id, even on a voice reused from an earlier play.
    v->voiceId = g_AudioNextVoiceId++;
    v->soundId = (uint32_t)soundId;
    v->gain = 1.0f;
    v->fadeFrames = 0;
    // Any positive `loop` loops; zero or negative plays once.
    v->loop = loop > 0 ? 1 : 0;
    v->priority = priority;
}

// The sound a play names; null, with the play's result, when there is no
// such sound (0) or its audio group is not loaded (`notLoaded`).
SAudioSound* SoundToPlay(int32_t soundId, int32_t notLoaded, int32_t* result)
{
    SAudioSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        g_DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        *result = 0;
        return nullptr;
    }
    if (!GroupLoaded(sound)) {
        g_DebugConsole->Output("%s: Audio Group %d is not loaded\n", SoundName(soundId), sound->group);
        *result = notLoaded;
        return nullptr;
    }
    return sound;
}

void LogPendingError(const char* format)
{
    // Reads and clears the pending OpenAL error; `format` must take one int, the error code.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output(format, (int)error);
}

} // namespace

uint32_t Audio_VoiceSource(const SAudioVoice* voice)
{
    // A null voice or an index outside the source pool gives 0, which the gain and pitch paths
    // test for before touching the source.
    if (!voice || voice->sourceIndex < 0 || voice->sourceIndex >= g_AudioSourceCount) return 0;
    return g_AudioSources[voice->sourceIndex];
}

SAudioVoice* Audio_FindVoice(int32_t voiceId)
{
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i) {
        SAudioVoice* v = g_AudioVoices[i];
        // A voice in a soft stop (nonzero `stopCountdown`) is not found, so stop, gain and track
        // calls leave it alone; the getters use `Audio_FindActiveVoice` instead.
        if (v->active && v->voiceId == (uint32_t)voiceId && v->stopCountdown == 0) return v;
    }
    return nullptr;
}

SAudioVoice* Audio_FindActiveVoice(int32_t voiceId)
{
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i) {
        SAudioVoice* v = g_AudioVoices[i];
        if (v->active && v->voiceId == (uint32_t)voiceId) return v;
    }
    return nullptr;
}

SAudioVoice* Audio_FindVoiceBySound(int32_t soundId)
{
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i) {
        SAudioVoice* v = g_AudioVoices[i];
        // Inactive voices are matched too, so a play queue's voice that was never started is still
        // found.
        if (v->stopCountdown == 0 && v->soundId == (uint32_t)soundId) return v;
    }
    return nullptr;
}

bool Audio_IsVoicePlaying(const SAudioVoice* voice)
{
    if (!voice || !voice->active) return false;
    SAudioSound* s = Audio_GetSound((int32_t)voice->soundId);
    // An active voice of an Ogg-played sound counts as playing without asking its source; for
    // plain sounds a paused source also counts as playing.
    if (s && s->OggPlayed()) return true;
    ALint state = SourceState(Audio_VoiceSource(voice));
    return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_IsVoicePaused(const SAudioVoice* voice)
{
    return voice && voice->active && SourceState(Audio_VoiceSource(voice)) == AL_PAUSED;
}

// ---- choosing and starting a voice -----------------------------------------------------------------

SAudioVoice* Audio_AllocVoice(int32_t soundId, float priority)
{
    // Order of choice: a play queue's existing voice, then the first reusable voice in array
    // order, then a new voice while under `g_AudioVoiceLimit`, then a stolen voice of lower
    // priority.
    if (Audio_SoundOff()) return nullptr;
    int32_t count = g_AudioVoiceCount;
    SAudioSound* sound = Audio_GetSound(soundId);
    bool wantsOgg = sound && sound->OggPlayed();
    // A play queue keeps a single voice, so further plays of it land on the voice already holding
    // its buffers.
    if (sound && sound->isQueue) {
        if (SAudioVoice* v = Audio_FindVoiceBySound(soundId)) return v;
    }
    for (int32_t i = 0; i < count; ++i) {
        SAudioVoice* v = g_AudioVoices[i];
        uint32_t source = Audio_VoiceSource(v);
        // A voice last used by a play queue that still has buffers queued is passed over; handing
        // it to another sound would leave those pieces on its source.
        if (IsQueueId(v->soundId)) {
            ALint queued = 0;
            alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
            if (queued > 0) continue;
        }
        if (!v->active) {
            // A voice that never started may still sit on an emitter.
            if (v->pEmitter) Audio_EmitterDetach(v->pEmitter, v);
            return v;
        }
        // A plain voice whose source has stopped or never played is released before reuse, which
        // detaches its emitter, hands back queue buffers and rewinds the source.
        if (!v->oggPlayed) {
            ALint state = SourceState(source);
            if (state == AL_STOPPED || state == AL_INITIAL) {
                Audio_ReleaseVoice(v);
                return v;
            }
        } else if (v->stopped && v->stopCountdown == 0 && wantsOgg) {
            if (v->pEmitter) Audio_EmitterDetach(v->pEmitter, v);
            return v;
        }
    }
    if (g_AudioVoiceCount < g_AudioVoiceLimit) return NewVoice((uint32_t)soundId);

    // Steal the voice of the lowest priority below the request; of equal
    // lowest priorities the first. A plain sound never takes a streaming
    // channel, whose thread may still be winding down.
    float threshold = priority;
    SAudioVoice* winner = nullptr;
    // Stealing needs a strictly lower priority: a request of 5 against voices of 3, 1, 1 takes the
    // first voice of 1; if every voice is at 5 or more, null comes back and the play returns -1.
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i) {
        SAudioVoice* v = g_AudioVoices[i];
        if (threshold > v->priority && (!v->oggPlayed || wantsOgg)) {
            winner = v;
            threshold = v->priority;
        }
    }
    // For an Ogg-played winner the hard stop only stops its Ogg channel and marks it stopped,
    // without releasing it.
    if (winner) Audio_StopVoice(winner, true);
    return winner;
}

bool Audio_StartVoice(SAudioSound* sound, SAudioVoice* voice)
{
    if (Audio_SoundOff() || !sound || !voice) return false;
    uint32_t source = Audio_VoiceSource(voice);
    bool started = false;
    // For a play queue the source is only set playing; no buffer is bound here.
    if (sound->isQueue) {
        alSourcePlay(source);
        started = true;
    } else if (sound->OggPlayed()) {
        // The Ogg channel is addressed by the voice's source slot; -1 from `Audio_OggPlay` means
        // no start.
        started = Audio_OggPlay(voice->sourceIndex, sound, voice->loop != 0, sound->startPosition) != -1;
    } else if (sound->alBuffer != 0 && sound->alBuffer != AUDIO_NO_BUFFER) {
        // Clears any earlier error so the check below reports only the buffer bind.
        alGetError();
        alSourcei(source, AL_BUFFER, (ALint)sound->alBuffer);
        if (alGetError() != AL_NO_ERROR) g_DebugConsole->Output("Error setting sample buffer\n");
        alSourcei(source, AL_LOOPING, voice->loop ? AL_TRUE : AL_FALSE);
        // The sound's start position, set through `Audio_SetTrackPos` on a sound id, applies to
        // every later plain play of it.
        if (sound->startPosition > 0.0f) {
            alSourcef(source, AL_SEC_OFFSET, sound->startPosition);
            Audio_CheckALError("set track position offset failed");
        }
        alSourcePlay(source);
        started = true;
    }
    if (started) {
        voice->stopped = 0;
        // Recorded so later stop, pause and resume calls go to the Ogg channel rather than the
        // source.
        voice->oggPlayed = sound->OggPlayed() ? 1 : 0;
        voice->active = 1;
    }
    return started;
}

void Audio_SetUpPlainVoice(SAudioVoice* v, int32_t soundId, int32_t loop, float priority, const SAudioSound* sound)
{
    SetUpVoice(v, soundId, loop, priority);
    // Reset here as well as in `NewVoice`, because a reused voice may carry another play's mask.
    v->listenerMask = g_AudioDefaultListenerMask;
    uint32_t source = Audio_VoiceSource(v);
    alSourcef(source, AL_MAX_DISTANCE, AUDIO_DEFAULT_MAX_DISTANCE);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    // Listener-relative at the origin, so the sound plays at the listener with no positional
    // falloff.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
}

int32_t Audio_PlaySimpleSound(int32_t soundId, float priority, int32_t loop)
{
    if (!Audio_Active()) return -1;
    int32_t refused = 0;
    // Refusals return 0 for a missing sound and -1 for an unloaded group here, while the
    // positional plays return 0 for both.
    SAudioSound* sound = SoundToPlay(soundId, -1, &refused);
    if (!sound) return refused;
    SAudioVoice* v = Audio_AllocVoice(soundId, priority);
    if (!v) return -1;
    uint32_t source = Audio_VoiceSource(v);
    // A play queue whose voice is already playing is not restarted; its pieces keep playing and
    // the call returns -1.
    if (IsQueueId((uint32_t)soundId) && SourceState(source) == AL_PLAYING) return -1;
    LogPendingError("Error before playing sample %d\n");
    Audio_SetUpPlainVoice(v, soundId, loop, priority, sound);
    Audio_StartVoice(sound, v);
    LogPendingError("Error playing simple sound %d\n");
    // The voice id is returned even when `Audio_StartVoice` did not start anything.
    return (int32_t)v->voiceId;
}

int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, float priority)
{
    if (!Audio_Active()) return -1;
    int32_t refused = 0;
    SAudioSound* sound = SoundToPlay(soundId, 0, &refused);
    if (!sound) return refused;
    SAudioVoice* v = Audio_AllocVoice(soundId, priority);
    if (!v) return -1;
    SetUpVoice(v, soundId, loop, priority);
    uint32_t source = Audio_VoiceSource(v);
    LogPendingError("Error prior to playing sample\n");
    // World-space position, attenuated by the given reference distance, maximum distance and
    // rolloff factor.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    LogPendingError("Error setting sample buffer\n");
    alSourcef(source, AL_MAX_DISTANCE, maximum);
    LogPendingError("Error playing sample\n");
    alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    alSource3f(source, AL_POSITION, x, y, z);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    LogPendingError("Error updating sample position\n");
    Audio_StartVoice(sound, v);
    return (int32_t)v->voiceId;
}

int32_t Audio_PlaySound(int32_t emitterId, int32_t soundId, int32_t loop, float priority)
{
    if (!Audio_Active()) return -1;
    LogPendingError("Error prior to playing sample 2 %d\n");
    // An id outside the emitter table returns -1 without a message; an inactive emitter logs one.
    if (emitterId < 0 || emitterId >= g_AudioEmitterCount) return -1;
    SAudioEmitter* emitter = g_AudioEmitters[emitterId];
    if (!emitter || !emitter->active) {
        g_DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterId);
        return -1;
    }
    int32_t refused = 0;
    SAudioSound* sound = SoundToPlay(soundId, 0, &refused);
    if (!sound) return refused;
    SAudioVoice* v = Audio_AllocVoice(soundId, priority);
    if (!v) return -1;
    SetUpVoice(v, soundId, loop, priority);
    // Attached before the source is set up, so `Audio_UpdateEmitters` and the gain pass in
    // `Audio_Tick` treat the voice as the emitter's.
    Audio_EmitterAttach(emitter, v);
    uint32_t source = Audio_VoiceSource(v);
    LogPendingError("Error prior to playing sample %d\n");
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_MAX_DISTANCE, emitter->falloffMax);
    // This start gain is replaced at the next tick by voice gain times sound gain times emitter
    // gain.
    alSourcef(source, AL_GAIN, sound->gain * emitter->gain);
    // Pitch is emitter pitch times sound pitch, the same product `Audio_SetPitch` applies to
    // emitter voices.
    alSourcef(source, AL_PITCH, emitter->pitch * sound->pitch);
    alSourcef(source, AL_REFERENCE_DISTANCE, emitter->falloffRef);
    alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
    alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
    alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
    Audio_StartVoice(sound, v);
    LogPendingError("Error playing sample %d\n");
    return (int32_t)v->voiceId;
}

// ---- stopping, pausing -----------------------------------------------------------------------------

void Audio_ReleaseVoice(SAudioVoice* voice)
{
    if (!voice) return;
    // Marked inactive and cleared before the emitter and queue are told, so neither sees the voice
    // as still playing.
    voice->active = 0;
    voice->stopCountdown = 0;
    voice->stopped = 0;
    if (voice->pEmitter) Audio_EmitterDetach(voice->pEmitter, voice);
    if (IsQueueId(voice->soundId)) Audio_ServiceQueue(voice, true);
    // Back to the initial state: a stopped source counts every buffer queued
    // on it later as played, so a play queue that takes this voice would
    // have its pieces handed back before one is heard.
    uint32_t source = Audio_VoiceSource(voice);
    alSourceRewind(source);
    // Binding buffer 0 detaches whatever buffer the source held.
    alSourcei(source, AL_BUFFER, 0);
}

void Audio_StopVoice(SAudioVoice* voice, bool hard)
{
    if (Audio_SoundOff() || !voice) return;
    // A play queue's voice is stopped even if it never became active, since buffers may sit on its
    // source.
    if (!voice->active && !IsQueueId(voice->soundId)) return;
    uint32_t source = Audio_VoiceSource(voice);
    if (hard) {
        voice->stopped = 1;
        // An Ogg-played voice is not released: it stays active with `stopped` set, which is what
        // `Audio_AllocVoice` looks for before reusing it.
        if (voice->oggPlayed) {
            Audio_OggStop(voice->sourceIndex);
            return;
        }
        alGetError();
        // A queue's pieces count as played only on a source that has played:
        // one that never started is started silently first, so that the
        // stop hands every queued piece back.
        if (IsQueueId(voice->soundId) && SourceState(source) == AL_INITIAL) {
            alSourcef(source, AL_GAIN, 0.0f);
            alSourcePlay(source);
        }
        alSourceStop(source);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            g_DebugConsole->Output("Error stopping sound %d error code %d\n", (int)voice->soundId, (int)error);
        Audio_ReleaseVoice(voice);
    } else if (voice->stopCountdown == 0) {
        // Soft stop: the source is muted now and `Audio_Tick` finishes the stop a tick later. The
        // priority becomes `AUDIO_SOFT_STOP_PRIORITY` for the stealing comparison.
        voice->stopCountdown = 1;
        voice->gain = 0.0f;
        voice->priority = AUDIO_SOFT_STOP_PRIORITY;
        alSourcef(source, AL_GAIN, 0.0f);
    }
}

void Audio_StopSound(int32_t id)
{
    if (!Audio_Active()) return;
    // A voice id soft-stops that voice; a sound id soft-stops every voice of the sound not already
    // hard-stopped.
    if (id >= AUDIO_VOICE_BASE) {
        Audio_StopVoice(Audio_FindVoice(id), false);
        return;
    }
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i) {
        SAudioVoice* v = g_AudioVoices[i];
        if (v->soundId == (uint32_t)id && !v->stopped) Audio_StopVoice(v, false);
    }
}

void Audio_StopAll(bool hard)
{
    // Every voice in the array is passed, active or not; `Audio_StopVoice` itself skips inactive
    // ones unless they belong to a play queue.
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i) Audio_StopVoice(g_AudioVoices[i], hard);
}

void Audio_StopAll() { Audio_StopAll(true); }

void Audio_StopGroup(int32_t group)
{
    if (!Audio_Active()) return;
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i) {
        SAudioVoice* v = g_AudioVoices[i];
        SAudioSound* s = Audio_GetSound((int32_t)v->soundId);
        // Only active voices whose sound is in `group` are soft-stopped.
        if (v->active && s && s->group == group) Audio_StopVoice(v, false);
    }
}

namespace {

// Pauses or resumes a voice's source: only a source in the other state
// changes; an OpenAL error is logged with the voice's sound.
void PauseOrResume(SAudioVoice* voice, bool pause)
{
    if (Audio_SoundOff() || !voice || !voice->active || !Audio_GetSound((int32_t)voice->soundId)) return;
    if (voice->oggPlayed) {
        if (pause) Audio_OggPause(voice->sourceIndex);
        else Audio_OggResume(voice->sourceIndex);
        return;
    }
    uint32_t source = Audio_VoiceSource(voice);
    // A pause acts only on a playing source and a resume only on a paused one, so resuming never
    // restarts a finished sound.
    if (SourceState(source) != (pause ? AL_PLAYING : AL_PAUSED)) return;
    alGetError();
    if (pause) alSourcePause(source);
    else alSourcePlay(source);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_DebugConsole->Output("Error %s sound %d error code %d\n", pause ? "pausing" : "resuming", (int)voice->soundId,
                               (int)error);
}

} // namespace

void Audio_PauseVoice(SAudioVoice* voice)
{
    PauseOrResume(voice, true);
}

void Audio_ResumeVoice(SAudioVoice* voice)
{
    PauseOrResume(voice, false);
}

namespace {

template <typename F>
void ForVoicesOf(int32_t id, F&& f)
{
    if (!Audio_Active()) return;
    // A voice id calls `f` once, possibly with null. A sound id calls it for every voice of that
    // sound, active or not, leaving the filtering to `f`.
    if (id >= AUDIO_VOICE_BASE) {
        f(Audio_FindVoice(id));
        return;
    }
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i)
        if (g_AudioVoices[i]->soundId == (uint32_t)id) f(g_AudioVoices[i]);
}

} // namespace

void Audio_PauseSound(int32_t id) { ForVoicesOf(id, Audio_PauseVoice); }
void Audio_ResumeSound(int32_t id) { ForVoicesOf(id, Audio_ResumeVoice); }

void Audio_PauseAll()
{
    if (!Audio_Active()) return;
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i)
        if (g_AudioVoices[i]->active) Audio_PauseVoice(g_AudioVoices[i]);
}

void Audio_ResumeAll()
{
    if (!Audio_Active()) return;
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i)
        if (g_AudioVoices[i]->active) Audio_ResumeVoice(g_AudioVoices[i]);
}

void Audio_DeleteVoices()
{
    // No emitter or play queue may keep a pointer to a voice that is about
    // to go: a queue takes a new voice when a piece is next queued on it.
    for (int32_t e = 0; e < g_AudioEmitterCount; ++e)
        if (g_AudioEmitters[e]) g_AudioEmitters[e]->FreeVoices();
    // Queue voice pointers are cleared before the voices are deleted.
    for (int32_t q = 0; q < g_AudioQueues.count; ++q)
        if (g_AudioQueues.items[q]) g_AudioQueues.items[q]->pQueueVoice = nullptr;
    // Only the voice objects are freed; the sources stay, and the next `NewVoice` starts again at
    // slot 0.
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i) delete g_AudioVoices[i];
    MemoryManager_Free(g_AudioVoices);
    g_AudioVoices = nullptr;
    g_AudioVoiceCount = 0;
}

// ---- gain, pitch and fades -------------------------------------------------------------------------

int32_t Audio_FadeFrames(int32_t ms)
{
    // Converts milliseconds to frames at the host's room speed, 30 without a host callback. At 60:
    // 1000/60 = 16 ms per frame, so 500 ms gives 31 frames. Speeds over 1000 fall back to 1 ms per
    // frame, and any fade lasts at least one frame.
    int32_t speed = g_AudioHost.roomSpeed ? g_AudioHost.roomSpeed() : 30;
    if (speed < 1) speed = 1;
    int32_t msPerFrame = 1000 / speed;
    if (msPerFrame < 1) msPerFrame = 1;
    int32_t frames = ms / msPerFrame;
    return frames < 1 ? 1 : frames;
}

void Audio_PushVoiceGain(SAudioVoice* voice)
{
    // Nothing is pushed during a soft stop, so a gain change cannot unmute a voice that is being
    // stopped.
    if (!voice || !voice->active || voice->stopCountdown != 0 || !Audio_VoiceSource(voice)) return;
    SetVoiceGainAL(voice, SoundGain(voice));
}

void Audio_SetVoiceGain(SAudioVoice* voice, float gain, int32_t ms)
{
    if (!voice) return;
    // A fade stores only a per-frame step, not the target. Going from 1.0 to 0.0 over 31 frames
    // steps by about -0.032 each tick in `Audio_Tick`, clamped to 0..1.
    if (ms != 0) {
        int32_t frames = Audio_FadeFrames(ms);
        voice->fadeDelta = (gain - voice->gain) / (float)frames;
        voice->fadeFrames = frames;
        return;
    }
    // An immediate set cancels any running fade; it does nothing only when the gain is unchanged
    // and no fade is running.
    if (gain == voice->gain && voice->fadeFrames == 0) return;
    voice->gain = gain;
    voice->fadeFrames = 0;
    Audio_PushVoiceGain(voice);
}

void Audio_SetSoundGain(int32_t id, float gain, int32_t ms)
{
    if (!Audio_Active()) return;
    if (id >= AUDIO_VOICE_BASE) {
        Audio_SetVoiceGain(Audio_FindVoice(id), gain, ms);
        return;
    }
    SAudioSound* sound = Audio_GetSound(id);
    if (!sound) return;
    // A sound fade steps `sound->gain` in `Audio_Tick`, and its voices take up the new value in
    // that tick's gain pass.
    if (ms != 0) {
        int32_t frames = Audio_FadeFrames(ms);
        sound->fadeDelta = (gain - sound->gain) / (float)frames;
        sound->fadeFrames = frames;
        return;
    }
    if (gain == sound->gain && sound->fadeFrames == 0) return;
    sound->gain = gain;
    sound->fadeFrames = 0;
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i) {
        SAudioVoice* v = g_AudioVoices[i];
        // An immediate change goes straight to every active, not soft-stopping voice of the sound
        // that has a source.
        if (v->active && v->soundId == (uint32_t)id && v->stopCountdown == 0 && Audio_VoiceSource(v))
            SetVoiceGainAL(v, sound->gain);
    }
}

void Audio_SetPitch(int32_t id, float pitch)
{
    if (!Audio_Active()) return;
    // Pitch is held within 0.0039..256 before it is stored or sent.
    if (pitch < 0.0039f) pitch = 0.0039f;
    if (pitch > 256.0f) pitch = 256.0f;
    if (id >= AUDIO_VOICE_BASE) {
        SAudioVoice* v = Audio_FindVoice(id);
        if (!v) return;
        // On a voice id the voice's own pitch is sent as it stands, without the emitter factor
        // used on the sound path.
        v->pitch = pitch;
        if (Audio_VoiceSource(v)) alSourcef(Audio_VoiceSource(v), AL_PITCH, pitch);
        return;
    }
    SAudioSound* sound = Audio_GetSound(id);
    // The sound's pitch is stored only if the sound exists, but matching voices are updated either
    // way.
    if (sound) sound->pitch = pitch;
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i) {
        SAudioVoice* v = g_AudioVoices[i];
        if (!v->active || v->soundId != (uint32_t)id || v->stopCountdown != 0) continue;
        float p = v->pEmitter ? pitch * v->pEmitter->pitch : pitch;
        alSourcef(Audio_VoiceSource(v), AL_PITCH, p);
    }
}

double Audio_GetGain(int32_t id)
{
    if (!Audio_Active()) return 0.0;
    if (id >= AUDIO_VOICE_BASE) {
        // Soft-stopping voices are found here too, so their gain reads 0.
        SAudioVoice* v = Audio_FindActiveVoice(id);
        return v ? v->gain : 0.0;
    }
    SAudioSound* s = Audio_GetSound(id);
    return s ? s->gain : 0.0;
}

double Audio_GetPitch(int32_t id)
{
    if (!Audio_Active()) return 1.0;
    if (id >= AUDIO_VOICE_BASE) {
        SAudioVoice* v = Audio_FindActiveVoice(id);
        return v ? v->pitch : 1.0;
    }
    SAudioSound* s = Audio_GetSound(id);
    return s ? s->pitch : 1.0;
}

// ---- queries ---------------------------------------------------------------------------------------

namespace {

// A voice id asks its voice; a sound id asks every voice that plays it.
bool AnyVoiceOf(int32_t id, bool (*test)(const SAudioVoice*))
{
    if (!Audio_Active()) return false;
    // A voice id that finds nothing passes null, and both test functions return false for it.
    if (id >= AUDIO_VOICE_BASE) return test(Audio_FindVoice(id));
    for (int32_t i = 0; i < g_AudioVoiceCount; ++i)
        if (g_AudioVoices[i]->soundId == (uint32_t)id && test(g_AudioVoices[i])) return true;
    return false;
}

} // namespace

bool Audio_IsPlaying(int32_t id) { return AnyVoiceOf(id, Audio_IsVoicePlaying); }
bool Audio_IsPaused(int32_t id) { return AnyVoiceOf(id, Audio_IsVoicePaused); }

bool Audio_Exists(int32_t id)
{
    if (!Audio_Active()) return false;
    // A voice id exists only while its voice plays or is paused; a sound id exists while its table
    // slot is filled.
    if (id >= AUDIO_VOICE_BASE) return Audio_IsVoicePlaying(Audio_FindActiveVoice(id));
    return id >= 0 && id < g_AudioSounds.count && g_AudioSounds.items[id] != nullptr;
}

int32_t Audio_GetSoundType(int32_t id)
{
    if (!Audio_Active()) return -1;
    SAudioSound* s = Audio_GetSound(id);
    if (!s) return -1;
    // 1 for a streamed sound, 0 otherwise.
    return s->streamed ? 1 : 0;
}

float Audio_GetSoundLength(int32_t id)
{
    if (!Audio_Active()) return -1.0f;
    SAudioSound* s = nullptr;
    if (id >= AUDIO_VOICE_BASE) {
        SAudioVoice* v = Audio_FindActiveVoice(id);
        if (v) s = Audio_GetSound((int32_t)v->soundId);
    } else {
        s = Audio_GetSound(id);
    }
    if (!s) return -1.0f;
    // A negative length means "not yet known"; once computed it is cached on the sound.
    if (s->length >= 0.0f) return s->length;
    if (s->OggPlayed()) {
        Audio_ReadOggHeader(s);
        return s->length;
    }
    // A sound with `AUDIO_NO_BUFFER` returns its stored length, still negative here.
    if (s->alBuffer == AUDIO_NO_BUFFER) return s->length;
    alGetError();
    ALint size = 0, bits = 0, channels = 0, frequency = 0;
    alGetBufferi(s->alBuffer, AL_SIZE, &size);
    alGetBufferi(s->alBuffer, AL_BITS, &bits);
    alGetBufferi(s->alBuffer, AL_CHANNELS, &channels);
    alGetBufferi(s->alBuffer, AL_FREQUENCY, &frequency);
    if (alGetError() != AL_NO_ERROR) return -1.0f;
    // A buffer that reports no channels, bytes per sample or rate has no
    // length to give; dividing by it would be undefined.
    if (channels <= 0 || bits < 8 || frequency <= 0) return -1.0f;
    // Example: 176400 bytes, 2 channels, 16 bits, 44100 Hz gives 176400 / 2 / 2 = 44100 frames,
    // which is 1.0 s.
    int32_t frames = size / channels / (bits / 8);
    s->length = (float)frames / (float)frequency;
    return s->length;
}

void Audio_SetTrackPos(int32_t id, float seconds)
{
    if (!Audio_Active()) return;
    if (seconds < 0.0f) seconds = 0.0f;
    if (id >= AUDIO_VOICE_BASE) {
        SAudioVoice* v = Audio_FindVoice(id);
        if (!v) return;
        if (v->oggPlayed) {
            Audio_OggSeek(v->sourceIndex, seconds);
        } else if (Audio_IsVoicePlaying(v)) {
            alSourcef(Audio_VoiceSource(v), AL_SEC_OFFSET, seconds);
            Audio_CheckALError("Set track position failed");
        }
        return;
    }
    if (IsQueueId((uint32_t)id)) {
        g_DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    SAudioSound* s = Audio_GetSound(id);
    // On a sound id, this sets the start used by later plays, and only when it lies before the
    // sound's length; while that length is unknown (-1), nothing is set.
    if (s && seconds < Audio_GetSoundLength(id)) s->startPosition = seconds;
}

float Audio_GetTrackPos(int32_t id)
{
    if (!Audio_Active()) return 0.0f;
    SAudioVoice* v = nullptr;
    if (id >= AUDIO_VOICE_BASE) {
        v = Audio_FindVoice(id);
    } else if (IsQueueId((uint32_t)id)) {
        // A play queue id reads the position of the queue's single voice.
        v = Audio_FindVoiceBySound(id);
    } else {
        SAudioSound* s = Audio_GetSound(id);
        // A plain sound id reports the start position set for its next plays, not a live position.
        return s ? s->startPosition : 0.0f;
    }
    if (!v) return 0.0f;
    SAudioSound* s = Audio_GetSound((int32_t)v->soundId);
    if (!s) return 0.0f;
    if (s->OggPlayed()) return Audio_OggTrackPosition(v, s);
    ALfloat seconds = 0.0f;
    alGetSourcef(Audio_VoiceSource(v), AL_SEC_OFFSET, &seconds);
    return seconds;
}

// ---- the frame update ------------------------------------------------------------------------------

void Audio_Tick()
{
    if (!g_UseNewAudio) return;
    // Order: groups, listener, Ogg channels, then fades and voice gains, then emitters, the
    // recorder and queues.
    g_AudioGroups.Tick();
    Audio_PushListener();
    Audio_CheckALError("Audio_Tick Start");
    g_OggAudio.Update();

    // Sound fades step once per tick in every sound table.
    for (SAudioSoundTable* table : {&g_AudioSounds, &g_AudioBufferSounds, &g_AudioQueues, &g_AudioStreams})
        for (int32_t i = 0; i < table->count; ++i) {
            SAudioSound* s = table->items[i];
            if (!s || s->fadeFrames <= 0) continue;
            s->gain = Clamp01((double)s->gain + (double)s->fadeDelta);
            s->fadeFrames--;
        }

    for (int32_t i = 0; i < g_AudioVoiceCount; ++i) {
        SAudioVoice* v = g_AudioVoices[i];
        // A play queue's voice that was never started is stopped like an
        // active one: a soft stop of it ends at this tick too.
        if (!v->active && !(v->stopCountdown != 0 && IsQueueId(v->soundId))) continue;
        // Soft-stop trace: a stop sets the countdown to 1, and this tick raises it to 2 and
        // hard-stops. Releasing a plain voice resets it to 0. An Ogg voice is not released, so it
        // reaches 3 on the next tick and is reset to 0 there.
        if (v->stopCountdown != 0) {
            v->stopCountdown++;
            if (v->stopCountdown == 2) Audio_StopVoice(v, true);
            else if (v->stopCountdown > 2) v->stopCountdown = 0;
            continue;
        }
        if (v->fadeFrames > 0) {
            v->gain = Clamp01((double)v->gain + (double)v->fadeDelta);
            v->fadeFrames--;
        }
        // The gain is pushed every tick, so a gain a play call set directly on the source gives
        // way to voice gain times sound gain times emitter gain.
        if (Audio_VoiceSource(v)) SetVoiceGainAL(v, SoundGain(v));
    }

    Audio_UpdateEmitters();
    Audio_RecorderPass();
    Audio_ServiceQueues();
    Audio_CheckALError("Audio_Tick End");
}
