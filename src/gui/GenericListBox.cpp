/*
 * Keeps the scroll position, selection and hover line of a list and turns input into changes of
 * them. Mouse, wheel, keys and scroll bar commands end in Top, Selection or Hover; the widget is
 * marked dirty, and selection and scroll changes are reported to the parents. The item count is
 * asked from the derived class whenever it is needed. Draw hands that count and Top back to the
 * scroll bar, whose commands return through OnCommand.
 */
#include "gui/GenericListBox.h"

#include "core/time/Timer.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"
#include "platform/Events.h"

namespace
{
// Without a timer this is 0, which OnMouseDown reads as no earlier press, so no double click is
// reported.
int64 NowUs() { return GTimerInstance != nullptr ? GTimerInstance->GetTimeH() : 0; }
} // namespace

GGenericListBox::~GGenericListBox()
{
    if (ScrollBar.GetParent() == this)
    {
        // The bar's timers and capture go while it can still reach the
        // window; the base refuses to die with a child left.
        if (GWindow* window = GetWindow())
            window->ForgetWidget(&ScrollBar);
        RemoveChild(&ScrollBar);
    }
}

void GGenericListBox::Create(int32 lineHeight, int32 visibleLines, bool selectable, bool border, bool scrollBar)
{
    LineHeight = lineHeight;
    VisibleLines = visibleLines;
    Selectable = selectable;
    HasScrollBar = scrollBar;
    // Three lines of 16 give a height of 60. This comes before the scroll bar is created, whose
    // length is taken from Height (here 50).
    SetSize(Width, visibleLines * lineHeight + 2 * Margin);
    GWidget::Create();
    if (border)
        CreateBorder(this);
    if (scrollBar)
    {
        InsertChild(&ScrollBar);
        ScrollBar.Create(Width - 25, 5, Height - 10, visibleLines);
    }
}

bool GGenericListBox::SetSelectionSilent(int32 index)
{
    if (index < -1 || index >= GetItemCount())
        return false;
    Selection = index;
    MarkDirty();
    return true;
}

void GGenericListBox::SetTopIndex(int32 index)
{
    if (index < 0)
        return;
    Top = index;
    MarkDirty();
}

void GGenericListBox::ScrollIntoView(int32 index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    // With Top 0 and 5 visible lines, index 7 gives Top 3, so the item lands on the last line.
    if (index >= Top + VisibleLines)
        Top = index - VisibleLines + 1;
    if (Top > index)
        Top = index;
    if (Top < 0)
        Top = 0;
    MarkDirty();
    // Sent even when the item was already in view and Top did not change.
    NotifyParents(ListCode::Scrolled, 0);
}

void GGenericListBox::RemoveItem(int32 index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    // The selection is moved while the old count still holds: with item 4 selected, removing item
    // 2 selects 3.
    if (index == Selection)
        SetSelectionSilent(-1);
    else if (index < Selection)
        SetSelectionSilent(Selection - 1);
    RemoveItemAt(index);
    // One item went, so one step back is enough to refill the window: 10 items, 4 visible and Top
    // 6 become 9 items and Top 5.
    if (Top > 0 && GetItemCount() - Top < VisibleLines)
        --Top;
    MarkDirty();
}

void GGenericListBox::Clear()
{
    for (int32 count = GetItemCount(); count > 0; count = GetItemCount())
        if (!RemoveItemAt(count - 1))
            break;
    Top = 0;
    SetSelectionSilent(-1);
    MarkDirty();
}

int32 GGenericListBox::IndexAt(int y) const
{
    if (LineHeight <= 0)
        return -1;
    // With Top 2 and line height 16, y 40 gives 2 + 34 / 16 = 4. The result can lie past the last
    // item.
    return Top + (y - Margin) / LineHeight;
}

void GGenericListBox::OnMouseDown(int button, int, int y)
{
    if (!Selectable || button != 0)
        return;
    const int64 now = NowUs();
    // The press must hit the selected line itself: with Top 2, selection 4 and line height 16, y
    // from 38 to 53.
    if (LastClick != 0 && now - LastClick <= DoubleClickUs && Selection != -1 &&
        y >= LineHeight * (Selection - Top) + Margin && y < LineHeight * (Selection - Top + 1) + Margin)
    {
        // Forgets the pair, so a third quick press starts a new one.
        LastClick = 0;
        NotifyParents(ListCode::DoubleClick, uint32(Selection));
        return;
    }
    LastClick = now;
    // A press below the last item is refused here: the selection stays, with no sound and no code.
    if (SetSelectionSilent(IndexAt(y)))
    {
        LastSound = SelectSound;
        GWidgetResources::PlaySound(SelectSound);
        NotifyParents(ListCode::Selected, uint32(Selection));
    }
}

void GGenericListBox::OnMouseMove(int, int y)
{
    if (!Selectable)
        return;
    Hover = IndexAt(y);
    MarkDirty();
}

void GGenericListBox::OnMouseLeave()
{
    if (!Selectable)
        return;
    Hover = -1;
    MarkDirty();
}

void GGenericListBox::OnMouseWheel(int steps, int, int)
{
    // The wheel moves one line per call, whatever the size of steps.
    if (steps > 0)
    {
        if (Top <= 0)
            return;
        --Top;
    }
    else
    {
        if (Top + VisibleLines >= GetItemCount())
            return;
        ++Top;
    }
    MarkDirty();
    NotifyParents(ListCode::Scrolled, 0);
}

bool GGenericListBox::OnKeyDown(uint32 virtualKey, int)
{
    const bool up = virtualKey == Platform::VkUp;
    if (!up && virtualKey != Platform::VkDown)
        return false;
    const int32 count = GetItemCount();
    if (Selectable)
    {
        // With nothing selected (-1), down picks item 0 and up does nothing.
        const int32 next = up ? Selection - 1 : Selection + 1;
        // A list may refuse an item (a locked one): the selection stays.
        if (((up && Selection > 0) || (!up && Selection < count - 1)) && SetSelectionSilent(next))
        {
            ScrollIntoView(Selection);
            NotifyParents(ListCode::Selected, uint32(Selection));
        }
    }
    else if (up ? Top > 0 : Top + VisibleLines < count)
    {
        SetTopIndex(up ? Top - 1 : Top + 1);
        NotifyParents(ListCode::Scrolled, 0);
    }
    // Both keys count as handled even at the ends of the list.
    return true;
}

bool GGenericListBox::OnCommand(GWidget*, uint32 code, uint32 parameter)
{
    const int32 value = int32(parameter);
    if (code == ScrollbarCode::LinesUp)
    {
        if (Top >= 1)
        {
            Top = Top - value > 0 ? Top - value : 0;
            MarkDirty();
            NotifyParents(ListCode::Scrolled, 0);
        }
        return true;
    }
    if (code == ScrollbarCode::LinesDown)
    {
        const int32 count = GetItemCount();
        if (Top + VisibleLines < count)
        {
            // Stops at the last full window: 10 items, 4 visible, Top 5 and value 3 give 6, not 8.
            const int32 t = Top + value < count - VisibleLines ? Top + value : count - VisibleLines;
            if (t >= 0)
            {
                Top = t;
                MarkDirty();
            }
            NotifyParents(ListCode::Scrolled, 0);
        }
        return true;
    }
    if (code == ScrollbarCode::FirstLine)
    {
        if (value >= 0)
        {
            Top = value;
            MarkDirty();
        }
        NotifyParents(ListCode::Scrolled, 0);
        return true;
    }
    return false;
}

void GGenericListBox::Draw()
{
    if (HasScrollBar)
        ScrollBar.SetRange(GetItemCount(), Top);
}

uint32 GGenericListBox::InkOn(uint32 background)
{
    const uint32 r = background >> 16 & 0xFF, g = background >> 8 & 0xFF, b = background & 0xFF;
    // The weights add up to 1000, so this compares a brightness of 0 to 255 with 128 in whole
    // numbers. 0xFFFFF5CD gives 243430, above 128000, hence dark ink; alpha is ignored.
    return 299 * r + 587 * g + 114 * b >= 128 * 1000 ? DarkInk : LightInk;
}

uint32 GGenericListBox::LineTextColor(int32 index, bool highlights, uint32 itemColor,
                                      uint32 selectionColor) const
{
    // Tested before the hover, so a selected line under the pointer keeps its selection ink.
    if (highlights && index == Selection)
        return InkOn(selectionColor);
    if (highlights && index == Hover)
        return GetSkin().ActiveColor;
    return itemColor;
}
