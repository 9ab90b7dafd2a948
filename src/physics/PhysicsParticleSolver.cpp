// The particle layer's solver: one world step of the particles, split into
// sub-steps short enough that gravity cannot move a particle by more than a
// small part of its radius.
//
// Each sub-step:
// 1. finds the pairs of particles closer than one diameter by sorting the
//    particles by their grid cell (cells one diameter wide) and walking each
//    cell's right neighbour and the three cells below it, and the particles
//    closer than one diameter to a fixture by walking the cells under the
//    fixture's box; each contact weighs 1 - distance / diameter;
// 2. sums each particle's weights, which stand for the local density;
// 3. corrects the velocities contact by contact: pressure from the weights
//    above one (water), damping of the approaching speed, and the rules of
//    the particle and group flags; contacts with bodies give the body the
//    opposite impulse;
// 4. limits a particle's speed to one diameter per sub-step, stops the
//    particles at the fixtures in their way (the body takes the lost
//    momentum), moves rigid groups as one body and keeps wall particles still;
// 5. moves every particle by its velocity.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/RealConvert.h"
#include "physics/PhysicsParticleSystem.h"

namespace {

// A particle's weight above this is pressure; weights are counted up to the max.
constexpr float kMinWeight = 1.0f;
constexpr float kMaxWeight = 5.0f;
constexpr float kMaxPressure = 0.25f;
constexpr float kMaxForce = 0.5f;
constexpr int32_t kMaxIterations = 8;
constexpr float kRadiusThreshold = 0.01f;
// Particles whose own rule replaces the pressure.
constexpr uint32_t kNoPressureFlags = PHYS_PARTICLE_POWDER | PHYS_PARTICLE_TENSILE;

constexpr uint32_t kBias = 0x80000000u;

uint32_t CellCoord(float v, float inverseDiameter)
{
    float c = std::floor(v * inverseDiameter);
    // Far-away particles share the outermost cells; they are still found,
    // only less selectively. A position that is not a number has no cell:
    // it goes with the origin's.
    if (std::isnan(c)) c = 0;
    const float lo = -2.0e9f, hi = 2.0e9f;
    return (uint32_t)((int64_t)std::clamp(c, lo, hi) + (int64_t)kBias);
}

uint64_t CellKey(uint32_t x, uint32_t y) { return (uint64_t)y << 32 | x; }

// The distance from p to the segment a-b and the direction from the
// segment's nearest point to p.
float SegmentDistance(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b, b2Vec2* normal)
{
    const b2Vec2 e = b - a;
    const float ee = b2Dot(e, e);
    float t = ee > 0 ? b2Dot(p - a, e) / ee : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    b2Vec2 d = p - (a + t * e);
    const float len = d.Length();
    if (len > b2_epsilon) *normal = (1.0f / len) * d;
    else *normal = b2Vec2(-e.y, e.x), normal->Normalize();
    return len;
}

// The signed distance from p to a fixture's child shape (negative inside)
// and the outward direction there.
float FixtureDistance(const b2Fixture* fixture, int32_t child, const b2Vec2& p, b2Vec2* normal)
{
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const b2Shape* shape = fixture->GetShape();
    switch (shape->GetType()) {
    case b2Shape::e_circle: {
        const auto* c = static_cast<const b2CircleShape*>(shape);
        b2Vec2 d = p - b2Mul(xf, c->m_p);
        const float len = d.Length();
        *normal = len > b2_epsilon ? (1.0f / len) * d : b2Vec2(0, -1);
        return len - c->m_radius;
    }
    case b2Shape::e_polygon: {
        const auto* poly = static_cast<const b2PolygonShape*>(shape);
        const b2Vec2 local = b2MulT(xf, p);
        float maxSeparation = -std::numeric_limits<float>::max();
        int32_t face = 0;
        for (int32_t i = 0; i < poly->m_count; ++i) {
            const float s = b2Dot(poly->m_normals[i], local - poly->m_vertices[i]);
            if (s > maxSeparation) maxSeparation = s, face = i;
        }
        if (maxSeparation <= 0) {
            *normal = b2Mul(xf.q, poly->m_normals[face]);
            return maxSeparation - poly->m_radius;
        }
        float best = std::numeric_limits<float>::max();
        b2Vec2 bestNormal(0, 0);
        for (int32_t i = 0; i < poly->m_count; ++i) {
            b2Vec2 n;
            const float d = SegmentDistance(local, poly->m_vertices[i], poly->m_vertices[(i + 1) % poly->m_count], &n);
            if (d < best) best = d, bestNormal = n;
        }
        *normal = b2Mul(xf.q, bestNormal);
        return best - poly->m_radius;
    }
    case b2Shape::e_edge: {
        const auto* e = static_cast<const b2EdgeShape*>(shape);
        b2Vec2 n;
        const float d = SegmentDistance(b2MulT(xf, p), e->m_vertex1, e->m_vertex2, &n);
        *normal = b2Mul(xf.q, n);
        return d - e->m_radius;
    }
    case b2Shape::e_chain: {
        b2EdgeShape e;
        static_cast<const b2ChainShape*>(shape)->GetChildEdge(&e, child);
        b2Vec2 n;
        const float d = SegmentDistance(b2MulT(xf, p), e.m_vertex1, e.m_vertex2, &n);
        *normal = b2Mul(xf.q, n);
        return d - e.m_radius;
    }
    default:
        *normal = b2Vec2(0, -1);
        return std::numeric_limits<float>::max();
    }
}

// A body's inverse mass and inverse rotational inertia about its centre of
// mass; both 0 for a body that particles cannot move.
void BodyInverseMass(const b2Body* body, float* invMass, float* invInertia)
{
    *invMass = *invInertia = 0;
    if (body->GetType() != b2_dynamicBody) return;
    *invMass = 1.0f / body->GetMass();
    const b2Vec2 local = body->GetLocalCenter();
    const float inertia = body->GetInertia() - body->GetMass() * b2Dot(local, local);
    if (inertia > 0) *invInertia = 1.0f / inertia;
}

void MixColour(SPhysParticleColour& a, SPhysParticleColour& b, int32_t strength)
{
    auto mix = [strength](uint8_t& x, uint8_t& y) {
        const int32_t d = (strength * ((int32_t)y - (int32_t)x)) >> 8;
        x = (uint8_t)((int32_t)x + d);
        y = (uint8_t)((int32_t)y - d);
    };
    mix(a.r, b.r);
    mix(a.g, b.g);
    mix(a.b, b.b);
    mix(a.a, b.a);
}

} // namespace

void CPhysicsParticleSystem::Step(float dt, const b2Vec2& gravity, b2World* world)
{
    RemoveZombies();
    // Empty groups that may not stay empty go now.
    for (auto& g : m_Groups)
        if (g->alive && g->count == 0 && g->destroyAutomatically && !(g->groupFlags & PHYS_GROUP_CAN_BE_EMPTY))
            g->alive = false;
    // A destroyed group that no slot names is gone for good.
    std::erase_if(m_Groups, [](const std::unique_ptr<SPhysParticleGroup>& g) { return !g->alive && !g->named; });
    if (Count() == 0 || dt <= 0 || m_Radius <= 0) return;
    // Sub-steps: enough that one sub-step's fall stays a small part of the radius.
    const float g = gravity.Length();
    const int32_t iterations =
        std::clamp(Real_ToInt32Saturated(std::ceil(std::sqrt(g / (kRadiusThreshold * m_Radius)) * dt)), 1, kMaxIterations);
    const float sub = dt / (float)iterations;
    for (int32_t i = 0; i < iterations; ++i) SubStep(sub, gravity, world);
    // Bodies may go before the next step: no fixture is kept past this one.
    m_BodyContacts.clear();
}

void CPhysicsParticleSystem::RemoveZombies()
{
    uint32_t all = 0;
    for (uint32_t f : m_Flags) all |= f;
    if (!(all & PHYS_PARTICLE_ZOMBIE)) return;
    std::vector<uint8_t> keep(m_Flags.size());
    for (size_t i = 0; i < keep.size(); ++i) keep[i] = !(m_Flags[i] & PHYS_PARTICLE_ZOMBIE);
    Compact(keep);
}

void CPhysicsParticleSystem::SubStep(float dt, const b2Vec2& gravity, b2World* world)
{
    uint32_t groupFlags = 0;
    bool needsDepth = false;
    for (const auto& g : m_Groups)
        if (g->alive && g->count > 0) groupFlags |= g->groupFlags, needsDepth |= g->needsDepth;

    FindContacts();
    FindBodyContacts(world);
    ComputeWeights();
    if (needsDepth) ComputeDepth();
    if (m_AllFlags & PHYS_PARTICLE_REACTIVE) MakeReactiveBonds();
    if (m_AllFlags & PHYS_PARTICLE_VISCOUS) SolveViscous();
    if (m_AllFlags & PHYS_PARTICLE_REPULSIVE) SolveRepulsive(dt);
    if (m_AllFlags & PHYS_PARTICLE_POWDER) SolvePowder(dt);
    if (m_AllFlags & PHYS_PARTICLE_TENSILE) SolveTension(dt);
    if (groupFlags & PHYS_GROUP_SOLID) SolveSolid(dt);
    if (m_AllFlags & PHYS_PARTICLE_COLOUR_MIXING) SolveColourMixing();
    ApplyGravity(dt, gravity);
    if (m_AllFlags & PHYS_PARTICLE_STATIC_PRESSURE) SolveStaticPressure(dt);
    SolvePressure(dt);
    SolveDamping(dt);
    if (m_AllFlags & PHYS_PARTICLE_STATIC_PRESSURE) SolveExtraDamping();
    // The shape-keeping rules look ahead by the current velocities, so they
    // come after the other forces.
    if (!m_Triads.empty()) SolveElastic(dt);
    if (!m_Pairs.empty()) SolveSpring(dt);
    LimitVelocity(dt);
    if (m_AllFlags & PHYS_PARTICLE_BARRIER) SolveBarrier(dt);
    // These set velocities outright, so they come last.
    SolveCollision(dt);
    if (groupFlags & PHYS_GROUP_RIGID) SolveRigid(dt);
    if (m_AllFlags & PHYS_PARTICLE_WALL) SolveWall();
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) m_Position[(size_t)i] += dt * m_Velocity[(size_t)i];
}

// ---- neighbours ---------------------------------------------------------------------------------

void CPhysicsParticleSystem::FindContacts()
{
    const int32_t n = Count();
    const float diameter = Diameter(), inv = 1.0f / diameter, d2 = diameter * diameter;
    uint32_t all = 0;
    for (int32_t i = 0; i < n; ++i) all |= m_Flags[(size_t)i];
    m_AllFlags = all;
    m_Proxies.resize((size_t)n);
    for (int32_t i = 0; i < n; ++i) {
        const b2Vec2& p = m_Position[(size_t)i];
        m_Proxies[(size_t)i].index = i;
        m_Proxies[(size_t)i].key = CellKey(CellCoord(p.x, inv), CellCoord(p.y, inv));
        m_Proxies[(size_t)i].position = p;
    }
    SortProxies();

    m_Contacts.clear();
    auto tryPair = [&](const SProxy& pa, const SProxy& pb) {
        const b2Vec2 d = pb.position - pa.position;
        const float dd = b2Dot(d, d);
        if (!(dd < d2)) return; // also drops a position that is not a number
        const int32_t a = pa.index, b = pb.index;
        const uint32_t fa = m_Flags[(size_t)a], fb = m_Flags[(size_t)b];
        // Two wall particles never act on each other.
        if (fa & fb & PHYS_PARTICLE_WALL) return;
        const float dist = std::sqrt(dd);
        const b2Vec2 normal = dist > b2_epsilon ? (1.0f / dist) * d : b2Vec2(0, 1);
        m_Contacts.push_back({a, b, 1 - dist * inv, normal, fa | fb});
    };
    size_t below = 0;
    for (size_t i = 0; i < (size_t)n; ++i) {
        const uint64_t key = m_Proxies[i].key;
        const uint32_t cx = (uint32_t)key, cy = (uint32_t)(key >> 32);
        const SProxy& a = m_Proxies[i];
        // The rest of this cell and the cell to the right.
        const uint64_t rightEnd = CellKey(cx + 1, cy);
        for (size_t j = i + 1; j < (size_t)n && m_Proxies[j].key <= rightEnd; ++j) tryPair(a, m_Proxies[j]);
        // The three cells of the row below.
        const uint64_t belowStart = CellKey(cx - 1, cy + 1), belowEnd = CellKey(cx + 1, cy + 1);
        while (below < (size_t)n && m_Proxies[below].key < belowStart) ++below;
        for (size_t j = below; j < (size_t)n && m_Proxies[j].key <= belowEnd; ++j) tryPair(a, m_Proxies[j]);
    }
}

void CPhysicsParticleSystem::SortProxies()
{
    // Sorted by cell, row by row: a radix sort of the cells' ranks among the
    // cells in use, in linear time; a comparison sort when the particles
    // are spread over more cells than 32 bits can rank.
    uint32_t minX = UINT32_MAX, maxX = 0, minY = UINT32_MAX, maxY = 0;
    for (const SProxy& p : m_Proxies) {
        const uint32_t x = (uint32_t)p.key, y = (uint32_t)(p.key >> 32);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    const uint64_t spanX = (uint64_t)maxX - minX + 1, spanY = (uint64_t)maxY - minY + 1;
    if (m_Proxies.empty() || spanX * spanY > UINT32_MAX) {
        std::sort(m_Proxies.begin(), m_Proxies.end());
        return;
    }
    uint32_t maxRank = 0;
    for (SProxy& p : m_Proxies) {
        p.rank = (uint32_t)(((uint64_t)(p.key >> 32) - minY) * spanX + ((uint32_t)p.key - minX));
        maxRank = std::max(maxRank, p.rank);
    }
    constexpr int kBits = 11;
    constexpr uint32_t kBuckets = 1u << kBits;
    m_ProxyScratch.resize(m_Proxies.size());
    uint32_t count[kBuckets];
    for (int shift = 0; shift < 32 && (maxRank >> shift) != 0; shift += kBits) {
        std::fill(count, count + kBuckets, 0u);
        for (const SProxy& p : m_Proxies) ++count[(p.rank >> shift) & (kBuckets - 1)];
        uint32_t sum = 0;
        for (uint32_t& c : count) {
            const uint32_t here = c;
            c = sum;
            sum += here;
        }
        for (const SProxy& p : m_Proxies) m_ProxyScratch[count[(p.rank >> shift) & (kBuckets - 1)]++] = p;
        m_Proxies.swap(m_ProxyScratch);
    }
}

void CPhysicsParticleSystem::FindBodyContacts(b2World* world)
{
    m_BodyContacts.clear();
    if (!world || m_Proxies.empty()) return;
    const float diameter = Diameter(), inv = 1.0f / diameter;
    const float invMass = 1.0f / ParticleMass();
    const uint32_t rowFirst = (uint32_t)(m_Proxies.front().key >> 32), rowLast = (uint32_t)(m_Proxies.back().key >> 32);
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        if (!body->IsEnabled()) continue;
        const b2Vec2 centre = body->GetWorldCenter();
        float invBm, invBI;
        BodyInverseMass(body, &invBm, &invBI);
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
            if (fixture->IsSensor()) continue;
            const int32_t children = fixture->GetShape()->GetChildCount();
            for (int32_t child = 0; child < children; ++child) {
                const b2AABB& box = fixture->GetAABB(child);
                const uint32_t x0 = CellCoord(box.lowerBound.x - diameter, inv);
                const uint32_t x1 = CellCoord(box.upperBound.x + diameter, inv);
                const uint32_t y0 = std::max(CellCoord(box.lowerBound.y - diameter, inv), rowFirst);
                const uint32_t y1 = std::min(CellCoord(box.upperBound.y + diameter, inv), rowLast);
                for (uint32_t y = y0; y <= y1 && y >= y0; ++y) {
                    const uint64_t first = CellKey(x0, y), last = CellKey(x1, y);
                    auto it = std::lower_bound(m_Proxies.begin(), m_Proxies.end(), SProxy{first, -1, {}, 0});
                    for (; it != m_Proxies.end() && it->key <= last; ++it) {
                        const int32_t a = it->index;
                        const b2Vec2& p = m_Position[(size_t)a];
                        b2Vec2 n;
                        const float d = FixtureDistance(fixture, child, p, &n);
                        if (!(d < diameter)) continue;
                        const float invAm = (m_Flags[(size_t)a] & PHYS_PARTICLE_WALL) ? 0.0f : invMass;
                        const float rpn = b2Cross(p - centre, n);
                        const float invM = invAm + invBm + invBI * rpn * rpn;
                        m_BodyContacts.push_back(
                            {a, body, fixture, child, 1 - d * inv, d, -n, invM > 0 ? 1.0f / invM : 0.0f});
                    }
                }
            }
        }
    }
}

void CPhysicsParticleSystem::ComputeWeights()
{
    m_Weight.assign((size_t)Count(), 0.0f);
    for (const auto& c : m_Contacts) {
        m_Weight[(size_t)c.a] += c.weight;
        m_Weight[(size_t)c.b] += c.weight;
    }
    for (const auto& c : m_BodyContacts) m_Weight[(size_t)c.index] += c.weight;
}

// ---- velocity rules -----------------------------------------------------------------------------

void CPhysicsParticleSystem::ApplyGravity(float dt, const b2Vec2& gravity)
{
    const b2Vec2 dv = dt * m_GravityScale * gravity;
    for (b2Vec2& v : m_Velocity) v += dv;
}

void CPhysicsParticleSystem::SolveStaticPressure(float dt)
{
    const int32_t n = Count();
    const float criticalVelocity = Diameter() / dt;
    const float criticalPressure = m_Density * criticalVelocity * criticalVelocity;
    const float perWeight = m_Tuning.staticPressure * criticalPressure;
    const float maxPressure = kMaxPressure * criticalPressure;
    m_StaticPressure.resize((size_t)n, 0.0f);
    m_Accumulation.resize((size_t)n);
    for (int32_t t = 0; t < m_Tuning.staticPressureIterations; ++t) {
        std::fill(m_Accumulation.begin(), m_Accumulation.end(), 0.0f);
        for (const auto& c : m_Contacts)
            if (c.flags & PHYS_PARTICLE_STATIC_PRESSURE) {
                m_Accumulation[(size_t)c.a] += c.weight * m_StaticPressure[(size_t)c.b];
                m_Accumulation[(size_t)c.b] += c.weight * m_StaticPressure[(size_t)c.a];
            }
        for (int32_t i = 0; i < n; ++i) {
            const size_t k = (size_t)i;
            if (!(m_Flags[k] & PHYS_PARTICLE_STATIC_PRESSURE)) {
                m_StaticPressure[k] = 0;
                continue;
            }
            const float w = m_Weight[k];
            const float h = (m_Accumulation[k] + perWeight * (w - kMinWeight)) /
                            (w + m_Tuning.staticPressureRelaxation);
            m_StaticPressure[k] = std::clamp(h, 0.0f, maxPressure);
        }
    }
}

void CPhysicsParticleSystem::SolvePressure(float dt)
{
    const int32_t n = Count();
    const float diameter = Diameter();
    const float criticalVelocity = diameter / dt;
    const float criticalPressure = m_Density * criticalVelocity * criticalVelocity;
    const float perWeight = m_Tuning.pressure * criticalPressure;
    m_Accumulation.resize((size_t)n);
    for (int32_t i = 0; i < n; ++i) {
        const float w = m_Weight[(size_t)i];
        m_Accumulation[(size_t)i] = perWeight * std::max(0.0f, std::min(w, kMaxWeight) - kMinWeight);
    }
    if (m_AllFlags & kNoPressureFlags)
        for (int32_t i = 0; i < n; ++i)
            if (m_Flags[(size_t)i] & kNoPressureFlags) m_Accumulation[(size_t)i] = 0;
    if (m_AllFlags & PHYS_PARTICLE_STATIC_PRESSURE)
        for (int32_t i = 0; i < n; ++i)
            if (m_Flags[(size_t)i] & PHYS_PARTICLE_STATIC_PRESSURE)
                m_Accumulation[(size_t)i] += m_StaticPressure[(size_t)i];

    const float velocityPerPressure = dt / (m_Density * diameter);
    const float invMass = 1.0f / ParticleMass();
    for (const auto& c : m_BodyContacts) {
        const size_t a = (size_t)c.index;
        const float h = m_Accumulation[a] + perWeight * c.weight;
        const b2Vec2 f = (velocityPerPressure * c.weight * c.mass * h) * c.normal;
        m_Velocity[a] -= invMass * f;
        c.body->ApplyLinearImpulse(f, m_Position[a], true);
    }
    for (const auto& c : m_Contacts) {
        const float h = m_Accumulation[(size_t)c.a] + m_Accumulation[(size_t)c.b];
        const b2Vec2 f = (velocityPerPressure * c.weight * h) * c.normal;
        m_Velocity[(size_t)c.a] -= f;
        m_Velocity[(size_t)c.b] += f;
    }
}

void CPhysicsParticleSystem::SolveDamping(float dt)
{
    // Only the approaching part of two touching particles' relative speed is
    // damped: a particle that touches nothing keeps its speed.
    const float linear = m_Damping;
    const float quadratic = dt / Diameter();
    const float invMass = 1.0f / ParticleMass();
    for (const auto& c : m_BodyContacts) {
        const size_t a = (size_t)c.index;
        const b2Vec2 p = m_Position[a];
        const b2Vec2 vab = c.body->GetLinearVelocityFromWorldPoint(p) - m_Velocity[a];
        const float vn = b2Dot(vab, c.normal);
        if (vn >= 0) continue;
        const float damping = std::max(linear * c.weight, std::min(-quadratic * vn, 0.5f));
        const b2Vec2 f = (damping * c.mass * vn) * c.normal;
        m_Velocity[a] += invMass * f;
        c.body->ApplyLinearImpulse(-f, p, true);
    }
    for (const auto& c : m_Contacts) {
        const b2Vec2 vab = m_Velocity[(size_t)c.b] - m_Velocity[(size_t)c.a];
        const float vn = b2Dot(vab, c.normal);
        if (vn >= 0) continue;
        const float damping = std::max(linear * c.weight, std::min(-quadratic * vn, 0.5f));
        const b2Vec2 f = (damping * vn) * c.normal;
        m_Velocity[(size_t)c.a] += f;
        m_Velocity[(size_t)c.b] -= f;
    }
}

void CPhysicsParticleSystem::SolveExtraDamping()
{
    // Static-pressure particles also lose the speed with which they run into bodies.
    const float invMass = 1.0f / ParticleMass();
    for (const auto& c : m_BodyContacts) {
        const size_t a = (size_t)c.index;
        if (!(m_Flags[a] & PHYS_PARTICLE_STATIC_PRESSURE)) continue;
        const b2Vec2 p = m_Position[a];
        const float vn = b2Dot(c.body->GetLinearVelocityFromWorldPoint(p) - m_Velocity[a], c.normal);
        if (vn >= 0) continue;
        const b2Vec2 f = (0.5f * c.mass * vn) * c.normal;
        m_Velocity[a] += invMass * f;
        c.body->ApplyLinearImpulse(-f, p, true);
    }
}

void CPhysicsParticleSystem::SolveElastic(float dt)
{
    // Each triangle is turned to fit where its corners are heading, and the
    // corners are pulled towards the turned shape they had when made.
    const float strength = m_Tuning.elastic / dt;
    for (const auto& t : m_Triads) {
        if (!(t.flags & PHYS_PARTICLE_ELASTIC)) continue;
        const size_t a = (size_t)t.a, b = (size_t)t.b, c = (size_t)t.c;
        b2Vec2 pa = m_Position[a] + dt * m_Velocity[a];
        b2Vec2 pb = m_Position[b] + dt * m_Velocity[b];
        b2Vec2 pc = m_Position[c] + dt * m_Velocity[c];
        const b2Vec2 mid = (1.0f / 3.0f) * (pa + pb + pc);
        pa -= mid, pb -= mid, pc -= mid;
        b2Rot r;
        r.s = b2Cross(t.pa, pa) + b2Cross(t.pb, pb) + b2Cross(t.pc, pc);
        r.c = b2Dot(t.pa, pa) + b2Dot(t.pb, pb) + b2Dot(t.pc, pc);
        const float len2 = r.s * r.s + r.c * r.c;
        if (len2 <= 0) continue;
        const float invLen = 1.0f / std::sqrt(len2);
        r.s *= invLen, r.c *= invLen;
        const float k = strength * t.strength;
        m_Velocity[a] += k * (b2Mul(r, t.pa) - pa);
        m_Velocity[b] += k * (b2Mul(r, t.pb) - pb);
        m_Velocity[c] += k * (b2Mul(r, t.pc) - pc);
    }
}

void CPhysicsParticleSystem::SolveSpring(float dt)
{
    const float strength = m_Tuning.spring / dt;
    for (const auto& p : m_Pairs) {
        if (!(p.flags & PHYS_PARTICLE_SPRING)) continue;
        const size_t a = (size_t)p.a, b = (size_t)p.b;
        const b2Vec2 d = (m_Position[b] + dt * m_Velocity[b]) - (m_Position[a] + dt * m_Velocity[a]);
        const float r1 = d.Length();
        if (r1 <= b2_epsilon) continue;
        const b2Vec2 f = (strength * p.strength * (p.distance - r1) / r1) * d;
        m_Velocity[a] -= f;
        m_Velocity[b] += f;
    }
}

void CPhysicsParticleSystem::LimitVelocity(float dt)
{
    // No particle moves more than a diameter in a sub-step, so that none
    // jumps over a neighbour or a fixture.
    const float critical = Diameter() / dt, critical2 = critical * critical;
    for (b2Vec2& v : m_Velocity) {
        const float v2 = b2Dot(v, v);
        if (v2 > critical2) v *= critical / std::sqrt(v2);
    }
}

void CPhysicsParticleSystem::ComputeDepth()
{
    // Once per solid group (when made, joined or made solid): particles with
    // few neighbours of their group lie at its surface (depth 0); the others'
    // depth is the shortest path to the surface through the group's
    // contacts, relaxed over the contacts until nothing changes.
    std::vector<const SPhysParticleContact*> inner;
    for (const auto& c : m_Contacts) {
        const SPhysParticleGroup* g = m_Group[(size_t)c.a];
        if (g && g == m_Group[(size_t)c.b] && g->needsDepth) inner.push_back(&c);
    }
    std::vector<float> weight((size_t)Count(), 0.0f);
    for (const SPhysParticleContact* c : inner) {
        weight[(size_t)c->a] += c->weight;
        weight[(size_t)c->b] += c->weight;
    }
    const float unknown = std::numeric_limits<float>::max();
    for (auto& g : m_Groups) {
        if (!g->alive || !g->needsDepth) continue;
        for (int32_t i = g->first; i < g->first + g->count; ++i)
            m_Depth[(size_t)i] = weight[(size_t)i] < 0.8f ? 0.0f : unknown;
    }
    const int32_t rounds = (int32_t)std::sqrt((float)Count()) + 1;
    for (int32_t t = 0; t < rounds; ++t) {
        bool changed = false;
        for (const SPhysParticleContact* c : inner) {
            const float r = 1 - c->weight;
            float& da = m_Depth[(size_t)c->a];
            float& db = m_Depth[(size_t)c->b];
            if (db != unknown && da > db + r) da = db + r, changed = true;
            if (da != unknown && db > da + r) db = da + r, changed = true;
        }
        if (!changed) break;
    }
    const float diameter = Diameter();
    for (auto& g : m_Groups) {
        if (!g->alive || !g->needsDepth) continue;
        for (int32_t i = g->first; i < g->first + g->count; ++i) {
            float& d = m_Depth[(size_t)i];
            d = d == unknown ? 0.0f : d * diameter;
        }
        g->needsDepth = false;
    }
}

void CPhysicsParticleSystem::SolveSolid(float dt)
{
    // A particle of another group that has gone into a solid group is
    // pushed out, the harder the deeper it went.
    const float strength = m_Tuning.ejection / dt;
    for (const auto& c : m_Contacts) {
        const SPhysParticleGroup* ga = m_Group[(size_t)c.a];
        const SPhysParticleGroup* gb = m_Group[(size_t)c.b];
        if (ga == gb) continue;
        const float h = (ga && (ga->groupFlags & PHYS_GROUP_SOLID) ? m_Depth[(size_t)c.a] : 0.0f) +
                        (gb && (gb->groupFlags & PHYS_GROUP_SOLID) ? m_Depth[(size_t)c.b] : 0.0f);
        if (h <= 0) continue;
        const b2Vec2 f = (strength * h * c.weight) * c.normal;
        m_Velocity[(size_t)c.a] -= f;
        m_Velocity[(size_t)c.b] += f;
    }
}

void CPhysicsParticleSystem::SolveColourMixing()
{
    const int32_t strength = (int32_t)(128 * m_Tuning.colourMixing);
    for (const auto& c : m_Contacts)
        if (m_Flags[(size_t)c.a] & m_Flags[(size_t)c.b] & PHYS_PARTICLE_COLOUR_MIXING)
            MixColour(m_Colour[(size_t)c.a], m_Colour[(size_t)c.b], strength);
}

void CPhysicsParticleSystem::SolveViscous()
{
    // Touching particles move towards their common velocity.
    const float strength = m_Tuning.viscous;
    const float invMass = 1.0f / ParticleMass();
    for (const auto& c : m_BodyContacts) {
        const size_t a = (size_t)c.index;
        if (!(m_Flags[a] & PHYS_PARTICLE_VISCOUS)) continue;
        const b2Vec2 p = m_Position[a];
        const b2Vec2 f = (strength * c.mass * c.weight) * (c.body->GetLinearVelocityFromWorldPoint(p) - m_Velocity[a]);
        m_Velocity[a] += invMass * f;
        c.body->ApplyLinearImpulse(-f, p, true);
    }
    for (const auto& c : m_Contacts) {
        if (!(c.flags & PHYS_PARTICLE_VISCOUS)) continue;
        const b2Vec2 f = (strength * c.weight) * (m_Velocity[(size_t)c.b] - m_Velocity[(size_t)c.a]);
        m_Velocity[(size_t)c.a] += f;
        m_Velocity[(size_t)c.b] -= f;
    }
}

void CPhysicsParticleSystem::SolvePowder(float dt)
{
    // Grains only push when pressed closer than the grid stride; nothing pulls them together.
    const float strength = m_Tuning.powder * Diameter() / dt;
    const float minWeight = 1.0f - PHYS_PARTICLE_STRIDE;
    const float invMass = 1.0f / ParticleMass();
    for (const auto& c : m_BodyContacts) {
        const size_t a = (size_t)c.index;
        if (!(m_Flags[a] & PHYS_PARTICLE_POWDER) || c.weight <= minWeight) continue;
        const b2Vec2 f = (strength * c.mass * (c.weight - minWeight)) * c.normal;
        m_Velocity[a] -= invMass * f;
        c.body->ApplyLinearImpulse(f, m_Position[a], true);
    }
    for (const auto& c : m_Contacts) {
        if (!(c.flags & PHYS_PARTICLE_POWDER) || c.weight <= minWeight) continue;
        const b2Vec2 f = (strength * (c.weight - minWeight)) * c.normal;
        m_Velocity[(size_t)c.a] -= f;
        m_Velocity[(size_t)c.b] += f;
    }
}

void CPhysicsParticleSystem::SolveTension(float dt)
{
    // Surface tension: a particle at the surface (few neighbours on one
    // side) is drawn back towards the bulk.
    const int32_t n = Count();
    m_Accumulation2.assign((size_t)n, b2Vec2(0, 0));
    for (const auto& c : m_Contacts)
        if (c.flags & PHYS_PARTICLE_TENSILE) {
            const b2Vec2 wn = c.weight * c.normal;
            m_Accumulation2[(size_t)c.a] -= wn;
            m_Accumulation2[(size_t)c.b] += wn;
        }
    const float criticalVelocity = Diameter() / dt;
    const float pressure = m_Tuning.surfaceTensionPressure * criticalVelocity;
    const float normal = m_Tuning.surfaceTensionNormal * criticalVelocity;
    const float maxVariation = kMaxForce * criticalVelocity;
    for (const auto& c : m_Contacts) {
        if (!(c.flags & PHYS_PARTICLE_TENSILE)) continue;
        const float h = m_Weight[(size_t)c.a] + m_Weight[(size_t)c.b];
        const b2Vec2 s = m_Accumulation2[(size_t)c.b] - m_Accumulation2[(size_t)c.a];
        const float fn = std::min(pressure * (h - 2) + normal * b2Dot(s, c.normal), maxVariation) * c.weight;
        const b2Vec2 f = fn * c.normal;
        m_Velocity[(size_t)c.a] -= f;
        m_Velocity[(size_t)c.b] += f;
    }
}

void CPhysicsParticleSystem::SolveRepulsive(float dt)
{
    // Repulsive particles push the particles of other groups away.
    const float strength = m_Tuning.repulsive * Diameter() / dt;
    for (const auto& c : m_Contacts) {
        if (!(c.flags & PHYS_PARTICLE_REPULSIVE) || m_Group[(size_t)c.a] == m_Group[(size_t)c.b]) continue;
        const b2Vec2 f = (strength * c.weight) * c.normal;
        m_Velocity[(size_t)c.a] -= f;
        m_Velocity[(size_t)c.b] += f;
    }
}

void CPhysicsParticleSystem::SolveRigid(float dt)
{
    // A rigid group moves as one body: its momentum and angular momentum are
    // kept, and every particle gets the velocity that carries it along that
    // one motion.
    const float inv = 1.0f / dt;
    for (auto& owned : m_Groups) {
        SPhysParticleGroup* g = owned.get();
        if (!g->alive || g->count == 0 || !(g->groupFlags & PHYS_GROUP_RIGID)) continue;
        const b2Vec2 centre = GroupCenter(g);
        b2Vec2 velocity = GroupLinearVelocity(g);
        float angular = GroupAngularVelocity(g);
        SolveRigidContacts(g, dt, centre, &velocity, &angular);
        const b2Rot rotation(dt * angular);
        const b2Transform motion(centre + dt * velocity - b2Mul(rotation, centre), rotation);
        g->transform = b2Mul(motion, g->transform);
        b2Transform perSecond;
        perSecond.p = inv * motion.p;
        perSecond.q.s = inv * motion.q.s;
        perSecond.q.c = inv * (motion.q.c - 1);
        for (int32_t i = g->first; i < g->first + g->count; ++i)
            m_Velocity[(size_t)i] = b2Mul(perSecond, m_Position[(size_t)i]);
    }
}

void CPhysicsParticleSystem::SolveRigidContacts(SPhysParticleGroup* g, float dt, const b2Vec2& centre,
                                                b2Vec2* velocity, float* angular)
{
    // The group meets fixtures as one body: at each of its particles' fixture
    // contacts it may approach no faster than it takes to close the gap in
    // this sub-step; the impulse that holds it back goes to the group's
    // motion, and the opposite one to the fixture's body.
    const float mass = GroupMass(g), inertia = GroupInertia(g);
    if (mass <= 0) return;
    const float invMass = 1.0f / mass, invInertia = inertia > 0 ? 1.0f / inertia : 0.0f;
    const float inv = 1.0f / dt;
    for (int32_t pass = 0; pass < 4; ++pass) {
        bool changed = false;
        for (const auto& c : m_BodyContacts) {
            if (m_Group[(size_t)c.index] != g) continue;
            const b2Vec2 p = m_Position[(size_t)c.index];
            const b2Vec2 r = p - centre;
            const b2Vec2 vp = *velocity + b2Cross(*angular, r);
            const b2Vec2 vb = c.body->GetLinearVelocityFromWorldPoint(p);
            // The approaching speed and the speed that just closes the gap.
            const float approach = b2Dot(vp - vb, c.normal);
            const float allowed = std::max(c.distance - b2_linearSlop, 0.0f) * inv;
            if (approach <= allowed) continue;
            const float rn = b2Cross(r, c.normal);
            float invBm, invBI;
            BodyInverseMass(c.body, &invBm, &invBI);
            const float rbn = b2Cross(p - c.body->GetWorldCenter(), c.normal);
            const float k = invMass + invInertia * rn * rn + invBm + invBI * rbn * rbn;
            const b2Vec2 impulse = ((approach - allowed) / k) * c.normal;
            *velocity -= invMass * impulse;
            *angular -= invInertia * b2Cross(r, impulse);
            c.body->ApplyLinearImpulse(impulse, p, true);
            changed = true;
        }
        if (!changed) break;
    }
}

void CPhysicsParticleSystem::SolveWall()
{
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i)
        if (m_Flags[(size_t)i] & PHYS_PARTICLE_WALL) m_Velocity[(size_t)i].SetZero();
}

void CPhysicsParticleSystem::SolveCollision(float dt)
{
    // A particle whose path crosses a fixture stops just outside it; the
    // body takes the momentum the particle lost.
    const float inv = 1.0f / dt;
    const float mass = ParticleMass();
    for (const auto& c : m_BodyContacts) {
        const size_t a = (size_t)c.index;
        if (m_Flags[a] & PHYS_PARTICLE_WALL) continue;
        const b2Vec2 p1 = m_Position[a], v1 = m_Velocity[a];
        b2RayCastInput input;
        input.p1 = p1;
        input.p2 = p1 + dt * v1;
        input.maxFraction = 1;
        b2RayCastOutput output;
        if (!c.fixture->RayCast(&output, input, c.child)) continue;
        const b2Vec2 hit = (1 - output.fraction) * input.p1 + output.fraction * input.p2 + b2_linearSlop * output.normal;
        const b2Vec2 v = inv * (hit - p1);
        m_Velocity[a] = v;
        c.body->ApplyLinearImpulse(mass * (v1 - v), hit, true);
    }
}

void CPhysicsParticleSystem::SolveBarrier(float dt)
{
    // No particle crosses the line between two paired barrier particles: one
    // whose path would cross it moves with the line instead.
    const float diameter = Diameter(), inv = 1.0f / diameter;
    // Barriers that are walls stand still: the forces of this sub-step have
    // not moved them.
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i)
        if ((m_Flags[(size_t)i] & (PHYS_PARTICLE_BARRIER | PHYS_PARTICLE_WALL)) == (PHYS_PARTICLE_BARRIER | PHYS_PARTICLE_WALL))
            m_Velocity[(size_t)i].SetZero();
    for (const auto& pair : m_Pairs) {
        if (!(pair.flags & PHYS_PARTICLE_BARRIER)) continue;
        const size_t a = (size_t)pair.a, b = (size_t)pair.b;
        const b2Vec2 pa = m_Position[a], pb = m_Position[b];
        const b2Vec2 va = m_Velocity[a], vb = m_Velocity[b];
        b2AABB box;
        box.lowerBound = b2Min(b2Min(pa, pa + dt * va), b2Min(pb, pb + dt * vb));
        box.upperBound = b2Max(b2Max(pa, pa + dt * va), b2Max(pb, pb + dt * vb));
        const uint32_t x0 = CellCoord(box.lowerBound.x - diameter, inv), x1 = CellCoord(box.upperBound.x + diameter, inv);
        const uint32_t y0 = CellCoord(box.lowerBound.y - diameter, inv), y1 = CellCoord(box.upperBound.y + diameter, inv);
        for (uint32_t y = y0; y <= y1 && y >= y0; ++y) {
            auto it = std::lower_bound(m_Proxies.begin(), m_Proxies.end(), SProxy{CellKey(x0, y), -1, {}, 0});
            for (; it != m_Proxies.end() && it->key <= CellKey(x1, y); ++it) {
                const size_t c = (size_t)it->index;
                if (c == a || c == b || (m_Flags[c] & PHYS_PARTICLE_BARRIER)) continue;
                // Relative to a: the line a-b turns and stretches while c moves;
                // the crossing time t in [0, 1] solves cross(ab(t), ac(t)) = 0.
                const b2Vec2 ab = pb - pa, ac = m_Position[c] - pa;
                const b2Vec2 vab = dt * (vb - va), vac = dt * (m_Velocity[c] - va);
                const float e2 = b2Cross(vab, vac), e1 = b2Cross(ab, vac) - b2Cross(ac, vab), e0 = b2Cross(ab, ac);
                float t;
                if (std::fabs(e2) > b2_epsilon) {
                    const float disc = e1 * e1 - 4 * e0 * e2;
                    if (disc < 0) continue;
                    const float root = std::sqrt(disc);
                    float t1 = (-e1 - root) / (2 * e2), t2 = (-e1 + root) / (2 * e2);
                    if (t1 > t2) std::swap(t1, t2);
                    t = (t1 >= 0 && t1 <= 1) ? t1 : t2;
                } else if (std::fabs(e1) > b2_epsilon) {
                    t = -e0 / e1;
                } else {
                    continue;
                }
                if (!(t >= 0 && t <= 1)) continue;
                const b2Vec2 abt = ab + t * vab, act = ac + t * vac;
                const float len2 = b2Dot(abt, abt);
                if (len2 <= 0) continue;
                const float s = b2Dot(act, abt) / len2;
                if (!(s >= 0 && s <= 1)) continue;
                m_Velocity[c] = (1 - s) * va + s * vb;
            }
        }
    }
}

void CPhysicsParticleSystem::MakeReactiveBonds()
{
    // A reactive particle binds, once, to the particles it touches as the
    // flags ask: pairs for springs and barriers, triangles for elastic.
    // Particles of one group were bound when it was made.
    const float strength = 1.0f;
    for (const auto& c : m_Contacts) {
        if (!(c.flags & PHYS_PARTICLE_REACTIVE)) continue;
        if (m_Group[(size_t)c.a] && m_Group[(size_t)c.a] == m_Group[(size_t)c.b]) continue;
        if (c.flags & (PHYS_PARTICLE_SPRING | PHYS_PARTICLE_BARRIER))
            m_Pairs.push_back({c.a, c.b, c.flags, strength,
                               b2Distance(m_Position[(size_t)c.a], m_Position[(size_t)c.b])});
    }
    if (m_AllFlags & PHYS_PARTICLE_ELASTIC) {
        // Triangles of three particles touching each other, one of them reactive.
        const int32_t n = Count();
        std::vector<int32_t> start((size_t)n + 1, 0);
        for (const auto& c : m_Contacts) ++start[(size_t)std::min(c.a, c.b) + 1];
        for (int32_t i = 0; i < n; ++i) start[(size_t)i + 1] += start[(size_t)i];
        std::vector<int32_t> next(start.begin(), start.end() - 1), adj(m_Contacts.size());
        for (const auto& c : m_Contacts) adj[(size_t)next[(size_t)std::min(c.a, c.b)]++] = std::max(c.a, c.b);
        auto touches = [&](int32_t lo, int32_t hi) {
            return std::find(adj.begin() + start[(size_t)lo], adj.begin() + start[(size_t)lo + 1], hi) !=
                   adj.begin() + start[(size_t)lo + 1];
        };
        for (int32_t a = 0; a < n; ++a)
            for (int32_t x = start[(size_t)a]; x < start[(size_t)a + 1]; ++x)
                for (int32_t y = x + 1; y < start[(size_t)a + 1]; ++y) {
                    const int32_t b = std::min(adj[(size_t)x], adj[(size_t)y]), c = std::max(adj[(size_t)x], adj[(size_t)y]);
                    const uint32_t f = m_Flags[(size_t)a] | m_Flags[(size_t)b] | m_Flags[(size_t)c];
                    if (!(f & PHYS_PARTICLE_REACTIVE) || !(f & PHYS_PARTICLE_ELASTIC) || !touches(b, c)) continue;
                    const SPhysParticleGroup* g = m_Group[(size_t)a];
                    if (g && g == m_Group[(size_t)b] && g == m_Group[(size_t)c]) continue;
                    AddTriad(a, b, c, f, strength);
                }
    }
    for (uint32_t& f : m_Flags) f &= ~PHYS_PARTICLE_REACTIVE;
    m_AllFlags &= ~PHYS_PARTICLE_REACTIVE;
}
