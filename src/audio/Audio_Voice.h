// Voices: one playing instance of a sound on one source of the pool.
// Choosing a voice (reuse, growth, stealing by priority), the three ways to
// start a sound, stopping, pausing, gains, pitch and fades, the queries and
// the once-per-frame update.
#pragma once

#include <cstdint>

struct SAudioSound;
struct SAudioEmitter;

struct SAudioVoice {
    uint8_t loop = 0;
    uint8_t active = 0;
    int32_t stopCountdown = 0;  // 0 normal; 1 after a soft stop; 2 at the hard stop
    uint8_t oggPlayed = 0;
    uint8_t stopped = 0;        // a hard stop was asked for
    int32_t sourceIndex = -1;   // also its streaming channel
    uint32_t voiceId = 0;
    uint32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    float fadeDelta = 0.0f;
    int32_t fadeFrames = 0;
    uint32_t listenerMask = 1;
    SAudioEmitter* pEmitter = nullptr;
};

constexpr uint32_t AUDIO_FIRST_VOICE_ID = 400001;
constexpr float AUDIO_SOFT_STOP_PRIORITY = -1000000000.0f;
constexpr float AUDIO_DEFAULT_MAX_DISTANCE = 100000.0f;

extern SAudioVoice** g_AudioVoices;
extern int32_t g_AudioVoiceCount;
extern uint32_t g_AudioNextVoiceId;

// The active voice with that id whose stop countdown is 0, else null.
SAudioVoice* Audio_FindVoice(int32_t voiceId);
// The active voice with that id, also one stopped softly this frame (it
// stays active until the next tick stops it), else null. The name, length,
// gain, pitch, listener mask and existence of a voice id are its.
SAudioVoice* Audio_FindActiveVoice(int32_t voiceId);
SAudioVoice* Audio_FindVoiceBySound(int32_t soundId);
bool Audio_IsVoicePlaying(const SAudioVoice* voice);
bool Audio_IsVoicePaused(const SAudioVoice* voice);
// The source of a voice, or 0 when it has none.
uint32_t Audio_VoiceSource(const SAudioVoice* voice);

int32_t Audio_PlaySimpleSound(int32_t soundId, float priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, float priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, float priority);
SAudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
// The set-up of a voice that plays a sound as it is (no position): a new
// voice id, gain 1, the default listener mask, and its source relative to
// the listener at the origin with the sound's gain and pitch.
void Audio_SetUpPlainVoice(SAudioVoice* v, int32_t soundId, int32_t loop, float priority, const SAudioSound* sound);
bool Audio_StartVoice(SAudioSound* sound, SAudioVoice* voice);

void Audio_StopVoice(SAudioVoice* voice, bool hard);
void Audio_ReleaseVoice(SAudioVoice* voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool hard);
void Audio_StopAll();  // hard: game end before a restart
void Audio_StopGroup(int32_t group);
void Audio_PauseVoice(SAudioVoice* voice);
void Audio_ResumeVoice(SAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
// Deletes every voice (channel count change, shutdown).
void Audio_DeleteVoices();

// Frames a fade of `ms` milliseconds lasts in the current room.
int32_t Audio_FadeFrames(int32_t ms);
void Audio_SetSoundGain(int32_t id, float gain, int32_t ms);
void Audio_SetVoiceGain(SAudioVoice* voice, float gain, int32_t ms);
void Audio_PushVoiceGain(SAudioVoice* voice);
void Audio_SetPitch(int32_t id, float pitch);
double Audio_GetGain(int32_t id);
double Audio_GetPitch(int32_t id);

bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
int32_t Audio_GetSoundType(int32_t id);
float Audio_GetSoundLength(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);

void Audio_Tick();
