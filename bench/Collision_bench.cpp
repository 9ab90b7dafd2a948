// Collision queries over a room of many instances: collision_rectangle with
// the whole room (-3) and with one object, and place_meeting of one instance
// against the room, with 1,000 and 5,000 instances of 16 x 16 boxes spread
// over a 4096 x 4096 room. Each figure is one query.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "assets/Sprite_Main.h"
#include "common/SpriteBoxes.h"
#include "runner/commands/Command_Instance.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"

namespace {

uint32_t Next(uint32_t& seed)
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
}

// n instances of four objects at random places; the first is the one that
// asks.
CInstance* MakeWorld(int32_t n)
{
    TestSprites_Install({{0, {0, 0, 15, 15}}}); // 16 x 16, the whole frame its box
    Object_Init();
    Room_Init();
    Instance_InitIds();
    for (int32_t o = 0; o < 4; o++) {
        Object_Add();
        Object_FindByIndex(o)->m_SpriteIndex = 0;
    }
    Run_InitRoomsInPlay(1);
    auto* room = new CRoom();
    room->room_width = room->room_height = 4096;
    g_RoomsInPlay[0] = room;
    g_CurrentRoomIndex = 0;
    Run_SetCurrentRoom(room);
    uint32_t seed = 7;
    CInstance* first = nullptr;
    for (int32_t i = 0; i < n; i++) {
        CInstance* inst = room->AddInstance((float)(Next(seed) % 4080), (float)(Next(seed) % 4080), i % 4);
        if (!first) first = inst;
    }
    return first;
}

void FreeWorld()
{
    Run_FreeRoomsInPlay();
    Room_Free();
    Instance_DeleteAll();
    Instance_FreeIds();
    Object_Free();
    Instance_FreeDeferred();
}

void BM_CollisionRectangle(benchmark::State& state)
{
    CInstance* self = MakeWorld((int32_t)state.range(0));
    int32_t object = (int32_t)state.range(1);
    uint32_t seed = 11;
    for (auto _ : state) {
        float x = (float)(Next(seed) % 4000), y = (float)(Next(seed) % 4000);
        benchmark::DoNotOptimize(Command_CollisionRectangle(self, x, y, x + 40, y + 40, object, false, true));
    }
    state.SetItemsProcessed(state.iterations());
    FreeWorld();
}
BENCHMARK(BM_CollisionRectangle)->Args({1000, -3})->Args({5000, -3})->Args({1000, 2})->Args({5000, 2});

void BM_PlaceMeeting(benchmark::State& state)
{
    CInstance* self = MakeWorld((int32_t)state.range(0));
    int32_t object = (int32_t)state.range(1);
    uint32_t seed = 13;
    for (auto _ : state) {
        float x = (float)(Next(seed) % 4000), y = (float)(Next(seed) % 4000);
        benchmark::DoNotOptimize(Command_PlaceMeeting(self, object, x, y));
    }
    state.SetItemsProcessed(state.iterations());
    FreeWorld();
}
BENCHMARK(BM_PlaceMeeting)->Args({1000, -3})->Args({5000, -3})->Args({1000, 2})->Args({5000, 2});

} // namespace

BENCHMARK_MAIN();
