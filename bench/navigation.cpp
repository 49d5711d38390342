// Navigation on the authored skirmish map (256 x 256) and a generated map of
// four times its area (512 x 512), both strewn with box obstacles, on the
// recording back end:
// - building the search graph of an infantry class (edges by 64-unit
//   buckets, as the map maker does), beside the same build done literally,
//   its nodes made the same way and its edges by testing every pair
//   (yardstick; identical nodes and edge lists required);
// - 1,000 searches between random free points (goal: median under 1 ms on
//   the large map), beside a plain binary-heap A* over the same graph that
//   starts from the same visible nodes and stops at the first node that
//   sees the goal (yardstick; goal: at most 2x its time); the counter
//   "same" is the share of routes both find alike;
// - FindEmptySpaceFrom for UnitSize 5 with every spot blocked (the longest
//   walk) and the terrain-block rebuild that follows a sector change;
// - the route services' repair of a soldier's route (SearchUnitPath) with
//   30 tanks standing in its way on the authored map (goal: median under
//   0.5 ms); each repair that gives no route is told by its cause, from a
//   flood of the mover's free spots round the route: its end under a
//   tank, its start shut in, no way at all, or a way the repair missed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <queue>
#include <vector>

#include "WorldBenchEngine.h"
#include "game/entities/WorldBuilder.h"
#include "game/navigation/FreeSpace.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/NavigationRouteServices.h"
#include "game/navigation/Obstacles.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/units/unit/UnitShapes.h"
#include "game/world/base/UnitLogic.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr float kRadius = 0.5f;
constexpr uint16 kMask = 0x1EA;
constexpr int kSearches = 1000;

// A small generator of our own: the same obstacles and points every run.
struct Lcg
{
    uint32 State = 12345;
    float Next(float range)
    {
        State = State * 1664525u + 1013904223u;
        return float(State >> 8) / float(1u << 24) * range;
    }
};

bool CorridorFree(const GObstacleBlocks& obstacles, float x1, float z1, float x2, float z2)
{
    GOrientedRect rect;
    rect.SetFromSegment(x1, z1, x2, z2, kRadius * 2.0f);
    return !obstacles.IsRectBlocked(rect, kMask);
}

// A loaded map with boxes of the layer type, one for every fourth cell.
struct NavWorld
{
    explicit NavWorld(int side)
    {
        GWorldDescription description;
        if (side == 256)
            MapContent::DescribeSkirmish(description);
        else
            MapContent::DescribeGenerated(description, side);
        World = std::make_unique<GWorld>(0u, Shared().Root, 0u, 0);
        GWorldBuilder::Build(*World, description);
        World->SetUpdateFlags(0xFFF);
        UpdateSearchGraph(*World, false);
        Lcg random;
        const int boxes = (side / 16) * (side / 16) / 4;
        for (int i = 0; i < boxes; ++i)
        {
            const float x = 8.0f + random.Next(float(side) - 16.0f), z = 8.0f + random.Next(float(side) - 16.0f);
            const float half = 1.5f + random.Next(4.0f);
            GArray<GLineSection> box;
            box.Add(GLineSection(x - half, z - half, x + half, z - half));
            box.Add(GLineSection(x + half, z - half, x + half, z + half));
            box.Add(GLineSection(x + half, z + half, x - half, z + half));
            box.Add(GLineSection(x - half, z + half, x - half, z - half));
            World->GetObstacleBlocks().Add(kBlockOwnerDoodad, 0, 2, box);
        }
    }
    ~NavWorld()
    {
        for (GGraph* graph : World->SearchGraphs2)
            DestroySearchGraph(graph);
        World->SearchGraphs2.Clear();
    }
    std::unique_ptr<GWorld> World;
};

// One world at a time: asking for the other side replaces it. The holder
// starts the shared engine first, so the world goes before the engine.
NavWorld& MapOfSide(int side)
{
    struct Holder
    {
        Holder() { Shared(); }
        std::unique_ptr<NavWorld> World;
    };
    static Holder holder;
    std::unique_ptr<NavWorld>& world = holder.World;
    if (!world || world->World->GetWidth() != side)
    {
        world.reset();
        world = std::make_unique<NavWorld>(side);
    }
    return *world;
}

GGraph& LiveGraph(NavWorld& map)
{
    GArray<GVector2> noPoints;
    return GetLiveSearchGraph(*map.World, map.World->GetObstacleBlocks(), noPoints, kRadius, kMask);
}

// Start and goal pairs whose circles are free.
const std::vector<GVector2>& SearchPoints(NavWorld& map)
{
    static std::vector<GVector2> points[2];
    std::vector<GVector2>& out = points[map.World->GetWidth() == 256 ? 0 : 1];
    if (out.empty())
    {
        Lcg random;
        const float side = float(map.World->GetWidth());
        while (int(out.size()) < 2 * kSearches)
        {
            const GVector2 point(2.0f + random.Next(side - 4.0f), 2.0f + random.Next(side - 4.0f));
            if (IsCircleFree(*map.World, GCircle(point, kRadius), kMask))
                out.push_back(point);
        }
    }
    return out;
}


float Distance(float x1, float z1, float x2, float z2)
{
    return std::sqrt((x2 - x1) * (x2 - x1) + (z2 - z1) * (z2 - z1));
}

// The yardstick: textbook A* with a binary heap and lazy deletion, the same
// starting nodes and the same goal test.
void HeapAStar(const GGraph& graph, const GObstacleBlocks& obstacles, float sx, float sz, float gx, float gz,
               GArray<GPoint2>& path)
{
    struct Entry
    {
        float F;
        int32 Node;
        bool operator<(const Entry& other) const { return F > other.F; }
    };
    const int32 n = graph.Nodes.GetCount();
    std::vector<float> g(size_t(n), 1e30f);
    std::vector<int32> parent(size_t(n), -1);
    std::vector<uint8> closed(size_t(n), 0), seesGoal(size_t(n), 0);
    std::priority_queue<Entry> open;
    for (int32 i = 0; i < n; ++i)
    {
        const GGraphNode& node = graph.Nodes[i];
        if (CorridorFree(obstacles, sx, sz, node.X, node.Z))
        {
            g[size_t(i)] = Distance(sx, sz, node.X, node.Z);
            open.push({g[size_t(i)] + Distance(node.X, node.Z, gx, gz), i});
        }
        seesGoal[size_t(i)] = CorridorFree(obstacles, node.X, node.Z, gx, gz) ? 1 : 0;
    }
    path.Clear();
    while (!open.empty())
    {
        const Entry top = open.top();
        open.pop();
        if (closed[size_t(top.Node)])
            continue;
        closed[size_t(top.Node)] = 1;
        if (seesGoal[size_t(top.Node)])
        {
            for (int32 r = top.Node; r != -1; r = parent[size_t(r)])
            {
                path.Insert(0);
                path[0].x = graph.Nodes[r].X;
                path[0].y = graph.Nodes[r].Z;
            }
            GPoint2 goal;
            goal.x = gx;
            goal.y = gz;
            path.Add(goal);
            return;
        }
        for (uint32 edge : graph.Nodes[top.Node].Edges)
        {
            const int32 target = GraphEdgeTarget(edge);
            const float cost = g[size_t(top.Node)] + GraphEdgeCost(edge);
            if (closed[size_t(target)] || cost >= g[size_t(target)])
                continue;
            g[size_t(target)] = cost;
            parent[size_t(target)] = top.Node;
            const GGraphNode& node = graph.Nodes[target];
            open.push({cost + Distance(node.X, node.Z, gx, gz), target});
        }
    }
}

bool SamePath(const GArray<GPoint2>& a, const GArray<GPoint2>& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (int i = 0; i < a.GetCount(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}


void BM_GraphBuild(benchmark::State& state)
{
    NavWorld& map = MapOfSide(int(state.range(0)));
    GArray<GVector2> noPoints;
    int nodes = 0;
    for (auto _ : state)
    {
        GGraph* graph = BuildSearchGraph(*map.World, noPoints, kRadius, kMask);
        nodes = graph->Nodes.GetCount();
        DestroySearchGraph(graph);
    }
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_GraphBuild)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// The yardstick of the build: the whole build done literally, nodes and
// all (convex corners pushed out by the radius, then the cell centres that
// hold no node, each tested free), with the edges by testing every pair;
// "same" is 1 when both give identical nodes and edge lists.
void LiteralGraphBuild(const GWorld& world, GGraph& graph)
{
    const GObstacleBlocks& obstacles = world.GetObstacleBlocks();
    graph.Radius = kRadius;
    graph.Mask = kMask;
    graph.Nodes.Clear();
    auto isFree = [&](float x, float z) { return !obstacles.IsCircleBlocked(GCircle({x, z}, kRadius), kMask); };
    auto addNode = [&](float x, float z)
    {
        const int32 index = graph.Nodes.AddEmpty();
        graph.Nodes[index].X = x;
        graph.Nodes[index].Z = z;
    };
    const float offset = kRadius + 0.005f;
    auto offsetLine = [](const GLineSection& edge, float by, float line[3])
    {
        float nx = edge.y1 - edge.y2, nz = edge.x2 - edge.x1;
        const float length = std::sqrt(nx * nx + nz * nz);
        if (length > 0.0f)
        {
            nx /= length;
            nz /= length;
        }
        const float px = edge.x1 - nx * by, pz = edge.y1 - nz * by;
        line[0] = nx;
        line[1] = nz;
        line[2] = -(nx * px + nz * pz);
    };
    const GHeap<GVectorBlock>& blocks = obstacles.GetBlocks();
    for (int32 b = blocks.FindNextUsed(-1); b >= 0; b = blocks.FindNextUsed(b))
    {
        const GArray<GLineSection>& edges = blocks[b].Polygon.Edges;
        if ((blocks[b].Type & kMask) == 0 || edges.IsEmpty())
            continue;
        for (int32 i = 0; i < edges.GetCount(); ++i)
        {
            const GLineSection& e1 = edges[i];
            const GLineSection& e2 = edges[(i + 1) % edges.GetCount()];
            const float cross = (e1.y2 - e1.y1) * (e2.x2 - e2.x1) - (e2.y2 - e2.y1) * (e1.x2 - e1.x1);
            if (!(cross < -0.000001f))
                continue;
            float line1[3], line2[3];
            offsetLine(e1, offset, line1);
            offsetLine(e2, offset, line2);
            GVector2 corner;
            if (IntersectLines2D(line1, line2, corner) && world.TileHasAnyFlag(corner.x, corner.y) &&
                isFree(corner.x, corner.y))
                addNode(corner.x, corner.y);
        }
    }
    const int32 columns = obstacles.GetColumns(), rows = obstacles.GetRows();
    std::vector<uint8> marked(size_t(columns * rows), 0);
    for (const GGraphNode& node : graph.Nodes)
    {
        const int32 column = int32(node.X / kObstacleCellSize), row = int32(node.Z / kObstacleCellSize);
        if (node.X >= 0.0f && node.Z >= 0.0f && column < columns && row < rows)
            marked[size_t(row * columns + column)] = 1;
    }
    for (int32 row = 0; row < rows; ++row)
        for (int32 column = 0; column < columns; ++column)
        {
            const float x = (float(column) + 0.5f) * kObstacleCellSize, z = (float(row) + 0.5f) * kObstacleCellSize;
            if (!marked[size_t(row * columns + column)] && world.TileHasAnyFlag(x, z) && isFree(x, z))
                addNode(x, z);
        }
    for (int32 i = 0; i < graph.Nodes.GetCount(); ++i)
        for (int32 j = 0; j < i; ++j)
        {
            const float dx = graph.Nodes[j].X - graph.Nodes[i].X;
            const float dz = graph.Nodes[j].Z - graph.Nodes[i].Z;
            if (dx * dx + dz * dz <= kMaxGraphEdgeLengthSq &&
                CorridorFree(obstacles, graph.Nodes[i].X, graph.Nodes[i].Z, graph.Nodes[j].X, graph.Nodes[j].Z))
                graph.AddEdgePair(i, j);
        }
}

void BM_GraphBuildLiteralYardstick(benchmark::State& state)
{
    NavWorld& map = MapOfSide(int(state.range(0)));
    GArray<GVector2> noPoints;
    GGraph* built = BuildSearchGraph(*map.World, noPoints, kRadius, kMask);
    GGraph literal;
    for (auto _ : state)
        LiteralGraphBuild(*map.World, literal);
    bool same = literal.Nodes.GetCount() == built->Nodes.GetCount();
    for (int32 i = 0; same && i < literal.Nodes.GetCount(); ++i)
    {
        const GGraphNode& a = literal.Nodes[i];
        const GGraphNode& b = built->Nodes[i];
        same = a.X == b.X && a.Z == b.Z && a.Weight == b.Weight && a.Edges.GetCount() == b.Edges.GetCount();
        for (int32 k = 0; same && k < a.Edges.GetCount(); ++k)
            same = a.Edges[k] == b.Edges[k];
    }
    state.counters["nodes"] = literal.Nodes.GetCount();
    state.counters["same"] = same ? 1 : 0;
    DestroySearchGraph(built);
}
BENCHMARK(BM_GraphBuildLiteralYardstick)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// The median of one search, over kSearches searches per iteration.
template <typename Search> void RunSearches(benchmark::State& state, Search search)
{
    NavWorld& map = MapOfSide(int(state.range(0)));
    GGraph& graph = LiveGraph(map);
    const std::vector<GVector2>& points = SearchPoints(map);
    GArray<GPoint2> path, other;
    std::vector<double> times;
    int same = 0, found = 0;
    for (auto _ : state)
    {
        times.clear();
        same = found = 0;
        for (int i = 0; i < kSearches; ++i)
        {
            const GVector2& a = points[size_t(2 * i)];
            const GVector2& b = points[size_t(2 * i + 1)];
            const auto start = std::chrono::steady_clock::now();
            search(graph, map, a, b, path);
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                                .count());
            found += path.GetCount() > 0;
            state.PauseTiming();
            HeapAStar(graph, map.World->GetObstacleBlocks(), a.x, a.y, b.x, b.y, other);
            same += SamePath(path, other);
            state.ResumeTiming();
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times.empty() ? 0.0 : times[times.size() / 2];
    state.counters["found"] = found;
    state.counters["same"] = double(same) / kSearches;
}

void BM_Search(benchmark::State& state)
{
    RunSearches(state, [](GGraph& graph, NavWorld& map, const GVector2& a, const GVector2& b, GArray<GPoint2>& path)
                { graph.FindPath(a.x, a.y, b.x, b.y, map.World->GetObstacleBlocks(), path); });
}
BENCHMARK(BM_Search)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SearchBinaryHeapYardstick(benchmark::State& state)
{
    RunSearches(state, [](GGraph& graph, NavWorld& map, const GVector2& a, const GVector2& b, GArray<GPoint2>& path)
                { HeapAStar(graph, map.World->GetObstacleBlocks(), a.x, a.y, b.x, b.y, path); });
}
BENCHMARK(BM_SearchBinaryHeapYardstick)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->Iterations(1);

class AllBlocked : public GISpotTest
{
public:
    bool IsFree(const GVector2&) const override { return false; }
};

void BM_FindEmptySpaceFromSize5(benchmark::State& state)
{
    const AllBlocked test;
    for (auto _ : state)
        benchmark::DoNotOptimize(FindEmptySpaceFrom(GVector2(100, 100), GVector2(160, 100), 5.0f, test));
}
BENCHMARK(BM_FindEmptySpaceFromSize5)->Unit(benchmark::kMicrosecond);

// A sector switched: every terrain kind rebuilt over the whole map.
void BM_TerrainBlocksAfterSectorChange(benchmark::State& state)
{
    NavWorld& map = MapOfSide(int(state.range(0)));
    for (auto _ : state)
    {
        map.World->SetSectorEnabled(0, false);
        map.World->SetUpdateFlags(0xFFF);
        UpdateSearchGraph(*map.World, false);
        map.World->SetSectorEnabled(0, true);
    }
}
BENCHMARK(BM_TerrainBlocksAfterSectorChange)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// A soldier and a tank kind for the blockers, and a clock for the units.
class RepairKinds : public GIUnitPrototypes, public GIUnitLogic
{
public:
    RepairKinds()
    {
        Soldier = new GPInfantryUnit();
        Soldier->FileName = "units/Soldier.unit";
        Soldier->UnitSize = 2.0f / 3.0f;
        Tank = new GPVehicleUnit();
        Tank->FileName = "units/Tank.unit";
        Tank->UnitType = UNITTYPE_TANK;
        Tank->UnitSize = 4.0f;
        Tank->UnitLength = 5.0f;
        Tank->UnitWidth = 3.0f;
    }
    ~RepairKinds() override
    {
        Soldier->Release();
        Tank->Release();
    }
    GPUnit* FindPrototype(const char* name, bool, bool) override
    {
        return name[6] == 'S' ? static_cast<GPUnit*>(Soldier) : Tank;
    }
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return 0; }
    bool IsPointInSmoke(const GVector3&) override { return false; }
    GPInfantryUnit* Soldier;
    GPVehicleUnit* Tank;
};

// Why a repair gave no route, told from the ground itself: the mover's
// spots on a half-unit lattice round the route, free of the obstacles and
// of the tanks' footprints, flooded from the route's start. 0: the end is
// under a tank (no way can end there); 1: the start is shut in; 2: no way
// joins the start to the end; 3: a way exists that the repair missed.
int ClassifyRepairFailure(const GWorld& world, const GArray<GPoint2>& route, const GArray<int32>& blockers)
{
    const GUnitShapes shapes(world, blockers, true);
    auto spotFree = [&](float x, float z)
    {
        const GCircle circle(GVector2(x, z), kRadius);
        return shapes.FindInCircle(circle) < 0 && IsCircleFree(world, circle, kMask);
    };
    const GPoint2 start = route[0], end = route[route.GetCount() - 1];
    if (!spotFree(end.x, end.y))
        return 0;
    constexpr float kStep = 0.5f;
    const float minX = std::min(start.x, end.x) - 20.0f, minZ = std::min(start.y, end.y) - 20.0f;
    const int columns = int((std::max(start.x, end.x) + 20.0f - minX) / kStep) + 1;
    const int rows = int((std::max(start.y, end.y) + 20.0f - minZ) / kStep) + 1;
    std::vector<uint8> state(size_t(columns * rows), 0); // 0 unknown, 1 blocked, 2 reached
    std::vector<int> queue;
    auto cellOf = [&](float x, float z) { return int((z - minZ) / kStep + 0.5f) * columns + int((x - minX) / kStep + 0.5f); };
    auto visit = [&](int cell)
    {
        if (state[size_t(cell)] != 0)
            return;
        const float x = minX + float(cell % columns) * kStep, z = minZ + float(cell / columns) * kStep;
        state[size_t(cell)] = spotFree(x, z) ? 2 : 1;
        if (state[size_t(cell)] == 2)
            queue.push_back(cell);
    };
    visit(cellOf(start.x, start.y));
    if (queue.empty())
        return 1;
    for (size_t head = 0; head < queue.size(); ++head)
    {
        const int cell = queue[head], column = cell % columns, row = cell / columns;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx)
                if (column + dx >= 0 && column + dx < columns && row + dz >= 0 && row + dz < rows)
                    visit(cell + dz * columns + dx);
    }
    return state[size_t(cellOf(end.x, end.y))] == 2 ? 3 : (queue.size() < 40 ? 1 : 2);
}

// Routes of four points about 60 units long between free points; 30 tanks
// stand on the legs between the route points, so most legs need a detour.
void BM_SearchUnitPath30Blockers(benchmark::State& state)
{
    static RepairKinds kinds;
    SetUnitPrototypes(&kinds);
    SetUnitLogic(&kinds);
    NavWorld& map = MapOfSide(256);
    GWorld& world = *map.World;
    GNavigationRouteServices services(world);
    const std::vector<GVector2>& points = SearchPoints(map);
    std::vector<double> times;
    int repaired = 0, tried = 0;
    int causes[4] = {0, 0, 0, 0};
    GArray<GPoint2> path;
    GArray<bool> flags;
    for (auto _ : state)
    {
        for (size_t k = 0; k + 1 < points.size() && tried < 200; k += 2)
        {
            const GVector2 a = points[k];
            GVector2 d = points[k + 1] - a;
            const float length = std::sqrt(d.LengthSquared());
            if (length < 1.0f)
                continue;
            d = d * (60.0f / length);
            GArray<GPoint2> route;
            for (int i = 0; i <= 3; ++i)
                route.Add(GPoint2(a.x + d.x * float(i) / 3.0f, a.y + d.y * float(i) / 3.0f));
            const GPoint2 end = route[3];
            if (end.x < 4.0f || end.y < 4.0f || end.x > 252.0f || end.y > 252.0f ||
                !IsCircleFree(world, GCircle(GVector2(end.x, end.y), kRadius), kMask))
                continue;
            GArray<int32> blockers;
            for (int i = 0; i < 30; ++i)
            {
                // Ten to a leg, between its ends, a little to either side.
                const float t = (float(i % 10) + 1.5f) / 12.0f + float(i / 10);
                GAUnit tank;
                tank.Name = "units/Tank.unit";
                tank.Pos = GPoint2(a.x + d.x * t / 3.0f + float(i % 3 - 1) * 1.5f, a.y + d.y * t / 3.0f);
                const int32 index = world.CreateUnit(tank);
                if (index >= 0)
                    blockers.Add(index);
            }
            ++tried;
            const auto start = std::chrono::steady_clock::now();
            services.SearchUnitPath(route, 2.0f * kRadius, kMask, blockers, true, path, flags);
            const auto stop = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
            repaired += path.GetCount() > 0 ? 1 : 0;
            if (path.GetCount() == 0)
                ++causes[ClassifyRepairFailure(world, route, blockers)];
            for (int32 index : blockers)
                world.RemoveUnit(index);
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times.empty() ? 0.0 : times[times.size() / 2];
    state.counters["routes"] = tried;
    state.counters["repaired"] = repaired;
    // The failures by cause (see ClassifyRepairFailure).
    state.counters["fail_end_under_tank"] = causes[0];
    state.counters["fail_start_shut_in"] = causes[1];
    state.counters["fail_no_way"] = causes[2];
    state.counters["fail_way_missed"] = causes[3];
    SetUnitLogic(nullptr);
}
BENCHMARK(BM_SearchUnitPath30Blockers)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
