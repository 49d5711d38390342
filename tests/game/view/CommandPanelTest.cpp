// The command grid's slot rule over HUD states: shared cells, the special
// weapons' run-time columns, badges, learn skills over hide gunners and
// the shown flag; and the table's records.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/view/hud/CommandPanel.h"
#include "game/view/mission/HudData.h"

namespace
{
using namespace CommandGrid;

// One occupied cell, used both for what a case expects and for what the plan gave. Badge is -1
// where the cell shows no number.
struct Shown
{
    int32 Row, Column, Command, Badge;
};

// Raises every Shown flag, so a cell in these tests stays empty because of availability or the
// slot rule unless a test clears a flag itself. The first number of each pair indexes Availability
// directly, without a range check, so it must be a valid command code.
GHudState State(std::vector<std::pair<int32, uint8>> available, int32 skillPoints = 0)
{
    GHudState state;
    for (uint8& shown : state.Shown)
        shown = 1;
    for (const auto& [command, count] : available)
        state.Availability[command] = count;
    state.SkillPoints = skillPoints;
    return state;
}
} // namespace

// Commands compete for cells, and the cases pin who wins. Special 24 takes column 1 of row 2
// beside command 9, but moves to column 3 once commands 4 and 9 hold columns 1 and 2. Of the five
// specials 24, 25, 26, 28 and 30, the last gets no cell because the row has four columns for them.
// Command 14 loses its cell to 15 at zero skill points and wins it at 3, with the points as its
// badge instead of its count of 255.
TEST(CommandPanelTest, SlotRuleOverHudStates)
{
    GCommandInfo infos[kInfoCount];
    InitCommandInfos(infos);
    struct Case
    {
        const char* Name;
        // The field shares its name with the helper function. The initialisers below stand outside
        // the struct's scope, so State(...) there still calls the function.
        GHudState State;
        std::vector<Shown> Cells; // every other cell empty
    } cases[] = {
        {"drop gear alone", State({{6, 255}}), {{1, 1, 6, -1}}},
        {"6 over 5", State({{5, 255}, {6, 255}}), {{1, 1, 6, -1}}},
        {"15 over 14 without points", State({{14, 255}, {15, 255}}), {{1, 4, 15, -1}}},
        {"18 over 17 over 16", State({{16, 255}, {17, 255}, {18, 255}}), {{1, 3, 18, -1}}},
        {"five specials: four columns in code order",
         State({{24, 3}, {25, 255}, {26, 255}, {28, 255}, {30, 255}}),
         {{2, 1, 24, 3}, {2, 2, 25, -1}, {2, 3, 26, -1}, {2, 4, 28, -1}}},
        {"one special beside heal", State({{9, 255}, {24, 255}}), {{2, 2, 9, -1}, {2, 1, 24, -1}}},
        {"one special beside unload and heal",
         State({{4, 255}, {9, 255}, {24, 255}}),
         {{2, 1, 4, -1}, {2, 2, 9, -1}, {2, 3, 24, -1}}},
        {"badge 99", State({{3, 99}}), {{0, 1, 3, 99}}},
        {"100 shows no badge", State({{3, 100}}), {{0, 1, 3, -1}}},
        {"255 shows no badge", State({{3, 255}}), {{0, 1, 3, -1}}},
        {"0 is not available", State({{3, 0}}), {}},
        {"learn skills with 3 points over hide gunners", State({{14, 255}, {15, 255}}, 3), {{1, 4, 14, 3}}},
        {"learn skills alone with no points", State({{14, 255}}, 0), {{1, 4, 14, -1}}},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const GPlan plan = PlanGrid(infos, c.State);
        std::vector<Shown> got;
        for (int32 r = 0; r < kRows; ++r)
            for (int32 col = 0; col < kColumns; ++col)
            {
                const GCell& cell = plan.Cells[CellOf(r, col)];
                // A command of -1 marks an empty cell. Code 0 would count as occupied.
                if (cell.Command >= 0)
                    got.push_back({r, col, cell.Command, cell.Badge});
            }
        // Equal counts, together with finding each wanted cell below, rule out extra cells. The
        // search ignores order, so a case may list its cells in any order.
        ASSERT_EQ(got.size(), c.Cells.size());
        for (const Shown& want : c.Cells)
        {
            bool found = false;
            for (const Shown& cell : got)
                found = found || (cell.Row == want.Row && cell.Column == want.Column &&
                                  cell.Command == want.Command && cell.Badge == want.Badge);
            EXPECT_TRUE(found) << "command " << want.Command << " at " << want.Row << "," << want.Column;
        }
    }
}

TEST(CommandPanelTest, ShownFlagAndStatesReachTheCell)
{
    GCommandInfo infos[kInfoCount];
    InitCommandInfos(infos);
    GHudState state = State({{3, 255}, {11, 255}, {23, 255}});
    // Command 3 stays available with 255, which puts it at row 0, column 1 in the cases above. The
    // cleared flag alone must empty that cell.
    state.Shown[3] = 0;
    state.SecondState[11] = 1;
    state.ActiveOrder[11] = 1;
    state.AutoMode[23] = 1;
    const GPlan plan = PlanGrid(infos, state);
    EXPECT_EQ(plan.Cells[CellOf(0, 1)].Command, -1);
    const GCell& toggle = plan.Cells[CellOf(0, 0)];
    EXPECT_EQ(toggle.Command, 11);
    EXPECT_TRUE(toggle.Toggled);
    EXPECT_TRUE(toggle.Marked);
    EXPECT_TRUE(plan.Cells[CellOf(2, 1)].AutoMode);
    // The plan also records the column given to a special, indexed by command code. It must agree
    // with the cell at row 2, column 1 checked just above.
    EXPECT_EQ(plan.SpecialColumn[23], 1);
}

// Checks the fixed table without any HUD state. The codes in the first loop are gaps that must
// stay empty records, since commands are found by their code as index.
TEST(CommandPanelTest, TableRecords)
{
    GCommandInfo infos[kInfoCount];
    InitCommandInfos(infos);
    for (const int32 empty : {0, 19, 21, 22, 27, 31, 34})
        EXPECT_TRUE(infos[empty].IsEmpty()) << empty;
    // Glyph g: normal g, pressed g + 2, hover g + 1.
    EXPECT_EQ(infos[3].Glyphs[0], 8);
    // The array order is normal, pressed, hover, while the sheet's order is normal, hover,
    // pressed. With g = 8 the entries are therefore 8, 10, 9, and swapping the last two would show
    // the wrong plate.
    EXPECT_EQ(infos[3].Glyphs[1], 10);
    EXPECT_EQ(infos[3].Glyphs[2], 9);
    EXPECT_EQ(infos[3].HotkeySlot, 62);
    EXPECT_EQ(infos[11].SecondGlyphs[0], 38);
    // -1 means the command has no second set of glyphs, unlike command 11, whose second set starts
    // at 38.
    EXPECT_EQ(infos[3].SecondGlyphs[0], -1);
    EXPECT_TRUE(infos[9].CornerMarker);
    EXPECT_TRUE(infos[29].Special);
    EXPECT_FALSE(infos[29].CornerMarker);
    // No record sets this flag, so the badges 99 and 3 expected in the slot cases appear without
    // it.
    for (const GCommandInfo& info : infos)
        EXPECT_FALSE(info.CountBadge);
}
