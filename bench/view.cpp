// What the game view asks of the world every rendered frame: the camera
// update (four ground probes, two exponentials; goal under 20 us), a pick
// ray over a 1024 x 1024 map (goal under 5 us), a frustum selection among
// 1,000 units (goal under 0.5 ms), the status overlay of 200 visible units
// (goal under 0.5 ms) and the local player's knowledge of 1,000 units.

#include <benchmark/benchmark.h>

#include <vector>

#include "UnitBenchWorld.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Unit.h"

namespace
{
constexpr int kMapSize = 1024;

UnitBenchWorld& Get()
{
    static UnitBenchWorld* shared = [] {
        UnitBenchWorld* made = new UnitBenchWorld(kMapSize);
        GWorld& world = *made->World;
        for (int i = 0; i < world.Tiles.GetSize(); ++i)
            world.Tiles.GetData()[i].Flags = kTileOpen;
        // Rolling ground so that the probes and the march do real work.
        for (int z = 0; z < world.GroundHeights.GetHeight(); ++z)
            for (int x = 0; x < world.GroundHeights.GetWidth(); ++x)
                world.GroundHeights.GetData()[z * world.GroundHeights.GetWidth() + x] =
                    float((x * 7 + z * 13) % 40) * 0.1f;
        world.ResetCamera();
        return made;
    }();
    return *shared;
}

uint32 NextRandom(uint32& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

std::vector<int32> Populate(GWorld& world, int n, float spread, uint32 seed)
{
    std::vector<int32> units;
    GAUnit descriptor;
    descriptor.Name = "units/Rifleman.unit";
    for (int i = 0; i < n; ++i)
    {
        descriptor.Pos = GPoint2(100.0f + float(NextRandom(seed) % 1000) * spread / 1000.0f,
                                 100.0f + float(NextRandom(seed) % 1000) * spread / 1000.0f);
        units.push_back(world.CreateUnit(descriptor));
        // Free to move, so that the local player may select it.
        world.GetUnit(units.back())->MovementMask = 1;
    }
    return units;
}

struct NullView : GICameraView
{
    GVector3 Eye{0.0f, 0.0f, 0.0f};
    void SetCamera(const GVector3& eye, float, float, float) override { Eye = eye; }
    void SetProjection(float, float, float) override {}
    void GetProjectionParams(float& fov, float& nearPlane, float& farPlane) override
    {
        fov = 1.0f;
        nearPlane = 1.0f;
        farPlane = 500.0f;
    }
    void SetOrthoProjection(float, float, float, float) override {}
    float GetAspect() override { return 1.333f; }
};

void BM_UpdateCamera(benchmark::State& state)
{
    GWorld& world = *Get().World;
    world.SetCameraTarget(500.0f, 500.0f);
    world.CameraZoom = 60.0f;
    NullView view;
    float step = 0.01f;
    for (auto _ : state)
    {
        world.PanCamera(step, 0.0f);
        step = -step;
        world.UpdateCamera(view);
        benchmark::DoNotOptimize(view.Eye);
    }
}
BENCHMARK(BM_UpdateCamera)->Unit(benchmark::kMicrosecond);

void BM_PickRay1024(benchmark::State& state)
{
    GWorld& world = *Get().World;
    uint32 seed = 5;
    for (auto _ : state)
    {
        // A view ray from 40 units up at a typical slant: about 40 steps.
        const GVector3 origin(float(NextRandom(seed) % 900 + 50), 40.0f, float(NextRandom(seed) % 900 + 50));
        GVector3 hit;
        world.PickGroundPoint(origin, GVector3(0.6f, -0.8f, 0.4f), hit.x, hit.y, hit.z);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_PickRay1024)->Unit(benchmark::kMicrosecond);

void BM_FrustumSelect1000(benchmark::State& state)
{
    GWorld& world = *Get().World;
    world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    const std::vector<int32> units = Populate(world, 1000, 600.0f, 11);
    const GVector4 planes[4] = {GVector4(1, 0, 0, -200), GVector4(-1, 0, 0, 500), GVector4(0, 0, 1, -200),
                                GVector4(0, 0, -1, 500)};
    for (auto _ : state)
    {
        world.SelectUnitsInFrustum(planes, 1 << 2);
        benchmark::DoNotOptimize(world.IsUnitSelected(units[0]));
    }
    world.RemoveAllUnits();
}
BENCHMARK(BM_FrustumSelect1000)->Unit(benchmark::kMillisecond);

void BM_Overlay200(benchmark::State& state)
{
    GWorld& world = *Get().World;
    const std::vector<int32> units = Populate(world, 200, 300.0f, 13);
    int64 timer = 0;
    for (auto _ : state)
    {
        timer += 16667;
        for (int32 index : units)
        {
            GUnitStatusOverlay overlay = world.GetUnit(index)->GetStatusOverlay(timer);
            benchmark::DoNotOptimize(overlay);
        }
    }
    world.RemoveAllUnits();
}
BENCHMARK(BM_Overlay200)->Unit(benchmark::kMillisecond);

void BM_KnownToLocalPlayer1000(benchmark::State& state)
{
    GWorld& world = *Get().World;
    world.RevealAll = false;
    const std::vector<int32> units = Populate(world, 1000, 800.0f, 17);
    for (auto _ : state)
    {
        int known = 0;
        for (int32 index : units)
            known += world.GetUnit(index)->IsKnownToLocalPlayer() ? 1 : 0;
        benchmark::DoNotOptimize(known);
    }
    world.RemoveAllUnits();
}
BENCHMARK(BM_KnownToLocalPlayer1000)->Unit(benchmark::kMicrosecond);
} // namespace
