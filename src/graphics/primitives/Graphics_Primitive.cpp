// The draw colour and 2D primitives: see Graphics_Primitive.h.
#include "graphics/primitives/Graphics_Primitive.h"

#include <cmath>
#include <cstring>

#include "graphics/common/Graphics_Colour.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "script/VM_Error.h"

// Number of segments in circles, ellipses and rounded rectangles. The tables hold n + 1 entries,
// so the entry at index n (angle 2π) repeats the entry at index 0 and closes each shape. The
// tables stay zero until GR_SetCirclePrecision fills them.
int32_t g_CirclePrecision = 24;
float g_CircleCos[CIRCLE_TABLE_SIZE];
float g_CircleSin[CIRCLE_TABLE_SIZE];

// The user primitive's vertices, collected between GR_PrimitiveBegin and GR_PrimitiveEnd. Once
// PRIMITIVE_MAX_VERTICES are held, further vertices are dropped without notice.
SPrimitiveVertex g_PrimitiveVertices[PRIMITIVE_MAX_VERTICES];
int32_t g_PrimitiveCount = 0;
int32_t g_PrimitiveKind = 0;
// -1 means no texture: the primitive is drawn untextured.
int32_t g_PrimitiveTexture = -1;
// Non-null only when the primitive was begun with a page-entry handle. It then points at the copy
// in s_PrimitiveEntry, and AddVertex maps u, v into the entry's area of the page.
STexturePageEntry* g_PrimitivePageEntry = nullptr;
// Pixel size of the entry's page texture, used to turn pixel positions into 0..1 texture
// coordinates.
float g_PrimitivePageWidth = 0, g_PrimitivePageHeight = 0;

namespace {

// The page entry a primitive was begun with, copied: the sprite or font that
// owns the entry may be freed between the primitive's vertices.
STexturePageEntry s_PrimitiveEntry;

// 16-byte vertex (position and device colour) for the untextured VERTEX_XYZ_COLOUR format.
struct V16 {
    float x, y, z;
    uint32_t colour;
};

// Script colour (0xBBGGRR) to device ARGB, using the current draw alpha.
inline uint32_t Device(uint32_t colour) { return Colour_ToARGB(colour, g_DrawAlpha); }

// Both allocators return null when the batch gives no room. Every caller then skips that shape.
V16* Alloc16(int kind, int count) { return static_cast<V16*>(GR_D3D_AllocVerts(kind, nullptr, VERTEX_XYZ_COLOUR, count)); }
SPrimitiveVertex* Alloc24(int kind, int count)
{
    return static_cast<SPrimitiveVertex*>(GR_D3D_AllocVerts(kind, nullptr, VERTEX_XYZ_COLOUR_UV, count));
}

// Every vertex goes at g_DrawDepth. The 24-byte form gets zero u, v.
inline void Put(V16& v, float x, float y, uint32_t c) { v = V16{x, y, g_DrawDepth, c}; }
inline void Put(SPrimitiveVertex& v, float x, float y, uint32_t c) { v = SPrimitiveVertex{x, y, g_DrawDepth, c, 0, 0}; }

// Swaps so that a <= b, letting callers pass corners in any order.
template <typename T> void Order(T& a, T& b)
{
    if (a > b) std::swap(a, b);
}

// Right and bottom edges without a fractional part are moved by 0.01 so that
// the pixel on the edge is covered.
float NudgeWhole(float v) { return v == std::floor(v) ? v + 0.01f : v; }

} // namespace

// ---- colour ---------------------------------------------------------------------------------------

uint32_t GR_MakeColour(int r, int g, int b) { return (uint32_t)(b & 0xFF) << 16 | (uint32_t)(g & 0xFF) << 8 | (uint32_t)(r & 0xFF); }

// The alpha comes from g_DrawAlpha, so setting a colour keeps the current alpha.
void GR_SetColour(uint32_t colour) { g_DrawColour = Colour_ToARGB(colour, g_DrawAlpha); }

void GR_SetAlpha(float alpha)
{
    // Negative values and NaN become 0, because a comparison with NaN is false. For example, 0.5
    // becomes byte 127, since 127.5 is truncated.
    if (!(alpha >= 0.0f)) alpha = 0.0f; // NaN too
    if (alpha > 1.0f) alpha = 1.0f;
    g_DrawAlpha = (int32_t)(alpha * 255.0f);
    // Only the alpha byte of the stored device colour changes. The RGB stays as it is.
    g_DrawColour = Colour_SetAlphaByte(g_DrawColour, g_DrawAlpha);
}

uint32_t GR_GetColour()
{
    // g_DrawColour is held as device 0xAARRGGBB. Swapping the red and blue bytes gives back
    // 0xAABBGGRR, so 0x80112233 returns 0x80332211.
    const uint32_t c = g_DrawColour;
    return (c & 0xFF000000u) | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

float GR_GetAlpha() { return (float)g_DrawAlpha / 255.0f; }

void GR_Clear(uint32_t colour) { GR_D3D_Clear((int)colour, 1.0f, 0, 7); }

void GR_ClearAlpha(uint32_t colour, float alpha)
{
    // Colour_AlphaToByte(alpha) replaces the top byte. The low 24 bits of the colour are passed
    // unchanged.
    GR_D3D_Clear((int)((uint32_t)Colour_AlphaToByte(alpha) << 24 | (colour & 0xFFFFFF)), 1.0f, 0, 7);
}

// ---- points and lines -----------------------------------------------------------------------------

void GR_DrawPoint(float x, float y) { GR_DrawPointColour(x, y, GR_GetColour() & 0xFFFFFF); }

void GR_DrawPointColour(float x, float y, uint32_t colour)
{
    // The draw offset is added to the position. Nothing is drawn if the batch has no room.
    if (V16* v = Alloc16(D3DPT_POINTLIST, 1)) Put(v[0], x + g_DrawOffsetX, y + g_DrawOffsetY, Device(colour));
}

void GR_DrawLine(float x1, float y1, float x2, float y2)
{
    // Masking to 24 bits gives the script colour without alpha. Device() then puts g_DrawAlpha
    // back, as the other untinted shapes also do.
    const uint32_t c = GR_GetColour() & 0xFFFFFF;
    GR_DrawLineColour(x1, y1, x2, y2, c, c);
}

void GR_DrawLineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2)
{
    if (V16* v = Alloc16(D3DPT_LINELIST, 2)) {
        Put(v[0], x1 + g_DrawOffsetX, y1 + g_DrawOffsetY, Device(colour1));
        Put(v[1], x2 + g_DrawOffsetX, y2 + g_DrawOffsetY, Device(colour2));
    }
}

void GR_DrawLineWidth(float x1, float y1, float x2, float y2, float width)
{
    const uint32_t c = GR_GetColour() & 0xFFFFFF;
    GR_DrawLineWidthColour(x1, y1, x2, y2, width, c, c);
}

void GR_DrawLineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2)
{
    // A zero-length line has no direction, so it returns before the division by len.
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (len == 0.0f) return;
    const float ax = x1 + g_DrawOffsetX, ay = y1 + g_DrawOffsetY, bx = x2 + g_DrawOffsetX, by = y2 + g_DrawOffsetY;
    const float h = width * 0.5f;
    // (-px, py) is the direction rotated a quarter turn and scaled to half the width. For
    // (0,0)-(10,0) at width 4: len is 10, px is 0 and py is 2, giving corners (0,2), (10,2),
    // (10,-2), (0,-2).
    const float px = (by - ay) * h / len, py = (bx - ax) * h / len;
    V16* v = Alloc16(D3DPT_TRIANGLEFAN, 4);
    if (v == nullptr) return;
    // The corners at the first end take colour1 and those at the second end take colour2, so the
    // colour blends along the line.
    const uint32_t c1 = Device(colour1), c2 = Device(colour2);
    Put(v[0], ax - px, ay + py, c1);
    Put(v[1], bx - px, by + py, c2);
    Put(v[2], bx + px, by - py, c2);
    Put(v[3], ax + px, ay - py, c1);
}

// ---- triangles and rectangles ---------------------------------------------------------------------

void GR_DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    const uint32_t c = GR_GetColour() & 0xFFFFFF;
    GR_DrawTriangleColour(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void GR_DrawTriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                           uint32_t colour2, uint32_t colour3, bool outline)
{
    // The outline is a line strip of four vertices whose last vertex repeats the first, closing
    // the triangle.
    SPrimitiveVertex* v = Alloc24(outline ? D3DPT_LINESTRIP : D3DPT_TRIANGLELIST, outline ? 4 : 3);
    if (v == nullptr) return;
    Put(v[0], x1, y1, Device(colour1));
    Put(v[1], x2, y2, Device(colour2));
    Put(v[2], x3, y3, Device(colour3));
    if (outline) Put(v[3], x1, y1, Device(colour1));
}

void GR_DrawRectangle(float x1, float y1, float x2, float y2, bool outline)
{
    // Corners are sorted first, so any two opposite corners describe the same rectangle.
    Order(x1, x2);
    Order(y1, y2);
    const float X1 = x1 + g_DrawOffsetX, Y1 = y1 + g_DrawOffsetY, X2 = x2 + g_DrawOffsetX, Y2 = y2 + g_DrawOffsetY;
    const uint32_t c = g_DrawColour;
    if (!outline) {
        SPrimitiveVertex* v = Alloc24(D3DPT_TRIANGLELIST, 6);
        if (v == nullptr) return;
        Put(v[0], x1, y1, c);
        Put(v[1], X2, y1, c);
        Put(v[2], X2, Y2, c);
        Put(v[3], X2, Y2, c);
        Put(v[4], x1, Y2, c);
        Put(v[5], x1, y1, c);
        return;
    }
    // Five vertices close the loop back to the first corner.
    if (SPrimitiveVertex* v = Alloc24(D3DPT_LINESTRIP, 5)) {
        Put(v[0], X1, Y1, c);
        Put(v[1], X2, Y1, c);
        Put(v[2], X2, Y2, c);
        Put(v[3], X1, Y2, c);
        Put(v[4], X1, Y1, c);
    }
    // The four corners are also drawn as single points in the same colour.
    if (SPrimitiveVertex* v = Alloc24(D3DPT_POINTLIST, 4)) {
        Put(v[0], X1, Y1, c);
        Put(v[1], X2, Y1, c);
        Put(v[2], X2, Y2, c);
        Put(v[3], X1, Y2, c);
    }
}

void GR_DrawRectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, bool outline)
{
    // The offset is added before sorting, so X2 and Y2 are already device positions.
    float X2 = x2 + g_DrawOffsetX, Y2 = y2 + g_DrawOffsetY;
    Order(x1, X2);
    Order(y1, Y2);
    // Right and bottom edges land on whole values here. For example, 100.0 becomes 100.01, while
    // 100.5 is left as it is.
    X2 = NudgeWhole(X2);
    Y2 = NudgeWhole(Y2);
    // A fan of five vertices, whose last repeats the first, fills the rectangle. As a line strip,
    // the same five vertices draw the outline.
    SPrimitiveVertex* v = Alloc24(outline ? D3DPT_LINESTRIP : D3DPT_TRIANGLEFAN, 5);
    if (v == nullptr) return;
    // Corner colours go clockwise: colour1 top-left, colour2 top-right, colour3 bottom-right,
    // colour4 bottom-left.
    Put(v[0], x1, y1, Device(colour1));
    Put(v[1], X2, y1, Device(colour2));
    Put(v[2], X2, Y2, Device(colour3));
    Put(v[3], x1, Y2, Device(colour4));
    Put(v[4], x1, y1, Device(colour1));
}

// ---- ellipses and circles -------------------------------------------------------------------------

void GR_DrawEllipseGeneral(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    const float X1 = x1 + g_DrawOffsetX, X2 = x2 + g_DrawOffsetX, Y1 = y1 + g_DrawOffsetY, Y2 = y2 + g_DrawOffsetY;
    // The centre and radii come from the bounding box, and fabs makes the corner order irrelevant.
    const float cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2, rx = std::fabs(X1 - X2) / 2, ry = std::fabs(Y1 - Y2) / 2;
    const int n = g_CirclePrecision;
    const uint32_t ce = Device(edge);
    if (outline) {
        // The n + 1 table entries trace the whole edge, and entry n closes it.
        V16* v = Alloc16(D3DPT_LINESTRIP, n + 1);
        if (v == nullptr) return;
        for (int i = 0; i <= n; ++i) Put(v[i], cx + g_CircleCos[i] * rx, cy + g_CircleSin[i] * ry, ce);
        return;
    }
    // n triangles, each made of the centre and two neighbouring table points. The colour blends
    // from centre to edge. With n = 24 that is 72 vertices.
    V16* v = Alloc16(D3DPT_TRIANGLELIST, 3 * n);
    if (v == nullptr) return;
    const uint32_t cc = Device(centre);
    for (int i = 0; i < n; ++i, v += 3) {
        Put(v[0], cx, cy, cc);
        Put(v[1], cx + g_CircleCos[i] * rx, cy + g_CircleSin[i] * ry, ce);
        Put(v[2], cx + g_CircleCos[i + 1] * rx, cy + g_CircleSin[i + 1] * ry, ce);
    }
}

void GR_DrawEllipse(float x1, float y1, float x2, float y2, bool outline)
{
    const uint32_t c = GR_GetColour() & 0xFFFFFF;
    GR_DrawEllipseGeneral(x1, y1, x2, y2, c, c, outline);
}

void GR_DrawEllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    GR_DrawEllipseGeneral(x1, y1, x2, y2, centre, edge, outline);
}

// The circle is the ellipse in the square of side 2r around (x, y).
void GR_DrawCircle(float x, float y, float r, bool outline) { GR_DrawEllipse(x - r, y - r, x + r, y + r, outline); }

void GR_DrawCircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline)
{
    GR_DrawEllipseGeneral(x - r, y - r, x + r, y + r, centre, edge, outline);
}

void GR_SetCirclePrecision(int n)
{
    // n is clamped to 4..64 and rounded down to a multiple of 4, so rounded rectangles can give
    // n/4 segments to each corner. For example, 30 gives 28, 3 gives 4 and 100 gives 64.
    if (n < 4) n = 4;
    if (n > 64) n = 64;
    n &= ~3;
    g_CirclePrecision = n;
    // Entries 0..n are filled, and 64 + 1 entries fit CIRCLE_TABLE_SIZE. Entry i is at angle
    // 2πi/n, so with n = 24 entry 6 is π/2.
    for (int i = 0; i <= n; ++i) {
        const float a = (float)(2 * i) * 3.1415927f / (float)n;
        g_CircleCos[i] = std::cos(a);
        g_CircleSin[i] = std::sin(a);
    }
}

void GR_InitCircleTable() { GR_SetCirclePrecision(24); }

// ---- rounded rectangles ---------------------------------------------------------------------------

void GR_DrawRoundRectGeneral(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                             uint32_t edge, bool outline)
{
    const float X1 = x1 + g_DrawOffsetX, Y1 = y1 + g_DrawOffsetY, X2 = x2 + g_DrawOffsetX, Y2 = y2 + g_DrawOffsetY;
    const float w = std::fabs(X2 - X1), h = std::fabs(Y2 - Y1);
    // Each radius is clamped to the box. rx and ry are the full width and height of a corner's
    // quarter-ellipse, which is why they are halved below.
    if (rx > w) rx = w;
    if (ry > h) ry = h;
    // Each corner arc is centred hx, hy in from the middle, so its radius rx/2 reaches exactly the
    // box edge.
    const float cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2, hx = w / 2 - rx / 2, hy = h / 2 - ry / 2;
    const int n = g_CirclePrecision;
    // n + 6 vertices: the centre, four quadrants of n/4 + 1 points each (n + 4 in all), and one to
    // close. With n = 24 that gives 1 + 28 + 1 = 30.
    SPrimitiveVertex* v = Alloc24(outline ? D3DPT_LINESTRIP : D3DPT_TRIANGLEFAN, n + 6);
    if (v == nullptr) return;
    const uint32_t ce = Device(edge);
    Put(v[0], cx, cy, Device(centre));
    int k = 1;
    // Quadrant q covers angles qπ/2 to (q+1)π/2 around its own arc centre. With y pointing down,
    // quadrant 0 is the bottom-right corner. The repeated boundary angle of neighbouring quadrants
    // yields the straight edges between arcs.
    const float ax[4] = {cx + hx, cx - hx, cx - hx, cx + hx}, ay[4] = {cy + hy, cy + hy, cy - hy, cy - hy};
    for (int q = 0; q < 4; ++q)
        for (int i = q * n / 4; i <= (q + 1) * n / 4; ++i)
            Put(v[k++], ax[q] + g_CircleCos[i] * rx / 2, ay[q] + g_CircleSin[i] * ry / 2, ce);
    v[k] = v[1]; // k == n + 5
    // For an outline the strip must start on the edge, not at the centre, so the centre vertex is
    // overwritten with the first edge point.
    if (outline) v[0] = v[1];
}

void GR_DrawRoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline)
{
    Order(x1, x2);
    Order(y1, y2);
    const uint32_t c = GR_GetColour() & 0xFFFFFF;
    // The right and bottom edges are sorted and nudged before GR_DrawRoundRectGeneral adds the
    // draw offset.
    GR_DrawRoundRectGeneral(x1, y1, NudgeWhole(x2), NudgeWhole(y2), rx, ry, c, c, outline);
}

void GR_DrawRoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                            uint32_t edge, bool outline)
{
    Order(x1, x2);
    Order(y1, y2);
    GR_DrawRoundRectGeneral(x1, y1, NudgeWhole(x2), NudgeWhole(y2), rx, ry, centre, edge, outline);
}

// ---- arrows, buttons, health bars -----------------------------------------------------------------

void GR_DrawArrow(float x1, float y1, float x2, float y2, float size)
{
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // A zero-length arrow has no direction. The head is at most as long as the shaft.
    if (len == 0.0f) return;
    if (size > len) size = len;
    const uint32_t c = g_DrawColour;
    if (V16* v = Alloc16(D3DPT_LINELIST, 2)) {
        Put(v[0], x1 + g_DrawOffsetX, y1 + g_DrawOffsetY, c);
        Put(v[1], x2 + g_DrawOffsetX, y2 + g_DrawOffsetY, c);
    }
    // (dx, dy) is the shaft direction scaled to the head size. The head base lies that far back
    // from the tip, with half-width size/3. For (0,0)-(10,0) and size 3, the head is (7,1),
    // (10,0), (7,-1).
    const float dx = size * (x2 - x1) / len, dy = size * (y2 - y1) / len;
    if (SPrimitiveVertex* v = Alloc24(D3DPT_TRIANGLELIST, 3)) {
        Put(v[0], x2 - dx - dy / 3, y2 - dy + dx / 3, c);
        Put(v[1], x2, y2, c);
        Put(v[2], x2 - dx + dy / 3, y2 - dy - dx / 3, c);
    }
}

void GR_DrawButton(float x1, float y1, float x2, float y2, bool up)
{
    const uint32_t light = Device(0xFFFFFF), dark = Device(0x808080);
    // The top-left triangle takes the first colour and the bottom-right triangle the second. When
    // up, light is top-left and the button looks raised; when down, the shades swap.
    const uint32_t first = up ? light : dark, second = up ? dark : light;
    if (SPrimitiveVertex* v = Alloc24(D3DPT_TRIANGLELIST, 3)) {
        Put(v[0], x1, y1, first);
        Put(v[1], x2, y1, first);
        Put(v[2], x1, y2, first);
    }
    if (SPrimitiveVertex* v = Alloc24(D3DPT_TRIANGLELIST, 3)) {
        Put(v[0], x1, y2, second);
        Put(v[1], x2, y1, second);
        Put(v[2], x2, y2, second);
    }
    // The face is inset 2 pixels on each side. Sorting keeps it valid on buttons narrower than 4
    // pixels, where the inset edges cross: for 0..3, l = 2 and r = 1 swap to 1..2.
    float l = x1 + 2, r = x2 - 2, t = y1 + 2, b = y2 - 2;
    Order(l, r);
    Order(t, b);
    if (SPrimitiveVertex* v = Alloc24(D3DPT_TRIANGLELIST, 6)) {
        const uint32_t c = g_DrawColour;
        const float R = r + g_DrawOffsetX, B = b + g_DrawOffsetY;
        Put(v[0], l, t, c);
        Put(v[1], R, t, c);
        Put(v[2], R, B, c);
        Put(v[3], R, B, c);
        Put(v[4], l, B, c);
        Put(v[5], l, t, c);
    }
}

void GR_DrawHealthbar(float x1, float y1, float x2, float y2, float amount, uint32_t backColour, uint32_t colour0,
                      uint32_t colour1, uint32_t colour2, int direction, bool showBack, bool showBorder)
{
    if (showBack) {
        GR_DrawRectangleColour(x1, y1, x2, y2, backColour, backColour, backColour, backColour, false);
        if (showBorder) GR_DrawRectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    // amount is clamped to 0..100, with NaN becoming 0. At 0 only the back and border are drawn.
    if (!(amount >= 0.0f)) amount = 0.0f;
    if (amount > 100.0f) amount = 100.0f;
    if (amount == 0.0f) return;
    const float f = amount / 100.0f;
    // Direction 1 fills from the right, 2 from the top and 3 from the bottom (y down). Any other
    // value fills from the left. For a 200-pixel bar at 75 filling from the left, x2 becomes x1 +
    // 150.
    switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * f; break;
    case 2: y2 = y1 + (y2 - y1) * f; break;
    case 3: y1 = y2 - (y2 - y1) * f; break;
    default: x2 = x1 + (x2 - x1) * f; break;
    }
    // 0..50 blends colour0 to colour1 and 50..100 blends colour1 to colour2. At 75 the colour is
    // halfway from colour1 to colour2.
    const uint32_t c = amount <= 50.0f ? Colour_Lerp(colour0, colour1, amount / 50.0f)
                                       : Colour_Lerp(colour1, colour2, (amount - 50.0f) / 50.0f);
    GR_DrawRectangleColour(x1, y1, x2, y2, c, c, c, c, false);
    if (showBorder) GR_DrawRectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

// ---- the user primitive ---------------------------------------------------------------------------

void GR_PrimitiveBegin(int kind, int texture)
{
    // Every begin clears the collected vertices and texture, whether or not the texture is valid.
    g_PrimitiveCount = 0;
    g_PrimitiveKind = kind;
    g_PrimitivePageEntry = nullptr;
    g_PrimitiveTexture = -1;
    if (Texture_Exists(texture)) {
        g_PrimitiveTexture = texture;
    } else if (texture != -1) {
        STexturePageEntry* entry = Texture_EntryFromHandle(texture);
        // Page-entry handles are above 16384. On the error the primitive goes on untextured,
        // because the texture was already reset to -1.
        if (texture <= 16384 || entry == nullptr) {
            // A number that is neither a texture nor a handle of a page entry.
            VM_RuntimeError("Illegal texture supplied.");
            return;
        }
        s_PrimitiveEntry = *entry;
        g_PrimitivePageEntry = &s_PrimitiveEntry;
        g_PrimitiveTexture = entry->texture;
        SDeviceTexture* device = Texture_GetDeviceTexture(entry->texture);
        // A page without a device texture counts as 1 x 1, so AddVertex never divides by zero.
        g_PrimitivePageWidth = device ? (float)TexturesM_Width(device) : 1.0f;
        g_PrimitivePageHeight = device ? (float)TexturesM_Height(device) : 1.0f;
    }
}

namespace {

void AddVertex(float x, float y, uint32_t colour, float u, float v)
{
    // u, v in 0..1 over the entry's crop area become page coordinates. For x = 64, cropWidth 32,
    // page width 256 and u = 0.5, the result is (16 + 64) / 256 = 0.3125.
    if (g_PrimitiveCount >= PRIMITIVE_MAX_VERTICES) return;
    if (const STexturePageEntry* e = g_PrimitivePageEntry) {
        u = (e->cropWidth * u + e->x) / g_PrimitivePageWidth;
        v = (e->cropHeight * v + e->y) / g_PrimitivePageHeight;
    }
    g_PrimitiveVertices[g_PrimitiveCount++] = SPrimitiveVertex{x, y, g_DrawDepth, colour, u, v};
}

} // namespace

// Untextured vertices take the draw colour. Their u, v stay 0 and are not mapped to the page
// entry.
void GR_Vertex(float x, float y)
{
    if (g_PrimitiveCount < PRIMITIVE_MAX_VERTICES)
        g_PrimitiveVertices[g_PrimitiveCount++] = SPrimitiveVertex{x, y, g_DrawDepth, g_DrawColour, 0, 0};
}

void GR_VertexColour(float x, float y, uint32_t colour, float alpha)
{
    if (g_PrimitiveCount < PRIMITIVE_MAX_VERTICES)
        g_PrimitiveVertices[g_PrimitiveCount++] =
            SPrimitiveVertex{x, y, g_DrawDepth, Colour_ToARGB(colour, Colour_AlphaToByte(alpha)), 0, 0};
}

// Goes through AddVertex so that u, v are mapped to a page entry when one is set.
void GR_VertexTexture(float x, float y, float u, float v) { AddVertex(x, y, g_DrawColour, u, v); }

void GR_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha)
{
    AddVertex(x, y, Colour_ToARGB(colour, Colour_AlphaToByte(alpha)), u, v);
}

void GR_PrimitiveEnd()
{
    // Counts the complete primitives for the kind. For example, 5 vertices make 2 lines in a line
    // list, 4 in a strip and 3 triangles in a fan. Fewer than one, or an unknown kind, draws
    // nothing.
    const int n = g_PrimitiveCount;
    int primitives;
    switch (g_PrimitiveKind) {
    case D3DPT_POINTLIST: primitives = n; break;
    case D3DPT_LINELIST: primitives = n / 2; break;
    case D3DPT_LINESTRIP: primitives = n - 1; break;
    case D3DPT_TRIANGLELIST: primitives = n / 3; break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: primitives = n - 2; break;
    default: primitives = 0; break;
    }
    if (primitives < 1) return;
    // A texture that no longer exists gives a null device texture, so the primitive is drawn
    // untextured.
    SDeviceTexture* device = Texture_Exists(g_PrimitiveTexture) ? Texture_GetDeviceTexture(g_PrimitiveTexture) : nullptr;
    void* v = GR_D3D_AllocVerts(g_PrimitiveKind, device, VERTEX_XYZ_COLOUR_UV, n);
    // All collected vertices go to the batch as they are. The count is not cleared here, only by
    // the next GR_PrimitiveBegin.
    if (v != nullptr) std::memcpy(v, g_PrimitiveVertices, (size_t)n * sizeof(SPrimitiveVertex));
}
