/*
 * Answers a script's questions about the world when no mission is there to answer them. The
 * overrides that return a result code go through Refuse, which logs what was asked and yields
 * Fail_NotImplemented; those that return a number log the same way and give a neutral value
 * instead. One shared object without any state of its own serves every caller.
 */
#include "game/script/ScriptServices.h"

#include "core/base/Logger.h"

namespace Script
{
namespace
{
int Refuse(const char* what)
{
    GLogger::Message(2, "Script without a mission: %s refused", what);
    return Fail_NotImplemented;
}
} // namespace

int cServicesWithoutMission::GetMember(uint32, int32, int32, sValue&)
{
    return Refuse("script object members of the world");
}

int cServicesWithoutMission::SetMember(uint32, int32, int32, const sValue&)
{
    return Refuse("script object members of the world");
}

int cServicesWithoutMission::TestCondition(uint32, const sValue&, const sValue&, const std::vector<int>*)
{
    return Refuse("script conditions on the world");
}

// The output list is left as it was, so only the return code tells the caller that nothing was
// gathered.
int cServicesWithoutMission::GetGroupMembers(int32, std::vector<int>&)
{
    return Refuse("script AI groups");
}

int cServicesWithoutMission::AddUnitToGroup(int32, int32)
{
    return Refuse("script AI groups");
}

int cServicesWithoutMission::RemoveUnitFromGroup(int32, int32)
{
    return Refuse("script AI groups");
}

int cServicesWithoutMission::CollectUnitsInLocation(int32, bool, std::vector<int>&)
{
    return Refuse("script location queries");
}

int cServicesWithoutMission::FilterUnits(uint32, int32, bool, const std::vector<int>&, std::vector<int>&)
{
    return Refuse("script unit filters");
}

// 0 lies within 0 .. range - 1 for every range above 0.
int32 cServicesWithoutMission::Random(uint16)
{
    Refuse("script random numbers");
    return 0;
}

int32 cServicesWithoutMission::DialogWaitMs()
{
    Refuse("script dialog waits");
    return 0;
}

int32 cServicesWithoutMission::TvWaitMs()
{
    Refuse("script picture-in-picture waits");
    return 0;
}

int32 cServicesWithoutMission::CameraCurveTimeLeftMs()
{
    Refuse("script camera waits");
    return 0;
}

void cServicesWithoutMission::QueueOrdersOff()
{
}

// -1 is the interface's answer for no match; 0 would name a real object.
int32 cServicesWithoutMission::FindNamed(uint32, const std::string&)
{
    Refuse("script named references");
    return -1;
}

int cServicesWithoutMission::ExecuteAction(const sContext&, const cAction&)
{
    return Refuse("script unit, group and mission actions");
}

// Built on the first call and shared from then on; callers do not own it.
cServicesWithoutMission& GetServicesWithoutMission()
{
    static cServicesWithoutMission standIn;
    return standIn;
}
} // namespace Script
