// The HUD panels' geometry: the bottom panels at two screen sizes, the
// minimap panel's rounded hit shape and the edge strips.

#include <gtest/gtest.h>

#include "game/view/hud/HudPanels.h"

TEST(HudPanelsTest, BottomPanelsStayFlushAndTheInfoPanelCentred)
{
    GMinimapGamePanel minimap;
    GGamePanel info, command, buy, skill;
    minimap.SetRect(0, 0, 262, 252);
    info.SetRect(0, 0, 420, 137);
    command.SetRect(0, 0, 300, 200);
    buy.SetRect(0, 0, 300, 190);
    skill.SetRect(0, 0, 300, 230);
    struct Case
    {
        int W, H, InfoX;
    } const cases[] = {
        {1024, 768, 262 + (1024 - 262 - 420 - 300) / 2},
        {1920, 1080, 262 + (1920 - 262 - 420 - 300) / 2},
    };
    for (const Case& c : cases)
    {
        LayoutBottomPanels(c.W, c.H, minimap, info, command, &buy, &skill);
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        EXPECT_EQ(minimap.GetX(), 0);
        EXPECT_EQ(minimap.GetY() + minimap.GetHeight(), c.H);
        EXPECT_EQ(command.GetX() + command.GetWidth(), c.W);
        EXPECT_EQ(command.GetY() + command.GetHeight(), c.H);
        EXPECT_EQ(info.GetX(), c.InfoX);
        EXPECT_EQ(info.GetY() + info.GetHeight(), c.H);
        // Equal gaps on both sides of the info panel (to a pixel).
        const int left = info.GetX() - minimap.GetWidth();
        const int right = command.GetX() - (info.GetX() + info.GetWidth());
        EXPECT_LE(right - left, 1);
        EXPECT_GE(right - left, 0);
        for (GGamePanel* panel : {&buy, &skill})
        {
            EXPECT_EQ(panel->GetX(), command.GetX());
            EXPECT_EQ(panel->GetY() + panel->GetHeight(), c.H);
        }
    }
}

TEST(HudPanelsTest, MinimapPanelHitsItsLowerPartAndTheRoundTop)
{
    GMinimapGamePanel panel;
    panel.SetRect(40, 500, 262, 252);
    struct Case
    {
        int X, Y;
        bool Hit;
    } const cases[] = {
        {131, 10, true},   // 117 from (131, 127)
        {5, 5, false},     // the corner above the round top
        {131, 1, false},   // 126 from the centre
        {2, 90, true},     // below the top 87 pixels
        {261, 251, true},  //
        {262, 200, false}, // outside the rectangle's right edge, far from the centre
    };
    for (const Case& c : cases)
        EXPECT_EQ(panel.HitTest(40 + c.X, 500 + c.Y), c.Hit) << c.X << "," << c.Y;
    panel.Show(false);
    EXPECT_FALSE(panel.HitTest(40 + 131, 500 + 127));
    panel.Show(true);
    panel.Enable(false);
    EXPECT_FALSE(panel.HitTest(40 + 131, 500 + 127));
}

TEST(HudPanelsTest, EdgeStripsAndTheBottomStripsFreeSpan)
{
    GEdgeSpan span{400, 460};
    GEdgeWidget strips[4];
    for (int32 edge = 0; edge < 4; ++edge)
    {
        int x = 0, y = 0, w = 0, h = 0;
        GEdgeWidget::StripRect(edge, 1024, 768, x, y, w, h);
        strips[edge].SetRect(x, y, w, h);
        strips[edge].SetEdge(edge, &span);
    }
    struct Case
    {
        int32 Edge;
        int X, Y;
        bool Hit;
    } const cases[] = {
        {GEdgeWidget::EdgeTop, 500, 5, true},       {GEdgeWidget::EdgeTop, 500, 10, false},
        {GEdgeWidget::EdgeTop, 430, 0, true},       // the span is the bottom strip's alone
        {GEdgeWidget::EdgeLeft, 9, 700, true},      {GEdgeWidget::EdgeLeft, 10, 700, false},
        {GEdgeWidget::EdgeRight, 1014, 300, true},  {GEdgeWidget::EdgeRight, 1013, 300, false},
        {GEdgeWidget::EdgeBottom, 399, 760, true},  {GEdgeWidget::EdgeBottom, 400, 760, false},
        {GEdgeWidget::EdgeBottom, 460, 760, false}, {GEdgeWidget::EdgeBottom, 461, 760, true},
        {GEdgeWidget::EdgeBottom, 399, 757, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strips[c.Edge].HitTest(c.X, c.Y), c.Hit) << c.Edge << ": " << c.X << "," << c.Y;
    // The span moves with the layout: the strip reads it at each test.
    span = {0, -1};
    EXPECT_TRUE(strips[GEdgeWidget::EdgeBottom].HitTest(430, 760));
}
