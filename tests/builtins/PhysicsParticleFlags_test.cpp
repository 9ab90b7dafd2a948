// The particle flags and group flags through the particle built-ins and the
// world's step: each behaviour set against water (no flags) in the same
// scene, so that a rule that does nothing shows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runner/PhysicsTestWorld.h"
#include "builtins/BuiltinCall.h"
#include "builtins/Register.h"
#include "builtins/physics/Function_Physics.h"
#include "script/Code_Function.h"

namespace {

class PhysicsParticleFlagsTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        InitPhysicsFunctions();
        // Particles 4 pixels in radius: 6 pixels apart in a group.
        Call("physics_particle_set_radius", {4});
    }
    void TearDown() override
    {
        Code_Function_FreeAll();
        PhysicsTest::TearDown();
    }
    double Call(const char* name, std::vector<double> args) { return CallBuiltinAs(name, nullptr, args); }
    // A group of the flags filling a box of the half size around (x, y).
    int32_t Group(uint32_t flags, uint32_t groupFlags, double x, double y, double hw, double hh, double vx = 0,
                  double spin = 0, uint32_t colour = 0xFFFFFF)
    {
        Call("physics_particle_group_begin", {(double)flags, (double)groupFlags, x, y, 0, vx, 0, spin, (double)colour, 1, 1, 0});
        Call("physics_particle_group_box", {hw, hh, 0});
        return (int32_t)Call("physics_particle_group_end", {});
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) m_World->Update(60, false);
    }
    void ClearParticles()
    {
        Call("physics_particle_delete_region_circle", {0, 0, 1e6});
        PS().m_Pairs.clear();
        PS().m_Triads.clear();
    }
    b2Vec2 Pos(int32_t i) { return (1.0f / m_World->m_Scale) * PS().m_Position[(size_t)i]; }
    const SPhysParticleGroup* G(int32_t slot) { return m_World->ParticleGroupAt(slot); }
    // The greatest distance in pixels of a group's particles from its centre.
    float Reach(int32_t slot)
    {
        const SPhysParticleGroup* g = G(slot);
        const b2Vec2 c = PS().GroupCenter(g);
        float r = 0;
        for (int32_t i = g->first; i < g->first + g->count; ++i)
            r = std::max(r, b2Distance(PS().m_Position[(size_t)i], c) / m_World->m_Scale);
        return r;
    }
    CPhysicsParticleSystem& PS() { return m_World->m_Particles; }
};

TEST_F(PhysicsParticleFlagsTest, SpringAndElasticGroupsHoldTogetherWhileSpinningWaterFliesApart)
{
    m_World->SetGravity(0, 0);
    struct Case {
        uint32_t flags;
        bool holds;
    } cases[] = {{0, false}, {PHYS_PARTICLE_SPRING, true}, {PHYS_PARTICLE_ELASTIC, true}};
    for (const Case& c : cases) {
        ClearParticles();
        // A turn a second.
        const int32_t g = Group(c.flags, 0, 200, 200, 24, 24, 0, 360);
        const float before = Reach(g);
        Steps(60);
        if (c.holds) EXPECT_LT(Reach(g), before * 1.2f) << c.flags;
        else EXPECT_GT(Reach(g), before * 2) << c.flags;
    }
    // The bonds are made with the group: pairs for springs, triangles for elastic.
    ClearParticles();
    Group(PHYS_PARTICLE_SPRING, 0, 0, 0, 6, 6);
    Group(PHYS_PARTICLE_ELASTIC, 0, 100, 0, 6, 6);
    Group(0, 0, 200, 0, 6, 6);
    for (const SPhysParticlePair& p : PS().m_Pairs) EXPECT_LT(Pos(p.a).x, 50);
    for (const SPhysParticleTriad& t : PS().m_Triads) EXPECT_NEAR(Pos(t.a).x, 100, 10);
    EXPECT_GT(PS().m_Pairs.size(), 0u);
    EXPECT_GT(PS().m_Triads.size(), 0u);
}

TEST_F(PhysicsParticleFlagsTest, ZombiesGoAtTheNextStepAndTheBondsFollowTheRenumbering)
{
    const int32_t a = Group(PHYS_PARTICLE_SPRING, PHYS_GROUP_CAN_BE_EMPTY, 0, 0, 12, 12);
    const int32_t b = Group(PHYS_PARTICLE_SPRING, 0, 100, 0, 6, 6);
    const int32_t na = G(a)->count, nb = G(b)->count;
    // Kill the whole first group and one particle of the second.
    for (int32_t i = 0; i < na; ++i) Call("physics_particle_set_flags", {(double)i, PHYS_PARTICLE_SPRING | PHYS_PARTICLE_ZOMBIE});
    Call("physics_particle_set_flags", {(double)na, PHYS_PARTICLE_SPRING | PHYS_PARTICLE_ZOMBIE});
    EXPECT_EQ(Call("physics_particle_count", {}), na + nb); // nothing goes before the step
    Steps(1);
    EXPECT_EQ(Call("physics_particle_count", {}), nb - 1);
    EXPECT_EQ(Call("physics_particle_group_count", {(double)b}), nb - 1);
    EXPECT_NE(G(a), nullptr); // may be empty
    ASSERT_GT(PS().m_Pairs.size(), 0u);
    for (const SPhysParticlePair& p : PS().m_Pairs) {
        EXPECT_LT(p.a, nb - 1);
        EXPECT_LT(p.b, nb - 1);
        // Still the neighbours they were made between.
        EXPECT_NEAR(b2Distance(PS().m_Position[(size_t)p.a], PS().m_Position[(size_t)p.b]), p.distance, 0.05f);
    }
}

TEST_F(PhysicsParticleFlagsTest, ColourMixingBlendsTouchingParticlesThatBothMix)
{
    m_World->SetGravity(0, 0);
    struct Case {
        uint32_t first, second;
        bool mixes;
    } cases[] = {{PHYS_PARTICLE_COLOUR_MIXING, PHYS_PARTICLE_COLOUR_MIXING, true},
                 {PHYS_PARTICLE_COLOUR_MIXING, 0, false},
                 {0, 0, false}};
    for (const Case& c : cases) {
        ClearParticles();
        Call("physics_particle_create", {(double)c.first, 100, 100, 0, 0, 0x0000FF, 1, 0});  // red
        Call("physics_particle_create", {(double)c.second, 105, 100, 0, 0, 0xFF0000, 1, 0}); // blue
        Steps(1);
        const SPhysParticleColour a = PS().m_Colour[0], b = PS().m_Colour[1];
        if (c.mixes) {
            // A quarter of the difference moves each way (the shift rounds down).
            EXPECT_EQ(a.r, 191);
            EXPECT_EQ(a.b, 63);
            EXPECT_EQ(b.r, 64);
            EXPECT_EQ(b.b, 192);
        } else {
            EXPECT_EQ(a.r, 255);
            EXPECT_EQ(b.b, 255);
            EXPECT_EQ(a.b, 0);
        }
    }
}

TEST_F(PhysicsParticleFlagsTest, SurfaceTensionRoundsASquareDroplet)
{
    m_World->SetGravity(0, 0);
    // Water at rest keeps its square; a tensile square draws its corners in.
    float corner[2];
    const uint32_t flags[] = {0, PHYS_PARTICLE_TENSILE};
    for (int k = 0; k < 2; ++k) {
        ClearParticles();
        const int32_t g = Group(flags[k], 0, 200, 200, 24, 24);
        const float before = Reach(g);
        Steps(60);
        corner[k] = Reach(g) / before;
    }
    EXPECT_NEAR(corner[0], 1, 0.02);
    EXPECT_LT(corner[1], 0.95);
}

TEST_F(PhysicsParticleFlagsTest, RepulsiveAndSolidGroupsPushOtherGroupsOut)
{
    m_World->SetGravity(0, 0);
    // A 24 x 24 group and a water group whose first column has gone half a
    // stride past the other's last: water pushes back by its pressure alone;
    // repulsive particles and a solid group push harder.
    struct Case {
        uint32_t flags, groupFlags;
    } cases[] = {{0, 0}, {PHYS_PARTICLE_REPULSIVE, 0}, {0, PHYS_GROUP_SOLID}};
    float after[3];
    for (int k = 0; k < 3; ++k) {
        ClearParticles();
        const int32_t a = Group(cases[k].flags, cases[k].groupFlags, 100, 100, 12, 12);
        const int32_t b = Group(0, 0, 100 + 24 - 3, 100, 12, 12);
        Steps(30);
        after[k] = (PS().GroupCenter(G(b)).x - PS().GroupCenter(G(a)).x) / m_World->m_Scale;
    }
    EXPECT_GT(after[1], after[0] + 5);
    EXPECT_GT(after[2], after[0] + 5);
    // Touching without going in, a solid group's surface does not push.
    ClearParticles();
    const int32_t a = Group(0, PHYS_GROUP_SOLID, 100, 100, 12, 12);
    const int32_t b = Group(0, 0, 100 + 24 + 6, 100, 12, 12);
    const float gap = (PS().GroupCenter(G(b)).x - PS().GroupCenter(G(a)).x) / m_World->m_Scale;
    Steps(30);
    EXPECT_NEAR((PS().GroupCenter(G(b)).x - PS().GroupCenter(G(a)).x) / m_World->m_Scale, gap, 1);
}

TEST_F(PhysicsParticleFlagsTest, PowderAndStaticPressureColumnsAreSqueezedLessThanWater)
{
    // A narrow well 30 pixels wide with a floor at 390 and a column 200
    // pixels tall in it. Water carries the weight above by being squeezed;
    // powder grains push back hard once closer than a grid stride, and
    // static pressure builds up until it carries the weight.
    BindBox(NewInstance(115, 400), 30, 10, 0);
    BindBox(NewInstance(90, 250), 10, 150, 0);
    BindBox(NewInstance(140, 250), 10, 150, 0);
    const uint32_t flags[] = {0, PHYS_PARTICLE_POWDER, PHYS_PARTICLE_STATIC_PRESSURE};
    float top[3];
    for (int k = 0; k < 3; ++k) {
        ClearParticles();
        const int32_t g = Group(flags[k], 0, 115, 280, 12, 100);
        Steps(240);
        float t = 1e9f;
        for (int32_t i = G(g)->first; i < G(g)->first + G(g)->count; ++i) t = std::min(t, Pos(i).y);
        top[k] = t;
        // Nothing left the well.
        for (int32_t i = G(g)->first; i < G(g)->first + G(g)->count; ++i) {
            EXPECT_GT(Pos(i).x, 100) << flags[k];
            EXPECT_LT(Pos(i).x, 130) << flags[k];
            EXPECT_LT(Pos(i).y, 390) << flags[k];
        }
    }
    EXPECT_GT(top[0], 200); // squeezed from 180
    EXPECT_LT(top[1], top[0] - 4);
    EXPECT_LT(top[2], top[0] - 20);
}

TEST_F(PhysicsParticleFlagsTest, ReactiveParticlesBindToWhatTheyTouchOnce)
{
    m_World->SetGravity(0, 0);
    const int32_t a = Group(PHYS_PARTICLE_SPRING, 0, 100, 100, 6, 6);
    const int32_t b = Group(PHYS_PARTICLE_SPRING | PHYS_PARTICLE_REACTIVE, 0, 100 + 12 + 6, 100, 6, 6);
    const size_t made = PS().m_Pairs.size();
    Steps(1);
    // New pairs across the two groups, and no reactive flag left.
    size_t across = 0;
    for (const SPhysParticlePair& p : PS().m_Pairs)
        across += (PS().m_Group[(size_t)p.a] == G(a)) != (PS().m_Group[(size_t)p.b] == G(a));
    EXPECT_GT(across, 0u);
    EXPECT_EQ(PS().m_Pairs.size(), made + across);
    for (uint32_t f : PS().m_Flags) EXPECT_EQ(f & PHYS_PARTICLE_REACTIVE, 0u);
    Steps(1);
    EXPECT_EQ(PS().m_Pairs.size(), made + across);
    // Pulled apart, the second group drags the first along.
    for (int32_t i = G(b)->first; i < G(b)->first + G(b)->count; ++i) PS().m_Velocity[(size_t)i].x = 3;
    const float start = PS().GroupCenter(G(a)).x;
    Steps(30);
    EXPECT_GT((PS().GroupCenter(G(a)).x - start) / m_World->m_Scale, 3);
}

TEST_F(PhysicsParticleFlagsTest, JoinedElasticGroupsAreBoundAlongTheSeam)
{
    m_World->SetGravity(0, 0);
    const int32_t a = Group(PHYS_PARTICLE_ELASTIC, 0, 100, 100, 12, 12);
    const int32_t b = Group(PHYS_PARTICLE_ELASTIC, PHYS_GROUP_SOLID, 100 + 24 + 6, 100, 12, 12);
    const int32_t na = G(a)->count;
    const size_t made = PS().m_Triads.size();
    Call("physics_particle_group_join", {(double)a, (double)b});
    EXPECT_GT(PS().m_Triads.size(), made);
    for (size_t i = made; i < PS().m_Triads.size(); ++i) {
        const SPhysParticleTriad& t = PS().m_Triads[i];
        EXPECT_TRUE(std::min({t.a, t.b, t.c}) < na && std::max({t.a, t.b, t.c}) >= na);
    }
    EXPECT_EQ(Call("physics_particle_get_group_flags", {(double)a}), PHYS_GROUP_SOLID);
    // Pushing one side moves the other.
    for (int32_t i = na; i < G(a)->count; ++i) PS().m_Velocity[(size_t)i].x = 3;
    Steps(30);
    for (int32_t i = 0; i < na; ++i) EXPECT_GT(Pos(i).x - (100 - 12), -6);
    EXPECT_GT(PS().GroupCenter(G(a)).x / m_World->m_Scale, 100 + 15 + 5);
    EXPECT_LT(Reach(a), 40);
}

TEST_F(PhysicsParticleFlagsTest, DenserParticlesPushABodyHarderAndGravityScaleActs)
{
    m_World->SetGravity(0, 0);
    // The same stream of particles against a free box, at density 1 and 3:
    // the box takes the momentum the particles lose.
    float speed[2];
    const double densities[] = {1, 3};
    for (int k = 0; k < 2; ++k) {
        ClearParticles();
        Call("physics_particle_set_density", {densities[k]});
        CInstance* box = NewInstance(300, 200);
        BindBox(box, 20, 20, 50); // heavy: far slower than the particles
        for (int step = 0; step < 20; ++step) {
            for (int i = 0; i < 5; ++i) Call("physics_particle_create", {0, 200, 188.0 + 6 * i, 300, 0, 0, 1, 0});
            Steps(1);
        }
        Steps(20);
        speed[k] = Obj(box)->m_pBody->GetLinearVelocity().x;
        EXPECT_GT(speed[k], 0);
        EXPECT_NEAR(Obj(box)->m_pBody->GetLinearVelocity().y, 0, 0.05f * speed[k]);
        m_World->DestroyBody(Obj(box));
    }
    EXPECT_GT(speed[1], 2 * speed[0]);
    // Gravity scale: a lone particle falls at the scaled rate.
    ClearParticles();
    m_World->SetGravity(0, 10);
    Call("physics_particle_set_gravity_scale", {0.5});
    Call("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0});
    Steps(60);
    EXPECT_NEAR(PS().m_Velocity[0].y, 5, 1e-3);
}

TEST_F(PhysicsParticleFlagsTest, FarAwayAndNotANumberPositionsLeaveTheOthersAlone)
{
    // A game's arithmetic can place particles anywhere: far beyond any grid
    // of 32-bit cells, or at no number at all. The others still fall freely
    // and still meet each other.
    m_World->SetGravity(0, 10);
    Call("physics_particle_create", {0, 1e30, -1e30, 0, 0, 0, 1, 0});
    Call("physics_particle_create", {0, std::nan(""), 0, 0, 0, 0, 1, 0});
    Call("physics_particle_create", {0, 0, std::nan(""), 0, 0, 0, 1, 0});
    Call("physics_particle_create", {0, -1e25, 1e25, 0, 0, 0, 1, 0});
    // Two near the origin's cell, where positions that are not numbers go.
    Call("physics_particle_create", {0, 0.5, 0.5, 0, 0, 0, 1, 0});
    Call("physics_particle_create", {0, 0.5, 1.5, 0, 0, 0, 1, 0});
    Steps(30);
    // Half a second at 10 m/s2 in steps of 1/60 s: 1.29 metres.
    EXPECT_NEAR(Pos(4).y, 13.4, 0.1);
    EXPECT_NEAR(Pos(4).x, 0.5, 1e-3);
    const auto& contacts = PS().m_Contacts;
    EXPECT_TRUE(std::any_of(contacts.begin(), contacts.end(), [](const SPhysParticleContact& c) {
        return std::min(c.a, c.b) == 4 && std::max(c.a, c.b) == 5;
    }));
}

TEST_F(PhysicsParticleFlagsTest, BarrierLinesStopParticlesThatWouldSlipThrough)
{
    m_World->SetGravity(0, 0);
    // A vertical line of wall particles 6 pixels apart; fast particles
    // aimed between them. Without the barrier flag some get through.
    int passed[2];
    const uint32_t flags[] = {PHYS_PARTICLE_WALL, PHYS_PARTICLE_WALL | PHYS_PARTICLE_BARRIER};
    for (int k = 0; k < 2; ++k) {
        ClearParticles();
        Group(flags[k], 0, 200, 200, 0.5, 30);
        const int32_t wall = PS().Count();
        for (int i = 0; i < 8; ++i) Call("physics_particle_create", {0, 150, 180.0 + 6 * i + 3, 2000, 0, 0, 1, 0});
        Steps(30);
        passed[k] = 0;
        for (int32_t i = wall; i < PS().Count(); ++i) passed[k] += Pos(i).x > 200;
    }
    EXPECT_GT(passed[0], 0);
    EXPECT_EQ(passed[1], 0);
}

} // namespace
