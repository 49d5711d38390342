#pragma once
// A bought order waiting for delivery and its lines, queued per player and
// flown in load by load by the game logic; with their saved form inside
// the "VARS" chunk of a saved game.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "platform/Types.h"

class GStream;

// One line of an order: Count units of one prototype still to deliver.
struct GOrderElement
{
    GBaseString<char> UnitName;
    // Kept for the buy panel and carried through saved games unchanged.
    int32 First = -1;
    int32 Count = 0;
    // Of one unit.
    int32 Price = 0;
    uint8 Bytes[3] = {};
    // A vehicle comes with cargo.
    uint8 Filled = 0;
    int32 Last = 0;
};
G_RELOCATABLE(GOrderElement)

struct GAcceptedOrder
{
    GArray<GOrderElement> InfantryLines;
    GArray<GOrderElement> VehicleLines;
    GArray<GOrderElement> AircraftLines;
    // List i holds one equipment name (possibly empty) per unit of infantry
    // line i; the first list also names the cargo of a filled vehicle.
    GArray<GArray<GBaseString<char>>> GearLists;
    float X = 0.0f;
    float Y = 0.0f;
    int32 Player = 0;
    int32 AIGroup = -1;

    bool IsEmpty() const
    {
        return InfantryLines.IsEmpty() && VehicleLines.IsEmpty() && AircraftLines.IsEmpty();
    }
};
G_RELOCATABLE(GAcceptedOrder)

// One entry of the buy panel's reinforcement order (command 6): Count
// units of one prototype, the entry's byte (filled) and its names (one
// equipment name per unit of an infantry entry that is not filled).
struct GReinforcementEntry
{
    GBaseString<char> UnitName;
    uint32 Count = 0;
    uint8 Flag = 0;
    // Of one unit; only the writer reads it (the bill is their sum).
    uint32 Price = 0;
    GArray<GBaseString<char>> Names;
};
G_RELOCATABLE(GReinforcementEntry)

// One player's orders: a u32 count, then each order. Throws GError when
// the stream fails.
void WriteAcceptedOrders(GStream& stream, const GArray<GAcceptedOrder>& orders);
// Replaces orders; must run inside an open chunk, which bounds every
// count. Saved games travel between players, so an order is checked as
// read: player 0 to 11, line counts of 0 or more, a finite point, and at
// least one gear name per infantry unit. Throws GError on anything else;
// what was read before the error stays.
void ReadAcceptedOrders(GStream& stream, GArray<GAcceptedOrder>& orders);
// Continues an FNV-1a hash over the orders.
uint64 HashAcceptedOrders(uint64 hash, const GArray<GAcceptedOrder>& orders);
