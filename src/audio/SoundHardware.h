// The sound device: opens OpenAL (through freealut) for both sound systems
// and starts the audio engine, runs the per-frame tick of both, and closes
// everything at the end. It also holds the legacy system's slots: one
// OpenAL buffer per loaded sound, played on four sources in turn, with a
// master volume and per-frame volume fades.
#pragma once

#include <cstdint>

struct SLoadedSound {
    uint32_t buffer = 0;
    uint32_t sources[4] = {0, 0, 0, 0};
    int32_t nextSource = 0;
    float gain = 1.0f;
    float fadeDelta = 0.0f;
    int32_t fadeFrames = 0;
};

struct SSoundSlot {
    uint8_t used = 0;
    int32_t kind = 0;  // 1: a music slot
    SLoadedSound* pSound = nullptr;
};

// Passed to SetVolume in place of a loaded sound: fade the music.
extern SLoadedSound* const SOUND_MUSIC_MARKER;

class SoundHardware {
public:
    float m_MasterVolume = 1.0f;

    void Init();
    void Quit();
    SLoadedSound* Load(const uint8_t* image, uint32_t size);
    void Play(SLoadedSound* sound, bool loop);
    void Stop(SLoadedSound* sound);
    bool Playing(SLoadedSound* sound);
    void SetVolume(SLoadedSound* sound, double target, int32_t ms);
    void SetMasterVolume(float volume) { m_MasterVolume = volume; }
    void StopMusic();
    void PlayMP3(const char* name, bool loop);
    void PlayMIDI(const char* name, bool loop);
    void Tick();
};

extern SoundHardware* g_SoundHardware;
extern SSoundSlot* g_SoundSlots;
extern int32_t g_SoundSlotCount;
extern float g_MusicVolume;

// The device layer the rest of the runner calls.
class CIniFile;

void SoundHW_StartUp();
void SoundHW_LoadSettings(CIniFile* ini);
int SoundHW_Create();
void SoundHW_Tick();
bool SoundHW_Quit();
int32_t SoundHW_AllocSlot(int32_t kind);
// image/size: a sound file's bytes (checked by the caller); null for none.
int32_t SoundHW_LoadFromMemory(const uint8_t* image, uint32_t size, int32_t kind);
void SoundHW_Play(const char* name, int32_t slot, bool loop);
void SoundHW_Stop(const char* name, int32_t slot);
bool SoundHW_IsPlaying(const char* name, int32_t slot);
void SoundHW_StopAll();
void SoundHW_SetVolume(int32_t slot, double volume, int32_t ms);
void SoundHW_SetMasterVolume(float volume);
void SoundHW_CheckALErrors();
