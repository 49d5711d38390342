#pragma once
// GSliderH: picks an integer from 0 to a maximum with a thumb on a track
// between a left and a right arrow, with optional labels spread evenly
// above the track. Its size comes from the skin's glyphs; the width given
// to Create does not survive.
//
// Codes through NotifyParents: "HS00" and "IS00" (0) for a left or right
// arrow step, at the press and on every auto-repeat, which the slider
// answers itself by moving the value and sending "JS00" (the settled
// value); "KS00" (the value under the pointer) when a press on the track
// jumps the thumb and on every move of the drag that follows, whose release
// sends "JS00". The owner adds the minimum of SetRange to what it receives.
//
// A maximum of 0 or less leaves the thumb at the left end and makes every
// value under the pointer 0 (the value per pixel would divide by it).

#include "core/templates/Array.h"
#include "gui/ArrowRepeat.h"
#include "gui/Widget.h"

// The slider's notification codes.
namespace SliderCode
{
inline constexpr uint32 LeftStep = GCode("HS00");  // left arrow (0)
inline constexpr uint32 RightStep = GCode("IS00"); // right arrow (0)
inline constexpr uint32 Settled = GCode("JS00");   // the settled value
inline constexpr uint32 Tracking = GCode("KS00");  // the value under the pointer
} // namespace SliderCode

class GSliderH : public GWidget
{
public:
    static constexpr int32 ArrowSound = 2;

    // Glyphs of the controls sheet.
    enum : int32
    {
        GLYPH_TRACK = 25,
        GLYPH_THUMB = 26,
        GLYPH_LEFT = 27, // + 1 hover, + 2 pressed
        GLYPH_RIGHT = 30,
    };

    GSliderH() = default;
    // Kills both timers.
    ~GSliderH() override;

    // The labels show the localised texts of their keys in the skin's small
    // font; the slider's top moves up by their line height so the track
    // stays at y.
    void Create(int x, int y, int width, int32 maximum, int32 value, const GArray<GWideString>& labelKeys);
    // Stored as given, beyond the maximum too (the thumb is drawn clamped);
    // also redraws a disabled slider once.
    void SetValue(int32 value);
    int32 GetValue() const { return Value; }
    int32 GetMaxValue() const { return Maximum; }
    // The maximum becomes maximum - minimum. With labelEnds and at least two
    // labels, the first and last show the minimum and the maximum (both
    // empty when they are equal).
    void SetRange(int32 minimum, int32 maximum, bool labelEnds);
    // The value the thumb would take centred on x.
    int32 ValueAt(int x) const;

    void OnMouseDown(int button, int x, int y) override;
    void OnMouseUp(int button, int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseLeave() override;
    void OnTimer(uint32 id) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    void Draw() override;

    int32 GetArrowWidth() const { return ArrowWidth; }
    int32 GetThumbWidth() const { return ThumbWidth; }
    int32 GetThumbX() const { return ThumbX; }
    int32 GetThumbY() const { return ThumbY; }
    int32 GetLabelHeight() const { return LabelHeight; }
    bool IsDragging() const { return Dragging; }
    bool IsLeftPressed() const { return LeftPressed; }
    bool IsRightPressed() const { return RightPressed; }
    bool IsLeftHover() const { return LeftHover; }
    bool IsRightHover() const { return RightHover; }
    int32 GetDelayTimer() const { return Repeat.GetDelayTimer(); }
    int32 GetRepeatTimer() const { return Repeat.GetRepeatTimer(); }
    uint32 GetThumbFrame() const { return ThumbFrame; }
    uint32 GetTrackFrame() const { return TrackFrame; }
    uint32 GetLeftArrowFrame() const { return LeftArrowFrame; }
    uint32 GetRightArrowFrame() const { return RightArrowFrame; }
    const GArray<uint32>& GetLabelFrames() const { return LabelFrames; }
    // The interface sound slot last asked for, -1 = none.
    int32 GetLastSound() const { return LastSound; }

private:
    // The thumb's travel: its left edge runs from ArrowWidth + 2 to
    // ArrowWidth + 2 + TrackLength().
    int32 TrackLength() const { return Width - 2 * (ArrowWidth + 2) - ThumbWidth; }
    bool OverLeft(int x, int y) const;
    bool OverRight(int x, int y) const;

    uint32 ThumbFrame = 0;
    uint32 TrackFrame = 0;
    uint32 LeftArrowFrame = 0;
    uint32 RightArrowFrame = 0;
    GArrowRepeat Repeat;
    int32 Maximum = 0;
    int32 Value = 0;
    int32 ArrowWidth = 0;
    int32 ThumbWidth = 0;
    bool LeftPressed = false;
    bool RightPressed = false;
    bool LeftHover = false;
    bool RightHover = false;
    bool Dragging = false;
    int32 ThumbX = 0;
    int32 DragDelta = 0;
    int32 PressX = 0;
    int32 LabelHeight = 0;
    int32 ThumbY = 0;
    GArray<uint32> LabelFrames;
    bool Redraw = false;
    int32 LastSound = -1;
};
