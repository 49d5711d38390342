// Orders given to several units at once: the player's order command,
// scripts and AI groups. Moves, attacks, patrols, landings and boarding
// make the units a movement group that keeps formation on the way; every
// other order goes to each unit alone.

#include "core/math/Elementary.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/roster/CommandRights.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/map/Angle.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
constexpr float kTwoThirds = 2.0f / 3.0f;
// How far the order point may lie beside a line formation's line of
// advance before the line turns, and how far behind a target unit a
// member stands off (plus half the two units' sizes).
constexpr float kLineTolerance = 2.0f * kTwoThirds;
constexpr float kStandOff = 3.5f * kTwoThirds;

bool IsMovementGroupTask(GTargetTask task)
{
    return task == TARGET_TASK_MOVE || task == TARGET_TASK_ATTACK || task == TARGET_TASK_ATTACK_MOVE ||
           task == TARGET_TASK_PATROL || task == TARGET_TASK_LAND || task == TARGET_TASK_GO_ABOARD;
}

GTarget* CopyOf(const GTarget* target)
{
    GTarget* copy = new GTarget(*target);
    copy->StringParam = target->StringParam;
    return copy;
}

// The unit gets its own copy of the target.
void AssignCopy(GUnit& unit, const GTarget* target, bool queue)
{
    GTarget* copy = CopyOf(target);
    unit.AssignTarget(copy, queue);
    copy->Release();
}

// The unit takes an order of its movement group: it stays in the group.
void AssignGroupOrder(GUnit& unit, GTarget* order, bool queue)
{
    unit.SendGroup = true;
    unit.AssignTarget(order, queue);
    unit.SendGroup = true;
}

// The point of a path's node, false when the path or node does not exist.
bool PathNodePoint(const GWorld& world, int32 pathIdx, int32 nodeIdx, GVector2& out)
{
    if (!world.Paths.IsValidIndex(pathIdx))
        return false;
    const GWPath& path = world.Paths[pathIdx];
    if (nodeIdx < 0 || nodeIdx >= path.Nodes.GetCount() || !world.PathNodes.IsValidIndex(path.Nodes[nodeIdx]))
        return false;
    const GWPathNode& node = world.PathNodes[path.Nodes[nodeIdx]];
    out = GVector2(node.X, node.Z);
    return true;
}

// A member of a landing order takes its own landing point: the wanted
// point, else the first free spot of the rings round it.
bool FindLandingSpot(GUnit& unit, const GPoint3& point, GPoint3& spot)
{
    GPoint2 found;
    if (!unit.FindLandingPoint(GPoint2(point.x, point.z), found, false))
        return false;
    spot = GPoint3(found.x, point.y, found.y);
    return true;
}

GGunnerType WeaponSelector(int32 weapon)
{
    switch (weapon)
    {
    case 1:
        return GUNNERTYPE_GAS_GRENADE;
    case 2:
        return GUNNERTYPE_HAND_GRENADE;
    case 3:
        return GUNNERTYPE_MOLOTOV;
    case 4:
        return GUNNERTYPE_THERMITE;
    case 5:
        return GUNNERTYPE_C4;
    case 6:
        return GUNNERTYPE_AA_MISSILE;
    case 7:
        return GUNNERTYPE_AT_MISSILE;
    case 8:
        return GUNNERTYPE_HEAVY_MACHINE_GUN;
    case 9:
        return GUNNERTYPE_GRENADE_LAUNCHER;
    default:
        return GUNNERTYPE_DEFAULT;
    }
}
} // namespace

// A mark outlives a change of the unit's side or state: only units the
// player may still command are his to order.
void GGameLogic::CollectSelectedUnits(int32 player, GArray<int32>& out) const
{
    out.Clear();
    if (player < 0 || player >= kPlayerCount)
        return;
    for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
        if (const GUnit* unit = World.GetUnit(i);
            unit != nullptr && (unit->SyncedSelection & (1u << player)) != 0 && !unit->Dying && !unit->Hidden &&
            MayCommandUnit(*unit, player))
            out.Add(i);
}

void GGameLogic::OrderGroup(GUnitGroup& group, const GTarget* target, bool queue)
{
    if (IsMovementGroupTask(target->Task))
        OrderMovementGroup(group, target, queue);
    else
        OrderUnitGroup(group, target, queue);
}

void GGameLogic::OrderUnitGroup(GUnitGroup& group, const GTarget* target, bool queue)
{
    if (target->Type == TARGET_TYPE_UNIT && target->Task == TARGET_TASK_DEFAULT)
    {
        bool allMove = true;
        for (int32 index : group.Members)
            if (const GUnit* unit = World.GetUnit(index))
                allMove = allMove && unit->GetDefaultTaskOnUnit(target->UnitIdx) == TARGET_TASK_MOVE;
        if (allMove)
        {
            GTarget* move = CopyOf(target);
            move->Task = TARGET_TASK_MOVE;
            OrderMovementGroup(group, move, queue);
            move->Release();
            return;
        }
    }
    // An order may remove units (a unit told to die): each is looked up at
    // its turn.
    for (int32 index : group.Members)
        if (GUnit* unit = World.GetUnit(index))
        {
            if (target->Task != TARGET_TASK_CHANGE_UNITSTATE)
                UpdateUnitMovementGroup(*unit);
            AssignCopy(*unit, target, queue);
        }
}

void GGameLogic::OrderMovementGroup(GUnitGroup& group, const GTarget* target, bool queue)
{
    if (group.Members.GetCount() == 0)
        return;
    GTarget* order = CopyOf(target);
    if (order->Type == TARGET_TYPE_UNIT)
    {
        if (!order->Refresh(World, group.Members[0]))
        {
            order->Release();
            return;
        }
    }
    else if (order->PathIdx >= 0)
    {
        GVector2 node;
        if (PathNodePoint(World, order->PathIdx, order->PathNodeIdx, node))
            order->Point = GPoint3(node.x, World.GetGroundHeight(node.x, node.y), node.y);
    }
    const GVector2 p(order->Point.x, order->Point.z);
    const GVector2 c = group.Point;

    const int32 g = CreateMovementGroup(group, true, p.x, p.y);
    int32 type = -1;
    if (g >= 0)
    {
        if (queue)
            MutableMovementGroup(g).LeadUnit = -1;
        // A landing needs a spot per unit, which the landing search gives
        // only to units that travel alone: grouped units get no landing.
        if (order->Task == TARGET_TASK_LAND)
        {
            order->Release();
            return;
        }
        type = GetMovementGroupFormationType(g);
        const bool withDir = order->Type == TARGET_TYPE_POINT_AND_DIR;
        if (type == -1)
        {
            if (group.Radius == kGroupRadiusInside)
            {
                if (order->PathIdx >= 0)
                    UpdateMovementGroupSlowestMoveSpeed(g);
                FitFormationAtGoal(g, order, group);
            }
        }
        else if (type == FORMATION_LINE)
        {
            float dir = order->Dir;
            if (!withDir)
            {
                const float a = GetMovementGroupFormationDir(g);
                const float s = (p.x - c.x) * -GMath::Cos(a) + (p.y - c.y) * GMath::Sin(a);
                dir = a;
                if (!(s < kLineTolerance && s > -kLineTolerance))
                {
                    const float b = GAngle::Add(a, s >= 0.0f ? -kPi * 0.5f : kPi * 0.5f);
                    const GVector2 q = c + GVector2(GMath::Sin(b), GMath::Cos(b)) * kLineTolerance;
                    dir = GMath::Atan2(p.x - q.x, p.y - q.y);
                }
            }
            ComputeFormationSlots(g, FORMATION_LINE, dir);
        }
        else if (type == FORMATION_COMPRESSED)
            ComputeFormationSlots(g, FORMATION_COMPRESSED, withDir ? order->Dir : 0.0f);
        else
            ComputeFormationSlots(g, type, 0.0f);
    }

    const bool many = group.Members.GetCount() > 1;
    for (int32 index : group.Members)
    {
        GUnit* unit = World.GetUnit(index);
        if (unit == nullptr)
            continue;
        if (unit->MovementGroup >= 0 && order->Task != TARGET_TASK_ATTACK)
        {
            GTarget* copy = CopyOf(order);
            if (type == FORMATION_COMPRESSED && order->Type == TARGET_TYPE_POINT)
            {
                const GVector2 f = GetMovementGroupUnitFormationVect(index);
                copy->SetPointAndDir(order->Point, GMath::Atan2(f.x, f.y));
            }
            AssignGroupOrder(*unit, copy, queue);
            copy->Release();
            continue;
        }
        // A carried unit follows its carrier.
        if (unit->OwnerUnitIdx != -1)
            continue;
        GVector2 offset(0.0f, 0.0f);
        if (order->Task == TARGET_TASK_ATTACK)
            offset = GVector2(0.0f, 0.0f);
        else if (order->Type == TARGET_TYPE_UNIT)
        {
            if (const GUnit* other = World.GetUnit(order->UnitIdx))
            {
                const float d = other->Dir;
                const float back =
                    (other->GetPrototype()->UnitSize + unit->GetPrototype()->UnitSize) * 0.5f + kStandOff;
                offset = GVector2(-GMath::Sin(d), -GMath::Cos(d)) * back;
            }
        }
        else if (many)
        {
            offset = GVector2(unit->Pos.x, unit->Pos.z) - c;
            const float length = offset.Length();
            if (length > group.Radius && length > 0.0f)
                offset = offset * (group.Radius / length);
        }
        GTarget* copy = CopyOf(order);
        copy->Point.x += offset.x;
        copy->Point.z += offset.y;
        if (order->Task == TARGET_TASK_LAND)
        {
            GPoint3 spot;
            if (!FindLandingSpot(*unit, copy->Point, spot))
            {
                // This and every later member stay where they are.
                copy->Release();
                break;
            }
            copy->Point = spot;
        }
        AssignGroupOrder(*unit, copy, queue);
        copy->Release();
    }
    order->Release();
}

// --- Script orders ------------------------------------------------------------

namespace
{
constexpr int32 kScriptSuccess = 0;
constexpr int32 kScriptInvalidUnitIndex = 11;
constexpr int32 kScriptInvalidPathIndex = 15;

// The listed live units get the target (taken over and released here); an
// empty or wholly dead list gets nothing. Scripts always succeed here.
int32 OrderListed(GGameLogic& logic, const GArray<int32>& list, GTarget* target, bool queue)
{
    GUnitGroup group;
    logic.FillUnitGroupFromList(group, list);
    if (group.Members.GetCount() > 0)
        logic.OrderGroup(group, target, queue);
    target->Release();
    return kScriptSuccess;
}
} // namespace

int32 GGameLogic::ScriptOrderUnits(const GArray<int32>& list, int32 task, bool queue)
{
    return OrderListed(*this, list, new GTarget(GTargetTask(task)), queue);
}

int32 GGameLogic::ScriptOrderUnitsOnUnit(const GArray<int32>& list, int32 task, int32 unitIdx, int32 weapon,
                                         bool queue)
{
    if (World.GetUnit(unitIdx) == nullptr)
        return kScriptInvalidUnitIndex;
    GTarget* target = new GTarget(GTargetTask(task));
    target->SetUnit(unitIdx);
    target->GunnerType = WeaponSelector(weapon);
    return OrderListed(*this, list, target, queue);
}

int32 GGameLogic::ScriptOrderUnitsToPathPoint(const GArray<int32>& list, int32 task, int32 pathIdx,
                                              bool queue)
{
    if (!World.Paths.IsValidIndex(pathIdx))
        return kScriptInvalidPathIndex;
    GTarget* target = new GTarget(GTargetTask(task));
    target->SetPathPoint(pathIdx, 0);
    return OrderListed(*this, list, target, queue);
}

int32 GGameLogic::ScriptOrderUnitsToPoint(const GArray<int32>& list, int32 task, const GVector2& point,
                                          int32 weapon, bool queue)
{
    GTarget* target = new GTarget(GTargetTask(task));
    target->SetGroundPoint(World, GPoint2(point.x, point.y));
    target->GunnerType = WeaponSelector(weapon);
    return OrderListed(*this, list, target, queue);
}
