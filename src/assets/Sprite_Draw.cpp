// Drawing one frame of a sprite: at a position, transformed, in part, with
// four corner colours, stretched, tiled, or on four free corners. Bitmap
// frames go to the texture-page drawing (page entries when the sprite has
// them, else the frame's own texture); vector and skeleton sprites to their
// own drawers. Off-screen frames are culled against the visible area.
#include <cmath>

#include "assets/Sprite_Main.h"
#include "base/Console.h"
#include "base/RealConvert.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/common/Graphics_Profile.h"
#include "graphics/textures/Graphics_Texture.h"

CInstance* g_DrawInstance = nullptr;

namespace {



// Converts degrees to radians in double precision and narrows the result back to float. For
// example, 90 gives about 1.5708. The texture drawers below take radians; the vector and skeleton
// drawers are given the angle in degrees as it came in.
inline float Radians(float degrees) { return (float)((double)degrees * 3.1415927410125732 / 180.0); }

// Whether render-target slot 0 is the back buffer.
inline bool DrawingToBackBuffer() { return g_TargetTextures[0] == nullptr; }

// False when the point lies farther than r outside the visible area.
inline bool Visible(double r, float x, float y)
{
    // Each test measures how far the point lies beyond one edge. For example, with left 0, x = -50
    // and r = 40, the left test needs 40 >= 50, so the point is culled.
    const SIntRect& a = g_VisibleArea;
    return r >= a.top - (double)y && r >= (double)y - a.bottom && r >= a.left - (double)x && r >= (double)x - a.right;
}

void ReportFailure(const CSprite* s)
{
    // A sprite with no name prints an empty name.
    g_DebugConsole->Output("Error attempting to draw sprite %s\n", s->m_pName ? s->m_pName : "");
}

} // namespace

// For b > 0 the result lies in [0, b), even when a is negative. For example, a = -3 and b = 5
// gives floor(-0.6) = -1, so the result is -3 + 5 = 2. When b is zero or negative, a comes back
// unchanged, so the division never runs.
float Sprite_PositiveMod(float a, float b)
{
    if (b <= 0.0f) return a;
    const float q = std::floor(a / b);
    return a - q * b;
}

void CSprite::Draw(int32_t frame, float x, float y)
{
    // A sprite with no frames draws nothing and reports nothing.
    if (m_FrameCount <= 0) return;
    // The profile block lasts for the rest of the method, so every return below closes it.
    GraphicsProfileBlock block(PROFILE_MARKER_SPRITE_PLAIN);
    // The visible area must be current before the cull test that follows.
    if (g_VisibleAreaDirty) GR_UpdateVisibleArea();
    // Culling happens only when drawing to the back buffer with no projection override. Skeleton
    // sprites are never culled. The cull radius is used unscaled here.
    if (DrawingToBackBuffer() && !g_ProjectionOverride && m_Kind != SPRITE_KIND_SKELETON &&
        !Visible((double)m_CullRadius, x, y))
        return;
    // The frame index is reduced against the frame count before any page entry or texture lookup.
    frame = ReduceFrame(frame, m_FrameCount);
    if (m_Kind == SPRITE_KIND_VECTOR) {
        DrawVector(frame, (float)m_XOrigin, (float)m_YOrigin, x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
        return;
    }
    if (m_Kind == SPRITE_KIND_SKELETON) {
        Skeleton_DrawForInstance(m_pSkeleton, frame, x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
        return;
    }
    bool ok;
    // The origin is subtracted so that the sprite's origin lands on (x, y). For example, origin
    // (16, 16) drawn at x = 100 puts the left edge at 84.
    if (m_ppPageEntries)
        ok = Texture_DrawEntry(const_cast<STexturePageEntry*>(GetPageEntry(frame)), x - m_XOrigin, y - m_YOrigin);
    else
        ok = Texture_Draw(GetTextureId(frame), x - m_XOrigin, y - m_YOrigin);
    // A failed draw only prints a console message; the caller gets no result.
    if (!ok) ReportFailure(this);
}

void CSprite::DrawExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha)
{
    if (m_FrameCount <= 0) return;
    GraphicsProfileBlock block(PROFILE_MARKER_SPRITE_TRANSFORMED);
    if (g_VisibleAreaDirty) GR_UpdateVisibleArea();
    // The cull radius grows with the larger absolute scale. For example, radius 32 with xscale -2
    // and yscale 0.5 gives rx 64 and ry 16, so m is 64. Mirrored (negative) scales count by their
    // size.
    const float rx = std::fabs((float)m_CullRadius * xscale), ry = std::fabs((float)m_CullRadius * yscale);
    const float m = rx > ry ? rx : ry;
    // Here culling is skipped whenever g_D3DEnabled is set, rather than depending on the render
    // target as in Draw.
    if (!g_D3DEnabled && !g_ProjectionOverride && m_Kind != SPRITE_KIND_SKELETON && !Visible((double)m, x, y)) return;
    frame = ReduceFrame(frame, m_FrameCount);
    if (m_Kind == SPRITE_KIND_VECTOR) {
        DrawVector(frame, (float)m_XOrigin, (float)m_YOrigin, x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    if (m_Kind == SPRITE_KIND_SKELETON) {
        Skeleton_DrawForInstance(m_pSkeleton, frame, x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    const float radians = Radians(angle);
    bool ok;
    // The origin is passed on rather than subtracted, so the drawer scales and rotates about it.
    if (m_ppPageEntries)
        ok = Texture_DrawEntryExt(const_cast<STexturePageEntry*>(GetPageEntry(frame)), (float)m_XOrigin,
                                  (float)m_YOrigin, x, y, xscale, yscale, radians, colour, alpha);
    else
        ok = Texture_DrawExt(GetTextureId(frame), (float)m_XOrigin, (float)m_YOrigin, x, y, xscale, yscale, radians,
                             colour, alpha);
    if (!ok) ReportFailure(this);
}

void CSprite::DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha)
{
    // Only bitmap sprites are drawn. There is no culling and no visible-area refresh, and the
    // rotation passed on is 0.
    if (m_FrameCount <= 0 || m_Kind != SPRITE_KIND_BITMAP) return;
    frame = ReduceFrame(frame, m_FrameCount);
    bool ok;
    if (m_ppPageEntries)
        ok = Texture_DrawEntryPart(const_cast<STexturePageEntry*>(GetPageEntry(frame)), left, top, width, height, x, y,
                                   xscale, yscale, 0, colour, alpha);
    else
        ok = Texture_DrawPart(GetTextureId(frame), left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    if (!ok) ReportFailure(this);
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                          uint32_t colour3, uint32_t colour4, float alpha)
{
    if (m_FrameCount <= 0 || m_Kind != SPRITE_KIND_BITMAP) return;
    if (g_VisibleAreaDirty) GR_UpdateVisibleArea();
    // Unlike Visible, the x and y radii are checked separately: rx against the left and right
    // edges, ry against the top and bottom. For example, radius 10 with xscale 3 gives rx 30 and
    // ry 10.
    if (DrawingToBackBuffer() && !g_ProjectionOverride) {
        const double rx = std::fabs((float)m_CullRadius * xscale), ry = std::fabs((float)m_CullRadius * yscale);
        const SIntRect& a = g_VisibleArea;
        if (!(ry >= a.top - (double)y && ry >= (double)y - a.bottom && rx >= a.left - (double)x &&
              rx >= (double)x - a.right))
            return;
    }
    frame = ReduceFrame(frame, m_FrameCount);
    const float radians = Radians(angle);
    bool ok;
    if (m_ppPageEntries)
        ok = Texture_DrawEntryGeneral(const_cast<STexturePageEntry*>(GetPageEntry(frame)), left, top, width, height, x,
                                      y, xscale, yscale, radians, colour1, colour2, colour3, colour4, alpha);
    else
        ok = Texture_DrawGeneral(GetTextureId(frame), left, top, width, height, x, y, xscale, yscale, radians, colour1,
                                 colour2, colour3, colour4, alpha);
    if (!ok) ReportFailure(this);
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    // A zero or negative target size, or a sprite with no size, draws nothing. This also keeps the
    // divisions on the next line away from zero.
    if (m_FrameCount <= 0 || width <= 0 || height <= 0 || m_Width <= 0 || m_Height <= 0) return;
    // For example, a 64-wide sprite stretched to width 128 gives xs = 2.
    const float xs = width / (float)m_Width, ys = height / (float)m_Height;
    frame = ReduceFrame(frame, m_FrameCount);
    if (m_Kind == SPRITE_KIND_VECTOR) {
        // A zero origin makes (x, y) the top-left corner of the stretched area.
        DrawVector(frame, 0, 0, x, y, xs, ys, 0, colour, alpha);
        return;
    }
    if (m_Kind == SPRITE_KIND_SKELETON) return; // no page entries and no frame textures to stretch
    bool ok;
    if (m_ppPageEntries)
        ok = Texture_DrawEntryExt(const_cast<STexturePageEntry*>(GetPageEntry(frame)), 0, 0, x, y, xs, ys, 0, colour,
                                  alpha);
    else
        ok = Texture_DrawExt(GetTextureId(frame), 0, 0, x, y, xs, ys, 0, colour, alpha);
    if (!ok) ReportFailure(this);
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha)
{
    if (m_FrameCount <= 0) return;
    frame = ReduceFrame(frame, m_FrameCount);
    if (m_Kind == SPRITE_KIND_VECTOR) {
        DrawTiledVector(frame, x, y, xscale, yscale, htile, vtile, areaLeft, areaTop, areaWidth, areaHeight, colour,
                        alpha);
        return;
    }
    // Skeleton sprites draw nothing when tiled.
    if (m_Kind == SPRITE_KIND_SKELETON) return;
    bool ok;
    if (m_ppPageEntries)
        ok = Texture_DrawEntryTiled(const_cast<STexturePageEntry*>(GetPageEntry(frame)), (float)m_XOrigin,
                                    (float)m_YOrigin, x, y, xscale, yscale, htile, vtile, areaLeft, areaTop, areaWidth,
                                    areaHeight, colour, alpha);
    else
        ok = Texture_DrawTiled(GetTextureId(frame), (float)m_XOrigin, (float)m_YOrigin, x, y, xscale, yscale, htile,
                               vtile, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
    if (!ok) ReportFailure(this);
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha)
{
    // Four-corner drawing needs page entries. A bitmap sprite with only frame textures draws
    // nothing.
    if (m_FrameCount <= 0 || m_ppPageEntries == nullptr || m_Kind != SPRITE_KIND_BITMAP) return;
    frame = ReduceFrame(frame, m_FrameCount);
    if (!Texture_DrawEntryPos(const_cast<STexturePageEntry*>(GetPageEntry(frame)), x1, y1, x2, y2, x3, y3, x4, y4,
                              colour, alpha))
        ReportFailure(this);
}

void CSprite::DrawTiledVector(int32_t frame, float x, float y, float xscale, float yscale, bool, bool, float areaLeft,
                              float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha)
{
    // A zero scale would give zero-sized tiles, so nothing is drawn.
    if (xscale == 0.0f || yscale == 0.0f) return;
    const float tw = std::fabs(xscale) * (float)m_Width, th = std::fabs(yscale) * (float)m_Height;
    // The origin offset is scaled. A mirrored scale makes it negative, and adding one tile brings
    // it back inside the tile. For example, origin 8, xscale -1 and tw 32 give -8, which becomes
    // 24.
    float ox = (float)m_XOrigin * xscale, oy = (float)m_YOrigin * yscale;
    if (ox < 0) ox += tw;
    if (oy < 0) oy += th;
    // dx ends in (-tw, 0], so the first column starts at or before the area's left edge. For
    // example, x = 100, areaLeft = 0, ox = 8 and tw = 32 give 92 mod 32 = 28, so dx = -4.
    float dx = Sprite_PositiveMod(x - areaLeft - ox, tw);
    if (dx > 0) dx -= tw;
    float dy = Sprite_PositiveMod(y - areaTop - oy, th);
    if (dy > 0) dy -= th;
    // This rejects a zero or NaN tile size, for example when m_Width is 0. The modulo above has
    // already returned its input unchanged in that case.
    if (!(tw > 0) || !(th > 0)) return;
    // The extra column covers the part-tile left by the negative start. For example, areaWidth 100
    // and tw 32 give ceil(3.125) + 1 = 5 columns. The saturated conversion and the 64-bit add keep
    // a huge ratio from overflowing.
    const int64_t columns = (int64_t)Real_ToInt32Saturated(std::ceil(areaWidth / tw)) + 1;
    const int64_t rows = (int64_t)Real_ToInt32Saturated(std::ceil(areaHeight / th)) + 1;
    // Rows form the outer loop. Every tile keeps the scale but is drawn at angle 0.
    for (int64_t i = 0; i < rows; ++i)
        for (int64_t j = 0; j < columns; ++j)
            DrawVector(frame, (float)m_XOrigin, (float)m_YOrigin, ox + areaLeft + dx + (float)j * tw,
                       oy + areaTop + dy + (float)i * th, xscale, yscale, 0, colour, alpha);
}

// ---- what room drawing asks of sprites -------------------------------------------------------------

bool Sprite_DrawCursor(int32_t sprite, int32_t frame, float x, float y)
{
    // An unknown sprite index gives false. A true result means only that the sprite exists: a
    // culled or failed draw still returns true.
    CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) return false;
    s->DrawExt(frame, x, y, 1, 1, 0, 0xFFFFFF, 1);
    return true;
}
