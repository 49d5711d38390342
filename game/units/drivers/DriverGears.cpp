// Speed and turn gears: wanted speeds become gears one step a frame, gears
// become speeds, speeds become position and heading. Braking distances are
// computed from the same steps so that a unit stops on its point and turns
// onto its heading.

#include <cmath>

#include "core/base/Logger.h"
#include "core/geometry/OrientedRect.h"
#include "core/math/Elementary.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/map/Angle.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;

// Zero gives 0, not 1. The single-gear turn relies on this to stand still when the unit does.
float SignOf(float value)
{
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}
} // namespace

// --- Per-kind rates ---------------------------------------------------------

float GDriver::GetMaxSpeed() const
{
    return Prototype->MaxMoveSpeed;
}

float GDriver::GetMaxTurnSpeed() const
{
    return Prototype->MaxSpinSpeed;
}

// Sets only the wanted turn; StepTurnPhase moves the gear towards it. The derived drivers must
// scale by the same maximum that their own StepTurnPhase compares with.
void GDriver::SetTurnFactor(float factor)
{
    NeedTurnSpeed = GetMaxTurnSpeed() * factor;
}

float GDriver::GetTurnRadius() const
{
    const float half = Unit->GetPrototype()->UnitSize * 0.5f;
    // Never smaller than half the unit, since IsLocalPointReached uses it as the radius within
    // which a route point can count as reached.
    return Prototype->TurnRadius > half ? Prototype->TurnRadius : half;
}

// Turn per frame for the current gear: gear 2 of 4 with a maximum of 0.1 gives 0.05. At a
// standstill the sign is left alone, so the unit can turn on the spot.
void GDriver::ComputeTurnSpeed()
{
    float turn = float(Phase.TurnGear) / float(Prototype->MaxSpinGear) * GetMaxTurnSpeed();
    if (Phase.MoveSpeed != 0.0f)
        turn *= SignOf(Phase.MoveSpeed); // reversing mirrors the turn
    Phase.TurnSpeed = turn;
}

namespace
{
// The walker's stance speeds from its animation prototype: 0 when the
// stance has no entry.
const GPWalkerStateProperties* WalkerState(const GUnit& unit)
{
    // The cast gives null when the unit has no walker animation, and the index is checked before
    // use, so callers need to test for null only.
    const auto* animation = dynamic_cast<const GPWalkerAnimation*>(unit.GetPrototype()->Animation);
    const int32 state = unit.UnitStateProperties.ActiveState;
    if (animation == nullptr || state < 0 || state >= animation->StateProperties.GetCount())
        return nullptr;
    return &animation->StateProperties[state];
}
} // namespace

float GWalkerDriver::GetMaxSpeed() const
{
    const GUnitStateProperties& state = Unit->UnitStateProperties;
    // No walking while going down into a lower stance, nor while a stance
    // change starts from standing.
    if ((state.StartStateChanging || state.StateChanging) && state.ActiveState < state.OldState)
        return 0.0f;
    if (state.StartStateChanging && Unit->MoveState == MOVESTATE_IDLE)
        return 0.0f;
    // A stance without an entry gives 0 and the walker stands. Code dividing by the maximum speed
    // must allow for this 0, as StepStrafePhase and SetSpeedAfterCollision do.
    const GPWalkerStateProperties* properties = WalkerState(*Unit);
    return properties != nullptr ? properties->MoveSpeed : 0.0f;
}

float GWalkerDriver::GetMaxTurnSpeed() const
{
    const GPWalkerStateProperties* properties = WalkerState(*Unit);
    return properties != nullptr ? properties->SpinSpeed : 0.0f;
}

// Heading change per unit of distance at full wheel angle. An angle of 0.6 and a wheel base of 3
// give 0.2, so two units driven turn the vehicle by 0.4. Without a wheel base it doesn't turn.
float GTurnInAngleDriver::TopRate() const
{
    return Kind->Wheel_Base > 0.0f ? Kind->MaxWheelAngle / Kind->Wheel_Base : 0.0f;
}

float GTurnInAngleDriver::GetMaxTurnSpeed() const
{
    // The maximum holds at full driving speed; ComputeTurnSpeed gives less when the vehicle is
    // slower.
    return TopRate() * Kind->MaxMoveSpeed;
}

void GTurnInAngleDriver::SetTurnFactor(float factor)
{
    NeedTurnSpeed = TopRate() * Kind->MaxMoveSpeed * factor;
}

void GTurnInAngleDriver::ComputeTurnSpeed()
{
    // The turn depends on the distance driven: with a top rate of 0.2, gear 2 of 4 and speed 0.5
    // it is 0.05, and at a standstill it is 0. A negative speed mirrors it by its own sign.
    Phase.TurnSpeed = float(Phase.TurnGear) * Phase.MoveSpeed / float(Kind->MaxSpinGear) * TopRate();
}

void GTurnInAngleDriver::StepTurnPhase()
{
    // The gear is valued at full driving speed, the scale on which SetTurnFactor sets the need.
    // Valued at the real speed, a standing vehicle would show 0 and keep shifting its gear.
    const float current = float(Phase.TurnGear) * Kind->MaxMoveSpeed / float(Kind->MaxSpinGear) * TopRate();
    if (NeedTurnSpeed > current)
        ++Phase.TurnGear;
    else if (NeedTurnSpeed < current)
        --Phase.TurnGear;
    ComputeTurnSpeed();
}

float GBoatDriver::GetMaxTurnSpeed() const
{
    return Kind->TurnFactor * Kind->MaxMoveSpeed;
}

void GBoatDriver::SetTurnFactor(float factor)
{
    NeedTurnSpeed = Kind->TurnFactor * Kind->MaxMoveSpeed * factor;
}

void GBoatDriver::ComputeTurnSpeed()
{
    // Same scheme as the wheeled driver, with TurnFactor as the turn per distance: a boat without
    // way on doesn't turn.
    Phase.TurnSpeed = float(Phase.TurnGear) * Phase.MoveSpeed / float(Kind->MaxSpinGear) * Kind->TurnFactor;
}

void GBoatDriver::StepTurnPhase()
{
    // Valued at full speed to match SetTurnFactor, not at the speed the boat really makes.
    const float current = float(Phase.TurnGear) * Kind->MaxMoveSpeed / float(Kind->MaxSpinGear) * Kind->TurnFactor;
    if (NeedTurnSpeed > current)
        ++Phase.TurnGear;
    else if (NeedTurnSpeed < current)
        --Phase.TurnGear;
    ComputeTurnSpeed();
}

// --- Gear steps -------------------------------------------------------------

void GDriver::StepSpeedPhase()
{
    const int32 gears = Prototype->MaxSpeedGear;
    // With a single gear the wanted speed applies at once, and SpeedGear isn't touched.
    if (gears == 1)
    {
        Phase.MoveSpeed = NeedSpeed;
        return;
    }
    // One gear a frame at most: with 4 gears and a maximum of 0.8, a start from rest runs through
    // 0.2, 0.4, 0.6 and 0.8.
    if (NeedSpeed > Phase.MoveSpeed && Phase.SpeedGear < gears)
        ++Phase.SpeedGear;
    else if (NeedSpeed < Phase.MoveSpeed && Phase.SpeedGear > -gears)
        --Phase.SpeedGear;
    // Recomputed even when the gear stays, so a walker's speed follows a change of stance in the
    // same frame.
    Phase.MoveSpeed = GetMaxSpeed() * float(Phase.SpeedGear) / float(gears);
}

void GDriver::StepTurnPhase()
{
    const int32 gears = Prototype->MaxSpinGear;
    if (gears == 1)
    {
        // A single spin gear turns only while moving.
        Phase.TurnSpeed = NeedTurnSpeed * SignOf(Phase.MoveSpeed);
        return;
    }
    // A wanted turn between two gears makes the gear alternate: with 3 gears, a maximum of 0.1 and
    // a need of 0.05, it swings between 0.033 and 0.067. There is no clamp; the gear stays in
    // range as long as the need stays within the maximum.
    const float current = float(Phase.TurnGear) / float(gears) * GetMaxTurnSpeed();
    if (NeedTurnSpeed > current)
        ++Phase.TurnGear;
    else if (NeedTurnSpeed < current)
        --Phase.TurnGear;
    ComputeTurnSpeed();
}

void GDriver::StepStrafePhase()
{
    const float maxSpeed = GetMaxSpeed();
    const int32 gears = Prototype->MaxSpeedGear;
    // The wanted gear is cut towards zero: 4 gears, a need of 0.5 and a maximum of 0.8 give 2.5,
    // hence gear 2. A maximum of 0 means no strafing and avoids the division.
    const int32 wanted = maxSpeed != 0.0f ? int32(float(gears) * NeedStrafeSpeed / maxSpeed) : 0;
    if (gears == 1)
        Phase.StrafeGear = wanted;
    else if (Phase.StrafeGear < wanted)
        ++Phase.StrafeGear;
    else if (Phase.StrafeGear > wanted)
        --Phase.StrafeGear;
}

// Replaces a wanted speed against the current motion by 0, so the unit first comes to rest. It
// must run before StepSpeedPhase, which reads NeedSpeed.
void GDriver::StopBeforeReverse()
{
    if ((Phase.MoveSpeed < 0.0f && NeedSpeed > 0.0f) || (Phase.MoveSpeed > 0.0f && NeedSpeed < 0.0f))
        NeedSpeed = 0.0f;
}

void GDriver::CheckSpeedFinite() const
{
    // Targets and positions are checked where they enter (orders, maps,
    // saves), so a non-finite speed here is a broken invariant.
    if (!std::isfinite(Phase.Speed.x) || !std::isfinite(Phase.Speed.y) || !std::isfinite(Phase.Speed.z))
        GLogger::Panic("Phase Speed is not finite:%d", Unit->WorldIdx);
}

// --- Movement steps ---------------------------------------------------------

void GWalkerDriver::MovementStep()
{
    // The order matters: the wanted speed is settled first, then the gears step, and only then is
    // the position moved by the speeds they give.
    StopBeforeReverse();
    StepSpeedPhase();
    StepTurnPhase();
    StepStrafePhase();
    SetPosDirFromSpeedValues();
    // The shared integration has no vertical part, so the walker takes its height here, after x
    // and z are final.
    Phase.Pos.y = GroundHeight(Phase.Pos.x, Phase.Pos.z);
}

void GTurnInPlaceDriver::MovementStep()
{
    StopBeforeReverse();
    StepSpeedPhase();
    StepTurnPhase();
    SetPosDirFromSpeedValues();
}

void GTurnInAngleDriver::MovementStep()
{
    StopBeforeReverse();
    StepSpeedPhase();
    StepTurnPhase();
    SetPosDirFromSpeedValues();
    // Follows the gear and not the turn speed, so the wheels can stand turned while the vehicle is
    // at rest.
    Unit->WheelTurnAngle = float(Phase.TurnGear) / float(Kind->MaxSpinGear) * Kind->MaxWheelAngle;
}

// Unlike the ground drivers, a boat doesn't take its height from the ground.
void GBoatDriver::MovementStep()
{
    StopBeforeReverse();
    StepSpeedPhase();
    StepTurnPhase();
    SetPosDirFromSpeedValues();
}

// Joins forward and sideways speed into one movement and moves the unit by it. Speeds are
// distances per frame, so no time factor appears.
void GDriver::SetPosDirFromSpeedValues()
{
    const float maxSpeed = GetMaxSpeed();
    const float strafe = maxSpeed * float(Phase.StrafeGear) / float(Prototype->MaxSpeedGear);
    // Headings count from +z towards +x, hence sine for x and cosine for z. Equal forward and
    // strafe speeds point 45 degrees off the heading.
    const float direction = GAngle::Add(Phase.Dir, GMath::Atan2(strafe, Phase.MoveSpeed));
    float speed = std::sqrt(Phase.MoveSpeed * Phase.MoveSpeed + strafe * strafe);
    // Without the cap a diagonal would be faster: 1 forward and 1 sideways make 1.41, cut to a
    // maximum of 1.
    if (speed > maxSpeed)
        speed = maxSpeed;
    Phase.Speed = GVector3(GMath::Sin(direction) * speed, 0.0f, GMath::Cos(direction) * speed);
    CheckSpeedFinite();
    // The turn comes after the speed was computed, so this frame still moves along the old
    // heading.
    Phase.Dir = GAngle::Add(Phase.Dir, Phase.TurnSpeed);
    Phase.Pos += Phase.Speed;
}

namespace
{
// Along the heading without sideways speed: the vehicles' integration.
void IntegrateAlongHeading(GMovementPhase& phase)
{
    // As in the shared version, the movement uses the heading from before this frame's turn.
    // StrafeGear has no effect here.
    phase.Speed = GVector3(GMath::Sin(phase.Dir) * phase.MoveSpeed, 0.0f, GMath::Cos(phase.Dir) * phase.MoveSpeed);
    phase.Dir = GAngle::Add(phase.Dir, phase.TurnSpeed);
    phase.Pos += phase.Speed;
}
} // namespace

void GTurnInPlaceDriver::SetPosDirFromSpeedValues()
{
    IntegrateAlongHeading(Phase);
    CheckSpeedFinite();
    // The height is read only once x and z have moved, or it would belong to the previous place.
    Phase.Pos.y = GroundHeight(Phase.Pos.x, Phase.Pos.z);
}

void GTurnInAngleDriver::SetPosDirFromSpeedValues()
{
    IntegrateAlongHeading(Phase);
    CheckSpeedFinite();
    Phase.Pos.y = GroundHeight(Phase.Pos.x, Phase.Pos.z);
}

// Turns first and then moves, unlike the other drivers. The new velocity is the heading times the
// speed plus a share of the old sideways course, set by StrafeFactor.
void GBoatDriver::SetPosDirFromSpeedValues()
{
    // A boat keeps part of its old course when it turns.
    Phase.Dir = GAngle::Add(Phase.Dir, Phase.TurnSpeed);
    const GVector3 heading(GMath::Sin(Phase.Dir), 0.0f, GMath::Cos(Phase.Dir));
    const float m = Phase.MoveSpeed;
    const GVector3 old = Phase.Speed;
    GVector3 speed = heading * m;
    const float oldLength = old.Length();
    // A boat at rest has no course to keep, and the test also avoids dividing by zero.
    if (oldLength > 0.0f)
    {
        const GVector3 course = old * (1.0f / oldLength);
        // On a straight course at steady speed the bracket is zero. Heading +z at speed 1 with an
        // old velocity of (1,0,0) and a factor of 0.5 gives (0.5,0,1), a drift to the old side.
        speed += (course * std::fabs(m) - heading * heading.Dot(old)) * Kind->StrafeFactor;
    }
    Phase.Speed = speed;
    Phase.Pos += Phase.Speed;
}

// --- Steering ---------------------------------------------------------------

void GDriver::KeepGroupSpeed()
{
    // A movement group travels at its slowest member's speed.
    if (Unit->MovementGroup < 0)
        return;
    const float group = GetUnitLogic().GetMovementGroupMoveSpeed(Unit->WorldIdx);
    const float own = GetMaxSpeed();
    // Scales the throttle set by ComputeThrottle, so it must run after that and before
    // ApplyDirectControl. A group speed of 0.5 and an own maximum of 0.8 turn a throttle of 1 into
    // 0.625. A group speed of 0 is ignored.
    if (group > 0.0f && own > group)
        Unit->Direct_Control_Forward *= group / own;
}

// Gives full throttle or none, never a part. With brake set, the throttle drops as soon as the way
// left is no longer than the braking distance.
void GDriver::ComputeThrottle(float x, float z, bool brake)
{
    float forward = 1.0f;
    if (brake)
    {
        const float dx = x - Phase.Pos.x;
        const float dz = z - Phase.Pos.z;
        const float distanceSqr = dx * dx + dz * dz;
        if (distanceSqr < 1e-8f)
            forward = 0.0f;
        else if (Phase.SpeedGear != 0)
        {
            // The distance covered while braking one gear a frame.
            const float g = float(std::abs(Phase.SpeedGear));
            // Sum of the speeds of the lower gears still to be run through. Gear 4 of 4 at a
            // maximum of 0.8 needs 0.6 + 0.4 + 0.2 = 1.2, which is 0.2 * 4 * 3 / 2. The sum holds
            // only while StepSpeedPhase drops one gear a frame.
            const float braking = GetMaxSpeed() / float(Prototype->MaxSpeedGear) * g * (g - 1.0f) * 0.5f;
            forward = braking < std::sqrt(distanceSqr) ? 1.0f : 0.0f;
        }
    }
    // The sign is turned last, so the braking decision is the same in both directions.
    if (MoveTarget != nullptr && MoveTarget->MoveBackward)
        forward = -forward;
    Unit->Direct_Control_Forward = forward;
}

// Gives full steering to the nearer side, or none once the turn left is covered by winding the
// gear down. The result goes into Direct_Control_Turn and takes effect through ApplyDirectControl.
void GDriver::SteerTowardsHeading(float angle)
{
    const float difference = GAngle::Add(angle, -Phase.Dir);
    const float side = SignOf(difference);
    const float remaining = GAngle::Distance(angle, Phase.Dir);
    float turn;
    // From rest, an error below 0.001 is left alone, which keeps the unit from twitching around
    // its heading.
    if (Phase.TurnGear == 0)
        turn = remaining >= 0.001f ? side : 0.0f;
    else
    {
        // The angle covered while the gear winds down.
        const float g = float(std::abs(Phase.TurnGear));
        // The same sum as for braking: gear 3 of 4 at a maximum of 0.1 still covers 0.025 * 3 * 2
        // / 2 = 0.075, so with 0.05 left the steering is released.
        const float winding = GetMaxTurnSpeed() / float(Prototype->MaxSpinGear) * g * (g - 1.0f) * 0.5f;
        turn = winding < remaining ? side : 0.0f;
    }
    const bool helicopterEngaged = Unit->GetPrototype()->IsHelicopter() && Phase.TurnGear != 0;
    // The turn speed changes sign with a negative move speed, so the steering is turned round as
    // well to reach the wanted heading.
    if (Phase.MoveSpeed < 0.0f && !helicopterEngaged)
        turn = -turn; // reversing mirrors the steering
    Unit->Direct_Control_Turn = turn;
}

// Moves the unit one frame towards a route point and tells whether the point is done. Steering and
// throttle are written as direct-control inputs first, because MovementStep works from what
// ApplyDirectControl makes of them.
bool GDriver::StepTowardsLocalPoint(const GPoint2& point)
{
    if (!StrafeToTarget)
    {
        float heading = GMath::Atan2(point.x - Phase.Pos.x, point.y - Phase.Pos.z);
        // Driving backward, the rear faces the point, so the heading is half a turn off.
        if (MoveTarget != nullptr && MoveTarget->MoveBackward)
            heading = GAngle::Add(heading, kPi);
        SteerTowardsHeading(heading);
        // Braking is for the very last point only, with one point left in both routes; other
        // points are passed at full throttle.
        const bool finalApproach = LocalRoutePoints.GetCount() == 1 && GlobalRoutePoints.GetCount() == 1;
        ComputeThrottle(point.x, point.y, finalApproach);
        KeepGroupSpeed();
        ApplyDirectControl();
        MovementStep();
        // When less than one frame's turn is left, the heading is set exactly, or the unit would
        // swing past it and back.
        if (GAngle::Distance(heading, Phase.Dir) <= std::fabs(Phase.TurnSpeed))
        {
            Phase.Dir = heading;
            Phase.TurnSpeed = 0.0f;
            Phase.TurnGear = 0;
        }
    }
    else
    {
        // A walker's last short hop: straight to the point without turning.
        ComputeThrottle(point.x, point.y, true);
        KeepGroupSpeed();
        ApplyDirectControl();
        StepSpeedPhase();
        const float dx = point.x - Phase.Pos.x;
        const float dz = point.y - Phase.Pos.z;
        // Already on the point: returning here avoids dividing by a distance of zero.
        if (std::fabs(dx) < 1e-6f && std::fabs(dz) < 1e-6f)
            return true;
        const float distance = std::sqrt(dx * dx + dz * dz);
        // The step is cut to the distance left, so with a speed of 1.2 and 0.4 to go the walker
        // lands on the point.
        const float step = Phase.MoveSpeed < distance ? Phase.MoveSpeed : distance;
        Phase.Speed = GVector3(dx / distance * step, 0.0f, dz / distance * step);
        Phase.Pos += Phase.Speed;
        if (!Unit->GetPrototype()->IsAircraft())
            Phase.Pos.y = GroundHeight(Phase.Pos.x, Phase.Pos.z);
    }
    return IsLocalPointReached(point);
}

// Outside the turn radius a point counts only as a cut corner, inside it the last point and the
// points between have their own rules. BestArriveDistanceSqr carries the closest approach from
// frame to frame.
bool GDriver::IsLocalPointReached(const GPoint2& point)
{
    const float r = GetTurnRadius();
    const float dx = point.x - Phase.Pos.x;
    const float dz = point.y - Phase.Pos.z;
    const float distanceSqr = dx * dx + dz * dz;
    bool reached = false;
    if (distanceSqr > r * r)
    {
        // A corner cut: past the point's corner and with a free way to the
        // next one.
        const bool onPath = MoveTarget != nullptr && MoveTarget->PathIdx >= 0;
        // Corners are cut only within twice the turn radius, or 10/3 units if that is larger.
        const float nearEnough = r * 2.0f > 10.0f / 3.0f ? r * 2.0f : 10.0f / 3.0f;
        // A past point of (0,0) means that none is set, and then there is no corner to judge by.
        const bool pastSet = PastLocalRoutePoint.x != 0.0f || PastLocalRoutePoint.y != 0.0f;
        if (!onPath && LocalRoutePoints.GetCount() >= 2 && distanceSqr < nearEnough * nearEnough && pastSet)
        {
            const GPoint2 next = LocalRoutePoints[1].Point;
            const float toPast = GMath::Atan2(PastLocalRoutePoint.x - point.x, PastLocalRoutePoint.y - point.y);
            const float toNext = GMath::Atan2(next.x - point.x, next.y - point.y);
            const float toUnit = GMath::Atan2(-dx, -dz);
            // Angles are taken around the point, from the leg just travelled. If the next leg lies
            // 90 degrees from it and the unit 135, the unit is already beyond the corner.
            if (GAngle::Distance(toUnit, toPast) > GAngle::Distance(toNext, toPast))
            {
                GOrientedRect rect;
                // A strip as wide as the unit, from here to the next point, has to be clear of
                // units before the corner is skipped.
                rect.SetFromSegment(Phase.Pos.x, Phase.Pos.z, next.x, next.y, Unit->GetPrototype()->UnitWidth);
                GArray<int32> blockers;
                CollectBlockingUnits(std::sqrt(distanceSqr) + 10.0f, blockers);
                const bool blocked = IsRectOccupied(rect, blockers);
                reached = !blocked;
            }
        }
    }
    else if (LocalRoutePoints.GetCount() <= 1)
    {
        // The last point: reached the first frame the distance stops
        // shrinking.
        if (distanceSqr < BestArriveDistanceSqr)
            BestArriveDistanceSqr = distanceSqr;
        else
            reached = true;
    }
    else
    {
        const GVector2 step(Phase.Speed.x, Phase.Speed.z);
        const GPoint2 next = LocalRoutePoints[1].Point;
        const float legTurn = GAngle::Add(GMath::Atan2(next.x - point.x, next.y - point.y), -Phase.Dir);
        // The unit is still turning away from the next leg. It then keeps to this point until the
        // distance stops shrinking, unless one step would reach it.
        const bool againstTurn = Phase.TurnSpeed != 0.0f && SignOf(legTurn) != SignOf(Phase.TurnSpeed);
        if (distanceSqr > step.LengthSquared() && againstTurn)
        {
            if (distanceSqr < BestArriveDistanceSqr)
                BestArriveDistanceSqr = distanceSqr;
            else
                reached = true;
        }
        else
            reached = true;
    }
    // Reset for the next point. A small leftover value would make that point look passed in its
    // first frame inside the radius.
    if (reached)
        BestArriveDistanceSqr = 10000.0f;
    return reached;
}

// Turns the unit by one frame and returns true once the heading is reached. Drivers that turn in
// an angle need way on to turn, so for a pure direction target they shuttle back and forth within
// their turn radius.
bool GDriver::TurnToDirection(float angle)
{
    // Once the point of a point-and-direction order is reached, the heading is final and moving
    // backward no longer turns it round.
    const bool reachedPointDir = ReachedTarget && MoveTarget != nullptr &&
                                 MoveTarget->Type == TARGET_TYPE_POINT_AND_DIR;
    const bool reversing = TurnsInAngle() ? BackwardYTurn
                                          : (MoveTarget != nullptr && MoveTarget->MoveBackward && !reachedPointDir);
    SteerTowardsHeading(reversing ? GAngle::Add(angle, kPi) : angle);

    if (TurnsInAngle() && MoveTarget != nullptr && MoveTarget->Type == TARGET_TYPE_DIR)
    {
        // Back and forth around a pivot until the heading is right.
        GTarget& target = *MoveTarget;
        // A point of (0,0) means no pivot yet, so the current place becomes the pivot in the first
        // frame.
        if (target.Point.x == 0.0f && target.Point.z == 0.0f)
            target.Point = Phase.Pos;
        const float dx = Phase.Pos.x - target.Point.x;
        const float dz = Phase.Pos.z - target.Point.z;
        const float r = GetTurnRadius();
        const bool outside = dx * dx + dz * dz > r * r;
        // The direction flips once on leaving the circle. The flag holds until the unit is back
        // inside, otherwise it would flip in each frame outside.
        if (outside && !DirTargetTurnInAngleOutSideRange)
        {
            target.MoveBackward = !target.MoveBackward;
            DirTargetTurnInAngleOutSideRange = true;
        }
        else if (!outside)
            DirTargetTurnInAngleOutSideRange = false;
        if (BackwardYTurn)
        {
            const bool against = (Phase.MoveSpeed < 0.0f && !target.MoveBackward) ||
                                 (Phase.MoveSpeed > 0.0f && target.MoveBackward);
            // The flag is brought in line with the real motion, or turned when the unit stands
            // stuck, so that it tries the other way.
            if (against || (Phase.MoveSpeed == 0.0f && Stucked && StuckCounter < 2))
                target.MoveBackward = !target.MoveBackward;
        }
        Unit->Direct_Control_Forward = target.MoveBackward ? -0.5f : 0.5f;
    }
    ApplyDirectControl();
    MovementStep();

    // The inputs served only this frame's step. Left set, they would look like a player's input to
    // TurnAlongEdge.
    auto clearInputs = [&]() {
        Unit->Direct_Control_Forward = 0.0f;
        Unit->Direct_Control_Turn = 0.0f;
        Unit->Direct_Control_Strafe = 0.0f;
    };
    // With an interrupted order and a route waiting, the turn may end early: on the first point,
    // within half the unit's size, and no more than 10 degrees off the leg to the second.
    if (Unit->InterruptedMoveTarget != nullptr && LocalRoutePoints.GetCount() > 1)
    {
        const GPoint2 first = LocalRoutePoints[0].Point;
        const GPoint2 second = LocalRoutePoints[1].Point;
        const float dx = first.x - Phase.Pos.x;
        const float dz = first.y - Phase.Pos.z;
        const float half = Unit->GetPrototype()->UnitSize * 0.5f;
        const float leg = GMath::Atan2(second.x - first.x, second.y - first.y);
        if (dx * dx + dz * dz <= half * half && GAngle::Distance(leg, Phase.Dir) <= 10.0f * kPi / 180.0f)
        {
            Phase.TurnGear = 0;
            Phase.TurnSpeed = 0.0f;
            clearInputs();
            DirTargetTurnInAngleOutSideRange = false;
            BackwardYTurn = false;
            return true;
        }
    }
    if (GAngle::Distance(angle, Phase.Dir) > std::fabs(Phase.TurnSpeed))
    {
        // Only shuttling drivers are tested for being stuck during a turn.
        if (TurnsInAngle())
            StuckTest();
        clearInputs();
        return false;
    }
    if (!TurnsInAngle())
    {
        // The remaining error is smaller than one frame's turn, so the heading is set exactly.
        // Drivers that turn in an angle keep theirs.
        Phase.Dir = angle;
        Phase.TurnSpeed = 0.0f;
        Phase.TurnGear = 0;
    }
    DirTargetTurnInAngleOutSideRange = false;
    BackwardYTurn = false;
    clearInputs();
    return true;
}

// --- Collision responses ----------------------------------------------------

void GDriver::SetSpeedAfterCollision()
{
    const float maxSpeed = GetMaxSpeed();
    // Twice the distance moved, up to the maximum, lets a slowed unit pick up again: 0.2 moved
    // gives 0.4, while 0.3 would give 0.6 and is cut to a maximum of 0.5.
    GVector3 speed = (Phase.Pos - Unit->Pos) * 2.0f;
    const float length = speed.Length();
    if (length > maxSpeed && length > 0.0f)
        speed *= maxSpeed / length;
    Phase.Speed = speed;
    CheckSpeedFinite();
    const float along = speed.x * GMath::Sin(Phase.Dir) + speed.z * GMath::Cos(Phase.Dir);
    const float old = Phase.MoveSpeed;
    // A push backward must not look like reversing, so the old sign is kept: with an old speed of
    // 0.5, -0.2 along the heading becomes 0.2.
    Phase.MoveSpeed = (old == 0.0f || SignOf(along) == SignOf(old)) ? along : -along;
    // The gear is matched to the new speed, cut towards zero, so StepSpeedPhase goes on from
    // there: 0.5 of 0.8 with 4 gears is gear 2.
    Phase.SpeedGear =
        maxSpeed != 0.0f ? int32(Phase.MoveSpeed * float(Prototype->MaxSpeedGear) / maxSpeed) : 0;
}

// Turns the unit towards the wall's tangent that lies nearer to where it wants to go. The normal
// must point from the wall to the unit.
void GDriver::TurnAlongEdge(const GVector2& normal)
{
    // Does nothing while the unit is stuck, nor when a turn is wanted and DirectController is 0 or
    // above.
    if (Stucked || !(NeedTurnSpeed == 0.0f || Unit->DirectController < 0))
        return;
    const float moving = Phase.MoveSpeed < 0.0f ? GAngle::Add(Phase.Dir, kPi) : Phase.Dir;
    // The direction the unit would rather go: its heading, or the next
    // route point while following a route without a player's input.
    float wanted = moving;
    const bool hasInput = Unit->Direct_Control_Forward != 0.0f || Unit->Direct_Control_Turn != 0.0f ||
                          Unit->Direct_Control_Strafe != 0.0f;
    if (MoveTarget != nullptr && LocalRoutePoints.GetCount() > 0 && !hasInput)
    {
        const GPoint2 next = LocalRoutePoints[0].Point;
        wanted = GMath::Atan2(next.x - Phase.Pos.x, next.y - Phase.Pos.z);
        if (MoveTarget->MoveBackward)
            wanted = GAngle::Add(wanted, kPi);
    }
    // The wall's tangent: into the wall turned by 90 degrees towards it.
    const float into = GMath::Atan2(-normal.x, -normal.y);
    const float left = GAngle::Add(into, -kPi * 0.5f);
    const float right = GAngle::Add(into, kPi * 0.5f);
    // For a normal of (1,0) the tangents are 180 and 0 degrees; a wanted direction of 30 picks 0,
    // being 30 away against 150.
    const float tangent = GAngle::Distance(left, wanted) <= GAngle::Distance(right, wanted) ? left : right;
    // A reversing unit moves along the tangent with its rear, so its heading is the opposite.
    const float tangentHeading = Phase.MoveSpeed < 0.0f ? GAngle::Add(tangent, kPi) : tangent;
    const float difference = GAngle::Add(tangentHeading, -Phase.Dir);
    if (std::fabs(difference) < 0.0001f)
    {
        Phase.Dir = tangentHeading;
        Phase.TurnSpeed = 0.0f;
        Phase.TurnGear = 0;
        return;
    }
    const int32 gears = Prototype->MaxSpinGear;
    // Two gears at once, against one in a normal step, so the unit swings off the wall quickly.
    // The clamp keeps gear 3 of 4 from becoming 5.
    int32 gear = Phase.TurnGear + (difference > 0.0f ? 2 : -2);
    gear = gear > gears ? gears : (gear < -gears ? -gears : gear);
    Phase.TurnGear = gear;
    if (TurnsInAngle())
    {
        // The wheeled ComputeTurnSpeed scales with the driving speed and gives nothing at a
        // standstill; this form still turns a vehicle stopped by the wall.
        float turn = float(gear) / float(gears) * GetMaxTurnSpeed();
        if (Phase.MoveSpeed != 0.0f)
            turn *= SignOf(Phase.MoveSpeed);
        Phase.TurnSpeed = turn;
    }
    else
        ComputeTurnSpeed();
    if (Unit->GetPrototype()->IsHelicopter())
    {
        // A helicopter also slips sideways in the direction of the turn, within its speed gears.
        const int32 speedGears = Prototype->MaxSpeedGear;
        int32 strafe = Phase.StrafeGear + (difference > 0.0f ? 2 : -2);
        Phase.StrafeGear = strafe > speedGears ? speedGears : (strafe < -speedGears ? -speedGears : strafe);
    }
    // A turn larger than the difference is cut to land on the tangent. Otherwise it is added to
    // the unit's written heading and not to Phase.Dir, so it replaces the planned turn and
    // repeated contacts in one frame don't add up.
    if (std::fabs(difference) < std::fabs(Phase.TurnSpeed))
        Phase.Dir = tangentHeading;
    else
        Phase.Dir = GAngle::Add(Unit->Dir, Phase.TurnSpeed);
}

// Keeps the movement along the wall and drops the part across it. The contact point is changed for
// the caller too, as it is passed by reference.
void GDriver::SlideAlongEdge(GVector2& point, const GVector2& normal)
{
    TurnAlongEdge(normal);
    // The same gap as kClearance in the collision pass; keep the two equal.
    point += normal * 0.005f;
    // With normal (1,0), contact x 2 and a plan of (1.4,7), the point moves to 2.005, the offset
    // is -0.605 and the unit ends at (2.005,7).
    const float offset = (Phase.Pos.x - point.x) * normal.x + (Phase.Pos.z - point.y) * normal.y;
    Phase.Pos.x -= normal.x * offset;
    Phase.Pos.z -= normal.y * offset;
    if (!Unit->GetPrototype()->IsAircraft())
        Phase.Pos.y = GroundHeight(Phase.Pos.x, Phase.Pos.z);
    SetSpeedAfterCollision();
}
