// The real main window on OpenGL (off screen under SDL_VIDEODRIVER=offscreen)
// driven with injected input from the main menu through the scenario list
// into an authored scenario: the loading screen, then the running mission
// with its map drawn and the HUD's panels, clock and money. Pictures: build/pictures/gameview_loading.tga and
// build/pictures/gameview_mission.tga.

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "core/time/Timer.h"
#include "engine/include/Engine.h"
#include "frontend/GameViewForm.h"
#include "frontend/LoadForm.h"
#include "frontend/MenuForms.h"
#include "frontend/ScenarioForm.h"
#include "frontend/ShellGLFixture.h"
#include "game/view/GameResources.h"
#include "game/world/World.h"
#include "platform/Events.h"

namespace
{
class GViewScreens : public GFakeScreenFactory
{
public:
    using GFakeScreenFactory::GFakeScreenFactory;
    GGameView* CreateGameView() override { return new GGameViewForm(); }
};

class GameViewGLTest : public GShellTextsGLFixture
{
protected:
    void SetUp() override
    {
        GShellTextsGLFixture::SetUp();
        SetScreenFactory(&RealScreens);
        // Game time moves only when the test says so.
        Kept = GTimerInstance;
        Timer = std::make_unique<GTimer>();
        Timer->StopTime();
        GTimerInstance = Timer.get();
    }
    void TearDown() override
    {
        if (SkinLoaded)
            GameResources::ReleaseTextures(*GEngine::GetCurrent());
        GShellTextsGLFixture::TearDown();
        GTimerInstance = Kept;
    }

    GViewScreens RealScreens{&Calls};
    std::unique_ptr<GTimer> Timer;
    GTimer* Kept = nullptr;
    // The game skin the real services load at start-up (the fixture's fake
    // services do not).
    bool SkinLoaded = false;
};

// Distinct colours of a rectangle, to tell a drawn picture from a fill.
size_t Colours(GImage& image, int x0, int y0, int x1, int y1)
{
    std::set<uint32> seen;
    for (int y = y0; y < y1; y += 3)
        for (int x = x0; x < x1; x += 3)
            seen.insert(At(image, x, y) & 0xFFFFFFu);
    return seen.size();
}
} // namespace

TEST_F(GameViewGLTest, MainMenuThroughTheScenarioListIntoTheRunningMission)
{
    GSuperWindow& shell = *&Start(1024, 768);
    GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
    SkinLoaded = true;
    shell.OpenMainMenu();
    // The first run's new-player form takes the suggested name.
    ASSERT_NE(shell.GetAddUserForm(), nullptr);
    Platform::GInputEvent enter;
    enter.Type = Platform::GInputEvent::Kind::KeyDown;
    enter.ScanCode = 0x1C;
    Inject(enter);
    ASSERT_EQ(shell.GetAddUserForm(), nullptr);

    // Start, then Scenario: the list of the authored scenarios.
    Click(shell.GetMainMenu(), 0);
    ASSERT_NE(dynamic_cast<GStartMenuForm*>(shell.GetSubMenu()), nullptr);
    Click(shell.GetSubMenu(), 1);
    ASSERT_NE(dynamic_cast<GScenarioForm*>(shell.GetContentForm()), nullptr);
    // Start the selected scenario: the map loads behind the loading screen.
    Click(shell.GetContentForm(), GScenarioForm::ButtonStart);
    auto* view = dynamic_cast<GGameViewForm*>(shell.GetGameView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    ASSERT_NE(GetWorld(), nullptr);
    ASSERT_NE(GLoadForm::Get(), nullptr);

    GImage loading;
    Shoot("gameview_loading", loading);
    // The loading picture fills the screen: the same pixels as its file.
    GImage background;
    ASSERT_TRUE(background.LoadTGA(TESS_BINARY_DIR "/data/menu/backgrounds/loading.tga", "test"));
    ASSERT_EQ(background.Width, 1024);
    int same = 0;
    const int points[][2] = {{512, 384}, {100, 600}, {900, 200}, {300, 700}, {700, 500}};
    for (const auto& p : points)
        same += CountNear(loading, p[0], p[1], p[0] + 1, p[1] + 1, At(background, p[0], p[1]) & 0xFFFFFFu, 12);
    EXPECT_GE(same, 4);

    // Frames of 50 ms: past logic frame 20 the mission shows.
    for (int i = 0; i < 200 && GLoadForm::Get() != nullptr; ++i)
    {
        Timer->AddOffset(50000);
        shell.Draw();
    }
    ASSERT_EQ(GLoadForm::Get(), nullptr);
    for (int i = 0; i < 10; ++i)
    {
        Timer->AddOffset(50000);
        shell.Draw();
    }
    ASSERT_NE(view->GetMission().GetLogic(), nullptr);
    EXPECT_GT(view->GetMission().GetLogic()->GetFrame(), 25);

    GImage mission;
    Shoot("gameview_mission", mission);
    // The map is drawn above the HUD strip: a picture, not the clear colour
    // and not the loading picture.
    EXPECT_GT(Colours(mission, 0, 0, 1024, 631), 200u);
    EXPECT_LT(CountNear(mission, 0, 0, 1024, 631, 0x000000u, 4), 1024 * 631 / 4);
    int stillLoading = 0;
    for (const auto& p : points)
        if (p[1] < 631)
            stillLoading +=
                CountNear(mission, p[0], p[1], p[0] + 1, p[1] + 1, At(background, p[0], p[1]) & 0xFFFFFFu, 2);
    EXPECT_LT(stillLoading, 3);
    // The clock and the money at the top left in light text on the upper
    // panel, the speed at the top right below the button panel.
    EXPECT_GT(CountNear(mission, 30, 8, 100, 32, 0xFFFFFFu, 60), 20);
    EXPECT_GT(CountNear(mission, 114, 8, 190, 32, 0xFFFFFFu, 60), 20);
    EXPECT_GT(CountNear(mission, 980, 44, 1024, 70, 0xFFFFFFu, 60), 10);
    // The panels on the game skin's sheets: the upper panel and the button
    // panel at the top corners, the minimap, info and command panels along
    // the bottom.
    const uint32 panel = 0x38424Au;
    const int panels[][2] = {{5, 50}, {240, 5}, {1020, 5}, {740, 40}, {40, 700}, {250, 520},
                             {512, 700}, {300, 650}, {1000, 750}, {710, 590}};
    for (const auto& p : panels)
        EXPECT_EQ(CountNear(mission, p[0], p[1], p[0] + 1, p[1] + 1, panel, 6), 1) << p[0] << "," << p[1];
    // Between the panels the map shows.
    EXPECT_EQ(CountNear(mission, 512, 560, 513, 561, panel, 6), 0);
}
