// The view and GUI drawing state: see Graphics_View.h.
#include "graphics/textures/Graphics_View.h"

#include <cmath>

#include "base/RealConvert.h"
#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/textures/ViewPort.h"
#include "graphics/device/D3D9_Device.h"
#include "platform/Window.h"

// The view being drawn; the GUI fields below feed GR_ComputeGUITransform each time the GUI view is
// set.
int32_t g_ViewCurrent = 0;
SDeviceTexture* g_ViewSurfaceTexture = nullptr;
int32_t g_GUIWidth = -1, g_GUIHeight = -1;
uint8_t g_GUIMaximise = 0;
float g_GUIScaleX = 1.0f, g_GUIScaleY = 1.0f;
// Both offsets start at the unset marker, so a maximised GUI is centred on the back buffer with no
// added shift until an offset is given.
float g_GUIOffsetX = 2147483648.0f, g_GUIOffsetY = 2147483648.0f;
uint8_t g_InGUIPass = 0;
// Starts as the identity; GR_SetGUIView overwrites it with the inverse of the GUI view each time
// it runs.
float g_GUIInverseMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

constexpr float GUI_OFFSET_UNSET = 2147483648.0f;

} // namespace

// ---- the GUI -----------------------------------------------------------------------------------------

void GR_ComputeGUITransform(SMatrix* view, SMatrix* inverse, float* psx, float* psy, float* pox, float* poy)
{
    const float bw = (float)g_BackBufferWidth, bh = (float)g_BackBufferHeight;
    int l = 0, t = 0, r = 0, b = 0;
    Window_GetDrawRect(&l, &t, &r, &b);
    const float dw = (float)(r - l), dh = (float)(b - t);
    float sx, sy, ox, oy;
    // Maximised, the set scale is used as is and the origin sits at the back buffer's centre,
    // moved by any offset that is set. Otherwise the GUI size is stretched over the draw
    // rectangle: a 640-wide GUI in a 1280-wide rectangle gives sx = 2 and ox = -640, and a
    // negative size keeps a scale of 1.
    if (g_GUIMaximise) {
        sx = g_GUIScaleX;
        sy = g_GUIScaleY;
        ox = -std::floor(bw / 2);
        oy = -std::floor(bh / 2);
        if (g_GUIOffsetX != GUI_OFFSET_UNSET) ox += g_GUIOffsetX;
        if (g_GUIOffsetY != GUI_OFFSET_UNSET) oy += g_GUIOffsetY;
    } else {
        const float gw = g_GUIWidth < 0 ? bw : (float)g_GUIWidth, gh = g_GUIHeight < 0 ? bh : (float)g_GUIHeight;
        sx = g_GUIWidth < 0 ? 1.0f : dw / gw;
        sy = g_GUIHeight < 0 ? 1.0f : dh / gh;
        ox = -std::floor(dw / 2);
        oy = -std::floor(dh / 2);
    }
    if (view != nullptr) {
        Matrix_Identity(*view);
        view->m[0] = sx;
        view->m[5] = sy;
        view->m[12] = ox;
        view->m[13] = oy;
        // The view puts GUI geometry at depth 1; the inverse's -1 takes that back off.
        view->m[14] = 1;
    }
    if (inverse != nullptr) {
        Matrix_Identity(*inverse);
        inverse->m[0] = 1 / sx;
        inverse->m[5] = 1 / sy;
        // Maps back-buffer pixels, counted from the top-left, to GUI units as (px - bw/2 - ox) /
        // sx, undoing the view's scale then translate.
        inverse->m[12] = -(bw / 2 + ox) / sx;
        inverse->m[13] = -(bh / 2 + oy) / sy;
        inverse->m[14] = -1;
    }
    if (psx) *psx = sx;
    if (psy) *psy = sy;
    if (pox) *pox = ox;
    if (poy) *poy = oy;
}

void GR_SetGUIView()
{
    SMatrix view, inverse;
    float sx, sy, ox, oy;
    GR_ComputeGUITransform(&view, &inverse, &sx, &sy, &ox, &oy);
    // Kept in the global so back-buffer positions can be mapped to GUI units after the view is
    // set.
    for (int i = 0; i < 16; ++i) g_GUIInverseMatrix[i] = inverse.m[i];
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
    // The bounds are the back buffer's corners through the inverse transform: the GUI rectangle on
    // screen, rounded outward.
    const float bw = (float)g_BackBufferWidth, bh = (float)g_BackBufferHeight;
    // A scale of 0 from the game makes the bounds infinite: they go through
    // the checked conversion.
    g_ViewBounds = SIntRect{Real_ToInt32(std::floor((-bw / 2 - ox) / sx)),
                            Real_ToInt32(std::floor((-bh / 2 - oy) / sy)),
                            Real_ToInt32(std::ceil((bw / 2 - ox) / sx)),
                            Real_ToInt32(std::ceil((bh / 2 - oy) / sy))};
    GR_MarkVisibleAreaDirty();
}

void GR_SetGUIProjection()
{
    GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    SMatrix projection;
    // The negative height turns the vertical axis over, and the depth range 1 to 32000 covers the
    // view's depth of 1.
    Matrix_Ortho(projection, (float)g_BackBufferWidth, -(float)g_BackBufferHeight, 1, 32000);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
    // The view is set last, which also recomputes g_ViewBounds and the inverse matrix for the
    // current back-buffer size.
    GR_SetGUIView();
}
