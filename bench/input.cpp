// The game view's mouse work per rendered frame over a populated world: the
// hover step (a pick ray against 1,000 units, then the hover mark; goal
// under 0.1 ms) beside a brute-force ray-sphere test over every unit (the
// yardstick), and the selection rectangle's preview over 500 own units
// (goal under 0.5 ms).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "UnitBenchWorld.h"
#include "core/geometry/Bounds.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Unit.h"

namespace
{
UnitBenchWorld& Get()
{
    static UnitBenchWorld* shared = [] {
        UnitBenchWorld* made = new UnitBenchWorld(512);
        GWorld& world = *made->World;
        world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        GAUnit descriptor;
        descriptor.Name = "units/Rifleman.unit";
        uint32 seed = 17;
        for (int i = 0; i < 1000; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            descriptor.Pos = GPoint2(100.0f + float((seed >> 8) % 300), 100.0f + float((seed >> 20) % 300));
            const int32 unit = world.CreateUnit(descriptor);
            world.GetUnit(unit)->MovementMask = 1;
        }
        return made;
    }();
    return *shared;
}

// Rays from a camera 40 units up, sweeping the populated square.
GRay RayFor(int i)
{
    const float x = 100.0f + float((i * 37) % 300);
    const float z = 80.0f + float((i * 53) % 300);
    GVector3 d(0.3f, -0.8f, 0.5f);
    d = d * (1.0f / std::sqrt(d.Dot(d)));
    return GRay(GVector3(x, 40.0f, z), d);
}

void BM_HoverStep1000(benchmark::State& state)
{
    GWorld& world = *Get().World;
    int i = 0;
    for (auto _ : state)
    {
        const int32 hit = world.FindNearestUnit(RayFor(i++));
        world.SelectUnit(hit, 0x21);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_HoverStep1000)->Unit(benchmark::kMicrosecond);

// The yardstick: every unit's sphere against the ray, nearest kept.
void BM_BruteForceRaySphere1000(benchmark::State& state)
{
    GWorld& world = *Get().World;
    std::vector<GVector3> centres;
    for (int32 u = world.UnitHeap.FindNextUsed(-1); u >= 0; u = world.UnitHeap.FindNextUsed(u))
        centres.push_back(world.UnitHeap[u]->Pos);
    int i = 0;
    for (auto _ : state)
    {
        const GRay ray = RayFor(i++);
        float best = 3.4e38f;
        int found = -1;
        for (size_t c = 0; c < centres.size(); ++c)
        {
            const GVector3 w = centres[c] - ray.origin;
            const float along = w.Dot(ray.direction);
            const float distSq = w.Dot(w);
            if (along > 0.0f && distSq - along * along < 0.36f && distSq < best)
            {
                best = distSq;
                found = int(c);
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_BruteForceRaySphere1000)->Unit(benchmark::kMicrosecond);

void BM_RectanglePreview500(benchmark::State& state)
{
    GWorld& world = *Get().World;
    // A rectangle's four planes around half the units.
    const GVector4 planes[4] = {GVector4(1, 0, 0, -100), GVector4(-1, 0, 0, 250), GVector4(0, 0, 1, -100),
                                GVector4(0, 0, -1, 400)};
    for (auto _ : state)
    {
        world.SelectUnitsInFrustum(planes, 0x21);
        benchmark::DoNotOptimize(world.IsUnitSelected(0));
    }
}
BENCHMARK(BM_RectanglePreview500)->Unit(benchmark::kMicrosecond);
} // namespace
