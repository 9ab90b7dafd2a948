// Weak stand-ins for the device, surface, room-drawing and GUI state listed in
// ViewPort_Services.h. A module that owns one of them defines it normally and
// its definition takes the place of the one here.
#include "graphics/ViewPort_Services.h"

#include "base/Service.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK int32_t g_BackBufferWidth = 640;
FW_WEAK int32_t g_BackBufferHeight = 480;
FW_WEAK uint8_t g_KeepAspectRatio = 0;

FW_WEAK int32_t g_ApplicationSurfaceWidth = 0;
FW_WEAK int32_t g_ApplicationSurfaceHeight = 0;



FW_WEAK void* GR_D3D_AllocVerts(int primKind, SDeviceTexture* texture, int vertexFormat, int count)
{
    FW_SERVICE_NOT_BUILT();
    return nullptr;
}
