#pragma once
// What a hero lets its player buy: the hero entries of the buy panel and
// of the computer player's purchases through its hero, priced by the
// hero's buy skills. Tests install fakes; the hero's own list serves
// otherwise.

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

// The hero's list: nothing from a unit that is no infantry, whose
// ordering is barred, whose buy list (green or desert, as the mission
// says) is empty, or that knows none of the troops, supply and equipment
// buy skills. Each option needs its kind's buy skill (infantry troops,
// aircraft aircraft, supply boxes supply or else vehicle, equipment boxes
// equipment or else troops, the rest vehicle), whose modifier prices it,
// and the mission's allowance in its purchase kind (0 infantry, 2
// aircraft, 8 supply boxes, 9 equipment boxes, 1 the rest).
class GHeroBuyList : public GIHeroPurchases
{
public:
    void FillHeroBuyList(const GUnit& hero, int32 player, GArray<GBuildingUnit::GBuyEntry>& entries) override;
};

GIHeroPurchases& GetHeroPurchases();
// Null puts the hero's own list back.
void SetHeroPurchases(GIHeroPurchases* purchases);
