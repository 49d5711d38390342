// The radio-button group in a logging owner on the started toolkit: the grid
// the buttons are added into and its layout, empty items, the strict hit
// test with its dead space, clicks that check or do not, and the marks and
// colours it draws.

#include <gtest/gtest.h>

#include "engine/2d/Frames.h"
#include "gui/GuiTestSupport.h"
#include "gui/RadioButtonGroup.h"
#include "engine/include/Engine.h"

namespace
{
using Lines = std::vector<std::string>;

constexpr int32 kRowGap = 4;
constexpr int32 kTextGap = 5;
constexpr int32 kMark = 16; // the mark glyphs are 16 x 16
const std::string kNone = std::to_string(uint32(-1));

class RadioButtonGroupTest : public GuiFormTest<>
{
protected:
    void DeleteWidgets() override
    {
        delete Group;
        Group = nullptr;
    }

    // An empty group at (10, 10) of a logging owner.
    void Make()
    {
        MakeForm(1024, 768, 600, 400);
        Group = new GRadioButtonGroup();
        Group->SetRect(10, 10, 0, 0);
        Owner->InsertChild(Group);
        Group->Create(kRowGap, kTextGap);
        Log.clear();
    }

    // Six items added as a form adds them with three per column.
    void MakeSix()
    {
        Make();
        const char16_t* texts[] = {u"One", u"Two", u"Three", u"Four", u"Five", u"Six, the longest"};
        for (int32 i = 0; i < 6; ++i)
            EXPECT_EQ(Group->AddButton(texts[i], i % 3, i / 3, i == 5), i);
        Window->RedrawDirty();
    }

    // A point well inside the button at (row, column).
    int X(int32 column) { return column * Group->GetColumnPitch() + 3; }
    int Y(int32 row) { return row * Group->GetRowPitch() + 3; }

    int32 CheckedCount()
    {
        int32 count = 0;
        for (int32 r = 0; r < Group->GetRowCount(); ++r)
            for (int32 c = 0; c < Group->GetColumnCount(); ++c)
                count += Group->GetButton(r, c).Checked ? 1 : 0;
        return count;
    }

    int32 Glyph(uint32 frame) { return static_cast<const GSimpleFrame*>(Frame(frame))->Glyph; }

    GRadioButtonGroup* Group = nullptr;
};
} // namespace

TEST_F(RadioButtonGroupTest, ItemsFillColumnsTopDownAndTheGridSizesTheGroup)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeSix();
    const int lh = GEngine::GetCurrent()->GetFontLineHeight(GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED));
    ASSERT_GT(lh, kMark); // the text line is the taller: the mark is centred on it
    EXPECT_EQ(Group->GetRowPitch(), kRowGap + lh);
    EXPECT_EQ(Group->GetMarkY(), (lh - kMark) / 2);
    EXPECT_EQ(Group->GetTextY(), 0);
    EXPECT_EQ(Group->GetRowCount(), 3);
    EXPECT_EQ(Group->GetColumnCount(), 2);
    EXPECT_EQ(Group->GetButtonCount(), 6);
    EXPECT_EQ(Group->GetCursorIndex(), 0);

    int widest = 0, h = 0;
    Layout().GetSize(Group->GetButton(2, 1).TextFrame, widest, h);
    const int pitch = 5 * kTextGap + kMark + widest;
    EXPECT_EQ(Group->GetColumnPitch(), pitch);
    EXPECT_EQ(Group->GetWidth(), 2 * pitch);
    EXPECT_EQ(Group->GetHeight(), 3 * Group->GetRowPitch());
    for (int32 i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const int32 row = i % 3, column = i / 3;
        const GRadioButtonGroup::GRadioButton& button = Group->GetButton(row, column);
        EXPECT_TRUE(button.Exists);
        EXPECT_TRUE(button.Enabled);
        EXPECT_EQ(button.Value, i);
        const GFrameRect mark = Layout().GetRect(button.MarkFrame);
        EXPECT_EQ(mark.X, column * pitch);
        EXPECT_EQ(mark.Y, row * Group->GetRowPitch() + Group->GetMarkY());
        const GFrameRect text = Layout().GetRect(button.TextFrame);
        EXPECT_EQ(text.X, column * pitch + kMark + kTextGap);
        EXPECT_EQ(text.Y, row * Group->GetRowPitch());
        int32 r = -1, c = -1;
        EXPECT_TRUE(Group->FindValue(i, r, c));
        EXPECT_EQ(r, row);
        EXPECT_EQ(c, column);
    }
    const auto* text = static_cast<const GTextFrame*>(Frame(Group->GetButton(1, 1).TextFrame));
    EXPECT_TRUE(text->Text == GWideString(u"Five"));
    EXPECT_EQ(text->Font, GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED));
    EXPECT_EQ(text->Alignment, 0);

    // Checking is exclusive; the value is the checked item's index.
    EXPECT_EQ(Group->GetValue(), 0); // nothing checked reads as the first
    EXPECT_EQ(CheckedCount(), 0);
    Group->SetValue(4);
    EXPECT_EQ(Group->GetValue(), 4);
    EXPECT_TRUE(Group->GetButton(1, 1).Checked);
    Group->SetValue(2);
    EXPECT_EQ(Group->GetValue(), 2);
    EXPECT_EQ(CheckedCount(), 1);
    Group->SetValue(17); // no such button
    Group->SetChecked(5, 0);
    EXPECT_EQ(Group->GetValue(), 2);
    int32 r = 0, c = 0;
    EXPECT_FALSE(Group->FindValue(17, r, c));
}

TEST_F(RadioButtonGroupTest, AnEmptyItemTextMakesNoButton)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Make();
    EXPECT_EQ(Group->AddButton(u"", 0, 0, false), -1);
    EXPECT_EQ(Group->AddButton(nullptr, 1, 0, false), -1);
    EXPECT_EQ(Group->AddButton(u"Third", 2, 0, false), 0);
    EXPECT_EQ(Group->AddButton(u"Fourth", 0, 1, true), 1);
    // The grid grew for the empty items, but they have no frames or value.
    EXPECT_EQ(Group->GetRowCount(), 3);
    EXPECT_EQ(Group->GetColumnCount(), 2);
    EXPECT_EQ(Group->GetButtonCount(), 2);
    EXPECT_FALSE(Group->GetButton(0, 0).Exists);
    EXPECT_EQ(Group->GetButton(1, 0).MarkFrame, 0u);
    int frames = 0;
    for (uint32 f = Frame(Group->GetFrame())->FirstChild; f != 0; f = Frame(f)->NextSibling)
        ++frames;
    EXPECT_EQ(frames, 4);
    // An empty text on a button's cell leaves the button as it was.
    EXPECT_EQ(Group->AddButton(u"", 2, 0, true), 0);
    EXPECT_EQ(Group->GetButtonCount(), 2);
    // A press on an empty cell is on no button.
    Group->OnMouseDown(0, X(0), Y(0));
    Group->OnMouseUp(0, X(0), Y(0));
    EXPECT_EQ(Commands(), (Lines{"TB00 " + kNone}));
    EXPECT_EQ(CheckedCount(), 0);
    EXPECT_EQ(Group->AddButton(u"Negative", -1, 0, true), -1);
    EXPECT_EQ(Group->GetButtonCount(), 2);
}

TEST_F(RadioButtonGroupTest, OnlyAPressAndReleaseInsideOneEnabledButtonChecksIt)
{
    START_WINDOW_OR_SKIP(1024, 768);
    struct Case
    {
        const char* Name;
        bool Disable;
        int Button;
        // Points as a cell's top-left corner plus an offset.
        int32 DownRow, DownColumn, DownDx, DownDy;
        int32 UpRow, UpColumn, UpDx, UpDy;
        Lines Codes;
        int32 Checked; // -1 none
    };
    // An offset of 3 is well inside; a cell's own top-left edge is outside.
    const int32 kIn = 3;
    const Case cases[] = {
        {"click", false, 0, 1, 1, kIn, kIn, 1, 1, kIn, kIn, {"TB00 4", "UB00 4"}, 4},
        {"released over another", false, 0, 1, 1, kIn, kIn, 2, 1, kIn, kIn, {"TB00 4"}, -1},
        {"released outside the group", false, 0, 0, 0, kIn, kIn, 9, 9, 0, 0, {"TB00 0"}, -1},
        {"disabled", true, 0, 1, 1, kIn, kIn, 1, 1, kIn, kIn, {"TB00 4"}, -1},
        {"right button", false, 2, 1, 1, kIn, kIn, 1, 1, kIn, kIn, {}, -1},
        {"left edge of the cell", false, 0, 1, 1, 0, kIn, 1, 1, 0, kIn, {"TB00 " + kNone}, -1},
        {"top edge of the cell", false, 0, 1, 1, kIn, 0, 1, 1, kIn, 0, {"TB00 " + kNone}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        MakeSix();
        if (c.Disable)
            Group->Enable(false);
        const int cp = Group->GetColumnPitch(), rp = Group->GetRowPitch();
        Group->OnMouseDown(c.Button, c.DownColumn * cp + c.DownDx, c.DownRow * rp + c.DownDy);
        EXPECT_EQ(Window->GetCaptureWidget(), c.Button == 0 ? Group : nullptr);
        Group->OnMouseUp(c.Button, c.UpColumn * cp + c.UpDx, c.UpRow * rp + c.UpDy);
        EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
        EXPECT_EQ(Commands(), c.Codes);
        EXPECT_EQ(CheckedCount(), c.Checked == -1 ? 0 : 1);
        if (c.Checked != -1)
        {
            EXPECT_EQ(Group->GetValue(), c.Checked);
        }
        EXPECT_TRUE(Group->IsEnabled()); // Enable switches the buttons only
        Finish();
    }
}

TEST_F(RadioButtonGroupTest, TheRightTextGapsAndTheBottomRowGapAreDeadSpace)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeSix();
    const int cp = Group->GetColumnPitch(), rp = Group->GetRowPitch();
    struct Case
    {
        int X, Y;
        std::string Hit;
    };
    const Case cases[] = {
        {cp + 1, rp + 1, "4"},                       // just inside the top-left edges
        {2 * cp - 4 * kTextGap - 1, rp + 1, "4"},    // the last live column
        {2 * cp - 4 * kTextGap, rp + 1, kNone},      // the first dead one
        {2 * cp - 1, rp + 1, kNone},
        {cp + 1, 2 * rp - kRowGap - 1, "4"},         // the last live row
        {cp + 1, 2 * rp - kRowGap, kNone},           // the row gap
        {cp + 1, 2 * rp, kNone},                     // the next cell's edge
        {cp + 1, 2 * rp + 1, "5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
        Group->OnMouseMove(c.X, c.Y);
        EXPECT_EQ(Group->GetButton(1, 1).Hover, c.Hit == "4");
        Group->OnMouseDown(0, c.X, c.Y);
        Group->OnMouseUp(0, c.X, c.Y);
        const Lines expected = c.Hit == kNone ? Lines{"TB00 " + c.Hit} : Lines{"TB00 " + c.Hit, "UB00 " + c.Hit};
        EXPECT_EQ(Commands(), expected);
    }
    EXPECT_EQ(Group->GetLastSound(), GRadioButtonGroup::ClickSound);
}

TEST_F(RadioButtonGroupTest, MarksAndTextColoursFollowTheButtonState)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GSkinInfo& skin = GetSkin();
    skin.NormalColor = 0xFF000001u;
    skin.ActiveColor = 0xFF000002u;
    skin.DisabledColor = 0xFF000003u;
    MakeSix();
    Group->SetValue(0);
    Group->OnMouseMove(X(1), Y(2)); // over button 5
    Window->RedrawDirty();
    const GRadioButtonGroup::GRadioButton& checked = Group->GetButton(0, 0);
    const GRadioButtonGroup::GRadioButton& hovered = Group->GetButton(2, 1);
    const GRadioButtonGroup::GRadioButton& idle = Group->GetButton(1, 0);
    EXPECT_EQ(Glyph(checked.MarkFrame), GRadioButtonGroup::GLYPH_CHECKED);
    EXPECT_EQ(Layout().GetColor(checked.TextFrame), 0xFF000001u);
    EXPECT_EQ(Glyph(hovered.MarkFrame), GRadioButtonGroup::GLYPH_UNCHECKED);
    EXPECT_EQ(Layout().GetColor(hovered.TextFrame), 0xFF000002u);
    EXPECT_EQ(Glyph(idle.MarkFrame), GRadioButtonGroup::GLYPH_UNCHECKED);
    EXPECT_EQ(Layout().GetColor(idle.TextFrame), 0xFF000001u);

    // Pressed, the pointer gone: still the active colour.
    Group->OnMouseDown(0, X(0), Y(1));
    Group->OnMouseLeave();
    Window->RedrawDirty();
    EXPECT_EQ(Layout().GetColor(idle.TextFrame), 0xFF000002u);
    EXPECT_EQ(Layout().GetColor(hovered.TextFrame), 0xFF000001u);
    Group->OnMouseUp(0, 900, 900);

    Group->Enable(false);
    Group->OnMouseMove(X(1), Y(2));
    Window->RedrawDirty();
    EXPECT_EQ(Glyph(checked.MarkFrame), GRadioButtonGroup::GLYPH_DISABLED_CHECKED);
    EXPECT_EQ(Layout().GetColor(checked.TextFrame), 0xFF000003u);
    EXPECT_EQ(Glyph(hovered.MarkFrame), GRadioButtonGroup::GLYPH_DISABLED_UNCHECKED);
    EXPECT_EQ(Layout().GetColor(hovered.TextFrame), 0xFF000003u);

    // Hiding takes the marks and texts with the group's frame.
    Group->Show(false);
    EXPECT_FALSE(Group->IsVisible());
    EXPECT_FALSE(Layout().IsVisible(Group->GetFrame()));
    Group->Show(true);
    EXPECT_TRUE(Layout().IsVisible(Group->GetFrame()));
}
