// Route planning and following. The global route is a coarse list of
// points cut into stretches of at most LocalRouteRadius; the local route is
// a detailed route over the next stretch only, searched again as the unit
// advances. Searches go through the route services; failed ones are
// retried once a second, staggered by world index.

#include <cmath>
#include <memory>
#include <vector>

#include "core/base/Logger.h"
#include "core/geometry/Circle.h"
#include "core/geometry/OrientedRect.h"
#include "core/math/Elementary.h"
#include "game/units/unit/BoatShore.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitShapes.h"
#include "game/world/map/Angle.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
// Angles are in radians throughout, so 10 * kDegree is about 0.175.
constexpr float kDegree = kPi / 180.0f;

float Distance(const GVector2& a, const GVector2& b)
{
    return (a - b).Length();
}

// Taking the x difference first makes 0 the direction of the second map axis, the same convention
// as GVector2(Sin(h), Cos(h)). Swapping the arguments would mirror the headings against those
// vectors.
float HeadingTo(const GVector2& from, const GVector2& to)
{
    return GMath::Atan2(to.x - from.x, to.y - from.y);
}

const GWPath* FindPath(const GWorld& world, int32 index)
{
    return world.Paths.IsValidIndex(index) ? &world.Paths[index] : nullptr;
}

// Returns null for an index outside the list; callers must test for it, as a path can name a node
// that does not exist.
const GWPathNode* FindPathNode(const GWorld& world, int32 index)
{
    return world.PathNodes.IsValidIndex(index) ? &world.PathNodes[index] : nullptr;
}

// The exact point (0, 0) serves as the mark for "no local point passed yet", so an exact
// comparison is right here.
bool IsZero(const GVector2& p)
{
    return p.x == 0.0f && p.y == 0.0f;
}

// While a group member looks for the free spot at its goal, the other
// members already under way stand at their routes' ends (at height 0), so
// that two members never pick the same spot; the destructor puts them back.
class GMembersAtRouteEnds
{
public:
    // The mover must belong to a group: members are matched by an equal MovementGroup alone, so a
    // shared "no group" value would match unrelated units. ComputeGlobalRouteTargetPoint checks
    // this before creating the object.
    GMembersAtRouteEnds(GWorld& world, const GUnit& mover) : World(world)
    {
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        {
            GUnit* other = world.UnitHeap[i];
            if (other == &mover || other->MovementGroup != mover.MovementGroup)
                continue;
            const GDriver* driver = other->GetActiveDriver();
            // Members without a route have no end to stand at and stay where they are.
            if (driver == nullptr || driver->GlobalRoutePoints.GetCount() == 0)
                continue;
            const GPoint2 end = driver->GlobalRoutePoints[driver->GlobalRoutePoints.GetCount() - 1].Pos;
            // The true position is saved before it is overwritten. It is needed twice: by the
            // parcel update just below, which is given the position the unit left, and by the
            // destructor.
            Moved.Add({i, other->Pos});
            other->Pos = GPoint3(end.x, 0.0f, end.y);
            world.UpdateUnitOnParcel(i, Moved[Moved.GetCount() - 1].Pos);
        }
    }
    ~GMembersAtRouteEnds()
    {
        // Undoes the moves, with the route end now as the position left. Units are looked up by
        // index again, so one that has gone in the meantime is skipped.
        for (const Entry& entry : Moved)
            if (GUnit* other = World.GetUnit(entry.Index))
            {
                const GPoint3 end = other->Pos;
                other->Pos = entry.Pos;
                World.UpdateUnitOnParcel(entry.Index, end);
            }
    }
    // A copy would put the units back a second time, passing parcel positions they no longer hold.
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

// The local route search's working lists, kept on the thread from mover to
// mover: hundreds of movers search in the frame an order reaches them, and
// each would otherwise allocate the same lists afresh. A search begun while
// another is under way (the free-space search for a route point may lead to
// one) takes the next set, so no search clears lists still in use.
struct GLocalRouteLists
{
    // The units a search must not treat as blockers: the mover itself, the target unit on the last
    // stretch, and a unit already overlapping the mover.
    GArray<int32> Ignore;
    GArray<GPoint2> WayPoints;
    GArray<int32> Blockers;
    GArray<GPoint2> Points;
    // Runs parallel to Points: entry i tells whether Points[i] is one of the given way points.
    GArray<bool> IsWayPoint;
};

// Boxed, so a set stays where it is while deeper searches add theirs.
thread_local std::vector<std::unique_ptr<GLocalRouteLists>> tLocalRouteLists;
// Also the index of the next free set. An outer search holds set 0 with the count at 1; a nested
// one takes set 1 and brings the count to 2, then back to 1 when it ends.
thread_local size_t tLocalRouteListsInUse = 0;

// One search's lists, emptied, for as long as it lives.
class GLocalRouteListsLease
{
public:
    GLocalRouteListsLease() : Lists(Take()) {}
    // Giving a set back just lowers the count, so leases must end in reverse order of their
    // creation. As local variables they do. The lists keep their contents until the next Take
    // clears them.
    ~GLocalRouteListsLease() { --tLocalRouteListsInUse; }
    GLocalRouteListsLease(const GLocalRouteListsLease&) = delete;
    GLocalRouteListsLease& operator=(const GLocalRouteListsLease&) = delete;

    GLocalRouteLists& Lists;

private:
    static GLocalRouteLists& Take()
    {
        // A new set is made just when the existing ones are in use, so the vector grows to the
        // deepest nesting reached on this thread and no further.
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

// Retries are spread over the frames by world index.
bool IsRationedFrame(int32 worldIdx, uint32 every)
{
    // With every = 20, the unit with index 7 gets its turn on frames 13, 33 and 53, and the one
    // with index 8 on frames 12, 32 and 52.
    return (GetUnitLogic().GetFrame() + uint32(worldIdx)) % every == 0;
}
} // namespace

// --- Occupancy --------------------------------------------------------------

void GDriver::CollectBlockingUnits(float radius, GArray<int32>& out) const
{
    CollectBlockingUnitsAt(UnitPoint(), radius, out);
}

// Replaces the contents of out with the indices of units near centre that can block this one. Its
// own index is left out, as are hidden, dying and projectile units.
void GDriver::CollectBlockingUnitsAt(const GPoint2& centre, float radius, GArray<int32>& out) const
{
    out.Clear();
    World().GetUnitsInArea(centre.x, centre.y, radius, Unit->InTheAir, nullptr, out, true);
    // Filtered in place, in the order found.
    int32 kept = 0;
    for (int32 i = 0; i < out.GetCount(); ++i)
    {
        const int32 index = out[i];
        if (index == Unit->WorldIdx)
            continue;
        const GUnit* other = World().GetUnit(index);
        if (other == nullptr || other->Hidden || other->Dying || other->GetPrototype()->IsProjectile())
            continue;
        const GPUnit& kind = *other->GetPrototype();
        // Mines and bombs are walked over; they block nobody's route.
        if (kind.IsTankMine() || kind.IsBomb())
            continue;
        // The write position cannot overtake the read position, so no unread entry is lost. If 4,
        // 7 and 9 were found and 7 is the mover, the list becomes 4, 9 and is cut to two entries.
        out[kept++] = index;
    }
    out.Resize(kept);
}

// Obstacles are asked first, then the given units. The list must have been collected widely enough
// to cover the rectangle, since units missing from it are not noticed.
bool GDriver::IsRectOccupied(const GOrientedRect& rect, const GArray<int32>& units) const
{
    return GetRouteServices(World()).IsRectBlocked(rect, Unit->MovementMask) ||
           FindUnitInRectFor(*Unit, rect, units) >= 0;
}

bool GDriver::IsCircleOccupied(const GCircle& circle, const GArray<int32>& units) const
{
    return GetRouteServices(World()).IsCircleBlocked(circle, Unit->MovementMask) ||
           FindUnitInCircleFor(*Unit, circle, units) >= 0;
}

// --- Global route -----------------------------------------------------------

void GDriver::ClearRoutes()
{
    // Both lists go together: local points marked IsGlobal stand for entries at the front of the
    // global list, and would remove the wrong ones if a new global route were built under them.
    GlobalRoutePoints.Clear();
    LocalRoutePoints.Clear();
}

// Finds the end of the current stretch, which is the first flagged point, or returns -1 if there
// is none. BuildGlobalRoute flags its last point, so a route it built has an end.
int32 GDriver::GetLocalRouteEndGlobalIndex() const
{
    for (int32 i = 0; i < GlobalRoutePoints.GetCount(); ++i)
        if (GlobalRoutePoints[i].LocalRouteEnd)
            return i;
    return -1;
}

GPoint2 GDriver::FarthestFreePoint(const GPoint2& from, const GPoint2& to) const
{
    // The lower limit keeps the loop below finite: with a size of 0, the ends would have to meet
    // exactly for it to stop.
    const float size = Unit->GetPrototype()->UnitSize > 0.01f ? Unit->GetPrototype()->UnitSize : 0.01f;
    GVector2 direction = to - from;
    const float length = direction.Length();
    if (length == 0.0f)
        return from;
    direction *= 1.0f / length;
    const GVector2 extension = direction * (size * 0.5f);
    GVector2 nearEnd = from - extension;
    GVector2 farEnd = to + extension;
    // With size 2 from 0 to 10, the ends start at -1 and 11. The piece up to 5 is free, so the
    // near end moves to 5; the piece from 5 to 8 is blocked, so the far end moves to 8. The gap of
    // 3 ends the loop, and the result is 5 - 1 = 4.
    while (Distance(nearEnd, farEnd) > 1.5f * size)
    {
        const GVector2 middle = (nearEnd + farEnd) * 0.5f;
        GOrientedRect rect;
        rect.SetFromSegment(nearEnd.x, nearEnd.y, middle.x, middle.y, size);
        if (GetRouteServices(World()).IsRectBlocked(rect, Unit->MovementMask))
            farEnd = middle;
        else
            nearEnd = middle;
    }
    const GVector2 result = nearEnd - extension;
    // If the very first pieces were blocked, the result would lie behind the start, which the
    // negative dot product reveals.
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
    // Clamped at the start so that the searches below begin inside the map.
    point = World().ClampToMap(point);

    if (target.Type == TARGET_TYPE_UNIT && (target.Task == TARGET_TASK_MEDIC || target.Task == TARGET_TASK_ATTACK))
    {
        // The alternative point is taken exactly as it stands, without looking for free space
        // around it.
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
        if (boat != nullptr && boat->GetPrototype()->UnitType == UNITTYPE_BOAT)
        {
            if (!FindBoatBoardingPoint(*boat, GlobalRouteTargetPoint, Unit->WorldIdx))
                FindEmptySpaceNear(point, GlobalRouteTargetPoint);
            return;
        }
    }
    // An alternative point takes the place of the group offset, because the two are branches of
    // one choice. The search for free space below still applies to it.
    if (target.Type != TARGET_TYPE_UNIT && target.Task == TARGET_TASK_ATTACK && target.UseAlternativePoint)
        point = GPoint2(target.AlternativePoint.x, target.AlternativePoint.z);
    else if (Unit->MovementGroup >= 0)
    {
        // A member of a movement group keeps its place: beside a target
        // unit as the group asks, else its offset from the order point.
        GIUnitLogic& logic = GetUnitLogic();
        GVector2 goal;
        // If the group gives no goal for a target unit, the clamped order point stays as it is.
        if (target.Type == TARGET_TYPE_UNIT && logic.ComputeGroupMoveGoal(Unit->WorldIdx, target, goal))
            point = World().ClampToMap(GPoint2(goal.x, goal.y));
        else if (target.Type != TARGET_TYPE_UNIT)
        {
            const GVector2 offset = logic.GetMovementGroupUnitFormationVect(Unit->WorldIdx);
            // With the order at (50, 40) and an offset of (-3, 2), this member heads for (47, 42),
            // clamped again as the offset may lead off the map.
            point = World().ClampToMap(GPoint2(point.x + offset.x, point.y + offset.y));
        }
    }
    if (Unit->MovementGroup >= 0 && target.Task != TARGET_TASK_MOVE_PRIORITY)
    {
        // Must be a named local: it has to live through the search on the next line, and puts the
        // other members back when this block returns.
        const GMembersAtRouteEnds others(World(), *Unit);
        FindEmptySpaceNear(point, GlobalRouteTargetPoint);
        return;
    }
    FindEmptySpaceNear(point, GlobalRouteTargetPoint);
}

// Falls back to the given point if no free spot is found, so out receives a value either way. The
// same variable may be passed for both, as GetLocalRoutePointOnPath does.
void GDriver::FindEmptySpaceNear(const GPoint2& point, GPoint2& out) const
{
    GArray<int32> ignore;
    ignore.Add(Unit->WorldIdx);
    if (!GetRouteServices(World()).FindEmptySpace(point, Unit->GetPrototype()->UnitSize, Unit->MovementMask, ignore, out))
        out = point;
}

// Fills the global route from one of three sources: a map path, the group leader's route, or a
// search of its own. False means the order cannot be planned, and FollowRoute then drops it. True
// with an empty route means waiting for the leader.
bool GDriver::PlanGlobalRoute()
{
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
        // The leader's points are already cut into stretches, so this branch returns without
        // BuildGlobalRoute and has to do the remaining bookkeeping itself. TargetUnitMoved
        // measures from OriginalTargetPoint, and FollowRoute compares later orders with
        // RouteTarget.
        OriginalTargetPoint = GPoint2(MoveTarget->Point.x, MoveTarget->Point.z);
        ReleaseTarget(RouteTarget);
        RouteTarget = new GTarget(*MoveTarget);
        return true;
    }
    else
    {
        OriginalTargetPoint = GPoint2(MoveTarget->Point.x, MoveTarget->Point.z);
        ComputeGlobalRouteTargetPoint();
        const GPoint2 from = UnitPoint();
        const float size = Unit->GetPrototype()->UnitSize;
        GOrientedRect rect;
        // A free straight strip as wide as the unit's size makes a single point enough and saves
        // the path search.
        rect.SetFromSegment(from.x, from.y, GlobalRouteTargetPoint.x, GlobalRouteTargetPoint.y, size);
        if (!GetRouteServices(World()).IsRectBlocked(rect, Unit->MovementMask))
            points.Add(GlobalRouteTargetPoint);
        else
            GetRouteServices(World()).SearchPath(from, GlobalRouteTargetPoint, size, Unit->MovementMask, points);
        if (points.GetCount() == 0)
        {
            // No path was found, so the unit goes as far along the straight line as obstacles
            // allow. It voices this for orders marked MouseTarget alone.
            if (MoveTarget->MouseTarget)
                Unit->SayCantMove();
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

bool GDriver::FollowGroupLeader()
{
    // Following applies to a grouped unit whose current order is also its primary one. Other cases
    // return false, and PlanGlobalRoute then searches on its own.
    if (MoveTarget->Task == TARGET_TASK_MOVE_PRIORITY || Unit->MovementGroup < 0 ||
        Unit->PrimaryTarget != Unit->CurrentTarget)
        return false;
    GIUnitLogic& logic = GetUnitLogic();
    const GUnit* leader = World().GetUnit(logic.GetMovementGroupBiggestUnit(Unit->MovementGroup));
    // The leader itself gets null here, so it plans its own route and does not wait for itself.
    const GDriver* led = leader != nullptr && leader != Unit ? leader->GetActiveDriver() : nullptr;
    if (led == nullptr || led->MoveTarget == nullptr)
        return false;
    const bool replanning = led->TargetChanged || (led->NeedGlobalRoute && led->GlobalRoutePoints.GetCount() == 0);
    if (led->GlobalRoutePoints.GetCount() == 0)
        // The leader plans this frame: wait for its route (an empty route
        // is planned again next frame).
        return replanning;
    // The leader still has a route but is about to replace it, so copying it would be useless.
    // This unit plans for itself.
    if (replanning)
        return false;
    // The difference between the two formation places. With this unit at (3, 0) and the leader at
    // (-1, 2), the shift is (4, -2), so the leader's point (20, 30) becomes (24, 28).
    const GVector2 shift = logic.GetMovementGroupUnitFormationVect(Unit->WorldIdx) -
                           logic.GetMovementGroupUnitFormationVect(leader->WorldIdx);
    GIRouteServices& routes = GetRouteServices(World());
    const float size = Unit->GetPrototype()->UnitSize;
    for (const GGlobalRoutePoint& theirs : led->GlobalRoutePoints)
    {
        GGlobalRoutePoint mine = theirs;
        const GPoint2 slot(theirs.Pos.x + shift.x, theirs.Pos.y + shift.y);
        GOrientedRect way;
        // A thin strip from the leader's point to the shifted one finds obstacles between them.
        // Without it, a spot free in itself but on the far side of a wall would be accepted.
        way.SetFromSegment(theirs.Pos.x, theirs.Pos.y, slot.x, slot.y, 0.1f);
        const bool free = !routes.IsCircleBlocked(GCircle(GVector2(slot.x, slot.y), size * 0.5f), Unit->MovementMask) &&
                          !routes.IsRectBlocked(way, Unit->MovementMask);
        // Copying the leader's point first carries over its LocalRouteEnd flag, so both units
        // share the same stretches. A blocked slot is pulled back towards the leader's way.
        mine.Pos = World().ClampToMap(free ? slot : FarthestFreePoint(theirs.Pos, slot));
        GlobalRoutePoints.Add(mine);
    }
    GlobalRouteTargetPoint = GlobalRoutePoints[GlobalRoutePoints.GetCount() - 1].Pos;
    return true;
}

// Fills points and PathNodeIndices in step, one index for one point; BuildGlobalRoute uses the
// indices just if the counts match. Planning starts at PathNodeIdx, with negative values taken as
// 0.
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
        if (points.GetCount() == 0)
        {
            GOrientedRect rect;
            rect.SetFromSegment(Unit->Pos.x, Unit->Pos.z, nodePoint.x, nodePoint.y, Unit->GetPrototype()->UnitSize);
            if (GetRouteServices(World()).IsRectBlocked(rect, Unit->MovementMask))
            {
                // Before the first node, the way there may need a detour. If none exists the plan
                // fails, and the order with it.
                GetRouteServices(World()).SearchPath(UnitPoint(), nodePoint, Unit->GetPrototype()->UnitSize,
                                              Unit->MovementMask, points);
                if (points.GetCount() == 0)
                    return false;
                // The last searched point is dropped because the node itself is added below;
                // otherwise it would appear twice.
                points.Remove(points.GetCount() - 1);
                NumGlobalPointToPathStart = points.GetCount();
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
            // A blocked leg between two nodes is merely logged. The route keeps it, and the local
            // search has to find the way round.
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
    // PathNodeIndices can still hold the values of an earlier path, so the order must be on a path
    // and the counts must agree. Points off a path carry index -1.
    const bool onPath = MoveTarget != nullptr && MoveTarget->PathIdx >= 0 &&
                        PathNodeIndices.GetCount() == points.GetCount();
    GlobalRoutePoints.Clear();
    GVector2 previous = UnitPoint();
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
        // Cuts on one leg share the index halfway between its ends: between nodes 2 and 3 it is
        // 2.5.
        const float cutIndex = onPath ? (previousIndex + nodeIndex) * 0.5f : -1.0f;
        // Cut the leg into stretches of at most the radius.
        while (radius > 0.0f && Distance(previous, goal) > radius)
        {
            GVector2 direction = goal - previous;
            direction *= 1.0f / direction.Length();
            const GVector2 cut = previous + direction * radius;
            if (Distance(cut, goal) < close)
                break; // the leg's own end closes the stretch
            // A cut lies one radius from the previous point, so this applies when the radius is
            // below twice the turn radius. The point before then closes the stretch.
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
        // With a radius of 0 no leg is cut, and the second test holds for any distance, so each
        // point ends its own stretch.
        append(goal, end || Distance(previous, goal) >= radius, nodeIndex);
        previous = goal;
        previousIndex = nodeIndex;
    }
    // The last point must close a stretch, because FindRegularLocalRoute panics when it finds no
    // end.
    if (GlobalRoutePoints.GetCount() > 0)
        GlobalRoutePoints[GlobalRoutePoints.GetCount() - 1].LocalRouteEnd = true;
}

// --- Local route ------------------------------------------------------------

bool GDriver::FindLocalRoute(int32 type)
{
    // After a failure, a new search is allowed on one frame in 20. In between, this returns false
    // and leaves the routes untouched, so callers have to cope with an old list as well as an
    // empty one.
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
            // With its flag off, the stretch runs on to the next flagged point, which may lie
            // beyond whatever blocks this one. The flag stays off on success and is restored on
            // failure. Path orders are excluded, so their stretches are not joined.
            GlobalRoutePoints[end].LocalRouteEnd = false;
            found = FindRegularLocalRoute(5);
            if (!found)
                GlobalRoutePoints[end].LocalRouteEnd = true;
        }
    }
    if (!found)
    {
        ++NoLocalRouteCounter;
        // Failures 1 to 11 keep the order; the 12th gives up. If asked on each frame, that is 201
        // to 220 frames after the first failure, given one try in 20 frames.
        if (NoLocalRouteCounter < 12)
        {
            GLogger::Message(4, " WorldIdx:%d No Local Route Found: %d. try", Unit->WorldIdx, NoLocalRouteCounter);
            return false;
        }
        // Giving up releases the orders, so callers must test MoveTarget again after a false
        // result.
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
        // On the final approach, a walker may go sideways to its point if it is less than 2 away:
        // dx = 1 and dz = 1.5 give 3.25, below 4. For MOVE_PRIORITY the distance does not matter.
        if (MoveTarget->Task == TARGET_TASK_MOVE_PRIORITY || dx * dx + dz * dz < 4.0f)
            StrafeToTarget = true;
    }
    return true;
}

// Searches one detailed route through the global points up to the end of the stretch. It needs a
// global route with a flagged end; lacking either is a programming error and panics. On success,
// LocalRoutePoints holds at least one point.
bool GDriver::FindRegularLocalRoute(int32 type)
{
    if (GlobalRoutePoints.GetCount() == 0)
        GLogger::Panic("GlobalRoutePoints.GetSize()=0, FindRouteType:%d", type);
    const int32 end = GetLocalRouteEndGlobalIndex();
    if (end < 0)
        GLogger::Panic("local_end_global_idx");
    const GPUnit& prototype = *Unit->GetPrototype();
    const float size = prototype.UnitSize;

    // Must stay in scope to the end of the method, since the list references below point into the
    // leased set.
    const GLocalRouteListsLease lease;
    GArray<int32>& ignore = lease.Lists.Ignore;
    ignore.Add(Unit->WorldIdx);
    // On the last stretch the target unit must not count as an obstacle, or it could not be
    // reached. On earlier stretches it is an obstacle like others.
    if (end == GlobalRoutePoints.GetCount() - 1 && IsUnitInteractionTarget())
        ignore.Add(MoveTarget->UnitIdx);
    int32 standingBlocker = -1;
    // A unit overlapping the place where this one stands would block the start of the search, so
    // it is ignored too.
    if (!IsPhasePositionFree(standingBlocker) && standingBlocker >= 0)
        ignore.Add(standingBlocker);

    GArray<GPoint2>& wayPoints = lease.Lists.WayPoints;
    wayPoints.Add(UnitPoint());
    const bool onPath = MoveTarget != nullptr && MoveTarget->PathIdx >= 0;
    float farthest = 0.0f;
    for (int32 i = 0; i <= end; ++i)
    {
        // Global points were chosen without regard to units, so each is moved to free space before
        // it becomes a way point. On a path, the node's own position is looked up first.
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
    // The margin of 10 takes in units somewhat beyond the farthest way point, which a detour may
    // come across.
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
        // Back to the "nothing passed" mark, so that the next FindLocalRoute starts from where the
        // unit then is.
        PastLocalRoutePoint = GPoint2(0.0f, 0.0f);
        LocalRoutePoints.Clear();
        return false;
    }
    if (points.GetCount() != isWayPoint.GetCount())
        GLogger::Panic("local_route_points.GetSize()!=local_route_points_is_global.GetSize()");
    LocalRoutePoints.Clear();
    for (int32 i = 0; i < points.GetCount(); ++i)
    {
        GLocalRoutePoint& point = LocalRoutePoints[LocalRoutePoints.AddEmpty()];
        point.Point = points[i];
        // HandleRoute removes the front global point when it reaches a point with this flag, which
        // keeps the two lists in step.
        point.IsGlobal = isWayPoint[i];
    }

    // A vehicle that cannot turn on the spot skips a first point inside its
    // turning circle when the way to the second is free.
    if (TurnsInAngle() && LocalRoutePoints.GetCount() > 1)
    {
        const GPoint2 first = LocalRoutePoints[0].Point;
        const float r = GetTurnRadius();
        // With a turn radius of 5, a first point 3 away lies inside the circle (9 < 25) and could
        // be circled without being reached. It is skipped if the strip to the second point is free
        // of obstacles and of the collected units.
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
    // A whole index means a real node, whose position comes from the map. An index of 2.5 rounds
    // to 3 but differs by 0.5, so that point is a cut or detour and keeps the position passed in.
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

// --- Route following --------------------------------------------------------

bool GDriver::TargetUnitMoved()
{
    // Requires an order. For contact with a living unit it also moves the order's point along, so
    // a later plan aims at the unit's present place.
    GTarget& target = *MoveTarget;
    if (target.Type != TARGET_TYPE_UNIT || target.Task == TARGET_TASK_ATTACK_HOLDMOVE || !Unit->CanMoveInState())
        return false;
    const GUnit* other = World().GetUnit(target.UnitIdx);
    if (other == nullptr)
        return false;
    if (target.NeedsUnitContact() && !other->Dying)
        target.Point = other->Pos;
    // The shift is measured from OriginalTargetPoint, set at the last plan, so small movements add
    // up until one of the limits is passed.
    const GVector2 targetPoint(other->Pos.x, other->Pos.z);
    const float moved = Distance(targetPoint, OriginalTargetPoint);
    const float sizes = Unit->GetPrototype()->UnitSize + other->GetPrototype()->UnitSize;
    if (target.Task == TARGET_TASK_MOVE && Distance(targetPoint, UnitPoint()) < sizes)
        return false;
    // Contact orders react once the shift exceeds both sizes together, for example above 5 for
    // sizes 2 and 3. If the mover is idle, the smallest shift is enough.
    if (target.NeedsUnitContact() && (moved > sizes || (moved > 0.0f && Unit->MoveState == MOVESTATE_IDLE)))
        return true;
    // 5 m near the old point, 10 m up to 25 m away, 15 m beyond.
    const float away = Distance(UnitPoint(), OriginalTargetPoint);
    const float allowed = away < 10.0f ? 10.0f / 3.0f : (away < 50.0f / 3.0f ? 20.0f / 3.0f : 10.0f);
    return moved > allowed;
}

// Runs once per step with an order present. It notices a changed or moved target, resets the route
// state, then turns, stops, or plans and steps. TurnToDirection and StopStep are called again on
// later steps until they report success, and just then does the order finish.
void GDriver::FollowRoute()
{
    GUnit& unit = *Unit;
    const bool targetMoved = MoveTarget->Type == TARGET_TYPE_UNIT && TargetUnitMoved();
    if (targetMoved)
        TargetChanged = true;

    // Direction orders have no route, so they skip the reset and leave TargetChanged set.
    if (TargetChanged && MoveTarget->Type != TARGET_TYPE_DIR)
    {
        if (RouteTarget != nullptr && !targetMoved && RouteTarget->IsEqual(MoveTarget, false))
        {
            if (!IsLocalRouteFree())
                LocalRoutePoints.Clear();
        }
        else
            ClearRoutes();
        ReleaseTarget(RouteTarget);
        PastLocalRoutePoint = GPoint2(0.0f, 0.0f);
        TargetChanged = false;
        ReachedTarget = false;
        NeedGlobalRoute = true;
        DirTargetTurnInAngleOutSideRange = false;
        StrafeToTarget = false;
        BlockerUnitIdx = -1;
        BestArriveDistanceSqr = 10000.0f;
        NoLocalRouteCounter = 0;
        StuckCounter = 0;
        Stucked = false;
        // StuckTest measures progress from here, so an old order's position must not linger.
        StuckPoint = UnitPoint();
        BackwardYTurn = false;
    }

    // Holds beside a unit once contact is made. A moved or changed target has cleared
    // ReachedTarget above and so gets past this test.
    if (ReachedTarget && !NeedGlobalRoute)
    {
        StopStep();
        return;
    }

    bool foundThisFrame = false;
    GTarget& target = *MoveTarget;
    if (target.Type == TARGET_TYPE_DIR)
    {
        if (TurnToDirection(target.Dir))
            FinishTarget();
    }
    else if (target.Type == TARGET_TYPE_UNIT &&
             (target.Task == TARGET_TASK_UNLOAD || target.Task == TARGET_TASK_UNLOAD_AND_SELECT))
    {
        if (StopStep())
            FinishTarget();
    }
    else if (target.Type == TARGET_TYPE_POINT_AND_DIR && ReachedTarget)
    {
        if (TurnsInAngle())
        {
            if (GAngle::Distance(Phase.Dir, target.Dir) >= 10.0f * kDegree)
            {
                // Manoeuvre onto the heading around the point.
                GTarget* turn = new GTarget(TARGET_TASK_MOVE);
                turn->Point = target.Point;
                turn->SetDir(target.Dir);
                turn->MoveBackward = target.MoveBackward;
                ReleaseTarget(MoveTarget);
                MoveTarget = turn;
            }
            else
                FinishTarget();
        }
        else if (TurnToDirection(target.Dir))
            FinishTarget();
    }
    else
    {
        // NeedGlobalRoute stays set after a successful plan, so the empty list is what triggers
        // planning.
        if (NeedGlobalRoute && GlobalRoutePoints.GetCount() == 0 && !PlanGlobalRoute())
        {
            ReleaseTarget(MoveTarget);
            ReleaseInterruptedMoveTarget();
            GLogger::Message(4, "WorldIdx:%d No Global Route Found", unit.WorldIdx);
        }
        // Searching when the local list is empty covers a fresh plan, a cleared route and an
        // earlier failed search alike.
        if (MoveTarget != nullptr && GlobalRoutePoints.GetCount() > 0 && LocalRoutePoints.GetCount() == 0)
        {
            foundThisFrame = FindLocalRoute(0);
            if (!foundThisFrame && MoveTarget != nullptr)
                StopStep();
        }
        if (MoveTarget != nullptr && LocalRoutePoints.GetCount() > 0)
        {
            if (foundThisFrame && GetKind() == GPDriver::KindTurnInPlace && TurnInPlaceFirst())
            {
            }
            else if (CheckLocalRoute(foundThisFrame))
                HandleRoute();
        }
    }

    // Reached on every way through except the standing case above; leftover direct control values
    // are cleared once the order has had its step.
    unit.Direct_Control_Forward = 0.0f;
    unit.Direct_Control_Turn = 0.0f;
    unit.Direct_Control_Strafe = 0.0f;
    if (MoveTarget == nullptr)
        StopStep();
}

void GDriver::HandleRoute()
{
    // Needs a non-empty local route, which CheckLocalRoute has confirmed. The point is copied
    // because its entry is removed below.
    const GLocalRoutePoint first = LocalRoutePoints[0];
    if (!StepTowardsLocalPoint(first.Point))
    {
        StuckTest();
        return;
    }
    if (first.IsGlobal && GlobalRoutePoints.GetCount() > 0)
        GlobalRoutePoints.Remove(0);
    PastLocalRoutePoint = first.Point;
    LocalRoutePoints.Remove(0);
    const bool onPath = MoveTarget != nullptr && MoveTarget->PathIdx >= 0;
    if (LocalRoutePoints.GetCount() > 0)
    {
        if (onPath)
            AdvancePathNode();
        return;
    }
    // Reached when the stretch is finished but global points remain. ResolveCollisions comes
    // first, so the search starts from the situation it leaves behind.
    if (GlobalRoutePoints.GetCount() > 0)
    {
        if (onPath)
            AdvancePathNode();
        ResolveCollisions();
        FindLocalRoute(1);
        return;
    }
    if (MoveTarget == nullptr)
        return;
    // Arrival.
    if (!onPath)
    {
        // For a point with a heading, this flag sends the next FollowRoute call to its turning
        // branch; for unit contact, it makes the unit stand.
        ReachedTarget = true;
        if (MoveTarget->NeedsUnitContact())
        {
            NeedGlobalRoute = false;
            return;
        }
        if (MoveTarget->Type == TARGET_TYPE_POINT_AND_DIR)
            return;
        if (MoveTarget->Task == TARGET_TASK_GO_ABOARD)
        {
            // Speed and gears drop to zero at once, without braking, and the order then goes on to
            // finish below.
            Phase.Speed = GVector3(0.0f, 0.0f, 0.0f);
            Phase.MoveSpeed = 0.0f;
            Phase.TurnSpeed = 0.0f;
            Phase.SpeedGear = 0;
            Phase.TurnGear = 0;
        }
        if (MoveTarget->Task == TARGET_TASK_LAND && GetKind() != GPDriver::KindHelicopter)
        {
            // Order validation refuses these; drop it rather than stop.
            GLogger::Warning("No landing with other than helicopter");
            FinishTarget();
            return;
        }
        if (MoveTarget->Task == TARGET_TASK_LAND)
        {
            // The helicopter's own step sinks it and ends the order on the
            // ground.
            Unit->LandingState = 1;
            return;
        }
        if (MoveTarget->Type == TARGET_TYPE_UNIT && MoveTarget->GunnerType == GUNNERTYPE_C4)
        {
            const GUnit* other = World().GetUnit(MoveTarget->UnitIdx);
            if (other != nullptr)
            {
                GTarget* face = new GTarget(TARGET_TASK_MOVE);
                face->SetDir(HeadingTo(UnitPoint(), GVector2(other->Pos.x, other->Pos.z)));
                ReleaseTarget(MoveTarget);
                MoveTarget = face;
                return;
            }
        }
        FinishTarget();
        return;
    }
    const GWPath* path = FindPath(World(), MoveTarget->PathIdx);
    if (path == nullptr || path->Kind != GWPath::kBackAndForth)
        FinishTarget();
    else if (MoveTarget->PathNodeIdx != 0)
    {
        // Round again from the first node.
        MoveTarget->PathNodeIdx = 0;
        TargetChanged = true;
    }
}

void GDriver::AdvancePathNode()
{
    if (GlobalRoutePoints.GetCount() == 0 || MoveTarget == nullptr)
        return;
    // FillGlobalRouteWithPath starts from this index, so keeping it current stops a new plan from
    // going back to nodes already passed.
    const int32 node = int32(std::floor(GlobalRoutePoints[0].PathNodeIndex + 0.5f));
    if (MoveTarget->PathNodeIdx != node)
        MoveTarget->PathNodeIdx = node;
}

void GDriver::StuckTest()
{
    const float reach = GetMaxSpeed() * 20.0f;
    // Squares are compared, which avoids the root. Leaving the circle around StuckPoint restarts
    // the measurement from the new position.
    if ((UnitPoint() - StuckPoint).LengthSquared() > reach * reach)
    {
        StuckPoint = UnitPoint();
        StuckCounter = 0;
        Stucked = false;
        return;
    }
    if (StuckCounter++ <= 60)
        return;
    Stucked = true;
    StuckCounter = 0;
    const bool turningOnDirection = TurnsInAngle() && MoveTarget != nullptr && MoveTarget->Type == TARGET_TYPE_DIR;
    // A unit turning in a curve to a heading has no route to search, so it is just marked as
    // stuck.
    if (turningOnDirection)
        return;
    ResolveCollisions();
    if (GlobalRoutePoints.GetCount() > 0)
        FindLocalRoute(2);
}

bool GDriver::CheckLocalRoute(bool foundThisFrame)
{
    // The test ahead is the cheap one, made on one frame in 10 and not right after a search. When
    // it reports a blocker, the whole local route is checked before it is given up.
    if (!foundThisFrame && IsRationedFrame(Unit->WorldIdx, 10) && IsWayAheadBlocked())
    {
        const bool free = IsLocalRouteFree();
        if (!free)
        {
            const GArray<GLocalRoutePoint> old = LocalRoutePoints;
            if (!FindLocalRoute(3))
            {
                StopStep();
                return false;
            }
            const bool firstSame = old.GetCount() > 0 && old[0].Point == LocalRoutePoints[0].Point;
            const bool secondSame = old.GetCount() < 2 || LocalRoutePoints.GetCount() < 2 ||
                                    old[1].Point == LocalRoutePoints[1].Point;
            // A new way may lead off in another direction, so the wish to reverse along the old
            // one is dropped.
            if (!firstSame || !secondSame)
                MoveTarget->MoveBackward = false;
            bool consumed = false;
            if (firstSame && secondSame && LocalRoutePoints.GetCount() >= 2)
            {
                GLineSection leg(LocalRoutePoints[0].Point, LocalRoutePoints[1].Point);
                const float heading = HeadingTo(UnitPoint(), LocalRoutePoints[0].Point);
                const bool aligned = !TurnsInAngle() || GAngle::Distance(heading, Phase.Dir) <= 45.0f * kDegree;
                if (leg.DistanceToPoint(UnitPoint()) <= Unit->GetPrototype()->UnitSize && aligned)
                {
                    // Skipping a global point here must also remove it from the global list, as
                    // HandleRoute does on arrival.
                    if (LocalRoutePoints[0].IsGlobal && GlobalRoutePoints.GetCount() > 0)
                        GlobalRoutePoints.Remove(0);
                    PastLocalRoutePoint = LocalRoutePoints[0].Point;
                    LocalRoutePoints.Remove(0);
                    consumed = true;
                }
            }
            if (!consumed && TurnsInAngle() && NeedsThreePointTurn())
            {
                ThreePointTurn();
                BackwardYTurn = Unit->InterruptedMoveTarget != nullptr && Unit->InterruptedMoveTarget->MoveBackward;
                return false;
            }
        }
        else if (TurnsInAngle() && NeedsThreePointTurn())
        {
            ThreePointTurn();
            BackwardYTurn = Unit->InterruptedMoveTarget != nullptr && Unit->InterruptedMoveTarget->MoveBackward;
        }
    }
    if (MoveTarget != nullptr && MoveTarget->Type != TARGET_TYPE_DIR && LocalRoutePoints.GetCount() > 0 &&
        IsRationedFrame(Unit->WorldIdx, 20))
    {
        int32 blocker = -1;
        IsPositionFree(LocalRoutePoints[0].Point, blocker);
        const bool targetUnit = MoveTarget->Type == TARGET_TYPE_UNIT && MoveTarget->UnitIdx == blocker;
        // The search runs just for a blocking unit other than the target, and stepping stops if it
        // fails.
        if (blocker >= 0 && !targetUnit && !FindLocalRoute(4))
        {
            StopStep();
            return false;
        }
    }
    return MoveTarget != nullptr && LocalRoutePoints.GetCount() > 0 && MoveTarget->Type != TARGET_TYPE_DIR;
}

bool GDriver::NeedsThreePointTurn() const
{
    if (LocalRoutePoints.GetCount() == 0 || MoveTarget == nullptr)
        return false;
    float heading = Phase.Dir;
    if (MoveTarget->MoveBackward)
        heading = GAngle::Add(heading, kPi);
    // Up to 20 degrees off is left to normal steering: facing 10 with the point at 25 needs no
    // turn, while a point at 35 does.
    return GAngle::Distance(HeadingTo(UnitPoint(), LocalRoutePoints[0].Point), heading) > 20.0f * kDegree;
}

// Tests the near way against obstacles, then units. BlockerUnitIdx keeps the last unit reported;
// it is reset to -1 when an obstacle blocks or the way is clear.
bool GDriver::IsWayAheadBlocked()
{
    if (LocalRoutePoints.GetCount() == 0)
        return false;
    const GPoint2 first = LocalRoutePoints[0].Point;
    const float turnRadius = GetTurnRadius();
    if ((first - UnitPoint()).LengthSquared() <= turnRadius * turnRadius)
        return false;
    const GPUnit& prototype = *Unit->GetPrototype();
    float heading = Phase.MoveSpeed < 0.0f ? GAngle::Add(Phase.Dir, kPi) : Phase.Dir;
    const bool ahead = GAngle::Distance(HeadingTo(UnitPoint(), first), Phase.Dir) <= kPi * 0.5f;
    GOrientedRect rect;
    GCircle circle;
    if (ahead)
    {
        const float g = float(std::abs(Phase.SpeedGear));
        // Adds up gears g down to 1 as the stopping distance. With a top speed of 3 in 3 gears and
        // gear 2 engaged, 1 * 2 * 3 / 2 gives 3, and the unit's size is added on top.
        const float stopping = GetMaxSpeed() / float(Prototype->MaxSpeedGear) * g * (g + 1.0f) * 0.5f;
        const float length = prototype.UnitSize + stopping;
        const GVector2 end = UnitPoint() + GVector2(GMath::Sin(heading), GMath::Cos(heading)) * length;
        rect.SetFromSegment(Unit->Pos.x, Unit->Pos.z, end.x, end.y, prototype.UnitWidth);
        if (GetRouteServices(World()).IsRectBlocked(rect, Unit->MovementMask))
        {
            BlockerUnitIdx = -1;
            return true;
        }
    }
    else
    {
        // The turning circle on the side the unit turns to.
        const float side = Phase.TurnSpeed > 0.0f ? kPi * 0.5f : -kPi * 0.5f;
        const float toCentre = GAngle::Add(Phase.Dir, side);
        const float radius = Prototype->TurnRadius;
        // The circle is widened by half the unit's length, since the ends of the hull reach beyond
        // the path of its centre.
        circle = GCircle(UnitPoint() + GVector2(GMath::Sin(toCentre), GMath::Cos(toCentre)) * radius,
                         prototype.UnitLength * 0.5f + radius);
        if (GetRouteServices(World()).IsCircleBlocked(circle, Unit->MovementMask))
        {
            BlockerUnitIdx = -1;
            return true;
        }
    }
    // Only units that can reach into the tested shape.
    GArray<int32> blockers;
    // The circle reaches at most twice the turn radius plus half a length from the unit, so the
    // collecting radius covers it.
    CollectBlockingUnits(ahead ? rect.Length + rect.Width : 2.0f * Prototype->TurnRadius + prototype.UnitLength,
                         blockers);
    const int32 found =
        ahead ? FindUnitInRectFor(*Unit, rect, blockers) : FindUnitInCircleFor(*Unit, circle, blockers);
    if (found < 0)
    {
        BlockerUnitIdx = -1;
        return false;
    }
    if (MoveTarget != nullptr && MoveTarget->Type == TARGET_TYPE_UNIT && MoveTarget->UnitIdx == found)
        return false;
    if (!TurnsInAngle())
    {
        // The same blocker is reported once.
        if (found == BlockerUnitIdx)
            return false;
        BlockerUnitIdx = found;
    }
    return true;
}

// Checks each leg in turn, with a strip of the unit's width and a circle at its end. An empty
// route counts as not free, which makes callers search for one.
bool GDriver::IsLocalRouteFree()
{
    if (LocalRoutePoints.GetCount() == 0)
        return false;
    const GPUnit& prototype = *Unit->GetPrototype();
    // Unchanged during the first loop, so distances are taken from the unit; the second loop moves
    // it along from leg to leg.
    GVector2 from = UnitPoint();
    float farthest = 0.0f;
    for (const GLocalRoutePoint& point : LocalRoutePoints)
    {
        const float distance = Distance(point.Point, from);
        farthest = distance > farthest ? distance : farthest;
    }
    GArray<int32> blockers;
    CollectBlockingUnits(farthest + 10.0f, blockers);
    // The target unit is taken out, as standing at the end of the route is no reason to give that
    // route up.
    if (MoveTarget != nullptr && MoveTarget->Type == TARGET_TYPE_UNIT)
        for (int32 i = blockers.GetCount() - 1; i >= 0; --i)
            if (blockers[i] == MoveTarget->UnitIdx)
                blockers.Remove(i);
    for (const GLocalRoutePoint& point : LocalRoutePoints)
    {
        GOrientedRect rect;
        rect.SetFromSegment(from.x, from.y, point.Point.x, point.Point.y, prototype.UnitWidth);
        if (IsRectOccupied(rect, blockers) || IsCircleOccupied(GCircle(point.Point, prototype.UnitSize * 0.5f), blockers))
            return false;
        from = point.Point;
    }
    return true;
}

bool GDriver::TurnInPlaceFirst()
{
    if (!NeedsThreePointTurn())
        return false;
    ThreePointTurn();
    StopStep();
    return true;
}

// Needs an order and a local point. It turns the unit to face the first local point, or to put its
// back to it when reversing.
void GDriver::ThreePointTurn()
{
    const bool backward = MoveTarget->MoveBackward;
    float heading = HeadingTo(UnitPoint(), LocalRoutePoints[0].Point);
    if (backward)
        heading = GAngle::Add(heading, kPi);
    TurnTowards(heading);
    MoveTarget->MoveBackward = backward;
    MoveTarget->Point = Phase.Pos;
}

// --- Attack special cases ---------------------------------------------------

void GDriver::BackOffFromTarget()
{
    // Backing off to firing range needs the gunners' ranges; the order's
    // range is set by the gunners.
    if (MoveTarget == nullptr || MoveTarget->TargetRange != TARGET_RANGE_TOOCLOSE || PendingTarget != nullptr)
        return;
    const float range = Unit->GetMainGunnerMaxRange();
    if (range <= 0.0f)
        return;
    // Points from the target to the unit, scaled to length 1 below, so the spot lies at full gun
    // range on the side where the unit already is.
    GVector2 away = UnitPoint() - GVector2(MoveTarget->Point.x, MoveTarget->Point.z);
    const float length = away.Length();
    away = length > 0.0f ? away * (1.0f / length) : GVector2(GMath::Sin(Phase.Dir), GMath::Cos(Phase.Dir));
    const GVector2 spot = GVector2(MoveTarget->Point.x, MoveTarget->Point.z) + away * range;
    GTarget* back = new GTarget(TARGET_TASK_MOVE);
    back->SetPoint(GPoint3(spot.x, GroundHeight(spot.x, spot.y), spot.y));
    back->MoveBackward = true;
    // Ownership of the attack order passes to PendingTarget before MoveTarget is overwritten;
    // otherwise the order would be lost.
    PendingTarget = MoveTarget;
    MoveTarget = back;
    TargetChanged = true;
}

bool GDriver::HandleTargetInRange()
{
    if (PendingTarget != nullptr && PendingTarget->TargetRange == TARGET_RANGE_OK)
    {
        ReleaseTarget(MoveTarget);
        MoveTarget = PendingTarget;
        PendingTarget = nullptr;
        TargetChanged = true;
    }
    if (MoveTarget == nullptr)
        return true;
    const GTargetTask task = MoveTarget->Task;
    if (task != TARGET_TASK_ATTACK && task != TARGET_TASK_ATTACK_HOLDMOVE)
        return false;
    // An attacker out of range goes on following its route, unless it holds its position or cannot
    // move in its present state.
    if (MoveTarget->TargetRange != TARGET_RANGE_OK && task != TARGET_TASK_ATTACK_HOLDMOVE && Unit->CanMoveInState())
        return false;
    // In range (or holding position): stand; the gunners aim.
    StopStep();
    return true;
}
