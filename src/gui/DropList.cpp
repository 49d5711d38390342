/*
 * Shows the selected item in a box and, while open, a column of item rows hung on the box's frame.
 * ToggleOpen builds and destroys that column and takes and gives back the mouse capture with it.
 * Adding or clearing items and changing the selection close the column first, so its frames match
 * the items. The mouse handlers turn a point into a row with RowAt, and Pick makes the choice and
 * tells the parents. Draw brings glyphs, colours and texts up to date after a change has marked
 * the box dirty.
 */
#include "gui/DropList.h"

#include "engine/include/LayoutTypes.h"
#include "gui/SkinInfo.h"

namespace
{

constexpr uint32 FrameAlign = uint32(ANCHOR_LEFT | ANCHOR_TOP);
} // namespace

// Clear closes an open column, which destroys its frames and releases the capture.
GDropList::~GDropList() { Clear(); }

void GDropList::Create()
{
    Font = GWidgetResources::GetFont(STD_FONT_MEDIUM);
    SetImage(GWidgetResources::GetWidgetSheet(), GLYPH_BOX);
    GWidget::Create();
    Layout().CreateFrame(TextFrame, GFrameKinds::KindText, Frame, 2, 0, 140, Height, FrameAlign);
    MarkDirty();
}

void GDropList::SetBoxWidth(int width)
{
    if (width <= 0 || Frame == 0)
        return;
    // A width above 0 also makes Draw keep the frame's size instead of taking the glyph's.
    BoxWidth = width;
    SetSize(width, Height);
    MarkDirty();
}

int32 GDropList::AddItem(const GWChar* text, uint32 data)
{
    // Row frames are made for the items present at opening; an item added to an open column would
    // have none for Draw to use.
    if (Open)
        ToggleOpen();
    const int32 index = Items.AddEmpty();
    Items[index].Text = GWideString(text != nullptr ? text : u"");
    Items[index].Data = data;
    MarkDirty();
    return index;
}

void GDropList::SetItemText(int32 index, const GWChar* text)
{
    if (!Items.IsValidIndex(index))
        return;
    const GWideString value(text != nullptr ? text : u"");
    if (Items[index].Text == value)
        return;
    Items[index].Text = value;
    MarkDirty();
}

uint32 GDropList::GetItemData(int32 index) const { return Items.IsValidIndex(index) ? Items[index].Data : 0; }

// Returns the former selection, or -1 when the index is refused or already current. -1 also comes
// back when nothing was selected before. Passing -1 clears the selection.
int32 GDropList::SetSelection(int32 index)
{
    if (index >= Items.GetCount() || index < -1 || index == Selection)
        return -1;
    if (Open)
        ToggleOpen();
    const int32 previous = Selection;
    Selection = index;
    MarkDirty();
    return previous;
}

void GDropList::SetEnabled(bool enabled)
{
    // Closed before disabling, because the press and release handlers ignore a disabled list and
    // could no longer close the column.
    if (!enabled && Open)
        ToggleOpen();
    OwnEnabled = enabled;
    MarkDirty();
}

void GDropList::Clear()
{
    if (Open)
        ToggleOpen();
    Selection = -1;
    Items.Clear();
    MarkDirty();
}

void GDropList::ToggleOpen()
{
    GILayout& layout = Layout();
    if (Open)
    {
        for (GDropListItem& item : Items)
        {
            layout.DestroyFrame(item.RowFrame);
            item.RowFrame = 0;
            // The text frame is a child of the row frame and goes with it, so its id is just
            // cleared.
            item.RowTextFrame = 0;
        }
        layout.DestroyFrame(BottomFrame);
        BottomFrame = 0;
        ReleaseCapture();
        Open = false;
        MarkDirty();
        return;
    }
    if (Items.IsEmpty() || Frame == 0)
        return;
    HoverItem = Selection;
    // The column covers the widgets below the box.
    layout.BringToFront(Frame);
    const uint32 sheet = GWidgetResources::GetWidgetSheet();
    const uint32 normal = GetSkin().NormalColor;
    // The rows are as wide as the box, so their texts stay on them; the
    // column opens upward when the parent's panel ends before it would.
    int boxWidth = 0, boxHeight = 0;
    layout.GetSize(Frame, boxWidth, boxHeight);
    if (boxWidth <= 0)
        boxWidth = Width;
    // Example: 6 rows of 20 and a bottom of 5 make 125. A box 25 high at Y 150 in a parent 280
    // high would end at 300, and 150 leaves room above, so the column starts at -125. Without that
    // room it opens downward all the same.
    const int32 column = RowHeight * Items.GetCount() + BottomHeight;
    ColumnTop = Height;
    if (Parent != nullptr && Y + Height + column > Parent->GetHeight() && Y >= column)
        ColumnTop = -column;
    for (int32 i = 0; i < Items.GetCount(); ++i)
    {
        GDropListItem& item = Items[i];
        layout.CreateFrame(item.RowFrame, GFrameKinds::KindImage, Frame, 0, ColumnTop + RowHeight * i,
                           boxWidth, RowHeight, FrameAlign);
        layout.SetImageKeepSize(item.RowFrame, sheet, GLYPH_ROW);
        layout.CreateFrame(item.RowTextFrame, GFrameKinds::KindText, item.RowFrame, 2, 0, boxWidth - 4,
                           RowHeight, FrameAlign);
        layout.SetColor(item.RowTextFrame, normal);
        layout.SetText(item.RowTextFrame, Font, 0, item.Text.CStr());
    }
    layout.CreateFrame(BottomFrame, GFrameKinds::KindImage, Frame, 0,
                       ColumnTop + RowHeight * Items.GetCount(), boxWidth, BottomHeight, FrameAlign);
    layout.SetImageKeepSize(BottomFrame, sheet, GLYPH_BOTTOM);
    // With the capture, a press outside the box still arrives here and closes the column.
    SetCapture();
    Open = true;
    // The open box's look at once, not at the pointer's next move.
    MarkDirty();
}

int32 GDropList::RowAt(int x, int y) const
{
    if (!Open || x < 0 || x > Width || y < ColumnTop || y >= ColumnTop + RowHeight * Items.GetCount())
        return -1;
    // ColumnTop is negative for a column that opens upward: with -125 and rows of 20, y -60 gives
    // 65 / 20 = row 3. The bottom strip counts as no row.
    return (y - ColumnTop) / RowHeight;
}

// Choosing another item closes the column inside SetSelection; the current item is refused there
// and leaves it open, so callers test Open afterwards. The parents are told in both cases.
void GDropList::Pick(int32 index)
{
    SetSelection(index);
    LastSound = ClickSound;
    GWidgetResources::PlaySound(ClickSound);
    NotifyParents(DropListCode::Picked, uint32(Selection));
}

void GDropList::OnMouseEnter()
{
    // Stored even while disabled, so the hover look is right once the list is enabled.
    Hover = true;
    if (!OwnEnabled)
        return;
    LastSound = HoverSound;
    GWidgetResources::PlaySound(HoverSound);
    MarkDirty();
}

void GDropList::OnMouseLeave()
{
    Hover = false;
    if (OwnEnabled)
        MarkDirty();
}

void GDropList::OnMouseMove(int x, int y)
{
    if (!OwnEnabled)
        return;
    // Worked out from the point, since under capture moves also arrive from outside the box.
    const bool hover = x >= 0 && x < Width && y >= 0 && y < Height;
    if (hover != Hover)
        MarkDirty();
    Hover = hover;
    const int32 row = RowAt(x, y);
    // Off the rows, the last row pointed at stays lit.
    if (row != -1)
    {
        HoverItem = row;
        MarkDirty();
    }
}

void GDropList::OnMouseDown(int button, int x, int y)
{
    if (!OwnEnabled || button != 0)
        return;
    if (!Open)
    {
        LastSound = ClickSound;
        GWidgetResources::PlaySound(ClickSound);
        ToggleOpen();
        return;
    }
    const int32 row = RowAt(x, y);
    if (row != -1)
        Pick(row);
    // Picking the current item again leaves the column open until here.
    if (Open)
        ToggleOpen();
    MarkDirty();
}

void GDropList::OnMouseUp(int button, int x, int y)
{
    if (!OwnEnabled || button != 0 || !Open)
        return;
    // The release of the opening press usually falls on the box, which is no row, so the column
    // stays open for a second press. Dragging to a row and releasing there picks it at once.
    const int32 row = RowAt(x, y);
    if (row == -1)
        return;
    Pick(row);
    if (Open)
        ToggleOpen();
    MarkDirty();
}

void GDropList::Draw()
{
    if (Frame == 0)
        return;
    GILayout& layout = Layout();
    const GSkinInfo& skin = GetSkin();
    const uint32 sheet = GWidgetResources::GetWidgetSheet();
    int glyph = GLYPH_BOX;
    uint32 colour = skin.NormalColor;
    if (Open)
    {
        for (int32 i = 0; i < Items.GetCount(); ++i)
        {
            const GDropListItem& item = Items[i];
            const bool hover = i == HoverItem;
            // The light row under the pointer takes the active (white) ink;
            // the disabled grey would not read on it.
            layout.SetColor(item.RowTextFrame, hover ? skin.ActiveColor : skin.NormalColor);
            // Set again on each draw, so a text changed by SetItemText also shows in an open
            // column.
            layout.SetText(item.RowTextFrame, Font, 0, item.Text.CStr());
            layout.SetImageKeepSize(item.RowFrame, sheet, hover ? GLYPH_ROW_HOVER : GLYPH_ROW);
        }
        glyph = GLYPH_BOX_OPEN;
    }
    else if (!OwnEnabled)
        glyph = GLYPH_BOX_DISABLED;
    else if (Hover)
    {
        glyph = GLYPH_BOX_HOVER;
        colour = skin.ActiveColor;
    }
    if (BoxWidth > 0)
        layout.SetImageKeepSize(Frame, sheet, glyph);
    else
        layout.SetImage(Frame, sheet, glyph);
    layout.SetColor(TextFrame, colour);
    layout.SetText(TextFrame, Font, 0, Items.IsValidIndex(Selection) ? Items[Selection].Text.CStr() : u"");
}
