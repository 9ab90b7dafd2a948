// Particle types, systems, emitters, particle creation, the random
// distributions and colours.
#include <cmath>
#include <vector>

#include "ParticleTestSupport.h"
#include "graphics/common/Graphics_Colour.h"

using ParticleTables = ParticleTest;

// Destroying a type leaves its slot empty, so the count stays at 3. The next create takes the
// lowest free slot (1) before it appends slot 3.
TEST_F(ParticleTables, TypeSlotsAreReusedLowestFirstAndTheTableNeverShrinks)
{
    EXPECT_EQ(Particle_CreateType(), 0);
    EXPECT_EQ(Particle_CreateType(), 1);
    EXPECT_EQ(Particle_CreateType(), 2);
    Particle_DestroyType(1);
    EXPECT_FALSE(Particle_TypeExists(1));
    EXPECT_EQ(g_ParticleTypes.count, 3);
    EXPECT_EQ(Particle_CreateType(), 1);
    EXPECT_EQ(g_ParticleTypes.count, 3);
    EXPECT_EQ(Particle_CreateType(), 3);
    // Systems follow the same rule.
    EXPECT_EQ(Particle_CreateSystem(), 0);
    EXPECT_EQ(Particle_CreateSystem(), 1);
    Particle_DestroySystem(0);
    EXPECT_EQ(Particle_CreateSystem(), 0);
    EXPECT_EQ(g_ParticleSystems.count, 2);
}

TEST_F(ParticleTables, NewTypeAndSystemHaveTheirDefaults)
{
    // The defaults here are a white colour in words 0 and 2, zero in word 3, full end alpha and no
    // sprite (-1).
    const SParticleType& t = T(Particle_CreateType());
    EXPECT_EQ(t.sprite, -1);
    EXPECT_TRUE(t.animate);
    EXPECT_EQ(t.sizeMin, 1);
    EXPECT_EQ(t.xScale, 1);
    EXPECT_EQ(t.lifeMin, 100);
    EXPECT_EQ(t.lifeMax, 100);
    EXPECT_EQ(t.gravityDirection, 270);
    EXPECT_EQ(t.colour[0], 0xFFFFFFu);
    EXPECT_EQ(t.colour[2], 0xFFFFFFu);
    EXPECT_EQ(t.colour[3], 0u);
    EXPECT_EQ(t.alpha3, 1);
    EXPECT_FALSE(t.additive);
    const SParticleSystem* s = Particle_GetSystem(Particle_CreateSystem());
    EXPECT_TRUE(s->oldToNew);
    EXPECT_TRUE(s->autoUpdate);
    EXPECT_TRUE(s->autoDraw);
    EXPECT_EQ(s->depth, 0);
}

TEST_F(ParticleTables, ClearingATypeKeepsAdditiveBlendingAndTheLastThreeColourWords)
{
    // Clearing the type should reset most settings while keeping some of them.
    const int32_t t = Particle_CreateType();
    Particle_SetTypeBlend(t, true);
    // The six values land in colour words 0 to 5. ClearType sets words 0 to 2 back to white, keeps
    // words 3 to 5 (4 and 6 are checked), and sets the colour mode to 0.
    Particle_SetTypeColourRGB(t, 1, 2, 3, 4, 5, 6);
    Particle_SetTypeSpeed(t, 3, 4, 1, 1);
    Particle_ClearType(t);
    EXPECT_TRUE(T(t).additive);
    EXPECT_EQ(T(t).colourMode, 0);
    EXPECT_EQ(T(t).colour[0], 0xFFFFFFu);
    EXPECT_EQ(T(t).colour[1], 0xFFFFFFu);
    EXPECT_EQ(T(t).colour[3], 4u);
    EXPECT_EQ(T(t).colour[5], 6u);
    EXPECT_EQ(T(t).speedMax, 0);
}

TEST_F(ParticleTables, AlphaSettersSpreadTheirValuesOverLife)
{
    // All cases share one type, and each setter rewrites all three alphas, so earlier cases leave
    // nothing behind.
    const int32_t t = Particle_CreateType();
    struct Case {
        int setter;
        float a, b, c;
        float want1, want2, want3;
    } cases[] = {
        {1, 0.3f, 0, 0, 0.3f, 0.3f, 0.3f},
        {2, 1, 0, 0, 1, 0.5f, 0},
        {2, 0.2f, 0.6f, 0, 0.2f, 0.4f, 0.6f},
        {3, 0.1f, 0.9f, 0.4f, 0.1f, 0.9f, 0.4f},
    };
    for (const Case& c : cases) {
        if (c.setter == 1) Particle_SetTypeAlpha1(t, c.a);
        else if (c.setter == 2) Particle_SetTypeAlpha2(t, c.a, c.b);
        else Particle_SetTypeAlpha3(t, c.a, c.b, c.c);
        EXPECT_FLOAT_EQ(T(t).alpha1, c.want1);
        EXPECT_FLOAT_EQ(T(t).alpha2, c.want2);
        EXPECT_FLOAT_EQ(T(t).alpha3, c.want3);
    }
}

TEST_F(ParticleTables, ShapeDropsTheSpriteButSpriteKeepsTheShape)
{
    const int32_t t = Particle_CreateType();
    Particle_SetTypeShape(t, 4);
    Particle_SetTypeSprite(t, 7, false, true, true);
    EXPECT_EQ(T(t).sprite, 7);
    EXPECT_EQ(T(t).shape, 4);
    EXPECT_FALSE(T(t).animate);
    EXPECT_TRUE(T(t).stretch);
    EXPECT_TRUE(T(t).randomImage);
    // Setting a shape sets the sprite back to -1, but setting a sprite does not touch the shape.
    Particle_SetTypeShape(t, 6);
    EXPECT_EQ(T(t).sprite, -1);
    EXPECT_EQ(T(t).shape, 6);
}

TEST_F(ParticleTables, InvalidIndicesChangeNothingAndAnswerEmpty)
{
    // No type exists at all and only system 0 does, so index 1 is invalid for both tables, as are
    // -1 and 1000. The emitter calls use the valid system with bad emitter indices.
    const int32_t s = Particle_CreateSystem();
    for (int32_t bad : {-1, 1, 1000}) {
        Particle_SetTypeSpeed(bad, 1, 2, 3, 4);
        Particle_ClearType(bad);
        Particle_DestroyType(bad);
        EXPECT_FALSE(Particle_TypeExists(bad));
        EXPECT_FALSE(Particle_SystemExists(bad));
        EXPECT_EQ(Particle_CountParticles(bad), 0);
        EXPECT_EQ(Particle_CreateEmitter(bad), -1);
        EXPECT_FALSE(Particle_EmitterExists(s, bad));
        Particle_SetSystemDepth(bad, 5);
        Particle_ClearSystem(bad);
        Particle_UpdateSystem(bad);
        Particle_EmitterBurst(s, bad, 0, 10);
    }
    EXPECT_EQ(Particle_CountParticles(s), 0);
    // None of these calls logs anything.
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(ParticleTables, ClearingASystemResetsItsSettingsAndEmptiesIt)
{
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    Particle_SetSystemDepth(s, 12);
    Particle_SetSystemPosition(s, 3, 4);
    Particle_SetSystemDrawOrder(s, false);
    Particle_SetSystemAutoUpdate(s, false);
    Particle_SetSystemAutoDraw(s, false);
    Particle_CreateParticles(s, 0, 0, t, 5);
    Particle_CreateEmitter(s);
    // Clearing releases the particle storage (capacity drops to 0) and the emitters, and it sets
    // depth, position, draw order and the two automatic flags back to their defaults.
    Particle_ClearSystem(s);
    const SParticleSystem* ps = Particle_GetSystem(s);
    EXPECT_EQ(ps->particleCount, 0);
    EXPECT_EQ(ps->particleCapacity, 0);
    EXPECT_EQ(ps->emitterCount, 0);
    EXPECT_EQ(ps->depth, 0);
    EXPECT_EQ(ps->x, 0);
    EXPECT_TRUE(ps->oldToNew && ps->autoUpdate && ps->autoDraw);
}

// ---- Creating particles -------------------------------------------------------

TEST_F(ParticleTables, CreatingParticlesReportsAMissingSystemOrTypeAndNothingForNoCount)
{
    // The count checks are cumulative on system s. They stay at 0 until the last case adds its 4
    // particles.
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    struct Case {
        int32_t system, type, n;
        const char* log;
        int32_t count;
    } cases[] = {
        {s, t, 0, "", 0},
        {s, t, -3, "", 0},
        {99, t, 10, "part_particles_create :: particle system does not exist!\n", 0},
        {s, 99, 10, "part_particles_create :: particle type does not exist!\n", 0},
        {s, t, 4, "", 4},
    };
    for (const Case& c : cases) {
        Particle_CreateParticles(c.system, 1, 2, c.type, c.n);
        EXPECT_EQ(TakeLog(), c.log) << c.system << " " << c.type << " " << c.n;
        EXPECT_EQ(Particle_CountParticles(s), c.count);
    }
    EXPECT_EQ(P(s, 3).x, 1);
    // The previous position starts at the birth point.
    EXPECT_EQ(P(s, 3).yPrevious, 2);
}

// Capacity grows in steps of 100 only when it is needed. One particle gives 100, a total of 100
// still fits, and the 101st particle raises it to 200.
TEST_F(ParticleTables, TheParticleArrayGrowsByAHundred)
{
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    Particle_CreateParticles(s, 0, 0, t, 1);
    EXPECT_EQ(Particle_GetSystem(s)->particleCapacity, 100);
    Particle_CreateParticles(s, 0, 0, t, 99);
    EXPECT_EQ(Particle_GetSystem(s)->particleCapacity, 100);
    Particle_CreateParticles(s, 0, 0, t, 1);
    EXPECT_EQ(Particle_GetSystem(s)->particleCapacity, 200);
    EXPECT_EQ(Particle_CountParticles(s), 101);
}

TEST_F(ParticleTables, ParticlesStartInsideTheirTypesRanges)
{
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    Particle_SetTypeSpeed(t, 2, 5, 0, 0);
    Particle_SetTypeDirection(t, 10, 20, 0, 0);
    Particle_SetTypeOrientation(t, 30, 40, 0, 0, false);
    Particle_SetTypeLife(t, 10, 20);
    Particle_SetTypeSize(t, 0.5f, 0.75f, 0, 0);
    Particle_SetTypeSprite(t, -1, true, false, true);
    Particle_SetTypeAlpha2(t, 0.25f, 1);
    // Each range is half-open, [min, max). Life is truncated to a whole number. With randomImage
    // set, the image is drawn from [0, 10000). The alpha starts at alpha1 (0.25). Five hundred
    // particles are enough to hit every life from 10 to 19.
    Particle_CreateParticles(s, 0, 0, t, 500);
    bool lifeSeen[21] = {};
    for (int i = 0; i < 500; ++i) {
        const SParticle& p = P(s, i);
        EXPECT_TRUE(p.alive);
        EXPECT_EQ(p.age, 0);
        EXPECT_TRUE(p.speed >= 2 && p.speed < 5) << p.speed;
        EXPECT_TRUE(p.direction >= 10 && p.direction < 20);
        EXPECT_TRUE(p.angle >= 30 && p.angle < 40);
        EXPECT_TRUE(p.life >= 10 && p.life < 20) << p.life;
        EXPECT_TRUE(p.size >= 0.5f && p.size < 0.75f);
        EXPECT_TRUE(p.image >= 0 && p.image < 10000);
        EXPECT_TRUE(p.phase >= 0 && p.phase < 100000);
        EXPECT_EQ(p.alpha, 0.25f);
        lifeSeen[p.life] = true;
    }
    // Lives are truncated: every value 10..19 turns up, 20 never does.
    for (int l = 10; l < 20; ++l) EXPECT_TRUE(lifeSeen[l]) << l;
    EXPECT_FALSE(lifeSeen[20]);
}

TEST_F(ParticleTables, AnEmptyLifeRangeGivesTheMinimum)
{
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    // When the maximum is below the minimum, every particle gets the minimum.
    Particle_SetTypeLife(t, 100, 50);
    Particle_CreateParticles(s, 0, 0, t, 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(P(s, i).life, 100);
}

TEST_F(ParticleTables, TheSameSeedGivesTheSameParticles)
{
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    Particle_SetTypeSpeed(t, 0, 10, 0, 0);
    Particle_SetTypeDirection(t, 0, 360, 0, 0);
    Particle_SetTypeLife(t, 5, 50);
    Particle_SetTypeColourHSV(t, 0, 255, 0, 255, 0, 255);
    // The system is cleared before each run, so the runs differ only in their seed. Five updates
    // also bring movement and colour into the comparison.
    auto run = [&](int32_t seed) {
        Particle_ClearParticles(s);
        Common_SeedRandom(seed);
        Particle_CreateParticles(s, 0, 0, t, 50);
        for (int step = 0; step < 5; ++step) Particle_UpdateSystem(s);
        std::vector<float> v;
        for (int i = 0; i < Particle_CountParticles(s); ++i) {
            v.push_back(P(s, i).x);
            v.push_back(P(s, i).y);
            v.push_back((float)P(s, i).colour);
            v.push_back((float)P(s, i).phase);
        }
        return v;
    };
    const auto a = run(77), b = run(77), c = run(78);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// ---- Distributions -----------------------------------------------------------------

TEST_F(ParticleTables, DistributionsShapeWhereValuesFall)
{
    // A uniform spread puts one third of the values in the middle third and 0.2 in the two outer
    // tenths. The Gaussian crowds the middle, and the inverse Gaussian crowds the ends.
    struct Case {
        int32_t distribution;
        double middleLow, middleHigh; // share of values in the middle third of the range
        double edgeLow, edgeHigh;     // share in the outer tenth at each end together
    } cases[] = {
        {PS_DISTR_LINEAR, 0.30, 0.37, 0.17, 0.23},
        {PS_DISTR_GAUSSIAN, 0.60, 0.75, 0.0, 0.05},
        {PS_DISTR_INVGAUSSIAN, 0.0, 0.10, 0.40, 0.50},
        {7, 0.30, 0.37, 0.17, 0.23}, // any other value is linear
    };
    // Twenty thousand samples keep the sampling noise well inside each band.
    const int n = 20000;
    for (const Case& c : cases) {
        int middle = 0, edge = 0;
        for (int i = 0; i < n; ++i) {
            const float v = Particle_RandomInRange(10, 40, c.distribution);
            // The result never reaches the top of the range, whatever the distribution.
            ASSERT_TRUE(v >= 10 && v < 40) << v;
            const double t = (v - 10) / 30.0;
            if (t >= 1.0 / 3 && t < 2.0 / 3) ++middle;
            if (t < 0.1 || t >= 0.9) ++edge;
        }
        const double m = (double)middle / n, e = (double)edge / n;
        EXPECT_TRUE(m >= c.middleLow && m <= c.middleHigh) << c.distribution << " middle " << m;
        EXPECT_TRUE(e >= c.edgeLow && e <= c.edgeHigh) << c.distribution << " edges " << e;
    }
}

// An empty or inverted range returns the minimum without drawing a number. That is why the
// generator's next value still equals the first value after reseeding.
TEST_F(ParticleTables, AnEmptyRangeDrawsNoRandomNumber)
{
    Common_SeedRandom(9);
    const uint32_t first = Common_NextRandom();
    Common_SeedRandom(9);
    EXPECT_EQ(Particle_RandomInRange(5, 5, 1), 5);
    EXPECT_EQ(Particle_RandomInRange(5, 2, 0), 5);
    EXPECT_EQ(Common_NextRandom(), first);
}

// ---- Colours -------------------------------------------------------------------------

TEST_F(ParticleTables, ColoursFollowTheAgeInTheTwoAndThreeColourModes)
{
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    // The particle reads its colours through type t, so re-setting t in each case changes what
    // ComputeColour sees.
    Particle_CreateParticles(s, 0, 0, t, 1);
    SParticle& p = P(s, 0);
    p.life = 10;
    // The share is age / life. For two colours, age 5 gives 0.5. For three colours, each half of
    // the life blends one pair: age 3 gives 3 / 5 = 0.6 toward the middle colour, and age 8 gives
    // (8 - 5) / 5 = 0.6 toward the last.
    struct Case {
        int mode;
        int age;
        uint32_t want;
    } cases[] = {
        {1, 0, 0x0000FF},    // at birth: word 1
        {1, 5, Colour_Merge(0x0000FF, 0xFF0000, 0.5)},
        {1, 10, 0xFF0000},
        {1, 25, 0xFF0000},   // past its life: held at the end colour
        {2, 0, 0x0000FF},
        {2, 5, 0x00FF00},    // half-life: the middle colour
        {2, 3, Colour_Merge(0x0000FF, 0x00FF00, 0.6)},
        {2, 8, Colour_Merge(0x00FF00, 0xFF0000, 0.6)},
        {2, 40, 0xFF0000},
    };
    for (const Case& c : cases) {
        if (c.mode == 1) Particle_SetTypeColour2(t, 0x0000FF, 0xFF0000);
        else Particle_SetTypeColour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
        p.age = c.age;
        // A stale colour is planted first, so the check shows that ComputeColour replaces it.
        p.colour = 0x123456;
        Particle_ComputeColour(&p);
        EXPECT_EQ(p.colour, c.want) << "mode " << c.mode << " age " << c.age;
    }
}

TEST_F(ParticleTables, RandomColourModesStayInsideTheirBoundsAndKeepTheirColour)
{
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    // Each channel is drawn from [min, max). Red comes from 10 to 20 in the low byte, green from
    // 100 to 101 and so always 100, and blue from 200 to 250 in the high byte.
    Particle_SetTypeColourRGB(t, 10, 20, 100, 101, 200, 250);
    Particle_CreateParticles(s, 0, 0, t, 200);
    for (int i = 0; i < 200; ++i) {
        const uint32_t c = P(s, i).colour;
        EXPECT_TRUE((c & 0xFF) >= 10 && (c & 0xFF) < 20) << std::hex << c;
        EXPECT_EQ(c >> 8 & 0xFF, 100u);
        EXPECT_TRUE((c >> 16) >= 200 && (c >> 16) < 250);
    }
    // The colour chosen at birth stays through the life.
    const uint32_t before = P(s, 0).colour;
    Particle_UpdateSystem(s);
    EXPECT_EQ(P(s, 0).colour, before);

    // HSV: value 0 is black whatever the hue; a fixed hue 0 with full
    // saturation and value is pure red.
    Particle_ClearParticles(s);
    // The arguments are hue, saturation and value, each as a minimum and maximum. A value range of
    // 0 to 0 gives black.
    Particle_SetTypeColourHSV(t, 0, 255, 0, 255, 0, 0);
    Particle_CreateParticles(s, 0, 0, t, 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(P(s, i).colour, 0u);
    Particle_ClearParticles(s);
    Particle_SetTypeColourHSV(t, 0, 0, 255, 255, 255, 255);
    Particle_CreateParticles(s, 0, 0, t, 1);
    EXPECT_EQ(P(s, 0).colour, 0x0000FFu);

    // Mix: every colour lies between the two, channel by channel.
    Particle_ClearParticles(s);
    // Only the low byte can vary between these two colours. With 100 particles, values near both
    // ends are expected.
    Particle_SetTypeColourMix(t, 0x000000, 0x0000FF);
    Particle_CreateParticles(s, 0, 0, t, 100);
    bool low = false, high = false;
    for (int i = 0; i < 100; ++i) {
        const uint32_t c = P(s, i).colour;
        EXPECT_EQ(c & 0xFFFF00, 0u);
        low |= (c & 0xFF) < 64;
        high |= (c & 0xFF) > 192;
    }
    EXPECT_TRUE(low && high);
}

TEST_F(ParticleTables, AGivenColourStaysOnlyWhereTheModeDoesNotFollowTheAge)
{
    // One type uses a fixed colour and the other uses a two-colour mode that changes with age.
    const int32_t s = Particle_CreateSystem(), fixed = Particle_CreateType(), over = Particle_CreateType();
    Particle_SetTypeColour1(fixed, 0xFFFFFF);
    Particle_SetTypeColour2(over, 0x0000FF, 0xFF0000);
    Particle_SetTypeLife(over, 10, 10);
    // The given colour replaces the type's colour at birth for both types. The alpha starts at the
    // default of 1.
    Particle_CreateParticlesColour(s, 0, 0, fixed, 0x00FF00, 1);
    Particle_CreateParticlesColour(s, 0, 0, over, 0x00FF00, 1);
    EXPECT_EQ(P(s, 0).colour, 0x00FF00u);
    EXPECT_EQ(P(s, 1).colour, 0x00FF00u);
    EXPECT_EQ(P(s, 0).alpha, 1);
    Particle_UpdateSystem(s);
    EXPECT_EQ(P(s, 0).colour, 0x00FF00u);
    // After one update the age is 1 of a life of 10. The two-colour mode then overwrites the given
    // colour with a blend at 0.1, while the fixed mode keeps it.
    EXPECT_EQ(P(s, 1).colour, Colour_Merge(0x0000FF, 0xFF0000, 0.1));
}

// ---- Emitters ----------------------------------------------------------------------

TEST_F(ParticleTables, EmitterSlotsAreReusedAndOnlyInUseSlotsTakeSettings)
{
    const int32_t s = Particle_CreateSystem();
    EXPECT_EQ(Particle_CreateEmitter(s), 0);
    EXPECT_EQ(Particle_CreateEmitter(s), 1);
    Particle_DestroyEmitter(s, 0);
    EXPECT_FALSE(Particle_EmitterExists(s, 0));
    EXPECT_TRUE(Particle_EmitterExists(s, 1));
    // Not in use: the region is not taken, but the stream is.
    Particle_SetEmitterRegion(s, 0, 1, 2, 3, 4, 1, 1);
    EXPECT_EQ(Particle_GetSystem(s)->emitters[0].xMax, 0);
    Particle_EmitterStream(s, 0, 3, 7);
    EXPECT_EQ(Particle_GetSystem(s)->emitters[0].number, 7);
    // The reused slot starts afresh.
    EXPECT_EQ(Particle_CreateEmitter(s), 0);
    // A reused slot starts with its number back at 0, and the emitter count does not grow past 2.
    EXPECT_EQ(Particle_GetSystem(s)->emitters[0].number, 0);
    EXPECT_EQ(Particle_GetSystem(s)->emitterCount, 2);

    Particle_SetEmitterRegion(s, 1, 1, 2, 3, 4, 1, 2);
    Particle_EmitterStream(s, 1, 3, 5);
    // Clearing resets the region, the stream number, the shape and the distribution of a slot that
    // is in use.
    Particle_ClearEmitter(s, 1);
    const SParticleEmitter& e = Particle_GetSystem(s)->emitters[1];
    EXPECT_EQ(e.number, 0);
    EXPECT_EQ(e.xMax, 0);
    EXPECT_EQ(e.shape, 0);
    EXPECT_EQ(e.distribution, 0);

    // A slot the system does not have: nothing, and no message.
    Particle_EmitterStream(s, 99, 3, 5);
    EXPECT_EQ(TakeLog(), "");
    Particle_EmitterStream(42, 0, 3, 5);
    EXPECT_EQ(TakeLog(), "part_emitter_stream :: particle system does not exist!\n");

    // Destroying all emitters brings the count to 0, so numbering starts again at slot 0.
    Particle_DestroyAllEmitters(s);
    EXPECT_EQ(Particle_GetSystem(s)->emitterCount, 0);
    EXPECT_EQ(Particle_CreateEmitter(s), 0);
}

TEST_F(ParticleTables, BurstShapesPlaceParticlesInsideTheirRegion)
{
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    const int32_t e = Particle_CreateEmitter(s);
    struct Case {
        int32_t shape, distribution;
        const char* name;
    } cases[] = {
        {PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR, "rectangle"},  {PS_SHAPE_ELLIPSE, PS_DISTR_LINEAR, "ellipse"},
        {PS_SHAPE_DIAMOND, PS_DISTR_LINEAR, "diamond"},      {PS_SHAPE_LINE, PS_DISTR_LINEAR, "line"},
        {PS_SHAPE_ELLIPSE, PS_DISTR_GAUSSIAN, "ellipse g"}, {PS_SHAPE_LINE, PS_DISTR_INVGAUSSIAN, "line ig"},
    };
    for (const Case& c : cases) {
        Particle_ClearParticles(s);
        // The region is x 100 to 200 and y 0 to 100. Positions are scaled to [0, 1] on each axis
        // for the checks.
        Particle_SetEmitterRegion(s, e, 100, 200, 0, 100, c.shape, c.distribution);
        Particle_EmitterBurst(s, e, t, 300);
        ASSERT_EQ(Particle_CountParticles(s), 300) << c.name;
        bool outsideCircle = false;
        for (int i = 0; i < 300; ++i) {
            const double xr = (P(s, i).x - 100) / 100.0, yr = P(s, i).y / 100.0;
            ASSERT_TRUE(xr >= 0 && xr <= 1 && yr >= 0 && yr <= 1) << c.name;
            const double r2 = (xr - 0.5) * (xr - 0.5) + (yr - 0.5) * (yr - 0.5);
            // Ellipse points lie within the inscribed circle of radius 0.5, so the squared
            // distance is at most 0.25. Diamond points keep |dx| + |dy| ≤ 0.5, and line points lie
            // on the diagonal where xr equals yr.
            if (c.shape == PS_SHAPE_ELLIPSE) { EXPECT_LE(r2, 0.25 + 1e-6) << c.name; }
            if (c.shape == PS_SHAPE_DIAMOND) { EXPECT_LE(std::fabs(xr - 0.5) + std::fabs(yr - 0.5), 0.5 + 1e-6); }
            if (c.shape == PS_SHAPE_LINE) { EXPECT_NEAR(xr, yr, 1e-5) << c.name; }
            outsideCircle |= r2 > 0.25;
        }
        // The rectangle fills its corners too.
        if (c.shape == PS_SHAPE_RECTANGLE) { EXPECT_TRUE(outsideCircle); }
    }
}

TEST_F(ParticleTables, InverseGaussianBurstsCrowdAlongTheEdges)
{
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    const int32_t e = Particle_CreateEmitter(s);
    // The bursts use an inverse Gaussian spread over a 100 by 100 rectangle from the origin.
    Particle_SetEmitterRegion(s, e, 0, 100, 0, 100, PS_SHAPE_RECTANGLE, PS_DISTR_INVGAUSSIAN);
    Particle_EmitterBurst(s, e, t, 2000);
    int nearEdge = 0, centre = 0;
    for (int i = 0; i < 2000; ++i) {
        const float x = P(s, i).x, y = P(s, i).y;
        if (x < 10 || x >= 90 || y < 10 || y >= 90) ++nearEdge;
        if (x >= 30 && x < 70 && y >= 30 && y < 70) ++centre;
    }
    // Uniform points would put 36% in the 10-pixel frame and 16% in the centre.
    EXPECT_GT(nearEdge, 2000 * 0.50);
    EXPECT_LT(centre, 2000 * 0.06);
}

TEST_F(ParticleTables, BurstCountsAndChances)
{
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    const int32_t e = Particle_CreateEmitter(s);
    // A count of zero creates nothing.
    Particle_EmitterBurst(s, e, t, 0);
    EXPECT_EQ(Particle_CountParticles(s), 0);
    // -4: one particle in about a quarter of the bursts.
    for (int i = 0; i < 4000; ++i) Particle_EmitterBurst(s, e, t, -4);
    // With a count of -4, each burst makes one particle with a chance of about one in four. Over
    // 4000 bursts that gives roughly 1000, allowed to vary by 120.
    EXPECT_NEAR(Particle_CountParticles(s), 1000, 120);
    // A destroyed emitter makes nothing.
    Particle_ClearParticles(s);
    Particle_DestroyEmitter(s, e);
    Particle_EmitterBurst(s, e, t, 10);
    EXPECT_EQ(Particle_CountParticles(s), 0);
}

TEST_F(ParticleTables, TablesAreEmptyAfterReset)
{
    Particle_CreateType();
    Particle_CreateSystem();
    // Reset empties both tables, so both types and systems start numbering again at 0.
    Particle_Reset();
    EXPECT_EQ(g_ParticleTypes.count, 0);
    EXPECT_EQ(g_ParticleSystems.count, 0);
    EXPECT_EQ(Particle_CreateType(), 0);
    EXPECT_EQ(Particle_CreateSystem(), 0);
}
