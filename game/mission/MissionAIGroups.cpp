// The script services on AI groups: their member lists, units joining and
// leaving, the six orders and the help switches. A group index that names
// no used group fails with 14, a path that names no used path with 15.

#include "game/ai/AIGroups.h"
#include "game/mission/Mission.h"
#include "game/script/ScriptProject.h"
#include "game/script/ScriptResult.h"
#include "game/units/Unit.h"
#include "game/world/World.h"

using namespace Script;

int GMission::GetGroupMembers(int32 group, std::vector<int>& members)
{
    const GWAIGroup* found = GetAIGroup(group);
    if (found == nullptr)
        return PARAM_Fail_InvalidGroupIndex;
    members.assign(found->Members.begin(), found->Members.end());
    return OK;
}

int GMission::AddUnitToGroup(int32 group, int32 unit)
{
    if (GetAIGroup(group) == nullptr)
        return PARAM_Fail_InvalidGroupIndex;
    if (!IsUsedUnit(unit))
        return PARAM_Fail_InvalidUnitIndex;
    SetUnitAIGroup(unit, group);
    return OK;
}

int GMission::RemoveUnitFromGroup(int32 group, int32 unit)
{
    if (GetAIGroup(group) == nullptr)
        return PARAM_Fail_InvalidGroupIndex;
    if (IsUsedUnit(unit) && World.GetUnit(unit)->AIGroup == group)
        SetUnitAIGroup(unit, -1);
    return OK;
}

int GMission::RunAIGroupAction(uint32 opcode, const sValue& p0, const sValue& p1)
{
    GWAIGroup* group = GetAIGroup(p0.Data);
    if (group == nullptr)
        return PARAM_Fail_InvalidGroupIndex;
    const GVector2 point(p1.PointX(), p1.PointY());
    const bool pathOrder = opcode == 38 || opcode == 85 || opcode == 86;
    if (pathOrder && !World.Paths.IsValidIndex(p1.Data))
        return PARAM_Fail_InvalidPathIndex;
    if (pathOrder)
        // The members join the path at its first node.
        group->Task.startnode = 0;
    switch (opcode)
    {
    case 38:
        group->OrderSetBasePath(p1.Data, false);
        break;
    case 82:
        group->OrderSetBasePoint(point, false);
        break;
    case 83:
        group->OrderMoveToPoint(point, false);
        break;
    case 84:
        group->OrderAttackMoveToPoint(point, false);
        break;
    case 85:
        group->OrderMoveAlongPath(p1.Data, false);
        break;
    case 86:
        group->OrderAttackMoveAlongPath(p1.Data, false);
        break;
    case 50:
        group->HelpTypes |= uint32(p1.Data);
        break;
    case 51:
        group->HelpTypes &= ~uint32(p1.Data);
        break;
    default:
        return Fail_NotImplemented;
    }
    return OK;
}

int GMission::TestGroupHelpTypes(int32 index, int32 mask)
{
    const GWAIGroup* group = GetAIGroup(index);
    if (group == nullptr)
        return PARAM_Fail_InvalidGroupIndex;
    return (group->HelpTypes & uint32(mask)) != 0 ? COND_OK_True : COND_OK_False;
}
