#include "game/units/unit/UnitHitEffects.h"

#include "core/math/Elementary.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/PresentationRandom.h"
#include "game/world/base/World.h"

namespace
{
// The impact point is looked for this far out from the shot's target
// point towards the shooter, in steps of a tenth.
constexpr int32 kHitSearchSteps = 100;
constexpr float kHitSearchStep = 0.1f;
// The first incidence list of a unit's armour among a projectile's lists
// (after the ground and water ones).
constexpr int32 kHitArmourListBase = 2;

bool LocalPlayerSeesHit(const GWorld& world, const GUnit& hit)
{
    const int32 local = world.GetLocalPlayer();
    if (local < 0 || local >= kPlayerCount)
        return false;
    if (hit.SeenByPlayer[local])
        return true;
    const GUnit* container = hit.Stored ? world.GetUnit(hit.OwnerUnitIdx) : nullptr;
    return container != nullptr && container->SeenByPlayer[local];
}
} // namespace

namespace GUnitHitEffects
{
GVector3 ScatterPoint(const GVector3& point, const GVector3& direction, float spread, int32 r)
{
    GVector3 side(-direction.z, 0.0f, direction.x);
    if (!(side.LengthSquared() > 0.0f) || !(spread > 0.0f))
        return point;
    side.Normalize();
    GVector3 axis = direction;
    axis.Normalize();
    // Rodrigues' turn of a vector across the axis: v cos a + (axis x v) sin a.
    const float angle = float(r) * (GMath::kTwoPi / 32768.0f);
    const GVector3 turned = side * GMath::Cos(angle) + axis.Cross(side) * GMath::Sin(angle);
    return point + turned * spread;
}

void Start(const GUnit& hit, int32 attackerIdx, int32 attackerGunnerIdx)
{
    GIScene* scene = GetWorldScene();
    GWorld* world = GetWorld();
    if (scene == nullptr || world == nullptr)
        return;
    const GUnit* attacker = world->GetUnit(attackerIdx);
    if (attacker == nullptr || attackerGunnerIdx < 0 || attackerGunnerIdx >= attacker->GetGunners().GetCount())
        return;
    const GGunner* gunner = attacker->GetGunners()[attackerGunnerIdx];
    const GPGunner* weapon = gunner != nullptr ? gunner->GetOwnPrototype() : nullptr;
    // Direct-fire weapons name a projectile for their pictures only.
    if (weapon == nullptr || weapon->ProjectileNames.IsEmpty() || weapon->ProjectilePrototypes.IsEmpty() ||
        weapon->ProjectilePrototypes[0] == nullptr || !weapon->ProjectilePrototypes[0]->IsProjectile())
        return;
    if (!LocalPlayerSeesHit(*world, hit))
        return;
    auto* projectile = static_cast<GPProjectileUnit*>(weapon->ProjectilePrototypes[0]);
    const GArray<GPUnitEffect>* list =
        projectile->IncidenceList(kHitArmourListBase + int32(hit.GetPrototype()->ArmorType));
    if (list == nullptr || list->IsEmpty())
        return;

    const GPoint3 target = hit.GetShotTargetPoint(*gunner);
    GVector3 back(attacker->Pos.x - target.x, attacker->Pos.y - target.y, attacker->Pos.z - target.z);
    back.Normalize();
    // The outermost point inside the unit's body on the way back to the
    // shooter, the target point itself when the body holds none.
    GVector3 impact(target.x, target.y, target.z);
    if (GIModel* model = hit.GetModel(); model != nullptr && back.LengthSquared() > 0.0f)
        for (int32 step = kHitSearchSteps; step > 0; --step)
        {
            const GVector3 at = GVector3(target.x, target.y, target.z) + back * (kHitSearchStep * float(step));
            if (model->ContainsPoint(at))
            {
                impact = at;
                break;
            }
        }
    const GVector3 direction = back.LengthSquared() > 0.0f ? back : GVector3(0.0f, 1.0f, 0.0f);
    if (weapon->IncidenceEffectSpread > 0.0f)
    {
        impact = ScatterPoint(impact, direction, weapon->IncidenceEffectSpread, PresentationRandom15());
        // Never under the ground beside the unit.
        const float ground = world->GetGroundHeight(impact.x, impact.z);
        if (impact.y < ground)
            impact.y = ground;
    }
    for (const GPUnitEffect& entry : *list)
        if (entry.EffectHandle != 0)
            scene->StartEffectAndForget(entry.EffectHandle, impact, direction, 0.0f);
}
} // namespace GUnitHitEffects
