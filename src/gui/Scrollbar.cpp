/*
 * Turns a total, a page and a position into a thumb on a track, and mouse input into requests to
 * the owner. Draw computes ThumbHeight and ThumbTop, and the mouse handlers test against these
 * stored values, so a hit refers to the thumb as last laid out. A request leaves Position alone;
 * it changes when the owner calls SetRange. A press on an arrow or the thumb takes the capture and
 * lasts until OnMouseUp, with Repeat timing further arrow steps through OnTimer.
 */
#include "gui/Scrollbar.h"

#include <cmath>

#include "engine/include/LayoutTypes.h"
#include "gui/SkinInfo.h"

namespace
{

constexpr uint32 FrameAlign = uint32(ANCHOR_LEFT | ANCHOR_TOP);
} // namespace

GScrollbar::~GScrollbar() { Repeat.Stop(*this); }

void GScrollbar::Create(int x, int y, int height, int32 page)
{
    SetRect(x, y, BarWidth, height);
    GWidget::Create();
    Page = page;
    GILayout& layout = Layout();
    const uint32 sheet = GWidgetResources::GetWidgetSheet();
    uint32 track = 0;
    // The track first so that the thumb and the arrows lie over it.
    layout.CreateFrame(track, GFrameKinds::KindImage, Frame, 1, ArrowHeight, 0, 0, FrameAlign);
    layout.SetImage(track, sheet, GLYPH_TRACK_TOP);
    // The middle piece fills what two arrows of 20 and two caps of 2 leave, hence height - 44. At
    // height 240 it starts at 22 and runs 196 pixels to 218, where the bottom cap begins.
    layout.CreateFrame(track, GFrameKinds::KindImage, Frame, 1, ArrowHeight + 2, 18, height - 44, FrameAlign);
    layout.SetImageKeepSize(track, sheet, GLYPH_TRACK_MIDDLE);
    layout.CreateFrame(track, GFrameKinds::KindImage, Frame, 1, height - ArrowHeight - 2, 0, 0, FrameAlign);
    layout.SetImage(track, sheet, GLYPH_TRACK_BOTTOM);
    layout.CreateFrame(ThumbTopFrame, GFrameKinds::KindImage, Frame, 2, ArrowHeight, 0, 0, FrameAlign);
    layout.SetImage(ThumbTopFrame, sheet, GLYPH_THUMB_TOP);
    layout.CreateFrame(ThumbMiddleFrame, GFrameKinds::KindImage, Frame, 2, ArrowHeight, 16, 0, FrameAlign);
    layout.SetImageKeepSize(ThumbMiddleFrame, sheet, GLYPH_THUMB_MIDDLE);
    layout.CreateFrame(ThumbBottomFrame, GFrameKinds::KindImage, Frame, 2, ArrowHeight, 0, 0, FrameAlign);
    layout.SetImage(ThumbBottomFrame, sheet, GLYPH_THUMB_BOTTOM);
    layout.CreateFrame(UpFrame, GFrameKinds::KindImage, Frame, 0, 0, 0, 0, FrameAlign);
    layout.SetImage(UpFrame, sheet, GLYPH_SCROLL_UP);
    layout.CreateFrame(DownFrame, GFrameKinds::KindImage, Frame, 0, height - ArrowHeight, 0, 0, FrameAlign);
    layout.SetImage(DownFrame, sheet, GLYPH_SCROLL_DOWN);
    MarkDirty();
}

// Stores both values unclamped, so GetPosition returns just what the owner passed; Draw limits the
// position for the thumb alone.
void GScrollbar::SetRange(int32 total, int32 position)
{
    Total = total;
    Position = position;
    MarkDirty();
}

void GScrollbar::Draw()
{
    if (Frame == 0 || !Enabled)
        return;
    GILayout& layout = Layout();
    const uint32 sheet = GWidgetResources::GetWidgetSheet();
    const int32 length = TrackLength();
    if (Total > Page)
    {
        // The thumb takes the share of the track that the page takes of the total. At height 240
        // the track is 200: page 10 of 40 lines gives a thumb of 50, and position 15 puts its top
        // at 150 * 15 / 30 + 20 = 95.
        ThumbHeight = int32(double(Page) * length / Total);
        if (ThumbHeight <= MinThumbHeight)
            ThumbHeight = MinThumbHeight;
        // During a drag OnMouseMove sets ThumbTop; recomputing it here would make the thumb jump
        // from line to line instead of following the pointer.
        if (!Dragging)
        {
            // A first line past the end (the owner allows it) keeps the thumb
            // on the track.
            const int32 position = Position < 0 ? 0 : Position > Total - Page ? Total - Page : Position;
            ThumbTop = int32(double(length - ThumbHeight) * position / (Total - Page) + ArrowHeight);
        }
        layout.SetPosition(ThumbTopFrame, 2, ThumbTop);
        layout.SetRect(ThumbMiddleFrame, 2, ThumbTop + 1, 16, ThumbHeight - 2);
        layout.SetPosition(ThumbBottomFrame, 2, ThumbTop + ThumbHeight - 2);
        layout.SetVisible(ThumbTopFrame, true);
        layout.SetVisible(ThumbMiddleFrame, true);
        layout.SetVisible(ThumbBottomFrame, true);
        int up = GLYPH_SCROLL_UP;
        int down = GLYPH_SCROLL_DOWN;
        if (UpPressed)
            up = GLYPH_SCROLL_UP + 2;
        else if (DownPressed)
            down = GLYPH_SCROLL_DOWN + 2;
        else if (UpHover)
            up = GLYPH_SCROLL_UP + 1;
        else if (DownHover)
            down = GLYPH_SCROLL_DOWN + 1;
        layout.SetImage(UpFrame, sheet, up);
        layout.SetImage(DownFrame, sheet, down);
    }
    else
    {
        layout.SetImage(UpFrame, sheet, GLYPH_SCROLL_UP + 3);
        layout.SetImage(DownFrame, sheet, GLYPH_SCROLL_DOWN + 3);
        layout.SetVisible(ThumbTopFrame, false);
        layout.SetVisible(ThumbMiddleFrame, false);
        layout.SetVisible(ThumbBottomFrame, false);
    }
}

void GScrollbar::OnMouseDown(int button, int, int y)
{
    if (button != 0)
        return;
    if (y < ArrowHeight)
    {
        UpPressed = true;
        DownPressed = false;
        Dragging = false;
    }
    else if (y >= Height - ArrowHeight)
    {
        DownPressed = true;
        UpPressed = false;
        Dragging = false;
    }
    else if (y < ThumbTop)
    {
        // A press on the bare track asks for one page and returns before the capture and the
        // timer, so it does not repeat while held.
        NotifyParents(ScrollbarCode::LinesUp, uint32(Page));
        return;
    }
    else if (y >= ThumbTop + ThumbHeight)
    {
        NotifyParents(ScrollbarCode::LinesDown, uint32(Page));
        return;
    }
    else
    {
        Dragging = true;
        UpPressed = false;
        DownPressed = false;
        // Keeps the grabbed point under the pointer: with the thumb at 95 and a press at 105 the
        // offset is -10, so a move to 125 puts the top at 115.
        DragOffset = ThumbTop - y;
    }
    SetCapture();
    MarkDirty();
    if (Dragging)
        return;
    LastSound = ArrowSound;
    GWidgetResources::PlaySound(ArrowSound);
    Repeat.Start(*this);
    NotifyParents(UpPressed ? ScrollbarCode::LinesUp : ScrollbarCode::LinesDown, 1);
}

void GScrollbar::OnTimer(uint32 id)
{
    if (Repeat.OnTimer(*this, id, UpPressed || DownPressed))
        NotifyParents(UpPressed ? ScrollbarCode::LinesUp : ScrollbarCode::LinesDown, 1);
}

void GScrollbar::OnMouseUp(int button, int x, int y)
{
    if (button != 0)
        return;
    Dragging = false;
    ReleaseCapture();
    MarkDirty();
    if (UpPressed || DownPressed)
    {
        Repeat.StopRepeat(*this);
        // The pointer may have left the arrow while it was held, so hover is worked out again from
        // the release point.
        UpHover = x >= 0 && x < ArrowHeight && y >= 0 && y < ArrowHeight;
        DownHover = x >= 0 && x < ArrowHeight && y >= Height - ArrowHeight && y < Height;
        UpPressed = false;
        DownPressed = false;
    }
}

void GScrollbar::OnMouseMove(int x, int y)
{
    UpHover = x >= 0 && x < ArrowHeight && y >= 0 && y < ArrowHeight;
    DownHover = x >= 0 && x < ArrowHeight && y >= Height - ArrowHeight && y < Height;
    const int32 travel = TrackLength() - ThumbHeight;
    // Nothing to scroll (or no room to move the thumb): a drag has no line
    // to reach.
    if (!Dragging || Total <= Page || travel <= 0)
    {
        MarkDirty();
        return;
    }
    int32 top = DragOffset + y;
    if (top < ArrowHeight)
        top = ArrowHeight;
    if (top > travel + ArrowHeight)
        top = travel + ArrowHeight;
    ThumbTop = top;
    // Inverse of the mapping in Draw, rounded to the nearest line: with the same numbers a top of
    // 115 gives 30 * 95 / 150 = 19.
    int32 position = int32(std::lround(double(Total - Page) * (top - ArrowHeight) / travel));
    if (position < 0)
        position = 0;
    if (position > Total - Page)
        position = Total - Page;
    // Only a new line is worth a request; smaller moves just redraw the thumb at its new place.
    if (position != Position)
        NotifyParents(ScrollbarCode::FirstLine, uint32(position));
    else
        MarkDirty();
}

void GScrollbar::OnMouseLeave()
{
    // A held arrow or a drag goes on; OnMouseUp ends it.
    UpHover = false;
    DownHover = false;
    MarkDirty();
}
