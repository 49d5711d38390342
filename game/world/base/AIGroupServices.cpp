#include "game/world/base/AIGroupServices.h"

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "game/world/base/MapStream.h"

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

void GAIGroupsStandIn::Missing() const
{
    if (!Logged)
        GLogger::Message(0, "AI groups: not available in this build");
    Logged = true;
}

void GAIGroupsStandIn::InitializeGroups()
{
    Missing();
}

void GAIGroupsStandIn::AddUnitToGroup(int32, int32)
{
    Missing();
}

void GAIGroupsStandIn::UpdateGroups(int32) {}

void GAIGroupsStandIn::SaveGroups(GStream& stream) const
{
    stream.WriteU32(0);
    GMapStream::WriteI32(stream, -1);
    GMapStream::WriteI32(stream, 0);
}

void GAIGroupsStandIn::LoadGroups(GStream& stream)
{
    // Checked whole (counts, free list); a used slot is refused.
    GHeap<int32> heap;
    GMapStream::ReadHeap(stream, heap,
                         [](GStream&, int32&) { throw GError("AI groups: not available in this build"); });
}

GBattleEstimate GAIGroupsStandIn::CompareStrengths(const float*, const float*)
{
    Missing();
    return {};
}

void GAIGroupsStandIn::MarkEnemiesNear(int32, int32)
{
    Missing();
}

void GAIGroupsStandIn::CallSupportOnEnemy(int32, int32)
{
    Missing();
}
