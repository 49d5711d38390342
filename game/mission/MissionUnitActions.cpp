// The script's unit services beside the orders: units created at a point
// (the new unit kept in a variable by some forms), scripted deliveries and
// free purchases, supports, and the unit properties (deploy mode, militia,
// owner, formation, container permissions, hangar doors, camera). Names are
// entries of the map's script unit-type list; an index outside it fails
// with 12 before anything is made.

#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/script/ScriptProject.h"
#include "game/script/ScriptResult.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/World.h"

using namespace Script;

namespace
{
// Describes how one creation opcode lays out its parameters, so that RunUnitServiceAction can
// serve these opcodes with one path: an optional variable, a number passed on as it is, the unit
// type, the point and an optional gear type.
struct GCreateAction
{
    uint32 Opcode;
    // The first parameter is the variable that keeps the new unit.
    bool Keeps;
    // 39 writes the local of p0's index whatever p0's source; the others
    // need a project variable or a local.
    bool AnySource;
    // Handed on to the game logic; it adds no parameter.
    bool WithCrew;
    // Adds a last parameter, which is looked up in the unit-type list like the unit itself.
    bool WithGear;
};

// Opcode 118 keeps the unit and has gear, so it reads p[1] to p[4]; opcode 55 reads p[0] to p[2].
constexpr GCreateAction kCreations[] = {
    {55, false, false, false, false}, {97, false, false, true, false}, {117, false, false, false, true},
    {39, true, true, false, false},   {94, true, false, false, false}, {98, true, false, true, false},
    {118, true, false, false, true},
};
} // namespace

int GMission::ScriptSetUnitsPlayer(const std::vector<int>& units, int32 player)
{
    // 9, as the game logic's other player services answer; a negative
    // player too, which would stop the world in GUnit::SetPlayer.
    if (uint32(player) >= uint32(GGameLogic::kPlayerCount))
        return 9;
    // The owner has been checked before the loop, so a bad player changes no unit. Units no longer
    // in use are skipped and the answer is still OK.
    for (int unit : units)
        if (IsUsedUnit(unit))
            World.GetUnit(unit)->SetPlayer(player);
    return OK;
}

int GMission::ScriptSetDeployMode(const std::vector<int>& units, bool deployed)
{
    for (int index : units)
    {
        if (!IsUsedUnit(index))
            continue;
        GUnit& unit = *World.GetUnit(index);
        const int32 type = unit.GetPrototype()->UnitType;
        // Only these two types have a deployed state; others in the list are passed over without
        // an error.
        if (type != UNITTYPE_SF_ARTILLERY && type != UNITTYPE_TCS)
            continue;
        // Each unit gets a target object of its own. The reference that comes from new is given up
        // after AssignTarget, so change must not be touched after Release.
        GTarget* change = new GTarget(TARGET_TASK_CHANGE_UNITSTATE);
        change->UnitState = !deployed                       ? UNITSTATE_NORMAL
                            : type == UNITTYPE_SF_ARTILLERY ? UNITSTATE_FIREPOSITION
                                                            : UNITSTATE_SUPPLYMODE;
        unit.AssignTarget(change, QueueScriptOrders != 0);
        change->Release();
    }
    return OK;
}

// Sets one of the two permissions, store or unload, and leaves the other as it was. The cast
// filters out units that are not containers, which is no error.
int GMission::ScriptSetContainerPermission(const std::vector<int>& units, bool store, bool permitted)
{
    for (int index : units)
        if (IsUsedUnit(index))
            if (auto* container = dynamic_cast<GContainerUnit*>(World.GetUnit(index)))
                (store ? container->PermitStore : container->PermitUnload) = permitted;
    return OK;
}

// Returns true if the opcode is handled here, with the outcome in result; false leaves result
// untouched so that the caller can try elsewhere. Creations are matched against kCreations first,
// the other opcodes in the switch.
bool GMission::RunUnitServiceAction(const sContext& context, const cAction& action, int& result)
{
    // Five slots fit the longest form, opcode 118. Only slots that need has resolved may be read.
    sValue p[5];
    // Resolves parameters first to last-1, each required.
    auto need = [&](size_t first, size_t last) -> int
    {
        // Stops at the first failure, so that parameter's error is the one reported.
        for (size_t i = first; i < last; ++i)
            if (int r = ResolveActionParam(context, action, i, p[i]); r != OK)
                return r;
        return OK;
    };
    auto name = [this](const sValue& value) { return UnitTypeName(value.Data); };
    auto single = [&p](size_t i) { return std::vector<int>{p[i].Data}; };
    auto list = [&](size_t i, std::vector<int>& units)
    { return GetUnitList(context, p[i], units, Fail_InternalError); };

    for (const GCreateAction& creation : kCreations)
    {
        if (creation.Opcode != action.Opcode)
            continue;
        // In the keeping forms parameter 0 is a destination and not a value, so resolving starts
        // at 1 and the other positions shift by one.
        const size_t base = creation.Keeps ? 1 : 0;
        const size_t count = base + (creation.WithGear ? 4 : 3);
        if (int r = need(base, count); r != OK)
        {
            result = r;
            return true;
        }
        // Where the new unit goes is settled before anything is made.
        cVariable* variable = nullptr;
        sParameter keep;
        if (creation.Keeps)
        {
            if (action.Params.empty())
            {
                result = PARAM_Fail_InvalidValue;
                return true;
            }
            // A copy, so that forcing the source below does not touch the action.
            keep = action.Params[0];
            if (creation.AnySource)
            {
                keep.Source = 3;
                keep.Member = 0;
            }
            else if (keep.Source != 2 && keep.Source != 3)
            {
                result = PARAM_Fail_InvalidParameterType;
                return true;
            }
            sValue current;
            // A target that cannot be written ends the action here, before a unit exists that no
            // variable would hold.
            if (int r = ResolveTarget(context, keep, variable, current); r != OK)
            {
                result = r;
                return true;
            }
        }
        const char* unitName = name(p[base + 1]);
        const char* gear = creation.WithGear ? name(p[base + 3]) : nullptr;
        // A null name means that the index is not in the unit-type list. Gear is tested only in
        // the forms that have it.
        if (unitName == nullptr || (creation.WithGear && gear == nullptr))
        {
            result = PARAM_Fail_InvalidUnitTypeIndex;
            return true;
        }
        const GPoint2 at(p[base + 2].PointX(), p[base + 2].PointY());
        int32 made = -1;
        result = Logic.ScriptCallback_CreateUnit(p[base].Data, unitName, &at, &made, creation.WithCrew, gear);
        // The variable is written only after a successful creation. If the write fails, its error
        // becomes the result although the unit has been made.
        if (result == OK && variable != nullptr)
            result = WriteTarget(context, keep, *variable, sValue::Make(VT_Unit, made));
        return true;
    }

    switch (action.Opcode)
    {
    case 113:
    case 119:
    {
        // In 119 the gear type sits at 1 and moves the point to 2 and the last number to 3; in 113
        // these are at 1 and 2.
        const bool withGear = action.Opcode == 119;
        if (int r = need(0, withGear ? 4 : 3); r != OK)
        {
            result = r;
            return true;
        }
        const char* unitName = name(p[0]);
        const char* gear = withGear ? name(p[1]) : "";
        const sValue& point = p[withGear ? 2 : 1];
        if (unitName == nullptr || gear == nullptr)
        {
            result = PARAM_Fail_InvalidUnitTypeIndex;
            return true;
        }
        const GPoint2 at(point.PointX(), point.PointY());
        result = Logic.Script_OrderUnits(unitName, &at, p[withGear ? 3 : 2].Data, gear);
        return true;
    }
    case 114:
        if (int r = need(0, 3); r != OK)
            result = r;
        else if (name(p[0]) == nullptr)
            result = PARAM_Fail_InvalidUnitTypeIndex;
        else
            result = Logic.Script_CreateUnitForPlayer(name(p[0]), p[1].Data, p[2].Data);
        return true;
    case 122:
        if (int r = need(0, 3); r != OK)
            result = r;
        else
        {
            const GPoint2 at(p[0].PointX(), p[0].PointY());
            result = Logic.Script_CallSupport(&at, p[1].Data, p[2].Data);
        }
        return true;
    case 124:
        result = need(0, 2);
        // Needs both parameters resolved; any number other than 0 deploys.
        if (result == OK)
            result = ScriptSetDeployMode(single(0), p[1].Data != 0);
        return true;
    case 138:
    case 139:
    {
        std::vector<int> units;
        result = need(0, 1);
        if (result == OK)
            result = action.Opcode == 138 ? (units = single(0), OK) : list(0, units);
        if (result == OK)
            for (int index : units)
                if (IsUsedUnit(index))
                    if (auto* infantry = dynamic_cast<GInfantryUnit*>(World.GetUnit(index)))
                        infantry->ActivateMilitia();
        return true;
    }
    case 140:
    case 151:
    {
        // The list forms resolve their other parameter before the list.
        std::vector<int> units;
        // The order decides which error is reported when both parameters are bad: that of
        // parameter 1. The list itself is read only after both have resolved.
        result = need(1, 2);
        if (result == OK)
            result = need(0, 1);
        if (result == OK)
            result = list(0, units);
        if (result != OK)
            return true;
        if (action.Opcode == 140)
            result = ScriptSetUnitsPlayer(units, p[1].Data);
        else
        {
            // The formation service takes a GArray, so the members are copied over in list order.
            GArray<int32> members;
            for (int unit : units)
                members.Add(unit);
            result = Logic.ScriptMoveUnitsInFormation(members, p[1].Data);
        }
        return true;
    }
    case 161:
    case 162:
        result = need(0, 2);
        if (result == OK)
            result = ScriptSetContainerPermission(single(0), action.Opcode == 162, p[1].Data != 0);
        return true;
    case 101:
    {
        result = need(0, 1);
        if (result != OK)
            return true;
        // IsUsedUnit guards the lookup. An unused index and a unit that is not a building both end
        // in the same error.
        auto* building =
            IsUsedUnit(p[0].Data) ? dynamic_cast<GBuildingUnit*>(World.GetUnit(p[0].Data)) : nullptr;
        if (building == nullptr)
            result = PARAM_Fail_InvalidUnitIndex;
        else
            building->OpenHangarDoors();
        return true;
    }
    case 136:
        result = need(0, 1);
        // A unit no longer in use leaves the camera where it is and still answers OK.
        if (result == OK && IsUsedUnit(p[0].Data))
        {
            const GUnit& unit = *World.GetUnit(p[0].Data);
            World.SetCameraTarget(unit.Pos.x, unit.Pos.z);
        }
        return true;
    default:
        return false;
    }
}
