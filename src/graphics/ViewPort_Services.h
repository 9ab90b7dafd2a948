// State and operations of the graphics device, the room drawing, the
// application surface and the GUI layer that the view ports, the window and
// the virtual keys read. Their owning modules define them; until those exist
// in a build, the weak definitions in ViewPort_Services.cpp stand in (the
// operations log once that they are missing and do nothing).
#pragma once

#include <cstdint>

// Graphics device.
extern int32_t g_BackBufferWidth;      // 640 before the device exists
extern int32_t g_BackBufferHeight;     // 480 before the device exists
extern uint8_t g_KeepAspectRatio;

// Application surface.
extern uint8_t g_ApplicationSurfaceActive;
extern int32_t g_ApplicationSurfaceWidth;
extern int32_t g_ApplicationSurfaceHeight;

// Room drawing: the scale from port coordinates to the application surface
// (1.0 outside the view pass).
extern float g_PortScaleX;
extern float g_PortScaleY;

// GUI layer: its size (-1 = the back-buffer size) and the inverse of its view
// matrix (row-vector form, 4 x 4), which takes window pixels to GUI
// coordinates.
extern int32_t g_GUIWidth;
extern int32_t g_GUIHeight;
extern float g_GUIInverseMatrix[16];

// Drawing in back-buffer pixels, for the virtual keys.
void GR_BeginPixelSpace();
void GR_EndPixelSpace();
// Room in the vertex batch for count vertices of the given layout (16, 24 or
// 36 bytes) as the given primitive kind (4 = triangle list), with a device
// texture or none; null when there is no device.
struct SDeviceTexture;
void* GR_D3D_AllocVerts(int primKind, SDeviceTexture* texture, int vertexFormat, int count);
