// The live driver: creation by kind, the per-frame step, move targets and
// their ends, braking, and the saved record.

#include "game/units/unit/Driver.h"

#include <bit>
#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "game/units/unit/Ferry.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/world/map/Angle.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

// --- Creation ---------------------------------------------------------------

GDriver* GPDriver::CreateDriver(GUnit* unit)
{
    (void)unit;
    // Only the driver kinds make drivers: the base prototype names none.
    GLogger::Message(0, "Driver prototype of no kind: no driver made");
    // Null is a possible result of creation, so a caller must check it before using the driver.
    return nullptr;
}

// The prototype's own class picks the class of driver, so the caller needs no switch over kinds.
// Each of these overrides hands back a new heap object through a plain pointer.
GDriver* GPTurnInPlaceDriver::CreateDriver(GUnit* unit)
{
    return new GTurnInPlaceDriver(this, unit);
}

GDriver* GPTurnInAngleDriver::CreateDriver(GUnit* unit)
{
    return new GTurnInAngleDriver(this, unit);
}

GDriver* GPWalkerDriver::CreateDriver(GUnit* unit)
{
    return new GWalkerDriver(this, unit);
}

GDriver* GPBoatDriver::CreateDriver(GUnit* unit)
{
    return new GBoatDriver(this, unit);
}

// Both pointers are kept but not owned. The unit and the prototype must outlive the driver, since
// nearly every step reads them.
GDriver::GDriver(GPDriver* prototype, GUnit* unit) : Unit(unit), Prototype(prototype) {}

// The driver holds one reference on each of these three targets and gives it back here.
// InterruptedMoveTarget is a slot of the unit, not of the driver.
GDriver::~GDriver()
{
    ReleaseTarget(MoveTarget);
    ReleaseTarget(PendingTarget);
    ReleaseTarget(RouteTarget);
}

GWorld& GDriver::World() const
{
    return Unit->GetWorld();
}

// Ground points are two-dimensional: their y is the world's z, and the height is left out.
GPoint2 GDriver::UnitPoint() const
{
    return GPoint2(Unit->Pos.x, Unit->Pos.z);
}

// The pointer is taken by reference so that the slot itself is cleared. Releasing an empty slot
// does nothing, which lets callers release without checking first.
void GDriver::ReleaseTarget(GTarget*& target)
{
    if (target != nullptr)
        target->Release();
    target = nullptr;
}

void GDriver::ReleaseInterruptedMoveTarget()
{
    ReleaseTarget(Unit->InterruptedMoveTarget);
}

float GDriver::GroundHeight(float x, float z) const
{
    return World().GetGroundHeight(x, z);
}

// Phase is the working copy of the unit's motion. A step changes Phase, and the unit keeps its old
// values until MovePhaseToUnit writes them back.
void GDriver::CopyPhaseFromUnit()
{
    Phase.Speed = Unit->Speed;
    Phase.MoveSpeed = Unit->MoveSpeed;
    Phase.TurnSpeed = Unit->TurnSpeed;
    Phase.Pos = Unit->Pos;
    Phase.Dir = Unit->Dir;
    Phase.SpeedGear = Unit->SpeedGear;
    Phase.TurnGear = Unit->TurnGear;
    Phase.StrafeGear = Unit->StrafeGear;
}

// This must mirror CopyPhaseFromUnit field by field. A field copied in only one direction would
// lose its change every frame or carry a stale value.
void GDriver::CopyPhaseToUnit()
{
    Unit->Speed = Phase.Speed;
    Unit->MoveSpeed = Phase.MoveSpeed;
    Unit->TurnSpeed = Phase.TurnSpeed;
    Unit->Pos = Phase.Pos;
    Unit->Dir = Phase.Dir;
    Unit->SpeedGear = Phase.SpeedGear;
    Unit->TurnGear = Phase.TurnGear;
    Unit->StrafeGear = Phase.StrafeGear;
}

// --- The frame's step -------------------------------------------------------

void GDriver::ServerRefresh()
{
    GUnit& unit = *Unit;
    // Cleared ahead of the early returns below, so a unit that is held or carried does not keep an
    // old request. SetTarget raises it again.
    unit.NeedNewRouteInThisFrame = false;
    // A soldier roping down and a vehicle on a delivery wire are moved by
    // their helicopter.
    if (unit.GetAnimation() != nullptr && unit.GetAnimation()->IsAnimationHeld())
        return;
    if (const auto* vehicle = dynamic_cast<const GVehicleUnit*>(&unit); vehicle != nullptr && vehicle->IsDescendingFromHeli)
        return;
    if (unit.GetPrototype()->UnitType == UNITTYPE_FERRY)
        unit.DirectController = -1;
    // A vehicle rolling onto or off a ferry is steered straight for this
    // frame; a roll that ends aboard stores it.
    bool rolling = false;
    if (auto* vehicle = dynamic_cast<GVehicleUnit*>(&unit))
    {
        rolling = RefreshRollingFromFerry(*vehicle);
        // The call stands left of the || so that it runs even when the first one returned true.
        rolling = RefreshRollingToFerry(*vehicle) || rolling;
        if (unit.Stored)
            return;
    }
    // Taken before any movement, because a vehicle rolling off a ferry gets this height back after
    // the step.
    const float heightBefore = unit.Pos.y;

    CopyPhaseFromUnit();
    const bool hasInput =
        unit.Direct_Control_Forward != 0.0f || unit.Direct_Control_Turn != 0.0f || unit.Direct_Control_Strafe != 0.0f;
    // Without a controller the unit follows its target or brakes. With one, a standing target is
    // still followed as long as all three inputs are zero. Any input moves the choice to the
    // direct branch, which also needs an active driver and a state that allows movement; failing
    // that, the unit brakes.
    if (unit.DirectController < 0 || (unit.ActiveDriver >= 0 && MoveTarget != nullptr && !hasInput))
    {
        if (MoveTarget != nullptr)
        {
            // The route is followed only when HandleTargetInRange returns false, so a target
            // handled in range takes no route step in the same frame.
            BackOffFromTarget();
            if (!HandleTargetInRange())
                FollowRoute();
        }
        else
            StopStep();
    }
    else if (unit.ActiveDriver >= 0 && hasInput && unit.CanMoveInState())
    {
        // Direct input cancels every standing order, the interrupted one included. When the input
        // ends there is no target left, so the unit brakes instead of returning to its old route.
        ReleaseTarget(MoveTarget);
        ReleaseTarget(PendingTarget);
        ReleaseInterruptedMoveTarget();
        ReleaseTarget(RouteTarget);
        ApplyDirectControl();
        MovementStep();
    }
    else
        StopStep();
    // Undone only after the movement, because ApplyDirectControl reads the forward value. Left in
    // place, it would carry over into the next frame.
    if (rolling)
    {
        unit.DirectController = -1;
        unit.Direct_Control_Forward = 0.0f;
    }

    // Must come before the write-back, so that a correction made to Phase reaches the unit in the
    // same frame.
    ResolveCollisions();

    MovePhaseToUnit();
    // Over the water a rolling vehicle is on the deck: rolling off it keeps
    // its height, rolling on it takes the deck's.
    if (unit.RollingFromFerry >= 0 || unit.RollingToFerry >= 0)
    {
        const GWorld& world = World();
        if (world.GetWaterHeight(unit.Pos.x, unit.Pos.z) > world.GetGroundHeight(unit.Pos.x, unit.Pos.z))
        {
            // The cast relies on the rolling indices being set on vehicles only. If both are set,
            // rolling on wins and the deck's height is used.
            const auto* vehicle = static_cast<const GVehicleUnit*>(&unit);
            unit.Pos.y = unit.RollingToFerry >= 0 ? vehicle->FerryStorePoint.y : heightBefore;
        }
    }
    if (unit.MoveSpeed != 0.0f || unit.TurnSpeed != 0.0f)
        GetUnitLogic().DemolishDoodads(unit.WorldIdx);

    // Moving over the ground wins over turning, and vertical speed alone does not count as moving.
    // With Speed (0, 2, 0) and TurnSpeed -0.1 the state is turning left.
    if (unit.Speed.x != 0.0f || unit.Speed.z != 0.0f)
        unit.MoveState = MOVESTATE_MOVING;
    else if (unit.TurnSpeed > 0.0f)
        unit.MoveState = MOVESTATE_TURNING_RIGHT;
    else if (unit.TurnSpeed < 0.0f)
        unit.MoveState = MOVESTATE_TURNING_LEFT;
    else
        unit.MoveState = MOVESTATE_IDLE;
    unit.SendGroup = false;
}

void GDriver::MovePhaseToUnit()
{
    // The old position is copied before the phase overwrites it, since the parcel update needs to
    // know where the unit came from.
    const GPoint3 old = Unit->Pos;
    CopyPhaseToUnit();
    World().UpdateUnitOnParcel(Unit->WorldIdx, old);
}

// A complete small frame that only brakes: load the phase, slow down, resolve collisions, write
// back. The targets stay as they are.
void GDriver::BrakeStep()
{
    CopyPhaseFromUnit();
    StopStep();
    ResolveCollisions();
    MovePhaseToUnit();
}

// Returns true once the unit is at rest and false while it still has motion to lose. The tiny
// limit forgives rounding residue only: a speed of 1e-20 counts as rest, while 1e-6 takes another
// movement step.
bool GDriver::StopStep()
{
    const GVector3& speed = Phase.Speed;
    if (Phase.MoveSpeed == 0.0f && Phase.TurnSpeed == 0.0f && Phase.StrafeGear == 0 && std::fabs(speed.x) < 1e-18f &&
        std::fabs(speed.y) < 1e-18f && std::fabs(speed.z) < 1e-18f)
    {
        // The slot of the decelerating driver is given up only when the unit has come to rest and
        // no active driver is there.
        if (Unit->ActiveDriver < 0 && Unit->DeceleraterDriver >= 0)
            Unit->DeceleraterDriver = -1;
        return true;
    }
    // Nothing is cut to zero in Phase itself. The wanted speeds become zero and MovementStep works
    // towards them, so a stop can take several calls.
    Unit->Direct_Control_Forward = 0.0f;
    Unit->Direct_Control_Turn = 0.0f;
    Unit->Direct_Control_Strafe = 0.0f;
    NeedSpeed = 0.0f;
    SetTurnFactor(0.0f);
    NeedStrafeSpeed = 0.0f;
    MovementStep();
    return false;
}

// The inputs are fractions of the top speed. With a top speed of 10, a forward input of -0.5 asks
// for -5, which is reverse.
void GDriver::ApplyDirectControl()
{
    NeedSpeed = GetMaxSpeed() * Unit->Direct_Control_Forward;
    SetTurnFactor(Unit->Direct_Control_Turn);
    NeedStrafeSpeed = GetMaxSpeed() * Unit->Direct_Control_Strafe;
}

// Moves the unit towards the point without turning it, by splitting the direction into forward and
// sideways parts. Angles are measured from +z towards +x: a unit with Dir 0 and a point straight
// along +x gets an angle of about 1.57, so forward is about 0 and strafe about 1. The distance
// does not matter. Only the inputs are written; ApplyDirectControl turns them into wanted speeds.
void GDriver::SteerTowardsPoint(const GPoint2& point)
{
    const float heading = GMath::Atan2(point.x - Phase.Pos.x, point.y - Phase.Pos.z);
    const float angle = GAngle::Add(heading, -Phase.Dir);
    Unit->Direct_Control_Forward = GMath::Cos(angle);
    Unit->Direct_Control_Strafe = GMath::Sin(angle);
}

// --- Move targets -----------------------------------------------------------

void GDriver::SetTarget(GTarget* target)
{
    // A null target, or one whose Refresh fails, leaves the current orders untouched.
    if (target == nullptr || !target->Refresh(World(), Unit->WorldIdx))
        return;
    const GPUnit& prototype = *Unit->GetPrototype();
    // A ferry that sails leaves its dock.
    if (auto* ferry = dynamic_cast<GVehicleUnit*>(Unit); ferry != nullptr && prototype.UnitType == UNITTYPE_FERRY)
        ferry->DockUnitIdx = -1;

    // Reverse to a point just behind rather than turning round for it.
    const bool pointTarget = target->Type == TARGET_TYPE_POINT || target->Type == TARGET_TYPE_POINT_AND_DIR;
    if (target->Task != TARGET_TASK_ATTACK && !prototype.IsInfantry() && pointTarget && target->PathIdx < 0)
    {
        const float dx = target->Point.x - Unit->Pos.x;
        const float dz = target->Point.z - Unit->Pos.z;
        const float towards = GMath::Atan2(dx, dz);
        const float distance = std::sqrt(dx * dx + dz * dz);
        // The point must lie more than 110 degrees off the nose and nearer than the unit's length
        // plus its turn radius. With length 6 and radius 4, a point 8 straight behind is reversed
        // to, while one 12 behind is not.
        bool reverse = GAngle::Distance(towards, Unit->Dir) > 1.9198622f &&
                       distance < prototype.UnitLength + Prototype->TurnRadius;
        // A reversing unit arrives facing away from its travel, so this suits only a wanted
        // direction more than 90 degrees from the way there. For a unit facing 0 with the point
        // behind it (towards is pi), a final direction of 0 keeps the reverse, while a final
        // direction of pi cancels it.
        if (reverse && target->Type == TARGET_TYPE_POINT_AND_DIR)
            reverse = GAngle::Distance(target->Dir, towards) > 1.5707964f;
        // Only ever set, never cleared, so a backward move asked for by the caller survives.
        if (reverse)
            target->MoveBackward = true;
    }
    // A ferry backs to a dock behind it rather than turning round by it.
    if (prototype.UnitType == UNITTYPE_FERRY && target->Task == TARGET_TASK_DOCK)
        if (const GUnit* dock = World().GetUnit(target->UnitIdx))
        {
            // Unlike the point case there is no distance limit: any dock more than 90 degrees off
            // the bow is backed to.
            const float towards = GMath::Atan2(dock->Pos.x - Unit->Pos.x, dock->Pos.z - Unit->Pos.z);
            if (GAngle::Distance(towards, Unit->Dir) > 1.5707964f)
                target->MoveBackward = true;
        }

    // The new reference is taken before the old ones are released. If the same target is given
    // again, releasing first could destroy it.
    target->AddRef();
    ReleaseTarget(MoveTarget);
    MoveTarget = target;
    ReleaseTarget(PendingTarget);
    ReleaseInterruptedMoveTarget();
    ReleaseTarget(RouteTarget);
    TargetChanged = true;
    Unit->NeedNewRouteInThisFrame = true;
}

// Unlike SetTarget, this drops the old orders even when the new target is null or fails its
// Refresh, so null clears them all. It chooses no reverse move and does not raise
// NeedNewRouteInThisFrame.
void GDriver::ResetToTarget(GTarget* target)
{
    ReleaseTarget(MoveTarget);
    ReleaseTarget(PendingTarget);
    ReleaseInterruptedMoveTarget();
    ReleaseTarget(RouteTarget);
    if (target != nullptr && target->Refresh(World(), Unit->WorldIdx))
    {
        target->AddRef();
        MoveTarget = target;
        TargetChanged = true;
    }
}

// Keeps the target and only marks it as changed. An interrupted target is dropped, so it will not
// be resumed later.
void GDriver::RequestReroute()
{
    if (MoveTarget == nullptr)
        return;
    TargetChanged = true;
    ReleaseInterruptedMoveTarget();
}

void GDriver::FinishTarget()
{
    // While a pending target waits, nothing is released and the unit is not told of an arrival.
    if (PendingTarget != nullptr)
    {
        NeedGlobalRoute = false;
        return;
    }
    // The end of the route is not the end of an attack that is still too far from its target. The
    // attack target stays and only the route's target goes.
    if (MoveTarget != nullptr && MoveTarget->Type == TARGET_TYPE_UNIT && MoveTarget->Task == TARGET_TASK_ATTACK &&
        MoveTarget->TargetRange == TARGET_RANGE_TOOFAR)
    {
        ReleaseTarget(RouteTarget);
        NeedGlobalRoute = false;
        return;
    }
    if (MoveTarget != nullptr && !MoveTarget->UseAlternativePoint)
        ReleaseTarget(MoveTarget);
    // An order parked by TurnTowards is resumed here. The reference moves with the pointer, so the
    // unit's slot is emptied without a Release. The unit is not notified, as its real order is
    // still under way.
    if (Unit->InterruptedMoveTarget != nullptr)
    {
        ReleaseTarget(MoveTarget);
        MoveTarget = Unit->InterruptedMoveTarget;
        Unit->InterruptedMoveTarget = nullptr;
        TargetChanged = true;
        return;
    }
    ReleaseTarget(RouteTarget);
    // Comes last, so that a new target set by this callback is not released again by the lines
    // above.
    Unit->OnDriverReachedTarget();
}

// Puts a pure turn in front of the current order, which waits in the unit's slot until
// FinishTarget brings it back. The slot holds one target, so one already waiting there is dropped.
// Without a current order the slot stays empty, and the end of the turn counts as an arrival.
void GDriver::TurnTowards(float angle)
{
    GTarget* turn = new GTarget(TARGET_TASK_MOVE);
    turn->SetDir(angle);
    ReleaseInterruptedMoveTarget();
    Unit->InterruptedMoveTarget = MoveTarget;
    MoveTarget = turn;
    TargetChanged = true;
}

bool GDriver::IsUnitInteractionTarget() const
{
    // The task counts only for a unit target: an attack on a point gives false.
    if (MoveTarget == nullptr || MoveTarget->Type != TARGET_TYPE_UNIT)
        return false;
    switch (MoveTarget->Task)
    {
    case TARGET_TASK_GO_ABOARD:
    case TARGET_TASK_PICKUP_EQUIPMENT:
    case TARGET_TASK_PICKUP_SUPPLYBOX:
    case TARGET_TASK_MEDIC:
    case TARGET_TASK_REPAIR:
    case TARGET_TASK_AMMO:
    case TARGET_TASK_DEACTIVATE:
    case TARGET_TASK_SWAP_EQUIPMENT:
    case TARGET_TASK_ATTACK:
    case TARGET_TASK_ATTACK_HOLDMOVE:
    case TARGET_TASK_EXECUTE_MODDING:
        return true;
    default:
        return false;
    }
}

// --- The world's driver step ------------------------------------------------

void RefreshUnitDrivers(GWorld& world)
{
    // Units step in heap order, so a later unit sees the new positions of earlier ones. Stored is
    // tested at the unit's own turn, which skips a unit stored earlier in the same pass.
    for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
        if (GUnit* unit = world.GetUnit(i))
            if (!unit->Stored)
                unit->RefreshDrivers();
}

// --- Saved record and hash --------------------------------------------------

void GDriver::AddToHash(GMD5Context& context) const
{
    // Gathered in little-endian order and hashed in blocks.
    uint8 buffer[256];
    // The buffer holds 64 values of four bytes, so it fills exactly and one equality test is
    // enough. The 65th value first flushes the 64 before it.
    uint32 used = 0;
    auto add = [&](uint32 value) {
        if (used == sizeof(buffer))
        {
            MD5Update(&context, buffer, used);
            used = 0;
        }
        // Shifting fixes the byte order on every machine: 0x01020304 is stored as 04 03 02 01.
        buffer[used++] = uint8(value);
        buffer[used++] = uint8(value >> 8);
        buffer[used++] = uint8(value >> 16);
        buffer[used++] = uint8(value >> 24);
    };
    // Floats are hashed by their bits, so the smallest difference shows, even that between 0.0 and
    // -0.0.
    auto addFloat = [&](float value) { add(std::bit_cast<uint32>(value)); };
    auto addPoint = [&](const GVector2& p) {
        addFloat(p.x);
        addFloat(p.y);
    };
    add(DirTargetTurnInAngleOutSideRange);
    add(ReachedTarget);
    add(NeedGlobalRoute);
    addPoint(OriginalTargetPoint);
    addPoint(DropPoint);
    add(PlaceBarrier);
    addPoint(GlobalRouteTargetPoint);
    add(IteratedGlobalTargetPointFound);
    // The count goes in ahead of the points, so that the end of one list cannot be mistaken for
    // the start of the next fields.
    add(uint32(GlobalRoutePoints.GetCount()));
    for (const GGlobalRoutePoint& point : GlobalRoutePoints)
    {
        addPoint(point.Pos);
        add(point.LocalRouteEnd);
        addFloat(point.PathNodeIndex);
    }
    add(uint32(NumGlobalPointToPathStart));
    add(uint32(LocalRoutePoints.GetCount()));
    for (const GLocalRoutePoint& point : LocalRoutePoints)
    {
        addPoint(point.Point);
        add(point.IsGlobal);
    }
    add(uint32(NoLocalRouteCounter));
    add(uint32(SearchLocalPathCounter));
    add(TargetChanged);
    add(StrafeToTarget);
    add(LeaveDriverPosition);
    addFloat(NeedSpeed);
    addFloat(NeedStrafeSpeed);
    addFloat(NeedTurnSpeed);
    addFloat(Phase.Speed.x);
    addFloat(Phase.Speed.y);
    addFloat(Phase.Speed.z);
    addFloat(Phase.MoveSpeed);
    addFloat(Phase.TurnSpeed);
    addFloat(Phase.Pos.x);
    addFloat(Phase.Pos.y);
    addFloat(Phase.Pos.z);
    addFloat(Phase.Dir);
    add(uint32(Phase.SpeedGear));
    add(uint32(Phase.TurnGear));
    add(uint32(Phase.StrafeGear));
    addFloat(BestArriveDistanceSqr);
    add(uint32(BlockerUnitIdx));
    add(LastCollided);
    add(BackwardYTurn);
    addPoint(StuckPoint);
    add(uint32(StuckCounter));
    add(Stucked);
    addPoint(PastLocalRoutePoint);
    GArray<uint32> kind;
    // The derived class adds its own fields after the common ones. The order of all values is part
    // of the hash, so moving a line changes the result.
    AddKindToHash(kind);
    for (uint32 value : kind)
        add(value);
    // Flushes the rest. At least the last value added is still in the buffer at this point.
    MD5Update(&context, buffer, used);
}

bool GDriver::IsLoadedRecordValid() const
{
    // Holds the first fault found. Later checks leave it alone, so a bad record gives one warning
    // that names the earliest bad field.
    const char* fault = nullptr;
    auto finite = [&](float value, const char* name) {
        if (fault == nullptr && !std::isfinite(value))
            fault = name;
    };
    auto point = [&](const GVector2& p, const char* name) {
        finite(p.x, name);
        finite(p.y, name);
    };
    // A NaN would not fade out by itself: with a NaN MoveSpeed, the test for rest in StopStep
    // fails forever.
    point(OriginalTargetPoint, "OriginalTargetPoint");
    point(DropPoint, "DropPoint");
    point(GlobalRouteTargetPoint, "GlobalRouteTargetPoint");
    for (const GGlobalRoutePoint& p : GlobalRoutePoints)
    {
        point(p.Pos, "GlobalRoutePoints");
        finite(p.PathNodeIndex, "GlobalRoutePoints");
    }
    for (const GLocalRoutePoint& p : LocalRoutePoints)
        point(p.Point, "LocalRoutePoints");
    finite(NeedSpeed, "NeedSpeed");
    finite(NeedStrafeSpeed, "NeedStrafeSpeed");
    finite(NeedTurnSpeed, "NeedTurnSpeed");
    finite(Phase.Speed.x, "Phase");
    finite(Phase.Speed.y, "Phase");
    finite(Phase.Speed.z, "Phase");
    finite(Phase.MoveSpeed, "Phase");
    finite(Phase.TurnSpeed, "Phase");
    finite(Phase.Pos.x, "Phase");
    finite(Phase.Pos.y, "Phase");
    finite(Phase.Pos.z, "Phase");
    finite(Phase.Dir, "Phase");
    finite(BestArriveDistanceSqr, "BestArriveDistanceSqr");
    point(StuckPoint, "StuckPoint");
    point(PastLocalRoutePoint, "PastLocalRoutePoint");
    const int32 speedGears = Prototype->MaxSpeedGear;
    const int32 spinGears = Prototype->MaxSpinGear;
    // Gears are signed, so the limit applies in both directions. With a MaxSpeedGear of 3, -3
    // passes and 4 is refused. Strafing shares the limit of the speed gears.
    if (fault == nullptr && (std::abs(Phase.SpeedGear) > speedGears || std::abs(Phase.StrafeGear) > speedGears ||
                             std::abs(Phase.TurnGear) > spinGears))
        fault = "Phase gears";
    if (fault == nullptr && (NoLocalRouteCounter < 0 || StuckCounter < 0 || NumGlobalPointToPathStart < 0))
        fault = "counters";
    // A global route that has points must also yield a valid local route end; an empty route needs
    // none.
    if (fault == nullptr && GlobalRoutePoints.GetCount() > 0 && GetLocalRouteEndGlobalIndex() < 0)
        fault = "GlobalRoutePoints";
    // Asked last and only if the common fields passed, so an override may rely on finite values
    // and gears in range.
    if (fault == nullptr && !IsLoadedKindValid())
        fault = "kind fields";
    if (fault != nullptr)
        GLogger::Warning("Saved driver of unit %d: bad %s", Unit->WorldIdx, fault);
    return fault == nullptr;
}

// A derived driver with saved fields of its own overrides this to name its own type, as the
// aircraft drivers do.
const GRTTITypeDesc* GDriver::GetSavedRecordType() const
{
    return GRTTIOf<GDriver>();
}

// The same fields as in the two phase copies, and in the order in which AddToHash takes them.
G_RTTI_DESCRIBE(GMovementPhase)
{
    G_RTTI_MEMBER(Speed);
    G_RTTI_MEMBER(MoveSpeed);
    G_RTTI_MEMBER(TurnSpeed);
    G_RTTI_MEMBER(Pos);
    G_RTTI_MEMBER(Dir);
    G_RTTI_MEMBER(SpeedGear);
    G_RTTI_MEMBER(TurnGear);
    G_RTTI_MEMBER(StrafeGear);
}

G_RTTI_DESCRIBE(GGlobalRoutePoint)
{
    G_RTTI_MEMBER(Pos);
    G_RTTI_MEMBER(LocalRouteEnd);
    G_RTTI_MEMBER(PathNodeIndex);
}

G_RTTI_DESCRIBE(GLocalRoutePoint)
{
    G_RTTI_MEMBER(Point);
    G_RTTI_MEMBER(IsGlobal);
}

// These members match the common part of AddToHash one for one. A new field belongs in both, and a
// new float also in IsLoadedRecordValid. The targets are not part of this record.
G_RTTI_DESCRIBE(GDriver)
{
    G_RTTI_MEMBER(DirTargetTurnInAngleOutSideRange);
    G_RTTI_MEMBER(ReachedTarget);
    G_RTTI_MEMBER(NeedGlobalRoute);
    G_RTTI_MEMBER(OriginalTargetPoint);
    G_RTTI_MEMBER(DropPoint);
    G_RTTI_MEMBER(PlaceBarrier);
    G_RTTI_MEMBER(GlobalRouteTargetPoint);
    G_RTTI_MEMBER(IteratedGlobalTargetPointFound);
    G_RTTI_MEMBER(GlobalRoutePoints);
    G_RTTI_MEMBER(NumGlobalPointToPathStart);
    G_RTTI_MEMBER(LocalRoutePoints);
    G_RTTI_MEMBER(NoLocalRouteCounter);
    G_RTTI_MEMBER(SearchLocalPathCounter);
    G_RTTI_MEMBER(TargetChanged);
    G_RTTI_MEMBER(StrafeToTarget);
    G_RTTI_MEMBER(LeaveDriverPosition);
    G_RTTI_MEMBER(NeedSpeed);
    G_RTTI_MEMBER(NeedStrafeSpeed);
    G_RTTI_MEMBER(NeedTurnSpeed);
    G_RTTI_MEMBER(Phase);
    G_RTTI_MEMBER(BestArriveDistanceSqr);
    G_RTTI_MEMBER(BlockerUnitIdx);
    G_RTTI_MEMBER(LastCollided);
    G_RTTI_MEMBER(BackwardYTurn);
    G_RTTI_MEMBER(StuckPoint);
    G_RTTI_MEMBER(StuckCounter);
    G_RTTI_MEMBER(Stucked);
    G_RTTI_MEMBER(PastLocalRoutePoint);
}
