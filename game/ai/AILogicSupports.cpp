// The AI groups' supports through the running game logic: the support's
// unit for the player's race, its price from the unit's prototype (the
// registry's default name stands in for an empty one), the mission's
// permission, and the call that flies it in.

#include "game/ai/AIServices.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"

namespace
{
const GPUnit* SupportPrototype(int32 type, int32 player)
{
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    if (g_GameLogic == nullptr || prototypes == nullptr)
        return nullptr;
    const GBaseString<char> name = g_GameLogic->GetSupportUnitName(type, player);
    return prototypes->FindPrototype(name.CStr(), false, true);
}
} // namespace

bool GAILogicSupports::GetSupport(int32 type, int32 player, int32& price)
{
    price = 0;
    const GPUnit* prototype = SupportPrototype(type, player);
    if (prototype == nullptr || !g_GameLogic->IsUnitTypeAllowed(type - 38, prototype->FileName.CStr()))
        return false;
    price = prototype->Price;
    return true;
}

void GAILogicSupports::CallSupport(int32 player, int32 type, const GVector2& point, int32 price)
{
    if (g_GameLogic == nullptr)
        return;
    const GPoint2 target(point.x, point.y);
    g_GameLogic->CreateSupportUnit(player, type, &target, price, true, nullptr);
}
