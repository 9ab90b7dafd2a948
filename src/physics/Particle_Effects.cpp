// The twelve ready-made effects. They are ordinary particle types and two
// ordinary particle systems, made on first use: one far behind every
// instance, one far in front. Each effect sets all its type's parameters
// again before it makes its particles, so a script that changed an effect
// type cannot spoil the next effect. Timings are scaled so that an effect
// lasts about as long in seconds at high room speeds as at 30 steps a second.
#include <cmath>

#include "base/Common.h"
#include "base/RealConvert.h"
#include "physics/Particle_Main.h"

// Shared effect state: the two system indices, the type indices and the typesMade flag.
// Particle_FreeTypes clears the flag and Particle_FreeSystems sets both indices to -1, so
// Effect_EnsureSystems rebuilds whatever has been freed before the next effect is made.
SEffectState g_Effects;

namespace {

// Room drawing visits particle depths from the highest down (Particle_GetTopDepth, then repeated
// Particle_GetNextDepthBelow), so the system at 100000 is reached first and the one at -100000
// last.
constexpr float kBelowDepth = 100000.0f;
constexpr float kAboveDepth = -100000.0f;

// First type of each effect in g_Effects.types.
enum {
    // Each effect's types sit in consecutive entries starting here. The explosion takes two per
    // size (0 to 5). Ring, ellipse, firework, smoke, rising smoke, star, spark, flare and cloud
    // take one per size. Rain and snow take one each.
    T_EXPLOSION = 0, T_RING = 6, T_ELLIPSE = 9, T_FIREWORK = 12, T_SMOKE = 15, T_SMOKEUP = 18,
    T_STAR = 21, T_SPARK = 24, T_FLARE = 27, T_CLOUD = 30, T_RAIN = 33, T_SNOW = 34
};

// A life in steps divided by the timing factor, nearest integer (halves to even).
int32_t Life(double steps, float e) { return Real_RoundToInt32Saturated(steps / e); }

// Full-circle ranges with no increase or wiggle. The orientation is not made relative to the
// direction of motion.
void AnyOrientation(int32_t t) { Particle_SetTypeOrientation(t, 0, 360, 0, 0, false); }
void AnyDirection(int32_t t) { Particle_SetTypeDirection(t, 0, 360, 0, 0); }

// Makes 20 particles of the given colour, spreading in every direction with a speed that shrinks
// each step, plus one particle of colour 0 that only grows. Both use shape 10 and fade from their
// first alpha to 0.
void Explosion(int32_t ps, int sz, float x, float y, uint32_t colour, float e)
{
    struct Row {
        float size, sizeInc, speed, speedInc;
        int lifeMin, lifeMax;
        float size2Inc;
        int life2;
    };
    static const Row rows[3] = {
        {0.1f, 0.05f, 2, -0.1f, 10, 15, 0.1f, 15},
        {0.3f, 0.1f, 4, -0.18f, 12, 17, 0.2f, 17},
        {0.4f, 0.2f, 7, -0.2f, 15, 20, 0.4f, 20},
    };
    // Values are scaled by e so that real time matches. For example, at e = 0.5 the large row's
    // speed 7 becomes 3.5 per step and its lifeMin 15 becomes 30 steps, so distance and duration
    // in seconds stay the same.
    const Row& r = rows[sz];
    // sz picks a pair of types. For example, sz 2 uses entries 4 and 5.
    const int32_t t1 = g_Effects.types[T_EXPLOSION + 2 * sz], t2 = g_Effects.types[T_EXPLOSION + 2 * sz + 1];
    Particle_SetTypeShape(t1, 10);
    AnyOrientation(t1);
    AnyDirection(t1);
    Particle_SetTypeSize(t1, r.size, r.size, r.sizeInc * e, 0);
    Particle_SetTypeSpeed(t1, r.speed * e, r.speed * e, r.speedInc * e, 0);
    Particle_SetTypeAlpha2(t1, 0.6f, 0);
    Particle_SetTypeLife(t1, Life(r.lifeMin, e), Life(r.lifeMax, e));
    Particle_SetTypeShape(t2, 10);
    AnyOrientation(t2);
    Particle_SetTypeSize(t2, r.size, r.size, r.size2Inc * e, 0);
    Particle_SetTypeAlpha2(t2, 0.8f, 0);
    Particle_SetTypeLife(t2, Life(r.life2, e), Life(r.life2, e));
    Particle_CreateParticlesColour(ps, x, y, t1, colour, 20);
    Particle_CreateParticlesColour(ps, x, y, t2, 0, 1);
}

void RingOrEllipse(int32_t ps, bool ellipse, int sz, float x, float y, uint32_t colour, float e)
{
    static const float ringInc[3] = {0.15f, 0.25f, 0.4f}, ellipseInc[3] = {0.2f, 0.35f, 0.6f};
    static const int lives[3][2] = {{10, 12}, {13, 15}, {18, 20}};
    // The ring starts at size 0 and grows by the increase times e each step, with alpha going from
    // 1 to 0 over its life.
    const int32_t t = g_Effects.types[(ellipse ? T_ELLIPSE : T_RING) + sz];
    Particle_SetTypeShape(t, 6);
    Particle_SetTypeAlpha2(t, 1, 0);
    Particle_SetTypeSize(t, 0, 0, (ellipse ? ellipseInc : ringInc)[sz] * e, 0);
    // Only the ellipse squashes the ring to half height.
    if (ellipse) Particle_SetTypeScale(t, 1, 0.5f);
    Particle_SetTypeLife(t, Life(lives[sz][0], e), Life(lives[sz][1], e));
    Particle_CreateParticlesColour(ps, x, y, t, colour, 1);
}

void Firework(int32_t ps, int sz, float x, float y, uint32_t colour, float e)
{
    static const float speedMax[3] = {3, 6, 8}, gravity[3] = {0.1f, 0.15f, 0.17f};
    static const int lives[3][2] = {{15, 25}, {20, 30}, {30, 40}}, counts[3] = {75, 150, 250};
    // One of the three firework types serves every size.
    const int32_t t = g_Effects.types[T_FIREWORK + 1];
    Particle_SetTypeShape(t, 8);
    Particle_SetTypeSize(t, 0.1f, 0.2f, 0, 0);
    AnyDirection(t);
    Particle_SetTypeAlpha2(t, 1, 0.4f);
    // Gravity points at 270 degrees, the same as the type default, and is scaled by e like the
    // speeds.
    Particle_SetTypeGravity(t, gravity[sz] * e, 270);
    Particle_SetTypeSpeed(t, 0.5f * e, speedMax[sz] * e, 0, 0);
    Particle_SetTypeLife(t, Life(lives[sz][0], e), Life(lives[sz][1], e));
    Particle_CreateParticlesColour(ps, x, y, t, colour, counts[sz]);
}

// Places counts[sz] separate particles, each shifted from (x, y) by its own random offset of about
// plus or minus spread[sz]. Only rising smoke sets a direction (90) and a speed.
void Smoke(int32_t ps, bool rising, int sz, float x, float y, uint32_t colour, float e)
{
    static const float sizes[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1.0f}};
    static const int lives[3] = {25, 30, 50}, counts[3] = {6, 11, 16}, spread[3] = {5, 15, 30};
    static const float speeds[3][2] = {{3, 4}, {5, 6}, {6, 7}};
    const int32_t t = g_Effects.types[(rising ? T_SMOKEUP : T_SMOKE) + sz];
    Particle_SetTypeShape(t, 10);
    Particle_SetTypeAlpha2(t, 0.4f, 0);
    Particle_SetTypeSize(t, sizes[sz][0], sizes[sz][1], -0.01f * e, 0);
    if (rising) {
        Particle_SetTypeDirection(t, 90, 90, 0, 0);
        Particle_SetTypeSpeed(t, speeds[sz][0] * e, speeds[sz][1] * e, 0, 0);
    }
    Particle_SetTypeLife(t, Life(lives[sz], e), Life(lives[sz], e));
    const int k = spread[sz];
    for (int i = 0; i < counts[sz]; ++i) {
        // Subtracting k from a draw over 2k centres the offsets on the given point. Each particle
        // makes two draws, y first and then x.
        const int dy = Common_RandomInt(2 * k) - k;
        const int dx = Common_RandomInt(2 * k) - k;
        Particle_CreateParticlesColour(ps, x + dx, y + dy, t, colour, 1);
    }
}

// A single particle of shape 4, 9 or 8 that shrinks each step. The kind selects both the type
// block and the shape.
void Glint(int32_t ps, int kind, int sz, float x, float y, uint32_t colour, float e)
{
    static const float sizes[3] = {0.4f, 0.75f, 1.2f}, incs[3] = {-0.02f, -0.03f, -0.04f};
    static const int lives[3] = {20, 25, 30};
    int32_t t;
    int32_t shape;
    switch (kind) {
    case EF_STAR: t = g_Effects.types[T_STAR + sz], shape = 4; break;
    case EF_SPARK: t = g_Effects.types[T_SPARK + sz], shape = 9; break;
    default: t = g_Effects.types[T_FLARE + sz], shape = 8; break;
    }
    Particle_SetTypeShape(t, shape);
    AnyOrientation(t);
    // The small star's range is empty (0.4 to 0.3), which gives 0.4.
    const float max = kind == EF_STAR && sz == 0 ? 0.3f : sizes[sz];
    Particle_SetTypeSize(t, sizes[sz], max, incs[sz] * e, 0);
    Particle_SetTypeLife(t, Life(lives[sz], e), Life(lives[sz], e));
    Particle_CreateParticlesColour(ps, x, y, t, colour, 1);
}

// A single large particle flattened to half height that fades in to 0.3 alpha and back to 0 over
// 100 scaled steps.
void Cloud(int32_t ps, int sz, float x, float y, uint32_t colour, float e)
{
    static const float sizes[3] = {2, 4, 8};
    const int32_t t = g_Effects.types[T_CLOUD + sz];
    Particle_SetTypeShape(t, 10);
    Particle_SetTypeSize(t, sizes[sz], sizes[sz], 0, 0);
    Particle_SetTypeScale(t, 1, 0.5f);
    Particle_SetTypeAlpha3(t, 0, 0.3f, 0);
    Particle_SetTypeLife(t, Life(100, e), Life(100, e));
    Particle_CreateParticlesColour(ps, x, y, t, colour, 1);
}

// Rain and snow fall over the whole room from above its top edge; the
// position of the call is not used.
void Weather(int32_t ps, bool snow, int sz, uint32_t colour, float e, const SEffectRoom& room)
{
    static const int rain[3] = {2, 5, 9}, flakes[3] = {1, 3, 7};
    const int32_t t = g_Effects.types[snow ? T_SNOW : T_RAIN];
    // Life follows the room height. For example, a room 480 high at e = 1 gives rain 96 steps and
    // snow 240 steps.
    const double height = room.height, width = room.width;
    if (snow) {
        Particle_SetTypeShape(t, 13);
        Particle_SetTypeSize(t, 0.1f, 0.25f, 0, 0);
        Particle_SetTypeAlpha1(t, 0.6f);
        AnyOrientation(t);
        Particle_SetTypeSpeed(t, 2.5f * e, 3 * e, 0, 0);
        Particle_SetTypeDirection(t, 240, 300, 0, 20);
        const int32_t life = Life(height * 0.5, e);
        Particle_SetTypeLife(t, life, life);
    } else {
        Particle_SetTypeShape(t, 3);
        Particle_SetTypeSize(t, 0.2f, 0.3f, 0, 0);
        Particle_SetTypeOrientation(t, 0, 0, 0, 0, true);
        Particle_SetTypeSpeed(t, 7 * e, 7 * e, 0, 0);
        Particle_SetTypeDirection(t, 260, 260, 0, 0);
        Particle_SetTypeAlpha1(t, 0.4f);
        const int32_t life = Life(height * 0.2, e);
        Particle_SetTypeLife(t, life, life);
    }
    const int n = (snow ? flakes : rain)[sz];
    for (int i = 0; i < n; ++i) {
        // Starts each drop at -30 plus a random real up to 20, so it begins above the room's top
        // edge.
        const double y = -30 + Common_RandomReal(20);
        // Spreads across 1.2 times the width. For example, 640 wide gives 0 to 768, and snow is
        // shifted 60 left to -60 to 708, which suits its drift range of 240 to 300 degrees.
        const double x = Particle_Uniform() * 1.2 * width - (snow ? 60 : 0);
        Particle_CreateParticlesColour(ps, (float)x, (float)y, t, colour, 1);
    }
}

} // namespace

// The factor is 30 over the room speed when the measured rate keeps up within 20 percent,
// otherwise 30 over the measured rate. For example, speed 60 at fps 60 gives 0.5, and speed 60 at
// fps 40 gives 0.75. A speed or rate of 30 or less gives 1.
float Effect_SpeedFactor(const SEffectRoom& room)
{
    const double s = room.speed;
    const double f = room.fps;
    if (s > 30 && f > 30) return s / f < 1.2 ? (float)(30 / s) : (float)(30 / f);
    return 1;
}

void Effect_CreateTypes()
{
    // Makes one new type per entry of g_Effects.types. The indices come from the same table as
    // script types.
    g_Effects.typesMade = true;
    for (int32_t& t : g_Effects.types) t = Particle_CreateType();
}

void Effect_EnsureSystems()
{
    // Checked on every effect, so an effect system destroyed by a script, or set to -1 by
    // Particle_FreeSystems, is made again with its depth.
    if (!Particle_SystemExists(g_Effects.systemBelow)) {
        g_Effects.systemBelow = Particle_CreateSystem();
        Particle_SetSystemDepth(g_Effects.systemBelow, kBelowDepth);
    }
    if (!Particle_SystemExists(g_Effects.systemAbove)) {
        g_Effects.systemAbove = Particle_CreateSystem();
        Particle_SetSystemDepth(g_Effects.systemAbove, kAboveDepth);
    }
    if (!g_Effects.typesMade) Effect_CreateTypes();
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour, const SEffectRoom& room)
{
    Effect_EnsureSystems();
    const int32_t ps = below ? g_Effects.systemBelow : g_Effects.systemAbove;
    // Any size other than 0 or 2, including negative values, is treated as medium (1).
    const int sz = size == 0 ? 0 : size == 2 ? 2 : 1;
    const float e = Effect_SpeedFactor(room);
    switch (kind) {
    case EF_EXPLOSION: Explosion(ps, sz, x, y, colour, e); break;
    case EF_RING: RingOrEllipse(ps, false, sz, x, y, colour, e); break;
    case EF_ELLIPSE: RingOrEllipse(ps, true, sz, x, y, colour, e); break;
    case EF_FIREWORK: Firework(ps, sz, x, y, colour, e); break;
    case EF_SMOKE: Smoke(ps, false, sz, x, y, colour, e); break;
    case EF_SMOKEUP: Smoke(ps, true, sz, x, y, colour, e); break;
    case EF_STAR:
    case EF_SPARK:
    case EF_FLARE: Glint(ps, kind, sz, x, y, colour, e); break;
    case EF_CLOUD: Cloud(ps, sz, x, y, colour, e); break;
    case EF_RAIN: Weather(ps, false, sz, colour, e, room); break;
    case EF_SNOW: Weather(ps, true, sz, colour, e, room); break;
    default: break;
    }
}

// Removes only the particles. The two systems and the effect types stay for later effects, and an
// index of -1 is ignored by Particle_ClearParticles.
void Effect_Clear()
{
    Particle_ClearParticles(g_Effects.systemBelow);
    Particle_ClearParticles(g_Effects.systemAbove);
}
