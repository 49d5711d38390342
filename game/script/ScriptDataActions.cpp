// The actions that change the script's own data: variables, unit sets,
// timers and triggers.

#include <climits>

#include "core/base/Logger.h"
#include "game/script/ScriptProject.h"
#include "game/script/ScriptServices.h"

namespace Script
{
namespace
{
// Arithmetic on a target's Data, 32-bit wrapping (done unsigned).
int Arithmetic(const sContext& context, const cAction& action)
{
    // Works in three steps: fetch the target's value, change its Data, write it back. Each failure
    // returns before WriteTarget, so the target keeps its old value.
    if (action.Params.empty())
        return PARAM_Fail_InvalidValue;
    cVariable* variable = nullptr;
    sValue current;
    if (int r = ResolveTarget(context, action.Params[0], variable, current); r != OK)
        return r;
    sValue operand;
    // Opcodes 18, 19, 27 and 71 work on the target alone, so a second parameter is neither needed
    // nor resolved; operand then keeps its default and b goes unused.
    const bool binary = action.Opcode != 18 && action.Opcode != 19 && action.Opcode != 27 && action.Opcode != 71;
    if (binary)
        if (int r = ResolveActionParam(context, action, 1, operand); r != OK)
            return r;
    // Signed overflow would be undefined in C++, so the sums run on unsigned copies: 2147483647
    // plus 1 comes back as -2147483648.
    const uint32 a = uint32(current.Data);
    const uint32 b = uint32(operand.Data);
    switch (action.Opcode)
    {
    case 18: current.Data = int32(a + 1u); break;
    case 19: current.Data = int32(a - 1u); break;
    case 20: current.Data = int32(a + b); break;
    case 21:
    case 23: current.Data = int32(a - b); break;
    case 22: current.Data = int32(a * b); break;
    case 53:
        // Zero is refused before the division, which would otherwise be undefined. The remainder
        // takes the sign of the target: -7 with operand 3 gives -1.
        if (operand.Data == 0)
            return ACTION_Fail_DivideByZero;
        // INT_MIN % -1 overflows in hardware; its remainder is 0.
        current.Data = operand.Data == -1 ? 0 : current.Data % operand.Data;
        break;
    case 27:
    case 71:
        // The flip is defined for 0 and 1 only, where 1 - Data swaps them; a target holding 5,
        // say, fails and is not written.
        if (current.Data != 0 && current.Data != 1)
            return PARAM_Fail_InvalidValue;
        current.Data = 1 - current.Data;
        break;
    default: return Fail_InternalError;
    }
    if (int r = WriteTarget(context, action.Params[0], *variable, current); r != OK)
        return r;
    return COND_OK_True;
}

int RandomAction(const sContext& context, const cAction& action)
{
    // Opcode 75 takes one bound in parameter 1; the other opcode sent here, 76, takes a low and a
    // high bound in parameters 1 and 2.
    if (action.Params.empty())
        return PARAM_Fail_InvalidValue;
    cVariable* variable = nullptr;
    sValue current, low, high;
    if (int r = ResolveTarget(context, action.Params[0], variable, current); r != OK)
        return r;
    if (int r = ResolveActionParam(context, action, 1, low); r != OK)
        return r;
    cServices& services = context.Project->Services();
    // Starts as a copy of low, so whatever else the value carries besides Data comes from that
    // parameter and not from the target's current value.
    sValue result = low;
    // A bound of 0 gives 0 without asking the services for a number.
    if (action.Opcode == 75)
        result.Data = low.Data == 0 ? 0 : services.Random(uint16(low.Data));
    else
    {
        if (int r = ResolveActionParam(context, action, 2, high); r != OK)
            return r;
        // Random gets the width of the range and low is added to its answer: for 5 and 8 it is
        // called with 3. Equal bounds skip the call and leave low as the result.
        if (low.Data != high.Data)
            result.Data = int32(uint32(low.Data) + uint32(services.Random(uint16(uint32(high.Data) - uint32(low.Data)))));
    }
    if (int r = WriteTarget(context, action.Params[0], *variable, result); r != OK)
        return r;
    return COND_OK_True;
}

cVariable* PlainVariable(const sContext& context, const sParameter& param)
{
    // Looks a variable up directly by its index: source 2 means the project's variables, source 3
    // the locals of the context's trigger. Any other source, a missing trigger or an index out of
    // range gives null, which callers must test. The pointer goes into a vector, so it must not be
    // kept across a change of that vector's size.
    std::vector<cVariable>* list = nullptr;
    if (param.Source == 2)
        list = &context.Project->Variables;
    else if (param.Source == 3 && context.Trigger)
        list = &context.Trigger->Locals;
    if (!list || param.Index < 0 || param.Index >= int32(list->size()))
        return nullptr;
    return &(*list)[size_t(param.Index)];
}

int AutoChangeAction(const sContext& context, const cAction& action)
{
    if (action.Params.empty())
        return PARAM_Fail_InvalidValue;
    const sParameter& target = action.Params[0];
    // Tested ahead of the lookup so that a wrong kind of target reports an internal error, while a
    // missing variable reports a bad index.
    if (target.Source != 2 && target.Source != 3)
        return Fail_InternalError;
    cVariable* variable = PlainVariable(context, target);
    if (!variable)
        return PARAM_Fail_InvalidVariableIndex;
    // Opcode 26 switches the automatic change off and returns before step and period are resolved,
    // so it needs no further parameters.
    if (action.Opcode == 26)
    {
        variable->AutoChange = 0;
        return COND_OK_True;
    }
    sValue step, period;
    if (int r = ResolveActionParam(context, action, 1, step); r != OK)
        return r;
    if (int r = ResolveActionParam(context, action, 2, period); r != OK)
        return r;
    // Both values are resolved by now, so a failing parameter never reaches this call. Opcode 24
    // selects mode 1 and opcode 25 mode 2.
    variable->SetAutoChange(*context.Project, action.Opcode == 24 ? 1 : 2, step.Data, period.Data);
    return COND_OK_True;
}

cUnitSet* SetOf(const sContext& context, int32 index)
{
    // Every set index a script supplies passes through here; negative or too large ones give null,
    // and each caller turns that into its error code.
    auto& sets = context.Project->UnitSets;
    if (index < 0 || index >= int32(sets.size()))
        return nullptr;
    return &sets[size_t(index)];
}

// Gives a unit set the value of p1: a unit, a copy of a set or of a group.
int AssignToSet(const sContext& context, int32 setIndex, const sValue& value)
{
    cUnitSet* set = SetOf(context, setIndex);
    if (!set)
        return PARAM_Fail_InvalidUnitSetIndex;
    if (value.Type == VT_Unit)
    {
        // The former members are dropped: the set ends up holding exactly this one unit.
        set->Units.assign(1, value.Data);
        return COND_OK_True;
    }
    if (value.Type != VT_UnitSet && value.Type != VT_AIGroup)
        return PARAM_Fail_InvalidValueType;
    // The units are gathered in a separate list first, so a failure leaves the set unchanged and a
    // set may be assigned to itself.
    std::vector<int> units;
    if (int r = GetUnitList(context, value, units, PARAM_Fail_InvalidValueType); r != OK)
        return r;
    set->Copy(units);
    return COND_OK_True;
}

int Assign(const sContext& context, const cAction& action)
{
    if (action.Params.empty())
        return PARAM_Fail_InvalidValue;
    const sParameter& target = action.Params[0];
    sValue value;
    // With source 1 the parameter's own constant is the index of the set, so there is no variable
    // to resolve.
    if (target.Source == 1)
    {
        if (int r = ResolveActionParam(context, action, 1, value); r != OK)
            return r;
        return AssignToSet(context, target.Value.Data, value);
    }
    cVariable* variable = nullptr;
    sValue current;
    if (int r = ResolveTarget(context, target, variable, current); r != OK)
        return r;
    if (int r = ResolveActionParam(context, action, 1, value); r != OK)
        return r;
    // A variable of this type holds a set's index, and assigning to it changes that set's
    // contents, not the index. If its Data is 3, set 3 receives the units and the variable still
    // says 3, so other variables naming set 3 see the change too.
    if (variable->Value.Type == VT_UnitSet)
        return AssignToSet(context, variable->Value.Data, value);
    if (int r = WriteTarget(context, target, *variable, value); r != OK)
        return r;
    return COND_OK_True;
}

int UnitSetAction(const sContext& context, const cAction& action)
{
    sValue p0, p1;
    // Opcode 31 empties a set and has only one parameter, so it is handled before the shared code
    // below, which requires two. The set's index is the Data of the variable named.
    if (action.Opcode == 31)
    {
        if (action.Params.empty())
            return PARAM_Fail_InvalidValue;
        if (action.Params[0].Source != 2 && action.Params[0].Source != 3)
            return Fail_InternalError;
        const cVariable* variable = PlainVariable(context, action.Params[0]);
        if (!variable)
            return PARAM_Fail_InvalidVariableIndex;
        cUnitSet* set = SetOf(context, variable->Value.Data);
        if (!set)
            return PARAM_Fail_InvalidUnitSetIndex;
        set->Clear();
        return COND_OK_True;
    }
    // For all remaining opcodes p0 names what is changed and p1 is the unit, location, filter
    // value or source of units, depending on the case.
    if (int r = ResolveActionParam(context, action, 0, p0); r != OK)
        return r;
    if (int r = ResolveActionParam(context, action, 1, p1); r != OK)
        return r;
    cServices& services = context.Project->Services();
    switch (action.Opcode)
    {
    case 32:
    case 33:
    {
        // Groups belong to the services, not to the project's sets, so adding (32) and removing
        // (33) a member is passed on to them.
        if (p0.Type == VT_AIGroup)
        {
            const int r = action.Opcode == 32 ? services.AddUnitToGroup(p0.Data, p1.Data)
                                              : services.RemoveUnitFromGroup(p0.Data, p1.Data);
            // The services report success as OK, whereas an action reports COND_OK_True; failures
            // pass through unchanged.
            return r == OK ? int(COND_OK_True) : r;
        }
        if (p0.Type != VT_UnitSet)
            return COND_Fail_InvalidType1;
        cUnitSet* set = SetOf(context, p0.Data);
        if (!set)
            return PARAM_Fail_InvalidUnitSetIndex;
        if (action.Opcode == 32)
            set->Insert(p1.Data);
        else
            set->Remove(p1.Data);
        return COND_OK_True;
    }
    case 109:
    case 110:
    case 111:
    case 112:
    case 128:
    case 129:
    {
        sValue p2;
        if (int r = ResolveActionParam(context, action, 2, p2); r != OK)
            return r;
        cUnitSet* set = SetOf(context, p0.Data);
        if (!set)
            return PARAM_Fail_InvalidUnitSetIndex;
        // The source is copied first, so p0 and p2 may be the same set.
        std::vector<int> units, kept;
        if (int r = GetUnitList(context, p2, units, PARAM_Fail_InvalidValueType); r != OK)
            return r;
        // The opcodes form pairs: 109 and 110 use filter 0, 111 and 112 filter 1, 128 and 129
        // filter 2. The first of each pair asks for matching units, the second for the others, so
        // 129 becomes filter 2 with matching false.
        const uint32 filter = action.Opcode <= 110 ? 0 : action.Opcode <= 112 ? 1 : 2;
        const bool matching = action.Opcode == 109 || action.Opcode == 111 || action.Opcode == 128;
        if (int r = services.FilterUnits(filter, p1.Data, matching, units, kept); r != OK)
            return r;
        // Reached only when both the listing and the filter succeeded; until here the target set
        // still has its old members.
        set->Copy(kept);
        set->Normalise();
        return COND_OK_True;
    }
    case 34:
    case 167:
    {
        cUnitSet* set = SetOf(context, p0.Data);
        if (!set)
            return PARAM_Fail_InvalidUnitSetIndex;
        std::vector<int> units;
        // Both opcodes replace the set with the units found in location p1; they differ only in
        // the flag, which is true for 167.
        if (int r = services.CollectUnitsInLocation(p1.Data, action.Opcode == 167, units); r != OK)
            return r;
        set->Copy(units);
        set->Normalise();
        return COND_OK_True;
    }
    // From the dispatcher below, opcodes 35, 36 and 37 arrive here: union, intersection and
    // difference, each changing p0's set in place.
    default:
    {
        cUnitSet* set = SetOf(context, p0.Data);
        if (!set)
            return PARAM_Fail_InvalidUnitSetIndex;
        std::vector<int> units;
        // The operand is copied into its own list, so combining a set with itself does not read
        // members while they are being changed.
        if (int r = GetUnitList(context, p1, units, COND_Fail_InvalidType1); r != OK)
            return r;
        if (action.Opcode == 35)
            set->Union(units);
        else if (action.Opcode == 36)
            set->Intersect(units);
        else
            set->Subtract(units);
        return COND_OK_True;
    }
    }
}

int TimerAction(const sContext& context, const cAction& action)
{
    sValue p0, p1;
    if (int r = ResolveActionParam(context, action, 0, p0); r != OK)
        return r;
    auto& timers = context.Project->Timers;
    // The index is checked before the other parameter is resolved, so a bad timer is reported
    // first.
    if (p0.Data < 0 || p0.Data >= int32(timers.size()))
        return PARAM_Fail_InvalidTimerIndex;
    cTimer& timer = timers[size_t(p0.Data)];
    int result = OK;
    // Opcode 74 stops the timer and reads no second parameter; 72 starts and 73 restarts it with
    // the value of p1.
    if (action.Opcode == 74)
        result = timer.Stop();
    else
    {
        if (int r = ResolveActionParam(context, action, 1, p1); r != OK)
            return r;
        result = action.Opcode == 72 ? timer.Start(p1.Data) : timer.Restart(p1.Data);
    }
    return result == OK ? int(COND_OK_True) : result;
}

int TriggerAction(const sContext& context, const cAction& action)
{
    // Opcode 54 disables the context's own trigger and so needs no parameters, which is why it
    // precedes the check for them. Without a trigger it does nothing and still succeeds.
    if (action.Opcode == 54)
    {
        if (context.Trigger)
            context.Trigger->Enabled = 0;
        return COND_OK_True;
    }
    if (action.Params.empty())
        return PARAM_Fail_InvalidValue;
    // The trigger is named by the stored constant, not resolved.
    const int32 index = action.Params[0].Value.Data;
    auto& triggers = context.Project->Triggers;
    if (index < 0 || index >= int32(triggers.size()))
        return PARAM_Fail_InvalidTriggerIndex;
    cTrigger& trigger = triggers[size_t(index)];
    // Of the two opcodes that name a trigger, 28 enables it and 30 disables it.
    const bool enable = action.Opcode == 28;
    trigger.Enabled = enable ? 1 : 0;
    GLogger::Message(2, enable ? "Trigger %s enabled" : "Trigger %s disabled", trigger.Name.c_str());
    return COND_OK_True;
}
} // namespace

// Picks the handler by opcode. The return value says only whether the opcode belongs to this
// group; success or failure of the action is in outcome. On false, outcome is not touched, so a
// caller must not read it then.
bool ExecuteDataAction(const sContext& context, const cAction& action, int& outcome)
{
    switch (action.Opcode)
    {
    case 5:
    {
        sValue value;
        // Opcode 5 sets a local of the context's trigger, so it cannot work without one. Errors
        // still return true, because the opcode was recognised.
        if (action.Params.empty() || !context.Trigger)
        {
            outcome = PARAM_Fail_InvalidValue;
            return true;
        }
        if (int r = ResolveActionParam(context, action, 1, value); r != OK)
        {
            outcome = r;
            return true;
        }
        // The local is chosen by the parameter's Index, not by its constant, and its source is not
        // consulted.
        const int32 index = action.Params[0].Index;
        auto& locals = context.Trigger->Locals;
        if (index < 0 || index >= int32(locals.size()))
        {
            outcome = PARAM_Fail_InvalidVariableIndex;
            return true;
        }
        locals[size_t(index)].SetValue(value);
        outcome = COND_OK_True;
        return true;
    }
    case 17: outcome = Assign(context, action); return true;
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 53:
    case 27:
    case 71: outcome = Arithmetic(context, action); return true;
    case 75:
    case 76: outcome = RandomAction(context, action); return true;
    case 24:
    case 25:
    case 26: outcome = AutoChangeAction(context, action); return true;
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 109:
    case 110:
    case 111:
    case 112:
    case 128:
    case 129:
    case 167: outcome = UnitSetAction(context, action); return true;
    case 72:
    case 73:
    case 74: outcome = TimerAction(context, action); return true;
    case 28:
    case 30:
    case 54: outcome = TriggerAction(context, action); return true;
    default: return false;
    }
}
} // namespace Script
