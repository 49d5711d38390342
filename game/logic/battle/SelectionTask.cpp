// What the local selection would do to a unit under the pointer.

#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

// Folds the tasks of the locally selected units into one answer. Units with task 0 are passed
// over, and the first disagreement ends the walk with 0: tasks 5, 0, 5 give 5, but 5, 7 give 0.
int32 GGameLogic::GetSelectionTaskOnUnit(int32 target) const
{
    int32 result = 0;
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *World.UnitHeap[i];
        if ((unit.ClientSelection & 1) == 0)
            continue;
        const int32 task = unit.GetCommandTaskOnUnit(target);
        if (task == 0)
            continue;
        if (result == 0)
            result = task;
        else if (task != result)
            return 0;
    }
    return result;
}
