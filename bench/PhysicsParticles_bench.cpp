// Physics particles: the cost of one world step of n water particles resting
// in a box of static walls (neighbour search, fixture contacts, pressure,
// damping, collisions), per step and per particle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "physics/PhysicsParticleSystem.h"

namespace {

constexpr float kRadius = 0.1f;
constexpr float kStep = 1.0f / 60.0f;
const b2Vec2 kGravity(0.0f, 10.0f);

struct Pool {
    std::unique_ptr<b2World> world;
    CPhysicsParticleSystem particles;
};

// A static box body of half size (hw, hh) at (x, y).
void Wall(b2World* world, float x, float y, float hw, float hh)
{
    b2BodyDef def;
    def.position.Set(x, y);
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    body->CreateFixture(&box, 0.0f);
}

// About n particles as a square block on the floor of a container twice as
// wide, stepped for a second so that the pool has spread and settled.
std::unique_ptr<Pool> MakePool(int n)
{
    auto pool = std::make_unique<Pool>();
    pool->world = std::make_unique<b2World>(kGravity);
    pool->particles.m_Radius = kRadius;
    const float stride = PHYS_PARTICLE_STRIDE * 2 * kRadius;
    const float side = std::sqrt((float)n) * stride;
    const float width = 2 * side, floorY = side + 1;
    Wall(pool->world.get(), width / 2, floorY + 0.5f, width / 2 + 1, 0.5f);
    Wall(pool->world.get(), -0.5f, floorY - side, 0.5f, side + 1);
    Wall(pool->world.get(), width + 0.5f, floorY - side, 0.5f, side + 1);
    b2PolygonShape block;
    block.SetAsBox(side / 2, side / 2);
    SPhysParticleGroupDef def;
    def.position.Set(side / 2 + stride, floorY - side / 2 - stride);
    def.shape = &block;
    pool->particles.CreateGroup(def);
    for (int i = 0; i < 60; ++i) {
        pool->particles.Step(kStep, kGravity, pool->world.get());
        pool->world->Step(kStep, 8, 3);
    }
    return pool;
}

void BM_WaterStep(benchmark::State& state)
{
    std::unique_ptr<Pool> pool = MakePool((int)state.range(0));
    const int32_t n = pool->particles.Count();
    for (auto _ : state) pool->particles.Step(kStep, kGravity, pool->world.get());
    state.counters["particles"] = (double)n;
    // Seconds per particle and step.
    state.counters["per_particle"] =
        benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_WaterStep)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
