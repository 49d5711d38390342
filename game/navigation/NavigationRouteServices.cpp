/*
 * Answers one world's route questions by passing them to its obstacle blocks, the path search, the
 * repair around units and the free-space search. The services object holds the world by reference
 * and the world owns it, so it must not be used once the world is gone. StartNavigation has to run
 * before a world has route services, and StopNavigation takes down the services and the graphs
 * together. Between calls the object keeps only its navigation points and a scratch list of units.
 */
#include "game/navigation/NavigationRouteServices.h"

#include <algorithm>
#include <cmath>

#include "game/navigation/FreeSpace.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/Obstacles.h"
#include "game/navigation/PathRepair.h"
#include "game/navigation/UnitOccupancy.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

namespace
{
// A spot for a mover of a size and mask: inside the map on open tiles, off
// the obstacles and, when the mover is known, clear of the units in the
// way by its rules.
class GMoverSpotTest final : public GISpotTest
{
public:
    GMoverSpotTest(const GWorld& world, float size, uint16 mask, const GUnit* mover, const GArray<int32>& blockers)
        : World(world), Radius(size * 0.5f), Mask(mask), Mover(mover), Blockers(blockers)
    {
    }
    bool IsFree(const GVector2& spot) const override
    {
        // The map and its obstacles are asked first, so units are only looked at for spots that
        // pass.
        if (!IsCircleFree(World, GCircle(spot, Radius), Mask))
            return false;
        return Mover == nullptr || !OverlapsUnits(World, spot, *Mover, Blockers);
    }

private:
    const GWorld& World;
    float Radius;
    uint16 Mask;
    const GUnit* Mover;
    // Held by reference, so the caller's list has to outlive the test.
    const GArray<int32>& Blockers;
};
} // namespace

GNavigationRouteServices::GNavigationRouteServices(GWorld& world, const GArray<GVector2>& navigationPoints)
    : World(world), NavigationPoints(navigationPoints)
{
}

bool GNavigationRouteServices::IsCircleBlocked(const GCircle& circle, uint16 mask)
{
    return World.GetObstacleBlocks().IsCircleBlocked(circle, mask);
}

bool GNavigationRouteServices::IsRectBlocked(const GOrientedRect& rect, uint16 mask)
{
    return World.GetObstacleBlocks().IsRectBlocked(rect, mask);
}

// Matches are appended to out, which is not cleared first. The pointers lead into the block
// storage, so they must not be kept past a change to the blocks.
void GNavigationRouteServices::CollectObstacles(const GCircle& circle, uint16 mask, GArray<const GPolygon*>& out)
{
    const GObstacleBlocks& obstacles = World.GetObstacleBlocks();
    int32 c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (!GObstacleBlocks::CellRange(circle.x - circle.radius, circle.x + circle.radius, World.GetWidth(),
                                    obstacles.GetColumns(), c0, c1) ||
        !GObstacleBlocks::CellRange(circle.y - circle.radius, circle.y + circle.radius, World.GetHeight(),
                                    obstacles.GetRows(), r0, r1))
        return;
    // A block is filed in every cell it touches: once each, by index.
    GArray<int32> found;
    for (int32 row = r0; row <= r1; ++row)
        for (int32 column = c0; column <= c1; ++column)
            for (int32 index : obstacles.GetCell(column, row))
                found.Add(index);
    // Sorting puts repeats of an index side by side, so comparing with the previous entry is
    // enough to drop them. It also makes the output follow ascending block index.
    std::sort(found.begin(), found.end());
    const GHeap<GVectorBlock>& blocks = obstacles.GetBlocks();
    for (int32 i = 0; i < found.GetCount(); ++i)
    {
        if (i > 0 && found[i] == found[i - 1])
            continue;
        const GVectorBlock& block = blocks[found[i]];
        // Sharing a cell only makes a block a candidate; the polygon itself must meet the circle.
        if ((block.Type & mask) != 0 && block.Polygon.IntersectsCircle(circle))
            out.Add(&block.Polygon);
    }
}

void GNavigationRouteServices::SearchPath(const GPoint2& from, const GPoint2& to, float size, uint16 mask,
                                          GArray<GPoint2>& path)
{
    SearchPathA(World, NavigationPoints, from.x, from.y, to.x, to.y, size, mask, path);
}

// On success the two lists run in parallel: true marks a point that ends a leg at a way point,
// false a detour corner on the way there. The start is not among the points. Both lists come back
// empty when there are fewer than two way points or no way through.
void GNavigationRouteServices::SearchUnitPath(const GArray<GPoint2>& wayPoints, float size, uint16 mask,
                                              const GArray<int32>& blockers, bool infantry, GArray<GPoint2>& points,
                                              GArray<bool>& isWayPoint)
{
    points.Clear();
    isWayPoint.Clear();
    if (wayPoints.GetCount() < 2)
        return;
    // The area round the mover that holds its whole route, and a margin.
    const GPoint2 start = wayPoints[0];
    // Distances are compared squared and rooted once. Way points (0,0), (30,40) and (10,0) give
    // 2500, so a radius of 50 + 10 = 60.
    float farthestSq = 0.0f;
    for (const GPoint2& point : wayPoints)
        farthestSq = std::max(farthestSq, (point - start).LengthSquared());
    const GCircle area(GVector2(start.x, start.y), std::sqrt(farthestSq) + 10.0f);
    // The repair trims its list: a copy, in storage kept for the next mover.
    Units = blockers;
    ::SearchUnitPath(World, NavigationPoints, wayPoints, size, mask, area, Units, infantry, points, isWayPoint);
    // A repair that fails after some legs empties the points but leaves their flags, so the flags
    // are dropped here to keep the lists equal in length.
    if (points.GetCount() == 0)
        isWayPoint.Clear();
}

bool GNavigationRouteServices::FindEmptySpace(const GPoint2& point, float size, uint16 mask,
                                              const GArray<int32>& ignore, GPoint2& out)
{
    // The first ignored unit is taken to be the mover. Without one, blockers stays empty and spots
    // are tested against the map and obstacles alone.
    const GUnit* mover = ignore.GetCount() > 0 ? World.GetUnit(ignore[0]) : nullptr;
    GArray<int32> blockers;
    if (mover != nullptr)
        World.GetUnitsInArea(point.x, point.y, size * 5.5f, mover->InTheAir, &ignore, blockers, true);
    const GMoverSpotTest test(World, size, mask, mover, blockers);
    GVector2 spot;
    const bool found = ::FindEmptySpace(GVector2(point.x, point.y), size, test, spot);
    // Written on failure too, so callers must go by the return value and not by whether out
    // changed.
    out = GPoint2(spot.x, spot.y);
    return found;
}

void StartNavigation(GWorld& world, const GArray<GVector2>& navigationPoints)
{
    InstallNavigationMapReaders();
    world.SetUpdateFlags(0xFFF);
    UpdateSearchGraph(world, false);
    // Installed last, once the graph update is done, and replacing services the world already had.
    // The points are copied into the object, so the caller's list may go away.
    world.RouteServices = std::make_unique<GNavigationRouteServices>(world, navigationPoints);
}

void StopNavigation(GWorld& world)
{
    // The services go first, so no route question can come through them while the graphs are being
    // destroyed.
    world.RouteServices.reset();
    for (GArray<GGraph*>* list : {&world.SearchGraphs, &world.SearchGraphs2})
    {
        for (GGraph* graph : *list)
            DestroySearchGraph(graph);
        // Leaves no pointers to destroyed graphs behind; a second stop finds empty lists.
        list->Clear();
    }
}
