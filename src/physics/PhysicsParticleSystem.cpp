// The physics world's particle layer: creation, removal, groups, the pairs
// and triangles that bind soft bodies, and the group statistics.
#include "physics/PhysicsParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "base/RealConvert.h"

namespace {

// The flags that make BindParticles create distance pairs; a pair is made when either of its two
// particles carries one of them, since the test uses the union of both particles' flags.
constexpr uint32_t kPairFlags = PHYS_PARTICLE_SPRING | PHYS_PARTICLE_BARRIER;
// The flags that make BindParticles create triangles; one of the three particles carrying it is
// enough.
constexpr uint32_t kTriadFlags = PHYS_PARTICLE_ELASTIC;

} // namespace

// Pushes one entry onto each of the seven per-particle arrays, so they keep the same length, and
// Count(), read from m_Position, grows by one. Group particles must be appended back to back,
// because RecountGroups and the group methods treat a group as one contiguous range.
void CPhysicsParticleSystem::Append(const SPhysParticleDef& def, SPhysParticleGroup* group)
{
    m_Flags.push_back(def.flags);
    m_Position.push_back(def.position);
    m_Velocity.push_back(def.velocity);
    m_Colour.push_back(def.colour);
    m_UserData.push_back(def.userData);
    m_Group.push_back(group);
    m_Depth.push_back(0.0f);
}

int32_t CPhysicsParticleSystem::CreateParticle(const SPhysParticleDef& def)
{
    // m_MaxCount of 0 means no limit; at the limit nothing is appended and -1 is returned,
    // otherwise the new particle is the last entry.
    if (m_MaxCount > 0 && Count() >= m_MaxCount) return -1;
    Append(def, nullptr);
    return Count() - 1;
}

// Rebuilds every record's first and count from m_Group after particles moved: first is the lowest
// index tagged with the group. A record with no tagged particle ends with count 0 and its old
// first.
void CPhysicsParticleSystem::RecountGroups()
{
    for (auto& g : m_Groups) g->count = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        SPhysParticleGroup* g = m_Group[(size_t)i];
        if (!g) continue;
        if (g->count == 0) g->first = i;
        ++g->count;
    }
}

// newIndex maps each old index to its new one, or -1 for a removed particle. For example, removing
// particle 2 of 5 gives {0,1,-1,2,3}: pair (1,3) becomes (1,2) and pair (2,4) is erased.
void CPhysicsParticleSystem::Renumber(const std::vector<int32_t>& newIndex)
{
    if (m_Pairs.empty() && m_Triads.empty()) return;
    // Rewrites the index in place and reports whether the particle survived; the bitwise & below
    // evaluates every operand, so every index of a record is rewritten, and the record is erased
    // when any of its particles is gone.
    auto to = [&](int32_t& i) { return (i = newIndex[(size_t)i]) >= 0; };
    std::erase_if(m_Pairs, [&](SPhysParticlePair& p) { return !(to(p.a) & to(p.b)); });
    std::erase_if(m_Triads, [&](SPhysParticleTriad& t) { return !(to(t.a) & to(t.b) & to(t.c)); });
}

// Stable in-place compaction. With keep {1,0,1,1}, newIndex becomes {0,-1,1,2}: entries 2 and 3
// move down to 1 and 2, and the arrays shrink to 3. Groups are recounted and pairs and triangles
// renumbered afterwards, because both refer to particle indices.
void CPhysicsParticleSystem::Compact(const std::vector<uint8_t>& keep)
{
    std::vector<int32_t> newIndex(keep.size(), -1);
    size_t kept = 0;
    for (size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i]) continue;
        newIndex[i] = (int32_t)kept;
        if (kept != i) {
            m_Flags[kept] = m_Flags[i];
            m_Position[kept] = m_Position[i];
            m_Velocity[kept] = m_Velocity[i];
            m_Colour[kept] = m_Colour[i];
            m_UserData[kept] = m_UserData[i];
            m_Group[kept] = m_Group[i];
            m_Depth[kept] = m_Depth[i];
        }
        ++kept;
    }
    m_Flags.resize(kept);
    m_Position.resize(kept);
    m_Velocity.resize(kept);
    m_Colour.resize(kept);
    m_UserData.resize(kept);
    m_Group.resize(kept);
    m_Depth.resize(kept);
    RecountGroups();
    Renumber(newIndex);
}

// order[i] is the old index that ends up at position i, so order must be a permutation of
// 0..Count()-1. Each array is copied once and gathered from the copy.
void CPhysicsParticleSystem::Reorder(const std::vector<int32_t>& order)
{
    auto permute = [&](auto& v) {
        auto copy = v;
        for (size_t i = 0; i < order.size(); ++i) v[i] = copy[(size_t)order[i]];
    };
    permute(m_Flags);
    permute(m_Position);
    permute(m_Velocity);
    permute(m_Colour);
    permute(m_UserData);
    permute(m_Group);
    permute(m_Depth);
    RecountGroups();
    std::vector<int32_t> newIndex(order.size());
    // Inverts the permutation for Renumber. With order {2,0,1}, newIndex[2]=0, newIndex[0]=1 and
    // newIndex[1]=2.
    for (size_t i = 0; i < order.size(); ++i) newIndex[(size_t)order[i]] = (int32_t)i;
    Renumber(newIndex);
}

void CPhysicsParticleSystem::Clear()
{
    m_Flags.clear();
    m_Position.clear();
    m_Velocity.clear();
    m_Colour.clear();
    m_UserData.clear();
    m_Group.clear();
    m_Depth.clear();
    m_Pairs.clear();
    m_Triads.clear();
    m_Contacts.clear();
    m_BodyContacts.clear();
    // The records are held by unique_ptr, so clearing frees them; group pointers returned by
    // CreateGroup no longer name a record afterwards.
    m_Groups.clear();
}

// Stores each particle's offset from the triangle's centroid as its rest shape. Particles at
// (0,0), (3,0) and (0,3) have their middle at (1,1) and offsets (-1,-1), (2,-1) and (-1,2).
void CPhysicsParticleSystem::AddTriad(int32_t a, int32_t b, int32_t c, uint32_t flags, float strength)
{
    const b2Vec2 pa = m_Position[(size_t)a], pb = m_Position[(size_t)b], pc = m_Position[(size_t)c];
    const b2Vec2 mid = (1.0f / 3.0f) * (pa + pb + pc);
    m_Triads.push_back({a, b, c, flags, strength, pa - mid, pb - mid, pc - mid});
}

void CPhysicsParticleSystem::BindParticles(int32_t first, int32_t end, int32_t seam, float strength)
{
    uint32_t any = 0;
    for (int32_t i = first; i < end; ++i) any |= m_Flags[(size_t)i];
    // Returns when no particle in the range asks for pairs or triangles, or when the range holds
    // fewer than two particles.
    if (!(any & (kPairFlags | kTriadFlags)) || end - first < 2) return;
    // Neighbours closer than one and a half grid strides: the sides and the
    // diagonals of a filled grid's cells.
    const float diameter = Diameter();
    // With radius 1 the diameter is 2 and reach is 1.125 diameters, or 2.25; the fill stride is
    // 1.5, so side neighbours (1.5) and diagonals (about 2.12) fall inside and two strides (3.0)
    // do not.
    const float reach = 1.5f * PHYS_PARTICLE_STRIDE * diameter;
    const float reach2 = reach * reach;
    std::unordered_map<int64_t, std::vector<int32_t>> cells;
    // Cells are reach wide, so any particle within reach of another lies in the 3×3 block of cells
    // around it.
    auto cellOf = [&](const b2Vec2& p) {
        return std::pair<int64_t, int64_t>(Real_ToInt32Saturated(std::floor(p.x / reach)),
                                           Real_ToInt32Saturated(std::floor(p.y / reach)));
    };
    // Cells that hash to the same key share a bucket; the distance test below keeps only particles
    // that are truly within reach.
    auto key = [](int64_t x, int64_t y) { return x * 73856093 ^ y * 19349663; };
    for (int32_t i = first; i < end; ++i) {
        auto [cx, cy] = cellOf(m_Position[(size_t)i]);
        cells[key(cx, cy)].push_back(i);
    }
    // For each particle, its higher-indexed neighbours within reach. Because j > i, each
    // neighbouring couple is listed once, under its lower index, and sorting keeps a < b < c in
    // every pair and triangle made below.
    std::vector<std::vector<int32_t>> near((size_t)(end - first));
    for (int32_t i = first; i < end; ++i) {
        auto [cx, cy] = cellOf(m_Position[(size_t)i]);
        for (int64_t oy = -1; oy <= 1; ++oy)
            for (int64_t ox = -1; ox <= 1; ++ox) {
                auto it = cells.find(key(cx + ox, cy + oy));
                if (it == cells.end()) continue;
                for (int32_t j : it->second)
                    if (j > i && b2DistanceSquared(m_Position[(size_t)i], m_Position[(size_t)j]) < reach2)
                        near[(size_t)(i - first)].push_back(j);
            }
        std::sort(near[(size_t)(i - first)].begin(), near[(size_t)(i - first)].end());
    }
    // With seam < 0 every couple passes; otherwise the lower index must be below the seam and the
    // higher one at or above it. With seam 10, (3,12) passes while (3,7) and (11,12) do not.
    auto acrossSeam = [&](int32_t lo, int32_t hi) { return seam < 0 || (lo < seam && hi >= seam); };
    for (int32_t a = first; a < end; ++a) {
        const auto& na = near[(size_t)(a - first)];
        for (size_t x = 0; x < na.size(); ++x) {
            const int32_t b = na[x];
            const uint32_t fab = m_Flags[(size_t)a] | m_Flags[(size_t)b];
            const float dab = b2Distance(m_Position[(size_t)a], m_Position[(size_t)b]);
            // Pairs need a distance below one diameter, while neighbours reach to 1.125 diameters:
            // grid side neighbours (0.75 diameters) get pairs, but diagonals (about 1.06
            // diameters) do not.
            if ((fab & kPairFlags) && dab < diameter && acrossSeam(a, b))
                m_Pairs.push_back({a, b, fab, strength, dab});
            // A triangle is made from a and two of its neighbours b < c that are also within reach
            // of each other; the seam is checked only between a, the lowest index, and c, the
            // highest.
            for (size_t y = x + 1; y < na.size(); ++y) {
                const int32_t c = na[y];
                const uint32_t fabc = fab | m_Flags[(size_t)c];
                if (!(fabc & kTriadFlags) || !acrossSeam(a, c)) continue;
                if (b2DistanceSquared(m_Position[(size_t)b], m_Position[(size_t)c]) >= reach2) continue;
                AddTriad(a, b, c, fabc, strength);
            }
        }
    }
}

void CPhysicsParticleSystem::DestroyParticle(int32_t index)
{
    // An out-of-range index is ignored. Each call compacts all the arrays, so its cost grows with
    // Count().
    if (index < 0 || index >= Count()) return;
    std::vector<uint8_t> keep((size_t)Count(), 1);
    keep[(size_t)index] = 0;
    Compact(keep);
}

int32_t CPhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf)
{
    std::vector<uint8_t> keep((size_t)Count(), 1);
    int32_t removed = 0;
    for (int32_t i = 0; i < Count(); ++i)
        if (shape.TestPoint(xf, m_Position[(size_t)i])) keep[(size_t)i] = 0, ++removed;
    // Compacts only when something was removed; the count is returned either way.
    if (removed) Compact(keep);
    return removed;
}

void CPhysicsParticleSystem::DestroyParticlesInGroup(SPhysParticleGroup* group)
{
    // Relies on the group's particles filling [first, first+count). The record stays alive with
    // count 0 once RecountGroups runs inside Compact.
    if (!OwnsLiveGroup(group) || group->count == 0) return;
    std::vector<uint8_t> keep((size_t)Count(), 1);
    for (int32_t i = group->first; i < group->first + group->count; ++i) keep[(size_t)i] = 0;
    Compact(keep);
}

bool CPhysicsParticleSystem::OwnsLiveGroup(const SPhysParticleGroup* group) const
{
    // True only for a record marked alive that is also held in m_Groups; the search is linear in
    // the number of records kept.
    if (!group || !group->alive) return false;
    for (const auto& g : m_Groups)
        if (g.get() == group) return true;
    return false;
}

void CPhysicsParticleSystem::ReleaseGroup(SPhysParticleGroup* group)
{
    // A pointer not found among the records is ignored. A live group keeps its record here and
    // only loses its name; a dead one is erased, and the loop returns at once because erase
    // invalidates the iterator.
    for (auto it = m_Groups.begin(); it != m_Groups.end(); ++it) {
        if (it->get() != group) continue;
        group->named = false;
        if (!group->alive) m_Groups.erase(it);
        return;
    }
}

SPhysParticleGroup* CPhysicsParticleSystem::CreateGroup(const SPhysParticleGroupDef& def)
{
    // Without a shape no record is created.
    if (!def.shape) return nullptr;
    auto owned = std::make_unique<SPhysParticleGroup>();
    SPhysParticleGroup* g = owned.get();
    g->groupFlags = def.groupFlags;
    g->transform.Set(def.position, def.angle);
    g->strength = def.strength;
    g->destroyAutomatically = def.destroyAutomatically;
    g->userData = def.userData;
    // New particles are appended at the end, so the group's range starts at the present count and
    // stays contiguous.
    g->first = Count();
    // The record is stored before filling so that Append can tag each new particle with it.
    m_Groups.push_back(std::move(owned));

    // Fill the shape with a grid of particles one stride apart, in the
    // group's own frame, then place them with the group's transform.
    const float stride = PHYS_PARTICLE_STRIDE * 2 * m_Radius;
    b2Transform identity;
    identity.SetIdentity();
    for (int32_t child = 0; child < def.shape->GetChildCount(); ++child) {
        b2AABB box;
        def.shape->ComputeAABB(&box, identity, child);
        // Grid points by index, so that a stride too small to move a float
        // coordinate cannot loop for ever; a grid of more than
        // PHYS_MAX_GROUP_GRID points is not filled at all.
        const double x0 = std::floor(box.lowerBound.x / stride) * stride;
        const double y0 = std::floor(box.lowerBound.y / stride) * stride;
        const double nx = std::ceil((box.upperBound.x - x0) / stride), ny = std::ceil((box.upperBound.y - y0) / stride);
        // The negated test also skips an empty box and NaN sizes; an oversized grid skips that
        // child entirely.
        if (!(nx > 0 && ny > 0) || nx * ny > PHYS_MAX_GROUP_GRID) continue;
        for (int64_t iy = 0; iy < (int64_t)ny; ++iy)
            for (int64_t ix = 0; ix < (int64_t)nx; ++ix) {
                const float x = (float)(x0 + (double)ix * stride), y = (float)(y0 + (double)iy * stride);
                // Rounding to float can land a point on the upper bound; such points are skipped.
                if (x >= box.upperBound.x || y >= box.upperBound.y) continue;
                const b2Vec2 local(x, y);
                if (!def.shape->TestPoint(identity, local)) continue;
                // The break ends only the current row; later rows still test their points, but
                // each stops at its first point inside the shape.
                if (m_MaxCount > 0 && Count() >= m_MaxCount) break;
                SPhysParticleDef p;
                p.flags = def.flags;
                p.position = b2Mul(g->transform, local);
                // Rigid-motion velocity: the linear velocity plus the angular velocity crossed
                // with the offset from the group's position. With angular velocity 2 and offset
                // (1,0), (0,2) is added.
                p.velocity = def.linearVelocity + b2Cross(def.angularVelocity, p.position - def.position);
                p.colour = def.colour;
                p.userData = def.userData;
                Append(p, g);
            }
    }
    // The count can be 0 when no grid point fell inside the shape; the record is still returned.
    g->count = Count() - g->first;
    g->needsDepth = (g->groupFlags & PHYS_GROUP_SOLID) != 0;
    // A seam of -1 binds every qualifying pair and triangle in the new range.
    BindParticles(g->first, Count(), -1, def.strength);
    return g;
}

void CPhysicsParticleSystem::JoinGroups(SPhysParticleGroup* a, SPhysParticleGroup* b)
{
    // Joining a group to itself, or any group that is not a live record here, does nothing.
    if (a == b || !OwnsLiveGroup(a) || !OwnsLiveGroup(b)) return;
    // Saved before Reorder, because the recount there changes a's count.
    const int32_t aCount = a->count;
    // b's particles move to just after a's, keeping every other order.
    std::vector<int32_t> order;
    order.reserve((size_t)Count());
    // With a at 0..2, others at 3..4 and b at 5..6, order is {0,1,2,5,6,3,4}, and a then covers
    // 0..4 with the seam at 3. When a is empty, b's particles go to the end.
    const int32_t aLast = a->count > 0 ? a->first + a->count - 1 : -1;
    for (int32_t i = 0; i < Count(); ++i) {
        if (m_Group[(size_t)i] == b) continue;
        order.push_back(i);
        if (i == aLast)
            for (int32_t j = b->first; j < b->first + b->count; ++j) order.push_back(j);
    }
    if (aLast < 0)
        for (int32_t j = b->first; j < b->first + b->count; ++j) order.push_back(j);
    // The particles are retagged before Reorder so that its recount gives a one contiguous range
    // covering both.
    for (int32_t i = 0; i < Count(); ++i)
        if (m_Group[(size_t)i] == b) m_Group[(size_t)i] = a;
    Reorder(order);
    b->alive = false;
    b->count = 0;
    // Along the seam the particles of both are bound as the flags ask.
    const int32_t seam = a->first + aCount;
    a->groupFlags |= b->groupFlags;
    a->needsDepth = (a->groupFlags & PHYS_GROUP_SOLID) != 0;
    BindParticles(a->first, a->first + a->count, seam, a->strength);
}

float CPhysicsParticleSystem::ParticleMass() const
{
    // The mass of the area one particle fills in the grid: with radius 1 and density 1, the stride
    // is 1.5 and the mass is 2.25.
    const float stride = PHYS_PARTICLE_STRIDE * 2 * m_Radius;
    return m_Density * stride * stride;
}

float CPhysicsParticleSystem::GroupMass(const SPhysParticleGroup* g) const
{
    // Zero for null, dead or foreign records.
    return OwnsLiveGroup(g) ? ParticleMass() * (float)g->count : 0.0f;
}

b2Vec2 CPhysicsParticleSystem::GroupCenter(const SPhysParticleGroup* g) const
{
    b2Vec2 c(0, 0);
    if (!OwnsLiveGroup(g) || g->count == 0) return c;
    // All particles have the same mass, so the centre of mass is the plain average of the
    // positions.
    for (int32_t i = g->first; i < g->first + g->count; ++i) c += m_Position[(size_t)i];
    return (1.0f / (float)g->count) * c;
}

b2Vec2 CPhysicsParticleSystem::GroupLinearVelocity(const SPhysParticleGroup* g) const
{
    b2Vec2 v(0, 0);
    if (!OwnsLiveGroup(g) || g->count == 0) return v;
    for (int32_t i = g->first; i < g->first + g->count; ++i) v += m_Velocity[(size_t)i];
    return (1.0f / (float)g->count) * v;
}

float CPhysicsParticleSystem::GroupInertia(const SPhysParticleGroup* g) const
{
    if (!OwnsLiveGroup(g) || g->count == 0) return 0;
    // The moment is taken about the centre of mass, and the common particle mass is factored out
    // of the sum.
    const b2Vec2 c = GroupCenter(g);
    float sum = 0;
    for (int32_t i = g->first; i < g->first + g->count; ++i) {
        const b2Vec2 d = m_Position[(size_t)i] - c;
        sum += b2Dot(d, d);
    }
    return ParticleMass() * sum;
}

float CPhysicsParticleSystem::GroupAngularVelocity(const SPhysParticleGroup* g) const
{
    const float inertia = GroupInertia(g);
    // Covers dead or empty groups and a group whose particles all sit at the centre, such as a
    // single particle, so the division below is never by zero.
    if (inertia <= 0) return 0;
    const b2Vec2 c = GroupCenter(g), lv = GroupLinearVelocity(g);
    float sum = 0;
    for (int32_t i = g->first; i < g->first + g->count; ++i)
        sum += b2Cross(m_Position[(size_t)i] - c, m_Velocity[(size_t)i] - lv);
    return ParticleMass() * sum / inertia;
}
