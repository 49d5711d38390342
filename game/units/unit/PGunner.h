#pragma once
// Gunner prototypes: one weapon or tool mount of a unit kind, an element of
// a prototype's Gunners read with it from the ".unit" file. Lengths are
// metres in the file and world units here, angles degrees and radians,
// turn rates degrees a second and radians a frame; integer durations
// (ReloadTime, ReshotTime, ShotDelay, RecoilTime) count frames as written.
//
// LoadResources resolves from the unit's model and the registry what the
// mount needs at run time: its node indices, projectile prototypes, effect
// handles, whether its projectile flies ballistic or guided, the parallel
// weapon's own prototype, and the turning gears and fire arc every live
// gunner of the mount uses.

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitTypes.h"

class GGunner;
class GIEngine;
class GIScene;
class GUnit;
class GUnitAnimation;
class GUnitPrototypeRegistry;
class GWorld;

// Created without constructor in the records' first form: the declared
// defaults are the values of omitted keys.
struct GPGunnerHorizontalRotation
{
    float RotationSpeed = 360.0f * 0.017453292f / 20.0f;
    // The turret is clamped to MinAngle..MaxAngle (minus left, plus right).
    bool LimitedRotation = false;
    float MinAngle = -3.1415927f;
    float MaxAngle = 3.1415927f;
};
G_RTTI_STRUCT(GPGunnerHorizontalRotation)

// Minus down, plus up; always clamped.
struct GPGunnerVerticalRotation
{
    float RotationSpeed = 360.0f * 0.017453292f / 20.0f;
    float MinAngle = -45.0f * 0.017453292f;
    float MaxAngle = 45.0f * 0.017453292f;
};
G_RTTI_STRUCT(GPGunnerVerticalRotation)

// A second weapon fired together with a mount.
class GParallelGunnerDescriptor
{
public:
    virtual ~GParallelGunnerDescriptor() = default;

    GGunnerType GunnerType = GUNNERTYPE_DEFAULT;
    GWeaponType WeaponType = WEAPONTYPE_BULLET;
    GArray<GBaseString<char>> ProjectileNames;
    float Damage = 0.0f;
    float DamageRadius = 0.0f;
    float DamageAtMaxRange = 0.1f;
    int32 ReloadTime = 0;
    int32 ReshotTime = 0;
    int32 ShotDelay = 0;
    int32 BurstShot = 0;
    bool CanCancelBurstShot = false;
    bool ContinuousShot = false;
    bool StartOnlyOneEffectPerBurstShot = true;
    GArray<GPUnitEffect> Shot_Effects;
    GArray<GPUnitEffect> ShotBrass_Effects;
    GArray<GPUnitEffect> ShotFlame_Effects;
    GArray<GPUnitEffect> ShotTrace_Effects;
    int32 ShotsPerTracer = 3;
};
G_RTTI_CLASS(GParallelGunnerDescriptor)

class GPGunner
{
public:
    GPGunner() = default;
    GPGunner(const GPGunner&) = delete;
    GPGunner& operator=(const GPGunner&) = delete;
    virtual ~GPGunner();

    // unit: the prototype this mount belongs to; gunnerNumber its index in
    // the unit's Gunners; parallel: this is the prototype built from a
    // descriptor. Refuses (fatal) a burst mount whose ReshotTime is below 1.
    virtual void LoadResources(GPUnit* unit, int gunnerNumber, bool parallel);
    virtual void ReleaseResources();
    // A live gunner of this mount for the owner, which gives its list
    // index; the world's generator gives its two draws and the scene its
    // model (null: none is made).
    virtual GGunner* CreateGunner(GUnit* owner, const GPUnit* ownerPrototype, GUnitAnimation* animation,
                                  int gunnerIdx, GWorld& world, GIScene* scene);

    GUnitPrototypeRegistry* GetResourceRegistry() const { return ResourceRegistry; }

    bool HasTurret() const { return HorizontalRotation != nullptr && VerticalRotation != nullptr; }
    bool IsBallistic() const { return !DirectDamage && Ballistic; }
    bool IsGuided() const { return !DirectDamage && Guided; }
    bool IsWeapon() const { return GunnerType < GUNNERTYPE_MEDIC || GunnerType > GUNNERTYPE_MINEHANDLER; }
    bool IsGrenadeOrCharge() const { return GunnerType >= GUNNERTYPE_GAS_GRENADE && GunnerType <= GUNNERTYPE_C4; }
    bool IsNonMissileWeapon() const
    {
        return GunnerType != GUNNERTYPE_AA_MISSILE && GunnerType != GUNNERTYPE_AT_MISSILE;
    }
    // The damage class the world's firepower estimate counts: thermite as
    // HE, sniper rifles as HB, anything else as itself; -1 for none.
    static int32 GetEffectiveWeaponType(GWeaponType type);

    // --- The record: the keys of a gunner in a ".unit" file. -------------
    GBaseString<char> ModelName;
    float GunnerHeight = 0.0f;
    GGunnerType GunnerType = GUNNERTYPE_DEFAULT;
    GWeaponType WeaponType = WEAPONTYPE_BULLET;
    int32 MaxSpinGear = 0;
    float WeaponFireStartArcAngle = 0.0f;
    float WeaponFireArcAngle = 0.0f;
    int32 ParentGunner = -1;
    GParallelGunnerDescriptor* ParallelGunnerDescriptor = nullptr;
    float MinRange = 0.0f;
    float MaxRange = 0.0f;
    bool NoMinRangeWhenEnemyIsInDifferentLevel = false;
    float Opt0Range = 0.0f;
    float Opt1Range = 0.3f;
    float Opt2Range = 0.5f;
    float Opt3Range = 0.7f;
    float Opt4Range = 0.9f;
    int32 Ammo = 0;
    int32 AmmoLoad = 1;
    bool InfiniteAmmo = false;
    bool DirectDamage = true;
    bool SpreadDirectDamage = false;
    GArray<GBaseString<char>> ProjectileNames;
    float RecoilSize = 0.0f;
    int32 RecoilTime = 0;
    float BodyRecoilSize = 0.0f;
    float ShotAngle = 0.0f;
    float ShotSpread = 0.0f;
    float ShotSpreadAtDistance = 0.0f;
    float IncidenceEffectSpread = 0.0f;
    bool CanZeroTarget = false;
    float ShotSpreadAtMaxRange = 20.0f / 3.0f;
    float MinShotSpreadForLevel0 = 10.0f / 3.0f;
    float MinShotSpreadForLevel1 = 2.0f;
    float MinShotSpreadForLevel2 = 2.0f / 3.0f;
    float MinShotSpreadForLevel3 = 1.0f / 3.0f;
    float MinShotSpreadForLevel4 = 0.2f * 2.0f / 3.0f;
    GPGunnerHorizontalRotation* HorizontalRotation = nullptr;
    GPGunnerVerticalRotation* VerticalRotation = nullptr;
    float Damage = 0.0f;
    float DamageRadius = 0.0f;
    float DamageAtMaxRange = 0.1f;
    int32 ReloadTime = 0;
    int32 ReshotTime = 0;
    int32 ShotDelay = 0;
    bool AutoShot = true;
    int32 BurstShot = 0;
    bool CanCancelBurstShot = false;
    bool ContinuousShot = false;
    float MaxAngleForAimingShot = 0.0f;
    bool Silencer = false;
    bool StartOnlyOneEffectPerBurstShot = true;
    GArray<GPUnitEffect> Shot_Effects;
    GArray<GPUnitEffect> ShotBrass_Effects;
    GArray<GPUnitEffect> ShotFlame_Effects;
    GArray<GPUnitEffect> ShotTrace_Effects;
    int32 ShotsPerTracer = 3;
    bool CanAttackGround = false;
    bool CanAttackGroundUnits = true;
    bool CanAttackAirUnits = false;
    bool CanAttackWhenMoving = true;
    bool NoAutoAttackInfantry = false;
    bool CanStare = true;
    bool ShootablePosition = false;
    bool HasInnerPassengerPosition = false;
    bool UsesFixShotAngle = false;

    // --- Filled by LoadResources. -------------------------------------------
    uint32 ModelHandle = 0;
    // One reference each, in ProjectileNames order (null for a missing name).
    GArray<GPUnit*> ProjectilePrototypes;
    int32 HorizontalNode = -1;
    int32 VerticalNode = -1;
    int32 MountNode = -1;
    GArray<int> SlideNodes;
    GArray<int> MuzzleNodes;
    GArray<int> BrassNodes;
    GArray<int> FlameNodes;
    GArray<int> RocketNodes;
    bool Ballistic = false;
    bool Guided = false;
    // Built from the descriptor; owned.
    GPGunner* ParallelPrototype = nullptr;

private:
    // The turning gears and fire arc of the live gunners of this mount:
    // written here once, so every gunner sees the same values whatever the
    // order of creation.
    void SettleGearsAndArc(const GPUnit* unit);
    void FindNodes(GIEngine& engine, const GPUnit* unit, int gunnerNumber, bool parallel);

    GIEngine* ResourceEngine = nullptr;
    GUnitPrototypeRegistry* ResourceRegistry = nullptr;
};
G_RTTI_CLASS(GPGunner)
