// The minimap overlay of one rendered frame over 1,000 soldiers (half of
// them hostile and seen) and 200 flag buildings of the local side (goal
// under 0.5 ms), beside writing the same dots and icon positions into
// plain arrays (the yardstick). On OpenGL under the offscreen driver, over
// the authored scenario map: one frame of the TV's unit shot (the scene
// drawn into the TV target, read back and made a sheet, as each rendered
// frame of a shot does) and the minimap picture made again (as after a
// sector change). These run first, each with an engine of its own: the
// overlay's recording engine then lives to the end.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "UnitBenchWorld.h"
#include "core/imagelib/Image.h"
#include "engine/2d/Layout.h"
#include "engine/2d/MinimapFrame.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/Descriptors.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Unit.h"
#include "game/view/mission/ViewMission.h"

namespace
{
constexpr int kMapSize = 1024;
constexpr int kSoldiers = 1000;
constexpr int kFlags = 200;

// Soldiers by default; names beginning "flag" are flag buildings.
class TwoPrototypes : public GIUnitPrototypes
{
public:
    TwoPrototypes()
    {
        Flag = new GPBuildingUnit();
        Flag->FileName = "units/flag.unit";
        Flag->UnitSize = 4.0f;
        Flag->HP = 100.0f;
        Flag->BuildingType = BUILDINGTYPE_FLAG;
    }
    ~TwoPrototypes() override { Flag->Release(); }
    GPUnit* FindPrototype(const char* name, bool, bool) override
    {
        return std::strncmp(name, "flag", 4) == 0 ? static_cast<GPUnit*>(Flag) : Soldier;
    }
    GPUnit* Soldier = nullptr;
    GPBuildingUnit* Flag;
};

uint32 NextRandom(uint32& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

struct Scene
{
    Scene() : Bench(kMapSize)
    {
        GWorld& world = *Bench.World;
        for (int i = 0; i < world.Tiles.GetSize(); ++i)
            world.Tiles.GetData()[i].Flags = kTileOpen;
        world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        world.GetPlayer(1).ControllerType = CONTROLLER_COMPUTER;
        Prototypes.Soldier = Bench.Prototypes.Soldier;
        SetUnitPrototypes(&Prototypes);
        uint32 seed = 7;
        GAUnit descriptor;
        for (int i = 0; i < kSoldiers + kFlags; ++i)
        {
            descriptor.Name = i < kSoldiers ? "units/Rifleman.unit" : "flag.unit";
            descriptor.Player = i < kSoldiers ? i % 2 : 0;
            descriptor.Pos = GPoint2(16.0f + float(NextRandom(seed) % 990), 16.0f + float(NextRandom(seed) % 990));
            // Inside the playable area, as after a unit's first refresh:
            // the logic's first sight refresh marks the hostile half seen
            // (below) and the own half by its own side; a unit outside it
            // is seen by nobody and gets no dot.
            world.GetUnit(world.CreateUnit(descriptor))->InsidePlayableArea = true;
        }
        Logic = new GGameLogic(world, nullptr, nullptr, nullptr);
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            world.GetUnit(i)->SeenByPlayer[0] = true;
        Bench.Engine.Engine->GetLayoutObject()->CreateFrame(Frame, GFrameKinds::KindMinimap, Bench.Root, 0, 0, 1, 1,
                                                          5);
        Logic->InitMinimap(0, Frame, 238, 256);
        Logic->MinimapOriginX = Logic->MinimapOriginZ = 512.0f;
        Logic->MinimapScale = 238.0f / 512.0f * 0.5f;
        Logic->MinimapInvScale = 1.0f / Logic->MinimapScale;
        Logic->SetMinimapMarkerFrames(4, 5, 12, 16, 19, 16);
    }
    UnitBenchWorld Bench;
    TwoPrototypes Prototypes;
    GGameLogic* Logic = nullptr;
    uint32 Frame = 0;
};

// The authored scenario map on OpenGL: its world, its scene and a logic
// with the minimap picture made once.
struct AuthoredOnGL
{
    AuthoredOnGL() : Engine(nullptr)
    {
        if (Engine.Engine == nullptr)
            return;
        GLayout& layout = *Engine.Engine->GetLayoutObject();
        layout.AllocFrame(Root, 640, 480, 0);
        World = std::make_unique<GWorld>(0u, Root, 0u, 0);
        GViewMissionLoad load;
        load.MapPath = "maps/scenario/Alder Ridge.map";
        if (!LoadMissionWorld(*World, load, Failure))
            return;
        Logic = std::make_unique<GGameLogic>(*World, nullptr, nullptr, nullptr);
        layout.CreateFrame(Frame, GFrameKinds::KindMinimap, Root, 0, 0, 1, 1, 5);
        Logic->InitMinimap(0, Frame, 238, 256);
    }
    ~AuthoredOnGL()
    {
        Logic.reset();
        World.reset();
        if (Engine.Engine != nullptr)
        {
            if (Frame != 0)
                Engine.Engine->GetLayoutObject()->DestroyFrame(Frame);
            Engine.Engine->GetLayoutObject()->FreeFrame(Root);
        }
    }
    bool Ready(benchmark::State& state)
    {
        if (Engine.Engine == nullptr)
            state.SkipWithError("no OpenGL engine");
        else if (Logic == nullptr)
            state.SkipWithError(("the map did not load: " + Failure).c_str());
        return Logic != nullptr;
    }
    BenchEngine Engine;
    uint32 Root = 0, Frame = 0;
    std::string Failure;
    std::unique_ptr<GWorld> World;
    std::unique_ptr<GGameLogic> Logic;
};

void BM_TVUnitShotFrame(benchmark::State& state)
{
    AuthoredOnGL map;
    if (!map.Ready(state))
        return;
    GIScene* scene = GetWorldScene();
    GEngine& engine = *map.Engine.Engine;
    const float x = float(map.World->GetWidth()) * 0.5f, z = float(map.World->GetHeight()) * 0.5f;
    const GVector3 eye(x, map.World->GetGroundHeight(x, z) + 2.0f, z);
    for (auto _ : state)
    {
        std::unique_ptr<GImage> image(scene->RenderTVToImage(eye, 0.6f, -0.2f, 0.0f, 0.785f, 1.0f, 100.0f));
        if (image == nullptr)
        {
            state.SkipWithError("no TV picture");
            break;
        }
        uint32 sheet = 0;
        engine.CreateFontFromImage(sheet, image.get());
        engine.ReleaseFont(sheet);
    }
}
BENCHMARK(BM_TVUnitShotFrame)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_RenderMinimapImage(benchmark::State& state)
{
    AuthoredOnGL map;
    if (!map.Ready(state))
        return;
    for (auto _ : state)
        map.Logic->RenderMinimapImage();
    state.counters["pixels"] = double(map.Logic->MinimapImages[1] != nullptr ? map.Logic->MinimapImages[1]->Width : 0);
}
BENCHMARK(BM_RenderMinimapImage)->Iterations(10)->Unit(benchmark::kMillisecond);

Scene& Get()
{
    static Scene* shared = new Scene();
    return *shared;
}

void BM_MinimapOverlay(benchmark::State& state)
{
    Scene& scene = Get();
    for (auto _ : state)
        scene.Logic->DrawMinimapOverlay(1.333f);
    state.counters["dots"] = double(static_cast<GMinimapFrame*>(scene.Logic->Minimap)->GetPoints().GetCount());
    state.counters["icons"] = double(scene.Logic->MinimapSprites.GetCount());
}
BENCHMARK(BM_MinimapOverlay)->Unit(benchmark::kMicrosecond);

// The same positions and colours into plain arrays.
void BM_PlainDotArray(benchmark::State& state)
{
    Scene& scene = Get();
    GWorld& world = *scene.Bench.World;
    const float ox = scene.Logic->MinimapOriginX, oz = scene.Logic->MinimapOriginZ, s = scene.Logic->MinimapScale;
    std::vector<GMinimapPoint> dots;
    std::vector<GVector2> icons;
    dots.reserve(kSoldiers + kFlags);
    icons.reserve(kFlags);
    for (auto _ : state)
    {
        dots.clear();
        icons.clear();
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
        {
            const GUnit* unit = world.GetUnit(i);
            if (unit == nullptr)
                continue;
            const float x = (unit->Pos.x - ox) * s, y = -((unit->Pos.z - oz) * s);
            dots.push_back({x, y, unit->Player == 0 ? 0xC000FF00u : 0xC0FF0000u});
            if (unit->GetPrototype()->IsBuilding())
                icons.push_back(GVector2(x + 119.0f, y + 119.0f));
        }
        benchmark::DoNotOptimize(dots.data());
        benchmark::DoNotOptimize(icons.data());
    }
}
BENCHMARK(BM_PlainDotArray)->Unit(benchmark::kMicrosecond);
} // namespace
