// The message box on the recording back end: where it sits, what it is made
// of, how keys and clicks answer, and the order in which it closes, leaves
// the modal state and reports to its owner.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/dstruct/Localizer.h"
#include "core/imagelib/Image.h"
#include "engine/2d/Frames.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "gui/GuiTestSupport.h"
#include "gui/MessageBox.h"

namespace
{
using Lines = std::vector<std::string>;
using Platform::GInputEvent;

// Reads the code's four bytes in memory order as letters. The length is given because no zero byte
// follows them.
std::string CodeText(uint32 code)
{
    return std::string(reinterpret_cast<const char*>(&code), 4);
}

// The form beneath the box and the box's parent: logs the keys that reach
// it and each result code with what the window shows at that moment, and
// deletes the box there when asked.
class GOwner : public GForm
{
public:
    // Only the pointer is kept, so the log must outlive the form. It belongs to the fixture, whose
    // TearDown deletes the form first.
    explicit GOwner(Lines* log) : Log(log) {}

    bool OnKeyDown(uint32 key, int) override
    {
        Log->push_back("owner key " + std::to_string(key));
        return true;
    }
    bool OnChar(uint32 character) override
    {
        Log->push_back("owner char " + std::to_string(character));
        return true;
    }
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override
    {
        // The first letter differs from button to button, as in XBM0 or YBM0, so only the rest is
        // compared. Other commands are left unhandled.
        if (CodeText(code).substr(1) != "BM0")
            return false;
        GWindow* window = GetWindow();
        std::string line = CodeText(code) + " " + std::to_string(parameter);
        // The state is read inside the handler. A line that says "not modal closed owner focused"
        // therefore shows that the box had finished closing before it reported.
        line += window->GetModalForm() == nullptr ? " not modal" : " modal";
        line += sender->IsVisible() ? " open" : " closed";
        line += window->GetFocusForm() == this ? " owner focused" : " owner unfocused";
        Log->push_back(line);
        // This comes after the last use of the sender, since the line above it needs the box to be
        // alive.
        if (DeleteBox)
            delete sender;
        return true;
    }

    // When set, the box is deleted inside OnCommand, while the code that sent the command is still
    // running.
    bool DeleteBox = false;

private:
    Lines* Log;
};

// The owner form fills the window and stands in for the program beneath a message box. Tests open
// boxes on it, send keys and clicks through the window, and compare what the owner wrote to the
// log.
class MessageBoxTest : public GuiTest
{
protected:
    void TearDown() override
    {
        // The owner goes while still in the window, so an open modal box
        // can leave the modal state on the way.
        delete Owner;
        Owner = nullptr;
        GuiTest::TearDown();
    }

    void MakeOwner()
    {
        Owner = new GOwner(&Log);
        Window->InsertChild(Owner);
        Owner->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);
    }

    // The type may carry option bits. The box goes into the owner before it is created and opened,
    // and the redraw brings its frames up to date for tests that read them.
    GMessageBox* Open(int32 type, bool modal = true, const GWChar* header = u"Question")
    {
        auto* box = new GMessageBox();
        Owner->InsertChild(box);
        box->Create(header, u"Shall we?", type, modal);
        box->Open(Owner);
        Window->RedrawDirty();
        return box;
    }

    // Goes in through the window rather than straight to the box, so the choice of who receives
    // the key is tested as well.
    void Key(uint32 virtualKey) { Window->WindowProc(Platform::MsgKeyDown, virtualKey, int64(1)); }

    // A button's position counts from its box and the box's from the owner. The owner stands at 0,
    // 0, so the plain sum is the point in the window, taken 5 inside the button's corner.
    void ClickButton(GMessageBox* box, GMessageBox::ButtonIndex index)
    {
        GComplexButton& button = box->GetButton(index);
        Click(box->GetX() + button.GetX() + 5, box->GetY() + button.GetY() + 5);
    }

    // Gives null for a frame of another kind, so a test can assert on it before reading the text.
    const GTextFrame* Text(uint32 frame) { return dynamic_cast<const GTextFrame*>(Frame(frame)); }

    GOwner* Owner = nullptr;
};

// The order has to match GMessageBox::ButtonIndex, because the names are looked up by that index.
const char* const kButtonNames[] = {"OK", "Yes", "No", "Retry", "Ignore"};

// The buttons of the box inserted into it, as names.
std::string InsertedButtons(GMessageBox* box)
{
    // Any box can be asked for all five buttons, whatever its type. The ones in use are those that
    // have the box as their parent.
    std::string names;
    for (int i = 0; i < GMessageBox::ButtonCount; ++i)
        if (box->GetButton(GMessageBox::ButtonIndex(i)).GetParent() == box)
            names += std::string(names.empty() ? "" : " ") + kButtonNames[i];
    return names;
}
} // namespace

TEST_F(MessageBoxTest, CreationBuildsTheFormTextAndButtonsOfTheType)
{
    START_WINDOW_OR_SKIP(1024, 768);
    // Must come before the boxes are opened, since the captions checked below are taken from this
    // table.
    GLocalizer::Get().LoadCommon(TESS_SOURCE_DIR "/data/locales/common.loc");
    MakeOwner();
    struct Case
    {
        int32 Type;
        const char* Buttons;
    } cases[] = {
        {GMessageBox::TypeOk, "OK"},
        {GMessageBox::TypeYesNo, "Yes No"},
        {GMessageBox::TypeRetryIgnore, "Retry Ignore"},
        {GMessageBox::TypeButtonless, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Type);
        GMessageBox* box = Open(c.Type, false);
        EXPECT_EQ(box->GetType(), c.Type);
        EXPECT_EQ(InsertedButtons(box), c.Buttons);
        EXPECT_EQ(box->GetCursorIndex(), 0);
        EXPECT_EQ(box->GetCursorColor(), 0xFFFFFFFFu);
        // The box takes the focus on opening even though it is not modal.
        EXPECT_EQ(Window->GetFocusForm(), box);

        GTextBox& text = box->GetTextBox();
        EXPECT_EQ(text.GetParent(), box);
        EXPECT_EQ(text.GetX(), 20);
        EXPECT_EQ(text.GetY(), 50);
        // The text box leaves 20 free on either side of the message box.
        EXPECT_EQ(text.GetWidth(), box->GetWidth() - 40);
        ASSERT_EQ(text.GetItemCount(), 1);
        EXPECT_EQ(text.GetLine(0).Text, GWideString(u"Shall we?"));
        EXPECT_EQ(text.GetLine(0).Color, GetSkin().NormalColor);
        EXPECT_FALSE(text.HasScrollbar());
        // Removes this box from the owner before the next type is opened.
        delete box;
    }

    // Buttons: their places, the small push button and the captions the
    // localiser gives.
    GMessageBox* box = Open(GMessageBox::TypeYesNo, false);
    GComplexButton& yes = box->GetButton(GMessageBox::ButtonYes);
    GComplexButton& no = box->GetButton(GMessageBox::ButtonNo);
    EXPECT_EQ(yes.GetX(), 210);
    EXPECT_EQ(yes.GetY(), 240);
    EXPECT_EQ(no.GetX(), 352);
    EXPECT_EQ(no.GetY(), 240);
    const int line =
        GEngine::GetCurrent()->GetFontLineHeight(GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED));
    // The caption is centred in height: the space above, the same below and one text line make up
    // the button. The tolerance of 1 covers an odd remainder: a height of 30 and a line of 17 give
    // a top of 6, and 12 + 17 is 29.
    EXPECT_NEAR(2 * yes.GetCaptionTop() + line, yes.GetHeight(), 1);
    EXPECT_EQ(yes.GetText(), GWideString(u"Yes"));
    EXPECT_EQ(no.GetText(), GWideString(u"No"));
    // Both fit side by side inside the box.
    EXPECT_LE(yes.GetX() + yes.GetWidth(), no.GetX());
    EXPECT_LE(no.GetX() + no.GetWidth(), box->GetWidth());
    EXPECT_LE(no.GetY() + no.GetHeight(), box->GetHeight());
    delete box;
    box = Open(GMessageBox::TypeRetryIgnore, false);
    EXPECT_EQ(box->GetButton(GMessageBox::ButtonRetry).GetText(), GWideString(u"Retry"));
    EXPECT_EQ(box->GetButton(GMessageBox::ButtonIgnore).GetText(), GWideString(u"Ignore"));
    delete box;
    box = Open(GMessageBox::TypeOk, false);
    // A single OK takes the right-hand place, the one "No" has in a box with two buttons.
    EXPECT_EQ(box->GetButton(GMessageBox::ButtonOk).GetX(), 352);
    EXPECT_EQ(box->GetButton(GMessageBox::ButtonOk).GetText(), GWideString(u"OK"));
    delete box;
}

TEST_F(MessageBoxTest, HeaderIsTheGivenTextOrMessageBox)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeOwner();
    // Without a header text the box falls back to the fixed title "MessageBox".
    GMessageBox* box = Open(GMessageBox::TypeOk, false, nullptr);
    ASSERT_NE(Text(box->GetHeaderFrame()), nullptr);
    EXPECT_EQ(Text(box->GetHeaderFrame())->Text, GWideString(u"MessageBox"));
    delete box;
    box = Open(GMessageBox::TypeOk, false, u"Warning");
    EXPECT_EQ(Text(box->GetHeaderFrame())->Text, GWideString(u"Warning"));
    // The message is replaced, not appended to.
    box->SetText(u"Something else");
    ASSERT_EQ(box->GetTextBox().GetItemCount(), 1);
    EXPECT_EQ(box->GetTextBox().GetLine(0).Text, GWideString(u"Something else"));
    delete box;
}

TEST_F(MessageBoxTest, OptionBitsChooseFontLinesBackgroundAndAlignment)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeOwner();
    // The bits are combined with the type in one number. The background changes the medium font
    // from shadowed to plain but leaves the small font as it is. The smaller font makes room for
    // 10 lines instead of 7.
    struct Case
    {
        int32 Options;
        GStandardFont Font;
        int32 Lines;
        bool Background;
        bool Centred; // centred lines, and centred vertically
    } cases[] = {
        {0, STD_FONT_MEDIUM_SHADOWED, 7, false, true},
        {GMessageBox::OptionBackground, STD_FONT_MEDIUM, 7, true, true},
        {GMessageBox::OptionSmallFont, STD_FONT_SMALL, 10, false, true},
        {GMessageBox::OptionSmallFont | GMessageBox::OptionBackground, STD_FONT_SMALL, 10, true, true},
        {GMessageBox::OptionLeftAligned, STD_FONT_MEDIUM_SHADOWED, 7, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Options);
        GMessageBox* box = Open(GMessageBox::TypeYesNo | c.Options, false);
        // The option bits must not show up in the reported type.
        EXPECT_EQ(box->GetType(), GMessageBox::TypeYesNo);
        EXPECT_EQ(InsertedButtons(box), "Yes No");
        GTextBox& text = box->GetTextBox();
        EXPECT_EQ(text.GetVisibleLines(), c.Lines);
        const GTextFrame* line = Text(text.GetLineFrame(0));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->Font, GWidgetResources::GetFont(c.Font));
        EXPECT_EQ(line->Alignment, c.Centred ? GTextBox::kAlignCentre : 0);
        // X is the point the alignment counts from: the middle of the text box for a centred line,
        // the left margin otherwise.
        EXPECT_EQ(line->X, c.Centred ? text.GetWidth() / 2 : GGenericListBox::Margin);
        // One line of text: centred vertically it moves down by half the
        // empty lines.
        const int32 offset = c.Centred ? (c.Lines - 1) * text.GetLineHeight() / 2 : 0;
        // With 7 lines of height 20, for example, six are empty and the text moves down by 6 * 20
        // / 2 = 60.
        EXPECT_EQ(line->Y, GGenericListBox::Margin + offset);
        // The background is the skin's bordered panel under the lines.
        bool panel = false;
        // Looks through the direct children for the first border glyph. The cast skips frames that
        // are not simple ones, such as the text lines.
        for (uint32 child = Frame(text.GetFrame())->FirstChild; child != 0; child = Frame(child)->NextSibling)
            if (auto* piece = dynamic_cast<const GSimpleFrame*>(Frame(child)))
                panel = panel || piece->Glyph == GLYPH_BORDER_FIRST;
        EXPECT_EQ(panel, c.Background);
        delete box;
    }
}

TEST_F(MessageBoxTest, EnterAndEscapeAnswerByType)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeOwner();
    // OK is the answer to both keys where it is the only button. In a Yes and No box Enter means
    // yes and Escape means no. Retry and Ignore have no key of their own, and without buttons
    // there is nothing to answer.
    struct Case
    {
        int32 Type;
        uint32 Key;
        const char* Answer; // nullptr: the box stays open
    } cases[] = {
        {GMessageBox::TypeOk, Platform::VkReturn, "XBM0"},
        {GMessageBox::TypeOk, Platform::VkEscape, "XBM0"},
        {GMessageBox::TypeYesNo, Platform::VkReturn, "YBM0"},
        {GMessageBox::TypeYesNo, Platform::VkEscape, "ZBM0"},
        {GMessageBox::TypeRetryIgnore, Platform::VkReturn, nullptr},
        {GMessageBox::TypeRetryIgnore, Platform::VkEscape, nullptr},
        {GMessageBox::TypeButtonless, Platform::VkReturn, nullptr},
        {GMessageBox::TypeButtonless, Platform::VkEscape, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Type) + " key " + std::to_string(c.Key));
        // All cases share one owner and so one log, which must start empty for each.
        Log.clear();
        GMessageBox* box = Open(c.Type);
        Key(c.Key);
        if (c.Answer != nullptr)
        {
            // The whole log is compared, so this also shows that there was just one answer and
            // that the key itself was not passed on to the owner.
            EXPECT_EQ(Log, (Lines{std::string(c.Answer) + " 0 not modal closed owner focused"}));
        }
        else
        {
            // Nothing reaches the owner, and the box stays.
            EXPECT_EQ(Log, (Lines{}));
            EXPECT_TRUE(box->IsVisible());
            EXPECT_EQ(Window->GetModalForm(), box);
            EXPECT_EQ(Window->GetFocusForm(), box);
            // Closing from code ends the modal state too, so the check below holds for either
            // branch.
            box->Close();
        }
        EXPECT_EQ(Window->GetModalForm(), nullptr);
        delete box;
    }
}

TEST_F(MessageBoxTest, KeysTypedIntoTheBoxNeverReachTheFormBeneath)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeOwner();
    GMessageBox* box = Open(GMessageBox::TypeYesNo);
    GInputEvent event;
    // The first two events are injected as raw input, a key and then its text, so both of the
    // owner's handlers, OnKeyDown and OnChar, are covered. Tab and Space follow as key messages.
    event.Type = GInputEvent::Kind::KeyDown;
    event.ScanCode = 0x1E; // A
    Inject(event);
    event.Type = GInputEvent::Kind::Text;
    event.Text = "a";
    Inject(event);
    Key(Platform::VkTab);
    Key(Platform::VkSpace);
    EXPECT_EQ(Log, (Lines{}));
    // Once answered the owner has the keys again.
    Key(Platform::VkEscape);
    // The letter's code is 65, and only the key handler logs it because no text event is sent
    // along with it.
    Key('A');
    EXPECT_EQ(Log, (Lines{"ZBM0 0 not modal closed owner focused", "owner key 65"}));
    delete box;
}

TEST_F(MessageBoxTest, EachButtonAnswersWithItsCodeAfterTheBoxClosed)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeOwner();
    struct Case
    {
        int32 Type;
        GMessageBox::ButtonIndex Button;
        // The first letters follow each other in ASCII in the order of the buttons: X, Y, Z, the
        // opening bracket and the backslash, 0x58 to 0x5C. The doubled backslash in the source is
        // one character.
        const char* Answer;
    } cases[] = {
        {GMessageBox::TypeOk, GMessageBox::ButtonOk, "XBM0"},
        {GMessageBox::TypeYesNo, GMessageBox::ButtonYes, "YBM0"},
        {GMessageBox::TypeYesNo, GMessageBox::ButtonNo, "ZBM0"},
        {GMessageBox::TypeRetryIgnore, GMessageBox::ButtonRetry, "[BM0"},
        {GMessageBox::TypeRetryIgnore, GMessageBox::ButtonIgnore, "\\BM0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(kButtonNames[c.Button]);
        Log.clear();
        GMessageBox* box = Open(c.Type);
        ClickButton(box, c.Button);
        // The log must hold this one line, so a click sends its answer once and only after the box
        // has closed.
        EXPECT_EQ(Log, (Lines{std::string(c.Answer) + " 0 not modal closed owner focused"}));
        delete box;
    }

    // A click elsewhere in the box, or a non-modal box's answer: the same
    // path without the modal state.
    Log.clear();
    GMessageBox* box = Open(GMessageBox::TypeYesNo, false);
    EXPECT_EQ(Window->GetModalForm(), nullptr);
    // This point lies over the message text, which starts at 20, 50 in the box, and away from the
    // buttons.
    Click(box->GetX() + 30, box->GetY() + 60);
    EXPECT_EQ(Log, (Lines{}));
    ClickButton(box, GMessageBox::ButtonYes);
    EXPECT_EQ(Log, (Lines{"YBM0 0 not modal closed owner focused"}));
    delete box;
}

TEST_F(MessageBoxTest, OwnerMayDeleteTheBoxWhenItReceivesTheAnswer)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeOwner();
    // The owner now destroys the box from within its command handler, so nothing on the way back
    // up may touch the box or its button again.
    Owner->DeleteBox = true;
    // By a click (button, box, owner on the stack) and by a key.
    GMessageBox* box = Open(GMessageBox::TypeYesNo);
    ClickButton(box, GMessageBox::ButtonNo);
    // The old pointer is dead after the click, so a new box is opened for the key.
    box = Open(GMessageBox::TypeOk);
    Key(Platform::VkReturn);
    EXPECT_EQ(Log, (Lines{"ZBM0 0 not modal closed owner focused", "XBM0 0 not modal closed owner focused"}));
    // Both boxes are gone from the owner, and neither the modal state nor the focus still points
    // at one of them.
    EXPECT_EQ(Owner->GetFirstChild(), nullptr);
    EXPECT_EQ(Window->GetModalForm(), nullptr);
    EXPECT_EQ(Window->GetFocusForm(), Owner);
    // The window still works.
    MoveTo(500, 400);
    // The hover search has to reach the owner, with no deleted box left in its way.
    EXPECT_EQ(Window->GetHoverWidget(), Owner);
}

TEST_F(MessageBoxTest, DestroyingAnOpenModalBoxLeavesTheModalState)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeOwner();
    GMessageBox* box = Open(GMessageBox::TypeYesNo);
    EXPECT_EQ(Window->GetModalForm(), box);
    MoveTo(10, 10);
    EXPECT_EQ(Window->GetHoverWidget(), box); // the owner beneath is shut out
    delete box;
    EXPECT_EQ(Window->GetModalForm(), nullptr);
    // The destructor gives the focus back as well, although the box was never answered or closed.
    EXPECT_EQ(Window->GetFocusForm(), Owner);

    // A modal box that was never opened was never modal: answering or
    // destroying it leaves another box's modal state alone.
    GMessageBox* shown = Open(GMessageBox::TypeOk);
    auto* unopened = new GMessageBox();
    Owner->InsertChild(unopened);
    unopened->Create(u"Later", u"Not yet", GMessageBox::TypeOk, true);
    // Both boxes were created as modal, but only the other one was opened. Closing this one must
    // therefore not end a modal state it does not hold.
    unopened->Close();
    EXPECT_EQ(Window->GetModalForm(), shown);
    delete unopened;
    EXPECT_EQ(Window->GetModalForm(), shown);
    delete shown;
    EXPECT_EQ(Window->GetModalForm(), nullptr);
}

using MessageBoxDeathTest = MessageBoxTest;

// GoogleTest runs suites whose name ends in DeathTest before the others, which is why the fixture
// has a second name for these tests.
TEST_F(MessageBoxDeathTest, UnsupportedTypeStops)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeOwner();
    auto* box = new GMessageBox();
    Owner->InsertChild(box);
    // The statement runs in a child process that is expected to die. In this process the box stays
    // uncreated, so the second check can use the same one.
    EXPECT_DEATH(box->Create(u"Header", u"Text", 5, false), "Unsupported messagebox type");
    // The option bits do not make a type of their own.
    EXPECT_DEATH(box->Create(u"Header", u"Text", 0x10000 | 3, false), "Unsupported messagebox type");
}

TEST_F(MessageBoxDeathTest, SecondModalBoxStopsThroughTheWindowsRule)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeOwner();
    // The first box is left open on purpose, and the owner takes it along when TearDown deletes
    // it.
    Open(GMessageBox::TypeYesNo);
    auto* second = new GMessageBox();
    Owner->InsertChild(second);
    second->Create(u"Again", u"Another question", GMessageBox::TypeOk, true);
    // Creating a second modal box is allowed; only opening it stops the program. The pattern is a
    // regular expression, so the full stop is escaped to match literally.
    EXPECT_DEATH(second->Open(Owner), "There can be only one modal widget\\.");
}

// Centring on the constant 1024 x 768 screen, whatever the window: the
// skin's background is replaced by an image of the case's size.
struct CentringCase
{
    // Name of the skin image to replace. The box without buttons uses an image of its own.
    const char* File;
    int Width, Height;
    int32 Type;
    // Size of the window itself, which must not affect the position.
    int ClientWidth, ClientHeight;
    // Expected corner, half of what the box leaves free of 1024 x 768. A width of 401 leaves 623,
    // and half of it, 311.5, becomes 311; a height of 301 leaves 467 and gives 233.
    int X, Y;
};

// Names the case in the test list (the bytes of its text pointer would
// change from build to build).
void PrintTo(const CentringCase& c, std::ostream* os)
{
    *os << c.File << " " << c.Width << "x" << c.Height;
}

class MessageBoxCentringTest : public MessageBoxTest, public testing::WithParamInterface<CentringCase>
{
};

TEST_P(MessageBoxCentringTest, HalvesRoundTowardZero)
{
    const CentringCase& c = GetParam();
    // The image has to be in place before the window starts, so that the skin picks it up.
    std::filesystem::create_directories(Dir / "menu/baseskin");
    GImage image;
    image.Create(PF_A8R8G8B8, c.Width, c.Height);
    // The colour has no bearing on the result, as only the size of the image is checked.
    image.FillRaw32(0xFF405060u);
    ASSERT_TRUE(image.SaveTGA((Dir / (std::string("menu/baseskin/") + c.File)).c_str(), "MessageBoxTest"));
    START_WINDOW_OR_SKIP(c.ClientWidth, c.ClientHeight);
    MakeOwner();
    GMessageBox* box = Open(c.Type, false);
    // The box takes its size from the background image, which is how each case controls it.
    EXPECT_EQ(box->GetWidth(), c.Width);
    EXPECT_EQ(box->GetHeight(), c.Height);
    EXPECT_EQ(box->GetX(), c.X);
    EXPECT_EQ(box->GetY(), c.Y);
    // The owner stands at 0, 0, so the frame has the same position as the widget.
    EXPECT_EQ(Frame(box->GetFrame())->X, c.X);
    EXPECT_EQ(Frame(box->GetFrame())->Y, c.Y);
    delete box;
}

INSTANTIATE_TEST_SUITE_P(Sizes, MessageBoxCentringTest,
                         testing::Values(CentringCase{"message.tga", 400, 300, 0, 1024, 768, 312, 234},
                                         CentringCase{"message.tga", 401, 300, 4, 1024, 768, 311, 234},
                                         CentringCase{"message.tga", 400, 301, 1972, 1024, 768, 312, 233},
                                         // A wide window keeps the constant screen.
                                         CentringCase{"message.tga", 401, 301, 0, 1280, 720, 311, 233},
                                         CentringCase{"message_buttonless.tga", 401, 201, 1971, 1024, 768,
                                                      311, 283}),
                         [](const testing::TestParamInfo<CentringCase>& info)
                         {
                             // GoogleTest allows only letters, digits and underscores here, so the
                             // file name with its dot is left out. The parts used keep the names
                             // apart, as in Type0_400x300_In1024 and Type0_401x301_In1280.
                             const CentringCase& c = info.param;
                             return "Type" + std::to_string(c.Type) + "_" + std::to_string(c.Width) + "x" +
                                    std::to_string(c.Height) + "_In" + std::to_string(c.ClientWidth);
                         });
