// The live gunner: construction, its model, the prototype whose damage
// counts, and the small queries.

#include "game/units/unit/Gunner.h"

#include "core/base/Logger.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/world/base/GameVariables.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/World.h"

namespace
{
const char* const kGunnerSource = "game/units/gunners/Gunner.cpp";

// Bit of a model's flag word that marks a gunner's own model.
constexpr uint32 kGunnerModelFlag = 0x800;
} // namespace

// The new gunner keeps plain pointers to this prototype, the owner and the world, so the prototype
// must stay valid for as long as the gunner is used.
GGunner* GPGunner::CreateGunner(GUnit* owner, const GPUnit* ownerPrototype, GUnitAnimation* animation,
                                int gunnerIdx, GWorld& world, GIScene* scene)
{
    return new GGunner(this, owner, ownerPrototype, animation, gunnerIdx, world, scene);
}

// The prototype is dereferenced at once and must not be null. The owner's prototype may be null,
// in which case the mount is treated as not being equipment and can still get a model.
GGunner::GGunner(GPGunner* prototype, GUnit* owner, const GPUnit* ownerPrototype, GUnitAnimation* animation,
                 int gunnerIdx, GWorld& world, GIScene* scene)
    : Prototype(prototype), OwnerUnit(owner), OwnerPrototype(ownerPrototype), Animation(animation),
      GunnerIdx(gunnerIdx), World(&world)
{
    AutoUsage = prototype->AutoShot;
    if (prototype->VerticalRotation == nullptr)
        Vertical_TurretDir = Vertical_TurretDir_Stand = prototype->ShotAngle;
    // Two draws, in this order, on every machine.
    NextStaringLeft = world.RandomFloat(1.0f) < 0.5f;
    // A scatter setting of 0.1 and a draw of 0.5 give a factor of 0.95, and a draw of -0.5 gives
    // 1.05. Both draws come before the model test, so they happen whether or not this gunner gets
    // a model.
    OptRangeScatter = 1.0f - GetGameVariables().OptimumRangeScatter * world.RandomFloatSigned(1.0f);
    // The turning gears and the fire arc were settled in the prototype when
    // its unit's resources loaded, the same for every gunner of the mount.
    if (prototype->ModelHandle != 0 && (ownerPrototype == nullptr || !ownerPrototype->IsEquipment()))
        CreateModel(scene);
}

GGunner::~GGunner()
{
    // Runs first, while the targets and the model are still held.
    StopContinuousShotEffects();
    if (ShotTarget != nullptr)
        ShotTarget->Release();
    if (PendingPointTarget != nullptr)
        PendingPointTarget->Release();
    if (Model != nullptr)
    {
        // Clears every flag, the gunner mark included, while the pointer is still held. After
        // Release the model must not be touched through it.
        Model->SetFlags(0);
        Model->Release();
        Model = nullptr;
    }
}

// A null scene leaves the gunner without a model, which the destructor accepts.
void GGunner::CreateModel(GIScene* scene)
{
    if (Prototype == nullptr)
    {
        G_LOG_LOCATION(kGunnerSource, "GGunner::CreateModel");
        GLogger::Panic("No Prototype!!!!");
    }
    if (scene == nullptr)
        return;
    Model = scene->CreateModel(Prototype->ModelHandle, 1);
    if (Model != nullptr)
        Model->SetFlags(Model->GetFlags() | kGunnerModelFlag);
}

// The result may belong to another unit's gunner, so it describes the damage, not this mount's
// magazine or rotation. Only the first projectile and the first gunner of the named unit are
// looked at, and the chain is followed once: that gunner is returned whatever its own type.
const GPGunner* GGunner::GetPrototype() const
{
    const GPGunner& own = *Prototype;
    if (own.GunnerType != GUNNERTYPE_GAS_GRENADE && own.GunnerType != GUNNERTYPE_MOLOTOV)
        return &own;
    // The cloud or fire the shot leaves does the damage; a break anywhere
    // in the chain leaves the mount's own values, never none.
    if (own.DirectDamage || own.ProjectilePrototypes.IsEmpty() || own.ProjectilePrototypes[0] == nullptr ||
        !own.ProjectilePrototypes[0]->IsProjectile() || own.GetResourceRegistry() == nullptr)
        return &own;
    // The cast relies on the IsProjectile test above.
    const auto* projectile = static_cast<const GPProjectileUnit*>(own.ProjectilePrototypes[0]);
    if (projectile->WasterUnitName.IsEmpty())
        return &own;
    const GPUnit* waster = own.GetResourceRegistry()->GetPUnit(projectile->WasterUnitName.CStr(), false, false);
    if (waster == nullptr || waster->Gunners.IsEmpty() || waster->Gunners[0] == nullptr)
        return &own;
    return waster->Gunners[0];
}

// Starts from the mount's own damage, not from what GetPrototype finds. For infantry, a base of 40
// and a level bonus of 1.5 give 60. Other owners, a null owner prototype or a level outside the
// table leave the base unchanged.
float GGunner::GetDamage(int ownerLevel) const
{
    float damage = Prototype->Damage;
    if (OwnerPrototype != nullptr && OwnerPrototype->IsInfantry())
    {
        const GGameVariables& variables = GetGameVariables();
        // Taken from the array itself, so the bound follows if the table is resized.
        constexpr int levels = int(sizeof variables.DamageBonusLevel / sizeof variables.DamageBonusLevel[0]);
        if (ownerLevel >= 0 && ownerLevel < levels)
            damage *= variables.DamageBonusLevel[ownerLevel];
    }
    return damage;
}

void GGunner::LoadAmmo()
{
    // A mount without a magazine size is always full.
    if (Prototype->Ammo <= 0)
    {
        Ammo = 1.0f;
        return;
    }
    // Ammo is a fraction of the magazine, not a count of rounds. With a magazine of 30 and a load
    // of 10 each call adds about 0.33, so 0.8 is capped at 1. The casts matter, as integer
    // division would give 0 here.
    Ammo += float(Prototype->AmmoLoad) / float(Prototype->Ammo);
    if (Ammo > 1.0f)
        Ammo = 1.0f;
}

namespace
{
// Scales each side by its own limit, keeping the sign when the minimum is negative. With limits of
// -30 and 60, an angle of 30 gives 0.5 and -15 gives -0.5. A zero limit yields 0 instead of a
// division by zero, and an angle beyond its limit is not clamped.
float AimBlend(float angle, float minAngle, float maxAngle)
{
    if (angle >= 0.0f)
        return maxAngle != 0.0f ? angle / maxAngle : 0.0f;
    return minAngle != 0.0f ? -angle / minAngle : 0.0f;
}
} // namespace

float GGunner::GetHorizontalAimBlend() const
{
    const GPGunnerHorizontalRotation* rotation = Prototype->HorizontalRotation;
    if (Enabled == 0 || rotation == nullptr)
        return 0.0f;
    return AimBlend(TurretDir, rotation->MinAngle, rotation->MaxAngle);
}

// A mount with no vertical rotation gives 0 here even though the constructor set its angle to the
// fixed shot angle.
float GGunner::GetVerticalAimBlend() const
{
    const GPGunnerVerticalRotation* rotation = Prototype->VerticalRotation;
    if (Enabled == 0 || rotation == nullptr)
        return 0.0f;
    return AimBlend(Vertical_TurretDir, rotation->MinAngle, rotation->MaxAngle);
}

// The pointers to prototype, owner, world, targets and model are not described here, only the
// gunner's own state.
G_RTTI_DESCRIBE(GGunner)
{
    G_RTTI_MEMBER(PrevTargetPos);
    G_RTTI_MEMBER(PrevGunnerPos);
    G_RTTI_MEMBER(ValidPrevTarget);
    G_RTTI_MEMBER(ShootToGroundUnderUnit);
    G_RTTI_MEMBER(Enabled);
    G_RTTI_MEMBER(Ammo);
    G_RTTI_MEMBER(MuzzleCounter);
    G_RTTI_MEMBER(BrassCounter);
    G_RTTI_MEMBER(FlameCounter);
    G_RTTI_MEMBER(TracerCounter);
    G_RTTI_MEMBER(AimOnly);
    G_RTTI_MEMBER(TurretDir);
    G_RTTI_MEMBER(TurretDir_Stand);
    G_RTTI_MEMBER(SpinChanging);
    G_RTTI_MEMBER(SpinGear);
    G_RTTI_MEMBER(SpinInertia);
    G_RTTI_MEMBER(ActualTargetDir);
    G_RTTI_MEMBER(Vertical_TurretDir);
    G_RTTI_MEMBER(Vertical_TurretDir_Stand);
    G_RTTI_MEMBER(Vertical_SpinChanging);
    G_RTTI_MEMBER(Vertical_SpinGear);
    G_RTTI_MEMBER(Vertical_SpinInertia);
    G_RTTI_MEMBER(Vertical_ActualTargetDir);
    G_RTTI_MEMBER(Loaded);
    G_RTTI_MEMBER(ShotDelayStarted);
    G_RTTI_MEMBER(BurstShootingStarted);
    G_RTTI_MEMBER(ContinuousShootingStarted);
    G_RTTI_MEMBER(ReloadCounter);
    G_RTTI_MEMBER(ShotDelayCounter);
    G_RTTI_MEMBER(BurstShotCounter);
    G_RTTI_MEMBER(ContinuousShotCounter);
    G_RTTI_MEMBER(BarrelRecoilCounter);
    G_RTTI_MEMBER(BarrelSlideBack);
    G_RTTI_MEMBER(OperatorPositionIdx);
    G_RTTI_MEMBER(ZeroingCycle);
    G_RTTI_MEMBER(LastTargetPos);
    G_RTTI_MEMBER(AutoUsage);
    G_RTTI_MEMBER(OuterGunnerHidden);
    G_RTTI_MEMBER(StaringCounter);
    G_RTTI_MEMBER(NextStaringLeft);
    G_RTTI_MEMBER(IsStaring);
    G_RTTI_MEMBER(IsParallelGunner);
    G_RTTI_MEMBER(ParallelGunnerIdx);
    G_RTTI_MEMBER(ContinuousShotEffectStarted);
    G_RTTI_MEMBER(GunnerPointIdxInContainer);
    // Drawn at random in the constructor, so it cannot be worked out again from the prototype.
    G_RTTI_MEMBER(OptRangeScatter);
}
