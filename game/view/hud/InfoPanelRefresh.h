#pragma once
// The unit info panel's refresh, run every frame after the HUD state was
// collected: the five hero portraits, the single unit (an infantry's
// gear or a container's seats with their occupants), a group of up to 16,
// and while reinforcements are ordered the order being put together with
// its team pages.
//
// Deliberate difference: the order's team size is clamped to 1-8, so no
// seat index passes the eight seat pictures.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "platform/Types.h"

class GInfoGamePanel;
class GInfoPanel;
class GInfoPanelIcon;
class GWorld;
struct GHudState;

// One entry of a reinforcement order as the panel shows it.
struct GOrderEntry
{
    // A glyph of the small unit sheet.
    int32 Glyph = -1;
    int32 Count = 0;
    // Each item of a filled entry is a team page of its own.
    bool Filled = false;
    // Shown in the single-unit picture instead of a seat.
    bool Large = false;
    // Per item of an entry that is not filled: its equipment, empty none.
    GArray<GBaseString<char>> Names;
};
G_RELOCATABLE(GOrderEntry)

struct GOrderDisplay
{
    GArray<GOrderEntry> Entries;
    int32 Glyph = -1;
    // Not 0 while the order holds items.
    int32 ItemCount = 0;
    int32 TeamSize = 8;
    // The team page shown.
    int32 Page = 0;
};

// Where one ordered item goes.
struct GOrderPlacement
{
    int32 Entry = 0;
    int32 Item = 0;
    int32 Page = 0;
    int32 Slot = 0;
};

// Pages numbered in the order they open: each item of a filled entry opens
// a page alone, other items fill the open team up to the team size.
// Returns the number of pages.
int32 LayoutOrderPages(const GOrderDisplay& order, GArray<GOrderPlacement>& placements);
// The team size the pages use: 1 to 8.
int32 ClampTeamSize(int32 teamSize);

struct GInfoRefreshInputs
{
    // For the portraits' hit flash; null: none flashes after a hit.
    const GWorld* World = nullptr;
    int32 Frame = 0;
    // False under "-hidegui" and while the interface is withheld.
    bool ShowPortraits = true;
    int32 PendingCommand = -1;
    // The order being put together; null or empty: none.
    const GOrderDisplay* Order = nullptr;
};

void RefreshInfoPanel(const GHudState& state, const GInfoRefreshInputs& inputs, GInfoPanel& panel,
                      GInfoGamePanel& gamePanel, GInfoPanelIcon* portraits, int32 portraitCount);
