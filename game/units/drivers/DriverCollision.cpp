// The collision pass of a moving unit: the planned movement (Phase) is
// corrected against obstacle edges and other units before it is written
// back. Soldiers are circles; vehicles are met by soldiers as their
// footprint (an oriented rectangle grown by the soldier's size) and by other
// vehicles as circles. Vehicles run over enemy soldiers and make friendly
// ones step aside.

#include <cmath>

#include "core/base/Logger.h"
#include "core/geometry/OrientedRect.h"
#include "core/math/Elementary.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitShapes.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"

namespace
{
// Gap kept between a corrected unit and whatever it met, so that rounding doesn't leave the two
// touching again. A unit of radius 1 pushed off an edge ends with its centre 1.005 away.
constexpr float kClearance = 0.005f;

// World x and z become the 2D x and y, so in this pass the y of a GVector2 or GCircle holds world
// z, not height.
GVector2 Ground(const GPoint3& p)
{
    return GVector2(p.x, p.z);
}

// The footprint of a unit as others meet it: its length and width each
// grown by the other party's size.
GOrientedRect Footprint(const GVector2& centre, float dir, const GPUnit& prototype, float grow)
{
    GOrientedRect rect;
    // Growing by the other party's full size puts its radius on each side, so that party can be
    // tested as a single point. A 6 by 3 vehicle met by a soldier of size 1 becomes 7 by 4.
    rect.SetFromCenter(centre.x, centre.y, dir, prototype.UnitLength + grow, prototype.UnitWidth + grow);
    return rect;
}
} // namespace

// Puts the unit back on its last written position and at a standstill with all gears at zero.
// Phase.Dir is left alone, so a planned turn survives. Pass true only where the failed frame
// should count towards StuckCounter; the edge solver passes false because ResolveCollisions checks
// the outcome again.
void GDriver::RevertPlan(bool countStuck)
{
    Phase.Pos = Unit->Pos;
    Phase.Speed = GVector3(0.0f, 0.0f, 0.0f);
    Phase.MoveSpeed = 0.0f;
    Phase.TurnSpeed = 0.0f;
    Phase.SpeedGear = 0;
    Phase.TurnGear = 0;
    Phase.StrafeGear = 0;
    if (countStuck)
        ++StuckCounter;
}

// Decides whether ResolveCollisions may keep a plan that still overlaps a unit. An index without a
// unit counts as not passable, so the plan is reverted.
bool GDriver::IsBlockerPassable(int32 worldIdx) const
{
    const GUnit* other = World().GetUnit(worldIdx);
    if (other == nullptr)
        return false;
    const GPUnit& kind = *other->GetPrototype();
    if (kind.IsTankMine() || kind.IsBomb() || kind.IsBarrier())
        return true;
    // Under a priority move the blocker passes whatever unit it is, not just the one the order
    // names.
    return MoveTarget != nullptr && MoveTarget->Task == TARGET_TASK_MOVE_PRIORITY;
}

bool GDriver::IsPhasePositionFree(int32& blocker) const
{
    return IsPositionFree(PhasePoint(), blocker);
}

// On return blocker is -1 for a free place, -2 for an obstacle and otherwise the index of the unit
// in the way. Test for >= 0 before using it as an index.
bool GDriver::IsPositionFree(const GPoint2& point, int32& blocker) const
{
    // A soldier meets vehicles by their footprints, as route repair does:
    // one against a vehicle's side stands free, though inside the
    // vehicle's circle.
    blocker = -1;
    const GCircle circle(point, Unit->GetPrototype()->UnitSize * 0.5f);
    if (GetRouteServices(World()).IsCircleBlocked(circle, Unit->MovementMask))
    {
        // Obstacles are tested first and end the check, so a place blocked by both reports the
        // obstacle and can't be excused by IsBlockerPassable.
        blocker = -2;
        return false;
    }
    GArray<int32> around;
    CollectBlockingUnitsAt(point, circle.radius, around);
    blocker = FindUnitInCircleFor(*Unit, circle, around);
    return blocker < 0;
}

bool GDriver::CanCollideWith(const GUnit& other) const
{
    // The unit's rule, with the driver's own target besides: a mine is
    // walked through unless the order is to deactivate it.
    return Unit->CanCollideWith(other.WorldIdx) || IsTargetAt(MoveTarget, TARGET_TASK_DEACTIVATE, other.WorldIdx);
}

// Corrects the plan against obstacles first and then against units, because the unit search starts
// from the position the edges left. Being pushed off a unit can press the circle into a wall
// again, so the last check covers both kinds.
void GDriver::ResolveCollisions()
{
    if (Unit->RollingToFerry >= 0 || Unit->RollingFromFerry >= 0)
        return; // the ferry roll places the vehicle
    // A turn on the spot changes only the heading and still goes through the pass. On these early
    // returns LastCollided and CollidedUnits keep the values of the previous pass.
    if (Phase.Pos == Unit->Pos && Phase.Dir == Unit->Dir)
        return; // no movement planned
    LastCollided = false;
    CollidedUnits.Clear();

    if (CollideWithObstacles())
    {
        const GCircle circle(GVector2(Phase.Pos.x, Phase.Pos.z), Unit->GetPrototype()->UnitSize * 0.5f);
        // Sliding off one edge can end inside another one, or the solver may have found no
        // correction. If the circle is still blocked, the frame's movement is given up and counted
        // as stuck.
        if (GetRouteServices(World()).IsCircleBlocked(circle, Unit->MovementMask))
            RevertPlan(true);
        LastCollided = true;
    }

    CollectUnitCollisions();
    if (ResolveUnitCollisions())
    {
        int32 blocker = -1;
        if (!IsPhasePositionFree(blocker))
        {
            // The corrected plan stands although it overlaps the blocker. LastCollided then keeps
            // what the obstacle step set.
            if (blocker >= 0 && IsBlockerPassable(blocker))
                return;
            RevertPlan(true);
        }
        LastCollided = true;
    }
}

// Returns true as soon as some polygon had an edge contact, even when the solver left the position
// unchanged. The caller therefore tests the result again.
bool GDriver::CollideWithObstacles()
{
    const float radius = Unit->GetPrototype()->UnitSize * 0.5f;
    const GCircle circle(GVector2(Phase.Pos.x, Phase.Pos.z), radius);
    GIRouteServices& services = GetRouteServices(World());
    Obstacles.Clear();
    // The polygons are gathered once around the planned position, while the loop measures each one
    // against the position as corrected so far.
    services.CollectObstacles(circle, Unit->MovementMask, Obstacles);
    bool resolved = false;
    for (const GPolygon* polygon : Obstacles)
    {
        const GCircle now(GVector2(Phase.Pos.x, Phase.Pos.z), radius);
        // Once a correction has cleared the circle, the remaining polygons are left out, so they
        // can't shift a position that is already free.
        if (resolved && !services.IsCircleBlocked(now, Unit->MovementMask))
            break;
        const GCircle bounds(GVector2(polygon->CenterX, polygon->CenterY), polygon->Radius);
        const float dx = bounds.x - now.x;
        const float dz = bounds.y - now.y;
        const float reach = bounds.radius + now.radius;
        // Cheap rejection by bounding circles, in squares to avoid a root. With radii 3 and 1 and
        // centres 5 apart, 25 is more than 16 and the edges aren't looked at.
        if (dx * dx + dz * dz > reach * reach)
            continue;
        CollidedEdges.Clear();
        CollectEdgeContacts(now, *polygon);
        if (CollidedEdges.GetCount() > 0)
        {
            ResolveEdgeContacts();
            resolved = true;
            CollidedEdges.Clear();
        }
    }
    return resolved;
}

// Records how often each edge crosses the circle. Two crossings mean the edge runs right through,
// one that it ends inside or just touches; ResolveEdgeContacts picks its case from these counts.
void GDriver::CollectEdgeContacts(const GCircle& circle, const GPolygon& polygon)
{
    for (const GLineSection& edge : polygon.Edges)
    {
        CollidedEdge contact;
        contact.Edge = edge;
        contact.Count = edge.IntersectCircle(circle, &contact.First, &contact.Second);
        if (contact.Count > 0)
            CollidedEdges.Add(contact);
    }
}

// Handles three cases: one edge crossed twice is slid along, two edges crossed once each are
// treated as a corner, and any other mix stops the unit on its path before the edges. The
// position, and in the first two cases also heading and speed, are changed in Phase.
void GDriver::ResolveEdgeContacts()
{
    const float r = Unit->GetPrototype()->UnitSize * 0.5f;
    const GVector2 target(Phase.Pos.x, Phase.Pos.z);
    const GVector2 start = Ground(Unit->Pos);
    auto edgeLine = [](const GLineSection& edge) {
        const float dx = edge.x2 - edge.x1;
        const float dy = edge.y2 - edge.y1;
        GLine2 line(-dy, dx, 0.0f);
        const float length = std::sqrt(dx * dx + dy * dy);
        // A unit normal makes the line's value a signed distance. The edge (0,0)-(4,0) gives a =
        // 0, b = 1, c = 0, so the point (2,3) has the value 3. An edge without length keeps a zero
        // normal instead of dividing by zero.
        if (length > 0.0f)
        {
            line.a /= length;
            line.b /= length;
        }
        line.c = -(line.a * edge.x1 + line.b * edge.y1);
        return line;
    };
    // The line pushed out by r + clearance towards a point.
    auto pushedLine = [&](const GLineSection& edge, const GVector2& towards, GVector2& normal) {
        GLine2 line = edgeLine(edge);
        // Flipping the line puts the given point on its positive side, so the shift below moves
        // the line towards that point and the normal faces it.
        if (line.GetValue(towards) < 0.0f)
            line = GLine2(-line.a, -line.b, -line.c);
        normal = GVector2(line.a, line.b);
        // The shifted line is where the unit's centre may be. For r = 1 and an edge on y = 0 seen
        // from above, it becomes y = 1.005.
        line.c -= r + kClearance;
        return line;
    };
    GLine2 movement(0.0f, 0.0f, 0.0f);
    {
        // When only the heading changes, start equals target and this line stays all zero.
        const GLineSection path(start, target);
        movement = edgeLine(path);
    }

    if (CollidedEdges.GetCount() == 1)
    {
        const CollidedEdge& contact = CollidedEdges[0];
        // A single edge touched at one point is not corrected here; ResolveCollisions reverts the
        // plan if the circle is in fact blocked.
        if (contact.Count != 2)
            return;
        GLine2 line = edgeLine(contact.Edge);
        GVector2 point, normal;
        if (SweepCircleAgainstLine(line, start, target.x, target.y, r, &point, &normal))
            SlideAlongEdge(point, normal);
        return;
    }
    if (CollidedEdges.GetCount() == 2 && CollidedEdges[0].Count == 1 && CollidedEdges[1].Count == 1)
    {
        const GLineSection& a = CollidedEdges[0].Edge;
        const GLineSection& b = CollidedEdges[1].Edge;
        GVector2 corner;
        // Neighbouring edges are recognised by exactly equal end points. Two edges without a
        // common one have no corner to go round, so the plan is dropped.
        if (a.GetStart() == b.GetStart() || a.GetStart() == b.GetEnd())
            corner = a.GetStart();
        else if (a.GetEnd() == b.GetStart() || a.GetEnd() == b.GetEnd())
            corner = a.GetEnd();
        else
        {
            RevertPlan(false);
            return;
        }
        // The edge reaching farther into the circle from the corner decides. With crossings 0.8
        // and 0.3 from the corner, 0.64 against 0.09 picks the first edge; a tie picks it as well.
        const int32 chosen =
            (CollidedEdges[0].First - corner).LengthSquared() >= (CollidedEdges[1].First - corner).LengthSquared() ? 0
                                                                                                                    : 1;
        GVector2 normal;
        // The edge is pushed out on the side of the target here, while the general case below uses
        // the side of the start.
        const GLine2 line = pushedLine(CollidedEdges[chosen].Edge, target, normal);
        GVector2 point;
        if (!IntersectLines2D(line, movement, &point))
        {
            RevertPlan(false);
            return;
        }
        // The heading has to be settled before SetSpeedAfterCollision, which projects the new
        // speed onto it, and the position too, since the speed is taken from the distance really
        // moved.
        TurnAlongEdge(normal);
        Phase.Pos.x = point.x;
        Phase.Pos.z = point.y;
        if (!Unit->GetPrototype()->IsAircraft())
            Phase.Pos.y = GroundHeight(point.x, point.y);
        SetSpeedAfterCollision();
        return;
    }
    // Start value for the nearest-point search. It lies about 141 units from the target, so a
    // crossing farther off than that is not accepted.
    GVector2 best(target.x + 100.0f, target.y + 100.0f);
    bool found = false;
    for (const CollidedEdge& contact : CollidedEdges)
    {
        GVector2 normal;
        const GLine2 line = pushedLine(contact.Edge, start, normal);
        GVector2 point;
        // Of the points where the path meets a pushed-out edge, the one closest to the target
        // wins, which gives up the least movement. Heading and speeds stay as planned in this
        // case.
        if (IntersectLines2D(line, movement, &point) &&
            (point - target).LengthSquared() < (best - target).LengthSquared())
        {
            best = point;
            found = true;
        }
    }
    if (!found)
    {
        RevertPlan(false);
        return;
    }
    Phase.Pos.x = best.x;
    Phase.Pos.z = best.y;
    if (!Unit->GetPrototype()->IsAircraft())
        Phase.Pos.y = GroundHeight(best.x, best.y);
}

// Fills CollidedUnits for ResolveUnitCollisions. Soldiers under a vehicle are not put in the list
// but dealt with at once, by running them over or asking them aside, so they don't hold the
// vehicle up. Units that are neither infantry nor vehicle skip the step.
void GDriver::CollectUnitCollisions()
{
    const GPUnit& self = *Unit->GetPrototype();
    const bool infantry = self.IsInfantry();
    const bool vehicle = self.IsVehicle();
    if (!infantry && !vehicle)
        return;
    GArray<int32> found;
    // This search is only a rough one; the circle and footprint tests below decide whether there
    // is contact.
    World().GetUnitsInArea(Phase.Pos.x, Phase.Pos.z, Unit->GetCollisionRadius(), Unit->InTheAir, nullptr, found, true);
    const GVector2 planned(Phase.Pos.x, Phase.Pos.z);
    const float r1 = self.UnitSize * 0.5f;
    for (int32 index : found)
    {
        if (index == Unit->WorldIdx)
            continue;
        GUnit* other = World().GetUnit(index);
        const GPUnit& kind = *other->GetPrototype();
        if (kind.IsProjectile() || !CanCollideWith(*other))
            continue;
        const GVector2 at = Ground(other->Pos);
        const float reach = r1 + kind.UnitSize * 0.5f;
        const bool circlesMeet = (planned - at).LengthSquared() < reach * reach;
        if (infantry)
        {
            if (kind.IsInfantry() || kind.IsTankMine() || kind.IsBomb() || kind.IsBarrier())
            {
                if (circlesMeet)
                    CollidedUnits.Add(index);
            }
            else if (kind.IsVehicle() && !IsTargetAt(MoveTarget, TARGET_TASK_MOVE_PRIORITY, index) &&
                     Footprint(at, other->Dir, kind, self.UnitSize).ContainsPoint(planned))
                CollidedUnits.Add(index);
            continue;
        }
        if (!kind.IsVehicle() && !kind.IsBarrier())
        {
            // Here the footprint belongs to the moving vehicle at its planned place and heading,
            // grown by the soldier's size. Mines and bombs drop out at this point too.
            if (!kind.IsInfantry() || !Footprint(planned, Phase.Dir, self, kind.UnitSize).ContainsPoint(at))
                continue;
            const bool enemy = !World().AreAllies(Unit->Player, other->Player);
            // The player index is range-checked before it is used in the array. An enemy who seems
            // civil to this player is asked aside instead of being run over.
            const bool looksCivil =
                Unit->Player >= 0 && Unit->Player < kPlayerCount && other->SeemsToBeCivilByPlayer[Unit->Player];
            if (enemy && !looksCivil)
                other->RunOver(Unit->WorldIdx, Unit->Pos);
            else if (MoveTarget == nullptr || MoveTarget->Task != TARGET_TASK_MOVE_PRIORITY)
                Unit->MoveAsideFrom(*other);
            continue;
        }
        // A vehicle still rolling off a ferry overlaps it by necessity and must not push the ferry
        // away.
        if (self.UnitType == UNITTYPE_FERRY && kind.IsVehicle() && other->RollingFromFerry >= 0)
            continue;
        if (circlesMeet)
            CollidedUnits.Add(index);
    }
}

// Corrects the plan unit by unit, each push starting from the position the previous one left. A
// true result makes ResolveCollisions check the final place.
bool GDriver::ResolveUnitCollisions()
{
    const GPUnit& self = *Unit->GetPrototype();
    bool status = false;
    for (int32 i = 0; i < CollidedUnits.GetCount(); ++i)
    {
        const int32 index = CollidedUnits[i];
        GUnit* other = World().GetUnit(index);
        if (other == nullptr)
            continue;
        const GPUnit& kind = *other->GetPrototype();
        const bool priorityToIt = IsTargetAt(MoveTarget, TARGET_TASK_MOVE_PRIORITY, index);
        if (kind.IsBarrier())
        {
            // Own barriers and priority moves to one pass through.
            if (index == Unit->BarrierIdx || priorityToIt ||
                IsTargetAt(Unit->InterruptedMoveTarget, TARGET_TASK_MOVE_PRIORITY, index))
                status = false;
            else
            {
                HandleCircleCircleCollision(other);
                status = true;
            }
            continue;
        }
        if (self.IsVehicle())
        {
            if (!kind.IsVehicle())
                continue;
            // Set even when a priority move skips the push, so the final check still runs;
            // IsBlockerPassable then lets the plan through.
            status = true;
            if (priorityToIt)
                continue;
            if (self.UnitType == UNITTYPE_FERRY)
            {
                // A ferry isn't deflected by vehicles: hostile or abandoned ones are run over,
                // allied ones are asked to make way.
                if (!World().AreAllies(Unit->Player, other->Player) || other->Abandoned)
                    other->RunOver(Unit->WorldIdx, Unit->Pos);
                else
                    Unit->MoveAsideFrom(*other);
                continue;
            }
            HandleCircleCircleCollision(other);
            // For these two tasks touching the other unit counts as arriving, so order and route
            // end here.
            if (IsTargetAt(MoveTarget, TARGET_TASK_PICKUP_SUPPLYBOX, index) ||
                IsTargetAt(MoveTarget, TARGET_TASK_SWAP_EQUIPMENT, index))
            {
                FinishTarget();
                ClearRoutes();
            }
            continue;
        }
        if (self.IsInfantry())
        {
            if (kind.IsInfantry() || kind.IsTankMine() || kind.IsBomb())
            {
                HandleCircleCircleCollision(other);
                status = true;
                // A medic or a soldier clearing a mine works at touching distance, so contact is
                // the arrival.
                if (IsTargetAt(MoveTarget, TARGET_TASK_MEDIC, index) ||
                    IsTargetAt(MoveTarget, TARGET_TASK_DEACTIVATE, index))
                {
                    ClearRoutes();
                    Unit->OnDriverReachedTarget();
                }
            }
            else if (kind.IsVehicle() && HandleRectCollision(other))
                status = true;
        }
    }
    return status;
}

// Pushes the planned position straight away from the other centre until the circles are just
// apart. With radii 1 and 1.5, the other at (0,0) and a plan of (2,0), the result is (2.505,0).
void GDriver::HandleCircleCircleCollision(GUnit* other)
{
    const float r1 = Unit->GetPrototype()->UnitSize * 0.5f;
    const float r2 = other->GetPrototype()->UnitSize * 0.5f;
    const GVector2 centre = Ground(other->Pos);
    // Equal centres give no direction to push in, so a small shift in x provides one.
    if (Phase.Pos.x == centre.x && Phase.Pos.z == centre.y)
    {
        GLogger::Warning("Same Unit Position: %s %sn (%f, %f)", other->ScriptID.CStr(), Unit->ScriptID.CStr(),
                         Phase.Pos.x, Phase.Pos.z);
        Phase.Pos.x += 0.1f;
    }
    GVector2 offset = GVector2(Phase.Pos.x, Phase.Pos.z) - centre;
    const float lengthSqr = offset.LengthSquared();
    if (lengthSqr > 1e-6f)
        offset *= 1.0f / std::sqrt(lengthSqr);
    else
        offset = GVector2(GMath::Sin(Phase.Dir), GMath::Cos(Phase.Dir)); // too close to have a direction
    const GVector2 pushed = centre + offset * (r1 + r2 + kClearance);
    Phase.Pos.x = pushed.x;
    Phase.Pos.z = pushed.y;
    if (!Unit->GetPrototype()->IsAircraft())
        Phase.Pos.y = GroundHeight(pushed.x, pushed.y);
    const GTarget* current = Unit->CurrentTarget;
    // A unit tending or deactivating the other keeps facing it; anyone else turns along the
    // tangent of the contact.
    if (!IsTargetAt(current, TARGET_TASK_MEDIC, other->WorldIdx) &&
        !IsTargetAt(current, TARGET_TASK_DEACTIVATE, other->WorldIdx))
        TurnAlongEdge(pushed - centre);
    SetSpeedAfterCollision();
    const float reach = r1 + r2;
    // Only reports an overlap left after the push and changes nothing.
    if ((GVector2(Phase.Pos.x, Phase.Pos.z) - centre).LengthSquared() < reach * reach)
        GLogger::Warning("%s, circle((%f,%f), %f), %s, old(%f, %f) circle((%f, %f), %f)", Unit->ScriptID.CStr(),
                         Phase.Pos.x, Phase.Pos.z, r1, other->ScriptID.CStr(), Unit->Pos.x, Unit->Pos.z, centre.x,
                         centre.y, r2);
}

// Stops a soldier at the vehicle's grown footprint and slides him along its side, unless the
// vehicle is the target of his order. Returns false when his path doesn't touch the footprint,
// which leaves the plan as it was.
bool GDriver::HandleRectCollision(GUnit* vehicle)
{
    const GPUnit& self = *Unit->GetPrototype();
    const GOrientedRect footprint =
        Footprint(Ground(vehicle->Pos), vehicle->Dir, *vehicle->GetPrototype(), self.UnitSize);
    const GVector2 current = Ground(Unit->Pos);
    // Tests the place he stands on now, not the planned one. The plan is not altered, so he can
    // walk out of the footprint.
    if (footprint.ContainsPoint(current))
    {
        // Already inside: a moving vehicle passes over him; a standing one
        // asks him to step aside.
        if (!vehicle->IsMoving())
            vehicle->MoveAsideFrom(*Unit);
        return true;
    }
    GVector2 point, normal;
    const GLineSection movement(current, GVector2(Phase.Pos.x, Phase.Pos.z));
    if (!GOrientedRect::SegmentContact(footprint, movement, &point, &normal))
        return false;
    // Stops as RevertPlan does but keeps the planned position.
    auto stand = [&]() {
        Phase.Speed = GVector3(0.0f, 0.0f, 0.0f);
        Phase.MoveSpeed = 0.0f;
        Phase.TurnSpeed = 0.0f;
        Phase.SpeedGear = 0;
        Phase.TurnGear = 0;
        Phase.StrafeGear = 0;
    };
    if (MoveTarget != nullptr && MoveTarget->Type == TARGET_TYPE_UNIT && MoveTarget->UnitIdx == vehicle->WorldIdx)
    {
        switch (MoveTarget->Task)
        {
        case TARGET_TASK_GO_ABOARD:
            // Touching a vehicle ends the boarding walk; a building is not boarded by contact and
            // he slides along it instead.
            if (!vehicle->GetPrototype()->IsBuilding())
            {
                FinishTarget();
                ClearRoutes();
                stand();
                return true;
            }
            break;
        case TARGET_TASK_REPAIR:
        case TARGET_TASK_AMMO:
        case TARGET_TASK_EXECUTE_MODDING:
        {
            // He is set down at the contact point, just outside the footprint, before the arrival
            // is reported.
            const GVector2 out = point + normal * kClearance;
            Phase.Pos.x = out.x;
            Phase.Pos.z = out.y;
            stand();
            ClearRoutes();
            Unit->OnDriverReachedTarget();
            return true;
        }
        case TARGET_TASK_PICKUP_EQUIPMENT:
            FinishTarget();
            ClearRoutes();
            return true;
        case TARGET_TASK_SWAP_EQUIPMENT:
            FinishTarget();
            ClearRoutes();
            // Unlike the pickup, a swap goes on to the slide below, so he also leaves the
            // footprint.
            break;
        default:
            break;
        }
    }
    TurnAlongEdge(normal);
    GVector2 back = current - point;
    const float length = back.Length();
    // Moves the contact point back along his path by exactly the clearance; the division by length
    // turns the vector into a unit one.
    if (length > 0.0f)
        point += back * (kClearance / length);
    // Only the part of the movement across the side is removed. With normal (1,0), contact x 5.005
    // and planned x 4.6, the offset is -0.405, so x becomes 5.005 and z is kept.
    const float offset = (Phase.Pos.x - point.x) * normal.x + (Phase.Pos.z - point.y) * normal.y;
    Phase.Pos.x -= normal.x * offset;
    Phase.Pos.z -= normal.y * offset;
    // No aircraft test is needed because this is called for infantry only.
    Phase.Pos.y = GroundHeight(Phase.Pos.x, Phase.Pos.z);
    SetSpeedAfterCollision();
    return true;
}
