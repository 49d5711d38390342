// List boxes inside a logging parent on the started toolkit: double clicks
// on a fake clock, the wheel and the arrow keys at the limits, requests of
// the embedded scroll bar, removal, sorting and the drawn rows.

#include <gtest/gtest.h>

#include "engine/2d/Frames.h"
#include "gui/GuiTestSupport.h"
#include "gui/ListBox.h"
#include "support/FakeTimer.h"

namespace
{
using Lines = std::vector<std::string>;

// Each test builds its list through MakeList and compares the parent's logged commands after an
// action. A logged line is a four-character code followed by its parameter, and each comparison
// expects just the lines logged since the one before.
class ListBoxTest : public GuiFormTest<GProbeForm>
{
protected:
    // Deleting null does nothing, so a test that has deleted the list itself only has to set the
    // pointer to null.
    void DeleteWidgets() override
    {
        delete List;
        List = nullptr;
    }

    // A 200-wide list of `lines` lines holding "item 0" .. "item n-1".
    void MakeList(int32 lines, int items, bool selectable, bool scrollBar = true)
    {
        MakeForm(1280, 720, 400, 400);
        List = new GListBox();
        // The height is passed as 0 because Create works it out from the number of lines.
        List->SetRect(10, 10, 200, 0);
        Owner->InsertChild(List);
        List->Create(Font, lines, true, scrollBar, 0, selectable);
        for (int i = 0; i < items; ++i)
        {
            // The text also serves as the key, and the index as the data, so a test can still tell
            // which item it holds after others were removed. Widening the text character by
            // character is enough because it is plain ASCII.
            const std::string text = "item " + std::to_string(i);
            List->AddItem(std::u16string(text.begin(), text.end()).c_str(), text.c_str(), 0xFF112233u, uint32(i));
        }
        // Drops whatever was logged while the list was being filled, so a test sees only the
        // commands its own actions cause.
        Log.clear();
    }

    // A point on line i of the visible window.
    int LineY(int i) { return 6 + i * List->GetLineHeight() + 1; }

    // Narrows character by character, which is right only for ASCII items. An index outside the
    // list comes back as an empty string.
    std::string Text(int32 index)
    {
        const std::u16string wide(List->GetItemText(index));
        return std::string(wide.begin(), wide.end());
    }

    GListBox* List = nullptr;
};
} // namespace

TEST_F(ListBoxTest, CreateLaysOutRowsAndTheScrollBar)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList(4, 6, true);
    const int32 lh = List->GetLineHeight();
    ASSERT_GT(lh, 0);
    // The 12 are a margin of 6 above and 6 below the lines; row 2 below accordingly starts at 6
    // plus two line heights.
    EXPECT_EQ(List->GetHeight(), 4 * lh + 12);
    ASSERT_NE(List->GetScrollbar(), nullptr);
    EXPECT_EQ(List->GetScrollbar()->GetParent(), List);
    EXPECT_EQ(List->GetScrollbar()->GetX(), 175);
    EXPECT_EQ(List->GetScrollbar()->GetHeight(), List->GetHeight() - 10);
    // A page is the number of visible lines, 4 here, and not the number of items, 6.
    EXPECT_EQ(List->GetScrollbar()->GetPage(), 4);
    const GFrame* row = Frame(List->GetRowFrame(2));
    EXPECT_EQ(row->Y, 6 + 2 * lh);
    // The row gives up 12 for the two margins and 20 on the scroll bar's side, which leaves 168 of
    // 200.
    EXPECT_EQ(row->Width, 200 - 12 - 20);
    EXPECT_EQ(Frame(List->GetTextFrame(2))->X, 5);
    EXPECT_TRUE(List->CanFocus());
}

TEST_F(ListBoxTest, DoubleClicksNeedTheSameSelectedLineWithinThreeTenthsOfASecond)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList(4, 6, true);
    FakeTimer clock;
    // Moves the clock off its start, so the first press does not fall within 300 ms of time zero.
    clock.Counter.AdvanceMs(1000);
    struct Press
    {
        // Time since the previous press, not since the start of the test.
        int AfterMs;
        int Line;
        const char* Expected;
    };
    // The presses fall at 0, 200, 300, 601, 701 and 1001 ms. The first letter tells a single
    // press, B, from the second press of a pair, D, and the parameter is the line's index.
    const Press presses[] = {
        {0, 1, "BL00 1"},
        {200, 1, "DL00 1"},
        {100, 1, "BL00 1"}, // the pair was used up: a new first press
        {301, 1, "BL00 1"}, // too slow
        {100, 2, "BL00 2"}, // quick, but another line
        {300, 2, "DL00 2"}, // exactly the limit still counts
    };
    for (const Press& p : presses)
    {
        SCOPED_TRACE(p.AfterMs);
        clock.Counter.AdvanceMs(p.AfterMs);
        List->OnMouseDown(0, 50, LineY(p.Line));
        EXPECT_EQ(Commands(), Lines{p.Expected});
    }
    // Other buttons and a press below the last item change nothing.
    List->OnMouseDown(2, 50, LineY(3));
    clock.Counter.AdvanceMs(1000);
    List->SetTopIndex(4);
    List->OnMouseDown(0, 50, LineY(3));
    EXPECT_EQ(List->GetSelection(), 2);
    EXPECT_EQ(Commands(), Lines{});
    EXPECT_EQ(List->GetLastSound(), GGenericListBox::SelectSound);
}

TEST_F(ListBoxTest, WheelAndArrowKeysStopAtTheLimits)
{
    START_WINDOW_OR_SKIP(1280, 720);
    struct Step
    {
        // Top, Selection and Expected are the state after the action, and the steps of a case
        // build on each other.
        const char* Action; // "wheel+", "wheel-", "up", "down"
        int32 Top, Selection;
        Lines Expected;
    };
    struct Case
    {
        const char* Name;
        int Items;
        bool Selectable;
        std::vector<Step> Steps;
    };
    const Case cases[] = {
        {"selectable",
         6,
         true,
         {{"wheel+", 0, -1, {}},
          {"up", 0, -1, {}}, // nothing selected: up does nothing
          {"down", 0, 0, {"CL00 0", "BL00 0"}},
          {"up", 0, 0, {}},
          {"wheel-", 1, 0, {"CL00 0"}},
          {"wheel-", 2, 0, {"CL00 0"}},
          {"wheel-", 2, 0, {}},
          {"down", 1, 1, {"CL00 0", "BL00 1"}}, // back into view
          {"down", 1, 2, {"CL00 0", "BL00 2"}},
          {"down", 1, 3, {"CL00 0", "BL00 3"}},
          {"down", 1, 4, {"CL00 0", "BL00 4"}},
          {"down", 2, 5, {"CL00 0", "BL00 5"}},
          {"down", 2, 5, {}}}},
        {"not selectable",
         6,
         false,
         {{"up", 0, -1, {}},
          {"down", 1, -1, {"CL00 0"}},
          {"down", 2, -1, {"CL00 0"}},
          {"down", 2, -1, {}},
          {"wheel-", 2, -1, {}},
          {"up", 1, -1, {"CL00 0"}},
          {"wheel+", 0, -1, {"CL00 0"}},
          {"wheel+", 0, -1, {}}}},
        {"fewer items than lines", 3, false, {{"wheel-", 0, -1, {}}, {"down", 0, -1, {}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        MakeList(4, c.Items, c.Selectable);
        for (const Step& s : c.Steps)
        {
            SCOPED_TRACE(s.Action);
            const std::string action = s.Action;
            // The wheel is turned by 1 one way and by -3 the other, yet each turn moves a single
            // line: the sign counts, not the size. The arrow keys return true even at a limit
            // where nothing moves.
            if (action == "wheel+")
                List->OnMouseWheel(1, 0, 0);
            else if (action == "wheel-")
                List->OnMouseWheel(-3, 0, 0);
            else
                EXPECT_TRUE(List->OnKeyDown(action == "up" ? Platform::VkUp : Platform::VkDown, 0));
            EXPECT_EQ(List->GetTopIndex(), s.Top);
            EXPECT_EQ(List->GetSelection(), s.Selection);
            EXPECT_EQ(Commands(), s.Expected);
        }
        // A key the list has no use for is reported as not handled.
        EXPECT_FALSE(List->OnKeyDown(Platform::VkNext, 0));
        // The next case calls MakeList again, which overwrites the List pointer, so this case has
        // to be cleared away first.
        Finish();
    }
}

TEST_F(ListBoxTest, ScrollBarRequestsMoveTheFirstLineWithinTheItems)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList(4, 10, true);
    GScrollbar* bar = List->GetScrollbar();
    // Top is the first visible line after the request, and each request starts from where the last
    // one left it.
    struct Request
    {
        const char* Code;
        int32 Parameter;
        int32 Top;
        Lines Expected;
    };
    // Ten items on four lines make 6 the last possible top. CS00 moves forward by its parameter,
    // BS00 moves back, and DS00 goes to an absolute line. So 4 + 4 stops at 6, then 6 - 4 gives 2,
    // and 2 - 4 stops at 0. A CS00 or BS00 that moves nothing logs nothing.
    const Request requests[] = {
        {"BS00", 1, 0, {}},
        {"CS00", 4, 4, {"CL00 0"}},
        {"CS00", 4, 6, {"CL00 0"}}, // no further than the last page
        {"CS00", 1, 6, {}},
        {"BS00", 4, 2, {"CL00 0"}},
        {"BS00", 4, 0, {"CL00 0"}},
        {"DS00", 5, 5, {"CL00 0"}},
        {"DS00", -1, 5, {"CL00 0"}}, // refused, still reported
    };
    for (const Request& r : requests)
    {
        SCOPED_TRACE(std::string(r.Code) + " " + std::to_string(r.Parameter));
        // GCode is built from an array of five characters, four letters and the closing zero, but
        // the table keeps only a pointer. The cast gives the array type back, so each Code in the
        // table must be exactly four letters long.
        const char(&code)[5] = *reinterpret_cast<const char(*)[5]>(r.Code);
        // The request counts as handled even when the limits leave the top where it was.
        EXPECT_TRUE(List->OnCommand(bar, GCode(code), uint32(r.Parameter)));
        EXPECT_EQ(List->GetTopIndex(), r.Top);
        EXPECT_EQ(Commands(), r.Expected);
    }
    EXPECT_FALSE(List->OnCommand(bar, GCode("XX00"), 0));

    // Through the bar itself: its down arrow, then the redraw hands the range back.
    List->SetTopIndex(0);
    // The point 5 above the bar's lower end lies on its down arrow. The release follows at once,
    // so the arrow does not stay held and start repeating.
    bar->OnMouseDown(0, 5, bar->GetHeight() - 5);
    bar->OnMouseUp(0, 5, bar->GetHeight() - 5);
    EXPECT_EQ(List->GetTopIndex(), 1);
    EXPECT_EQ(Commands(), Lines{"CL00 0"});
    Owner->RedrawDirty();
    EXPECT_EQ(bar->GetTotal(), 10);
    EXPECT_EQ(bar->GetPosition(), 1);
}

TEST_F(ListBoxTest, RemovalKeepsTheSelectedItemAndRefusesOutsideIndexes)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList(4, 6, true);
    // The silent form logs no command, and neither does a removal; the empty log is checked
    // further down.
    ASSERT_TRUE(List->SetSelectionSilent(3));
    List->SetTopIndex(2);
    // Leaves items 0, 2, 3, 4 and 5. The selection drops from 3 to 2 to stay on "item 3", and the
    // top may be at most 5 - 4 = 1.
    List->RemoveItem(1); // above the selection
    EXPECT_EQ(List->GetSelection(), 2);
    EXPECT_EQ(Text(2), "item 3");
    EXPECT_EQ(List->GetTopIndex(), 1); // five left: the window slides up to stay full
    List->RemoveItem(2);               // the selected one
    EXPECT_EQ(List->GetSelection(), -1);
    EXPECT_EQ(List->GetItemCount(), 4);
    // Items 0, 2, 4 and 5 are left, so index 3 is "item 5". Removing index 0 next moves it to
    // index 2.
    List->SetSelectionSilent(3);
    List->RemoveItem(0); // below the top: the selected item follows
    EXPECT_EQ(List->GetSelection(), 2);
    EXPECT_EQ(Text(2), "item 5");

    // Indexes from outside the list are refused without touching anything.
    for (int32 bad : {-2, -1, 3, 1000})
    {
        SCOPED_TRACE(bad);
        List->RemoveItem(bad);
        EXPECT_FALSE(List->RemoveItemAt(bad));
        EXPECT_EQ(Text(bad), "");
        EXPECT_STREQ(List->GetItemKey(bad), "");
        EXPECT_EQ(List->GetItem(bad), nullptr);
        List->ScrollIntoView(bad);
        EXPECT_EQ(List->GetItemCount(), 3);
    }
    // Index 3 equals the count and is the first one past the end. A value of -1 is not tried here,
    // because it stands for no selection.
    EXPECT_FALSE(List->SetSelectionSilent(3));
    EXPECT_FALSE(List->SetSelectionSilent(-2));
    EXPECT_EQ(List->GetSelection(), 2);
    EXPECT_EQ(Commands(), Lines{});
    // Key and data travel with their item: index 0 now holds the item that was added as number 2.
    EXPECT_STREQ(List->GetItemKey(0), "item 2");
    EXPECT_EQ(List->GetItem(0)->Data, 2u);

    List->Clear();
    EXPECT_EQ(List->GetItemCount(), 0);
    EXPECT_EQ(List->GetSelection(), -1);
    EXPECT_EQ(List->GetTopIndex(), 0);
}

TEST_F(ListBoxTest, SortOrdersTheTailByTextIgnoringCase)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList(4, 0, true);
    for (const char16_t* text : {u"delta", u"Charlie", u"alpha", u"", u"Bravo"})
        List->AddItem(text, nullptr, 0, 0);
    // The argument is the first index to sort. A negative one is refused and does not mean the
    // whole list, so "delta" and "Bravo" keep their places.
    List->Sort(5); // nothing from the count on
    List->Sort(-1);
    EXPECT_EQ(Text(0), "delta");
    EXPECT_EQ(Text(4), "Bravo");
    List->Sort(1);
    Lines order;
    for (int32 i = 0; i < List->GetItemCount(); ++i)
        order.push_back(Text(i));
    // Index 0 lies before the sorted part, so "delta" stays first. By character code "Bravo" and
    // "Charlie" would come before "alpha", as capitals have the lower codes.
    EXPECT_EQ(order, (Lines{"delta", "", "alpha", "Bravo", "Charlie"}));
}

TEST_F(ListBoxTest, DrawHighlightsTheSelectionAndColoursHoverAndItems)
{
    START_WINDOW_OR_SKIP(1280, 720);
    struct Case
    {
        bool Selectable;
        // Colors holds the text colour of the three items, and Rows the colour of the four row
        // frames, where 0 is a row without highlight.
        uint32 Colors[3];
        uint32 Rows[4];
    };
    const GSkinInfo& skin = GetSkin();
    const Case cases[] = {
        {true,
         {0xFF112233u, GGenericListBox::DarkInk, skin.ActiveColor},
         {0, GListBox::DefaultSelectionColor, 0, 0}},
        // A list that is not selectable shows every item in its own colour.
        {false, {0xFF112233u, 0xFF112233u, 0xFF112233u}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Selectable);
        MakeList(4, 3, c.Selectable);
        // In the selectable case item 1 is selected and item 2 lies under the mouse, so items 0, 1
        // and 2 show the plain, selected and hover colours in turn. For the other case -1 means no
        // selection.
        List->SetSelectionSilent(c.Selectable ? 1 : -1);
        List->OnMouseMove(10, LineY(2));
        List->Draw();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Frame(List->GetTextFrame(i))->Color, c.Colors[i]) << i;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Frame(List->GetRowFrame(i))->Color, c.Rows[i]) << i;
        EXPECT_EQ(static_cast<const GTextFrame*>(Frame(List->GetTextFrame(1)))->Text, GWideString(u"item 1"));
        // The fourth row has no item, so its text frame must be empty.
        EXPECT_TRUE(static_cast<const GTextFrame*>(Frame(List->GetTextFrame(3)))->Text.IsEmpty());
        Finish();
    }
}

TEST_F(ListBoxTest, DeletingAListWhileItsArrowIsHeldLeavesNoTimerBehind)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList(4, 10, true);
    FakeCounter clock;
    GScrollbar* bar = List->GetScrollbar();
    bar->OnMouseDown(0, 5, bar->GetHeight() - 5);
    // The arrow is held and not released, so the bar still has the mouse capture and a running
    // timer when the list is deleted.
    clock.AdvanceMs(250); // the repeat timer is running too
    Window->PumpMessages();
    EXPECT_NE(bar->GetRepeatTimer(), -1);
    delete List;
    List = nullptr;
    // The bar goes with its list, so the window must not keep it as the capture widget.
    EXPECT_EQ(Window->GetCaptureWidget(), nullptr);
    // A repeat timer that was still alive would be due by now and leave a message waiting.
    clock.AdvanceMs(500);
    Platform::GWindowMessage message;
    EXPECT_FALSE(Platform::PeekWindowMessage(message));
}

// The selected line's ink reads on the selection colour: dark on the light
// selections the lists use by default, white on a dark one an owner sets.
TEST(ListBoxInk, TheSelectedLineReadsOnItsSelectionColour)
{
    // The largest channel alone does not decide: pure blue has a full channel and still takes the
    // light ink, while the middle grey takes the dark one.
    const struct
    {
        uint32 Selection, Ink;
    } cases[] = {{GListBox::DefaultSelectionColor, GGenericListBox::DarkInk},
                 {0xFFFFFF00u, GGenericListBox::DarkInk},
                 {0xFF203040u, GGenericListBox::LightInk},
                 {0xFF0000FFu, GGenericListBox::LightInk},
                 {0xFF808080u, GGenericListBox::DarkInk}};
    for (const auto& c : cases)
        EXPECT_EQ(GGenericListBox::InkOn(c.Selection), c.Ink) << std::hex << c.Selection;
}
