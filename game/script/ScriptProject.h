#pragma once

// The trigger-script engine: a mission's variables, named references,
// triggers, unit sets, timers, script clock and pending events, and the
// interpreter that runs them. Everything here is plain data owned by the
// project; the engine reaches the game only through Script::cServices.

#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "game/script/ScriptResult.h"

class GStream;

namespace Script
{
class cProject;
class cTrigger;
class cServices;

// Value types; the numbers are fixed by the stored form.
enum eValueType : uint32
{
    VT_None = 0,
    VT_Bool = 1,
    VT_Int = 2,
    VT_Unit = 3,
    VT_UnitSet = 4,
    VT_AIGroup = 6,
    VT_Location = 7,
    VT_Path = 8,
    VT_Player = 9,
    VT_Trigger = 10,
    VT_Timer = 11,
    VT_Point = 12,
    VT_Sector = 15,
    VT_Objective = 16,
    VT_MissionText = 23,
    VT_CameraCurve = 26,
    VT_Invalid = 31,
};

struct sValue
{
    uint32 Type = VT_None;
    int32 Data = 0;
    int32 Data2 = 0; // the point's y as f32 bits (type 12 only)

    static sValue Make(uint32 type, int32 data, int32 data2 = 0) { return sValue{type, data, data2}; }
    static sValue Point(float x, float y);
    float PointX() const;
    float PointY() const;
    bool operator==(const sValue&) const = default;
};

struct sContext
{
    cProject* Project = nullptr;
    cTrigger* Trigger = nullptr;
};

struct sParameter
{
    // 0 empty, 1 constant, 2 project variable, 3 local, 4 member of a project
    // variable, 5 member of a local, 6 named reference, 7 member of one.
    uint32 Source = 0;
    sValue Value;
    int32 Index = 0;
    int32 Member = 0;

    int Resolve(const sContext& context, sValue& value) const;
    bool operator==(const sParameter&) const = default;
};

class cVariable
{
public:
    std::string Name = "Unnamed";
    uint32 Kind = 0; // 1: receives an event parameter when its trigger starts
    sValue Value;
    uint32 AutoChange = 0; // 0 none, 1 grows, 2 shrinks
    int32 Step = 0;
    int32 Period = 0;
    int32 NextChange = 0;

    void SetValue(const sValue& value) { Value = value; }
    int SetAutoChange(const cProject& project, uint32 mode, int32 step, int32 period);
    int StepAutoChange(const cProject& project);
    bool operator==(const cVariable&) const = default;
};

// World unit indexes, always ascending and unique.
class cUnitSet
{
public:
    std::vector<int> Units;

    void Insert(int unit);
    void Remove(int unit);
    void Copy(const std::vector<int>& list) { Units = list; }
    void Union(const std::vector<int>& list);
    void Intersect(const std::vector<int>& list);
    void Subtract(const std::vector<int>& list);
    bool Contains(int unit) const;
    // The element after unit; false when unit is absent or last.
    bool FindNext(int unit, int& next) const;
    void Clear() { Units.clear(); }
    // Brings a list read from outside into order.
    void Normalise();
    bool operator==(const cUnitSet&) const = default;
};

class cTimer
{
public:
    uint8 Running = 0;
    uint8 Repeat = 0;
    int32 Period = 0;
    int32 Elapsed = 0;

    int Start(int32 ms);
    int Restart(int32 ms);
    int Stop();
    bool operator==(const cTimer&) const = default;
};

class cCondition
{
public:
    uint32 Kind = 26;
    uint8 Flag = 0;
    std::vector<sParameter> Params;
    int32 NextIfFalse = 0;
    int32 NextIfTrue = 0;

    int Evaluate(const sContext& context) const;
    bool operator==(const cCondition&) const = default;
};

class cAction
{
public:
    uint32 Opcode = 168;
    std::vector<cCondition> Conditions;
    int32 FirstCondition = 0;
    std::vector<sParameter> Params;
    int32 NextIfFalse = 0;
    int32 NextIfTrue = 0;
    uint8 Flag = 0;

    int EvaluateConditions(const sContext& context) const;
    bool operator==(const cAction&) const = default;
};

class cEvent
{
public:
    uint32 Kind = 0;
    std::vector<sValue> Params;

    explicit cEvent(uint32 kind = 0) : Kind(kind) {}
    // Only types 1-9, 11, 13 and 21-30 travel with events; others give 8.
    int AddParam(uint32 type, int32 data);
};

class cTrigger
{
public:
    std::string Name = "Unnamed";
    uint32 EventKind = 0;
    std::vector<cAction> Actions;
    int32 Start = 0;
    uint8 Enabled = 0;
    int32 WaitUntil = 0;
    int32 Current = -1;
    uint32 LastResult = 0;
    std::string ResultText;
    std::vector<cVariable> Locals;

    bool IsIdle() const { return Current == -1; }
    // Whether an event of the kind starts this trigger now.
    bool StartsOn(uint32 kind) const { return Enabled && IsIdle() && EventKind == kind; }
    int StartRun(const sContext& context, const cEvent& event);
    int Resume(const sContext& context);
    int Run(const sContext& context, bool resuming);
    int SetResult(int code, const char* text);
    void Reset();
    bool operator==(const cTrigger&) const = default;

private:
    int Execute(const sContext& context, const cAction& action, bool& resuming);
};

class cProject
{
public:
    // Bounds that keep hostile or careless scripts from hanging the game.
    static constexpr int MaxStepsPerRun = 100000;
    static constexpr int MaxRunDepth = 16;

    std::string Name = "Unnamed";
    std::vector<cVariable> Variables;
    std::vector<cVariable> References;
    std::vector<cTrigger> Triggers;
    std::vector<cUnitSet> UnitSets;
    std::vector<cTimer> Timers;
    int32 Time = 0;
    uint32 Dispatching = 0;
    std::vector<cEvent> PendingEvents;

    explicit cProject(cServices* services = nullptr);

    void Clear();
    cServices& Services() const;
    // The services answer for the world from now on (named references are
    // bound against them when a block loads).
    void SetServices(cServices* services) { ServicesPtr = services; }

    int Update(int32 ms);
    int ResumeTriggers();
    int RaiseEvent(const cEvent& event);
    int DispatchEvent(const cEvent& event);
    // Whether raising an event of the kind now would run a trigger at once:
    // an enabled, idle trigger of that kind and no dispatch under way.
    bool WouldRunTriggers(uint32 kind) const;

    // Members of the script's own objects; other types go to the services.
    int GetMember(const sValue& object, int32 member, sValue& result) const;
    int SetMember(const sValue& object, int32 member, const sValue& value);

    // The stored block (head mark, version, lists, clock, tail mark).
    int Save(GStream& stream) const;
    int Load(GStream& stream);

    // Depth of nested runs (an action raising an event starts triggers).
    int RunDepth = 0;

private:
    cServices* ServicesPtr;
};

// The script's share of one logic frame: the tick event on frames above 0
// divisible by 20, then 50 ms of clock, then the waiting triggers. The game
// logic calls it from its frame and does not examine the results.
void StepLogicFrame(cProject& project, uint32 frame);

// Helpers of the actions. An optional parameter that is absent, empty or
// unreadable gives the fallback. A target is the variable an action changes
// (sources 2 to 5 and 7); its current value is read through the member for
// sources 4, 5 and 7 and written back the same way.
sValue ResolveOptional(const sContext& context, const std::vector<sParameter>& params, size_t index, const sValue& fallback);
int ResolveTarget(const sContext& context, const sParameter& target, cVariable*& variable, sValue& current);
int WriteTarget(const sContext& context, const sParameter& target, cVariable& variable, const sValue& value);

// Parameter index of an action, resolved; an absent one is empty (7).
int ResolveActionParam(const sContext& context, const cAction& action, size_t index, sValue& value);

// Unit list named by a value: a unit set (4) or an AI group's members (6),
// ascending and unique either way.
int GetUnitList(const sContext& context, const sValue& list, std::vector<int>& units, int wrongTypeCode);

// Runs the data actions on variables, unit sets, timers and triggers; false
// when the opcode is not one of them.
bool ExecuteDataAction(const sContext& context, const cAction& action, int& outcome);
} // namespace Script
