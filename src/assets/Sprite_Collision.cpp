// Collision masks and the precise collision tests of CSprite. A mask holds
// one byte per frame pixel (1 solid). The tests map room pixels into the
// frame through the instance's position, scale and rotation and look the
// pixels up; they only ever visit the intersection of the boxes the caller
// has already found overlapping, and stop at the first solid pixel.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/Sprite_Class.h"
#include "base/MemoryManager.h"
#include "graphics/common/Graphics_Profile.h"

namespace {

constexpr double kPi = 3.1415927410125732; // pi as a float, widened

// A mapped coordinate taken down to a pixel (floor) inside 0..limit-1.
inline bool FloorPixel(float v, int32_t limit, int32_t* out)
{
    if (!(v >= 0.0f && v < (float)limit)) return false;
    *out = (int32_t)v;
    return true;
}

// A mapped coordinate truncated toward zero, inside 0..limit-1: values in
// (-1, 0) truncate to column 0.
inline bool TruncPixel(double v, int32_t limit, int32_t* out)
{
    if (!(v > -1.0 && v < (double)limit)) return false;
    *out = (int32_t)v;
    return true;
}

// The rotation of an angle in degrees as the tests use it: t = -a in
// radians, rounded to single precision, and its sine and cosine.
struct Rotation {
    float s, c;
    explicit Rotation(float degrees)
    {
        float t = (float)(-(double)degrees * kPi / 180.0);
        s = (float)std::sin((double)t);
        c = (float)std::cos((double)t);
    }
};

// Maps room points into one frame for the point, rectangle, ellipse and
// line tests: the full mapping, rounded to single precision and floored.
struct PointMapper {
    const CSprite* sprite;
    const SSpriteMask* mask;
    double x, y, sx, sy;
    Rotation rot;

    PointMapper(const CSprite* s, const SSpriteMask* m, int32_t px, int32_t py, float xscale, float yscale, float angle)
        : sprite(s), mask(m), x(px), y(py), sx(xscale), sy(yscale), rot(angle)
    {
    }

    bool Solid(double px, double py) const
    {
        double dx = px - x, dy = py - y;
        float fx = (float)((dx * rot.c + dy * rot.s) / sx + sprite->m_XOrigin);
        float fy = (float)((dy * rot.c - dx * rot.s) / sy + sprite->m_YOrigin);
        int32_t ix, iy;
        if (!FloorPixel(fx, sprite->m_Width, &ix) || !FloorPixel(fy, sprite->m_Height, &iy)) return false;
        return MaskAt(ix, iy);
    }

    bool MaskAt(int32_t ix, int32_t iy) const
    {
        size_t at = (size_t)iy * (size_t)sprite->m_Width + (size_t)ix;
        return at < (size_t)mask->size && mask->bits[at] != 0;
    }
};

SCollisionRect Intersect(const SCollisionRect& a, const SCollisionRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool Unrotated(float angle) { return std::fabs(angle) < 0.0001f; }

void AllocMask(SSpriteMask* mask, int32_t width, int32_t height)
{
    int64_t size = (int64_t)std::max(width, 0) * (int64_t)std::max(height, 0);
    if (size > INT32_MAX) size = 0;
    mask->size = (int32_t)size;
    mask->bits = (uint8_t*)MemoryManager_Alloc((size_t)std::max<int64_t>(size, 1));
}

} // namespace

const SSpriteMask* CSprite::MaskForFrame(int32_t frame) const
{
    if (m_MasksBuilt != 1 || m_MaskCount <= 0 || !m_pMasks) return nullptr;
    return &m_pMasks[ReduceFrame(frame, m_MaskCount)];
}

void CSprite::FreeMasks()
{
    if (m_MasksBuilt == 1 || m_pMasks) {
        for (int32_t i = 0; i < m_MaskCount; ++i) {
            MemoryManager_Free(m_pMasks[i].bits);
            m_pMasks[i].bits = nullptr;
            m_pMasks[i].size = 0;
        }
        MemoryManager_Free(m_pMasks);
    }
    m_pMasks = nullptr;
    m_MaskCount = 0;
    m_MasksBuilt = 0;
}

// Any earlier masks are freed first, so a sprite that no longer qualifies ends with no masks; the
// collision tests then answer true (the bounding box overlap alone decides).
void CSprite::BuildMasks()
{
    FreeMasks();
    if (m_Precise != 1 || m_Transparent != 1 || m_FrameCount <= 0 || m_Kind != SPRITE_KIND_BITMAP) return;
    // A sprite drawing from shared data-file page entries has no frame bitmaps to read, so it gets
    // no masks here.
    if (m_ppPageEntries && !m_OwnsPageEntries) return;
    // One mask per frame, each sized to the sprite's frame; every mask is later looked up with the
    // sprite's m_Width as the row stride.
    m_pMasks = (SSpriteMask*)MemoryManager_Alloc((size_t)m_FrameCount * sizeof(SSpriteMask));
    m_MaskCount = m_FrameCount;
    for (int32_t i = 0; i < m_FrameCount; ++i) {
        AllocMask(&m_pMasks[i], m_Width, m_Height);
        SFramePixels frame;
        // A bitmap of another size than the sprite's frames leaves its mask empty.
        if (i < m_BitmapCount && m_ppBitmaps[i] && Bitmap32_GetPixels(m_ppBitmaps[i], &frame) &&
            frame.width == m_Width && frame.height == m_Height)
            BuildFrameMask(nullptr, &m_pMasks[i], frame, MASK_KIND_PRECISE, 0, {0, 0, m_Width - 1, m_Height - 1});
    }
    m_MasksBuilt = 1;
}

void CSprite::BuildFrameMask(const SSpriteMask* previous, SSpriteMask* mask, const SFramePixels& frame, int32_t kind,
                             int32_t tolerance, const SCollisionRect& box)
{
    // The mask's own size: frame.width x frame.height is what the caller
    // made it for, unless the bitmap is smaller (pixels outside it are empty).
    int32_t width = frame.width, height = frame.height;
    // An empty mask (zero or oversized frame, see AllocMask) is left as it is; AllocMask still
    // gave it one byte, so bits is never null here.
    if (mask->size <= 0) return;
    std::memset(mask->bits, 0, (size_t)mask->size);
    if (kind == MASK_KIND_PRECISE) {
        if (frame.pixels)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    size_t at = (size_t)y * (size_t)width + (size_t)x;
                    if (at >= (size_t)mask->size) break;
                    // Compared as unsigned words: the alpha is not shifted
                    // down, so tolerances 0..255 keep every visible pixel.
                    mask->bits[at] = (frame.pixels[at] & 0xFF000000u) > (uint32_t)tolerance ? 1 : 0;
                }
    } else if (kind == MASK_KIND_RECTANGLE || kind == MASK_KIND_ELLIPSE || kind == MASK_KIND_DIAMOND) {
        // Shape centre and radii come from the inclusive box. Example, box 0..8: cx = 4 and rx =
        // 4.5, so column 8 gives u = 4 / 4.5 = 0.889 and lies inside the ellipse on the centre
        // row.
        int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        float rx = (float)(cx - box.left) + 0.5f, ry = (float)(cy - box.top) + 0.5f;
        // Only the part of the box inside the frame is visited; a box that reaches past the frame
        // edges is clipped.
        int32_t x0 = std::max(box.left, 0), x1 = std::min(box.right, width - 1);
        int32_t y0 = std::max(box.top, 0), y1 = std::min(box.bottom, height - 1);
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                bool solid = true;
                if (kind != MASK_KIND_RECTANGLE) {
                    // A box with left past right gives a radius of -0.5 or less and no solid
                    // pixels; for an ordinary box both radii are at least 0.5.
                    if (!(rx > 0 && ry > 0)) {
                        solid = false;
                    } else {
                        float u = (float)(x - cx) / rx, v = (float)(y - cy) / ry;
                        solid = kind == MASK_KIND_ELLIPSE ? u * u + v * v < 1.0f
                                                          : std::fabs(u) + std::fabs(v) < 1.0f;
                    }
                }
                size_t at = (size_t)y * (size_t)width + (size_t)x;
                if (solid && at < (size_t)mask->size) mask->bits[at] = 1;
            }
    }
    // A previous mask is ORed in byte by byte over the shorter of the two sizes, so the result
    // holds the union of both shapes.
    if (previous && previous->bits) {
        int32_t n = std::min(previous->size, mask->size);
        for (int32_t i = 0; i < n; ++i)
            if (previous->bits[i]) mask->bits[i] = 1;
    }
}

void CSprite::BuildCollisionMask(bool separate, int32_t bboxMode, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom, int32_t kind, int32_t tolerance)
{
    // Vector and skeleton sprites return before anything is freed, so their masks stay as they
    // were.
    if (m_Kind == SPRITE_KIND_VECTOR || m_Kind == SPRITE_KIND_SKELETON) return;
    FreeMasks();
    if (m_ppPageEntries && !m_OwnsPageEntries) return;
    if (m_FrameCount <= 0) return;
    // Modes 0 and 1 reset the box to the whole frame, mode 2 takes the given edges clamped into
    // the frame, and any other mode keeps the current box.
    if (bboxMode == 0 || bboxMode == 1) {
        m_BBoxLeft = 0;
        m_BBoxTop = 0;
        m_BBoxRight = m_Width - 1;
        m_BBoxBottom = m_Height - 1;
    } else if (bboxMode == 2) {
        m_BBoxLeft = std::clamp(left, 0, std::max(m_Width - 1, 0));
        m_BBoxRight = std::clamp(right, 0, std::max(m_Width - 1, 0));
        m_BBoxTop = std::clamp(top, 0, std::max(m_Height - 1, 0));
        m_BBoxBottom = std::clamp(bottom, 0, std::max(m_Height - 1, 0));
    }
    // The box is shared by every frame, so all shape masks have the same outline.
    SCollisionRect box = {m_BBoxLeft, m_BBoxTop, m_BBoxRight, m_BBoxBottom};
    m_pMasks = (SSpriteMask*)MemoryManager_Alloc((size_t)m_FrameCount * sizeof(SSpriteMask));
    m_MaskCount = m_FrameCount;
    for (int32_t i = 0; i < m_FrameCount; ++i) {
        AllocMask(&m_pMasks[i], m_Width, m_Height);
        // A frame without pixels has an empty precise mask; the shapes need
        // only the frame's size.
        SFramePixels frame;
        // A missing bitmap or one of another size gives null pixels: a precise mask then stays
        // empty, while shape masks still fill from the frame size set below.
        if (!(i < m_BitmapCount && m_ppBitmaps[i] && Bitmap32_GetPixels(m_ppBitmaps[i], &frame)) ||
            frame.width != m_Width || frame.height != m_Height) {
            frame.pixels = nullptr;
        }
        frame.width = m_Width;
        frame.height = m_Height;
        // When masks are not separate, each later frame is ORed with frame 0's finished mask. Only
        // frame 0 is added, not the frames in between, so frame 2 holds frames 0 and 2.
        const SSpriteMask* previous = (!separate && i > 0) ? &m_pMasks[0] : nullptr;
        BuildFrameMask(previous, &m_pMasks[i], frame, kind, tolerance, box);
    }
    m_MasksBuilt = 1;
}

void CSprite::SetPrecise(bool precise)
{
    uint8_t value = precise ? 1 : 0;
    // Setting the value it already has builds nothing again; a change rebuilds the masks of a
    // bitmap sprite with BuildMasks' full-frame precise rule.
    if (value == m_Precise) return;
    m_Precise = value;
    if (m_Kind == SPRITE_KIND_BITMAP) BuildMasks();
}

void CSprite::SetMasksRLE(const uint8_t* const* blocks, const int32_t* lengths, int32_t count)
{
    if (!blocks || !lengths) return;
    FreeMasks();
    // The block count may differ from the frame count; MaskForFrame reduces frames modulo
    // m_MaskCount, so a single block serves every frame.
    if (m_Precise != 1 || count <= 0) return;
    m_pMasks = (SSpriteMask*)MemoryManager_Alloc((size_t)count * sizeof(SSpriteMask));
    m_MaskCount = count;
    for (int32_t k = 0; k < count; ++k) {
        SSpriteMask& mask = m_pMasks[k];
        AllocMask(&mask, m_Width, m_Height);
        int32_t at = 0;
        for (int32_t i = 0; blocks[k] && i < lengths[k] && at < mask.size; ++i) {
            // Each byte is a run: the top bit is the value and the low seven bits are the length
            // minus one. Example: 0x85 writes six 1 bytes and 0x03 writes four 0 bytes.
            uint8_t b = blocks[k][i];
            // A run that would pass the end of the mask is cut short, and any bytes left over in
            // the block are ignored.
            int32_t run = std::min((b & 0x7F) + 1, mask.size - at);
            std::memset(mask.bits + at, b >> 7, (size_t)run);
            at += run;
        }
    }
    m_MasksBuilt = 1;
}

// ---- the tests ---------------------------------------------------------------------------------

bool CSprite::CollisionPoint(int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t px,
                             int32_t py) const
{
    // Without built masks the caller's box overlap stands as a hit; a sprite with no frames never
    // collides.
    if (m_MasksBuilt != 1) return true;
    if (m_FrameCount == 0) return false;
    const SSpriteMask* mask = MaskForFrame(frame);
    if (!mask) return true;
    PointMapper map(this, mask, x, y, xscale, yscale, angle);
    if (Unrotated(angle)) {
        // Without rotation the mapping is done directly in double. Example: x = 100, xscale 2,
        // origin 8, px = 110 gives floor(10 / 2 + 8) = 13.
        double fx = std::floor(((double)px - x) / xscale + m_XOrigin);
        double fy = std::floor(((double)py - y) / yscale + m_YOrigin);
        if (!(fx >= 0 && fx < m_Width && fy >= 0 && fy < m_Height)) return false;
        return map.MaskAt((int32_t)fx, (int32_t)fy);
    }
    // Rotated points go through the float mapping of PointMapper, which undoes the rotation before
    // dividing by the scale.
    return map.Solid(px, py);
}

bool CSprite::CollisionRectangle(int32_t frame, const SCollisionRect& box, int32_t x, int32_t y, float xscale,
                                 float yscale, float angle, const SCollisionRect& rect) const
{
    if (m_MasksBuilt != 1) return true;
    if (m_FrameCount == 0) return false;
    const SSpriteMask* mask = MaskForFrame(frame);
    if (!mask) return true;
    SCollisionRect area = Intersect(box, rect);
    PointMapper map(this, mask, x, y, xscale, yscale, angle);
    if (xscale == 1.0f && yscale == 1.0f && Unrotated(angle)) {
        // Whole-pixel offsets: clip the area to the frame once.
        int64_t ox = (int64_t)m_XOrigin - x, oy = (int64_t)m_YOrigin - y;
        int64_t x0 = std::max<int64_t>(area.left, -ox), x1 = std::min<int64_t>(area.right, m_Width - 1 - ox);
        int64_t y0 = std::max<int64_t>(area.top, -oy), y1 = std::min<int64_t>(area.bottom, m_Height - 1 - oy);
        for (int64_t py = y0; py <= y1; ++py) {
            const uint8_t* row = mask->bits + (size_t)(py + oy) * (size_t)m_Width;
            for (int64_t px = x0; px <= x1; ++px)
                if (row[px + ox]) return true;
        }
        return false;
    }
    // Otherwise every room pixel of the overlap is mapped and tested, stopping at the first solid
    // one.
    for (int64_t py = area.top; py <= area.bottom; ++py)
        for (int64_t px = area.left; px <= area.right; ++px)
            if (map.Solid((double)px, (double)py)) return true;
    return false;
}

bool CSprite::CollisionEllipse(int32_t frame, const SCollisionRect& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, const SCollisionRect& rect) const
{
    if (m_MasksBuilt != 1) return true;
    if (m_FrameCount == 0) return false;
    const SSpriteMask* mask = MaskForFrame(frame);
    if (!mask) return true;
    SCollisionRect area = Intersect(box, rect);
    // Centre and half sizes use integer halves of the rectangle. Example, rect 0..10: cx = 5 and
    // hw = 5, so the pixel at u = 1 on the centre row still counts because the test below allows
    // <= 1.
    float cx = (float)((rect.left + rect.right) / 2), hw = (float)((rect.right - rect.left) / 2);
    float cy = (float)((rect.top + rect.bottom) / 2), hh = (float)((rect.bottom - rect.top) / 2);
    // A half of 0 leaves no pixel inside (the division would give 0/0 or an
    // infinity, neither of which passes the test).
    if (hw == 0.0f || hh == 0.0f) return false;
    PointMapper map(this, mask, x, y, xscale, yscale, angle);
    bool fast = xscale == 1.0f && yscale == 1.0f && Unrotated(angle);
    for (int64_t py = area.top; py <= area.bottom; ++py)
        for (int64_t px = area.left; px <= area.right; ++px) {
            float u = ((float)px - cx) / hw, v = ((float)py - cy) / hh;
            // Pixels outside the ellipse are skipped before any mask lookup.
            if (!(u * u + v * v <= 1.0f)) continue;
            if (fast) {
                int64_t fx = m_XOrigin + px - x, fy = m_YOrigin + py - y;
                if (fx >= 0 && fx < m_Width && fy >= 0 && fy < m_Height && map.MaskAt((int32_t)fx, (int32_t)fy))
                    return true;
            } else if (map.Solid((double)px, (double)py)) {
                return true;
            }
        }
    return false;
}

bool CSprite::CollisionLine(int32_t frame, const SCollisionRect& box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    if (m_MasksBuilt != 1) return true;
    if (m_FrameCount == 0) return false;
    const SSpriteMask* mask = MaskForFrame(frame);
    if (!mask) return true;
    // A horizontal or vertical line is the one-pixel-wide rectangle between its ends, so it goes
    // through the rectangle test.
    if (x1 == x2 || y1 == y2) {
        SCollisionRect rect = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        return CollisionRectangle(frame, box, x, y, xscale, yscale, angle, rect);
    }
    PointMapper map(this, mask, x, y, xscale, yscale, angle);
    // The longer axis is stepped one pixel at a time so that no pixel of the line is skipped; the
    // other coordinate is interpolated in float.
    if (std::abs((int64_t)x2 - x1) < std::abs((int64_t)y2 - y1)) {
        // Steep: one point per row, measured from the end with the smaller y.
        int32_t sx = y1 < y2 ? x1 : x2, sy = std::min(y1, y2);
        int32_t ex = y1 < y2 ? x2 : x1, ey = std::max(y1, y2);
        float slope = (float)(ex - sx) / (float)(ey - sy);
        // The steps are clamped to the instance's box on the stepped axis only; points outside the
        // frame are rejected by the mapper.
        int32_t from = std::max(box.top, sy), to = std::min(box.bottom, ey);
        for (int64_t py = from; py <= to; ++py) {
            float px = (float)sx + (float)(py - sy) * slope;
            if (map.Solid((double)px, (double)py)) return true;
        }
        return false;
    }
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Example: (0,0) to (10,4) is shallow with slope 0.4, so column 5 tests the point (5, 2.0).
    float slope = (float)(y2 - y1) / (float)(x2 - x1);
    int32_t from = std::max(box.left, x1), to = std::min(box.right, x2);
    for (int64_t px = from; px <= to; ++px) {
        float py = (float)y1 + (float)(px - x1) * slope;
        if (map.Solid((double)px, (double)py)) return true;
    }
    return false;
}

namespace {

// One side of the instance-against-instance test.
struct SpriteSide {
    const CSprite* sprite;
    const SSpriteMask* mask;  // null: the whole frame is solid
    int32_t x, y;
    float inverseX, inverseY;
    Rotation rot;

    bool Solid(int32_t ix, int32_t iy) const
    {
        // A null mask makes every pixel inside the frame solid, so a sprite without masks collides
        // over its whole frame rectangle.
        if (!mask) return true;
        size_t at = (size_t)iy * (size_t)sprite->m_Width + (size_t)ix;
        return at < (size_t)mask->size && mask->bits[at] != 0;
    }
    bool SolidOffset(int64_t px, int64_t py) const
    {
        int64_t fx = sprite->m_XOrigin + px - x, fy = sprite->m_YOrigin + py - y;
        if (fx < 0 || fx >= sprite->m_Width || fy < 0 || fy >= sprite->m_Height) return false;
        return Solid((int32_t)fx, (int32_t)fy);
    }
    bool SolidScaled(int64_t px, int64_t py) const
    {
        int32_t fx, fy;
        // Scale is applied through the stored reciprocals, and truncation lets a coordinate in
        // (-1, 0) count as pixel 0.
        if (!TruncPixel((double)(px - x) * inverseX + sprite->m_XOrigin, sprite->m_Width, &fx) ||
            !TruncPixel((double)(py - y) * inverseY + sprite->m_YOrigin, sprite->m_Height, &fy))
            return false;
        return Solid(fx, fy);
    }
    bool SolidRotated(int64_t px, int64_t py) const
    {
        // The offset is rotated by the side's own angle, as in PointMapper, but truncated rather
        // than floored.
        double dx = (double)(px - x), dy = (double)(py - y);
        int32_t fx, fy;
        if (!TruncPixel((dx * rot.c + dy * rot.s) * inverseX + sprite->m_XOrigin, sprite->m_Width, &fx) ||
            !TruncPixel((dy * rot.c - dx * rot.s) * inverseY + sprite->m_YOrigin, sprite->m_Height, &fy))
            return false;
        return Solid(fx, fy);
    }
};

} // namespace

bool CSprite::CollisionSprite(int32_t frame1, const SCollisionRect& box1, int32_t x1, int32_t y1, float xscale1,
                              float yscale1, float angle1, const CSprite* other, int32_t frame2,
                              const SCollisionRect& box2, int32_t x2, int32_t y2, float xscale2, float yscale2,
                              float angle2) const
{
    GraphicsProfileBlock profile(PROFILE_MARKER_COLLISION);
    // A null other sprite, or either sprite without frames, never collides.
    if (!other || m_FrameCount <= 0 || other->m_FrameCount <= 0) return false;
    // MaskForFrame gives null when masks are not built, so that side is treated as solid over its
    // whole frame.
    SpriteSide a = {this, MaskForFrame(frame1), x1, y1, 1.0f / xscale1, 1.0f / yscale1, Rotation(angle1)};
    SpriteSide b = {other, other->MaskForFrame(frame2), x2, y2, 1.0f / xscale2, 1.0f / yscale2, Rotation(angle2)};
    SCollisionRect area = Intersect(box1, box2);
    // The reciprocals are compared exactly with 1, so only a scale of exactly 1 takes the integer
    // offset path.
    bool unscaled = a.inverseX == 1.0f && a.inverseY == 1.0f && b.inverseX == 1.0f && b.inverseY == 1.0f;
    // The angles are compared exactly with 0 here, unlike the tolerance of Unrotated, so any
    // nonzero angle takes the rotated path.
    bool unrotated = angle1 == 0.0f && angle2 == 0.0f;
    // Columns form the outer loop; a hit needs the same room pixel to be solid on both sides, and
    // the first such pixel ends the search.
    for (int64_t px = area.left; px <= area.right; ++px)
        for (int64_t py = area.top; py <= area.bottom; ++py) {
            if (unrotated && unscaled) {
                if (a.SolidOffset(px, py) && b.SolidOffset(px, py)) return true;
            } else if (unrotated) {
                if (a.SolidScaled(px, py) && b.SolidScaled(px, py)) return true;
            } else if (a.SolidRotated(px, py) && b.SolidRotated(px, py)) {
                return true;
            }
        }
    return false;
}
