/*
 * Turns shots, impacts and named changes of a unit into effects on the world's scene. The combat
 * logic's hooks at the end forward to StartShot, StartImpact and StartList, which look the unit up
 * by index, pick effect lists from a prototype and mostly hand them to StartListOn. StartShot
 * reads the gunner's counters without moving them, so it must be called after the muzzle, brass
 * and flame counters have passed the nodes of this shot, but before the tracer counter moves on.
 * When the world, scene, unit or gunner is missing, nothing starts.
 */
#include "game/units/gunners/UnitEffects.h"

#include <cstring>

#include "core/base/Logger.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/World.h"

namespace
{
// Also the direction StartList keeps for a projectile that gives no flight to point back against.
const GVector3 kUnitEffectsUp(0.0f, 1.0f, 0.0f);

// The unit and gunner of a shot, or null for either when gone.
GGunner* FindEffectGunner(int32 unitIdx, int32 gunnerIdx, GUnit*& unit)
{
    GWorld* world = GetWorld();
    unit = world != nullptr ? world->GetUnit(unitIdx) : nullptr;
    // The unit is handed out even when the gunner index is bad and the result is null. A gunner
    // returned implies a unit, so callers need to test only the gunner before using both.
    if (unit == nullptr || gunnerIdx < 0 || gunnerIdx >= unit->GetGunners().GetCount())
        return nullptr;
    return unit->GetGunners()[gunnerIdx];
}

// The node just used of a cycling node list (the counter already points
// past it), or -1 for an empty list.
int32 LastUsedEffectNode(const GArray<int>& nodes, int32 counter)
{
    const int32 count = nodes.GetCount();
    if (count == 0)
        return -1;
    // The second modulo keeps a counter of 0 in range: with three nodes (0 - 1) % 3 is -1, and (-1
    // + 3) % 3 gives 2, the last node. A counter of 4 gives node 0.
    const int32 used = ((counter - 1) % count + count) % count;
    return nodes[used];
}

const GPProjectileUnit* FirstEffectProjectile(const GPGunner& prototype)
{
    if (prototype.ProjectileNames.IsEmpty() || prototype.ProjectilePrototypes.IsEmpty())
        return nullptr;
    const GPUnit* first = prototype.ProjectilePrototypes[0];
    // The kind is tested before the cast, as the list holds plain unit prototypes. Projectiles
    // after the first are not looked at.
    return first != nullptr && first->IsProjectile() ? static_cast<const GPProjectileUnit*>(first) : nullptr;
}
} // namespace

namespace GUnitEffects
{
void StartListOn(GIScene& scene, const GArray<GPUnitEffect>& list, GIModel* model, int32 node, const GPoint3& point,
                 const GVector3& direction, float value)
{
    for (const GPUnitEffect& entry : list)
    {
        if (entry.EffectHandle == 0)
            continue;
        int32 at = node;
        // A name replaces the caller's node altogether: when the model lacks it, the entry starts
        // free at the point and does not fall back to the caller's node.
        if (!entry.NodeName.IsEmpty())
            at = model != nullptr ? model->FindNode(entry.NodeName.CStr()) : -1;
        // An attached effect takes its place from the node, so point, direction and value matter
        // only to the free ones.
        if (at >= 0 && model != nullptr)
            scene.StartAttachedEffectAndForget(entry.EffectHandle, model, at);
        else
            scene.StartEffectAndForget(entry.EffectHandle, point, direction, value);
    }
}

void StartShot(int32 unitIdx, int32 gunnerIdx, const GPoint3& from, const GPoint3& to)
{
    GIScene* scene = GetWorldScene();
    GUnit* unit = nullptr;
    GGunner* gunner = FindEffectGunner(unitIdx, gunnerIdx, unit);
    if (scene == nullptr || gunner == nullptr)
        return;
    const GPGunner* prototype = gunner->GetOwnPrototype();
    if (prototype == nullptr)
        return;
    // Nodes live in the gunner's own model when it has one.
    GIModel* model = gunner->GetModel() != nullptr ? gunner->GetModel() : unit->GetModel();
    GVector3 along(to.x - from.x, to.y - from.y, to.z - from.z);
    // Taken before Normalize, which would leave only a length of 1. A shot from (0, 0, 0) to (30,
    // 0, 40) gives 50, the range handed to the tracer effects.
    const float length = along.Length();
    along.Normalize();
    // Continuous fire stays at the first muzzle node, while single shots follow the cycling
    // counter. With -1 the muzzle effects start free at the shot's origin.
    const int32 muzzle = prototype->ContinuousShot ? (prototype->MuzzleNodes.IsEmpty() ? -1 : prototype->MuzzleNodes[0])
                                                   : LastUsedEffectNode(prototype->MuzzleNodes, gunner->MuzzleCounter);
    if (!prototype->ContinuousShot)
        StartListOn(*scene, prototype->Shot_Effects, model, muzzle, from, along);
    else if (!gunner->ContinuousShotEffectsShown)
    {
        // A stream of fire runs from its first shot until the fire stops
        // (the gunner stops it).
        gunner->ContinuousShotEffectsShown = true;
        // Repeats StartListOn's choice of node because these effects must be kept, not forgotten:
        // the pointers are stored on the gunner so that the stream can be ended later. The flag is
        // already up, so further shots skip this even if no entry could start.
        for (const GPUnitEffect& entry : prototype->Shot_Effects)
        {
            if (entry.EffectHandle == 0)
                continue;
            int32 at = muzzle;
            if (!entry.NodeName.IsEmpty())
                at = model != nullptr ? model->FindNode(entry.NodeName.CStr()) : -1;
            GIEffect* effect = at >= 0 && model != nullptr ? scene->StartAttachedEffect(entry.EffectHandle, model, at)
                                                           : scene->StartEffect(entry.EffectHandle, from, along, 0.0f);
            if (effect != nullptr)
                gunner->ContinuousShotEffects.Add(effect);
        }
    }
    // Brass and flame need a node of their own: with an empty node list they are left out, whereas
    // muzzle effects then start free. Both start at each shot, in continuous fire too.
    const int32 brass = LastUsedEffectNode(prototype->BrassNodes, gunner->BrassCounter);
    if (brass >= 0)
        StartListOn(*scene, prototype->ShotBrass_Effects, model, brass, from, along);
    const int32 flame = LastUsedEffectNode(prototype->FlameNodes, gunner->FlameCounter);
    if (flame >= 0)
        StartListOn(*scene, prototype->ShotFlame_Effects, model, flame, from, along);
    // The counter moves on after this call: 0 marks the shot that carries
    // a tracer, which runs free along the whole shot.
    if (gunner->TracerCounter == 0)
        StartListOn(*scene, prototype->ShotTrace_Effects, nullptr, -1, from, along, length);
}

void StartImpact(int32 unitIdx, int32 gunnerIdx, const GPoint3& point, bool water)
{
    GIScene* scene = GetWorldScene();
    GUnit* unit = nullptr;
    GGunner* gunner = FindEffectGunner(unitIdx, gunnerIdx, unit);
    if (scene == nullptr || gunner == nullptr || gunner->GetOwnPrototype() == nullptr)
        return;
    const GPProjectileUnit* projectile = FirstEffectProjectile(*gunner->GetOwnPrototype());
    if (projectile == nullptr)
        return;
    // Without a model even an entry that names a node starts free at the point of impact.
    StartListOn(*scene, water ? projectile->WaterIncidenceEffects : projectile->GroundIncidenceEffects, nullptr, -1,
                point, kUnitEffectsUp);
}

const GArray<GPUnitEffect>* FindList(const GUnit& unit, const char* which)
{
    GPUnit* prototype = unit.GetPrototype();
    if (prototype == nullptr || which == nullptr)
        return nullptr;
    // A name's position is the index given to EffectList, so both orders must agree. Raising the
    // count without adding a name would leave a null pointer here, which strcmp cannot take.
    static const char* const unitListNames[GPUnit::EffectListCount] = {
        "StaticEffects",    "DamagedEffects",        "BadlyDamagedEffects", "NonUsableEffects",
        "DieEffects",       "DestroyEffects",        "KilledByFireEffects", "WreckEffects",
        "ProjectilePushEffects", "DigInEffects",     "FallIntoWaterEffects",
    };
    for (int i = 0; i < GPUnit::EffectListCount; ++i)
        if (std::strcmp(which, unitListNames[i]) == 0)
            return prototype->EffectList(i);
    // The incidence lists exist only on projectile prototypes, so this test must stay ahead of the
    // cast.
    if (!prototype->IsProjectile())
        return nullptr;
    auto* projectile = static_cast<GPProjectileUnit*>(prototype);
    // Holds addresses of the prototype's own arrays, so the returned list is not a copy and is
    // valid only as long as the prototype.
    const struct
    {
        const char* Name;
        const GArray<GPUnitEffect>* List;
    } incidence[] = {
        {"GroundIncidenceEffects", &projectile->GroundIncidenceEffects},
        {"WaterIncidenceEffects", &projectile->WaterIncidenceEffects},
        {"WoodIncidenceEffects", &projectile->WoodIncidenceEffects},
        {"StoneIncidenceEffects", &projectile->StoneIncidenceEffects},
        {"ConcreteIncidenceEffects", &projectile->ConcreteIncidenceEffects},
        {"SoftVehicleIncidenceEffects", &projectile->SoftVehicleIncidenceEffects},
        {"LightArmouredVehicleIncidenceEffects", &projectile->LightArmouredVehicleIncidenceEffects},
        {"HeavyArmouredVehicleIncidenceEffects", &projectile->HeavyArmouredVehicleIncidenceEffects},
        {"ManpowerIncidenceEffects", &projectile->ManpowerIncidenceEffects},
    };
    for (const auto& entry : incidence)
        if (std::strcmp(which, entry.Name) == 0)
            return entry.List;
    return nullptr;
}

bool StartList(int32 unitIdx, const char* which)
{
    GWorld* world = GetWorld();
    GUnit* unit = world != nullptr ? world->GetUnit(unitIdx) : nullptr;
    const GArray<GPUnitEffect>* list = unit != nullptr ? FindList(*unit, which) : nullptr;
    if (list == nullptr)
        return false;
    // From here on the answer is true: it says that the prototype has such a list, not that
    // something was shown.
    GIScene* scene = GetWorldScene();
    if (scene == nullptr || list->IsEmpty())
        return true;
    // The name cannot be null here, since FindList finds no list for a null name.
    if (std::strcmp(which, "DigInEffects") == 0)
    {
        // The earth flies off the body whatever node an entry names.
        GIModel* model = unit->GetModel();
        // Without a body node nothing starts, as there is no free fallback for digging in.
        const int32 body = model != nullptr ? model->FindNode("body") : -1;
        if (body < 0)
        {
            GLogger::Warning("No body node of unit: %s", unit->ScriptID.CStr());
            return true;
        }
        for (const GPUnitEffect& entry : *list)
            if (entry.EffectHandle != 0)
                scene->StartAttachedEffectAndForget(entry.EffectHandle, model, body);
        return true;
    }
    // Ground and water incidence point up; a projectile's hit on a unit
    // points back against its flight.
    GVector3 direction = kUnitEffectsUp;
    const bool upward = std::strcmp(which, "GroundIncidenceEffects") == 0 ||
                        std::strcmp(which, "WaterIncidenceEffects") == 0;
    if (unit->GetPrototype()->IsProjectile() && !upward)
    {
        // The last position minus the present one reverses the flight: moving from x = 10 to x =
        // 12 gives -2, which normalizes to (-1, 0, 0).
        GVector3 back(unit->LastPos.x - unit->Pos.x, unit->LastPos.y - unit->Pos.y, unit->LastPos.z - unit->Pos.z);
        back.Normalize();
        // A projectile that has not moved since its last position has no flight direction, so up
        // is kept.
        if (back.LengthSquared() > 0.0f)
            direction = back;
    }
    // With node -1, entries that name a node found on the model are attached there and the others
    // start free at the unit's position.
    StartListOn(*scene, *list, unit->GetModel(), -1, unit->Pos, direction);
    return true;
}
} // namespace GUnitEffects

// The combat logic's effect hooks are the scene's, whoever answers the
// rest: defined beside the effects so that the world, which declares the
// logic, includes nothing of the units.
void GCombatLogicWithoutGame::StartUnitEffects(int32 unitIdx, const char* which)
{
    // The result is dropped, so a name the prototype does not know passes without notice.
    GUnitEffects::StartList(unitIdx, which);
}

void GCombatLogicWithoutGame::StartShotEffects(int32 unitIdx, int32 gunnerIdx, const GPoint3& from, const GPoint3& to)
{
    GUnitEffects::StartShot(unitIdx, gunnerIdx, from, to);
}

void GCombatLogicWithoutGame::StartImpactEffects(int32 unitIdx, int32 gunnerIdx, const GPoint3& point, bool water)
{
    GUnitEffects::StartImpact(unitIdx, gunnerIdx, point, water);
}
