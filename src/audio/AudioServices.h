// What the runner core needs of the audio subsystem: the sound device, the
// readers of the sound chunks, preparation, the per-frame tick and shutdown.
#pragma once

#include <cstddef>
#include <cstdint>

class CIniFile;

void SoundHW_StartUp();
void SoundHW_LoadSettings(CIniFile* ini);
int SoundHW_Create();
void Sound_Reset();
// The SOND and AUDO readers of the legacy system: false for a malformed
// chunk, whose fault Sound_LoadError names.
bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
bool Wave_Init(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
const char* Sound_LoadError();
// The SOND and AUDO readers of the audio engine: false for a malformed
// chunk, whose fault Audio_LoadError names.
bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
const char* Audio_LoadError();
// The AGRP reader: false for a malformed chunk, whose fault
// AudioGroup_LoadError names.
bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
const char* AudioGroup_LoadError();
bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize, int32_t group);
bool Sound_Prepare();
void Audio_Prepare();
void InitSoundFunctions();
void SoundHW_Tick();
void Audio_StopAll();
bool SoundHW_Quit();
void Sound_Shutdown();
int32_t Sound_Find(const char* name);
int32_t Audio_Find(const char* name);
