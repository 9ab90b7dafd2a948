// The game's page of the debug overlay: see Debug_Overlay.h.
#include "runner/debug/Debug_Overlay.h"

#include "audio/Audio_Debug.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "net/DebugLink.h"
#include "platform/Window.h"
#include "runner/input/IO_Input.h"
#include "runner/world/Object_Class.h"
#include "runner/data/Option_Main.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"
#include "runner/data/Runner_Gen8.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu;

// Reports the global pause flag as a bool for the overlay host's pause query.
bool DebuggerPaused() { return g_Paused != 0; }

} // namespace

// Fills the overlay host table with this page's input handler, page drawer and pause query, in
// that order.
void DebugOverlay_InstallHost() { g_OverlayHost = {DebugOverlay_HandleInput, DebugOverlay_DrawPage, DebuggerPaused}; }

// Each flag bit is tested on its own, so the menu and both audio panels can be drawn together.
void DebugOverlay_DrawPage(uint32_t flags)
{
    if (flags & OVERLAY_MENU) DebugOverlay_DrawMenu();
    if (flags & OVERLAY_AUDIO_CHANNELS) Audio_DrawChannelDebug();
    if (flags & OVERLAY_AUDIO_SYNC) Audio_DrawSyncGroupDebug();
}

void DebugOverlay_DrawMenu()
{
    const float w = (float)Window_GetWindowedWidth();
    Overlay_DrawRect(0, 0, w, 100, 0xC0000000u);
    Overlay_PrintCentred(40, w, WHITE, "Zuzo Games Runner v%d.%d(%d)[%s]%c", 99999, 99998, 99997, "r99996",
                         g_ObjectSpriteMarker ? '*' : ' ');
    // The game line appears only once the Gen8 body is loaded; a null game name prints as empty
    // text.
    if (g_Gen8.body != nullptr)
        Overlay_PrintCentred(54, w, WHITE, "Game : %s v%d.%d", g_Gen8.gameName ? g_Gen8.gameName : "",
                             g_Options.versionMajor, g_Options.versionMinor);
    Overlay_Printf(w - 80, 80, WHITE, "CLOSE");
    const uint32_t flags = g_DebugOverlayFlags;
    // These labels sit where the FPS and AUDIO hit boxes in DebugOverlay_HandleInput expect them,
    // so moving one means moving the other.
    if (flags & OVERLAY_MENU_EXPANDED) {
        Overlay_Printf(10, 10, WHITE, (flags & OVERLAY_FPS) ? "FPS : ON" : "FPS : OFF");
        Overlay_Printf(10, 30, WHITE, (flags & OVERLAY_AUDIO_CHANNELS) ? "AUDIO : ON" : "AUDIO : OFF");
    }
}

void DebugOverlay_HandleInput()
{
    // The pointer is scaled from back-buffer pixels to the room size, or to view 0's port when
    // views are on and it is visible. Example: mouse x 400 on an 800-wide back buffer with a 1024
    // port gives 512.
    int32_t rw = g_BackBufferWidth, rh = g_BackBufferHeight;
    if (const CRoom* room = g_CurrentRoom) {
        rw = room->room_width;
        rh = room->room_height;
        if (room->view_enabled && room->m_Views[0].view_visible) {
            rw = room->m_Views[0].view_wport;
            rh = room->m_Views[0].view_hport;
        }
    }
    const int32_t bw = g_BackBufferWidth, bh = g_BackBufferHeight;
    // In 64 bits: a large mouse position times a large room cannot overflow.
    g_OverlayPointerX = bw != 0 ? (int32_t)((int64_t)g_MouseX[0] * rw / bw) : 0;
    g_OverlayPointerY = bh != 0 ? (int32_t)((int64_t)g_MouseY[0] * rh / bh) : 0;

    if (!IO_MouseButtonReleased(1, 0)) return;
    uint32_t& flags = g_DebugOverlayFlags;
    if (!(flags & OVERLAY_MENU)) {
        if (Overlay_MatchTapSequence(g_OverlayTapsOpen, OVERLAY_TAPS_OPEN)) flags |= OVERLAY_MENU;
        return;
    }
    const float ww = (float)Window_GetWindowedWidth();
    const float px = (float)g_OverlayPointerX, py = (float)g_OverlayPointerY;
    // A CLOSE hit clears both menu bits, so this same release then goes on to the expand
    // tap-sequence check below.
    if (px > ww - 80 && px < ww - 16 && py >= 81 && py <= 95) flags &= ~(OVERLAY_MENU | OVERLAY_MENU_EXPANDED);
    if (!(flags & OVERLAY_MENU_EXPANDED)) {
        if (Overlay_MatchTapSequence(g_OverlayTapsExpand, OVERLAY_TAPS_EXPAND)) flags |= OVERLAY_MENU_EXPANDED;
        return;
    }
    // The two boxes do not overlap and are joined by else, so one release flips at most one of the
    // FPS and audio-channel flags.
    if (px >= 11 && px <= 73 && py >= 11 && py <= 25)
        flags ^= OVERLAY_FPS;
    else if (px > 10 && px < 74 && py > 30 && py < 46)
        flags ^= OVERLAY_AUDIO_CHANNELS;
}
