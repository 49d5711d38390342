// The edit box in a created window: typing and its limits, the editing
// keys and the keys it leaves to the form, focus by click, the caret's
// place and colours, and the blink on a fake clock.

#include <gtest/gtest.h>

#include <memory>

#include "engine/2d/Frames.h"
#include "gui/EditBox.h"
#include "gui/GuiTestSupport.h"
#include "support/FakeCounter.h"
#include "engine/include/Engine.h"

namespace
{
using Lines = std::vector<std::string>;

std::string Narrow(const GWChar* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += char(*text);
    return out;
}

class EditBoxTest : public GuiFormTest<GProbeForm>
{
protected:
    // A full-window form holding an edit box at (100, 100) of the width.
    GEditBox* MakeBox(int width, bool background = true, bool dark = false)
    {
        Form = new GProbeForm(&Log, "form", 0, 0, 0, 0);
        Window->InsertChild(Form);
        Form->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);
        Box = new GEditBox();
        Box->SetRect(100, 100, width, 5);
        Form->InsertChild(Box);
        Box->Create(Font, background, dark);
        return Box;
    }

    int Measure(const GWChar* text, int count)
    {
        return GEngine::GetCurrent()->GetTextWidth(Font, text, count);
    }

    void Pump()
    {
        Window->PumpMessages();
        Window->RedrawDirty();
    }

    const GFrame& CaretFrame() { return *Frame(Box->GetCaretFrame()); }
    GWideString ShownText() { return static_cast<const GTextFrame*>(Frame(Box->GetTextFrame()))->Text; }

    GEditBox* Box = nullptr;
};
} // namespace

TEST_F(EditBoxTest, CreateSizesTheBoxAndItsTextByTheFont)
{
    START_WINDOW_OR_SKIP(1024, 768);
    const int h = GEngine::GetCurrent()->GetFontHeight(Font);
    ASSERT_GT(h, 0);
    MakeBox(200);
    EXPECT_EQ(Box->GetWidth(), 200);
    EXPECT_EQ(Box->GetHeight(), h + 12);
    const GFrame& text = *Frame(Box->GetTextFrame());
    EXPECT_EQ(text.Kind, GFrame::KindText);
    EXPECT_EQ(text.X, 8);
    EXPECT_EQ(text.Y, 6);
    EXPECT_EQ(text.Width, 188);
    EXPECT_EQ(text.Height, h);
    EXPECT_EQ(static_cast<const GTextFrame&>(CaretFrame()).Text, GWideString(u"|"));
    EXPECT_TRUE(Box->IsCaretOn());
    EXPECT_TRUE(Box->IsDirty());
    EXPECT_TRUE(Box->CanFocus());

    GEditBox* bare = new GEditBox();
    bare->SetRect(10, 10, 150, 50);
    Form->InsertChild(bare);
    bare->Create(Font, false, true);
    EXPECT_EQ(bare->GetHeight(), h);
    const GFrame& bareText = *Frame(bare->GetTextFrame());
    EXPECT_EQ(bareText.X, 0);
    EXPECT_EQ(bareText.Y, 0);
    EXPECT_EQ(bareText.Width, 150);
    EXPECT_EQ(bareText.Height, h);
}

// Scripts on a box holding "abcd" with the caret at its end: '<' Left,
// '>' Right, '^' Home, '$' End, 'B' Backspace, 'D' Delete, '#' Insert (a
// key the box swallows), anything else is typed.
TEST_F(EditBoxTest, EditingKeysMoveTheCaretAndChangeTheText)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeBox(400);
    struct Case
    {
        const char* Script;
        const char* Text;
        int Caret;
    };
    // clang-format off
    const Case cases[] = {
        {"", "abcd", 4},
        {"<D", "abc", 3},       // Delete before the last character removes it
        {"D", "abcd", 4},       // Delete at the end does nothing
        {"<<D", "abd", 2},
        {"B", "abc", 3},
        {"^B", "abcd", 0},      // Backspace at 0 does nothing
        {"^<", "abcd", 0},      // neither does Left
        {"$>", "abcd", 4},      // nor Right at the end
        {"^>B", "bcd", 0},
        {"^$", "abcd", 4},
        {"^x", "xabcd", 1},
        {"<<yz", "abyzcd", 4},
        {"^D>D", "bd", 1},
        {"#<#", "abcd", 3},
        {"BBBBB", "", 0},
        {"BBBBBq", "q", 1},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Script);
        Box->SetText(u"abcd");
        for (const char* s = c.Script; *s != 0; ++s)
        {
            uint32 key = 0;
            switch (*s)
            {
            case '<':
                key = Platform::VkLeft;
                break;
            case '>':
                key = Platform::VkRight;
                break;
            case '^':
                key = Platform::VkHome;
                break;
            case '$':
                key = Platform::VkEnd;
                break;
            case 'B':
                key = Platform::VkBack;
                break;
            case 'D':
                key = Platform::VkDelete;
                break;
            case '#':
                key = Platform::VkInsert;
                break;
            default:
                break;
            }
            if (key != 0)
                EXPECT_TRUE(Box->OnKeyDown(key, 0));
            else
                EXPECT_TRUE(Box->OnChar(uint32(*s)));
        }
        EXPECT_EQ(Narrow(Box->GetText()), c.Text);
        EXPECT_EQ(Box->GetLength(), int(std::string(c.Text).size()));
        EXPECT_EQ(Box->GetCaret(), c.Caret);
    }
}

TEST_F(EditBoxTest, NavigationAndControlKeysAreLeftToTheForm)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeBox(400);
    Box->SetText(u"ab");
    for (uint32 key : {Platform::VkTab, Platform::VkReturn, Platform::VkEscape, Platform::VkPrior,
                       Platform::VkNext, Platform::VkUp, Platform::VkDown})
    {
        SCOPED_TRACE(key);
        EXPECT_FALSE(Box->OnKeyDown(key, 0));
    }
    for (uint32 key : {uint32('A'), uint32(Platform::VkSpace), 0x70u /* F1 */})
        EXPECT_TRUE(Box->OnKeyDown(key, 0));
    // Control characters typed as characters are swallowed, not inserted.
    for (uint32 character : {8u, 9u, 13u, 27u, 31u})
        EXPECT_TRUE(Box->OnChar(character));
    // Nor is a value that is not one UTF-16 unit cut down to one.
    EXPECT_TRUE(Box->OnChar(0x10061u));
    EXPECT_EQ(Narrow(Box->GetText()), "ab");
    EXPECT_EQ(Box->GetCaret(), 2);

    // Through the form's routing: the focused box eats its keys, the form
    // gets the rest.
    Box->SetFocus();
    ASSERT_TRUE(Box->HasFocus());
    Log.clear();
    Form->RouteKeyDown(Platform::VkLeft, 0);
    Form->RouteChar('z');
    Form->RouteKeyDown(Platform::VkReturn, 0);
    Form->RouteKeyDown(Platform::VkEscape, 0);
    EXPECT_EQ(Log, (Lines{"form: key 13 0", "form: key 27 0"}));
    EXPECT_EQ(Narrow(Box->GetText()), "azb");
}

TEST_F(EditBoxTest, TypingStopsAtTheMaximumLengthTheHardLimitAndTheRightMargin)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeBox(100000);
    Box->SetMaxLength(3);
    for (char c : std::string("abcdef"))
        Box->OnChar(uint32(c));
    EXPECT_EQ(Narrow(Box->GetText()), "abc");
    // A lower limit keeps the text that is already there.
    Box->SetMaxLength(1);
    EXPECT_EQ(Box->GetLength(), 3);
    Box->OnChar('x');
    EXPECT_EQ(Box->GetLength(), 3);

    // However large the maximum, the 256th character is refused.
    Box->SetMaxLength(0x7FFFFFFF);
    Box->SetText(u"");
    for (int i = 0; i < 300; ++i)
        Box->OnChar('i');
    EXPECT_EQ(Box->GetLength(), GEditBox::kHardLimit);
    EXPECT_EQ(Box->GetCaret(), GEditBox::kHardLimit);

    // A narrow box stops taking characters once the text reaches 18 units
    // short of its width; the last one accepted may run past that margin.
    GEditBox* narrow = new GEditBox();
    narrow->SetRect(0, 0, 60, 10);
    Form->InsertChild(narrow);
    narrow->Create(Font, true, false);
    for (int i = 0; i < 40; ++i)
        narrow->OnChar('W');
    const int n = narrow->GetLength();
    ASSERT_GT(n, 1);
    ASSERT_LT(n, 40);
    EXPECT_LT(Measure(narrow->GetText(), n - 1), 60 - 18);
    EXPECT_GE(Measure(narrow->GetText(), n), 60 - 18);
}

TEST_F(EditBoxTest, ALeftClickInsideTakesTheFocus)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeBox(200);
    ASSERT_FALSE(Box->HasFocus());
    Box->OnMouseDown(2, 5, 5);
    Box->OnMouseDown(0, 200, 5); // just outside
    EXPECT_FALSE(Box->HasFocus());

    // The window's own path: move over the box and press.
    MoveTo(110, 105);
    Platform::GInputEvent press;
    press.Type = Platform::GInputEvent::Kind::ButtonDown;
    press.X = 110;
    press.Y = 105;
    Inject(press);
    EXPECT_TRUE(Box->HasFocus());
    EXPECT_EQ(Window->GetFocusForm(), Form);
}

TEST_F(EditBoxTest, CaretFollowsTheTextAndStartsOverPastTheRightEdge)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeBox(120);
    Box->SetFocus();
    Box->SetText(u"abc");
    Window->RedrawDirty();
    EXPECT_EQ(ShownText(), GWideString(u"abc"));
    EXPECT_EQ(CaretFrame().X, Measure(u"abc", 3) - 1);
    EXPECT_EQ(CaretFrame().Y, 0);
    Box->OnKeyDown(Platform::VkLeft, 0);
    Window->RedrawDirty();
    EXPECT_EQ(CaretFrame().X, Measure(u"abc", 2) - 1);

    // A text set wider than the box leaves the caret at its end until the
    // next draw puts it at the start.
    const GWChar* wide = u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    ASSERT_GT(Measure(wide, 40), 120);
    Box->SetText(wide);
    EXPECT_EQ(Box->GetCaret(), 40);
    Window->RedrawDirty();
    EXPECT_EQ(Box->GetCaret(), 0);
    EXPECT_EQ(CaretFrame().X, 0);
    EXPECT_EQ(ShownText(), GWideString(wide));
}

TEST_F(EditBoxTest, CaretBlinksEveryHalfSecondOnlyWhileFocused)
{
    START_WINDOW_OR_SKIP(1024, 768);
    FakeCounter clock;
    MakeBox(200);
    Pump();
    // Without the focus the caret stays hidden whatever the phase.
    EXPECT_FALSE(CaretFrame().Visible);
    Box->SetFocus();
    Box->MarkDirty();
    Pump();
    EXPECT_TRUE(CaretFrame().Visible);

    const bool expected[] = {false, true, false, true};
    for (bool on : expected)
    {
        clock.AdvanceMs(499);
        Pump();
        EXPECT_EQ(CaretFrame().Visible, !on);
        clock.AdvanceMs(1);
        Pump();
        EXPECT_EQ(Box->IsCaretOn(), on);
        EXPECT_EQ(CaretFrame().Visible, on);
    }

    // The timer dies with the box: later ticks reach nobody.
    Form->RemoveChild(Box);
    delete Box;
    Box = nullptr;
    clock.AdvanceMs(1000);
    Window->PumpMessages();
}

TEST_F(EditBoxTest, ColoursFollowDarkTextAndTheEnabledState)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GSkinInfo& skin = GetSkin();
    skin.EditColor = 0xFF112233u;
    skin.DisabledColor = 0xFF445566u;
    skin.NormalColor = 0xFF778899u;
    struct Case
    {
        bool Dark, Enabled;
        uint32 Text, Caret;
    };
    const Case cases[] = {
        {false, true, 0xFF112233u, 0xFF112233u},
        {true, true, 0xFF445566u, 0xFF445566u},
        {false, false, 0xFF778899u, 0xFF112233u},
        {true, false, 0xFF778899u, 0xFF445566u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Dark) + " " + std::to_string(c.Enabled));
        // Deleted in the tree, so the window forgets it as its hover widget.
        delete Form;
        MakeBox(200, true, c.Dark);
        Box->Enable(c.Enabled);
        Window->RedrawDirty();
        EXPECT_EQ(Frame(Box->GetTextFrame())->Color, c.Text);
        EXPECT_EQ(CaretFrame().Color, c.Caret);
    }
}
