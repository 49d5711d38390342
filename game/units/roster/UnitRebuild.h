#pragma once
// A live unit rebuilt in place from another prototype (a modding order, a
// hero taking his place holder's slot).

#include "platform/Types.h"

class GAUnit;
class GPUnit;
class GUnit;
class GWorld;

// The unit at the index replaced by a new one of the prototype, made from
// the description and keeping the index, colour and selection data; the
// old unit leaves the parcel grid and is deleted. The new unit, or null
// when the index holds no unit.
GUnit* RebuildUnitAt(GWorld& world, int32 index, GPUnit& prototype, const GAUnit& descriptor);
