#pragma once
// Small steps the purchases and the deliveries share when they build a
// temporary unit tree and send the units it made on their way.

#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"

namespace UnitTrees
{
// A unit carried by the container of a temporary description.
inline GWTmpUnit& AddStored(GWTmpUnit& container, const GBaseString<char>& name, int32 player, int32 group = -1)
{
    GWTmpUnit& stored = container.StoredTmpUnits[container.StoredTmpUnits.AddEmpty()];
    stored.Name = name;
    stored.Player = player;
    stored.AIGroup = group;
    return stored;
}

// Gives the unit the order (after its others when appending) and drops the
// caller's reference.
inline void GiveOrder(GUnit& unit, GTarget* target, bool append)
{
    unit.AssignTarget(target, append);
    target->Release();
}
} // namespace UnitTrees
