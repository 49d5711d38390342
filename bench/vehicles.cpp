// The vehicle controller's logic-frame refresh of 300 authored tanks on a
// sloping map (goal: under 1.5 ms a frame): the ground fit from six
// height samples, the body spring, the turret and gun nodes and the model
// placement, each tank driving a little and turning its turret every frame.

#include <benchmark/benchmark.h>

#include <vector>

#include "UnitBenchWorld.h"
#include "core/dstruct/Localizer.h"
#include "game/units/Gunner.h"
#include "game/units/Unit.h"
#include "game/units/UnitRegistry.h"
#include "game/world/World.h"

namespace
{
constexpr int kMapSize = 256;
constexpr int kTanks = 300;

// The engine, world and registry live for the whole program, as in the
// other unit benchmarks (ending the engine with a world alive is fatal).
struct Shared
{
    Shared() : Bench(kMapSize)
    {
        GLocalizer::Get().SetLanguage(0);
        Registry = new GUnitPrototypeRegistry(*Bench.Engine.Engine);
        SetUnitPrototypes(Registry);
        GWorld& world = *Bench.World;
        GField<float>& ground = world.GroundHeights;
        for (int iz = 0; iz < ground.GetHeight(); ++iz)
            for (int ix = 0; ix < ground.GetWidth(); ++ix)
                ground(ix, iz) = 0.05f * float(ix) + 0.1f * float(iz) + float((ix * 7 + iz * 3) % 5) * 0.1f;
        for (int i = 0; i < kTanks; ++i)
        {
            const float x = 20.0f + float(i % 20) * 10.0f, z = 20.0f + float(i / 20) * 12.0f;
            const int32 index = world.CreateUnitForPlayer(i % 2, "units/QZR - Vehicles/Tank.unit",
                                                          GPoint3(x, 0.0f, z), float(i) * 0.1f, 1.0f, -1, "");
            if (GUnit* tank = world.GetUnit(index); tank != nullptr && tank->GetModel() != nullptr)
                Tanks.push_back(tank);
        }
    }
    UnitBenchWorld Bench;
    GUnitPrototypeRegistry* Registry = nullptr;
    std::vector<GUnit*> Tanks;
};

void BM_VehicleAnimation300Tanks(benchmark::State& state)
{
    static Shared* shared = new Shared();
    const std::vector<GUnit*>& tanks = shared->Tanks;
    if (tanks.size() != size_t(kTanks))
    {
        state.SkipWithError("the authored tank did not load with its model");
        return;
    }
    int frame = 0;
    for (auto _ : state)
    {
        const float step = (frame++ % 40) < 20 ? 0.05f : -0.05f;
        for (GUnit* tank : tanks)
        {
            tank->Pos.z += step;
            tank->GetGunners()[0]->TurretDir = GUnit::WrapHeading(tank->GetGunners()[0]->TurretDir + 0.02f);
            tank->RefreshAnimation();
        }
    }
    state.SetItemsProcessed(state.iterations() * kTanks);
}
BENCHMARK(BM_VehicleAnimation300Tanks)->Unit(benchmark::kMillisecond);
} // namespace
