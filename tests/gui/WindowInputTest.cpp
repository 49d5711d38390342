// The created window: input injected into the window system's queue and
// handled by the pump, frames of created widgets and forms, and tooltips.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/2d/Frames.h"
#include "gui/GuiTestSupport.h"
#include "engine/include/Engine.h"

namespace
{
using Lines = std::vector<std::string>;
using Platform::GInputEvent;

// Drives a started window from end to end. A test starts the window or is skipped, calls MakeForm,
// injects input, and then reads the shared log or looks up frames by their handles. MakeForm has
// to come after the start, since it inserts into the running window.
class WindowInputTest : public GuiFormTest<GProbeForm>
{
protected:
    // A plain full-window form holding a probe at (600, 300, 100, 100).
    void MakeForm()
    {
        // The form is inserted before it is created, because creating a widget without a parent
        // stops the program. Its size comes from CreateFilled and stays 1280x720 even in tests
        // whose window is 1024x768.
        Form = new GProbeForm(&Log, "form", 0, 0, 0, 0);
        Window->InsertChild(Form);
        Form->CreateFilled(0, 0, 0, 1280, 720, nullptr, nullptr);
        Probe = new GProbe(&Log, "probe", 600, 300, 100, 100);
        Form->InsertChild(Probe);
        Probe->Create();
    }

    // Only the scan code and the modifiers are given. The key code that the form logs, such as 115
    // for scan code 0x3E, is worked out on the window's side.
    void Key(GInputEvent::Kind kind, int scan, uint8 modifiers = 0)
    {
        GInputEvent event;
        event.Type = kind;
        event.ScanCode = scan;
        event.Modifiers = modifiers;
        Inject(event);
    }

    GProbe* Probe = nullptr;
};
} // namespace

TEST_F(WindowInputTest, InjectedInputTakesTheWindowsOwnPath)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeForm();
    MoveTo(610, 320);
    // One event serves for both press and release, so the release keeps the position 611,321,
    // which is 11,21 in the probe. The button is 0 until it is set to 2.
    GInputEvent click;
    click.Type = GInputEvent::Kind::ButtonDown;
    click.X = 611;
    click.Y = 321;
    Inject(click);
    click.Type = GInputEvent::Kind::ButtonUp;
    click.Button = 2;
    Inject(click);
    Key(GInputEvent::Kind::KeyDown, 0x3E);
    EXPECT_EQ(Log, (Lines{"probe: enter", "probe: move 10,20", "probe: down 0 11,21", "probe: up 2 11,21",
                          "form: key 115 62"}));
    // Alt+F4 is not a key for the form: the window closes.
    Log.clear();
    Key(GInputEvent::Kind::KeyDown, 0x3E, HOTKEY_ALT);
    EXPECT_EQ(Log, (Lines{}));
    EXPECT_EQ(Window->GetHandle(), nullptr);
    EXPECT_EQ(GEngine::GetCurrent(), nullptr);
    // The window deleted its forms on the way.
    EXPECT_EQ(Window->GetFirstChild(), nullptr);
    // The form went with the window, so the pointer is cleared to keep later code from touching or
    // deleting it again.
    Form = nullptr;
}

TEST_F(WindowInputTest, CreatedWidgetsMirrorTheirStateIntoTheirFrames)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeForm();
    // The invisible container of a form with no background.
    const GFrame* formFrame = Frame(Form->GetFrame());
    ASSERT_NE(formFrame, nullptr);
    EXPECT_EQ(formFrame->Kind, GFrame::KindPlain);
    EXPECT_EQ(formFrame->Width, 1280);
    EXPECT_EQ(formFrame->Parent, Window->GetFrame());
    EXPECT_EQ(Window->GetFocusForm(), Form);

    GProbe* right = new GProbe(&Log, "right", 50, 60, 20, 10);
    right->SetAnchor(ANCHOR_RIGHT | ANCHOR_BOTTOM);
    Probe->InsertChild(right);
    right->Create();
    // The probe goes from 100x100 to 130x90, so the child tied to its right and bottom edges moves
    // from 50,60 to 50 + 30 = 80 and 60 - 10 = 50.
    Probe->SetSize(130, 90);
    const GFrame* rightFrame = Frame(right->GetFrame());
    EXPECT_EQ(right->GetX(), 80);
    EXPECT_EQ(right->GetY(), 50);
    // The frame is where the widget is: moved once, not twice.
    EXPECT_EQ(rightFrame->X, 80);
    EXPECT_EQ(rightFrame->Y, 50);

    right->Show(false);
    EXPECT_FALSE(rightFrame->Visible);
    right->SetAnchor(ANCHOR_LEFT | ANCHOR_TOP);
    EXPECT_EQ(rightFrame->Align, uint32(ANCHOR_LEFT | ANCHOR_TOP));
    delete right;

    // An image widget takes its glyph's size; a filled one is a rectangle.
    GProbe* image = new GProbe(&Log, "image", 1, 2, 0, 0);
    // The probe is made with size 0x0, so the 180x30 checked below can only come from the glyph.
    // The image has to be set before Create, which builds the frame from it.
    image->SetImage(GWidgetResources::GetWidgetSheet(), 3);
    Probe->InsertChild(image);
    image->Create();
    EXPECT_EQ(image->GetWidth(), 180);
    EXPECT_EQ(image->GetHeight(), 30);
    GProbe* filled = new GProbe(&Log, "filled", 1, 2, 7, 8);
    filled->SetFillColor(0xFF102030u);
    Probe->InsertChild(filled);
    filled->Create();
    EXPECT_EQ(Frame(filled->GetFrame())->Kind, GFrame::KindImage);
    EXPECT_EQ(Frame(filled->GetFrame())->Color, 0xFF102030u);
    // Both children are deleted before the fixture ends, because a probe may not be destroyed
    // while it still has children.
    delete filled;
    delete image;
    // MakeForm has already created the probe, so a second call must stop the program and not build
    // a second frame.
    EXPECT_DEATH(Probe->Create(), "Widget already created!");
}

// A bordered panel is nine pieces: four corners of 3x3, four edges and a middle that stretch
// between them. For 40x30 the stretched parts are 40 - 6 = 34 wide and 30 - 6 = 24 high. The 99,
// 99 in the call does not show in the pieces, which start at 0,0.
TEST_F(WindowInputTest, BorderPanelTakesNineGlyphsOfTheWidgetSheet)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm();
    GWidget::CreateBorderFrames(Probe->GetFrame(), 99, 99, 40, 30);
    struct Piece
    {
        int X, Y, W, H, Glyph;
    };
    const Piece expected[] = {{0, 0, 3, 3, 47},   {3, 0, 34, 3, 48},   {37, 0, 3, 3, 49},
                              {0, 3, 3, 24, 50},  {3, 3, 34, 24, 51},  {37, 3, 3, 24, 52},
                              {0, 27, 3, 3, 53},  {3, 27, 34, 3, 54},  {37, 27, 3, 3, 55}};
    int i = 0;
    // Walks the sibling list of the probe's frame, so the pieces must come in the order of the
    // table: row by row, left to right.
    for (uint32 child = Frame(Probe->GetFrame())->FirstChild; child != 0; child = Frame(child)->NextSibling, ++i)
    {
        // Stops the test at a tenth piece, before the table is read past its end. The count after
        // the loop catches too few.
        ASSERT_LT(i, 9);
        auto* piece = dynamic_cast<const GSimpleFrame*>(Frame(child));
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->X, expected[i].X) << i;
        EXPECT_EQ(piece->Y, expected[i].Y) << i;
        EXPECT_EQ(piece->Width, expected[i].W) << i;
        EXPECT_EQ(piece->Height, expected[i].H) << i;
        EXPECT_EQ(piece->Glyph, expected[i].Glyph) << i;
        EXPECT_EQ(piece->Align, 5u);
    }
    EXPECT_EQ(i, 9);
}

TEST_F(WindowInputTest, FormHeaderAndOpenBringTheFrameToTheFrontOnly)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm();
    GForm* dialog = new GForm();
    Window->InsertChild(dialog);
    dialog->CreateWithImage(GWidgetResources::GetBackground(STD_BACK_MESSAGE_BOX), 100, 100, Form, u"Notice");
    EXPECT_EQ(dialog->GetWidth(), 480);
    EXPECT_EQ(dialog->GetHeight(), 300);
    const GFrame* header = Frame(dialog->GetHeaderFrame());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->Kind, GFrame::KindText);
    // A frame's position is relative to its parent, so the offset of the frame that holds the
    // header is added before comparing.
    EXPECT_EQ(header->X + Frame(header->Parent)->X, 21);
    EXPECT_EQ(header->Y + Frame(header->Parent)->Y, 14);
    EXPECT_EQ(header->Color, GetSkin().HeaderColor);
    EXPECT_EQ(LineText(dialog->GetHeaderFrame()), GWideString(u"Notice"));
    dialog->SetHeaderText(u"Warning");
    EXPECT_EQ(LineText(dialog->GetHeaderFrame()), GWideString(u"Warning"));

    // The dialog is first in the window's list and drawn last; opening the
    // form behind brings its frame to the end of the drawing order without
    // changing the list, so the dialog still takes the mouse first.
    Form->Open(nullptr);
    const GFrame* root = Frame(Window->GetFrame());
    // Siblings are drawn in list order, so the last one in the chain is the one on top.
    uint32 last = root->FirstChild;
    while (Frame(last)->NextSibling != 0)
        last = Frame(last)->NextSibling;
    EXPECT_EQ(last, Form->GetFrame());
    EXPECT_EQ(Window->GetFirstChild(), dialog);
    // The point 150,150 lies in both the form and the 480x300 dialog at 100,100. The hover
    // therefore depends on the widget list alone, not on the drawing order.
    MoveTo(150, 150);
    EXPECT_EQ(Window->GetHoverWidget(), dialog);

    Window->RemoveChild(dialog);
    delete dialog;
}

TEST_F(WindowInputTest, TooltipLinesWrapAtTheirWidthAndSkipEmptyLines)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm();
    // The empty line between the two line breaks produces no frame, so two lines are expected and
    // the second sits directly below the first.
    Probe->SetTooltipText(u"first line\n\nsecond line");
    MoveTo(610, 310);
    ASSERT_EQ(Window->GetTooltipOwner(), Probe);
    const GArray<uint32>& lines = Window->GetTooltipLines();
    ASSERT_EQ(lines.GetCount(), 2);
    EXPECT_EQ(LineText(lines[0]), GWideString(u"first line"));
    EXPECT_EQ(LineText(lines[1]), GWideString(u"second line"));
    const GSkinInfo& skin = GetSkin();
    EXPECT_EQ(Frame(lines[0])->X, skin.TooltipX);
    EXPECT_EQ(Frame(lines[0])->Y, skin.TooltipY);
    EXPECT_EQ(Frame(lines[1])->Y, skin.TooltipY + Frame(lines[0])->Height);
    const GFrame* box = Frame(Window->GetTooltipFrame());
    EXPECT_EQ(box->Color, skin.TooltipBackgroundColor);
    // Two lines of text plus the same margin above and below.
    EXPECT_EQ(box->Height, 2 * Frame(lines[0])->Height + 2 * skin.TooltipY);

    // A long text is cut into lines no wider than 400 units.
    GWideString words;
    for (int i = 0; i < 40; ++i)
        words += u"word ";
    words += u"end";
    Probe->SetTooltipText(words.CStr());
    // Leaves the probe and enters it again, so that the window builds the tooltip from the new
    // text.
    MoveTo(10, 10);
    MoveTo(610, 310);
    const GArray<uint32>& wrapped = Window->GetTooltipLines();
    ASSERT_GT(wrapped.GetCount(), 1);
    // Joining the lines with one space at each cut must give the original text back. That holds
    // only if lines break between words and drop just the space at the break.
    GWideString joined;
    int widest = 0;
    for (int i = 0; i < wrapped.GetCount(); ++i)
    {
        EXPECT_LE(Frame(wrapped[i])->Width, 400);
        widest = std::max(widest, Frame(wrapped[i])->Width);
        joined += LineText(wrapped[i]);
        if (i + 1 < wrapped.GetCount())
            joined += u" ";
    }
    EXPECT_EQ(joined, words);
    // The box is as wide as its widest line plus a margin on both sides, not always 400. The
    // condition avoids looking up a frame when there is no tooltip.
    EXPECT_EQ(Window->GetTooltipFrame() != 0 ? Frame(Window->GetTooltipFrame())->Width : 0, widest + 2 * skin.TooltipX);

    // Leaving the widget takes the tooltip away; switched off, none shows.
    MoveTo(10, 10);
    EXPECT_EQ(Window->GetTooltipFrame(), 0u);
    Window->EnableTooltips(false);
    MoveTo(610, 310);
    EXPECT_EQ(Window->GetTooltipFrame(), 0u);
}

TEST_F(WindowInputTest, TooltipFollowsTheMouseInReferenceUnitsAndStaysOnScreen)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeForm();
    // The probe covers the form so that the mouse stays on it all the way to the corner.
    Probe->SetRect(0, 0, 1280, 720);
    Probe->SetTooltipText(u"Tip");
    MoveTo(640, 360);
    const GFrame* box = Frame(Window->GetTooltipFrame());
    ASSERT_NE(box, nullptr);
    // The middle of 1280 pixels is 682.5 of 1365 reference units, and the box lies 24 to the right
    // of 683. Vertically, 360 of 720 pixels is 384 of 768, with 19 added.
    EXPECT_EQ(box->X, 683 + 24);
    EXPECT_EQ(box->Y, 384 + 19);
    const int lineW = Frame(Window->GetTooltipLines()[0])->Width;
    const int lineH = Frame(Window->GetTooltipLines()[0])->Height;
    // The box is read again after this move through the same pointer, so the tooltip must be moved
    // here and not rebuilt.
    MoveTo(1279, 719);
    // Pushed against the corner: the whole box, margins included, stays
    // inside the reference area.
    EXPECT_EQ(box->X, 1365 - std::max(lineW + 7, box->Width + 1));
    EXPECT_EQ(box->Y, 768 - std::max(lineH + 2, box->Height));
    EXPECT_LE(box->X + box->Width, 1365);
    EXPECT_LE(box->Y + box->Height, 768);
}

TEST_F(WindowInputTest, ADisplayModeChangeResizesTheTreeAndTheReferenceSize)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm();
    // Without these anchors the form would keep its size when the window changes.
    Form->SetAnchor(ANCHOR_LEFT_RIGHT | ANCHOR_TOP_BOTTOM);
    GWindowDisplayMode mode;
    // Starts from the current mode, so that only the windowed size differs in the request.
    Window->GetModeInfo(mode);
    mode.WindowedWidth = 1280;
    mode.WindowedHeight = 720;
    // The recording device's profile gets the same size as the requested mode, and it must be in
    // place before SetDisplayMode.
    Recording->Profile.WindowWidth = 1280;
    Recording->Profile.WindowHeight = 720;
    Window->SetDisplayMode(mode);
    int w, h;
    Window->GetClientSize(w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    Window->GetReferenceSize(w, h);
    EXPECT_EQ(w, 1365);
    EXPECT_EQ(h, 768);
    // The form followed the window by its anchors.
    EXPECT_EQ(Form->GetWidth(), 1280 + 256);
    EXPECT_EQ(Form->GetHeight(), 720 - 48);
}
