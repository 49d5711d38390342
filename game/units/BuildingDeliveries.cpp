// A landing building's delivery delay: bought vehicles are flown in one at
// a time.

#include "game/units/Unit.h"
#include "game/world/GameVariables.h"

void GBuildingUnit::ResetDeliveryDelay() { Delay = GetGameVariables().HeliDeliveryDelay; }
