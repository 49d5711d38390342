/*
 * Holds one-line text items in an array and shows a stretch of them through frames that Create
 * makes once, a row frame and a text frame per visible line. Adding and sorting change the array
 * and mark the widget dirty; Draw then copies the items from Top on into the frames. Create must
 * run before Draw has any lines to fill.
 */
#include "gui/ListBox.h"

#include <algorithm>

#include "engine/include/LayoutTypes.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "gui/SkinInfo.h"


GListBox::~GListBox()
{
    Items.Clear();
}

void GListBox::Create(uint32 font, int32 visibleLines, bool background, bool scrollBar, int32 alignment,
                      bool selectable)
{
    Font = font;
    Alignment = alignment;
    const int32 lineHeight = GEngine::GetCurrent()->GetFontLineHeight(font);
    GGenericListBox::Create(lineHeight, visibleLines, selectable, background, scrollBar);
    GILayout& layout = Layout();
    const uint32 align = uint32(ANCHOR_LEFT | ANCHOR_TOP);
    for (int32 i = 0; i < visibleLines; ++i)
    {
        uint32 row = 0;
        layout.CreateFrame(row, GFrameKinds::KindImage, Frame, Margin, Margin + i * lineHeight, RowWidth(scrollBar),
                           lineHeight, align);
        layout.SetColor(row, 0);
        uint32 text = 0;
        // The text frame is a child of its row, so its x counts from the row. Starting at 5 and
        // being 10 narrower leaves 5 on both sides: in a row 200 wide it runs from 5 to 195.
        layout.CreateFrame(text, GFrameKinds::KindText, row, 5, 0, RowWidth(scrollBar) - 10, lineHeight, align);
        RowFrames.Add(row);
        TextFrames.Add(text);
    }
    MarkDirty();
}

int32 GListBox::AddItem(const GWChar* text, const char* key, uint32 color, uint32 data)
{
    const int32 index = Items.AddEmpty();
    GListBoxItem& item = Items[index];
    item.Text = text;
    item.Key = key;
    item.Color = color;
    item.Data = data;
    MarkDirty();
    return index;
}

const GListBoxItem* GListBox::GetItem(int32 index) const
{
    // The pointer leads into the array itself, so do not keep it across an add, a sort or a
    // removal.
    return Items.IsValidIndex(index) ? &Items[index] : nullptr;
}

const GWChar* GListBox::GetItemText(int32 index) const
{
    return Items.IsValidIndex(index) ? Items[index].Text.CStr() : u"";
}

const char* GListBox::GetItemKey(int32 index) const
{
    return Items.IsValidIndex(index) ? Items[index].Key.CStr() : "";
}

void GListBox::Sort(int32 first)
{
    if (!Items.IsValidIndex(first))
        return;
    // std::sort is not stable, so items with equal text may change places. Items before first stay
    // put.
    std::sort(Items.begin() + first, Items.end(), [](const GListBoxItem& a, const GListBoxItem& b)
              { return a.Text.Compare(b.Text, true) < 0; });
    MarkDirty();
}

bool GListBox::RemoveItemAt(int32 index)
{
    if (!Items.IsValidIndex(index))
        return false;
    Items.Remove(index);
    return true;
}

void GListBox::Draw()
{
    if (Frame != 0)
    {
        GILayout& layout = Layout();
        for (int32 i = 0; i < RowFrames.GetCount(); ++i)
        {
            const int32 item = Top + i;
            layout.SetColor(RowFrames[i], item == Selection ? SelectionColor : 0);
            if (item < Items.GetCount())
            {
                layout.SetText(TextFrames[i], Font, Alignment, Items[item].Text.CStr());
                layout.SetColor(TextFrames[i],
                                LineTextColor(item, Selectable, Items[item].Color, SelectionColor));
            }
            else
                layout.SetText(TextFrames[i], Font, Alignment, u"");
        }
    }
    GGenericListBox::Draw();
}
