#pragma once
// What damage and shooting hand to the unit kinds built elsewhere: a ground
// vehicle becoming a wreck or non-usable, and a created projectile unit
// taking its launch. The default hands each to its kind (the vehicle and
// projectile units); tests install fakes.

#include "core/math/Vector.h"
#include "platform/Types.h"

class GUnit;

// Everything a projectile unit needs from the shot that made it.
struct GProjectileLaunch
{
    GVector3 Velocity{0.0f, 0.0f, 0.0f};
    int32 AttackerUnit = -1;
    int32 AttackerGunnerIdx = -1;
    GPoint3 AttackerPosAtShooting{0.0f, 0.0f, 0.0f};
    int32 TargetUnit = -1;
    GPoint3 TargetPosAtShooting{0.0f, 0.0f, 0.0f};
    uint32 ShootingFrame = 0;
    float Damage = 0.0f;
    float DamageRadius = 0.0f;
    int32 WeaponType = 0;
    bool EnableShotEffects = true;
    bool FireProjectile = false;
    GPoint3 StartPos{0.0f, 0.0f, 0.0f};
    float Range = 0.0f;
};

class GIUnitKindCombat
{
public:
    virtual ~GIUnitKindCombat() = default;
    virtual void MakeWreck(GUnit& unit, int32 attackerIdx) = 0;
    virtual void MakeNonUsable(GUnit& unit, int32 attackerIdx) = 0;
    virtual void LaunchProjectile(GUnit& projectile, const GProjectileLaunch& launch) = 0;
};

GIUnitKindCombat& GetUnitKindCombat();
void SetUnitKindCombat(GIUnitKindCombat* kinds);

class GUnitKindCombatStandIn : public GIUnitKindCombat
{
public:
    void MakeWreck(GUnit& unit, int32 attackerIdx) override;
    void MakeNonUsable(GUnit& unit, int32 attackerIdx) override;
    void LaunchProjectile(GUnit& projectile, const GProjectileLaunch& launch) override;
};
