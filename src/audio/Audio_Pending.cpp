// Stand-ins for the engine's pieces that are not built yet (see
// Audio_Pending.h). Weak: a module that builds one replaces it.
#include "audio/Audio_Pending.h"

#include "audio/Audio_Main.h"
#include "base/Service.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK int32_t AudioGroup_Count()
{
    FW_SERVICE_NOT_BUILT();
    return 0;
}
FW_WEAK bool AudioGroup_IsLoaded(int32_t)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK int32_t Audio_OggPlay(int32_t, SAudioSound*, bool, float)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
FW_WEAK void Audio_OggStop(int32_t) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Audio_OggPause(int32_t) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Audio_OggResume(int32_t) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Audio_OggSeek(int32_t, float) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK uint32_t Audio_DecompressOgg(SAudioSound*)
{
    FW_SERVICE_NOT_BUILT();
    return AUDIO_NO_BUFFER;
}
FW_WEAK bool Audio_ReadOggHeader(SAudioSound*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK void Audio_ServiceQueue(SAudioVoice*, bool) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void MP3_Play(const char*, bool) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void MP3_Stop() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK bool MP3_IsPlaying()
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK void MP3_SetVolume(float) { FW_SERVICE_NOT_BUILT(); }
