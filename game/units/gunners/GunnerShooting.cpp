// The firing cycle of a gunner: aiming each frame, the reload, shot-delay,
// burst and continuous-fire timers, the test whether it may fire, the shot
// itself (ammunition, noise, spread, a projectile unit or a direct hit),
// and setting, dropping and stopping its target.

#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/scene/Model.h"
#include "game/units/unit/CombatKinds.h"
#include "engine/effect/Effect.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/map/Angle.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
const char* const kGunnerShootingSource = "game/units/gunners/GunnerShooting.cpp";

using GMath::kTwoPi;
// Radians, nearly 3 degrees; how far turret and barrel may be off and still fire.
constexpr float kAimTolerance = 0.05f;
// Applied to squared distances, so it is less than it seems: a range of 10 reaches to about
// 10.005.
constexpr float kRangeSlack = 0.1f;
constexpr float kLyingDelayFactor = 0.7f;
constexpr float kLeadFactor = 0.5f;
constexpr float kWaterAboveGround = 0.01f;
// A scattered shot's impact shows only where the surface is at most this
// far below the shot's line.
constexpr float kScatteredImpactReach = 1.5f;
// The least number of frames between two spoken warnings.
constexpr uint32 kFireWarningFrames = 300;

// This and IsTool compare enumerators as ranges, so both depend on the order in which the gunner
// types are declared.
bool IsCharge(GGunnerType type)
{
    return type >= GUNNERTYPE_GAS_GRENADE && type <= GUNNERTYPE_C4;
}

bool IsTool(GGunnerType type)
{
    return type >= GUNNERTYPE_MEDIC && type <= GUNNERTYPE_MINEHANDLER;
}

// Gives back one reference and clears the caller's pointer, which is why it is passed by
// reference. Null is accepted.
void Drop(GTarget*& target)
{
    if (target != nullptr)
        target->Release();
    target = nullptr;
}

// Squared to save the root; compare it with squared ranges only.
float GroundDistanceSquared(const GPoint3& a, const GPoint3& b)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    return dx * dx + dz * dz;
}

// The next entry of a node list, cycling; -1 for an empty list.
int32 NextNode(const GArray<int>& nodes, int32& counter)
{
    if (nodes.IsEmpty())
        return -1;
    // Restarts a counter that is out of range, for instance after the list became shorter. Three
    // nodes come out as 0, 1, 2 and then 0 again.
    if (counter < 0 || counter >= nodes.GetCount())
        counter = 0;
    const int32 node = nodes[counter];
    counter = (counter + 1) % nodes.GetCount();
    return node;
}
// What a scattered direct shot from origin to hit strikes: the first unit
// in world order that is a vehicle or a building, is not the shooter, stands
// within 10 of the hit point, sits (when carried) in a seat its carrier
// leaves open to fire, and whose model the shot's line crosses; -1 none.
int32 FindScatteredShotVictim(GWorld& world, int32 shooter, const GPoint3& origin, const GPoint3& hit)
{
    // The square of 10, compared with the squared distance in space, height included.
    constexpr float kScatterReachSquared = 100.0f;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = world.GetUnit(i);
        if (unit == nullptr || i == shooter ||
            (!unit->GetPrototype()->IsVehicle() && !unit->GetPrototype()->IsBuilding()))
            continue;
        const float dx = unit->Pos.x - hit.x, dy = unit->Pos.y - hit.y, dz = unit->Pos.z - hit.z;
        if (dx * dx + dy * dy + dz * dz >= kScatterReachSquared)
            continue;
        if (unit->OwnerUnitIdx >= 0)
        {
            // A carried unit can be struck only if its carrier is a container and shows that seat;
            // anybody else inside is shielded.
            const auto* carrier = dynamic_cast<const GContainerUnit*>(world.GetUnit(unit->OwnerUnitIdx));
            if (carrier == nullptr || !carrier->IsStoredUnitShootable(i))
                continue;
        }
        GIModel* model = unit->GetModel();
        GVector3 crossing;
        // The first match ends the search, so with two models on the line the earlier one in world
        // order is struck and not the nearer.
        if (model != nullptr && model->IntersectSegment(GVector3(origin), GVector3(hit), crossing))
            return i;
    }
    return -1;
}
} // namespace

// Index 0 means none, just like a negative one, so the first gunner cannot be a parallel one. The
// owner's list keeps ownership of the result.
GGunner* GGunner::GetParallelGunner() const
{
    if (ParallelGunnerIdx <= 0 || OwnerUnit == nullptr || ParallelGunnerIdx >= OwnerUnit->GetGunners().GetCount())
        return nullptr;
    return OwnerUnit->GetGunners()[ParallelGunnerIdx];
}

// Puts the gunner out of action while its position is covered, and returns true only if that
// changed anything. Refresh does nothing while the flag is set, so a delay or burst left running
// would otherwise carry on when the gunner returns.
bool GGunner::HideOuterGunner()
{
    if (!Prototype->HasInnerPassengerPosition || OuterGunnerHidden)
        return false;
    OuterGunnerHidden = true;
    StopShooting();
    ShotDelayCounter = 0;
    if (Prototype->BurstShot > 1)
    {
        BurstShootingStarted = false;
        BurstShotCounter = 0;
    }
    if (Prototype->ContinuousShot)
    {
        StopContinuousShotEffects();
        ContinuousShootingStarted = false;
    }
    return true;
}

// Clears only the flag. The target was dropped on hiding, so the gunner stays idle until SetTarget
// is called.
bool GGunner::UnhideOuterGunner()
{
    if (!OuterGunnerHidden || !Prototype->HasInnerPassengerPosition)
        return false;
    OuterGunnerHidden = false;
    return true;
}

void GGunner::SetTarget(GTarget* target)
{
    // Setting the same target again changes nothing, which keeps the zeroing gained so far. The
    // sub-unit is compared too, since another part of the same unit needs new aiming.
    if (ShotTarget != nullptr && target != nullptr && ShotTarget->IsEqual(target, false) &&
        ShotTarget->SubUnitIdx == target->SubUnitIdx)
        return;
    // The new reference is taken before the old one is dropped. If both are the same object it
    // would otherwise be freed in between.
    if (target != nullptr)
        target->AddRef();
    Drop(ShotTarget);
    ShotTarget = target;
    ShootToGroundUnderUnit = false;
    AimOnly = false;
    TurretDir_Stand = Prototype->WeaponFireStartArcAngle;
    // Scatter narrowed on one target says nothing about the next, so zeroing starts over.
    ZeroingCycle = 0;
    // The parallel gunner takes a reference of its own and always shares the target.
    if (GGunner* parallel = GetParallelGunner())
        parallel->SetTarget(target);
}

// Drops the target and saves where it and the gunner stood, so GetAimingShotPoint can fire during
// the swing to the next one. Calling it again without a target in between marks the saved
// positions invalid.
void GGunner::StopShooting()
{
    StopContinuousShotEffects();
    if (ShotTarget != nullptr)
    {
        const GUnit* unit = World->GetUnit(ShotTarget->UnitIdx);
        // The unit's place is preferred, as the stored point may lag behind it. This has to come
        // before DropShotTarget, which clears ShotTarget.
        PrevTargetPos = unit != nullptr ? unit->Pos : ShotTarget->Point;
        PrevGunnerPos = GetMountPosition();
        ValidPrevTarget = true;
    }
    else
        ValidPrevTarget = false;
    DropShotTarget();
    // Keeps Refresh from starting a shot until SetTarget clears it.
    AimOnly = true;
    // Runs on along the chain of parallel gunners with no test for a repeat, so the chain must not
    // loop.
    if (GGunner* parallel = GetParallelGunner())
        parallel->StopShooting();
}

// Lets go of the target without losing a shot already begun: a running delay or a burst that
// cannot be cancelled goes on against PendingPointTarget, a bare point where the target was last
// aimed at.
void GGunner::DropShotTarget()
{
    const bool underWay = ShotDelayCounter != 0 || (BurstShootingStarted && !Prototype->CanCancelBurstShot);
    if (underWay && ShotTarget != nullptr)
    {
        Drop(PendingPointTarget);
        // The new object belongs to this gunner; the one before it is dropped first so that its
        // reference is not lost.
        PendingPointTarget = new GTarget(ShotTarget->Task);
        PendingPointTarget->Type = TARGET_TYPE_POINT;
        PendingPointTarget->Point = ShotTarget->Point;
    }
    Drop(ShotTarget);
}

// Each effect is stopped before its reference is given back. With no effects running this only
// resets the flags, so the callers need not check.
void GGunner::StopContinuousShotEffects()
{
    ContinuousShotEffectStarted = false;
    for (GIEffect* effect : ContinuousShotEffects)
    {
        effect->Stop();
        effect->Release();
    }
    ContinuousShotEffects.Clear();
    ContinuousShotEffectsShown = false;
}

// Tools act on any unit and thermite charges only on vehicles. Other weapons need a damage factor
// above zero against the armour, unless the owner is fanatic or told to shoot at invulnerable
// enemies.
bool GGunner::CanDamageUnit(const GUnit* unit) const
{
    const GGunnerType type = Prototype->GunnerType;
    if (IsTool(type))
        return true;
    if (type == GUNNERTYPE_THERMITE)
        return unit->GetPrototype()->IsVehicle();
    if (OwnerUnit != nullptr &&
        (OwnerUnit->Behavior == UNIT_BEHAVIOR_FANATIC || OwnerUnit->ShootAtInvulnerableEnemies))
        return true;
    // A thermite weapon is let through even when the table gives no damage.
    if (GetGameVariables().GetDamageFactor(Prototype->WeaponType, unit->GetPrototype()->ArmorType) <= 0.0f)
        return Prototype->WeaponType == WEAPONTYPE_THERMITE;
    return true;
}

// A pair of parallel gunners counts as one: it is enough if either can attack. The check for air
// or ground comes before the damage test, so it binds tools too.
bool GGunner::CanAttackUnit(const GUnit* unit) const
{
    if (const GGunner* parallel = GetParallelGunner())
        if (parallel->CanAttackUnit(unit))
            return true;
    if (unit->InTheAir ? !Prototype->CanAttackAirUnits : !Prototype->CanAttackGroundUnits)
        return false;
    // Exposed crews are the containers' to report.
    return CanDamageUnit(unit);
}

// Returns true when a shot is ready. With ReloadTime 3, three calls after a shot count down and
// return false, and the fourth loads. Continuous weapons and a burst under way do not reload.
bool GGunner::StepReload()
{
    if (Prototype->ContinuousShot || BurstShotCounter != 0 || Loaded)
        return true;
    if (ReloadCounter == 0)
    {
        // Ammo is a share of the full load and not a count, so anything above zero is at least one
        // more shot.
        if (Ammo > 0.0f || Prototype->InfiniteAmmo)
        {
            Loaded = true;
            // Set already now for the reload after the coming shot, because the countdown starts
            // only when StartShooting clears Loaded.
            ReloadCounter = Prototype->ReloadTime;
            return true;
        }
        // An empty weapon gives up its target, but an Ammo of exactly -1 keeps it.
        if (Ammo != -1.0f)
            DropShotTarget();
        return false;
    }
    ShotDelayCounter = 0;
    --ReloadCounter;
    return false;
}

// Returns true on frames when a shot of the burst is due, or when no burst runs. For 3 shots and
// ReshotTime 4 the counter starts at 8 after the first shot, and the others follow when it reaches
// 4 and 0.
bool GGunner::StepBurst()
{
    if (!BurstShootingStarted)
        return true;
    --BurstShotCounter;
    // At least 1, since the counter is divided by it.
    const int32 reshot = Prototype->ReshotTime > 0 ? Prototype->ReshotTime : 1;
    if (BurstShotCounter % reshot < 1)
    {
        if (Ammo > 0.0f || Prototype->InfiniteAmmo)
            return true;
        // Out of ammunition: the burst ends early, and the point kept for finishing it is no
        // longer needed.
        BurstShotCounter = 0;
        BurstShootingStarted = false;
        Drop(PendingPointTarget);
    }
    return false;
}

// The same idea for continuous fire, but StartShooting sets the counter anew with each shot, so
// the fire has no end of its own. It stops here when the ammunition runs out.
bool GGunner::StepContinuousShot()
{
    if (!ContinuousShootingStarted)
        return true;
    --ContinuousShotCounter;
    if (ContinuousShotCounter < 1)
    {
        if (Ammo > 0.0f || Prototype->InfiniteAmmo)
            return true;
        ContinuousShotCounter = 0;
        ContinuousShootingStarted = false;
        StopContinuousShotEffects();
        Drop(PendingPointTarget);
    }
    return false;
}

// Checks range, sight, direction, elevation and movement, in that order. It is more than a test: a
// target out of reach can be dropped here, so ShotTarget may be null afterwards. It needs a target
// on entry unless the owner is a waster.
bool GGunner::CanFireNow()
{
    GUnit* owner = OwnerUnit;
    if (owner->GetPrototype()->IsWaster())
        return true;
    GTarget* target = ShotTarget;
    const float maxRange = GetMaxRange();
    const float far = maxRange * maxRange + kRangeSlack;
    // With a MinRange of 0 this is -0.1, so no target is too close.
    float near = Prototype->MinRange * Prototype->MinRange - kRangeSlack;
    const GUnit* unit = target->Type == TARGET_TYPE_UNIT ? World->GetUnit(target->UnitIdx) : nullptr;
    // The dead zone near the weapon does not count when one of the two is in the air and the other
    // is not.
    if (Prototype->NoMinRangeWhenEnemyIsInDifferentLevel && unit != nullptr && unit->InTheAir != owner->InTheAir)
        near = 0.0f;
    GPoint3 point = target->Point;
    // For a target with a named part, the distance and bearing are taken to the whole unit's aim
    // point.
    if (target->SubUnitIdx >= 0 && World->GetUnit(target->UnitIdx) != nullptr)
        point = World->GetUnit(target->UnitIdx)->GetShotTargetPoint(*this);
    const float d = GroundDistanceSquared(owner->Pos, point);

    const GGunnerType type = Prototype->GunnerType;
    if (IsTool(type) || type == GUNNERTYPE_C4)
    {
        // Tools and C4 do not measure the distance themselves; they rely on the range state kept
        // in the unit's order.
        if (owner->CurrentTarget == nullptr || owner->CurrentTarget->TargetRange != TARGET_RANGE_OK)
            return false;
    }
    else
    {
        const bool unitTarget = target->Type == TARGET_TYPE_UNIT;
        bool outOfReach = d > far || near > d;
        // The distance is compared first, so the sight line is only traced for targets within
        // range. A unit also has to be known to the owner's player.
        if (!outOfReach && unitTarget)
            outOfReach = !GetCombatLogic().IsUnitKnown(owner->Player, target->UnitIdx) || !CanHitTarget(target, nullptr);
        else if (!outOfReach)
            outOfReach = !CanHitTargetPos(point.x, point.y, point.z, nullptr);
        if (outOfReach)
        {
            // The order keeps its target while the unit moves into range.
            if (!(owner->CurrentTarget != nullptr && owner->CurrentTarget->IsEqual(target, true)))
                DropShotTarget();
            return false;
        }
    }

    GPoint3 aimed;
    // With a valid point on the way between two targets the shot follows the barrel as it is, so
    // the angle tests below would only hold it back.
    if (!GetAimingShotPoint(&aimed))
    {
        const GPoint3 mount = GetMountPosition();
        const float bearing = GMath::Atan2(point.x - mount.x, point.z - mount.z);
        // The barrel's world heading is built up from the base, the start of the arc and the
        // turret's own angle, the reverse of what TurnTo does.
        const float barrel =
            GAngle::Add(GAngle::Add(GetBaseHeading(), Prototype->WeaponFireStartArcAngle), TurretDir);
        // Half the arc plus the tolerance: an arc of 0.2 allows 0.15 to either side.
        if (GAngle::Distance(bearing, barrel) > 0.5f * Prototype->WeaponFireArcAngle + kAimTolerance)
        {
            // The turret is not there yet. The target is dropped only if turning the turret cannot
            // reach it and the unit will not turn either, because it has no active driver or its
            // order is another one.
            if (!IsInFiringArc(point, mount, GetMountHeading()) &&
                (owner->ActiveDriver == -1 || !(owner->CurrentTarget != nullptr && owner->CurrentTarget->IsEqual(target, false))))
                DropShotTarget();
            StopContinuousShotEffects();
            return false;
        }
        if (const GPGunnerVerticalRotation* rotation = Prototype->VerticalRotation)
        {
            const bool fixedAngle = (Prototype->IsGuided() && Prototype->UsesFixShotAngle) || Prototype->IsBallistic();
            const float wanted = fixedAngle ? Prototype->ShotAngle : GetElevationTo(target);
            // The second and third cases accept a barrel resting at its limit when the wanted
            // angle lies beyond it. With MaxAngle 0.5 and 0.8 wanted, a barrel at 0.5 may fire;
            // otherwise it would wait for ever.
            const bool onTarget = std::fabs(Vertical_TurretDir - wanted) <= kAimTolerance ||
                                  (wanted > rotation->MaxAngle &&
                                   std::fabs(Vertical_TurretDir - rotation->MaxAngle) <= kAimTolerance) ||
                                  (wanted < rotation->MinAngle &&
                                   std::fabs(Vertical_TurretDir - rotation->MinAngle) <= kAimTolerance);
            if (!onTarget)
                return false;
        }
    }

    // A carried unit is moved by its carrier, so these limits concern only units on their own feet
    // or wheels.
    if (owner->IsMoving() && owner->OwnerUnitIdx < 0)
    {
        if (!Prototype->CanAttackWhenMoving)
            return false;
        if (owner->GetPrototype()->IsInfantry() &&
            (owner->UnitStateProperties.ActiveState == UNITSTATE_LAY || owner->UnitStateProperties.StateChanging))
            return false;
    }
    // Unlike the checks above, this one holds for carried soldiers too.
    if (type == GUNNERTYPE_HAND_GRENADE && owner->MoveState != MOVESTATE_IDLE)
        return false;
    return true;
}

// Sends a due shot to the tool's action or to StartShooting. pending is true when the target is
// only the leftover point of a shot already begun, which a tool has no use for.
void GGunner::Fire(GTarget* target, bool pending)
{
    if (IsTool(Prototype->GunnerType))
    {
        // A tool acts where a weapon would shoot; it has no shot to finish.
        if (pending)
            return;
        GUnit* owner = OwnerUnit;
        switch (Prototype->GunnerType)
        {
        case GUNNERTYPE_MEDIC:
            Heal(target);
            break;
        case GUNNERTYPE_SUPPLY:
            // Repairs come first; ammunition is loaded only when there is nothing to repair with.
            if (owner->HasStuffToRepair)
                Repair(target);
            else if (owner->HasAmmoToLoad)
                LoadAmmoInto(target);
            break;
        case GUNNERTYPE_MODDER:
            Modify(target);
            break;
        default:
            // The remaining tools handle mines, and the unit's order decides between laying and
            // clearing. With no order nothing happens.
            if (owner->CurrentTarget != nullptr && owner->CurrentTarget->Task == TARGET_TASK_DEPLOYMINE)
            {
                MarkToolInUse(true);
                owner->DeployMine();
            }
            else if (owner->CurrentTarget != nullptr && owner->CurrentTarget->Task == TARGET_TASK_DEACTIVATE)
                Deactivate(target);
            break;
        }
        return;
    }
    StartShooting(target, pending);
}

// Speaks only for the local player's units under fire from somebody else. The last warning's frame
// is kept in the combat logic, so all gunners share one pause and a volley gives a single warning.
void GGunner::WarnOfIncomingFire(const GUnit& victim) const
{
    if (!World->IsLocalPlayer(victim.Player) || World->IsLocalPlayer(OwnerUnit->Player))
        return;
    GICombatLogic& logic = GetCombatLogic();
    const uint32 frame = GetUnitLogic().GetFrame();
    // The frames are unsigned, so the difference stays right even when the counter wraps.
    if (frame - logic.GetLastFireWarningFrame() <= kFireWarningFrames)
        return;
    logic.SetLastFireWarningFrame(frame);
    const GGunnerType type = Prototype->GunnerType;
    if (type >= GUNNERTYPE_GAS_GRENADE && type <= GUNNERTYPE_MOLOTOV)
        logic.PlaySpeech(victim.WorldIdx, "FC_Grenade");
    else if (type == GUNNERTYPE_AT_MISSILE)
        logic.PlaySpeech(victim.WorldIdx, "FC_RPG");
}

// One frame of the gunner. The target is checked first, then exactly one of three paths runs:
// finishing a burst that cannot be cancelled, counting down a shot delay, or the normal cycle that
// may begin a shot. A shot begun in one frame is thus completed by a different path in the next.
void GGunner::Refresh()
{
    GUnit* owner = OwnerUnit;
    if (owner == nullptr || Enabled == 0 || OuterGunnerHidden)
        return;
    // A target that can no longer be refreshed is given up before anything below reads it.
    if (ShotTarget != nullptr && !ShotTarget->Refresh(*World, owner->WorldIdx))
        StopShooting();
    if (!Prototype->CanAttackWhenMoving && owner->OwnerUnitIdx < 0 && owner->IsMoving())
        StopShooting();
    if (owner->UnitStateProperties.StateChanging)
        StopShooting();

    const GUnit* victim = nullptr;
    if (ShotTarget != nullptr && ShotTarget->Type == TARGET_TYPE_UNIT)
    {
        victim = World->GetUnit(ShotTarget->SubUnitIdx >= 0 ? ShotTarget->SubUnitIdx : ShotTarget->UnitIdx);
        if (victim != nullptr &&
            (ShotTarget->Task == TARGET_TASK_ATTACK || ShotTarget->Task == TARGET_TASK_ATTACK_HOLDMOVE))
        {
            // Kept on the moving unit each frame. If the target is dropped later, DropShotTarget
            // copies this point to finish the shot.
            ShotTarget->Point = victim->GetShotTargetPoint(*this);
            WarnOfIncomingFire(*victim);
        }
        const GUnit* targetUnit = World->GetUnit(ShotTarget->UnitIdx);
        // Parallel gunners are left out, as the pair is judged together through the gunner they
        // belong to.
        if (targetUnit != nullptr && owner->Behavior != UNIT_BEHAVIOR_FANATIC && !owner->ShootAtInvulnerableEnemies &&
            !IsParallelGunner && !CanAttackUnit(targetUnit))
        {
            StopShooting();
            return;
        }
    }
    // Only the main gunner may shoot here. The others still reload, so they are ready when they
    // take over.
    if (owner->HasSingleActiveGunner() && owner->MainGunner != GunnerIdx)
    {
        StepReload();
        StopShooting();
        return;
    }
    if (ShotTarget != nullptr && ShotTarget->Type == TARGET_TYPE_UNIT)
    {
        const GUnit* targetUnit = World->GetUnit(ShotTarget->UnitIdx);
        const GWeaponType weapon = Prototype->WeaponType;
        // Against a soldier these weapons strike the ground beneath him: StartShooting then skips
        // the direct hit and deals area damage at the point. SetTarget clears the flag.
        if (targetUnit != nullptr && targetUnit->GetPrototype()->IsInfantry() &&
            (weapon == WEAPONTYPE_AP || weapon == WEAPONTYPE_HE || weapon == WEAPONTYPE_FIRE))
            ShootToGroundUnderUnit = true;
    }

    const bool weapon = !IsTool(Prototype->GunnerType);
    // Such a burst runs to its end even if the target is lost, so it does not go through the
    // checks of the normal cycle.
    if (BurstShootingStarted && !Prototype->CanCancelBurstShot && !Prototype->ContinuousShot &&
        Prototype->GunnerType != GUNNERTYPE_MEDIC)
    {
        StepRecoil();
        if (ShotTarget != nullptr)
        {
            Aim(ShotTarget);
            // Between the shots of a burst the gunner only keeps aiming.
            if (!StepBurst())
                return;
            // Called for its effect and not its answer: it may replace ShotTarget by
            // PendingPointTarget, and the shot then goes to whichever is left.
            CanFireNow();
            if (ShotTarget != nullptr)
                Fire(ShotTarget, false);
            else if (PendingPointTarget != nullptr && weapon)
                StartShooting(PendingPointTarget, true);
        }
        else if (PendingPointTarget != nullptr)
        {
            Aim(PendingPointTarget);
            if (!StepBurst())
                return;
            if (weapon)
                StartShooting(PendingPointTarget, true);
        }
        // The last shot has been fired, so the next burst needs a reload and a new decision.
        if (BurstShotCounter == 0)
        {
            BurstShootingStarted = false;
            Drop(PendingPointTarget);
        }
        return;
    }

    // The decision to fire was made when the delay began, so it is not tested again. With a delay
    // of 3 the shot leaves on the third frame after that one, at the target or at the point it
    // left behind.
    if (ShotDelayStarted)
    {
        Aim(ShotTarget != nullptr ? ShotTarget : PendingPointTarget);
        StepRecoil();
        if (ShotDelayCounter != 0)
            --ShotDelayCounter;
        if (ShotDelayCounter > 0)
            return;
        if (ShotTarget != nullptr)
            Fire(ShotTarget, false);
        else if (PendingPointTarget != nullptr && weapon)
            StartShooting(PendingPointTarget, true);
        // Cleared even when there was nothing to shoot at; otherwise the gunner would stay in this
        // branch.
        ShotDelayStarted = false;
        return;
    }

    Aim(ShotTarget);
    StepRecoil();
    // All three timers are stepped before any result is used. Put straight into the condition
    // below, a false answer would keep the later ones from counting down.
    const bool loaded = StepReload();
    const bool burst = StepBurst();
    const bool continuous = StepContinuousShot();
    // Without a target, or when only aiming is allowed, everything begun in the normal cycle is
    // cancelled. The reload above has still advanced.
    if (ShotTarget == nullptr || AimOnly)
    {
        ShotDelayCounter = 0;
        BurstShootingStarted = false;
        ContinuousShootingStarted = false;
        StopContinuousShotEffects();
        BurstShotCounter = 0;
        return;
    }
    if (ShotDelayCounter == 0)
    {
        if (!CanFireNow() || !loaded || !burst || !continuous)
            return;
        // The delay precedes the first shot only; later shots of a burst or of continuous fire
        // follow at once.
        if (Prototype->GunnerType != GUNNERTYPE_MEDIC && !BurstShootingStarted && !ContinuousShootingStarted)
        {
            int32 delay = Prototype->ShotDelay;
            // Charges are thrown sooner by a soldier lying down. The result is cut to whole
            // frames, so 15 becomes 10.
            if (IsCharge(Prototype->GunnerType) &&
                owner->UnitStateProperties.ActiveState == UNITSTATE_LAY)
                delay = int32(float(delay) * kLyingDelayFactor);
            ShotDelayCounter = delay;
            ShotDelayStarted = true;
        }
    }
    else
        --ShotDelayCounter;
    // A prototype without a delay has zero here and fires in the same frame.
    if (ShotDelayCounter > 0)
        return;
    Fire(ShotTarget, false);
    ShotDelayStarted = false;
    if (BurstShotCounter == 0)
        BurstShootingStarted = false;
}

// Carries out one shot from the order's counter to the hit. Every way out has to release target,
// as a reference is taken at the start. Random draws come from the world's generator, so adding,
// removing or reordering one changes all that follow.
void GGunner::StartShooting(GTarget* target, bool pending)
{
    GUnit* owner = OwnerUnit;
    // The target may be this gunner's own ShotTarget, which the shot can
    // drop: hold it for the shot's length.
    target->AddRef();
    const GGunnerType type = Prototype->GunnerType;

    // 1. Counted orders.
    GTarget* order = owner->CurrentTarget;
    // Only an order that is this gunner's own target and has a positive Counter is counted.
    const bool counted = order != nullptr && ShotTarget != nullptr && order->IsEqual(ShotTarget, true) && order->Counter > 0;
    if (owner->GetPrototype()->UnitType == UNITTYPE_ASSAULT_AIRPLANE && target->Type == TARGET_TYPE_POINT)
    {
        if (!counted)
        {
            target->Release();
            return;
        }
        // For this aeroplane and a point target, Counter is not a number of shots but names the
        // gunner to fire, as its index plus one: 3 lets only gunner 2 shoot. Setting it to 0
        // afterwards makes that a single shot.
        if (order->Counter != GunnerIdx + 1)
        {
            target->Release();
            return;
        }
        order->Counter = 0;
    }
    else if (counted)
        --order->Counter;

    // 2. Ammunition.
    if (!Prototype->InfiniteAmmo && Prototype->Ammo > 0)
    {
        // Each shot takes its share of the full load: with a prototype Ammo of 4, a quarter.
        Ammo -= 1.0f / float(Prototype->Ammo);
        // Repeated subtraction leaves rounding errors. Whatever is below half a shot, 0.125 in
        // that example, becomes exactly zero, so no extra shot is left over.
        if (Ammo <= 0.5f / float(Prototype->Ammo))
            Ammo = 0.0f;
    }
    // 3. Noise.
    if (!Prototype->Silencer && !IsCharge(type))
    {
        owner->HasShooted = true;
        // A unit firing from inside another gives away its carrier, not itself.
        GUnit* carrier = owner->OwnerUnitIdx >= 0 ? World->GetUnit(owner->OwnerUnitIdx) : nullptr;
        (carrier != nullptr ? carrier : owner)->MadeNoise = true;
    }
    // 4. Aim point and the plain spread, drawn now.
    GPoint3 aim = target->Point;
    // Overwrites aim only when the mount is between two targets; otherwise the target's point
    // stays.
    GetAimingShotPoint(&aim);
    const GPoint3 mount = GetMountPosition();
    GVector3 unscaled(0.0f, 0.0f, 0.0f), scaled(0.0f, 0.0f, 0.0f);
    if (Prototype->ShotSpread != 0.0f)
    {
        // MaxRange divides the scatter below, so a spread without a range cannot be worked out.
        if (Prototype->MaxRange <= 0.0f)
        {
            G_LOG_LOCATION(kGunnerShootingSource, "GGunner::StartShooting");
            GLogger::Panic("PGunner->MaxRange of %s is null!", owner->ScriptID.CStr() != nullptr ? owner->ScriptID.CStr() : "");
        }
        // Two separate statements fix the order of the draws, which the arguments of a single
        // expression would not.
        const float r1 = float(World->Random(32768));
        const float r2 = float(World->Random(32768));
        const float phi = r1 * kTwoPi / 32768.0f;
        // The root spreads the points evenly over the disc; without it they would crowd at the
        // centre. A draw of 8192 is a quarter, so the shot lands at half the spread.
        const float rho = std::sqrt(r2 / 32768.0f) * Prototype->ShotSpread;
        unscaled = GVector3(GMath::Sin(phi) * rho, 0.0f, GMath::Cos(phi) * rho);
        const float dx = aim.x - mount.x, dy = aim.y - mount.y, dz = aim.z - mount.z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The same offset shrunk with distance: at half the maximum range it is half as wide.
        // Tracers and impacts use this one, while hits and projectiles use the unscaled offset.
        scaled = GVector3(unscaled.x * length / Prototype->MaxRange, 0.0f, unscaled.z * length / Prototype->MaxRange);
    }
    // 5. Bursts and continuous fire.
    bool showEffects = owner->EnableShotEffects;
    if (Prototype->ContinuousShot)
    {
        ContinuousShootingStarted = true;
        // The time until StepContinuousShot lets the next shot through.
        ContinuousShotCounter = Prototype->ReshotTime;
    }
    else if (Prototype->BurstShot > 1)
    {
        if (!BurstShootingStarted)
        {
            BurstShootingStarted = true;
            // Counts the frames of the shots still to come, as the first is being fired now.
            // StepBurst runs it down.
            BurstShotCounter = (Prototype->BurstShot - 1) * Prototype->ReshotTime;
        }
        else if (Prototype->StartOnlyOneEffectPerBurstShot)
            showEffects = false;
    }
    // 6. The muzzle, brass and flame counters; the shot leaves from the
    // mount (the model's nodes are the animation's to place).
    const GPoint3 origin = mount;
    // Only the counters matter here; the node returned is not used.
    NextNode(Prototype->MuzzleNodes, MuzzleCounter);
    if (Prototype->ContinuousShot)
        MuzzleCounter = 0;
    NextNode(Prototype->BrassNodes, BrassCounter);
    NextNode(Prototype->FlameNodes, FlameCounter);
    // 7. Presentation.
    if (!owner->GetPrototype()->IsWaster())
    {
        // Effects are drawn to where the shot scatters only if the damage scatters as well.
        const GPoint3 shotPoint = Prototype->SpreadDirectDamage
                                      ? GPoint3(aim.x + scaled.x, aim.y, aim.z + scaled.z)
                                      : aim;
        if (showEffects)
            GetCombatLogic().StartShotEffects(owner->WorldIdx, GunnerIdx, origin, shotPoint);
        // Advances whether or not effects are shown, so the tracer rhythm does not depend on that
        // setting.
        if (Prototype->ShotsPerTracer > 0)
            TracerCounter = (TracerCounter + 1) % Prototype->ShotsPerTracer;
    }
    // 8.
    Loaded = false;
    // StepRecoil takes the barrel back from here during the following frames.
    BarrelRecoilCounter = Prototype->RecoilTime;

    const float damage = GetDamage(GetOwnerLevel());
    if (!Prototype->DirectDamage && !Prototype->ProjectileNames.IsEmpty())
    {
        // 9. A projectile unit carries the shot on.
        if (Prototype->WeaponType == WEAPONTYPE_HE)
        {
            // Radars notice the outer unit, as with ordinary noise above.
            GUnit* carrier = owner->OwnerUnitIdx >= 0 ? World->GetUnit(owner->OwnerUnitIdx) : nullptr;
            (carrier != nullptr ? carrier : owner)->MadeNoiseForRadars = true;
        }
        const float heading = GMath::Atan2(aim.x - origin.x, aim.z - origin.z);
        const int32 index = World->CreateUnitForPlayer(owner->Player, Prototype->ProjectileNames[0].CStr(), origin,
                                                       heading, 1.0f, -1, "");
        GUnit* projectile = World->GetUnit(index);
        // The ammunition is already spent and the recoil begun, so a missing projectile costs the
        // shot but stops nothing else.
        if (projectile == nullptr)
        {
            GLogger::Message(0, "Projectile '%s' cannot be created: the shot is dropped",
                             Prototype->ProjectileNames[0].CStr());
            target->Release();
            return;
        }
        if (type == GUNNERTYPE_C4)
        {
            // Remembered so that the charge can be found again after it has been laid.
            owner->C4ProjectileIdx = index;
            // A human player's charge waits for his detonation order.
            auto* charge = dynamic_cast<GProjectileUnit*>(projectile);
            if (charge != nullptr && owner->Player >= 0 && owner->Player < kPlayerCount &&
                World->GetPlayer(owner->Player).ControllerType == CONTROLLER_HUMAN)
                charge->AutoDetonation = false;
        }
        const GUnit* targetUnit = target->Type == TARGET_TYPE_UNIT ? World->GetUnit(target->UnitIdx) : nullptr;
        if (targetUnit != nullptr)
        {
            // A first velocity towards the point without lead, needed only for the flight time.
            const GVector3 speed = GetProjectileSpeed(projectile->GetPrototype(), aim, origin, target);
            // Flight time per axis times the target's speed; an axis the
            // shot does not travel along gets no lead.
            const float moveX = (targetUnit->Pos.x - targetUnit->PreLastPos.x) * kLeadFactor;
            const float moveZ = (targetUnit->Pos.z - targetUnit->PreLastPos.z) * kLeadFactor;
            // With 20 to go at speed 1 the flight takes 20 frames; a target whose two positions
            // differ by 0.4 moves 0.2 per frame and is led by 4. An axis without speed would
            // divide by zero.
            const float leadX = speed.x != 0.0f ? (aim.x - origin.x) / speed.x * moveX : 0.0f;
            const float leadZ = speed.z != 0.0f ? (aim.z - origin.z) / speed.z * moveZ : 0.0f;
            aim.x += leadX;
            aim.z += leadZ;
        }
        if (Prototype->CanZeroTarget)
        {
            const float phi = World->RandomFloat(kTwoPi);
            // A target that has moved undoes part of the zeroing, back to cycle 2, but not all of
            // it. The positions are compared exactly, so the smallest step counts.
            if (ZeroingCycle > 2 && !(LastTargetPos.x == target->Point.x && LastTargetPos.y == target->Point.y &&
                                      LastTargetPos.z == target->Point.z))
                ZeroingCycle = 2;
            // Measured to the led point, so the scatter fits the distance the shot really flies.
            const float spread = GetZeroingSpread(std::sqrt(GroundDistanceSquared(origin, aim)));
            const float rho = std::sqrt(World->RandomFloat(1.0f)) * spread;
            aim.x += GMath::Sin(phi) * rho;
            aim.z += GMath::Cos(phi) * rho;
        }
        else
        {
            aim.x += unscaled.x;
            aim.z += unscaled.z;
        }
        GProjectileLaunch launch;
        // Worked out again because lead and scatter have moved the aim point; the first velocity
        // would miss it.
        launch.Velocity = GetProjectileSpeed(projectile->GetPrototype(), aim, origin, target);
        launch.EnableShotEffects = owner->EnableShotEffects;
        int32 attacker = owner->WorldIdx;
        // Climbs through all carriers, so the outermost unit is named as the attacker. If a
        // carrier cannot be found, its index is still used.
        for (const GUnit* carrier = owner; carrier != nullptr && carrier->OwnerUnitIdx >= 0;)
        {
            attacker = carrier->OwnerUnitIdx;
            carrier = World->GetUnit(attacker);
        }
        launch.AttackerUnit = attacker;
        launch.AttackerPosAtShooting = origin;
        launch.TargetUnit = target->UnitIdx;
        // The target's own point, without lead or scatter.
        launch.TargetPosAtShooting = target->Point;
        launch.ShootingFrame = GetUnitLogic().GetFrame();
        launch.Damage = damage;
        launch.DamageRadius = Prototype->DamageRadius;
        launch.WeaponType = Prototype->WeaponType;
        launch.AttackerGunnerIdx = GunnerIdx;
        if (Prototype->WeaponType == WEAPONTYPE_FIRE && owner->MainGunner == 0)
        {
            // Fire from the main gunner 0 also gets its starting place and range, which no other
            // launch fills in.
            launch.FireProjectile = true;
            launch.StartPos = projectile->Pos;
            launch.Range = GetMaxRange();
        }
        // Handed over last, once every field of the launch is set.
        GetUnitKindCombat().LaunchProjectile(*projectile, launch);
    }
    else if (Prototype->DirectDamage && Prototype->SpreadDirectDamage)
    {
        // 10. A scattered shot strikes what its line crosses near the
        // scattered hit point, whatever it was aimed at.
        const GPoint3 hit(aim.x + unscaled.x, aim.y, aim.z + unscaled.z);
        const GPoint3 shot(aim.x + scaled.x, aim.y, aim.z + scaled.z);
        // The line is followed to the unscaled hit point, so the victim may be another unit than
        // the target, or none.
        const int32 victimIdx = FindScatteredShotVictim(*World, owner->WorldIdx, origin, hit);
        GUnit* victim = World->GetUnit(victimIdx);
        // A burst's damage is divided among its shots: each of 5 does a fifth. Distance does not
        // reduce it in this branch.
        const float share = Prototype->BurstShot > 0 ? 1.0f / float(Prototype->BurstShot) : 1.0f;
        if (victim != nullptr && !victim->Dying)
            victim->TakeDamage(damage, Prototype->WeaponType, owner->WorldIdx, GunnerIdx, origin, 0, share);
        // Area damage falls around the hit point even when no unit was struck.
        if (Prototype->DamageRadius > 0.0f)
            GetCombatLogic().ApplyAreaDamage(damage, owner->WorldIdx, victimIdx, hit, Prototype->DamageRadius, 0,
                                             Prototype->WeaponType, 0);
        if (!owner->GetPrototype()->IsWaster())
        {
            // Where the scattered line comes down: on water or ground that
            // the shot reaches (within 1.5 above it).
            const float ground = World->GetGroundHeight(shot.x, shot.z);
            const float water = World->GetWaterHeight(shot.x, shot.z);
            // Water counts only where it stands clearly above the ground, so a surface level with
            // it is treated as land.
            if (water - kWaterAboveGround > ground)
            {
                // With water at 2, a shot at height 3.4 splashes and one at 3.6 passes over
                // without a trace.
                if (water + kScatteredImpactReach > shot.y)
                    GetCombatLogic().StartImpactEffects(owner->WorldIdx, GunnerIdx, GPoint3(shot.x, water, shot.z),
                                                        true);
            }
            else if (ground + kScatteredImpactReach > shot.y)
                GetCombatLogic().StartImpactEffects(owner->WorldIdx, GunnerIdx, GPoint3(shot.x, ground, shot.z),
                                                    false);
        }
    }
    else if (Prototype->DirectDamage && target->Type == TARGET_TYPE_UNIT && !ShootToGroundUnderUnit)
    {
        // 11. A direct hit on the unit.
        GUnit* victim = World->GetUnit(target->SubUnitIdx >= 0 ? target->SubUnitIdx : target->UnitIdx);
        // The distance for the fall-off is taken to the whole unit, though the damage goes to its
        // part.
        const GUnit* aimedAt = World->GetUnit(target->UnitIdx);
        if (victim != nullptr && !victim->Dying)
        {
            // Index and place are copied before TakeDamage, so the area damage below does not read
            // the victim after it may have been destroyed.
            const int32 victimIdx = victim->WorldIdx;
            const GPoint3 victimPos = victim->Pos;
            // Bombs do all their damage through the radius below.
            if (type != GUNNERTYPE_BOMB)
            {
                float share = aimedAt != nullptr ? GetRangeDamageFactor(aimedAt) : 1.0f;
                // Fall-off and burst combine: 0.7 at this distance over a burst of 5 leaves 0.14
                // for each shot.
                if (Prototype->BurstShot != 0)
                    share /= float(Prototype->BurstShot);
                victim->TakeDamage(damage, Prototype->WeaponType, owner->WorldIdx, GunnerIdx, origin, 0, share);
            }
            if (Prototype->DamageRadius > 0.0f)
                GetCombatLogic().ApplyAreaDamage(damage, owner->WorldIdx, victimIdx, victimPos,
                                                 Prototype->DamageRadius, 0, Prototype->WeaponType, 0);
        }
    }
    else if (Prototype->DirectDamage && !pending)
    {
        // 12. A direct hit on a point (or the ground under a soldier).
        if (Prototype->WeaponType == WEAPONTYPE_FIRE)
            GetCombatLogic().ApplyAreaDamage(damage, owner->WorldIdx, target->UnitIdx, target->Point,
                                             Prototype->DamageRadius, 2, WEAPONTYPE_FIRE, 0);
        else if (Prototype->DamageRadius > 0.0f)
            GetCombatLogic().ApplyAreaDamage(damage, owner->WorldIdx, -1, target->Point, Prototype->DamageRadius, 0,
                                             Prototype->WeaponType, 0);
        // A pending direct shot does not come this far: it uses ammunition and shows its effects,
        // but deals no damage and leaves no impact.
        if (!owner->GetPrototype()->IsWaster())
        {
            const bool water = World->GetWaterHeight(aim.x, aim.z) > World->GetGroundHeight(aim.x, aim.z) + kWaterAboveGround;
            GPoint3 impact = aim;
            // The scatter is drawn from the world's generator whether or not
            // this machine shows effects, so peers stay in step.
            if (!Prototype->ProjectileNames.IsEmpty() && Prototype->IncidenceEffectSpread > 0.0f)
            {
                // Maps the draw to between minus and plus the spread: 0 gives the full distance
                // one way and 16384 the centre. The axes are drawn separately, so the impacts fill
                // a square.
                impact.x += (float(World->Random(32768)) / 32768.0f - 0.5f) * 2.0f * Prototype->IncidenceEffectSpread;
                impact.z += (float(World->Random(32768)) / 32768.0f - 0.5f) * 2.0f * Prototype->IncidenceEffectSpread;
            }
            if (!Prototype->ProjectileNames.IsEmpty())
                GetCombatLogic().StartImpactEffects(owner->WorldIdx, GunnerIdx, impact, water);
        }
    }
    // Gives back the reference taken at the start. The target may be freed here, so nothing may
    // use it afterwards.
    target->Release();
}
