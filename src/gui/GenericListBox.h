#pragma once
// GGenericListBox: the scrolling list every list widget derives from. It
// owns the line geometry, the first visible line (top), the selection and
// the hover line, and turns clicks, the wheel, the up/down keys and its
// embedded scroll bar into selection and scroll changes, reported upward:
// "BL00" (new selection), "CL00" (0: the first visible line changed),
// "DL00" (selection: double click on the selected line). It knows nothing
// of the items: a derived class stores them and answers GetItemCount.
//
// Line i of the window (0 <= i < visible lines) shows item top + i at
// y = 6 + i * line height; the list is visible lines * line height + 12
// high. Double clicks are timed by GTimerInstance.

#include "gui/Scrollbar.h"

// The list codes (list boxes, the multi-column list, the text box).
namespace ListCode
{
inline constexpr uint32 Selected = GCode("BL00");    // the new selection
inline constexpr uint32 Scrolled = GCode("CL00");    // 0: the first visible line changed
inline constexpr uint32 DoubleClick = GCode("DL00"); // the selection, double-clicked
} // namespace ListCode

class GGenericListBox : public GWidget
{
public:
    static constexpr int32 Margin = 6;
    // Two left presses on the selected line at most this far apart.
    static constexpr int64 DoubleClickUs = 300000;
    static constexpr int32 SelectSound = 2;

    GGenericListBox() = default;
    // Destroys the embedded scroll bar first.
    ~GGenericListBox() override;

    // The widget (current width, visible lines * line height + 12) under the
    // parent, which must be set; the skin's bordered panel with border; the
    // scroll bar at (width - 25, 5), height - 10 high, with scrollBar.
    void Create(int32 lineHeight, int32 visibleLines, bool selectable, bool border, bool scrollBar);

    // Removes one item from the derived storage; false (nothing changed) for
    // an index that is not an item.
    virtual bool RemoveItemAt(int32 index) = 0;
    virtual int32 GetItemCount() = 0;
    // -1 .. count - 1 is stored (no scrolling, no notification); anything
    // else changes nothing and answers false.
    virtual bool SetSelectionSilent(int32 index);

    int32 GetSelection() const { return Selection; }
    // Negative is ignored; values past the end show empty lines.
    void SetTopIndex(int32 index);
    int32 GetTopIndex() const { return Top; }
    // Valid indexes only: scrolls the least to show the item, "CL00".
    void ScrollIntoView(int32 index);
    // Valid indexes only; keeps the same item selected when one above it
    // goes, clears the selection when the selected one goes.
    void RemoveItem(int32 index);
    void Clear();

    int32 GetLineHeight() const { return LineHeight; }
    int32 GetVisibleLines() const { return VisibleLines; }
    bool IsSelectable() const { return Selectable; }
    int32 GetHover() const { return Hover; }
    bool HasScrollbar() const { return HasScrollBar; }
    GScrollbar* GetScrollbar() { return HasScrollBar ? &ScrollBar : nullptr; }
    // The item under a point of the widget (not range-checked).
    int32 IndexAt(int y) const;
    int32 GetLastSound() const { return LastSound; }
    // The text colour of a shown item on a line that can highlight: on the
    // selection the ink that reads on the selection colour (dark on a light
    // one, white on a dark one), the skin's active colour under the
    // pointer, otherwise the item's own colour.
    uint32 LineTextColor(int32 index, bool highlights, uint32 itemColor, uint32 selectionColor) const;
    static uint32 InkOn(uint32 background);
    static constexpr uint32 DarkInk = 0xFF1A1A1Au;
    static constexpr uint32 LightInk = 0xFFFFFFFFu;

    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    void OnMouseDown(int button, int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseWheel(int steps, int x, int y) override;
    void OnMouseLeave() override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    // Hands (count, top) to the scroll bar.
    void Draw() override;

protected:
    // The width of a row: the list less a margin on each side, less the room
    // the scroll bar takes when there is one.
    static constexpr int32 ScrollBarRoom = 20;
    int32 RowWidth(bool scrollBar) const { return Width - 2 * Margin - (scrollBar ? ScrollBarRoom : 0); }

    int32 LineHeight = 0;
    int32 VisibleLines = 0;
    int32 Top = 0;
    bool Selectable = false;
    int32 Selection = -1;
    int32 Hover = -1;
    int64 LastClick = 0;
    bool HasScrollBar = false;
    GScrollbar ScrollBar;
    int32 LastSound = -1;
};
