/*
 * Turns the money, the offers and the current order into a plan of button cells, and then puts
 * that plan on the buttons. CountTeams runs first, because Plan needs its teams and free seats to
 * decide whether a further item still fits. Plan touches no widget; Apply does, in an order that
 * the buttons' setters depend on. Labels and OrderDisplay read the same purchase record for the
 * texts and the info panel.
 */
#include "game/view/hud/BuyPanel.h"

#include "core/dstruct/Localizer.h"
#include "game/view/mission/HudData.h"

namespace BuyGrid
{
// Walks the order item by item, opening an infantry team only when the last one is full. Six
// infantry with a team size of 4 give two teams and 2 free seats; a non-infantry item in between
// adds a team but leaves the open seats alone.
GTeams CountTeams(const GPurchaseRecord& record, const GArray<GReinforcement>& offers, int32 pendingUnits)
{
    GTeams teams;
    // A team size of 0 or less counts as 1, so each infantry item becomes its own team and
    // FreeSeats never goes negative.
    const int32 size = record.TeamSize > 0 ? record.TeamSize : 1;
    for (int32 i = 0; i < record.CurrentOrder.GetCount() && i < offers.GetCount(); ++i)
        for (int32 item = 0; item < record.CurrentOrder[i].Count; ++item)
        {
            if (offers[i].Infantry == 0)
                ++teams.Teams;
            else if (teams.FreeSeats > 0)
                --teams.FreeSeats;
            else
            {
                ++teams.Teams;
                teams.FreeSeats = size - 1;
            }
        }
    // Pending units add teams but no seats; a negative number adds nothing.
    teams.Teams += pendingUnits > 0 ? pendingUnits : 0;
    return teams;
}

namespace
{
GWideString Amount(const GWChar* format, int32 value)
{
    return GWideString::Formatted(format, value);
}

GWideString EntryTooltip(const GReinforcement& offer, const GOrderElement& ordered, int32 equipment, int32 delivery,
                         int32 mode, const GTexts& texts)
{
    GWideString label, amount = Amount(u"  $ %d K", offer.Price);
    if (ordered.Filled != 0)
        label += GWideString(u" ") + texts.Filled;
    if (mode != GPurchaseRecord::ModeDelivery && equipment > 0)
    {
        label += texts.Equipment;
        amount += Amount(u" $ %d K", equipment);
    }
    if (delivery > 0)
    {
        label += texts.Delivery;
        amount += Amount(u" $ %d K", delivery);
    }
    return offer.DisplayName + label + amount;
}
} // namespace

GBuyPlan Plan(const GHudState& state, const GPurchaseRecord& record, const GTeams& teams, const GOrderRule& rule,
              const GTexts& texts)
{
    GBuyPlan plan;
    const int32 left = state.Money - record.Bill;
    const bool ordering = record.PurchaseMode == GPurchaseRecord::ModeOrder;
    // Supports claim their cells first and entries get what remains: 3 supports leave room for 17
    // entries. This keeps the two runs from meeting in the grid.
    const int32 supports = state.Supports.GetCount() < kButtons ? state.Supports.GetCount() : kButtons;
    const int32 entries = state.Reinforcements.GetCount() < kButtons - supports ? state.Reinforcements.GetCount()
                                                                                 : kButtons - supports;
    for (int32 i = 0; i < entries; ++i)
    {
        const GReinforcement& offer = state.Reinforcements[i];
        // The order may have fewer lines than there are offers; a default element then stands in,
        // which keeps the index in range.
        const GOrderElement ordered =
            i < record.CurrentOrder.GetCount() ? record.CurrentOrder[i] : GOrderElement();
        const int32 equipment = offer.EquipmentCount * record.EquipmentPrice;
        // The heroes' delivery discount, truncated as the equipment price.
        const int32 delivery = int32(float(offer.DeliveryCost) * state.DeliveryDiscount);
        GBuyCell& cell = plan.Cells[i];
        cell.Badge = ordering ? ordered.Count : -1;
        // Spending the last of the money is allowed: with 105 left, a price of 60, equipment 20
        // and delivery 25 the rest is 0 and the entry stays available; with 104 it is greyed.
        bool unavailable = left - equipment - delivery - offer.Price < 0 || !rule.Allows(offer.UnitsPerItem);
        // An infantry item still finds a seat in the open team.
        if (ordering && !unavailable && teams.Teams >= kTeamLimit)
            unavailable = !(offer.Infantry != 0 && teams.FreeSeats > 0);
        cell.Unavailable = unavailable;
        cell.Progress = offer.Progress;
        // An offer without an icon keeps the blank button (its grey and
        // clock still show).
        if (offer.Icon < 0)
            continue;
        cell.Command = i;
        cell.Glyph = offer.Icon;
        cell.Tooltip = EntryTooltip(offer, ordered, equipment, delivery, record.PurchaseMode, texts);
    }
    for (int32 j = 0; j < supports; ++j)
    {
        const GSupport& support = state.Supports[j];
        // The first support lands in cell 19, the next in 18, and so on.
        GBuyCell& cell = plan.Cells[kButtons - 1 - j];
        // Supports answer to their price alone; neither the order rule nor the team limit applies
        // to them.
        cell.Unavailable = left - support.Price < 0;
        cell.Progress = support.Progress;
        cell.Command = support.Command;
        cell.Glyph = support.Icon;
        cell.Tooltip = support.DisplayName + Amount(u"  $ %d K", support.Price);
    }
    return plan;
}

void Apply(const GBuyPlan& plan, const GCommandInfo& empty, GCommandButton (&buttons)[kButtons], uint32 iconSheet)
{
    for (int32 i = 0; i < kButtons; ++i)
    {
        GCommandButton& button = buttons[i];
        const GBuyCell& cell = plan.Cells[i];
        // Must come first: on a new button this creates the frames that the badge, overlay and
        // clock attach to, and it resets whatever the previous plan left in the cell.
        button.SetCommand(empty);
        if (cell.Badge >= 0)
        {
            button.SetCountBadge(true);
            button.SetCount(cell.Badge);
        }
        // Before SetProgress, which only ever raises the flag: the other way round, an affordable
        // entry still recharging would lose its unavailable state. The clock also has to exist by
        // then, or its value is not set.
        button.SetUnavailable(cell.Unavailable);
        button.SetClockVisible(true);
        button.SetProgress(cell.Progress);
        if (cell.Command >= 0)
            button.Setup(cell.Command, 0, cell.Glyph, cell.Glyph, cell.Glyph, iconSheet, cell.Tooltip, GWideString(),
                         -1, -1, -1, false);
    }
}

GOrderDisplay OrderDisplay(const GPurchaseRecord& record, const GArray<GReinforcement>& offers)
{
    GOrderDisplay order;
    order.TeamSize = record.TeamSize;
    order.Page = record.ShownPage;
    for (int32 i = 0; i < record.CurrentOrder.GetCount() && i < offers.GetCount(); ++i)
    {
        // Lines with a count of 0 get an entry too, so an entry's index stays equal to its offer's
        // index. Names is read at that index as well and has to cover every line taken here.
        GOrderEntry& entry = order.Entries[order.Entries.AddEmpty()];
        entry.Glyph = offers[i].Icon;
        entry.Count = record.CurrentOrder[i].Count;
        entry.Filled = offers[i].Filled != 0;
        entry.Large = offers[i].Infantry == 0;
        entry.Names = record.Names[i];
        order.ItemCount += entry.Count;
    }
    return order;
}

GOrderLabels Labels(const GHudState& state, const GPurchaseRecord& record, const GWideString& teamOfFormat,
                    const GWideString& billFormat)
{
    GOrderLabels labels;
    if (state.Reinforcements.IsEmpty() || record.OrderedLines() == 0)
        return labels;
    labels.Shown = true;
    // ShownPage counts from 0, the label from 1: page 0 of 2 is filled in as 1 and 2.
    labels.Upper = GLocalizer::Fill(teamOfFormat, GWideString::Formatted(u"%d", record.ShownPage + 1),
                                    GWideString::Formatted(u"%d", record.TeamPages));
    labels.Lower = GLocalizer::Fill(billFormat, GWideString::Formatted(u"$ %d K", record.Bill));
    return labels;
}
} // namespace BuyGrid
