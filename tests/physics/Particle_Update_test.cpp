// The step of a particle system: ageing, spawning, motion, looks, streams.
#include <cmath>
#include <vector>

#include "ParticleTestSupport.h"

using ParticleUpdate = ParticleTest;

namespace {
// One particle of a fresh type in a fresh system; the type is set up by the
// caller before the particle is made.
struct One {
    int32_t system, type;
};
// A braced initializer evaluates left to right, so the system is created before the type.
One MakeOne()
{
    One o{Particle_CreateSystem(), Particle_CreateType()};
    return o;
}
} // namespace

// With speed 3 and an increase of -1, each update changes the speed first and then moves by the
// new value, so x goes from 50 to 52 to 53. Once the speed reaches 0 it is held there instead of
// turning negative.
TEST_F(ParticleUpdate, SpeedIncreaseNeverTakesTheSpeedBelowZero)
{
    const One o = MakeOne();
    Particle_SetTypeSpeed(o.type, 3, 3, -1, 0);
    Particle_CreateParticles(o.system, 50, 50, o.type, 1);
    const float speeds[] = {2, 1, 0, 0, 0};
    const float xs[] = {52, 53, 53, 53, 53};
    for (int step = 0; step < 5; ++step) {
        Particle_UpdateSystem(o.system);
        EXPECT_EQ(P(o.system, 0).speed, speeds[step]) << step;
        EXPECT_NEAR(P(o.system, 0).x, xs[step], 1e-4) << step;
        EXPECT_NEAR(P(o.system, 0).y, 50, 1e-4);
    }
    // xPrevious holds the position before the last move, which is also 53 because the particle has
    // stopped.
    EXPECT_NEAR(P(o.system, 0).xPrevious, 53, 1e-4);
}

// Gravity is added as a vector to the motion before the move. Screen y grows downward, so a pull
// at 270 gives a positive dy: speed 1 at 0 degrees plus 1 at 270 gives (1, 1) on screen, which is
// speed sqrt(2) at 315 degrees.
TEST_F(ParticleUpdate, GravityTurnsAndSpeedsUpTheParticle)
{
    struct Case {
        float speed, direction, gravity, gravityDirection;
        float wantSpeed, wantDirection, dx, dy;
    } cases[] = {
        {0, 0, 0.5f, 270, 0.5f, 270, 0, 0.5f},       // from rest: straight down
        {0, 45, 0.5f, 90, 0.5f, 90, 0, -0.5f},       // upward gravity
        {1, 0, 1, 270, std::sqrt(2.0f), 315, 1, 1},  // right plus down
        {2, 180, 1, 0, 1, 180, -1, 0},               // gravity against the motion
        {1, 90, 1, 270, 0, -1, 0, 0},                // cancelled: no motion left
    };
    for (const Case& c : cases) {
        const One o = MakeOne();
        Particle_SetTypeSpeed(o.type, c.speed, c.speed, 0, 0);
        Particle_SetTypeDirection(o.type, c.direction, c.direction, 0, 0);
        Particle_SetTypeGravity(o.type, c.gravity, c.gravityDirection);
        Particle_CreateParticles(o.system, 10, 10, o.type, 1);
        Particle_UpdateSystem(o.system);
        const SParticle& p = P(o.system, 0);
        EXPECT_NEAR(p.speed, c.wantSpeed, 1e-4) << c.speed << " " << c.direction;
        // A wantDirection of -1 marks the case with no motion left, where the direction is not
        // checked; every direction must still lie in [0, 360).
        if (c.wantDirection >= 0) { EXPECT_NEAR(p.direction, c.wantDirection, 1e-3) << c.speed << " " << c.direction; }
        EXPECT_NEAR(p.x - 10, c.dx, 1e-4);
        EXPECT_NEAR(p.y - 10, c.dy, 1e-4);
        EXPECT_TRUE(p.direction >= 0 && p.direction < 360);
    }
}

// 350 plus 15 stays 365 and 10 minus 20 stays -10: unlike the gravity result, these sums are not
// brought into [0, 360).
TEST_F(ParticleUpdate, DirectionAndOrientationIncreasesAreNotWrapped)
{
    const One o = MakeOne();
    Particle_SetTypeDirection(o.type, 350, 350, 15, 0);
    Particle_SetTypeOrientation(o.type, 10, 10, -20, 0, false);
    Particle_CreateParticles(o.system, 0, 0, o.type, 1);
    Particle_UpdateSystem(o.system);
    EXPECT_EQ(P(o.system, 0).direction, 365);
    EXPECT_EQ(P(o.system, 0).angle, -10);
}

TEST_F(ParticleUpdate, DirectionWiggleWobblesThePathButNotTheStoredDirection)
{
    const One o = MakeOne();
    Particle_SetTypeSpeed(o.type, 1, 1, 0, 0);
    // A wiggle of 10 swings the angle used for moving between -10 and +10 degrees, while the
    // stored direction stays 0; at speed 1 each step's dy therefore spans plus or minus sin(10
    // degrees).
    Particle_SetTypeDirection(o.type, 0, 0, 0, 10);
    Particle_CreateParticles(o.system, 0, 0, o.type, 1);
    std::vector<float> dy;
    for (int step = 0; step < 48; ++step) {
        const float y = P(o.system, 0).y;
        Particle_UpdateSystem(o.system);
        dy.push_back(P(o.system, 0).y - y);
        EXPECT_EQ(P(o.system, 0).direction, 0);
    }
    float lo = 1, hi = -1;
    for (float d : dy) lo = std::min(lo, d), hi = std::max(hi, d);
    // sin(10 degrees) at both ends of the wobble.
    EXPECT_NEAR(hi, std::sin(10 * M_PI / 180), 1e-3);
    EXPECT_NEAR(lo, -std::sin(10 * M_PI / 180), 1e-3);
    // A period of 24 steps.
    for (int i = 0; i < 24; ++i) EXPECT_NEAR(dy[i], dy[i + 24], 1e-5) << i;
    EXPECT_GT(std::fabs(dy[0] - dy[12]), 0.03f);
}

TEST_F(ParticleUpdate, SizeAndAlphaChangeOverLife)
{
    const One o = MakeOne();
    Particle_SetTypeLife(o.type, 8, 8);
    // Size drops by 0.2 per update and is clamped at 0, giving 0.3, 0.1 and then 0 rather than
    // -0.1.
    Particle_SetTypeSize(o.type, 0.5f, 0.5f, -0.2f, 0);
    // Alpha goes from 1 to 0.5 over the first half of the 8-step life and from 0.5 to 0 over the
    // second, so age 1 gives 1 - 0.5/4 = 0.875.
    Particle_SetTypeAlpha3(o.type, 1, 0.5f, 0);
    Particle_CreateParticles(o.system, 0, 0, o.type, 1);
    struct Row {
        int age;
        float size, alpha;
    } rows[] = {
        {1, 0.3f, 0.875f}, {2, 0.1f, 0.75f}, {3, 0, 0.625f}, {4, 0, 0.5f},
        {5, 0, 0.375f},    {6, 0, 0.25f},    {7, 0, 0.125f},
    };
    for (const Row& r : rows) {
        Particle_UpdateSystem(o.system);
        ASSERT_EQ(Particle_CountParticles(o.system), 1);
        EXPECT_EQ(P(o.system, 0).age, r.age);
        EXPECT_NEAR(P(o.system, 0).size, r.size, 1e-6) << r.age;
        EXPECT_NEAR(P(o.system, 0).alpha, r.alpha, 1e-6) << r.age;
    }
    // The update in which the age reaches the life removes it.
    Particle_UpdateSystem(o.system);
    EXPECT_EQ(Particle_CountParticles(o.system), 0);
}

TEST_F(ParticleUpdate, AParticleOfLifeOneDiesInItsFirstUpdate)
{
    const One o = MakeOne();
    Particle_SetTypeLife(o.type, 1, 1);
    Particle_CreateParticles(o.system, 0, 0, o.type, 3);
    Particle_UpdateSystem(o.system);
    EXPECT_EQ(Particle_CountParticles(o.system), 0);
}

TEST_F(ParticleUpdate, DeadParticlesLeaveAndTheOthersKeepTheirOrder)
{
    const int32_t s = Particle_CreateSystem(), shortLived = Particle_CreateType(), longLived = Particle_CreateType();
    Particle_SetTypeLife(shortLived, 2, 2);
    // Odd indices get the two-step type. With no speed set, each x stays at its creation value, so
    // the survivors' x values 0, 2, 4 show that order is kept after removal.
    for (int i = 0; i < 6; ++i) Particle_CreateParticles(s, (float)i, 0, i % 2 ? shortLived : longLived, 1);
    Particle_UpdateSystem(s);
    Particle_UpdateSystem(s);
    ASSERT_EQ(Particle_CountParticles(s), 3);
    EXPECT_EQ(P(s, 0).x, 0);
    EXPECT_EQ(P(s, 1).x, 2);
    EXPECT_EQ(P(s, 2).x, 4);
}

TEST_F(ParticleUpdate, StepParticlesAreSpawnedAndAgedByTheSamePass)
{
    const int32_t s = Particle_CreateSystem(), parent = Particle_CreateType(), child = Particle_CreateType();
    Particle_SetTypeStep(parent, 2, child);
    Particle_SetTypeSpeed(parent, 1, 1, 0, 0);
    Particle_CreateParticles(s, 10, 20, parent, 1);
    // The parent spawns two children per update at its position before moving. The same pass ages
    // the children to 1, and the child type spawns nothing, so the next update adds only two more.
    Particle_UpdateSystem(s);
    ASSERT_EQ(Particle_CountParticles(s), 3);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(P(s, i).type, child);
        EXPECT_EQ(P(s, i).age, 1);
        // Made where the parent was before it moved.
        EXPECT_EQ(P(s, i).x, 10);
        EXPECT_EQ(P(s, i).y, 20);
    }
    EXPECT_EQ(P(s, 0).x, 11);
    Particle_UpdateSystem(s);
    EXPECT_EQ(Particle_CountParticles(s), 5);
}

TEST_F(ParticleUpdate, AParticleCannotSpawnItsOwnTypeEachStep)
{
    const One o = MakeOne();
    Particle_SetTypeStep(o.type, 1, o.type);
    Particle_CreateParticles(o.system, 0, 0, o.type, 2);
    for (int step = 0; step < 3; ++step) {
        Particle_UpdateSystem(o.system);
        const std::string log = TakeLog();
        size_t count = 0;
        for (size_t at = log.find("Error: a particle cannot spawn another of the same type"); at != std::string::npos;
             at = log.find("Error: a particle cannot spawn another of the same type", at + 1))
            ++count;
        // Each update logs the error once for each of the two parents and creates nothing, so the
        // count stays at 2.
        EXPECT_EQ(count, 2u) << step;
    }
    EXPECT_EQ(Particle_CountParticles(o.system), 2);
}

TEST_F(ParticleUpdate, DeathParticlesAppearWhereTheParticleDies)
{
    const int32_t s = Particle_CreateSystem(), parent = Particle_CreateType(), debris = Particle_CreateType();
    Particle_SetTypeLife(parent, 3, 3);
    Particle_SetTypeSpeed(parent, 2, 2, 0, 0);
    Particle_SetTypeDeath(parent, 4, debris);
    Particle_CreateParticles(s, 0, 0, parent, 1);
    // With life 3 and speed 2, the first two updates move the parent to 2 and then 4. In the third
    // its age reaches the life, so it is removed before moving; its four debris start at x 4 and
    // are aged once in that pass.
    for (int i = 0; i < 3; ++i) Particle_UpdateSystem(s);
    ASSERT_EQ(Particle_CountParticles(s), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(P(s, i).type, debris);
        EXPECT_NEAR(P(s, i).x, 4, 1e-5); // moved twice before the update it died in
        EXPECT_EQ(P(s, i).age, 1);
    }
}

TEST_F(ParticleUpdate, ANegativeDeathNumberIsAChance)
{
    const int32_t s = Particle_CreateSystem(), parent = Particle_CreateType(), debris = Particle_CreateType();
    Particle_SetTypeLife(parent, 1, 1);
    Particle_SetTypeDeath(parent, -4, debris);
    Particle_CreateParticles(s, 0, 0, parent, 4000);
    Particle_UpdateSystem(s);
    // A death number of -4 gives each dying parent a one-in-four chance of one debris particle, so
    // 4000 parents leave about 1000.
    EXPECT_NEAR(Particle_CountParticles(s), 1000, 120);
    // A type may leave particles of its own type at its death.
    Particle_ClearParticles(s);
    Particle_SetTypeLife(parent, 2, 2);
    Particle_SetTypeDeath(parent, 1, parent);
    Particle_CreateParticles(s, 0, 0, parent, 1);
    for (int i = 0; i < 6; ++i) Particle_UpdateSystem(s);
    // Each death leaves one new parent, so the count stays at 1.
    EXPECT_EQ(Particle_CountParticles(s), 1);
}

TEST_F(ParticleUpdate, StreamsEmitAtTheEndOfEachUpdate)
{
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    const int32_t e = Particle_CreateEmitter(s);
    Particle_SetEmitterRegion(s, e, 5, 5, 6, 6, PS_SHAPE_RECTANGLE, 0);
    // A stream of 3 adds three particles after the ageing step, so new ones show age 0 while those
    // from the previous update show age 1.
    Particle_EmitterStream(s, e, t, 3);
    Particle_UpdateSystem(s);
    ASSERT_EQ(Particle_CountParticles(s), 3);
    // Made after the ageing: drawn at their birth state.
    EXPECT_EQ(P(s, 0).age, 0);
    EXPECT_EQ(P(s, 0).x, 5);
    Particle_UpdateSystem(s);
    EXPECT_EQ(Particle_CountParticles(s), 6);
    EXPECT_EQ(P(s, 0).age, 1);

    // -10: one particle in about one step of ten.
    Particle_ClearParticles(s);
    Particle_SetTypeLife(t, 100000, 100000);
    Particle_EmitterStream(s, e, t, -10);
    for (int i = 0; i < 3000; ++i) Particle_UpdateSystem(s);
    // A stream of -10 is a one-in-ten chance per update, and the long life keeps every particle
    // alive, so 3000 updates give about 300.
    EXPECT_NEAR(Particle_CountParticles(s), 300, 60);
    // A destroyed emitter no longer streams.
    Particle_ClearParticles(s);
    Particle_DestroyEmitter(s, e);
    Particle_UpdateSystem(s);
    EXPECT_EQ(Particle_CountParticles(s), 0);
}

TEST_F(ParticleUpdate, UpdateAllSkipsSystemsWithoutAutomaticUpdate)
{
    const int32_t a = Particle_CreateSystem(), b = Particle_CreateSystem(), t = Particle_CreateType();
    Particle_CreateParticles(a, 0, 0, t, 1);
    Particle_CreateParticles(b, 0, 0, t, 1);
    // UpdateAll skips b, but b still steps when it is updated directly.
    Particle_SetSystemAutoUpdate(b, false);
    Particle_UpdateAll();
    EXPECT_EQ(P(a, 0).age, 1);
    EXPECT_EQ(P(b, 0).age, 0);
    Particle_UpdateSystem(b);
    EXPECT_EQ(P(b, 0).age, 1);
}

TEST_F(ParticleUpdate, ParticlesOfADestroyedTypeGoAtTheNextUpdateAndFollowAReusedSlot)
{
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    Particle_CreateParticles(s, 0, 0, t, 2);
    // Destroying the type does not remove its particles at once; the next update drops them.
    Particle_DestroyType(t);
    Particle_UpdateSystem(s);
    EXPECT_EQ(Particle_CountParticles(s), 0);

    // A new type in the same slot takes the live particles over.
    const int32_t t2 = Particle_CreateType();
    Particle_CreateParticles(s, 0, 0, t2, 1);
    Particle_DestroyType(t2);
    // Because the slot is reused, the particle made with the old t2 follows the new type: speed 0
    // raised by 4 before the move gives x 4.
    ASSERT_EQ(Particle_CreateType(), t2);
    Particle_SetTypeSpeed(t2, 0, 0, 4, 0);
    Particle_UpdateSystem(s);
    ASSERT_EQ(Particle_CountParticles(s), 1);
    EXPECT_EQ(P(s, 0).x, 4);
}
