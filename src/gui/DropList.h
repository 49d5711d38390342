#pragma once
// GDropList: a closed box showing the chosen item that opens a column of
// items below itself when clicked, and reports a pick with "LD00" (the
// item's index) through NotifyParents, even when the picked item already was
// the selection. While open it holds the mouse capture, so every click
// reaches it: one on a row picks, one anywhere else only closes. A press on
// the box, a drag down the column and a release on a row also picks.
//
// Two ways to disable it: its own flag (SetEnabled) keeps it hit by the
// pointer but deaf to presses, with the disabled box glyph; the widget's
// Enable takes it out of the pointer's reach altogether and keeps its look.
// Adding an item, a selection set in code, disabling and clearing close the
// column first.

#include "core/templates/Array.h"
#include "gui/Widget.h"

// The drop list's notification code: the picked item's index.
namespace DropListCode
{
inline constexpr uint32 Picked = GCode("LD00");
} // namespace DropListCode

struct GDropListItem
{
    GWideString Text;
    uint32 Data = 0;         // the owner's value
    uint32 RowFrame = 0;     // exists while open
    uint32 RowTextFrame = 0; // a child of the row frame
};
G_RELOCATABLE(GDropListItem)

class GDropList : public GWidget
{
public:
    static constexpr int32 RowHeight = 20;
    // Interface sound slots.
    static constexpr int32 HoverSound = 1;
    static constexpr int32 ClickSound = 2;

    // Glyphs of the controls sheet.
    enum : int32
    {
        GLYPH_BOX = 10,
        GLYPH_BOX_HOVER = 11,
        GLYPH_BOX_OPEN = 12,
        GLYPH_BOX_DISABLED = 13,
        GLYPH_ROW = 14,
        GLYPH_ROW_HOVER = 15,
        GLYPH_BOTTOM = 16,
    };

    GDropList() = default;
    // As Clear.
    ~GDropList() override;

    // Takes the size of the closed box glyph; parent and position set
    // beforehand.
    void Create();
    // After Create: a box of another width than its glyph (stretched), for
    // lists of short items that share a row. A width of 0 or less changes
    // nothing.
    void SetBoxWidth(int width);
    // Returns the new item's index.
    int32 AddItem(const GWChar* text, uint32 data);
    // An index outside the list is ignored.
    void SetItemText(int32 index, const GWChar* text);
    // 0 for an index outside the list.
    uint32 GetItemData(int32 index) const;
    int32 GetSelection() const { return Selection; }
    // Returns the previous selection; an index past the list, below -1 or
    // equal to the current one is refused with -1 and changes nothing.
    int32 SetSelection(int32 index);
    void SetEnabled(bool enabled);
    void Clear();
    // Opens a closed list (not an empty one) or closes an open one.
    void ToggleOpen();

    void OnMouseDown(int button, int x, int y) override;
    void OnMouseUp(int button, int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void Draw() override;

    bool IsOwnEnabled() const { return OwnEnabled; }
    bool IsOpen() const { return Open; }
    bool IsHover() const { return Hover; }
    int32 GetHoverItem() const { return HoverItem; }
    int32 GetItemCount() const { return Items.GetCount(); }
    const GDropListItem& GetItem(int32 index) const { return Items[index]; }
    uint32 GetTextFrame() const { return TextFrame; }
    uint32 GetBottomFrame() const { return BottomFrame; }
    int32 GetColumnTop() const { return ColumnTop; }
    static constexpr int32 BottomHeight = 6;
    // The interface sound slot last asked for, -1 = none.
    int32 GetLastSound() const { return LastSound; }

private:
    // The item row under a point while open, -1 = none. The right edge
    // (x = width) still counts.
    int32 RowAt(int x, int y) const;
    void Pick(int32 index);

    uint32 Font = 0;
    // 0: the glyph's own width.
    int BoxWidth = 0;
    bool OwnEnabled = true;
    bool Hover = false;
    bool Open = false;
    // Where the open column starts in the box's frame: right below the box,
    // or above it when the box's parent has no room for it below.
    int32 ColumnTop = 0;
    int32 Selection = -1;
    int32 HoverItem = -1;
    uint32 TextFrame = 0;
    uint32 BottomFrame = 0;
    GArray<GDropListItem> Items;
    int32 LastSound = -1;
};
