#pragma once
// The buy panel: 20 buttons in a 5 x 4 grid, the reinforcements on offer
// from the first button on and the supports from the last backwards, each
// greyed when the money left after the order (and its equipment and
// delivery) does not pay it, or when the order already needs five teams;
// and the two order labels (team page, bill). Planned without widgets and
// then put on the buttons.

#include "core/templates/BaseString.h"
#include "game/view/hud/CommandPanel.h"
#include "game/view/hud/InfoPanelRefresh.h"
#include "game/view/mission/Purchases.h"

struct GHudState;

namespace BuyGrid
{
constexpr int32 kButtons = CommandGrid::kBuyButtons;
// An order of this many teams takes no further team.
constexpr int32 kTeamLimit = 5;

// The order's teams: every item of an entry that is not infantry is a team
// of its own; infantry fills teams of the team size. Pending units still
// awaited from accepted orders count as teams too.
struct GTeams
{
    int32 Teams = 0;
    // Seats left in the open infantry team.
    int32 FreeSeats = 0;
};
GTeams CountTeams(const GPurchaseRecord& record, const GArray<GReinforcement>& offers, int32 pendingUnits);

// The localised pieces of a tooltip.
struct GTexts
{
    GWideString Filled;
    GWideString Equipment;
    GWideString Delivery;
};

struct GBuyCell
{
    int32 Command = -1; // -1: empty; an entry's index or a support's code
    int32 Glyph = -1;
    int32 Badge = -1; // -1: no badge
    bool Unavailable = false;
    float Progress = 1.0f;
    GWideString Tooltip;
};
struct GBuyPlan
{
    GBuyCell Cells[kButtons];
};

// canOrder answers whether the local player may order n more units now
// (the multiplayer unit cap); null allows every order.
using GCanOrder = bool (*)(const void* context, int32 n);
struct GOrderRule
{
    GCanOrder CanOrder = nullptr;
    const void* Context = nullptr;
    bool Allows(int32 n) const { return CanOrder == nullptr || CanOrder(Context, n); }
};

// Offers beyond the 20 buttons are not shown: entries from the first
// button, supports from the last, never over each other.
GBuyPlan Plan(const GHudState& state, const GPurchaseRecord& record, const GTeams& teams, const GOrderRule& rule,
              const GTexts& texts);

// Puts the plan on the buttons; iconSheet: the unit icon sheet.
void Apply(const GBuyPlan& plan, const GCommandInfo& empty, GCommandButton (&buttons)[kButtons], uint32 iconSheet);

// The two order labels while an order has lines: "team page of pages" and
// the bill, from the localised formats.
struct GOrderLabels
{
    bool Shown = false;
    GWideString Upper;
    GWideString Lower;
};
GOrderLabels Labels(const GHudState& state, const GPurchaseRecord& record, const GWideString& teamOfFormat,
                    const GWideString& billFormat);

// The order as the info panel shows it (its team pages and seats): each
// offer's icon, the number ordered and the names, on the record's page.
GOrderDisplay OrderDisplay(const GPurchaseRecord& record, const GArray<GReinforcement>& offers);
} // namespace BuyGrid
