#include "game/world/UnitLogic.h"

#include "core/base/Logger.h"

namespace
{
GIUnitLogic* Current = nullptr;
} // namespace

GIUnitLogic& GetUnitLogic()
{
    static GUnitLogicStandIn standIn;
    return Current != nullptr ? *Current : standIn;
}

void SetUnitLogic(GIUnitLogic* logic)
{
    Current = logic;
}

bool GUnitLogicStandIn::IsPointInSmoke(const GVector3&)
{
    GLogger::Message(0, "Smoke list: not available in this build");
    // Without a smoke list, every point counts as outside smoke.
    return false;
}

void GIUnitLogic::RaiseUnitEvent(uint32 kind, int32 unitIdx)
{
    GLogger::Message(1, "Script events: not available in this build (event %u of unit %d)", kind, unitIdx);
}
