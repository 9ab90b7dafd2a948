// Room and screen drawing: see Room_Draw.h. The order of the steps is
// fixed: scripts observe it through their draw events.
#include "runner/rooms/Room_Draw.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "assets/Background_Main.h"
#include "base/RealConvert.h"
#include "assets/Sprite_Main.h"
#include "graphics/textures/Graphics_Surface.h"
#include "physics/Particle_Main.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/primitives/Graphics_Primitive.h"
#include "graphics/common/Graphics_Profile.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/textures/Graphics_View.h"
#include "graphics/textures/ViewPort.h"
#include "platform/Window.h"
#include "runner/world/Event_Class.h"
#include "runner/input/IO_Input.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Draw.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Globals.h"
#include "runner/world/Room_InPlay.h"
#include "script/Code_Bytecode.h"
#include "script/VM_Error.h"


namespace {

constexpr float PARTICLES_NONE = -1e8f;

SIntRect BackBufferBounds() { return SIntRect{0, 0, g_BackBufferWidth, g_BackBufferHeight}; }

void BackBufferSpace()
{
    GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    GR_SetViewArea(0, 0, (float)g_BackBufferWidth, (float)g_BackBufferHeight, 0);
}

// Step 2 of a frame: the application surface is made, resized or freed as
// its enabled byte and a pending resize ask.
void KeepApplicationSurface()
{
    if (g_ApplicationSurfaceEnabled) {
        if (!g_ApplicationSurfaceActive) {
            g_ApplicationSurfaceWidth = g_ApplicationSurfaceSavedWidth;
            g_ApplicationSurfaceHeight = g_ApplicationSurfaceSavedHeight;
        }
        // No size yet (the first frame of a game, before any script saved
        // one): the surface covers the back buffer, one texel per pixel.
        if (g_ApplicationSurfaceWidth <= 0 || g_ApplicationSurfaceHeight <= 0) {
            g_ApplicationSurfaceWidth = g_BackBufferWidth;
            g_ApplicationSurfaceHeight = g_BackBufferHeight;
        }
        if (g_ApplicationSurface < 0 || !Surface_Exists(g_ApplicationSurface)) {
            g_ApplicationSurface = Surface_Create(g_ApplicationSurfaceWidth, g_ApplicationSurfaceHeight, -1);
            g_WindowedWidth = g_ApplicationSurfaceWidth;
            g_WindowedHeight = g_ApplicationSurfaceHeight;
        }
        if (g_ApplicationSurfaceResizePending) {
            Surface_Resize(g_ApplicationSurface, g_ApplicationSurfaceResizeWidth, g_ApplicationSurfaceResizeHeight);
            g_ApplicationSurfaceWidth = g_ApplicationSurfaceResizeWidth;
            g_ApplicationSurfaceHeight = g_ApplicationSurfaceResizeHeight;
            g_ApplicationSurfaceResizePending = false;
        }
    } else {
        g_ApplicationSurfaceWidth = g_BackBufferWidth;
        g_ApplicationSurfaceHeight = g_BackBufferHeight;
        if (g_ApplicationSurface >= 0 && Surface_Exists(g_ApplicationSurface)) Surface_Free(g_ApplicationSurface, true);
        g_ApplicationSurface = (int32_t)0xFEEEDEADu;
    }
    g_ApplicationSurfaceActive = g_ApplicationSurfaceEnabled;
}

bool Drawable(const CInstance* i) { return !i->m_Deleted && !i->m_Deactivated && i->visible; }

// anyDrawEvent: some object has a draw event (else none of the instances'
// objects is asked).
void DrawInstance(CInstance* instance, bool anyDrawEvent)
{
    if (anyDrawEvent && instance->m_pObject != nullptr && instance->m_pObject->HasEvent(EVENT_DRAW, ev_draw_normal))
        Event_Perform(instance, instance, EVENT_DRAW, ev_draw_normal);
    else if (instance->sprite_index >= 0) // no sprite: nothing to draw, no call
        Sprite_DrawForInstance(instance);
}

void DrawTile(const STile& tile, const SIntRect& b)
{
    if (!Background_Exists(tile.background)) return;
    float l = tile.x, r = tile.x + (float)tile.width * tile.xscale;
    float t = tile.y, bt = tile.y + (float)tile.height * tile.yscale;
    if (l > r) std::swap(l, r);
    if (t > bt) std::swap(t, bt);
    if (!((float)b.right >= l && (float)b.bottom >= t && r >= (float)b.left && bt >= (float)b.top)) return;
    Background_DrawTile(tile.background, (float)tile.left, (float)tile.top, (float)tile.width, (float)tile.height,
                        tile.x, tile.y, tile.xscale, tile.yscale, tile.blend, tile.alpha);
}

void SetItemDepth(float depth) { GR_SetDepth(depth < 11000.0f ? depth : 11000.0f); }

CInstance* NextDrawable(CInstance* i, CInstanceReadAhead& ahead)
{
    for (; i != nullptr; i = i->m_pPrev) {
        ahead.Pass();
        if (Drawable(i)) break;
    }
    return i;
}

// The instance the depth-ordered walk starts from: the deepest one, or none
// when no instance can draw (no object has a draw event and no instance has
// a sprite), so that a large room of such instances is not walked for
// nothing. The other items keep their order; an instance that draws nothing
// only set the depth, which every drawn item sets for itself.
CInstance* FirstToDraw(CRoom* room, bool anyDrawEvent, CInstanceReadAhead& ahead)
{
    if (!anyDrawEvent && g_InstancesWithSprite == 0) return nullptr;
    return NextDrawable(room->m_Active.m_pLast, ahead);
}

// The room's tiles as the depth-ordered merge walks them. A draw event in
// the middle of the walk may add tiles (the array grows elsewhere), delete
// them (the last one frees it) or change them; so the walk keeps no pointer
// into the array across an event: its place is an index that the room keeps
// on the same next tile when tiles before it go (CRoom::m_TileWalk), and the
// array and the count are read again at every look.
class TileWalk {
public:
    explicit TileWalk(CRoom* room) : m_pRoom(room), m_Outer(room->m_TileWalk) { room->m_TileWalk = 0; }
    ~TileWalk() { m_pRoom->m_TileWalk = m_Outer; }
    TileWalk(const TileWalk&) = delete;
    TileWalk& operator=(const TileWalk&) = delete;

    // The next visible tile, null when none is left; valid until game code
    // runs.
    const STile* Next() const
    {
        CRoom* room = m_pRoom;
        while (room->m_TileWalk < room->m_TileCount && !room->m_pTiles[room->m_TileWalk].visible) ++room->m_TileWalk;
        return room->m_TileWalk < room->m_TileCount ? &room->m_pTiles[room->m_TileWalk] : nullptr;
    }
    void Pass() const { ++m_pRoom->m_TileWalk; }

private:
    CRoom* m_pRoom;
    int32_t m_Outer;
};

// Instances, tiles and particle systems merged, deepest first. The next
// instance and the next tile are found again after each instance is drawn,
// as its draw event left the room.
void DrawDepthOrdered(CRoom* room)
{
    const bool anyDrawEvent = Object_AnyHasEvent(EVENT_DRAW, ev_draw_normal);
    CInstanceReadAhead ahead(room->m_Active, true);
    CInstance* inst = FirstToDraw(room, anyDrawEvent, ahead);
    TileWalk tiles(room);
    float system = Particle_GetTopDepth();
    for (;;) {
        const STile* tile = tiles.Next();
        const bool haveInst = inst != nullptr, haveTile = tile != nullptr, haveSystem = system > PARTICLES_NONE;
        if (!haveInst && !haveTile && !haveSystem) break;
        const float tileDepth = haveTile ? tile->depth : 0;
        // A system goes first when strictly deeper than the next instance
        // and at least as deep as the next tile.
        if (haveSystem && (!haveInst || system > inst->depth) && (!haveTile || system >= tileDepth)) {
            SetItemDepth(system);
            Particle_DrawAtDepth(system);
            system = Particle_GetNextDepthBelow(system);
            continue;
        }
        if (haveInst && (!haveTile || inst->depth >= tileDepth)) {
            SetItemDepth(inst->depth);
            DrawInstance(inst, anyDrawEvent);
            inst = NextDrawable(inst->m_pPrev, ahead);
            continue;
        }
        SetItemDepth(tileDepth);
        DrawTile(*tile, g_ViewBounds);
        tiles.Pass();
    }
    GraphicsFlush();
}

void DrawInstances(CRoom* room, bool particles)
{
    float system = particles ? Particle_GetTopDepth() : PARTICLES_NONE;
    const bool anyDrawEvent = Object_AnyHasEvent(EVENT_DRAW, ev_draw_normal);
    CInstanceReadAhead ahead(room->m_Active, true);
    for (CInstance* inst = FirstToDraw(room, anyDrawEvent, ahead); inst != nullptr;) {
        while (system > PARTICLES_NONE && system > inst->depth) {
            if (g_D3DEnabled) SetItemDepth(system);
            Particle_DrawAtDepth(system);
            system = Particle_GetNextDepthBelow(system);
        }
        if (g_D3DEnabled) SetItemDepth(inst->depth);
        DrawInstance(inst, anyDrawEvent);
        inst = NextDrawable(inst->m_pPrev, ahead);
    }
    while (system > PARTICLES_NONE) {
        if (g_D3DEnabled) SetItemDepth(system);
        Particle_DrawAtDepth(system);
        system = Particle_GetNextDepthBelow(system);
    }
}

void DrawLayers(CRoom* room, const SIntRect& b, bool foreground)
{
    for (const SRoomBackground& layer : room->m_Backgrounds) {
        if (!layer.background_visible || (layer.background_foreground != 0) != foreground ||
            !Background_Exists(layer.background_index))
            continue;
        Background_DrawRoomLayer(layer.background_index, layer.background_x, layer.background_y,
                                 layer.background_xscale, layer.background_yscale, layer.background_htiled != 0,
                                 layer.background_vtiled != 0, (float)b.left, (float)b.top, (float)(b.right - b.left),
                                 (float)(b.bottom - b.top), layer.background_blend, layer.background_alpha);
    }
}

// The first instance of an object (own or of a descendant) that is neither
// deleted nor deactivated, or the instance itself for an id.
CInstance* FollowedInstance(int32_t object)
{
    if (object >= INSTANCE_ID_BASE) {
        CInstance* i = Instance_Lookup(object);
        return i != nullptr && !i->m_Deleted && !i->m_Deactivated ? i : nullptr;
    }
    CObjectFW* o = Object_FindByIndex(object);
    if (o == nullptr) return nullptr;
    for (SObjectInstanceNode* n = o->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext)
        if (n->m_pInstance && !n->m_pInstance->m_Deleted && !n->m_pInstance->m_Deactivated) return n->m_pInstance;
    return nullptr;
}

float Follow(float view, float size, int32_t border, int32_t pos, int32_t roomSize, int32_t speed)
{
    // The position and border are 32-bit each; their sum and difference
    // need more.
    const float low = (float)((int64_t)pos - border), high = (float)((int64_t)pos + border);
    float target;
    if (2.0f * (float)border >= size) target = (float)pos - size / 2;
    else if (low < view) target = low;
    else if (high > view + size) target = high - size;
    else target = view;
    if (target < 0) target = 0;
    if (target + size > (float)roomSize) target = (float)roomSize - size;
    if (speed >= 0) {
        if (target > view + (float)speed) target = view + (float)speed;
        if (target < view - (float)speed) target = view - (float)speed;
    }
    return target;
}

} // namespace

// ---- draw events ----------------------------------------------------------------------------------

bool GR_DispatchDrawEventClear(const SIntRect& bounds, int type, int subtype, bool clear)
{
    g_ViewBounds = bounds;
    GR_MarkVisibleAreaDirty();
    CRoom* room = g_CurrentRoom;
    // No walk for an event no object has.
    if (room == nullptr || !Object_AnyHasEvent(type, subtype)) return false;
    // The next instance is read after each event, from the list as the
    // event left it: an instance stays in the list during the drawing
    // (deletions, depth changes and deactivations wait for the frame's
    // next sweep), and one an event makes lands where its depth puts it.
    bool performed = false;
    for (CInstance* i = room->m_Active.m_pLast; i != nullptr; i = i->m_pPrev) {
        if (Drawable(i) && i->m_pObject != nullptr && i->m_pObject->HasEvent(type, subtype)) {
            if (clear && !performed) GR_Clear(Window_GetColour());
            performed = true;
            Event_Perform(i, i, type, subtype);
        }
    }
    return performed;
}

void GR_DispatchDrawEvent(const SIntRect& bounds, int type, int subtype)
{
    GR_DispatchDrawEventClear(bounds, type, subtype, false);
}

// ---- one view -------------------------------------------------------------------------------------

void DrawTheRoom(const SIntRect& bounds)
{
    GraphicsProfileBlock block(PROFILE_MARKER_DRAW_THE_ROOM);
    g_ViewBounds = bounds;
    GR_MarkVisibleAreaDirty();
    CRoom* room = g_CurrentRoom;
    if (room == nullptr) return;
    int flags = room->background_showcolour ? 1 : 0;
    if (g_D3DEnabled || room->background_showcolour) flags |= 2 | 4;
    if (flags) {
        // The clear takes a script colour; its red and blue are exchanged there.
        GR_D3D_Clear(room->background_showcolour ? (int)(room->background_colour | 0xFF000000u) : 0, 1.0f, 0, flags);
    }
    GR_DispatchDrawEvent(bounds, EVENT_DRAW, ev_draw_begin);
    GR_SetDepth(12000);
    DrawLayers(room, bounds, false);

    const bool haveTiles = room->m_TileCount > 0;
    const bool haveInstances = room->m_Active.m_pLast != nullptr;
    if (haveTiles || !haveInstances) DrawDepthOrdered(room);
    else DrawInstances(room, Particle_GetTopDepth() > -1e9f);

    GR_SetDepth(-12000);
    DrawLayers(room, bounds, true);
    GR_SetDepth(-13000);
    GR_DispatchDrawEvent(bounds, EVENT_DRAW, ev_draw_end);
}

// ---- views ----------------------------------------------------------------------------------------

void GR_UpdateViews()
{
    CRoom* room = g_CurrentRoom;
    if (room == nullptr || !room->view_enabled) {
        for (int i = 0; i < 8; ++i) Window_ClearViewPort(i);
        return;
    }
    for (SView& v : room->m_Views) {
        if (!v.view_visible || v.view_object < 0) continue;
        CInstance* inst = FollowedInstance(v.view_object);
        if (inst == nullptr) continue;
        const int32_t ix = Real_ToInt32Saturated(std::floor(inst->x)), iy = Real_ToInt32Saturated(std::floor(inst->y));
        const float nx = Follow(v.view_xview, v.view_wview, v.view_hborder, ix, room->room_width, v.view_hspeed);
        const float ny = Follow(v.view_yview, v.view_hview, v.view_vborder, iy, room->room_height, v.view_vspeed);
        v.view_xview = nx;
        v.view_yview = ny;
    }
    // The ports' union always holds the window's corner: the window is sized
    // to the largest port right and bottom (GR_SizeScreenToRoom), every port
    // is placed at its own x, y times the scale and the mouse is mapped back
    // the same way, so the scale is measured from 0, 0. A port at an offset
    // keeps its border of window colour instead of being stretched over it.
    float left = 0, top = 0, right = -999999, bottom = -999999;
    for (int i = 0; i < 8; ++i) {
        const SView& v = room->m_Views[i];
        Window_ClearViewPort(i);
        if (!v.view_visible) continue;
        Window_SetViewPort(i, (float)v.view_xport, (float)v.view_yport, (float)v.view_wport, (float)v.view_hport,
                           v.view_xview, v.view_yview, v.view_wview, v.view_hview, v.view_angle, v.view_surface_id);
        left = std::fmin(left, (float)v.view_xport);
        top = std::fmin(top, (float)v.view_yport);
        // Summed in 64 bits: ports at the ends of the 32-bit range do not wrap.
        right = std::fmax(right, (float)((int64_t)v.view_xport + v.view_wport));
        bottom = std::fmax(bottom, (float)((int64_t)v.view_yport + v.view_hport));
    }
    g_PortScaleX = (float)g_ApplicationSurfaceWidth / (right - left);
    g_PortScaleY = (float)g_ApplicationSurfaceHeight / (bottom - top);
}

void GR_SizeScreenToRoom()
{
    CRoom* room = g_CurrentRoom;
    if (room == nullptr) return;
    // The ports' right and bottom are summed in 64 bits (a game may set them
    // anywhere in the 32-bit range) and cut to the display before they are a
    // size again.
    int64_t w = room->room_width, h = room->room_height;
    if (room->view_enabled) {
        w = h = 8;
        for (const SView& v : room->m_Views) {
            if (!v.view_visible) continue;
            w = std::max(w, (int64_t)v.view_xport + v.view_wport);
            h = std::max(h, (int64_t)v.view_yport + v.view_hport);
        }
    }
    const int dw = Display_GetWidth(), dh = Display_GetHeight();
    if (dw > 0 && w > dw) w = dw;
    if (dh > 0 && h > dh) h = dh;
    w = std::min<int64_t>(w, INT32_MAX);
    h = std::min<int64_t>(h, INT32_MAX);
    if (w != g_WindowedWidth || h != g_WindowedHeight) GR_SetScreenSize((int)w, (int)h);
}

// ---- the frame ------------------------------------------------------------------------------------

namespace {

// How many DrawRoom calls are under way (a draw event may call something
// that asks for the room to be drawn again).
int s_DrawRoomDepth = 0;

struct DrawingRoom {
    DrawingRoom() { ++s_DrawRoomDepth; }
    ~DrawingRoom() { --s_DrawRoomDepth; }
    DrawingRoom(const DrawingRoom&) = delete;
    DrawingRoom& operator=(const DrawingRoom&) = delete;
};

} // namespace

bool GR_IsDrawingRoom() { return s_DrawRoomDepth > 0; }

void DrawRoom()
{
    GraphicsProfileBlock block(PROFILE_MARKER_DRAW_ROOM);
    DrawingRoom drawing;
    KeepApplicationSurface();
    const bool surfaceActive = g_ApplicationSurfaceActive != 0;

    SIntRect bounds = BackBufferBounds();
    BackBufferSpace();
    g_PortScaleX = g_PortScaleY = 1.0f;

    CRoom* room = g_CurrentRoom;
    const bool clear = room != nullptr && room->m_ClearDisplay && surfaceActive;
    const bool clearOwed = clear && !GR_DispatchDrawEventClear(bounds, EVENT_DRAW, ev_draw_pre, clear);

    if (surfaceActive) Surface_SetTarget(0, g_ApplicationSurface);
    GR_UpdateViews();
    if (room != nullptr) room->SortTiles();
    g_ViewSurfaceTexture = nullptr;

    if (room != nullptr && room->view_enabled) {
        if (room->m_ClearWindow) GR_Clear(Window_GetColour());
        for (int i = 0; i < 8; ++i) {
            g_ViewCurrent = i;
            const SView& v = room->m_Views[i];
            if (!v.view_visible) continue;
            g_ViewSurfaceTexture = nullptr;
            const float sx = g_PortScaleX, sy = g_PortScaleY;
            bool intoSurface = false;
            if (v.view_surface_id != -1 && Surface_Exists(v.view_surface_id)) {
                GraphicsFlush();
                intoSurface = Surface_SetTarget(0, v.view_surface_id);
                g_ViewSurfaceTexture = Texture_GetDeviceTexture(Surface_GetTexture(v.view_surface_id));
                GR_SetViewport(0, 0, Surface_GetWidth(v.view_surface_id), Surface_GetHeight(v.view_surface_id));
            } else {
                GR_SetViewport(Real_ToInt32((float)v.view_xport * sx), Real_ToInt32((float)v.view_yport * sy),
                               Real_ToInt32((float)v.view_wport * sx), Real_ToInt32((float)v.view_hport * sy));
            }
            GR_SetViewArea(v.view_xview, v.view_yview, v.view_wview, v.view_hview, v.view_angle);
            DrawTheRoom(g_ViewBounds);
            if (intoSurface) {
                g_ViewSurfaceTexture = nullptr;
                // A draw event that freed the view's surface undid its set
                // already: undoing another would take the application
                // surface's from the views after this one.
                if (g_RenderTargets[0] == v.view_surface_id) Surface_ResetTarget();
            }
            g_PortScaleX = sx;
            g_PortScaleY = sy;
        }
        GraphicsFlush();
    } else {
        g_ViewCurrent = 0;
        GraphicsFlush();
        if (surfaceActive) GR_SetViewport(0, 0, g_ApplicationSurfaceWidth, g_ApplicationSurfaceHeight);
        else GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
        if (room != nullptr) GR_SetViewArea(0, 0, (float)room->room_width, (float)room->room_height, 0);
        DrawTheRoom(g_ViewBounds);
    }

    if (surfaceActive) Surface_ResetTarget();
    if (g_SurfaceStackTop != 0) {
        Code_Error_Notify("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
        return;
    }

    // Post-draw in back-buffer space, 3D off for the while.
    const uint8_t d3d = g_D3DEnabled;
    g_D3DEnabled = 0;
    bounds = BackBufferBounds();
    BackBufferSpace();
    const float psx = g_PortScaleX, psy = g_PortScaleY;
    g_PortScaleX = g_PortScaleY = 1.0f;
    const bool drawSurface = g_ApplicationSurfaceDrawEnable && surfaceActive;
    if (clearOwed) {
        // With no post-draw event the application surface is the next thing
        // drawn; when it covers the whole back buffer the colour cleared
        // there would never be seen, so only depth and stencil are cleared.
        const bool covered = drawSurface && !Object_AnyHasEvent(EVENT_DRAW, ev_draw_post) &&
                             GR_ApplicationSurfaceCoversBackBuffer(g_ApplicationSurface, 0, 0, (float)g_BackBufferWidth,
                                                                   (float)g_BackBufferHeight, g_KeepAspectRatio != 0);
        if (covered) GR_D3D_Clear(0, 1.0f, 0, 2 | 4);
        else GR_Clear(Window_GetColour());
    }
    GR_DispatchDrawEvent(bounds, EVENT_DRAW, ev_draw_post);
    g_PortScaleX = psx;
    g_PortScaleY = psy;

    if (drawSurface)
        GR_DrawApplicationSurface(g_ApplicationSurface, 0, 0, (float)g_BackBufferWidth, (float)g_BackBufferHeight,
                                  g_KeepAspectRatio != 0, true);

    // The GUI events in screen space.
    const uint8_t perspective = g_Perspective;
    g_D3DEnabled = d3d;
    GR_SetD3DMode(false);
    GR_SetDepth(0);
    g_InGUIPass = 1;
    GR_SetGUIProjection();
    bounds = g_ViewBounds;
    GR_DispatchDrawEvent(bounds, EVENT_DRAW, ev_gui_begin);
    GR_DispatchDrawEvent(bounds, EVENT_DRAW, ev_gui);
    GR_DispatchDrawEvent(bounds, EVENT_DRAW, ev_gui_end);
    g_InGUIPass = 0;

    // The cursor sprite, in window pixels.
    if (Sprite_Exists(g_CursorSprite)) {
        SMatrix view;
        Matrix_Identity(view);
        view.m[12] = -(float)g_BackBufferWidth * 0.5f;
        view.m[13] = -(float)g_BackBufferHeight * 0.5f;
        view.m[14] = 16000;
        GR_D3D_SetMatrix(MATRIX_VIEW, view);
        const uint8_t override = g_ProjectionOverride;
        g_ProjectionOverride = 1;
        Sprite_DrawCursor(g_CursorSprite, (int32_t)g_StepCounter, (float)g_MouseX[0], (float)g_MouseY[0]);
        g_ProjectionOverride = override;
    }

    GR_SetD3DMode(d3d != 0);
    g_Perspective = perspective;
    g_ViewCurrent = 0;
}
