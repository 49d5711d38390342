/*
 * Shows rows of text cells through a grid of frames made once in Create, and lays an edit box over
 * one cell on request. Draw maps line i to row Top + i and rewrites the frames from the row array.
 * While an editor is open, EditRow names its row in the array and EditLine the screen line whose
 * cell frame is hidden. Inserting, removing and sorting keep EditRow on the same row, and
 * FollowEditedRow brings the editor and EditLine back in step after such a change or a scroll.
 */
#include "gui/MultiColumnList.h"

#include <algorithm>
#include <vector>

#include "engine/include/LayoutTypes.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "gui/EditBox.h"
#include "gui/SkinInfo.h"
#include "platform/Events.h"

namespace
{

constexpr uint32 kFrameAlign = ANCHOR_LEFT | ANCHOR_TOP;

// A row may have fewer cells than the list has columns: the rest are empty.
const GWideString& CellOf(const GMultiColumnItem& row, int32 column)
{
    // The function returns a reference, so the empty text has to outlive the call.
    static const GWideString empty;
    return row.Cells.IsValidIndex(column) ? row.Cells[column] : empty;
}
} // namespace

GMultiColumnList::~GMultiColumnList()
{
    // Unlike CloseEditor, this takes the focus only if the editor has it and leaves the cell
    // frames alone, since the list itself is going away.
    if (Editor != nullptr && Editor->HasFocus())
        SetFocus(); // see CloseEditor
    delete Editor;
    Editor = nullptr;
}

void GMultiColumnList::Create(uint32 font, int32 visibleLines, const GArray<int32>& widths, int32 gap,
                              bool background, bool scrollBar, int32 alignment, bool selectable)
{
    Font = font;
    Alignment = alignment;
    const int32 lineHeight = GEngine::GetCurrent()->GetFontLineHeight(font);
    GGenericListBox::Create(lineHeight, visibleLines, selectable, background, scrollBar);
    const int32 columns = widths.GetCount() + 1;
    CellFrames.Clear(columns);
    const int32 rowWidth = RowWidth(scrollBar);
    GArray<int32> columnX;
    int32 x = 5;
    // With widths 100 and 60, a gap of 10 and a row 300 wide, the columns start at 5, 115 and 185,
    // and the last one gets the remaining 115.
    for (int32 c = 0; c + 1 < columns; ++c)
    {
        columnX.Add(x);
        x += widths[c] + gap;
    }
    columnX.Add(x);
    ColumnWidths = widths;
    // Widths that use up the whole row leave the last column 0 wide instead of negative.
    ColumnWidths.Add(std::max(rowWidth - x, 0));
    GILayout& layout = Layout();
    for (int32 i = 0; i < visibleLines; ++i)
    {
        uint32 row = 0;
        layout.CreateFrame(row, GFrameKinds::KindImage, Frame, Margin, Margin + i * lineHeight, rowWidth,
                           lineHeight, kFrameAlign);
        layout.SetColor(row, 0);
        RowFrames.Add(row);
        for (int32 c = 0; c < columns; ++c)
        {
            uint32 cell = 0;
            // The row is the cell's parent, so columnX counts from the row's left edge and the
            // vertical offset is 0.
            layout.CreateFrame(cell, GFrameKinds::KindText, row, columnX[c], 0, ColumnWidths[c], lineHeight,
                               kFrameAlign);
            CellFrames[c].Add(cell);
        }
    }
    MarkDirty();
}

// Overwrites every field of a row that already exists, so AddRow and InsertRow make the empty slot
// first and share this for the contents.
int32 GMultiColumnList::FillRow(int32 index, const GArray<GWideString>& cells, uint64 data, const char* key,
                                uint32 colour, bool selectable)
{
    GMultiColumnItem& row = Rows[index];
    row.Cells = cells;
    row.Data = data;
    row.Key = key;
    row.Color = colour;
    row.Selectable = selectable;
    MarkDirty();
    return index;
}

int32 GMultiColumnList::AddRow(const GArray<GWideString>& cells, uint64 data, const char* key, uint32 colour,
                               bool selectable)
{
    return FillRow(Rows.AddEmpty(), cells, data, key, colour, selectable);
}

int32 GMultiColumnList::InsertRow(int32 index, const GArray<GWideString>& cells, uint64 data, const char* key,
                                  uint32 colour, bool selectable)
{
    // With the editor on row 4, inserting at 4 pushes its row to 5, while inserting at 5 leaves it
    // alone. EditLine is not touched here; FollowEditedRow corrects it at the next draw.
    Rows.Insert(index);
    // The open editor stays with its row.
    if (Editor != nullptr && index <= EditRow)
        ++EditRow;
    return FillRow(index, cells, data, key, colour, selectable);
}

void GMultiColumnList::SetCell(int32 row, int32 column, const GWChar* text)
{
    if (!Rows.IsValidIndex(row) || column < 0)
        return;
    GArray<GWideString>& cells = Rows[row].Cells;
    // In a list of four columns, writing column 3 of a row with two cells grows it to four and
    // leaves column 2 empty; writing column 4 is refused. The limit comes from CellFrames, so
    // before Create no row can grow.
    if (column >= cells.GetCount())
    {
        if (column >= CellFrames.GetCount())
            return;
        cells.Resize(column + 1);
    }
    cells[column] = text != nullptr ? text : u"";
    MarkDirty();
}

GWideString GMultiColumnList::GetCellText(int32 row, int32 column) const
{
    return Rows.IsValidIndex(row) ? CellOf(Rows[row], column) : GWideString();
}

GBaseString<char> GMultiColumnList::GetRowKey(int32 row) const
{
    return Rows.IsValidIndex(row) ? Rows[row].Key : GBaseString<char>();
}

uint64 GMultiColumnList::GetItemData(int32 row) const
{
    return Rows.IsValidIndex(row) ? Rows[row].Data : 0;
}

void GMultiColumnList::SetItemData(int32 row, uint64 data)
{
    if (Rows.IsValidIndex(row))
        Rows[row].Data = data;
}

bool GMultiColumnList::GetRowFlag(int32 row) const
{
    return Rows.IsValidIndex(row) && Rows[row].Selectable;
}

uint32 GMultiColumnList::GetRowColor(int32 row) const
{
    return Rows.IsValidIndex(row) ? Rows[row].Color : 0;
}

uint32 GMultiColumnList::GetCellFrame(int32 column, int32 line) const
{
    if (!CellFrames.IsValidIndex(column) || !CellFrames[column].IsValidIndex(line))
        return 0;
    return CellFrames[column][line];
}

void GMultiColumnList::GetRowPosition(int32 row, int& x, int& y)
{
    const int32 line = row - Top;
    if (Rows.IsValidIndex(row) && RowFrames.IsValidIndex(line))
        Layout().GetPosition(RowFrames[line], x, y);
}

bool GMultiColumnList::RemoveItemAt(int32 index)
{
    if (!Rows.IsValidIndex(index))
        return false;
    // An editor left on a removed row would commit into its neighbour.
    if (Editor != nullptr)
    {
        // Removing row 2 while row 5 is edited leaves the editor on the same row, now 4. Removing
        // row 5 itself drops the typed text without storing it.
        if (index == EditRow)
            CloseEditor();
        else if (index < EditRow)
            --EditRow;
    }
    Rows.Remove(index);
    MarkDirty();
    return true;
}

void GMultiColumnList::RemoveRow(int32 index)
{
    if (!RemoveItemAt(index))
        Rows.Remove(index); // not a row: the array's own located stop
    SetSelectionSilent(Rows.GetCount() - 1);
}

void GMultiColumnList::SortByColumn(int32 first)
{
    if (!Rows.IsValidIndex(first))
        return;
    // The rows' indices are sorted, not the rows, so that an open editor
    // can learn where its row went.
    std::vector<int32> order;
    for (int32 i = first; i < Rows.GetCount(); ++i)
        order.push_back(i);
    const GArray<GMultiColumnItem>& rows = Rows;
    const int32 column = SortColumn;
    switch (Mode)
    {
    case SortByText:
        // A missing cell compares as an empty text, so such rows come before those with text.
        std::stable_sort(order.begin(), order.end(), [&rows, column](int32 a, int32 b)
                         { return CellOf(rows[a], column).Compare(CellOf(rows[b], column), true) < 0; });
        break;
    case SortByData:
        // The cast matters for values with the top bit set: all 64 bits set counts as -1 and goes
        // after 0 in this descending order.
        std::stable_sort(order.begin(), order.end(),
                         [&rows](int32 a, int32 b) { return int64(rows[a].Data) > int64(rows[b].Data); });
        break;
    case SortByKey:
        std::stable_sort(order.begin(), order.end(),
                         [&rows](int32 a, int32 b) { return rows[a].Key.Compare(rows[b].Key, false) < 0; });
        break;
    default:
        // An unknown mode leaves before any row has been moved.
        return;
    }
    std::vector<GMultiColumnItem> sorted;
    sorted.reserve(order.size());
    // The rows are moved out to a second array first, so that filling a slot cannot overwrite a
    // row that still waits for its place.
    for (int32 index : order)
        sorted.push_back(std::move(Rows[index]));
    // The new place is kept aside because the loop compares against the old EditRow. For order 2,
    // 0, 1 and EditRow 0 the match at i = 1 gives 1; stored at once, it would match order[2] as
    // well and end at 2. An edited row before first is not in order and keeps its index.
    int32 editRow = EditRow;
    for (size_t i = 0; i < order.size(); ++i)
    {
        Rows[first + int32(i)] = std::move(sorted[i]);
        if (order[i] == EditRow)
            editRow = first + int32(i);
    }
    EditRow = editRow;
    FollowEditedRow();
    MarkDirty();
}

bool GMultiColumnList::OnKeyDown(uint32 virtualKey, int scanCode)
{
    // Without a selection to move, the keys go to the base list.
    if (!Selectable)
        return GGenericListBox::OnKeyDown(virtualKey, scanCode);
    const bool up = virtualKey == Platform::VkUp;
    if (!up && virtualKey != Platform::VkDown)
        return false;
    const int32 step = up ? -1 : 1;
    // The search passes over rows that are not selectable. From a Selection of -1, Down starts at
    // row 0 and Up finds nothing. If no row fits, the selection stays and the key still counts as
    // handled.
    for (int32 row = Selection + step; Rows.IsValidIndex(row); row += step)
        if (Rows[row].Selectable)
        {
            // The selection is set silently and scrolled into view before the parents are told, so
            // their handler sees the finished state.
            SetSelectionSilent(row);
            ScrollIntoView(row);
            NotifyParents(ListCode::Selected, uint32(row));
            break;
        }
    return true;
}

void GMultiColumnList::Draw()
{
    // Top may have changed since the last draw, so the editor is realigned before the cells are
    // written.
    FollowEditedRow();
    if (Frame != 0)
    {
        GILayout& layout = Layout();
        for (int32 i = 0; i < RowFrames.GetCount(); ++i)
        {
            const int32 index = Top + i;
            // Lines past the last row get a null row: their texts are emptied and their highlight
            // is cleared.
            const GMultiColumnItem* row = Rows.IsValidIndex(index) ? &Rows[index] : nullptr;
            const bool highlights = row != nullptr && Selectable && row->Selectable;
            const bool selected = highlights && index == Selection;
            layout.SetColor(RowFrames[i], selected ? SelectionColor : 0);
            const uint32 color =
                row != nullptr ? LineTextColor(index, highlights, row->Color, SelectionColor) : 0;
            for (int32 c = 0; c < CellFrames.GetCount(); ++c)
            {
                const uint32 cell = CellFrames[c][i];
                layout.SetText(cell, Font, Alignment, row != nullptr ? CellOf(*row, c).CStr() : u"");
                if (row != nullptr)
                    layout.SetColor(cell, color);
            }
        }
    }
    GGenericListBox::Draw();
}

void GMultiColumnList::BeginCellEdit(int32 row, int32 column, const GWChar* text)
{
    if (!Rows.IsValidIndex(row) || !CellFrames.IsValidIndex(column) || VisibleLines <= 0 || Frame == 0)
        return;
    if (Editor != nullptr)
        CloseEditor();
    // Scrolls no further than needed. With 10 visible lines and Top at 0, row 12 makes Top 3 and
    // appears on the last line.
    if (row < Top)
        SetTopIndex(row);
    else if (row >= Top + VisibleLines)
        SetTopIndex(row - VisibleLines + 1);
    const GWideString start = text != nullptr ? GWideString(text) : GetCellText(row, column);

    GILayout& layout = Layout();
    const int32 line = row - Top;
    const uint32 cell = CellFrames[column][line];
    int cellX = 0, cellY = 0, cellWidth = 0, cellHeight = 0, rowX = 0, rowY = 0;
    layout.GetPosition(cell, cellX, cellY);
    layout.GetSize(cell, cellWidth, cellHeight);
    layout.GetPosition(RowFrames[line], rowX, rowY);
    // Hidden so that the cell's own text does not show together with the editor's.
    layout.SetVisible(cell, false);

    Editor = new GEditBox();
    // cellX counts from the row, which itself starts at Margin, so Margin is added. rowY already
    // counts from the list and includes it.
    Editor->SetRect(cellX + Margin, rowY, ColumnWidths[column], cellHeight);
    InsertChild(Editor);
    Editor->Create(Font, false, true);
    Editor->SetText(start.CStr());
    Editor->SetFocus();
    EditRow = row;
    EditColumn = column;
    EditLine = line;
}

void GMultiColumnList::EndCellEdit(bool commit)
{
    if (Editor == nullptr)
        return;
    // The text and the cell's place must be read before CloseEditor, which deletes the editor and
    // resets both indices.
    if (commit)
        SetCell(EditRow, EditColumn, Editor->GetText());
    CloseEditor();
    if (commit)
        MarkDirty();
}

void GMultiColumnList::FollowEditedRow()
{
    if (Editor == nullptr)
        return;
    // The editor lies over its row's line; a row scrolled or sorted out of
    // the window keeps its editor open but not shown, and every line but
    // the editor's shows its cell.
    const int32 line = EditRow - Top;
    const bool onScreen = line >= 0 && line < VisibleLines && RowFrames.IsValidIndex(line);
    const int32 hiddenLine = onScreen ? line : -1;
    if (hiddenLine != EditLine)
    {
        GILayout& layout = Layout();
        if (const uint32 old = GetCellFrame(EditColumn, EditLine))
            layout.SetVisible(old, true);
        if (const uint32 cell = GetCellFrame(EditColumn, hiddenLine))
        {
            int cellX = 0, cellY = 0, rowX = 0, rowY = 0;
            layout.GetPosition(cell, cellX, cellY);
            layout.GetPosition(RowFrames[hiddenLine], rowX, rowY);
            layout.SetVisible(cell, false);
            Editor->SetPosition(cellX + Margin, rowY);
        }
        EditLine = hiddenLine;
    }
    // A hidden widget loses the key focus: the list keeps it meanwhile and
    // hands it back when the row returns.
    if (!onScreen && Editor->IsVisible())
    {
        if (Editor->HasFocus())
            SetFocus();
        Editor->Show(false);
    }
    else if (onScreen && !Editor->IsVisible())
    {
        Editor->Show(true);
        // Only a list that still has the focus passes it on; if the focus has gone to another
        // widget meanwhile, the returning editor does not take it.
        if (HasFocus())
            Editor->SetFocus();
    }
}

void GMultiColumnList::CloseEditor()
{
    // The focus comes back before the editor goes: a focused widget that
    // dies makes its form search the form's own children for the next one,
    // and the editor is not one of them.
    SetFocus();
    delete Editor;
    Editor = nullptr;
    // EditColumn and EditLine are still needed here, so they are reset afterwards. An editor
    // scrolled out of view has EditLine -1 and hides no cell.
    if (const uint32 cell = GetCellFrame(EditColumn, EditLine))
        Layout().SetVisible(cell, true);
    EditRow = -1;
    EditColumn = -1;
    EditLine = -1;
}
