// Stand-ins for the engine's pieces that are not built yet (see
// Audio_Pending.h). Weak: a module that builds one replaces it.
#include "audio/Audio_Pending.h"

#include "audio/Audio_Main.h"
#include "base/Service.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK void MP3_Play(const char*, bool) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void MP3_Stop() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK bool MP3_IsPlaying()
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK void MP3_SetVolume(float) { FW_SERVICE_NOT_BUILT(); }
