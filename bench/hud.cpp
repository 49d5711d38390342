// The HUD refresh of a rendered frame over 60 selected soldiers, every
// command available and 20 offers: the HUD data collection, then the plans
// of the command grid, the buy panel and the skill panel that the view puts
// on its buttons (goal: at most 0.3 ms), beside the collection alone (the
// yardstick).

#include <benchmark/benchmark.h>

#include "UnitBenchWorld.h"
#include "game/units/unit/Unit.h"
#include "game/view/hud/BuyPanel.h"
#include "game/view/hud/CommandPanel.h"
#include "game/view/mission/HudData.h"
#include "game/view/hud/SkillPanel.h"
#include "game/world/base/GameVariables.h"

namespace
{
constexpr int32 kSelected = 60, kOffers = 20;

struct Shared
{
    Shared() : Bench(128)
    {
        Bench.PlaceGrenadiers(kSelected, 10, true);
        CommandGrid::InitCommandInfos(Infos);
        for (int32 i = 0; i < kOffers; ++i)
        {
            GReinforcement& offer = Offers[Offers.AddEmpty()];
            offer.UnitName = "units/Rifleman.unit";
            offer.Price = 100 + i;
            offer.Icon = i;
            offer.Infantry = 1;
            Record.CurrentOrder.AddEmpty();
        }
        Record.CurrentOrder[0].Count = 3;
        // A hero's tree of three branches of three skills, half learnt.
        for (int32 b = 0; b < 3; ++b)
        {
            GSkillTreeBranch& branch = Skills.Tree.Branches[Skills.Tree.Branches.AddEmpty()];
            for (int32 s = 0; s < 3; ++s)
            {
                GSkill& skill = branch.Skills[branch.Skills.AddEmpty()];
                skill.Type = GSkillType(1 + b * 3 + s);
                skill.MinimumHeroLevel = s;
                skill.Available = s == 0;
            }
        }
        Skills.Hero = 0;
        Skills.Points = 2;
        Skills.Level = 1;
    }
    // The frame's HUD data, every command available and the offers.
    void Collect(GHudState& hud)
    {
        GHudSources sources;
        sources.World = Bench.World;
        int32 count = 0;
        CollectHudData(sources, hud, Objectives, count);
        if (count != kSelected)
            Wrong = true;
        for (uint8& available : hud.Availability)
            available = 255;
        hud.Reinforcements = Offers;
        hud.Skills = Skills;
    }
    UnitBenchWorld Bench;
    GCommandInfo Infos[CommandGrid::kInfoCount];
    GArray<GReinforcement> Offers;
    GPurchaseRecord Record;
    GSkillInfo Skills;
    GArray<GMissionObjectiveInfo> Objectives;
    bool Wrong = false;
};

Shared& Get()
{
    static Shared* shared = new Shared();
    return *shared;
}

void BM_HudRefresh60Selected20Offers(benchmark::State& state)
{
    Shared& shared = Get();
    GHudState hud;
    const BuyGrid::GTexts texts;
    const GGameVariables& variables = GetGameVariables();
    for (auto _ : state)
    {
        shared.Collect(hud);
        const CommandGrid::GPlan grid = CommandGrid::PlanGrid(shared.Infos, hud);
        const BuyGrid::GTeams teams = BuyGrid::CountTeams(shared.Record, hud.Reinforcements, 0);
        const BuyGrid::GBuyPlan buy = BuyGrid::Plan(hud, shared.Record, teams, BuyGrid::GOrderRule(), texts);
        const SkillGrid::GSkillPlan skills =
            SkillGrid::Plan(hud.Skills, variables.SkillPrototypes, SKILL_TYPE_COUNT, 40);
        benchmark::DoNotOptimize(grid.Cells[0].Command);
        benchmark::DoNotOptimize(buy.Cells[kOffers - 1].Command);
        benchmark::DoNotOptimize(skills.Cells[0].Badge);
    }
    if (shared.Wrong)
        state.SkipWithError("the selection was not collected");
}
BENCHMARK(BM_HudRefresh60Selected20Offers)->Unit(benchmark::kMicrosecond);

void BM_HudCollect60Selected(benchmark::State& state)
{
    Shared& shared = Get();
    GHudState hud;
    for (auto _ : state)
    {
        shared.Collect(hud);
        benchmark::DoNotOptimize(hud.Tools[GUNNERTYPE_HAND_GRENADE]);
    }
    if (shared.Wrong)
        state.SkipWithError("the selection was not collected");
}
BENCHMARK(BM_HudCollect60Selected)->Unit(benchmark::kMicrosecond);
} // namespace
