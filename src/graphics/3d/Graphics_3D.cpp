/*
 * Builds 3D primitives one vertex at a time into a fixed shared array. Each vertex's texture
 * coordinates are mapped into a texture page entry's region when there is one. The collected
 * vertices go either to the model being recorded or into the vertex batch. GR_3D_PrimitiveBegin
 * resets all builder state, the vertex calls append, and GR_3D_PrimitiveEnd draws. A builder that
 * reaches its per-kind limit is drawn early and refilled with the vertices its strip or fan needs
 * to continue. The shape functions are built on the normal-and-texture vertex call, each inside a
 * ShapeScope that flushes the batch and turns texture repeat on for the shape.
 */
#include "graphics/3d/Graphics_3D.h"

#include <cmath>
#include <cstring>

#include "graphics/state/Graphics_DrawColour.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/3d/Graphics_Recording.h"

// Add flushes before it stores a vertex once the count reaches g_Prim3DLimit, so the count never
// goes past the limit chosen at Begin.
S3DVertex g_Prim3DVertices[PRIM3D_CAPACITY];
int32_t g_Prim3DCount = 0;
int32_t g_Prim3DKind = 0;
int32_t g_Prim3DTexture = -1;
STexturePageEntry* g_Prim3DPageEntry = nullptr;
float g_Prim3DPageWidth = 1.0f, g_Prim3DPageHeight = 1.0f;
int32_t g_Prim3DLimit = 0;
// Indexed by primitive kind; index 0 gives an invalid kind a limit of 0. With the usual D3D
// numbering, index 4 is the triangle list, and 999 is a multiple of 3, so an early flush never
// splits a triangle; 1000 is even, so a line list never splits a line.
const int32_t g_Prim3DMaxVertices[7] = {0, 1000, 1000, 1000, 999, 1000, 1000};

namespace {

// The page entry a primitive was begun with, copied: the sprite or font that
// owns the entry may be freed between the primitive's vertices.
STexturePageEntry s_Prim3DEntry;

constexpr float kPi = 3.14159265358979323846f;

// Kinds run from the point list to the triangle fan; any other value makes Begin set a limit of 0
// and makes Add ignore every vertex.
bool KindValid(int kind) { return kind >= D3DPT_POINTLIST && kind <= D3DPT_TRIANGLEFAN; }

// Draws what the builder holds: to the recorder while a model is being
// recorded, else into the vertex batch.
void DrawCollected()
{
    const int n = g_Prim3DCount;
    if (!KindValid(g_Prim3DKind) || n <= 0) return;
    // A recording takes the vertices in place of the batch; nothing is drawn now.
    if (g_CurrentRecording != nullptr) {
        g_CurrentRecording->Record(g_Prim3DKind, n, g_Prim3DVertices);
        return;
    }
    SDeviceTexture* device = g_Prim3DTexture >= 0 ? Texture_GetDeviceTexture(g_Prim3DTexture) : nullptr;
    void* v = GR_D3D_AllocVerts(g_Prim3DKind, device, VERTEX_XYZ_NORMAL_COLOUR_UV, n);
    // When the batch gives no room, these vertices are not drawn; the count is left as it is in
    // either case.
    if (v != nullptr) std::memcpy(v, g_Prim3DVertices, (size_t)n * sizeof(S3DVertex));
}

// A full builder draws what it has and starts again with the vertices the
// primitive needs to go on: a line strip its last vertex, a fan its centre
// and last vertex, a triangle strip its last two (the first of them twice
// after an odd count, so the following triangles keep their winding).
void FlushWithContinuation()
{
    const int n = g_Prim3DCount;
    S3DVertex keep[3];
    int kept = 0;
    switch (g_Prim3DKind) {
    case D3DPT_LINESTRIP:
        if (n >= 1) keep[kept++] = g_Prim3DVertices[n - 1];
        break;
    case D3DPT_TRIANGLESTRIP:
        // Strip example: n=4 keeps v2,v3, and the next vertex forms original triangle 2 at new
        // position 0 (both even). n=5 keeps v3,v3,v4: the degenerate (v3,v3,v4) fills position 0,
        // so (v3,v4,v5) falls at position 1, odd as it was at original position 3.
        if (n >= 2) {
            keep[kept++] = g_Prim3DVertices[n - 2];
            if (n % 2 != 0) keep[kept++] = g_Prim3DVertices[n - 2];
            keep[kept++] = g_Prim3DVertices[n - 1];
        }
        break;
    case D3DPT_TRIANGLEFAN:
        if (n >= 2) {
            keep[kept++] = g_Prim3DVertices[0];
            keep[kept++] = g_Prim3DVertices[n - 1];
        }
        break;
    default: break;
    }
    // The kept vertices were copied out first because the draw reads the array that the copy below
    // overwrites.
    DrawCollected();
    std::memcpy(g_Prim3DVertices, keep, sizeof(S3DVertex) * (size_t)kept);
    g_Prim3DCount = kept;
}

float MapU(float u)
{
    const STexturePageEntry* e = g_Prim3DPageEntry;
    if (e == nullptr) return u;
    // Maps a u given across the entry onto the whole page. For example, x=64, cropWidth=32 and a
    // page 256 wide take u=0.5 to (16+64)/256 = 0.3125.
    return (float)((double)e->cropWidth * (double)u + (double)e->x) / g_Prim3DPageWidth;
}

float MapV(float v)
{
    const STexturePageEntry* e = g_Prim3DPageEntry;
    if (e == nullptr) return v;
    // Same as MapU on the vertical axis, using the entry's y, cropHeight and the page height.
    return (float)((double)e->cropHeight * (double)v + (double)e->y) / g_Prim3DPageHeight;
}

void Add(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v)
{
    if (!KindValid(g_Prim3DKind)) return;
    // Flushing before the store keeps the new vertex in the refilled builder, after the
    // continuation vertices.
    if (g_Prim3DCount >= g_Prim3DLimit) FlushWithContinuation();
    g_Prim3DVertices[g_Prim3DCount++] = S3DVertex{x, y, z, nx, ny, nz, colour, u, v};
}

void AddMapped(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v)
{
    Add(x, y, z, nx, ny, nz, colour, MapU(u), MapV(v));
}

} // namespace

uint32_t GR_3D_ExplicitColour(int32_t colour, float alpha)
{
    float a = alpha;
    // The negated test catches NaN as well as negatives, because every comparison with NaN is
    // false.
    if (!(a >= 0.0f)) a = 0.0f; // NaN too
    if (a > 1.0f) a = 1.0f;
    const uint32_t A = (uint32_t)(a * 255.0f);
    const uint32_t c = (uint32_t)colour | 1u;
    // Moves the colour's low byte to bits 16-23 and its high byte to bits 0-7, with alpha on top.
    // For example, colour 0x0000FF at alpha 0.5 gives A = (uint32_t)127.5 = 127 and a result of
    // 0x7FFF0000.
    return (A << 24) | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Returns the current draw colour with its lowest bit cleared.
uint32_t GR_3D_DrawColour() { return g_DrawColour & ~1u; }

void GR_3D_PrimitiveBegin(int kind, int64_t texture)
{
    g_Prim3DCount = 0;
    g_Prim3DKind = kind;
    // An invalid kind gets a limit of 0, so every later vertex is dropped and End draws nothing.
    g_Prim3DLimit = KindValid(kind) ? g_Prim3DMaxVertices[kind] : 0;
    g_Prim3DTexture = -1;
    g_Prim3DPageEntry = nullptr;
    // A value that names an existing texture is taken as a texture index first, even if it could
    // also be a handle.
    if (texture >= 0 && texture <= INT32_MAX && Texture_Exists((int)texture)) {
        g_Prim3DTexture = (int32_t)texture;
        return;
    }
    // -1 means no texture; so does any handle that fails to resolve to an entry and a device
    // texture below.
    if (texture == -1) return;
    STexturePageEntry* entry = Texture_EntryFromHandle(texture);
    if (entry == nullptr || !Texture_Exists(entry->texture)) return;
    SDeviceTexture* device = Texture_GetDeviceTexture(entry->texture);
    if (device == nullptr) return;
    g_Prim3DTexture = entry->texture;
    s_Prim3DEntry = *entry;
    g_Prim3DPageEntry = &s_Prim3DEntry;
    // The page size is the divisor MapU and MapV use; it is read only while a page entry is set.
    g_Prim3DPageWidth = (float)TexturesM_Width(device);
    g_Prim3DPageHeight = (float)TexturesM_Height(device);
}

// Leaves the count alone; the next Begin is what clears it.
void GR_3D_PrimitiveEnd() { DrawCollected(); }

void GR_3D_Vertex(float x, float y, float z) { Add(x, y, z, 0, 0, 0, GR_3D_DrawColour(), 0, 0); }

void GR_3D_VertexColour(float x, float y, float z, int32_t colour, float alpha)
{
    Add(x, y, z, 0, 0, 0, GR_3D_ExplicitColour(colour, alpha), 0, 0);
}

void GR_3D_VertexTexture(float x, float y, float z, float u, float v)
{
    AddMapped(x, y, z, 0, 0, 0, GR_3D_DrawColour(), u, v);
}

void GR_3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha)
{
    AddMapped(x, y, z, 0, 0, 0, GR_3D_ExplicitColour(colour, alpha), u, v);
}

void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz)
{
    Add(x, y, z, nx, ny, nz, GR_3D_DrawColour(), 0, 0);
}

void GR_3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha)
{
    Add(x, y, z, nx, ny, nz, GR_3D_ExplicitColour(colour, alpha), 0, 0);
}

void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    AddMapped(x, y, z, nx, ny, nz, GR_3D_DrawColour(), u, v);
}

void GR_3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                     int32_t colour, float alpha)
{
    AddMapped(x, y, z, nx, ny, nz, GR_3D_ExplicitColour(colour, alpha), u, v);
}

// ---- shapes ----------------------------------------------------------------------------------------

namespace {

// Brackets every shape: the batch drawn before and after, texture repeat on
// while the shape is made.
class ShapeScope {
public:
    // Flushing before repeat is switched keeps already batched draws at their own repeat setting.
    ShapeScope()
    {
        GraphicsFlush();
        m_Repeat = GR_GetTextureRepeat();
        GR_SetTextureRepeat(true);
    }
    ~ShapeScope()
    {
        // Runs after the shape's last End, so the shape is drawn while repeat is still on and
        // before the old setting returns.
        GraphicsFlush();
        GR_SetTextureRepeat(m_Repeat);
    }

private:
    bool m_Repeat;
};

// The upper bound of 128 fits the 129 ring entries, because MakeRing fills entries 0 to steps.
int ClampSteps(int steps) { return steps < 3 ? 3 : steps > 128 ? 128 : steps; }

struct Ring {
    float c[129], s[129];
};

void MakeRing(Ring& r, int steps)
{
    for (int i = 0; i <= steps; ++i) {
        // Entry `steps` is the full turn, equal in value to entry 0, so the last column closes the
        // ring.
        const float a = (float)(2.0 * (double)kPi * i / steps);
        r.c[i] = (float)std::cos((double)a);
        r.s[i] = (float)std::sin((double)a);
    }
}

void V(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    GR_3D_VertexNormalTexture(x, y, z, nx, ny, nz, u, v);
}

// The closed bottom of a cylinder or cone: a fan at z1 facing down, the rim
// walked backwards.
void BottomCap(const Ring& r, int steps, float cx, float cy, float rx, float ry, float z1, int64_t texture)
{
    GR_3D_PrimitiveBegin(D3DPT_TRIANGLEFAN, texture);
    V(cx, cy, z1, 0, 0, -1, 0, 0);
    // Walking the rim backwards reverses the winding, so the cap faces down; all of its texture
    // coordinates are 0.
    for (int i = steps; i >= 0; --i) V(cx + rx * r.c[i], cy + ry * r.s[i], z1, 0, 0, -1, 0, 0);
    GR_3D_PrimitiveEnd();
}

} // namespace

void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float g, float h)
{
    ShapeScope scope;
    struct Corner {
        float x, y, z, u, v;
    };
    struct Face {
        float nx, ny, nz;
        Corner c[6];
    };
    // Each face is two triangles written out as six corners with the shared ones repeated, giving
    // 36 vertices, well under the triangle-list limit. g and h are the texture's extent across
    // each face.
    const Face faces[6] = {
        {0, 0, -1, {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, h}, {x2, y2, z1, g, h}, {x2, y2, z1, g, h}, {x2, y1, z1, g, 0},
                    {x1, y1, z1, 0, 0}}},
        {0, 0, 1, {{x1, y1, z2, 0, 0}, {x2, y1, z2, g, 0}, {x2, y2, z2, g, h}, {x2, y2, z2, g, h}, {x1, y2, z2, 0, h},
                   {x1, y1, z2, 0, 0}}},
        {0, 1, 0, {{x1, y2, z1, 0, 0}, {x1, y2, z2, 0, h}, {x2, y2, z2, g, h}, {x2, y2, z2, g, h}, {x2, y2, z1, g, 0},
                   {x1, y2, z1, 0, 0}}},
        {1, 0, 0, {{x2, y2, z1, 0, 0}, {x2, y2, z2, 0, h}, {x2, y1, z2, g, h}, {x2, y1, z2, g, h}, {x2, y1, z1, g, 0},
                   {x2, y2, z1, 0, 0}}},
        {0, -1, 0, {{x2, y1, z1, 0, 0}, {x2, y1, z2, 0, h}, {x1, y1, z2, g, h}, {x1, y1, z2, g, h}, {x1, y1, z1, g, 0},
                    {x2, y1, z1, 0, 0}}},
        {-1, 0, 0, {{x1, y1, z1, 0, 0}, {x1, y1, z2, 0, h}, {x1, y2, z2, g, h}, {x1, y2, z2, g, h}, {x1, y2, z1, g, 0},
                    {x1, y1, z1, 0, 0}}},
    };
    GR_3D_PrimitiveBegin(D3DPT_TRIANGLELIST, texture);
    for (const Face& f : faces)
        for (const Corner& c : f.c) V(c.x, c.y, c.z, f.nx, f.ny, f.nz, c.u, c.v);
    GR_3D_PrimitiveEnd();
}

void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float g, float h,
                        bool closed, int steps)
{
    ShapeScope scope;
    steps = ClampSteps(steps);
    Ring r;
    MakeRing(r, steps);
    // The centre and radii come from the bounding box; x2 < x1 gives a negative rx, which walks
    // the ring the other way.
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    if (closed) {
        GR_3D_PrimitiveBegin(D3DPT_TRIANGLEFAN, texture);
        V(cx, cy, z2, 0, 0, 1, 0, h);
        for (int i = 0; i <= steps; ++i) V(cx + rx * r.c[i], cy + ry * r.s[i], z2, 0, 0, 1, 0, h);
        GR_3D_PrimitiveEnd();
    }
    GR_3D_PrimitiveBegin(D3DPT_TRIANGLESTRIP, texture);
    // Columns alternate top (z2, v=h) and bottom (z1, v=0). There are steps+1 columns, so the seam
    // closes, with u running from 0 to g: at most 258 vertices.
    for (int i = 0; i <= steps; ++i) {
        const float u = (float)i * g / (float)steps;
        const float px = cx + rx * r.c[i], py = cy + ry * r.s[i];
        V(px, py, z2, r.c[i], r.s[i], 0, u, h);
        V(px, py, z1, r.c[i], r.s[i], 0, u, 0);
    }
    GR_3D_PrimitiveEnd();
    if (closed) BottomCap(r, steps, cx, cy, rx, ry, z1, texture);
}

void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float g, float h,
                    bool closed, int steps)
{
    ShapeScope scope;
    steps = ClampSteps(steps);
    Ring r;
    MakeRing(r, steps);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    GR_3D_PrimitiveBegin(D3DPT_TRIANGLESTRIP, texture);
    for (int i = 0; i <= steps; ++i) {
        const float u = (float)i * g / (float)steps;
        // The apex is repeated in every column with that column's u, so the texture spreads around
        // the cone. The side normals are horizontal and ignore the slope.
        V(cx, cy, z2, 0, 0, 1, u, h);
        V(cx + rx * r.c[i], cy + ry * r.s[i], z1, r.c[i], r.s[i], 0, u, 0);
    }
    GR_3D_PrimitiveEnd();
    if (closed) BottomCap(r, steps, cx, cy, rx, ry, z1, texture);
}

void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float g,
                         float h, int steps)
{
    ShapeScope scope;
    steps = ClampSteps(steps);
    Ring r;
    MakeRing(r, steps);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, cz = (z1 + z2) / 2;
    const float rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, rz = (z2 - z1) / 2;
    // The latitude bands number half of steps, rounded up; steps=24 gives 12 bands, each a strip
    // from angle b0 to b1 measured from the +z pole. The normals are unit-sphere directions, not
    // scaled by the radii.
    const int rings = (steps + 1) / 2;
    for (int k = 0; k < rings; ++k) {
        const float b0 = (float)((double)kPi * k / rings), b1 = (float)((double)kPi * (k + 1) / rings);
        const float sb0 = (float)std::sin((double)b0), cb0 = (float)std::cos((double)b0);
        const float sb1 = (float)std::sin((double)b1), cb1 = (float)std::cos((double)b1);
        const float v0 = (float)k * h / (float)rings, v1 = (float)(k + 1) * h / (float)rings;
        GR_3D_PrimitiveBegin(D3DPT_TRIANGLESTRIP, texture);
        for (int i = 0; i <= steps; ++i) {
            const float u = (float)i * g / (float)steps;
            const float n0x = r.c[i] * sb0, n0y = r.s[i] * sb0;
            const float n1x = r.c[i] * sb1, n1y = r.s[i] * sb1;
            V(cx + rx * n0x, cy + ry * n0y, cz + rz * cb0, n0x, n0y, cb0, u, v0);
            V(cx + rx * n1x, cy + ry * n1y, cz + rz * cb1, n1x, n1y, cb1, u, v1);
        }
        GR_3D_PrimitiveEnd();
    }
}

void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float g, float h)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float L = std::sqrt(dx * dx + dy * dy);
    // A zero-length base returns before ShapeScope, so nothing is flushed and repeat is left
    // unchanged.
    if (L == 0.0f) return;
    ShapeScope scope;
    // The normal is perpendicular to the base in the xy plane; a base along +x (dx=1, dy=0) gives
    // (0,-1,0).
    const float nx = dy / L, ny = -dx / L;
    // A fan of four vertices draws the quad as two triangles.
    GR_3D_PrimitiveBegin(D3DPT_TRIANGLEFAN, texture);
    V(x1, y1, z1, nx, ny, 0, 0, 0);
    V(x2, y2, z1, nx, ny, 0, g, 0);
    V(x2, y2, z2, nx, ny, 0, g, h);
    V(x1, y1, z2, nx, ny, 0, 0, h);
    GR_3D_PrimitiveEnd();
}

void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float g, float h)
{
    const float dx = x2 - x1, dz = z2 - z1;
    const float L = std::sqrt(dx * dx + dz * dz);
    if (L == 0.0f) return;
    ShapeScope scope;
    // The floor slopes in x and z and spans y1 to y2; dx=1, dz=0 gives the normal (0,0,1).
    const float nx = -dz / L, nz = dx / L;
    GR_3D_PrimitiveBegin(D3DPT_TRIANGLEFAN, texture);
    V(x1, y1, z1, nx, 0, nz, 0, 0);
    V(x1, y2, z1, nx, 0, nz, 0, h);
    V(x2, y2, z2, nx, 0, nz, g, h);
    V(x2, y1, z2, nx, 0, nz, g, 0);
    GR_3D_PrimitiveEnd();
}
