/*
 * Holds wrapped, coloured lines and shows a window of them through a fixed set of text frames, one
 * for each visible line. AddText changes Lines and leaves the frames alone; Draw copies the lines
 * from Top on into the frames, so scrolling needs no new ones. Create comes first, as wrapping
 * needs the font.
 */
#include "gui/TextBox.h"

#include <utility>

#include "engine/include/LayoutTypes.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"


void GTextBox::Create(uint32 font, int32 visibleLines, bool background, bool scrollBar, int32 alignment,
                      bool centreVertically)
{
    Font = font;
    Alignment = alignment;
    CentreVertically = centreVertically;
    const int32 lineHeight = GEngine::GetCurrent()->GetFontLineHeight(font);
    GGenericListBox::Create(lineHeight, visibleLines, false, background, scrollBar);
    GILayout& layout = Layout();
    const int32 width = Width - 2 * Margin - (scrollBar ? 20 : 0);
    LineFrames.Clear(visibleLines > 0 ? visibleLines : 0);
    for (int32 i = 0; i < LineFrames.GetCount(); ++i)
        layout.CreateFrame(LineFrames[i], GFrameKinds::KindText, Frame, LineX(), Margin + i * lineHeight, width,
                           lineHeight, uint32(ANCHOR_LEFT | ANCHOR_TOP));
    MarkDirty();
}

int32 GTextBox::GetTextWidth() const
{
    return Width - 2 * Margin - (HasScrollBar ? 20 : 0);
}

void GTextBox::AddText(GWideString text, uint32 colour)
{
    const int32 width = GetTextWidth();
    GIEngine& engine = *GEngine::GetCurrent();
    // BreakTextLine must put one line into line.Text and shorten text, or the loop would not end.
    while (!text.IsEmpty())
    {
        GTextBoxLine& line = Lines[Lines.AddEmpty()];
        engine.BreakTextLine(line.Text, Font, width, text);
        line.Color = colour;
    }
    const int32 count = Lines.GetCount();
    const int32 excess = count - (MaxLines > 0 ? MaxLines : 0);
    if (excess > 0)
    {
        // One pass instead of one shift of the whole array per dropped line.
        for (int32 i = 0; i + excess < count; ++i)
            std::swap(Lines[i], Lines[i + excess]);
        Lines.Resize(count - excess);
    }
    MarkDirty();
}

bool GTextBox::RemoveItemAt(int32 index)
{
    if (!Lines.IsValidIndex(index))
        return false;
    Lines.Remove(index);
    MarkDirty();
    return true;
}

int32 GTextBox::GetItemCount()
{
    return Lines.GetCount();
}

void GTextBox::Draw()
{
    if (Frame == 0)
        return;
    GILayout& layout = Layout();
    const int32 count = Lines.GetCount();
    int32 offset = 0;
    // Half the free height: 4 lines of height 12 in a box of 10 start 36 pixels lower.
    if (CentreVertically && count < VisibleLines)
        offset = (VisibleLines - count) * LineHeight / 2;
    for (int32 i = 0; i < LineFrames.GetCount(); ++i)
    {
        const int32 index = Top + i;
        // Frames past the last line are emptied, or text of removed lines would stay.
        if (index < count)
        {
            layout.SetText(LineFrames[i], Font, Alignment, Lines[index].Text.CStr());
            layout.SetColor(LineFrames[i], Lines[index].Color);
        }
        else
            layout.SetText(LineFrames[i], Font, Alignment, u"");
        layout.SetPosition(LineFrames[i], LineX(), offset + i * LineHeight + Margin);
    }
    GGenericListBox::Draw();
}

int32 GTextBox::LineX() const
{
    return Alignment == kAlignCentre ? Width / 2 : Margin;
}
