/*
 * Keeps a fixed table of view-port records, each tying a rectangle of the room to where it is
 * drawn, and converts positions between window pixels and room coordinates through them.
 * Window_GetDrawRect gives the letterbox of the application surface, and the mouse mappings take
 * that offset away first. They then scale window pixels to port units and undo a record's port
 * placement, scale and rotation. Window_MouseToRoom chooses among the used records whose room
 * views are visible and draw into no surface, found through the queries installed in
 * g_RoomViewQuery. Float-to-integer results go through saturating conversions.
 */
#include "graphics/textures/ViewPort.h"

#include "base/RealConvert.h"
#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/textures/ApplicationSurface.h"
#include "platform/Window.h"

#include <cmath>
#include <cstring>

SViewPort g_ViewPorts[VIEWPORT_COUNT];
// Counts the used records; Window_SetViewPort and Window_ClearViewPort keep it in step with the
// used flags.
int32_t g_ViewPortCount = 0;
float g_PortScaleX = 1.0f, g_PortScaleY = 1.0f;

// Empty until the room module installs its queries: no room, no views.
SRoomViewQuery g_RoomViewQuery = {nullptr, nullptr};

namespace {

// A degenerate view (a scale of 0, ports at the ends of the range) never
// turns into undefined behaviour: coordinates saturate and NaN gives 0.
int32_t Nearest(float v) { return Real_RoundToInt32Saturated(v); }

int32_t Trunc(float v) { return Real_ToInt32Saturated(v); }

// The window-to-port factor along one axis: the application surface's size
// over the client size without the letterbox. A client area of no size
// (minimised, not yet shown) maps one to one instead of dividing by zero.
float ClientFactor(int32_t appSize, int32_t clientSize, int32_t border)
{
    // Example: an application surface 640 wide in a 1000-wide client with a 100-pixel border on
    // each side gives 640 / 800 = 0.8.
    const int32_t extent = clientSize - 2 * border;
    if (extent <= 0) return 1.0f;
    return (float)appSize / (float)extent;
}

// A port scale of 0 is taken as 1, so Window_WindowToRoom leaves that axis unscaled instead of
// dividing by zero.
float NonZero(float v)
{
    return v == 0.0f ? 1.0f : v;
}

} // namespace

void Window_ClearViewPorts()
{
    for (SViewPort& p : g_ViewPorts) p.used = false;
    g_ViewPortCount = 0;
}

void Window_SetViewPort(int n, float portX, float portY, float portW, float portH, float viewX, float viewY,
                        float viewW, float viewH, float angle, int32_t surface)
{
    if (n < 0 || n >= VIEWPORT_COUNT) return;
    SViewPort& p = g_ViewPorts[n];
    // Setting a record that is already used replaces its fields without counting it twice.
    if (!p.used) ++g_ViewPortCount;
    p.used = true;
    p.portX = portX;
    p.portY = portY;
    p.portW = portW;
    p.portH = portH;
    p.viewX = viewX;
    p.viewY = viewY;
    p.viewW = viewW;
    p.viewH = viewH;
    p.angle = angle;
    p.surface = surface;
}

void Window_ClearViewPort(int n)
{
    if (n < 0 || n >= VIEWPORT_COUNT) return;
    // The count drops only for a record that was used, and never below 0.
    if (g_ViewPorts[n].used && g_ViewPortCount > 0) --g_ViewPortCount;
    g_ViewPorts[n].used = false;
}

void Window_GetDrawRect(int* left, int* top, int* right, int* bottom)
{
    int l = 0, t = 0, r = g_BackBufferWidth, b = g_BackBufferHeight;
    if (g_KeepAspectRatio && g_ApplicationSurfaceActive && g_ApplicationSurfaceWidth > 0 &&
        g_ApplicationSurfaceHeight > 0) {
        const float appW = (float)g_ApplicationSurfaceWidth, appH = (float)g_ApplicationSurfaceHeight;
        const float bw = (float)g_BackBufferWidth, bh = (float)g_BackBufferHeight;
        const float a = appW / appH;
        // The back buffer is taller than the surface's aspect needs, so bars go above and below;
        // otherwise they go left and right, e.g. a 4:3 surface in a 1920x1200 buffer gives w =
        // 1600, l = 160 and r = 1760.
        if (bh > bw / a) {
            const float h = (appH / appW) * bw;
            t = Trunc((bh - h) * 0.5f);
            b = Trunc((float)t + h);
            l = 0;
            r = g_BackBufferWidth;
        } else {
            const float w = bh * a;
            l = Trunc((bw - w) * 0.5f);
            r = Trunc((float)l + w);
            t = 0;
            b = g_BackBufferHeight;
        }
    }
    if (left) *left = l;
    if (top) *top = t;
    if (right) *right = r;
    if (bottom) *bottom = b;
}

void Window_WindowToRoom(int n, int x, int y, int* roomX, int* roomY)
{
    if (n < 0 || n >= VIEWPORT_COUNT) return;
    const SViewPort& p = g_ViewPorts[n];
    if (!p.used || p.portW == 0.0f || p.portH == 0.0f) return;
    int l, t, r, b;
    Window_GetDrawRect(&l, &t, &r, &b);
    const float fx = ClientFactor(g_ApplicationSurfaceWidth, g_ClientWidth, l);
    const float fy = ClientFactor(g_ApplicationSurfaceHeight, g_ClientHeight, t);
    // Window pixels become port units: first the client-to-surface factor, then the port scale.
    int32_t px = Trunc((float)x * fx / NonZero(g_PortScaleX));
    int32_t py = Trunc((float)y * fy / NonZero(g_PortScaleY));
    // The subtraction runs in unsigned arithmetic, so saturated extremes wrap instead of
    // overflowing a signed int.
    px = (int32_t)((uint32_t)px - (uint32_t)Trunc(p.portX));
    py = (int32_t)((uint32_t)py - (uint32_t)Trunc(p.portY));
    const float X = (float)px * p.viewW / p.portW;
    const float Y = (float)py * p.viewH / p.portH;
    // Rotations under a hundredth of a degree are treated as none.
    if (std::fabs(p.angle) < 0.01f) {
        *roomX = Nearest(p.viewX + X);
        *roomY = Nearest(p.viewY + Y);
        return;
    }
    // A rotated view turns about its centre; the angle is negated so this undoes the turn
    // Window_RoomToWindow applies.
    const float dx = X - p.viewW / 2.0f, dy = Y - p.viewH / 2.0f;
    const float a = -p.angle * 3.1415927f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    *roomX = Nearest(p.viewX + p.viewW / 2.0f + c * dx + s * dy);
    *roomY = Nearest(p.viewY + p.viewH / 2.0f - s * dx + c * dy);
}

void Window_RoomToWindow(int n, float x, float y, int* windowX, int* windowY)
{
    *windowX = Nearest(x);
    *windowY = Nearest(y);
    if (n < 0 || n >= VIEWPORT_COUNT) return;
    const SViewPort& p = g_ViewPorts[n];
    if (!p.used || p.viewW == 0.0f || p.viewH == 0.0f) return;
    const float X = (x - p.viewX) * p.portW / p.viewW;
    const float Y = (y - p.viewY) * p.portH / p.viewH;
    if (std::fabs(p.angle) < 0.01f) {
        *windowX = Nearest(p.portX + X);
        *windowY = Nearest(p.portY + Y);
        return;
    }
    const float dx = X - p.portW / 2.0f, dy = Y - p.portH / 2.0f;
    const float a = p.angle * 3.1415927f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    *windowX = Nearest(p.portX + p.portW / 2.0f + c * dx + s * dy);
    *windowY = Nearest(p.portY + p.portH / 2.0f - s * dx + c * dy);
}

void Window_MouseToRoom(int x, int y, int* roomX, int* roomY)
{
    int l, t, r, b;
    Window_GetDrawRect(&l, &t, &r, &b);
    x -= l;
    y -= t;

    int32_t roomW = 0, roomH = 0;
    // Without a room, or while the query is null, the mapping falls back to plain scaling of
    // window pixels.
    const bool haveRoom = g_RoomViewQuery.roomSize && g_RoomViewQuery.roomSize(&roomW, &roomH);

    int candidates[VIEWPORT_COUNT];
    SRoomViewInfo views[VIEWPORT_COUNT];
    int count = 0;
    if (haveRoom && g_RoomViewQuery.view) {
        // Records are gathered from the highest index down, so the hit test below favours
        // higher-numbered views.
        for (int n = VIEWPORT_COUNT - 1; n >= 0; --n) {
            if (!g_ViewPorts[n].used) continue;
            SRoomViewInfo info{};
            if (!g_RoomViewQuery.view(n, &info) || !info.visible || info.surface != -1) continue;
            views[count] = info;
            candidates[count++] = n;
        }
    }

    // With no view to go through, the position is scaled by room size over the client size without
    // the letterbox, or taken as is when there is no room.
    if (count == 0) {
        float sx = 1.0f, sy = 1.0f;
        if (haveRoom) {
            sx = ClientFactor(roomW, g_ClientWidth, l);
            sy = ClientFactor(roomH, g_ClientHeight, t);
        }
        *roomX = Trunc((float)x * sx);
        *roomY = Trunc((float)y * sy);
        return;
    }

    int rx = 0, ry = 0;
    // The first candidate whose room view contains the mapped point wins; if none does, the result
    // of the last one tried, the lowest-numbered, is kept.
    for (int i = 0; i < count; ++i) {
        // Reset so that a record that does not map gives 0, not the previous candidate's result.
        rx = 0;
        ry = 0;
        Window_WindowToRoom(candidates[i], x, y, &rx, &ry);
        const SRoomViewInfo& v = views[i];
        if ((float)rx >= v.x && (float)rx < v.x + v.width && (float)ry >= v.y && (float)ry < v.y + v.height) break;
    }
    *roomX = rx;
    *roomY = ry;
}

void Window_ViewsMouse(int mouseX, int mouseY, int* roomX, int* roomY)
{
    int32_t w, h;
    // With no room in play the mouse position passes through unchanged, letterbox included.
    if (!g_RoomViewQuery.roomSize || !g_RoomViewQuery.roomSize(&w, &h)) {
        *roomX = mouseX;
        *roomY = mouseY;
        return;
    }
    Window_MouseToRoom(mouseX, mouseY, roomX, roomY);
}

// A view whose record does not map leaves the outputs as they were before
// the mapping: the draw rectangle's left offset, for both.
void Window_ViewMouse(int view, int mouseX, int mouseY, int* x, int* y)
{
    int l, t, r, b;
    Window_GetDrawRect(&l, &t, &r, &b);
    *x = l;
    *y = l;
    // The letterbox offset is taken off first, as Window_WindowToRoom expects.
    Window_WindowToRoom(view, mouseX - l, mouseY - t, x, y);
}
