/*
 * Defines the application surface's globals with their starting values: no surface id, enabled and
 * active, unknown size (-1) and no resize waiting.
 */
#include "graphics/textures/ApplicationSurface.h"

int32_t g_ApplicationSurface = APPLICATION_SURFACE_NO_ID;
uint8_t g_ApplicationSurfaceEnabled = 1;
uint8_t g_ApplicationSurfaceActive = 1;
int32_t g_ApplicationSurfaceSavedWidth = 0, g_ApplicationSurfaceSavedHeight = 0;
int32_t g_ApplicationSurfaceWidth = -1, g_ApplicationSurfaceHeight = -1;
bool g_ApplicationSurfaceDrawEnable = true;
bool g_ApplicationSurfaceResizePending = false;
int32_t g_ApplicationSurfaceResizeWidth = -1, g_ApplicationSurfaceResizeHeight = -1;
