// The listener (the ear) and the emitters (moving points that voices are
// played on), the distance model and the listener masks, which are stored
// and reported but not applied: there is only one listener.
#pragma once

#include <cstdint>

struct SAudioVoice;

struct SAudioListener {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float atX = 0, atY = 0, atZ = 1;
    float upX = 0, upY = 1, upZ = 0;
    float gain = 1.0f;
};

struct SAudioEmitter {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    uint8_t active = 0;
    float falloffRef = 100.0f;
    float falloffMax = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    SAudioVoice** voices = nullptr;  // not owned; empty slots are null
    int32_t voiceCount = 0;

    void Reset();
    void FreeVoices();
};

extern SAudioListener* g_AudioListener;
// The listener mask new voices and emitters take (audio_set_listener_mask).
constexpr uint32_t AUDIO_FIRST_LISTENER_MASK = 1;
extern uint32_t g_AudioDefaultListenerMask;
extern SAudioEmitter** g_AudioEmitters;
extern int32_t g_AudioEmitterCount;
extern int32_t g_AudioFalloffModel;

void Audio_CreateListener();
void Audio_FreeListener();
void Audio_SetListenerPosition(int32_t index, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t index, float vx, float vy, float vz);
void Audio_SetListenerOrientation(int32_t index, float ax, float ay, float az, float ux, float uy, float uz);
int32_t Audio_GetListenerData(int32_t index);
void Audio_SetMasterGain(int32_t index, float gain);
double Audio_GetMasterGain(int32_t index);
int32_t Audio_GetListenerInfo(int32_t index);
void Audio_PushListener();
void Audio_SetFalloffModel(int32_t model);

SAudioEmitter* Audio_GetEmitter(int32_t id);  // active emitters only
int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t id);
bool Audio_EmitterExists(int32_t id);
void Audio_SetEmitterPosition(int32_t id, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t id, float vx, float vy, float vz);
void Audio_SetEmitterGain(int32_t id, float gain);
void Audio_SetEmitterPitch(int32_t id, float pitch);
void Audio_SetEmitterFalloff(int32_t id, float reference, float maximum, float factor);
// Which component: 0..5 for x, y, z, vx, vy, vz.
double Audio_GetEmitterValue(int32_t id, int32_t which);
double Audio_GetEmitterGain(int32_t id);
double Audio_GetEmitterPitch(int32_t id);
uint32_t Audio_GetEmitterListenerMask(int32_t id);
void Audio_SetEmitterListenerMask(int32_t id, uint32_t mask);
uint32_t Audio_GetVoiceListenerMask(int32_t voiceId);
void Audio_SetVoiceListenerMask(int32_t voiceId, uint32_t mask);
void Audio_EmitterAttach(SAudioEmitter* emitter, SAudioVoice* voice);
void Audio_EmitterDetach(SAudioEmitter* emitter, SAudioVoice* voice);
// The emitter pass of the tick.
void Audio_UpdateEmitters();
void Audio_FreeEmitters();
