// The global route: the goal point of the order (a group member's place,
// the spot beside a target unit, a free spot), the way there or along a
// named path, cut into the stretches the local route covers one at a time.

#include "core/base/Logger.h"
#include "core/geometry/Circle.h"
#include "core/geometry/OrientedRect.h"
#include "game/units/drivers/DriverRouteHelpers.h"
#include "game/units/unit/BoatShore.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
using DriverRoutes::Distance;
using DriverRoutes::FindPath;
using DriverRoutes::FindPathNode;

// While a group member looks for the free spot at its goal, the other
// members already under way stand at their routes' ends (at height 0), so
// that two members never pick the same spot; the destructor puts them back.
class GMembersAtRouteEnds
{
public:
    // The parcel bookkeeping is told of each move along with the position left, so the free-spot
    // search sees the unit at its route's end. A mover with a negative MovementGroup would match
    // the ungrouped units, so this is built only after the caller has checked for a group.
    GMembersAtRouteEnds(GWorld& world, const GUnit& mover) : World(world)
    {
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        {
            GUnit* other = world.UnitHeap[i];
            if (other == &mover || other->MovementGroup != mover.MovementGroup)
                continue;
            const GDriver* driver = other->GetActiveDriver();
            // A member without a route has no end to stand at and keeps its present place.
            if (driver == nullptr || driver->GlobalRoutePoints.GetCount() == 0)
                continue;
            const GPoint2 end = driver->GlobalRoutePoints[driver->GlobalRoutePoints.GetCount() - 1].Pos;
            // The old position is stored before Pos is overwritten, because the parcel update
            // below and the destructor both need it.
            Moved.Add({i, other->Pos});
            other->Pos = GPoint3(end.x, 0.0f, end.y);
            world.UpdateUnitOnParcel(i, Moved[Moved.GetCount() - 1].Pos);
        }
    }
    ~GMembersAtRouteEnds()
    {
        for (const Entry& entry : Moved)
            if (GUnit* other = World.GetUnit(entry.Index))
            {
                // The route end is read before Pos is restored, since the parcel update wants the
                // position being left, as in the constructor.
                const GPoint3 end = other->Pos;
                other->Pos = entry.Pos;
                World.UpdateUnitOnParcel(entry.Index, end);
            }
    }
    // A copy would put the same units back a second time when it is destroyed.
    GMembersAtRouteEnds(const GMembersAtRouteEnds&) = delete;
    GMembersAtRouteEnds& operator=(const GMembersAtRouteEnds&) = delete;

private:
    struct Entry
    {
        int32 Index;
        GPoint3 Pos;
    };
    GWorld& World;
    GArray<Entry> Moved;
};
} // namespace

// --- Global route -----------------------------------------------------------

void GDriver::ClearRoutes()
{
    GlobalRoutePoints.Clear();
    LocalRoutePoints.Clear();
}

// The first flagged point closes the stretch now being driven; later flags belong to later
// stretches. An empty route gives -1, on which FindRegularLocalRoute panics.
int32 GDriver::GetLocalRouteEndGlobalIndex() const
{
    for (int32 i = 0; i < GlobalRoutePoints.GetCount(); ++i)
        if (GlobalRoutePoints[i].LocalRouteEnd)
            return i;
    return -1;
}

// Halves the line between a free near end and a far end until they are within 1.5 sizes. From x=0
// to x=10 with size 2 the ends start at -1 and 11. If 5 is blocked and 2 is free, they close to 2
// and 5, and stepping back half a size gives x=1.
GPoint2 GDriver::FarthestFreePoint(const GPoint2& from, const GPoint2& to) const
{
    // The lower bound keeps the loop's limit above zero, so that halving can reach it.
    const float size = Unit->GetPrototype()->UnitSize > 0.01f ? Unit->GetPrototype()->UnitSize : 0.01f;
    GVector2 direction = to - from;
    const float length = direction.Length();
    if (length == 0.0f)
        return from;
    direction *= 1.0f / length;
    const GVector2 extension = direction * (size * 0.5f);
    GVector2 nearEnd = from - extension;
    GVector2 farEnd = to + extension;
    while (Distance(nearEnd, farEnd) > 1.5f * size)
    {
        const GVector2 middle = (nearEnd + farEnd) * 0.5f;
        GOrientedRect rect;
        // Each probe starts at the near end only, since the line behind it has already been found
        // free.
        rect.SetFromSegment(nearEnd.x, nearEnd.y, middle.x, middle.y, size);
        if (GetRouteServices(World()).IsRectBlocked(rect, Unit->MovementMask))
            farEnd = middle;
        else
            nearEnd = middle;
    }
    const GVector2 result = nearEnd - extension;
    // If the near end hardly moved, stepping back lands behind the start, and the unit's starting
    // point is returned instead.
    return (result - from).Dot(direction) < 0.0f ? from : GPoint2(result);
}

void GDriver::ComputeGlobalRouteTargetPoint()
{
    if (MoveTarget == nullptr)
        return;
    // Orders that end exactly at their point, and those of a unit outside
    // a movement group, take the point itself; the goal beside a target
    // unit and formation slots are the game logic's and navigation's.
    const GTarget& target = *MoveTarget;
    GPoint2 point(target.Point.x, target.Point.z);
    point = World().ClampToMap(point);

    if (target.Type == TARGET_TYPE_UNIT && (target.Task == TARGET_TASK_MEDIC || target.Task == TARGET_TASK_ATTACK))
    {
        // The alternative point is taken as it stands, with no search for free space and no regard
        // to the group.
        if (target.UseAlternativePoint)
            GlobalRouteTargetPoint = GPoint2(target.AlternativePoint.x, target.AlternativePoint.z);
        else
            FindEmptySpaceNear(point, GlobalRouteTargetPoint);
        return;
    }
    if (target.Type == TARGET_TYPE_UNIT && target.Task == TARGET_TASK_GO_ABOARD)
    {
        // A boat is boarded from its shore spot; only without one does the
        // soldier head for the nearest free spot by it.
        const GUnit* boat = World().GetUnit(target.UnitIdx);
        // When the target is gone or is no boat, control falls through to the general handling
        // below.
        if (boat != nullptr && boat->GetPrototype()->UnitType == UNITTYPE_BOAT)
        {
            if (!FindBoatBoardingPoint(*boat, GlobalRouteTargetPoint, Unit->WorldIdx))
                FindEmptySpaceNear(point, GlobalRouteTargetPoint);
            return;
        }
    }
    // An attack on something other than a unit uses its alternative point in place of the
    // formation slot, but still goes through the free-space search at the end.
    if (target.Type != TARGET_TYPE_UNIT && target.Task == TARGET_TASK_ATTACK && target.UseAlternativePoint)
        point = GPoint2(target.AlternativePoint.x, target.AlternativePoint.z);
    else if (Unit->MovementGroup >= 0)
    {
        // A member of a movement group keeps its place: beside a target
        // unit as the group asks, else its offset from the order point.
        GIUnitLogic& logic = GetUnitLogic();
        GVector2 goal;
        // If the group logic gives no goal for a target unit, neither branch applies and the
        // clamped order point stays.
        if (target.Type == TARGET_TYPE_UNIT && logic.ComputeGroupMoveGoal(Unit->WorldIdx, target, goal))
            point = World().ClampToMap(GPoint2(goal.x, goal.y));
        else if (target.Type != TARGET_TYPE_UNIT)
        {
            const GVector2 offset = logic.GetMovementGroupUnitFormationVect(Unit->WorldIdx);
            point = World().ClampToMap(GPoint2(point.x + offset.x, point.y + offset.y));
        }
    }
    if (Unit->MovementGroup >= 0 && target.Task != TARGET_TASK_MOVE_PRIORITY)
    {
        // This must be a named object living until the return: its destructor puts the members
        // back, so the search has to run before the scope closes.
        const GMembersAtRouteEnds others(World(), *Unit);
        FindEmptySpaceNear(point, GlobalRouteTargetPoint);
        return;
    }
    FindEmptySpaceNear(point, GlobalRouteTargetPoint);
}

// The unit itself is ignored, or its own body could count as an obstacle. When nothing is free the
// asked point is the answer. Both arguments may be the same variable, as GetLocalRoutePointOnPath
// passes them.
void GDriver::FindEmptySpaceNear(const GPoint2& point, GPoint2& out) const
{
    GArray<int32> ignore;
    ignore.Add(Unit->WorldIdx);
    if (!GetRouteServices(World()).FindEmptySpace(point, Unit->GetPrototype()->UnitSize, Unit->MovementMask, ignore, out))
        out = point;
}

// Tries a named path, then the group leader's route, then a route of its own. True does not
// promise points: a follower waiting for its leader returns true with an empty route.
bool GDriver::PlanGlobalRoute()
{
    // Reset before the first exit, so a failed plan leaves no stale route or flags behind.
    ReachedTarget = false;
    IteratedGlobalTargetPointFound = false;
    ClearRoutes();
    if (MoveTarget == nullptr)
        return false;
    GArray<GPoint2> points;
    if (MoveTarget->PathIdx >= 0)
    {
        if (!FillGlobalRouteWithPath(points))
            return false;
    }
    else if (FollowGroupLeader())
    {
        // The leader's points are already cut into stretches, so this branch skips
        // BuildGlobalRoute.
        OriginalTargetPoint = GPoint2(MoveTarget->Point.x, MoveTarget->Point.z);
        ReleaseTarget(RouteTarget);
        RouteTarget = new GTarget(*MoveTarget);
        return true;
    }
    else
    {
        OriginalTargetPoint = GPoint2(MoveTarget->Point.x, MoveTarget->Point.z);
        // Must come before the rectangle below, which reads the goal this sets.
        ComputeGlobalRouteTargetPoint();
        const GPoint2 from = UnitPoint();
        const float size = Unit->GetPrototype()->UnitSize;
        GOrientedRect rect;
        rect.SetFromSegment(from.x, from.y, GlobalRouteTargetPoint.x, GlobalRouteTargetPoint.y, size);
        // A free straight strip as wide as the unit needs just one point and spares the path
        // search.
        if (!GetRouteServices(World()).IsRectBlocked(rect, Unit->MovementMask))
            points.Add(GlobalRouteTargetPoint);
        else
            GetRouteServices(World()).SearchPath(from, GlobalRouteTargetPoint, size, Unit->MovementMask, points);
        if (points.GetCount() == 0)
        {
            if (MoveTarget->MouseTarget)
                Unit->SayCantMove();
            // With no way found, the goal is pulled back to the farthest free point on the
            // straight line. OriginalTargetPoint still holds the ordered place.
            GlobalRouteTargetPoint = FarthestFreePoint(from, GlobalRouteTargetPoint);
            points.Add(GlobalRouteTargetPoint);
            IteratedGlobalTargetPointFound = true;
        }
    }
    BuildGlobalRoute(points);
    if (GlobalRoutePoints.GetCount() == 0)
        return false;
    ReleaseTarget(RouteTarget);
    RouteTarget = new GTarget(*MoveTarget);
    return true;
}

// True means the matter is settled, by copied points or by waiting; false sends the unit to plan
// for itself. Priority moves, ungrouped units and units whose current target is not their primary
// one plan alone.
bool GDriver::FollowGroupLeader()
{
    if (MoveTarget->Task == TARGET_TASK_MOVE_PRIORITY || Unit->MovementGroup < 0 ||
        Unit->PrimaryTarget != Unit->CurrentTarget)
        return false;
    GIUnitLogic& logic = GetUnitLogic();
    const GUnit* leader = World().GetUnit(logic.GetMovementGroupBiggestUnit(Unit->MovementGroup));
    // The leader gets a null here when it asks about itself, and so plans its own route.
    const GDriver* led = leader != nullptr && leader != Unit ? leader->GetActiveDriver() : nullptr;
    if (led == nullptr || led->MoveTarget == nullptr)
        return false;
    const bool replanning = led->TargetChanged || (led->NeedGlobalRoute && led->GlobalRoutePoints.GetCount() == 0);
    if (led->GlobalRoutePoints.GetCount() == 0)
        // The leader plans this frame: wait for its route (an empty route
        // is planned again next frame).
        return replanning;
    // The leader has points but its target has changed, so they are about to be replaced and are
    // not worth copying.
    if (replanning)
        return false;
    // With an own offset of (4,0) and the leader's (1,2) the shift is (3,-2), so the leader's
    // point (10,10) becomes (13,8).
    const GVector2 shift = logic.GetMovementGroupUnitFormationVect(Unit->WorldIdx) -
                           logic.GetMovementGroupUnitFormationVect(leader->WorldIdx);
    GIRouteServices& routes = GetRouteServices(World());
    const float size = Unit->GetPrototype()->UnitSize;
    // Room for exactly the leader's points (as for a local route's): only
    // the capacity differs from growing one by one.
    if (led->GlobalRoutePoints.GetCount() > GlobalRoutePoints.GetCapacity())
        GlobalRoutePoints.Reserve(led->GlobalRoutePoints.GetCount());
    for (const GGlobalRoutePoint& theirs : led->GlobalRoutePoints)
    {
        // Copying the whole point keeps LocalRouteEnd, so the follower's stretches end where the
        // leader's do.
        GGlobalRoutePoint mine = theirs;
        const GPoint2 slot(theirs.Pos.x + shift.x, theirs.Pos.y + shift.y);
        GOrientedRect way;
        // The thin strip from the leader's point catches a slot that is free in itself but lies
        // behind an obstacle.
        way.SetFromSegment(theirs.Pos.x, theirs.Pos.y, slot.x, slot.y, 0.1f);
        const bool free = !routes.IsCircleBlocked(GCircle(GVector2(slot.x, slot.y), size * 0.5f), Unit->MovementMask) &&
                          !routes.IsRectBlocked(way, Unit->MovementMask);
        mine.Pos = World().ClampToMap(free ? slot : FarthestFreePoint(theirs.Pos, slot));
        GlobalRoutePoints.Add(mine);
    }
    GlobalRouteTargetPoint = GlobalRoutePoints[GlobalRoutePoints.GetCount() - 1].Pos;
    return true;
}

// Fills points and PathNodeIndices in step, one index for each point; BuildGlobalRoute uses the
// indices only while the counts agree.
bool GDriver::FillGlobalRouteWithPath(GArray<GPoint2>& points)
{
    NumGlobalPointToPathStart = 0;
    PathNodeIndices.Clear();
    const GTarget& target = *MoveTarget;
    const GWorld& world = World();
    const GWPath* path = FindPath(world, target.PathIdx);
    if (path == nullptr)
    {
        GLogger::Warning("No such path:%d", target.PathIdx);
        return false;
    }
    for (int32 index = target.PathNodeIdx < 0 ? 0 : target.PathNodeIdx; index < path->Nodes.GetCount(); ++index)
    {
        const GWPathNode* node = FindPathNode(world, path->Nodes[index]);
        if (node == nullptr)
        {
            // The map reader refuses such maps; a route ends here.
            GLogger::Warning("No such WPathNodes:%f PathName:%s", float(index), path->Name.CStr());
            break;
        }
        const GPoint2 nodePoint(node->X, node->Z);
        // Only the way to the first node is searched for; later nodes are joined directly.
        if (points.GetCount() == 0)
        {
            GOrientedRect rect;
            rect.SetFromSegment(Unit->Pos.x, Unit->Pos.z, nodePoint.x, nodePoint.y, Unit->GetPrototype()->UnitSize);
            if (GetRouteServices(World()).IsRectBlocked(rect, Unit->MovementMask))
            {
                GetRouteServices(World()).SearchPath(UnitPoint(), nodePoint, Unit->GetPrototype()->UnitSize,
                                              Unit->MovementMask, points);
                if (points.GetCount() == 0)
                    return false;
                // The search's last point is dropped because the node itself is added below.
                points.Remove(points.GetCount() - 1);
                NumGlobalPointToPathStart = points.GetCount();
                // Approach points to node 3 get 2.5. GetLocalRoutePointOnPath takes a node only
                // within 0.1 of a whole index, so these keep their own positions.
                for (int32 i = 0; i < points.GetCount(); ++i)
                    PathNodeIndices.Add(float(index) - 0.5f);
            }
        }
        points.Add(nodePoint);
        PathNodeIndices.Add(float(index));
        if (points.GetCount() >= 2)
        {
            GOrientedRect rect;
            const GPoint2& a = points[points.GetCount() - 2];
            rect.SetFromSegment(a.x, a.y, nodePoint.x, nodePoint.y, Unit->GetPrototype()->UnitSize);
            // A blocked leg is only logged; the route still follows the named path.
            if (GetRouteServices(World()).IsRectBlocked(rect, Unit->MovementMask))
                GLogger::Warning("block on The Path: Node:%d-%d Name:%s", index - 1, index, path->Name.CStr());
        }
    }
    OriginalTargetPoint = GPoint2(target.Point.x, target.Point.z);
    return points.GetCount() > 0;
}

void GDriver::BuildGlobalRoute(const GArray<GPoint2>& points)
{
    const float radius = Prototype->LocalRouteRadius;
    const float close = Prototype->TurnRadius * 2.0f;
    const bool onPath = MoveTarget != nullptr && MoveTarget->PathIdx >= 0 &&
                        PathNodeIndices.GetCount() == points.GetCount();
    GlobalRoutePoints.Clear();
    GVector2 previous = UnitPoint();
    // Starting half an index back keeps cuts before the first point off whole numbers: for node 0
    // they get -0.25.
    float previousIndex = onPath && PathNodeIndices.GetCount() > 0 ? PathNodeIndices[0] - 0.5f : -1.0f;
    auto append = [&](const GVector2& pos, bool end, float nodeIndex) {
        GGlobalRoutePoint& point = GlobalRoutePoints[GlobalRoutePoints.AddEmpty()];
        point.Pos = pos;
        point.LocalRouteEnd = end;
        point.PathNodeIndex = nodeIndex;
    };
    for (int32 i = 0; i < points.GetCount(); ++i)
    {
        const GVector2 goal = points[i];
        const float nodeIndex = onPath ? PathNodeIndices[i] : -1.0f;
        // Cuts between nodes 2 and 3 get 2.5, so they are not mistaken for either node.
        const float cutIndex = onPath ? (previousIndex + nodeIndex) * 0.5f : -1.0f;
        // Cut the leg into stretches of at most the radius.
        while (radius > 0.0f && Distance(previous, goal) > radius)
        {
            GVector2 direction = goal - previous;
            direction *= 1.0f / direction.Length();
            const GVector2 cut = previous + direction * radius;
            // With radius 30 and close 8, a leg of 65 is cut at 30; a cut at 60 would leave 5, so
            // the goal ends a stretch of 35 instead.
            if (Distance(cut, goal) < close)
                break; // the leg's own end closes the stretch
            // The cut lies one radius on, so this applies only when the radius is below close. The
            // previous point then ends its stretch and the rest of the leg stays whole.
            if (Distance(cut, previous) < close && GlobalRoutePoints.GetCount() > 0)
            {
                GlobalRoutePoints[GlobalRoutePoints.GetCount() - 1].LocalRouteEnd = true;
                break;
            }
            append(cut, true, cutIndex);
            previous = cut;
        }
        const bool end = radius > 0.0f && GlobalRoutePoints.GetCount() > 0 &&
                         GlobalRoutePoints[GlobalRoutePoints.GetCount() - 1].LocalRouteEnd &&
                         Distance(previous, goal) > radius;
        // Length is measured leg by leg, not summed, so a run of short legs shares one stretch.
        // With a radius of zero every point ends its own.
        append(goal, end || Distance(previous, goal) >= radius, nodeIndex);
        previous = goal;
        previousIndex = nodeIndex;
    }
    // The closing flag guarantees that GetLocalRouteEndGlobalIndex finds an end in any non-empty
    // route built here.
    if (GlobalRoutePoints.GetCount() > 0)
        GlobalRoutePoints[GlobalRoutePoints.GetCount() - 1].LocalRouteEnd = true;
}
