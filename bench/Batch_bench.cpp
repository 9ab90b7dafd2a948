// Quads through the vertex batch: the engine's own cost per quad (sprites
// outside the view, so the rasteriser has nothing to fill), the cost with
// llvmpipe drawing every sprite, and the draw calls for 10,000 sprites from
// one texture page.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "GraphicsBench.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/state/TexturesM.h"

namespace {

struct V24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

struct Engine {
    SDL_Window* window = nullptr;
    IDirect3DTexture9* tex = nullptr;
    SDeviceTexture page{};
    bool ok = false;

    Engine()
    {
        if (!GraphicsBench_Open(&window)) return;
        if (g_Device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr) != D3D_OK) return;
        page.texture = tex;
        ok = Start_Frame();
    }
};

Engine& TheEngine()
{
    static Engine e;
    return e;
}

void Sprites(SDeviceTexture* page, int n, float x0, float y0)
{
    for (int i = 0; i < n; ++i) {
        auto* v = static_cast<V24*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, page, 24, 6));
        const float x = x0 + (float)(i % 40) * 16, y = y0 + (float)((i / 40) % 30) * 16;
        v[0] = V24{x, y, 0, 0xFFFFFFFFu, 0, 0};
        v[1] = V24{x + 16, y, 0, 0xFFFFFFFFu, 0.0625f, 0};
        v[2] = V24{x, y + 16, 0, 0xFFFFFFFFu, 0, 0.0625f};
        v[3] = V24{x + 16, y, 0, 0xFFFFFFFFu, 0.0625f, 0};
        v[4] = V24{x + 16, y + 16, 0, 0xFFFFFFFFu, 0.0625f, 0.0625f};
        v[5] = V24{x, y + 16, 0, 0xFFFFFFFFu, 0, 0.0625f};
    }
}

void Frame(Engine& e, int n, float x0, float y0, int64_t* draws)
{
    const int64_t before = g_D3D9_DrawCalls;
    Sprites(&e.page, n, x0, y0);
    GraphicsFlush();
    *draws += g_D3D9_DrawCalls - before;
    End_Frame(false);
    Start_Frame();
}

void BM_BatchQuads_EngineCost(benchmark::State& state)
{
    Engine& e = TheEngine();
    if (!e.ok) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const int n = (int)state.range(0);
    int64_t draws = 0, frames = 0;
    for (auto _ : state) {
        Frame(e, n, -100000.0f, -100000.0f, &draws); // outside the view: nothing to fill
        ++frames;
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["draws_per_frame"] = (double)draws / (double)frames;
}
BENCHMARK(BM_BatchQuads_EngineCost)->Arg(10000)->Unit(benchmark::kMillisecond);

// The batch alone: reserving and writing quads in one pending batch, with
// no upload and no draw (the reserved vertices are given back).
void BM_BatchQuads_ReserveAndWrite(benchmark::State& state)
{
    Engine& e = TheEngine();
    if (!e.ok) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const int n = 2000; // 12,000 vertices: within one pooled buffer
    for (auto _ : state) {
        Sprites(&e.page, n, 0, 0);
        GR_D3D_ReturnVerts(n * 6);
    }
    GraphicsFlush();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BatchQuads_ReserveAndWrite);

void BM_BatchQuads_Drawn(benchmark::State& state)
{
    Engine& e = TheEngine();
    if (!e.ok) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const int n = (int)state.range(0);
    int64_t draws = 0, frames = 0;
    uint32_t pixel;
    for (auto _ : state) {
        Frame(e, n, 0, 0, &draws);
        g_Device->ReadTargetPixels(0, 0, 1, 1, &pixel); // waits for the rasteriser
        ++frames;
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["draws_per_frame"] = (double)draws / (double)frames;
}
BENCHMARK(BM_BatchQuads_Drawn)->Arg(10000)->Unit(benchmark::kMillisecond);

// Draw calls for 10,000 sprites from one texture page, as the game's own
// drawing would issue them.
void BM_DrawCallsPer10000Sprites(benchmark::State& state)
{
    Engine& e = TheEngine();
    if (!e.ok) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    int64_t draws = 0, frames = 0;
    for (auto _ : state) {
        Frame(e, 10000, -100000.0f, -100000.0f, &draws);
        ++frames;
    }
    state.counters["draw_calls"] = (double)draws / (double)frames;
    state.counters["quads_per_full_buffer"] = 16384.0 / 6.0;
}
BENCHMARK(BM_DrawCallsPer10000Sprites)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
