// Stand-in of the direct blend-mode entry until the drawing built-ins have it.
#include "assets/BlendMode.h"

#include "base/Service.h"

__attribute__((weak)) void F_DrawSetBlendMode(int32_t)
{
    FW_SERVICE_NOT_BUILT();
}
