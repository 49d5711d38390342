#pragma once
// While a map's entities are restored, right after its placed units, the
// game logic loads the prototypes of its race unit tables (crews, pilots,
// transports, supports, engineers) so that the units it later buys or
// calls in are ready; its steps count in the same loading stage as the
// placed units. The game parts install the preload; without it nothing is
// preloaded.

#include "platform/Types.h"

class GWorld;

// total: the stage's step count (the placed units plus the preload's own).
using GRaceUnitPreload = void (*)(GWorld& world, int32 total);

// Null removes it.
void SetRaceUnitPreload(GRaceUnitPreload preload);
GRaceUnitPreload GetRaceUnitPreload();

// The preload's own lookups: six races times nine tables.
constexpr int32 kRaceUnitPreloadSteps = 54;
