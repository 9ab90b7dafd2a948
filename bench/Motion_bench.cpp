// Grid path search on a 512 x 512 grid: an open grid corner to corner, and a
// maze of walls with gaps at alternating ends (the search then visits nearly
// every cell and the way back is long), with and without diagonal moves.
// Each iteration is one mp_grid_path: the search, the recorded path and the
// reset of the marked cells.
//
// Linear and potential-field paths in a room of n instances of 16 x 16
// boxes: every step of a planner is a place test against the room's
// instances, so the cost per path grows with both the length of the way and
// the number of instances.
#include <benchmark/benchmark.h>

#include "assets/Sprite_Main.h"
#include "common/SpriteBoxes.h"
#include "runner/world/Instance_Class.h"
#include "runner/commands/Motion_Grid.h"
#include "runner/commands/Motion_Planner.h"
#include "runner/world/Object_Class.h"
#include "runner/path/Path_Class.h"
#include "runner/path/Path_Main.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"
#include "runner/TestWorld.h"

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

// A room with the mover at (0, 300) and n solid instances: a wall of 16
// boxes standing across the straight way at x = 400, the others in rows
// above and below the way.
CInstance* MakeRoom(int n)
{
    TestSprites_Install({{0, {0, 0, 15, 15}}}); // 16 x 16, the whole frame its box
    Object_Init();
    Room_Init();
    Instance_InitIds();
    Path_Init();
    g_LastInstanceId = 100000;
    Run_InitRoomsInPlay(1);
    CRoom* room = new CRoom();
    room->room_width = 4000;
    room->room_height = 4000;
    g_RoomsInPlay[0] = room;
    g_CurrentRoomIndex = 0;
    Run_SetCurrentRoom(room);
    Object_Add();
    Object_Add();
    ObjectLists_Build();
    for (int i = 0; i < n; ++i) {
        float x, y;
        if (i < 16) {
            x = 400;
            y = 300 - 8 * 16 + 16 * (float)i;
        } else {
            x = 100 + 40 * (float)(i % 80);
            y = (i / 80) % 2 == 0 ? 40 + 20 * (float)(i / 160) : 700 + 20 * (float)(i / 160);
        }
        CInstance* wall = room->AddInstance(x, y, 1);
        wall->sprite_index = 0;
        wall->solid = 1;
    }
    CInstance* mover = room->AddInstance(0, 300, 0);
    mover->sprite_index = 0;
    return mover;
}

void FreeRoom()
{
    Path_FreeAll();
    TestWorld_End();
}

void BM_LinearPath(benchmark::State& state)
{
    CInstance* mover = MakeRoom((int)state.range(0));
    CPath* path = Path_Get(Path_Add());
    bool reached = true;
    for (auto _ : state) {
        // Up to the wall: 95 steps of 4.
        reached = Motion_LinearPath(mover, path, 1000, 300, 4, -3, false);
        benchmark::DoNotOptimize(reached);
    }
    state.counters["points"] = path->GetCount();
    FreeRoom();
}
BENCHMARK(BM_LinearPath)->Arg(16)->Arg(256)->Arg(2048)->ArgName("instances")->Unit(benchmark::kMicrosecond);

void BM_PotentialPath(benchmark::State& state)
{
    CInstance* mover = MakeRoom((int)state.range(0));
    CPath* path = Path_Get(Path_Add());
    bool reached = false;
    for (auto _ : state) {
        // Round the wall to the goal behind it.
        reached = Motion_PotentialPath(mover, path, 1000, 300, 4, 4, -3, false);
        benchmark::DoNotOptimize(reached);
    }
    if (!reached) state.SkipWithError("goal not reached");
    state.counters["points"] = path->GetCount();
    FreeRoom();
}
BENCHMARK(BM_PotentialPath)->Arg(16)->Arg(256)->Arg(2048)->ArgName("instances")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
