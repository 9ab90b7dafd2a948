// Particle types, systems and emitters: the index tables, the defaults, the
// setters, particle creation and the random distributions. All randomness
// comes from the runner's own generator, so a seeded game repeats its
// particles exactly.
#include "physics/Particle_Main.h"

#include <cmath>

#include "base/Common.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "graphics/common/Graphics_Colour.h"

// Index tables. An index is a slot number, and a slot holds nullptr once its record is destroyed,
// so the number can be handed out again.
SParticleTable<SParticleType> g_ParticleTypes = {nullptr, 0, 0};
SParticleTable<SParticleSystem> g_ParticleSystems = {nullptr, 0, 0};

namespace {

template <typename T>
T* Lookup(const SParticleTable<T>& table, int32_t index)
{
    // Out-of-range indices and freed slots both give nullptr, which every setter below treats as
    // "do nothing".
    if (index < 0 || index >= table.count) return nullptr;
    return table.items[index];
}

// The lowest empty slot, growing the table by exactly one when none is free.
template <typename T>
int32_t TakeSlot(SParticleTable<T>& table)
{
    for (int32_t i = 0; i < table.count; ++i)
        if (table.items[i] == nullptr) return i;
    // For example, with count 3 and slot 1 freed, slot 1 is returned. With all three used, the
    // array grows to 4 and 3 is returned. Capacity always equals count here.
    table.items = static_cast<T**>(MemoryManager_Realloc(table.items, sizeof(T*) * (size_t)(table.count + 1)));
    table.items[table.count] = nullptr;
    table.capacity = ++table.count;
    return table.count - 1;
}

template <typename T>
void FreeTable(SParticleTable<T>& table)
{
    // Frees only the pointer array. Callers free or destroy the records first.
    MemoryManager_Free(table.items);
    table = {nullptr, 0, 0};
}

// Every field's default; the additive flag and colour words 4 to 6 are left
// to the caller (a new record is zero-filled, a cleared one keeps them).
void SetTypeDefaults(SParticleType* t)
{
    // A sprite of -1 makes drawing fall back to the shape texture, because Particle_DrawParticles
    // uses the sprite only when Sprite_Exists accepts it.
    t->sprite = -1;
    t->animate = true;
    t->stretch = false;
    t->randomImage = false;
    t->shape = 0;
    t->sizeMin = t->sizeMax = 1;
    t->sizeIncrease = t->sizeWiggle = 0;
    t->xScale = t->yScale = 1;
    t->lifeMin = t->lifeMax = 100;
    t->deathType = t->deathNumber = 0;
    t->stepType = t->stepNumber = 0;
    t->speedMin = t->speedMax = t->speedIncrease = t->speedWiggle = 0;
    t->dirMin = t->dirMax = t->dirIncrease = t->dirWiggle = 0;
    t->gravityAmount = 0;
    t->gravityDirection = 270;
    t->angMin = t->angMax = t->angIncrease = t->angWiggle = 0;
    t->angRelative = false;
    t->colourMode = 0;
    t->colour[0] = t->colour[1] = t->colour[2] = 0xFFFFFF;
    t->alpha1 = t->alpha2 = t->alpha3 = 1;
}

// Leaves the particle and emitter arrays untouched. Particle_CreateSystem calls this on a fresh
// record, and Particle_ClearSystem calls it after freeing both arrays.
void SetSystemDefaults(SParticleSystem* s)
{
    s->oldToNew = true;
    s->depth = 0;
    s->x = s->y = 0;
    s->autoUpdate = true;
    s->autoDraw = true;
}

void FreeParticles(SParticleSystem* s)
{
    MemoryManager_Free(s->particles);
    s->particles = nullptr;
    // With count 0, drawing and counting see an empty system. The next creation reallocates from
    // nullptr.
    s->particleCapacity = s->particleCount = 0;
}

void FreeEmitters(SParticleSystem* s)
{
    MemoryManager_Free(s->emitters);
    s->emitters = nullptr;
    s->emitterCapacity = s->emitterCount = 0;
}

SParticleEmitter* InUseEmitter(int32_t system, int32_t emitter)
{
    SParticleSystem* s = Particle_GetSystem(system);
    // Destroyed emitters keep their place in the array with inUse false, so this check rejects
    // them as well as out-of-range indices.
    if (!s || emitter < 0 || emitter >= s->emitterCount || !s->emitters[emitter].inUse) return nullptr;
    return &s->emitters[emitter];
}

} // namespace

SParticleType* Particle_GetType(int32_t type) { return Lookup(g_ParticleTypes, type); }
SParticleSystem* Particle_GetSystem(int32_t system) { return Lookup(g_ParticleSystems, system); }

// ---- Types ----------------------------------------------------------------

int32_t Particle_CreateType()
{
    const int32_t slot = TakeSlot(g_ParticleTypes);
    auto* t = static_cast<SParticleType*>(MemoryManager_Alloc(sizeof(SParticleType)));
    SetTypeDefaults(t);
    g_ParticleTypes.items[slot] = t;
    return slot;
}

// Particles that still carry this type index are skipped by drawing. A later Particle_CreateType
// may reuse the slot, and they would then take that new type.
void Particle_DestroyType(int32_t type)
{
    SParticleType* t = Particle_GetType(type);
    if (!t) return;
    MemoryManager_Free(t);
    g_ParticleTypes.items[type] = nullptr;
}

bool Particle_TypeExists(int32_t type) { return Particle_GetType(type) != nullptr; }

void Particle_ClearType(int32_t type)
{
    // Keeps the slot and the additive flag, and resets everything else to the defaults.
    if (SParticleType* t = Particle_GetType(type)) SetTypeDefaults(t);
}

void Particle_SetTypeShape(int32_t type, int32_t shape)
{
    if (SParticleType* t = Particle_GetType(type)) {
        t->shape = shape;
        // Drops any sprite so the shape is drawn.
        t->sprite = -1;
    }
}

// The shape is kept, so it is drawn again if the sprite later stops existing.
void Particle_SetTypeSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random)
{
    if (SParticleType* t = Particle_GetType(type)) {
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->randomImage = random;
    }
}

void Particle_SetTypeSize(int32_t type, float min, float max, float increase, float wiggle)
{
    if (SParticleType* t = Particle_GetType(type)) {
        t->sizeMin = min, t->sizeMax = max, t->sizeIncrease = increase, t->sizeWiggle = wiggle;
    }
}

void Particle_SetTypeScale(int32_t type, float xScale, float yScale)
{
    if (SParticleType* t = Particle_GetType(type)) t->xScale = xScale, t->yScale = yScale;
}

void Particle_SetTypeLife(int32_t type, int32_t min, int32_t max)
{
    if (SParticleType* t = Particle_GetType(type)) t->lifeMin = min, t->lifeMax = max;
}

void Particle_SetTypeStep(int32_t type, int32_t number, int32_t stepType)
{
    if (SParticleType* t = Particle_GetType(type)) t->stepNumber = number, t->stepType = stepType;
}

void Particle_SetTypeDeath(int32_t type, int32_t number, int32_t deathType)
{
    if (SParticleType* t = Particle_GetType(type)) t->deathNumber = number, t->deathType = deathType;
}

void Particle_SetTypeSpeed(int32_t type, float min, float max, float increase, float wiggle)
{
    if (SParticleType* t = Particle_GetType(type)) {
        t->speedMin = min, t->speedMax = max, t->speedIncrease = increase, t->speedWiggle = wiggle;
    }
}

void Particle_SetTypeDirection(int32_t type, float min, float max, float increase, float wiggle)
{
    if (SParticleType* t = Particle_GetType(type)) {
        t->dirMin = min, t->dirMax = max, t->dirIncrease = increase, t->dirWiggle = wiggle;
    }
}

void Particle_SetTypeOrientation(int32_t type, float min, float max, float increase, float wiggle, bool relative)
{
    if (SParticleType* t = Particle_GetType(type)) {
        t->angMin = min, t->angMax = max, t->angIncrease = increase, t->angWiggle = wiggle;
        t->angRelative = relative;
    }
}

void Particle_SetTypeGravity(int32_t type, float amount, float direction)
{
    if (SParticleType* t = Particle_GetType(type)) t->gravityAmount = amount, t->gravityDirection = direction;
}

namespace {
// Modes: 0 is one colour, 1 is a fade through two colours, 2 is a fade through three, 3 is random
// RGB ranges, 4 is random HSV ranges, 5 is a random mix of two. Only the first n words are
// written, and the rest keep their old values.
void SetColours(int32_t type, int32_t mode, int n, const uint32_t* words)
{
    SParticleType* t = Particle_GetType(type);
    if (!t) return;
    t->colourMode = mode;
    for (int i = 0; i < n; ++i) t->colour[i] = words[i];
}
} // namespace

void Particle_SetTypeColour1(int32_t type, uint32_t c1)
{
    const uint32_t w[] = {c1};
    SetColours(type, 0, 1, w);
}

void Particle_SetTypeColour2(int32_t type, uint32_t c1, uint32_t c2)
{
    const uint32_t w[] = {c1, c2};
    SetColours(type, 1, 2, w);
}

void Particle_SetTypeColour3(int32_t type, uint32_t c1, uint32_t c2, uint32_t c3)
{
    const uint32_t w[] = {c1, c2, c3};
    SetColours(type, 2, 3, w);
}

void Particle_SetTypeColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax)
{
    const uint32_t w[] = {(uint32_t)rmin, (uint32_t)rmax, (uint32_t)gmin,
                          (uint32_t)gmax, (uint32_t)bmin, (uint32_t)bmax};
    SetColours(type, 3, 6, w);
}

void Particle_SetTypeColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax)
{
    const uint32_t w[] = {(uint32_t)hmin, (uint32_t)hmax, (uint32_t)smin,
                          (uint32_t)smax, (uint32_t)vmin, (uint32_t)vmax};
    SetColours(type, 4, 6, w);
}

void Particle_SetTypeColourMix(int32_t type, uint32_t c1, uint32_t c2)
{
    const uint32_t w[] = {c1, c2};
    SetColours(type, 5, 2, w);
}

void Particle_SetTypeAlpha1(int32_t type, float a) { Particle_SetTypeAlpha3(type, a, a, a); }

void Particle_SetTypeAlpha2(int32_t type, float a1, float a2)
{
    // The middle alpha is the mean. For example, 1 and 0 give 1, 0.5, 0.
    Particle_SetTypeAlpha3(type, a1, (a1 + a2) / 2, a2);
}

void Particle_SetTypeAlpha3(int32_t type, float a1, float a2, float a3)
{
    if (SParticleType* t = Particle_GetType(type)) t->alpha1 = a1, t->alpha2 = a2, t->alpha3 = a3;
}

void Particle_SetTypeBlend(int32_t type, bool additive)
{
    if (SParticleType* t = Particle_GetType(type)) t->additive = additive;
}

// ---- Systems --------------------------------------------------------------

int32_t Particle_CreateSystem()
{
    const int32_t slot = TakeSlot(g_ParticleSystems);
    auto* s = static_cast<SParticleSystem*>(MemoryManager_Alloc(sizeof(SParticleSystem)));
    SetSystemDefaults(s);
    g_ParticleSystems.items[slot] = s;
    return slot;
}

// Particle_ClearSystem frees the particle and emitter arrays before the record itself is freed.
void Particle_DestroySystem(int32_t system)
{
    SParticleSystem* s = Particle_GetSystem(system);
    if (!s) return;
    Particle_ClearSystem(system);
    MemoryManager_Free(s);
    g_ParticleSystems.items[system] = nullptr;
}

bool Particle_SystemExists(int32_t system) { return Particle_GetSystem(system) != nullptr; }

void Particle_ClearSystem(int32_t system)
{
    SParticleSystem* s = Particle_GetSystem(system);
    if (!s) return;
    FreeParticles(s);
    FreeEmitters(s);
    SetSystemDefaults(s);
}

void Particle_SetSystemDrawOrder(int32_t system, bool oldToNew)
{
    if (SParticleSystem* s = Particle_GetSystem(system)) s->oldToNew = oldToNew;
}

void Particle_SetSystemDepth(int32_t system, float depth)
{
    if (SParticleSystem* s = Particle_GetSystem(system)) s->depth = depth;
}

void Particle_SetSystemPosition(int32_t system, float x, float y)
{
    if (SParticleSystem* s = Particle_GetSystem(system)) s->x = x, s->y = y;
}

void Particle_SetSystemAutoUpdate(int32_t system, bool on)
{
    if (SParticleSystem* s = Particle_GetSystem(system)) s->autoUpdate = on;
}

void Particle_SetSystemAutoDraw(int32_t system, bool on)
{
    if (SParticleSystem* s = Particle_GetSystem(system)) s->autoDraw = on;
}

// ---- Particles ------------------------------------------------------------

void Particle_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t n)
{
    SParticleSystem* s = Particle_GetSystem(system);
    if (!s) {
        g_DebugConsole->Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!Particle_TypeExists(type)) {
        g_DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        // When full, the array grows by PARTICLE_GROW_BY. For example, a count of 10 at capacity
        // 10 grows to 10 plus that amount. An n of zero or less creates nothing.
        if (s->particleCapacity <= s->particleCount) {
            const int32_t capacity = s->particleCount + PARTICLE_GROW_BY;
            s->particles =
                static_cast<SParticle*>(MemoryManager_Realloc(s->particles, sizeof(SParticle) * (size_t)capacity));
            s->particleCapacity = capacity;
        }
        Particle_InitParticle(x, y, type, &s->particles[s->particleCount++]);
    }
}

void Particle_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t n)
{
    SParticleSystem* s = Particle_GetSystem(system);
    // Remembers where the new particles start, so only they get the colour. Older particles keep
    // theirs, and a missing type creates none, leaving the loop empty.
    const int32_t first = s ? s->particleCount : 0;
    Particle_CreateParticles(system, x, y, type, n);
    if (!s) return;
    for (int32_t i = first; i < s->particleCount; ++i) s->particles[i].colour = colour;
}

void Particle_ClearParticles(int32_t system)
{
    // Emitters and the system's settings stay.
    if (SParticleSystem* s = Particle_GetSystem(system)) FreeParticles(s);
}

int32_t Particle_CountParticles(int32_t system)
{
    SParticleSystem* s = Particle_GetSystem(system);
    return s ? s->particleCount : 0;
}

// ---- Emitters -------------------------------------------------------------

int32_t Particle_CreateEmitter(int32_t system)
{
    SParticleSystem* s = Particle_GetSystem(system);
    if (!s) return -1;
    // Reuses the lowest emitter not in use, or grows the array by one. The record is
    // value-initialised, so region, type and number start at zero.
    int32_t slot = 0;
    while (slot < s->emitterCount && s->emitters[slot].inUse) ++slot;
    if (slot == s->emitterCount) {
        s->emitters = static_cast<SParticleEmitter*>(
            MemoryManager_Realloc(s->emitters, sizeof(SParticleEmitter) * (size_t)(s->emitterCount + 1)));
        s->emitterCapacity = ++s->emitterCount;
    }
    s->emitters[slot] = SParticleEmitter{};
    s->emitters[slot].inUse = true;
    return slot;
}

void Particle_DestroyEmitter(int32_t system, int32_t emitter)
{
    if (SParticleEmitter* e = InUseEmitter(system, emitter)) e->inUse = false;
}

void Particle_DestroyAllEmitters(int32_t system)
{
    // Frees the whole array, so emitter indices start again at 0.
    if (SParticleSystem* s = Particle_GetSystem(system)) FreeEmitters(s);
}

bool Particle_EmitterExists(int32_t system, int32_t emitter) { return InUseEmitter(system, emitter) != nullptr; }

void Particle_ClearEmitter(int32_t system, int32_t emitter)
{
    // Keeps the emitter in use; only its settings return to zero.
    if (SParticleEmitter* e = InUseEmitter(system, emitter)) {
        e->number = 0;
        e->type = 0;
        e->xMin = e->xMax = e->yMin = e->yMax = 0;
        e->shape = 0;
        e->distribution = 0;
    }
}

void Particle_SetEmitterRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution)
{
    if (SParticleEmitter* e = InUseEmitter(system, emitter)) {
        e->xMin = xMin, e->xMax = xMax, e->yMin = yMin, e->yMax = yMax;
        e->shape = shape;
        e->distribution = distribution;
    }
}

void Particle_EmitterStream(int32_t system, int32_t emitter, int32_t type, int32_t n)
{
    SParticleSystem* s = Particle_GetSystem(system);
    if (!s) {
        g_DebugConsole->Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    // Only stores the type and the number on the emitter record; no particles are made here.
    if (emitter < 0 || emitter >= s->emitterCount) return;
    s->emitters[emitter].type = type;
    s->emitters[emitter].number = n;
}

// ---- Random values, initialisation and colour ------------------------------

double Particle_Uniform() { return Common_RandomReal(1.0); }

float Particle_RandomInRange(float min, float max, int32_t distribution)
{
    const float range = max - min;
    // Equal bounds, reversed bounds or NaN return min without drawing a random number.
    if (!(range > 0)) return min;
    // 1/6 rounded to single precision, as the spread is computed.
    const double sixth = (double)(1.0f / 6.0f);
    double t;
    // Rejection sampling. x is uniform in [-3, 3) and is kept with probability exp(-x²/2), so it
    // clusters around 0, and each rejection spends two more draws.
    if (distribution == PS_DISTR_GAUSSIAN || distribution == PS_DISTR_INVGAUSSIAN) {
        double x;
        for (;;) {
            x = (Particle_Uniform() - 0.5) * 6.0;
            const double e = std::exp(-x * x / 2.0);
            if (Particle_Uniform() < e) break;
        }
        // (x + 3)/6 puts the peak at the middle of the range. For example, x = 0.3 gives t = 0.55.
        if (distribution == PS_DISTR_GAUSSIAN) t = (x + 3.0) * sixth;
        else t = x >= 0 ? x * sixth : (x + 6.0) * sixth;
    } else {
        t = Particle_Uniform();
    }
    // For example, min 2, max 4 and t 0.5 give 3.
    return (float)(min + t * range);
}

void Particle_InitParticle(float x, float y, int32_t type, SParticle* p)
{
    // Even with a missing type, the particle is zeroed, marked alive and placed at the position.
    const SParticleType* t = Particle_GetType(type);
    *p = SParticle{};
    p->alive = true;
    p->type = type;
    p->x = p->xPrevious = x;
    p->y = p->yPrevious = y;
    if (!t) return;
    // The order of random draws fixes a seeded game's sequence: speed, direction, angle, life,
    // colour (modes 3 to 5), size, image, then phase. Reordering these lines changes every
    // particle after.
    p->speed = Particle_RandomInRange(t->speedMin, t->speedMax, 0);
    p->direction = Particle_RandomInRange(t->dirMin, t->dirMax, 0);
    p->angle = Particle_RandomInRange(t->angMin, t->angMax, 0);
    p->life = Real_ToInt32(Particle_RandomInRange((float)t->lifeMin, (float)t->lifeMax, 0));
    p->age = 0;
    Particle_ComputeColour(p);
    p->alpha = t->alpha1;
    p->size = Particle_RandomInRange(t->sizeMin, t->sizeMax, 0);
    p->image = t->randomImage ? Common_RandomInt(10000) : 0;
    // The phase offsets the size and angle wiggle cycles in drawing, so particles created together
    // do not wiggle in step.
    p->phase = Common_RandomInt(100000);
}

namespace {
// Channel bounds are read as unsigned; a value beyond int32 becomes the
// checked conversion's out-of-range result rather than undefined behaviour.
int32_t RandomChannel(uint32_t lo, uint32_t hi) { return Real_ToInt32(Particle_RandomInRange((float)lo, (float)hi, 0)); }
} // namespace

void Particle_ComputeColour(SParticle* p)
{
    const SParticleType* t = Particle_GetType(p->type);
    if (!t) return;
    const uint32_t* w = t->colour;
    // After creation, only modes 1 and 2 change the colour with age, and every other mode keeps
    // the colour chosen at age 0.
    if (p->age > 0 && p->life > 0) {
        if (t->colourMode == 1) {
            double f = (double)p->age / p->life;
            if (f > 1) f = 1;
            p->colour = Colour_Merge(w[0], w[1], f);
        } else if (t->colourMode == 2) {
            // For example, age 30 of life 40 gives f = 1.5, which is halfway from the second
            // colour to the third.
            double f = 2.0 * p->age / p->life;
            if (f > 2) f = 2;
            p->colour = f < 1 ? Colour_Merge(w[0], w[1], f) : Colour_Merge(w[1], w[2], f - 1);
        }
        return;
    }
    // At age 0, modes 1 and 2 take the default branch and start on the first colour.
    switch (t->colourMode) {
    case 3: {
        const int32_t r = RandomChannel(w[0], w[1]);
        const int32_t g = RandomChannel(w[2], w[3]);
        const int32_t b = RandomChannel(w[4], w[5]);
        // Red goes in the low byte and blue in bits 16 to 23. For example, r 255, g 0, b 0 gives
        // 0x0000FF. The mask wraps a channel of 256 to 0.
        p->colour = (uint32_t)(r & 0xFF) | (uint32_t)(g & 0xFF) << 8 | (uint32_t)(b & 0xFF) << 16;
        break;
    }
    case 4: {
        const int32_t h = RandomChannel(w[0], w[1]);
        const int32_t s = RandomChannel(w[2], w[3]);
        const int32_t v = RandomChannel(w[4], w[5]);
        uint8_t hsv[3];
        Colour_SetHSV(hsv, h & 0xFF, s & 0xFF, v & 0xFF);
        p->colour = Colour_HSVToColour(hsv);
        break;
    }
    // One draw picks a point between the two colours.
    case 5: p->colour = Colour_Merge(w[0], w[1], Particle_Uniform()); break;
    default: p->colour = w[0]; break;
    }
}

// ---- Table upkeep -----------------------------------------------------------

void Particle_FreeTypes()
{
    for (int32_t i = 0; i < g_ParticleTypes.count; ++i) MemoryManager_Free(g_ParticleTypes.items[i]);
    FreeTable(g_ParticleTypes);
    // Clearing the flag makes the next effect create its types again instead of using freed
    // indices.
    g_Effects.typesMade = false;
}

void Particle_FreeSystems()
{
    for (int32_t i = 0; i < g_ParticleSystems.count; ++i) Particle_DestroySystem(i);
    FreeTable(g_ParticleSystems);
    // The effect systems went with the others; a later system that takes
    // their old slot is the game's own, never an effect system.
    g_Effects.systemBelow = g_Effects.systemAbove = -1;
}

void Particle_Reset()
{
    // Types and systems are freed in this order. Shape textures stay, unlike in Particle_Shutdown.
    Particle_FreeTypes();
    Particle_FreeSystems();
}
