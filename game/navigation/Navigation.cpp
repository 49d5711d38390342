/*
 * Tests whether a circle fits on the map, and routes circular movers over graphs kept per radius
 * and mask. A path search checks both end circles, then takes a live graph from SearchGraphs2;
 * when none matches, it copies a stored graph from SearchGraphs or builds a new one. World changes
 * gather as update flags and invalidated circles. The full update rebuilds the flagged terrain
 * blocks before it drops or patches live graphs, since patching reads those blocks, and clears the
 * flags last.
 */
#include "game/navigation/Navigation.h"

#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Obstacles.h"
#include "game/world/base/MapLoading.h"
#include "game/world/base/World.h"

namespace
{
class GSearchGraphSectionReader : public GIMapSectionReader
{
public:
    void Read(GWorld& world, uint32, GStream& stream) override { world.LoadSearchGraph(stream); }
};

GSearchGraphSectionReader g_SearchGraphReader;

// Lets graph code query tiles without knowing GWorld. It holds only a reference, so the world must
// outlive it.
class GWorldGround : public GIGraphGround
{
public:
    explicit GWorldGround(const GWorld& world) : World(world) {}
    bool TileHasAnyFlag(float x, float z) const override { return World.TileHasAnyFlag(x, z); }
    bool IsAreaOnOpenTiles(float x, float z, float halfSize) const override
    {
        return World.IsAreaOnOpenTiles(GVector2(x, z), halfSize, true);
    }

private:
    const GWorld& World;
};
} // namespace

void GWorld::LoadSearchGraph(GStream& stream)
{
    // The map editor rebuilds graphs when it saves.
    if (IsEditMode())
    {
        // Steps over the chunk so the stream is not left at its start.
        stream.SkipChunk();
        return;
    }
    // The world gives stored graphs back through navigation's own deleter.
    SetSearchGraphDeleter(&DestroySearchGraph);
    ReadSearchGraphs(stream, SearchGraphs);
}

void InstallNavigationMapReaders()
{
    SetMapSectionReader(GStream::MakeTag("GRPH"), &g_SearchGraphReader);
}

void DestroySearchGraph(GGraph* graph)
{
    // The delete sits here because GGraph is only forward declared in Navigation.h, and its
    // destructor needs the full type.
    delete graph;
}

bool IsCircleFree(const GWorld& world, const GObstacleBlocks& obstacles, const GCircle& circle, uint16 mask)
{
    const float r = circle.radius;
    // Touching the border is allowed: with radius 0.5, x = 0.5 passes and x = 0.4 fails. The
    // negated form also rejects NaN, for which every comparison is false.
    if (!(circle.x - r >= 0.0f && circle.y - r >= 0.0f && circle.x + r <= float(world.GetWidth()) &&
          circle.y + r <= float(world.GetHeight())))
        return false;
    if (!world.IsAreaOnOpenTiles(circle.GetCenter(), r, (mask & kObstacleClosedTile) != 0))
        return false;
    return !obstacles.IsCircleBlocked(circle, mask);
}

GGraph& GetLiveSearchGraph(GWorld& world, const GObstacleBlocks& obstacles,
                           const GArray<GVector2>& navigationPoints, float radius, uint16 mask)
{
    for (GGraph* graph : world.SearchGraphs2)
    {
        // The mask must match exactly: a graph of mask 3 does not serve a search with mask 1.
        if (graph->Mask == mask && IsSameGraphRadius(graph->Radius, radius))
            return *graph;
    }
    // Set here too, because LoadSearchGraph returns before setting it in edit mode.
    SetSearchGraphDeleter(&DestroySearchGraph);
    GGraph* graph = new GGraph();
    world.SearchGraphs2.Add(graph);
    const GWorldGround ground(world);
    const int32 stored = FindStoredSearchGraph(world.SearchGraphs, mask, radius);
    if (stored >= 0)
    {
        graph->CopyStored(*world.SearchGraphs[stored], radius, mask, obstacles, ground);
        // A stored graph predates the circles invalidated since, so their edges are added to the
        // copy. A fresh build reads the current obstacles instead.
        graph->AddFreedEdges(world.GetInvalidatedCircles(), obstacles);
    }
    else
        graph->Build(radius, mask, obstacles, navigationPoints, ground);
    return *graph;
}

void SearchPathA(GWorld& world, const GObstacleBlocks& obstacles, const GArray<GVector2>& navigationPoints,
                 float startX, float startZ, float goalX, float goalZ, float size, uint16 mask,
                 GArray<GPoint2>& path)
{
    // The radius serves both the end checks and the graph choice: size 3 gives 1.5.
    const float r = size * 0.5f;
    if (!IsCircleFree(world, obstacles, GCircle(GVector2(startX, startZ), r), mask))
    {
        path.Clear();
        GLogger::Warning("SearcPath with occupied start_point:(%f %f)", double(startX), double(startZ));
        return;
    }
    if (!IsCircleFree(world, obstacles, GCircle(GVector2(goalX, goalZ), r), mask))
    {
        path.Clear();
        GLogger::Warning("SearcPath with occupied end_point:(%f, %f)", double(goalX), double(goalZ));
        return;
    }
    GetLiveSearchGraph(world, obstacles, navigationPoints, r, mask)
        .FindPath(startX, startZ, goalX, goalZ, obstacles, path);
}

void GWorld::AddInvalidatedCircle(uint16 typeBits, float x, float z, float r)
{
    // Counted before the duplicate check, so a repeated circle still raises the revision.
    ++BlockingRevision;
    for (const GInvalidatedCircle& circle : InvalidatedCircles)
        if (circle.Type == typeBits && circle.X == x && circle.Z == z && circle.R == r)
            return;
    GInvalidatedCircle& circle = InvalidatedCircles[InvalidatedCircles.AddEmpty()];
    circle.Type = typeBits;
    circle.X = x;
    circle.Z = z;
    circle.R = r;
}

void InvalidateSearchGraphs(GWorld& world, const GObstacleBlocks& obstacles, uint16 mask)
{
    GArray<GGraph*>& live = world.SearchGraphs2;
    // The index advances only past graphs that stay. After a removal, slot i holds a graph not yet
    // visited.
    for (int32 i = 0; i < live.GetCount();)
    {
        GGraph* graph = live[i];
        if ((graph->Mask & mask) == 0)
        {
            ++i;
            continue;
        }
        // This tests the update mask, not the graph's own: update 65 discards a graph of mask 64
        // instead of patching it. References from GetLiveSearchGraph to a discarded graph dangle
        // afterwards.
        if (mask & kObstacleClosedTile)
        {
            DestroySearchGraph(graph);
            live.Remove(i);
            continue;
        }
        if (mask & 64)
            graph->AddFreedEdges(world.GetInvalidatedCircles(), obstacles);
        ++i;
    }
}

void UpdateSearchGraph(GWorld& world, const GObstacleBlocks& obstacles, bool hasGameLogic)
{
    const uint16 mask = world.GetUpdateFlags();
    if (mask == 0)
        return;
    if (hasGameLogic)
        InvalidateSearchGraphs(world, obstacles, mask);
    // Clears every flag even without game logic, so none carries over to the next update.
    world.ClearUpdateFlags(0xFFFF);
}

bool IsCircleFree(const GWorld& world, const GCircle& circle, uint16 mask)
{
    return IsCircleFree(world, world.GetObstacleBlocks(), circle, mask);
}

void SearchPathA(GWorld& world, const GArray<GVector2>& navigationPoints, float startX, float startZ, float goalX,
                 float goalZ, float size, uint16 mask, GArray<GPoint2>& path)
{
    SearchPathA(world, world.GetObstacleBlocks(), navigationPoints, startX, startZ, goalX, goalZ, size, mask, path);
}

void UpdateSearchGraph(GWorld& world, bool hasGameLogic)
{
    const uint16 mask = world.GetUpdateFlags();
    if (mask == 0)
        return;
    // Each flag is tested on its own, so mask 5 rebuilds the tile blocks and then the shore
    // blocks.
    if (mask & kObstacleClosedTile)
        world.RebuildTileBlocks();
    if (mask & kObstacleLayer)
        world.RebuildLayerBlocks();
    if (mask & kObstacleLayer16)
        world.RebuildLayerBlocks16();
    if (mask & kObstacleDryLand)
        world.RebuildShoreBlocks();
    if (mask & kObstacleWater)
        world.RebuildWaterBlocks();
    world.DrawVectorBlocks();
    // This overload reads the update flags again, so they must still be set here.
    UpdateSearchGraph(world, world.GetObstacleBlocks(), hasGameLogic);
}

GGraph* BuildSearchGraph(const GWorld& world, const GArray<GVector2>& navigationPoints, float radius, uint16 mask,
                         uint32 debugLineGroup)
{
    GGraph* graph = new GGraph();
    // Set before Build so that the drawing of the build goes to this group.
    graph->DebugLineGroup = debugLineGroup;
    try
    {
        graph->Build(radius, mask, world.GetObstacleBlocks(), navigationPoints, GWorldGround(world));
    }
    catch (...)
    {
        // The caller owns the graph only once it is returned, so a throwing build must free it
        // here.
        delete graph;
        throw;
    }
    return graph;
}
