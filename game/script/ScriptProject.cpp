/*
 * Runs the scripts of a map: a project's clock, timers, variables and triggers, whose actions and
 * conditions are graphs linked by index. StepLogicFrame drives it, raising events, moving the
 * clock through Update and continuing waiting triggers. RaiseEvent goes through DispatchEvent to
 * StartRun and Run, which executes actions one by one; parameters are resolved against the
 * variables of the project and the trigger, and actions not handled here go to the services.
 * Dispatching keeps one dispatch going at a time and queues the events raised meanwhile, while
 * RunDepth bounds nested runs.
 */
#include "game/script/ScriptProject.h"

#include <algorithm>
#include <bit>

#include "game/script/ScriptServices.h"

namespace Script
{
// --- Values ----------------------------------------------------------------

sValue sValue::Point(float x, float y)
{
    // The bits of each float are kept in the two integer words, so 1.0 is held as 0x3F800000. Data
    // of a point must be read through PointX and PointY, not as a number.
    return sValue{VT_Point, std::bit_cast<int32>(x), std::bit_cast<int32>(y)};
}

float sValue::PointX() const
{
    return std::bit_cast<float>(Data);
}

float sValue::PointY() const
{
    return std::bit_cast<float>(Data2);
}

// --- Variables -------------------------------------------------------------

int cVariable::SetAutoChange(const cProject& project, uint32 mode, int32 step, int32 period)
{
    AutoChange = mode;
    if (mode != 0)
    {
        Period = period;
        NextChange = int32(uint32(project.Time) + uint32(period));
        Step = step;
    }
    return OK;
}

int cVariable::StepAutoChange(const cProject& project)
{
    // A change is due only once the clock has passed NextChange; at equality it waits for a later
    // step.
    if (AutoChange == 0 || NextChange >= project.Time)
        return OK;
    if (AutoChange != 1 && AutoChange != 2)
    {
        // The period is counted before the mode is found wrong, so the
        // next step reports it again only a period later.
        NextChange = int32(uint32(NextChange) + uint32(Period));
        return Fail_InternalError;
    }
    if (Period <= 0)
    {
        // It could never catch up with the clock.
        AutoChange = 0;
        return OK;
    }
    // The catch-up of several periods at once, as one multiplication.
    const int64 behind = int64(project.Time) - int64(NextChange);
    // Rounded up, so that NextChange lands at or after Time. With Time 1000, NextChange 750 and
    // Period 100, behind is 250 and steps is 3, giving NextChange 1050 and three times Step.
    // Behind 200 gives 2 steps and lands exactly on Time, which is not yet due.
    const int64 steps = (behind + Period - 1) / Period;
    NextChange = int32(uint32(int64(NextChange) + steps * Period));
    const uint32 change = uint32(steps) * uint32(Step);
    Value.Data = int32(AutoChange == 1 ? uint32(Value.Data) + change : uint32(Value.Data) - change);
    return OK;
}

// --- Unit sets -------------------------------------------------------------

void cUnitSet::Insert(int unit)
{
    // Units stays ascending and without duplicates. The binary searches, the merges and FindNext
    // rely on it, so every change has to keep that order; a unit already present is not added
    // again.
    auto at = std::lower_bound(Units.begin(), Units.end(), unit);
    if (at == Units.end() || *at != unit)
        Units.insert(at, unit);
}

void cUnitSet::Remove(int unit)
{
    auto at = std::lower_bound(Units.begin(), Units.end(), unit);
    if (at != Units.end() && *at == unit)
        Units.erase(at);
}

void cUnitSet::Union(const std::vector<int>& list)
{
    // Merged into a new vector because the output of std::set_union must not overlap its inputs.
    // The list must be sorted too, as GetUnitList delivers it: {1,3} with {2,3} gives {1,2,3}.
    std::vector<int> merged;
    merged.reserve(Units.size() + list.size());
    std::set_union(Units.begin(), Units.end(), list.begin(), list.end(), std::back_inserter(merged));
    Units.swap(merged);
}

void cUnitSet::Intersect(const std::vector<int>& list)
{
    std::vector<int> kept;
    std::set_intersection(Units.begin(), Units.end(), list.begin(), list.end(), std::back_inserter(kept));
    Units.swap(kept);
}

void cUnitSet::Subtract(const std::vector<int>& list)
{
    std::vector<int> kept;
    std::set_difference(Units.begin(), Units.end(), list.begin(), list.end(), std::back_inserter(kept));
    Units.swap(kept);
}

bool cUnitSet::Contains(int unit) const
{
    return std::binary_search(Units.begin(), Units.end(), unit);
}

bool cUnitSet::FindNext(int unit, int& next) const
{
    // Finds the unit itself first: false when it is not in the set or is the last one, and next is
    // then left alone. In {4,7,9}, 7 gives 9.
    auto at = std::lower_bound(Units.begin(), Units.end(), unit);
    if (at == Units.end() || *at != unit || at + 1 == Units.end())
        return false;
    next = *(at + 1);
    return true;
}

void cUnitSet::Normalise()
{
    std::sort(Units.begin(), Units.end());
    Units.erase(std::unique(Units.begin(), Units.end()), Units.end());
}

// --- Timers ----------------------------------------------------------------

int cTimer::Start(int32 ms)
{
    if (Running)
        return TIMER_Fail_Running;
    return Restart(ms);
}

int cTimer::Restart(int32 ms)
{
    if (ms == 0)
        return TIMER_Fail_ZeroTime;
    Period = ms;
    Running = 1;
    Elapsed = 0;
    return OK;
}

int cTimer::Stop()
{
    if (!Running)
        return TIMER_Fail_NotRunning;
    // Period and Elapsed keep their values and can still be read, but a later Start counts from
    // zero again.
    Running = 0;
    return OK;
}

// --- Events ----------------------------------------------------------------

int cEvent::AddParam(uint32 type, int32 data)
{
    const bool accepted = (type >= 1 && type <= 9) || type == 11 || type == 13 || (type >= 21 && type <= 30);
    if (!accepted)
        return PARAM_Fail_InvalidValueType;
    Params.push_back(sValue::Make(type, data));
    return OK;
}

// --- Parameters ------------------------------------------------------------

namespace
{
// Maps a parameter source to its list: 2 and 4 project variables, 3 and 5 the trigger's locals, 6
// and 7 references. Null when there is no such source, trigger or index. The pointer goes into the
// vector itself, so it lasts only until that list changes size.
cVariable* FindVariable(const sContext& context, uint32 source, int32 index)
{
    std::vector<cVariable>* list = nullptr;
    switch (source)
    {
    case 2:
    case 4:
        list = &context.Project->Variables;
        break;
    case 3:
    case 5:
        if (context.Trigger)
            list = &context.Trigger->Locals;
        break;
    case 6:
    case 7:
        list = &context.Project->References;
        break;
    default:
        return nullptr;
    }
    if (!list || index < 0 || index >= int32(list->size()))
        return nullptr;
    return &(*list)[size_t(index)];
}

bool IsMemberSource(uint32 source)
{
    return source == 4 || source == 5 || source == 7;
}
} // namespace

// Source 0 is an empty parameter and fails, 1 is a constant kept in the parameter, and 2 to 7 read
// a variable or a member of the object it names. A variable's value is copied out, so later
// changes to it do not show in value.
int sParameter::Resolve(const sContext& context, sValue& value) const
{
    if (Source == 0)
        return PARAM_Fail_InvalidValue;
    if (Source == 1)
    {
        value = Value;
        return OK;
    }
    if (Source > 7)
        return Fail_InternalError;
    const cVariable* variable = FindVariable(context, Source, Index);
    if (!variable)
        return PARAM_Fail_InvalidVariableIndex;
    if (IsMemberSource(Source))
        return context.Project->GetMember(variable->Value, Member, value);
    value = variable->Value;
    return OK;
}

// Resolves an optional parameter: absent, empty or unreadable gives the
// default and no failure.
sValue ResolveOptional(const sContext& context, const std::vector<sParameter>& params, size_t index, const sValue& fallback)
{
    if (index >= params.size())
        return fallback;
    sValue value;
    params[index].Resolve(context, value);
    return value.Type == VT_None ? fallback : value;
}

// The variable an action changes: sources 2/4 project, 3/5 local, 7
// named reference (only through a member).
int ResolveTarget(const sContext& context, const sParameter& target, cVariable*& variable, sValue& current)
{
    if (target.Source < 2 || target.Source > 7 || target.Source == 6)
        return Fail_InternalError;
    variable = FindVariable(context, target.Source, target.Index);
    if (!variable)
        return PARAM_Fail_InvalidVariableIndex;
    if (IsMemberSource(target.Source))
        return context.Project->GetMember(variable->Value, target.Member, current);
    current = variable->Value;
    return OK;
}

// Expects the variable ResolveTarget found for the same target; Source is not checked again here.
// For a member source the object is changed and the variable keeps naming it.
int WriteTarget(const sContext& context, const sParameter& target, cVariable& variable, const sValue& value)
{
    if (IsMemberSource(target.Source))
        return context.Project->SetMember(variable.Value, target.Member, value);
    variable.SetValue(value);
    return OK;
}

int GetUnitList(const sContext& context, const sValue& list, std::vector<int>& units, int wrongTypeCode)
{
    if (list.Type == VT_UnitSet)
    {
        const auto& sets = context.Project->UnitSets;
        if (list.Data < 0 || list.Data >= int32(sets.size()))
            return PARAM_Fail_InvalidUnitSetIndex;
        units = sets[size_t(list.Data)].Units;
        return OK;
    }
    if (list.Type != VT_AIGroup)
        return wrongTypeCode;
    if (int result = context.Project->Services().GetGroupMembers(list.Data, units); result != OK)
        return result;
    // Group member lists are treated as sorted sets, like unit sets.
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    return OK;
}

// --- Conditions ------------------------------------------------------------

int cCondition::Evaluate(const sContext& context) const
{
    if (Kind == 0)
        return COND_OK_False;
    if (Kind == 1)
        return COND_OK_True;
    if (Kind > 25 || (Kind >= 2 && Kind <= 4) || Kind == 24)
        return Fail_InternalError;

    sValue p0, p1;
    // Kinds 11, 15, 17 and 25 take one operand; the others need a second parameter and fail
    // without it.
    const bool twoOperands = Kind != 11 && Kind != 15 && Kind != 17 && Kind != 25;
    if (Params.empty())
        return PARAM_Fail_InvalidValue;
    if (int result = Params[0].Resolve(context, p0); result != OK)
        return result;
    if (twoOperands)
    {
        if (Params.size() < 2)
            return PARAM_Fail_InvalidValue;
        if (int result = Params[1].Resolve(context, p1); result != OK)
            return result;
    }
    auto truth = [](bool holds) { return holds ? COND_OK_True : COND_OK_False; };
    switch (Kind)
    {
    case 5: return truth(p0.Data == p1.Data);
    case 6: return truth(p0.Data != p1.Data);
    case 7: return truth(p0.Data < p1.Data);
    case 8: return truth(p0.Data <= p1.Data);
    case 9: return truth(p0.Data > p1.Data);
    case 10: return truth(p0.Data >= p1.Data);
    case 11: return truth(p0.Data != 0);
    case 16:
    {
        std::vector<int> units;
        if (int result = GetUnitList(context, p1, units, COND_Fail_InvalidType2); result != OK)
            return result;
        return truth(std::find(units.begin(), units.end(), p0.Data) != units.end());
    }
    case 17:
    {
        const auto& sets = context.Project->UnitSets;
        if (p0.Data < 0 || p0.Data >= int32(sets.size()))
            return PARAM_Fail_InvalidUnitSetIndex;
        return truth(sets[size_t(p0.Data)].Units.empty());
    }
    case 18:
    case 19:
    {
        std::vector<int> units;
        if (int result = GetUnitList(context, p0, units, COND_Fail_InvalidType1); result != OK)
            return result;
        return context.Project->Services().TestCondition(Kind, p0, p1, &units);
    }
    default:
        return context.Project->Services().TestCondition(Kind, p0, p1, nullptr);
    }
}

int cAction::EvaluateConditions(const sContext& context) const
{
    // Walks the conditions as a graph in which each one names its successor for true and for
    // false; -1 ends the walk as true, -2 as false. For A and B, node 0 goes to 1 if true and to
    // -2 if false, and node 1 to -1 or -2.
    int32 node = FirstCondition;
    // Each node at most once per walk: a longer walk has gone round a cycle.
    for (size_t visited = 0; visited <= Conditions.size(); ++visited)
    {
        if (node < 0 || node >= int32(Conditions.size()))
            return Fail_InternalError;
        const cCondition& condition = Conditions[size_t(node)];
        if (condition.Kind >= 2 && condition.Kind <= 4)
            return Fail_InternalError;
        const int result = condition.Evaluate(context);
        if (result != COND_OK_True && result != COND_OK_False)
            return result;
        const int32 next = result == COND_OK_True ? condition.NextIfTrue : condition.NextIfFalse;
        if (next == -1)
            return COND_OK_True;
        if (next == -2)
            return COND_OK_False;
        // 0 is not a valid link, so node 0 can only be entered as FirstCondition; too large a link
        // is caught at the top of the loop.
        if (next <= 0)
            return Fail_InternalError;
        node = next;
    }
    return Fail_InternalError;
}

// --- Triggers --------------------------------------------------------------

int cTrigger::SetResult(int code, const char* text)
{
    LastResult = uint32(code);
    ResultText = text ? text : "";
    return code;
}

void cTrigger::Reset()
{
    // -1 marks the trigger as idle, which is what StartRun and ResumeTriggers test. Locals keep
    // their values for the next run.
    Current = -1;
    ResultText.clear();
    LastResult = 0;
}

int cTrigger::StartRun(const sContext& context, const cEvent& event)
{
    // A trigger still in a run is not started a second time; the event passes it by, locals
    // unchanged.
    if (Current != -1)
        return TRIGGER_OK_Waiting;
    // Parameters go to the first unbroken run of kind-1 locals.
    auto local = std::find_if(Locals.begin(), Locals.end(), [](const cVariable& v) { return v.Kind == 1; });
    // With local kinds 0, 1, 1, 0, 1 and three parameters, the second and third locals are filled
    // and the last parameter is dropped.
    for (const sValue& param : event.Params)
    {
        if (local == Locals.end() || local->Kind != 1)
            break;
        local->SetValue(param);
        ++local;
    }
    Current = Start;
    if (Start == -2)
    {
        Reset();
        return OK;
    }
    const int result = Run(context, false);
    context.Project->Services().QueueOrdersOff();
    return result;
}

int cTrigger::Resume(const sContext& context)
{
    // Only a run that stopped at a wait can go on. Any other code becomes a failure, after which
    // ResumeTriggers resets the trigger.
    if (LastResult != TRIGGER_OK_Waiting)
        return SetResult(TRIGGER_Fail_NotRunning, "");
    if (WaitUntil <= context.Project->Time)
    {
        const int result = Run(context, true);
        context.Project->Services().QueueOrdersOff();
        return result;
    }
    return SetResult(TRIGGER_OK_Waiting, "");
}

int cTrigger::Run(const sContext& context, bool resuming)
{
    cProject& project = *context.Project;
    if (project.RunDepth >= cProject::MaxRunDepth)
        return SetResult(TRIGGER_Fail_MaxDepthReached, "");
    // The depth is shared by nested runs of the whole project. Each way out of the loop below is a
    // break and not a return, so that the count is taken back.
    ++project.RunDepth;
    int result = OK;
    for (int steps = 0;; ++steps)
    {
        if (steps >= cProject::MaxStepsPerRun)
        {
            result = SetResult(TRIGGER_Fail_MaxDepthReached, "");
            break;
        }
        if (Current < 0 || Current >= int32(Actions.size()))
        {
            result = SetResult(Fail_InternalError, "");
            break;
        }
        const cAction& action = Actions[size_t(Current)];
        const int outcome = action.Opcode > 167 ? int(Fail_InternalError) : Execute(context, action, resuming);
        if (outcome != COND_OK_True && outcome != COND_OK_False)
        {
            // A wait also leaves the loop here. Current still points at the waiting action, so
            // Resume executes that same action again with resuming set.
            result = SetResult(outcome, "");
            break;
        }
        const int32 next = outcome == COND_OK_True ? action.NextIfTrue : action.NextIfFalse;
        if (next == -1 || next == -2)
        {
            Reset();
            result = OK;
            break;
        }
        if (next <= 0 || next >= int32(Actions.size()))
        {
            result = SetResult(Fail_InternalError, "");
            break;
        }
        Current = next;
    }
    --project.RunDepth;
    return result;
}

int ResolveActionParam(const sContext& context, const cAction& action, size_t index, sValue& value)
{
    if (index >= action.Params.size())
        return PARAM_Fail_InvalidValue;
    return action.Params[index].Resolve(context, value);
}

namespace
{

// The loop actions work on a local of the running trigger, chosen by the first parameter's Index;
// its Source is not looked at. Null without a trigger, parameter or valid index.
cVariable* LocalOf(const sContext& context, const cAction& action)
{
    if (action.Params.empty() || !context.Trigger)
        return nullptr;
    const int32 index = action.Params[0].Index;
    auto& locals = context.Trigger->Locals;
    if (index < 0 || index >= int32(locals.size()))
        return nullptr;
    return &locals[size_t(index)];
}
} // namespace

// True and false choose the action's next link; any other code stops the run. The control opcodes
// are tried here first, then ExecuteDataAction, then the services. resuming is a reference, so
// that the wait action can clear it for the rest of the run.
int cTrigger::Execute(const sContext& context, const cAction& action, bool& resuming)
{
    cProject& project = *context.Project;
    sValue p0, p1;
    switch (action.Opcode)
    {
    case 1:
    case 2:
    case 11:
        return action.EvaluateConditions(context);
    case 13:
    case 14:
    case 108:
        return COND_OK_True;
    case 6:
        if (int r = ResolveActionParam(context, action, 0, p0); r != OK)
            return r;
        if (int r = ResolveActionParam(context, action, 1, p1); r != OK)
            return r;
        // The upper bound is included: 3 against 3 goes on, 4 against 3 takes the false link.
        return p0.Data <= p1.Data ? COND_OK_True : COND_OK_False;
    case 7:
    {
        if (int r = ResolveActionParam(context, action, 1, p1); r != OK)
            return r;
        cVariable* local = LocalOf(context, action);
        if (!local)
            return PARAM_Fail_InvalidVariableIndex;
        local->Value.Data = int32(uint32(local->Value.Data) + uint32(p1.Data));
        return COND_OK_True;
    }
    case 8:
    case 10:
    {
        if (int r = ResolveActionParam(context, action, 1, p1); r != OK)
            return r;
        // Opcode 8 begins a walk over the units and 10 moves it on. The list is fetched afresh
        // each time, so the walk follows units that join or leave meanwhile.
        std::vector<int> units;
        if (int r = GetUnitList(context, p1, units, COND_Fail_InvalidType2); r != OK)
            return r;
        cVariable* local = LocalOf(context, action);
        if (!local)
            return PARAM_Fail_InvalidVariableIndex;
        if (action.Opcode == 8)
        {
            local->Value = sValue::Make(VT_Unit, units.empty() ? -1 : units.front());
            return COND_OK_True;
        }
        // The next unit after the current one; -1 when it is last or was
        // removed from the list meanwhile, which ends the loop.
        int32 next = -1;
        // With {4,7,9} and 7 as the current unit, 9 follows; after 9 comes -1, for which opcode 9
        // answers false.
        auto at = std::find(units.begin(), units.end(), local->Value.Data);
        if (at != units.end() && at + 1 != units.end())
            next = *(at + 1);
        local->Value.Data = next;
        return COND_OK_True;
    }
    case 9:
    {
        cVariable* local = LocalOf(context, action);
        if (!local)
            return PARAM_Fail_InvalidVariableIndex;
        return local->Value.Data >= 0 ? COND_OK_True : COND_OK_False;
    }
    case 16:
    case 150:
    case 159:
    case 164:
    {
        // The second arrival at the same wait, from Resume: it passes, and clearing the flag makes
        // a later wait in this run wait again.
        if (resuming)
        {
            resuming = false;
            return COND_OK_True;
        }
        int32 wait = 0;
        if (action.Opcode == 16)
        {
            if (int r = ResolveActionParam(context, action, 0, p0); r != OK)
                return r;
            wait = p0.Data;
        }
        else if (action.Opcode == 150)
            wait = project.Services().DialogWaitMs();
        else if (action.Opcode == 159)
            wait = project.Services().TvWaitMs();
        else
            wait = project.Services().CameraCurveTimeLeftMs();
        // Kept as a point on the project clock and not as a countdown, so nothing has to be
        // updated while the trigger waits.
        WaitUntil = int32(uint32(project.Time) + uint32(wait));
        return TRIGGER_OK_Waiting;
    }
    case 0:
    case 3:
    case 4:
    case 12:
    case 15:
    case 87:
    case 88:
    case 89:
    case 90:
    case 91:
    case 92:
    case 93:
    case 107:
    case 115:
    case 116:
        return Fail_InternalError;
    case 29:
        return Fail_NotImplemented;
    case 52:
        return TRIGGER_Fail_DeprecatedAction;
    default:
        break;
    }
    int outcome = OK;
    if (ExecuteDataAction(context, action, outcome))
        return outcome;
    return project.Services().ExecuteAction(context, action);
}

// --- Project ---------------------------------------------------------------

cProject::cProject(cServices* services) : ServicesPtr(services)
{
}

cServices& cProject::Services() const
{
    return ServicesPtr ? *ServicesPtr : GetServicesWithoutMission();
}

// Empties the script but keeps the services pointer. Not to be called from inside a run, because
// DispatchEvent and ResumeTriggers hold references into Triggers.
void cProject::Clear()
{
    Name.clear();
    Variables.clear();
    References.clear();
    Triggers.clear();
    UnitSets.clear();
    Timers.clear();
    PendingEvents.clear();
    Time = 0;
    Dispatching = 0;
}

int cProject::Update(int32 ms)
{
    // The clock moves first, so the triggers started by timers and the variable steps below see
    // the new time. A failure returns at once and leaves the rest of this update undone.
    Time = int32(uint32(Time) + uint32(ms));
    for (size_t i = 0; i < Timers.size(); ++i)
    {
        cTimer& timer = Timers[i];
        if (!timer.Running)
            continue;
        timer.Elapsed = int32(uint32(timer.Elapsed) + uint32(ms));
        if (timer.Elapsed < timer.Period)
            continue;
        // A stored repeating timer of period 0 would fire for ever: it runs
        // out once and stops.
        if (timer.Repeat && timer.Period > 0)
            timer.Elapsed %= timer.Period;
        else
            timer.Running = 0;
        // The timer is settled before the event goes out, so an action that changes it has the
        // last word. Several periods passed in one update raise one event: with period 20 and 50
        // ms from zero, Elapsed becomes 10.
        cEvent event(6);
        event.AddParam(VT_Timer, int32(i));
        const int result = RaiseEvent(event);
        if (result != OK && result != TRIGGER_OK_Waiting)
            return result;
    }
    for (cVariable& variable : Variables)
        if (int result = variable.StepAutoChange(*this); result != OK)
            return result;
    for (cTrigger& trigger : Triggers)
        for (cVariable& local : trigger.Locals)
            if (int result = local.StepAutoChange(*this); result != OK)
                return result;
    return OK;
}

int cProject::ResumeTriggers()
{
    bool waiting = false;
    for (cTrigger& trigger : Triggers)
    {
        if (trigger.Current == -1)
            continue;
        // Dispatching is not set by this call, so an event raised by the resumed run is dispatched
        // at once, nested inside it; RunDepth bounds that.
        const int result = trigger.Resume(sContext{this, &trigger});
        if (result == TRIGGER_OK_Waiting)
            waiting = true;
        else if (result != OK)
        {
            trigger.Reset();
            return result;
        }
    }
    return waiting ? TRIGGER_OK_Waiting : OK;
}

int cProject::RaiseEvent(const cEvent& event)
{
    // For an event of kind 1 the first parameter is taken out of every unit set before its
    // triggers run, even if the event is then queued, so their conditions do not find it there.
    if (event.Kind == 1 && !event.Params.empty())
        for (cUnitSet& set : UnitSets)
            set.Remove(event.Params[0].Data);
    if (Dispatching)
    {
        PendingEvents.push_back(event);
        return OK;
    }
    bool waiting = false;
    int result = DispatchEvent(event);
    if (result != OK && result != TRIGGER_OK_Waiting)
        return result;
    waiting = result == TRIGGER_OK_Waiting;
    while (!PendingEvents.empty())
    {
        // Taken out of the queue before the dispatch, because actions may raise events and
        // push_back could move the elements. New events join at the end, so the order in which
        // they were raised is kept.
        const cEvent pending = std::move(PendingEvents.front());
        PendingEvents.erase(PendingEvents.begin());
        result = DispatchEvent(pending);
        if (result != OK && result != TRIGGER_OK_Waiting)
            return result;
        waiting = waiting || result == TRIGGER_OK_Waiting;
    }
    return waiting ? TRIGGER_OK_Waiting : OK;
}

bool cProject::WouldRunTriggers(uint32 kind) const
{
    if (Dispatching)
        return false;
    for (const cTrigger& trigger : Triggers)
        if (trigger.StartsOn(kind))
            return true;
    return false;
}

int cProject::DispatchEvent(const cEvent& event)
{
    if (Dispatching)
        return Fail_InternalError;
    Dispatching = 1;
    bool waiting = false;
    for (cTrigger& trigger : Triggers)
    {
        if (!trigger.StartsOn(event.Kind))
            continue;
        const int result = trigger.StartRun(sContext{this, &trigger}, event);
        if (result == TRIGGER_OK_Waiting)
            waiting = true;
        else if (result != OK)
        {
            // One failure ends the dispatch: the triggers after it do not see the event and the
            // queued events are dropped. The flag has to be cleared on this way out too, or every
            // later event would only be queued.
            trigger.Reset();
            PendingEvents.clear();
            Dispatching = 0;
            return result;
        }
    }
    Dispatching = 0;
    return waiting ? TRIGGER_OK_Waiting : OK;
}

// --- Object server: the script's own objects -------------------------------

namespace
{
int32 Truncate(float value)
{
    // Converting a float outside the int32 range is undefined, so it is clamped: 1e10 gives
    // INT32_MAX. A NaN fails every comparison and gives 0. In range the fraction is cut, -2.7
    // becoming -2.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return value > 0 ? INT32_MAX : (value < 0 ? INT32_MIN : 0);
    return int32(value);
}
} // namespace

int cProject::GetMember(const sValue& object, int32 member, sValue& result) const
{
    switch (object.Type)
    {
    case VT_Bool:
        if (member != 0)
            return PARAM_Fail_InvalidMemberIndex;
        result = sValue::Make(VT_Bool, object.Data == 0 ? 1 : 0);
        return OK;
    case VT_UnitSet:
    {
        if (object.Data < 0 || object.Data >= int32(UnitSets.size()))
            return PARAM_Fail_InvalidUnitSetIndex;
        const auto& units = UnitSets[size_t(object.Data)].Units;
        if (member == 0)
            result = sValue::Make(VT_Int, int32(units.size()));
        else if (member == 1 || member == 2)
            result = sValue::Make(VT_Bool, units.empty() ? 1 : 0);
        else
            return PARAM_Fail_InvalidMemberIndex;
        return OK;
    }
    case VT_Trigger:
    {
        if (object.Data < 0 || object.Data >= int32(Triggers.size()))
            return PARAM_Fail_InvalidTriggerIndex;
        const bool enabled = Triggers[size_t(object.Data)].Enabled != 0;
        if (member != 0 && member != 1)
            return PARAM_Fail_InvalidMemberIndex;
        // Member 0 is enabled and 1 is disabled: for a trigger that is on, 1 compares false with
        // true and gives 0.
        result = sValue::Make(VT_Bool, (member == 0) == enabled ? 1 : 0);
        return OK;
    }
    case VT_Timer:
    {
        if (object.Data < 0 || object.Data >= int32(Timers.size()))
            return PARAM_Fail_InvalidTimerIndex;
        const cTimer& timer = Timers[size_t(object.Data)];
        switch (member)
        {
        case 0: result = sValue::Make(VT_Bool, timer.Running ? 1 : 0); return OK;
        case 1: result = sValue::Make(VT_Bool, timer.Repeat ? 1 : 0); return OK;
        // Whole seconds, rounded towards zero: 1500 ms reads as 1. Members 4 and 5 give the
        // milliseconds.
        case 2: result = sValue::Make(VT_Int, timer.Period / 1000); return OK;
        case 3: result = sValue::Make(VT_Int, timer.Elapsed / 1000); return OK;
        case 4: result = sValue::Make(VT_Int, timer.Period); return OK;
        case 5: result = sValue::Make(VT_Int, timer.Elapsed); return OK;
        default: return PARAM_Fail_InvalidMemberIndex;
        }
    }
    case VT_Point:
        if (member == 0)
            result = sValue::Make(VT_Int, Truncate(object.PointX()));
        else if (member == 1)
            result = sValue::Make(VT_Int, Truncate(object.PointY()));
        else
            return PARAM_Fail_InvalidMemberIndex;
        return OK;
    default:
        if (object.Type >= 3 && object.Type <= 16)
            return Services().GetMember(object.Type, object.Data, member, result);
        return Fail_NotImplemented;
    }
}

// For a trigger or a timer the object index is checked first, then the member, then the value's
// type, and nothing changes on failure. Of the script's own objects only a trigger's two members
// and a timer's member 1 can be written.
int cProject::SetMember(const sValue& object, int32 member, const sValue& value)
{
    switch (object.Type)
    {
    case VT_Bool:
        return member == 0 ? int(MEMBER_Fail_ReadOnly) : int(PARAM_Fail_InvalidMemberIndex);
    case VT_UnitSet:
        if (object.Data < 0 || object.Data >= int32(UnitSets.size()))
            return PARAM_Fail_InvalidUnitSetIndex;
        return member >= 0 && member <= 2 ? int(MEMBER_Fail_ReadOnly) : int(PARAM_Fail_InvalidMemberIndex);
    case VT_Trigger:
    {
        if (object.Data < 0 || object.Data >= int32(Triggers.size()))
            return PARAM_Fail_InvalidTriggerIndex;
        if (member != 0 && member != 1)
            return PARAM_Fail_InvalidMemberIndex;
        if (value.Type != VT_Bool)
            return PARAM_Fail_InvalidValueType;
        const bool on = value.Data != 0;
        Triggers[size_t(object.Data)].Enabled = (member == 0) == on ? 1 : 0;
        return OK;
    }
    case VT_Timer:
    {
        if (object.Data < 0 || object.Data >= int32(Timers.size()))
            return PARAM_Fail_InvalidTimerIndex;
        if (member < 0 || member > 5)
            return PARAM_Fail_InvalidMemberIndex;
        if (member != 1)
            return MEMBER_Fail_ReadOnly;
        if (value.Type != VT_Bool)
            return PARAM_Fail_InvalidValueType;
        Timers[size_t(object.Data)].Repeat = value.Data != 0 ? 1 : 0;
        return OK;
    }
    case VT_Point:
        return member == 0 || member == 1 ? int(MEMBER_Fail_ReadOnly) : int(PARAM_Fail_InvalidMemberIndex);
    default:
        if (object.Type >= 3 && object.Type <= 16)
            return Services().SetMember(object.Type, object.Data, member, value);
        return Fail_NotImplemented;
    }
}

void StepLogicFrame(cProject& project, uint32 frame)
{
    // Every 20 frames of 50 ms, so once per 1000 ms of script time, and not on frame 0.
    if (frame > 0 && frame % 20 == 0)
        project.RaiseEvent(cEvent(0));
    // The clock moves before waiting triggers are looked at: a wait of 50 ms begun by the event
    // above at Time 1000 is over in this same frame.
    project.Update(50);
    project.ResumeTriggers();
}
} // namespace Script
