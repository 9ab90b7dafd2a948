// Direct3D 9 rasterisation rules, computed from geometry, for the render
// tests: pixel (i, j) has its centre at screen position (i, j); a triangle
// covers a centre inside it, or on a top edge (horizontal, the inside below)
// or a left edge (the inside to its right).
#pragma once

#include <utility>

struct RasterPoint {
    float x, y;
};

inline bool TriangleCovers(const RasterPoint* t, float px, float py)
{
    const float area = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
    if (area == 0) return false;
    for (int e = 0; e < 3; ++e) {
        float ax = t[e].x, ay = t[e].y, bx = t[(e + 1) % 3].x, by = t[(e + 1) % 3].y;
        // Orient every edge as in a triangle that is clockwise on the screen (y down).
        if (area < 0) std::swap(ax, bx), std::swap(ay, by);
        const float f = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        if (f < 0) return false;
        if (f == 0) {
            const bool top = ay == by && bx > ax;
            const bool left = by < ay;
            if (!top && !left) return false;
        }
    }
    return true;
}
