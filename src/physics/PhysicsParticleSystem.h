// The physics world's own particle layer: fluid and soft-body particles that
// live in the world's units (metres, seconds) and are stepped with the world.
// Particles are made singly or in groups that fill a shape; the particles of
// a group always lie next to each other in the buffers, so a group is a first
// index and a count.
//
// The solver works on velocities, pair by pair (PhysicsParticleSolver.cpp):
// every step finds the particles closer than one diameter through a sorted
// grid of diameter-sized cells, and the contacts with the fixtures of the
// world's bodies; each contact has a weight 1 - distance / diameter. The sum
// of a particle's weights stands for the local density, and the velocities are
// corrected pair by pair by the particle flags' rules (pressure, damping,
// viscosity, springs, triangles that keep their shape, surface tension, ...).
// Contacts with bodies exchange impulses both ways.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

// Particle flags (one particle's behaviour). Water is no flag at all.
constexpr uint32_t PHYS_PARTICLE_ZOMBIE = 1u << 1;          // removed at the next step
constexpr uint32_t PHYS_PARTICLE_WALL = 1u << 2;            // does not move
constexpr uint32_t PHYS_PARTICLE_SPRING = 1u << 3;          // pairs keep their distance
constexpr uint32_t PHYS_PARTICLE_ELASTIC = 1u << 4;         // triangles keep their shape
constexpr uint32_t PHYS_PARTICLE_VISCOUS = 1u << 5;         // neighbours share velocity
constexpr uint32_t PHYS_PARTICLE_POWDER = 1u << 6;          // repulsion without cohesion
constexpr uint32_t PHYS_PARTICLE_TENSILE = 1u << 7;         // surface tension
constexpr uint32_t PHYS_PARTICLE_COLOUR_MIXING = 1u << 8;   // neighbours' colours blend
constexpr uint32_t PHYS_PARTICLE_BARRIER = 1u << 10;        // pairs that others cannot pass
constexpr uint32_t PHYS_PARTICLE_STATIC_PRESSURE = 1u << 11; // pressure that settles at rest
constexpr uint32_t PHYS_PARTICLE_REACTIVE = 1u << 12;       // joins what it touches
constexpr uint32_t PHYS_PARTICLE_REPULSIVE = 1u << 13;      // pushes other groups away

// Group flags.
constexpr uint32_t PHYS_GROUP_SOLID = 1u << 0;         // other groups are pushed out of it
constexpr uint32_t PHYS_GROUP_RIGID = 1u << 1;         // moves as one body
constexpr uint32_t PHYS_GROUP_CAN_BE_EMPTY = 1u << 2;  // may stay with no particles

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
    bool needsDepth = false; // a solid group whose particles' depths are to be found
    bool named = true;       // a script's slot still names it: the record stays
    int32_t userData = 0;
};

// The strengths of the solver's rules, each a fraction of what would undo a
// disturbance within one step.
struct SPhysParticleTuning {
    float pressure = 0.05f;
    float elastic = 0.25f;
    float spring = 0.25f;
    float viscous = 0.25f;
    float surfaceTensionPressure = 0.2f;
    float surfaceTensionNormal = 0.2f;
    float repulsive = 1.0f;
    float powder = 0.5f;
    float ejection = 0.5f;
    float staticPressure = 0.2f;
    float staticPressureRelaxation = 0.2f;
    int32_t staticPressureIterations = 8;
    float colourMixing = 0.5f;
};

// Two particles closer than one diameter.
struct SPhysParticleContact {
    int32_t a, b;
    float weight;    // 1 - distance / diameter
    b2Vec2 normal;   // from a to b
    uint32_t flags;  // both particles' flags
};

// A particle closer than one diameter to a fixture.
struct SPhysParticleBodyContact {
    int32_t index;
    b2Body* body;
    b2Fixture* fixture;
    int32_t child;
    float weight;
    float distance;  // from the particle's centre to the fixture (negative inside)
    b2Vec2 normal;   // from the particle towards the fixture
    float mass;      // the effective mass of the pair along the normal
};

// Two particles held at a distance (spring and barrier particles).
struct SPhysParticlePair {
    int32_t a, b;
    uint32_t flags;
    float strength;
    float distance;
};

// Three particles held in a shape (elastic particles): their offsets from
// their middle when made.
struct SPhysParticleTriad {
    int32_t a, b, c;
    uint32_t flags;
    float strength;
    b2Vec2 pa, pb, pc;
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
    // Moves b's particles into a, binds the particles along the seam as the
    // flags ask; b is no longer alive.
    void JoinGroups(SPhysParticleGroup* a, SPhysParticleGroup* b);
    bool OwnsLiveGroup(const SPhysParticleGroup* group) const;
    // No slot names the group any more: its record goes once it is destroyed.
    void ReleaseGroup(SPhysParticleGroup* group);
    // The group records kept (live ones and destroyed ones still named).
    int32_t GroupRecordCount() const { return (int32_t)m_Groups.size(); }
    // Drops every particle, group, pair and triangle.
    void Clear();

    // One world step of dt seconds under the world's gravity, before the
    // world's bodies are stepped: the fixtures of the world stop the
    // particles, and the bodies take the impulses the particles give them.
    void Step(float dt, const b2Vec2& gravity, b2World* world);

    int32_t Count() const { return (int32_t)m_Position.size(); }
    float Diameter() const { return 2 * m_Radius; }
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
    std::vector<float> m_Depth; // in a solid group: the distance to its surface

    std::vector<SPhysParticlePair> m_Pairs;
    std::vector<SPhysParticleTriad> m_Triads;

    int32_t m_MaxCount = 0; // 0: no limit
    float m_Radius = 1.0f;
    float m_Density = 1.0f;
    float m_Damping = 1.0f;
    float m_GravityScale = 1.0f;
    SPhysParticleTuning m_Tuning;

    // The particle contacts of the last sub-step.
    std::vector<SPhysParticleContact> m_Contacts;

private:
    void Append(const SPhysParticleDef& def, SPhysParticleGroup* group);
    // Keeps the particles whose keep flag is set, in order, recounts the
    // groups' ranges and renumbers the pairs and triangles.
    void Compact(const std::vector<uint8_t>& keep);
    void Reorder(const std::vector<int32_t>& order);
    void RecountGroups();
    void Renumber(const std::vector<int32_t>& newIndex);
    // Pairs and triangles among the particles [first, end) as their flags
    // ask; with `seam`, only those that bind a particle below `seam` to one
    // at or above it.
    void BindParticles(int32_t first, int32_t end, int32_t seam, float strength);
    // A triangle that holds the three particles in their present shape.
    void AddTriad(int32_t a, int32_t b, int32_t c, uint32_t flags, float strength);

    // The solver (PhysicsParticleSolver.cpp).
    void SubStep(float dt, const b2Vec2& gravity, b2World* world);
    void RemoveZombies();
    void FindContacts();
    void FindBodyContacts(b2World* world);
    void ComputeWeights();
    void ApplyGravity(float dt, const b2Vec2& gravity);
    void SolveStaticPressure(float dt);
    void SolvePressure(float dt);
    void SolveDamping(float dt);
    void SolveExtraDamping();
    void SolveElastic(float dt);
    void SolveSpring(float dt);
    void LimitVelocity(float dt);
    void ComputeDepth();
    void SolveSolid(float dt);
    void SolveColourMixing();
    void SolveViscous();
    void SolvePowder(float dt);
    void SolveTension(float dt);
    void SolveRepulsive(float dt);
    void SolveRigid(float dt);
    void SolveRigidContacts(SPhysParticleGroup* g, float dt, const b2Vec2& centre, b2Vec2* velocity, float* angular);
    void SolveWall();
    void SolveCollision(float dt);
    void SolveBarrier(float dt);
    void MakeReactiveBonds();

    struct SProxy {
        uint64_t key;
        int32_t index;
        b2Vec2 position; // a copy, so that the neighbour walk reads memory in order
        uint32_t rank;   // the cell's place in the row-by-row order of the cells in use
        bool operator<(const SProxy& o) const { return key < o.key || (key == o.key && index < o.index); }
    };

    std::vector<std::unique_ptr<SPhysParticleGroup>> m_Groups;
    // The fixture contacts of the sub-step being solved (empty between steps).
    std::vector<SPhysParticleBodyContact> m_BodyContacts;
    // Scratch of the step, kept to avoid allocating every step.
    std::vector<SProxy> m_Proxies;
    std::vector<SProxy> m_ProxyScratch;
    void SortProxies();
    std::vector<float> m_Weight;
    std::vector<float> m_Accumulation;
    std::vector<float> m_StaticPressure;
    std::vector<b2Vec2> m_Accumulation2;
    uint32_t m_AllFlags = 0;
};
