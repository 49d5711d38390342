// Buttons and the check box driven through the window's input path: the
// codes their parent sees, their pointer state, and the glyphs and text
// colours they draw.

#include <gtest/gtest.h>

#include "engine/2d/Frames.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/GuiTestSupport.h"

namespace
{
using Lines = std::vector<std::string>;

// Copies the four bytes in memory order, so on a little-endian machine the lowest byte of the code
// becomes the first letter. A code stored as the bytes V, B, 0, 0 reads "VB00".
std::string CodeText(uint32 code)
{
    // The explicit length of 4 is needed because the bytes of an integer have no terminator; a
    // zero byte in a code would stay in the string.
    return std::string(reinterpret_cast<const char*>(&code), 4);
}

// The parent of the widgets under test: logs the codes that reach it (with
// the check state a check box has at that moment) and deletes its children.
class GRecorder : public GWidget
{
public:
    explicit GRecorder(Lines* log) : Log(log)
    {
        // The place is set before Create. At (100, 100) the holder's coordinates differ from the
        // window's, so steps have to be shifted by the holder's position, as Run does.
        X = 100;
        Y = 100;
        Width = 600;
        Height = 400;
    }
    ~GRecorder() override
    {
        // The loop ends because a deleted child takes itself out of the parent's list, which makes
        // the next child the first one.
        while (GetFirstChild() != nullptr)
            delete GetFirstChild();
    }
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override
    {
        std::string line = CodeText(code) + " " + std::to_string(parameter);
        // The state is read while the command is being delivered, so a log line tells whether the
        // box toggled before or after it sent the code. Other senders get no suffix.
        if (auto* box = dynamic_cast<GCheckBox*>(sender))
            line += box->IsChecked() ? " checked" : " unchecked";
        Log->push_back(line);
        return true;
    }

private:
    // Not owned. The fixture's log is passed in, and it has to outlive the recorder; tests clear
    // it and compare it directly.
    Lines* Log;
};

// Input events at points in the parent's coordinates.
using Op = PointerOp;
using Step = PointerStep;

// Puts a recorder inside a form that fills the window, so that the widgets under test have a
// parent which logs what they send. The tests add widgets to the recorder, play pointer steps at
// them and compare the log, the widget's state and its frames.
class ButtonTest : public GuiFormTest<GForm>
{
protected:
    // Needs the window, so each test calls START_WINDOW_OR_SKIP first. Each parent is inserted and
    // created before something is put into it: window, form, holder.
    void Start()
    {
        Form = new GForm();
        Window->InsertChild(Form);
        Form->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);
        Holder = new GRecorder(&Log);
        Form->InsertChild(Holder);
        Holder->Create();
    }

    // Inserts the widget at (x, y) of the holder; the caller creates it.
    template <typename T> T* Add(T* widget, int x, int y, int width = 0, int height = 0)
    {
        // The default size of 0 x 0 is enough for widgets that take their size from their image or
        // text in Create or on a redraw.
        widget->SetRect(x, y, width, height);
        Holder->InsertChild(widget);
        return widget;
    }

    // Shifts the steps by the holder's position: (20, 20) is played at (120, 120) of the window,
    // which is 10 units into a button placed at (10, 10).
    void Run(const std::vector<Step>& steps) { Play(steps, Holder->GetX(), Holder->GetY()); }

    // Gives null when the frame is not a simple image frame, so a wrong kind of frame shows up as
    // a null pointer.
    const GSimpleFrame* Image(uint32 frame) { return dynamic_cast<const GSimpleFrame*>(Frame(frame)); }

    // Null until Start has run. Widgets a test leaves in the holder are deleted by the holder's
    // destructor.
    GRecorder* Holder = nullptr;
};

// A button at (10, 10) of the sheet's first glyphs (240 x 36); (20, 20) is
// inside it, (300, 300) outside.
const Step kIn{Op::Move, 20, 20};
// Outside the button, which ends at 250 x 46, but still inside the 600 x 400 holder: the pointer
// moves onto the parent and does not leave the window.
const Step kOut{Op::Move, 300, 300};
const Step kDownIn{Op::Down, 20, 20};
const Step kUpIn{Op::Up, 20, 20};
const Step kUpOut{Op::Up, 300, 300};
} // namespace

// The codes in the table read as VB00 for entering, TB00 for a left press, UB00 for a click, WB00
// for a right press and XB00 for leaving. Dragging out during a press logs no XB00, and coming
// back logs no second VB00; the release inside still makes the click.
TEST_F(ButtonTest, CodesFollowThePointerAndAClickCountsOnlyWhenReleasedInside)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    struct Case
    {
        const char* Name;
        std::vector<Step> Steps;
        Lines Codes;
        bool Hover;
    } cases[] = {
        {"click", {kIn, kDownIn, kUpIn}, {"VB00 0", "TB00 0", "UB00 0"}, true},
        {"released outside", {kIn, kDownIn, kOut, kUpOut}, {"VB00 0", "TB00 0"}, false},
        {"dragged out and back", {kIn, kDownIn, kOut, kIn, kUpIn}, {"VB00 0", "TB00 0", "UB00 0"}, true},
        {"entered and left", {kIn, kOut}, {"VB00 0", "XB00 0"}, false},
        {"right button", {kIn, {Op::Down, 20, 20, 2}, {Op::Up, 20, 20, 2}}, {"VB00 0", "WB00 0"}, true},
        {"middle button", {kIn, {Op::Down, 20, 20, 1}, {Op::Up, 20, 20, 1}}, {"VB00 0"}, true},
        {"release without press", {kIn, kUpIn}, {"VB00 0"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        auto* button = Add(new GButton(), 10, 10);
        // The glyphs are given in the order normal, down, hover, which is not the order of their
        // numbers here: 0, 2, 1.
        button->Create(GWidgetResources::GetWidgetSheet(), 0, 2, 1);
        // Drops what the previous case's last move to kOut logged, so the comparison sees this
        // case's codes alone.
        Log.clear();
        Run(c.Steps);
        EXPECT_EQ(Log, c.Codes);
        EXPECT_EQ(button->IsHovered(), c.Hover);
        EXPECT_FALSE(button->IsPressed());
        // A press must not leave the mouse captured, wherever it was released; a button deleted
        // while it held the capture would leave the window with a dangling pointer.
        EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
        // Several cases end with the pointer over the button. Moving it away lets the next button,
        // made at the same place, start without the pointer on it.
        Run({kOut});
        delete button;
    }
}

// The down glyph shows while the button is pressed with the pointer inside, or while it is
// highlighted, and it wins over hover. A press dragged outside falls back to the hover glyph, or
// to the normal one when the hover glyph is -1.
TEST_F(ButtonTest, GlyphFollowsPressHoverAndHighlight)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    struct Case
    {
        const char* Name;
        std::vector<Step> Steps;
        int HoverGlyph;
        bool Highlight;
        int Glyph;
    } cases[] = {
        {"idle", {}, 1, false, 0},
        {"hovered", {kIn}, 1, false, 1},
        {"hovered without hover image", {kIn}, -1, false, 0},
        {"pressed inside", {kIn, kDownIn}, 1, false, 2},
        {"pressed, pointer outside", {kIn, kDownIn, kOut}, 1, false, 1},
        {"pressed outside without hover image", {kIn, kDownIn, kOut}, -1, false, 0},
        {"highlighted", {}, 1, true, 2},
        {"highlighted and hovered", {kIn}, 1, true, 2},
    };
    const uint32 sheet = GWidgetResources::GetWidgetSheet();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        auto* button = Add(new GButton(), 10, 10);
        button->Create(sheet, 0, 2, c.HoverGlyph);
        button->SetHighlight(c.Highlight);
        Run(c.Steps);
        ASSERT_NE(Image(button->GetFrame()), nullptr);
        EXPECT_EQ(Image(button->GetFrame())->Glyph, c.Glyph);
        EXPECT_EQ(Image(button->GetFrame())->Sheet, sheet);
        // Ends a held press outside the button, so no click comes of it, before the button is
        // deleted.
        Run({kUpOut, kOut});
        delete button;
    }
}

TEST_F(ButtonTest, ButtonTakesTheSizeOfItsCurrentImage)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    auto* button = Add(new GButton(), 10, 10, 5, 5);
    // Normal glyph 0 is 240 x 36, the down glyph 6 is 120 x 30.
    button->Create(GWidgetResources::GetWidgetSheet(), 0, 6, -1);
    EXPECT_EQ(button->GetWidth(), 240);
    EXPECT_EQ(button->GetHeight(), 36);
    // The button shrinks under the pointer while pressed. (20, 20) lies inside both the 240 x 36
    // and the 120 x 30 image at (10, 10), so the release still counts as a click.
    Run({kIn, kDownIn});
    EXPECT_EQ(button->GetWidth(), 120);
    EXPECT_EQ(button->GetHeight(), 30);
    Run({kUpIn});
    EXPECT_EQ(button->GetWidth(), 240);
    EXPECT_EQ(Log, (Lines{"VB00 0", "TB00 0", "UB00 0"}));
}

TEST_F(ButtonTest, HighlightMarksDirtyOnlyOnAChange)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    auto* button = Add(new GButton(), 10, 10);
    button->Create(GWidgetResources::GetWidgetSheet(), 0, 2, 1);
    // Clears the dirty mark left from creation; otherwise the first check could not tell whether
    // SetHighlight had set it.
    Window->RedrawDirty();
    button->SetHighlight(false);
    EXPECT_FALSE(button->IsDirty());
    button->SetHighlight(true);
    EXPECT_TRUE(button->IsDirty());
    Window->RedrawDirty();
    button->SetHighlight(true);
    EXPECT_FALSE(button->IsDirty());
}

// The pointer rests at (20, 20) throughout, so the leave and the enter in the log come from hiding
// and showing the button, not from a move. The absence of UB00 shows that the release made no
// click.
TEST_F(ButtonTest, HidingForgetsHoverAndPressAndShowingStartsIdle)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    auto* button = Add(new GButton(), 10, 10);
    button->Create(GWidgetResources::GetWidgetSheet(), 0, 2, 1);
    Run({kIn, kDownIn});
    ASSERT_TRUE(button->IsPressed());
    Log.clear();
    button->Show(false);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_FALSE(button->IsHovered());
    EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
    // The release that follows belongs to no press; shown again under the
    // pointer, the button is hovered but not pressed.
    Run({kUpIn});
    button->Show(true);
    Window->RedrawDirty();
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(Image(button->GetFrame())->Glyph, 1);
    EXPECT_EQ(Log, (Lines{"XB00 0", "VB00 0"}));
}

// Needs no window: it reads values that the constructors and setters store. The check box differs
// from the button in its click sound, 3 instead of 2, and shares the hover sound 1.
TEST_F(ButtonTest, SoundsDefaultToTheButtonSlotsAndCheckBoxPressesWithItsOwn)
{
    GButton button;
    EXPECT_EQ(button.GetClickSound(), 2);
    EXPECT_EQ(button.GetHoverSound(), 1);
    button.SetClickSound(0);
    button.SetHoverSound(3);
    EXPECT_EQ(button.GetClickSound(), 0);
    EXPECT_EQ(button.GetHoverSound(), 3);
    GCheckBox box;
    EXPECT_EQ(box.GetClickSound(), 3);
    EXPECT_EQ(box.GetHoverSound(), 1);
    EXPECT_FALSE(box.IsChecked());
    EXPECT_TRUE(box.GetText() == GWideString(u"CheckBox"));
}

TEST_F(ButtonTest, ComplexButtonSizesAndCaptionLook)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    struct SizeCase
    {
        int Size;
        // The glyphs lie in threes, normal, hover, down, with the first at (2 - size) * 3: size 1
        // starts at 3. The size -1 gets the same glyphs as size 2.
        int Normal, Hover, Down;
    } sizes[] = {{0, 6, 7, 8}, {1, 3, 4, 5}, {2, 0, 1, 2}, {-1, 0, 1, 2}};
    // The caption's line lies in the middle of the button's picture.
    const int line =
        GEngine::GetCurrent()->GetFontLineHeight(GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED));
    ASSERT_GT(line, 0);
    for (const SizeCase& s : sizes)
    {
        SCOPED_TRACE(s.Size);
        auto* button = Add(new GComplexButton(), 10, 10);
        button->Create(s.Size, u"Start");
        Window->RedrawDirty();
        EXPECT_EQ(Image(button->GetFrame())->Glyph, s.Normal);
        // Equal gaps above and below the line give 2 * top + line = height. The tolerance of 1
        // allows for integer halving: with a height of 36 and a line of 15, top is 10 and the sum
        // 35.
        EXPECT_NEAR(2 * button->GetCaptionTop() + line, button->GetHeight(), 1);
        const GTextFrame* caption = TextFrame(button->GetCaptionFrame());
        ASSERT_NE(caption, nullptr);
        EXPECT_TRUE(caption->Text == GWideString(u"Start"));
        EXPECT_EQ(caption->Alignment, 2);
        EXPECT_EQ(caption->Font, GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED));
        Run({kIn});
        EXPECT_EQ(Image(button->GetFrame())->Glyph, s.Hover);
        Run({kDownIn});
        EXPECT_EQ(Image(button->GetFrame())->Glyph, s.Down);
        Run({kUpIn, kOut});
        delete button;
    }

    // The caption colour and its one-unit shift with the pressed image.
    GSkinInfo& skin = GetSkin();
    // Three different colours, set before the buttons are made, so that the colour read back names
    // the state that chose it.
    skin.NormalColor = 0xFF000001u;
    skin.ActiveColor = 0xFF000002u;
    skin.DisabledColor = 0xFF000003u;
    struct LookCase
    {
        const char* Name;
        std::vector<Step> Steps;
        bool Enabled;
        bool Highlight;
        uint32 Colour;
        int Shift;
    } looks[] = {
        {"idle", {}, true, false, 0xFF000001u, 0},
        {"hovered", {kIn}, true, false, 0xFF000002u, 0},
        {"pressed inside", {kIn, kDownIn}, true, false, 0xFF000002u, 1},
        {"pressed, pointer outside", {kIn, kDownIn, kOut}, true, false, 0xFF000002u, 0},
        {"highlighted", {}, true, true, 0xFF000002u, 1},
        {"disabled and highlighted", {kIn}, false, true, 0xFF000003u, 0},
    };
    // Colour and shift are decided separately. Dragging a press outside keeps the active colour
    // but drops the shift, and disabling overrides both hover and highlight.
    for (const LookCase& c : looks)
    {
        SCOPED_TRACE(c.Name);
        auto* button = Add(new GComplexButton(), 10, 10);
        button->Create(2, u"Go");
        button->SetHighlight(c.Highlight);
        button->Enable(c.Enabled);
        Run(c.Steps);
        int x = 0, y = 0;
        Layout().GetPosition(button->GetCaptionFrame(), x, y);
        // The caption is placed at the button's middle, not at its left edge: in a button 240 wide
        // x is 120, and 121 while the pressed image shows.
        EXPECT_EQ(x, button->GetWidth() / 2 + c.Shift);
        EXPECT_EQ(y, button->GetCaptionTop() + c.Shift);
        EXPECT_EQ(Layout().GetColor(button->GetCaptionFrame()), c.Colour);
        Run({kUpOut, kOut});
        delete button;
    }
}

TEST_F(ButtonTest, ColorButtonReportsBothButtonsAndShowsItsSwatch)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    auto* button = Add(new GColorButton(), 10, 10);
    // The last argument is the glyph for the selected state; the next test passes 6 there and
    // reads it back.
    button->Create(GWidgetResources::GetWidgetSheet(), 0, 2, 1, 5);
    // A colour button makes no press sound.
    Run({kIn,
         kDownIn,
         kUpIn,
         {Op::Down, 20, 20, 2},
         {Op::Up, 20, 20, 2},
         {Op::Down, 20, 20, 2},
         kOut,
         {Op::Up, 300, 300, 2},
         kOut});
    // Unlike a plain button, a colour button also reports a right release inside, as YB00. The
    // second right press is released outside and brings no second YB00, just the leave.
    EXPECT_EQ(Log, (Lines{"VB00 0", "TB00 0", "UB00 0", "WB00 0", "YB00 0", "WB00 0", "XB00 0"}));
    EXPECT_EQ(Window->GetCaptureWidget(), nullptr);

    // The border and swatch lie inside the 240 x 36 button.
    EXPECT_EQ(Layout().GetRect(button->GetBorderFrame()).X, 5);
    // The border is inset by 5 on every side, 240 - 2 * 5 = 230 and 36 - 2 * 5 = 26. The swatch is
    // inset by 6, 240 - 2 * 6 = 228, which leaves a border line one unit wide.
    EXPECT_EQ(Layout().GetRect(button->GetBorderFrame()).Width, 230);
    EXPECT_EQ(Layout().GetRect(button->GetBorderFrame()).Height, 26);
    EXPECT_EQ(Layout().GetColor(button->GetBorderFrame()), 0xFF000000u);
    EXPECT_EQ(Layout().GetRect(button->GetSwatchFrame()).Y, 6);
    EXPECT_EQ(Layout().GetRect(button->GetSwatchFrame()).Width, 228);
    button->SetColor(0xFF12A0C0u);
    EXPECT_TRUE(button->IsDirty());
    // SetColor marks the button dirty; the swatch frame's colour is read after the redraw.
    Window->RedrawDirty();
    EXPECT_EQ(Layout().GetColor(button->GetSwatchFrame()), 0xFF12A0C0u);
}

TEST_F(ButtonTest, SelectedColorButtonIgnoresThePointerButStillReportsLeaving)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    auto* button = Add(new GColorButton(), 10, 10);
    button->Create(GWidgetResources::GetWidgetSheet(), 0, 2, 1, 6);
    button->SetSelected(true);
    button->SetColor(0xFF00FF00u);
    Run({kIn, kDownIn, kUpIn, {Op::Down, 20, 20, 2}, {Op::Up, 20, 20, 2}, kOut});
    // A parent can therefore get XB00 without a VB00 before it and must not count on the two
    // coming in pairs.
    EXPECT_EQ(Log, (Lines{"XB00 0"}));
    EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
    EXPECT_EQ(Image(button->GetFrame())->Glyph, 6);
    // The selected glyph (120 x 30) sets the size.
    EXPECT_EQ(button->GetWidth(), 120);
    button->SetSelected(false);
    button->SetColor(0xFF00FF00u);
    // No pointer step is played: clearing the selection is enough to bring back glyph 0 and its
    // width.
    Run({});
    EXPECT_EQ(Image(button->GetFrame())->Glyph, 0);
    EXPECT_EQ(button->GetWidth(), 240);
}

TEST_F(ButtonTest, CheckBoxTogglesBeforeItsParentSeesTheClick)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    auto* box = Add(new GCheckBox(), 10, 10);
    box->Create();
    box->SetText(u"Music");
    Window->RedrawDirty();
    Run({kIn, kDownIn, kUpIn, kDownIn, kUpIn, kDownIn, kOut, kUpOut});
    // The first click logs UB00 with the box already checked, the second with it unchecked again.
    // The third press is released outside, so it has neither UB00 nor a toggle.
    EXPECT_EQ(Log, (Lines{"VB00 0 unchecked", "TB00 0 unchecked", "UB00 0 checked", "TB00 0 checked",
                          "UB00 0 unchecked", "TB00 0 unchecked"}));
    EXPECT_FALSE(box->IsChecked());
    // Right presses report but never toggle.
    Log.clear();
    // The drag out that ended the last run logged no leave; the next move outside, the kOut here,
    // brings the XB00.
    Run({kOut, kIn, {Op::Down, 20, 20, 2}, {Op::Up, 20, 20, 2}});
    EXPECT_EQ(Log, (Lines{"XB00 0 unchecked", "VB00 0 unchecked", "WB00 0 unchecked"}));
    EXPECT_FALSE(box->IsChecked());
}

TEST_F(ButtonTest, CheckBoxMarkAndTextColourFollowState)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    GSkinInfo& skin = GetSkin();
    skin.NormalColor = 0xFF000001u;
    skin.ActiveColor = 0xFF000002u;
    skin.DisabledColor = 0xFF000003u;
    // The mark is 21 or 22 by the check state, and 2 higher when disabled: 23 or 24. Hover changes
    // the text colour but not the mark.
    struct Case
    {
        const char* Name;
        bool Checked;
        bool Enabled;
        std::vector<Step> Steps;
        int Glyph;
        uint32 Colour;
    } cases[] = {
        {"unchecked", false, true, {}, 21, 0xFF000001u},
        {"checked", true, true, {}, 22, 0xFF000001u},
        {"hovered", false, true, {kIn}, 21, 0xFF000002u},
        {"pressed outside", true, true, {kIn, kDownIn, kOut}, 22, 0xFF000002u},
        {"disabled", false, false, {kIn, kDownIn, kUpIn}, 23, 0xFF000003u},
        {"disabled and checked", true, false, {kIn, kDownIn, kUpIn}, 24, 0xFF000003u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        auto* box = Add(new GCheckBox(), 10, 10);
        box->Create();
        box->SetChecked(c.Checked);
        box->Enable(c.Enabled);
        Window->RedrawDirty();
        Log.clear();
        Run(c.Steps);
        // No case completes a click on an enabled box, so the state must be the one set above; the
        // disabled cases play a full click, which must not toggle it.
        EXPECT_EQ(box->IsChecked(), c.Checked);
        EXPECT_EQ(Image(box->GetMarkFrame())->Glyph, c.Glyph);
        EXPECT_EQ(Image(box->GetMarkFrame())->Sheet, GWidgetResources::GetWidgetSheet());
        EXPECT_EQ(Layout().GetColor(box->GetTextFrame()), c.Colour);
        if (!c.Enabled)
        {
            EXPECT_EQ(Log, (Lines{}));
        }
        Run({kUpOut, kOut});
        delete box;
    }
}

TEST_F(ButtonTest, CheckBoxSizesItselfToMarkGapAndText)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    auto* box = Add(new GCheckBox(), 10, 10, 300, 100);
    box->Create();
    box->SetText(u"On");
    // The box measures its text when it is drawn, so sizes and positions are read after a redraw.
    Window->RedrawDirty();
    const uint32 font = GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED);
    GIEngine* engine = GEngine::GetCurrent();
    const int lh = engine->GetFontLineHeight(font);
    int tw = 0, th = 0;
    Layout().GetSize(box->GetTextFrame(), tw, th);
    EXPECT_EQ(tw, engine->GetTextWidth(font, u"On", 2));
    // The 16 x 16 mark is lower than the text line: the mark is centred on
    // the line and the text stays at the top.
    ASSERT_GT(lh, 16);
    // Mark 16, gap 5, then the text, which is why the text starts at 21. The 300 x 100 given at
    // insertion is replaced.
    EXPECT_EQ(box->GetWidth(), 16 + 5 + tw);
    EXPECT_EQ(box->GetHeight(), std::max(th, 16));
    int x = 0, y = 0;
    Layout().GetPosition(box->GetMarkFrame(), x, y);
    EXPECT_EQ(x, 0);
    // Integer halves: a line height of 20 would put the mark at 2.
    EXPECT_EQ(y, (lh - 16) / 2);
    Layout().GetPosition(box->GetTextFrame(), x, y);
    EXPECT_EQ(x, 21);
    EXPECT_EQ(y, 0);

    // A longer text widens the box on its next draw.
    const int before = box->GetWidth();
    box->SetText(u"On and off");
    EXPECT_EQ(box->GetWidth(), before);
    Window->RedrawDirty();
    EXPECT_EQ(box->GetWidth(), 16 + 5 + engine->GetTextWidth(font, u"On and off", 10));
    EXPECT_GT(box->GetWidth(), before);
}
