/*
 * Lays out a horizontal slider from skin images and converts between pointer positions and
 * integers counted from 0. The mouse handlers change Value, DragDelta and the pressed and hover
 * flags; Draw later turns that state into the thumb's place and the arrows' images. Arrow presses
 * and timer ticks send a step code, which NotifyParents offers to the sender first, so OnCommand
 * makes the step. Create has to run first, since the position arithmetic needs the widths it
 * measures.
 */
#include "gui/Slider.h"

#include "core/dstruct/Localizer.h"
#include "engine/include/LayoutTypes.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "gui/SkinInfo.h"

namespace
{

constexpr uint32 FrameAlign = uint32(ANCHOR_LEFT | ANCHOR_TOP);
constexpr int32 LabelAlignment = 2; // centred on the frame's x
} // namespace

GSliderH::~GSliderH() { Repeat.Stop(*this); }

void GSliderH::Create(int x, int y, int width, int32 maximum, int32 value, const GArray<GWideString>& labelKeys)
{
    const uint32 smallFont = GWidgetResources::GetFont(STD_FONT_SMALL);
    LabelHeight = labelKeys.IsEmpty() ? 0 : GEngine::GetCurrent()->GetFontLineHeight(smallFont);
    // Set before GWidget::Create, which makes the frame from this rectangle. Width and height are
    // provisional until SetSize below, when the images have been measured.
    SetRect(x, y - LabelHeight, width, 22 + LabelHeight);
    GWidget::Create();
    Maximum = maximum;
    Value = value;
    GILayout& layout = Layout();
    const uint32 sheet = GWidgetResources::GetWidgetSheet();
    int unused = 0;
    layout.CreateFrame(LeftArrowFrame, GFrameKinds::KindImage, Frame, 0, LabelHeight, 0, 0, FrameAlign);
    layout.SetImage(LeftArrowFrame, sheet, GLYPH_LEFT);
    layout.GetSize(LeftArrowFrame, ArrowWidth, unused);
    int trackWidth = 0, trackHeight = 0;
    layout.CreateFrame(TrackFrame, GFrameKinds::KindImage, Frame, ArrowWidth + 2, LabelHeight + 4, 0, 0, FrameAlign);
    layout.SetImage(TrackFrame, sheet, GLYPH_TRACK);
    layout.GetSize(TrackFrame, trackWidth, trackHeight);
    layout.CreateFrame(RightArrowFrame, GFrameKinds::KindImage, Frame, ArrowWidth + trackWidth + 4, LabelHeight, 0, 0,
                       FrameAlign);
    layout.SetImage(RightArrowFrame, sheet, GLYPH_RIGHT);
    // Arrows, track and two gaps of 2 pixels. OverRight and TrackLength depend on this sum: with
    // arrows 20, track 200 and thumb 10 wide, Width is 244, the right arrow starts at 224 and the
    // thumb travels 190.
    SetSize(2 * ArrowWidth + trackWidth + 4, trackHeight + LabelHeight + 8);
    layout.CreateFrame(ThumbFrame, GFrameKinds::KindImage, Frame, 0, 0, 0, 0, FrameAlign);
    layout.SetImage(ThumbFrame, sheet, GLYPH_THUMB);
    int thumbHeight = 0;
    layout.GetSize(ThumbFrame, ThumbWidth, thumbHeight);
    const int32 count = labelKeys.GetCount();
    // Centre of the thumb at value 0. In the same example five labels start at 27 and stand 190 /
    // 4 = 47 pixels apart; the lost remainder puts the last 2 pixels short of the thumb's centre
    // at the maximum. A single label gets step 0.
    const int32 x0 = ThumbWidth / 2 + ArrowWidth + 2;
    const int32 step = count > 1 ? (trackWidth - ThumbWidth) / (count - 1) : 0;
    const GLocalizer& localizer = GLocalizer::Get();
    for (int32 i = 0; i < count; ++i)
    {
        uint32 label = 0;
        layout.CreateFrame(label, GFrameKinds::KindText, Frame, x0 + i * step, 0, 0, 0, FrameAlign);
        layout.SetText(label, smallFont, LabelAlignment, localizer.LookupW(labelKeys[i]).CStr());
        LabelFrames.Add(label);
    }
    ThumbY = (trackHeight - thumbHeight) / 2 + LabelHeight + 4;
    // The first redraw places the thumb at the value (also on a disabled
    // slider); until then it would sit at the frame's corner.
    Redraw = true;
    MarkDirty();
}

void GSliderH::SetValue(int32 value)
{
    Value = value;
    Redraw = true;
    MarkDirty();
}

// Value stays as it is and still counts from 0: after a range of 10 to 50 Maximum is 40, and a
// value of 15 stands for 25.
void GSliderH::SetRange(int32 minimum, int32 maximum, bool labelEnds)
{
    Maximum = maximum - minimum;
    if (labelEnds && LabelFrames.GetCount() >= 2)
    {
        const uint32 font = GWidgetResources::GetFont(STD_FONT_SMALL);
        const bool same = minimum == maximum;
        const GWideString low = same ? GWideString() : GWideString::Formatted(u"%d", minimum);
        const GWideString high = same ? GWideString() : GWideString::Formatted(u"%d", maximum);
        Layout().SetText(LabelFrames[0], font, LabelAlignment, low.CStr());
        Layout().SetText(LabelFrames[LabelFrames.GetCount() - 1], font, LabelAlignment, high.CStr());
    }
    MarkDirty();
}

int32 GSliderH::ValueAt(int x) const
{
    const int32 length = TrackLength();
    if (Maximum <= 0 || length <= 0)
        return 0;
    // Thumb offset divided by the pixels per value; the half added makes the later cut round to
    // the nearest. With a travel of 190, Maximum 10, arrows 20 and thumb 10, x = 36 gives 9 / 19 +
    // 0.5 = 0.97, so 0, and x = 37 gives 1.03, so 1.
    const float v = float(x - ThumbWidth / 2 - ArrowWidth - 2) / (float(length) / float(Maximum)) + 0.5f;
    // Clamped before the conversion: a float outside int32 has no integer.
    if (v <= 0.0f)
        return 0;
    if (v >= float(Maximum))
        return Maximum;
    return int32(v);
}

bool GSliderH::OverLeft(int x, int y) const
{
    // Coordinates count from the slider's own corner. The label row is left out, so OnMouseDown
    // treats a press there as one on the track.
    return x >= 0 && x < ArrowWidth && y >= LabelHeight && y < Height;
}

bool GSliderH::OverRight(int x, int y) const
{
    return x >= Width - ArrowWidth && x < Width && y >= LabelHeight && y < Height;
}

void GSliderH::Draw()
{
    // A disabled slider keeps its last look unless Create or SetValue asked for one more redraw.
    if (Frame == 0 || (!Enabled && !Redraw))
        return;
    Redraw = false;
    const int32 left = ArrowWidth + 2;
    const int32 length = TrackLength();
    const int32 right = left + (length > 0 ? length : 0);
    int32 x = left;
    if (Maximum > 0 && length > 0)
    {
        float f = float(length) / float(Maximum) * float(Value) + float(left);
        // Far outside the track either way: the clamp below decides.
        if (f < float(left - 65536))
            f = float(left - 65536);
        if (f > float(right + 65536))
            f = float(right + 65536);
        x = int32(f);
    }
    // During a drag Value keeps what the press set and the thumb follows the pointer by pixels; it
    // snaps to a whole value at release.
    if (Dragging)
        x += DragDelta;
    ThumbX = x < left ? left : x > right ? right : x;
    GILayout& layout = Layout();
    layout.SetPosition(ThumbFrame, ThumbX, ThumbY);
    layout.SetVisible(ThumbFrame, true);
    layout.SetVisible(TrackFrame, true);
    layout.SetVisible(LeftArrowFrame, true);
    layout.SetVisible(RightArrowFrame, true);
    const uint32 sheet = GWidgetResources::GetWidgetSheet();
    int leftGlyph = GLYPH_LEFT;
    int rightGlyph = GLYPH_RIGHT;
    if (LeftPressed)
        leftGlyph = GLYPH_LEFT + 2;
    else if (RightPressed)
        rightGlyph = GLYPH_RIGHT + 2;
    else if (LeftHover)
        leftGlyph = GLYPH_LEFT + 1;
    else if (RightHover)
        rightGlyph = GLYPH_RIGHT + 1;
    layout.SetImage(LeftArrowFrame, sheet, leftGlyph);
    layout.SetImage(RightArrowFrame, sheet, rightGlyph);
}

void GSliderH::OnMouseDown(int button, int x, int y)
{
    if (button != 0)
        return;
    LeftPressed = OverLeft(x, y);
    RightPressed = OverRight(x, y);
    if (!LeftPressed && !RightPressed)
    {
        Value = ValueAt(x);
        MarkDirty();
        NotifyParents(SliderCode::Tracking, uint32(Value));
        Dragging = true;
        PressX = x;
        DragDelta = 0;
    }
    SetCapture();
    MarkDirty();
    if (!LeftPressed && !RightPressed)
        return;
    LastSound = ArrowSound;
    GWidgetResources::PlaySound(ArrowSound);
    Repeat.Start(*this);
    // Starts with this slider, whose OnCommand takes the code, so the parents hear of the step
    // through Settled.
    NotifyParents(LeftPressed ? SliderCode::LeftStep : SliderCode::RightStep, 0);
}

bool GSliderH::OnCommand(GWidget* sender, uint32 code, uint32)
{
    if (sender != this || (code != SliderCode::LeftStep && code != SliderCode::RightStep))
        return false;
    // Widened: a value stored beyond the int32 range's ends by SetValue
    // must not overflow on the step.
    int64 stepped = int64(Value) + (code == SliderCode::LeftStep ? -1 : 1);
    // The upper limit goes first, so a negative Maximum still ends at 0. Settled is sent even if
    // the value was already at the end.
    if (stepped > Maximum)
        stepped = Maximum;
    if (stepped < 0)
        stepped = 0;
    Value = int32(stepped);
    MarkDirty();
    NotifyParents(SliderCode::Settled, uint32(Value));
    return true;
}

void GSliderH::OnTimer(uint32 id)
{
    // Depends on the press and not on hover, so sliding off the arrow does not end the hold.
    const bool held = LeftPressed || RightPressed;
    if (Repeat.OnTimer(*this, id, held))
        NotifyParents(LeftPressed ? SliderCode::LeftStep : SliderCode::RightStep, 0);
}

void GSliderH::OnMouseMove(int x, int y)
{
    LeftHover = OverLeft(x, y);
    RightHover = OverRight(x, y);
    if (Dragging)
    {
        DragDelta = x - PressX;
        NotifyParents(SliderCode::Tracking, uint32(ValueAt(x)));
    }
    MarkDirty();
}

void GSliderH::OnMouseUp(int button, int x, int y)
{
    if (button != 0)
        return;
    DragDelta = 0;
    ReleaseCapture();
    if (Dragging)
    {
        Value = ValueAt(x);
        // Cleared before the code goes out, so a handler finds the drag finished.
        Dragging = false;
        MarkDirty();
        NotifyParents(SliderCode::Settled, uint32(Value));
    }
    else if (LeftPressed || RightPressed)
    {
        Repeat.StopRepeat(*this);
        LeftHover = OverLeft(x, y);
        RightHover = OverRight(x, y);
        LeftPressed = false;
        RightPressed = false;
        MarkDirty();
    }
}

void GSliderH::OnMouseLeave()
{
    LeftHover = false;
    RightHover = false;
    MarkDirty();
}
