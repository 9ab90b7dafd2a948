// Profiler blocks of the graphics engine: all of kind 6, told apart by a
// marker id. A block is opened only while the profiler records the current
// frame, and the guard closes it on every way out of the scope.
#pragma once

#include "base/Profiler.h"

constexpr int PROFILE_KIND_GRAPHICS = 6;

enum eGraphicsProfileMarker : int {
    PROFILE_MARKER_COLLISION = 3,
    PROFILE_MARKER_DRAW_ROOM = 12,
    PROFILE_MARKER_DRAW_THE_ROOM = 13,
    PROFILE_MARKER_GRAPHICS_FLUSH = 14,
    PROFILE_MARKER_SPRITE_TRANSFORMED = 15,
    PROFILE_MARKER_SPRITE_PLAIN = 16,
    PROFILE_MARKER_START_FRAME = 25,
    PROFILE_MARKER_END_FRAME = 26,
};

class GraphicsProfileBlock {
public:
    explicit GraphicsProfileBlock(int marker) : m_Open(g_ProfilerActive != 0)
    {
        if (m_Open) g_Profiler.BeginBlock(PROFILE_KIND_GRAPHICS, marker);
    }
    ~GraphicsProfileBlock()
    {
        // Closed even when recording stopped inside the block, so the
        // profiler's block stack stays balanced.
        if (m_Open) g_Profiler.EndBlock();
    }
    GraphicsProfileBlock(const GraphicsProfileBlock&) = delete;
    GraphicsProfileBlock& operator=(const GraphicsProfileBlock&) = delete;

private:
    bool m_Open;
};
