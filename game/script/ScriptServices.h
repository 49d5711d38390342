#pragma once

// The one way the trigger engine reaches the game: the world layer of the
// object server, the unit and location tests of conditions, the lists of
// AI groups, the lock-step random generator and the presentation waits.
// The running mission implements it; a project no mission serves gets the
// answers of a script without a world (below).

#include <string>
#include <vector>

#include "game/script/ScriptProject.h"

namespace Script
{
class cServices
{
public:
    virtual ~cServices() = default;

    // Members of the world's objects, types 3 to 16.
    virtual int GetMember(uint32 type, int32 index, int32 member, sValue& result) = 0;
    virtual int SetMember(uint32 type, int32 index, int32 member, const sValue& value) = 0;

    // Conditions on the world: kinds 12, 13, 14, 18, 19, 20, 21, 22, 23, 25
    // (and 15), with their operands resolved; the unit list of 18 and 19
    // is passed in. Returns 26, 27 or a failure code.
    virtual int TestCondition(uint32 kind, const sValue& p0, const sValue& p1, const std::vector<int>* list) = 0;

    // Members of a used AI group, else 14.
    virtual int GetGroupMembers(int32 group, std::vector<int>& members) = 0;
    virtual int AddUnitToGroup(int32 group, int32 unit) = 0;
    virtual int RemoveUnitFromGroup(int32 group, int32 unit) = 0;
    // Units inside a used location (17 otherwise); all includes abandoned
    // and dying units.
    virtual int CollectUnitsInLocation(int32 location, bool all, std::vector<int>& units) = 0;

    // Keeps the units of a list that match (or, matching false, that do
    // not match) a filter: 0 unit kind (0 infantry, 1 vehicle, 2 aircraft,
    // 3 building), 1 player, 2 entry of the map's script unit-type names.
    virtual int FilterUnits(uint32 filter, int32 value, bool matching, const std::vector<int>& units,
                            std::vector<int>& kept) = 0;

    // The world's lock-step generator: 0 .. range - 1, range taken as u16.
    virtual int32 Random(uint16 range) = 0;

    // Waits in milliseconds: the dialog queue, the picture-in-picture queue
    // and the playing camera curve.
    virtual int32 DialogWaitMs() = 0;
    virtual int32 TvWaitMs() = 0;
    virtual int32 CameraCurveTimeLeftMs() = 0;
    virtual void QueueOrdersOff() = 0;

    // The index of the first used object of a type whose name matches
    // exactly, -1 when none does; binds named references.
    virtual int32 FindNamed(uint32 type, const std::string& name) = 0;

    // The actions on units, AI groups and the mission's presentation:
    // every opcode that is neither a control nor a data action.
    virtual int ExecuteAction(const sContext& context, const cAction& action) = 0;
};

// What a script asks while no mission serves it (a project the map tools
// build or a benchmark steps): nothing is named, nothing waits, and every
// question about the world is refused with Fail_NotImplemented and a log
// line saying which.
class cServicesWithoutMission : public cServices
{
public:
    int GetMember(uint32 type, int32 index, int32 member, sValue& result) override;
    int SetMember(uint32 type, int32 index, int32 member, const sValue& value) override;
    int TestCondition(uint32 kind, const sValue& p0, const sValue& p1, const std::vector<int>* list) override;
    int GetGroupMembers(int32 group, std::vector<int>& members) override;
    int AddUnitToGroup(int32 group, int32 unit) override;
    int RemoveUnitFromGroup(int32 group, int32 unit) override;
    int CollectUnitsInLocation(int32 location, bool all, std::vector<int>& units) override;
    int FilterUnits(uint32 filter, int32 value, bool matching, const std::vector<int>& units,
                    std::vector<int>& kept) override;
    int32 Random(uint16 range) override;
    int32 DialogWaitMs() override;
    int32 TvWaitMs() override;
    int32 CameraCurveTimeLeftMs() override;
    void QueueOrdersOff() override;
    int32 FindNamed(uint32 type, const std::string& name) override;
    int ExecuteAction(const sContext& context, const cAction& action) override;
};

cServicesWithoutMission& GetServicesWithoutMission();
} // namespace Script
