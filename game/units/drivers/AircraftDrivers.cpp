// The aircraft drivers: the helicopter's altitude gears, landing, take-off
// and their barriers; the transport aeroplane's pass and drop; the assault
// aeroplane's terrain following and strike.

#include "game/units/drivers/AircraftDrivers.h"

#include <bit>
#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitLastingEffects.h"
#include "game/world/base/World.h"

namespace
{
// A unit's size in the files is metres; barriers take metres too.
constexpr float kMetresPerUnit = 1.5f;
constexpr float kDeliveryBarrier = 16.0f;
constexpr float kPlaneBarrier = 25.0f;
// Beyond the zone along the pass, where the plane's barrier stands.
constexpr float kPlaneBarrierAhead = 12.0f;
constexpr float kDropReach = 25.0f;
constexpr float kPassHeight = 25.0f;
constexpr float kPlaneSink = 0.4f;
// Frames of the pass the sinking is planned over.
constexpr float kPassFrames = 115.0f;
constexpr float kShortestPass = 57.5f;
constexpr float kLandingAcceleration = 0.01f;
constexpr int32 kMaxAssaultGear = 20;
// Heights here are world units; the gear's step, its braking drop and the
// dead band are 0.05 m, 0.025 m and 2 m.
constexpr float kAssaultGearStep = 0.05f / kMetresPerUnit;
// Half a gear step, because slowing from gear g through g - 1 down to 1 covers g * (g - 1) / 2
// gear steps.
constexpr float kAssaultBrakeStep = 0.025f / kMetresPerUnit;
constexpr float kAssaultDeadBand = 2.0f / kMetresPerUnit;
constexpr int32 kCourseProbes = 10;

// The hashes take the exact bit pattern, so even the smallest difference between two floats
// changes the value.
uint32 Bits(float value)
{
    return std::bit_cast<uint32>(value);
}

bool IsTask(const GTarget* target, GTargetTask task)
{
    return target != nullptr && target->Task == task;
}

// Asks every unit on the ground within radius of the point, but the unit
// and its barrier, to step out of the unit's way.
void ClearCircle(GWorld& world, GUnit& unit, float x, float z, float radius)
{
    GArray<int32> ignore;
    ignore.Add(unit.WorldIdx);
    if (GUnit* barrier = world.GetUnit(unit.BarrierIdx))
        ignore.Add(barrier->WorldIdx);
    GArray<int32> found;
    world.GetUnitsInArea(x, z, radius, false, &ignore, found, true);
    for (int32 idx : found)
        if (GUnit* other = world.GetUnit(idx))
            unit.MoveAsideFrom(*other);
}
} // namespace

GDriver* GPHelicopterDriver::CreateDriver(GUnit* unit)
{
    return new GHelicopterDriver(this, unit);
}

GDriver* GPTransportAirplaneDriver::CreateDriver(GUnit* unit)
{
    return new GTransportAirplaneDriver(this, unit);
}

GDriver* GPAssaultAirplaneDriver::CreateDriver(GUnit* unit)
{
    return new GAssaultAirplaneDriver(this, unit);
}

// --- Helicopter ---------------------------------------------------------------

GHelicopterDriver::GHelicopterDriver(GPHelicopterDriver* prototype, GUnit* unit)
    : GDriver(prototype, unit), DesiredAltitude(prototype->Altitude),
      VerticalAcceleration(prototype->VerticalAcceleration), Kind(prototype)
{
}

// Altitudes are measured from this height. VerticalStep asks for it anew each time, so rising
// ground or a water surface below the helicopter changes the climb it wants.
float GHelicopterDriver::FloorHeight(float x, float z) const
{
    if (World().GetBuildingAt(x, z) >= 0)
        return World().GetTerrainHeight(x, z);
    const float ground = World().GetGroundHeight(x, z);
    const float water = World().GetWaterHeight(x, z);
    return ground > water ? ground : water;
}

void GHelicopterDriver::StartInTheAir()
{
    GUnit& unit = *Unit;
    unit.LandingState = 0;
    unit.InTheAir = true;
    DesiredAltitude = Kind->Altitude;
    VerticalAcceleration = Kind->VerticalAcceleration;
    AscendingGear = 0;
    unit.Pos.y = FloorHeight(unit.Pos.x, unit.Pos.z) + DesiredAltitude;
    Phase.Pos = unit.Pos;
}

// Either tends the barrier that exists or creates one, not both in one call: creation needs a
// target and no present barrier. This keeps the helicopter to one barrier at a time, held in
// BarrierIdx.
void GHelicopterDriver::RefreshBarrier()
{
    GUnit& unit = *Unit;
    GUnit* barrier = World().GetUnit(unit.BarrierIdx);
    if (MoveTarget == nullptr || barrier != nullptr)
    {
        // A barrier held for a landing goes as soon as the target is no longer a landing; one held
        // for a drop place is kept by PlaceBarrier.
        if (barrier != nullptr && !PlaceBarrier && !IsTask(MoveTarget, TARGET_TASK_LAND))
        {
            World().RemoveUnit(unit.BarrierIdx);
            unit.BarrierIdx = -1;
        }
        // A barrier that is not the called-in unit's own drop place is not
        // kept.
        if (PlaceBarrier && !unit.OrderedUnit)
        {
            if (GUnit* left = World().GetUnit(unit.BarrierIdx))
                World().RemoveUnit(left->WorldIdx);
            unit.BarrierIdx = -1;
            PlaceBarrier = false;
        }
        // A called-in helicopter nearly over its drop place puts out its
        // static effects (presentation only).
        if (PlaceBarrier)
            if (const GUnit* kept = World().GetUnit(unit.BarrierIdx))
            {
                const float dx = kept->Pos.x - unit.Pos.x;
                const float dz = kept->Pos.z - unit.Pos.z;
                const float size = unit.GetPrototype()->UnitSize;
                if (dx * dx + dz * dz < size * size)
                    GUnitLastingEffects::StopStaticForGood(unit);
            }
        return;
    }
    float size = 0.0f;
    float x = 0.0f;
    float z = 0.0f;
    if (MoveTarget->Task == TARGET_TASK_LAND &&
        (MoveTarget->Type == TARGET_TYPE_POINT || MoveTarget->Type == TARGET_TYPE_POINT_AND_DIR))
    {
        // For a UnitSize of 4 the barrier is 4 * 1.5 * 1.5 = 9 metres wide, and the circle cleared
        // below has a radius of 9 / 1.5 * 0.5 = 3 world units.
        size = unit.GetPrototype()->UnitSize * kMetresPerUnit * 1.5f;
        x = MoveTarget->Point.x;
        z = MoveTarget->Point.z;
    }
    else if (PlaceBarrier && (unit.DeliveringInfantry || unit.DeliveringVehicle))
    {
        size = kDeliveryBarrier;
        x = DropPoint.x;
        // DropPoint is a point on the map plane: its y is the world's z.
        z = DropPoint.y;
    }
    if (size <= 0.0f)
        return;
    unit.BarrierIdx = World().CreateBarrier(unit.WorldIdx, x, z, size);
    if (World().GetUnit(unit.BarrierIdx) != nullptr)
        ClearCircle(World(), unit, x, z, size / kMetresPerUnit * 0.5f);
    // Landing on a point: the static effects end as its place is held.
    if (MoveTarget->Task == TARGET_TASK_LAND)
        GUnitLastingEffects::StopStaticForGood(unit);
}

// LandingState steers the frame: 0 flies, 1 sinks to the floor, 2 stands on it, 3 climbs back.
// Only the flying state runs the base driver; 1 and 3 go straight to VerticalStep, so the
// helicopter moves only up or down, and 2 just waits for an order.
void GHelicopterDriver::ServerRefresh()
{
    GUnit& unit = *Unit;
    RefreshBarrier();
    if (unit.LandingState <= 0)
    {
        // Height belongs to VerticalStep alone. Whatever the base refresh does to y is undone, in
        // the unit and in the phase alike, so that the two do not drift apart.
        const float height = unit.Pos.y;
        GDriver::ServerRefresh();
        unit.Pos.y = height;
        Phase.Pos.y = height;
        // A helicopter that already flies has nothing to do for a take-off order, so it is
        // finished at once.
        if (IsTask(MoveTarget, TARGET_TASK_TAKEOFF))
            FinishTarget();
        // The state was 0 or less on entry, so 1 means that a landing began during the calls
        // above. The descent starts in this same frame, with its own, finer step.
        if (unit.LandingState == 1)
        {
            DesiredAltitude = 0.0f;
            VerticalAcceleration = kLandingAcceleration;
        }
    }
    else if (unit.LandingState == 2)
    {
        if (IsTask(MoveTarget, TARGET_TASK_TAKEOFF))
        {
            // The take-off order is not finished here but in VerticalStep, once the altitude is
            // reached. The climb itself starts with the next refresh because this branch returns.
            unit.LandingState = 3;
            DesiredAltitude = Kind->Altitude;
            unit.InTheAir = true;
            ClearCircle(World(), unit, unit.Pos.x, unit.Pos.z, unit.GetPrototype()->UnitSize * 0.5f);
        }
        else if (IsTask(MoveTarget, TARGET_TASK_LAND))
            FinishTarget();
        return;
    }
    VerticalStep();
}

// Climbs like a gearbox: each frame the gear changes by at most one and the height by gear times
// VerticalAcceleration. Braking from gear g takes g * (g + 1) / 2 steps, so a gear is added only
// if the larger braking distance still fits, kept if the present one fits, and dropped otherwise.
// With 10 steps to go the gears run 1, 2, 3, 2, 1, 1, 0, which add up to exactly 10.
void GHelicopterDriver::VerticalStep()
{
    GUnit& unit = *Unit;
    const float floor = FloorHeight(unit.Pos.x, unit.Pos.z);
    // A prototype without a climb rate keeps its height.
    if (!(VerticalAcceleration > 0.0f))
        return;
    // The way left, counted in whole steps of VerticalAcceleration; positive is up.
    float wanted = std::round((DesiredAltitude - (unit.Pos.y - floor)) / VerticalAcceleration);
    // A float beyond the range of int32 must not be cast to it. The limit also keeps the gear
    // products below small, as the gear stops growing near 1400.
    wanted = wanted > 1e6f ? 1e6f : (wanted < -1e6f ? -1e6f : wanted);
    const int32 n = int32(wanted);
    int32& gear = AscendingGear;
    if (n >= 1)
    {
        // A gear of the wrong sign is first worked back towards 0, one per frame, before the climb
        // can begin.
        if (gear <= 0 || (gear + 2) * (gear + 1) / 2 <= n)
            ++gear;
        else if (!((gear + 1) * gear / 2 <= n))
            --gear;
    }
    else if (n <= -1)
    {
        // The descent is the same rule with both signs turned.
        const int32 m = -n;
        const int32 g = -gear;
        if (g <= 0 || (g + 2) * (g + 1) / 2 <= m)
            --gear;
        else if (!((g + 1) * g / 2 <= m))
            ++gear;
    }
    else if (gear != 0)
        gear += gear > 0 ? -1 : 1;

    // Both must be zero: n alone is also 0 while the helicopter passes the wanted height with some
    // gear left. Only at rest does a landing or take-off count as done.
    if (n == 0 && gear == 0)
    {
        if (unit.LandingState == 1)
        {
            FinishTarget();
            unit.LandingState = 2;
            unit.InTheAir = false;
            unit.Speed = GVector3(0.0f, 0.0f, 0.0f);
            unit.MoveSpeed = 0.0f;
            unit.TurnSpeed = 0.0f;
            unit.SpeedGear = 0;
            unit.TurnGear = 0;
            unit.StrafeGear = 0;
            // Copied after the speeds and gears are cleared, so that the phase starts from rest as
            // well.
            CopyPhaseFromUnit();
        }
        else if (unit.LandingState == 3)
        {
            unit.LandingState = 0;
            // The whole take-off used the finer landing step; the prototype's climb rate returns
            // only now.
            VerticalAcceleration = Kind->VerticalAcceleration;
            FinishTarget();
        }
    }
    unit.Pos.y += float(gear) * VerticalAcceleration;
    Phase.Pos.y = unit.Pos.y;
}

// The gears are stepped before the position is derived from them. The phase's height is put back
// afterwards, as this step is for the horizontal movement only.
void GHelicopterDriver::MovementStep()
{
    StepSpeedPhase();
    StepTurnPhase();
    StepStrafePhase();
    const float height = Phase.Pos.y;
    SetPosDirFromSpeedValues();
    Phase.Pos.y = height;
}

void GHelicopterDriver::ComputeTurnSpeed()
{
    Phase.TurnSpeed = float(Phase.TurnGear) / float(Prototype->MaxSpinGear) * GetMaxTurnSpeed();
}

// Without brake, or from a standstill, it simply steers for the point. With brake it cuts the
// forward and strafe controls once the stopping distance reaches the distance left.
void GHelicopterDriver::ComputeThrottle(float x, float z, bool brake)
{
    const GPoint2 point(x, z);
    if (!brake || Phase.SpeedGear == 0)
    {
        SteerTowardsPoint(point);
        return;
    }
    const float dx = x - Phase.Pos.x;
    const float dz = z - Phase.Pos.z;
    const float distance = std::sqrt(dx * dx + dz * dz);
    const float speed = std::sqrt(Phase.Speed.x * Phase.Speed.x + Phase.Speed.z * Phase.Speed.z);
    const float perGear = Prototype->MaxMoveSpeed / float(Prototype->MaxSpeedGear);
    const int32 g = perGear > 0.0f ? int32(speed / perGear) : 0;
    // The sum of the speeds of gears g down to 1. With a top speed of 1 over 8 gears and a speed
    // of 0.75, g is 6 and the stopping distance 21 * 0.125 = 2.625 units.
    if (float(g * (g + 1)) * 0.5f * perGear >= distance)
    {
        Unit->Direct_Control_Forward = 0.0f;
        Unit->Direct_Control_Strafe = 0.0f;
    }
    else
        SteerTowardsPoint(point);
}

float GHelicopterDriver::GetTurnRadius() const
{
    return Prototype->TurnRadius;
}

const GRTTITypeDesc* GHelicopterDriver::GetSavedRecordType() const
{
    return GRTTIOf<GHelicopterDriver>();
}

// These are the fields saved in the record described at the end of the file; further state of this
// driver belongs in both lists.
void GHelicopterDriver::AddKindToHash(GArray<uint32>& values) const
{
    values.Add(Bits(DesiredAltitude));
    values.Add(Bits(VerticalAcceleration));
    values.Add(uint32(AscendingGear));
}

// Infinity would pass the test for a positive step, so finiteness is asked for separately.
bool GHelicopterDriver::IsLoadedKindValid() const
{
    // A zero step would divide the climb by nothing.
    return std::isfinite(DesiredAltitude) && std::isfinite(VerticalAcceleration) &&
           VerticalAcceleration > 0.0f && AscendingGear > -100000 && AscendingGear < 100000;
}

// --- Transport aeroplane -------------------------------------------------------

GTransportAirplaneDriver::GTransportAirplaneDriver(GPTransportAirplaneDriver* prototype, GUnit* unit)
    : GDriver(prototype, unit)
{
    unit->InTheAir = true;
}

// A provisional height, outside the editor only: FirstPass replaces it once the drop's target is
// known.
void GTransportAirplaneDriver::RefreshAltitude()
{
    if (World().IsEditMode())
        return;
    Unit->Pos.y = World().GetGroundHeight(Unit->Pos.x, Unit->Pos.z) + 10.0f;
}

// Plans the whole pass once. MoveTarget must be a point with a direction, which ServerRefresh
// checks before the call. The horizontal speed set here stays for the pass; later frames only
// write its vertical part.
void GTransportAirplaneDriver::FirstPass()
{
    GUnit& unit = *Unit;
    const GPoint2 target(MoveTarget->Point.x, MoveTarget->Point.z);
    unit.Pos.y = World().GetGroundHeight(target.x, target.y) + kPassHeight;
    // A unit vector on the map plane; a Dir of 0 points along positive z.
    LandingZoneDirVect = GVector2(GMath::Sin(MoveTarget->Dir), GMath::Cos(MoveTarget->Dir));
    LandingZonePos = target;
    const float speed = Prototype->MaxMoveSpeed;
    unit.Speed = GVector3(LandingZoneDirVect.x * speed, 0.0f, LandingZoneDirVect.y * speed);
    const float d = (target - UnitPoint()).Length() - kDropReach;
    const float t = speed > 0.0f ? d / speed : 0.0f;
    if (t < kShortestPass)
        GLogger::Warning("GTransportAirplaneDriver::ServerRefresh - Rossz parameterek");
    // The plane sinks at full rate down to this distance and then eases off evenly to 0 at the
    // edge of the reach. At speed 1 and d = 100, t is 100 and the result 100 - 15 = 85: 15 frames
    // at 0.4 lose 6 units and the easing about 17. For any t from 57.5 to 115 on a straight
    // approach the sum is about 23 of the 25 units of height.
    StartBreakDistance = d - speed * (kPassFrames - t);
    FirstTarget = false;
    const float bx = LandingZonePos.x + LandingZoneDirVect.x * kPlaneBarrierAhead;
    const float bz = LandingZonePos.y + LandingZoneDirVect.y * kPlaneBarrierAhead;
    unit.BarrierIdx = World().CreateBarrier(unit.WorldIdx, bx, bz, kPlaneBarrier);
    GUnitLastingEffects::StopStaticForGood(unit);
    ClearCircle(World(), unit, bx, bz, kPlaneBarrier / kMetresPerUnit * 0.5f);
}

// Until a target with a direction arrives the plane stands still. The first such frame only plans;
// from the next one on the plane flies the stored pass and no longer reads MoveTarget.
void GTransportAirplaneDriver::ServerRefresh()
{
    GUnit& unit = *Unit;
    if (FirstTarget && MoveTarget != nullptr && MoveTarget->Type == TARGET_TYPE_POINT_AND_DIR)
    {
        FirstPass();
        return;
    }
    if (FirstTarget)
        return;
    const GPoint2 at = UnitPoint();
    // The signed way left along the pass: positive before the zone, negative beyond it.
    const float s = (LandingZonePos - at).Dot(LandingZoneDirVect);
    // The distance to the edge of the drop reach, negative within it.
    const float a = std::fabs(s) - kDropReach;
    // The profile mirrors around the zone: sinking before it, climbing after it, with the rate
    // proportional to the distance from the reach once that is below StartBreakDistance.
    float vy = 0.0f;
    if (a >= StartBreakDistance)
        vy = s > 0.0f ? -kPlaneSink : kPlaneSink;
    else if (StartBreakDistance != 0.0f)
        vy = (s > 0.0f ? 1.0f : (s < 0.0f ? -1.0f : 0.0f)) / StartBreakDistance * a * -kPlaneSink;
    // Level flight within reach, and the drop is reported on one frame only. At speed 1 and s =
    // 24.5, last frame's 25.5 was still outside, so it fires; at 23.5 it does not.
    if (a < 0.0f)
    {
        vy = 0.0f;
        // The first frame within reach: last frame's place, one step back
        // along the pass, was not. (The sinking eases to exactly 0 at the
        // edge of the reach, so the vertical speed cannot tell.)
        if (std::fabs(s + Prototype->MaxMoveSpeed) - kDropReach >= 0.0f)
            unit.OnDriverReachedTarget();
    }
    unit.Speed.y = vy;
    // The parcel update needs the place the unit had before the move.
    const GPoint3 old = unit.Pos;
    unit.Pos.x += unit.Speed.x;
    unit.Pos.y += unit.Speed.y;
    unit.Pos.z += unit.Speed.z;
    unit.MoveSpeed = Prototype->MaxMoveSpeed;
    World().UpdateUnitOnParcel(unit.WorldIdx, old);
    CopyPhaseFromUnit();
    // The sign of s matters, because the plane may also be high up or off the map on its way in.
    if (s < 0.0f && (unit.Pos.y - World().GetGroundHeight(unit.Pos.x, unit.Pos.z) > kPassHeight ||
                     !World().IsInsideMap(unit.Pos.x, unit.Pos.z)))
    {
        if (World().GetUnit(unit.BarrierIdx) != nullptr)
            World().RemoveUnit(unit.BarrierIdx);
        unit.BarrierIdx = -1;
        // The condition above stays true on the following frames, so this test keeps the order
        // from being given again.
        if (!IsTask(unit.CurrentTarget, TARGET_TASK_DISAPPEAR) && !unit.PendingRemoval)
        {
            // The order takes its own reference.
            GTarget* leave = new GTarget(TARGET_TASK_DISAPPEAR);
            unit.AssignTarget(leave, false);
            leave->Release();
        }
    }
}

const GRTTITypeDesc* GTransportAirplaneDriver::GetSavedRecordType() const
{
    return GRTTIOf<GTransportAirplaneDriver>();
}

void GTransportAirplaneDriver::AddKindToHash(GArray<uint32>& values) const
{
    values.Add(FirstTarget ? 1u : 0u);
    values.Add(Bits(LandingZonePos.x));
    values.Add(Bits(LandingZonePos.y));
    values.Add(Bits(LandingZoneDirVect.x));
    values.Add(Bits(LandingZoneDirVect.y));
    values.Add(Bits(StartBreakDistance));
}

bool GTransportAirplaneDriver::IsLoadedKindValid() const
{
    return std::isfinite(LandingZonePos.x) && std::isfinite(LandingZonePos.y) &&
           std::isfinite(LandingZoneDirVect.x) && std::isfinite(LandingZoneDirVect.y) &&
           std::isfinite(StartBreakDistance);
}

// --- Assault aeroplane -----------------------------------------------------------

GAssaultAirplaneDriver::GAssaultAirplaneDriver(GPAssaultAirplaneDriver* prototype, GUnit* unit)
    : GDriver(prototype, unit), Kind(prototype)
{
    unit->InTheAir = true;
    unit->MoveSpeed = prototype->MaxMoveSpeed;
}

// The highest ground at three points half a unit size away: ahead, left and right of the present
// heading. The point itself and the ground behind it are not sampled.
float GAssaultAirplaneDriver::TerrainClearance(const GPoint2& point) const
{
    const float reach = Unit->GetPrototype()->UnitSize * 0.5f;
    float highest = -1000.0f;
    for (float turn : {0.0f, -1.5707964f, 1.5707964f})
    {
        const float heading = Unit->Dir + turn;
        const float h = World().GetGroundHeight(point.x + GMath::Sin(heading) * reach,
                                                point.y + GMath::Cos(heading) * reach);
        if (h > highest)
            highest = h;
    }
    return highest;
}

void GAssaultAirplaneDriver::SetLevelSpeed()
{
    const float speed = Prototype->MaxMoveSpeed;
    Unit->Speed = GVector3(GMath::Sin(Unit->Dir) * speed, 0.0f, GMath::Cos(Unit->Dir) * speed);
}

// Also holds fire; ServerRefresh lifts that when the strike's point comes within sight.
void GAssaultAirplaneDriver::RefreshAltitude()
{
    if (!World().IsEditMode())
        Unit->Pos.y = TerrainClearance(UnitPoint()) + Kind->FlightHeight;
    SetLevelSpeed();
    Unit->SetHoldFire(true);
}

void GAssaultAirplaneDriver::RefreshAttackRun()
{
    SetLevelSpeed();
}

// Moves on the map plane first, then looks at the ground ahead of the new place, shifts the climb
// gear by at most one and applies it to the old height. Speed.y is a result for others to read:
// the movement here does not use it.
void GAssaultAirplaneDriver::ServerRefresh()
{
    GUnit& unit = *Unit;
    const GPoint3 old = unit.Pos;
    unit.Pos.x += unit.Speed.x;
    unit.Pos.z += unit.Speed.z;

    const float speed = Prototype->MaxMoveSpeed;
    const GVector2 ahead(GMath::Sin(unit.Dir) * speed, GMath::Cos(unit.Dir) * speed);
    float wanted = -1000.0f;
    // Probe i stands where the plane will be in i frames, from 0 to 9, so the climb begins before
    // the high ground is reached.
    for (int32 i = 0; i < kCourseProbes; ++i)
    {
        const float h =
            TerrainClearance(GPoint2(unit.Pos.x + ahead.x * float(i), unit.Pos.z + ahead.y * float(i)));
        if (h > wanted)
            wanted = h;
    }
    wanted += Kind->FlightHeight;
    const float height = old.y;
    int32& gear = AscendingGear;
    if (wanted < height)
    {
        // A climb is first geared down to 0 before the descent starts. The dead band holds only in
        // level flight, so small bumps do not start a movement, but one under way goes on inside
        // it.
        if (gear > 0)
            --gear;
        else if (!(height - wanted < kAssaultDeadBand && gear == 0))
        {
            const float g = float(-gear);
            // Gear -5 eases off when less than 5 * 4 * 0.025 = 0.5 m is left, just what the gears
            // 4, 3, 2 and 1 still cover at 0.05 m each.
            if (wanted > height - g * (g - 1.0f) * kAssaultBrakeStep)
                ++gear;
            else if (gear > -kMaxAssaultGear)
                --gear;
        }
    }
    else if (wanted > height)
    {
        if (gear < 0)
            ++gear;
        else if (!(wanted - height < kAssaultDeadBand && gear == 0))
        {
            // The same braking rule, mirrored for the climb.
            const float g = float(gear);
            if (wanted < height + g * (g - 1.0f) * kAssaultBrakeStep)
                --gear;
            else if (gear < kMaxAssaultGear)
                ++gear;
        }
    }
    const float floor = TerrainClearance(GPoint2(unit.Pos.x, unit.Pos.z));
    float next = height + float(gear) * kAssaultGearStep;
    // The gears may be too slow for a steep slope; the plane is then lifted to the ground's height
    // at once, while the gear stays as it is.
    if (next < floor)
        next = floor;
    unit.Pos.y = next;
    unit.Speed.y = next - height;
    World().UpdateUnitOnParcel(unit.WorldIdx, old);
    CopyPhaseFromUnit();

    const GTarget* current = unit.CurrentTarget;
    // Fire is released once, when the target is within sight on the map plane; heights do not
    // count.
    if (IsTask(current, TARGET_TASK_ATSTRIKE) && unit.IsHoldFire())
    {
        const float dx = current->Point.x - unit.Pos.x;
        const float dz = current->Point.z - unit.Pos.z;
        const float sight = unit.GetSightRange(0);
        if (dx * dx + dz * dz <= sight * sight)
            unit.SetHoldFire(false);
    }
    if (!World().IsInsideMap(unit.Pos.x, unit.Pos.z) && !unit.PendingRemoval)
    {
        unit.OnDriverReachedTarget();
        // CurrentTarget is read again here, after the report of the reached target.
        if (!IsTask(unit.CurrentTarget, TARGET_TASK_DISAPPEAR))
        {
            // The order takes its own reference.
            GTarget* leave = new GTarget(TARGET_TASK_DISAPPEAR);
            unit.AssignTarget(leave, false);
            leave->Release();
        }
    }
}

const GRTTITypeDesc* GAssaultAirplaneDriver::GetSavedRecordType() const
{
    return GRTTIOf<GAssaultAirplaneDriver>();
}

void GAssaultAirplaneDriver::AddKindToHash(GArray<uint32>& values) const
{
    values.Add(uint32(AscendingGear));
}

// The same limits that ServerRefresh keeps the gear within, both ends included.
bool GAssaultAirplaneDriver::IsLoadedKindValid() const
{
    return AscendingGear >= -kMaxAssaultGear && AscendingGear <= kMaxAssaultGear;
}

// Kind is not in the record: the constructor sets it from the prototype.
G_RTTI_DESCRIBE(GHelicopterDriver)
{
    rtti.Base<GDriver>();
    G_RTTI_MEMBER(DesiredAltitude);
    G_RTTI_MEMBER(VerticalAcceleration);
    G_RTTI_MEMBER(AscendingGear);
}

G_RTTI_DESCRIBE(GTransportAirplaneDriver)
{
    rtti.Base<GDriver>();
    // Saved together with the plan below, since a plane loaded in mid-pass would otherwise plan
    // the pass again from where it is.
    G_RTTI_MEMBER(FirstTarget);
    G_RTTI_MEMBER(LandingZonePos);
    G_RTTI_MEMBER(LandingZoneDirVect);
    G_RTTI_MEMBER(StartBreakDistance);
}

G_RTTI_DESCRIBE(GAssaultAirplaneDriver)
{
    rtti.Base<GDriver>();
    G_RTTI_MEMBER(AscendingGear);
}
