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

class GraphicsProfileBlock : public CProfileScope {
public:
    explicit GraphicsProfileBlock(int marker) : CProfileScope(PROFILE_KIND_GRAPHICS, marker) {}
};
