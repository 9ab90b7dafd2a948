// What the runner core needs of the audio subsystem: the sound device, the
// readers of the sound chunks, preparation, the per-frame tick and shutdown.
// Until audio is built, each of these is a placeholder that reports itself
// as not built and answers with a failure or neutral value.
#pragma once

#include <cstdint>

class CIniFile;

void SoundHW_StartUp();
void SoundHW_LoadSettings(CIniFile* ini);
int SoundHW_Create();
void Sound_Reset();
bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool AudioGroup_Load(const uint8_t* body);
bool Wave_Init(const uint8_t* body);
bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* base, bool flag);
bool Sound_Prepare();
void Audio_Prepare();
void InitSoundFunctions();
void SoundHW_Tick();
void Audio_StopAll();
bool SoundHW_Quit();
void Sound_Shutdown();
int32_t Sound_Find(const char* name);
int32_t Audio_Find(const char* name);
