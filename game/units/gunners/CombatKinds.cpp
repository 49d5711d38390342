#include "game/units/unit/CombatKinds.h"

#include "core/base/Logger.h"
#include "game/units/unit/Unit.h"

namespace
{
GIUnitKindCombat* Current = nullptr;
} // namespace

GIUnitKindCombat& GetUnitKindCombat()
{
    static GUnitKindCombatStandIn standIn;
    return Current != nullptr ? *Current : standIn;
}

void SetUnitKindCombat(GIUnitKindCombat* kinds)
{
    Current = kinds;
}

// Wrecks and knocked-out vehicles are the vehicle kind's (VehicleWreck.cpp).
void GUnitKindCombatStandIn::MakeWreck(GUnit& unit, int32 attackerIdx)
{
    if (auto* vehicle = dynamic_cast<GVehicleUnit*>(&unit))
        vehicle->BecomeWreck(attackerIdx, false);
}

void GUnitKindCombatStandIn::MakeNonUsable(GUnit& unit, int32 attackerIdx)
{
    if (auto* vehicle = dynamic_cast<GVehicleUnit*>(&unit))
        vehicle->BecomeNonUsable(attackerIdx, false);
}

// LaunchProjectile hands the shot to the projectile kind (ProjectileUnit.cpp).
