#pragma once
// What the local player may buy, as the HUD shows it: the reinforcements
// and supports on offer (filled once per rendered frame with the rest of
// the HUD state) and the purchase record the view keeps, the order being
// put together on the buy panel. Presentation only: the order reaches the
// game logic as one reinforcement command.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "game/logic/frame/AcceptedOrders.h"
#include "platform/Types.h"

// One unit kind on offer.
struct GReinforcement
{
    GBaseString<char> UnitName;
    GBaseString<GWChar> DisplayName;
    // In thousands.
    int32 Price = 0;
    // What delivering one item adds; no rule of the game prices a delivery,
    // so it stays 0.
    int32 DeliveryCost = 0;
    // Of the unit icon sheet; below 0 none.
    int32 Icon = -1;
    // The units one ordered item adds that take the equipment chosen for
    // the order, each at the record's equipment price.
    int32 EquipmentCount = 0;
    uint8 Filled = 0;
    uint8 Infantry = 0;
    // The units one ordered item adds to the order.
    int32 UnitsPerItem = 1;
    // 1 ready; below 1 the offer is still being prepared.
    float Progress = 1.0f;
};
G_RELOCATABLE(GReinforcement)

// One off-map support on offer (codes 42 to 46).
struct GSupport
{
    GBaseString<char> Name;
    GBaseString<GWChar> DisplayName;
    int32 Price = 0;
    int32 Icon = -1;
    int32 Command = 42;
    // The recharge: 1 ready.
    float Progress = 1.0f;
};
G_RELOCATABLE(GSupport)

// The order being put together and how the buy panel is used.
struct GPurchaseRecord
{
    enum Mode : int32
    {
        ModeOrder = 0, // a reinforcement order is put together
        ModeBuying = 1,
        ModeDelivery = 2,
    };

    // One element per offered entry, in the offers' order: the number
    // ordered (Count) and the filled mark.
    GArray<GOrderElement> CurrentOrder;
    // Beside each element: one equipment name per ordered unit.
    GArray<GArray<GBaseString<char>>> Names;
    // The sum of price x number ordered, in thousands.
    int32 Bill = 0;
    int32 TeamSize = 8;
    // The order's team pages and the one shown.
    int32 TeamPages = 0;
    int32 ShownPage = 0;
    int32 PurchaseMode = ModeOrder;
    // The two values every purchase command carries after its player: the
    // building the panel buys at (-1 none: the heroes' order page) and the
    // current-entry value, the price of the entry a buy click is buying
    // (0 between clicks).
    int32 BuyingAt = -1;
    int32 CurrentEntryValue = 0;
    // The equipment chosen in the info game panel's row while an order is
    // put together (empty: none), and its price: the item's price times the
    // price factor, truncated.
    GBaseString<char> EquipmentName;
    int32 EquipmentPrice = 0;
    // The offering heroes' lowest equipment discount; it also prices the
    // choices of the row.
    float PriceFactor = 1.0f;

    // The units the order adds to the game logic's count of units on order.
    int32 OrderedUnits = 0;

    // Keeps one element per offer: while every element's unit and filling
    // still match its offer the order stays, else it starts again empty and
    // its units leave unitsInOrder. Recomputes the bill.
    void Match(const GArray<GReinforcement>& offers, int32& unitsInOrder);
    // Entries whose number ordered is above 0.
    int32 OrderedLines() const;
    // One more item of entry i (a name added unless the entry is filled);
    // unitsInOrder grows by its units per item. False for no such entry.
    bool AddItem(const GArray<GReinforcement>& offers, int32 i, const GBaseString<char>& name, int32& unitsInOrder);
    // One item less (the last name goes); false when none is ordered.
    bool RemoveItem(const GArray<GReinforcement>& offers, int32 i, int32& unitsInOrder);
    // The item of entry i named by its name index goes (a passenger icon of
    // the ordering display); false when there is no such name. The seat
    // picture of a filled entry's item sends kFilledSeat: one item goes and
    // no name (a filled entry keeps none).
    static constexpr int32 kFilledSeat = 0xFFFF;
    bool RemoveNamedItem(const GArray<GReinforcement>& offers, int32 i, int32 name, int32& unitsInOrder);
    // Empties the order; with refund its units leave unitsInOrder again.
    void Clear(bool refund, int32& unitsInOrder);
    // The reinforcement command's list: the ordered entries with their
    // prices and names.
    GArray<GReinforcementEntry> OrderList(const GArray<GReinforcement>& offers) const;

private:
    void Recount(const GArray<GReinforcement>& offers);
};
