#include "game/units/unit/UnitLastingEffects.h"

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/effect/Effect.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/World.h"

namespace
{
// Below these the unit stands still this frame.
constexpr float kLastingMoveDistanceSq = 1e-8f;
constexpr float kLastingMoveTurn = 0.001f;
// The damage stages of a vehicle by its hit points (a fraction of the most).
constexpr float kLastingDamagedBelow = 0.6f;
constexpr float kLastingBadlyDamagedBelow = 0.25f;
const GVector3 kLastingUp(0.0f, 1.0f, 0.0f);

// The driver whose lists show the unit's movement: the one braking, else
// the active one, else the last active one.
const GDriver* LastingMoveDriver(const GUnit& unit)
{
    for (int32 index : {unit.DeceleraterDriver, unit.ActiveDriver, unit.LastActiveDriver})
        if (const GDriver* driver = unit.GetDriver(index))
            return driver;
    return nullptr;
}

bool IsUnitMovingThisFrame(const GUnit& unit)
{
    const float dx = unit.Pos.x - unit.LastPos.x, dy = unit.Pos.y - unit.LastPos.y, dz = unit.Pos.z - unit.LastPos.z;
    if (dx * dx + dy * dy + dz * dz > kLastingMoveDistanceSq)
        return true;
    float turn = unit.LastDir - unit.Dir;
    turn = turn < 0.0f ? -turn : turn;
    if (turn > GMath::kPi)
        turn = 2.0f * GMath::kPi - turn;
    return turn > kLastingMoveTurn;
}

// The node an entry hangs on: its named node, or the model's root (the
// unit's own position) when it names none; -1 for a name the model lacks.
int32 LastingEntryNode(GIModel& model, const GPUnitEffect& entry, const GUnit& unit)
{
    if (entry.NodeName.IsEmpty())
        return 0;
    const int32 node = model.FindNode(entry.NodeName.CStr());
    if (node < 0)
        GLogger::Warning("Invalid meshname: '%s', Unitname: '%s'", entry.NodeName.CStr(),
                         unit.GetPrototype()->FileName.CStr());
    return node;
}

// A vehicle throws earth from the frame it starts to dig in or out until the
// change ends (finished, or given up for another).
bool IsUnitDiggingThisFrame(const GUnit& unit)
{
    const GUnitStateProperties& states = unit.UnitStateProperties;
    if (!unit.GetPrototype()->IsVehicle() || !states.StateChanging || states.StateChangePhase < 1)
        return false;
    // A change to or from the fire position is stepped before digging is.
    if (states.ActiveState == UNITSTATE_FIREPOSITION || states.OldState == UNITSTATE_FIREPOSITION)
        return false;
    return states.ActiveState == UNITSTATE_DUG_IN_GROUND || states.OldState == UNITSTATE_DUG_IN_GROUND;
}

// A driver that shows nothing while it moves spares the water test.
bool HasLastingMoveLists(const GPDriver& driver)
{
    return !driver.EffectsDeparture.IsEmpty() || !driver.EffectsOnGround.IsEmpty() || !driver.EffectsInWater.IsEmpty();
}

bool HasLastingLists(const GUnit& unit)
{
    const GPUnit& prototype = *unit.GetPrototype();
    if (!prototype.WreckEffects.IsEmpty() || !prototype.DamagedEffects.IsEmpty() ||
        !prototype.BadlyDamagedEffects.IsEmpty() || !prototype.StaticEffects.IsEmpty() ||
        !prototype.DigInEffects.IsEmpty())
        return true;
    for (const GPDriver* driver : prototype.Drivers)
        if (driver != nullptr && (!driver->EffectsOnGround.IsEmpty() || !driver->EffectsInWater.IsEmpty()))
            return true;
    return false;
}
} // namespace

void GUnitLastingEffects::RefreshWorld(GWorld& world)
{
    // A scene that shows no effects (the headless runner, the battle
    // benchmark) would start none: no walk, no record per unit.
    GIScene* scene = GetWorldScene();
    if (scene == nullptr || !scene->AreEffectsDrawn())
        return;
    for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
    {
        GUnit* unit = world.GetUnit(i);
        if (unit == nullptr)
            continue;
        if (unit->LastingEffects == nullptr)
        {
            if (!HasLastingLists(*unit))
                continue;
            unit->LastingEffects = new GUnitLastingEffects();
        }
        unit->LastingEffects->Refresh(*unit, *scene);
    }
}

void GUnitLastingEffects::StopStaticForGood(GUnit& unit)
{
    GIScene* scene = GetWorldScene();
    if (scene == nullptr || !scene->AreEffectsDrawn())
        return;
    if (unit.LastingEffects == nullptr)
    {
        if (unit.GetPrototype()->StaticEffects.IsEmpty())
            return;
        unit.LastingEffects = new GUnitLastingEffects();
    }
    unit.LastingEffects->Stop(kStaticGroup);
    unit.LastingEffects->StaticStopped = true;
}

void GUnitLastingEffects::Refresh(GUnit& unit, GIScene& scene)
{
    GIModel* model = unit.GetModel();
    if (model != Model)
    {
        // Effects on the old model ended with it; start afresh on this one.
        StopAll();
        Model = model;
    }
    const bool shown = !unit.Hidden && !unit.Dead;
    const bool intact = shown && !unit.Dying && !unit.IsWreck;

    if (intact && !unit.NonUsable)
        RefreshMove(unit, scene);
    else
        Stop(kMoveGroup);

    const GPUnit& prototype = *unit.GetPrototype();
    // A fire bomb burns from the frame it found its place.
    const bool placedWaster = !prototype.IsWaster() || static_cast<const GWasterUnit&>(unit).Started;
    // Hidden (taken aboard or stored), dying or a wreck: the static effects
    // end for good, shown again or not.
    if (!intact)
        StaticStopped = true;
    RefreshStatic(unit, scene, intact && placedWaster && !StaticStopped);

    if (shown && unit.IsWreck && !Started[kWreckGroup])
    {
        Started[kWreckGroup] = true;
        for (const GPUnitEffect& entry : prototype.WreckEffects)
        {
            if (entry.EffectHandle == 0)
                continue;
            const int32 node = Model != nullptr ? LastingEntryNode(*Model, entry, unit) : -1;
            GIEffect* effect = node >= 0 ? scene.StartAttachedEffect(entry.EffectHandle, Model, node)
                                         : scene.StartEffect(entry.EffectHandle, unit.Pos, kLastingUp, 0.0f);
            if (effect != nullptr)
                Running[kWreckGroup].Add(effect);
        }
    }
    else if (!(shown && unit.IsWreck))
        Stop(kWreckGroup);

    const bool vehicle = intact && prototype.IsVehicle();
    RefreshStage(unit, scene, kDamagedGroup,
                 vehicle && unit.HP >= kLastingBadlyDamagedBelow && unit.HP < kLastingDamagedBelow);
    RefreshStage(unit, scene, kBadlyDamagedGroup, vehicle && unit.HP < kLastingBadlyDamagedBelow && !unit.NonUsable);
    RefreshStage(unit, scene, kDigInGroup, intact && IsUnitDiggingThisFrame(unit));
}

void GUnitLastingEffects::RefreshStatic(GUnit& unit, GIScene& scene, bool wanted)
{
    if (!wanted)
    {
        Stop(kStaticGroup);
        return;
    }
    if (!Started[kStaticGroup])
    {
        Started[kStaticGroup] = true;
        for (const GPUnitEffect& entry : unit.GetPrototype()->StaticEffects)
        {
            if (entry.EffectHandle == 0)
                continue;
            const int32 node = Model != nullptr && !entry.NodeName.IsEmpty() ? Model->FindNode(entry.NodeName.CStr()) : -1;
            GIEffect* effect = node >= 0 ? scene.StartAttachedEffect(entry.EffectHandle, Model, node)
                                         : scene.StartEffect(entry.EffectHandle, unit.Pos, kLastingUp, 0.0f);
            if (effect == nullptr)
                continue;
            Running[kStaticGroup].Add(effect);
            StaticAtPlace.Add(node >= 0 ? 0 : 1);
        }
    }
    for (int32 i = 0; i < Running[kStaticGroup].GetCount(); ++i)
        if (StaticAtPlace[i] != 0)
            Running[kStaticGroup][i]->SetPosition(GVector3(unit.Pos.x, unit.Pos.y, unit.Pos.z));
}

void GUnitLastingEffects::RefreshMove(GUnit& unit, GIScene& scene)
{
    const GDriver* driver = LastingMoveDriver(unit);
    if (driver == nullptr || Model == nullptr || !HasLastingMoveLists(*driver->GetPrototype()) ||
        !IsUnitMovingThisFrame(unit))
    {
        Stop(kMoveGroup);
        return;
    }
    const GPDriver& prototype = *driver->GetPrototype();
    const MoveKind wanted = unit.IsInWater() ? kWaterMove : kGroundMove;
    if (Move == wanted)
        return;
    if (Move == kNoMove)
        for (const GPUnitEffect& entry : prototype.EffectsDeparture)
            if (const int32 node = LastingEntryNode(*Model, entry, unit); entry.EffectHandle != 0 && node >= 0)
                scene.StartAttachedEffectAndForget(entry.EffectHandle, Model, node);
    // Onto the shore or into the water: the other list.
    Stop(kMoveGroup);
    for (const GPUnitEffect& entry : wanted == kWaterMove ? prototype.EffectsInWater : prototype.EffectsOnGround)
    {
        const int32 node = LastingEntryNode(*Model, entry, unit);
        if (entry.EffectHandle == 0 || node < 0)
            continue;
        if (GIEffect* effect = scene.StartAttachedEffect(entry.EffectHandle, Model, node))
            Running[kMoveGroup].Add(effect);
    }
    Move = wanted;
}

void GUnitLastingEffects::RefreshStage(GUnit& unit, GIScene& scene, Group group, bool wanted)
{
    if (!wanted)
    {
        Stop(group);
        return;
    }
    if (Started[group])
        return;
    Started[group] = true;
    const GPUnit& prototype = *unit.GetPrototype();
    const GArray<GPUnitEffect>& list = group == kDamagedGroup  ? prototype.DamagedEffects
                                       : group == kDigInGroup ? prototype.DigInEffects
                                                              : prototype.BadlyDamagedEffects;
    if (list.IsEmpty())
        return;
    // The stages burn on the body whatever node an entry names.
    const int32 body = Model != nullptr ? Model->FindNode("body") : -1;
    if (body < 0)
    {
        if (!BodyWarned)
            GLogger::Warning("No body node of unit: %s", unit.ScriptID.CStr());
        BodyWarned = true;
        return;
    }
    for (const GPUnitEffect& entry : list)
        if (entry.EffectHandle != 0)
            if (GIEffect* effect = scene.StartAttachedEffect(entry.EffectHandle, Model, body))
                Running[group].Add(effect);
}

void GUnitLastingEffects::Stop(Group group)
{
    for (GIEffect* effect : Running[group])
    {
        effect->Stop();
        effect->Release();
    }
    Running[group].Clear();
    Started[group] = false;
    if (group == kStaticGroup)
        StaticAtPlace.Clear();
    if (group == kMoveGroup)
        Move = kNoMove;
}

void GUnitLastingEffects::StopAll()
{
    for (int32 group = 0; group < kLastingGroupCount; ++group)
        Stop(Group(group));
}
