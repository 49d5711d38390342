// The local route: the detailed way over the next stretch of the global
// route, round the units standing in it, searched in the frame that asks.

#include <cmath>
#include <memory>
#include <vector>

#include "core/base/Logger.h"
#include "core/geometry/OrientedRect.h"
#include "game/units/drivers/DriverRouteHelpers.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"

namespace
{
using DriverRoutes::Distance;
using DriverRoutes::FindPath;
using DriverRoutes::FindPathNode;
using DriverRoutes::IsRationedFrame;

bool IsZero(const GVector2& p)
{
    return p.x == 0.0f && p.y == 0.0f;
}

// The local route search's working lists, kept on the thread from mover to
// mover: hundreds of movers search in the frame an order reaches them, and
// each would otherwise allocate the same lists afresh. A search begun while
// another is under way (the free-space search for a route point may lead to
// one) takes the next set, so no search clears lists still in use.
struct GLocalRouteLists
{
    GArray<int32> Ignore;
    GArray<GPoint2> WayPoints;
    GArray<int32> Blockers;
    GArray<GPoint2> Points;
    GArray<bool> IsWayPoint;
};

// Boxed, so a set stays where it is while deeper searches add theirs.
thread_local std::vector<std::unique_ptr<GLocalRouteLists>> tLocalRouteLists;
thread_local size_t tLocalRouteListsInUse = 0;

// One search's lists, emptied, for as long as it lives.
class GLocalRouteListsLease
{
public:
    GLocalRouteListsLease() : Lists(Take()) {}
    ~GLocalRouteListsLease() { --tLocalRouteListsInUse; }
    GLocalRouteListsLease(const GLocalRouteListsLease&) = delete;
    GLocalRouteListsLease& operator=(const GLocalRouteListsLease&) = delete;

    GLocalRouteLists& Lists;

private:
    static GLocalRouteLists& Take()
    {
        if (tLocalRouteListsInUse == tLocalRouteLists.size())
            tLocalRouteLists.push_back(std::make_unique<GLocalRouteLists>());
        GLocalRouteLists& lists = *tLocalRouteLists[tLocalRouteListsInUse++];
        lists.Ignore.Clear();
        lists.WayPoints.Clear();
        lists.Blockers.Clear();
        lists.Points.Clear();
        lists.IsWayPoint.Clear();
        return lists;
    }
};
} // namespace

// --- Local route ------------------------------------------------------------

bool GDriver::FindLocalRoute(int32 type)
{
    if (NoLocalRouteCounter > 0 && !IsRationedFrame(Unit->WorldIdx, 20))
        return false;
    if (LocalRoutePoints.GetCount() == 0 && IsZero(PastLocalRoutePoint))
        PastLocalRoutePoint = UnitPoint();
    LocalRoutePoints.Clear();
    bool found = FindRegularLocalRoute(type);
    if (!found && MoveTarget != nullptr && MoveTarget->PathIdx < 0)
    {
        // Try once with the stretch reaching one point further.
        const int32 end = GetLocalRouteEndGlobalIndex();
        if (end >= 0 && end < GlobalRoutePoints.GetCount() - 1)
        {
            GlobalRoutePoints[end].LocalRouteEnd = false;
            found = FindRegularLocalRoute(5);
            if (!found)
                GlobalRoutePoints[end].LocalRouteEnd = true;
        }
    }
    if (!found)
    {
        ++NoLocalRouteCounter;
        if (NoLocalRouteCounter < 12)
        {
            GLogger::Message(4, " WorldIdx:%d No Local Route Found: %d. try", Unit->WorldIdx, NoLocalRouteCounter);
            return false;
        }
        ReleaseTarget(MoveTarget);
        ReleaseTarget(PendingTarget);
        ReleaseInterruptedMoveTarget();
        ReleaseTarget(RouteTarget);
        NoLocalRouteCounter = 0;
        if (Unit->PrimaryTarget != nullptr && Unit->PrimaryTarget == Unit->CurrentTarget)
            ReleaseTarget(Unit->PrimaryTarget);
        ReleaseTarget(Unit->CurrentTarget);
        ClearRoutes();
        GLogger::Message(4, " WorldIdx:%d No Local Route Found! Give Up!", Unit->WorldIdx);
        return false;
    }
    NoLocalRouteCounter = 0;
    if (GetKind() == GPDriver::KindWalker && LocalRoutePoints.GetCount() == 1 && GlobalRoutePoints.GetCount() == 1 &&
        MoveTarget != nullptr && !MoveTarget->NeedsUnitContact())
    {
        const GPoint2 point = LocalRoutePoints[0].Point;
        const float dx = point.x - Unit->Pos.x;
        const float dz = point.y - Unit->Pos.z;
        if (MoveTarget->Task == TARGET_TASK_MOVE_PRIORITY || dx * dx + dz * dz < 4.0f)
            StrafeToTarget = true;
    }
    return true;
}

bool GDriver::FindRegularLocalRoute(int32 type)
{
    if (GlobalRoutePoints.GetCount() == 0)
        GLogger::Panic("GlobalRoutePoints.GetSize()=0, FindRouteType:%d", type);
    const int32 end = GetLocalRouteEndGlobalIndex();
    if (end < 0)
        GLogger::Panic("local_end_global_idx");
    const GPUnit& prototype = *Unit->GetPrototype();
    const float size = prototype.UnitSize;

    const GLocalRouteListsLease lease;
    GArray<int32>& ignore = lease.Lists.Ignore;
    ignore.Add(Unit->WorldIdx);
    if (end == GlobalRoutePoints.GetCount() - 1 && IsUnitInteractionTarget())
        ignore.Add(MoveTarget->UnitIdx);
    int32 standingBlocker = -1;
    if (!IsPhasePositionFree(standingBlocker) && standingBlocker >= 0)
        ignore.Add(standingBlocker);

    GArray<GPoint2>& wayPoints = lease.Lists.WayPoints;
    wayPoints.Add(UnitPoint());
    const bool onPath = MoveTarget != nullptr && MoveTarget->PathIdx >= 0;
    float farthest = 0.0f;
    for (int32 i = 0; i <= end; ++i)
    {
        GPoint2 point = GlobalRoutePoints[i].Pos;
        if (onPath)
            point = GetLocalRoutePointOnPath(GlobalRoutePoints[i].PathNodeIndex, point);
        else
            GetRouteServices(World()).FindEmptySpace(GlobalRoutePoints[i].Pos, size, Unit->MovementMask, ignore, point);
        wayPoints.Add(point);
        const float distance = Distance(point, UnitPoint());
        if (distance > farthest)
            farthest = distance;
    }

    GArray<int32>& blockers = lease.Lists.Blockers;
    CollectBlockingUnits(farthest + 10.0f, blockers);
    int32 kept = 0;
    for (int32 i = 0; i < blockers.GetCount(); ++i)
    {
        const int32 index = blockers[i];
        bool ignored = false;
        for (int32 other : ignore)
            ignored = ignored || other == index;
        if (!ignored)
            blockers[kept++] = index;
    }
    blockers.Resize(kept);
    GArray<GPoint2>& points = lease.Lists.Points;
    GArray<bool>& isWayPoint = lease.Lists.IsWayPoint;
    GetRouteServices(World()).SearchUnitPath(wayPoints, size, Unit->MovementMask, blockers, prototype.IsInfantry(), points,
                                      isWayPoint);
    if (points.GetCount() == 0)
    {
        PastLocalRoutePoint = GPoint2(0.0f, 0.0f);
        LocalRoutePoints.Clear();
        return false;
    }
    if (points.GetCount() != isWayPoint.GetCount())
        GLogger::Panic("local_route_points.GetSize()!=local_route_points_is_global.GetSize()");
    LocalRoutePoints.Clear();
    // Room for exactly the points found: a first growth takes 16 slots, and
    // hundreds of movers' first routes in one frame each touch fresh heap
    // pages. Only the capacity differs; the points are the same.
    if (points.GetCount() > LocalRoutePoints.GetCapacity())
        LocalRoutePoints.Reserve(points.GetCount());
    for (int32 i = 0; i < points.GetCount(); ++i)
    {
        GLocalRoutePoint& point = LocalRoutePoints[LocalRoutePoints.AddEmpty()];
        point.Point = points[i];
        point.IsGlobal = isWayPoint[i];
    }

    // A vehicle that cannot turn on the spot skips a first point inside its
    // turning circle when the way to the second is free.
    if (TurnsInAngle() && LocalRoutePoints.GetCount() > 1)
    {
        const GPoint2 first = LocalRoutePoints[0].Point;
        const float r = GetTurnRadius();
        if ((first - UnitPoint()).LengthSquared() < r * r)
        {
            const GPoint2 second = LocalRoutePoints[1].Point;
            GOrientedRect rect;
            rect.SetFromSegment(Unit->Pos.x, Unit->Pos.z, second.x, second.y, prototype.UnitWidth);
            if (!IsRectOccupied(rect, blockers))
            {
                if (LocalRoutePoints[0].IsGlobal && GlobalRoutePoints.GetCount() > 0)
                    GlobalRoutePoints.Remove(0);
                LocalRoutePoints.Remove(0);
                PastLocalRoutePoint = first;
            }
        }
    }
    return true;
}

GPoint2 GDriver::GetLocalRoutePointOnPath(float nodeIndex, const GPoint2& point) const
{
    GPoint2 result = point;
    const int32 nearest = int32(std::floor(nodeIndex + 0.5f));
    if (std::fabs(nodeIndex - float(nearest)) <= 0.1f && MoveTarget != nullptr)
    {
        const GWPath* path = FindPath(World(), MoveTarget->PathIdx);
        if (path == nullptr || nearest < 0 || nearest >= path->Nodes.GetCount())
        {
            // The map reader refuses such maps; keep the route's point.
            GLogger::Warning("No such WPathNodeIndices:%f PathName:%s", nodeIndex,
                             path != nullptr ? path->Name.CStr() : "");
            return result;
        }
        if (const GWPathNode* node = FindPathNode(World(), path->Nodes[nearest]))
            result = GPoint2(node->X, node->Z);
    }
    FindEmptySpaceNear(result, result);
    return result;
}
