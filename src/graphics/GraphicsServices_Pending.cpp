// Placeholders for the graphics engine's services until it is built. Each
// logs that it is not built and answers with a failure or neutral value.
#include "graphics/GraphicsServices.h"

#include "base/Service.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK uint32_t g_DisplayAASupport = 0;
FW_WEAK float g_FPSReal = 0.0f;
FW_WEAK int32_t g_ApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);


FW_WEAK void Overlay_PushMarker(uint32_t, const char*) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Overlay_PopMarker() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_BeginPixelSpace() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_EndPixelSpace() { FW_SERVICE_NOT_BUILT(); }

FW_WEAK bool Surface_Exists(int)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK bool VertexBuffer_GetBytes(int, SVertexBufferBytes*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK int32_t Surface_GetWidth(int)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
FW_WEAK int32_t Surface_GetHeight(int)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
FW_WEAK bool Shader_Load(const uint8_t*, uint32_t, const uint8_t*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK int32_t Shader_Find(const char*)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
FW_WEAK void Init3DFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitShaderFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitVertexFormatFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitVertexBufferFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void VertexBuffer_BindWriters(bool) { FW_SERVICE_NOT_BUILT(); }

// Surfaces: until their module exists the application surface stays off and
// the room draws straight into the back buffer.
FW_WEAK int32_t g_SurfaceStackTop = 0;
FW_WEAK uint8_t g_ApplicationSurfaceEnabled = 0;
FW_WEAK int32_t g_ApplicationSurfaceSavedWidth = 0, g_ApplicationSurfaceSavedHeight = 0;
FW_WEAK int Surface_Create(int, int, int)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
FW_WEAK void Surface_Free(int, bool) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK bool Surface_Resize(int, int, int)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK bool Surface_SetTarget(int, int)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK bool Surface_ResetTarget()
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK void Surface_DrawStretched(int, float, float, float, float, uint32_t, float) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK int Surface_GetTexture(int)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}

// No particle system is drawn with the room until the particles exist.
FW_WEAK float Particle_GetTopDepth() { return -1e9f; }
FW_WEAK float Particle_GetNextDepthBelow(float) { return -1e9f; }
FW_WEAK void Particle_DrawAtDepth(float) { FW_SERVICE_NOT_BUILT(); }
