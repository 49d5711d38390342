#pragma once
// The pictures of shooting, hits and a unit's changes of state: the effect
// lists of the unit, gunner and projectile prototypes started on the
// world's scene. Presentation only: nothing here writes simulation state or
// draws from the world's generator, and without a scene (the headless
// runner) or without loaded effect prototypes nothing starts.

#include "core/math/Vector.h"
#include "platform/Types.h"

template <class T> class GArray;
struct GPUnitEffect;
class GIModel;
class GIScene;
class GUnit;

namespace GUnitEffects
{
// A gunner fired from `from` at `to`: its muzzle effects at the muzzle node
// (or free at `from` along the shot), brass and flame effects at their
// nodes, and tracers along the shot when this shot carries one.
void StartShot(int32 unitIdx, int32 gunnerIdx, const GPoint3& from, const GPoint3& to);
// A direct shot of a gunner with a projectile name came down at the point:
// the first projectile's ground or water incidence effects, pointing up.
void StartImpact(int32 unitIdx, int32 gunnerIdx, const GPoint3& point, bool water);
// A named effect list of the unit's prototype (for example "DieEffects" or
// a projectile's "GroundIncidenceEffects") started once at the unit.
// False when the unit has no such list.
bool StartList(int32 unitIdx, const char* which);
// The list of the name on the unit's prototype, or null.
const GArray<GPUnitEffect>* FindList(const GUnit& unit, const char* which);
// Starts every entry of a list fire-and-forget: an entry naming a node of
// the model starts there, else one at `node` of the model when it is 0 or
// more, else free at the point along the direction; `value` is the
// effect's range. Entries without a loaded prototype are skipped.
void StartListOn(GIScene& scene, const GArray<GPUnitEffect>& list, GIModel* model, int32 node, const GPoint3& point,
                 const GVector3& direction, float value = 0.0f);
} // namespace GUnitEffects
