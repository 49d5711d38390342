// What the local selection would do to a unit under the pointer, and how a
// unit stands to a player (the cursor's colour).

#include "game/logic/GameLogic.h"
#include "game/units/PUnit.h"
#include "game/units/Unit.h"
#include "game/world/World.h"

// Gives the one task that the selected units agree on, or 0 when none has a task or two differ.
// Tasks 0, 5, 5 give 5; tasks 5, 0, 7 give 0.
int32 GGameLogic::GetSelectionTaskOnUnit(int32 target) const
{
    int32 result = 0;
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *World.UnitHeap[i];
        if ((unit.ClientSelection & 1) == 0)
            continue;
        const int32 task = unit.GetCommandTaskOnUnit(target);
        // A unit that can do nothing with the target has no say, so it does not spoil the others'
        // agreement.
        if (task == 0)
            continue;
        if (result == 0)
            result = task;
        else if (task != result)
            return 0;
    }
    return result;
}

// Answers 1 for own, 0 for allied, -1 for hostile and 3 for neutral. A missing unit also gives 0,
// so callers cannot tell it from an ally by the result alone.
int32 GGameLogic::GetUnitRelation(int32 index, int32 player) const
{
    const GUnit* unit = World.GetUnit(index);
    if (unit == nullptr)
        return 0;
    if (player < 0 || player >= kPlayerCount)
        return 3;
    const GPUnit* prototype = unit->GetPrototype();
    if (!prototype->IsBuilding())
    {
        const int32 controller = World.GetPlayer(unit->Player).ControllerType;
        // No controller (2) or the unused 3: nobody's units.
        if (controller == CONTROLLER_NONE || controller == 3 || unit->Abandoned ||
            unit->SeemsToBeCivilByPlayer[player])
            return 3;
        if (unit->Player == player)
            return 1;
        return World.AreAllies(unit->Player, player) ? 0 : -1;
    }
    // Unlike other units, a building stays neutral until the player sees it, so the answer does
    // not give away its owner.
    if (unit->Abandoned || !unit->SeenByPlayer[player])
        return 3;
    if (unit->Player == player)
        return 1;
    if (!World.AreAllies(unit->Player, player))
        return -1;
    const GBuildingType type = static_cast<const GPBuildingUnit*>(prototype)->BuildingType;
    return type == BUILDINGTYPE_LANDING || type == BUILDINGTYPE_FLAG || type == BUILDINGTYPE_CAPTUREABLE ? 1 : 0;
}

int32 GGameLogic::GetUnitRelationToLocalPlayer(int32 unit) const
{
    return GetUnitRelation(unit, World.GetLocalPlayer());
}
