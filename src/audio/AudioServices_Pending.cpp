// Placeholders for the audio subsystem's services until it is built. Each
// logs that it is not built and answers with a failure or neutral value.
#include "audio/AudioServices.h"

#include "base/Service.h"

void SoundHW_StartUp() { FW_SERVICE_NOT_BUILT(); }
void SoundHW_LoadSettings(CIniFile*) { FW_SERVICE_NOT_BUILT(); }
int SoundHW_Create()
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
void Sound_Reset() { FW_SERVICE_NOT_BUILT(); }
bool Sound_Init(const uint8_t*, uint32_t, const uint8_t*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
bool Audio_Load(const uint8_t*, uint32_t, const uint8_t*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
bool AudioGroup_Load(const uint8_t*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
bool Wave_Init(const uint8_t*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
bool Audio_WAVs(const uint8_t*, uint32_t, const uint8_t*, bool)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
bool Sound_Prepare()
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
void Audio_Prepare() { FW_SERVICE_NOT_BUILT(); }
void InitSoundFunctions() { FW_SERVICE_NOT_BUILT(); }
void SoundHW_Tick() { FW_SERVICE_NOT_BUILT(); }
void Audio_StopAll() { FW_SERVICE_NOT_BUILT(); }
bool SoundHW_Quit()
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
void Sound_Shutdown() { FW_SERVICE_NOT_BUILT(); }
int32_t Sound_Find(const char*)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
int32_t Audio_Find(const char*)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
