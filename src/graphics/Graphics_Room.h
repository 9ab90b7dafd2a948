// Drawing one whole frame of the game: the pre-draw events, the room once per
// visible view (or once for the whole room), the post-draw events, the
// application surface on the back buffer, the GUI events in a screen-sized
// space and the cursor sprite. Also the per-frame view update (views follow
// their object) and the screen sizing at room start.
#pragma once

#include <cstdint>

#include "graphics/Graphics_Matrix.h"

struct SDeviceTexture;

// Draw event subtypes (event type 8).
enum {
    EV_DRAW_NORMAL = 0,
    EV_DRAW_GUI = 64,
    EV_DRAW_BEGIN = 72,
    EV_DRAW_END = 73,
    EV_DRAW_GUI_BEGIN = 74,
    EV_DRAW_GUI_END = 75,
    EV_DRAW_PRE = 76,
    EV_DRAW_POST = 77,
};
constexpr int32_t EV_DRAW = 8;

extern int32_t g_ViewCurrent;
extern SDeviceTexture* g_ViewSurfaceTexture;
extern float g_PortScaleX, g_PortScaleY;
extern int32_t g_GUIWidth, g_GUIHeight;
extern uint8_t g_GUIMaximise;
extern float g_GUIScaleX, g_GUIScaleY;
extern float g_GUIOffsetX, g_GUIOffsetY; // 2147483648.0 = unset
extern uint8_t g_InGUIPass;
extern float g_GUIInverseMatrix[16];
extern int32_t g_CursorSprite;

void DrawRoom();
void DrawTheRoom(const SIntRect& bounds);
void GR_UpdateViews();
void GR_SizeScreenToRoom();
void GR_DispatchDrawEvent(const SIntRect& bounds, int type, int subtype);
bool GR_DispatchDrawEventClear(const SIntRect& bounds, int type, int subtype, bool clear);
void GR_DrawApplicationSurface(int surface, float x, float y, float width, float height, bool keepAspect,
                               bool resetStates);
void GR_ComputeGUITransform(SMatrix* view, SMatrix* inverse, float* sx, float* sy, float* ox, float* oy);
void GR_SetGUIView();
void GR_SetGUIProjection();
