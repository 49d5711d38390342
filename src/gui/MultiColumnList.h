#pragma once
// GMultiColumnList: a list whose rows are text cells in fixed-width columns,
// each row with a 64-bit data value, a narrow key, a text colour and a
// selectable flag. Rows sort by a column's text, by data or by key; one cell
// at a time can be edited in place by an edit box laid over it.
//
// The columns are the given widths plus a last one that reaches the end of
// the row. The arrow keys of a selectable list step over rows that are not
// selectable; a click still selects any row. Rows that are not selectable
// are never highlighted. The list sends only the list codes ("BL00",
// "CL00", "DL00"): the owner watches the editor's keys itself and calls
// EndCellEdit.
//
// Row and cell accessors answer empty, 0 or false for a row or cell that
// does not exist and change nothing; InsertRow outside 0 .. count and
// RemoveRow of a missing row are callers' bugs and stop the program.

#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "gui/GenericListBox.h"

class GEditBox;

struct GMultiColumnItem
{
    // May hold fewer cells than the list has columns.
    GArray<GWideString> Cells;
    uint64 Data = 0;
    GBaseString<char> Key;
    bool Selectable = true;
    uint32 Color = 0;
};
G_RELOCATABLE(GMultiColumnItem)

class GMultiColumnList : public GGenericListBox
{
public:
    static constexpr uint32 DefaultSelectionColor = 0xFFFFF5CDu;

    enum SortMode : int32
    {
        SortByText = 0, // the sort column's text, ignoring ASCII case, ascending
        SortByData = 1, // data as a signed 64-bit number, descending
        SortByKey = 2,  // key bytes, ascending
    };

    GMultiColumnList() = default;
    // Deletes an open editor before the base lets go of the children.
    ~GMultiColumnList() override;

    // Line height from the font; the widget's width must be set before.
    // Columns: one per width, gap apart, and a last one to the row's end.
    void Create(uint32 font, int32 visibleLines, const GArray<int32>& widths, int32 gap, bool background,
                bool scrollBar, int32 alignment, bool selectable);
    // Both return the row's index.
    int32 AddRow(const GArray<GWideString>& cells, uint64 data, const char* key, uint32 colour,
                 bool selectable);
    int32 InsertRow(int32 index, const GArray<GWideString>& cells, uint64 data, const char* key,
                    uint32 colour, bool selectable);
    // A row with fewer cells grows up to the column; columns past the
    // list's last one are refused.
    void SetCell(int32 row, int32 column, const GWChar* text);
    GWideString GetCellText(int32 row, int32 column) const;
    GBaseString<char> GetRowKey(int32 row) const;
    uint64 GetItemData(int32 row) const;
    void SetItemData(int32 row, uint64 data);
    bool GetRowFlag(int32 row) const;
    // The row's text colour (0 for no row).
    uint32 GetRowColor(int32 row) const;
    // The position of the row's line within the list when the row exists
    // and is on a visible line; otherwise x and y are left as they are.
    void GetRowPosition(int32 row, int& x, int& y);
    // Then selects the last row (none when the list became empty); the
    // first visible line stays where it was.
    void RemoveRow(int32 index);
    // Rows from first on, by the sort mode; rows with equal keys keep their
    // order (the sort is stable). The selection index is not adjusted; an
    // open editor follows its row.
    void SortByColumn(int32 first);

    // Closes an open editor without taking its text, brings the row onto
    // the screen and lays an edit box over the cell with the text (the
    // cell's own text when null), the caret at its end and the key focus.
    // A row or column that does not exist does nothing. While it is open
    // the editor follows its row when the list scrolls or sorts.
    void BeginCellEdit(int32 row, int32 column, const GWChar* text);
    // With commit the cell takes the editor's text. Nothing without an
    // open editor.
    void EndCellEdit(bool commit);
    GEditBox* GetCellEditor() const { return Editor; }
    int32 GetEditRow() const { return EditRow; }
    int32 GetEditColumn() const { return EditColumn; }

    void SetSortMode(int32 mode) { Mode = mode; }
    int32 GetSortMode() const { return Mode; }
    void SetSortColumn(int32 column) { SortColumn = column; }
    int32 GetSortColumn() const { return SortColumn; }
    void SetSelectionColor(uint32 color) { SelectionColor = color; }
    uint32 GetSelectionColor() const { return SelectionColor; }
    uint32 GetFont() const { return Font; }
    int32 GetAlignment() const { return Alignment; }
    int32 GetColumnCount() const { return ColumnWidths.GetCount(); }
    int32 GetColumnWidth(int32 column) const
    {
        return ColumnWidths.IsValidIndex(column) ? ColumnWidths[column] : 0;
    }
    uint32 GetRowFrame(int32 line) const { return RowFrames.IsValidIndex(line) ? RowFrames[line] : 0; }
    uint32 GetCellFrame(int32 column, int32 line) const;

    bool RemoveItemAt(int32 index) override;
    int32 GetItemCount() override { return Rows.GetCount(); }
    bool CanFocus() override { return true; }
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    void Draw() override;

private:
    int32 FillRow(int32 index, const GArray<GWideString>& cells, uint64 data, const char* key, uint32 colour,
                  bool selectable);
    void CloseEditor();
    // Moves an open editor to its row's current line, or hides it while
    // the row is off the window.
    void FollowEditedRow();

    GArray<GMultiColumnItem> Rows;
    uint32 Font = 0;
    // [column][line]
    GArray<GArray<uint32>> CellFrames;
    GArray<int32> ColumnWidths;
    GArray<uint32> RowFrames;
    int32 Alignment = 0;
    uint32 SelectionColor = DefaultSelectionColor;
    GEditBox* Editor = nullptr;
    int32 EditRow = -1;
    int32 EditColumn = -1;
    // The line whose cell frame the editor hides: the list may scroll while
    // the editor is open, so the row alone no longer names it.
    int32 EditLine = -1;
    int32 Mode = SortByText;
    int32 SortColumn = 0;
};
