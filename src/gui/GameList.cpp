/*
 * Builds and paints a list whose lines each hold three text cells. Create makes one row frame per
 * visible line with three text frames inside it, so the number of frames follows visibleLines and
 * not the item count. Scrolling moves none of them: Draw writes item Top + i into line i each
 * time. Adding an item only stores it and marks the widget dirty.
 */
#include "gui/GameList.h"

#include "engine/include/LayoutTypes.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "gui/SkinInfo.h"

namespace
{

constexpr uint32 kFrameAlign = ANCHOR_LEFT | ANCHOR_TOP;
constexpr int kTextAlignment = 0;
} // namespace

void GGameList::Create(uint32 font, int32 visibleLines, int32 width2, int32 width3, int32 gap1, int32 gap2,
                       bool background, bool scrollBar, bool selectable)
{
    Font = font;
    const int32 lineHeight = GEngine::GetCurrent()->GetFontLineHeight(font);
    // Must run before the rows are made: they are children of the frame it creates.
    GGenericListBox::Create(lineHeight, visibleLines, selectable, background, scrollBar);
    const int32 rowWidth = RowWidth(scrollBar);
    // With widths 100 and 100 and gaps 2 and 2, the columns start at 5, 107 and 209.
    const int32 columnX[3] = {5, width2 + gap1 + 5, width2 + width3 + gap1 + gap2 + 5};
    const int32 columnWidth[3] = {width2, width3, Width - width2 - width3};
    GILayout& layout = Layout();
    for (int32 i = 0; i < visibleLines; ++i)
    {
        uint32 row = 0;
        layout.CreateFrame(row, GFrameKinds::KindImage, Frame, Margin, Margin + i * lineHeight, rowWidth,
                           lineHeight, kFrameAlign);
        layout.SetColor(row, 0);
        RowFrames.Add(row);
        for (int c = 0; c < 3; ++c)
        {
            uint32 text = 0;
            layout.CreateFrame(text, GFrameKinds::KindText, row, columnX[c], 0, columnWidth[c], lineHeight,
                               kFrameAlign);
            ColumnFrames[c].Add(text);
        }
    }
    MarkDirty();
}

int32 GGameList::AddItem(const GWChar* first, const GWChar* second, const char* third, uint32 colour)
{
    const int32 index = Items.AddEmpty();
    GGameListItem& item = Items[index];
    item.FirstText = first;
    item.SecondText = second;
    item.ThirdText = third;
    item.Color = colour;
    MarkDirty();
    return index;
}

uint32 GGameList::GetColumnFrame(int32 column, int32 line) const
{
    if (column < 0 || column >= 3 || !ColumnFrames[column].IsValidIndex(line))
        return 0;
    return ColumnFrames[column][line];
}

// Touches the storage only. The base's RemoveItem and Clear adjust selection and scroll position
// and mark the list dirty around this call.
bool GGameList::RemoveItemAt(int32 index)
{
    if (!Items.IsValidIndex(index))
        return false;
    Items.Remove(index);
    return true;
}

void GGameList::Draw()
{
    if (Frame != 0)
    {
        GILayout& layout = Layout();
        for (int32 i = 0; i < RowFrames.GetCount(); ++i)
        {
            const int32 index = Top + i;
            const bool selected = Selectable && index == Selection;
            // Written for every line, so a line that lost the selection gets its 0 back.
            layout.SetColor(RowFrames[i], selected ? SelectionColor : 0);
            if (!Items.IsValidIndex(index))
            {
                // Lines past the last item are blanked, since their frames still hold the texts of
                // an earlier draw.
                for (const GArray<uint32>& frames : ColumnFrames)
                    layout.SetText(frames[i], Font, kTextAlignment, u"");
                continue;
            }
            const GGameListItem& item = Items[index];
            const uint32 color = LineTextColor(index, Selectable, item.Color, SelectionColor);
            // A named local, because texts keeps a pointer into it until the loop below ends.
            const GWideString third(item.ThirdText);
            const GWChar* texts[3] = {item.FirstText.CStr(), item.SecondText.CStr(), third.CStr()};
            for (int c = 0; c < 3; ++c)
            {
                layout.SetText(ColumnFrames[c][i], Font, kTextAlignment, texts[c]);
                layout.SetColor(ColumnFrames[c][i], color);
            }
        }
    }
    GGenericListBox::Draw();
}
