// Multi-column lists inside a logging parent on the started toolkit: the
// column layout, the three sort orders, arrow keys over rows that cannot be
// selected, the drawn colours and cells, and the in-place cell editor.

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/2d/Frames.h"
#include "gui/EditBox.h"
#include "gui/GuiTestSupport.h"
#include "gui/MultiColumnList.h"

namespace
{
using Lines = std::vector<std::string>;

// Text colour for rows in the tests that do not compare colours; the drawing test gives each row
// its own ink instead.
constexpr uint32 kInk = 0xFF112233u;

// Builds the cell array for AddRow and InsertRow. The list may be shorter than the column count,
// and Cells({}) gives a row with no cells at all; several tests depend on such short rows.
GArray<GWideString> Cells(std::initializer_list<const char16_t*> texts)
{
    GArray<GWideString> cells;
    for (const char16_t* text : texts)
        cells.Add(GWideString(text));
    return cells;
}

// Fixture around one list that each test builds with MakeList. Tests over several cases call
// MakeList again, so List points at the newest list and not at one that lives for the whole test.
class MultiColumnListTest : public GuiFormTest<>
{
protected:
    void DeleteWidgets() override
    {
        // Deleting a null pointer does nothing, so this also holds for a test that never made a
        // list. Resetting the pointer keeps a second call from deleting the same list again.
        delete List;
        List = nullptr;
    }

    // A list of `width` at (10, 10) in a logging owner at (100, 100) of a
    // full-window form.
    void MakeList(int32 lines, const std::vector<int32>& widths, int32 gap, bool selectable = true,
                  bool scrollBar = true, int32 width = 300)
    {
        // Has to run before List is overwritten below, because tests call MakeList once per case
        // and the old pointer would otherwise be lost.
        Finish();
        MakeForm(1280, 720, 400, 400);
        List = new GMultiColumnList();
        // The height is passed as 0; the number of visible lines goes to Create instead.
        List->SetRect(10, 10, width, 0);
        Owner->InsertChild(List);
        GArray<int32> columnWidths;
        // `widths` names every column but the last. Create adds one that takes the rest of the
        // row, so {60, 80} makes three columns and {} makes one.
        for (int32 w : widths)
            columnWidths.Add(w);
        List->Create(Font, lines, columnWidths, gap, true, scrollBar, 0, selectable);
        // Drops what building the form and the list has logged, so that a test compares just the
        // commands its own actions cause.
        Log.clear();
    }

    // Rows "r<i>" with cells "r<i>c0" .. "r<i>c2" and data i.
    void AddNumberedRows(int count)
    {
        // Data rises with the index, so a descending sort by data turns the rows round: six rows
        // end up as r5, r4, r3, r2, r1, r0. Key r<i> still tells which row is which after a move.
        for (int i = 0; i < count; ++i)
        {
            GArray<GWideString> cells;
            for (int c = 0; c < 3; ++c)
                cells.Add(Wide("r" + std::to_string(i) + "c" + std::to_string(c)));
            List->AddRow(cells, uint64(i), ("r" + std::to_string(i)).c_str(), kInk, true);
        }
    }

    static GWideString Wide(const std::string& text)
    {
        // Each char becomes one UTF-16 unit with no decoding, so this is right for ASCII text
        // only. The non-ASCII cell in the sort test is written as a u"" literal for that reason.
        const std::u16string wide(text.begin(), text.end());
        return GWideString(wide.c_str());
    }

    // A point on line i of the visible window.
    int LineY(int i) { return 6 + i * List->GetLineHeight() + 1; }

    // Row keys from top to bottom, the way the tests check row order. They are read by row index,
    // so scrolling has no effect on the result.
    Lines Keys()
    {
        Lines keys;
        for (int32 i = 0; i < List->GetItemCount(); ++i)
            keys.push_back(List->GetRowKey(i).CStr());
        return keys;
    }

    const GTextFrame* Cell(int32 column, int32 line)
    {
        return static_cast<const GTextFrame*>(Frame(List->GetCellFrame(column, line)));
    }

    GMultiColumnList* List = nullptr;
};
} // namespace

// Cells are placed relative to their row. The first starts at 5 and each next one at the previous
// start plus width plus gap: 5, then 5 + 60 + 10 = 75, then 75 + 80 + 10 = 165. The last column
// takes what is left of the row, 268 - 165 = 103 with the scroll bar and 288 - 165 = 123 without.
TEST_F(MultiColumnListTest, ColumnsStartGapApartAndTheLastReachesTheRowsEnd)
{
    START_WINDOW_OR_SKIP(1280, 720);
    struct Case
    {
        const char* Name;
        std::vector<int32> Widths;
        int32 Gap;
        bool ScrollBar;
        std::vector<int32> X;
        std::vector<int32> W;
    };
    // A 300-wide list: rows 268 wide with the scroll bar, 288 without.
    const Case cases[] = {
        {"two widths", {60, 80}, 10, true, {5, 75, 165}, {60, 80, 103}},
        {"no scroll bar", {60, 80}, 10, false, {5, 75, 165}, {60, 80, 123}},
        {"no gap", {100}, 0, true, {5, 105}, {100, 163}},
        {"only the last column", {}, 10, true, {5}, {263}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        MakeList(3, c.Widths, c.Gap, true, c.ScrollBar);
        const int32 lh = List->GetLineHeight();
        ASSERT_GT(lh, 0);
        ASSERT_EQ(List->GetColumnCount(), int32(c.X.size()));
        for (int32 line : {0, 2})
        {
            const GFrame* row = Frame(List->GetRowFrame(line));
            EXPECT_EQ(row->X, 6);
            EXPECT_EQ(row->Y, 6 + line * lh);
            EXPECT_EQ(row->Width, c.ScrollBar ? 268 : 288);
            for (int32 column = 0; column < List->GetColumnCount(); ++column)
            {
                SCOPED_TRACE(column);
                const GFrame* cell = Frame(List->GetCellFrame(column, line));
                EXPECT_EQ(cell->Kind, GFrame::KindText);
                EXPECT_EQ(cell->Parent, List->GetRowFrame(line));
                EXPECT_EQ(cell->X, c.X[column]);
                EXPECT_EQ(cell->Width, c.W[column]);
                EXPECT_EQ(cell->Height, lh);
                EXPECT_EQ(cell->Align, uint32(ANCHOR_LEFT | ANCHOR_TOP));
                EXPECT_EQ(List->GetColumnWidth(column), c.W[column]);
            }
        }
        // One past the last column and one past the last line both answer frame id 0.
        EXPECT_EQ(List->GetCellFrame(List->GetColumnCount(), 0), 0u);
        EXPECT_EQ(List->GetCellFrame(0, 3), 0u);
    }

    // Row positions only for rows on a visible line.
    AddNumberedRows(5);
    List->SetTopIndex(1);
    const int32 lh = List->GetLineHeight();
    struct Position
    {
        int32 Row;
        int X, Y;
    };
    const Position positions[] = {{1, 6, 6}, {3, 6, 6 + 2 * lh}, {0, -1, -1}, {4, -1, -1}, {7, -1, -1}};
    for (const Position& p : positions)
    {
        SCOPED_TRACE(p.Row);
        // Both start at -1, so a row without a position passes whether GetRowPosition writes -1 or
        // leaves the values alone.
        int x = -1, y = -1;
        List->GetRowPosition(p.Row, x, y);
        EXPECT_EQ(x, p.X);
        EXPECT_EQ(y, p.Y);
    }
}

// Runs every mode on the same six rows. SortByColumn takes the first row index to sort, not a
// column; the column comes from SetSortColumn and matters in text mode. A first index of -1 or of
// the row count, or an unknown mode, leaves the order as it was.
TEST_F(MultiColumnListTest, SortModesOrderTheRowsFromTheFirstIndexOn)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList(4, {60, 80}, 10);
    struct Case
    {
        const char* Name;
        int32 Mode, Column, First;
        Lines Keys;
    };
    const Case cases[] = {
        // Case folds to lower case: '_' comes before the letters. Units above
        // ASCII are not folded and sort by value.
        {"text", 0, 0, 0, {"_3", "K2", "k0", "a4", "k1", "\xC3\xA9"}},
        // A missing cell is an empty text.
        {"text of the second column", 0, 1, 0, {"K2", "k0", "_3", "\xC3\xA9", "k1", "a4"}},
        // Signed and descending: the top bit makes a number negative.
        {"data", 1, 0, 0, {"_3", "k0", "\xC3\xA9", "k1", "K2", "a4"}},
        // Bytes unsigned, case kept.
        {"key", 2, 0, 0, {"K2", "_3", "a4", "k0", "k1", "\xC3\xA9"}},
        {"key from row 3", 2, 0, 3, {"k1", "K2", "_3", "a4", "k0", "\xC3\xA9"}},
        {"from the count", 2, 0, 6, {"k1", "K2", "_3", "a4", "k0", "\xC3\xA9"}},
        {"from before the first", 2, 0, -1, {"k1", "K2", "_3", "a4", "k0", "\xC3\xA9"}},
        {"unknown mode", 3, 0, 0, {"k1", "K2", "_3", "a4", "k0", "\xC3\xA9"}},
    };
    // The rows are rebuilt for each case because a sort changes them in place. They go in as k1,
    // K2, _3, a4, k0, \xC3\xA9, which is also the order expected wherever no sorting takes place.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        List->Clear();
        List->AddRow(Cells({u"delta", u"m"}), 5, "k1", kInk, true);
        // All bits set reads as -1 when signed, so this row sorts below 5 in data mode; read as
        // unsigned it would lead the list.
        List->AddRow(Cells({u"Alpha"}), ~uint64(0), "K2", kInk, true);
        List->AddRow(Cells({u"_echo", u"b"}), 100, "_3", kInk, true);
        // Just the top bit set is the smallest signed 64-bit number, which puts this row last in
        // data mode, even after the -1 of K2.
        List->AddRow(Cells({u"charlie", u"z"}), uint64(1) << 63, "a4", kInk, true);
        List->AddRow(Cells({u"Bravo", u"A"}), 7, "k0", kInk, true);
        List->AddRow(Cells({u"\u03A9mega", u"c"}), 6, "\xC3\xA9", kInk, true);
        List->SetSelectionSilent(1);
        List->SetSortMode(c.Mode);
        List->SetSortColumn(c.Column);
        List->SortByColumn(c.First);
        EXPECT_EQ(Keys(), c.Keys);
        EXPECT_EQ(List->GetSelection(), 1); // the index, not the row
    }

    // Equal data: the largest values lead, in either order.
    List->Clear();
    // These rows have no cells, so nothing but their data can order them.
    List->AddRow(Cells({}), 3, "low", kInk, true);
    List->AddRow(Cells({}), 9, "x", kInk, true);
    List->AddRow(Cells({}), 9, "y", kInk, true);
    List->SetSortMode(GMultiColumnList::SortByData);
    List->SortByColumn(0);
    const Lines keys = Keys();
    EXPECT_EQ(keys[2], "low");
    // The order of two rows with equal data is left open, so both orders are accepted here; code
    // using the list must not count on a stable sort.
    EXPECT_TRUE((keys[0] == "x" && keys[1] == "y") || (keys[0] == "y" && keys[1] == "x"));
}

// Down looks for the next selectable row and scrolls just far enough to show it. From row 0 it
// passes rows 1 and 2 to row 3, and with three lines the top becomes 3 - 3 + 1 = 1. If no
// selectable row is left in that direction, selection and top stay and nothing is logged.
TEST_F(MultiColumnListTest, ArrowKeysStepOverRowsThatCannotBeSelected)
{
    START_WINDOW_OR_SKIP(1280, 720);
    struct Step
    {
        uint32 Key;
        int32 Selection, Top;
        // Commands caused by this step alone, in order. An empty list means that the key was taken
        // but changed nothing.
        Lines Expected;
    };
    struct Case
    {
        const char* Name;
        bool Selectable;
        std::vector<Step> Steps;
    };
    const uint32 up = Platform::VkUp, down = Platform::VkDown;
    const Case cases[] = {
        {"selectable",
         true,
         {{down, 0, 0, {"CL00 0", "BL00 0"}},
          {down, 3, 1, {"CL00 0", "BL00 3"}}, // over rows 1 and 2
          {up, 0, 0, {"CL00 0", "BL00 0"}},
          {up, 0, 0, {}},
          {down, 3, 1, {"CL00 0", "BL00 3"}},
          {down, 4, 2, {"CL00 0", "BL00 4"}},
          {down, 4, 2, {}}}}, // row 5 cannot be selected either
        // Not selectable: the arrows scroll, whatever the rows' flags.
        {"not selectable",
         false,
         {{down, -1, 1, {"CL00 0"}}, {down, -1, 2, {"CL00 0"}}, {up, -1, 1, {"CL00 0"}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        MakeList(3, {60}, 10, c.Selectable);
        // Six rows, of which 0, 3 and 4 can be selected. Unselectable rows lie both between
        // selectable ones and at the end, which covers skipping as well as stopping.
        for (bool selectable : {true, false, false, true, true, false})
            List->AddRow(Cells({u"x"}), 0, "k", kInk, selectable);
        for (const Step& s : c.Steps)
        {
            // An arrow key counts as handled even where it cannot move any further, as the
            // repeated Up at row 0 shows.
            EXPECT_TRUE(List->OnKeyDown(s.Key, 0));
            EXPECT_EQ(List->GetSelection(), s.Selection);
            EXPECT_EQ(List->GetTopIndex(), s.Top);
            EXPECT_EQ(Commands(), s.Expected);
        }
        // The list does not take the page-down key and reports it as unhandled.
        EXPECT_FALSE(List->OnKeyDown(Platform::VkNext, 0));
    }

    // A click selects a row the arrows skip.
    MakeList(3, {60}, 10, true);
    for (bool selectable : {true, false, true})
        List->AddRow(Cells({u"x"}), 0, "k", kInk, selectable);
    List->OnMouseDown(0, 20, LineY(1));
    EXPECT_EQ(List->GetSelection(), 1);
    EXPECT_EQ(Commands(), Lines{"BL00 1"});
}

// A row gets selection or hover colours only if both the list and the row are selectable;
// otherwise its cells keep the row's own ink. The selected row also fills its row frame, while
// hovering changes just the text.
TEST_F(MultiColumnListTest, DrawShowsCellsAndColoursOnlySelectableRows)
{
    START_WINDOW_OR_SKIP(1280, 720);
    const GSkinInfo& skin = GetSkin();
    constexpr uint32 inkA = 0xFF0000AAu, inkB = 0xFF0000BBu, inkC = 0xFF0000CCu;
    constexpr uint32 sel = GMultiColumnList::DefaultSelectionColor;
    struct Case
    {
        const char* Name;
        bool Selectable;
        int32 Selection;
        int32 HoverLine;
        uint32 Rows[4];
        uint32 Texts[3];
    };
    const Case cases[] = {
        {"selected and hovered",
         true,
         0,
         1,
         {sel, 0, 0, 0},
         {GGenericListBox::DarkInk, skin.ActiveColor, inkC}},
        {"a row that cannot be selected", true, 2, 2, {0, 0, 0, 0}, {inkA, inkB, inkC}},
        {"a list that cannot select", false, 0, 0, {0, 0, 0, 0}, {inkA, inkB, inkC}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        MakeList(4, {60, 80}, 10, c.Selectable);
        List->AddRow(Cells({u"a0", u"a1", u"a2"}), 0, "a", inkA, true);
        List->AddRow(Cells({u"b0"}), 0, "b", inkB, true);
        List->AddRow(Cells({u"c0", u"c1", u"c2"}), 0, "c", inkC, false);
        // Selecting from code succeeds even for an unselectable row or list, so the later cases do
        // hold a selection that Draw has to leave uncoloured.
        ASSERT_TRUE(List->SetSelectionSilent(c.Selection));
        // Hover is set from a mouse position, and the frames take their colours in Draw, so the
        // move has to come first.
        List->OnMouseMove(20, LineY(c.HoverLine));
        List->Draw();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Frame(List->GetRowFrame(i))->Color, c.Rows[i]) << "line " << i;
        for (int i = 0; i < 3; ++i)
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ(Cell(column, i)->Color, c.Texts[i]) << "line " << i << " column " << column;
    }

    // Cells a row lacks and lines past the last row show nothing, even
    // where they showed a text before.
    List->SetTopIndex(2);
    List->Draw();
    EXPECT_EQ(Cell(2, 0)->Text, GWideString(u"c2"));
    List->SetTopIndex(1);
    List->Draw();
    const GWideString line0[3] = {u"b0", u"", u""};
    const GWideString line1[3] = {u"c0", u"c1", u"c2"};
    for (int column = 0; column < 3; ++column)
    {
        EXPECT_EQ(Cell(column, 0)->Text, line0[column]) << column;
        EXPECT_EQ(Cell(column, 1)->Text, line1[column]) << column;
        EXPECT_TRUE(Cell(column, 2)->Text.IsEmpty()) << column;
        EXPECT_EQ(Cell(column, 0)->Font, Font);
    }
}

// Reads outside the rows or columns answer empty text, 0 or false, and writes there are ignored. A
// good row with a bad column still answers its data and flag, as cases {2, 3} and {0, -1} show.
TEST_F(MultiColumnListTest, RowAccessorsAnswerOnlyForRowsAndCellsThatExist)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList(3, {60, 80}, 10);
    // Highest and lowest bit are both set, so data cut to 32 bits or passed through a double would
    // come back different.
    List->AddRow(Cells({u"a", u"b", u"c"}), 0x8000000000000001ull, "first", kInk, true);
    // A null key reads back as an empty one, which is the third entry in the Keys() check below.
    List->AddRow(Cells({u"only"}), 2, nullptr, kInk, false);
    EXPECT_EQ(List->InsertRow(1, Cells({u"mid"}), 9, "mid", kInk, true), 1);
    // An index equal to the row count appends; anything beyond it stops the program, as the death
    // test shows.
    EXPECT_EQ(List->InsertRow(3, Cells({u"end"}), 10, "end", kInk, true), 3);
    EXPECT_EQ(Keys(), (Lines{"first", "mid", "", "end"}));

    List->SetItemData(2, 77);
    List->SetCell(2, 2, u"grown"); // a short row grows up to the column
    List->SetCell(2, 3, u"no such column");
    List->SetCell(9, 0, u"no such row");
    List->SetItemData(9, 5);
    struct Case
    {
        int32 Row, Column;
        const char16_t* Text;
        uint64 Data;
        bool Flag;
    };
    const Case cases[] = {
        {0, 1, u"b", 0x8000000000000001ull, true},
        {2, 0, u"only", 77, false},
        {2, 1, u"", 77, false},
        {2, 2, u"grown", 77, false},
        {2, 3, u"", 77, false},
        {0, -1, u"", 0x8000000000000001ull, true},
        {4, 0, u"", 0, false},
        {-1, 0, u"", 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Row) + "," + std::to_string(c.Column));
        EXPECT_EQ(List->GetCellText(c.Row, c.Column), GWideString(c.Text));
        EXPECT_EQ(List->GetItemData(c.Row), c.Data);
        EXPECT_EQ(List->GetRowFlag(c.Row), c.Flag);
    }
    EXPECT_TRUE(List->GetRowKey(4).IsEmpty());
    EXPECT_EQ(List->GetItemCount(), 4);
}

// Removing a row moves the selection to the new last row, wherever it was before: with row 1 of
// five selected, removing row 0 leaves four rows and selection 3. The top index keeps its value,
// and no command is logged.
TEST_F(MultiColumnListTest, RemoveRowSelectsTheLastRowAndLeavesTheTop)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList(3, {60}, 10);
    AddNumberedRows(5);
    List->SetTopIndex(2);
    List->SetSelectionSilent(1);
    List->RemoveRow(0);
    EXPECT_EQ(Keys(), (Lines{"r1", "r2", "r3", "r4"}));
    EXPECT_EQ(List->GetSelection(), 3);
    EXPECT_EQ(List->GetTopIndex(), 2);
    // Removes rows 3, 2 and 1, from the end, so each index is still valid when its turn comes. One
    // row is left, and the selection ends on 0.
    for (int i = 0; i < 3; ++i)
        List->RemoveRow(3 - i);
    EXPECT_EQ(List->GetSelection(), 0);
    List->RemoveRow(0);
    EXPECT_EQ(List->GetItemCount(), 0);
    EXPECT_EQ(List->GetSelection(), -1);
    EXPECT_EQ(Commands(), Lines{});
    // RemoveItemAt answers false for a missing row, where RemoveRow would stop the program.
    EXPECT_FALSE(List->RemoveItemAt(0));
}

// Uses a bare list without window or Create, since adding rows needs neither. Each death statement
// runs in a child process, so the list here still has its one row for the next check.
TEST(MultiColumnListDeathTest, RowIndexesOutsideTheListStopTheProgram)
{
    GMultiColumnList list;
    list.AddRow(Cells({u"a"}), 0, "a", kInk, true);
    EXPECT_DEATH(list.RemoveRow(1), "invalid index \\(1\\) Size = 1");
    EXPECT_DEATH(list.RemoveRow(-1), "invalid index \\(-1\\) Size = 1");
    EXPECT_DEATH(list.InsertRow(2, Cells({}), 0, "b", kInk, true), "invalid index \\(2\\)");
    EXPECT_DEATH(list.InsertRow(-1, Cells({}), 0, "b", kInk, true), "invalid index \\(-1\\)");
}

// BeginCellEdit with a null text starts from the cell's own text, with a given text from that.
// EndCellEdit(true) writes the text back and EndCellEdit(false) drops it; both remove the editor
// and return the focus to the list.
TEST_F(MultiColumnListTest, CellEditorOpensOverTheCellAndCommitsOrCancels)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList(3, {60, 80}, 10);
    AddNumberedRows(5);
    const int32 lh = List->GetLineHeight();

    List->BeginCellEdit(1, 1, nullptr);
    GEditBox* editor = List->GetCellEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetParent(), List);
    EXPECT_EQ(GWideString(editor->GetText()), GWideString(u"r1c1"));
    // The caret starts behind the last of the four characters, which is why the typed "!" is
    // appended.
    EXPECT_EQ(editor->GetCaret(), 4);
    EXPECT_TRUE(editor->HasFocus());
    // The editor is a child of the list while a cell is placed relative to its row, so the row's
    // offset of 6 is added: 75 + 6 = 81.
    EXPECT_EQ(editor->GetX(), 75 + 6);
    EXPECT_EQ(editor->GetY(), 6 + lh);
    EXPECT_EQ(editor->GetWidth(), 80);
    // The cell's frame is hidden while the editor covers it; closing has to show it again.
    EXPECT_FALSE(Frame(List->GetCellFrame(1, 1))->Visible);

    // Typed through the window: the editor has the keys.
    Platform::GInputEvent typed;
    typed.Type = Platform::GInputEvent::Kind::Text;
    typed.Text = "!";
    Inject(typed);
    EXPECT_EQ(GWideString(editor->GetText()), GWideString(u"r1c1!"));

    List->EndCellEdit(true);
    EXPECT_EQ(List->GetCellEditor(), nullptr);
    EXPECT_EQ(List->GetCellText(1, 1), GWideString(u"r1c1!"));
    EXPECT_TRUE(Frame(List->GetCellFrame(1, 1))->Visible);
    EXPECT_TRUE(List->HasFocus());
    EXPECT_TRUE(List->IsDirty());

    // A given text starts the editor; cancelling keeps the cell.
    List->BeginCellEdit(1, 1, u"draft");
    EXPECT_EQ(GWideString(List->GetCellEditor()->GetText()), GWideString(u"draft"));
    List->EndCellEdit(false);
    EXPECT_EQ(List->GetCellText(1, 1), GWideString(u"r1c1!"));
    EXPECT_TRUE(List->HasFocus());

    // A second editor discards the first one's text.
    List->BeginCellEdit(0, 0, u"first");
    List->BeginCellEdit(2, 2, nullptr);
    int editors = 0;
    // Walks the children to make sure that the first editor has left the list, which GetCellEditor
    // alone would not reveal.
    for (GWidget* child = List->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        editors += dynamic_cast<GEditBox*>(child) != nullptr ? 1 : 0;
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(List->GetEditRow(), 2);
    EXPECT_EQ(List->GetEditColumn(), 2);
    EXPECT_EQ(List->GetCellText(0, 0), GWideString(u"r0c0"));
    EXPECT_TRUE(Frame(List->GetCellFrame(0, 0))->Visible);
    EXPECT_FALSE(Frame(List->GetCellFrame(2, 2))->Visible);
    EXPECT_EQ(List->GetCellEditor()->GetX(), 165 + 6);
    EXPECT_EQ(List->GetCellEditor()->GetWidth(), List->GetColumnWidth(2));
    EXPECT_TRUE(List->GetCellEditor()->HasFocus());
    List->EndCellEdit(true);
    EXPECT_EQ(List->GetCellText(2, 2), GWideString(u"r2c2"));

    // Nothing to close; nothing to open on a missing row or column.
    List->EndCellEdit(true);
    // The list has rows 0 to 4 and columns 0 to 2, so each pair is just outside one end of one
    // range.
    const std::pair<int32, int32> missing[] = {{5, 0}, {-1, 0}, {0, 3}, {0, -1}};
    for (auto [row, column] : missing)
    {
        List->BeginCellEdit(row, column, u"x");
        EXPECT_EQ(List->GetCellEditor(), nullptr);
    }

    // A row with fewer cells takes a committed text in its missing column.
    List->AddRow(Cells({u"short"}), 0, "short", kInk, true);
    List->BeginCellEdit(5, 2, u"typed");
    List->EndCellEdit(true);
    EXPECT_EQ(List->GetCellText(5, 2), GWideString(u"typed"));
    EXPECT_EQ(List->GetCellText(5, 1), GWideString(u""));

    // Left open with the focus: deleting the list takes the editor along.
    List->BeginCellEdit(0, 0, nullptr);
    ASSERT_TRUE(List->GetCellEditor()->HasFocus());
}

TEST_F(MultiColumnListTest, EditingARowOffTheWindowScrollsItOntoTheNearestEdge)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList(3, {60, 80}, 10);
    AddNumberedRows(10);
    const int32 lh = List->GetLineHeight();
    struct Case
    {
        int32 Top, Row, NewTop, Line;
    };
    const Case cases[] = {
        {0, 7, 5, 2}, // below: the last visible line
        {5, 2, 2, 0}, // above: the first
        {2, 3, 2, 1}, // on screen: no scrolling
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Row);
        List->SetTopIndex(c.Top);
        List->BeginCellEdit(c.Row, 0, nullptr);
        EXPECT_EQ(List->GetTopIndex(), c.NewTop);
        ASSERT_NE(List->GetCellEditor(), nullptr);
        EXPECT_EQ(List->GetCellEditor()->GetY(), 6 + c.Line * lh);
        EXPECT_FALSE(Frame(List->GetCellFrame(0, c.Line))->Visible);
        // After the scroll the cells get their new texts in Draw. The hidden cell is filled as
        // well, so the right text is there when the editor closes.
        List->Draw();
        EXPECT_EQ(Cell(0, c.Line)->Text, Wide("r" + std::to_string(c.Row) + "c0"));
        List->EndCellEdit(false);
    }
}

// The editor belongs to a row, not to a line. The list has to shift the edited row's index as rows
// come and go, and to show again whichever cell frame is hidden, even if that is no longer the one
// hidden at the start.
TEST_F(MultiColumnListTest, TheEditorStaysWithItsRowAndItsHiddenCell)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList(3, {60, 80}, 10);
    AddNumberedRows(6);
    auto allCellsShown = [this]
    {
        for (int32 column = 0; column < List->GetColumnCount(); ++column)
            for (int32 line = 0; line < List->GetVisibleLines(); ++line)
                if (!Frame(List->GetCellFrame(column, line))->Visible)
                    return false;
        return true;
    };

    // Scrolled while open: the hidden cell is shown again on closing.
    List->BeginCellEdit(2, 1, nullptr);
    List->OnMouseWheel(-1, 0, 0);
    ASSERT_EQ(List->GetTopIndex(), 1);
    List->EndCellEdit(false);
    EXPECT_TRUE(allCellsShown());

    // Rows inserted or removed above: the text goes into the edited row.
    List->BeginCellEdit(3, 0, u"edited");
    List->RemoveRow(0);
    List->InsertRow(0, Cells({u"new"}), 0, "new", kInk, true);
    List->InsertRow(0, Cells({u"new"}), 0, "new", kInk, true);
    // The edited index goes from 3 to 2 with the removal, then to 3 and 4 with the two insertions,
    // and still means row r3.
    EXPECT_EQ(List->GetEditRow(), 4);
    List->EndCellEdit(true);
    EXPECT_EQ(List->GetCellText(4, 0), GWideString(u"edited"));
    EXPECT_EQ(List->GetRowKey(4), GBaseString<char>("r3"));

    // The edited row removed: the editor goes without its text.
    List->BeginCellEdit(2, 0, u"lost");
    List->RemoveRow(2);
    EXPECT_EQ(List->GetCellEditor(), nullptr);
    EXPECT_EQ(List->GetEditRow(), -1);
    EXPECT_TRUE(allCellsShown());
    for (int32 row = 0; row < List->GetItemCount(); ++row)
        EXPECT_NE(List->GetCellText(row, 0), GWideString(u"lost"));
    // With the editor gone this has nothing to commit. Six rows remain: six at first, less one,
    // plus two, less one.
    List->EndCellEdit(true);
    EXPECT_EQ(List->GetItemCount(), 6);
}

// Follows one open editor through scrolling and sorting. When its row leaves the window the editor
// is hidden but kept with its text, and the list takes the focus; when the row returns, the editor
// is shown at the new line and has the focus again.
TEST_F(MultiColumnListTest, TheEditorFollowsItsRowWhenTheListScrollsOrSorts)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList(3, {60, 80}, 10);
    AddNumberedRows(6);
    const int32 lh = List->GetLineHeight();
    // Collects the visible lines whose cell in column 1, the edited column, is hidden. More than
    // one entry would mean that a frame was not shown again after the row moved.
    auto hiddenLines = [this]
    {
        std::vector<int32> lines;
        for (int32 line = 0; line < List->GetVisibleLines(); ++line)
            if (!Frame(List->GetCellFrame(1, line))->Visible)
                lines.push_back(line);
        return lines;
    };

    // Data 2 first when sorted by data: the rows go 5 4 3 2 1 0.
    List->BeginCellEdit(2, 1, u"typed");
    ASSERT_NE(List->GetCellEditor(), nullptr);
    const int32 editorX = List->GetCellEditor()->GetX();
    struct Step
    {
        const char* What;
        int32 Top;     // -1: sort by data instead of scrolling
        int32 Row;     // the edited row's index afterwards
        int32 Line;    // its line, -1 when off the window
    };
    const Step steps[] = {
        {"scroll one down", 1, 2, 1},
        {"scroll the row off the top", 3, 2, -1},
        {"sort: the row moves to index 3", -1, 3, 0},
        {"scroll back", 2, 3, 1},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.What);
        if (step.Top >= 0)
            List->SetTopIndex(step.Top);
        else
        {
            List->SetSortMode(GMultiColumnList::SortByData);
            List->SortByColumn(0);
        }
        // Positions and visibility are checked after a Draw, the state a user would see.
        List->Draw();
        GEditBox* editor = List->GetCellEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(List->GetEditRow(), step.Row);
        EXPECT_EQ(List->GetRowKey(step.Row), GBaseString<char>("r2"));
        EXPECT_EQ(editor->IsVisible(), step.Line >= 0);
        EXPECT_EQ(hiddenLines(), step.Line >= 0 ? std::vector<int32>{step.Line} : std::vector<int32>{});
        if (step.Line >= 0)
        {
            EXPECT_EQ(editor->GetY(), 6 + step.Line * lh);
            EXPECT_EQ(editor->GetX(), editorX);
            EXPECT_TRUE(editor->HasFocus());
        }
        else
            EXPECT_TRUE(List->HasFocus());
        EXPECT_EQ(GWideString(editor->GetText()), GWideString(u"typed"));
    }

    // Committing after all that writes into the row the editor was opened on.
    List->EndCellEdit(true);
    EXPECT_EQ(List->GetCellText(3, 1), GWideString(u"typed"));
    EXPECT_EQ(List->GetRowKey(3), GBaseString<char>("r2"));
    EXPECT_TRUE(hiddenLines().empty());
}
