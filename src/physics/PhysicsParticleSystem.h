// The physics world's own particle layer: fluid particles that live in the
// world's units (metres, seconds), are pushed by gravity, keep apart from
// each other, stop at the fixtures of the world's bodies and are stepped
// with the world. Particles are made singly or in groups that fill a shape;
// the particles of a group always lie next to each other in the buffers,
// so a group is a first index and a count.
//
// Simplifications against a full fluid solver, chosen for the runner: all
// particles behave as water (the behaviour flags are stored and reported but
// only the wall flag changes the motion: wall particles do not move); groups
// are not rigid bodies; particles do not push bodies back.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

// Particle flags the layer itself looks at.
constexpr uint32_t PHYS_PARTICLE_WALL = 1u << 2;
// Group flags: a group that may stay with no particles.
constexpr uint32_t PHYS_GROUP_CAN_BE_EMPTY = 1u << 2;
// Particles lie this many diameters apart when a group fills a shape.
constexpr float PHYS_PARTICLE_STRIDE = 0.75f;
// The most grid points a group's shape is tested at.
constexpr double PHYS_MAX_GROUP_GRID = 4.0e6;

struct SPhysParticleColour {
    uint8_t r, g, b, a;
};

struct SPhysParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0, 0};
    b2Vec2 velocity{0, 0};
    SPhysParticleColour colour{0, 0, 0, 0};
    int32_t userData = 0;
};

struct SPhysParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    SPhysParticleColour colour{0, 0, 0, 0};
    float strength = 1;
    const b2Shape* shape = nullptr;
    bool destroyAutomatically = true;
    int32_t userData = 0;
};

struct SPhysParticleGroup {
    int32_t first = 0;
    int32_t count = 0;
    uint32_t groupFlags = 0;
    b2Transform transform;
    float strength = 1;
    bool destroyAutomatically = true;
    bool alive = true;   // false once the layer destroyed it (empty at a step)
    int32_t userData = 0;
};

class CPhysicsParticleSystem {
public:
    // Index of the new particle, -1 when the maximum count is reached.
    int32_t CreateParticle(const SPhysParticleDef& def);
    // Removes the particle now; later particles move down by one.
    void DestroyParticle(int32_t index);
    // Removes every particle inside the shape placed by the transform; the count.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
    void DestroyParticlesInGroup(SPhysParticleGroup* group);
    // A new group filled from the definition's shape (null without a shape).
    SPhysParticleGroup* CreateGroup(const SPhysParticleGroupDef& def);
    // Moves b's particles into a; b is no longer alive.
    void JoinGroups(SPhysParticleGroup* a, SPhysParticleGroup* b);
    bool OwnsLiveGroup(const SPhysParticleGroup* group) const;

    // One world step of dt seconds under the world's gravity; fixtures of
    // the world stop the particles.
    void Step(float dt, const b2Vec2& gravity, b2World* world);

    int32_t Count() const { return (int32_t)m_Position.size(); }
    float ParticleMass() const;
    float GroupMass(const SPhysParticleGroup* g) const;
    float GroupInertia(const SPhysParticleGroup* g) const;
    b2Vec2 GroupCenter(const SPhysParticleGroup* g) const;
    b2Vec2 GroupLinearVelocity(const SPhysParticleGroup* g) const;
    float GroupAngularVelocity(const SPhysParticleGroup* g) const;

    std::vector<uint32_t> m_Flags;
    std::vector<b2Vec2> m_Position;
    std::vector<b2Vec2> m_Velocity;
    std::vector<SPhysParticleColour> m_Colour;
    std::vector<int32_t> m_UserData;
    std::vector<SPhysParticleGroup*> m_Group; // null for a particle of no group

    int32_t m_MaxCount = 0; // 0: no limit
    float m_Radius = 1.0f;
    float m_Density = 1.0f;
    float m_Damping = 0.0f;
    float m_GravityScale = 1.0f;

private:
    void Append(const SPhysParticleDef& def, SPhysParticleGroup* group);
    // Keeps the particles whose keep flag is set, in order, and recounts
    // the groups' ranges.
    void Compact(const std::vector<uint8_t>& keep);
    void Reorder(const std::vector<int32_t>& order);
    void RecountGroups();

    std::vector<std::unique_ptr<SPhysParticleGroup>> m_Groups;
};
