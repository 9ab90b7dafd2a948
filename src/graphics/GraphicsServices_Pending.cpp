// Placeholders for the graphics engine's services until it is built. Each
// logs that it is not built and answers with a failure or neutral value.
#include "graphics/GraphicsServices.h"

#include "base/Service.h"
#include "graphics/Shader.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK uint32_t g_DisplayAASupport = 0;
FW_WEAK float g_FPSReal = 0.0f;


FW_WEAK void Overlay_PushMarker(uint32_t, const char*) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Overlay_PopMarker() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_BeginPixelSpace() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_EndPixelSpace() { FW_SERVICE_NOT_BUILT(); }


// No particle system is drawn with the room until the particles exist.
FW_WEAK float Particle_GetTopDepth() { return -1e9f; }
FW_WEAK float Particle_GetNextDepthBelow(float) { return -1e9f; }
FW_WEAK void Particle_DrawAtDepth(float) { FW_SERVICE_NOT_BUILT(); }
