// Placeholders for the graphics engine's services until it is built. Each
// logs that it is not built and answers with a failure or neutral value.
#include "graphics/GraphicsServices.h"

#include "base/Service.h"
#include "graphics/Graphics_Overlay.h"
#include "graphics/Shader.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK uint32_t g_DisplayAASupport = 0;
// The shader lights and ambient colour belong to the 3D light built-ins:
// every light off, a white ambient colour.
FW_WEAK SShaderLights g_ShaderLights = {};
FW_WEAK uint32_t g_AmbientColour = 0xFFFFFFFFu;

FW_WEAK bool VertexBuffer_GetBytes(int, SVertexBufferBytes*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK void Init3DFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitVertexFormatFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitVertexBufferFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void VertexBuffer_BindWriters(bool) { FW_SERVICE_NOT_BUILT(); }

