// The particle and effect built-ins as scripts call them, and the effects.
#include <cmath>
#include <string>
#include <vector>

#include "base/RealConvert.h"
#include "builtins/BuiltinCall.h"
#include "builtins/Register.h"
#include "physics/Particle_Main.h"
#include "runner/TestWorld.h"

namespace {

// Fixture for the particle and effect built-ins. SetUp registers the particle functions on top of
// the base fixture and opens a test world whose room it keeps in m_Room. TearDown shuts the
// particle module down before the world and the base fixture, so no particle state carries over
// into the next test.
class ParticleBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        // The particle functions must be registered before any N or Call can reach them by name.
        InitParticleFunctions();
        m_Room = TestWorld_Begin();
        // A measured rate of 30 frames per second; the timing tests below change it per case.
        g_Fps = 30;
    }
    void TearDown() override
    {
        // Particle state goes first, while the world it was made in still exists.
        Particle_Shutdown();
        TestWorld_End();
        BuiltinTest::TearDown();
    }
    // Wraps each double as a numeric TestValue and returns the numeric result of the named
    // built-in. Tests that need integers, strings or a missing text call Call directly instead.
    double N(const char* name, std::vector<double> args)
    {
        std::vector<TestValue> v;
        for (double d : args) v.emplace_back(d);
        return Real(name, v);
    }
    // Dereferences the type without a check, so it is used only on indices the test knows exist.
    static const SParticleType& T(int32_t t) { return *Particle_GetType(t); }
    CRoom* m_Room = nullptr;
};

TEST_F(ParticleBuiltins, TypeIndicesAreReusedAndArgumentsRoundHalfToEven)
{
    // Indices start at 0 and count up while no slot is free.
    EXPECT_EQ(N("part_type_create", {}), 0);
    EXPECT_EQ(N("part_type_create", {}), 1);
    N("part_type_destroy", {0});
    // Destroying type 0 frees its slot, so the next create reuses 0 and the one after takes the
    // new index 2.
    EXPECT_EQ(N("part_type_create", {}), 0);
    EXPECT_EQ(N("part_type_create", {}), 2);
    // Types 0 and 2 now exist and 1 does not.
    N("part_type_destroy", {1});
    struct Case {
        double arg;
        double exists;
    } cases[] = {{0.4, 1}, {2.5, 1}, {1.5, 1}, {0.5, 1}, {1, 0}, {1.49, 0}, {3.5, 0}, {-0.4, 1}};
    // Each index is rounded half to even before the lookup: 2.5 and 1.5 both go to 2, 0.5 and -0.4
    // go to 0, 1.49 goes to the destroyed 1, and 3.5 goes to 4, which never existed.
    for (const Case& c : cases) EXPECT_EQ(N("part_type_exists", {c.arg}), c.exists) << c.arg;
}

TEST_F(ParticleBuiltins, FlagsAreTrueFromOneHalf)
{
    const int32_t t = (int32_t)N("part_type_create", {});
    struct Case {
        double flag;
        bool on;
    } cases[] = {{0.5, true}, {0.49, false}, {1, true}, {0, false}, {-1, false}};
    for (const Case& c : cases) {
        N("part_type_blend", {(double)t, c.flag});
        EXPECT_EQ(T(t).additive, c.on) << c.flag;
        // The flag is the sixth argument of part_type_orientation and sets angRelative; the four
        // zeros before it are the other orientation values.
        N("part_type_orientation", {(double)t, 0, 0, 0, 0, c.flag});
        EXPECT_EQ(T(t).angRelative, c.on) << c.flag;
    }
}

// The handlers read numbers of every kind and take anything else as 0,
// without a report: integers as their values, colours rounded to 64 bits of
// which the low 32 are kept.
TEST_F(ParticleBuiltins, ArgumentsOfEveryKindAreReadSilently)
{
    const double t = N("part_type_create", {});
    struct Case {
        TestValue value;
        int32_t number;
        uint32_t colour;
        bool flag;
    } cases[] = {
        {R(2.5), 2, 2, true},
        {I64(3), 3, 3, true},
        {I32(-2), -2, 0xFFFFFFFEu, false},
        {I64(0x1000000FFLL), REAL_INT32_INDEFINITE, 0xFF, true},
        {S("5"), 0, 0, false},
        {NoText(), 0, 0, false},
    };
    for (const Case& c : cases) {
        Call("part_type_step", {R(t), c.value, R(7)});
        Call("part_type_colour1", {R(t), c.value});
        Call("part_type_blend", {R(t), c.value});
        // T(0) is the type made at t, the first index handed out in this test.
        EXPECT_EQ(T(0).stepNumber, c.number) << c.number;
        EXPECT_EQ(T(0).colour[0], c.colour) << c.number;
        EXPECT_EQ(T(0).additive, c.flag) << c.number;
        // No kind of argument, including a string or a missing text, writes to the log.
        EXPECT_TRUE(m_Log.text.empty()) << m_Log.text;
    }
}

TEST_F(ParticleBuiltins, SettersReachTheType)
{
    const double t = N("part_type_create", {});
    // 3.6 rounds to sprite 4. The flags read animate from 0, stretch from 1 and randomImage from
    // 0.7, the last being true because it is at least one half.
    N("part_type_sprite", {t, 3.6, 0, 1, 0.7});
    EXPECT_EQ(T(0).sprite, 4);
    EXPECT_FALSE(T(0).animate);
    EXPECT_TRUE(T(0).stretch && T(0).randomImage);
    N("part_type_shape", {t, 5});
    // Choosing a shape drops the sprite and sets it to -1.
    EXPECT_EQ(T(0).sprite, -1);
    N("part_type_size", {t, 0.5, 0.75, -0.01, 0.1});
    EXPECT_FLOAT_EQ(T(0).sizeIncrease, -0.01f);
    // Lives round half to even: 10.5 becomes 10 and 20.5 becomes 20.
    N("part_type_life", {t, 10.5, 20.5});
    EXPECT_EQ(T(0).lifeMin, 10);
    EXPECT_EQ(T(0).lifeMax, 20);
    N("part_type_step", {t, 2, 7});
    EXPECT_EQ(T(0).stepNumber, 2);
    EXPECT_EQ(T(0).stepType, 7);
    N("part_type_death", {t, -3, 8});
    // A negative death count is stored as given.
    EXPECT_EQ(T(0).deathNumber, -3);
    EXPECT_EQ(T(0).deathType, 8);
    N("part_type_gravity", {t, 0.25, 90});
    EXPECT_FLOAT_EQ(T(0).gravityAmount, 0.25f);
    struct Colour {
        const char* name;
        std::vector<double> args;
        int mode;
        uint32_t word0;
    } colours[] = {
        {"part_type_colour1", {t, 0x123456}, 0, 0x123456},
        {"part_type_color2", {t, 1, 2}, 1, 1},
        {"part_type_colour3", {t, 4, 5, 6}, 2, 4},
        {"part_type_color", {t, 7, 8, 9}, 2, 7},
        {"part_type_colour_rgb", {t, 10, 20, 30, 40, 50, 60}, 3, 10},
        {"part_type_color_hsv", {t, 11, 21, 31, 41, 51, 61}, 4, 11},
        {"part_type_colour_mix", {t, 0xFF, 0xFF00}, 5, 0xFF},
    };
    // Each colour setter sets its own mode, 0 to 5, and puts its first colour argument in
    // colour[0]. The "color" and "colour" spellings reach the same setter, and part_type_color
    // with three arguments uses mode 2 like part_type_colour3.
    for (const Colour& c : colours) {
        N(c.name, c.args);
        EXPECT_EQ(T(0).colourMode, c.mode) << c.name;
        EXPECT_EQ(T(0).colour[0], c.word0) << c.name;
    }
    N("part_type_alpha", {t, 0.1, 0.2, 0.3});
    EXPECT_FLOAT_EQ(T(0).alpha2, 0.2f);
    // With two alphas, the middle one is their mean: (1 + 0) / 2 = 0.5.
    N("part_type_alpha2", {t, 1, 0});
    EXPECT_FLOAT_EQ(T(0).alpha2, 0.5f);
    N("part_type_clear", {t});
    // Clearing resets the type, so the shape set above is back to 0.
    EXPECT_EQ(T(0).shape, 0);
}

TEST_F(ParticleBuiltins, SystemsParticlesAndEmittersThroughScripts)
{
    const double s = N("part_system_create", {}), t = N("part_type_create", {});
    EXPECT_EQ(N("part_system_exists", {s}), 1);
    N("part_system_depth", {s, -7.5});
    N("part_system_position", {s, 3, 4});
    N("part_system_draw_order", {s, 0});
    N("part_system_automatic_update", {s, 0});
    N("part_system_automatic_draw", {s, 0.5});
    const SParticleSystem* ps = Particle_GetSystem((int32_t)s);
    // The depth is stored as a float and keeps -7.5 without rounding.
    EXPECT_EQ(ps->depth, -7.5f);
    EXPECT_EQ(ps->y, 4);
    // Draw order 0 gives oldToNew false. Automatic draw 0.5 is true by the one-half rule, so only
    // the update flag is off.
    EXPECT_FALSE(ps->oldToNew || ps->autoUpdate);
    EXPECT_TRUE(ps->autoDraw);

    N("part_particles_create", {s, 1, 2, t, 3});
    N("part_particles_create_colour", {s, 1, 2, t, 0xFF, 2});
    // Three plain particles plus two coloured ones make five. The coloured pair come last, so
    // index 4 carries 0xFF.
    EXPECT_EQ(N("part_particles_count", {s}), 5);
    EXPECT_EQ(ps->particles[4].colour, 0xFFu);
    N("part_system_update", {s});
    // One update ages each particle by one step, even with automatic update turned off.
    EXPECT_EQ(ps->particles[0].age, 1);
    N("part_particles_clear", {s});
    EXPECT_EQ(N("part_particles_count", {s}), 0);

    const double e = N("part_emitter_create", {s});
    // The first emitter of a system gets index 0.
    EXPECT_EQ(e, 0);
    EXPECT_EQ(N("part_emitter_exists", {s, e}), 1);
    N("part_emitter_region", {s, e, 10, 20, 30, 40, 1, 1});
    EXPECT_EQ(ps->emitters[0].yMax, 40);
    N("part_emitter_burst", {s, e, t, 7});
    // The burst is made at once, into a system that was just cleared.
    EXPECT_EQ(N("part_particles_count", {s}), 7);
    N("part_emitter_stream", {s, e, t, 2});
    N("part_system_update", {s});
    // The stream adds 2 particles on the update, and the 7 burst particles are all still alive
    // after one step.
    EXPECT_EQ(N("part_particles_count", {s}), 9);
    N("part_emitter_clear", {s, e});
    // Clearing the emitter sets its stream number to 0.
    EXPECT_EQ(ps->emitters[0].number, 0);
    N("part_emitter_destroy", {s, e});
    EXPECT_EQ(N("part_emitter_exists", {s, e}), 0);
    N("part_emitter_create", {s});
    N("part_emitter_destroy_all", {s});
    // destroy_all removes the emitter that was just made again at index 0.
    EXPECT_EQ(N("part_emitter_exists", {s, 0}), 0);

    N("part_system_clear", {s});
    // Clearing the system restores automatic update, which was turned off above.
    EXPECT_TRUE(ps->autoUpdate);
    N("part_system_destroy", {s});
    EXPECT_EQ(N("part_system_exists", {s}), 0);
    // Once the system is gone, making an emitter on it returns -1.
    EXPECT_EQ(N("part_emitter_create", {s}), -1);
}

TEST_F(ParticleBuiltins, InvalidIndicesAreIgnoredWithTheirMessagesOnly)
{
    struct Case {
        const char* name;
        std::vector<double> args;
        double result;
        const char* log;
    } cases[] = {
        {"part_type_destroy", {9}, 0, ""},
        {"part_type_exists", {-1}, 0, ""},
        {"part_type_clear", {9}, 0, ""},
        {"part_type_shape", {9, 1}, 0, ""},
        {"part_type_sprite", {9, 0, 1, 1, 1}, 0, ""},
        {"part_type_size", {9, 1, 1, 1, 1}, 0, ""},
        {"part_type_scale", {9, 1, 1}, 0, ""},
        {"part_type_life", {9, 1, 1}, 0, ""},
        {"part_type_step", {9, 1, 1}, 0, ""},
        {"part_type_death", {9, 1, 1}, 0, ""},
        {"part_type_speed", {9, 1, 1, 1, 1}, 0, ""},
        {"part_type_direction", {9, 1, 1, 1, 1}, 0, ""},
        {"part_type_orientation", {9, 1, 1, 1, 1, 1}, 0, ""},
        {"part_type_gravity", {9, 1, 1}, 0, ""},
        {"part_type_color_mix", {9, 1, 1}, 0, ""},
        {"part_type_colour_rgb", {9, 1, 1, 1, 1, 1, 1}, 0, ""},
        {"part_type_colour_hsv", {9, 1, 1, 1, 1, 1, 1}, 0, ""},
        {"part_type_color1", {9, 1}, 0, ""},
        {"part_type_colour2", {9, 1, 1}, 0, ""},
        {"part_type_color3", {9, 1, 1, 1}, 0, ""},
        {"part_type_alpha1", {9, 1}, 0, ""},
        {"part_type_alpha2", {9, 1, 1}, 0, ""},
        {"part_type_alpha3", {9, 1, 1, 1}, 0, ""},
        {"part_type_blend", {9, 1}, 0, ""},
        {"part_system_destroy", {9}, 0, ""},
        {"part_system_exists", {9}, 0, ""},
        {"part_system_clear", {9}, 0, ""},
        {"part_system_draw_order", {9, 1}, 0, ""},
        {"part_system_depth", {9, 1}, 0, ""},
        {"part_system_position", {9, 1, 1}, 0, ""},
        {"part_system_automatic_update", {9, 1}, 0, ""},
        {"part_system_automatic_draw", {9, 1}, 0, ""},
        {"part_system_update", {9}, 0, ""},
        {"part_system_drawit", {9}, 0, ""},
        {"part_particles_create", {99, 0, 0, 0, 10}, 0, "part_particles_create :: particle system does not exist!\n"},
        {"part_particles_create_color", {0, 0, 0, 9, 1, 10}, 0,
         "part_particles_create :: particle type does not exist!\n"},
        {"part_particles_clear", {9}, 0, ""},
        {"part_particles_count", {9}, 0, ""},
        {"part_emitter_create", {9}, -1, ""},
        {"part_emitter_destroy", {0, 9}, 0, ""},
        {"part_emitter_destroy_all", {9}, 0, ""},
        {"part_emitter_exists", {0, 9}, 0, ""},
        {"part_emitter_clear", {0, 9}, 0, ""},
        {"part_emitter_region", {0, 9, 1, 1, 1, 1, 1, 1}, 0, ""},
        {"part_emitter_burst", {0, 9, 0, 10}, 0, ""},
        {"part_emitter_stream", {0, 9, 0, 10}, 0, ""},
        {"part_emitter_stream", {9, 0, 0, 10}, 0, "part_emitter_stream :: particle system does not exist!\n"},
    };
    // System 0 and type 0 exist; nothing else does.
    N("part_system_create", {});
    // The cases use system 0 and type 0 wherever the other index is the one that must fail.
    N("part_type_create", {});
    for (const Case& c : cases) {
        // The log is emptied for each case, so a message is checked against the call that wrote
        // it.
        m_Log.text.clear();
        EXPECT_EQ(N(c.name, c.args), c.result) << c.name;
        EXPECT_EQ(m_Log.text, c.log) << c.name;
    }
    // None of the failing calls made particles, types or systems.
    EXPECT_EQ(Particle_CountParticles(0), 0);
    EXPECT_EQ(g_ParticleTypes.count, 1);
    EXPECT_EQ(g_ParticleSystems.count, 1);
}

TEST_F(ParticleBuiltins, RandomSetSeedRepeatsTheParticles)
{
    const double s = N("part_system_create", {}), t = N("part_type_create", {});
    N("part_type_speed", {t, 1, 5, 0, 0});
    N("part_type_direction", {t, 0, 360, 0, 0});
    const double e = N("part_emitter_create", {s});
    N("part_emitter_region", {s, e, 0, 100, 0, 100, 1, 1});
    // Each run empties the system and seeds the generator before the burst. The same seed must
    // then give the same twenty x positions after one update with random speeds and directions.
    auto run = [&]() {
        N("part_particles_clear", {s});
        N("random_set_seed", {42});
        N("part_emitter_burst", {s, e, t, 20});
        N("part_system_update", {s});
        std::vector<float> v;
        // s is system 0, the first one made in this test.
        for (int i = 0; i < 20; ++i) v.push_back(Particle_GetSystem(0)->particles[i].x);
        return v;
    };
    EXPECT_EQ(run(), run());
}

// ---- Effects -------------------------------------------------------------------------

TEST_F(ParticleBuiltins, TheTimingFactorFollowsRoomSpeedAndMeasuredFps)
{
    struct Case {
        int speed, fps;
        float e;
    } cases[] = {
        {30, 30, 1}, {60, 60, 0.5f}, {60, 45, 30.0f / 45}, {60, 20, 1}, {25, 60, 1}, {60, 55, 0.5f}, {120, 60, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Effect_SpeedFactor(SEffectRoom{0, 0, c.speed, c.fps}), c.e) << c.speed << " " << c.fps;
    }
}

TEST_F(ParticleBuiltins, ExplosionsScaleTheirSpeedAndLifeWithTheTiming)
{
    struct Case {
        int speed, fps;
        float firstSpeed;
        int lifeMin, lifeMax;
    } cases[] = {{30, 30, 2, 10, 15}, {60, 60, 1, 20, 30}, {30, 20, 2, 10, 15}};
    for (const Case& c : cases) {
        // The reset lets each case make its effect systems and types from scratch.
        Particle_Reset();
        m_Room->room_speed = c.speed;
        g_Fps = c.fps;
        // The arguments are kind, x, y, size and colour; size 0 is the small explosion.
        N("effect_create_above", {EF_EXPLOSION, 100, 50, 0, 0x00FF00});
        const int32_t above = g_Effects.systemAbove;
        // A small explosion makes 20 coloured particles and one more of the second type.
        ASSERT_EQ(Particle_CountParticles(above), 21);
        const SParticleSystem* ps = Particle_GetSystem(above);
        const SParticleType& first = T(g_Effects.types[0]);
        // With factor 1 the speed is 2 and the life is 10 to 15. With factor 0.5 the speed halves
        // to 1 and the life doubles to 20 to 30. At 20 frames measured the factor stays 1.
        EXPECT_FLOAT_EQ(first.speedMin, c.firstSpeed);
        EXPECT_EQ(first.lifeMin, c.lifeMin);
        EXPECT_EQ(first.lifeMax, c.lifeMax);
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(ps->particles[i].colour, 0x00FF00u);
            EXPECT_EQ(ps->particles[i].type, g_Effects.types[0]);
            EXPECT_TRUE(ps->particles[i].life >= c.lifeMin && ps->particles[i].life < c.lifeMax);
        }
        // The last particle ignores the colour argument and has colour 0.
        EXPECT_EQ(ps->particles[20].colour, 0u);
        EXPECT_EQ(ps->particles[20].type, g_Effects.types[1]);
        EXPECT_EQ(Particle_CountParticles(g_Effects.systemBelow), 0);
    }
}

TEST_F(ParticleBuiltins, AnUnknownKindMakesTheSystemsAndTypesButNoParticles)
{
    N("part_type_create", {});
    N("part_type_create", {});
    // 12 is not a known kind, yet the effect systems and all the effect types are still made.
    N("effect_create_below", {12, 0, 0, 1, 0});
    EXPECT_TRUE(Particle_SystemExists(g_Effects.systemBelow));
    EXPECT_TRUE(Particle_SystemExists(g_Effects.systemAbove));
    EXPECT_EQ(Particle_GetSystem(g_Effects.systemBelow)->depth, 100000);
    EXPECT_EQ(Particle_GetSystem(g_Effects.systemAbove)->depth, -100000);
    EXPECT_TRUE(g_Effects.typesMade);
    // The game's own two types came first: the effect types are 2 to 36.
    for (int i = 0; i < EFFECT_TYPE_COUNT; ++i) EXPECT_EQ(g_Effects.types[i], i + 2);
    EXPECT_EQ(g_ParticleTypes.count, 37);
    EXPECT_EQ(Particle_CountParticles(g_Effects.systemBelow), 0);
    EXPECT_EQ(Particle_CountParticles(g_Effects.systemAbove), 0);
    // A second effect makes no more types.
    N("effect_create_below", {EF_RING, 0, 0, 1, 0});
    EXPECT_EQ(g_ParticleTypes.count, 37);
}

TEST_F(ParticleBuiltins, SizesOtherThanSmallAndLargeAreMedium)
{
    struct Case {
        double size;
        int pair; // which explosion pair got the particles
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {-1, 1}, {1.6, 2}, {0.4, 0}};
    for (const Case& c : cases) {
        N("effect_clear", {});
        N("effect_create_below", {EF_EXPLOSION, 0, 0, c.size, 0});
        // Sizes 0 and 2 choose the small and large pairs and anything else chooses medium. Sizes
        // are rounded first, so 1.6 counts as 2 and 0.4 as 0. types[2 * pair] is the first type of
        // the chosen pair.
        EXPECT_EQ(Particle_GetSystem(g_Effects.systemBelow)->particles[0].type, g_Effects.types[2 * c.pair]) << c.size;
    }
}

TEST_F(ParticleBuiltins, EveryKindMakesItsParticlesWithItsShape)
{
    struct Case {
        int kind;
        int count;  // medium
        int shape;
    } cases[] = {
        {EF_EXPLOSION, 21, 10}, {EF_RING, 1, 6},  {EF_ELLIPSE, 1, 6}, {EF_FIREWORK, 150, 8}, {EF_SMOKE, 11, 10},
        {EF_SMOKEUP, 11, 10},   {EF_STAR, 1, 4},  {EF_SPARK, 1, 9},   {EF_FLARE, 1, 8},      {EF_CLOUD, 1, 10},
        {EF_RAIN, 5, 3},        {EF_SNOW, 3, 13},
    };
    for (const Case& c : cases) {
        N("effect_clear", {});
        // Size 1 is medium, so the counts in the table are the medium ones.
        N("effect_create_above", {(double)c.kind, 200, 100, 1, 0xFF});
        const SParticleSystem* ps = Particle_GetSystem(g_Effects.systemAbove);
        ASSERT_EQ(ps->particleCount, c.count) << c.kind;
        EXPECT_EQ(T(ps->particles[0].type).shape, c.shape) << c.kind;
    }
    // The firework uses the middle of its three types for every size.
    N("effect_clear", {});
    N("effect_create_above", {EF_FIREWORK, 0, 0, 0, 0});
    // types[13] is used even at size 0, and the small firework has half of the medium 150
    // particles.
    EXPECT_EQ(Particle_GetSystem(g_Effects.systemAbove)->particles[0].type, g_Effects.types[13]);
    EXPECT_EQ(Particle_CountParticles(g_Effects.systemAbove), 75);
}

TEST_F(ParticleBuiltins, SmokeScattersAroundThePointAndRainStartsAboveTheRoom)
{
    N("effect_create_below", {EF_SMOKE, 100, 50, 2, 0});
    const SParticleSystem* ps = Particle_GetSystem(g_Effects.systemBelow);
    // A large smoke makes 16 particles.
    ASSERT_EQ(ps->particleCount, 16);
    for (int i = 0; i < 16; ++i) {
        const SParticle& p = ps->particles[i];
        // Positions are whole numbers within 30 pixels of the point, giving 70 to 130 and 20 to
        // 80.
        EXPECT_TRUE(p.x >= 70 && p.x < 130 && p.x == std::floor(p.x)) << p.x;
        EXPECT_TRUE(p.y >= 20 && p.y < 80 && p.y == std::floor(p.y)) << p.y;
    }

    N("effect_clear", {});
    // The rain and snow below depend on the room size.
    m_Room->room_width = 300;
    m_Room->room_height = 200;
    // The position arguments are ignored for rain. Each large rain adds 9 particles, so 20 calls
    // add 180.
    for (int i = 0; i < 20; ++i) N("effect_create_below", {EF_RAIN, 9999, 9999, 2, 0});
    // ps still points at the system below, because effect_clear empties the system instead of
    // destroying it.
    ASSERT_EQ(ps->particleCount, 180);
    for (int i = 0; i < 180; ++i) {
        const SParticle& p = ps->particles[i];
        EXPECT_TRUE(p.y >= -30 && p.y < -10) << p.y;
        // x covers the room width plus 60 pixels (300 + 60 = 360), and y starts 10 to 30 pixels
        // above the top.
        EXPECT_TRUE(p.x >= 0 && p.x < 360) << p.x;
        EXPECT_EQ(p.life, 40); // 200 x 0.2
    }
    // Snow: shifted 60 pixels left, living half the room height.
    N("effect_clear", {});
    N("effect_create_below", {EF_SNOW, 0, 0, 2, 0});
    ASSERT_EQ(ps->particleCount, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(ps->particles[i].x >= -60 && ps->particles[i].x < 300);
        // Half of the room height of 200 is a life of 100.
        EXPECT_EQ(ps->particles[i].life, 100);
    }
}

TEST_F(ParticleBuiltins, EffectsOverrideAScriptsChangesToTheirTypes)
{
    N("effect_create_below", {EF_RING, 0, 0, 0, 0});
    // types[6] is the ring type; a script changes its shape and first alpha.
    Particle_SetTypeShape(g_Effects.types[6], 2);
    Particle_SetTypeAlpha1(g_Effects.types[6], 0.9f);
    N("effect_create_below", {EF_RING, 0, 0, 0, 0});
    // The next ring sets the type up again, bringing back shape 6 and alphas that fall from 1 to
    // 0.
    EXPECT_EQ(T(g_Effects.types[6]).shape, 6);
    EXPECT_FLOAT_EQ(T(g_Effects.types[6]).alpha1, 1);
    EXPECT_FLOAT_EQ(T(g_Effects.types[6]).alpha3, 0);
}

TEST_F(ParticleBuiltins, EffectClearEmptiesBothSystemsAndDestroyedSystemsAreMadeAgain)
{
    // Before any effect the systems do not exist yet, and effect_clear must still return without
    // harm.
    N("effect_clear", {}); // before any effect: nothing to do
    N("effect_create_below", {EF_STAR, 0, 0, 1, 0});
    N("effect_create_above", {EF_STAR, 0, 0, 1, 0});
    EXPECT_EQ(Particle_CountParticles(g_Effects.systemBelow), 1);
    // The direct call empties both systems just as the script function does.
    Effect_Clear();
    EXPECT_EQ(Particle_CountParticles(g_Effects.systemBelow), 0);
    EXPECT_EQ(Particle_CountParticles(g_Effects.systemAbove), 0);

    // A script may destroy an effect system by its index.
    N("part_system_destroy", {(double)g_Effects.systemAbove});
    N("effect_create_above", {EF_STAR, 0, 0, 1, 0});
    EXPECT_TRUE(Particle_SystemExists(g_Effects.systemAbove));
    // The next effect makes the system again with its usual depth and puts the new particle in it.
    EXPECT_EQ(Particle_GetSystem(g_Effects.systemAbove)->depth, -100000);
    EXPECT_EQ(Particle_CountParticles(g_Effects.systemAbove), 1);
}

} // namespace
