// The physics world's particle layer: creation, removal, groups, the step
// and the group statistics.
#include "physics/PhysicsParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// The nearest fixture a particle's path crosses.
class CNearestHit : public b2RayCastCallback {
public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        if (fixture->IsSensor()) return -1.0f; // sensors do not stop particles
        m_Hit = true;
        m_Point = point;
        m_Normal = normal;
        return fraction;
    }
    bool m_Hit = false;
    b2Vec2 m_Point{0, 0};
    b2Vec2 m_Normal{0, 0};
};

} // namespace

void CPhysicsParticleSystem::Append(const SPhysParticleDef& def, SPhysParticleGroup* group)
{
    m_Flags.push_back(def.flags);
    m_Position.push_back(def.position);
    m_Velocity.push_back(def.velocity);
    m_Colour.push_back(def.colour);
    m_UserData.push_back(def.userData);
    m_Group.push_back(group);
}

int32_t CPhysicsParticleSystem::CreateParticle(const SPhysParticleDef& def)
{
    if (m_MaxCount > 0 && Count() >= m_MaxCount) return -1;
    Append(def, nullptr);
    return Count() - 1;
}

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

void CPhysicsParticleSystem::Compact(const std::vector<uint8_t>& keep)
{
    size_t kept = 0;
    for (size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i]) continue;
        if (kept != i) {
            m_Flags[kept] = m_Flags[i];
            m_Position[kept] = m_Position[i];
            m_Velocity[kept] = m_Velocity[i];
            m_Colour[kept] = m_Colour[i];
            m_UserData[kept] = m_UserData[i];
            m_Group[kept] = m_Group[i];
        }
        ++kept;
    }
    m_Flags.resize(kept);
    m_Position.resize(kept);
    m_Velocity.resize(kept);
    m_Colour.resize(kept);
    m_UserData.resize(kept);
    m_Group.resize(kept);
    RecountGroups();
}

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
    RecountGroups();
}

void CPhysicsParticleSystem::DestroyParticle(int32_t index)
{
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
    if (removed) Compact(keep);
    return removed;
}

void CPhysicsParticleSystem::DestroyParticlesInGroup(SPhysParticleGroup* group)
{
    if (!OwnsLiveGroup(group) || group->count == 0) return;
    std::vector<uint8_t> keep((size_t)Count(), 1);
    for (int32_t i = group->first; i < group->first + group->count; ++i) keep[(size_t)i] = 0;
    Compact(keep);
}

bool CPhysicsParticleSystem::OwnsLiveGroup(const SPhysParticleGroup* group) const
{
    if (!group || !group->alive) return false;
    for (const auto& g : m_Groups)
        if (g.get() == group) return true;
    return false;
}

SPhysParticleGroup* CPhysicsParticleSystem::CreateGroup(const SPhysParticleGroupDef& def)
{
    if (!def.shape) return nullptr;
    auto owned = std::make_unique<SPhysParticleGroup>();
    SPhysParticleGroup* g = owned.get();
    g->groupFlags = def.groupFlags;
    g->transform.Set(def.position, def.angle);
    g->strength = def.strength;
    g->destroyAutomatically = def.destroyAutomatically;
    g->userData = def.userData;
    g->first = Count();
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
        if (!(nx > 0 && ny > 0) || nx * ny > PHYS_MAX_GROUP_GRID) continue;
        for (int64_t iy = 0; iy < (int64_t)ny; ++iy)
            for (int64_t ix = 0; ix < (int64_t)nx; ++ix) {
                const float x = (float)(x0 + (double)ix * stride), y = (float)(y0 + (double)iy * stride);
                if (x >= box.upperBound.x || y >= box.upperBound.y) continue;
                const b2Vec2 local(x, y);
                if (!def.shape->TestPoint(identity, local)) continue;
                if (m_MaxCount > 0 && Count() >= m_MaxCount) break;
                SPhysParticleDef p;
                p.flags = def.flags;
                p.position = b2Mul(g->transform, local);
                p.velocity = def.linearVelocity + b2Cross(def.angularVelocity, p.position - def.position);
                p.colour = def.colour;
                p.userData = def.userData;
                Append(p, g);
            }
    }
    g->count = Count() - g->first;
    return g;
}

void CPhysicsParticleSystem::JoinGroups(SPhysParticleGroup* a, SPhysParticleGroup* b)
{
    if (a == b || !OwnsLiveGroup(a) || !OwnsLiveGroup(b)) return;
    // b's particles move to just after a's, keeping every other order.
    std::vector<int32_t> order;
    order.reserve((size_t)Count());
    const int32_t aLast = a->count > 0 ? a->first + a->count - 1 : -1;
    for (int32_t i = 0; i < Count(); ++i) {
        if (m_Group[(size_t)i] == b) continue;
        order.push_back(i);
        if (i == aLast)
            for (int32_t j = b->first; j < b->first + b->count; ++j) order.push_back(j);
    }
    if (aLast < 0)
        for (int32_t j = b->first; j < b->first + b->count; ++j) order.push_back(j);
    for (int32_t i = 0; i < Count(); ++i)
        if (m_Group[(size_t)i] == b) m_Group[(size_t)i] = a;
    Reorder(order);
    b->alive = false;
    b->count = 0;
}

void CPhysicsParticleSystem::Step(float dt, const b2Vec2& gravity, b2World* world)
{
    // Empty groups that may not stay empty go now.
    for (auto& g : m_Groups)
        if (g->alive && g->count == 0 && g->destroyAutomatically && !(g->groupFlags & PHYS_GROUP_CAN_BE_EMPTY))
            g->alive = false;
    const int32_t n = Count();
    if (n == 0 || dt <= 0) return;

    const b2Vec2 dv = dt * m_GravityScale * gravity;
    const float keep = 1.0f / (1.0f + dt * m_Damping);
    for (int32_t i = 0; i < n; ++i) {
        if (m_Flags[(size_t)i] & PHYS_PARTICLE_WALL) {
            m_Velocity[(size_t)i].SetZero();
            continue;
        }
        m_Velocity[(size_t)i] = keep * (m_Velocity[(size_t)i] + dv);
    }

    // Particles closer than a diameter push each other apart; neighbours
    // are found through a grid of diameter-sized cells.
    const float diameter = 2 * m_Radius;
    if (diameter > 0) {
        std::unordered_map<int64_t, std::vector<int32_t>> cells;
        auto key = [&](int32_t cx, int32_t cy) { return (int64_t)cx << 32 ^ (int64_t)(uint32_t)cy; };
        auto cellOf = [&](const b2Vec2& p, int32_t* cx, int32_t* cy) {
            *cx = (int32_t)std::floor(p.x / diameter);
            *cy = (int32_t)std::floor(p.y / diameter);
        };
        for (int32_t i = 0; i < n; ++i) {
            int32_t cx, cy;
            cellOf(m_Position[(size_t)i], &cx, &cy);
            cells[key(cx, cy)].push_back(i);
        }
        const float push = 0.5f * diameter / dt * 0.1f;
        for (int32_t i = 0; i < n; ++i) {
            int32_t cx, cy;
            cellOf(m_Position[(size_t)i], &cx, &cy);
            for (int32_t oy = -1; oy <= 1; ++oy)
                for (int32_t ox = -1; ox <= 1; ++ox) {
                    auto it = cells.find(key(cx + ox, cy + oy));
                    if (it == cells.end()) continue;
                    for (int32_t j : it->second) {
                        if (j <= i) continue;
                        b2Vec2 d = m_Position[(size_t)j] - m_Position[(size_t)i];
                        const float dist = d.Length();
                        if (dist >= diameter) continue;
                        if (dist < b2_epsilon) d.Set(0, 1);
                        else d *= 1.0f / dist;
                        const b2Vec2 impulse = (push * (1 - dist / diameter)) * d;
                        const bool wallI = m_Flags[(size_t)i] & PHYS_PARTICLE_WALL;
                        const bool wallJ = m_Flags[(size_t)j] & PHYS_PARTICLE_WALL;
                        if (!wallI) m_Velocity[(size_t)i] -= wallJ ? 2 * impulse : impulse;
                        if (!wallJ) m_Velocity[(size_t)j] += wallI ? 2 * impulse : impulse;
                    }
                }
        }
    }

    // Move, stopping at the first fixture on the way.
    for (int32_t i = 0; i < n; ++i) {
        if (m_Flags[(size_t)i] & PHYS_PARTICLE_WALL) continue;
        b2Vec2& p = m_Position[(size_t)i];
        b2Vec2& v = m_Velocity[(size_t)i];
        const b2Vec2 target = p + dt * v;
        if (world && (target - p).LengthSquared() > 0) {
            CNearestHit hit;
            world->RayCast(&hit, p, target);
            if (hit.m_Hit) {
                p = hit.m_Point + b2_linearSlop * hit.m_Normal;
                const float vn = b2Dot(v, hit.m_Normal);
                if (vn < 0) v -= vn * hit.m_Normal;
                continue;
            }
        }
        p = target;
    }
}

float CPhysicsParticleSystem::ParticleMass() const
{
    const float stride = PHYS_PARTICLE_STRIDE * 2 * m_Radius;
    return m_Density * stride * stride;
}

float CPhysicsParticleSystem::GroupMass(const SPhysParticleGroup* g) const
{
    return OwnsLiveGroup(g) ? ParticleMass() * (float)g->count : 0.0f;
}

b2Vec2 CPhysicsParticleSystem::GroupCenter(const SPhysParticleGroup* g) const
{
    b2Vec2 c(0, 0);
    if (!OwnsLiveGroup(g) || g->count == 0) return c;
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
    if (inertia <= 0) return 0;
    const b2Vec2 c = GroupCenter(g), lv = GroupLinearVelocity(g);
    float sum = 0;
    for (int32_t i = g->first; i < g->first + g->count; ++i)
        sum += b2Cross(m_Position[(size_t)i] - c, m_Velocity[(size_t)i] - lv);
    return ParticleMass() * sum / inertia;
}
