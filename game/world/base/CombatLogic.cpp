/*
 * Routes callers to the installed game logic, or to one shared fallback while none is set.
 */
#include "game/world/base/CombatLogic.h"

#include <cstdint>

namespace
{
GICombatLogic* CurrentCombatLogic = nullptr;
} // namespace

GICombatLogic& GetCombatLogic()
{
    static GCombatLogicWithoutGame withoutGame;
    return CurrentCombatLogic != nullptr ? *CurrentCombatLogic : withoutGame;
}

void SetCombatLogic(GICombatLogic* logic)
{
    CurrentCombatLogic = logic;
}

int64 GCombatLogicWithoutGame::GetLastSmokeAutocastFrame(int32)
{
    // Halved, so adding a frame interval cannot overflow int64.
    return INT64_MAX / 2;
}
