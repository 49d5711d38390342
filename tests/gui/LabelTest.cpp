// The label's text frame by alignment and size, and the group box's panel.

#include <gtest/gtest.h>

#include "engine/2d/Frames.h"
#include "gui/GuiTestSupport.h"
#include "gui/Label.h"

namespace
{
// One form at the origin covers the whole 1024 x 768 window and is the parent of each widget under
// test. The tests set a widget up, redraw the window, and then read the resulting frames rather
// than the widget's own fields.
class LabelTest : public GuiFormTest<GForm>
{
protected:
    void Start()
    {
        Form = new GForm();
        Window->InsertChild(Form);
        Form->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);
    }

    template <typename T> T* Add(T* widget, int x, int y, int width, int height)
    {
        widget->SetRect(x, y, width, height);
        Form->InsertChild(widget);
        return widget;
    }

    // Follows the sibling links from the first child until frame number 0, so frames nested deeper
    // are not counted.
    int ChildFrames(uint32 frame)
    {
        int count = 0;
        for (uint32 child = Frame(frame)->FirstChild; child != 0; child = Frame(child)->NextSibling)
            ++count;
        return count;
    }

};
} // namespace

TEST_F(LabelTest, TextFrameStandsAtTheEdgeItsAlignmentCountsFrom)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    // These labels get no colour of their own, so their text frames must take this one from the
    // skin.
    GetSkin().LabelColor = 0xFF445566u;
    struct Case
    {
        int Alignment;
        // Counted from the label's left edge, not the window's: a label at x 50 and 200 wide
        // expects 200 for alignment 1, not 250.
        int X;
    } cases[] = {{0, 0}, {1, 200}, {2, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Alignment);
        auto* label = Add(new GLabel(), 50, 60, 200, 30);
        label->Create(Font);
        label->SetText(u"Name");
        label->SetAlign(c.Alignment);
        Window->RedrawDirty();
        const auto* text = TextFrame(label->GetTextFrame());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->X, c.X);
        EXPECT_EQ(text->Y, 0);
        EXPECT_EQ(text->Alignment, c.Alignment);
        EXPECT_EQ(text->Font, Font);
        EXPECT_TRUE(text->Text == GWideString(u"Name"));
        EXPECT_EQ(text->Color, 0xFF445566u);
        delete label;
    }
}

TEST_F(LabelTest, ResizeColourAndTextRedrawTheTextFrame)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    auto* label = Add(new GLabel(), 50, 60, 200, 30);
    label->Create(Font);
    label->SetAlign(1);
    Window->RedrawDirty();
    // No text yet: the frame holds the empty text.
    EXPECT_TRUE(TextFrame(label->GetTextFrame())->Text == GWideString(u""));

    // With alignment 1 the text frame stands at the label's width, so widening from 200 to 320
    // must move its X to 320.
    label->SetSize(320, 30);
    EXPECT_TRUE(label->IsDirty());
    Window->RedrawDirty();
    EXPECT_EQ(Frame(label->GetTextFrame())->X, 320);
    // Size, colour and text all change before a single redraw, which has to bring all three into
    // the frame.
    label->SetRect(0, 0, 90, 20);
    EXPECT_TRUE(label->IsDirty());
    label->SetColor(0xFF102030u);
    label->SetText(u"Score");
    Window->RedrawDirty();
    const auto* text = TextFrame(label->GetTextFrame());
    EXPECT_EQ(text->X, 90);
    EXPECT_EQ(text->Color, 0xFF102030u);
    EXPECT_TRUE(text->Text == GWideString(u"Score"));
}

TEST_F(LabelTest, GroupBoxDrawsOnlyTheBorderItIsAskedFor)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    auto* plain = Add(new GGroupBox(), 10, 10, 300, 200);
    plain->Create(false);
    auto* bordered = Add(new GGroupBox(), 400, 10, 300, 200);
    bordered->Create(true);
    Window->RedrawDirty();
    EXPECT_EQ(Frame(plain->GetFrame())->Kind, GFrame::KindPlain);
    EXPECT_EQ(ChildFrames(plain->GetFrame()), 0);
    EXPECT_EQ(ChildFrames(bordered->GetFrame()), 9);
    // The nine border frames must not make the box larger than the 300 x 200 it was given.
    const GFrameRect rect = Layout().GetRect(bordered->GetFrame());
    EXPECT_EQ(rect.Width, 300);
    EXPECT_EQ(rect.Height, 200);
}
