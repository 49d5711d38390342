// The text box in a created window: word wrapping to the box's width, the
// line cap, and where the line frames go (centred text, vertical centring,
// scrolling).

#include <gtest/gtest.h>

#include <string>

#include "engine/2d/Frames.h"
#include "gui/GuiTestSupport.h"
#include "gui/TextBox.h"
#include "engine/include/Engine.h"

namespace
{
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::string Narrow(const GWideString& text)
{
    std::string out;
    for (uint32 i = 0; i < text.GetLength(); ++i)
        out += char(text[int(i)]);
    return out;
}

class TextBoxTest : public GuiFormTest<GProbeForm>
{
protected:
    GTextBox* MakeBox(int width, int lines, bool scrollBar, int alignment = 0, bool centre = false)
    {
        if (Form == nullptr)
        {
            Form = new GProbeForm(&Log, "form", 0, 0, 0, 0);
            Window->InsertChild(Form);
            Form->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);
        }
        GTextBox* box = new GTextBox();
        box->SetRect(50, 50, width, 10);
        Form->InsertChild(box);
        box->Create(Font, lines, true, scrollBar, alignment, centre);
        return box;
    }

    int Measure(const GWideString& text)
    {
        return GEngine::GetCurrent()->GetTextWidth(Font, text.CStr(), int(text.GetLength()));
    }
    const GTextFrame& LineFrame(GTextBox* box, int i)
    {
        return *static_cast<const GTextFrame*>(Frame(box->GetLineFrame(i)));
    }

};
} // namespace

TEST_F(TextBoxTest, TextWrapsAtSpacesToTheBoxWidth)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GTextBox* box = MakeBox(200, 5, false);
    EXPECT_EQ(box->GetTextWidth(), 188);
    EXPECT_EQ(MakeBox(200, 5, true)->GetTextWidth(), 168);

    box->AddText(GWideString(u"one two six"), 0xFF00FF00u);
    ASSERT_EQ(box->GetItemCount(), 1);
    EXPECT_EQ(Narrow(box->GetLine(0).Text), "one two six");
    EXPECT_EQ(box->GetLine(0).Color, 0xFF00FF00u);

    // Words until the text is more than twice the width (two lines at
    // least: the spaces at the breaks are dropped).
    std::string words;
    for (int i = 0; Measure(GWideString(Wide(words).c_str())) <= 2 * 188; ++i)
        words += (i == 0 ? "" : " ") + std::string("word") + std::to_string(i);
    box->Clear();
    box->AddText(GWideString(Wide(words + "   ").c_str()), 0xFF0000FFu);
    ASSERT_GE(box->GetItemCount(), 2);
    std::string joined;
    for (int i = 0; i < box->GetItemCount(); ++i)
    {
        const GTextBoxLine& line = box->GetLine(i);
        SCOPED_TRACE(Narrow(line.Text));
        EXPECT_LE(Measure(line.Text), 188);
        EXPECT_EQ(line.Color, 0xFF0000FFu);
        ASSERT_FALSE(line.Text.IsEmpty());
        EXPECT_NE(line.Text[0], u' ');
        EXPECT_NE(line.Text[int(line.Text.GetLength()) - 1], u' ');
        // Each line is as long as it can be: the next word would not fit.
        if (i + 1 < box->GetItemCount())
        {
            const std::string next = Narrow(box->GetLine(i + 1).Text);
            const std::string longer = Narrow(line.Text) + " " + next.substr(0, next.find(' '));
            EXPECT_GT(Measure(GWideString(Wide(longer).c_str())), 188);
        }
        joined += (i == 0 ? "" : " ") + Narrow(line.Text);
    }
    EXPECT_EQ(joined, words);

    // A word wider than the box is a line of its own; a line feed only
    // allows a break.
    box->Clear();
    const std::string wide(60, 'W');
    box->AddText(GWideString(Wide("a " + wide + " b").c_str()), 0);
    ASSERT_EQ(box->GetItemCount(), 3);
    EXPECT_EQ(Narrow(box->GetLine(1).Text), wide);
    box->Clear();
    box->AddText(GWideString(u"ab\ncd"), 0);
    ASSERT_EQ(box->GetItemCount(), 1);
    EXPECT_EQ(Narrow(box->GetLine(0).Text), "ab\ncd");
    box->AddText(GWideString(), 0);
    EXPECT_EQ(box->GetItemCount(), 1);
}

TEST_F(TextBoxTest, TheOldestLinesGoBeyondTheMaximum)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GTextBox* box = MakeBox(300, 4, true);
    EXPECT_EQ(box->GetMaxLines(), GTextBox::kDefaultMaxLines);
    for (int i = 0; i <= GTextBox::kDefaultMaxLines; ++i)
        box->AddText(GWideString(Wide("L" + std::to_string(i)).c_str()), uint32(i));
    ASSERT_EQ(box->GetItemCount(), GTextBox::kDefaultMaxLines);
    EXPECT_EQ(Narrow(box->GetLine(0).Text), "L1");
    EXPECT_EQ(box->GetLine(0).Color, 1u);
    EXPECT_EQ(Narrow(box->GetLine(GTextBox::kDefaultMaxLines - 1).Text), "L10000");

    // One text that wraps past a small cap keeps only its newest lines.
    box->Clear();
    box->SetMaxLines(3);
    box->AddText(GWideString(u"first"), 0);
    std::string words;
    for (int i = 0; i < 400; ++i)
        words += " w" + std::to_string(i);
    box->AddText(GWideString(Wide(words.substr(1)).c_str()), 0);
    ASSERT_EQ(box->GetItemCount(), 3);
    const std::string last = Narrow(box->GetLine(2).Text);
    EXPECT_EQ(last.substr(last.rfind(' ') + 1), "w399");

    EXPECT_FALSE(box->RemoveItemAt(3));
    EXPECT_FALSE(box->RemoveItemAt(-1));
    EXPECT_TRUE(box->RemoveItemAt(0));
    EXPECT_EQ(box->GetItemCount(), 2);
}

TEST_F(TextBoxTest, LineFramesFollowAlignmentCentringAndScrolling)
{
    START_WINDOW_OR_SKIP(1024, 768);
    const int lh = GEngine::GetCurrent()->GetFontLineHeight(Font);
    ASSERT_GT(lh, 0);
    struct Case
    {
        int Alignment;
        bool Centre;
        int X, FirstY;
    };
    // Two lines in a five-line box.
    const Case cases[] = {
        {0, false, 6, 6},
        {0, true, 6, 6 + 3 * lh / 2},
        {GTextBox::kAlignCentre, false, 150, 6},
        {GTextBox::kAlignCentre, true, 150, 6 + 3 * lh / 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Alignment) + " " + std::to_string(c.Centre));
        GTextBox* box = MakeBox(301, 5, false, c.Alignment, c.Centre);
        EXPECT_EQ(box->GetHeight(), 5 * lh + 12);
        box->AddText(GWideString(u"top"), 0xFF111111u);
        box->AddText(GWideString(u"bottom"), 0xFF222222u);
        Window->RedrawDirty();
        for (int i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(LineFrame(box, i).X, c.X);
            EXPECT_EQ(LineFrame(box, i).Y, c.FirstY + i * lh);
            EXPECT_EQ(LineFrame(box, i).Alignment, c.Alignment);
        }
        EXPECT_EQ(Narrow(LineFrame(box, 0).Text), "top");
        EXPECT_EQ(LineFrame(box, 1).Color, 0xFF222222u);
        EXPECT_EQ(Narrow(LineFrame(box, 2).Text), "");
    }

    // A full box is not centred, and the view shows the lines from the top
    // index down.
    GTextBox* box = MakeBox(300, 3, true, 0, true);
    // Created at the wrapping width; the text sizes them from then on.
    EXPECT_EQ(LineFrame(box, 0).Width, 300 - 12 - 20);
    for (const char16_t* text : {u"l0", u"l1", u"l2", u"l3"})
        box->AddText(GWideString(text), 0);
    box->SetTopIndex(2);
    Window->RedrawDirty();
    EXPECT_EQ(LineFrame(box, 0).Y, 6);
    EXPECT_EQ(Narrow(LineFrame(box, 0).Text), "l2");
    EXPECT_EQ(Narrow(LineFrame(box, 1).Text), "l3");
    EXPECT_EQ(Narrow(LineFrame(box, 2).Text), "");
}
