#pragma once
// What a hero lets its player buy: the hero entries of the buy panel and
// of the computer player's purchases through its hero, priced by the
// hero's buy skills. Tests install fakes; the hero's own list serves
// otherwise.

#include "core/templates/Array.h"
#include "game/units/unit/UnitKinds.h"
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

// The hero's list: nothing from a hero that grants no buy options
// (ApplyHeroBuyTerms). Each option needs its kind's buy skill (infantry troops,
// aircraft aircraft, supply boxes supply or else vehicle, equipment boxes
// equipment or else troops, the rest vehicle), whose modifier prices it,
// and the mission's allowance in its purchase kind (0 infantry, 2
// aircraft, 8 supply boxes, 9 equipment boxes, 1 the rest).
class GHeroBuyList : public GIHeroPurchases
{
public:
    void FillHeroBuyList(const GUnit& hero, int32 player, GArray<GBuildingUnit::GBuyEntry>& entries) override;
};

// The buy panel's terms: the lowest delivery and equipment discounts of the
// heroes that grant buy options.
struct GHeroBuyTerms
{
    float DeliveryDiscount = 1.0f;
    float EquipmentDiscount = 1.0f;
};

// Whether the hero grants buy options at all: it is infantry allowed to
// order, its buy list (green or desert, as the mission says) is not empty
// and it knows the troops, supply or equipment buy skill. When it does, its
// prototype's discounts are merged into terms.
bool ApplyHeroBuyTerms(const GUnit& hero, GHeroBuyTerms& terms);

GIHeroPurchases& GetHeroPurchases();
// Null puts the hero's own list back.
void SetHeroPurchases(GIHeroPurchases* purchases);
