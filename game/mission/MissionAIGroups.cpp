// The script services on AI groups: their member lists, units joining and
// leaving, the six orders and the help switches. A group index that names
// no used group fails with 14, a path that names no used path with 15.

#include "game/ai/AIGroups.h"
#include "game/mission/Mission.h"
#include "game/script/ScriptProject.h"
#include "game/script/ScriptResult.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

using namespace Script;

// Serves script requests on AI groups and answers each with a Script result code. Every method
// first resolves the index through GetAIGroup and stops on null, so a bad group index changes
// nothing. Membership changes go through SetUnitAIGroup and orders go to the group's own Order
// methods. GetGroupMember and SetGroupMember share one member numbering, 0 to 8, and the same
// value types, so a value read from a writable member can be written back.
int GMission::GetGroupMembers(int32 group, std::vector<int>& members)
{
    const GWAIGroup* found = GetAIGroup(group);
    if (found == nullptr)
        return PARAM_Fail_InvalidGroupIndex;
    // Replaces whatever the caller's list held; an empty group gives an empty list and OK. On a
    // bad index the list stays as it was.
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
    // A unit that is unused or in another group is no error: asked to leave group 2, a unit of
    // group 4 stays in 4 and the script gets OK. IsUsedUnit must come first, since the result of
    // GetUnit is dereferenced unchecked.
    if (IsUsedUnit(unit) && World.GetUnit(unit)->AIGroup == group)
        SetUnitAIGroup(unit, -1);
    return OK;
}

// The opcode decides how p1 is read: a path index for 38, 85 and 86, a point for 82 to 84, a bit
// mask for 50 and 51.
int GMission::RunAIGroupAction(uint32 opcode, const sValue& p0, const sValue& p1)
{
    GWAIGroup* group = GetAIGroup(p0.Data);
    if (group == nullptr)
        return PARAM_Fail_InvalidGroupIndex;
    const GVector2 point(p1.PointX(), p1.PointY());
    const bool pathOrder = opcode == 38 || opcode == 85 || opcode == 86;
    // Checked before startnode is touched, so a bad path leaves the group's present task alone.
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
        // Adds bits to those already set: 5 with mask 2 becomes 7. Opcode 51 takes them out again,
        // and clearing a bit that is not set changes nothing.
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
    // One shared bit is enough: 6 against mask 3 shares 2 and holds. A mask of 0 never holds.
    return (group->HelpTypes & uint32(mask)) != 0 ? COND_OK_True : COND_OK_False;
}

namespace
{
constexpr uint32 kTacticValue = 17;
constexpr uint32 kBraveryValue = 18;
} // namespace

int GMission::GetGroupMember(int32 index, int32 member, sValue& result)
{
    const GWAIGroup* group = GetAIGroup(index);
    if (group == nullptr)
        return PARAM_Fail_InvalidGroupIndex;
    switch (member)
    {
    case 0:
        GLogger::Message(2, "%s has %d members", group->Name.CStr(), int(group->Members.GetCount()));
        result = sValue::Make(VT_Int, group->Members.GetCount());
        return OK;
    case 1:
        result = sValue::Point(group->CurrentPos.x, group->CurrentPos.y);
        return OK;
    case 2:
        result = sValue::Make(kTacticValue, group->Tactic);
        return OK;
    case 3:
        result = sValue::Make(kBraveryValue, group->Bravery);
        return OK;
    case 4:
        // The fraction is dropped, so 12.7 reads as 12, and writing that back stores 12.
        result = sValue::Make(VT_Int, int32(group->MaxHelpRange));
        return OK;
    case 5:
        result = sValue::Make(VT_Int, group->MaxHelpCount);
        return OK;
    case 6:
        result = sValue::Make(VT_Location, group->FallbackLocation);
        return OK;
    case 7:
        result = sValue::Make(VT_Bool, group->EnableAdvancedVehicleUsage ? 1 : 0);
        return OK;
    case 8:
        result = sValue::Make(VT_Bool, group->EnableAdvancedBuildingUsage ? 1 : 0);
        return OK;
    default:
        return PARAM_Fail_InvalidMemberIndex;
    }
}

int GMission::SetGroupMember(int32 index, int32 member, const sValue& value)
{
    GWAIGroup* group = GetAIGroup(index);
    if (group == nullptr)
        return PARAM_Fail_InvalidGroupIndex;
    // Must stay ahead of the kTypes lookup, which it keeps within the nine entries.
    if (member < 0 || member > 8)
        return PARAM_Fail_InvalidMemberIndex;
    if (member < 2)
        return MEMBER_Fail_ReadOnly;
    // Indexed by member. The two leading zeros are placeholders, as members 0 and 1 have already
    // returned as read-only.
    static constexpr uint32 kTypes[9] = {0, 0, kTacticValue, kBraveryValue, VT_Int, VT_Int, VT_Location, VT_Bool, VT_Bool};
    // The type must match exactly; nothing is converted, so a VT_Int is refused for the VT_Bool
    // members 7 and 8.
    if (value.Type != kTypes[member])
        return PARAM_Fail_InvalidValueType;
    switch (member)
    {
    case 2:
        group->Tactic = value.Data;
        break;
    case 3:
        group->Bravery = value.Data;
        break;
    case 4:
        group->MaxHelpRange = float(value.Data);
        break;
    case 5:
        group->MaxHelpCount = value.Data;
        break;
    case 6:
        group->FallbackLocation = value.Data;
        break;
    case 7:
        group->EnableAdvancedVehicleUsage = value.Data != 0;
        break;
    // Only member 8 gets here, because the range check has refused anything higher.
    default:
        group->EnableAdvancedBuildingUsage = value.Data != 0;
        break;
    }
    return OK;
}
