// The world's selection and hot-key groups on the live units' local flags.
// Every visit goes through the unit heap in index order; a change of a
// unit's bit 0 is written to the command stream before it is stored.

#include "game/units/unit/Unit.h"
#include "game/world/base/SelectionLogic.h"
#include "game/world/base/World.h"

namespace
{
// Speech events: the selection reply, and the group keys 1 to 8 from 20.
constexpr int32 kSpeechSelected = 13;
constexpr int32 kSpeechGroupBase = 19;

// Tests only the unit's position, not its size. A point exactly on a plane counts as outside.
bool InsidePlanes(const GVector4 planes[4], const GPoint3& p)
{
    for (int i = 0; i < 4; ++i)
        if (!(planes[i].x * p.x + planes[i].y * p.y + planes[i].z * p.z + planes[i].w > 0.0f))
            return false;
    return true;
}

// Stores the new flags, writing the command when bit 0 changes.
void StoreSelection(GUnit& unit, int32 flags)
{
    GISelectionLogic& logic = GetSelectionLogic();
    // Only bit 0 goes out as a command; a change from 1 to 3 touches bit 1 alone and stays local.
    if (logic.HasGameLogic() && ((flags ^ unit.ClientSelection) & 1) != 0)
    {
        if (flags & 1)
            logic.CmdSelectUnit(unit.WorldIdx);
        else
            logic.CmdDeselectUnit(unit.WorldIdx);
    }
    unit.ClientSelection = flags;
}

// Bits 0 and 1 of the code say which flags to keep, bits 2 and 3 which to set, and the bits from 4
// up which to flip, in that order. Code 4 gives 1 whatever the flags were; code 19 keeps both
// flags and flips bit 0, turning 1 into 0 and 0 into 1.
int32 HitFlags(int32 flags, int32 code)
{
    return ((flags & (code & 3)) | ((code >> 2) & 3)) ^ (code >> 4);
}

void PlayReply(const GWorld& world, const GUnit& unit)
{
    if (unit.Player == world.GetLocalPlayerField())
        GetSelectionLogic().Speech(unit.WorldIdx, kSpeechSelected);
}

// The test runs before the unit's new flags are stored, so it can still read the old ones.
template <typename Hit> void VisitUnits(GWorld& world, int32 code, Hit&& hit)
{
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        GUnit& unit = *world.UnitHeap[i];
        if (hit(unit))
            StoreSelection(unit, HitFlags(unit.ClientSelection, code));
        else
            StoreSelection(unit, unit.ClientSelection & code & 3);
    }
}
} // namespace

void GWorld::SelectUnitsInFrustum(const GVector4 planes[4], int32 code)
{
    const int32 local = GetLocalPlayerField();
    VisitUnits(*this, code, [&](GUnit& unit) {
        if (!unit.IsSelectableByPlayer(local) || !InsidePlanes(planes, unit.Pos))
            return false;
        // Only a code that flips bit 0 gives replies here, and the reply does not depend on which
        // way the flag goes.
        if ((code >> 4) & 1)
            PlayReply(*this, unit);
        return true;
    });
}

void GWorld::SelectSameTypeInFrustum(const GVector4 planes[4], int32 model, int32 code)
{
    const GUnit* example = GetUnit(model);
    // Without the example unit no selection is changed, not even for the units a miss would clear.
    if (example == nullptr)
        return;
    const GBaseString<char> file = example->GetPrototype()->FileName;
    const int32 local = GetLocalPlayerField();
    // Bit 0 can be newly switched on only by a set or a flip, so other codes need no reply check.
    const bool replies = ((code >> 2) & 1) != 0 || ((code >> 4) & 1) != 0;
    VisitUnits(*this, code, [&](GUnit& unit) {
        if (!unit.IsSelectableByPlayer(local) || !(unit.GetPrototype()->FileName == file) ||
            !InsidePlanes(planes, unit.Pos))
            return false;
        // Only a unit the call brings into the selection answers: the unit
        // a Ctrl+click has just selected by its ray has answered already.
        if (replies && (HitFlags(unit.ClientSelection, code) & 1) != 0 && (unit.ClientSelection & 1) == 0)
            PlayReply(*this, unit);
        return true;
    });
}

// Units other than the named one count as missed, so an index that matches none with code 4 clears
// the selection.
void GWorld::SelectUnit(int32 index, int32 code)
{
    const int32 local = GetLocalPlayerField();
    // A code that only keeps bit 0 asks whether the unit can be pointed at.
    const bool pickOnly = (code & 21) == 1;
    VisitUnits(*this, code, [&](GUnit& unit) {
        return unit.WorldIdx == index &&
               (pickOnly ? unit.IsPickableByLocalPlayer() : unit.IsSelectableByPlayer(local));
    });
}

void GWorld::SelectAllOwnUnits(int32 code)
{
    const int32 local = GetLocalPlayerField();
    VisitUnits(*this, code, [&](GUnit& unit) { return unit.IsSelectableByPlayer(local); });
}

bool GWorld::IsUnitSelected(int32 index) const
{
    const GUnit* unit = GetUnit(index);
    return unit != nullptr && (unit->ClientSelection & 1) != 0;
}

bool GWorld::IsFerrySelected() const
{
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
        if ((UnitHeap[i]->ClientSelection & 1) != 0 && UnitHeap[i]->GetPrototype()->UnitType == UNITTYPE_FERRY)
            return true;
    return false;
}

// Makes the group match the selection: selected units leave their former group for this one, and
// members not selected go back to 0, meaning no group.
void GWorld::AssignSelectionToGroup(int32 group)
{
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
    {
        GUnit& unit = *UnitHeap[i];
        if ((unit.ClientSelection & 1) != 0)
            unit.GroupID = group;
        else if (unit.GroupID == group)
            unit.GroupID = 0;
    }
}

// Unlike AssignSelectionToGroup, keeps the members that are not selected.
void GWorld::AddSelectionToGroup(int32 group)
{
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
        if ((UnitHeap[i]->ClientSelection & 1) != 0)
            UnitHeap[i]->GroupID = group;
}

void GWorld::SelectGroup(int32 group)
{
    GISelectionLogic& logic = GetSelectionLogic();
    const int32 local = GetLocalPlayerField();
    bool changed = false;
    bool exists = false;
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
    {
        GUnit& unit = *UnitHeap[i];
        exists = exists || unit.GroupID == group;
        const bool select = unit.GroupID == group && unit.IsSelectableByPlayer(local);
        // Only bit 0 is replaced; the other flags of the unit stay.
        const int32 flags = select ? (unit.ClientSelection | 1) : (unit.ClientSelection & ~1);
        changed = changed || flags != unit.ClientSelection;
        // Every unit's state is sent again, changed or not.
        if (logic.HasGameLogic())
        {
            if (select)
                logic.CmdSelectUnit(unit.WorldIdx);
            else
                logic.CmdDeselectUnit(unit.WorldIdx);
        }
        unit.ClientSelection = flags;
    }
    // Choosing a group that is already the exact selection changes nothing, and this is taken as a
    // request to move the camera to it.
    if (!changed)
    {
        CameraRequestKind = 1;
        CameraRequestGroup = group;
    }
    // A group counts as existing even if none of its members can be selected. Group 9 has no
    // speech event.
    if (exists && group >= 1 && group <= 8)
        logic.Speech(-1, group + kSpeechGroupBase);
}

// Entries 1 to 9 of info tell which groups have units, entry 10 whether the selected units counted
// are all infantry, which also holds for none. Entries 0 and 11 give the group and its size when
// the selection is exactly one whole group. The result is 10 then or with nothing selected,
// otherwise the group at which the check failed.
int32 GWorld::GetGroupInfo(int32 info[12]) const
{
    for (int32 i = 0; i < 12; ++i)
        info[i] = 0;
    bool allInfantry = true;
    int32 selected[10] = {};
    int32 unselected[10] = {};
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *UnitHeap[i];
        if (unit.GroupID >= 1 && unit.GroupID <= 9)
            info[unit.GroupID] = 1;
        // Units with a live owner mark their group as used above but are not counted. Numbers over
        // 9 must be skipped, as they would run past the arrays.
        if (unit.GroupID > 9 || GetUnit(unit.OwnerUnitIdx) != nullptr)
            continue;
        const int32 group = unit.GroupID < 0 ? 0 : unit.GroupID;
        if ((unit.ClientSelection & 1) != 0)
        {
            ++selected[group];
            if (!unit.GetPrototype()->IsInfantry())
                allInfantry = false;
        }
        else
            ++unselected[group];
    }
    info[10] = allInfantry ? 1 : 0;
    int32 single = -1;
    for (int32 group = 0; group < 10; ++group)
    {
        if (selected[group] == 0)
            continue;
        // With groups 2 and 5 both fully selected the result is 5; with only part of group 2
        // selected it is 2.
        if (unselected[group] > 0 || single >= 0)
            return group;
        single = group;
    }
    if (single >= 0)
    {
        info[0] = single;
        info[11] = selected[single];
    }
    return 10;
}

bool GWorld::GetUnitGroundPosition(int32 index, float& x, float& z) const
{
    const GUnit* unit = GetUnit(index);
    if (unit == nullptr)
        return false;
    x = unit->Pos.x;
    z = unit->Pos.z;
    return true;
}

// Succeeds only when the selection is exactly the group; one unselected member or one selected
// outsider is enough to fail. On failure x and z are left untouched.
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
    // An empty group with nothing selected gets this far and would divide by zero.
    if (members == 0)
        return false;
    x = sumX / float(members);
    z = sumZ / float(members);
    return true;
}
