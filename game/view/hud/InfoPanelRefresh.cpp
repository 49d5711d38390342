/*
 * Chooses what the HUD's info panel shows and fills it from a state snapshot; the functions here
 * keep nothing between calls. RefreshInfoPanel empties the portraits and the panel first, then
 * takes one of four paths: no selection, an order being put together, a single unit with its gear
 * or seats, or a group. On the order path LayoutOrderPages gives each item a page and a slot, and
 * ShowOrder draws just the placements of the page shown. Both clamp the team size through
 * ClampTeamSize, so layout and drawing agree on how many slots a page has.
 */
#include "game/view/hud/InfoPanelRefresh.h"

#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/view/mission/HudData.h"
#include "game/view/hud/InfoGamePanel.h"
#include "game/view/hud/InfoPanel.h"
#include "game/world/base/World.h"

namespace
{
constexpr int32 kGearSeat = 3;
constexpr int32 kEquipmentSeats = 4;

// Occupancy is tested before the seat's type, so a driver's seat with someone in it shows as taken
// and not as a driver's seat. Vehicle positions show as taken even when empty.
int32 SeatGlyph(const GStoreInfo& seat)
{
    if (seat.Occupied || seat.PositionType == POSITION_VEHICLE)
        return GInfoPanel::kSlotTaken;
    switch (seat.PositionType)
    {
    case POSITION_DRIVER:
    case POSITION_DRIVER_AND_GUNNER:
        return GInfoPanel::kSlotDriver;
    case POSITION_GUNNER:
    case POSITION_ALL_GUNNER:
        return GInfoPanel::kSlotGunner;
    default:
        return GInfoPanel::kSlotFree;
    }
}

void ShowOrder(const GOrderDisplay& order, const GUnitGUIStat& row, GInfoPanel& panel)
{
    const GBaseString<char> none;
    // Without items in the order the single picture goes on showing the selected unit.
    if (order.ItemCount != 0)
        panel.GetSingle().Set(-1, order.Glyph, -1.0f, 0.0f, none, false, GWideString(), false);
    else
        panel.GetSingle().Set(row.Unit, row.Icon, row.Health, row.MaxHitPoints, row.LinkedItem, false,
                              GWideString(), false);
    const int32 teamSize = ClampTeamSize(order.TeamSize);
    GArray<GOrderPlacement> placements;
    LayoutOrderPages(order, placements);
    for (const GOrderPlacement& place : placements)
    {
        if (place.Page != order.Page)
            continue;
        const GOrderEntry& entry = order.Entries[place.Entry];
        if (entry.Large)
        {
            // Replaces the picture set at the top of this function, so with several large entries
            // on the page the last one stays.
            panel.GetSingle().Set(-1, entry.Glyph, -1.0f, 0.0f, none, false, GWideString(), false);
            continue;
        }
        if (entry.Filled)
        {
            // The code holds 0xFFFF in its high half to mark a filled entry and the entry index in
            // its low half: entry 2 gives 0xFFFF0002.
            panel.GetSeatIcon(0).Set(int32(0xFFFF0000u | uint32(place.Entry & 0xFFFF)), entry.Glyph, -1.0f, 0.0f,
                                     none, false, GWideString(), false);
            panel.ShowSeatSlot(0, GInfoPanel::kSlotTaken);
            continue;
        }
        // Names may hold fewer elements than Count; the items beyond it get the empty name.
        const GBaseString<char> name = place.Item < entry.Names.GetCount() ? entry.Names[place.Item] : none;
        // Item index in the high half, entry index in the low half: item 1 of entry 2 gives
        // 0x00010002.
        const int32 code = int32(uint32(place.Item) << 16 | uint32(place.Entry & 0xFFFF));
        panel.GetSeatIcon(place.Slot).Set(code, entry.Glyph, -1.0f, 0.0f, name, false, GWideString(), false);
        panel.ShowSeatSlot(place.Slot, GInfoPanel::kSlotTaken);
        // Slots rise within a team page, so a later item sets its own slot back to taken and just
        // the slots after the last item stay free. Three seat items with a team size of 5 end as
        // slots 0 to 2 taken, 3 and 4 free.
        for (int32 free = place.Slot + 1; free < teamSize; ++free)
            panel.ShowSeatSlot(free, GInfoPanel::kSlotFree);
    }
}

// A name without a prototype counts as not infantry, so the row is then shown with its seats.
bool IsInfantryRow(const GUnitGUIStat& row)
{
    const GPUnit* prototype = FindShownPrototype(row.PrototypeName.CStr());
    return prototype != nullptr && prototype->IsInfantry();
}
} // namespace

int32 ClampTeamSize(int32 teamSize)
{
    return teamSize < 1 ? 1 : teamSize > GInfoPanel::kSeatSlots ? GInfoPanel::kSeatSlots : teamSize;
}

// Team size 2 with three plain items, one filled item and one more plain item gives page/slot 0/0,
// 0/1, 1/0, 2/0 and 1/1, and returns 3. The filled item takes a page number but leaves the open
// team open, so placements are not sorted by page and readers must compare Page.
int32 LayoutOrderPages(const GOrderDisplay& order, GArray<GOrderPlacement>& placements)
{
    placements.Clear();
    const int32 teamSize = ClampTeamSize(order.TeamSize);
    int32 pages = 0;
    // The open team's page and its items; -1: no team open.
    int32 teamPage = -1, teamItems = 0;
    for (int32 e = 0; e < order.Entries.GetCount(); ++e)
    {
        const GOrderEntry& entry = order.Entries[e];
        for (int32 k = 0; k < entry.Count; ++k)
        {
            GOrderPlacement place;
            place.Entry = e;
            place.Item = k;
            if (entry.Filled)
            {
                place.Page = pages++;
                place.Slot = 0;
            }
            else
            {
                if (teamPage < 0 || teamItems >= teamSize)
                {
                    teamPage = pages++;
                    teamItems = 0;
                }
                place.Page = teamPage;
                place.Slot = teamItems++;
            }
            placements.Add(place);
        }
    }
    return pages;
}

void RefreshInfoPanel(const GHudState& state, const GInfoRefreshInputs& inputs, GInfoPanel& panel,
                      GInfoGamePanel& gamePanel, GInfoPanelIcon* portraits, int32 portraitCount)
{
    const GBaseString<char> none;
    // Resets the whole row first, so portraits beyond the number of heroes, or hidden ones, keep
    // no old hero.
    for (int32 i = 0; i < portraitCount; ++i)
        portraits[i].Set(-1, -1, -1.0f, 0.0f, none, false, GWideString(), false);
    if (inputs.ShowPortraits)
        for (int32 i = 0; i < portraitCount && i < state.Heroes.GetCount(); ++i)
        {
            const GUnitGUIStat& hero = state.Heroes[i];
            portraits[i].Set(hero.Unit, hero.Icon, hero.Health, hero.MaxHitPoints, none, false, hero.Name,
                             hero.SkillPoints != 0);
            const GUnit* unit = inputs.World != nullptr ? inputs.World->GetUnit(hero.Unit) : nullptr;
            // A hero whose unit is not found gets an attack frame far in the past, so it does not
            // count as just hit.
            portraits[i].SetHitState(inputs.Frame, unit != nullptr ? unit->LastAttackedFrame : -1000000);
        }
    // The paths below set only the slots they need, so what the last frame showed must go first.
    panel.Clear();
    const GArray<GUnitGUIStat>& rows = state.Selection;
    if (rows.GetCount() == 0)
    {
        gamePanel.ClearTitle();
        panel.HideIndicators();
        panel.SetBackground(false);
        return;
    }
    panel.SetBackground(true);
    if (state.SingleSelection)
    {
        const GUnitGUIStat& row = rows[0];
        gamePanel.ShowTitle(row);
        const bool ordering = inputs.PendingCommand == GInfoGamePanel::kOrdering;
        panel.ShowUnitDetails(row, !ordering);
        // Ordering with no entries yet falls through to the normal single-unit view, though its
        // details were already shown with the flag off.
        if (ordering && inputs.Order != nullptr && inputs.Order->Entries.GetCount() > 0)
        {
            ShowOrder(*inputs.Order, row, panel);
            return;
        }
        panel.GetSingle().Set(row.Unit, row.Icon, row.Health, row.MaxHitPoints, row.LinkedItem, false,
                              GWideString(), false);
        if (IsInfantryRow(row))
        {
            for (int32 seat = kGearSeat; seat < GInfoPanel::kSeatSlots; ++seat)
                panel.ShowSeatSlot(seat, GInfoPanel::kSlotTaken);
            if (!row.LinkedItem.IsEmpty())
                panel.GetSeatIcon(kGearSeat).SetGear(row.LinkedItem.CStr());
            // Equipment fills the seats from the last one backwards: with eight seats, items 0 to
            // 3 go to seats 7, 6, 5 and 4. The limit of four keeps them off seat 3, which holds
            // the linked item.
            for (int32 i = 0; i < kEquipmentSeats && i < row.EquipmentNames.GetCount(); ++i)
                panel.GetSeatIcon(GInfoPanel::kSeatSlots - 1 - i).SetGear(row.EquipmentNames[i].CStr());
            return;
        }
        // Row 0 is the container and its occupants follow in seat order, so the row index moves on
        // at occupied seats only. Seats taken, free, taken use rows 1 and 2 for seats 0 and 2.
        int32 next = 1;
        for (int32 seat = 0; seat < row.Seats.GetCount() && seat < GInfoPanel::kSeatSlots; ++seat)
        {
            const GStoreInfo& info = row.Seats[seat];
            panel.ShowSeatSlot(seat, SeatGlyph(info));
            if (info.Occupied && next < rows.GetCount())
            {
                const GUnitGUIStat& occupant = rows[next++];
                panel.GetSeatIcon(seat).SetFromStat(occupant, occupant.StatKind == GUnitGUIStat::KindItem);
            }
        }
        return;
    }
    gamePanel.ClearTitle();
    panel.HideIndicators();
    // Rows beyond the group slots are not shown.
    for (int32 i = 0; i < GInfoPanel::kGroupSlots && i < rows.GetCount(); ++i)
    {
        panel.ShowGroupSlot(i, GInfoPanel::kSlotTaken);
        panel.GetGroupIcon(i).SetFromStat(rows[i], false);
    }
}
