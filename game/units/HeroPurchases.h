#pragma once
// What a hero lets its player buy: the hero entries of the buy panel,
// priced by the hero's buy skills. The hero's buy list is not built yet;
// until it is installed, the stand-in logs "Hero purchase lists: not
// available in this build" once and offers nothing.

#include "core/templates/Array.h"
#include "game/units/UnitKinds.h"
#include "platform/Types.h"

class GUnit;

class GIHeroPurchases
{
public:
    virtual ~GIHeroPurchases() = default;
    // Appends the hero's offers to the player (name, price, filled flag,
    // unit slots) to entries.
    virtual void FillHeroBuyList(const GUnit& hero, int32 player, GArray<GBuildingUnit::GBuyEntry>& entries) = 0;
};

GIHeroPurchases& GetHeroPurchases();
// Null puts the stand-in back.
void SetHeroPurchases(GIHeroPurchases* purchases);
