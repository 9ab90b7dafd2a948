// The audio debug views: the channel view lists every playing source of the
// pool with its buffers; the sync-group view shows one sync group's queue
// and members. The debug overlay draws them each frame when its flag word
// has the value 16 (channels) or 32 (sync group) set, handing in its own
// text and rectangle primitives (bitmap font, line height 14).
#pragma once

#include <cstdint>

constexpr uint32_t AUDIO_DEBUG_CHANNELS = 16;
constexpr uint32_t AUDIO_DEBUG_SYNC_GROUP = 32;
constexpr int32_t AUDIO_DEBUG_LINE_HEIGHT = 14;

struct SAudioDebugDraw {
    // A filled rectangle in an ARGB colour.
    void (*rect)(float x, float y, float width, float height, uint32_t colour);
    // Text printed four times one pixel off in the outline colour, then in
    // the text colour.
    void (*print)(float x, float y, uint32_t outline, uint32_t colour, const char* text);
    // The width in pixels of a text.
    int32_t (*width)(const char* text);
};

void Audio_DrawChannelDebug(const SAudioDebugDraw& draw);
void Audio_DrawSyncGroupDebug(const SAudioDebugDraw& draw);
// Draws whichever views the flag word selects.
void Audio_DrawDebugViews(uint32_t overlayFlags, const SAudioDebugDraw& draw);
// The two views in the debug overlay's font and rectangles, for its page.
void Audio_DrawChannelDebug();
void Audio_DrawSyncGroupDebug();
