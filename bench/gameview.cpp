// The game view's per-frame HUD data: the collection over 1,000 units of
// the local player, all selected (every unit's commands, tools and row;
// goal: well under the 1 ms of the view's own frame work), beside the same
// pass with nothing selected (the yardstick: the walk over the unit heap
// alone).

#include <benchmark/benchmark.h>

#include "UnitBenchWorld.h"
#include "game/units/Unit.h"
#include "game/view/HudData.h"

namespace
{
struct Shared
{
    Shared() : Bench(256) { Bench.PlaceGrenadiers(1000, 40, false); }
    void Select(bool selected)
    {
        GWorld& world = *Bench.World;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            world.UnitHeap[i]->ClientSelection = selected ? 1 : 0;
    }
    UnitBenchWorld Bench;
};

Shared& Get()
{
    static Shared* shared = new Shared();
    return *shared;
}

void Collect(benchmark::State& state, bool selected)
{
    Shared& shared = Get();
    shared.Select(selected);
    GHudSources sources;
    sources.World = shared.Bench.World;
    GHudState hud;
    GArray<GMissionObjectiveInfo> objectives;
    int32 count = 0;
    for (auto _ : state)
    {
        CollectHudData(sources, hud, objectives, count);
        benchmark::DoNotOptimize(hud.Tools[GUNNERTYPE_HAND_GRENADE]);
    }
    if (count != (selected ? 1000 : 0))
        state.SkipWithError("the selection was not collected");
}

void BM_HudDataAllSelected1000(benchmark::State& state) { Collect(state, true); }
BENCHMARK(BM_HudDataAllSelected1000)->Unit(benchmark::kMicrosecond);

void BM_HudDataNoneSelected1000(benchmark::State& state) { Collect(state, false); }
BENCHMARK(BM_HudDataNoneSelected1000)->Unit(benchmark::kMicrosecond);
} // namespace
