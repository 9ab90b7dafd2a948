/*
 * Keeps the 3D audio state the game sets: one listener, reachable only as index 0, and a growing
 * table of emitters. Each emitter holds position, velocity, gain, pitch, falloff and a list of the
 * voices it drives. Setters store values in these records; pitch and falloff also go straight to
 * the sources of live voices. The listener reaches the device through Audio_PushListener, and
 * emitter positions reach it through Audio_UpdateEmitters each tick. Voices and emitters point at
 * each other: attach and detach keep both sides in step, the update prunes finished voices, and
 * freed emitters stay in the table as inactive slots for reuse.
 */
#include "audio/Audio_Emitter.h"

#include "audio/Audio_Main.h"
#include "audio/Audio_Voice.h"
#include "base/Console.h"
#include "base/DS_Map.h"
#include "base/MemoryManager.h"

#include <AL/al.h>
#include <AL/alc.h>

SAudioListener* g_AudioListener = nullptr;
// Each new or reused emitter takes this mask, and each attached voice then takes its emitter's
// mask.
uint32_t g_AudioDefaultListenerMask = AUDIO_FIRST_LISTENER_MASK;
SAudioEmitter** g_AudioEmitters = nullptr;
// The table grows 8 slots at a time; slots hold null or an emitter, active or not.
int32_t g_AudioEmitterCount = 0;
// An index into the model table of Audio_SetFalloffModel; it changes only when a model is
// accepted.
int32_t g_AudioFalloffModel = 1;

// ---- listener ------------------------------------------------------------------------------------

void Audio_CreateListener() { g_AudioListener = new SAudioListener(); }

void Audio_FreeListener()
{
    delete g_AudioListener;
    g_AudioListener = nullptr;
}

void Audio_SetListenerPosition(int32_t index, float x, float y, float z)
{
    // Only listener 0 exists; any other index, or a missing listener, is ignored. The same holds
    // for the velocity and orientation setters.
    if (index != 0 || !g_AudioListener) return;
    g_AudioListener->x = x;
    g_AudioListener->y = y;
    g_AudioListener->z = z;
}

void Audio_SetListenerVelocity(int32_t index, float vx, float vy, float vz)
{
    if (index != 0 || !g_AudioListener) return;
    g_AudioListener->vx = vx;
    g_AudioListener->vy = vy;
    g_AudioListener->vz = vz;
}

void Audio_SetListenerOrientation(int32_t index, float ax, float ay, float az, float ux, float uy, float uz)
{
    if (index != 0 || !g_AudioListener) return;
    SAudioListener& l = *g_AudioListener;
    l.atX = ax;
    l.atY = ay;
    l.atZ = az;
    l.upX = ux;
    l.upY = uy;
    l.upZ = uz;
}

int32_t Audio_GetListenerData(int32_t index)
{
    // Returns a new map's id holding the position, velocity and orientation, or -1 for any index
    // other than 0 or when there is no listener.
    if (index != 0 || !g_AudioListener) return -1;
    const SAudioListener& l = *g_AudioListener;
    const SMapPair pairs[] = {
        {"x", l.x, nullptr},          {"y", l.y, nullptr},          {"z", l.z, nullptr},
        {"vx", l.vx, nullptr},        {"vy", l.vy, nullptr},        {"vz", l.vz, nullptr},
        {"lookat_x", l.atX, nullptr}, {"lookat_y", l.atY, nullptr}, {"lookat_z", l.atZ, nullptr},
        {"up_x", l.upX, nullptr},     {"up_y", l.upY, nullptr},     {"up_z", l.upZ, nullptr},
    };
    return DS_MapCreateFromPairs((int32_t)(sizeof pairs / sizeof pairs[0]), pairs);
}

void Audio_SetMasterGain(int32_t index, float gain)
{
    if (!Audio_Active() || !g_AudioListener || index != 0) return;
    // Negative gains clamp to 0. The value is both kept for Audio_GetMasterGain and set on the
    // device.
    if (gain < 0.0f) gain = 0.0f;
    g_AudioListener->gain = gain;
    alListenerf(AL_GAIN, gain);
}

double Audio_GetMasterGain(int32_t index) { return index == 0 && g_AudioListener ? g_AudioListener->gain : 0.0; }

int32_t Audio_GetListenerInfo(int32_t index)
{
    if (index != 0) return -1;
    // Reports the single listener's name, mask and index as a new map.
    const SMapPair pairs[] = {{"name", 0, "default"}, {"mask", 1, nullptr}, {"index", 0, nullptr}};
    return DS_MapCreateFromPairs(3, pairs);
}

void Audio_PushListener()
{
    // Needs a current OpenAL context; without one the stored values wait for a later push.
    if (!g_AudioListener || !alcGetCurrentContext()) return;
    const SAudioListener& l = *g_AudioListener;
    // Clears any earlier error so that each check below reports only the call just before it.
    alGetError();
    alListener3f(AL_POSITION, l.x, l.y, l.z);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output("Error setting listener position %d\n", (int)error);
    alListener3f(AL_VELOCITY, l.vx, l.vy, l.vz);
    error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output("Error setting listener velocity %d\n", (int)error);
    const float orientation[6] = {l.atX, l.atY, l.atZ, l.upX, l.upY, l.upZ};
    alListenerfv(AL_ORIENTATION, orientation);
    error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output("Error setting listener orientation %d\n", (int)error);
}

void Audio_SetFalloffModel(int32_t model)
{
    if (Audio_SoundOff()) return;
    static const ALenum kModels[] = {AL_NONE, AL_INVERSE_DISTANCE, AL_INVERSE_DISTANCE_CLAMPED, AL_LINEAR_DISTANCE,
                                     AL_LINEAR_DISTANCE_CLAMPED, AL_EXPONENT_DISTANCE, AL_EXPONENT_DISTANCE_CLAMPED};
    // Accepts 0..6 only, indexing the table above (3 selects linear distance); other values are
    // logged and leave the current model in place.
    if (model < 0 || model > 6) {
        g_DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
        return;
    }
    alDistanceModel(kModels[model]);
    g_AudioFalloffModel = model;
}

// ---- emitters ------------------------------------------------------------------------------------

void SAudioEmitter::FreeVoices()
{
    // Clears the back-pointer only of voices that still name this emitter, since a slot can hold a
    // voice that has since moved on. It then releases the array.
    for (int32_t i = 0; i < voiceCount; ++i)
        if (voices[i] && voices[i]->pEmitter == this) voices[i]->pEmitter = nullptr;
    MemoryManager_Free(voices);
    voices = nullptr;
    voiceCount = 0;
}

void SAudioEmitter::Reset()
{
    // Frees the voice array before the assignment, which would otherwise drop the pointer to it.
    // The mask is then set from the current default.
    FreeVoices();
    *this = SAudioEmitter();
    listenerMask = g_AudioDefaultListenerMask;
}

SAudioEmitter* Audio_GetEmitter(int32_t id)
{
    // Range check only; the slot itself may still be null, and the emitter in it may be inactive.
    if (id < 0 || id >= g_AudioEmitterCount) return nullptr;
    return g_AudioEmitters[id];
}

int32_t Audio_CreateEmitter()
{
    if (!Audio_Active()) return -1;
    int32_t taken = -1;
    // Reuses the first null or inactive slot; an inactive emitter is reset so nothing from its
    // last use survives.
    for (int32_t i = 0; i < g_AudioEmitterCount && taken < 0; ++i) {
        SAudioEmitter*& e = g_AudioEmitters[i];
        if (!e) {
            e = new SAudioEmitter();
            e->listenerMask = g_AudioDefaultListenerMask;
            taken = i;
        } else if (!e->active) {
            e->Reset();
            taken = i;
        }
    }
    if (taken < 0) {
        taken = g_AudioEmitterCount;
        // With no free slot the table grows by 8 and the first new slot is used: with 8 active
        // emitters the new one gets id 8 and the count becomes 16.
        g_AudioEmitterCount += 8;
        g_AudioEmitters = (SAudioEmitter**)MemoryManager_Realloc(g_AudioEmitters, sizeof(SAudioEmitter*) * (size_t)g_AudioEmitterCount);
        g_AudioEmitters[taken] = new SAudioEmitter();
        g_AudioEmitters[taken]->listenerMask = g_AudioDefaultListenerMask;
    }
    g_AudioEmitters[taken]->active = 1;
    return taken;
}

void Audio_FreeEmitter(int32_t id)
{
    SAudioEmitter* e = Audio_GetEmitter(id);
    if (!e) return;
    for (int32_t i = 0; i < e->voiceCount; ++i) {
        SAudioVoice* v = e->voices[i];
        // Stops only live voices that are not already counting down to a stop and have a source.
        // The emitter object and its slot are kept, so the id can be handed out again.
        if (v && v->active && v->stopCountdown == 0 && Audio_VoiceSource(v)) Audio_StopSound((int32_t)v->voiceId);
    }
    e->active = 0;
}

bool Audio_EmitterExists(int32_t id)
{
    if (Audio_SoundOff()) return false;
    SAudioEmitter* e = Audio_GetEmitter(id);
    return e && e->active;
}

void Audio_SetEmitterPosition(int32_t id, float x, float y, float z)
{
    if (SAudioEmitter* e = Audio_GetEmitter(id)) {
        e->x = x;
        e->y = y;
        e->z = z;
    }
}

void Audio_SetEmitterVelocity(int32_t id, float vx, float vy, float vz)
{
    if (SAudioEmitter* e = Audio_GetEmitter(id)) {
        e->vx = vx;
        e->vy = vy;
        e->vz = vz;
    }
}

void Audio_SetEmitterGain(int32_t id, float gain)
{
    // The negated test rejects negative gains and NaN alike. The gain is stored only and not
    // pushed to any source.
    if (!Audio_Active() || !(gain >= 0.0f)) return;
    if (SAudioEmitter* e = Audio_GetEmitter(id)) e->gain = gain;
}

void Audio_SetEmitterPitch(int32_t id, float pitch)
{
    if (!Audio_Active() || !(pitch >= 0.0f)) return;
    SAudioEmitter* e = Audio_GetEmitter(id);
    if (!e) return;
    e->pitch = pitch;
    for (int32_t i = 0; i < e->voiceCount; ++i) {
        SAudioVoice* v = e->voices[i];
        if (!v || !v->active || v->stopCountdown != 0 || !Audio_VoiceSource(v)) continue;
        SAudioSound* s = Audio_GetSound((int32_t)v->soundId);
        // A live voice plays at its sound's pitch times the emitter's: a sound at 1.5 on an
        // emitter at 2 plays at 3.
        if (s) alSourcef(Audio_VoiceSource(v), AL_PITCH, s->pitch * pitch);
    }
}

void Audio_SetEmitterFalloff(int32_t id, float reference, float maximum, float factor)
{
    SAudioEmitter* e = Audio_GetEmitter(id);
    if (!e) return;
    e->falloffRef = reference;
    e->falloffMax = maximum;
    e->falloffFactor = factor;
    for (int32_t i = 0; i < e->voiceCount; ++i) {
        SAudioVoice* v = e->voices[i];
        if (!Audio_IsVoicePlaying(v)) continue;
        uint32_t source = Audio_VoiceSource(v);
        alGetError();
        alSourcef(source, AL_MAX_DISTANCE, maximum);
        alSourcef(source, AL_REFERENCE_DISTANCE, reference);
        alSourcef(source, AL_ROLLOFF_FACTOR, factor);
        // One error check covers all three calls for each voice.
        if (alGetError() != AL_NO_ERROR) g_DebugConsole->Output("Error updating emitter\n");
    }
}

double Audio_GetEmitterValue(int32_t id, int32_t which)
{
    SAudioEmitter* e = Audio_Active() ? Audio_GetEmitter(id) : nullptr;
    if (!e) return 0.0;
    const float values[6] = {e->x, e->y, e->z, e->vx, e->vy, e->vz};
    // which selects x, y, z, vx, vy or vz by 0..5; any other value, or a missing emitter, gives 0.
    return which >= 0 && which < 6 ? values[which] : 0.0;
}

double Audio_GetEmitterGain(int32_t id)
{
    SAudioEmitter* e = Audio_Active() ? Audio_GetEmitter(id) : nullptr;
    return e ? e->gain : 0.0;
}

double Audio_GetEmitterPitch(int32_t id)
{
    SAudioEmitter* e = Audio_Active() ? Audio_GetEmitter(id) : nullptr;
    return e ? e->pitch : 1.0;
}

uint32_t Audio_GetEmitterListenerMask(int32_t id)
{
    SAudioEmitter* e = Audio_GetEmitter(id);
    // A missing emitter reports mask 1, as a missing voice does below.
    return e ? e->listenerMask : 1u;
}

void Audio_SetEmitterListenerMask(int32_t id, uint32_t mask)
{
    if (SAudioEmitter* e = Audio_GetEmitter(id)) e->listenerMask = mask;
}

namespace {

SAudioVoice* ActiveVoiceWithId(int32_t voiceId) { return Audio_Active() ? Audio_FindActiveVoice(voiceId) : nullptr; }

} // namespace

uint32_t Audio_GetVoiceListenerMask(int32_t voiceId)
{
    SAudioVoice* v = ActiveVoiceWithId(voiceId);
    return v ? v->listenerMask : 1u;
}

void Audio_SetVoiceListenerMask(int32_t voiceId, uint32_t mask)
{
    if (SAudioVoice* v = ActiveVoiceWithId(voiceId)) v->listenerMask = mask;
}

void Audio_EmitterAttach(SAudioEmitter* emitter, SAudioVoice* voice)
{
    voice->pEmitter = emitter;
    // The voice takes the emitter's mask at attach time; later changes to the emitter's mask do
    // not reach it.
    voice->listenerMask = emitter->listenerMask;
    for (int32_t i = 0; i < emitter->voiceCount; ++i) {
        SAudioVoice*& slot = emitter->voices[i];
        // Reuses the first empty slot or a slot whose voice is inactive. An inactive voice still
        // naming this emitter loses its back-pointer, so it never refers to an emitter that no
        // longer lists it.
        if (!slot || !slot->active) {
            if (slot && slot != voice && slot->pEmitter == emitter) slot->pEmitter = nullptr;
            slot = voice;
            return;
        }
    }
    // With no free slot the array grows by exactly one.
    emitter->voices = (SAudioVoice**)MemoryManager_Realloc(emitter->voices, sizeof(SAudioVoice*) * (size_t)(emitter->voiceCount + 1));
    emitter->voices[emitter->voiceCount++] = voice;
}

void Audio_EmitterDetach(SAudioEmitter* emitter, SAudioVoice* voice)
{
    // Clears every slot holding the voice, not just the first.
    for (int32_t i = 0; i < emitter->voiceCount; ++i)
        if (emitter->voices[i] == voice) emitter->voices[i] = nullptr;
    voice->pEmitter = nullptr;
}

void Audio_UpdateEmitters()
{
    for (int32_t e = 0; e < g_AudioEmitterCount; ++e) {
        SAudioEmitter* emitter = g_AudioEmitters[e];
        if (!emitter || !emitter->active) continue;
        for (int32_t i = 0; i < emitter->voiceCount; ++i) {
            SAudioVoice* v = emitter->voices[i];
            if (!v) continue;
            SAudioSound* s = Audio_GetSound((int32_t)v->soundId);
            bool going = false;
            uint32_t source = Audio_VoiceSource(v);
            if (v->active && s) {
                // A sound for which OggPlayed reports true counts as going without asking the
                // source. Any other sound counts as going only while its source is playing or
                // paused.
                if (s->OggPlayed()) {
                    going = true;
                } else {
                    ALint state = AL_STOPPED;
                    alGetSourcei(source, AL_SOURCE_STATE, &state);
                    going = state == AL_PLAYING || state == AL_PAUSED;
                }
            }
            if (going) {
                alGetError();
                alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
                alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
                if (alGetError() != AL_NO_ERROR) g_DebugConsole->Output("Error updating emitter\n");
            } else {
                // A finished voice is reset and dropped from both sides of the link, which frees
                // its slot for the next attach.
                v->active = 0;
                v->stopCountdown = 0;
                v->stopped = 0;
                v->pEmitter = nullptr;
                emitter->voices[i] = nullptr;
            }
        }
    }
}

void Audio_FreeEmitters()
{
    for (int32_t i = 0; i < g_AudioEmitterCount; ++i)
        if (g_AudioEmitters[i]) {
            // Voices are released first so none keeps a pointer to the emitter deleted next.
            g_AudioEmitters[i]->FreeVoices();
            delete g_AudioEmitters[i];
        }
    MemoryManager_Free(g_AudioEmitters);
    g_AudioEmitters = nullptr;
    g_AudioEmitterCount = 0;
}
