#pragma once
// The command panel: the 36 command descriptions (one per command code),
// the 3 x 5 grid's slot rule and its per-frame refresh from the HUD state.
// The grid is planned first (which command, badge, marks and states each
// cell shows) and the plan is then put on the buttons, so the slot rule
// is checked without widgets.

#include "core/templates/BaseString.h"
#include "game/view/hud/CommandButton.h"

struct GHudState;

struct GCommandInfo
{
    // 0: the command sheet of the game skin.
    uint32 IconSheet = 0;
    GWideString Tooltip;
    GWideString SecondTooltip;
    int32 HotkeySlot = 0;
    int32 Glyphs[3] = {-1, -1, -1};       // normal, pressed, hover
    int32 SecondGlyphs[3] = {-1, -1, -1}; // of the second state; -1 none
    bool CornerMarker = false;
    bool CountBadge = false;
    bool Special = false;
    int32 Command = -1; // -1: empty record
    int32 Row = 0;
    int32 Column = 0;

    bool IsEmpty() const { return Command < 0; }
};

namespace CommandGrid
{
constexpr int32 kInfoCount = 36;
constexpr int32 kRows = 3;
constexpr int32 kColumns = 5;
constexpr int32 kCells = kRows * kColumns;
constexpr int32 kBuyButtons = 20;
constexpr int32 kSkillCommand = 14;
constexpr int32 kHideGunners = 15;
constexpr int32 kSmoke = 23;

// Fills the 36 records; texts through the localiser (keys as they are when
// it has none).
void InitCommandInfos(GCommandInfo (&infos)[kInfoCount]);

// What one grid cell shows.
struct GCell
{
    int32 Command = -1; // -1: empty
    bool Marked = false;
    bool AutoMode = false;
    bool Toggled = false;
    int32 Badge = -1; // -1: no badge
};
struct GPlan
{
    GCell Cells[kCells];
    // The record's run-time column of each special weapon shown.
    int32 SpecialColumn[kInfoCount] = {};
};

// The slot rule over the HUD state: later codes take a shared cell, special
// weapons fill columns 1-4 of row 2 in code order (at most four), learn
// skills takes its cell back while the hero has points.
GPlan PlanGrid(const GCommandInfo (&infos)[kInfoCount], const GHudState& state);
inline int32 CellOf(int32 row, int32 column)
{
    return row * kColumns + column;
}

// Resets the grid and puts the plan on the buttons (records given their
// run-time columns).
void ApplyGrid(GCommandInfo (&infos)[kInfoCount], GCommandButton (&grid)[kCells], const GPlan& plan);
// The smoke button's recharge: the clock on the button holding smoke.
void ApplySmokeRecharge(GCommandButton& button, float fraction);
} // namespace CommandGrid
