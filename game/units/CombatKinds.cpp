/*
 * Keeps one shared handler for wrecked and disabled vehicles. While none is set, callers get a
 * fallback that only logs. The pointer is borrowed: nothing here deletes it, so it must outlive
 * its use.
 */
#include "game/units/CombatKinds.h"

#include "core/base/Logger.h"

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

void GUnitKindCombatStandIn::MakeWreck(GUnit&, int32)
{
    GLogger::Message(0, "Vehicle wrecks: not available in this build");
}

void GUnitKindCombatStandIn::MakeNonUsable(GUnit&, int32)
{
    GLogger::Message(0, "Non-usable vehicles: not available in this build");
}

// LaunchProjectile hands the shot to the projectile kind (ProjectileUnit.cpp).
