#pragma once
// What the HUD shows of a container's seats: one record per seat, whether
// someone sits there and the seat's kind (every seat of an equipment box
// holds equipment). The container fills them with the world indices of
// the occupants, in seat order, so that the HUD can add their rows.

#include "core/templates/Array.h"
#include "game/units/unit/UnitTypes.h"

class GUnit;

struct GStoreInfo
{
    bool Occupied = false;
    GPositionType PositionType = POSITION_PASSENGER;
};

// The seats of a container (nothing for any other unit); the seats of all
// gunners are left out when the driver shoots with every gunner. occupants
// receives the occupied seats' units in seat order.
void FillStoreInfos(const GUnit& unit, GArray<GStoreInfo>& seats, GArray<int32>& occupants);
