// What the game view and the HUD rely on from the widget base and the window
// beyond the widgets' own tests: tooltips while they are switched off, the
// window's tooltip calls for a given widget, the hit test, a new widget's
// defaults, disabling, the stored mouse position and the end of the run.

#include <gtest/gtest.h>

#include "engine/2d/Frames.h"
#include "gui/GuiTestSupport.h"
#include "platform/System.h"

namespace
{
// A widget whose tooltip shows even while tooltips are switched off.
class GAlwaysTipProbe : public GProbe
{
public:
    using GProbe::GProbe;
    bool IsTooltipAlwaysOn() override { return true; }
};

class ToolkitServicesTest : public GuiFormTest<GProbeForm>
{
protected:
    // A full-window form holding two created probes with tooltips: an
    // ordinary one at (100, 100) and one that always shows its tooltip at
    // (300, 100), both 100 x 100.
    void MakeForm()
    {
        Form = new GProbeForm(&Log, "form", 0, 0, 0, 0);
        Window->InsertChild(Form);
        Form->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);
        Plain = new GProbe(&Log, "plain", 100, 100, 100, 100);
        Plain->SetTooltipText(u"Plain tip");
        Form->InsertChild(Plain);
        Plain->Create();
        Always = new GAlwaysTipProbe(&Log, "always", 300, 100, 100, 100);
        Always->SetTooltipText(u"Always tip");
        Always->SetTextColor(0xFF20C040u);
        Form->InsertChild(Always);
        Always->Create();
    }

    GProbe* Plain = nullptr;
    GProbe* Always = nullptr;
};
} // namespace

TEST_F(ToolkitServicesTest, SwitchedOffTooltipsStillShowForWidgetsThatAlwaysShowThem)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm();
    Window->EnableTooltips(false);
    MoveTo(150, 150);
    EXPECT_EQ(Window->GetHoverWidget(), Plain);
    EXPECT_EQ(Window->GetTooltipOwner(), nullptr);
    EXPECT_EQ(Window->GetTooltipFrame(), 0u);

    MoveTo(350, 150);
    ASSERT_EQ(Window->GetTooltipOwner(), Always);
    ASSERT_EQ(Window->GetTooltipLines().GetCount(), 1);
    EXPECT_EQ(LineText(Window->GetTooltipLines()[0]), GWideString(u"Always tip"));

    // Switching off again takes even that tooltip away.
    Window->EnableTooltips(false);
    EXPECT_EQ(Window->GetTooltipOwner(), nullptr);
    EXPECT_EQ(Window->GetTooltipFrame(), 0u);

    Window->EnableTooltips(true);
    MoveTo(150, 150);
    EXPECT_EQ(Window->GetTooltipOwner(), Plain);
}

TEST_F(ToolkitServicesTest, HideTooltipTakesOnlyTheOwnersAndShowTooltipShowsAtOnce)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm();
    MoveTo(150, 150);
    ASSERT_EQ(Window->GetTooltipOwner(), Plain);
    const uint32 plainTip = Window->GetTooltipFrame();
    Window->HideTooltip(Always);
    EXPECT_EQ(Window->GetTooltipOwner(), Plain);
    EXPECT_EQ(Window->GetTooltipFrame(), plainTip);

    // Shown for a widget the mouse is not on, in that widget's text colour.
    Window->ShowTooltip(Always);
    ASSERT_EQ(Window->GetTooltipOwner(), Always);
    ASSERT_EQ(Window->GetTooltipLines().GetCount(), 1);
    const uint32 line = Window->GetTooltipLines()[0];
    EXPECT_EQ(LineText(line), GWideString(u"Always tip"));
    EXPECT_EQ(Frame(line)->Color, 0xFF20C040u);

    // The owner's hide destroys the tooltip frame with its line frames.
    const uint32 tip = Window->GetTooltipFrame();
    Window->HideTooltip(Always);
    EXPECT_EQ(Window->GetTooltipOwner(), nullptr);
    EXPECT_EQ(Window->GetTooltipFrame(), 0u);
    EXPECT_EQ(Frame(tip), nullptr);
    EXPECT_EQ(Frame(line), nullptr);

    // Hiding the owner widget drops its tooltip too.
    Window->ShowTooltip(Plain);
    ASSERT_EQ(Window->GetTooltipOwner(), Plain);
    Plain->Show(false);
    EXPECT_EQ(Window->GetTooltipOwner(), nullptr);
    EXPECT_EQ(Window->GetTooltipFrame(), 0u);
}

TEST_F(ToolkitServicesTest, DisablingKeepsTheFrameShownMovesTheFocusOnAndTheHoverOff)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm();
    Plain->Focusable = true;
    Always->Focusable = true;
    Plain->SetFocus();
    ASSERT_TRUE(Plain->HasFocus());
    MoveTo(150, 150);
    ASSERT_EQ(Window->GetHoverWidget(), Plain);
    Plain->SetCapture();

    Plain->Enable(false);
    EXPECT_TRUE(Layout().IsVisible(Plain->GetFrame()));
    EXPECT_TRUE(Plain->IsDirty());
    EXPECT_EQ(Form->GetFocusedChild(), Always);
    EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
    EXPECT_EQ(Window->GetHoverWidget(), Form);
    // A disabled widget cannot take the focus back; enabled again it can.
    Plain->SetFocus();
    EXPECT_EQ(Form->GetFocusedChild(), Always);
    Plain->Enable(true);
    EXPECT_EQ(Window->GetHoverWidget(), Plain);
    Plain->SetFocus();
    EXPECT_TRUE(Plain->HasFocus());
}

TEST_F(ToolkitServicesTest, AFilledRowHiddenBeforeCreationGetsAHiddenRectangleOfItsSize)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm();
    GProbe* row = new GProbe(&Log, "row", 20, 30, 240, 18);
    row->SetFillColor(0xFF202010u);
    row->SetAnchor(ANCHOR_LEFT_RIGHT | ANCHOR_TOP);
    row->Show(false);
    Plain->InsertChild(row);
    row->Create();
    const GFrame* frame = Frame(row->GetFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Kind, GFrame::KindImage);
    EXPECT_EQ(frame->Parent, Plain->GetFrame());
    EXPECT_EQ(frame->X * 1000 + frame->Y, 20030);
    EXPECT_EQ(frame->Width * 1000 + frame->Height, 240018);
    EXPECT_EQ(frame->Color, 0xFF202010u);
    EXPECT_EQ(frame->Align, uint32(ANCHOR_LEFT_RIGHT | ANCHOR_TOP));
    EXPECT_FALSE(frame->Visible);
    delete row;
}

TEST_F(ToolkitServicesTest, TheHoverSearchLooksWhereSetMousePosPutThePointer)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm();
    MoveTo(150, 150);
    Window->SetMousePos(350, 160);
    int x = 0, y = 0;
    Window->GetMousePos(x, y);
    EXPECT_EQ(x, 350);
    EXPECT_EQ(y, 160);
    Window->RefreshHover();
    EXPECT_EQ(Window->GetHoverWidget(), Always);
    Window->GetHoverPoint(x, y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 60);
}

TEST_F(ToolkitServicesTest, AQuitMessageEndsThePumpAndTheRun)
{
    START_WINDOW_OR_SKIP(1024, 768);
    const GWindowHandle handle = Window->GetHandle();
    Platform::PostQuit(0);
    Window->PumpMessages();
    EXPECT_EQ(Window->GetHandle(), nullptr);
    // The main loop would end here; the engine side goes as at the
    // window's destruction.
    Window->OnDestroy();
    Platform::DestroyToolkitWindow(handle);
}

TEST(ToolkitServicesHitTest, TheRectangleHoldsItsLeftAndTopEdgesOnlyWhileShownAndEnabled)
{
    GWidget widget;
    widget.SetRect(10, 20, 30, 40);
    struct Case
    {
        int X, Y;
        bool Hit;
    };
    const Case cases[] = {
        {10, 20, true},  {39, 59, true},  {25, 40, true},  {9, 20, false},
        {10, 19, false}, {40, 20, false}, {10, 60, false}, {0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widget.HitTest(c.X, c.Y), c.Hit) << c.X << "," << c.Y;
    widget.Enable(false);
    EXPECT_FALSE(widget.HitTest(25, 40));
    widget.Enable(true);
    widget.Show(false);
    EXPECT_FALSE(widget.HitTest(25, 40));
}

TEST(ToolkitServicesDefaults, ANewWidgetTakesTheSkinsTooltipColourAndInheritsItsCursor)
{
    const GSkinInfo saved = GetSkin();
    GetSkin().TooltipTextColor = 0xFF123456u;
    GWidget widget;
    GetSkin() = saved;
    EXPECT_EQ(widget.GetTooltipTextColor(), 0xFF123456u);
    EXPECT_EQ(widget.GetIdentifier(), -1);
    EXPECT_EQ(widget.GetCursorIndex(), -1);
    EXPECT_EQ(widget.GetAnchor(), ANCHOR_LEFT | ANCHOR_TOP);
    EXPECT_TRUE(widget.IsEnabled());
    EXPECT_TRUE(widget.IsVisible());
    EXPECT_EQ(widget.GetFrame(), 0u);
    EXPECT_FALSE(widget.IsTooltipAlwaysOn());
}
