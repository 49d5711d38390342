// The geometry of a gunner: where its mount stands and faces, turning in
// gears, idle staring, the fire arc, ranges and the fall-off of damage with
// range, the barrel's elevation, line-of-fire tests, launch velocities, the
// aim point of a mount still turning, and the zeroing scatter.

#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/map/Angle.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
const char* const kGunnerAimingSource = "game/units/gunners/GunnerAiming.cpp";

using GMath::kPi;
// A quarter of pi is 45 degrees, the widest sideways glance an idle gunner takes in Aim.
constexpr float kQuarterPi = 0.7853982f;
// Radians; a stare counts as reached this close to its angle, so the pause before the next one can
// begin.
constexpr float kStareReached = 0.01f;
// Added to the prototype's range and to the touching distance in GetMaxRange, so a target standing
// exactly at the limit is still in range.
constexpr float kRangeMargin = 0.1f;
// Height above the ground at which CanHitUnitAt starts a direct weapon's sight line, and the
// lowest height at which it ends.
constexpr float kDirectRaise = 1.333333f;
// A true parabola passes its middle at a quarter of this height difference; 0.3 lifts the tested
// point a little above that.
constexpr float kApexFactor = 0.3f;
// Distance per frame; BallisticVelocity holds the launch speed to this.
constexpr float kMaxLaunchSpeed = 10.0f;
constexpr float kGravity = GravityPerFrameSquared;
// Each zeroing cycle takes a fifth off the exponent in GetZeroingSpread, so five cycles bring it
// to zero and the spread to its minimum.
constexpr float kZeroingStep = 0.2f;
constexpr int32 kZeroingCycles = 5;
constexpr int32 kZeroingMovedCycle = 2;

// Adding zero is enough, because GAngle::Add brings its sum back into one signed turn. The turning
// code relies on this: the sign of a wrapped difference tells which way round is shorter.
float Wrap(float angle)
{
    return GAngle::Add(angle, 0.0f);
}

// The x difference goes first, so a bearing of zero points along +z and grows towards +x: a target
// at (1, 0, 0) seen from the origin lies at pi/2. The sines and cosines in GetProjectileSpeed
// follow the same convention.
float Bearing(const GPoint3& from, const GPoint3& to)
{
    return GMath::Atan2(to.x - from.x, to.z - from.z);
}

// Height is left out, so ranges and fall-off do not depend on how far above or below the target
// stands.
float GroundDistance(const GPoint3& a, const GPoint3& b)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The turning state of one rotation (horizontal or vertical).
struct GSpin
{
    // The members are references to the gunner's own fields, so StepSpin changes the gunner even
    // though it receives this struct by value. One routine can thus serve both the turret and the
    // barrel.
    float& Dir;
    // Added to Gear each frame: 1 speeds up, -1 brakes, 0 means at rest.
    int32& Changing;
    // Runs from 0 to the number of gears; the angle turned per frame is proportional to it.
    int32& Gear;
    // Set while the spin brakes before a reversal. Target keeps the old angle until then.
    bool& Inertia;
    float& Target;
};

// Zero counts as not negative, so a spin exactly on its angle groups with the positive side.
bool Sign(float value)
{
    return value < 0.0f;
}

// One frame of turning toward a in gears: accelerate, cruise, brake before
// the angle, and brake to a halt before reversing.
bool StepSpin(GSpin spin, float a, float speed, int32 maxGear, bool clamp, float minAngle, float maxAngle)
{
    // While Inertia is set the request is examined again on each call, because the new angle can
    // be adopted only once the spin has stopped or both angles lie on the same side.
    if (a != spin.Target || spin.Inertia)
    {
        // Clamping the request itself lets a mount come to rest at its limit and report arrival
        // there. With limits of -0.5 and 0.5, a request for 0.8 becomes 0.5.
        if (clamp)
        {
            if (a >= maxAngle)
                a = maxAngle;
            else if (a <= minAngle)
                a = minAngle;
        }
        // The new angle lies on the other side of the current direction while the mount is still
        // moving. It has to run down through the gears first, so Target is left alone and only the
        // braking starts.
        if (spin.Gear != 0 && Sign(Wrap(spin.Target - spin.Dir)) != Sign(Wrap(a - spin.Dir)))
        {
            spin.Inertia = true;
            spin.Changing = -1;
        }
        else
        {
            spin.Inertia = false;
            spin.Target = a;
            spin.Changing = 1;
        }
    }
    // At least one gear, since the count divides the speed below.
    const int32 gears = maxGear > 0 ? maxGear : 1;
    // The speed gained per gear. With a speed of 0.1 and 5 gears it is 0.02, and gear 3 turns 0.06
    // per frame.
    const float unit = speed / float(gears);
    const float current = float(spin.Gear) / float(gears) * speed;
    // The difference is folded to the shorter way round, so a turn from 3.0 to -3.0 measures about
    // 0.28 and not 6.
    float d = std::fabs(spin.Target - spin.Dir);
    if (d > kPi)
        d = 2.0f * kPi - d;
    // When the next faster step would reach or pass the angle, the code below settles on it
    // exactly instead of overshooting.
    if (current + unit < d)
    {
        // The right-hand side is the distance needed to run down through the gears, which works
        // out as half of gear squared times unit. In gear 4 with a unit of 0.02 it is 0.2 - 0.04 =
        // 0.16, so braking starts once less than 0.16 remains.
        if (spin.Gear != 0 && d < 0.5f * float(spin.Gear) * (unit + current) - 0.5f * current)
            spin.Changing = -1;
        spin.Gear += spin.Changing;
        if (spin.Gear < 0)
            spin.Gear = 0;
        else if (spin.Gear > gears)
            spin.Gear = gears;
        const float next = float(spin.Gear) / float(gears) * speed;
        if (next > 0.0f)
        {
            // The wrapped difference picks the direction, so the turn crosses the seam at pi when
            // that is shorter.
            const float step = Wrap(spin.Target - spin.Dir) < 0.0f ? -next : next;
            spin.Dir = Wrap(spin.Dir + step);
            return false;
        }
        // A standstill reached while braking for a reversal: returning here keeps the old angle
        // from being taken, and the next call, with the gear at zero, adopts the new one.
        if (spin.Target != a)
            return false;
    }
    // Arrival copies the target angle exactly, so no rounding remainder is left to start another
    // turn.
    spin.Gear = 0;
    spin.Changing = 0;
    spin.Dir = spin.Target;
    return true;
}

// Covers just these two aeroplane types; the line-of-fire tests let them pass without looking at
// the terrain.
bool IsAeroplane(const GUnit* unit)
{
    const GUnitType type = unit->GetPrototype()->UnitType;
    return type == UNITTYPE_ASSAULT_AIRPLANE || type == UNITTYPE_ANTITANK_AIRPLANE;
}

GPoint3 Raised(const GPoint3& point, float height)
{
    GPoint3 raised = point;
    raised.y += height;
    return raised;
}
} // namespace

// Measured at the owner's position on the ground, not at the muzzle. Callers add GunnerHeight
// where the height matters.
GPoint3 GGunner::GetMountPosition() const
{
    return OwnerUnit != nullptr ? OwnerUnit->Pos : GPoint3(0.0f, 0.0f, 0.0f);
}

float GGunner::GetMountHeading() const
{
    return OwnerUnit != nullptr ? OwnerUnit->Dir : 0.0f;
}

// A gunner that sits on another gunner's turret turns with it: with the unit heading 0.5 and the
// parent turret at 0.3 its base is 0.8. One parent is followed, not a chain, and a negative or too
// large index means no parent.
float GGunner::GetBaseHeading() const
{
    float heading = GetMountHeading();
    if (Prototype->ParentGunner >= 0 && OwnerUnit != nullptr &&
        Prototype->ParentGunner < OwnerUnit->GetGunners().GetCount())
        heading = Wrap(heading + OwnerUnit->GetGunners()[Prototype->ParentGunner]->TurretDir);
    return heading;
}

// Drives the turret's fields through StepSpin. A mount without horizontal rotation reports true,
// so callers see it as already in place. The angle is relative to the base heading, and the limits
// apply only when LimitedRotation is set.
bool GGunner::StepTurretTurn(float angle, float speedFactor)
{
    const GPGunnerHorizontalRotation* rotation = Prototype->HorizontalRotation;
    if (rotation == nullptr)
        return true;
    return StepSpin(GSpin{TurretDir, SpinChanging, SpinGear, SpinInertia, ActualTargetDir}, angle,
                    rotation->RotationSpeed * speedFactor, Prototype->MaxSpinGear, rotation->LimitedRotation,
                    rotation->MinAngle, rotation->MaxAngle);
}

// The barrel shares the turret's gear count, but its angle is held to the limits in every case.
bool GGunner::StepBarrelTurn(float elevation)
{
    const GPGunnerVerticalRotation* rotation = Prototype->VerticalRotation;
    if (rotation == nullptr)
        return true;
    return StepSpin(GSpin{Vertical_TurretDir, Vertical_SpinChanging, Vertical_SpinGear, Vertical_SpinInertia,
                          Vertical_ActualTargetDir},
                    elevation, rotation->RotationSpeed, Prototype->MaxSpinGear, true, rotation->MinAngle,
                    rotation->MaxAngle);
}

// Turns a world heading into a turret angle by taking off the base heading and the start of the
// fire arc. With a base of 1.0 a target at heading 1.5 asks for 0.5, which is what the prototype's
// limits are measured in.
bool GGunner::TurnTo(float heading)
{
    const float base = Wrap(GetBaseHeading() + Prototype->WeaponFireStartArcAngle);
    return StepTurretTurn(Wrap(heading - base));
}

// One frame of aiming. With a target the turret and barrel follow it; with null the gunner idles,
// drawing random angles to stare at with pauses in between. Refresh calls it once per frame, so
// counters here are in frames.
void GGunner::Aim(const GTarget* target)
{
    const bool infantry = OwnerPrototype != nullptr && OwnerPrototype->IsInfantry();
    if (target != nullptr)
    {
        // Prepares the idle state for when the target is gone: the first idle frame takes the
        // counter from 1 to 0, and the second finds 0 and draws a stare.
        StaringCounter = 1;
        IsStaring = false;
        if (Prototype->HorizontalRotation != nullptr)
        {
            // A soldier turning his whole body would chase the target with both turns at once.
            // Until he has finished, his turret goes to its standing angle at double speed.
            const bool turning = OwnerUnit != nullptr && (OwnerUnit->MoveState == MOVESTATE_TURNING_LEFT ||
                                                          OwnerUnit->MoveState == MOVESTATE_TURNING_RIGHT);
            if (!infantry || !turning)
                TurnTo(Bearing(GetMountPosition(), target->Point));
            else
                StepTurretTurn(TurretDir_Stand, 2.0f);
        }
        if (Prototype->VerticalRotation != nullptr)
        {
            // These shots leave at the prototype's ShotAngle whatever the distance, so the barrel
            // is held there. CanFireNow waits for the barrel to reach the angle set here, so the
            // two choices have to agree.
            const bool fixedAngle = !Prototype->DirectDamage &&
                                    ((Prototype->Guided && Prototype->UsesFixShotAngle) ||
                                     (!Prototype->ProjectileNames.IsEmpty() && Prototype->Ballistic));
            TurnBarrelTo(fixedAngle ? Prototype->ShotAngle : GetElevationTo(target));
        }
        return;
    }

    float factor = 1.0f;
    const GPGunnerHorizontalRotation* rotation = Prototype->HorizontalRotation;
    if (rotation != nullptr)
    {
        const bool stored = OwnerUnit != nullptr && OwnerUnit->OwnerUnitIdx >= 0;
        const bool changing = OwnerUnit != nullptr && OwnerUnit->UnitStateProperties.StateChanging;
        const bool artillery = OwnerPrototype != nullptr && OwnerPrototype->UnitType == UNITTYPE_SF_ARTILLERY;
        // In these cases the gunner faces forward: staring is switched off or not allowed, the
        // unit is carried, is artillery of this type, or is changing its state.
        if (!GetCombatLogic().IsIdleStaringOn() || !Prototype->CanStare || stored || artillery || changing)
            TurretDir_Stand = 0.0f;
        else if (infantry && (OwnerUnit == nullptr || !OwnerUnit->IsMoving() ||
                              OwnerUnit->UnitStateProperties.ActiveState == UNITSTATE_LAY))
        {
            // Soldiers look about only while moving upright. Standing or lying ones level the
            // weapon, face ahead and restart the countdown.
            IsStaring = false;
            StaringCounter = 1;
            Vertical_TurretDir_Stand = 0.0f;
            TurretDir_Stand = 0.0f;
        }
        else
        {
            // The counter is touched only between stares, because the test stops at IsStaring. It
            // therefore measures the pause and not the time spent turning.
            if (!IsStaring && StaringCounter-- == 0)
            {
                // The sides alternate, and the glance is bounded by the mount's own limit or 45
                // degrees, whichever is narrower. A MinAngle of -0.3 gives -0.3 on the left; -2
                // gives about -0.785.
                const float limit = NextStaringLeft ? std::fmax(rotation->MinAngle, -kQuarterPi)
                                                    : std::fmin(rotation->MaxAngle, kQuarterPi);
                TurretDir_Stand = World->RandomFloat(limit);
                if (infantry)
                {
                    // About one stare in ten also raises the weapon. The second draw is made only
                    // then, so the number of draws from the world's generator depends on the
                    // first.
                    const float draw = World->RandomFloat(1.0f);
                    Vertical_TurretDir_Stand = draw > 0.9f && Prototype->VerticalRotation != nullptr
                                                   ? World->RandomFloat(Prototype->VerticalRotation->MaxAngle)
                                                   : 0.0f;
                }
                NextStaringLeft = !NextStaringLeft;
                IsStaring = true;
                if (!infantry)
                    factor = 0.3f;
            }
            if (IsStaring && GAngle::Distance(TurretDir, TurretDir_Stand) < kStareReached)
            {
                IsStaring = false;
                // A pause of 2 to 5 times 20 frames, so 40 to 100. A draw of 1.5 gives 70, and a
                // soldier waits half of that, 35.
                StaringCounter = int32((World->RandomFloat(3.0f) + 2.0f) * 20.0f);
                if (infantry)
                    StaringCounter /= 2;
            }
        }
        // Runs on every idle frame, so a turret left pointing at a lost target swings back even
        // when staring is off.
        StepTurretTurn(TurretDir_Stand, factor);
    }
    if (Prototype->VerticalRotation != nullptr)
        StepBarrelTurn(Vertical_TurretDir_Stand);
}

// The standing angle is set as well as the current one; otherwise the next idle Aim would bring
// the barrel down again. Returns true once the barrel has arrived, and false for a mount without
// vertical rotation, unlike StepBarrelTurn.
bool GGunner::RaiseToShotAngle(bool immediate)
{
    if (Prototype->VerticalRotation == nullptr)
        return false;
    Vertical_TurretDir_Stand = Prototype->ShotAngle;
    if (immediate)
        Vertical_TurretDir = Prototype->ShotAngle;
    return StepBarrelTurn(Prototype->ShotAngle);
}

// The counterpart of RaiseToShotAngle: level becomes the standing angle, so idle frames keep the
// barrel down.
bool GGunner::LowerBarrel(bool immediate)
{
    if (Prototype->VerticalRotation == nullptr)
        return false;
    Vertical_TurretDir_Stand = 0.0f;
    if (immediate)
        Vertical_TurretDir = 0.0f;
    return StepBarrelTurn(0.0f);
}

// StartShooting sets the counter to RecoilTime and this runs it down, sliding the barrel back in a
// straight line. With RecoilTime 10 and RecoilSize 0.5 the offsets are -0.5, -0.45 and so on to
// -0.05, then 0. A RecoilTime of zero skips the division.
void GGunner::StepRecoil()
{
    if (BarrelRecoilCounter > 0 && Prototype->RecoilTime > 0)
    {
        BarrelSlideBack = -float(BarrelRecoilCounter) * Prototype->RecoilSize / float(Prototype->RecoilTime);
        --BarrelRecoilCounter;
        return;
    }
    BarrelRecoilCounter = 0;
    BarrelSlideBack = 0.0f;
}

// Position and heading are parameters, so a place where the unit does not stand yet can be tested.
// The parent turret's angle is still the current one.
bool GGunner::IsInFiringArc(const GPoint3& point, const GPoint3& mountPos, float mountHeading) const
{
    const GPGunnerHorizontalRotation* rotation = Prototype->HorizontalRotation;
    // A walking soldier with a turning mount can face any way, so the arc does not limit him.
    if (rotation != nullptr && OwnerPrototype != nullptr && OwnerPrototype->IsInfantry() && OwnerUnit != nullptr &&
        OwnerUnit->MoveState == MOVESTATE_MOVING)
        return true;
    float heading = mountHeading;
    if (Prototype->ParentGunner >= 0 && OwnerUnit != nullptr &&
        Prototype->ParentGunner < OwnerUnit->GetGunners().GetCount())
        heading = Wrap(heading + OwnerUnit->GetGunners()[Prototype->ParentGunner]->TurretDir);
    // The target's bearing relative to the middle of the arc; wrapping keeps the comparison right
    // for targets behind the seam at pi.
    const float rel = Wrap(Bearing(mountPos, point) - Wrap(heading + Prototype->WeaponFireStartArcAngle));
    const float half = 0.5f * Prototype->WeaponFireArcAngle;
    // The turret's travel widens the arc. An arc of 0.2 with limits of -1 and 1 covers -1.1 to
    // 1.1. LimitedRotation is not consulted, so a freely turning mount needs limits that span the
    // circle.
    if (rotation != nullptr)
        return !(rel > half + rotation->MaxAngle || rel < rotation->MinAngle - half);
    return !(rel > half || rel < -half);
}

int32 GGunner::GetOwnerLevel() const
{
    return OwnerUnit != nullptr ? OwnerUnit->GetLevel() : 0;
}

// The range is the prototype's or, for soldiers' grenades, the one for the owner's level. Night
// vision shortens it, but never below the distance at which the two units touch. Both the fire
// test and the fall-off of damage build on this value.
float GGunner::GetMaxRange() const
{
    float base = Prototype->MaxRange + kRangeMargin;
    const GGunnerType type = Prototype->GunnerType;
    // A range test on the enumerators, so it depends on their order: a gunner type inserted
    // between these two becomes a grenade here.
    if (OwnerPrototype != nullptr && OwnerPrototype->IsInfantry() && type >= GUNNERTYPE_GAS_GRENADE &&
        type <= GUNNERTYPE_MOLOTOV)
    {
        const GGameVariables& variables = GetGameVariables();
        const int32 ranges[] = {variables.GrenadeMaxRange_Level_0, variables.GrenadeMaxRange_Level_1,
                                variables.GrenadeMaxRange_Level_2, variables.GrenadeMaxRange_Level_3};
        const int32 level = GetOwnerLevel();
        // Replaces the base with no margin added. Levels outside 0 to 3 use the value for level 4.
        base = float(level >= 0 && level <= 3 ? ranges[level] : variables.GrenadeMaxRange_Level_4);
    }
    float floor = 0.0f;
    if (OwnerUnit != nullptr)
    {
        const GUnit* target = nullptr;
        // The gunner's own target comes first, and the unit's order stands in when that is absent
        // or names no unit.
        if (ShotTarget != nullptr)
            target = World->GetUnit(ShotTarget->UnitIdx);
        if (target == nullptr && OwnerUnit->CurrentTarget != nullptr)
            target = World->GetUnit(OwnerUnit->CurrentTarget->UnitIdx);
        // Half of both sizes is where the units touch: sizes 4 and 2 give 3.1. Without this, poor
        // sight at night could leave a large neighbour out of range.
        if (target != nullptr)
            floor = 0.5f * (target->GetPrototype()->UnitSize + OwnerPrototype->UnitSize) + kRangeMargin;
    }
    const float nightVision = OwnerUnit != nullptr ? OwnerUnit->GetNightVisionFactor() : 1.0f;
    return std::fmax(nightVision * base, floor);
}

// Up to this distance a direct weapon does full damage. With MinRange 2, a maximum of 12, a
// scatter of 1 and a level value of 0.6 it is 2 + 10 * 0.6 = 8. Other weapons have no fall-off, so
// their whole range is optimal.
float GGunner::GetOptimalRange() const
{
    if (!Prototype->DirectDamage)
        return GetMaxRange();
    const float levels[] = {Prototype->Opt0Range, Prototype->Opt1Range, Prototype->Opt2Range, Prototype->Opt3Range};
    const int32 level = GetOwnerLevel();
    const float optimal = level >= 0 && level <= 3 ? levels[level] : Prototype->Opt4Range;
    return Prototype->MinRange + (GetMaxRange() - Prototype->MinRange) * OptRangeScatter * optimal;
}

// Falls in a straight line from 1 at the optimal range to DamageAtMaxRange at the maximum. With 8,
// 12 and 0.4, a target at 10 takes 1 - 0.6 * 0.5 = 0.7. The line goes on past the maximum, as the
// distance is not clamped.
float GGunner::GetRangeDamageFactor(const GUnit* target) const
{
    const float d = GroundDistance(GetMountPosition(), target->Pos);
    const float optimal = GetOptimalRange();
    if (d <= optimal)
        return 1.0f;
    const float maximum = GetMaxRange();
    // With no fall-off span every hit beyond the optimal range is a hit at
    // the maximum.
    if (maximum <= optimal)
        return Prototype->DamageAtMaxRange;
    return 1.0f - (1.0f - Prototype->DamageAtMaxRange) * (d - optimal) / (maximum - optimal);
}

float GGunner::GetMinShotSpread() const
{
    const float levels[] = {Prototype->MinShotSpreadForLevel0, Prototype->MinShotSpreadForLevel1,
                            Prototype->MinShotSpreadForLevel2, Prototype->MinShotSpreadForLevel3};
    const int32 level = GetOwnerLevel();
    return level >= 0 && level <= 3 ? levels[level] : Prototype->MinShotSpreadForLevel4;
}

// The angle from the weapon's height to the target point, negative when the target is lower: 10
// away and 10 down gives about -0.785.
float GGunner::GetElevationTo(const GTarget* target) const
{
    const GPoint3 mount = GetMountPosition();
    float height = mount.y;
    const bool infantry = OwnerPrototype != nullptr && OwnerPrototype->IsInfantry();
    const GUnitState state =
        OwnerUnit != nullptr ? OwnerUnit->UnitStateProperties.ActiveState : UNITSTATE_NORMAL;
    // Infantry in states not named here, lying among them, aims from ground height. The state is
    // UNITSTATE_NORMAL when there is no owner, so the second branch can read OwnerUnit without a
    // test.
    if (!infantry || state == UNITSTATE_NORMAL)
        height += Prototype->GunnerHeight;
    else if (state == UNITSTATE_VEHICLE && OwnerUnit->SubStateString == "_kneel")
        height += 0.8f * Prototype->GunnerHeight;
    return GMath::Atan2(target->Point.y - height, GroundDistance(mount, target->Point));
}

// Replaces the curve of the shot by two straight sight lines that meet above the middle of the
// path. Both have to be clear, and otherIdx is the unit aimed at, or -1 for a bare point.
bool GGunner::CheckBallisticPath(const GPoint3& from, const GPoint3& to, int32 otherIdx) const
{
    const float d = GroundDistance(from, to);
    const float dy = to.y - from.y;
    GPoint3 apex(0.5f * (from.x + to.x), 0.0f, 0.5f * (from.z + to.z));
    // Tan times d is how high the line of the barrel would be over the target. For a level shot
    // over 20 at 45 degrees the apex lies 20 * 0.3 = 6 above the start, where the real curve would
    // be at 5.
    apex.y = from.y + 0.5f * dy + (GMath::Tan(Prototype->ShotAngle) * d - dy) * kApexFactor;
    const int32 observer = OwnerUnit != nullptr ? OwnerUnit->WorldIdx : -1;
    GICombatLogic& logic = GetCombatLogic();
    return logic.LineOfSight(from, apex, observer, otherIdx) && logic.LineOfSight(apex, to, observer, otherIdx);
}

// Tests the line of fire to one unit, from the mount or from another place given in from.
// Aeroplanes pass before the unit is even looked up; otherwise a unit that no longer exists cannot
// be hit.
bool GGunner::CanHitUnitAt(int32 unitIdx, const GPoint3* from) const
{
    if (OwnerUnit != nullptr && IsAeroplane(OwnerUnit))
        return true;
    const GUnit* unit = World->GetUnit(unitIdx);
    if (unit == nullptr)
        return false;
    const GPoint3 start = from != nullptr ? *from : GetMountPosition();
    const int32 observer = OwnerUnit != nullptr ? OwnerUnit->WorldIdx : -1;
    if (!Prototype->DirectDamage)
    {
        // The unit chooses the point that suits this gunner, and the line starts at the weapon's
        // own height.
        const GPoint3 point = unit->GetShotTargetPoint(*this);
        if (Prototype->Ballistic)
            return CheckBallisticPath(Raised(start, Prototype->GunnerHeight), point, unitIdx);
        return GetCombatLogic().LineOfSight(Raised(start, Prototype->GunnerHeight), point, observer, unitIdx);
    }
    // Direct weapons ignore GunnerHeight and look from a fixed height. A low target is raised to
    // the same height, so small bumps do not hide it: a ShotTargetHeight of 0.5 becomes 1.333,
    // while 3 stays 3.
    const float raise = std::fmax(kDirectRaise, unit->GetPrototype()->ShotTargetHeight);
    return GetCombatLogic().LineOfSight(Raised(start, kDirectRaise), Raised(unit->Pos, raise), observer, unitIdx);
}

// A part of the target, when one is named, is tried first. If it is gone or hidden, a clear line
// to the whole unit is still enough.
bool GGunner::CanHitTarget(const GTarget* target, const GPoint3* from) const
{
    if (target->SubUnitIdx >= 0 && World->GetUnit(target->SubUnitIdx) != nullptr &&
        CanHitUnitAt(target->SubUnitIdx, from))
        return true;
    return CanHitUnitAt(target->UnitIdx, from);
}

// The same test for a bare point. Guided shots pass as well, since they do not keep to a straight
// line or a fixed curve.
bool GGunner::CanHitTargetPos(float x, float y, float z, const GPoint3* from) const
{
    if ((OwnerUnit != nullptr && IsAeroplane(OwnerUnit)) || Prototype->IsGuided())
        return true;
    const GPoint3 start = Raised(from != nullptr ? *from : GetMountPosition(), Prototype->GunnerHeight);
    const GPoint3 point(x, y, z);
    if (Prototype->IsBallistic())
        return CheckBallisticPath(start, point, -1);
    return GetCombatLogic().LineOfSight(start, point, OwnerUnit != nullptr ? OwnerUnit->WorldIdx : -1, -1);
}

// Finds k, the share of the way covered per frame, so the flight lasts 1/k frames. Gravity has to
// pull the shot from the barrel's line down to the target in that time. Over 20 at 45 degrees with
// gravity 0.1, k is sqrt(0.1 / 40) = 0.05: speed 1 forward and 1 up for 20 frames, and the drop is
// 20.
GVector3 GGunner::BallisticVelocity(const GVector3& toAim, float angle, float gravity)
{
    const float d = std::sqrt(toAim.x * toAim.x + toAim.z * toAim.z);
    const float rise = d * GMath::Tan(angle);
    // The k at which the launch speed equals kMaxLaunchSpeed. This divides by the ground distance,
    // so a target straight above or at the muzzle gives a result that is not finite.
    const float cap = kMaxLaunchSpeed * GMath::Cos(angle) / d;
    // Written without the root, this asks whether the needed k is below the cap. It also fails for
    // a target on or above the barrel's line, which would need the root of a negative number; such
    // a shot leaves at the cap.
    const float k = 2.0f * (rise - toAim.y) > gravity / (cap * cap)
                        ? std::sqrt(gravity / (2.0f * (rise - toAim.y)))
                        : cap;
    return GVector3(toAim.x * k, rise * k, toAim.z * k);
}

// Chooses the launch velocity by the kind of the projectile's first driver. StartShooting calls it
// twice, once to estimate the flight time for the lead and once for the final aim point.
GVector3 GGunner::GetProjectileSpeed(const GPUnit* projectile, const GPoint3& aim, const GPoint3& origin,
                                     const GTarget* target) const
{
    GVector3 out(0.0f, 0.0f, 0.0f);
    const GPDriver* first =
        projectile != nullptr && !projectile->Drivers.IsEmpty() ? projectile->Drivers[0] : nullptr;
    // The cast is valid only because DriverKind has been compared first; another kind of driver is
    // treated like none.
    const GPProjectileDriver* driver = first != nullptr && first->DriverKind == GPDriver::KindProjectile
                                           ? static_cast<const GPProjectileDriver*>(first)
                                           : nullptr;
    // A projectile without its own driver falls as a plain body.
    const GProjectileType kind = driver != nullptr ? driver->ProjectileType : PROJECTILE_BALLISTIC;
    const float heading = Bearing(origin, aim);
    if (kind == PROJECTILE_BALLISTIC)
    {
        // A projectile unit can scale gravity, which makes its curve flatter or steeper without
        // changing the launch angle.
        const float gravityFactor = projectile != nullptr && projectile->IsProjectile()
                                        ? static_cast<const GPProjectileUnit*>(projectile)->FakeGravityFactor
                                        : 1.0f;
        out = BallisticVelocity(GVector3(aim.x - origin.x, aim.y - origin.y, aim.z - origin.z),
                                Prototype->ShotAngle, gravityFactor * kGravity);
    }
    else if (kind == PROJECTILE_RPG || kind == PROJECTILE_GUIDED)
    {
        float elevation = 0.0f, speed = 0.0f;
        if (kind == PROJECTILE_RPG)
        {
            // A rocket flies straight at the target's elevation, and level when only a point is
            // known.
            elevation = target != nullptr ? GetElevationTo(target) : 0.0f;
            speed = driver->MaxMoveSpeed;
        }
        else
        {
            // A guided shot leaves along the barrel as it stands now, at its push speed, and not
            // towards the target.
            elevation = Prototype->VerticalRotation != nullptr ? Vertical_TurretDir : Prototype->ShotAngle;
            speed = driver->PushSpeed;
        }
        const float flat = GMath::Cos(elevation);
        out = GVector3(GMath::Sin(heading) * flat * speed, GMath::Sin(elevation) * speed,
                       GMath::Cos(heading) * flat * speed);
    }
    // Catches infinities and NaN, for example from a ballistic shot at no ground distance, before
    // they reach a unit's position.
    if (!std::isfinite(out.x) || !std::isfinite(out.y) || !std::isfinite(out.z))
    {
        G_LOG_LOCATION(kGunnerAimingSource, "GGunner::GetProjectileSpeed");
        GLogger::Panic("Projectile speed is not finite!");
    }
    return out;
}

// Lets a gunner that has just changed between two nearby targets fire while still swinging across.
// The point lies along the barrel's flat direction, with distance and height blended from the old
// target to the new. It needs the positions StopShooting saved, and leaves out untouched when it
// returns false.
bool GGunner::GetAimingShotPoint(GPoint3* out) const
{
    if (ShotTarget == nullptr || !ValidPrevTarget)
        return false;
    const GUnit* unit = World->GetUnit(ShotTarget->UnitIdx);
    const GPoint3 target = unit != nullptr ? unit->Pos : ShotTarget->Point;
    const GPoint3 mount = GetMountPosition();
    // The old direction is taken from where the gunner stood then, so its own movement since does
    // not distort the angle.
    const GVector3 p(PrevTargetPos.x - PrevGunnerPos.x, PrevTargetPos.y - PrevGunnerPos.y,
                     PrevTargetPos.z - PrevGunnerPos.z);
    const GVector3 n(target.x - mount.x, target.y - mount.y, target.z - mount.z);
    const float vertical = GMath::Cos(Vertical_TurretDir);
    const GVector3 barrel(GMath::Sin(TurretDir) * vertical, GMath::Sin(Vertical_TurretDir),
                          GMath::Cos(TurretDir) * vertical);
    GVector3 flat(barrel.x, 0.0f, barrel.z);
    flat.Normalize();
    // Rounding can push the cosine just past 1, which Acos cannot take, hence the clamp. A vector
    // without length counts as no angle.
    auto angle = [](const GVector3& a, const GVector3& b) {
        const float lengths = a.Length() * b.Length();
        float cosine = lengths > 0.0f ? (a.x * b.x + a.y * b.y + a.z * b.z) / lengths : 1.0f;
        cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
        return GMath::Acos(cosine);
    };
    const float a1 = angle(p, n);
    // Targets too far apart get no shot on the way; the caller then requires a finished turn.
    if (!(a1 < Prototype->MaxAngleForAimingShot))
        return false;
    const float a2 = angle(barrel, n);
    // With no turn between the old and the new direction the new target
    // is the whole answer.
    float s = a1 > 0.0f ? 1.0f - a2 / a1 : 1.0f;
    // The share of the swing already done. With 0.4 between the targets and 0.1 left it is 0.75; a
    // barrel further off than the whole swing gives 0.
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    // Blends the two distances: 10 to the old target and 14 to the new at 0.75 gives 13.
    const float dist = p.Length() + (n.Length() - p.Length()) * s;
    *out = GPoint3(mount.x + flat.x * dist, PrevTargetPos.y + (target.y - PrevTargetPos.y) * s,
                   mount.z + flat.z * dist);
    return true;
}

// Each cycle narrows the scatter by the same ratio, from the full spread at this distance down to
// the minimum. With a minimum of 1 and 32 at this distance, cycles 0 to 5 give 32, 16, 8, 4, 2 and
// 1.
float GGunner::GetZeroingSpread(float distance) const
{
    const float minimum = GetMinShotSpread();
    // Also keeps a minimum of zero away from the division below.
    if (ZeroingCycle >= kZeroingCycles || minimum <= 0.0f)
        return minimum;
    const float maximum = GetMaxRange();
    // The spread grows in a straight line with distance up to ShotSpreadAtMaxRange. Without a
    // range the full value is used.
    const float atDistance =
        minimum + (Prototype->ShotSpreadAtMaxRange - minimum) * (maximum > 0.0f ? distance / maximum : 1.0f);
    return minimum * GMath::Pow(atDistance / minimum, 1.0f - kZeroingStep * float(ZeroingCycle));
}
