// The drop list driven through the window's input path inside a logging
// owner: opening and closing with the capture, picking by click and by
// drag, the two ways of disabling it, and the glyphs and colours it draws.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/2d/Frames.h"
#include "gui/DropList.h"
#include "gui/GuiTestSupport.h"

namespace
{
using Lines = std::vector<std::string>;

// Input events at points local to the drop list (it sits at (10, 10) of
// its owner, its box 160 x 22, rows 20 high from y = 22).
using Op = PointerOp;
using Step = PointerStep;

const Step kOverBox{Op::Move, 20, 10};
const Step kDownBox{Op::Down, 20, 10};
const Step kUpBox{Op::Up, 20, 10};
// The middle of row i.
Step Row(Op what, int i, int x = 20) { return {what, x, 22 + 20 * i + 10}; }
const Step kAway{Op::Move, 400, 300};

class DropListTest : public GuiFormTest<>
{
protected:
    void DeleteWidgets() override
    {
        delete List;
        List = nullptr;
        delete Other;
        Other = nullptr;
    }

    // A list with three items, "Beta" selected, and a widget made after it
    // that its column must cover.
    void Start(int items = 3)
    {
        MakeForm(1024, 768, 600, 400);
        List = new GDropList();
        List->SetRect(10, 10, 0, 0);
        Owner->InsertChild(List);
        List->Create();
        const char16_t* names[] = {u"Alpha", u"Beta", u"Gamma"};
        for (int i = 0; i < items; ++i)
            List->AddItem(names[i], uint32(100 + i));
        if (items > 1)
            List->SetSelection(1);
        Other = new GProbe(nullptr, "other", 10, 40, 160, 60);
        Owner->InsertChild(Other);
        Other->Create();
        Window->RedrawDirty();
        Log.clear();
    }

    void Run(const std::vector<Step>& steps)
    {
        Play(steps, Owner->GetX() + List->GetX(), Owner->GetY() + List->GetY());
    }

    const GSimpleFrame* Image(uint32 frame) { return dynamic_cast<const GSimpleFrame*>(Frame(frame)); }
    const GTextFrame* Text(uint32 frame) { return dynamic_cast<const GTextFrame*>(Frame(frame)); }
    bool Captured() { return Window->GetCaptureWidget() == List; }

    GProbe* Other = nullptr;
    GDropList* List = nullptr;
};
// A box near the bottom of its panel opens its column upward, so the
// column stays on the panel; a box with room below opens it downward.
TEST_F(DropListTest, TheColumnStaysOnItsPanel)
{
    START_WINDOW_OR_SKIP(1024, 768);
    const struct
    {
        int BoxY;
        int ColumnTop;
    } cases[] = {{10, 22}, {400 - 22 - 20, -(3 * 20 + GDropList::BottomHeight)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.BoxY);
        Start();
        List->SetPosition(10, c.BoxY);
        List->ToggleOpen();
        ASSERT_TRUE(List->IsOpen());
        EXPECT_EQ(List->GetColumnTop(), c.ColumnTop);
        for (int32 i = 0; i < 3; ++i)
            EXPECT_EQ(Layout().GetRect(List->GetItem(i).RowFrame).Y, c.ColumnTop + 20 * i) << i;
        // A click on a row of the column picks that row, whichever way it
        // opened.
        Play({{Op::Down, 20, c.ColumnTop + 20 * 2 + 10}, {Op::Up, 20, c.ColumnTop + 20 * 2 + 10}},
             Owner->GetX() + List->GetX(), Owner->GetY() + List->GetY());
        EXPECT_EQ(List->GetSelection(), 2);
        delete List;
        List = nullptr;
        delete Other;
        Other = nullptr;
    }
}
} // namespace

TEST_F(DropListTest, ClicksOpenPickAndCloseWithTheCapture)
{
    START_WINDOW_OR_SKIP(1024, 768);
    struct Case
    {
        const char* Name;
        std::vector<Step> Steps;
        Lines Codes;
        bool Open;
        int32 Selection;
    };
    const Case cases[] = {
        {"a click on the box opens", {kOverBox, kDownBox, kUpBox}, {}, true, 1},
        {"a click on a row picks it", {kDownBox, kUpBox, Row(Op::Down, 2), Row(Op::Up, 2)}, {"LD00 2"}, false, 2},
        {"the current item again", {kDownBox, kUpBox, Row(Op::Down, 1), Row(Op::Up, 1)}, {"LD00 1"}, false, 1},
        {"a click outside closes", {kDownBox, kUpBox, {Op::Down, 400, 300}, {Op::Up, 400, 300}}, {}, false, 1},
        {"a click on the open box closes", {kDownBox, kUpBox, kDownBox, kUpBox}, {}, false, 1},
        {"press, drag down, release", {kDownBox, Row(Op::Move, 0), Row(Op::Up, 0)}, {"LD00 0"}, false, 0},
        {"released past the last row", {kDownBox, Row(Op::Up, 3)}, {}, true, 1},
        {"the right edge is on the row", {kDownBox, kUpBox, Row(Op::Down, 2, 160), Row(Op::Up, 2, 160)},
         {"LD00 2"}, false, 2},
        {"one past the right edge is not", {kDownBox, kUpBox, Row(Op::Down, 2, 161)}, {}, false, 1},
        {"left of the column is not", {kDownBox, kUpBox, Row(Op::Down, 0, -1)}, {}, false, 1},
        {"other buttons do nothing", {{Op::Down, 20, 10, 2}, {Op::Up, 20, 10, 2}, {Op::Down, 20, 10, 1}}, {}, false,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Start();
        Run(c.Steps);
        EXPECT_EQ(Commands(), c.Codes);
        EXPECT_EQ(List->IsOpen(), c.Open);
        EXPECT_EQ(Captured(), c.Open);
        EXPECT_EQ(List->GetSelection(), c.Selection);
        EXPECT_EQ(List->GetBottomFrame() != 0, c.Open);
        Run({kAway});
        Finish();
    }
}

TEST_F(DropListTest, AnEmptyListDoesNotOpen)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start(0);
    Run({kDownBox, kUpBox});
    EXPECT_FALSE(List->IsOpen());
    EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
    EXPECT_EQ(List->GetBottomFrame(), 0u);
    EXPECT_EQ(List->GetSelection(), -1);
    EXPECT_TRUE(Text(List->GetTextFrame())->Text == GWideString(u""));
}

TEST_F(DropListTest, TheOpenColumnCoversTheWidgetsBelowAndShowsTheHoverRow)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GSkinInfo& skin = GetSkin();
    skin.NormalColor = 0xFF000001u;
    skin.ActiveColor = 0xFF000002u;
    skin.DisabledColor = 0xFF000003u;
    Start();
    EXPECT_EQ(List->GetWidth(), 160);
    EXPECT_EQ(List->GetHeight(), 22);
    EXPECT_EQ(Image(List->GetFrame())->Glyph, GDropList::GLYPH_BOX);
    EXPECT_TRUE(Text(List->GetTextFrame())->Text == GWideString(u"Beta"));
    EXPECT_EQ(Layout().GetColor(List->GetTextFrame()), 0xFF000001u);
    EXPECT_NE(Frame(List->GetFrame())->NextSibling, 0u); // the later widget lies over the box

    Run({kOverBox});
    EXPECT_EQ(Image(List->GetFrame())->Glyph, GDropList::GLYPH_BOX_HOVER);
    EXPECT_EQ(Layout().GetColor(List->GetTextFrame()), 0xFF000002u);
    EXPECT_EQ(List->GetLastSound(), GDropList::HoverSound);

    Run({kDownBox, kUpBox});
    EXPECT_EQ(List->GetLastSound(), GDropList::ClickSound);
    EXPECT_EQ(Frame(List->GetFrame())->NextSibling, 0u);
    EXPECT_EQ(List->GetHoverItem(), 1); // the selection until the pointer moves
    EXPECT_EQ(Image(List->GetFrame())->Glyph, GDropList::GLYPH_BOX_OPEN);
    // The open box's text and the light row under the pointer keep inks
    // that read on them (not the disabled grey).
    EXPECT_EQ(Layout().GetColor(List->GetTextFrame()), 0xFF000001u);
    Run({Row(Op::Move, 2)});
    EXPECT_EQ(List->GetHoverItem(), 2);
    for (int32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const GDropListItem& item = List->GetItem(i);
        const GFrameRect row = Layout().GetRect(item.RowFrame);
        EXPECT_EQ(row.X, 0);
        EXPECT_EQ(row.Y, 22 + 20 * i);
        EXPECT_EQ(row.Width, List->GetWidth()) << "the row as wide as the box";
        EXPECT_EQ(Image(item.RowFrame)->Glyph, i == 2 ? GDropList::GLYPH_ROW_HOVER : GDropList::GLYPH_ROW);
        EXPECT_EQ(Layout().GetColor(item.RowTextFrame), i == 2 ? 0xFF000002u : 0xFF000001u);
        EXPECT_EQ(Layout().GetRect(item.RowTextFrame).X, 2);
    }
    EXPECT_TRUE(Text(List->GetItem(0).RowTextFrame)->Text == GWideString(u"Alpha"));
    EXPECT_EQ(Layout().GetRect(List->GetBottomFrame()).Y, 22 + 60);
    EXPECT_EQ(Image(List->GetBottomFrame())->Glyph, GDropList::GLYPH_BOTTOM);

    // Closing takes the column away again.
    Run({Row(Op::Down, 2), Row(Op::Up, 2)});
    EXPECT_EQ(List->GetItem(2).RowFrame, 0u);
    EXPECT_EQ(List->GetBottomFrame(), 0u);
    EXPECT_EQ(Frame(List->GetFrame())->FirstChild, List->GetTextFrame());
    EXPECT_EQ(Frame(List->GetTextFrame())->NextSibling, 0u);
    EXPECT_TRUE(Text(List->GetTextFrame())->Text == GWideString(u"Gamma"));
    EXPECT_EQ(List->GetItemData(2), 102u);
}

TEST_F(DropListTest, OwnDisabledShowsItAndIgnoresClicksWidgetDisabledGetsNoInputAndLooksNormal)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    List->SetEnabled(false);
    Run({kOverBox, kDownBox, kUpBox});
    EXPECT_FALSE(List->IsOpen());
    EXPECT_TRUE(List->IsHover()); // entering still sets hover
    EXPECT_EQ(List->GetLastSound(), -1);
    EXPECT_EQ(Image(List->GetFrame())->Glyph, GDropList::GLYPH_BOX_DISABLED);
    Run({kAway});
    EXPECT_FALSE(List->IsHover());

    List->SetEnabled(true);
    List->Enable(false);
    Run({kOverBox, kDownBox, kUpBox});
    EXPECT_FALSE(List->IsOpen());
    EXPECT_FALSE(List->IsHover());
    EXPECT_EQ(Image(List->GetFrame())->Glyph, GDropList::GLYPH_BOX);
    // The press went past it to the owner.
    EXPECT_NE(std::find(Log.begin(), Log.end(), "owner: down 0 30,20"), Log.end());
    EXPECT_EQ(Commands(), Lines{});
}

TEST_F(DropListTest, ChangesInCodeCloseTheColumnFirst)
{
    START_WINDOW_OR_SKIP(1024, 768);
    struct Case
    {
        const char* Name;
        void (*Change)(GDropList&);
        int32 Selection;
        int32 Count;
    };
    const Case cases[] = {
        {"adding an item", [](GDropList& l) { EXPECT_EQ(l.AddItem(u"Delta", 7), 3); }, 1, 4},
        {"selecting", [](GDropList& l) { EXPECT_EQ(l.SetSelection(0), 1); }, 0, 3},
        {"disabling", [](GDropList& l) { l.SetEnabled(false); }, 1, 3},
        {"clearing", [](GDropList& l) { l.Clear(); }, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Start();
        Run({kDownBox, kUpBox});
        ASSERT_TRUE(List->IsOpen());
        c.Change(*List);
        EXPECT_FALSE(List->IsOpen());
        EXPECT_FALSE(Captured());
        EXPECT_EQ(List->GetBottomFrame(), 0u);
        EXPECT_EQ(List->GetSelection(), c.Selection);
        EXPECT_EQ(List->GetItemCount(), c.Count);
        Finish();
    }
}

TEST_F(DropListTest, SetSelectionRefusesWhatIsNotAChange)
{
    START_WINDOW_OR_SKIP(1024, 768);
    Start();
    struct Case
    {
        int32 Index;
        int32 Returned;
        int32 Selection;
    };
    const Case cases[] = {{3, -1, 1}, {-2, -1, 1}, {1, -1, 1}, {2, 1, 2}, {-1, 2, -1}, {-1, -1, -1}, {0, -1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Index);
        EXPECT_EQ(List->SetSelection(c.Index), c.Returned);
        EXPECT_EQ(List->GetSelection(), c.Selection);
    }
    // Item texts and data outside the list.
    List->SetItemText(5, u"X");
    List->SetItemText(0, u"First");
    EXPECT_TRUE(List->GetItem(0).Text == GWideString(u"First"));
    EXPECT_EQ(List->GetItemData(-1), 0u);
    EXPECT_EQ(List->GetItemData(3), 0u);
}

// A box narrower than its glyph keeps that width through its redraws (the
// glyph stretched) and its open column is as wide as the box; a width of 0
// keeps the glyph's.
TEST_F(DropListTest, ABoxWidthNarrowsTheBoxAndItsColumn)
{
    START_WINDOW_OR_SKIP(1024, 768);
    const struct
    {
        int Asked, Width;
    } cases[] = {{90, 90}, {0, 160}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Asked);
        Start();
        List->SetBoxWidth(c.Asked);
        Window->RedrawDirty();
        Run({kOverBox});
        EXPECT_EQ(List->GetWidth(), c.Width);
        EXPECT_EQ(Layout().GetRect(List->GetFrame()).Width, c.Width) << "after the hover glyph";
        Run({kDownBox, kUpBox});
        ASSERT_TRUE(List->IsOpen());
        EXPECT_EQ(Layout().GetRect(List->GetItem(0).RowFrame).Width, c.Width);
        delete List;
        List = nullptr;
        delete Other;
        Other = nullptr;
    }
}
