// The menu background and its margin panels for the screen sizes that
// matter, and the intro splash screen's report.

#include <gtest/gtest.h>

#include "engine/2d/Frames.h"
#include "engine/2d/Layout.h"
#include "engine/2d/VideoFrame.h"
#include "frontend/MenuBackground.h"
#include "frontend/SplashScreen.h"
#include "gui/GuiTestSupport.h"

namespace
{
struct Rect
{
    int X = 0, Y = 0, W = 0, H = 0;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.X << ", " << r.Y << ", " << r.W << ", " << r.H << ")";
}

Rect RectOf(GWidget& widget)
{
    Rect r;
    widget.GetRect(r.X, r.Y, r.W, r.H);
    return r;
}

class MenuBackgroundTest : public GuiFormTest<>
{
protected:
    void DeleteWidgets() override
    {
        delete Background;
        Background = nullptr;
    }

    // The background over a full-window form, created and activated with
    // edges wanted.
    void MakeBackground()
    {
        MakeForm(2048, 2048);
        Background = new GMenuBackground();
        Form->InsertChild(Background);
        Background->CreateEdges();
    }

    // The edge's panel as the layout holds it; empty without a panel.
    Rect Panel(GMenuBackgroundEdge& edge)
    {
        Rect r;
        if (!edge.HasPanel())
            return r;
        const GFrameRect frame = Layout().GetRect(edge.GetPanelFrame());
        return {frame.X, frame.Y, frame.Width, frame.Height};
    }

    GMenuBackground* Background = nullptr;
};
} // namespace

TEST_F(MenuBackgroundTest, EdgesFillTheMarginsOfEachScreenSize)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeBackground();
    struct Case
    {
        int W, H;
        Rect Area, First, Second;
    } cases[] = {
        {1024, 768, {0, 0, 1024, 768}, {}, {}},
        // Larger both ways: two corner panels, the rest uncovered.
        {1280, 1024, {128, 128, 1024, 768}, {0, 0, 128, 128}, {1152, 896, 128, 128}},
        {1280, 768, {128, 0, 1024, 768}, {0, 0, 128, 768}, {1152, 0, 128, 768}},
        {1024, 960, {0, 96, 1024, 768}, {0, 0, 1024, 96}, {0, 864, 1024, 96}},
        // One spare unit is no margin on either side; two are one each.
        {1025, 768, {0, 0, 1024, 768}, {}, {}},
        {1026, 768, {1, 0, 1024, 768}, {0, 0, 1, 768}, {1025, 0, 1, 768}},
        // An odd margin: the second panel takes the extra unit.
        {1365, 768, {170, 0, 1024, 768}, {0, 0, 170, 768}, {1194, 0, 171, 768}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
        Background->Activate(true, false, Form, true);
        Background->SetRect(0, 0, c.W, c.H);
        EXPECT_EQ(RectOf(*Background), c.Area);
        EXPECT_EQ(Panel(Background->GetFirstEdge()), c.First);
        EXPECT_EQ(Panel(Background->GetSecondEdge()), c.Second);
        if (Background->GetFirstEdge().HasPanel())
        {
            EXPECT_EQ(Layout().GetColor(Background->GetFirstEdge().GetPanelFrame()), GMenuBackgroundEdge::kColor);
            // The bordered panel of the skin lies inside the black frame.
            EXPECT_NE(Frame(Background->GetFirstEdge().GetPanelFrame())->FirstChild, 0u);
        }
    }
}

TEST_F(MenuBackgroundTest, ActivateShowsHidesAndBringsToTheFront)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeBackground();
    Background->Activate(true, true, Form, true);
    Background->SetRect(0, 0, 1280, 768);
    // Another child in front; activation puts the background and its edges
    // before it again.
    auto* other = new GProbe(nullptr, "other", 0, 0, 10, 10);
    Form->InsertChild(other);
    other->Create();
    EXPECT_EQ(Form->GetFirstChild(), other);
    Background->Activate(true, true, Form, true);
    EXPECT_EQ(Form->GetFirstChild(), Background);
    EXPECT_TRUE(Background->GetFirstEdge().GetEdgeFlag());
    EXPECT_EQ(Panel(Background->GetSecondEdge()), (Rect{1152, 0, 128, 768}));

    // Hidden: no panels, and none come back with a new size.
    Background->Activate(false, false, Form, true);
    EXPECT_FALSE(Background->IsVisible());
    EXPECT_FALSE(Background->GetFirstEdge().IsVisible());
    EXPECT_FALSE(Background->GetFirstEdge().HasPanel());
    Background->SetRect(0, 0, 1280, 1024);
    EXPECT_FALSE(Background->GetSecondEdge().HasPanel());
    EXPECT_EQ(RectOf(*Background), (Rect{128, 128, 1024, 768}));

    // Visible without edges wanted: the area moves, no panel is built.
    Background->Activate(true, false, nullptr, false);
    EXPECT_FALSE(Background->GetFirstEdge().HasPanel());
    EXPECT_EQ(Background->GetScreenWidth(), 1280);
    delete other;
}

TEST_F(MenuBackgroundTest, DeletingTheBackgroundTakesItsEdgesAlong)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeBackground();
    Background->Activate(true, false, Form, true);
    Background->SetRect(0, 0, 1280, 1024);
    delete Background;
    Background = nullptr;
    // Only the form's own children remain: no edge is left in its list.
    EXPECT_EQ(Form->GetFirstChild(), nullptr);
}

namespace
{
class SplashScreenTest : public GuiFormTest<>
{
protected:
    void DeleteWidgets() override
    {
        delete Splash;
        Splash = nullptr;
    }

    // The splash screen on the logging probe "owner", which stands for the
    // main window's desktop.
    void MakeSplash(const char* movie)
    {
        MakeForm(1024, 768, 1024, 768);
        Splash = new GSplashScreen(Owner, movie);
    }

    GSplashScreen* Splash = nullptr;
};

// A clock the test moves.
struct GFakeVideoClock : GIVideoClock
{
    void StartTime() override {}
    uint32 GetTimeMs() override { return Now; }
    uint32 Now = 0;
};
} // namespace

TEST_F(SplashScreenTest, AKeySkipsTheMovieAndAMissingMovieEndsAtOnce)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeSplash("movies/menu/no such movie.bik");
    // Black over the whole parent, no movie frame.
    EXPECT_EQ(Splash->GetWidth(), 1024);
    EXPECT_EQ(Layout().GetColor(Splash->GetFrame()), GSplashScreen::kBackColor);
    EXPECT_EQ(Splash->GetVideoFrame(), 0u);
    // The report starts at the parent (the main window's desktop), so the
    // parent is also its sender.
    Splash->CheckFinished();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"CSS0 0 self"}));

    EXPECT_TRUE(Splash->OnKeyDown(Platform::VkSpace, 0x39));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"CSS0 0 self"}));
}

TEST_F(SplashScreenTest, ReportsWhenItsMovieEnds)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GFakeVideoClock clock;
    GVideoFrame::SetClock(&clock);
    const char* movie = "movies/menu/01 TRELQA.bik";
    float length = 0;
    ASSERT_TRUE(GVideoFrame::CanPlayVideo(movie, length));
    MakeSplash(movie);
    ASSERT_NE(Splash->GetVideoFrame(), 0u);
    Splash->CheckFinished();
    EXPECT_EQ(Commands(), (std::vector<std::string>{}));
    // Well past its end the movie has closed, and the report follows.
    clock.Now = uint32(length * 1000.0f) + 5000;
    for (int frame = 0; frame < 400 && Commands().empty(); ++frame)
        Splash->CheckFinished();
    EXPECT_EQ(Layout().UpdateVideo(Splash->GetVideoFrame()), GVideoFrame::Closed);
    GVideoFrame::SetClock(nullptr);
}
