// The world's selection and hot-key groups on the live units' local flags.

#include "game/units/Unit.h"
#include "game/world/World.h"

// Reads positions of live units for the caller, of one unit by index or the mean of a whole group;
// both report failure by returning false and leave x and z as they were.
bool GWorld::GetUnitGroundPosition(int32 index, float& x, float& z) const
{
    const GUnit* unit = GetUnit(index);
    if (unit == nullptr)
        return false;
    x = unit->Pos.x;
    z = unit->Pos.z;
    return true;
}

// Succeeds only when the selection is exactly this group: an unselected member or a selected
// outsider ends the walk. Members at x 10 and 30 give 20.
bool GWorld::GetGroupCentre(int32 group, float& x, float& z) const
{
    float sumX = 0.0f, sumZ = 0.0f;
    int32 members = 0;
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = UnitHeap[i];
        const bool selected = (unit->ClientSelection & 1) != 0;
        if (unit->GroupID == group)
        {
            if (!selected)
                return false;
            sumX += unit->Pos.x;
            sumZ += unit->Pos.z;
            ++members;
        }
        else if (selected)
            return false;
    }
    if (members == 0)
        return false;
    x = sumX / float(members);
    z = sumZ / float(members);
    return true;
}
