#pragma once
// The picture of a direct hit on a unit: where a shot of a gunner that
// names a projectile strikes the unit, that projectile's incidence effects
// for the unit's armour start at the visible impact point, pointing back at
// the shooter. Presentation only: it reads the units and writes nothing,
// and without a scene (or for a unit the local player does not see)
// nothing starts.

#include "platform/Types.h"

class GUnit;

namespace GUnitHitEffects
{
// The unit was hit directly by the attacker's gunner (indices into the
// world and the attacker's gunners; -1 for none).
void Start(const GUnit& hit, int32 attackerIdx, int32 attackerGunnerIdx);
} // namespace GUnitHitEffects
