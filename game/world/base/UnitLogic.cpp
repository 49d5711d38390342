/*
 * Resolves the unit logic in use, falling back to a gameless one.
 */
#include "game/world/base/UnitLogic.h"

#include "game/world/base/GameVariables.h"

namespace
{
GIUnitLogic* Current = nullptr;
} // namespace

GIUnitLogic& GetUnitLogic()
{
    static GUnitLogicWithoutGame withoutGame;
    return Current != nullptr ? *Current : withoutGame;
}

void SetUnitLogic(GIUnitLogic* logic)
{
    Current = logic;
}

// Defined here so the header needs no GameVariables.h.
int32 GIUnitLogic::GetRepairPack()
{
    return GetGameVariables().RepairPack;
}
