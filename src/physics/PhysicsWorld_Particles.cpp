// The physics world's particle members: single particles, region deletes,
// flags, groups built from a shape, group slots, particle data copied into
// byte buffers, and drawing the particles with a sprite frame. Positions,
// velocities and sizes come in as room pixels and are multiplied by the
// world's scale; angles come in as degrees.
#include <algorithm>
#include <cmath>

#include "assets/Sprite_Class.h"
#include "assets/Sprite_Main.h"
#include "base/Buffer.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "physics/PhysicsFixture_Class.h"
#include "physics/PhysicsWorld_Class.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kMaxPolygonPoints = 8;

SPhysParticleColour ColourOf(uint32_t colour, float alpha)
{
    // The colour's low byte becomes red, the next green and the third blue; alpha, given as 0 to
    // 1, is scaled to 0 to 255 and kept in the fourth byte.
    const int32_t a = Real_ToInt32(alpha * 255.0f);
    return SPhysParticleColour{(uint8_t)(colour & 0xFF), (uint8_t)(colour >> 8 & 0xFF), (uint8_t)(colour >> 16 & 0xFF),
                               (uint8_t)(a & 0xFF)};
}

uint32_t DeviceColour(const SPhysParticleColour& c)
{
    // Repacks a particle colour with alpha in the top byte, then red, green, blue: r 0x11, g 0x22,
    // b 0x33, a 0xFF gives 0xFF112233. Buffer writes and the plain drawing form both use this
    // packing.
    return (uint32_t)c.a << 24 | (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
}

void WriteValue(IBuffer* buffer, int type, double value)
{
    // Every field, integer ones included, goes into the buffer as a real value under the given
    // buffer type code.
    SValue v = SValue_Real(value);
    buffer->Write(type, &v);
}

// The vertex layout asked for with VERTEX_XYZ_COLOUR_UV: the batch memory is cast to this struct,
// so the field order and sizes have to match that format.
struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

} // namespace

void CPhysicsWorld::DestroyParticles()
{
    // After this the slot count is zero, so ParticleGroupAt returns null for every slot;
    // m_GroupDef is left as it was.
    m_Particles.Clear();
    delete m_pGroupShape;
    m_pGroupShape = nullptr;
    MemoryManager_Free(m_pParticleGroups);
    m_pParticleGroups = nullptr;
    m_ParticleGroupSlotCount = 0;
}

// ---- single particles -----------------------------------------------------------------------

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour, float alpha,
                                      int32_t category)
{
    SPhysParticleDef def;
    def.flags = flags;
    def.position.Set(x * m_Scale, y * m_Scale);
    def.velocity.Set(vx * m_Scale, vy * m_Scale);
    def.colour = ColourOf(colour, alpha);
    // The category rides along as the particle's user data; drawing, SetParticleCategoryFlags and
    // buffer field 16 read it back.
    def.userData = category;
    return m_Particles.CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int32_t index) { m_Particles.DestroyParticle(index); }

void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius)
{
    b2CircleShape circle;
    circle.m_radius = radius * m_Scale;
    b2Transform xf;
    // The circle is centred on the scaled point with no rotation.
    xf.Set(b2Vec2(x * m_Scale, y * m_Scale), 0);
    m_Particles.DestroyParticlesInShape(circle, xf);
}

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight)
{
    b2PolygonShape box;
    // An axis-aligned box around the point, its half-extents scaled to metres.
    box.SetAsBox(halfWidth * m_Scale, halfHeight * m_Scale);
    b2Transform xf;
    xf.Set(b2Vec2(x * m_Scale, y * m_Scale), 0);
    m_Particles.DestroyParticlesInShape(box, xf);
}

void CPhysicsWorld::DeleteParticlesInPolygon(const float* xy, int32_t points)
{
    // Only the first eight x, y pairs are read, so xy must hold at least 2 * points floats; a
    // count of zero or less deletes nothing.
    points = std::min(points, kMaxPolygonPoints);
    if (points <= 0) return;
    b2Vec2 v[kMaxPolygonPoints];
    for (int32_t i = 0; i < points; ++i) v[i].Set(xy[2 * i] * m_Scale, xy[2 * i + 1] * m_Scale);
    // Box2D stops the process on a polygon it cannot build; such a region
    // deletes nothing.
    if (!Physics_PolygonPointsUsable(v, points)) return;
    b2PolygonShape polygon;
    polygon.Set(v, points);
    b2Transform xf;
    // The vertices are already in world metres, so no further transform is applied.
    xf.SetIdentity();
    m_Particles.DestroyParticlesInShape(polygon, xf);
}

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags)
{
    // An index outside the particles is ignored.
    if (index >= 0 && index < m_Particles.Count()) m_Particles.m_Flags[(size_t)index] = flags;
}

void CPhysicsWorld::SetParticleCategoryFlags(int32_t category, uint32_t flags)
{
    // Category 0 matches every particle; any other value matches only particles created with that
    // category.
    for (int32_t i = 0; i < m_Particles.Count(); ++i)
        if (category == 0 || m_Particles.m_UserData[(size_t)i] == category) m_Particles.m_Flags[(size_t)i] = flags;
}

// ---- groups ---------------------------------------------------------------------------------

void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx,
                                       float vy, float angularVelocity, uint32_t colour, float alpha, float strength,
                                       int32_t category)
{
    // Only stores the definition; a shape has to be set before EndParticleGroup uses it.
    m_GroupDef.flags = flags;
    m_GroupDef.groupFlags = groupFlags;
    m_GroupDef.position.Set(x * m_Scale, y * m_Scale);
    // The angle is negated and turned into radians: 90 degrees gives -pi/2. The angular velocity
    // below is converted but not negated.
    m_GroupDef.angle = -angle * kPi / 180.0f;
    m_GroupDef.linearVelocity.Set(vx * m_Scale, vy * m_Scale);
    m_GroupDef.angularVelocity = angularVelocity * kPi / 180.0f;
    m_GroupDef.colour = ColourOf(colour, alpha);
    m_GroupDef.strength = strength;
    // Because the layer may destroy a group once it is empty, ParticleGroupAt checks that a slot's
    // group is still live.
    m_GroupDef.destroyAutomatically = true;
    m_GroupDef.userData = category;
}

void CPhysicsWorld::SetParticleGroupCircle(float radius)
{
    auto* circle = new b2CircleShape();
    // A negative radius is made positive.
    circle->m_radius = std::fabs(radius * m_Scale);
    delete m_pGroupShape;
    m_pGroupShape = circle;
}

void CPhysicsWorld::SetParticleGroupBox(float halfWidth, float halfHeight)
{
    // A zero half-extent in pixels is replaced by 1 before scaling; negative values pass through.
    if (halfWidth == 0) halfWidth = 1;
    if (halfHeight == 0) halfHeight = 1;
    auto* box = new b2PolygonShape();
    box->SetAsBox(halfWidth * m_Scale, halfHeight * m_Scale);
    delete m_pGroupShape;
    m_pGroupShape = box;
}

void CPhysicsWorld::SetParticleGroupPolygon()
{
    auto* polygon = new b2PolygonShape();
    // The polygon starts with no points; AddParticleGroupPoint fills it and EndParticleGroup
    // builds it.
    polygon->m_count = 0;
    delete m_pGroupShape;
    m_pGroupShape = polygon;
}

void CPhysicsWorld::AddParticleGroupPoint(float x, float y)
{
    // Points are ignored unless the current shape is a polygon, and points beyond
    // b2_maxPolygonVertices are dropped.
    if (!m_pGroupShape || m_pGroupShape->GetType() != b2Shape::e_polygon) return;
    auto* polygon = static_cast<b2PolygonShape*>(m_pGroupShape);
    if (polygon->m_count >= b2_maxPolygonVertices) return;
    // The raw scaled point is stored; the polygon's normals and centroid are only computed when
    // EndParticleGroup calls Set.
    polygon->m_vertices[polygon->m_count++].Set(x * m_Scale, y * m_Scale);
}

int32_t CPhysicsWorld::NextParticleGroupSlot()
{
    // The first free slot is reused before the array grows.
    for (int32_t i = 0; i < m_ParticleGroupSlotCount; ++i)
        if (!m_pParticleGroups[i]) return i;
    const int32_t old = m_ParticleGroupSlotCount;
    // Growth runs 0 to 1, 1 to 3, 3 to 6, 6 to 10; the first new slot, old, is returned.
    const int32_t grown = (3 * old + 3) / 2;
    m_pParticleGroups = static_cast<SPhysParticleGroup**>(
        MemoryManager_Realloc(m_pParticleGroups, sizeof(SPhysParticleGroup*) * (size_t)grown));
    for (int32_t i = old; i < grown; ++i) m_pParticleGroups[i] = nullptr;
    m_ParticleGroupSlotCount = grown;
    return old;
}

int32_t CPhysicsWorld::EndParticleGroup()
{
    // The shape is not cleared after a group is made, so a later EndParticleGroup without a new
    // shape builds from the same one.
    if (!m_pGroupShape) return -1;
    if (m_pGroupShape->GetType() == b2Shape::e_polygon) {
        auto* polygon = static_cast<b2PolygonShape*>(m_pGroupShape);
        // Box2D stops the process on points it cannot make a polygon of
        // (fewer than three, all in a line, ...): no group then.
        if (!Physics_PolygonPointsUsable(polygon->m_vertices, polygon->m_count)) return -1;
        // Set fills m_vertices from its input, so the raw points are copied out first instead of
        // being passed from the array it overwrites.
        b2Vec2 points[b2_maxPolygonVertices];
        const int32_t count = polygon->m_count;
        std::copy(polygon->m_vertices, polygon->m_vertices + count, points);
        polygon->Set(points, count);
    }
    m_GroupDef.shape = m_pGroupShape;
    SPhysParticleGroup* group = m_Particles.CreateGroup(m_GroupDef);
    // A failed creation returns -1 without taking a slot.
    if (!group) return -1;
    const int32_t slot = NextParticleGroupSlot();
    m_pParticleGroups[slot] = group;
    return slot;
}

SPhysParticleGroup* CPhysicsWorld::ParticleGroupAt(int32_t slot)
{
    if (slot < 0 || slot >= m_ParticleGroupSlotCount) return nullptr;
    SPhysParticleGroup* g = m_pParticleGroups[slot];
    // A slot whose stored group the layer has already destroyed reads as null.
    return m_Particles.OwnsLiveGroup(g) ? g : nullptr;
}

void CPhysicsWorld::JoinParticleGroups(int32_t a, int32_t b)
{
    SPhysParticleGroup* ga = ParticleGroupAt(a);
    SPhysParticleGroup* gb = ParticleGroupAt(b);
    // Joining a group with itself leaves it as it is.
    if (!ga || !gb || ga == gb) return;
    // The merged particles stay under slot a; b's group record is released and its slot freed.
    m_Particles.JoinGroups(ga, gb);
    m_Particles.ReleaseGroup(gb);
    m_pParticleGroups[b] = nullptr;
}

void CPhysicsWorld::DeleteParticleGroup(int32_t slot)
{
    // This checks the raw slot rather than ParticleGroupAt, so a group the layer destroyed still
    // has its record released and its slot freed.
    if (slot < 0 || slot >= m_ParticleGroupSlotCount || !m_pParticleGroups[slot]) return;
    // A group the layer already destroyed has no particles left to delete.
    if (SPhysParticleGroup* g = ParticleGroupAt(slot)) m_Particles.DestroyParticlesInGroup(g);
    m_Particles.ReleaseGroup(m_pParticleGroups[slot]);
    m_pParticleGroups[slot] = nullptr;
}

void CPhysicsWorld::SetParticleGroupFlags(int32_t slot, uint32_t flags)
{
    SPhysParticleGroup* g = ParticleGroupAt(slot);
    if (!g) return;
    // A group that becomes solid has its particles' depths found at the next step.
    if ((flags & PHYS_GROUP_SOLID) && !(g->groupFlags & PHYS_GROUP_SOLID)) g->needsDepth = true;
    g->groupFlags = flags;
}

uint32_t CPhysicsWorld::GetParticleGroupFlags(int32_t slot)
{
    SPhysParticleGroup* g = ParticleGroupAt(slot);
    // A free or dead slot reads as 0 flags.
    return g ? g->groupFlags : 0;
}

int32_t CPhysicsWorld::GetParticleGroupParticleCount(int32_t slot)
{
    SPhysParticleGroup* g = ParticleGroupAt(slot);
    // A free or dead slot reads as 0 particles.
    return g ? g->count : 0;
}

// ---- data into buffers ----------------------------------------------------------------------

void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t flags, int32_t first, int32_t end)
{
    const int32_t count = m_Particles.Count();
    // A null buffer or a bad range writes nothing; with no particles, first >= count always holds.
    // end == first passes the check but writes nothing.
    if (!buffer || first < 0 || first >= count || end < first || end > count) return;
    // The position read before the writes is passed back to Seek afterwards, so the buffer
    // position is restored instead of being left past the data.
    const int position = buffer->GetPosition();
    for (int32_t i = first; i < end; ++i) {
        const size_t k = (size_t)i;
        // For each particle the chosen fields follow a fixed order: flags, x, y, vx, vy, colour,
        // category. Flags 6, for example, writes x, y, vx, vy for each particle.
        if (flags & 1) WriteValue(buffer, 5, m_Particles.m_Flags[k]);
        if (flags & 2) {
            // Metres are divided by the scale to give room pixels again.
            WriteValue(buffer, 8, m_Particles.m_Position[k].x / m_Scale);
            WriteValue(buffer, 8, m_Particles.m_Position[k].y / m_Scale);
        }
        if (flags & 4) {
            WriteValue(buffer, 8, m_Particles.m_Velocity[k].x / m_Scale);
            WriteValue(buffer, 8, m_Particles.m_Velocity[k].y / m_Scale);
        }
        if (flags & 8) WriteValue(buffer, 5, DeviceColour(m_Particles.m_Colour[k]));
        if (flags & 16) WriteValue(buffer, 6, m_Particles.m_UserData[k]);
    }
    buffer->Seek(0, position);
}

void CPhysicsWorld::WriteAllParticleData(IBuffer* buffer, uint32_t flags)
{
    WriteParticleData(buffer, flags, 0, m_Particles.Count());
}

void CPhysicsWorld::WriteOneParticleData(IBuffer* buffer, uint32_t flags, int32_t index)
{
    // An index past the particles writes nothing (the last index in range
    // has no end after it in 32 bits).
    if (index < 0 || index >= m_Particles.Count()) return;
    WriteParticleData(buffer, flags, index, index + 1);
}

void CPhysicsWorld::WriteParticleGroupData(IBuffer* buffer, uint32_t flags, int32_t slot)
{
    // A group's particles occupy first to first + count - 1 in the system's arrays.
    if (SPhysParticleGroup* g = ParticleGroupAt(slot)) WriteParticleData(buffer, flags, g->first, g->first + g->count);
}

// ---- drawing --------------------------------------------------------------------------------

namespace {

// The sprite frame's page entry and its texture, or null when it cannot be
// drawn. The image is taken modulo the frame count, so nothing outside the
// sprite's frames is read.
STexturePageEntry* DrawableEntry(int32_t sprite, int32_t image, STexture** texture, CSprite** owner)
{
    // An unknown sprite or one without frames returns null, and nothing is drawn.
    if (!Sprite_Exists(sprite)) return nullptr;
    CSprite* s = Sprite_Get(sprite);
    if (s->m_FrameCount <= 0) return nullptr;
    auto* entry = const_cast<STexturePageEntry*>(s->GetPageEntry(CSprite::ReduceFrame(image, s->m_FrameCount)));
    // The output pointers are set only when the frame has a usable texture.
    if (!entry || !Texture_Exists(entry->texture)) return nullptr;
    *texture = g_Textures.items[entry->texture];
    *owner = s;
    return entry;
}

bool Matches(uint32_t flags, int32_t user, uint32_t typeMask, int32_t category)
{
    // A particle with no flags passes any type mask, and category 0 passes every particle. With
    // typeMask 4, a particle with flags 0 matches and one with flags 2 does not.
    return (flags == 0 || (flags & typeMask) != 0) && (category == 0 || user == category);
}

} // namespace

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image)
{
    // Alpha -1 selects the plain form, so the scale, angle and colour given here are ignored.
    DrawParticlesExt(typeMask, category, sprite, image, 1, 1, 0, 0, -1);
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t image, float xScale,
                                     float yScale, float angle, uint32_t colour, float alpha)
{
    // alpha < 0 marks the plain form: each particle in its own colour, unscaled.
    const bool plain = alpha < 0;
    STexture* texture = nullptr;
    CSprite* s = nullptr;
    STexturePageEntry* e = DrawableEntry(sprite, image, &texture, &s);
    if (!e) return;
    int32_t matching = 0;
    // The first pass counts the matches so the batch is sized exactly. The second loop must use
    // the same test, or it writes past the vertices allocated.
    for (int32_t i = 0; i < m_Particles.Count(); ++i)
        if (Matches(m_Particles.m_Flags[(size_t)i], m_Particles.m_UserData[(size_t)i], typeMask, category)) ++matching;
    if (matching == 0) return;
    // A zero crop size is set to 1 on the page entry itself, so each quad has some area.
    if (e->cropWidth == 0) e->cropWidth = 1;
    if (e->cropHeight == 0) e->cropHeight = 1;
    // Six vertices, two triangles, per particle.
    auto* v = static_cast<SVertex*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, texture->texture, VERTEX_XYZ_COLOUR_UV, 6 * matching));
    if (!v) return;

    // Texture coordinates cover the entry's width and height in texels, while the quad's size
    // comes from its crop size.
    const float u0 = e->x * texture->texelWidth, u1 = (e->x + e->width) * texture->texelWidth;
    const float v0 = e->y * texture->texelHeight, v1 = (e->y + e->height) * texture->texelHeight;
    const float sx = plain ? 1 : xScale, sy = plain ? 1 : yScale;
    // Corners relative to the particle are the crop offset minus the sprite origin, scaled. With
    // xOffset 0, origin 16, cropWidth 32 and scale 1, L is -16 and R is 16.
    const float L = sx * (float)(e->xOffset - s->m_XOrigin), T = sy * (float)(e->yOffset - s->m_YOrigin);
    const float R = L + sx * (float)e->cropWidth, B = T + sy * (float)e->cropHeight;
    uint32_t extColour = 0;
    if (!plain) {
        int a = Real_ToInt32(alpha * 255.0f);
        a = a < 0 ? 0 : a > 255 ? 255 : a;
        // Alpha is clamped to 0 to 255 and the colour's low and third bytes swap places. Colour
        // 0x0000FF with alpha 1 gives 0xFFFF0000, the same packing DeviceColour produces.
        extColour = (uint32_t)a << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
    }
    // Angles under 0.001 radians skip the rotation.
    const bool turned = !plain && std::fabs(angle) >= 0.001f;
    const float c = turned ? std::cos(angle) : 1, sn = turned ? std::sin(angle) : 0;
    const float z = g_DrawDepth;
    for (int32_t i = 0; i < m_Particles.Count(); ++i) {
        const size_t k = (size_t)i;
        if (!Matches(m_Particles.m_Flags[k], m_Particles.m_UserData[k], typeMask, category)) continue;
        const float px = m_Particles.m_Position[k].x / m_Scale, py = m_Particles.m_Position[k].y / m_Scale;
        const uint32_t col = plain ? DeviceColour(m_Particles.m_Colour[k]) : extColour;
        auto corner = [&](float X, float Y, float u, float vv) {
            // Corner (1, 0) at angle pi/2 goes to (0, -1), so a positive angle turns the quad
            // anticlockwise on screen, where y grows downwards.
            if (turned) return SVertex{px + X * c + Y * sn, py - X * sn + Y * c, z, col, u, vv};
            return SVertex{px + X, py + Y, z, col, u, vv};
        };
        const SVertex tl = corner(L, T, u0, v0), tr = corner(R, T, u1, v0);
        const SVertex br = corner(R, B, u1, v1), bl = corner(L, B, u0, v1);
        // The triangles are tl, tr, br and br, bl, tl.
        v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
        v += 6;
    }
}
