// Sprites from files and vector sprites:
// - vector drawing: a frame of one shape of many solid triangles (a grid of
//   squares), drawn through the vertex batch with and without fringes; the
//   rate is triangles per second (fringe triangles counted too);
// - loading a sprite from a PNG file's bytes (decode, strip split, frame
//   bitmap, texture, page entry, bounding box, masks) against decoding the
//   same PNG alone.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <vector>

#include "GraphicsBench.h"
#include "assets/Sprite_Class.h"
#include "assets/Sprite_Vector.h"
#include "base/Image_Decode.h"
#include "base/Image_TestEncode.h"
#include "common/VectorData.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/state/Graphics_VertexBatch.h"

namespace {

struct Engine {
    SDL_Window* window = nullptr;
    bool ok = false;
    Engine() { ok = GraphicsBench_Open(&window) && Start_Frame(); }
};

Engine& TheEngine()
{
    static Engine e;
    return e;
}

// A shape of side x side squares of 2 x 2 pixels (2 triangles each), each
// square's top edge with a fringe (2 triangles more when fringes are on).
std::vector<uint8_t> GridShape(int side, int64_t* triangles, int64_t* fringeTriangles)
{
    using namespace vector_test;
    Shape shape;
    Fill f;
    f.colour = Rgba(200, 120, 40);
    shape.fills = {f};
    Subshape s;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint32_t base = (uint32_t)s.points.size() / 2;
            const float x0 = (float)x * 2, y0 = (float)y * 2;
            s.points.insert(s.points.end(), {x0, y0, x0 + 2, y0, x0 + 2, y0 + 2, x0, y0 + 2});
            s.triangles.insert(s.triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            s.fringeEdges.insert(s.fringeEdges.end(), {base, base + 1});
            s.fringeVectors.insert(s.fringeVectors.end(), {0, -1, 0, -1, 0, 0, 0, 0});
        }
    shape.subshapes = {s};
    Writer w;
    w.Header(1);
    w.ShapeItem(shape);
    w.Bounds((float)side * 2, (float)side * 2, {{Instance{}}});
    *triangles = (int64_t)side * side * 2;
    *fringeTriangles = (int64_t)side * side * 2;
    return w.bytes;
}

void BM_VectorDraw(benchmark::State& state)
{
    Engine& e = TheEngine();
    if (!e.ok) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const bool fringe = state.range(0) != 0;
    int64_t triangles = 0, fringes = 0;
    const std::vector<uint8_t> data = GridShape(100, &triangles, &fringes);
    CSprite sprite;
    sprite.m_Kind = SPRITE_KIND_VECTOR;
    if (!sprite.LoadVectorData(data.data(), data.size(), 0, 0)) {
        state.SkipWithError("the vector data did not load");
        return;
    }
    g_SwfAntiAlias = fringe ? 1 : 0;
    int64_t draws = 0;
    for (auto _ : state) {
        sprite.DrawExt(0, 20, 20, 2, 2, 0, 0xFFFFFF, 1);
        GraphicsFlush();
        ++draws;
    }
    g_SwfAntiAlias = 0;
    End_Frame(false);
    Start_Frame();
    state.SetItemsProcessed(draws * (triangles + (fringe ? fringes : 0)));
    state.SetLabel(fringe ? "triangles/s with fringes" : "triangles/s");
}
BENCHMARK(BM_VectorDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

std::string TestPng(int w, int h)
{
    imagetest::PNGSpec spec;
    spec.width = w;
    spec.height = h;
    spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            spec.samples.insert(spec.samples.end(), {(uint16_t)(x & 0xFF), (uint16_t)(y & 0xFF),
                                                     (uint16_t)((x ^ y) & 0xFF), (uint16_t)((x + y) % 3 ? 255 : 0)});
    return imagetest::EncodePNG(spec);
}

void BM_PngDecodeAlone(benchmark::State& state)
{
    const int side = (int)state.range(0);
    const std::string png = TestPng(side, side);
    for (auto _ : state) {
        int32_t w = 0, h = 0;
        benchmark::DoNotOptimize(PNG_Load(png.data(), (int32_t)png.size(), &w, &h, 0));
        PNG_Free();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PngDecodeAlone)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_SpriteFromPng(benchmark::State& state)
{
    Engine& e = TheEngine();
    if (!e.ok) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const int side = (int)state.range(0);
    const std::string png = TestPng(side, side);
    for (auto _ : state) {
        CSprite sprite;
        benchmark::DoNotOptimize(
            sprite.LoadFromPNG(png.data(), (int32_t)png.size(), 4, true, false, false, 0, 0, true));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpriteFromPng)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
