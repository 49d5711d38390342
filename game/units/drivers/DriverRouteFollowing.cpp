// Following the routes: a new or moved target, the step towards the next
// local point, arrival, the way ahead checked for blockers, stuck units and
// three-point turns; and the attack's special cases of backing off to
// firing range and standing once in range.

#include <cmath>

#include "core/base/Logger.h"
#include "core/geometry/Circle.h"
#include "core/geometry/OrientedRect.h"
#include "core/math/Elementary.h"
#include "game/units/drivers/DriverRouteHelpers.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitShapes.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"
#include "game/world/map/Angle.h"

namespace
{
using GMath::kPi;
constexpr float kDegree = kPi / 180.0f;
using DriverRoutes::Distance;
using DriverRoutes::FindPath;
using DriverRoutes::IsRationedFrame;

// The x difference goes in first, so heading 0 points along the second map axis, matching the
// (Sin, Cos) direction vectors built further down. From (0, 0) to (3, 3) the result is 45 degrees,
// in radians.
float HeadingTo(const GVector2& from, const GVector2& to)
{
    return GMath::Atan2(to.x - from.x, to.y - from.y);
}
} // namespace

// --- Route following --------------------------------------------------------

bool GDriver::TargetUnitMoved()
{
    // MoveTarget must not be null. Besides answering, this refreshes target.Point for a contact
    // order to a living unit, and may do so even when the answer is false.
    GTarget& target = *MoveTarget;
    if (target.Type != TARGET_TYPE_UNIT || target.Task == TARGET_TASK_ATTACK_HOLDMOVE || !Unit->CanMoveInState())
        return false;
    const GUnit* other = World().GetUnit(target.UnitIdx);
    if (other == nullptr)
        return false;
    if (target.NeedsUnitContact() && !other->Dying)
        target.Point = other->Pos;
    const GVector2 targetPoint(other->Pos.x, other->Pos.z);
    const float moved = Distance(targetPoint, OriginalTargetPoint);
    const float sizes = Unit->GetPrototype()->UnitSize + other->GetPrototype()->UnitSize;
    // A plain move to a unit counts as near enough while the centres are closer than both sizes
    // together: with sizes 2 and 3, a target 4 away causes no new plan however far it has shifted.
    if (target.Task == TARGET_TASK_MOVE && Distance(targetPoint, UnitPoint()) < sizes)
        return false;
    if (target.NeedsUnitContact() && (moved > sizes || (moved > 0.0f && Unit->MoveState == MOVESTATE_IDLE)))
        return true;
    // 5 m near the old point, 10 m up to 25 m away, 15 m beyond.
    const float away = Distance(UnitPoint(), OriginalTargetPoint);
    // The metres above are 1.5 times the figures here: 10 / 3 matches 5 m and 50 / 3 matches 25 m.
    // A unit 12 from the old point tolerates a shift of about 6.67 before it plans again.
    const float allowed = away < 10.0f ? 10.0f / 3.0f : (away < 50.0f / 3.0f ? 20.0f / 3.0f : 10.0f);
    return moved > allowed;
}

// Carries out one step of the current order, which must exist on entry. A changed order first
// resets the route state, then the order's type picks between turning, stopping, and planning
// followed by a step. Planning can release MoveTarget, hence the repeated null tests on the way
// down.
void GDriver::FollowRoute()
{
    GUnit& unit = *Unit;
    const bool targetMoved = MoveTarget->Type == TARGET_TYPE_UNIT && TargetUnitMoved();
    if (targetMoved)
        TargetChanged = true;

    if (TargetChanged && MoveTarget->Type != TARGET_TYPE_DIR)
    {
        // RouteTarget is a copy of the order the routes were planned for. If the new order equals
        // it and no target unit has moved, the global route stays and the local one survives while
        // it is free. The comparison must come before RouteTarget is released.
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
        // Planning also waits for GlobalRoutePoints to be empty, so a route kept above is followed
        // further and not planned afresh.
        NeedGlobalRoute = true;
        DirTargetTurnInAngleOutSideRange = false;
        StrafeToTarget = false;
        BlockerUnitIdx = -1;
        BestArriveDistanceSqr = 10000.0f;
        NoLocalRouteCounter = 0;
        StuckCounter = 0;
        Stucked = false;
        StuckPoint = UnitPoint();
        BackwardYTurn = false;
    }

    // HandleRoute leaves this state on reaching a unit that needs contact. The order stays and the
    // unit stands; the moved-target test runs before this one, so it can still set the unit off
    // again.
    if (ReachedTarget && !NeedGlobalRoute)
    {
        StopStep();
        return;
    }

    bool foundThisFrame = false;
    // This refers to the object MoveTarget points to, so it must not be read once MoveTarget has
    // been released.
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
        // The point is already reached and the heading is left. Ten degrees is close enough for a
        // unit that turns in a curve: at 30 with 38 wanted the order finishes, at 30 with 45
        // wanted it manoeuvres.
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
        // A true result may come with an empty route, when a group member waits for its leader.
        // The tests below are then skipped and the next call plans again. On false, the order and
        // the interrupted one are dropped.
        if (NeedGlobalRoute && GlobalRoutePoints.GetCount() == 0 && !PlanGlobalRoute())
        {
            ReleaseTarget(MoveTarget);
            ReleaseInterruptedMoveTarget();
            GLogger::Message(4, "WorldIdx:%d No Global Route Found", unit.WorldIdx);
        }
        if (MoveTarget != nullptr && GlobalRoutePoints.GetCount() > 0 && LocalRoutePoints.GetCount() == 0)
        {
            foundThisFrame = FindLocalRoute(0);
            // When the search gave up and released the order, the closing test of this method does
            // the stopping instead.
            if (!foundThisFrame && MoveTarget != nullptr)
                StopStep();
        }
        if (MoveTarget != nullptr && LocalRoutePoints.GetCount() > 0)
        {
            // A unit that turns on the spot lines up with a fresh route before moving.
            // TurnInPlaceFirst has already stopped it, so the empty branch just skips the step
            // along the route.
            if (foundThisFrame && GetKind() == GPDriver::KindTurnInPlace && TurnInPlaceFirst())
            {
            }
            else if (CheckLocalRoute(foundThisFrame))
                HandleRoute();
        }
    }

    unit.Direct_Control_Forward = 0.0f;
    unit.Direct_Control_Turn = 0.0f;
    unit.Direct_Control_Strafe = 0.0f;
    if (MoveTarget == nullptr)
        StopStep();
}

void GDriver::HandleRoute()
{
    // Copied by value, because the point is still needed after its entry has been removed from the
    // list. The caller guarantees that the list is not empty.
    const GLocalRoutePoint first = LocalRoutePoints[0];
    if (!StepTowardsLocalPoint(first.Point))
    {
        StuckTest();
        return;
    }
    // Global points appear among the local ones with IsGlobal set, in the same order, so reaching
    // such a point drops the front global one. With local points a, G1, b, G2, reaching a removes
    // nothing from the global list and reaching G1 removes G1.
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
    if (GlobalRoutePoints.GetCount() > 0)
    {
        if (onPath)
            AdvancePathNode();
        ResolveCollisions();
        // The stretch is used up, so the next one is searched from where the unit now stands. The
        // result can be ignored: after a failure the local list is empty and FollowRoute tries
        // again.
        FindLocalRoute(1);
        return;
    }
    if (MoveTarget == nullptr)
        return;
    // Arrival.
    if (!onPath)
    {
        ReachedTarget = true;
        if (MoveTarget->NeedsUnitContact())
        {
            // With ReachedTarget set and this cleared, FollowRoute holds the unit still until the
            // target moves or the order changes.
            NeedGlobalRoute = false;
            return;
        }
        // The order is kept, and the next FollowRoute call turns the unit to the wanted heading.
        if (MoveTarget->Type == TARGET_TYPE_POINT_AND_DIR)
            return;
        if (MoveTarget->Task == TARGET_TASK_GO_ABOARD)
        {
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
                // On arrival, the order is replaced by a turn towards the unit. If that unit no
                // longer exists, the order simply finishes below.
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
    // A back-and-forth path starts over; other kinds, or a path that cannot be found, end the
    // order. Setting TargetChanged makes FollowRoute reset its state and plan from node 0.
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
    // Rounds to the nearest node, halves upwards: a cut between nodes 2 and 3 carries 2.5 and
    // gives 3. A later plan then resumes at the node ahead instead of the one behind.
    const int32 node = int32(std::floor(GlobalRoutePoints[0].PathNodeIndex + 0.5f));
    if (MoveTarget->PathNodeIdx != node)
        MoveTarget->PathNodeIdx = node;
}

void GDriver::StuckTest()
{
    // Progress means getting more than 20 times the top speed away from StuckPoint. With a top
    // speed of 0.5, that is a distance of 10.
    const float reach = GetMaxSpeed() * 20.0f;
    if ((UnitPoint() - StuckPoint).LengthSquared() > reach * reach)
    {
        StuckPoint = UnitPoint();
        StuckCounter = 0;
        Stucked = false;
        return;
    }
    // The old value is compared, so counts 0 to 60 return and the 62nd call without progress acts.
    // The counter then restarts, which repeats the remedy at the same interval.
    if (StuckCounter++ <= 60)
        return;
    Stucked = true;
    StuckCounter = 0;
    const bool turningOnDirection = TurnsInAngle() && MoveTarget != nullptr && MoveTarget->Type == TARGET_TYPE_DIR;
    if (turningOnDirection)
        return;
    ResolveCollisions();
    // The local search panics on an empty global route, so this guard must stay.
    if (GlobalRoutePoints.GetCount() > 0)
        FindLocalRoute(2);
}

// Tells FollowRoute whether HandleRoute may step now. It may replace the local route, start a turn
// or, through a failed search, lose the order altogether, so false means that no local step may be
// taken.
bool GDriver::CheckLocalRoute(bool foundThisFrame)
{
    if (!foundThisFrame && IsRationedFrame(Unit->WorldIdx, 10) && IsWayAheadBlocked())
    {
        const bool free = IsLocalRouteFree();
        if (!free)
        {
            // FindLocalRoute clears the list, so the old points are copied first for the
            // comparison.
            const GArray<GLocalRoutePoint> old = LocalRoutePoints;
            if (!FindLocalRoute(3))
            {
                StopStep();
                return false;
            }
            const bool firstSame = old.GetCount() > 0 && old[0].Point == LocalRoutePoints[0].Point;
            const bool secondSame = old.GetCount() < 2 || LocalRoutePoints.GetCount() < 2 ||
                                    old[1].Point == LocalRoutePoints[1].Point;
            if (!firstSame || !secondSame)
                MoveTarget->MoveBackward = false;
            bool consumed = false;
            // The search returned the same start although the way was blocked. If the unit already
            // stands within its own size of the leg from first to second point, and faces the
            // first within 45 degrees where that matters, the first point counts as passed.
            if (firstSame && secondSame && LocalRoutePoints.GetCount() >= 2)
            {
                GLineSection leg(LocalRoutePoints[0].Point, LocalRoutePoints[1].Point);
                const float heading = HeadingTo(UnitPoint(), LocalRoutePoints[0].Point);
                const bool aligned = !TurnsInAngle() || GAngle::Distance(heading, Phase.Dir) <= 45.0f * kDegree;
                if (leg.DistanceToPoint(UnitPoint()) <= Unit->GetPrototype()->UnitSize && aligned)
                {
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
        // The return value is ignored: what matters is a unit reported through blocker. The target
        // unit itself is no reason to search again.
        IsPositionFree(LocalRoutePoints[0].Point, blocker);
        const bool targetUnit = MoveTarget->Type == TARGET_TYPE_UNIT && MoveTarget->UnitIdx == blocker;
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
    // A reversing unit is measured by its rear: facing 0 with the point at 180 degrees, the
    // difference is 0 and no turn is needed.
    if (MoveTarget->MoveBackward)
        heading = GAngle::Add(heading, kPi);
    return GAngle::Distance(HeadingTo(UnitPoint(), LocalRoutePoints[0].Point), heading) > 20.0f * kDegree;
}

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
        // Sums the speeds of the gears still to be shifted down, 1 to g. With a top speed of 2 in
        // 4 gears and gear 3 engaged, that is 0.5 * 3 * 4 / 2 = 3, the same as 1.5 + 1 + 0.5.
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
        // With a turn radius of 4 and a unit length of 6, the centre lies 4 to the side and the
        // circle has radius 7.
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

bool GDriver::IsLocalRouteFree()
{
    if (LocalRoutePoints.GetCount() == 0)
        return false;
    const GPUnit& prototype = *Unit->GetPrototype();
    GVector2 from = UnitPoint();
    float farthest = 0.0f;
    for (const GLocalRoutePoint& point : LocalRoutePoints)
    {
        const float distance = Distance(point.Point, from);
        farthest = distance > farthest ? distance : farthest;
    }
    GArray<int32> blockers;
    CollectBlockingUnits(farthest + 10.0f, blockers);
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

void GDriver::ThreePointTurn()
{
    // Read before TurnTowards, which may put a different order into MoveTarget; the flag and the
    // unit's position are then written to whichever order is there.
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
    GVector2 away = UnitPoint() - GVector2(MoveTarget->Point.x, MoveTarget->Point.z);
    const float length = away.Length();
    // A unit exactly on the target point has no direction away from it, so its own facing is used,
    // which also avoids a division by zero. With the target at (0, 0), the unit at (3, 4) and
    // range 20, the spot is (12, 16).
    away = length > 0.0f ? away * (1.0f / length) : GVector2(GMath::Sin(Phase.Dir), GMath::Cos(Phase.Dir));
    const GVector2 spot = GVector2(MoveTarget->Point.x, MoveTarget->Point.z) + away * range;
    GTarget* back = new GTarget(TARGET_TASK_MOVE);
    back->SetPoint(GPoint3(spot.x, GroundHeight(spot.x, spot.y), spot.y));
    back->MoveBackward = true;
    // The attack order waits here while the unit reverses. The test on PendingTarget at the top
    // keeps a second back-off from overwriting it.
    PendingTarget = MoveTarget;
    MoveTarget = back;
    TargetChanged = true;
}

bool GDriver::HandleTargetInRange()
{
    // The waiting attack order is in range again, so the back-off order is released and the attack
    // resumes. True tells the caller that no route needs following now, false that it does.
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
    if (MoveTarget->TargetRange != TARGET_RANGE_OK && task != TARGET_TASK_ATTACK_HOLDMOVE && Unit->CanMoveInState())
        return false;
    // In range (or holding position): stand; the gunners aim.
    StopStep();
    return true;
}
