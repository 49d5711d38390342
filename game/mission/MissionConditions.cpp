// The conditions the trigger script asks of the world's units (the owner,
// the prototype, the equipment, a recent attack, units inside locations)
// and the units collected from a location.

#include <strings.h>

#include "game/mission/Mission.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/map/Locations.h"
#include "game/world/base/World.h"

using namespace Script;

namespace
{
// Answers the script's questions about units with a condition result or a failure code, both
// carried in one int. TestCondition picks the test by kind and hands location kinds to
// TestUnitsInLocation or TestPlayerUnitsInLocation. These two and CollectUnitsInLocation work in
// the same two steps: IsConsideredInLocation decides whether a unit counts, then IsUnitInLocation
// whether it stands inside. Both helpers index World.Locations unchecked, so the location must be
// validated before they are called.
int Truth(bool holds)
{
    return holds ? COND_OK_True : COND_OK_False;
}

// Logic frames within which an attack still counts (kind 25).
constexpr int32 kAttackFrames = 61;
} // namespace

// Gives null for an index outside the table, which TestCondition reports as an invalid unit type.
const char* GMission::UnitTypeName(int32 index) const
{
    // The map's script unit-type names ("SCUT"); "SCEN" holds the effects.
    return index >= 0 && index < World.ScriptNames2.GetCount() ? World.ScriptNames2[index].CStr() : nullptr;
}

bool GMission::IsConsideredInLocation(const GUnit& unit, int32 location, bool all) const
{
    // With all set, abandoned and dying units count too; hidden units and those with an owner unit
    // stay out either way.
    if (unit.OwnerUnitIdx >= 0 || unit.Hidden || (!all && (unit.Abandoned || unit.Dying)))
        return false;
    return GLocationRecords::FilterAccepts(World.Locations[location], unit.InTheAir);
}

bool GMission::IsUnitInLocation(const GUnit& unit, int32 location) const
{
    // Tests only x and z; height matters solely through the InTheAir filter in
    // IsConsideredInLocation.
    return GLocationRecords::ContainsPoint(World.Locations[location], unit.Pos.x, unit.Pos.z);
}

int GMission::TestUnitsInLocation(int32 location, const std::vector<int>& units, bool every)
{
    if (!World.Locations.IsValidIndex(location))
        return PARAM_Fail_InvalidLocationIndex;
    for (int index : units)
    {
        // Units are checked as they are reached, so a bad index behind the unit that settles the
        // answer goes unreported.
        if (!IsUsedUnit(index))
            return PARAM_Fail_InvalidUnitIndex;
        const GUnit& unit = *World.GetUnit(index);
        if (!IsConsideredInLocation(unit, location, false))
            continue;
        // One comparison serves both questions. With every set, the first unit outside ends the
        // loop with false; without it, the first unit inside ends it with true.
        if (IsUnitInLocation(unit, location) != every)
            return Truth(!every);
    }
    // Also the answer when no unit counted: true for every, false for any.
    return Truth(every);
}

int GMission::TestPlayerUnitsInLocation(int32 location, int32 player, bool every)
{
    if (!World.Locations.IsValidIndex(location))
        return PARAM_Fail_InvalidLocationIndex;
    // The cast turns a negative player into a huge number, so one comparison covers both ends of
    // the range.
    if (uint32(player) >= uint32(GGameLogic::kPlayerCount))
        return PARAM_Fail_InvalidVariableIndex;
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = World.GetUnit(i);
        if (unit == nullptr || unit->Player != player || !IsConsideredInLocation(*unit, location, false))
            continue;
        if (IsUnitInLocation(*unit, location) != every)
            return Truth(!every);
    }
    return Truth(every);
}

int GMission::TestCondition(uint32 kind, const sValue& p0, const sValue& p1, const std::vector<int>* list)
{
    switch (kind)
    {
    case 12:
    {
        // The unit belongs to the player.
        if (!IsUsedUnit(p0.Data))
            return PARAM_Fail_InvalidUnitIndex;
        if (uint32(p1.Data) >= uint32(GGameLogic::kPlayerCount))
            return PARAM_Fail_InvalidVariableIndex;
        const GUnit& unit = *World.GetUnit(p0.Data);
        // An abandoned unit belongs to nobody here, even if its Player still matches.
        return Truth(unit.Player == p1.Data && !unit.Abandoned);
    }
    case 13:
    case 23:
    {
        // The unit's (13) or its equipment's (23) prototype has the name.
        if (!IsUsedUnit(p0.Data))
            return PARAM_Fail_InvalidUnitIndex;
        const char* name = UnitTypeName(p1.Data);
        if (name == nullptr)
            return PARAM_Fail_InvalidUnitTypeIndex;
        const GUnit* unit = World.GetUnit(p0.Data);
        // A unit without equipment leaves null, which makes the condition false rather than a
        // failure.
        if (kind == 23)
            unit = IsUsedUnit(unit->EquipmentUnitIdx) ? World.GetUnit(unit->EquipmentUnitIdx) : nullptr;
        const GPUnit* prototype = unit != nullptr ? unit->GetPrototype() : nullptr;
        return Truth(prototype != nullptr && strcasecmp(prototype->FileName.CStr(), name) == 0);
    }
    case 14:
        if (!World.Locations.IsValidIndex(p1.Data))
            return PARAM_Fail_InvalidLocationIndex;
        // Asked as "any" on a list of one, so a unit that does not count gives false; asked as
        // "every" it would give true.
        return TestUnitsInLocation(p1.Data, {p0.Data}, false);
    case 15:
        // An unused index is a plain false here, not a failure, so a script can ask about a unit
        // that is gone.
        return IsUsedUnit(p0.Data) && !World.GetUnit(p0.Data)->Dying && !World.GetUnit(p0.Data)->Dead ? COND_OK_True
                                                                                                       : COND_OK_False;
    case 18:
    case 19:
        if (list == nullptr)
            return Fail_InternalError;
        return TestUnitsInLocation(p1.Data, *list, kind == 18);
    case 21:
    case 22:
        // The parameters are swapped on purpose of the signature: p0 is the player and p1 the
        // location. Kind 22 asks for every unit, 21 for any.
        return TestPlayerUnitsInLocation(p1.Data, p0.Data, kind == 22);
    case 25:
    {
        if (uint32(p0.Data) >= uint32(GGameLogic::kPlayerCount))
            return PARAM_Fail_InvalidValue;
        const int32 frame = Logic.GetFrame();
        for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
        {
            const GUnit* unit = World.GetUnit(i);
            // An attack in frame 100 still counts in frame 160 (difference 60) but no longer in
            // 161.
            if (unit != nullptr && unit->Player == p0.Data && frame - unit->LastScriptAttackFrame < kAttackFrames)
                return COND_OK_True;
        }
        return COND_OK_False;
    }
    case 20:
        return TestGroupHelpTypes(p0.Data, p1.Data);
    default:
        return Fail_InternalError;
    }
}

int GMission::CollectUnitsInLocation(int32 location, bool all, std::vector<int>& units)
{
    if (!World.Locations.IsValidIndex(location))
        return PARAM_Fail_InvalidLocationIndex;
    // Cleared only after the location check, so a failed call leaves the caller's list untouched.
    units.clear();
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = World.GetUnit(i);
        if (unit != nullptr && IsConsideredInLocation(*unit, location, all) && IsUnitInLocation(*unit, location))
            units.push_back(i);
    }
    return OK;
}
