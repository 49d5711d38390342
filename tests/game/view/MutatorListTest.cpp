// The mutator list in a created window with injected input: ticking a box
// changes its item and notifies "LM00" unless the item is locked, indices
// from outside the items are refused, and rows keep their colours.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/view/settings/MutatorList.h"
#include "gui/GuiTestSupport.h"

namespace
{
using Lines = std::vector<std::string>;

class MutatorListTest : public GuiFormTest<>
{
protected:
    static constexpr int kListX = 110, kListY = 110;

    void DeleteWidgets() override
    {
        delete List;
        List = nullptr;
    }
    void Make()
    {
        MakeForm(1280, 720, 700, 400);
        List = new GMutatorList();
        Owner->InsertChild(List);
        List->SetRect(10, 10, 520, 0);
        List->Create(4, true);
        for (int i = 0; i < 3; ++i)
        {
            GMutatorDefault definition;
            definition.NameKey = ("KEY_Mutator_" + std::to_string(i)).c_str();
            definition.DescritpionKey = ("KEY_MutatorHelp_" + std::to_string(i)).c_str();
            List->AddItem(definition, false, i == 1);
        }
        Window->RedrawDirty();
        Log.clear();
    }
    int RowY(int row) { return kListY + GGenericListBox::Margin + 22 * row + 8; }
    int BoxX() { return kListX + GGenericListBox::Margin + GMutatorDrawItem::kCheckX + 6; }
    int NameX() { return kListX + GGenericListBox::Margin + 40; }
    uint32 Background(int row) { return Layout().GetColor(List->GetRow(row)->GetFrame()); }
    // The list's own codes, without the check box's pointer and press
    // notifications on their way up.
    Lines ListCodes()
    {
        Lines out;
        for (const std::string& line : Commands())
            if (line.compare(0, 4, "BL00") == 0 || line.compare(0, 4, "LM00") == 0)
                out.push_back(line);
        return out;
    }

    GMutatorList* List = nullptr;
};
} // namespace

TEST_F(MutatorListTest, TickingABoxChangesItsItemUnlessLocked)
{
    START_WINDOW_OR_SKIP(1280, 720);
    Make();
    EXPECT_TRUE(List->GetRow(2)->IsVisible());
    EXPECT_FALSE(List->GetRow(3)->IsVisible()) << "fewer items than lines";

    Click(BoxX(), RowY(0));
    EXPECT_TRUE(List->GetItemCheck(0));
    EXPECT_EQ(ListCodes(), (Lines{"BL00 0", "LM00 0"}));

    // The locked item: the box toggled itself, the item did not; the row
    // is repainted from the item.
    Click(BoxX(), RowY(1));
    EXPECT_FALSE(List->GetItemCheck(1));
    EXPECT_EQ(ListCodes(), Lines{"BL00 1"}) << "selected, but no change notified";
    EXPECT_TRUE(List->IsDirty());
    Window->RedrawDirty();
    EXPECT_FALSE(List->GetRow(1)->GetCheckBox().IsChecked());

    // A temporary lock holds the same way, and lifts.
    ASSERT_TRUE(List->SetItemTmpLock(2, true));
    Click(BoxX(), RowY(2));
    EXPECT_FALSE(List->GetItemCheck(2));
    Window->RedrawDirty();
    ASSERT_TRUE(List->SetItemTmpLock(2, false));
    Click(BoxX(), RowY(2));
    EXPECT_TRUE(List->GetItemCheck(2));
    Commands();

    // A disabled list takes the click without effect.
    List->Enable(false);
    Click(BoxX(), RowY(0));
    EXPECT_TRUE(List->GetItemCheck(0));
    for (const std::string& line : Commands())
        EXPECT_NE(line.substr(0, 4), "LM00");
}

TEST_F(MutatorListTest, IndicesOutsideTheItemsAreRefused)
{
    START_WINDOW_OR_SKIP(1280, 720);
    Make();
    for (int32 index : {-1, 3, 1000})
    {
        SCOPED_TRACE(index);
        EXPECT_FALSE(List->SetItemCheck(index, true));
        EXPECT_FALSE(List->GetItemCheck(index));
        EXPECT_FALSE(List->SetItemTmpLock(index, true));
        EXPECT_FALSE(List->SetItemInfo(index, u"x"));
    }
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(List->GetItemCheck(i));
        EXPECT_EQ(List->GetItem(i).TmpLocked, 0);
    }
    EXPECT_TRUE(List->SetItemInfo(0, u"3 min"));
    Window->RedrawDirty();
    EXPECT_EQ(LineText(List->GetRow(0)->GetInfoFrame()), GWideString(u"3 min"));
    EXPECT_NE(ReadWholeFile(Dir / "gui.log").find("Mutator list: SetItemCheck refused item -1 of 3"),
              std::string::npos);
}

TEST_F(MutatorListTest, SelectedRowKeepsItsColoursWhileAnotherIsHovered)
{
    START_WINDOW_OR_SKIP(1280, 720);
    Make();
    Click(NameX(), RowY(0));
    ASSERT_EQ(List->GetSelection(), 0);
    // A selection is the list base's notification, with the row.
    EXPECT_EQ(ListCodes(), Lines{"BL00 0"});
    MoveTo(NameX(), RowY(2));
    Window->RedrawDirty();
    EXPECT_EQ(List->GetHover(), 2);
    EXPECT_EQ(Background(0), GMutatorList::kSelectedBackground);
    EXPECT_EQ(Background(1), GMutatorList::kNormalBackground);
    EXPECT_EQ(Background(2), GMutatorList::kHoverBackground);
    EXPECT_EQ(Layout().GetColor(List->GetRow(0)->GetNameFrame()), GetSkin().DisabledColor);
    EXPECT_EQ(Layout().GetColor(List->GetRow(1)->GetNameFrame()), GMutatorList::kLockedColor);
    EXPECT_EQ(Layout().GetColor(List->GetRow(2)->GetNameFrame()), GetSkin().NormalColor);
    EXPECT_EQ(List->GetTooltipText(), GWideString(u"KEY_MutatorHelp_2"));
}
