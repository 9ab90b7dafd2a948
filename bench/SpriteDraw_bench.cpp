// Sprites drawn through the sprite and texture-page drawing on top of the
// vertex batch: the cost per sprite of CSprite::Draw (culling, frame choice,
// one quad) and CSprite::DrawExt (scaled and rotated), and the draw calls a
// frame of 10,000 sprites from one texture page takes.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "GraphicsBench.h"
#include "assets/DrawTestSupport.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/state/Graphics_VertexBatch.h"

namespace {

struct Engine {
    SDL_Window* window = nullptr;
    CSprite* sprite = nullptr;
    bool ok = false;

    Engine()
    {
        if (!GraphicsBench_Open(&window)) return;
        // Four 16 x 16 frames on one page.
        sprite = Sprite_Get(draw_test::PageSprite({0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}, 16, 16, 8, 8));
        ok = sprite != nullptr && Start_Frame();
    }
};

Engine& TheEngine()
{
    static Engine e;
    return e;
}

// One frame of n sprites on a 40 x 30 grid, then the frame ends.
template <bool Ext> void Frame(Engine& e, int n, int64_t* draws)
{
    const int64_t before = g_D3D9_DrawCalls;
    for (int i = 0; i < n; ++i) {
        const float x = (float)(i % 40) * 16 + 8, y = (float)((i / 40) % 30) * 16 + 8;
        if (Ext) e.sprite->DrawExt(i, x, y, 1.5f, 1.5f, (float)(i % 360), 0xFFFFFF, 1.0f);
        else e.sprite->Draw(i, x, y);
    }
    GraphicsFlush();
    *draws += g_D3D9_DrawCalls - before;
    End_Frame(false);
    Start_Frame();
}

template <bool Ext> void BM_SpritesPerFrame(benchmark::State& state)
{
    Engine& e = TheEngine();
    if (!e.ok) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const int n = (int)state.range(0);
    int64_t draws = 0, frames = 0;
    for (auto _ : state) {
        Frame<Ext>(e, n, &draws);
        ++frames;
    }
    state.SetItemsProcessed(frames * n);
    state.counters["draw_calls_per_frame"] = frames ? (double)draws / (double)frames : 0;
}

void BM_SpriteDraw(benchmark::State& state) { BM_SpritesPerFrame<false>(state); }
void BM_SpriteDrawExt(benchmark::State& state) { BM_SpritesPerFrame<true>(state); }

BENCHMARK(BM_SpriteDraw)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpriteDrawExt)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
