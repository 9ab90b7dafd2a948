// The step of a particle system: ageing with step and death particles,
// motion with gravity and wiggles, size, colour and alpha over life, then the
// emitters' streams. Also bursts from an emitter's region.
#include <cmath>

#include "base/Common.h"
#include "base/MemoryManager.h"
#include "graphics/common/Graphics_Profile.h"
#include "physics/Particle_Main.h"
#include "script/VM_Error.h"

namespace {

constexpr double kPi = (double)3.1415927f; // pi rounded to single precision
constexpr double kDegToRad = kPi / 180.0;
constexpr int PROFILE_MARKER_PARTICLES = 11;

// A triangle wave over [0, 4): -1 at 0, 1 at 2, back towards -1.
inline double Tri(double h) { return (h > 2 ? 4 - h : h) - 1; }

// A negative count -n stands for one particle with chance 1 in n.
int32_t ChanceCount(int32_t n)
{
    if (n >= 0) return n;
    // The most negative count has no positive counterpart in 32 bits.
    return Common_RandomInt(n == INT32_MIN ? INT32_MAX : -n) == 0 ? 1 : 0;
}

} // namespace

void Particle_AgeParticles(SParticleSystem* ps, int32_t system)
{
    // The count is read again every round: particles spawned here are aged
    // by this same pass. The array may move while spawning, so particles are
    // reached by index only.
    for (int32_t i = 0; i < ps->particleCount; ++i) {
        SParticle* p = &ps->particles[i];
        const SParticleType* t = Particle_GetType(p->type);
        if (!t) {
            // Its type was destroyed: the particle goes without a trace.
            p->alive = false;
            continue;
        }
        ++p->age;
        const float x = p->x, y = p->y;
        const int32_t type = p->type;
        if (p->age >= p->life) {
            p->alive = false;
            int32_t n = t->deathNumber;
            if (n < 0) n = Common_RandomInt(-n) == 0 ? 1 : 0;
            if (n > 0) Particle_CreateParticles(system, x, y, t->deathType, n);
            continue;
        }
        int32_t n = t->stepNumber;
        if (n < 0) n = (int32_t)(Particle_Uniform() * -(double)n) == 0 ? 1 : 0;
        if (n <= 0) continue;
        if (t->stepType == type) {
            Code_Error_Runtime("Error: a particle cannot spawn another of the same type", false);
            continue;
        }
        Particle_CreateParticles(system, x, y, t->stepType, n);
    }
    // Dead particles leave; the others keep their order.
    int32_t kept = 0;
    for (int32_t i = 0; i < ps->particleCount; ++i)
        if (ps->particles[i].alive) {
            if (kept != i) ps->particles[kept] = ps->particles[i];
            ++kept;
        }
    ps->particleCount = kept;
}

void Particle_MoveParticles(SParticleSystem* ps)
{
    for (int32_t i = 0; i < ps->particleCount; ++i) {
        SParticle* p = &ps->particles[i];
        const SParticleType* t = Particle_GetType(p->type);
        if (!p->alive || !t) continue;
        p->xPrevious = p->x;
        p->yPrevious = p->y;
        p->speed += t->speedIncrease;
        if (p->speed < 0) p->speed = 0;
        p->direction += t->dirIncrease;
        p->angle += t->angIncrease;
        const double g = t->gravityAmount;
        if (g != 0) {
            const double d = p->direction * kDegToRad, gd = t->gravityDirection * kDegToRad;
            const double vx = p->speed * std::cos(d) + g * std::cos(gd);
            const double vy = -p->speed * std::sin(d) - g * std::sin(gd);
            p->speed = (float)std::sqrt(vx * vx + vy * vy);
            double dir = p->direction;
            if (vx != 0) {
                const double a = std::atan2(vy, vx) * (180.0 / kPi);
                dir = a <= 0 ? -a : 360 - a;
            } else if (vy > 0) {
                dir = 270;
            } else if (vy < 0) {
                dir = 90;
            }
            // With no motion at all the direction is kept as it was.
            dir -= std::floor(dir / 360.0) * 360.0;
            p->direction = (float)dir;
        }
        const double w1 = Tri((double)((p->age + 3 * p->phase) % 24) / 6.0);
        const double w2 = Tri((double)((p->age + 4 * p->phase) % 20) / 5.0);
        const double d = (p->direction + t->dirWiggle * w1) * kDegToRad;
        const double s = p->speed + t->speedWiggle * w2;
        p->x = (float)(p->x + std::cos(d) * s);
        p->y = (float)(p->y - std::sin(d) * s);
    }
}

void Particle_UpdateLooks(SParticleSystem* ps)
{
    for (int32_t i = 0; i < ps->particleCount; ++i) {
        SParticle* p = &ps->particles[i];
        const SParticleType* t = Particle_GetType(p->type);
        if (!p->alive || !t) continue;
        p->size += t->sizeIncrease;
        if (p->size < 0) p->size = 0;
        Particle_ComputeColour(p);
        if (p->life > 0) {
            const double f = 2.0 * p->age / p->life;
            p->alpha = f < 1 ? (float)((1 - f) * t->alpha1 + f * t->alpha2)
                             : (float)((2 - f) * t->alpha2 + (f - 1) * t->alpha3);
        } else {
            p->alpha = t->alpha2;
        }
    }
}

void Particle_UpdateSystem(int32_t system)
{
    SParticleSystem* ps = Particle_GetSystem(system);
    if (!ps) return;
    Particle_AgeParticles(ps, system);
    Particle_MoveParticles(ps);
    Particle_UpdateLooks(ps);
    // The emitter array is looked at afresh for every slot.
    for (int32_t e = 0; e < ps->emitterCount; ++e) {
        const SParticleEmitter& em = ps->emitters[e];
        if (em.inUse && em.number != 0) Particle_EmitterBurst(system, e, em.type, em.number);
    }
}

void Particle_UpdateAll()
{
    GraphicsProfileBlock block(PROFILE_MARKER_PARTICLES);
    for (int32_t i = 0; i < g_ParticleSystems.count; ++i) {
        const SParticleSystem* ps = Particle_GetSystem(i);
        if (ps && ps->autoUpdate) Particle_UpdateSystem(i);
    }
}

void Particle_EmitterBurst(int32_t system, int32_t emitter, int32_t type, int32_t n)
{
    SParticleSystem* ps = Particle_GetSystem(system);
    if (!ps || emitter < 0 || emitter >= ps->emitterCount || !ps->emitters[emitter].inUse) return;
    n = ChanceCount(n);
    if (n <= 0) return;
    if (ps->particleCapacity <= ps->particleCount) {
        const int32_t capacity = ps->particleCount + n;
        ps->particles =
            static_cast<SParticle*>(MemoryManager_Realloc(ps->particles, sizeof(SParticle) * (size_t)capacity));
        ps->particleCapacity = capacity;
    }
    const SParticleEmitter em = ps->emitters[emitter];
    for (int32_t made = 0; made < n;) {
        double xr = Particle_RandomInRange(0, 1, em.distribution);
        double yr = Particle_RandomInRange(0, 1, em.distribution);
        if (em.distribution == PS_DISTR_INVGAUSSIAN && em.shape != PS_SHAPE_LINE) {
            // One coordinate uniform: the points crowd along the edges.
            if (Particle_Uniform() < 0.5) xr = Particle_Uniform();
            else yr = Particle_Uniform();
        }
        if (em.shape == PS_SHAPE_ELLIPSE && (xr - 0.5) * (xr - 0.5) + (yr - 0.5) * (yr - 0.5) > 0.25) continue;
        if (em.shape == PS_SHAPE_DIAMOND && std::fabs(xr - 0.5) + std::fabs(yr - 0.5) > 0.5) continue;
        if (em.shape == PS_SHAPE_LINE) yr = xr;
        const float x = (float)(em.xMin + (em.xMax - em.xMin) * xr);
        const float y = (float)(em.yMin + (em.yMax - em.yMin) * yr);
        Particle_CreateParticles(system, x, y, type, 1);
        ++made;
    }
}
