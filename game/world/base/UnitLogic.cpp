#include "game/world/base/UnitLogic.h"

#include "core/base/Logger.h"
#include "game/world/base/GameVariables.h"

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
    return false;
}

void GIUnitLogic::RaiseUnitEvent(uint32 kind, int32 unitIdx)
{
    GLogger::Message(1, "Script events: not available in this build (event %u of unit %d)", kind, unitIdx);
}

int32 GIUnitLogic::GetRepairPack()
{
    return GetGameVariables().RepairPack;
}

bool GIUnitLogic::AssignEquipment(int32 player, const GArray<int32>& units, const char* name, bool isEquipment)
{
    (void)player, (void)units, (void)isEquipment;
    GLogger::Message(1, "Equipment hand-out: not available in this build (%s)", name != nullptr ? name : "");
    return false;
}

void GIUnitLogic::KeepPilotHero(int32 player, const GHeroInfo&, int32)
{
    GLogger::Message(1, "Pilot heroes: not available in this build (player %d)", player);
}
