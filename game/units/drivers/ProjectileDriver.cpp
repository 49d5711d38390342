// The projectile driver: the five flight laws, one step a logic frame.

#include "game/units/drivers/ProjectileDriver.h"

#include <cfloat>
#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kTwoPi;
using GMath::kHalfPi;
// The motor's thrust per frame for a thrust factor of 1.
constexpr float kThrustScale = 0.00375f;

float Length(const GVector3& v)
{
    // Height counts here, and therefore in Distance too.
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Distance(const GPoint3& a, const GPoint3& b)
{
    return Length(GVector3(a.x - b.x, a.y - b.y, a.z - b.z));
}

// The angle between two unit vectors, 0 to pi.
float AngleBetween(const GVector3& a, const GVector3& b)
{
    float c = a.x * b.x + a.y * b.y + a.z * b.z;
    // Rounding can push the product of two unit vectors slightly past 1, where the arc cosine has
    // no value.
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    return GMath::Acos(c);
}

GVector3 Normalised(const GVector3& v)
{
    const float length = Length(v);
    // A zero vector comes back as zero instead of dividing by zero; SteerFlightTowards tests for
    // that result.
    return length > 0.0f ? GVector3(v.x / length, v.y / length, v.z / length) : GVector3(0.0f, 0.0f, 0.0f);
}

bool IsLive(const GUnit* unit)
{
    // A dying unit counts as gone even while its object still exists.
    return unit != nullptr && !unit->Dying;
}
} // namespace

G_RTTI_DESCRIBE_ENUM(GGuidedState)
{
    G_RTTI_VALUE(GUIDEDSTATE_PUSH, "push");
    G_RTTI_VALUE(GUIDEDSTATE_FLYUP, "flyup");
    G_RTTI_VALUE(GUIDEDSTATE_TOTARGET, "totarget");
    G_RTTI_VALUE(GUIDEDSTATE_NOFUEL, "nofuel");
}

G_RTTI_DESCRIBE_ENUM(GCruiseState)
{
    G_RTTI_VALUE(CRUISESTATE_CLOSERTO, "closerto");
    G_RTTI_VALUE(CRUISESTATE_TOTARGET, "totarget");
}

G_RTTI_DESCRIBE_ENUM(GReconState)
{
    G_RTTI_VALUE(RECONSTATE_TOTARGET, "totarget");
    G_RTTI_VALUE(RECONSTATE_CIRCLE, "circle");
    G_RTTI_VALUE(RECONSTATE_SEARCHEXIT, "searchexit");
    G_RTTI_VALUE(RECONSTATE_MOVEAWAY, "moveaway");
}

// These records carry a shot in the air through a saved game, so a new field of GProjectileFlight
// has to be listed here as well, or a loaded shot resumes with its default.
G_RTTI_DESCRIBE(GProjectileFlight)
{
    G_RTTI_MEMBER(Fuel);
    G_RTTI_MEMBER(FirstRefresh);
    G_RTTI_MEMBER(StartPosition);
    G_RTTI_MEMBER(TargetPosition);
    G_RTTI_MEMBER(ExitPosition);
    G_RTTI_MEMBER(MinTargetDistance);
    G_RTTI_MEMBER(GuidedState);
    G_RTTI_MEMBER(TargetLostTimeCounter);
    G_RTTI_MEMBER(CruiseState);
    G_RTTI_MEMBER(ReconState);
    G_RTTI_MEMBER(ReconRadius);
    G_RTTI_MEMBER(CircleSumAngle);
    G_RTTI_MEMBER(MinDiffAngle);
    G_RTTI_MEMBER(GroundTarget);
    G_RTTI_MEMBER(ExitAngleShrinking);
}

GDriver* GPProjectileDriver::CreateDriver(GUnit* unit)
{
    return new GProjectileDriver(this, unit);
}

GProjectileDriver::GProjectileDriver(GPProjectileDriver* prototype, GUnit* unit)
    : GDriver(prototype, unit), Kind(prototype)
{
    // Fuel is a whole number of frames, one burnt in each step, and the fraction is cut off: 90.7
    // gives 90.
    Flight.Fuel = int32(prototype->MaxFuel);
}

GProjectileUnit& GProjectileDriver::Projectile() const
{
    // Only projectile prototypes name this driver kind.
    return static_cast<GProjectileUnit&>(*Unit);
}

float GProjectileDriver::Gravity() const
{
    // The prototype is cast only once it is known to be a projectile's; other units fall with a
    // factor of 1.
    const GPUnit* prototype = Unit->GetPrototype();
    const float factor = prototype->IsProjectile() ? static_cast<const GPProjectileUnit*>(prototype)->FakeGravityFactor
                                                   : 1.0f;
    return factor * GravityPerFrameSquared;
}

void GProjectileDriver::ServerRefresh()
{
    GUnit& unit = *Unit;
    // Projectile() casts the unit without a check, so other units have to be turned away before
    // anything below runs.
    if (!unit.GetPrototype()->IsProjectile())
        return;
    // The set-up waits for the first step because it reads the unit's orders, attacker and aim
    // point. The flag is part of the saved state, so a shot loaded in mid-flight is not set up
    // again.
    if (Flight.FirstRefresh)
    {
        Flight.FirstRefresh = false;
        InitFlight();
    }
    // The hit search looks along the segment flown this frame.
    unit.StorePreviousPosition();
    // Has to follow InitFlight, which writes the height and speed of cruise and recon shots to the
    // unit itself. From here on the step works on Phase, and MovePhaseToUnit hands the result back
    // at the end.
    CopyPhaseFromUnit();
    // The position moves by the speed left from the frame before; the flight law below then mostly
    // sets the speed for the next one.
    Phase.Pos.x += Phase.Speed.x;
    Phase.Pos.y += Phase.Speed.y;
    Phase.Pos.z += Phase.Speed.z;
    // Stops at 0, the value that the flight laws test for as burnt out.
    if (Flight.Fuel > 0)
        --Flight.Fuel;
    GProjectileUnit& projectile = Projectile();
    // Once the target is dead or gone the shot forgets its index. A guided shot then keeps flying
    // to the last TargetPosition it recorded and, unless it was fired at the ground, starts
    // counting lost frames.
    if (projectile.TargetUnit >= 0 && !IsLive(World().GetUnit(projectile.TargetUnit)))
        projectile.TargetUnit = -1;
    switch (Kind->ProjectileType)
    {
    case PROJECTILE_BALLISTIC:
        FallStep();
        break;
    case PROJECTILE_RPG:
        // The motor burns flat.
        if (Flight.Fuel == 0)
            FallStep();
        break;
    case PROJECTILE_GUIDED:
        GuidedStep();
        break;
    case PROJECTILE_CRUISE:
        CruiseStep();
        break;
    case PROJECTILE_RECON:
        ReconStep();
        break;
    }
    MovePhaseToUnit();
}

void GProjectileDriver::InitFlight()
{
    GUnit& unit = *Unit;
    GProjectileUnit& projectile = Projectile();
    // The target point is settled in steps, later ones winning: the aim at firing, then the shot's
    // own current order, then the attacker's current order if that is not aimed at a unit.
    Flight.StartPosition = unit.Pos;
    // Without an order of its own the shot flies to where it was aimed.
    Flight.TargetPosition = projectile.TargetPosAtShooting;
    if (unit.CurrentTarget != nullptr)
        Flight.TargetPosition = unit.CurrentTarget->Point;
    // Only a first answer, used when the attacker is dead or has no order; otherwise the type of
    // the attacker's order decides. The flag keeps GuidedStep from counting a shot at the ground
    // as one that lost its target.
    Flight.GroundTarget = projectile.TargetUnit < 0;
    const GUnit* attacker = World().GetUnit(projectile.AttackerUnit);
    if (IsLive(attacker) && attacker->CurrentTarget != nullptr)
    {
        Flight.GroundTarget = attacker->CurrentTarget->Type != TARGET_TYPE_UNIT;
        if (Flight.GroundTarget)
            Flight.TargetPosition = attacker->CurrentTarget->Point;
    }
    // The target point serves as the exit when no exit order is found. The current, primary and
    // next orders are searched before the queue, and the first exit order found wins.
    Flight.ExitPosition = Flight.TargetPosition;
    const GTarget* orders[] = {unit.CurrentTarget, unit.PrimaryTarget, unit.NextCurrentTarget};
    bool exitFound = false;
    for (const GTarget* order : orders)
        if (!exitFound && order != nullptr && order->Task == TARGET_TASK_EXITRECON)
        {
            Flight.ExitPosition = order->Point;
            exitFound = true;
        }
    for (int32 i = 0; !exitFound && i < unit.OrderQueue.GetCount(); ++i)
        if (unit.OrderQueue[i] != nullptr && unit.OrderQueue[i]->Task == TARGET_TASK_EXITRECON)
        {
            Flight.ExitPosition = unit.OrderQueue[i]->Point;
            exitFound = true;
        }
    // Both minimums start at the largest float so that the first real distance or angle is below
    // them. ReconStep also reads FLT_MAX in MinDiffAngle as "no angle measured yet".
    Flight.MinTargetDistance = FLT_MAX;
    Flight.MinDiffAngle = FLT_MAX;

    const float cruiseSpeed = Kind->MaxMoveSpeed;
    switch (Kind->ProjectileType)
    {
    case PROJECTILE_GUIDED:
        Flight.GuidedState = GUIDEDSTATE_PUSH;
        Flight.TargetLostTimeCounter = 0.0f;
        break;
    case PROJECTILE_CRUISE:
    {
        // The shot is put at its flight height at once, without a climb. ServerRefresh stores the
        // previous position after this, so the jump is not part of the segment searched for hits.
        unit.Pos.y = Kind->FlightHeight;
        Flight.StartPosition.y = Kind->FlightHeight;
        Flight.CruiseState = CRUISESTATE_CLOSERTO;
        // Only the horizontal direction counts, so the shot starts level. A target straight below
        // gives a zero direction and therefore a zero speed.
        const GVector3 flat = Normalised(
            GVector3(Flight.TargetPosition.x - unit.Pos.x, 0.0f, Flight.TargetPosition.z - unit.Pos.z));
        unit.Speed = GVector3(flat.x * cruiseSpeed, 0.0f, flat.z * cruiseSpeed);
        break;
    }
    case PROJECTILE_RECON:
    {
        // Start, target and exit are all moved to the flight height, so the distances ReconStep
        // measures are horizontal.
        unit.Pos.y = Kind->FlightHeight;
        Flight.StartPosition.y = Kind->FlightHeight;
        Flight.TargetPosition.y = Kind->FlightHeight;
        Flight.ExitPosition.y = Kind->FlightHeight;
        Flight.ReconState = RECONSTATE_TOTARGET;
        // The circle that the turn rate gives at this speed: 2 units a frame at 0.05 radians a
        // frame makes a radius of 40.
        Flight.ReconRadius = Kind->MaxSpinSpeed > 0.0f ? cruiseSpeed / Kind->MaxSpinSpeed : 0.0f;
        Flight.CircleSumAngle = 0.0f;
        // Aim beside the target so that the drone meets its circle on a
        // tangent.
        const float dx = Flight.TargetPosition.x - Flight.StartPosition.x;
        const float dz = Flight.TargetPosition.z - Flight.StartPosition.z;
        // The horizontal direction to the target turned a quarter to the right. With the target
        // straight ahead along +z, side is +x, so the meeting point lies right of the target and
        // the target passes on the left.
        const GVector3 side = Normalised(GVector3(dz, 0.0f, -dx));
        const GPoint3 meet(Flight.TargetPosition.x + side.x * Flight.ReconRadius, Kind->FlightHeight,
                           Flight.TargetPosition.z + side.z * Flight.ReconRadius);
        const GVector3 towards =
            Normalised(GVector3(meet.x - Flight.StartPosition.x, 0.0f, meet.z - Flight.StartPosition.z));
        unit.Speed = GVector3(towards.x * cruiseSpeed, 0.0f, towards.z * cruiseSpeed);
        break;
    }
    default:
        // Ballistic shells and rockets keep the gunner's launch velocity.
        break;
    }
}

void GProjectileDriver::FallStep()
{
    const float g = Gravity();
    // ServerRefresh has already added the whole old speed, so half of g is taken off the position
    // and all of it off the speed. With g = 2 and a climb of 10, two frames rise 9 and 7, which is
    // the exact 16 of the parabola. Taking the speed first would not change this sum, but leaving
    // out the half would give 18.
    Phase.Pos.y -= g * 0.5f;
    Phase.Speed.y -= g;
}

void GProjectileDriver::SteerFlightTowards(const GPoint3& point, float boost)
{
    // A shot at rest has no direction to turn, and the division below would fail.
    const float v = Length(Phase.Speed);
    if (v <= 0.0f)
        return;
    const GVector3 along(Phase.Speed.x / v, Phase.Speed.y / v, Phase.Speed.z / v);
    const GVector3 wanted = Normalised(GVector3(point.x - Phase.Pos.x, point.y - Phase.Pos.y, point.z - Phase.Pos.z));
    if (wanted.x == 0.0f && wanted.y == 0.0f && wanted.z == 0.0f)
        return;
    const float b = AngleBetween(along, wanted);
    // The share of the angle that may be closed this frame: a turn rate of 0.1 against an angle of
    // 0.4 gives 0.25, or 0.5 with a boost of 2. The blend of the two directions only approximates
    // a turn by that angle. Below 1e-6 the division is skipped and the wanted direction taken
    // whole.
    float f = b < 1e-6f ? 1.0f : Kind->MaxSpinSpeed / b * boost;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    const GVector3 turned = Normalised(GVector3(along.x + f * (wanted.x - along.x), along.y + f * (wanted.y - along.y),
                                                along.z + f * (wanted.z - along.z)));
    // Opposite directions blended half and half cancel out; the old speed is kept then, so the
    // shot does not stop dead.
    if (turned.x == 0.0f && turned.y == 0.0f && turned.z == 0.0f)
        return;
    // The blend is shorter than a unit vector, so it was normalised, and the old length is put
    // back here.
    Phase.Speed = GVector3(turned.x * v, turned.y * v, turned.z * v);
}

void GProjectileDriver::GuidedStep()
{
    GProjectileUnit& projectile = Projectile();
    const GUnit* target = World().GetUnit(projectile.TargetUnit);
    if (IsLive(target))
    {
        // Followed anew each frame, and aimed above the unit's origin by the height its prototype
        // gives. When the target is lost, the last point stays.
        Flight.TargetPosition = target->Pos;
        Flight.TargetPosition.y += target->GetPrototype()->ShotTargetHeight;
    }
    else if (!Flight.GroundTarget)
        Flight.TargetLostTimeCounter += 1.0f;
    // Without a burning motor the shot only falls; in these two states neither the thrust nor the
    // steering below applies.
    if (Flight.GuidedState == GUIDEDSTATE_PUSH || Flight.GuidedState == GUIDEDSTATE_NOFUEL)
        FallStep();

    const float v = Length(Phase.Speed);
    const float top = Kind->MaxMoveSpeed;
    // A slow shot turns faster, up to four times the turn rate: with a top speed of 10, a speed of
    // 4 gives 2.5, a speed of 1 is held to 4, and 12 is held to 1.
    float boost = v > 0.0f ? top / v : 4.0f;
    boost = boost < 1.0f ? 1.0f : (boost > 4.0f ? 4.0f : boost);
    // Thrust fades to nothing at top speed and turns negative above it, which pulls the speed
    // back. At half of top speed with an acceleration of 100 it is 0.5 * 100 * 0.00375 = 0.1875 a
    // frame.
    const float thrust = top > 0.0f ? (1.0f - v / top) * Kind->Acceleration * kThrustScale : 0.0f;
    // A straight line from the point of firing, not the length of the path flown.
    const float flown = Distance(Phase.Pos, projectile.AttackerPosAtShooting);
    const float d = Distance(Phase.Pos, Flight.TargetPosition);
    if (d < Flight.MinTargetDistance)
        Flight.MinTargetDistance = d;

    // Two ways to give up: the target has been lost for too many frames, or the shot once came
    // within the near distance and is now beyond the far one, so it has missed. With 5 and 20, a
    // shot that came to 3 dies once it is more than 20 away. The Dying test keeps this from
    // starting twice.
    if (!projectile.Dying &&
        (Flight.TargetLostTimeCounter >= Kind->TargetLostDestroyDelay ||
         (Flight.MinTargetDistance < Kind->TargetNearDistTrigger && d > Kind->TargetFarDistTrigger)))
    {
        // The unit's fields are written back first: dying stops its flight.
        CopyPhaseToUnit();
        projectile.StartDying(-1);
        // Read again so that the write-back at the end of the step does not undo what dying did to
        // the unit's motion.
        CopyPhaseFromUnit();
    }

    GPoint3 aim = Flight.TargetPosition;
    if (IsLive(target) && v > 0.0f)
    {
        // Frames to the target at the present speed. At a distance of 100 and a speed of 5 that is
        // 20 frames, so a target moving 2 a frame is expected 40 ahead; a PrecalcWeight of 0.5
        // aims 20 ahead, 0 at the target itself.
        const float lead = d / v;
        const GPoint3 ahead(Flight.TargetPosition.x + target->Speed.x * lead,
                            Flight.TargetPosition.y + target->Speed.y * lead,
                            Flight.TargetPosition.z + target->Speed.z * lead);
        const float w = Kind->PrecalcWeight;
        aim = GPoint3(aim.x + (ahead.x - aim.x) * w, aim.y + (ahead.y - aim.y) * w, aim.z + (ahead.z - aim.z) * w);
    }

    if ((Flight.GuidedState == GUIDEDSTATE_FLYUP || Flight.GuidedState == GUIDEDSTATE_TOTARGET) && v > 0.0f)
    {
        // Lengthens or shortens the speed along its own direction, so thrust does not turn the
        // shot.
        const float scale = (v + thrust) / v;
        Phase.Speed = GVector3(Phase.Speed.x * scale, Phase.Speed.y * scale, Phase.Speed.z * scale);
    }
    if (Flight.GuidedState == GUIDEDSTATE_FLYUP)
    {
        // Pitch towards the climb angle about the horizontal axis across
        // the flight direction.
        const float speed = Length(Phase.Speed);
        const float flat = std::sqrt(Phase.Speed.x * Phase.Speed.x + Phase.Speed.z * Phase.Speed.z);
        // In vertical flight there is no horizontal part to measure against, so the pitch is set
        // to straight up or down.
        float pitch = flat > 0.0f ? GMath::Atan2(Phase.Speed.y, flat) : (Phase.Speed.y >= 0.0f ? kHalfPi : -kHalfPi);
        const float step = Kind->MaxSpinSpeed * boost;
        float change = Kind->FlyUpAngle - pitch;
        // Held to one frame's turn either way, so the pitch settles on FlyUpAngle without swinging
        // past it.
        change = change > step ? step : (change < -step ? -step : change);
        pitch += change;
        // The heading stays as it was; a vertical shot has none in its speed and takes it from the
        // unit's direction.
        const float hx = flat > 0.0f ? Phase.Speed.x / flat : GMath::Sin(Phase.Dir);
        const float hz = flat > 0.0f ? Phase.Speed.z / flat : GMath::Cos(Phase.Dir);
        const float c = GMath::Cos(pitch);
        Phase.Speed = GVector3(hx * c * speed, GMath::Sin(pitch) * speed, hz * c * speed);
    }
    else if (Flight.GuidedState == GUIDEDSTATE_TOTARGET)
        SteerFlightTowards(aim, boost);

    // The state changes come after the motion, so a new state first acts in the next frame. They
    // run in this order on purpose: a shot may pass from push to climb to target in one frame, and
    // empty fuel overrides them all.
    if (Flight.GuidedState == GUIDEDSTATE_PUSH &&
        float(GetUnitLogic().GetFrame()) - float(projectile.ShootingFrame) > Kind->StartEngineDelay)
    {
        Flight.GuidedState = GUIDEDSTATE_FLYUP;
        GetCombatLogic().StartUnitEffects(projectile.WorldIdx, "ProjectilePushEffects");
    }
    if (Flight.GuidedState == GUIDEDSTATE_FLYUP && flown > Kind->FlyUpDistance)
        Flight.GuidedState = GUIDEDSTATE_TOTARGET;
    if (Flight.Fuel == 0)
        Flight.GuidedState = GUIDEDSTATE_NOFUEL;
}

void GProjectileDriver::CruiseStep()
{
    if (Flight.CruiseState == CRUISESTATE_CLOSERTO)
    {
        // The distance includes height: 30 above the target, a trigger of 50 is reached at 40
        // along the ground. The frame that switches still flies straight, and steering starts with
        // the next.
        if (Distance(Phase.Pos, Flight.TargetPosition) < Kind->CruiseNearDistTrigger)
            Flight.CruiseState = CRUISESTATE_TOTARGET;
        return;
    }
    SteerFlightTowards(Flight.TargetPosition, 1.0f);
}

void GProjectileDriver::ReconStep()
{
    auto circle = [this]() {
        // About the vertical axis by the turn rate, turning left: the
        // drone met its circle with the target on its left.
        const float a = Kind->MaxSpinSpeed;
        // Turns the horizontal part of the speed and leaves its length and the vertical part
        // alone. A speed along +z gains a negative x, which is a turn to the left.
        const float c = GMath::Cos(a), s = GMath::Sin(a);
        const GVector3 v = Phase.Speed;
        Phase.Speed = GVector3(v.x * c - v.z * s, v.y, v.z * c + v.x * s);
        Flight.CircleSumAngle += a;
    };
    switch (Flight.ReconState)
    {
    case RECONSTATE_TOTARGET:
    {
        const float d = Distance(Phase.Pos, Flight.TargetPosition);
        // The drone flies straight on while it gets nearer; the first frame that brings it no
        // closer starts the circle.
        if (d < Flight.MinTargetDistance)
            Flight.MinTargetDistance = d;
        else
            Flight.ReconState = RECONSTATE_CIRCLE;
        break;
    }
    case RECONSTATE_CIRCLE:
        circle();
        // The sum grows by the turn rate each frame: two circles at 0.1 radians take 126 frames,
        // the first count whose sum passes 12.566.
        if (Flight.CircleSumAngle > float(Kind->ReconCircles) * kTwoPi)
            Flight.ReconState = RECONSTATE_SEARCHEXIT;
        break;
    case RECONSTATE_SEARCHEXIT:
    {
        const GVector3 along = Normalised(GVector3(Phase.Speed.x, 0.0f, Phase.Speed.z));
        const GVector3 toExit = Normalised(
            GVector3(Flight.ExitPosition.x - Phase.Pos.x, 0.0f, Flight.ExitPosition.z - Phase.Pos.z));
        const float angle = AngleBetween(along, toExit);
        // Keeps circling while the angle to the exit shrinks, or until it has shrunk once. Angles
        // of 2.0, 2.5, 2.4 and 2.5 circle three times: the growth to 2.5 is ignored, 2.4 sets the
        // flag, and the next growth lets the drone go. The first angle cannot set the flag, having
        // only FLT_MAX to compare with.
        if (angle < Flight.MinDiffAngle || !Flight.ExitAngleShrinking)
        {
            if (angle < Flight.MinDiffAngle && Flight.MinDiffAngle < FLT_MAX)
                Flight.ExitAngleShrinking = true;
            Flight.MinDiffAngle = angle;
            circle();
        }
        else
            Flight.ReconState = RECONSTATE_MOVEAWAY;
        break;
    }
    case RECONSTATE_MOVEAWAY:
        break;
    }
}

bool GProjectileDriver::IsLoadedFlightValid() const
{
    const GProjectileFlight& f = Flight;
    auto finite = [](const GPoint3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
    const char* fault = nullptr;
    // Fuel counts down only while positive and is spent at exactly 0, so a negative amount would
    // never run out.
    if (f.Fuel < 0)
        fault = "fuel";
    else if (!finite(f.StartPosition) || !finite(f.TargetPosition) || !finite(f.ExitPosition))
        fault = "flight point";
    else if (std::isnan(f.MinTargetDistance) || std::isnan(f.MinDiffAngle) || !std::isfinite(f.ReconRadius) ||
             !std::isfinite(f.CircleSumAngle) || !std::isfinite(f.TargetLostTimeCounter))
        fault = "flight value";
    else if (f.GuidedState < GUIDEDSTATE_PUSH || f.GuidedState > GUIDEDSTATE_NOFUEL ||
             f.CruiseState < CRUISESTATE_CLOSERTO || f.CruiseState > CRUISESTATE_TOTARGET ||
             f.ReconState < RECONSTATE_TOTARGET || f.ReconState > RECONSTATE_MOVEAWAY)
        fault = "flight state";
    // Only the first fault found is named, as the tests above form one chain.
    if (fault != nullptr)
        GLogger::Message(0, "Saved projectile %d: damaged %s", Unit->WorldIdx, fault);
    return fault == nullptr;
}
