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
#include "game/units/PGunner.h"

class GIModel;
class GIScene;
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
    int32 GunnerPointIdxInContainer = -1;
    float OptRangeScatter = 1.0f;

private:
    GPGunner* Prototype = nullptr;
    GUnit* OwnerUnit = nullptr;
    const GPUnit* OwnerPrototype = nullptr;
    GUnitAnimation* Animation = nullptr;
    GIModel* Model = nullptr;
    int GunnerIdx = 0;
};
G_RTTI_CLASS(GGunner)
