// Stand-ins for the text layer until it is built. Each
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
