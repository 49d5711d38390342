#pragma once
// The selected units whose prototype is a building (bit 0 of
// ClientSelection), the HUD's counterpart of
// GWorld::CountSelectedNonBuildings (game/units/roster/UnitPicking.cpp).

#include "platform/Types.h"

class GWorld;

int32 CountSelectedBuildings(const GWorld& world);
