// The horizontal slider in a logging owner on the started toolkit: its
// layout from the skin's glyphs (arrows 16 wide, a 200-pixel track, a
// 20-pixel thumb, so the thumb's left edge runs over 180 pixels from x = 18),
// the value under the pointer, a maximum of 0, the held-arrow timeline on a
// fake clock, track jumps and drags, and the thumb and arrow looks.

#include <gtest/gtest.h>

#include "core/dstruct/Localizer.h"
#include "engine/2d/Frames.h"
#include "gui/GuiTestSupport.h"
#include "gui/Slider.h"
#include "support/FakeCounter.h"
#include "engine/include/Engine.h"

namespace
{
using Lines = std::vector<std::string>;

constexpr int kLeft = 18;   // arrow width + 2
constexpr int kTravel = 180; // track minus thumb
constexpr int kWidth = 236; // two arrows, the track and 4

class SliderTest : public GuiFormTest<>
{
protected:
    void DeleteWidgets() override
    {
        delete Slider;
        Slider = nullptr;
    }

    // A slider whose track lies at y = 100 of a logging owner.
    void Make(int32 maximum, int32 value, const GArray<GWideString>& labels = GArray<GWideString>(),
              bool draw = true)
    {
        MakeForm(1024, 768, 600, 400);
        Slider = new GSliderH();
        Owner->InsertChild(Slider);
        Slider->Create(20, 100, 999, maximum, value, labels);
        if (draw)
            Slider->Draw();
        Log.clear();
    }

    // A point on the track row, below any labels.
    int TrackY() { return Slider->GetLabelHeight() + 8; }

    int32 Glyph(uint32 frame) { return static_cast<const GSimpleFrame*>(Frame(frame))->Glyph; }
    int SmallLineHeight()
    {
        return GEngine::GetCurrent()->GetFontLineHeight(GWidgetResources::GetFont(STD_FONT_SMALL));
    }

    GSliderH* Slider = nullptr;
};

GArray<GWideString> Keys(std::initializer_list<const char16_t*> keys)
{
    GArray<GWideString> out;
    for (const char16_t* key : keys)
        out.Add(GWideString(key));
    return out;
}
} // namespace

TEST_F(SliderTest, LayoutComesFromTheGlyphsAndLabelsSpreadOverTheTravel)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GLocalizer::Get().LoadCommon(TESS_SOURCE_DIR "/data/locales/common.loc");
    const int lh = SmallLineHeight();
    ASSERT_GT(lh, 0);
    Make(10, 0, Keys({u"KEY_GUI_No", u"B", u"KEY_GUI_Yes"}));
    EXPECT_EQ(Slider->GetLabelHeight(), lh);
    EXPECT_EQ(Slider->GetY(), 100 - lh);
    EXPECT_EQ(Slider->GetWidth(), kWidth); // the width asked for does not survive
    EXPECT_EQ(Slider->GetHeight(), 14 + lh + 8);
    EXPECT_EQ(Slider->GetArrowWidth(), 16);
    EXPECT_EQ(Slider->GetThumbWidth(), 20);
    EXPECT_EQ(Slider->GetThumbY(), (14 - 18) / 2 + lh + 4);
    EXPECT_EQ(Layout().GetRect(Slider->GetLeftArrowFrame()).Y, lh);
    EXPECT_EQ(Layout().GetRect(Slider->GetTrackFrame()).X, kLeft);
    EXPECT_EQ(Layout().GetRect(Slider->GetTrackFrame()).Y, lh + 4);
    EXPECT_EQ(Layout().GetRect(Slider->GetRightArrowFrame()).X, 220);

    // Centred on the thumb's centre at each end and in the middle: 90 apart.
    const int expectedX[] = {28, 118, 208};
    const char16_t* expectedText[] = {u"No", u"B", u"Yes"};
    ASSERT_EQ(Slider->GetLabelFrames().GetCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const auto* label = static_cast<const GTextFrame*>(Frame(Slider->GetLabelFrames()[i]));
        EXPECT_EQ(label->X, expectedX[i]);
        EXPECT_EQ(label->Y, 0);
        EXPECT_EQ(label->Alignment, 2);
        EXPECT_EQ(label->Font, GWidgetResources::GetFont(STD_FONT_SMALL));
        EXPECT_TRUE(label->Text == GWideString(expectedText[i]));
    }

    // Range ends on the outer labels.
    Slider->SetRange(5, 25, true);
    EXPECT_EQ(Slider->GetMaxValue(), 20);
    const auto* first = static_cast<const GTextFrame*>(Frame(Slider->GetLabelFrames()[0]));
    const auto* last = static_cast<const GTextFrame*>(Frame(Slider->GetLabelFrames()[2]));
    EXPECT_TRUE(first->Text == GWideString(u"5"));
    EXPECT_TRUE(last->Text == GWideString(u"25"));
    Slider->SetRange(-3, -3, true);
    EXPECT_TRUE(first->Text == GWideString(u""));
    EXPECT_TRUE(last->Text == GWideString(u""));

    // Without labels the slider starts at y and has no label row.
    Finish();
    Make(10, 0);
    EXPECT_EQ(Slider->GetLabelHeight(), 0);
    EXPECT_EQ(Slider->GetY(), 100);
    EXPECT_EQ(Slider->GetHeight(), 22);
}

TEST_F(SliderTest, ValueUnderThePointerCentresTheThumbOnIt)
{
    START_WINDOW_OR_SKIP(1024, 768);
    struct Case
    {
        int32 Maximum;
        int X;
        int32 Value;
    };
    const Case cases[] = {
        {10, 28, 0},   // the thumb's centre at the left end
        {10, 36, 0},   // 8 of 18 pixels per step, plus a half
        {10, 37, 1},   // exactly half a step
        {10, 118, 5},  // the middle
        {10, 208, 10}, // the right end: 10.5 truncated
        {10, 17, 0},   // left of the thumb's travel
        {10, 219, 10}, // right of it
        {3, 57, 0},    // 60 pixels per step: 29 / 60 + 0.5
        {3, 58, 1},
        {7, 182, 6},   // 154 / (180 / 7) + 0.5 = 6.49
        {7, 195, 6},   // 6.99
        {7, 196, 7},   // 7.03
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Maximum) + " at " + std::to_string(c.X));
        Make(c.Maximum, 0);
        EXPECT_EQ(Slider->ValueAt(c.X), c.Value);
        // A click there jumps the thumb and settles on the same value.
        Slider->OnMouseDown(0, c.X, TrackY());
        EXPECT_EQ(Slider->GetValue(), c.Value);
        EXPECT_TRUE(Slider->IsDragging());
        EXPECT_EQ(Window->GetCaptureWidget(), Slider);
        Slider->OnMouseUp(0, c.X, TrackY());
        EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
        const std::string v = std::to_string(c.Value);
        EXPECT_EQ(Commands(), (Lines{"KS00 " + v, "JS00 " + v}));
        Finish();
    }
}

TEST_F(SliderTest, MaximumZeroKeepsTheThumbLeftAndEveryValueZero)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Make(0, 0);
    for (int x : {0, 28, 100, 235, 5000, -5000})
        EXPECT_EQ(Slider->ValueAt(x), 0) << x;
    EXPECT_EQ(Slider->GetThumbX(), kLeft);
    Slider->OnMouseDown(0, 150, TrackY());
    Slider->OnMouseMove(200, TrackY());
    Slider->Draw();
    EXPECT_EQ(Slider->GetThumbX(), kLeft + 50); // the drag still moves it
    Slider->OnMouseUp(0, 200, TrackY());
    Slider->Draw();
    EXPECT_EQ(Slider->GetThumbX(), kLeft);
    Slider->OnMouseDown(0, 230, TrackY()); // the right arrow
    Slider->OnMouseUp(0, 230, TrackY());
    EXPECT_EQ(Commands(), (Lines{"KS00 0", "KS00 0", "JS00 0", "JS00 0"}));
    // A value set past it still draws at the left end.
    Slider->SetValue(4);
    Slider->Draw();
    EXPECT_EQ(Slider->GetThumbX(), kLeft);
    // A range whose minimum is above its maximum behaves the same.
    Slider->SetRange(5, 2, false);
    EXPECT_EQ(Slider->ValueAt(150), 0);
}

TEST_F(SliderTest, ThumbIsDrawnClampedAndADisabledSliderOnlyAfterSetValue)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Make(10, 5);
    EXPECT_EQ(Slider->GetThumbX(), kLeft + 90);
    EXPECT_EQ(Layout().GetRect(Slider->GetThumbFrame()).X, kLeft + 90);
    EXPECT_EQ(Layout().GetRect(Slider->GetThumbFrame()).Y, Slider->GetThumbY());
    const struct
    {
        int32 Value;
        int32 ThumbX;
    } cases[] = {{15, kLeft + kTravel}, {-3, kLeft}, {INT32_MAX, kLeft + kTravel}, {3, kLeft + 54}};
    for (const auto& c : cases)
    {
        Slider->SetValue(c.Value);
        EXPECT_EQ(Slider->GetValue(), c.Value);
        Window->RedrawDirty();
        EXPECT_EQ(Slider->GetThumbX(), c.ThumbX) << c.Value;
    }
    // A step from beyond the maximum lands on it.
    Slider->SetValue(15);
    Slider->OnMouseDown(0, 230, TrackY());
    Slider->OnMouseUp(0, 230, TrackY());
    EXPECT_EQ(Slider->GetValue(), 10);
    Window->RedrawDirty();

    Slider->Enable(false);
    Slider->SetRange(0, 20, false);
    Window->RedrawDirty();
    EXPECT_EQ(Slider->GetThumbX(), kLeft + kTravel); // not redrawn
    Slider->SetValue(5);
    Window->RedrawDirty();
    EXPECT_EQ(Slider->GetThumbX(), kLeft + 45);
}

TEST_F(SliderTest, HeldArrowStepsAtOnceAfter270MsAndEvery70MsAfterThat)
{
    START_WINDOW_OR_SKIP(1024, 768);
    FakeCounter clock;
    struct Case
    {
        const char* Name;
        int32 Value;
        int PressX;
        int HoldMs;
        Lines Expected; // "ms code"
    };
    const Case cases[] = {
        {"short right", 0, 230, 150, {"0 JS00 1"}},
        {"held right", 0, 230, 450, {"0 JS00 1", "270 JS00 2", "340 JS00 3", "410 JS00 4"}},
        {"held left", 5, 3, 280, {"0 JS00 4", "270 JS00 3"}},
        {"right at the maximum", 10, 230, 350, {"0 JS00 10", "270 JS00 10", "340 JS00 10"}},
        {"left at zero", 0, 3, 280, {"0 JS00 0", "270 JS00 0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Make(10, c.Value);
        Lines seen;
        auto collect = [&](int ms)
        {
            for (const std::string& line : Commands())
                seen.push_back(std::to_string(ms) + " " + line);
        };
        Slider->OnMouseDown(0, c.PressX, TrackY());
        EXPECT_EQ(Window->GetCaptureWidget(), Slider);
        EXPECT_EQ(Slider->GetLastSound(), GSliderH::ArrowSound);
        EXPECT_FALSE(Slider->IsDragging());
        collect(0);
        for (int ms = 10; ms <= c.HoldMs; ms += 10)
        {
            clock.AdvanceMs(10);
            DispatchWaiting();
            collect(ms);
        }
        Slider->OnMouseUp(0, c.PressX, TrackY());
        EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
        for (int ms = c.HoldMs + 10; ms <= c.HoldMs + 500; ms += 10)
        {
            clock.AdvanceMs(10);
            DispatchWaiting();
            collect(ms);
        }
        EXPECT_EQ(seen, c.Expected);
        EXPECT_EQ(Slider->GetDelayTimer(), -1);
        EXPECT_EQ(Slider->GetRepeatTimer(), -1);
        Finish();
    }

    // A slider destroyed with its arrow held leaves no timer behind.
    Make(10, 0);
    Slider->OnMouseDown(0, 230, TrackY());
    clock.AdvanceMs(300);
    DispatchWaiting();
    Finish();
    clock.AdvanceMs(300);
    Platform::GWindowMessage message;
    EXPECT_FALSE(Platform::PeekWindowMessage(message));
}

TEST_F(SliderTest, DragReportsTheValueUnderThePointerAndSettlesOnRelease)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Make(10, 0, Keys({u"A", u"B"}));
    // A press in the label row above the track jumps too; only the arrows
    // test the vertical range, so a press above the left arrow is no step.
    Slider->OnMouseDown(0, 64, 2);
    EXPECT_EQ(Slider->GetValue(), 2);
    EXPECT_TRUE(Slider->IsDragging());
    EXPECT_FALSE(Slider->IsLeftPressed());
    Slider->Draw();
    EXPECT_EQ(Slider->GetThumbX(), kLeft + 36);
    Slider->OnMouseMove(100, TrackY());
    Slider->Draw();
    EXPECT_EQ(Slider->GetValue(), 2); // the stored value waits for the release
    EXPECT_EQ(Slider->GetThumbX(), kLeft + 36 + 36);
    Slider->OnMouseMove(400, TrackY());
    Slider->Draw();
    EXPECT_EQ(Slider->GetThumbX(), kLeft + kTravel);
    Slider->OnMouseUp(0, 190, TrackY());
    EXPECT_EQ(Slider->GetValue(), 9);
    EXPECT_FALSE(Slider->IsDragging());
    EXPECT_EQ(Commands(), (Lines{"KS00 2", "KS00 4", "KS00 10", "JS00 9"}));

    Slider->OnMouseDown(0, 5, 0); // above the left arrow
    EXPECT_FALSE(Slider->IsLeftPressed());
    EXPECT_EQ(Slider->GetValue(), 0);
    Slider->OnMouseUp(0, 5, 0);
    EXPECT_EQ(Commands(), (Lines{"KS00 0", "JS00 0"}));
    // Other buttons do nothing.
    Slider->OnMouseDown(2, 100, TrackY());
    EXPECT_FALSE(Slider->IsDragging());
    EXPECT_EQ(Commands(), Lines{});
}

TEST_F(SliderTest, ArrowGlyphsShowPressOverHover)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Make(10, 5);
    struct Case
    {
        const char* Name;
        void (*Act)(GSliderH&, int y);
        int32 Left, Right;
    };
    const Case cases[] = {
        {"idle", [](GSliderH&, int) {}, 27, 30},
        {"over left", [](GSliderH& s, int y) { s.OnMouseMove(3, y); }, 28, 30},
        {"over right", [](GSliderH& s, int y) { s.OnMouseMove(230, y); }, 27, 31},
        {"left pressed", [](GSliderH& s, int y) { s.OnMouseDown(0, 3, y); }, 29, 30},
        {"left released over right", [](GSliderH& s, int y) { s.OnMouseUp(0, 230, y); }, 27, 31},
        {"right pressed", [](GSliderH& s, int y) { s.OnMouseDown(0, 230, y); }, 27, 32},
        {"released, left", [](GSliderH& s, int y) {
             s.OnMouseUp(0, 230, y);
             s.OnMouseLeave();
         }, 27, 30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        c.Act(*Slider, TrackY());
        Slider->Draw();
        EXPECT_EQ(Glyph(Slider->GetLeftArrowFrame()), c.Left);
        EXPECT_EQ(Glyph(Slider->GetRightArrowFrame()), c.Right);
    }
}

TEST_F(SliderTest, ANewSliderShowsItsValueAtTheFirstRedraw)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Make(10, 5, GArray<GWideString>(), false);
    Slider->Enable(false);
    Window->RedrawDirty();
    EXPECT_EQ(Slider->GetThumbX(), kLeft + 90);
    EXPECT_EQ(Layout().GetRect(Slider->GetThumbFrame()).X, kLeft + 90);
}
