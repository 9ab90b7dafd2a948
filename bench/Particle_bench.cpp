// Particle systems: the cost of one update step of a system of n particles
// (ageing, motion with gravity and wiggles, looks) and of drawing them as
// shape quads through the vertex batch, with the draw calls a frame takes.
#include <benchmark/benchmark.h>

#include "GraphicsBench.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "physics/Particle_Main.h"

namespace {

// A system of n long-lived particles of a moving, wiggling, colour-changing type.
int32_t MakeSystem(int n)
{
    Particle_Reset();
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    Particle_SetTypeShape(t, 1);
    Particle_SetTypeSize(t, 0.1f, 0.3f, 0, 0.05f);
    Particle_SetTypeSpeed(t, 1, 3, 0, 0.5f);
    Particle_SetTypeDirection(t, 0, 360, 0, 10);
    Particle_SetTypeGravity(t, 0.05f, 270);
    Particle_SetTypeColour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
    Particle_SetTypeAlpha3(t, 1, 0.5f, 0);
    Particle_SetTypeLife(t, 1000000, 1000000);
    // Spread over a 640 x 480 screen, as a real effect would be.
    const int32_t e = Particle_CreateEmitter(s);
    Particle_SetEmitterRegion(s, e, 0, 640, 0, 480, PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR);
    Particle_EmitterBurst(s, e, t, n);
    return s;
}

void BM_ParticleUpdate(benchmark::State& state)
{
    const int n = (int)state.range(0);
    const int32_t s = MakeSystem(n);
    for (auto _ : state) Particle_UpdateSystem(s);
    state.SetItemsProcessed(state.iterations() * n);
}

struct Engine {
    SDL_Window* window = nullptr;
    bool ok = false;
    Engine() { ok = GraphicsBench_Open(&window) && Start_Frame() && Particle_CreateShapeTextures() == 0; }
};

void BM_ParticleDraw(benchmark::State& state)
{
    static Engine e;
    if (!e.ok) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const int n = (int)state.range(0);
    const int32_t s = MakeSystem(n);
    Particle_UpdateSystem(s);
    // One frame first, so that shader set-up is not measured.
    Particle_DrawSystem(s);
    GraphicsFlush();
    End_Frame(false);
    Start_Frame();
    int64_t draws = 0, frames = 0;
    for (auto _ : state) {
        const int64_t before = g_D3D9_DrawCalls;
        Particle_DrawSystem(s);
        GraphicsFlush();
        draws += g_D3D9_DrawCalls - before;
        ++frames;
        End_Frame(false);
        Start_Frame();
    }
    state.SetItemsProcessed(frames * n);
    state.counters["draw_calls_per_frame"] = frames ? (double)draws / (double)frames : 0;
}

BENCHMARK(BM_ParticleUpdate)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleDraw)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
