// Infantry per logic frame on a hillside of authored riflemen:
// - the walker controller's refresh of 500 soldiers (goal: under 1 ms a
//   frame), beside the scene's own share for the same 500 models (advance
//   and evaluate, as bench_models measures it per instance);
// - the firing-position search of a rifleman far down the hill from his
//   target, asked every frame: kept while nothing changes (cached) beside
//   a search every frame (the target nudged a thousandth each time, the
//   literal search the cache replaces). Both hand the driver a point
//   ("found" counts the frames that did).
// The tank-mine trigger search is bench_mines.

#include <benchmark/benchmark.h>

#include <vector>

#include "UnitBenchWorld.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/World.h"

namespace
{
constexpr int kMapSize = 256;
constexpr int kSoldiers = 500;
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";

// The engine, world and registry live for the whole program (ending the
// engine with a world alive is fatal).
struct Shared
{
    Shared() : Bench(kMapSize)
    {
        Registry = Bench.UseAuthoredPrototypes();
        Bench.ShapeGround([](int ix, int iz) { return 0.2f * float(iz) + float((ix * 7 + iz * 3) % 5) * 0.1f; });
        GWorld& world = *Bench.World;
        for (int i = 0; i < kSoldiers; ++i)
        {
            const float x = 20.0f + float(i % 25) * 4.0f, z = 20.0f + float(i / 25) * 4.0f;
            const int32 index = world.CreateUnitForPlayer(0, kRanger, GPoint3(x, 0.0f, z), float(i) * 0.1f, 1.0f, -1, "");
            if (GUnit* soldier = world.GetUnit(index); soldier != nullptr && soldier->GetModel() != nullptr)
                Soldiers.push_back(soldier);
        }
        // Up the hill, far out of the rifleman's reach.
        const int32 enemy = world.CreateUnitForPlayer(1, kRanger, GPoint3(200.0f, 0.0f, 230.0f), 0.0f, 1.0f, -1, "");
        const int32 shooter = world.CreateUnitForPlayer(0, kRanger, GPoint3(200.0f, 0.0f, 150.0f), 0.0f, 1.0f, -1, "");
        Enemy = world.GetUnit(enemy);
        Shooter = world.GetUnit(shooter);
        if (Enemy != nullptr && Shooter != nullptr && !Shooter->GetGunners().IsEmpty())
        {
            auto* order = new GTarget(TARGET_TASK_ATTACK);
            order->SetUnit(enemy);
            order->MainAttackerGunner = 0;
            Shooter->CurrentTarget = order;
        }
    }
    UnitBenchWorld Bench;
    GUnitPrototypeRegistry* Registry = nullptr;
    std::vector<GUnit*> Soldiers;
    GUnit* Enemy = nullptr;
    GUnit* Shooter = nullptr;
};

Shared& World()
{
    static Shared* shared = new Shared();
    return *shared;
}

bool Ready(benchmark::State& state)
{
    if (World().Soldiers.size() != size_t(kSoldiers))
    {
        state.SkipWithError("the authored rifleman did not load with its model");
        return false;
    }
    return true;
}

void BM_WalkerAnimation500Soldiers(benchmark::State& state)
{
    if (!Ready(state))
        return;
    int frame = 0;
    for (auto _ : state)
    {
        // Half the frames walking forward, half back: move sequences,
        // stops and aim layers all take their turn.
        const float step = (frame++ % 40) < 20 ? 0.05f : -0.05f;
        for (GUnit* soldier : World().Soldiers)
        {
            soldier->Pos.z += step;
            soldier->RefreshAnimation();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSoldiers);
}

// The yardstick: the scene's own work for the same models each frame.
void BM_SceneShare500Soldiers(benchmark::State& state)
{
    if (!Ready(state))
        return;
    GViewport view(nullptr, 0, 0, 1024, 768);
    view.SetProjection(1.0471976f, 1.0f, 400.0f);
    view.SetCamera(GVector3(60.0f, 40.0f, -20.0f), 0.0f, 0.5f, 0.0f);
    uint32 stamp = 1;
    for (auto _ : state)
    {
        ++stamp;
        for (GUnit* soldier : World().Soldiers)
        {
            auto* model = static_cast<GModel*>(soldier->GetModel());
            model->AdvanceSequence(0.05f);
            model->Update(&view, stamp, nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSoldiers);
}

void FiringPosition(benchmark::State& state, bool nudge)
{
    Shared& shared = World();
    if (shared.Shooter == nullptr || shared.Shooter->CurrentTarget == nullptr)
    {
        state.SkipWithError("no rifleman with an order");
        return;
    }
    int found = 0;
    float side = 0.001f;
    for (auto _ : state)
    {
        if (nudge)
        {
            shared.Enemy->Pos.x += side;
            side = -side;
        }
        shared.Shooter->CurrentTarget->UseAlternativePoint = false;
        shared.Shooter->FindFiringPosition();
        found += shared.Shooter->CurrentTarget->UseAlternativePoint ? 1 : 0;
    }
    state.counters["found"] = double(found);
}

void BM_FiringPositionCached(benchmark::State& state)
{
    FiringPosition(state, false);
}

void BM_FiringPositionEveryFrame(benchmark::State& state)
{
    FiringPosition(state, true);
}
} // namespace

BENCHMARK(BM_WalkerAnimation500Soldiers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneShare500Soldiers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiringPositionCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiringPositionEveryFrame)->Unit(benchmark::kMicrosecond);
