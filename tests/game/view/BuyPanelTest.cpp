// The buy panel over HUD states and purchase records: teams of an order,
// which offers are greyed (money, equipment, delivery, the five teams, the
// unit cap), where entries and supports go, badges by purchase mode, the
// tooltips and the order labels; and the purchase list's changes.

#include <gtest/gtest.h>

#include <string>

#include "game/view/hud/BuyPanel.h"
#include "game/view/mission/HudData.h"

namespace
{
using namespace BuyGrid;

// Builds an offer with just the fields the plan and the order read in these tests. Filled,
// EquipmentCount, DeliveryCost and Progress keep their defaults, and a test that needs them sets
// them on the returned copy. The icon must not be negative, or the offer gets a blank button.
GReinforcement Offer(const char* name, int32 price, bool infantry, int32 unitsPerItem = 1)
{
    GReinforcement offer;
    offer.UnitName = name;
    offer.DisplayName = GWideString(GBaseString<char>(name));
    offer.Price = price;
    offer.Icon = 7;
    offer.Infantry = infantry ? 1 : 0;
    offer.UnitsPerItem = unitsPerItem;
    return offer;
}

// The command code comes back as the cell's Command, which is how the tests tell one support from
// another.
GSupport Support(int32 command, int32 price)
{
    GSupport support;
    support.DisplayName = u"Strike";
    support.Command = command;
    support.Price = price;
    support.Icon = 3;
    return support;
}

// An order of the given counts per offer.
GPurchaseRecord Ordered(const GArray<GReinforcement>& offers, std::initializer_list<int32> counts)
{
    // Match has to run before AddItem, because it sets the record's lines up against the offers.
    // Counts go by offer index, and a list shorter than the offers leaves the later ones
    // unordered. The running unit count is dropped here, since these callers look at teams and
    // money.
    GPurchaseRecord record;
    record.TeamSize = 4;
    int32 units = 0, i = 0;
    record.Match(offers, units);
    for (int32 count : counts)
    {
        for (int32 k = 0; k < count; ++k)
            record.AddItem(offers, i, GBaseString<char>(), units);
        ++i;
    }
    return record;
}

// The std::string is built before the temporary narrow string dies at the end of the statement, so
// the result does not dangle.
std::string Narrow(const GWideString& text)
{
    return GBaseString<char>(text).CStr();
}

// Has the signature of GOrderRule::CanOrder and turns down every offer whatever its arguments,
// which plays the part of a reached unit cap.
bool Refuse(const void*, int32) { return false; }
} // namespace

// Soldiers share teams of TeamSize 4, rounded up, while each tank is a team without seats. Five
// soldiers make two teams with 2 x 4 - 5 = 3 free seats; two soldiers and two tanks make 1 + 2 = 3
// teams with 2 free.
TEST(BuyPanelTest, TeamsOfAnOrder)
{
    GArray<GReinforcement> offers;
    offers.Add(Offer("Soldier", 10, true));
    offers.Add(Offer("Tank", 100, false));
    struct Case
    {
        int32 Soldiers, Tanks, Pending, Teams, FreeSeats;
    } cases[] = {
        {0, 0, 0, 0, 0}, {1, 0, 0, 1, 3}, {4, 0, 0, 1, 0}, {5, 0, 0, 2, 3},
        {2, 2, 0, 3, 2}, {0, 3, 0, 3, 0}, {0, 1, 2, 3, 0}, // units still awaited count as teams
    };
    for (const Case& c : cases)
    {
        const GTeams teams = CountTeams(Ordered(offers, {c.Soldiers, c.Tanks}), offers, c.Pending);
        EXPECT_EQ(teams.Teams, c.Teams) << c.Soldiers << " soldiers, " << c.Tanks << " tanks";
        EXPECT_EQ(teams.FreeSeats, c.FreeSeats) << c.Soldiers << " soldiers, " << c.Tanks << " tanks";
    }
}

// Each case changes one reason for greying, with the money left chosen so that the other reasons
// do not interfere. The Unavailable and Badges columns follow the order of the offers: Soldier,
// Tank, Heavy, Kitted.
TEST(BuyPanelTest, GreyedOffersAndBadges)
{
    GHudState state;
    state.Reinforcements.Add(Offer("Soldier", 100, true));
    state.Reinforcements.Add(Offer("Tank", 300, false));
    GReinforcement heavy = Offer("Heavy", 300, false);
    // With 400 left, 300 + 101 is one too many. Were the delivery left out of the sum, the heavy
    // would stay available just as the tank of the same price does.
    heavy.DeliveryCost = 101;
    state.Reinforcements.Add(heavy);
    GReinforcement kitted = Offer("Kitted", 100, true);
    // The equipment is charged per piece and weighs on this offer alone: in the "equipment" case
    // 900 is left after the bill, so the tank and the heavy stay available.
    kitted.EquipmentCount = 3;
    state.Reinforcements.Add(kitted);
    struct Case
    {
        const char* Name;
        int32 Money, Mode, Soldiers, Tanks, Pending;
        int32 EquipmentPrice;
        bool Refused;
        bool Unavailable[4];
        int32 Badges[4];
    } cases[] = {
        {"all paid", 1000, 0, 0, 0, 0, 0, false, {false, false, false, false}, {0, 0, 0, 0}},
        // 1000 - 600 = 400: the tank's 300 fits, 300 + 101 of delivery not.
        {"bill, delivery", 1000, 0, 0, 2, 0, 0, false, {false, false, true, false}, {0, 2, 0, 0}},
        // 1000 - 100 - 3 x 300 = 0 left for the kitted soldier's 100.
        {"equipment", 1000, 0, 1, 0, 0, 300, false, {false, false, false, true}, {1, 0, 0, 0}},
        // Five teams: four tanks and one soldier (three seats free; 1700 left).
        {"five teams, a seat free", 3000, 0, 1, 4, 0, 0, false, {false, true, true, false}, {1, 4, 0, 0}},
        // Four full soldier teams and one awaited delivery (1400 left).
        {"five teams, no seat", 3000, 0, 16, 0, 1, 0, false, {true, true, true, true}, {16, 0, 0, 0}},
        {"buying: no badge, no team limit", 1000, 1, 0, 0, 5, 0, false, {false, false, false, false}, {-1, -1, -1, -1}},
        {"the unit cap", 1000, 0, 0, 0, 0, 0, true, {true, true, true, true}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // The state is shared by all cases and only its money changes; the record is built anew
        // each time, so no order leaks into the next case.
        state.Money = c.Money;
        GPurchaseRecord record = Ordered(state.Reinforcements, {c.Soldiers, c.Tanks});
        record.PurchaseMode = c.Mode;
        record.EquipmentPrice = c.EquipmentPrice;
        int32 units = 0;
        if (c.Mode != 0)
            record.Clear(false, units);
        // A default rule refuses nothing, so in the other cases greying comes from money and teams
        // alone.
        GOrderRule rule;
        if (c.Refused)
            rule.CanOrder = Refuse;
        // The teams are counted from the finished record, awaited units included. In the buying
        // case that makes five teams, yet no offer is greyed.
        const GBuyPlan plan =
            Plan(state, record, CountTeams(record, state.Reinforcements, c.Pending), rule, GTexts());
        for (int32 i = 0; i < 4; ++i)
        {
            // An offer's cell carries the offer's index as its command, greyed or not.
            EXPECT_EQ(plan.Cells[i].Command, i) << c.Name;
            EXPECT_EQ(plan.Cells[i].Unavailable, c.Unavailable[i]) << c.Name << " entry " << i;
            EXPECT_EQ(plan.Cells[i].Badge, c.Badges[i]) << c.Name << " entry " << i;
        }
        for (int32 i = 4; i < kButtons; ++i)
            EXPECT_EQ(plan.Cells[i].Command, -1) << c.Name;
    }
}

// The panel has 20 buttons: supports run from index 19 downwards and offers from 0 upwards, so the
// two can meet when there are many offers.
TEST(BuyPanelTest, SupportsFillFromTheLastButtonAndOffersNeverOverlap)
{
    GHudState state;
    state.Money = 500;
    state.Supports.Add(Support(43, 200));
    state.Supports.Add(Support(45, 450));
    GPurchaseRecord record;
    // Each support is priced on its own against the money: 200 and 450 both fit into 500, though
    // not together. The record has not been matched to any offers, which the plan accepts.
    GBuyPlan plan = Plan(state, record, GTeams(), GOrderRule(), GTexts());
    EXPECT_EQ(plan.Cells[19].Command, 43);
    EXPECT_FALSE(plan.Cells[19].Unavailable);
    EXPECT_EQ(plan.Cells[18].Command, 45);
    EXPECT_FALSE(plan.Cells[18].Unavailable);
    EXPECT_EQ(Narrow(plan.Cells[19].Tooltip), "Strike  $ 200 K");
    // The bill leaves 300: the 450 strike is greyed.
    state.Reinforcements.Add(Offer("Soldier", 100, true));
    // Two soldiers at 100 come to 200. Supports are therefore held against the money less the
    // current bill, as offers are.
    record = Ordered(state.Reinforcements, {2});
    plan = Plan(state, record, GTeams(), GOrderRule(), GTexts());
    EXPECT_FALSE(plan.Cells[19].Unavailable);
    EXPECT_TRUE(plan.Cells[18].Unavailable);
    // 25 entries and two supports: 18 entries, then the supports.
    for (int32 i = 1; i < 25; ++i)
        state.Reinforcements.Add(Offer("Soldier", 1, true));
    // Supports take precedence: 20 - 2 = 18 buttons remain, so offers 18 to 24 get none.
    plan = Plan(state, GPurchaseRecord(), GTeams(), GOrderRule(), GTexts());
    EXPECT_EQ(plan.Cells[17].Command, 17);
    EXPECT_EQ(plan.Cells[18].Command, 45);
    EXPECT_EQ(plan.Cells[19].Command, 43);
}

// A tooltip is the name, the notes that apply, two spaces, then the prices in the same order as
// the notes. The money is ample, so nothing here depends on greying.
TEST(BuyPanelTest, TooltipsNameFillingEquipmentAndDelivery)
{
    GTexts texts;
    // The plan puts the space before this text itself, whereas the equipment and delivery texts
    // bring their own leading space.
    texts.Filled = u"filled";
    texts.Equipment = u" +gear";
    texts.Delivery = u" +air";
    GHudState state;
    state.Money = 5000;
    GReinforcement offer = Offer("Truck", 250, false);
    offer.Filled = 1;
    offer.EquipmentCount = 2;
    offer.DeliveryCost = 40;
    state.Reinforcements.Add(offer);
    state.Reinforcements.Add(Offer("Jeep", 80, false));
    GReinforcement noIcon = Offer("Ghost", 10, false);
    noIcon.Icon = -1;
    noIcon.Progress = 0.5f;
    state.Reinforcements.Add(noIcon);
    GPurchaseRecord record;
    int32 units = 0;
    record.Match(state.Reinforcements, units);
    record.EquipmentPrice = 15;
    GBuyPlan plan = Plan(state, record, GTeams(), GOrderRule(), texts);
    // Two pieces of equipment at 15 give the 30; the unit's price and the delivery are listed
    // apart from it rather than summed.
    EXPECT_EQ(Narrow(plan.Cells[0].Tooltip), "Truck filled +gear +air  $ 250 K $ 30 K $ 40 K");
    EXPECT_EQ(Narrow(plan.Cells[1].Tooltip), "Jeep  $ 80 K");
    // No icon: a blank button that still shows its preparation.
    EXPECT_EQ(plan.Cells[2].Command, -1);
    EXPECT_FLOAT_EQ(plan.Cells[2].Progress, 0.5f);
    // Delivery never lists the equipment.
    record.PurchaseMode = GPurchaseRecord::ModeDelivery;
    plan = Plan(state, record, GTeams(), GOrderRule(), texts);
    EXPECT_EQ(Narrow(plan.Cells[0].Tooltip), "Truck filled +air  $ 250 K $ 40 K");
}

// The odd cost makes the rounding visible: rounded up, the delivery would be 23 and 272 would no
// longer pay. The tooltip must name the same truncated amount that decides the greying.
TEST(BuyPanelTest, TheHeroesDeliveryDiscountPricesTheDelivery)
{
    GTexts texts;
    texts.Delivery = u" +air";
    GHudState state;
    GReinforcement offer = Offer("Truck", 250, false);
    offer.DeliveryCost = 45;
    state.Reinforcements.Add(offer);
    state.DeliveryDiscount = 0.5f;
    GPurchaseRecord record;
    int32 units = 0;
    record.Match(state.Reinforcements, units);
    // 45 x 0.5 = 22 (truncated): 272 pays it, 271 does not.
    struct Case
    {
        int32 Money;
        bool Unavailable;
    } cases[] = {{272, false}, {271, true}};
    for (const Case& c : cases)
    {
        state.Money = c.Money;
        const GBuyPlan plan = Plan(state, record, GTeams(), GOrderRule(), texts);
        EXPECT_EQ(plan.Cells[0].Unavailable, c.Unavailable) << c.Money;
        EXPECT_EQ(Narrow(plan.Cells[0].Tooltip), "Truck +air  $ 250 K $ 22 K");
    }
}

TEST(BuyPanelTest, OrderLabelsShowTheTeamPageAndTheBill)
{
    GHudState state;
    state.Reinforcements.Add(Offer("Soldier", 120, true));
    GPurchaseRecord record;
    int32 units = 0;
    record.Match(state.Reinforcements, units);
    const GWideString teamOf = u"Team %s of %s", bill = u"Bill: %s";
    // A matched record with nothing ordered keeps the labels hidden.
    EXPECT_FALSE(Labels(state, record, teamOf, bill).Shown);
    record.AddItem(state.Reinforcements, 0, GBaseString<char>(), units);
    record.AddItem(state.Reinforcements, 0, GBaseString<char>(), units);
    record.TeamPages = 2;
    const GOrderLabels labels = Labels(state, record, teamOf, bill);
    EXPECT_TRUE(labels.Shown);
    // ShownPage counts from 0, and the label adds one.
    EXPECT_EQ(Narrow(labels.Upper), "Team 1 of 2");
    EXPECT_EQ(Narrow(labels.Lower), "Bill: $ 240 K");
    // No offers: hidden whatever the record says.
    EXPECT_FALSE(Labels(GHudState(), record, teamOf, bill).Shown);
}

// The unit count belongs to the caller and is passed by reference; every change to the order must
// move it by the entry's UnitsPerItem, or it drifts from the order. The steps build on one
// another, so their sequence matters.
TEST(BuyPanelTest, PurchaseListAddsRemovesAndClears)
{
    GArray<GReinforcement> offers;
    offers.Add(Offer("Soldier", 10, true, 1));
    GReinforcement truck = Offer("Truck", 50, false, 3);
    truck.Filled = 1;
    offers.Add(truck);
    GPurchaseRecord record;
    int32 units = 0;
    record.Match(offers, units);
    // Three presses and one right press: two ordered, twice the units.
    for (const char* name : {"mine", "kit", "gun"})
        ASSERT_TRUE(record.AddItem(offers, 0, name, units));
    // Removing without a name index takes the last name, "gun", and leaves "mine" and "kit".
    ASSERT_TRUE(record.RemoveItem(offers, 0, units));
    EXPECT_EQ(record.CurrentOrder[0].Count, 2);
    EXPECT_EQ(units, 2);
    ASSERT_EQ(record.Names[0].GetCount(), 2);
    EXPECT_STREQ(record.Names[0][1].CStr(), "kit");
    // A filled entry takes no names.
    ASSERT_TRUE(record.AddItem(offers, 1, "x", units));
    // One truck brings three units: 2 + 3 = 5.
    EXPECT_EQ(units, 5);
    EXPECT_TRUE(record.Names[1].IsEmpty());
    EXPECT_EQ(record.Bill, 2 * 10 + 50);
    // Lines are offers with something ordered, not items: two soldiers and a truck make two lines.
    EXPECT_EQ(record.OrderedLines(), 2);
    // No such entry or nothing to take off.
    EXPECT_FALSE(record.AddItem(offers, 2, "", units));
    EXPECT_FALSE(record.AddItem(offers, -1, "", units));
    // Index 5 lies past the two names. The refused calls leave the count at 5, as the next removal
    // shows by ending at 4.
    EXPECT_FALSE(record.RemoveNamedItem(offers, 0, 5, units));
    // The passenger icon takes off the named soldier.
    ASSERT_TRUE(record.RemoveNamedItem(offers, 0, 0, units));
    // The later names move up, so a name index is valid only until the next removal.
    EXPECT_STREQ(record.Names[0][0].CStr(), "kit");
    EXPECT_EQ(units, 4);
    // The command's list: the ordered entries with their names.
    const GArray<GReinforcementEntry> list = record.OrderList(offers);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[0].Count, 1u);
    EXPECT_EQ(list[0].Names.GetCount(), 1);
    EXPECT_EQ(list[1].Flag, 1);
    EXPECT_EQ(list[1].Price, 50u);
    // The same offers keep the order; other offers start it again and
    // give its units back.
    record.Match(offers, units);
    EXPECT_EQ(record.OrderedLines(), 2);
    EXPECT_EQ(units, 4);
    // A page other than 0 lets the check below show that Clear resets it.
    record.ShownPage = 1;
    GPurchaseRecord copy = record;
    int32 kept = units;
    // False empties the order but leaves the caller's units as they were; true, used further down
    // on the original, also gives them back, 4 to 0.
    copy.Clear(false, kept);
    EXPECT_EQ(kept, units);
    EXPECT_EQ(copy.OrderedLines(), 0);
    EXPECT_EQ(copy.ShownPage, 0);
    record.Clear(true, units);
    EXPECT_EQ(units, 0);
    EXPECT_EQ(record.Bill, 0);
    record.AddItem(offers, 1, "", units);
    offers[0].UnitName = "Sniper";
    // The truck's three units are counted when the first offer's name changes. Match then drops
    // the whole order, not just the changed line, and returns the count to 0.
    record.Match(offers, units);
    EXPECT_EQ(record.OrderedLines(), 0);
    EXPECT_EQ(units, 0);
    EXPECT_STREQ(record.CurrentOrder[0].UnitName.CStr(), "Sniper");
}

// The seat picture of a filled entry's item (name index 0xFFFF) takes one
// item back and no name; the same index on an entry that is not filled, or
// with nothing ordered, is ignored.
TEST(BuyPanelTest, AFilledItemsSeatPictureTakesOneItemBack)
{
    GArray<GReinforcement> offers;
    offers.Add(Offer("Soldier", 10, true));
    GReinforcement truck = Offer("Truck", 50, false, 3);
    truck.Filled = 1;
    offers.Add(truck);
    GPurchaseRecord record;
    int32 units = 0;
    record.Match(offers, units);
    ASSERT_TRUE(record.AddItem(offers, 0, "kit", units));
    ASSERT_TRUE(record.AddItem(offers, 1, "", units));
    ASSERT_TRUE(record.AddItem(offers, 1, "", units));
    // One soldier and two trucks of three units: 1 + 2 x 3 = 7.
    ASSERT_EQ(units, 7);
    // The soldier entry has an item and a name to lose, so the refusal rests on the entry not
    // being filled.
    EXPECT_FALSE(record.RemoveNamedItem(offers, 0, GPurchaseRecord::kFilledSeat, units));
    EXPECT_EQ(record.CurrentOrder[0].Count, 1);
    ASSERT_TRUE(record.RemoveNamedItem(offers, 1, GPurchaseRecord::kFilledSeat, units));
    EXPECT_EQ(record.CurrentOrder[1].Count, 1);
    EXPECT_EQ(units, 4);
    EXPECT_EQ(record.Bill, 10 + 50);
    ASSERT_TRUE(record.RemoveNamedItem(offers, 1, GPurchaseRecord::kFilledSeat, units));
    EXPECT_FALSE(record.RemoveNamedItem(offers, 1, GPurchaseRecord::kFilledSeat, units));
    // The second truck took the count from 4 to 1, and the refused call after it took nothing
    // more.
    EXPECT_EQ(units, 1);
    EXPECT_EQ(record.Names[0].GetCount(), 1);
}
