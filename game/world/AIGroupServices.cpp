#include "game/world/AIGroupServices.h"

#include "core/base/Logger.h"

namespace
{
GIAIGroups* Current = nullptr;
} // namespace

GIAIGroups& GetAIGroups()
{
    static GAIGroupsStandIn standIn;
    return Current != nullptr ? *Current : standIn;
}

void SetAIGroups(GIAIGroups* groups)
{
    Current = groups;
}

void GAIGroupsStandIn::InitializeGroups()
{
    GLogger::Message(0, "AI groups: not available in this build");
}

void GAIGroupsStandIn::AddUnitToGroup(int32, int32)
{
    GLogger::Message(0, "AI groups: not available in this build");
}
