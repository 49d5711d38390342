// The sight line's terrain test: the height tree's descent beside a plain
// ray march over the same cells at half-unit steps (the yardstick), on
// 10,000 random sight lines over a generated 2,048 x 2,048-unit map; the
// tree's build time and memory. The counter "agree" is the share of lines
// on which both give the same answer (the march can step over a cell
// corner the descent sees). The fog of war's step: one logic frame's
// RefreshVisibilityPartial (every tenth unit) of 1,000 soldiers of two
// sides on hills (goal: under 3 ms) beside RefreshVisibilityAll, every
// unit at once (the yardstick, about ten times as much); each without
// doodads (argument 0) and among 2,000 sight-blocking walls (2000). Last,
// the same step on the authored skirmish map: its ground and doodads (the
// stone walls round the south flag, trees, poles), its placed units and
// 1,000 soldiers of two sides over it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "UnitBenchWorld.h"
#include "core/math/Elementary.h"
#include "core/math/Quaternion.h"
#include "engine/scene/Model.h"
#include "game/entities/MapEntities.h"
#include "game/entities/WorldBuilder.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/HeightTree.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "tools/mapcontent/MapContent.h"
#include "tools/modelcontent/DoodadModels.h"

namespace
{
constexpr int32 kSide = 2048;

struct Field
{
    std::vector<float> Heights;
    float Corner(int32 x, int32 z) const { return Heights[size_t(z) * (kSide + 1) + size_t(x)]; }
    // The lowest corner of the cell holding (x, z).
    float Cell(float x, float z) const
    {
        const int32 cx = x < 0.0f ? 0 : (x >= float(kSide) ? kSide - 1 : int32(x));
        const int32 cz = z < 0.0f ? 0 : (z >= float(kSide) ? kSide - 1 : int32(z));
        return std::fmin(std::fmin(Corner(cx, cz), Corner(cx + 1, cz)),
                         std::fmin(Corner(cx, cz + 1), Corner(cx + 1, cz + 1)));
    }
};

const Field& Hills()
{
    static Field field = [] {
        Field f;
        f.Heights.resize(size_t(kSide + 1) * (kSide + 1));
        for (int32 z = 0; z <= kSide; ++z)
            for (int32 x = 0; x <= kSide; ++x)
                f.Heights[size_t(z) * (kSide + 1) + size_t(x)] =
                    6.0f * GMath::Sin(float(x) * 0.013f) * GMath::Cos(float(z) * 0.011f) +
                    2.0f * GMath::Sin(float(x + 2 * z) * 0.05f);
        return f;
    }();
    return field;
}

const GHeightTree& Tree()
{
    static GHeightTree tree = [] {
        GHeightTree t;
        t.Build(kSide, kSide, [](int32 x, int32 z) { return Hills().Corner(x, z); });
        return t;
    }();
    return tree;
}

struct Line
{
    GVector3 A, B;
};

const std::vector<Line>& Lines()
{
    static std::vector<Line> lines = [] {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> xz(0.0f, float(kSide)), offset(-60.0f, 60.0f), y(1.0f, 9.0f);
        std::vector<Line> out;
        for (int i = 0; i < 10000; ++i)
        {
            const float x = xz(random), z = xz(random);
            const float x2 = std::fmin(std::fmax(x + offset(random), 0.0f), float(kSide));
            const float z2 = std::fmin(std::fmax(z + offset(random), 0.0f), float(kSide));
            out.push_back({GVector3(x, y(random), z), GVector3(x2, y(random), z2)});
        }
        return out;
    }();
    return lines;
}

bool MarchBelow(const Field& field, const GVector3& a, const GVector3& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const int32 steps = int32(std::sqrt(dx * dx + dz * dz) / 0.5f) + 1;
    for (int32 i = 0; i <= steps; ++i)
    {
        const float t = float(i) / float(steps);
        if (field.Cell(a.x + t * dx, a.z + t * dz) > a.y + t * dy)
            return true;
    }
    return false;
}

void BM_HeightTreeBuild(benchmark::State& state)
{
    const Field& field = Hills();
    size_t bytes = 0;
    for (auto _ : state)
    {
        GHeightTree tree;
        tree.Build(kSide, kSide, [&](int32 x, int32 z) { return field.Corner(x, z); });
        bytes = tree.GetMemoryBytes();
        benchmark::DoNotOptimize(tree.GetNodeCount());
    }
    state.counters["MB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_HeightTreeBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TreeDescent(benchmark::State& state)
{
    const GHeightTree& tree = Tree();
    const std::vector<Line>& lines = Lines();
    int32 blocked = 0;
    for (auto _ : state)
    {
        blocked = 0;
        for (const Line& line : lines)
            blocked += tree.SegmentBelowTerrain(line.A, line.B);
        benchmark::DoNotOptimize(blocked);
    }
    state.counters["blocked"] = blocked;
    int32 agree = 0;
    for (const Line& line : lines)
        agree += tree.SegmentBelowTerrain(line.A, line.B) == MarchBelow(Hills(), line.A, line.B);
    state.counters["agree"] = double(agree) / double(lines.size());
}
BENCHMARK(BM_TreeDescent)->Unit(benchmark::kMillisecond);

void BM_RayMarchYardstick(benchmark::State& state)
{
    const Field& field = Hills();
    const std::vector<Line>& lines = Lines();
    int32 blocked = 0;
    for (auto _ : state)
    {
        blocked = 0;
        for (const Line& line : lines)
            blocked += MarchBelow(field, line.A, line.B);
        benchmark::DoNotOptimize(blocked);
    }
    state.counters["blocked"] = blocked;
}
BENCHMARK(BM_RayMarchYardstick)->Unit(benchmark::kMillisecond);

class NoSteps : public GILogicSteps
{
public:
    void Run(Step, int32) override {}
};

// 1,000 soldiers, two sides mixed over 500 x 500 units of the hills, each
// seeing 40 units and knowing who stands near it.
struct SightWorld
{
    static constexpr int kMap = 1024;
    static constexpr int kSoldiers = 1000;
    SightWorld() : Units(kMap)
    {
        Units.Prototypes.Soldier->Sight = 40.0f;
        for (float& value : GetGameVariables().Visibility_Infantry)
            value = 1.0f;
        Units.ShapeGround([](int x, int z) { return Hills().Corner(x, z); });
        GWorld& world = *Units.World;
        // The terrain the sight lines meet is the same hills.
        for (int z = 0; z < world.Heights.GetHeight(); ++z)
            for (int x = 0; x < world.Heights.GetWidth(); ++x)
                world.Heights(x, z) = Hills().Corner(x, z);
        world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        world.GetPlayer(1).ControllerType = CONTROLLER_COMPUTER;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> xz(262.0f, 762.0f);
        for (int i = 0; i < kSoldiers; ++i)
        {
            const float x = xz(random), z = xz(random);
            const int32 index = world.CreateUnitForPlayer(
                i % 2, "units/Rifleman.unit", GPoint3(x, Hills().Corner(int(x), int(z)), z), 0.0f, 1.0f, -1, "");
            if (GUnit* unit = world.GetUnit(index))
                unit->InsidePlayableArea = true;
        }
        PlaceWalls(2000, random);
        StartLogic();
    }
    void StartLogic()
    {
        GWorld& world = *Units.World;
        Logic = new GGameLogic(world, nullptr, &Steps, nullptr);
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            world.UnitHeap[i]->RefreshNearUnits(40.0f);
    }
    // The authored skirmish map in place of the hills (one world at a time:
    // the hills go), its placed units soldiers too, and 1,000 soldiers of
    // two sides at random over it; the logic's height tree and doodad
    // index are its own.
    void UseAuthoredMap()
    {
        delete Logic;
        Logic = nullptr;
        delete Units.World;
        Units.World = new GWorld(0u, Units.Root, 0u, 0);
        GWorld& world = *Units.World;
        GWorldDescription description;
        MapContent::DescribeSkirmish(description);
        Authored = GWorldBuilder::Build(world, description);
        if (!Authored)
            return;
        const float side = float(world.GetWidth());
        std::mt19937 random(9);
        std::uniform_real_distribution<float> xz(8.0f, side - 8.0f);
        for (int i = 0; i < kSoldiers; ++i)
        {
            const float x = xz(random), z = xz(random);
            const int32 index = world.CreateUnitForPlayer(
                i % 2, "units/Rifleman.unit", GPoint3(x, world.GetGroundHeight(x, z), z), 0.0f, 1.0f, -1, "");
            if (GUnit* unit = world.GetUnit(index))
                unit->InsidePlayableArea = true;
        }
        Walls = 0;
        const GHeap<GWDoodad>& doodads = world.GetMapEntities().Doodads;
        for (int32 d = doodads.FindNextUsed(-1); d >= 0; d = doodads.FindNextUsed(d))
            Walls += doodads[d].Collision;
        StartLogic();
    }
    // Walls 3 long, half a unit thick and 2 high at random places and
    // headings over the soldiers' square; their "*collision" hull and
    // OBSTACLE_ALL make them block sight lines.
    void PlaceWalls(int count, std::mt19937& random)
    {
        const std::string folder = Units.Engine.Folder.Path;
        G4DPModel model;
        GModelWriters::AddSolidBox(model, {-225, -37, 0, 225, 37, 300}, "grey.mat");
        if (!GModelWriters::Save(folder + "/wall.4dp", model) ||
            !GDoodadModels::SaveProperties(folder + "/wall.ini", "OBSTACLE_ALL", "ANIMATION_STATIC"))
            return;
        std::uniform_real_distribution<float> xz(262.0f, 762.0f), heading(0.0f, 6.2831853f);
        GHeap<GWDoodad>& doodads = Units.World->GetMapEntities().Doodads;
        for (int i = 0; i < count; ++i)
        {
            const int32 slot = doodads.Add();
            GWDoodad& doodad = doodads[slot];
            doodad.Name = "wall.4dp";
            doodad.Pos = GPoint2(xz(random), xz(random));
            doodad.Dir = heading(random);
            doodad.InitializeInternal(slot);
            if (doodad.Model == nullptr)
                continue;
            GQuaternion rotation;
            rotation.FromEuler(0.0f, doodad.Dir, 0.0f);
            const float ground = Hills().Corner(int(doodad.Pos.x), int(doodad.Pos.y));
            doodad.Model->SetPositionAndRotation(GVector3(doodad.Pos.x, ground, doodad.Pos.y), rotation);
            Walls += doodad.Collision;
        }
    }
    // The logic's doodad cell index built, or left empty: the sight lines
    // then skip the doodads.
    void UseWalls(bool use)
    {
        if (use)
            Logic->BuildDoodadHashChains();
        else
        {
            Logic->DoodadCellHeads.Clear();
            Logic->DoodadChains.Clear();
        }
    }
    // Of the eye-to-eye lines between soldiers within 40 units of each
    // other, the share that something blocks.
    double BlockedShare() const
    {
        const GWorld& world = *Units.World;
        std::vector<GVector3> eyes;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        {
            const GPoint3& at = world.UnitHeap[i]->Pos;
            eyes.emplace_back(at.x, at.y + 4.0f / 3.0f, at.z);
        }
        int lines = 0, blocked = 0;
        for (size_t a = 0; a < eyes.size(); ++a)
            for (size_t b = a + 1; b < eyes.size(); ++b)
            {
                const float dx = eyes[a].x - eyes[b].x, dz = eyes[a].z - eyes[b].z;
                if (dx * dx + dz * dz > 1600.0f)
                    continue;
                ++lines;
                blocked += !Logic->LineOfSight(-1, -1, eyes[a], eyes[b], false, false, false);
            }
        return lines > 0 ? double(blocked) / double(lines) : 0.0;
    }
    int Seen() const
    {
        int seen = 0;
        const GWorld& world = *Units.World;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            seen += world.UnitHeap[i]->SeenByPlayer[1 - world.UnitHeap[i]->Player];
        return seen;
    }
    UnitBenchWorld Units;
    NoSteps Steps;
    GGameLogic* Logic = nullptr;
    int Walls = 0;
    bool Authored = false;
};

SightWorld& Soldiers()
{
    static SightWorld* world = new SightWorld();
    return *world;
}

void BM_RefreshVisibilityPartial(benchmark::State& state)
{
    SightWorld& world = Soldiers();
    if (world.Authored)
    {
        state.SkipWithError("the authored map has replaced the hills");
        return;
    }
    world.UseWalls(state.range(0) != 0);
    for (auto _ : state)
        world.Logic->RefreshVisibilityPartial();
    state.counters["units"] = SightWorld::kSoldiers;
    state.counters["walls"] = state.range(0) != 0 ? world.Walls : 0;
    state.counters["lines blocked"] = world.BlockedShare();
}
BENCHMARK(BM_RefreshVisibilityPartial)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_RefreshVisibilityAllYardstick(benchmark::State& state)
{
    SightWorld& world = Soldiers();
    if (world.Authored)
    {
        state.SkipWithError("the authored map has replaced the hills");
        return;
    }
    world.UseWalls(state.range(0) != 0);
    for (auto _ : state)
        world.Logic->RefreshVisibilityAll();
    state.counters["seen by the enemy"] = world.Seen();
}
BENCHMARK(BM_RefreshVisibilityAllYardstick)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

// Registered last: it replaces the hills' world for good.
void BM_RefreshVisibilityPartialAuthoredMap(benchmark::State& state)
{
    SightWorld& world = Soldiers();
    if (!world.Authored)
        world.UseAuthoredMap();
    if (!world.Authored || world.Logic == nullptr)
    {
        state.SkipWithError("the skirmish map did not load");
        return;
    }
    for (auto _ : state)
        world.Logic->RefreshVisibilityPartial();
    state.counters["units"] = world.Units.World->UnitHeap.GetUsedCount();
    state.counters["sight-blocking doodads"] = world.Walls;
    state.counters["lines blocked"] = world.BlockedShare();
}
BENCHMARK(BM_RefreshVisibilityPartialAuthoredMap)->Unit(benchmark::kMillisecond);
} // namespace
