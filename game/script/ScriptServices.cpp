#include "game/script/ScriptServices.h"

#include "core/base/Logger.h"

namespace Script
{
namespace
{
int Refuse(const char* what)
{
    GLogger::Message(2, "%s: not available in this build", what);
    return Fail_NotImplemented;
}
} // namespace

int cServicesStandIn::GetMember(uint32, int32, int32, sValue&)
{
    return Refuse("script object members of the world");
}

int cServicesStandIn::SetMember(uint32, int32, int32, const sValue&)
{
    return Refuse("script object members of the world");
}

int cServicesStandIn::TestCondition(uint32, const sValue&, const sValue&, const std::vector<int>*)
{
    return Refuse("script conditions on the world");
}

int cServicesStandIn::GetGroupMembers(int32, std::vector<int>&)
{
    return Refuse("script AI groups");
}

int cServicesStandIn::AddUnitToGroup(int32, int32)
{
    return Refuse("script AI groups");
}

int cServicesStandIn::RemoveUnitFromGroup(int32, int32)
{
    return Refuse("script AI groups");
}

int cServicesStandIn::CollectUnitsInLocation(int32, bool, std::vector<int>&)
{
    return Refuse("script location queries");
}

int cServicesStandIn::FilterUnits(uint32, int32, bool, const std::vector<int>&, std::vector<int>&)
{
    return Refuse("script unit filters");
}

int32 cServicesStandIn::Random(uint16)
{
    Refuse("script random numbers");
    return 0;
}

int32 cServicesStandIn::DialogWaitMs()
{
    Refuse("script dialog waits");
    return 0;
}

int32 cServicesStandIn::TvWaitMs()
{
    Refuse("script picture-in-picture waits");
    return 0;
}

int32 cServicesStandIn::CameraCurveTimeLeftMs()
{
    Refuse("script camera waits");
    return 0;
}

void cServicesStandIn::QueueOrdersOff()
{
}

int32 cServicesStandIn::FindNamed(uint32, const std::string&)
{
    Refuse("script named references");
    return -1;
}

int cServicesStandIn::ExecuteAction(const sContext&, const cAction&)
{
    return Refuse("script unit, group and mission actions");
}

cServicesStandIn& GetServicesStandIn()
{
    static cServicesStandIn standIn;
    return standIn;
}
} // namespace Script
