/*
 * Holds the fixed table of unit commands and turns the HUD state into the contents of the 3 x 5
 * button grid. InitCommandInfos must fill the records first, as the other steps read them by
 * command code. PlanGrid then works out each cell from records and state without touching a
 * widget, and ApplyGrid writes the plan's run-time columns into the records and sets up the
 * buttons. ApplySmokeRecharge has to follow ApplyGrid, which hides the clock on every button.
 */
#include "game/view/hud/CommandPanel.h"

#include "core/dstruct/Localizer.h"
#include "game/view/mission/HudData.h"

namespace CommandGrid
{
namespace
{
// One row of the table: glyph g stands for normal g, hover g + 1 and
// pressed g + 2 of the icon sheet; column -1 for the special weapons,
// whose column is given at run time.
struct GRow
{
    int32 Command;
    const char* Tooltip;
    // nullptr leaves the record's second tooltip empty; the commands with two states give a text
    // here and a glyph in SecondGlyph.
    const char* SecondTooltip;
    int32 Glyph;
    // -1 means no second state; the record's second glyphs then stay at -1.
    int32 SecondGlyph;
    int32 HotkeySlot;
    int32 Row;
    int32 Column;
    bool Corner;
};
constexpr int32 kSpecialColumn = -1;
// Command is used as an index into the records, so it must stay below kInfoCount and appear once.
// Codes without a row, such as 0 and 19, keep an empty record. Commands may share a cell: 5 and 6
// both name row 1, column 1.
const GRow kTable[] = {
    {1, "KEY_Tooltip_Move", nullptr, 5, -1, 60, 0, 3, false},
    {2, "KEY_Tooltip_Moveback", nullptr, 14, -1, 61, 0, 4, false},
    {3, "KEY_Tooltip_Stop", nullptr, 8, -1, 62, 0, 1, false},
    {4, "KEY_Tooltip_UnloadPassengers", nullptr, 20, -1, 67, 2, 1, false},
    {5, "KEY_Tooltip_UnloadAll", nullptr, 17, -1, 68, 1, 1, false},
    {6, "KEY_Tooltip_DropGear", nullptr, 83, -1, 78, 1, 1, false},
    {7, "KEY_Tooltip_Attack", nullptr, 11, -1, 63, 0, 2, false},
    {8, "KEY_Tooltip_AttackGnd", nullptr, 71, -1, 64, 1, 2, false},
    {9, "KEY_Tooltip_TreatInjuries", nullptr, 74, -1, 65, 2, 2, true},
    {10, "KEY_Tooltip_Supply", nullptr, 77, -1, 66, 2, 3, true},
    {11, "KEY_Tooltip_FreeMove", "KEY_Tooltip_HoldMove", 35, 38, 70, 0, 0, false},
    {12, "KEY_Tooltip_HoldFire", "KEY_Tooltip_FreeFire", 32, 29, 71, 1, 0, false},
    {13, "KEY_Tooltip_StandUp", "KEY_Tooltip_DropPrown", 23, 26, 72, 2, 0, false},
    {14, "KEY_Tooltip_LearnNewSkills", nullptr, 202, -1, 0, 1, 4, false},
    {15, "KEY_Tooltip_HideOuterGunners", "KEY_Tooltip_UnhideOuterGunners", 68, 65, 73, 1, 4, false},
    {16, "KEY_Tooltip_Land", "KEY_Tooltip_TakeOff", 44, 41, 74, 1, 3, false},
    {17, "KEY_Tooltip_Mobile", "KEY_Tooltip_SupplyPosition", 47, 50, 75, 1, 3, false},
    {18, "KEY_Tooltip_Mobile", "KEY_Tooltip_FirePosition", 205, 208, 76, 1, 3, true},
    {20, "KEY_Tooltip_OrderReinforcements", nullptr, 80, -1, 69, 2, 4, false},
    {23, "KEY_Tooltip_CastSmoke", nullptr, 104, -1, 77, 2, kSpecialColumn, true},
    {24, "KEY_Tooltip_ThrowHandGrenade", nullptr, 92, -1, 81, 2, kSpecialColumn, true},
    {25, "KEY_Tooltip_FireAntiTankMissile", nullptr, 86, -1, 85, 2, kSpecialColumn, true},
    {26, "KEY_Tooltip_FireAntiAircraftMissile", nullptr, 89, -1, 84, 2, kSpecialColumn, true},
    {28, "KEY_Tooltip_FireGrenadeLauncher", nullptr, 95, -1, 87, 2, kSpecialColumn, true},
    {29, "KEY_Tooltip_ThrowC4", "KEY_Tooltip_DetonateC4", 98, 128, 88, 2, kSpecialColumn, false},
    {30, "KEY_Tooltip_ThrowTHERMITE", nullptr, 101, -1, 89, 2, kSpecialColumn, true},
    {32, "KEY_Tooltip_ThrowGasGrenade", nullptr, 104, -1, 80, 2, kSpecialColumn, true},
    {33, "KEY_Tooltip_ThrowMolotovCoctail", nullptr, 107, -1, 82, 2, kSpecialColumn, true},
    {35, "KEY_Tooltip_DeployTankMine", nullptr, 110, -1, 83, 2, kSpecialColumn, false},
};
} // namespace

void InitCommandInfos(GCommandInfo (&infos)[kInfoCount])
{
    const GLocalizer& texts = GLocalizer::Get();
    // Every record is reset first, so codes without a table row are empty and a second call leaves
    // nothing of the first, run-time columns included.
    for (GCommandInfo& info : infos)
        info = GCommandInfo();
    for (const GRow& row : kTable)
    {
        GCommandInfo& info = infos[row.Command];
        info.Command = row.Command;
        info.Tooltip = texts.Lookup(row.Tooltip);
        if (row.SecondTooltip != nullptr)
            info.SecondTooltip = texts.Lookup(row.SecondTooltip);
        info.HotkeySlot = row.HotkeySlot;
        info.Glyphs[0] = row.Glyph;
        // The record's order is normal, pressed, hover, while the sheet has hover before pressed,
        // hence + 2 before + 1. Move with glyph 5 gets {5, 7, 6}.
        info.Glyphs[1] = row.Glyph + 2;
        info.Glyphs[2] = row.Glyph + 1;
        if (row.SecondGlyph >= 0)
        {
            info.SecondGlyphs[0] = row.SecondGlyph;
            info.SecondGlyphs[1] = row.SecondGlyph + 2;
            info.SecondGlyphs[2] = row.SecondGlyph + 1;
        }
        info.CornerMarker = row.Corner;
        info.Special = row.Column == kSpecialColumn;
        info.Row = row.Row;
        // The -1 marker must not reach CellOf, so special weapons hold column 0 until ApplyGrid
        // gives them the planned one.
        info.Column = info.Special ? 0 : row.Column;
    }
}

GPlan PlanGrid(const GCommandInfo (&infos)[kInfoCount], const GHudState& state)
{
    GPlan plan;
    // Tracks columns 1 to 4 of row 2. Column 0 starts as taken and is not counted, which keeps
    // special weapons off the cell of command 13. freeCount must equal the number of true entries,
    // because the choice of column 4 below relies on it.
    bool freeColumn[kColumns] = {false, true, true, true, true};
    int32 freeCount = 4;
    for (int32 c = 1; c < kInfoCount; ++c)
    {
        const GCommandInfo& info = infos[c];
        // Code 0 is skipped by the loop and other codes without a table row by IsEmpty; a command
        // must be both available and shown to get a cell.
        if (info.IsEmpty() || state.Availability[c] == 0 || state.Shown[c] == 0)
            continue;
        int32 column = info.Column;
        if (info.Special)
        {
            // With all four columns taken, a further special weapon is left out and its
            // SpecialColumn stays 0.
            if (freeCount == 0)
                continue;
            // Column 4 needs no test: freeCount is above 0 here, so if 1 to 3 are taken, 4 is the
            // free one.
            column = 4;
            for (int32 k = 1; k <= 3; ++k)
                if (freeColumn[k])
                {
                    column = k;
                    break;
                }
            plan.SpecialColumn[c] = column;
        }
        // A shared cell is simply overwritten, and all five fields are set so nothing of the lower
        // code remains. Codes 16, 17 and 18 share row 1, column 3, which is cell 1 * 5 + 3 = 8;
        // the highest one shown wins.
        GCell& cell = plan.Cells[CellOf(info.Row, column)];
        cell.Command = c;
        cell.Marked = state.ActiveOrder[c] != 0;
        cell.AutoMode = state.AutoMode[c] != 0;
        cell.Toggled = state.SecondState[c] != 0;
        // Availability doubles as the count on the badge. Zero was skipped above, and values over
        // 99 show no badge.
        cell.Badge = state.Availability[c] <= 99 ? int32(state.Availability[c]) : -1;
        // Fixed commands of row 2 claim their column too. Their codes are all below 23, the first
        // special weapon, so they are placed before any weapon looks for room. With 4, 23 and 24
        // shown, 4 holds column 1, 23 gets column 2 and 24 column 3. Testing freeColumn keeps a
        // column from being counted twice.
        if (info.Row == 2 && column > 0 && freeColumn[column])
        {
            freeColumn[column] = false;
            --freeCount;
        }
    }
    // Learn new skills takes its cell back from hide gunners while the hero
    // has points to spend.
    const GCommandInfo& skills = infos[kSkillCommand];
    // This must run after the loop, where code 15 has already overwritten code 14 in row 1, column
    // 4.
    if (!skills.IsEmpty() && state.Availability[kSkillCommand] != 0)
    {
        GCell& cell = plan.Cells[CellOf(skills.Row, skills.Column)];
        if (state.SkillPoints > 0 && state.Availability[kHideGunners] != 0)
        {
            cell = GCell();
            cell.Command = kSkillCommand;
            cell.Marked = state.ActiveOrder[kSkillCommand] != 0;
        }
        // Only when the cell ended up with the skill command does its badge change from the
        // availability count to the points left to spend.
        if (cell.Command == kSkillCommand)
            cell.Badge = state.SkillPoints > 0 ? state.SkillPoints : -1;
    }
    return plan;
}

void ApplyGrid(GCommandInfo (&infos)[kInfoCount], GCommandButton (&grid)[kCells], const GPlan& plan)
{
    // Done before the buttons are set, so SetCommand is handed records that already carry their
    // column for this plan.
    for (int32 c = 0; c < kInfoCount; ++c)
        if (infos[c].Special)
            infos[c].Column = plan.SpecialColumn[c];
    for (int32 i = 0; i < kCells; ++i)
    {
        GCommandButton& button = grid[i];
        const GCell& cell = plan.Cells[i];
        button.SetClockVisible(false);
        if (cell.Command < 0)
        {
            button.SetMarked(false);
            button.SetAutoMode(false);
            // Record 0 has no table row and is therefore empty; giving it to the button clears the
            // cell.
            button.SetCommand(infos[0]);
            button.SetToggled(false);
            continue;
        }
        // Setting the record removes the badge and the grey of last frame.
        button.SetMarked(cell.Marked);
        button.SetAutoMode(cell.AutoMode);
        button.SetCommand(infos[cell.Command]);
        button.SetToggled(cell.Toggled);
        // The badge has to come after SetCommand, which would remove it again.
        if (cell.Badge >= 0)
        {
            button.SetCountBadge(true);
            button.SetCount(cell.Badge);
        }
    }
}

void ApplySmokeRecharge(GCommandButton& button, float fraction)
{
    // Smoke has no fixed cell, so the button is asked what it holds; any other button is left
    // alone.
    if (button.GetCommand() != kSmoke)
        return;
    button.SetClockVisible(true);
    button.SetProgress(fraction);
}
} // namespace CommandGrid
