#pragma once
// Map sections of older maps that the world converts while it loads: the
// decal list ("DECS"), the placed effects ("EEFS"), the mission objectives
// ("MOB2") and the rivers ("RVR5").
//
// Differences from the obvious: maps travel between players, so every count
// of these records is bounded by the bytes left in its chunk before
// anything is allocated (as the map stream's readers do).

#include "core/io/Stream.h"
#include "game/entities/Descriptors.h"
#include "game/world/base/MapLoading.h"

class GAObjective;

// The legacy decal record ("DECA", "v100"): name, X, Z, Dir; YRel 0.
// Throws "Expected decal chunk" or "Unsupported decal version".
void ReadLegacyDecal(GStream& stream, GADecal& decal);
void WriteLegacyDecal(GStream& stream, const GADecal& decal);

// The legacy effect record ("EFFE", "v100"): name, x, Yrel, z, TiltX,
// TiltZ; Dir 0. Throws "Expected effect chunk" or "Unsupported effect
// version"; a value that is not a number throws too, since the effect
// would be placed by it.
void ReadLegacyEffect(GStream& stream, GAEffect& effect);
void WriteLegacyEffect(GStream& stream, const GAEffect& effect);

// The old objective record of "MOB2": the keys, a value that is ignored,
// type, status and reward, then a stored heap of targets whose used slots
// become the targets in slot order (not visible).
void ReadOldObjective(GStream& stream, GAObjective& objective);

// The readers the world's loader installs for "DECS", "EEFS" and "MOB2".
// The old effects replace whatever effects the world held and start.
GIMapSectionReader& GetLegacyDecalReader();
GIMapSectionReader& GetLegacyEffectReader();
GIMapSectionReader& GetOldObjectiveReader();

// The reader of the old river section "RVR5" (Rivers.cpp): a stored heap of
// old river nodes (river index, x, z, an unused value), then one of old
// rivers (water material name, altitude, flow speed, node index list). They
// become river nodes and rivers slot for slot. Damaged data (an index that
// names no used slot of its kind, a position that is not a number) throws
// GError before the world's rivers change.
GIMapSectionReader& GetLegacyRiverReader();
