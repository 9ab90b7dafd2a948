// Placeholders for the audio subsystem's services until it is built. Each
// logs that it is not built and answers with a failure or neutral value.
#include "audio/AudioServices.h"

#include "base/Service.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK void Sound_Reset() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK bool Sound_Init(const uint8_t*, uint32_t, const uint8_t*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK bool Wave_Init(const uint8_t*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
// Any sound would have come through Sound_Init or Audio_Load, whose
// stand-ins fail the load; a game that reaches preparation has no sounds,
// and there is nothing to prepare.
FW_WEAK bool Sound_Prepare()
{
    FW_SERVICE_NOT_BUILT();
    return true;
}
FW_WEAK void Sound_Shutdown() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK int32_t Sound_Find(const char*)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
