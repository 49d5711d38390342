// The container's seats as the HUD shows them.

#include "game/units/unit/PUnit.h"
#include "game/units/kinds/StoreInfo.h"
#include "game/units/unit/Unit.h"

// Rebuilds both lists from a container's seats; a unit that is no container leaves them empty.
// Occupants gets an entry just for each occupied seat, so its indices do not match those of seats.
void FillStoreInfos(const GUnit& unit, GArray<GStoreInfo>& seats, GArray<int32>& occupants)
{
    seats.Clear();
    occupants.Clear();
    if (!unit.GetPrototype()->IsContainer())
        return;
    const auto& container = static_cast<const GContainerUnit&>(unit);
    const auto& prototype = static_cast<const GPContainerUnit&>(*unit.GetPrototype());
    const bool equipmentBox = prototype.UnitType == UNITTYPE_EQBOX;
    for (const GStorePositionProperties& seat : container.StorePositions)
    {
        if (seat.PositionType == POSITION_ALL_GUNNER && prototype.CanDriverShootWithAllGunner)
            continue;
        GStoreInfo info;
        info.PositionType = equipmentBox ? POSITION_VEHICLE : seat.PositionType;
        const int32 stored = seat.StoredUnitIdx;
        // A lone hybrid occupant is held by two seats, but one of them is Active, so he is listed
        // once.
        info.Occupied = seat.Active && stored >= 0 && stored < container.StoredUnits.GetCount();
        if (info.Occupied)
            occupants.Add(container.StoredUnits[stored].Idx);
        seats.Add(info);
    }
}
