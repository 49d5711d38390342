/*
 * Keeps one process-wide preload callback, null until set, so callers must check.
 */
#include "game/world/base/RaceUnitPreload.h"

namespace
{
GRaceUnitPreload g_Preload = nullptr;
}

void SetRaceUnitPreload(GRaceUnitPreload preload) { g_Preload = preload; }

GRaceUnitPreload GetRaceUnitPreload() { return g_Preload; }
