#pragma once
// The picture of a direct hit on a unit: where a shot of a gunner that
// names a projectile strikes the unit, that projectile's incidence effects
// for the unit's armour start at the visible impact point, pointing back at
// the shooter, scattered by the weapon's IncidenceEffectSpread. Presentation
// only: it reads the units and writes nothing, its scatter is drawn from
// this machine's generator (never the world's), and without a scene (or for
// a unit the local player does not see) nothing starts.

#include "core/math/Vector.h"
#include "platform/Types.h"

class GUnit;

namespace GUnitHitEffects
{
// The unit was hit directly by the attacker's gunner (indices into the
// world and the attacker's gunners; -1 for none).
void Start(const GUnit& hit, int32 attackerIdx, int32 attackerGunnerIdx);

// The point moved by spread along the horizontal side of the direction,
// turned about the direction by r x 2 pi / 32768 (r 0 to 32767): a point on
// the circle of that radius across the direction. A vertical direction has
// no side and keeps the point.
GVector3 ScatterPoint(const GVector3& point, const GVector3& direction, float spread, int32 r);
} // namespace GUnitHitEffects
