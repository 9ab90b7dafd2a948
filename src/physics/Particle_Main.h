// The runner's own particle systems: particle types (templates of how a
// particle looks, moves and lives), particle systems (live particles and
// emitters, drawn at a depth among the instances) and emitters (regions of a
// system that make particles in bursts or streams). Types and systems live in
// index tables whose slots are reused lowest first; every operation takes
// plain numbers and ignores an index that names nothing.
//
// Particle_Main.cpp: the records, tables, setters, particle creation and the
// random distributions. Particle_Update.cpp: the step of a system, bursts and
// streams. Particle_Draw.cpp: drawing, the depth interleave with the room and
// the shape textures. Particle_Effects.cpp: the ready-made effects.
#pragma once

#include <cstdint>

struct SDeviceTexture;

constexpr int PARTICLE_SHAPE_COUNT = 14;   // pt_shape_pixel .. pt_shape_snow
constexpr int PARTICLE_SHAPE_SIZE = 64;    // a shape at size 1 covers 64 x 64 pixels
constexpr int PARTICLE_GROW_BY = 100;      // the particle array grows by this many slots

enum eParticleDistribution { PS_DISTR_LINEAR = 0, PS_DISTR_GAUSSIAN = 1, PS_DISTR_INVGAUSSIAN = 2 };
enum eEmitterShape { PS_SHAPE_RECTANGLE = 0, PS_SHAPE_ELLIPSE = 1, PS_SHAPE_DIAMOND = 2, PS_SHAPE_LINE = 3 };

struct SParticleType {
    int32_t sprite;         // -1: none, the shape is drawn
    bool animate;           // the sub-image advances with age
    bool stretch;           // the animation is stretched over the whole life
    bool randomImage;       // each particle starts at a random sub-image
    int32_t shape;          // pt_shape constant, used when the sprite does not exist
    float sizeMin, sizeMax, sizeIncrease, sizeWiggle;
    float xScale, yScale;
    int32_t lifeMin, lifeMax;
    int32_t deathType, deathNumber;
    int32_t stepType, stepNumber;
    float speedMin, speedMax, speedIncrease, speedWiggle;
    float dirMin, dirMax, dirIncrease, dirWiggle;
    float gravityAmount, gravityDirection;
    float angMin, angMax, angIncrease, angWiggle;
    bool angRelative;       // the drawn angle adds the direction of motion
    int32_t colourMode;     // 0 one, 1 two, 2 three colours, 3 RGB, 4 HSV, 5 mix
    uint32_t colour[6];     // script colours or channel bounds, by mode
    float alpha1, alpha2, alpha3;
    bool additive;
};

struct SParticle {
    bool alive;
    int32_t type;
    int32_t age;
    int32_t life;
    float x, y;
    float xPrevious, yPrevious;
    float speed;
    float direction;
    float angle;
    uint32_t colour;
    float alpha;
    float size;
    int32_t image;
    int32_t phase;          // 0 .. 99999, drives the wiggles
};

struct SParticleEmitter {
    bool inUse;
    int32_t number;         // per step; -n: one particle with chance 1 in n
    float xMin, xMax, yMin, yMax;
    int32_t distribution;
    int32_t shape;
    int32_t type;
};

struct SParticleSystem {
    int32_t particleCapacity;
    SParticle* particles;   // live ones at 0 .. count-1, oldest first
    int32_t particleCount;
    int32_t emitterCapacity;
    SParticleEmitter* emitters;
    int32_t emitterCount;
    bool oldToNew;
    float depth;
    float x, y;
    bool autoUpdate;
    bool autoDraw;
};

template <typename T>
struct SParticleTable {
    T** items;
    int32_t count;
    int32_t capacity;
};

extern SParticleTable<SParticleType> g_ParticleTypes;
extern SParticleTable<SParticleSystem> g_ParticleSystems;
// The shape textures, made at start-up (null until then).
extern SDeviceTexture* g_ParticleShapeTextures[PARTICLE_SHAPE_COUNT];

// Record lookup: null when the index names nothing.
SParticleType* Particle_GetType(int32_t type);
SParticleSystem* Particle_GetSystem(int32_t system);

// Types.
int32_t Particle_CreateType();
void Particle_DestroyType(int32_t type);
bool Particle_TypeExists(int32_t type);
void Particle_ClearType(int32_t type);
void Particle_SetTypeShape(int32_t type, int32_t shape);
void Particle_SetTypeSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random);
void Particle_SetTypeSize(int32_t type, float min, float max, float increase, float wiggle);
void Particle_SetTypeScale(int32_t type, float xScale, float yScale);
void Particle_SetTypeLife(int32_t type, int32_t min, int32_t max);
void Particle_SetTypeStep(int32_t type, int32_t number, int32_t stepType);
void Particle_SetTypeDeath(int32_t type, int32_t number, int32_t deathType);
void Particle_SetTypeSpeed(int32_t type, float min, float max, float increase, float wiggle);
void Particle_SetTypeDirection(int32_t type, float min, float max, float increase, float wiggle);
void Particle_SetTypeOrientation(int32_t type, float min, float max, float increase, float wiggle, bool relative);
void Particle_SetTypeGravity(int32_t type, float amount, float direction);
void Particle_SetTypeColour1(int32_t type, uint32_t c1);
void Particle_SetTypeColour2(int32_t type, uint32_t c1, uint32_t c2);
void Particle_SetTypeColour3(int32_t type, uint32_t c1, uint32_t c2, uint32_t c3);
void Particle_SetTypeColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax);
void Particle_SetTypeColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax);
void Particle_SetTypeColourMix(int32_t type, uint32_t c1, uint32_t c2);
void Particle_SetTypeAlpha1(int32_t type, float a);
void Particle_SetTypeAlpha2(int32_t type, float a1, float a2);
void Particle_SetTypeAlpha3(int32_t type, float a1, float a2, float a3);
void Particle_SetTypeBlend(int32_t type, bool additive);

// Systems.
int32_t Particle_CreateSystem();
void Particle_DestroySystem(int32_t system);
bool Particle_SystemExists(int32_t system);
void Particle_ClearSystem(int32_t system);
void Particle_SetSystemDrawOrder(int32_t system, bool oldToNew);
void Particle_SetSystemDepth(int32_t system, float depth);
void Particle_SetSystemPosition(int32_t system, float x, float y);
void Particle_SetSystemAutoUpdate(int32_t system, bool on);
void Particle_SetSystemAutoDraw(int32_t system, bool on);

// Particles.
void Particle_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t n);
void Particle_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t n);
void Particle_ClearParticles(int32_t system);
int32_t Particle_CountParticles(int32_t system);

// Emitters.
int32_t Particle_CreateEmitter(int32_t system);
void Particle_DestroyEmitter(int32_t system, int32_t emitter);
void Particle_DestroyAllEmitters(int32_t system);
bool Particle_EmitterExists(int32_t system, int32_t emitter);
void Particle_ClearEmitter(int32_t system, int32_t emitter);
void Particle_SetEmitterRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution);
void Particle_EmitterStream(int32_t system, int32_t emitter, int32_t type, int32_t n);
void Particle_EmitterBurst(int32_t system, int32_t emitter, int32_t type, int32_t n);

// Shared helpers.
// A random value in [min, max) with the distribution; min when max <= min.
float Particle_RandomInRange(float min, float max, int32_t distribution);
// A uniform real in [0, 1) from the runner's generator.
double Particle_Uniform();
void Particle_InitParticle(float x, float y, int32_t type, SParticle* particle);
void Particle_ComputeColour(SParticle* particle);

// Table upkeep.
void Particle_FreeTypes();
void Particle_FreeSystems();
void Particle_Reset();

// The step (Particle_Update.cpp).
void Particle_UpdateAll();
void Particle_UpdateSystem(int32_t system);
void Particle_AgeParticles(SParticleSystem* ps, int32_t system);
void Particle_MoveParticles(SParticleSystem* ps);
void Particle_UpdateLooks(SParticleSystem* ps);

// Drawing (Particle_Draw.cpp).
void Particle_DrawSystem(int32_t system);
void Particle_DrawParticles(SParticleSystem* ps, int32_t from, int32_t to, int32_t step);
float Particle_GetTopDepth();
float Particle_GetNextDepthBelow(float depth);
void Particle_DrawAtDepth(float depth);
int Particle_CreateShapeTextures();
void Particle_FreeShapeTextures();
void Particle_Shutdown();

// The ready-made effects (Particle_Effects.cpp).
enum eEffectKind {
    EF_EXPLOSION = 0, EF_RING, EF_ELLIPSE, EF_FIREWORK, EF_SMOKE, EF_SMOKEUP,
    EF_STAR, EF_SPARK, EF_FLARE, EF_CLOUD, EF_RAIN, EF_SNOW
};
constexpr int EFFECT_TYPE_COUNT = 35;
// The effects' own particle systems (below and above the instances, -1 until
// the first effect) and the particle types they share, made on first use.
struct SEffectState {
    int32_t systemBelow = -1;
    int32_t systemAbove = -1;
    bool typesMade = false;
    int32_t types[EFFECT_TYPE_COUNT] = {};
};
extern SEffectState g_Effects;
// What an effect needs of the room in play: its size in pixels (rain and
// snow cover it) and its speed with the measured frames a second (timings).
struct SEffectRoom {
    int32_t width, height;
    int32_t speed;
    int32_t fps;
};
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour, const SEffectRoom& room);
void Effect_EnsureSystems();
void Effect_CreateTypes();
void Effect_Clear();
// The timing factor: 1 up to 30 steps a second, else 30 over the room speed,
// or over the measured rate when that lags the room speed by a fifth.
float Effect_SpeedFactor(const SEffectRoom& room);

