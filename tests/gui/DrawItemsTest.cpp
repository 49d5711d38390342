// Draw items and skill icons hand the mouse on to their parent in the
// parent's space, so a list whose lines are drawn by child widgets still
// selects, hovers and double-clicks as if the lines were bare; and the
// inset pictures of the skill icon and the army button.

#include <gtest/gtest.h>

#include <functional>

#include "engine/2d/Frames.h"
#include "gui/DrawItems.h"
#include "gui/GuiTestSupport.h"
#include "gui/ListBox.h"
#include "support/FakeTimer.h"

namespace
{
using Lines = std::vector<std::string>;

// The list's window starts at (110, 110) of the client area: the owner at
// (100, 100), the list at (10, 10) in it. Each visible line is drawn by a
// GArmyDrawItem over the whole line, holding a skill icon at x = 150.
class DrawItemsTest : public GuiFormTest<>
{
protected:
    static constexpr int kListX = 110, kListY = 110, kIconX = 150;

    void DeleteWidgets() override
    {
        for (GArmyDrawItem* item : Items)
        {
            delete item->GetFirstChild();
            delete item;
        }
        Items.clear();
        delete List;
        List = nullptr;
    }

    void MakeList()
    {
        MakeForm(1280, 720, 400, 400);
        List = new GListBox();
        List->SetRect(10, 10, 300, 0);
        Owner->InsertChild(List);
        List->Create(Font, 4, true, true, 0, true);
        for (int i = 0; i < 8; ++i)
            List->AddItem(u"army", nullptr, 0, uint32(i));
        const int32 lh = List->GetLineHeight();
        for (int32 line = 0; line < 4; ++line)
        {
            auto* item = new GArmyDrawItem();
            item->SetRect(GGenericListBox::Margin, GGenericListBox::Margin + line * lh, 260, lh);
            List->InsertChild(item);
            item->Create();
            auto* icon = new GArmyListSkillIcon();
            icon->SetRect(kIconX, 0, 20, lh);
            item->InsertChild(icon);
            icon->Create();
            Items.push_back(item);
        }
        Log.clear();
    }

    // Client point inside line `line`, on its icon or on the bare item.
    int LineY(int32 line) { return kListY + GGenericListBox::Margin + line * List->GetLineHeight() + 2; }
    int IconX() { return kListX + GGenericListBox::Margin + kIconX + 3; }
    int ItemX() { return kListX + GGenericListBox::Margin + 40; }

    void Click(int x, int y)
    {
        Platform::GInputEvent event;
        event.Type = Platform::GInputEvent::Kind::ButtonDown;
        event.X = x;
        event.Y = y;
        Inject(event);
        event.Type = Platform::GInputEvent::Kind::ButtonUp;
        Inject(event);
    }

    GListBox* List = nullptr;
    std::vector<GArmyDrawItem*> Items;
};
} // namespace

TEST(DrawItemsPassThroughTest, EveryClassHandsTheMouseToItsParentInTheParentsSpace)
{
    const std::pair<const char*, std::function<GWidget*()>> classes[] = {
        {"army item", [] { return new GArmyDrawItem(); }},
        {"hero item", [] { return new GHeroDrawItem(); }},
        {"mutator item", [] { return new GMutatorDrawItem(); }},
        {"army skill icon", [] { return new GArmyListSkillIcon(); }},
        {"hero skill icon", [] { return new GHeroListSkillIcon(); }},
    };
    for (const auto& [name, make] : classes)
    {
        SCOPED_TRACE(name);
        Lines log;
        GProbe parent(&log, "parent", 0, 0, 500, 500);
        GWidget* widget = make();
        widget->SetRect(30, 40, 50, 20);
        parent.InsertChild(widget);
        widget->OnMouseDown(0, 1, 2);
        widget->OnMouseUp(2, 3, 4);
        widget->OnMouseMove(5, 6);
        widget->OnMouseWheel(-1, 7, 8);
        widget->OnMouseLeave();
        EXPECT_EQ(log, (Lines{"parent: down 0 31,42", "parent: up 2 33,44", "parent: move 35,46",
                              "parent: wheel -1 37,48", "parent: leave"}));
        delete widget;

        // Without a parent there is nobody to tell.
        std::unique_ptr<GWidget> orphan(make());
        orphan->OnMouseDown(0, 1, 2);
        orphan->OnMouseUp(0, 1, 2);
        orphan->OnMouseMove(1, 2);
        orphan->OnMouseLeave();
    }
}

TEST_F(DrawItemsTest, AClickOnAnIconSelectsItsLineAsOnTheBareLine)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList();
    List->SetTopIndex(1);
    Click(IconX(), LineY(2));
    EXPECT_EQ(Window->GetHoverWidget(), Items[2]->GetFirstChild());
    EXPECT_EQ(List->GetSelection(), 3);
    EXPECT_EQ(Commands(), Lines{"BL00 3"});

    // Pointer moves over an icon are the list's hover line; leaving the
    // list clears it; the wheel over an icon scrolls the list.
    MoveTo(IconX(), LineY(1));
    EXPECT_EQ(List->GetHover(), 2);
    MoveTo(ItemX(), LineY(3));
    EXPECT_EQ(List->GetHover(), 4);
    Platform::GInputEvent wheel;
    wheel.Type = Platform::GInputEvent::Kind::Wheel;
    wheel.WheelDelta = -120;
    MoveTo(IconX(), LineY(0));
    Inject(wheel);
    EXPECT_EQ(List->GetTopIndex(), 2);
    EXPECT_EQ(Commands(), Lines{"CL00 0"});
    MoveTo(900, 600);
    EXPECT_EQ(List->GetHover(), -1);
}

TEST_F(DrawItemsTest, ADoubleClickOnTheSelectedLinesItemIsTheListsDoubleClick)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeList();
    FakeTimer clock;
    clock.Counter.AdvanceMs(1000);
    Click(ItemX(), LineY(1));
    EXPECT_EQ(Window->GetHoverWidget(), Items[1]);
    clock.Counter.AdvanceMs(200);
    Click(IconX(), LineY(1));
    EXPECT_EQ(Commands(), (Lines{"BL00 1", "DL00 1"}));
    // Too slow: a new first press.
    clock.Counter.AdvanceMs(400);
    Click(ItemX(), LineY(1));
    EXPECT_EQ(Commands(), Lines{"BL00 1"});
}

TEST_F(DrawItemsTest, SkillIconAndArmyButtonInsetTheirPictures)
{
    START_WINDOW_OR_SKIP(1280, 720);
    MakeForm(1280, 720);
    const uint32 sheet = GWidgetResources::GetWidgetSheet();

    auto* icon = new GArmyListSkillIcon();
    auto* button = new GArmyButton();
    // Not created yet: there is nowhere to show a picture.
    icon->SetIcon(4, sheet);
    button->SetPicture(2, sheet);
    EXPECT_EQ(icon->GetIconFrame(), 0u);
    EXPECT_EQ(button->GetPictureFrame(), 0u);

    icon->SetRect(10, 10, 60, 40);
    Form->InsertChild(icon);
    icon->Create();
    button->SetRect(100, 10, 120, 50);
    Form->InsertChild(button);
    button->Create();
    struct Case
    {
        const char* Name;
        std::function<void(int32)> Set;
        std::function<uint32()> FrameOf;
        uint32 Parent;
        int X, Y, Width, Height;
    };
    const Case cases[] = {
        {"icon", [&](int32 glyph) { icon->SetIcon(glyph, sheet); }, [&] { return icon->GetIconFrame(); },
         icon->GetFrame(), 10, 3, 40, 34},
        {"button", [&](int32 glyph) { button->SetPicture(glyph, sheet); },
         [&] { return button->GetPictureFrame(); }, button->GetFrame(), 14, 3, 100, 44},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        c.Set(4);
        const uint32 frame = c.FrameOf();
        ASSERT_NE(frame, 0u);
        c.Set(6); // the same frame shows the new picture
        EXPECT_EQ(c.FrameOf(), frame);
        const auto* image = dynamic_cast<const GSimpleFrame*>(Frame(frame));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Parent, c.Parent);
        EXPECT_EQ(image->Sheet, sheet);
        EXPECT_EQ(image->Glyph, 7);
        EXPECT_EQ(image->X, c.X);
        EXPECT_EQ(image->Y, c.Y);
        EXPECT_EQ(image->Width, c.Width);
        EXPECT_EQ(image->Height, c.Height);
    }
}
