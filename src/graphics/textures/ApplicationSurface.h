// The application surface's state: its id, whether it is on, its size and a
// resize waiting for the next frame. The surface itself is a surface of the
// table (Graphics_Surface); the view ports and the GUI read its size, as
// the back buffer shows it letterboxed when the aspect ratio is kept.
#pragma once

#include <cstdint>

constexpr int32_t APPLICATION_SURFACE_NO_ID = (int32_t)0xFEEEDEADu;

// Id of the application surface; APPLICATION_SURFACE_NO_ID when none.
extern int32_t g_ApplicationSurface;
extern uint8_t g_ApplicationSurfaceEnabled;
extern uint8_t g_ApplicationSurfaceActive;
extern int32_t g_ApplicationSurfaceWidth, g_ApplicationSurfaceHeight;
extern int32_t g_ApplicationSurfaceSavedWidth, g_ApplicationSurfaceSavedHeight;
// Whether the room drawing puts the application surface on the back buffer
// itself, and a resize a script asked for, carried out by the next frame.
extern bool g_ApplicationSurfaceDrawEnable;
extern bool g_ApplicationSurfaceResizePending;
extern int32_t g_ApplicationSurfaceResizeWidth, g_ApplicationSurfaceResizeHeight;
