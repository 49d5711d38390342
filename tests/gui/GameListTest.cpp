// The game list on the started toolkit: where its three columns stand and
// how a drawn line shows the selection, the hover line and the row colours.

#include <gtest/gtest.h>

#include "engine/2d/Frames.h"
#include "gui/GameList.h"
#include "gui/GuiTestSupport.h"

namespace
{
constexpr uint32 kInk = 0xFF445566u;

class GameListTest : public GuiFormTest<>
{
protected:
    void DeleteWidgets() override
    {
        delete List;
        List = nullptr;
    }

    // A 500-wide list with widths 150 and 100 and gaps 10 and 20.
    void MakeList(int32 lines, bool scrollBar, bool selectable)
    {
        Finish();
        MakeForm(1280, 720);
        List = new GGameList();
        List->SetRect(20, 20, 500, 0);
        Form->InsertChild(List);
        List->Create(Font, lines, 150, 100, 10, 20, true, scrollBar, selectable);
    }

    const GTextFrame* Column(int32 column, int32 line)
    {
        return static_cast<const GTextFrame*>(Frame(List->GetColumnFrame(column, line)));
    }

    GGameList* List = nullptr;
};
} // namespace

TEST_F(GameListTest, ColumnsStartAfterTheWidthsAndGapsBeforeThem)
{
    START_WINDOW_OR_SKIP(1280, 720);
    for (bool scrollBar : {true, false})
    {
        SCOPED_TRACE(scrollBar);
        MakeList(3, scrollBar, true);
        const int32 lh = List->GetLineHeight();
        ASSERT_GT(lh, 0);
        EXPECT_EQ(List->GetHeight(), 3 * lh + 12);
        const int32 x[3] = {5, 165, 285};
        // The third reaches as far as the widget is wide less the first two.
        const int32 w[3] = {150, 100, 250};
        for (int32 line = 0; line < 3; ++line)
        {
            const GFrame* row = Frame(List->GetRowFrame(line));
            EXPECT_EQ(row->Y, 6 + line * lh);
            EXPECT_EQ(row->Width, scrollBar ? 468 : 488);
            for (int32 c = 0; c < 3; ++c)
            {
                const GFrame* column = Frame(List->GetColumnFrame(c, line));
                EXPECT_EQ(column->Parent, List->GetRowFrame(line));
                EXPECT_EQ(column->X, x[c]) << c;
                EXPECT_EQ(column->Y, 0);
                EXPECT_EQ(column->Width, w[c]) << c;
                EXPECT_EQ(column->Height, lh);
            }
        }
        EXPECT_EQ(List->GetColumnFrame(3, 0), 0u);
        EXPECT_EQ(List->GetColumnFrame(0, 3), 0u);
    }
}

TEST_F(GameListTest, DrawShowsTheSelectionAndHoverInTheSkinsColours)
{
    START_WINDOW_OR_SKIP(1280, 720);
    const GSkinInfo& skin = GetSkin();
    constexpr uint32 sel = GGameList::DefaultSelectionColor;
    struct Case
    {
        const char* Name;
        bool Selectable;
        uint32 Rows[4];
        uint32 Texts[3];
    };
    const Case cases[] = {
        {"selectable", true, {0, sel, 0, 0}, {kInk, GGenericListBox::DarkInk, skin.ActiveColor}},
        // A list that cannot select highlights nothing, even a selection its
        // owner set.
        {"not selectable", false, {0, 0, 0, 0}, {kInk, kInk, kInk}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        MakeList(4, true, c.Selectable);
        EXPECT_EQ(List->AddItem(u"Skirmish", u"host", "10.0.0.7", kInk), 0);
        List->AddItem(u"Caf\u00e9", nullptr, "caf\xE9", kInk);
        List->AddItem(u"Third", u"x", nullptr, kInk);
        GGameListItem& owned = List->GetItems()[1];
        owned.OwnerText = "owner";
        owned.OwnerWord2 = 9;
        List->SetSelectionSilent(1);
        List->OnMouseMove(10, 6 + 2 * List->GetLineHeight() + 1);
        List->Draw();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Frame(List->GetRowFrame(i))->Color, c.Rows[i]) << "line " << i;
        for (int i = 0; i < 3; ++i)
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ(Column(column, i)->Color, c.Texts[i]) << "line " << i << " column " << column;
        // The third text's bytes show as the characters of their values.
        EXPECT_EQ(Column(0, 1)->Text, GWideString(u"Caf\u00e9"));
        EXPECT_TRUE(Column(1, 1)->Text.IsEmpty());
        EXPECT_EQ(Column(2, 1)->Text, GWideString(u"caf\u00e9"));
        EXPECT_EQ(Column(2, 0)->Text, GWideString(u"10.0.0.7"));
        EXPECT_EQ(Column(2, 0)->Alignment, 0);
        EXPECT_EQ(Column(0, 0)->Font, Font);
        for (int column = 0; column < 3; ++column)
            EXPECT_TRUE(Column(column, 3)->Text.IsEmpty());
    }

    // Removal goes through the base: the selected row keeps its selection,
    // and a line that showed a row before shows nothing now.
    List->RemoveItem(0);
    EXPECT_EQ(List->GetItemCount(), 2);
    EXPECT_EQ(List->GetSelection(), 0);
    EXPECT_EQ(List->GetItem(0)->OwnerText, GBaseString<char>("owner"));
    EXPECT_EQ(List->GetItem(0)->OwnerWord2, 9u);
    EXPECT_EQ(List->GetItem(2), nullptr);
    EXPECT_FALSE(List->RemoveItemAt(2));
    List->Draw();
    EXPECT_TRUE(Column(0, 2)->Text.IsEmpty());
    List->Clear();
    EXPECT_EQ(List->GetItemCount(), 0);
}
