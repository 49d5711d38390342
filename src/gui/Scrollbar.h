#pragma once
// GScrollbar: the vertical scroll bar a list embeds as its child. It shows
// `total` lines of which `page` are visible from `position` on, and turns
// presses on its arrows, track and thumb into requests to its parent:
// "BS00" (lines up), "CS00" (lines down), "DS00" (new first line). It never
// moves itself: the parent answers with SetRange when it draws.

#include "gui/ArrowRepeat.h"
#include "gui/Widget.h"

// Glyphs of the controls sheet the scroll bar draws with.
enum GScrollbarGlyph
{
    GLYPH_SCROLL_UP = 33, // + 1 hover, + 2 pressed, + 3 nothing to scroll
    GLYPH_SCROLL_DOWN = 37,
    GLYPH_TRACK_TOP = 41,
    GLYPH_TRACK_MIDDLE = 42,
    GLYPH_TRACK_BOTTOM = 43,
    GLYPH_THUMB_TOP = 44,
    GLYPH_THUMB_MIDDLE = 45,
    GLYPH_THUMB_BOTTOM = 46,
};

// The scroll bar's notification codes.
namespace ScrollbarCode
{
inline constexpr uint32 LinesUp = GCode("BS00");
inline constexpr uint32 LinesDown = GCode("CS00");
inline constexpr uint32 FirstLine = GCode("DS00"); // the new first line
} // namespace ScrollbarCode

class GScrollbar : public GWidget
{
public:
    static constexpr int32 BarWidth = 26;
    static constexpr int32 ArrowHeight = 20;
    static constexpr int32 MinThumbHeight = 5;
    // Interface sound slot of an arrow press.
    static constexpr int32 ArrowSound = 2;

    GScrollbar() = default;
    // Kills both timers.
    ~GScrollbar() override;

    // The rectangle (x, y, 26, height) under the parent, which must be set.
    void Create(int x, int y, int height, int32 page);
    void SetRange(int32 total, int32 position);

    void OnMouseDown(int button, int x, int y) override;
    void OnMouseUp(int button, int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseLeave() override;
    void OnTimer(uint32 id) override;
    void Draw() override;

    int32 GetPage() const { return Page; }
    int32 GetPosition() const { return Position; }
    int32 GetTotal() const { return Total; }
    int32 GetThumbTop() const { return ThumbTop; }
    int32 GetThumbHeight() const { return ThumbHeight; }
    bool IsDragging() const { return Dragging; }
    bool IsUpPressed() const { return UpPressed; }
    bool IsDownPressed() const { return DownPressed; }
    bool IsUpHover() const { return UpHover; }
    bool IsDownHover() const { return DownHover; }
    int32 GetDelayTimer() const { return Repeat.GetDelayTimer(); }
    int32 GetRepeatTimer() const { return Repeat.GetRepeatTimer(); }
    // The interface sound slot last asked for, -1 = none (there is no sound
    // system to play it through yet).
    int32 GetLastSound() const { return LastSound; }
    uint32 GetUpFrame() const { return UpFrame; }
    uint32 GetDownFrame() const { return DownFrame; }
    uint32 GetThumbTopFrame() const { return ThumbTopFrame; }
    uint32 GetThumbMiddleFrame() const { return ThumbMiddleFrame; }
    uint32 GetThumbBottomFrame() const { return ThumbBottomFrame; }

private:
    int32 TrackLength() const { return Height - 2 * ArrowHeight; }

    uint32 ThumbTopFrame = 0;
    uint32 ThumbMiddleFrame = 0;
    uint32 ThumbBottomFrame = 0;
    uint32 UpFrame = 0;
    uint32 DownFrame = 0;
    GArrowRepeat Repeat;
    bool UpPressed = false;
    bool DownPressed = false;
    bool UpHover = false;
    bool DownHover = false;
    bool Dragging = false;
    int32 Page = 0;
    int32 Position = 0;
    int32 Total = 0;
    int32 ThumbTop = ArrowHeight;
    int32 ThumbHeight = 0;
    int32 DragOffset = 0;
    int32 LastSound = -1;
};
