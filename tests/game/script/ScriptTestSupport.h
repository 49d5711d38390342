/*
 * Lets script tests run without the game. A test fills the public fields of FakeServices, hands
 * the object to a project and afterwards can read in Calls what the scripts asked for. Act, Cond,
 * AddTrigger and the parameter helpers put a project together from plain numbers. SaveBytes and
 * LoadBytes carry projects to and from byte vectors through a memory stream.
 */
#pragma once
// A fake of the game's script services and a small builder for projects.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/io/Stream.h"
#include "game/script/ScriptProject.h"
#include "game/script/ScriptServices.h"

namespace ScriptTest
{
using namespace Script;

class FakeServices : public cServices
{
public:
    // Units by group index. A group without an entry does not exist, while an entry with no units
    // is a valid empty group.
    std::map<int, std::vector<int>> Groups;
    // Keyed by type and name together, so a location and a unit may share a name.
    std::map<std::pair<uint32, std::string>, int32> Named;
    // Log in call order of conditions, group changes, random draws and actions. Plain queries such
    // as GetMember leave no entry.
    std::vector<std::string> Calls;
    // Handed out as they are; they do not count down, so a test ends a wait by setting them to 0
    // itself.
    int32 DialogMs = 0, TvMs = 0, CameraMs = 0;
    int ConditionResult = COND_OK_True;
    int ActionResult = COND_OK_True;
    // Units 0..UnitCount-1 exist; member 3 (hit points) is kept per unit.
    int UnitCount = 10;
    // A unit without an entry has 0, because operator[] adds it on first use.
    std::map<int, int32> UnitHP;

    int GetMember(uint32 type, int32 index, int32 member, sValue& result) override
    {
        if (type != VT_Unit)
            return Fail_NotImplemented;
        // The index is checked before the member, so a call with both wrong reports the unit. On
        // failure result stays untouched.
        if (index < 0 || index >= UnitCount)
            return PARAM_Fail_InvalidUnitIndex;
        if (member != 3)
            return PARAM_Fail_InvalidMemberIndex;
        result = sValue::Make(VT_Int, UnitHP[index]);
        return OK;
    }
    int SetMember(uint32 type, int32 index, int32 member, const sValue& value) override
    {
        if (type != VT_Unit)
            return Fail_NotImplemented;
        if (index < 0 || index >= UnitCount)
            return PARAM_Fail_InvalidUnitIndex;
        if (member != 3)
            return PARAM_Fail_InvalidMemberIndex;
        if (value.Type != VT_Int)
            return PARAM_Fail_InvalidValueType;
        UnitHP[index] = value.Data;
        return OK;
    }
    int TestCondition(uint32 kind, const sValue& p0, const sValue& p1, const std::vector<int>* list) override
    {
        // Kind 5 with data 7 and 1 and three listed units gives "cond 5 7 1 list 3"; without a
        // list the text ends after the 1. Value types are not logged.
        Calls.push_back("cond " + std::to_string(kind) + " " + std::to_string(p0.Data) + " " +
                        std::to_string(p1.Data) + (list ? " list " + std::to_string(list->size()) : ""));
        return ConditionResult;
    }
    int GetGroupMembers(int32 group, std::vector<int>& members) override
    {
        auto found = Groups.find(group);
        if (found == Groups.end())
            return PARAM_Fail_InvalidGroupIndex;
        members = found->second;
        return OK;
    }
    int AddUnitToGroup(int32 group, int32 unit) override
    {
        // Logged before the group is checked, so refused calls appear too. Groups itself is not
        // changed, and later queries still give the old members.
        Calls.push_back("join " + std::to_string(group) + " " + std::to_string(unit));
        return Groups.count(group) ? OK : int(PARAM_Fail_InvalidGroupIndex);
    }
    int RemoveUnitFromGroup(int32 group, int32 unit) override
    {
        Calls.push_back("leave " + std::to_string(group) + " " + std::to_string(unit));
        return Groups.count(group) ? OK : int(PARAM_Fail_InvalidGroupIndex);
    }
    int CollectUnitsInLocation(int32 location, bool all, std::vector<int>& units) override
    {
        if (location != 1)
            return PARAM_Fail_InvalidLocationIndex;
        // Deliberately out of order, so code that relies on sorted units has to sort them itself.
        units = all ? std::vector<int>{7, 2, 5} : std::vector<int>{5, 2};
        return OK;
    }
    // Kind filter: units below 5 are infantry (kind 0); player filter:
    // the player is the unit index modulo 2; prototype: index modulo 3.
    int FilterUnits(uint32 filter, int32 value, bool matching, const std::vector<int>& units,
                    std::vector<int>& kept) override
    {
        // Only prototypes have a range here, 0 to 2. An unknown kind or player simply matches no
        // unit.
        if (filter == 2 && (value < 0 || value > 2))
            return PARAM_Fail_InvalidUnitTypeIndex;
        for (int unit : units)
        {
            const int32 property = filter == 0 ? (unit < 5 ? 0 : 1) : filter == 1 ? unit % 2 : unit % 3;
            // With matching false the test is turned round: for player 1, units 2, 5 and 7 keep 5
            // and 7 when matching, otherwise 2. Units are appended, so kept is not cleared first.
            if ((property == value) == matching)
                kept.push_back(unit);
        }
        return OK;
    }
    int32 Random(uint16 range) override
    {
        Calls.push_back("random " + std::to_string(range));
        // The highest value of the range, so Random(5) is 4 on each call and runs can be repeated.
        return range - 1;
    }
    int32 DialogWaitMs() override { return DialogMs; }
    int32 TvWaitMs() override { return TvMs; }
    int32 CameraCurveTimeLeftMs() override { return CameraMs; }
    void QueueOrdersOff() override {}
    int32 FindNamed(uint32 type, const std::string& name) override
    {
        auto found = Named.find({type, name});
        return found == Named.end() ? -1 : found->second;
    }
    int ExecuteAction(const sContext&, const cAction& action) override
    {
        // Only the opcode is kept; context and parameters are ignored.
        Calls.push_back("action " + std::to_string(action.Opcode));
        return ActionResult;
    }
};

// Source 1 marks a value held in the parameter itself, so Index and Member keep their defaults.
inline sParameter Const(uint32 type, int32 data)
{
    sParameter p;
    p.Source = 1;
    p.Value = sValue::Make(type, data);
    return p;
}
inline sParameter Int(int32 data)
{
    return Const(VT_Int, data);
}
// For values looked up elsewhere: source 2 is used for variables and 3 for locals, with index
// saying which one. Value is left at its default.
inline sParameter Ref(uint32 source, int32 index, int32 member = 0)
{
    sParameter p;
    p.Source = source;
    p.Index = index;
    p.Member = member;
    return p;
}
inline sParameter Var(int32 index)
{
    return Ref(2, index);
}
inline sParameter Local(int32 index)
{
    return Ref(3, index);
}

// Both links default to -1; other values are positions in the trigger's action list. Conditions
// are added by the caller afterwards.
inline cAction Act(uint32 opcode, std::vector<sParameter> params, int32 next = -1, int32 nextIfFalse = -1)
{
    cAction action;
    action.Opcode = opcode;
    action.Params = std::move(params);
    action.NextIfTrue = next;
    action.NextIfFalse = nextIfFalse;
    return action;
}

// Unlike in Act, the defaults differ: -1 if true and -2 if false.
inline cCondition Cond(uint32 kind, std::vector<sParameter> params, int32 nextIfTrue = -1, int32 nextIfFalse = -2)
{
    cCondition condition;
    condition.Kind = kind;
    condition.Params = std::move(params);
    condition.NextIfTrue = nextIfTrue;
    condition.NextIfFalse = nextIfFalse;
    return condition;
}

// The name comes from the count before adding, so the first trigger is T0. The returned reference
// lasts until the next trigger is added.
inline cTrigger& AddTrigger(cProject& project, uint32 eventKind, std::vector<cAction> actions)
{
    cTrigger trigger;
    trigger.Name = "T" + std::to_string(project.Triggers.size());
    trigger.EventKind = eventKind;
    trigger.Enabled = 1;
    // Has to be read before actions is moved from below. A trigger without actions starts at -2,
    // since there is no action 0.
    trigger.Start = actions.empty() ? -2 : 0;
    trigger.Actions = std::move(actions);
    project.Triggers.push_back(trigger);
    return project.Triggers.back();
}

inline cVariable MakeVariable(sValue value, uint32 kind = 0)
{
    cVariable variable;
    variable.Value = value;
    variable.Kind = kind;
    return variable;
}

// Bytes of a block as written.
inline std::vector<uint8> SaveBytes(const cProject& project)
{
    GStreamBuffer buffer;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
    // save the bytes written so far are still returned.
    EXPECT_EQ(project.Save(buffer), OK);
    std::vector<uint8> bytes(buffer.GetSize());
    buffer.Rewind();
    if (!bytes.empty())
        buffer.Read(bytes.data(), uint32(bytes.size()));
    return bytes;
}

// Returns the code unchecked, so tests can also expect a failure. Services must be given to the
// project beforehand if names are to be bound.
inline int LoadBytes(cProject& project, const std::vector<uint8>& bytes)
{
    GStreamBuffer buffer;
    if (!bytes.empty())
        buffer.Write(bytes.data(), uint32(bytes.size()));
    buffer.Rewind();
    return project.Load(buffer);
}
} // namespace ScriptTest
