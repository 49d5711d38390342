// Orders given to several units at once: the player's order command and,
// later, scripts and AI groups. Movement groups (units keeping formation
// on the way) are not in this build: their order gives each unit its own
// copy of the target.

#include "core/base/Logger.h"
#include "game/logic/GameLogic.h"
#include "game/units/Target.h"
#include "game/units/Unit.h"
#include "game/world/World.h"

namespace
{
bool IsMovementGroupTask(GTargetTask task)
{
    return task == TARGET_TASK_MOVE || task == TARGET_TASK_ATTACK || task == TARGET_TASK_ATTACK_MOVE ||
           task == TARGET_TASK_PATROL || task == TARGET_TASK_LAND || task == TARGET_TASK_GO_ABOARD;
}

// The unit gets its own copy of the target.
void AssignCopy(GUnit& unit, const GTarget* target, bool queue)
{
    GTarget* copy = new GTarget(*target);
    copy->StringParam = target->StringParam;
    unit.AssignTarget(copy, queue);
    copy->Release();
}
} // namespace

void GGameLogic::CollectSelectedUnits(int32 player, GArray<int32>& out) const
{
    out.Clear();
    if (player < 0 || player >= kPlayerCount)
        return;
    for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
        if (const GUnit* unit = World.GetUnit(i);
            unit != nullptr && (unit->SyncedSelection & (1u << player)) != 0 && !unit->Dying && !unit->Hidden)
            out.Add(i);
}

void GGameLogic::OrderGroup(const GArray<int32>& group, const GTarget* target, bool queue)
{
    if (IsMovementGroupTask(target->Task))
        OrderMovementGroup(group, target, queue);
    else
        OrderUnitGroup(group, target, queue);
}

void GGameLogic::OrderUnitGroup(const GArray<int32>& group, const GTarget* target, bool queue)
{
    if (target->Type == TARGET_TYPE_UNIT && target->Task == TARGET_TASK_DEFAULT)
    {
        bool allMove = true;
        for (int32 index : group)
            if (const GUnit* unit = World.GetUnit(index))
                allMove = allMove && unit->GetDefaultTaskOnUnit(target->UnitIdx) == TARGET_TASK_MOVE;
        if (allMove)
        {
            GTarget* move = new GTarget(*target);
            move->Task = TARGET_TASK_MOVE;
            OrderMovementGroup(group, move, queue);
            move->Release();
            return;
        }
    }
    // An order may remove units (a unit told to die): each is looked up at
    // its turn.
    for (int32 index : group)
        if (GUnit* unit = World.GetUnit(index))
            AssignCopy(*unit, target, queue);
}

void GGameLogic::OrderMovementGroup(const GArray<int32>& group, const GTarget* target, bool queue)
{
    if (group.GetCount() == 0)
        return;
    static bool logged = false;
    if (!logged)
    {
        logged = true;
        GLogger::Message(1, "Movement groups: not available in this build");
    }
    for (int32 index : group)
    {
        GUnit* unit = World.GetUnit(index);
        // A carried unit follows its carrier.
        if (unit != nullptr && unit->OwnerUnitIdx == -1)
            AssignCopy(*unit, target, queue);
    }
}
