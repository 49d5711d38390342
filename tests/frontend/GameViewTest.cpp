// The in-game screen on the recording back end: the authored skirmish map
// loaded with its loading screen, the screen held until the mission has
// run 20 logic frames, the frame update's clock and status text, the
// viewport layouts, and maps that cannot be loaded.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <memory>

#include "core/dstruct/Localizer.h"
#include "core/time/Timer.h"
#include "engine/include/LayoutTypes.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Viewport.h"
#include "frontend/GameViewForm.h"
#include "frontend/LoadForm.h"
#include "frontend/ShellTestSupport.h"
#include "game/logic/SaveGame.h"
#include "game/mission/Mission.h"
#include "game/view/ViewMission.h"
#include "gui/MessageBox.h"
#include "gui/TextBox.h"
#include "game/world/World.h"

namespace
{
constexpr const char* kMap = "maps/multi/Marsh Crossing.map";
// The authored scenario, with its mission script.
constexpr const char* kScenario = "maps/scenario/Alder Ridge.map";

// The real view behind the factory; every other screen stays a fake.
class GViewScreens : public GFakeScreenFactory
{
public:
    using GFakeScreenFactory::GFakeScreenFactory;
    GGameView* CreateGameView() override { return new GGameViewForm(); }
};

class GameViewTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        SetScreenFactory(&RealScreens);
        // A clock the test moves: stopped, advanced by offsets.
        Kept = GTimerInstance;
        Clock = std::make_unique<GTimer>();
        Clock->StopTime();
        GTimerInstance = Clock.get();
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        GTimerInstance = Kept;
    }

    // The main window with the view started on a scenario of map.
    GGameViewForm* Start(const char* map, bool firstRun = false)
    {
        StartShell(1024, 768, firstRun);
        ReplaceCurrentCampaign(new GFakeCampaign(&Calls, GCampaign::KindScenario, map));
        Shell().StartGame(false);
        return dynamic_cast<GGameViewForm*>(Shell().GetGameView());
    }
    // One rendered frame of the main window, time advanced first.
    void Frame(int64 microseconds = 50000)
    {
        Clock->AddOffset(microseconds);
        Shell().Draw();
    }

    GViewScreens RealScreens{&Calls};
    std::unique_ptr<GTimer> Clock;
    GTimer* Kept = nullptr;
};

TEST_F(GameViewTest, AuthoredMapLoadsBehindTheLoadingScreenUntilFrame20)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    ASSERT_NE(view->GetMission().GetWorld(), nullptr);
    ASSERT_NE(view->GetMission().GetLogic(), nullptr);
    EXPECT_EQ(GetWorld(), view->GetMission().GetWorld());
    EXPECT_FALSE(view->IsLoadingMission());

    // The loader reported every stage: the bar is on the 1880 scale and full.
    GLoadForm* form = GLoadForm::Get();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetTotal(), 1880);
    EXPECT_TRUE(form->IsFinished());
    const std::string log = ReadLog();
    EXPECT_NE(log.find("GGameView::LoadMapInternal(): Loading \"maps/multi/Marsh Crossing.map\"..."),
              std::string::npos);
    EXPECT_NE(log.find("$$$ Loading KEY_GUI_Units:"), std::string::npos);
    // The scene is not drawn while the loading screen is up.
    EXPECT_EQ(Shell().GetScene(), nullptr);

    // 50 ms a frame is one logic frame: the screen stays through frame 20.
    GGameLogic& logic = *view->GetMission().GetLogic();
    EXPECT_EQ(logic.GetSpeed(), 1);
    int frames = 0;
    while (logic.GetFrame() <= GGameViewForm::kLoadingHoldFrames && frames < 100)
    {
        Frame();
        ++frames;
        if (logic.GetFrame() <= GGameViewForm::kLoadingHoldFrames)
        {
            ASSERT_NE(GLoadForm::Get(), nullptr) << "gone at frame " << logic.GetFrame();
        }
    }
    EXPECT_NE(GLoadForm::Get(), nullptr) << "the screen goes at the next update";
    Frame();
    EXPECT_EQ(GLoadForm::Get(), nullptr);
    EXPECT_EQ(Shell().GetScene(), GetWorldScene());

    // The game keeps running: the clock follows the logic frames.
    const int32 before = logic.GetFrame();
    for (int i = 0; i < 40; ++i)
        Frame();
    EXPECT_GE(logic.GetFrame(), before + 39);
    EXPECT_EQ(view->GetStatusText(), GWideString(u"1x"));
    const GameViewRules::GClockReading expected =
        GameViewRules::ReadMissionClock(GetMissionStartTime(), logic.GetFrame());
    EXPECT_EQ(view->GetClock().Hours, expected.Hours);
    EXPECT_EQ(view->GetClock().Minutes, expected.Minutes);
}

TEST_F(GameViewTest, PausedGameKeepsTheLoadingScreenAndTheLogicStill)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetMission().GetLogic(), nullptr);
    GGameLogic& logic = *view->GetMission().GetLogic();
    logic.SetSpeed(0);
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_EQ(logic.GetFrame(), 0);
    EXPECT_NE(GLoadForm::Get(), nullptr);
    logic.SetSpeed(2);
    for (int i = 0; i < 60 && GLoadForm::Get() != nullptr; ++i)
        Frame();
    EXPECT_EQ(GLoadForm::Get(), nullptr);
    EXPECT_GT(logic.GetFrame(), 20);
    Frame();
    EXPECT_EQ(view->GetStatusText(), GWideString(u"2x"));
}

TEST_F(GameViewTest, MapThatCannotBeLoadedReturnsToTheMenusNamingTheFile)
{
    // The map without its ".ma2", and a file that does not exist at all.
    const std::filesystem::path source = std::filesystem::path(TESS_BINARY_DIR "/data") / kMap;
    std::filesystem::create_directories(Dir / "maps/multi");
    std::filesystem::copy_file(source, Dir / "maps/multi/Lonely.map");
    struct Case
    {
        const char* Map;
        const char* Named;
    } const cases[] = {
        {"maps/multi/Lonely.map", "maps/multi/Lonely.ma2"},
        {"maps/multi/Nowhere.map", "maps/multi/Nowhere.map"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Map);
        GGameViewForm* view = Start(c.Map, &c != cases);
        ASSERT_NE(view, nullptr);
        EXPECT_NE(view->GetLoadFailure().find(c.Named), std::string::npos) << view->GetLoadFailure();
        EXPECT_EQ(view->GetMission().GetWorld(), nullptr);
        EXPECT_EQ(GetWorld(), nullptr);
        EXPECT_EQ(GLoadForm::Get(), nullptr);
        // The next frame leaves the game: the menus and a notice naming it.
        Frame();
        EXPECT_EQ(Shell().GetGameView(), nullptr);
        EXPECT_EQ(GetCurrentCampaign(), nullptr);
        EXPECT_NE(Shell().GetMainMenu(), nullptr);
        ASSERT_NE(Shell().GetMessageBox(), nullptr);
        Shell().Destroy();
        Window.reset();
    }
}

TEST_F(GameViewTest, LoadingAgainReplacesTheMissionAndViewportModesApplyOnce)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(GetWorld(), nullptr);
    // A second map on the same view: the first mission goes first (one
    // world at a time), and the view runs the new one.
    view->LoadMap();
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    ASSERT_NE(view->GetMission().GetWorld(), nullptr);
    EXPECT_EQ(GetWorld(), view->GetMission().GetWorld());

    GIRenderTarget* target = Shell().GetRenderTarget();
    ASSERT_NE(target, nullptr);
    GIViewport* scene = target->GetViewport(0);
    int x = 0, y = 0, w = 0, h = 0;
    view->SetViewportMode(1, true);
    EXPECT_EQ(target->GetViewportCount(), 3);
    scene->GetRect(x, y, w, h);
    EXPECT_EQ(y, 96);
    EXPECT_EQ(h, 576);
    // The same mode and size again does nothing unless always is set.
    scene->SetRect(0, 0, 10, 10);
    view->SetViewportMode(1, false);
    scene->GetRect(x, y, w, h);
    EXPECT_EQ(w, 10);
    view->SetViewportMode(1, true);
    scene->GetRect(x, y, w, h);
    EXPECT_EQ(w, 1024);
    view->SetViewportMode(2, false);
    EXPECT_EQ(target->GetViewportCount(), 1);
    scene->GetRect(x, y, w, h);
    EXPECT_EQ(h, 768);
    view->SetViewportMode(0, false);
    EXPECT_EQ(target->GetViewportCount(), 2);
    scene->GetRect(x, y, w, h);
    EXPECT_EQ(h, 631);
}
} // namespace

TEST_F(GameViewTest, HiddenGuiKeepsTheLetterboxAndTheHudFramesHidden)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 30; ++i)
        Frame();
    ASSERT_EQ(GLoadForm::Get(), nullptr);
    // Playing: the HUD layout, the clock and status text shown.
    EXPECT_EQ(view->GetViewportMode(), 0);
    EXPECT_FALSE(view->HudHidden);
    const GHudFrames& frames = view->GetHudFrames();
    GILayout& layout = Layout();
    EXPECT_TRUE(layout.IsVisible(frames.GetStatusFrame()));
    EXPECT_TRUE(layout.IsVisible(frames.GetHoursFrame()));
    int w = 0, h = 0;
    layout.GetSize(frames.GetHoursFrame(), w, h);
    EXPECT_GT(w, 0) << "the hours are written";
    EXPECT_FALSE(layout.IsVisible(frames.GetBalanceFrame()));

    GetSettings().HideGui = 1;
    Frame();
    GetSettings().HideGui = 0;
    EXPECT_TRUE(view->HudHidden);
    EXPECT_EQ(view->GetViewportMode(), 1);
    EXPECT_FALSE(layout.IsVisible(frames.GetStatusFrame()));
    EXPECT_FALSE(layout.IsVisible(frames.GetHoursFrame()));
    // Back: the HUD layout returns with its frames.
    Frame();
    EXPECT_FALSE(view->HudHidden);
    EXPECT_EQ(view->GetViewportMode(), 0);
    EXPECT_TRUE(layout.IsVisible(frames.GetHoursFrame()));
}

TEST(GameViewDeathTest, LoadingWithoutACampaignStops)
{
    ReplaceCurrentCampaign(nullptr);
    GGameViewForm view;
    EXPECT_EXIT(view.LoadMap(), testing::ExitedWithCode(1), "No initialized campaign found at map load!");
}

namespace
{
// Runs frames until the loading screen has gone.
void PastLoading(const std::function<void()>& frame)
{
    for (int i = 0; i < 100 && GLoadForm::Get() != nullptr; ++i)
        frame();
}
} // namespace

TEST_F(GameViewTest, MessageLogWrapsLongMessagesAndAppendsEachOnce)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    GMission* mission = view->GetMission().GetMission();
    ASSERT_NE(mission, nullptr);
    PastLoading([this] { Frame(); });
    GTextBox* log = view->GetMessageLog();
    ASSERT_NE(log, nullptr);
    const int32 before = log->GetItemCount();
    GMissionText text;
    for (int i = 0; i < 40; ++i)
        text += u"convoy ";
    GMessageLine message;
    message.Text = text;
    message.Colour = 0xFF20C040u;
    mission->MessageLines.push_back(message);
    Frame();
    const int32 added = log->GetItemCount() - before;
    EXPECT_GE(added, 2) << "a message wider than the box takes several lines";
    for (int32 i = before; i < log->GetItemCount(); ++i)
        EXPECT_EQ(log->GetLine(i).Color, 0xFF20C040u) << "line " << i;
    // Nothing new: nothing added.
    Frame();
    view->AppendMessages();
    EXPECT_EQ(log->GetItemCount() - before, added);
}

// A mission that is over for the local player goes back to the menus with
// the result's lines in a message box.
TEST_F(GameViewTest, EndOfMissionReturnsToTheMenusWithTheResultsLines)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    GWorld& world = *view->GetMission().GetWorld();
    GPlayer& local = world.GetPlayer(world.GetLocalPlayer());
    local.ResultCode = -2;
    local.SlotState = 4;
    EXPECT_EQ(view->EndMissionText(), GLocalizer::Get().Lookup("KEY_Msg_SuccAllObjectives"));
    Frame();
    EXPECT_EQ(Shell().GetGameView(), nullptr);
    EXPECT_NE(Shell().GetMainMenu(), nullptr);
    ASSERT_NE(Shell().GetMessageBox(), nullptr);
    GTextBox& box = Shell().GetMessageBox()->GetTextBox();
    ASSERT_GT(box.GetItemCount(), 0);
    const std::u16string shown(box.GetLine(0).Text.CStr());
    EXPECT_NE(shown.find(GLocalizer::Get().Lookup("KEY_Msg_SuccAllObjectives").CStr()), std::u16string::npos);
}

// A saved game of the running mission loads into the same world; one saved
// on another map loads its map first; either way the saved logic frame is
// back. A file that is no saved game returns to the menus naming it.
TEST_F(GameViewTest, SavedGamesLoadIntoTheSameOrAFreshMission)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    for (int i = 0; i < 10; ++i)
        Frame();
    const GBaseString<char> directory = GetSettings().GetProfileDirectory();
    GetCurrentCampaign()->MapState = GCampaign::MapRunning;
    ASSERT_TRUE(GetCurrentCampaign()->SaveGame(directory.CStr(), "hud.save", u"view test"));
    const int32 savedFrame = view->GetMission().GetLogic()->GetFrame();
    for (int i = 0; i < 10; ++i)
        Frame();
    ASSERT_GT(view->GetMission().GetLogic()->GetFrame(), savedFrame);
    Services.Header.GameType = 1;
    Services.Header.AtMissionStart = false;
    Services.Header.CampaignName = kScenario;

    const GWorld* world = view->GetMission().GetWorld();
    view->LoadSavedGame("hud.save");
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    EXPECT_EQ(view->GetMission().GetWorld(), world) << "the same mission keeps its world";
    EXPECT_EQ(GLoadForm::Get(), nullptr);
    EXPECT_EQ(view->GetMission().GetLogic()->GetFrame(), savedFrame);

    // Another map runs now: the saved map loads behind the loading screen.
    ReplaceCurrentCampaign(new GFakeCampaign(&Calls, GCampaign::KindScenario, "maps/multi/Elsewhere.map"));
    view->LoadSavedGame("hud.save");
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    ASSERT_NE(view->GetMission().GetLogic(), nullptr);
    EXPECT_EQ(view->GetMission().GetLogic()->GetFrame(), savedFrame);
    EXPECT_NE(GLoadForm::Get(), nullptr);

    // Damaged: the header reads, the body does not.
    {
        FILE* file = std::fopen(GSaveGame::JoinPath(directory.CStr(), "junk.save").CStr(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("not a saved game", file);
        std::fclose(file);
    }
    view->LoadSavedGame("junk.save");
    EXPECT_NE(view->GetLoadFailure().find("junk.save"), std::string::npos) << view->GetLoadFailure();
    EXPECT_EQ(view->GetMission().GetWorld(), nullptr);
    Frame();
    EXPECT_EQ(Shell().GetGameView(), nullptr);
    ASSERT_NE(Shell().GetMessageBox(), nullptr);
    const std::u16string shown(Shell().GetMessageBox()->GetTextBox().GetLine(0).Text.CStr());
    EXPECT_NE(shown.find(u"junk.save"), std::u16string::npos);
}
