// Four computer players on a 256 x 256 map with 600 riflemen (150 each),
// eight capture flags and a landing zone per player: one second of logic
// frames (20, the AI groups' updates spread over them) without computer
// players, then the same second with the four players' six stages run on
// its first frame (goal: at most 5 ms more a second), and the stages alone
// with every group ordered anew. Each case starts from its own fresh game;
// the two timed cases play the same five seconds of it.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "BenchEngine.h"
#include "engine/2d/Layout.h"
#include "game/ai/AIGroups.h"
#include "game/ai/SkirmishAI.h"
#include "game/entities/Descriptors.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
constexpr int kMapSize = 256;
constexpr int32 kPlayers = 4;
constexpr int32 kUnitsEach = 150;

class NoSteps : public GILogicSteps
{
public:
    void Run(Step, int32) override {}
};

class SkirmishPrototypes : public GIUnitPrototypes
{
public:
    SkirmishPrototypes()
    {
        auto* rifleman = Add(new GPInfantryUnit(), "units/Rifleman.unit", 2.0f / 3.0f);
        rifleman->UnitType = UNITTYPE_RANGER;
        auto* flag = Add(new GPBuildingUnit(), "units/Flag.unit", 4.0f);
        flag->BuildingType = BUILDINGTYPE_FLAG;
        flag->CaptureRange = 10.0f;
        flag->Cargo = 1900;
        auto* landing = Add(new GPBuildingUnit(), "units/Landing.unit", 4.0f);
        landing->BuildingType = BUILDINGTYPE_LANDING;
        landing->CaptureRange = 12.0f;
        auto* tank = Add(new GPVehicleUnit(), "units/Tank.unit", 3.0f);
        tank->UnitType = UNITTYPE_TANK;
        tank->Price = 300;
        auto* plane = Add(new GPVehicleUnit(), "units/Plane.unit", 3.0f);
        plane->UnitType = UNITTYPE_TRANSPORT_AIRPLANE;
        plane->StorageCapacity = 3;
        plane->VehicleStorageCapacity = 1;
        for (GArray<GBuyOption>* list : {&landing->SOVBuyOptions, &landing->TerrorBuyOptions, &landing->QZRBuyOptions})
            (*list)[list->AddEmpty()].Unit = "units/Tank.unit";
    }
    ~SkirmishPrototypes() override
    {
        for (auto& entry : ByName)
            entry.second->Release();
    }
    template <typename T> T* Add(T* prototype, const char* name, float size)
    {
        prototype->FileName = name;
        prototype->UnitSize = size;
        prototype->HP = 100.0f;
        ByName[name] = prototype;
        return prototype;
    }
    GPUnit* FindPrototype(const char* fileName, bool, bool) override
    {
        auto found = ByName.find(fileName);
        return found == ByName.end() ? nullptr : found->second;
    }
    std::map<std::string, GPUnit*> ByName;
};

struct Skirmish
{
    Skirmish() : Engine(std::make_shared<Platform::GRecording>())
    {
        Engine.Engine->GetLayoutObject()->AllocFrame(Root, 640, 480, 0);
        SetUnitPrototypes(&Prototypes);
        InstallAIGroups();
        GGameVariables& v = GetGameVariables();
        for (int32 race = 0; race < kRaceCount; ++race)
            v.TransportPlane[race] = v.MultiTransportPlane[race] = "units/Plane.unit";
        v.AIGRoupDefenseRadius = 120.0f;
        v.FlagIncome = 25;
        v.HeroBasePrice = 1000;
        v.HeroLevelPrice = 250;
    }
    // A fresh game: the map, the units and flags, the logic; no computer
    // player yet.
    void NewGame()
    {
        Players.clear();
        delete Logic;
        Logic = nullptr;
        delete World;
        World = nullptr;
        GetAIGroupSet().ClearGroups();
        World = new GWorld(0u, Root, 0u, 0);
        World->CreateGrids(kMapSize, kMapSize);
        for (int i = 0; i < World->Tiles.GetSize(); ++i)
            World->Tiles.GetData()[i].Flags = kTileOpen;
        GAUnit descriptor;
        for (int32 p = 0; p < kPlayers; ++p)
        {
            GPlayer& player = World->GetPlayer(p);
            player.ControllerType = CONTROLLER_COMPUTER;
            player.Team = p + 1;
            player.SlotState = 1;
            player.Money = 1000000;
            const float cx = p % 2 == 0 ? 40.0f : 216.0f;
            const float cz = p / 2 == 0 ? 40.0f : 216.0f;
            descriptor.Player = p;
            descriptor.Name = "units/Rifleman.unit";
            for (int32 i = 0; i < kUnitsEach; ++i)
            {
                descriptor.Pos = GPoint2(cx - 15.0f + float(i % 15) * 2.0f, cz - 10.0f + float(i / 15) * 2.0f);
                World->CreateUnit(descriptor);
            }
            descriptor.Name = "units/Landing.unit";
            descriptor.Pos = GPoint2(cx, cz + 20.0f);
            // Held by its player: an empty building counts as abandoned.
            World->GetUnit(World->CreateUnit(descriptor))->Abandoned = false;
        }
        descriptor.Name = "units/Flag.unit";
        for (int32 f = 0; f < 8; ++f)
        {
            descriptor.Player = f < kPlayers ? f : 0;
            descriptor.Pos = GPoint2(30.0f + float(f) * 27.0f, f % 2 == 0 ? 100.0f : 156.0f);
            World->CreateUnit(descriptor);
        }
        Logic = new GGameLogic(*World, nullptr, &Steps, nullptr);
    }
    // One second of logic frames; the stages run on its first frame.
    void RunSecond(bool withPlayers)
    {
        for (int32 frame = 0; frame < 20; ++frame)
        {
            if (withPlayers && Logic->GetFrame() % 20 == 0)
                for (auto& player : Players)
                    player->RunStages();
            Logic->Update(2 * GGameLogic::kStepMicroseconds);
        }
    }
    void StartPlayers()
    {
        for (int32 p = 0; p < kPlayers; ++p)
        {
            Players.push_back(std::make_unique<GSkirmishAI>(p));
            Players.back()->Initialize();
        }
    }

    BenchEngine Engine;
    SkirmishPrototypes Prototypes;
    NoSteps Steps;
    uint32 Root = 0;
    GWorld* World = nullptr;
    GGameLogic* Logic = nullptr;
    std::vector<std::unique_ptr<GSkirmishAI>> Players;
};

Skirmish& Get()
{
    static Skirmish* shared = new Skirmish();
    return *shared;
}

// Each case plays its own fresh game for the same five seconds.
void BM_SecondWithoutComputerPlayers(benchmark::State& state)
{
    Skirmish& game = Get();
    game.NewGame();
    for (auto _ : state)
        game.RunSecond(false);
    benchmark::DoNotOptimize(game.Logic->GetFrame());
}
BENCHMARK(BM_SecondWithoutComputerPlayers)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SecondWithComputerPlayers(benchmark::State& state)
{
    Skirmish& game = Get();
    game.NewGame();
    game.StartPlayers();
    for (auto _ : state)
        game.RunSecond(true);
    benchmark::DoNotOptimize(game.Logic->GetFrame());
    state.counters["units"] = double(game.World->UnitHeap.GetUsedCount());
}
BENCHMARK(BM_SecondWithComputerPlayers)->Iterations(5)->Unit(benchmark::kMillisecond);

// The worst case: every group idle again, so each second gives its orders
// (150 riflemen each) anew.
void BM_StagesOfFourPlayers(benchmark::State& state)
{
    Skirmish& game = Get();
    game.NewGame();
    game.StartPlayers();
    for (auto _ : state)
        for (auto& player : game.Players)
        {
            for (const GSkirmishAI::Slot& slot : player->Slots)
                if (GWAIGroup* group = GetAIGroup(slot.group))
                    group->Status = AIS_EASE;
            player->RunStages();
        }
    benchmark::DoNotOptimize(game.Players[0]->Hero);
}
BENCHMARK(BM_StagesOfFourPlayers)->Unit(benchmark::kMicrosecond);
} // namespace
