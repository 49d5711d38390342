#pragma once
// The live gunner: one weapon or tool mount of a live unit, made from one
// gunner prototype when the unit is built. Its reflection record (the
// fields from PrevTargetPos to OptRangeScatter) is what a saved game keeps
// of it; the prototype, owner, model and index come from construction.
//
// Construction draws two numbers from the world's generator, in order, so
// every machine gives the same mount the same stare side and range scatter.
// Aiming, the firing cycle and tool actions are built on this record.

#include "core/dstruct/RTTI.h"
#include "core/math/Vector.h"
#include "game/units/unit/PGunner.h"

class GIEffect;
class GIModel;
class GIScene;
class GTarget;
class GUnit;
class GUnitAnimation;
class GWorld;

class GGunner
{
public:
    // owner and animation may be null (a prototype's own checks); the
    // owner's prototype decides whether a model is made.
    GGunner(GPGunner* prototype, GUnit* owner, const GPUnit* ownerPrototype, GUnitAnimation* animation,
            int gunnerIdx, GWorld& world, GIScene* scene);
    GGunner(const GGunner&) = delete;
    GGunner& operator=(const GGunner&) = delete;
    virtual ~GGunner();

    // The mount's own model in the scene, flagged 0x800 as a gunner model.
    virtual void CreateModel(GIScene* scene);
    // The prototype whose damage counts: for a gas or molotov mount that
    // leaves a waster, the first gunner of the waster's unit; the mount's
    // own prototype when that chain is broken.
    virtual const GPGunner* GetPrototype() const;

    const GPGunner* GetOwnPrototype() const { return Prototype; }
    int GetGunnerIdx() const { return GunnerIdx; }
    GUnit* GetOwnerUnit() const { return OwnerUnit; }
    GUnitAnimation* GetAnimation() const { return Animation; }
    GIModel* GetModel() const { return Model; }

    GGunnerType GetGunnerType() const { return Prototype->GunnerType; }
    GWeaponType GetWeaponType() const { return Prototype->WeaponType; }
    int32 GetEffectiveWeaponType() const { return GPGunner::GetEffectiveWeaponType(Prototype->WeaponType); }
    float GetMinRange() const { return Prototype->MinRange; }
    bool HasInfiniteAmmo() const { return Prototype->InfiniteAmmo; }
    bool CanAttackGround() const { return Prototype->CanAttackGround; }
    bool IsShootablePosition() const { return Prototype->ShootablePosition; }
    bool HasInnerPassengerPosition() const { return Prototype->HasInnerPassengerPosition; }
    bool IsWeapon() const { return Prototype->IsWeapon(); }
    bool IsGrenadeOrCharge() const { return Prototype->IsGrenadeOrCharge(); }
    bool IsNonMissileWeapon() const { return Prototype->IsNonMissileWeapon(); }
    // Neither a shot delay nor a burst runs.
    bool IsIdle() const { return ShotDelayCounter == 0 && !BurstShootingStarted; }
    bool CanInterruptShot() const
    {
        return ShotDelayCounter == 0 && (!BurstShootingStarted || Prototype->CanCancelBurstShot);
    }

    // The prototype's Damage; for an infantry owner times the game
    // variable DamageBonusLevel at the owner's level.
    float GetDamage(int ownerLevel) const;
    // An engineer's resupply: AmmoLoad shots of the magazine, at most full.
    void LoadAmmo();
    // The turn (or lift) as a fraction of its limit on that side: 0 for a
    // disabled mount or one without that rotation.
    float GetHorizontalAimBlend() const;
    float GetVerticalAimBlend() const;

    // --- Aiming and ballistics (GunnerAiming.cpp). ---------------------------
    GPoint3 GetMountPosition() const;
    float GetMountHeading() const;
    // The heading TurretDir is measured from (without the fire arc's start),
    // with the parent mount's turn.
    float GetBaseHeading() const;
    // One frame of turning in gears; true once the angle is reached. The
    // horizontal step may run at a fraction of the rotation speed.
    bool StepTurretTurn(float angle, float speedFactor = 1.0f);
    bool StepBarrelTurn(float elevation);
    bool TurnTo(float heading);
    bool TurnBarrelTo(float elevation) { return StepBarrelTurn(elevation); }
    // One frame toward the target, or of idle staring without one.
    void Aim(const GTarget* target);
    bool RaiseToShotAngle(bool immediate);
    bool LowerBarrel(bool immediate);
    void StepRecoil();
    bool IsInFiringArc(const GPoint3& point, const GPoint3& mountPos, float mountHeading) const;
    float GetMaxRange() const;
    float GetOptimalRange() const;
    float GetRangeDamageFactor(const GUnit* target) const;
    float GetMinShotSpread() const;
    float GetElevationTo(const GTarget* target) const;
    bool CheckBallisticPath(const GPoint3& from, const GPoint3& to, int32 otherIdx) const;
    bool CanHitUnitAt(int32 unitIdx, const GPoint3* from) const;
    bool CanHitTarget(const GTarget* target, const GPoint3* from) const;
    bool CanHitTargetPos(float x, float y, float z, const GPoint3* from) const;
    // The launch velocity of a projectile of the prototype toward aim.
    GVector3 GetProjectileSpeed(const GPUnit* projectile, const GPoint3& aim, const GPoint3& origin,
                                const GTarget* target) const;
    // The point a mount that is still turning hits; false when there is
    // none.
    bool GetAimingShotPoint(GPoint3* out) const;
    // The launch velocity at elevation angle through a point at ground
    // distance and height difference under gravity (per frame squared),
    // the speed capped at 10 world units a frame.
    static GVector3 BallisticVelocity(const GVector3& toAim, float angle, float gravity);
    // The zeroing scatter radius of the cycle at ground distance.
    float GetZeroingSpread(float distance) const;

    // --- Shooting (GunnerShooting.cpp). --------------------------------------
    virtual void Refresh();
    virtual void SetTarget(GTarget* target);
    virtual void StopShooting();
    void DropShotTarget();
    bool CanFireNow();
    void Fire(GTarget* target, bool pending);
    void StartShooting(GTarget* target, bool pending);
    bool StepReload();
    bool StepBurst();
    bool StepContinuousShot();
    bool CanDamageUnit(const GUnit* unit) const;
    bool CanAttackUnit(const GUnit* unit) const;
    void StopContinuousShotEffects();
    GGunner* GetParallelGunner() const;
    // The local player's unit under fire hears a warning, at most every
    // 300 frames.
    void WarnOfIncomingFire(const GUnit& victim) const;
    // The operator of an outer mount takes cover inside (the mount stops
    // firing) or comes out again; true when the state changed.
    bool HideOuterGunner();
    bool UnhideOuterGunner();
    int32 GetOwnerLevel() const;

    // The counted targets (released by the destructor): the one shot at and
    // a point that finishes a shot already under way.
    GTarget* ShotTarget = nullptr;
    GTarget* PendingPointTarget = nullptr;

    // --- The saved record. ---------------------------------------------------
    GPoint3 PrevTargetPos{0.0f, 0.0f, 0.0f};
    GPoint3 PrevGunnerPos{0.0f, 0.0f, 0.0f};
    bool ValidPrevTarget = false;
    bool ShootToGroundUnderUnit = false;
    int32 Enabled = 1;
    float Ammo = 1.0f;
    int32 MuzzleCounter = 0;
    int32 BrassCounter = 0;
    int32 FlameCounter = 0;
    int32 TracerCounter = 0;
    bool AimOnly = false;
    float TurretDir = 0.0f;
    float TurretDir_Stand = 0.0f;
    int32 SpinChanging = 0;
    int32 SpinGear = 0;
    bool SpinInertia = false;
    float ActualTargetDir = 0.0f;
    float Vertical_TurretDir = 0.0f;
    float Vertical_TurretDir_Stand = 0.0f;
    int32 Vertical_SpinChanging = 0;
    int32 Vertical_SpinGear = 0;
    bool Vertical_SpinInertia = false;
    float Vertical_ActualTargetDir = 0.0f;
    bool Loaded = false;
    bool ShotDelayStarted = false;
    bool BurstShootingStarted = false;
    bool ContinuousShootingStarted = false;
    int32 ReloadCounter = 0;
    int32 ShotDelayCounter = 0;
    int32 BurstShotCounter = 0;
    int32 ContinuousShotCounter = 0;
    int32 BarrelRecoilCounter = 0;
    float BarrelSlideBack = 0.0f;
    int32 OperatorPositionIdx = -1;
    int32 ZeroingCycle = 0;
    GPoint3 LastTargetPos{0.0f, 0.0f, 0.0f};
    bool AutoUsage = true;
    bool OuterGunnerHidden = false;
    int32 StaringCounter = 1;
    bool NextStaringLeft = false;
    bool IsStaring = false;
    bool IsParallelGunner = false;
    int32 ParallelGunnerIdx = -1;
    bool ContinuousShotEffectStarted = false;
    // The continuous fire's running effects and whether they were started
    // for this burst of fire: presentation, never saved or hashed.
    GArray<GIEffect*> ContinuousShotEffects;
    bool ContinuousShotEffectsShown = false;
    int32 GunnerPointIdxInContainer = -1;
    float OptRangeScatter = 1.0f;

    // --- Tool actions and lent mounts ----
    // (GunnerTools.cpp.) Called by Fire in place of a shot.
    void Heal(GTarget* target);
    void Repair(GTarget* target);
    void LoadAmmoInto(GTarget* target);
    void Modify(GTarget* target);
    void Deactivate(GTarget* target);
    // A carried equipment's mount changes hands (UnitEquipment.cpp).
    void SetOwner(GUnit* owner, const GPUnit* ownerPrototype, GUnitAnimation* animation, int gunnerIdx);
    // The mount's own model is given up (the carrier's holster had it).
    void ReleaseModel();

private:
    void MarkToolInUse(bool unload);

    GPGunner* Prototype = nullptr;
    GUnit* OwnerUnit = nullptr;
    const GPUnit* OwnerPrototype = nullptr;
    GUnitAnimation* Animation = nullptr;
    GIModel* Model = nullptr;
    int GunnerIdx = 0;
    GWorld* World = nullptr;
};
G_RTTI_CLASS(GGunner)
