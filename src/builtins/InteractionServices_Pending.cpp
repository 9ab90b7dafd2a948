// Stand-ins for the text layer and the joysticks until they are built. Each
// reports itself once as not built and answers with a failure.
#include "builtins/InteractionServices.h"

#include "base/Service.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK void Text_Draw(float, float, const char*, int32_t, int32_t) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK float Text_Width(const char*, int32_t, int32_t)
{
    FW_SERVICE_NOT_BUILT();
    return 0;
}
FW_WEAK bool Joystick_GetCaps(int32_t, SJoystickCaps*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK bool Joystick_GetAxis(int32_t, int32_t, uint32_t*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK bool Joystick_GetButtons(int32_t, uint32_t*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK bool Joystick_GetPov(int32_t, uint32_t*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
