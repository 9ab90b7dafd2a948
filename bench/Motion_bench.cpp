// Grid path search on a 512 x 512 grid: an open grid corner to corner, and a
// maze of walls with gaps at alternating ends (the search then visits nearly
// every cell and the way back is long), with and without diagonal moves.
// Each iteration is one mp_grid_path: the search, the recorded path and the
// reset of the marked cells.
#include <benchmark/benchmark.h>

#include "runner/Motion_Grid.h"
#include "runner/Path_Class.h"
#include "runner/Path_Main.h"

namespace {

constexpr int kSize = 512;
constexpr int kCell = 8;

int32_t MakeGrid(bool maze)
{
    int32_t id = Motion_GridCreate(0, 0, kSize, kSize, kCell, kCell);
    if (maze)
        for (int x = 4; x < kSize; x += 4) {
            // A wall every fourth column, open at the bottom or the top in turn.
            bool openBottom = (x / 4) % 2 == 1;
            for (int y = 0; y < kSize; ++y)
                if (openBottom ? y < kSize - 2 : y > 1) Motion_GridAddCell(id, x, y);
        }
    return id;
}

void BM_GridPath(benchmark::State& state)
{
    const bool maze = state.range(0) != 0, diagonal = state.range(1) != 0;
    Path_Init();
    int32_t path = Path_Add();
    int32_t grid = MakeGrid(maze);
    const float far = kSize * kCell - kCell / 2;
    bool found = false;
    for (auto _ : state) {
        found = Motion_GridPath(grid, path, 4, 4, far, far, diagonal);
        benchmark::DoNotOptimize(found);
    }
    if (!found) state.SkipWithError("no path found");
    state.counters["points"] = Path_Get(path)->GetCount();
    Motion_GridFreeAll();
    Path_FreeAll();
}
BENCHMARK(BM_GridPath)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"maze", "diagonal"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
