// Drawing particle systems: shape particles as textured quads straight into
// the vertex batch, sprite particles through the sprite drawer; the depth
// interleave the room drawing asks for; the 14 shape textures; shutdown.
#include <cmath>
#include <cstdint>
#include <vector>

#include "assets/Sprite_Class.h"
#include "assets/Sprite_Main.h"
#include "graphics/common/Graphics_Colour.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/state/TexturesM.h"
#include "physics/Particle_Main.h"

SDeviceTexture* g_ParticleShapeTextures[PARTICLE_SHAPE_COUNT] = {};

namespace {

constexpr double kPi = (double)3.1415927f;
constexpr float kNoDepth = -1e9f;

struct SShapeVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

inline double Tri(double h) { return (h > 2 ? 4 - h : h) - 1; }

bool TakesPart(const SParticleSystem* s) { return s && s->autoDraw; }

} // namespace

void Particle_DrawParticles(SParticleSystem* ps, int32_t from, int32_t to, int32_t step)
{
    bool additive = false;
    for (int32_t i = from; i != to; i += step) {
        const SParticle& p = ps->particles[i];
        if (p.life <= 0) break;
        const SParticleType* t = Particle_GetType(p.type);
        // A particle whose type was destroyed is never drawn; the next
        // update removes it.
        if (!t) continue;
        CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Get(t->sprite) : nullptr;
        SDeviceTexture* texture = nullptr;
        if (sprite) {
            if (sprite->m_FrameCount <= 0) break;
        } else {
            if (t->shape < 0 || t->shape >= PARTICLE_SHAPE_COUNT) break;
            texture = g_ParticleShapeTextures[t->shape];
            if (!texture) break;
        }

        double angle = p.angle + (t->angRelative ? p.direction : 0.0f);
        angle += t->angWiggle * Tri((double)((p.age + 2 * p.phase) % 16) * 0.25);
        const double size = p.size + t->sizeWiggle * Tri((double)((p.phase + p.age) % 16) * 0.25);

        if (t->additive != additive) {
            additive = t->additive;
            GR_SetBlendMode(additive ? 1 : 0);
        }

        if (sprite) {
            int32_t frame = p.image;
            if (t->animate) {
                if (t->stretch) frame = (int32_t)((int64_t)sprite->m_FrameCount * p.age / p.life) + p.image;
                else frame = p.image + p.age;
            }
            sprite->DrawExt(frame, p.x + ps->x, p.y + ps->y, (float)(t->xScale * size), (float)(t->yScale * size),
                            (float)angle, p.colour, p.alpha);
            continue;
        }

        auto* v = static_cast<SShapeVertex*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, texture, VERTEX_XYZ_COLOUR_UV, 6));
        if (!v) break;
        const double hw = 32.0 * t->xScale * size, hh = 32.0 * t->yScale * size;
        const double cx = std::trunc((double)(p.x + ps->x)), cy = std::trunc((double)(p.y + ps->y));
        const uint32_t colour = Colour_ToARGB(p.colour, Colour_AlphaToByte(p.alpha));
        const double dx[4] = {-hw, hw, hw, -hw}, dy[4] = {-hh, -hh, hh, hh};
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        SShapeVertex corner[4];
        const bool turned = std::fabs(angle) >= 0.01;
        const double c = turned ? std::cos(angle * kPi / 180.0) : 1.0, s = turned ? std::sin(angle * kPi / 180.0) : 0.0;
        for (int k = 0; k < 4; ++k) {
            const double x = turned ? cx + dx[k] * c + dy[k] * s : cx + dx[k];
            const double y = turned ? cy - dx[k] * s + dy[k] * c : cy + dy[k];
            corner[k] = SShapeVertex{(float)x, (float)y, g_DrawDepth, colour, us[k], vs[k]};
        }
        v[0] = corner[0], v[1] = corner[1], v[2] = corner[2];
        v[3] = corner[2], v[4] = corner[3], v[5] = corner[0];
    }
    GR_SetBlendMode(0);
}

void Particle_DrawSystem(int32_t system)
{
    SParticleSystem* ps = Particle_GetSystem(system);
    if (!ps) return;
    const bool interpolation = GR_GetTextureInterpolation();
    if (ps->oldToNew) Particle_DrawParticles(ps, 0, ps->particleCount, 1);
    else Particle_DrawParticles(ps, ps->particleCount - 1, -1, -1);
    GR_SetTextureInterpolation(interpolation);
}

float Particle_GetTopDepth()
{
    float top = kNoDepth;
    bool any = false;
    for (int32_t i = 0; i < g_ParticleSystems.count; ++i) {
        const SParticleSystem* s = Particle_GetSystem(i);
        if (TakesPart(s) && (!any || s->depth > top)) top = s->depth, any = true;
    }
    return top;
}

float Particle_GetNextDepthBelow(float depth)
{
    float next = kNoDepth;
    bool any = false;
    for (int32_t i = 0; i < g_ParticleSystems.count; ++i) {
        const SParticleSystem* s = Particle_GetSystem(i);
        if (TakesPart(s) && s->depth < depth && (!any || s->depth > next)) next = s->depth, any = true;
    }
    return next;
}

void Particle_DrawAtDepth(float depth)
{
    for (int32_t i = 0; i < g_ParticleSystems.count; ++i) {
        const SParticleSystem* s = Particle_GetSystem(i);
        if (TakesPart(s) && std::fabs(s->depth - depth) < 0.01f) Particle_DrawSystem(i);
    }
}

// ---- Shape textures ------------------------------------------------------------

namespace {

// A repeatable value noise in [0, 1) (the runner's random generator is left
// alone so that making the textures draws no random numbers).
double Hash(int x, int y, int seed)
{
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (double)((h ^ (h >> 16)) & 0xFFFF) / 65536.0;
}

double SmoothNoise(double x, double y, int seed)
{
    const int ix = (int)std::floor(x), iy = (int)std::floor(y);
    const double fx = x - ix, fy = y - iy;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// The alpha (0..1) of a shape at the pixel centre (x, y), measured from the
// image's centre in pixels (the image is 64 x 64, centre at 32, 32).
double ShapeAlpha(int shape, double x, double y)
{
    const double r = std::sqrt(x * x + y * y);
    const double ang = std::atan2(y, x);
    switch (shape) {
    case 0: // pixel: a 2 x 2 dot in the middle
        return std::fabs(x) < 1 && std::fabs(y) < 1 ? 1 : 0;
    case 1: // disk
        return Clamp01(31.5 - r);
    case 2: // square
        return 1;
    case 3: // line: a bar across the middle, fading at its ends
        return std::fabs(y) < 2 ? Clamp01((32 - std::fabs(x)) / 8) : 0;
    case 4: { // star: five points
        const double k = std::cos(5 * (ang + kPi / 2)) * 0.5 + 0.5; // 1 on a point
        const double edge = 12 + 19.5 * std::pow(k, 3);
        return Clamp01(edge - r);
    }
    case 5: // circle: a thin outline
        return Clamp01(1.5 - std::fabs(r - 29.5));
    case 6: // ring: a soft wide band
        return Clamp01(std::exp(-(r - 24) * (r - 24) / 18.0));
    case 7: // sphere: full in the middle, thinning towards the edge
        return r < 31.5 ? Clamp01(std::sqrt(1 - (r / 32) * (r / 32)) + 0.15) * Clamp01(31.5 - r) : 0;
    case 8: { // flare: a bright core with a glow and a faint cross
        const double glow = std::pow(Clamp01(1 - r / 32), 2);
        const double cross = Clamp01(1 - std::fabs(x) / 2) * Clamp01(1 - std::fabs(y) / 32) +
                             Clamp01(1 - std::fabs(y) / 2) * Clamp01(1 - std::fabs(x) / 32);
        return Clamp01(glow + 0.5 * cross);
    }
    case 9: { // spark: a thin four-pointed cross
        const double h = Clamp01(1 - std::fabs(y) / 1.5) * std::pow(Clamp01(1 - std::fabs(x) / 32), 2);
        const double v = Clamp01(1 - std::fabs(x) / 1.5) * std::pow(Clamp01(1 - std::fabs(y) / 32), 2);
        return Clamp01(h + v + std::pow(Clamp01(1 - r / 6), 2));
    }
    case 10: { // explosion: a ragged round blob
        const double n = SmoothNoise(x / 6 + 8, y / 6 + 8, 10);
        return Clamp01((1 - r / 32) * (0.6 + 0.8 * n) * 1.5);
    }
    case 11: { // cloud: a soft lumpy blob
        const double n = 0.6 * SmoothNoise(x / 8 + 8, y / 8 + 8, 11) + 0.4 * SmoothNoise(x / 4 + 8, y / 4 + 8, 12);
        return Clamp01((1 - r / 32) * (0.3 + n));
    }
    case 12: { // smoke: a faint puff
        const double n = SmoothNoise(x / 5 + 8, y / 5 + 8, 13);
        return Clamp01(std::pow(Clamp01(1 - r / 32), 1.5) * (0.4 + 0.6 * n));
    }
    case 13: { // snow: six thin arms
        double best = 0;
        for (int arm = 0; arm < 3; ++arm) {
            const double a = arm * kPi / 3;
            const double across = std::fabs(-x * std::sin(a) + y * std::cos(a));
            best = std::max(best, Clamp01(1.5 - across) * Clamp01(30 - r));
        }
        return Clamp01(best + Clamp01(4 - r));
    }
    default: return 0;
    }
}

} // namespace

int Particle_CreateShapeTextures()
{
    std::vector<uint32_t> pixels((size_t)PARTICLE_SHAPE_SIZE * PARTICLE_SHAPE_SIZE);
    int made = 0;
    for (int shape = 0; shape < PARTICLE_SHAPE_COUNT; ++shape) {
        if (g_ParticleShapeTextures[shape]) TexturesM_Free(g_ParticleShapeTextures[shape]);
        // The engine's built-in images 1 to 14 when the game carries them;
        // otherwise the shape is drawn here.
        SDeviceTexture* t = TexturesM_CreateBuiltin(shape + 1);
        if (!t) {
            for (int y = 0; y < PARTICLE_SHAPE_SIZE; ++y)
                for (int x = 0; x < PARTICLE_SHAPE_SIZE; ++x) {
                    const double a = ShapeAlpha(shape, x + 0.5 - 32, y + 0.5 - 32);
                    pixels[(size_t)y * PARTICLE_SHAPE_SIZE + x] = (uint32_t)(a * 255 + 0.5) << 24 | 0xFFFFFFu;
                }
            STextureInfo info{};
            t = TexturesM_CreateFromPixels(pixels.data(), PARTICLE_SHAPE_SIZE, PARTICLE_SHAPE_SIZE, &info);
        }
        g_ParticleShapeTextures[shape] = t;
        if (t) ++made;
    }
    return made == PARTICLE_SHAPE_COUNT ? 0 : -1;
}

void Particle_FreeShapeTextures()
{
    for (SDeviceTexture*& t : g_ParticleShapeTextures) {
        if (t) TexturesM_Free(t);
        t = nullptr;
    }
}

void Particle_Shutdown()
{
    Particle_FreeTypes();
    Particle_FreeSystems();
    Particle_FreeShapeTextures();
}
