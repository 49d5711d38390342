// The minimap widget in a created window with injected input: its round
// hit area, clicks in fractions of its size, a drag that keeps going while
// the capture holds, the right click, and the target tooltip.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/2d/Layout.h"
#include "game/view/hud/MinimapWidget.h"
#include "gui/GuiTestSupport.h"

namespace
{
using Platform::GInputEvent;

// Injects mouse events in window pixels into a minimap widget on a test form and checks what the
// widget makes of them. The widget turns each press or move it takes into a call on the recording
// input, which logs the calls in order as text. The click's return value travels back and decides
// whether the widget starts a drag. Targets take another path: the widget asks for them through a
// callback, so a test can fill the array after creation, and it calls Draw before it reads the
// tooltip.
struct RecordingInput : GIMinimapInput
{
    bool OnMinimapClick(float x, float y) override
    {
        Calls.push_back("click " + Point(x, y));
        return ClickDrags;
    }
    void MinimapJump(float x, float y) override { Calls.push_back("drag " + Point(x, y)); }
    void MinimapHover(float x, float y) override { Calls.push_back("hover " + Point(x, y)); }
    void MinimapOrder(float x, float y) override { Calls.push_back("order " + Point(x, y)); }
    static std::string Point(float x, float y)
    {
        char text[64];
        // Four decimals are enough to tell neighbouring pixels apart: 59 / 238 prints as 0.2479
        // and 60 / 238 as 0.2521.
        std::snprintf(text, sizeof(text), "%.4f,%.4f", double(x), double(y));
        return text;
    }
    std::vector<std::string> Calls;
    // A test sets this to false to have the next click refuse the drag.
    bool ClickDrags = true;
};

// Where the widget sits in the window.
constexpr int kX = 100, kY = 200;

class MinimapWidgetTest : public GuiFormTest<GProbeForm>
{
protected:
    void MakeMinimap()
    {
        MakeForm(1280, 720);
        Minimap = new GMinimap();
        Form->InsertChild(Minimap);
        Minimap->SetPosition(kX, kY);
        // The widget gets a pointer to Input and a callback that reaches Targets through the
        // fixture, so both must outlive it. Targets added after this call are still seen.
        Minimap->Create(&Input, [this] { return &Targets; });
    }
    void DeleteWidgets() override
    {
        delete Minimap;
        Minimap = nullptr;
    }
    void Mouse(GInputEvent::Kind kind, int x, int y, int button = 0)
    {
        GInputEvent event;
        event.Type = kind;
        event.X = x;
        event.Y = y;
        event.Button = button;
        Inject(event);
    }
    void AddTarget(float x, float y, const char16_t* label, bool secondary)
    {
        // Add returns the index of the new element, and the fields are filled in place. The order
        // of the calls matters: a later target counts as newer when two are near the pointer.
        GMinimapTarget& target = Targets[Targets.Add(GMinimapTarget())];
        target.TurnedX = x;
        target.TurnedY = y;
        target.Label = label;
        target.Secondary = secondary ? 1 : 0;
    }

    RecordingInput Input;
    GArray<GMinimapTarget> Targets;
    GMinimap* Minimap = nullptr;
};

TEST_F(MinimapWidgetTest, HitsOnlyInsideItsCircle)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeMinimap();
    EXPECT_EQ(Minimap->GetWidth(), 238);
    EXPECT_EQ(Minimap->GetHeight(), 238);
    // A point hits when its squared distance from the centre (119, 119) is strictly below 119^2 =
    // 14161. That is why (0, 119), exactly 119 away, misses while (1, 119) hits.
    struct Case
    {
        int x, y;
        bool hit;
    } const cases[] = {
        {119, 119, true},  // the centre
        {237, 237, false}, // 118^2 + 118^2 is above 119^2
        {0, 119, false},   // on the circle itself
        {1, 119, true},
        {119, 238, false},
        {200, 200, true},  // 81^2 + 81^2 < 119^2
        {205, 205, false}, // 86^2 + 86^2 > 119^2
    };
    for (const Case& c : cases)
        EXPECT_EQ(Minimap->HitTest(kX + c.x, kY + c.y), c.hit) << c.x << "," << c.y;
    Minimap->Show(false);
    // The centre hit a moment ago, so a miss here can come only from the widget being hidden.
    EXPECT_FALSE(Minimap->HitTest(kX + 119, kY + 119));
    EXPECT_FALSE(Layout().IsVisible(Minimap->GetMinimapFrame()));
    Minimap->Show(true);
    EXPECT_TRUE(Layout().IsVisible(Minimap->GetMinimapFrame()));
    // Its minimap frame moves with it.
    Minimap->SetPosition(kX + 10, kY);
    EXPECT_EQ(Layout().GetRect(Minimap->GetMinimapFrame()).X, kX + 10);
    Minimap->SetPosition(kX, kY);
}

TEST_F(MinimapWidgetTest, ClicksDragsAndOrdersInFractionsOfItsSize)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeMinimap();
    // The move before the press gives the first "hover" entry; the press itself adds just the
    // "click".
    Mouse(GInputEvent::Kind::MouseMove, kX + 119, kY + 119);
    Mouse(GInputEvent::Kind::ButtonDown, kX + 119, kY + 119);
    EXPECT_TRUE(Minimap->IsDragging());
    // Outside the widget and the window's part of it: the capture keeps
    // the drag going.
    Mouse(GInputEvent::Kind::MouseMove, kX + 300, kY + 119);
    // Positions during a drag are not clamped to 0..1: 50 pixels left of the widget is -50 / 238 =
    // -0.2101, and 20 above it is -20 / 238 = -0.0840.
    Mouse(GInputEvent::Kind::MouseMove, kX - 50, kY - 20);
    Mouse(GInputEvent::Kind::ButtonUp, kX - 50, kY - 20);
    EXPECT_FALSE(Minimap->IsDragging());
    // With the button up, the same kind of move is a hover again, which shows that the drag has
    // really ended.
    Mouse(GInputEvent::Kind::MouseMove, kX + 59, kY + 178);
    Mouse(GInputEvent::Kind::ButtonDown, kX + 59, kY + 178, 2);
    EXPECT_EQ(Input.Calls, (std::vector<std::string>{
                               "hover 0.5000,0.5000",
                               "click 0.5000,0.5000",
                               "drag 1.2605,0.5000",
                               "drag -0.2101,-0.0840",
                               "hover 0.2479,0.7479",
                               "order 0.2479,0.7479",
                           }));
    // A click that asks for no drag leaves the moves as hovers.
    Input.Calls.clear();
    Input.ClickDrags = false;
    // The pointer is still where the right click left it, so no new hover comes before this click.
    Mouse(GInputEvent::Kind::ButtonDown, kX + 59, kY + 178);
    Mouse(GInputEvent::Kind::MouseMove, kX + 60, kY + 178);
    EXPECT_FALSE(Minimap->IsDragging());
    EXPECT_EQ(Input.Calls, (std::vector<std::string>{"click 0.2479,0.7479", "hover 0.2521,0.7479"}));
    // A press at the corner misses the circle: the form gets it.
    Input.Calls.clear();
    Mouse(GInputEvent::Kind::MouseMove, kX + 237, kY + 237);
    Mouse(GInputEvent::Kind::ButtonDown, kX + 237, kY + 237);
    // The move to the corner logs no hover either, so the round hit test covers moves as well as
    // presses.
    EXPECT_TRUE(Input.Calls.empty());
}

TEST_F(MinimapWidgetTest, TheNewestNearTargetGivesTheTooltip)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeMinimap();
    AddTarget(50.0f, 50.0f, u"Older\nprimary", false);
    AddTarget(53.0f, 50.0f, u"Newer\nsecondary", true);
    AddTarget(150.0f, 150.0f, u"Far", false);
    struct Case
    {
        int x, y;
        const char16_t* text;
        uint32 colour;
    } const cases[] = {
        {51, 50, u"Newer\nsecondary", GMinimap::kSecondaryTooltip}, // both near: the newer
        {46, 50, u"Older\nprimary", GMinimap::kPrimaryTooltip},     // 7 from the newer: not near
        {150, 156, u"Far", GMinimap::kPrimaryTooltip},
        {100, 100, u"", 0},
    };
    for (const Case& c : cases)
    {
        Mouse(GInputEvent::Kind::MouseMove, kX + c.x, kY + c.y);
        // The tooltip is read after a draw. The cases put the limit of "near" between 6 pixels,
        // which (150, 156) has from "Far", and the 7 that rule out the newer target at (46, 50).
        Minimap->Draw();
        EXPECT_EQ(Minimap->GetTooltipText(), GWideString(c.text)) << c.x << "," << c.y;
        // Colour 0 marks the case without a tooltip: the text must be empty and the window must
        // have no tooltip owner, so the colour is not compared.
        if (c.colour != 0)
        {
            EXPECT_EQ(Minimap->GetTooltipTextColor(), c.colour) << c.x << "," << c.y;
            EXPECT_EQ(Window->GetTooltipOwner(), Minimap);
        }
        else
            EXPECT_EQ(Window->GetTooltipOwner(), nullptr);
    }
    // The pointer gone: no target is near.
    Mouse(GInputEvent::Kind::MouseMove, 1000, 600);
    // (1000, 600) lies beyond the widget, which ends at x 338 and y 438, so this draw must drop
    // any target found earlier.
    Minimap->Draw();
    EXPECT_TRUE(Minimap->GetTooltipText().IsEmpty());
}
} // namespace
