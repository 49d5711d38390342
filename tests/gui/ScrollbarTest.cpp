// The scroll bar inside a logging parent on the started toolkit: thumb
// geometry, arrow glyphs, the held-arrow repeat timeline on a fake clock,
// track paging and thumb dragging.

#include <gtest/gtest.h>

#include "engine/2d/Frames.h"
#include "gui/GuiTestSupport.h"
#include "gui/Scrollbar.h"
#include "support/FakeCounter.h"

namespace
{
using Lines = std::vector<std::string>;

class ScrollbarTest : public GuiFormTest<GProbeForm>
{
protected:
    void DeleteWidgets() override
    {
        delete Bar;
        Bar = nullptr;
    }

    // A bar of the given height and page in a logging parent.
    void MakeBar(int height, int32 page)
    {
        MakeForm(1280, 720, 300, 400);
        Bar = new GScrollbar();
        Owner->InsertChild(Bar);
        Bar->Create(10, 10, height, page);
    }

    void Range(int32 total, int32 position)
    {
        Bar->SetRange(total, position);
        Bar->Draw();
    }

    int32 Glyph(uint32 frame) { return static_cast<const GSimpleFrame*>(Frame(frame))->Glyph; }
    bool Shown(uint32 frame) { return Frame(frame)->Visible; }

    GScrollbar* Bar = nullptr;
};
} // namespace

TEST_F(ScrollbarTest, ThumbFollowsTheRangeAndNeverShrinksBelowFivePixels)
{
    START_WINDOW_OR_SKIP(1280, 720);
    struct Case
    {
        int Height;
        int32 Page, Total, Position;
        int32 ThumbTop, ThumbHeight;
    };
    const Case cases[] = {
        {200, 5, 20, 0, 20, 40},    // track 160: a quarter of it
        {200, 5, 20, 15, 140, 40},  // the last page puts the thumb on the bottom arrow
        {200, 5, 20, 7, 76, 40},    // 120 * 7 / 15 = 56, truncated
        {200, 1, 1000, 500, 97, 5}, // 0.16 pixels becomes 5
        {60, 2, 10, 8, 35, 5},      // a short bar: 4 pixels becomes 5
        {200, 5, 20, 40, 140, 40},  // a first line past the end stays on the track
    };
    MakeBar(200, 5);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Height) + " " + std::to_string(c.Total) + " " + std::to_string(c.Position));
        if (c.Height != Bar->GetHeight() || c.Page != Bar->GetPage())
        {
            Owner->RemoveChild(Bar);
            delete Bar;
            Bar = new GScrollbar();
            Owner->InsertChild(Bar);
            Bar->Create(10, 10, c.Height, c.Page);
        }
        Range(c.Total, c.Position);
        EXPECT_EQ(Bar->GetThumbTop(), c.ThumbTop);
        EXPECT_EQ(Bar->GetThumbHeight(), c.ThumbHeight);
        EXPECT_EQ(Frame(Bar->GetThumbTopFrame())->Y, c.ThumbTop);
        EXPECT_EQ(Frame(Bar->GetThumbMiddleFrame())->Height, c.ThumbHeight - 2);
        EXPECT_EQ(Frame(Bar->GetThumbBottomFrame())->Y, c.ThumbTop + c.ThumbHeight - 2);
        EXPECT_TRUE(Shown(Bar->GetThumbMiddleFrame()));
        EXPECT_EQ(Glyph(Bar->GetUpFrame()), 33);
        EXPECT_EQ(Glyph(Bar->GetDownFrame()), 37);
    }
}

TEST_F(ScrollbarTest, ArrowGlyphsShowHoverPressAndNothingToScroll)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeBar(200, 5);
    Range(5, 0);
    EXPECT_EQ(Glyph(Bar->GetUpFrame()), 36);
    EXPECT_EQ(Glyph(Bar->GetDownFrame()), 40);
    EXPECT_FALSE(Shown(Bar->GetThumbTopFrame()));
    // Pressing still asks; the owner ignores requests past its limits.
    Bar->OnMouseDown(0, 5, 190);
    EXPECT_EQ(Commands(), (Lines{"CS00 1"}));
    Bar->OnMouseUp(0, 5, 190);

    Range(20, 0);
    EXPECT_TRUE(Shown(Bar->GetThumbTopFrame()));
    Bar->OnMouseMove(5, 190);
    Bar->Draw();
    EXPECT_EQ(Glyph(Bar->GetDownFrame()), 38);
    Bar->OnMouseDown(0, 5, 5);
    Bar->Draw();
    EXPECT_EQ(Glyph(Bar->GetUpFrame()), 35);
    EXPECT_EQ(Glyph(Bar->GetDownFrame()), 37); // the press outranks the other arrow's hover
    EXPECT_EQ(Bar->GetLastSound(), GScrollbar::ArrowSound);
    Bar->OnMouseUp(0, 5, 5);
    Bar->Draw();
    EXPECT_EQ(Glyph(Bar->GetUpFrame()), 34);
    Bar->OnMouseLeave();
    Bar->Draw();
    EXPECT_EQ(Glyph(Bar->GetUpFrame()), 33);
    // Other buttons do nothing.
    Bar->OnMouseDown(2, 5, 5);
    EXPECT_FALSE(Bar->IsUpPressed());
    EXPECT_EQ(Commands(), (Lines{"BS00 1"}));
}

TEST_F(ScrollbarTest, HeldArrowRepeatsAfterTheDelayAndStopsOnRelease)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeBar(200, 5);
    Range(20, 5);
    FakeCounter clock;
    struct Case
    {
        const char* Name;
        int PressY;
        int HoldMs;
        Lines Expected; // "ms code"
    };
    const Case cases[] = {
        {"short up", 5, 150, {"0 BS00 1"}},
        {"held up", 5, 450, {"0 BS00 1", "270 BS00 1", "340 BS00 1", "410 BS00 1"}},
        {"held down", 195, 280, {"0 CS00 1", "270 CS00 1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Log.clear();
        Lines seen;
        auto collect = [&](int ms)
        {
            for (const std::string& line : Commands())
                seen.push_back(std::to_string(ms) + " " + line);
        };
        Bar->OnMouseDown(0, 5, c.PressY);
        EXPECT_EQ(Window->GetCaptureWidget(), Bar);
        collect(0);
        for (int ms = 10; ms <= c.HoldMs; ms += 10)
        {
            clock.AdvanceMs(10);
            DispatchWaiting();
            collect(ms);
        }
        Bar->OnMouseUp(0, 5, c.PressY);
        EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
        for (int ms = c.HoldMs + 10; ms <= c.HoldMs + 500; ms += 10)
        {
            clock.AdvanceMs(10);
            DispatchWaiting();
            collect(ms);
        }
        EXPECT_EQ(seen, c.Expected);
        EXPECT_EQ(Bar->GetDelayTimer(), -1);
        EXPECT_EQ(Bar->GetRepeatTimer(), -1);
    }
}

TEST_F(ScrollbarTest, APressBeforeTheLastDelayRanOutLeavesNoStrayTimer)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeBar(200, 5);
    Range(20, 5);
    FakeCounter clock;
    Bar->OnMouseDown(0, 5, 5);
    Bar->OnMouseUp(0, 5, 5);
    clock.AdvanceMs(100);
    Bar->OnMouseDown(0, 5, 5);
    Bar->OnMouseUp(0, 5, 5);
    for (int i = 0; i < 100; ++i)
    {
        clock.AdvanceMs(10);
        DispatchWaiting();
    }
    EXPECT_EQ(Commands(), (Lines{"BS00 1", "BS00 1"}));
    EXPECT_EQ(Bar->GetDelayTimer(), -1);
    // No timer of the first press is left ticking.
    clock.AdvanceMs(300);
    Platform::GWindowMessage message;
    EXPECT_FALSE(Platform::PeekWindowMessage(message));
}

TEST_F(ScrollbarTest, TrackClicksPageWithoutCaptureOrRepeat)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeBar(200, 5);
    FakeCounter clock;
    Range(20, 0); // thumb 20..60
    Bar->OnMouseDown(0, 5, 100);
    Range(20, 15); // thumb 140..180
    Bar->OnMouseDown(0, 5, 50);
    Bar->OnMouseDown(0, 5, 139);
    EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
    for (int i = 0; i < 50; ++i)
    {
        clock.AdvanceMs(10);
        DispatchWaiting();
    }
    EXPECT_EQ(Commands(), (Lines{"CS00 5", "BS00 5", "BS00 5"}));
    EXPECT_EQ(Bar->GetDelayTimer(), -1);
}

TEST_F(ScrollbarTest, DraggingTheThumbAsksForLinesAndClampsAtBothEnds)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeBar(200, 5);
    Range(20, 0); // thumb 20..60, 120 pixels of travel for 15 lines
    Bar->OnMouseDown(0, 5, 30);
    EXPECT_TRUE(Bar->IsDragging());
    EXPECT_EQ(Window->GetCaptureWidget(), Bar);
    struct Step
    {
        int Y;
        int32 ThumbTop;
        Lines Expected;
    };
    const Step steps[] = {
        {80, 70, {"DS00 6"}},    // 15 * 50 / 120 = 6.25
        {82, 72, {"DS00 7"}},    // 6.5 rounds up
        {400, 140, {"DS00 15"}}, // past the bottom: the last page
        {-50, 20, {}},           // past the top: line 0, which the owner already shows
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.Y);
        Bar->OnMouseMove(5, s.Y);
        EXPECT_EQ(Bar->GetThumbTop(), s.ThumbTop);
        EXPECT_EQ(Commands(), s.Expected);
    }
    // The dragged thumb stays where the pointer put it over a redraw.
    Bar->OnMouseMove(5, 82);
    Range(20, 7); // undragged, line 7 would put it at 76
    EXPECT_EQ(Bar->GetThumbTop(), 72);
    Bar->OnMouseUp(0, 5, 82);
    EXPECT_FALSE(Bar->IsDragging());
    EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
    Bar->OnMouseMove(5, 150);
    EXPECT_EQ(Bar->GetThumbTop(), 72);
    Commands();
    EXPECT_EQ(Commands(), Lines{});
}
