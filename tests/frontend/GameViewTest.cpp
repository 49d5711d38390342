// The in-game screen on the recording back end: the authored skirmish map
// loaded with its loading screen, the screen held until the mission has
// run 20 logic frames, the frame update's clock and status text, the
// viewport layouts, and maps that cannot be loaded.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "core/dstruct/Localizer.h"
#include "core/time/Timer.h"
#include "engine/include/LayoutTypes.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Viewport.h"
#include "engine/scene/IScene.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/InGameForms.h"
#include "frontend/SaveLoadForms.h"
#include "frontend/LoadForm.h"
#include "frontend/MenuBackground.h"
#include "frontend/PromotionView.h"
#include "frontend/Profile.h"
#include "frontend/ShellTestSupport.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/SaveGame.h"
#include "game/world/state/Campaign.h"
#include "platform/Events.h"
#include "game/mission/Mission.h"
#include "game/view/mission/ViewMission.h"
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/EditBox.h"
#include "gui/MessageBox.h"
#include "gui/TextBox.h"
#include "game/world/base/World.h"
#include "engine/2d/Layout.h"
#include "game/network/Multiplayer.h"
#include "game/script/ScriptResult.h"
#include "game/world/base/GameVariables.h"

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
        auto* view = dynamic_cast<GGameViewForm*>(Shell().GetGameView());
        ConfirmHeroPool(view);
        return view;
    }
    // The hero pool that opens over a loaded mission, confirmed.
    static void ConfirmHeroPool(GGameViewForm* view)
    {
        if (view != nullptr && view->GetModalSlot() != nullptr)
            view->GetModalSlot()->OnKeyDown(Platform::VkReturn, 0x1C);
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

// The loading screen names the mission from the map's own description:
// the map's name key in the map's own locale table, and no location line
// for a map that names none.
TEST_F(GameViewTest, TheLoadingScreenNamesTheMissionFromTheMapsDescription)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    GLoadForm* form = GLoadForm::Get();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(LineText(form->GetMissionFrame(0)), GWideString(u"Marsh Crossing"));
    EXPECT_EQ(form->GetMissionFrame(1), 0u);
    EXPECT_FALSE(form->IsBriefingShown());
}

// A new map meets the campaign's roster as it loads: the first hero gets
// the starting experience, and no hero keeps a unit of another map.
TEST_F(GameViewTest, NewMapAppliesTheCampaignsRoster)
{
    StartShell(1024, 768, false);
    auto* scenario = new GScenario(kScenario);
    scenario->HeroRoster.Clear();
    for (int i = 0; i < 2; ++i)
    {
        GHeroInfo& hero = scenario->HeroRoster[scenario->HeroRoster.Add(GHeroInfo())];
        hero.Hero.XP = 0;
        hero.ActiveIndex = 7 + i;
    }
    ReplaceCurrentCampaign(scenario);
    struct GKeptXp
    {
        int32 Value = GetGameVariables().XpLevel_4;
        ~GKeptXp() { GetGameVariables().XpLevel_4 = Value; }
    } kept;
    GetGameVariables().XpLevel_4 = 1234;
    Shell().StartGame(false);
    auto* view = dynamic_cast<GGameViewForm*>(Shell().GetGameView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    EXPECT_EQ(scenario->HeroRoster[0].Hero.XP, 1234);
    EXPECT_EQ(scenario->HeroRoster[1].Hero.XP, 0);
    EXPECT_EQ(scenario->HeroRoster[0].ActiveIndex, -1);
    EXPECT_EQ(scenario->HeroRoster[1].ActiveIndex, -1);
    // Heroes without names leave nothing to pick: no blank pool holds the
    // mission, which runs at once.
    EXPECT_EQ(view->GetModalSlot(), nullptr);
    EXPECT_EQ(view->GetMission().GetLogic()->GetSpeed(), 1);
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

// The balance scale follows the game logic's media-van flag and the local
// player's media rating: a rating above 1 grows green to the right of the
// middle, below 1 red to the left; no van or a hidden HUD hides the scale.
TEST_F(GameViewTest, BalanceBarShowsTheLocalMediaRatingWhileAVanStands)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 30; ++i)
        Frame();
    ASSERT_EQ(GLoadForm::Get(), nullptr);
    GGameLogic& logic = *view->GetMission().GetLogic();
    GWorld& world = *view->GetMission().GetWorld();
    // Paused, no logic frame recounts the vans behind the test's back.
    logic.SetSpeed(0);
    Frame();
    const GHudFrames& frames = view->GetHudFrames();
    GILayout& layout = Layout();
    EXPECT_FALSE(logic.MediaVanPresent) << "the map has no media van";
    EXPECT_FALSE(layout.IsVisible(frames.GetBalanceFrame()));

    struct Case
    {
        float Rating;
        int X, Width;
        uint32 Colour;
    };
    const Case cases[] = {
        {1.5f, 69, 69, 0xFF33A020u}, {1.0f, 69, 0, 0xFF33A020u}, {0.8f, 43, 28, 0xFFCA4324u},
        {0.5f, 2, 69, 0xFFCA4324u},
    };
    logic.MediaVanPresent = true;
    for (const Case& c : cases)
    {
        world.GetPlayer(world.GetLocalPlayer()).IncomeFactor = c.Rating;
        Frame();
        EXPECT_TRUE(layout.IsVisible(frames.GetBalanceFrame())) << c.Rating;
        EXPECT_TRUE(layout.IsVisible(frames.GetBalanceBar())) << c.Rating;
        int x = 0, y = 0, w = 0, h = 0;
        layout.GetPosition(frames.GetBalanceBar(), x, y);
        layout.GetSize(frames.GetBalanceBar(), w, h);
        EXPECT_EQ(x, c.X) << c.Rating;
        EXPECT_EQ(y, 2) << c.Rating;
        EXPECT_EQ(w, c.Width) << c.Rating;
        EXPECT_EQ(h, 7) << c.Rating;
        EXPECT_EQ(layout.GetColor(frames.GetBalanceBar()), c.Colour) << c.Rating;
    }

    // The hidden HUD takes the scale with it; it comes back with the HUD.
    GetSettings().HideGui = 1;
    Frame();
    EXPECT_FALSE(layout.IsVisible(frames.GetBalanceFrame()));
    GetSettings().HideGui = 0;
    Frame();
    EXPECT_TRUE(layout.IsVisible(frames.GetBalanceFrame()));
    logic.MediaVanPresent = false;
    Frame();
    EXPECT_FALSE(layout.IsVisible(frames.GetBalanceFrame()));
}

// Esc during a camera flight skips it: the remaining flight in logic steps
// within the one frame, the HUD hidden meanwhile and back after; fast
// forward falls back to 1 while the flight plays.
TEST_F(GameViewTest, EscapeSkipsACameraFlightAtOnce)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 30; ++i)
        Frame();
    ASSERT_EQ(GLoadForm::Get(), nullptr);
    GWorld& world = *view->GetMission().GetWorld();
    GGameLogic& logic = *view->GetMission().GetLogic();
    const int32 curve = world.CameraCurves.Add();
    world.CameraCurves[curve].Duration = 3.0f; // 60 logic frames
    world.StartCinematicCamera(curve, -1, 0.0f, false);
    const int32 start = logic.GetFrame();
    ASSERT_TRUE(world.IsCinematicPlaying());

    view->RequestedSpeed = 8;
    Frame();
    EXPECT_EQ(view->RequestedSpeed, 1);
    EXPECT_TRUE(view->HudHidden);
    EXPECT_TRUE(world.IsCinematicPlaying());

    EXPECT_TRUE(view->OnKeyDown(Platform::VkEscape, 0x01));
    EXPECT_TRUE(view->SkipCinematic);
    Frame();
    EXPECT_FALSE(view->SkipCinematic);
    EXPECT_FALSE(world.IsCinematicPlaying());
    EXPECT_EQ(GetWorldScene()->IsCinematicMode(), 0);
    // The flight's 60 frames were run, and not the skip's half-hour limit.
    EXPECT_GE(logic.GetFrame(), start + 60);
    EXPECT_LE(logic.GetFrame(), start + 64);
    EXPECT_FALSE(view->HudHidden);
    EXPECT_EQ(view->GetViewportMode(), 0);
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
    mission->GameMessages.push_back(GGameMessage{text, 0xFF20C040u});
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

// The chat line's two combat cheats switch the local side's one-shot kill
// and shield on and off again, each on its own; no other side's changes.
TEST_F(GameViewTest, TypedCheatsToggleTheLocalSidesOneShotKillAndShield)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    GMission* mission = view->GetMission().GetMission();
    ASSERT_NE(mission, nullptr);
    const int32 local = view->GetMission().GetWorld()->GetLocalPlayer();
    auto chatKey = [view] {
        view->OnKeyDown(Platform::VkReturn, 0x1C);
        view->OnKeyUp(Platform::VkReturn, 0x1C);
    };
    const struct
    {
        const char16_t* Typed;
        uint8 OneShotKill, Shield;
    } steps[] = {{u"Marksman", 1, 0}, {u"kevlar", 1, 1}, {u"marksman", 0, 1}, {u"KEVLAR", 0, 0}, {u"kevlar", 0, 1}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(GBaseString<char>(GWideString(step.Typed)).CStr());
        chatKey();
        ASSERT_TRUE(view->GetChatBox()->IsVisible());
        view->GetChatBox()->SetText(step.Typed);
        chatKey();
        EXPECT_FALSE(view->GetChatBox()->IsVisible());
        for (int32 player = 0; player < GGameLogic::kPlayerCount; ++player)
        {
            EXPECT_EQ(mission->OneShotKill[player], player == local ? step.OneShotKill : 0) << player;
            EXPECT_EQ(mission->Shield[player], player == local ? step.Shield : 0) << player;
        }
    }
}

// With a multiplayer game the chat line is sent, lower-cased, as a game
// chat line; a cheat's words are then only words.
TEST_F(GameViewTest, TheChatLineIsSentInAMultiplayerGame)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    Shell().StartMultiplayer();
    ASSERT_NE(Shell().GetMultiplayer(), nullptr);
    GMission* mission = view->GetMission().GetMission();
    ASSERT_NE(mission, nullptr);
    const int32 local = view->GetMission().GetWorld()->GetLocalPlayer();
    const int32 mode = Shell().GetMultiplayer()->GetMode();
    auto chatKey = [view] {
        view->OnKeyDown(Platform::VkReturn, 0x1C);
        view->OnKeyUp(Platform::VkReturn, 0x1C);
    };
    for (const char16_t* typed : {u"Hello Team", u"Marksman"})
    {
        chatKey();
        ASSERT_TRUE(view->GetChatBox()->IsVisible());
        view->GetChatBox()->SetText(typed);
        chatKey();
        EXPECT_FALSE(view->GetChatBox()->IsVisible());
    }
    const std::string prefix = "mp" + std::to_string(mode) + " chat ";
    EXPECT_TRUE(Logged(prefix + "hello team"));
    EXPECT_TRUE(Logged(prefix + "marksman"));
    EXPECT_EQ(mission->OneShotKill[local], 0);
    // An empty line sends nothing.
    const size_t before = Calls.size();
    chatKey();
    chatKey();
    for (size_t i = before; i < Calls.size(); ++i)
        EXPECT_EQ(Calls[i].find(prefix), std::string::npos) << Calls[i];
}

// The ally-view and own-view buttons replace each other; the one pressed
// sets the view flag: 1 for the allies' view, 0 for one's own.
TEST_F(GameViewTest, TheViewButtonsSwapAndSetTheAllyViewFlag)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    GSimpleButton& ally = view->GetViewButton(ViewButton::kAllyView);
    GSimpleButton& own = view->GetViewButton(ViewButton::kOwnView);
    EXPECT_EQ(view->GetAllyViewFlag(), 0);
    // Neither is shown outside a competitive game: nothing swaps.
    ally.Show(false);
    own.Show(false);
    view->SwapViewButtons();
    EXPECT_FALSE(ally.IsVisible() || own.IsVisible());
    EXPECT_EQ(view->GetAllyViewFlag(), 0);
    // A competitive game starts on the own-view button.
    own.Show(true);
    for (uint8 flag : {1, 0, 1})
    {
        view->SwapViewButtons();
        EXPECT_EQ(view->GetAllyViewFlag(), flag);
        EXPECT_EQ(ally.IsVisible(), flag == 1);
        EXPECT_EQ(own.IsVisible(), flag == 0);
    }
}

// A mission that is over for the local player shows the end-of-mission
// message with the result's lines over the paused game; every other code
// waits; its Continue leads a lost mission back to the menus.
TEST_F(GameViewTest, EndOfMissionShowsTheResultsLinesThenReturnsToTheMenus)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    GWorld& world = *view->GetMission().GetWorld();
    GPlayer& local = world.GetPlayer(world.GetLocalPlayer());
    local.ResultCode = -2;
    local.SlotState = 4;
    EXPECT_EQ(view->EndMissionText(), GLocalizer::Get().Lookup("KEY_Msg_SuccAllObjectives"));
    view->OpenGameMenu(-1);
    Frame();
    ASSERT_EQ(Shell().GetGameView(), view);
    EXPECT_FALSE(view->IsGameMenuOpen());
    EXPECT_EQ(view->GetMission().GetLogic()->GetSpeed(), 0);
    GEndMissionMessage* message = view->GetEndMissionMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(Shell().GetModalForm(), message);
    GTextBox& box = *message->GetControl<GTextBox>(GEndMissionMessage::TextMessages);
    ASSERT_GT(box.GetItemCount(), 0);
    EXPECT_EQ(std::u16string(box.GetLine(0).Text.CStr()),
              std::u16string(GLocalizer::Get().Lookup("KEY_Msg_SuccAllObjectives").CStr()));
    EXPECT_EQ(box.GetLine(0).Color, GEndMissionMessage::kFailureColor);
    // Other codes are taken without effect while it is up.
    EXPECT_TRUE(view->OnMenuCommand(view, GCode("GU00"), 0));
    EXPECT_FALSE(view->IsGameMenuOpen());
    Frame();
    EXPECT_EQ(view->GetEndMissionMessage(), message);

    EXPECT_TRUE(message->OnKeyDown(Platform::VkReturn, 0x1C));
    // The debriefing follows over the paused game; its Continue leads the
    // lost mission back to the menus.
    auto* promotion = dynamic_cast<GPromotionView*>(view->GetModalSlot());
    ASSERT_NE(promotion, nullptr);
    EXPECT_EQ(Shell().GetModalForm(), promotion);
    EXPECT_TRUE(promotion->IsVisible());
    promotion->GetChild(GPromotionView::ButtonContinue)->NotifyParents(ButtonCode::Click, 0);
    EXPECT_EQ(Shell().GetGameView(), nullptr);
    EXPECT_NE(Shell().GetMainMenu(), nullptr);
    EXPECT_EQ(Shell().GetModalForm(), nullptr);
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

// --- In-game menus and forms --------------------------------------------------

namespace
{
// A holder that keeps the codes that reach it.
class GCodeRecorder : public GForm
{
public:
    bool OnCommand(GWidget*, uint32 code, uint32) override
    {
        Codes.push_back(code);
        return true;
    }
    std::vector<uint32> Codes;
};

void ClickChild(GForm* form, int32 id) { form->OnCommand(form->FindChild(id), ButtonCode::Click, 0); }

std::vector<std::u16string> Lines(GTextBox& box)
{
    std::vector<std::u16string> lines;
    for (int32 i = 0; i < box.GetItemCount(); ++i)
        lines.emplace_back(box.GetLine(i).Text.CStr());
    return lines;
}

std::u16string Text(const char* key) { return std::u16string(GLocalizer::Get().Lookup(key).CStr()); }

// The box's text as runs of one colour, each run's lines joined without
// spaces (a long title wraps onto several lines in its colour).
std::vector<std::pair<std::u16string, uint32>> ColourRuns(GTextBox& box)
{
    std::vector<std::pair<std::u16string, uint32>> runs;
    for (int32 i = 0; i < box.GetItemCount(); ++i)
    {
        const GTextBoxLine& line = box.GetLine(i);
        if (runs.empty() || runs.back().second != line.Color)
            runs.emplace_back(std::u16string(), line.Color);
        for (const char16_t* c = line.Text.CStr(); *c != 0; ++c)
            if (*c != u' ')
                runs.back().first += *c;
    }
    return runs;
}

std::u16string NoSpaces(std::u16string text)
{
    std::erase(text, u' ');
    return text;
}
} // namespace

// Escape opens the in-game menu and pauses; each of its buttons opens its
// page on the menu background in place of the last one; Back closes the
// whole stack in one step and the game runs at the requested speed again.
TEST_F(GameViewTest, InGameMenuOpensEachPageAndClosesInOneStep)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    Frame();
    GGameLogic& logic = *view->GetMission().GetLogic();
    ASSERT_EQ(logic.GetSpeed(), 1);
    EXPECT_TRUE(view->OnKeyDown(Platform::VkEscape, 0x01));
    ASSERT_TRUE(view->IsGameMenuOpen());
    EXPECT_EQ(logic.GetSpeed(), 0);
    EXPECT_TRUE(view->GetMenuBackground()->IsVisible());
    auto* menu = dynamic_cast<GGameMenu*>(view->GetGameMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetHighlightedButton(), nullptr);

    struct Case
    {
        int32 button;
        bool subMenu;
        std::function<bool(GForm*)> isPage;
    };
    const Case cases[] = {
        {GGameMenu::ButtonSave, false, [](GForm* f) { return dynamic_cast<GGameSaveForm*>(f) != nullptr; }},
        {GGameMenu::ButtonLoad, false, [](GForm* f) { return f != nullptr && dynamic_cast<GGameSaveForm*>(f) == nullptr; }},
        // The options menu opens its last page at once.
        {GGameMenu::ButtonOptions, true, [](GForm* f) { return f != nullptr; }},
        {GGameMenu::ButtonAbort, false, [](GForm* f) { return dynamic_cast<GAbortMenu*>(f) != nullptr; }},
    };
    for (const Case& c : cases)
    {
        ClickChild(menu, c.button);
        EXPECT_TRUE(c.isPage(view->GetSubForm())) << c.button;
        EXPECT_EQ(view->GetSubMenu() != nullptr, c.subMenu) << c.button;
        EXPECT_EQ(menu->GetHighlightedButton(), menu->FindChild(c.button));
        EXPECT_EQ(logic.GetSpeed(), 0);
    }
    // With the menu open the HUD's codes are not taken.
    EXPECT_FALSE(view->OnMenuCommand(view, GCode("FU00"), 0));
    EXPECT_FALSE(view->IsObjectivesFormOpen());

    EXPECT_TRUE(menu->OnKeyDown(Platform::VkEscape, 0x01));
    EXPECT_FALSE(view->IsGameMenuOpen());
    EXPECT_EQ(view->GetSubForm(), nullptr);
    EXPECT_EQ(view->GetSubMenu(), nullptr);
    EXPECT_FALSE(view->GetMenuBackground()->IsVisible());
    EXPECT_EQ(logic.GetSpeed(), 1);

    // Paused by the player: closing the menu keeps the pause.
    view->RequestedSpeed = 0;
    logic.SetSpeed(0);
    view->OpenGameMenu(-1);
    ClickChild(dynamic_cast<GForm*>(view->GetGameMenu()), GGameMenu::ButtonBack);
    EXPECT_FALSE(view->IsGameMenuOpen());
    EXPECT_EQ(logic.GetSpeed(), 0);
}

// The abort menu: Escape goes back only while the mission runs and is
// swallowed after it ended; quit to the main menu leaves the mission.
TEST_F(GameViewTest, AbortMenuEscapeAndQuitToTheMainMenu)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    GCampaign* campaign = GetCurrentCampaign();
    const int32 states[] = {GCampaign::MapRunning, GCampaign::MapCompleted, GCampaign::MapFailed};
    for (int32 state : states)
    {
        campaign->MapState = state;
        view->OnMenuCommand(view, GCode("GU00"), 0);
        view->OnMenuCommand(view, GCode("JM00"), 0);
        auto* abort = dynamic_cast<GAbortMenu*>(view->GetSubForm());
        ASSERT_NE(abort, nullptr);
        EXPECT_FALSE(abort->OnKeyDown(Platform::VkReturn, 0x1C));
        EXPECT_TRUE(abort->OnKeyDown(Platform::VkEscape, 0x01)) << state;
        EXPECT_EQ(view->IsGameMenuOpen(), state != GCampaign::MapRunning) << state;
        view->CloseMenus(false);
    }
    campaign->MapState = GCampaign::MapRunning;
    view->OnMenuCommand(view, GCode("GU00"), 0);
    view->OnMenuCommand(view, GCode("JM00"), 0);
    ClickChild(view->GetSubForm(), GAbortMenu::ButtonToMenu);
    EXPECT_EQ(Shell().GetGameView(), nullptr);
    EXPECT_NE(Shell().GetMainMenu(), nullptr);
}

// In a multiplayer game saving, loading and restarting are off; the
// highlight goes to the button named.
TEST_F(GameViewTest, MultiplayerMenusSwitchOffSaveLoadAndRestart)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    for (bool multiplayer : {false, true})
    {
        auto* menu = new GGameMenu(view->GetMenuBackground(), view, GGameMenu::ButtonLoad, multiplayer);
        const bool expected[5] = {true, !multiplayer, !multiplayer, true, true};
        for (int32 id = 0; id < 5; ++id)
            EXPECT_EQ(menu->FindChild(id)->IsEnabled(), expected[id]) << id << " " << multiplayer;
        EXPECT_EQ(menu->GetHighlightedButton(), menu->FindChild(GGameMenu::ButtonLoad));
        auto* abort = new GAbortMenu(view->GetMenuBackground(), view, multiplayer);
        EXPECT_EQ(abort->FindChild(GAbortMenu::ButtonRestart)->IsEnabled(), !multiplayer);
        EXPECT_TRUE(abort->FindChild(GAbortMenu::ButtonToMenu)->IsEnabled());
        delete abort;
        delete menu;
        EXPECT_FALSE(view->GetMenuBackground()->IsVisible());
    }
}

// The save form's request writes the game into the profile's folder and
// the load form's choice loads it back through the main window.
TEST_F(GameViewTest, SaveAndLoadFromTheInGameMenu)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    for (int i = 0; i < 5; ++i)
        Frame();
    GetCurrentCampaign()->MapState = GCampaign::MapRunning;
    GGameLogic* logic = view->GetMission().GetLogic();
    view->OnMenuCommand(view, GCode("GU00"), 0);
    view->OnMenuCommand(view, GCode("GM00"), 0);
    ASSERT_NE(dynamic_cast<GGameSaveForm*>(view->GetSubForm()), nullptr);
    const int32 savedFrame = logic->GetFrame();
    GSaveRequest request;
    request.FileName = "menu.save";
    request.DisplayName = u"from the menu";
    view->GetSubForm()->SendCommand(GCode("AVS0"), GSaveRequests::Put(request));
    EXPECT_FALSE(view->IsGameMenuOpen());
    EXPECT_EQ(logic->GetSpeed(), 1);
    const GBaseString<char> directory = GetSettings().GetProfileDirectory();
    EXPECT_TRUE(std::filesystem::exists(GSaveGame::JoinPath(directory.CStr(), "menu.save").CStr()));
    const auto& lines = view->GetMission().GetMission()->MessageLines;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::u16string(lines.back().Text.CStr()), Text("KEY_Msg_Save"));

    // A name the campaign cannot write shows the failure; the game goes on.
    EXPECT_FALSE(view->SaveGame("no/such/folder/x.save", GWideString(u"x")));
    EXPECT_EQ(std::u16string(view->GetMission().GetMission()->MessageLines.back().Text.CStr()),
              Text("KEY_Msg_SaveFailed"));

    for (int i = 0; i < 10; ++i)
        Frame();
    ASSERT_GT(logic->GetFrame(), savedFrame);
    Services.Header.GameType = 1;
    Services.Header.AtMissionStart = false;
    Services.Header.CampaignName = kScenario;
    view->OnMenuCommand(view, GCode("GU00"), 0);
    view->OnMenuCommand(view, GCode("HM00"), 0);
    ASSERT_NE(view->GetSubForm(), nullptr);
    view->GetSubForm()->SendCommand(GCode("AGL0"), GCommandNames::Put("menu.save"));
    ASSERT_EQ(Shell().GetGameView(), view);
    EXPECT_FALSE(view->IsGameMenuOpen());
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    EXPECT_EQ(view->GetMission().GetLogic()->GetFrame(), savedFrame);
}

// The profile's auto-save interval writes a rotating auto-save into the
// profile's folder at the logic frame that is due, once.
TEST_F(GameViewTest, TheGameAutoSavesIntoTheProfileAtItsInterval)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    GetCurrentOptions().AutoSave = AUTOSAVE_1_MIN;
    PastLoading([this] { Frame(); });
    GetCurrentCampaign()->MapState = GCampaign::MapRunning;
    GGameLogic* logic = view->GetMission().GetLogic();
    ASSERT_NE(logic, nullptr);
    logic->SetSpeed(1);
    const std::filesystem::path directory(GetSettings().GetProfileDirectory().CStr());
    const auto autoSaves = [&directory] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            count += entry.path().filename().string().rfind("auto", 0) == 0 ? 1 : 0;
        return count;
    };
    const int before = autoSaves();
    for (int i = 0; i < 1400 && logic->GetFrame() < 1200; ++i)
    {
        EXPECT_EQ(autoSaves(), before) << "frame " << logic->GetFrame();
        Frame();
    }
    ASSERT_EQ(logic->GetFrame(), 1200);
    EXPECT_EQ(autoSaves(), before + 1);
    EXPECT_EQ(view->GetAutoSaveCount(), 1);
    Frame();
    EXPECT_EQ(autoSaves(), before + 1) << "one save per due frame";
    GetCurrentOptions().AutoSave = AUTOSAVE_DISABLED;
}

// The objectives form: which objectives show under the two check boxes,
// each title's text and colour, and check boxes that outlive the form.
TEST_F(GameViewTest, ObjectivesFormFiltersColoursAndKeepsItsBoxes)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    view->OnMenuCommand(view, GCode("FU00"), 0);
    GObjectivesForm* form = view->GetObjectivesForm();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->IsPlayersVariant());
    EXPECT_EQ(form->GetX(), view->GetWidth() - 350);
    EXPECT_EQ(form->GetY(), 65);
    // Optional objectives show, finished ones not, at first.
    EXPECT_TRUE(form->GetControl<GCheckBox>(GObjectivesForm::CheckOptional)->IsChecked());
    EXPECT_FALSE(form->GetControl<GCheckBox>(GObjectivesForm::CheckFinished)->IsChecked());

    auto objective = [](const char16_t* name, bool primary, int32 state)
    {
        GMissionObjectiveInfo info;
        info.Name = name;
        info.Description = GWideString(name) + GWideString(u" text");
        info.Primary = primary;
        info.Secondary = !primary;
        info.State = state;
        return info;
    };
    GArray<GMissionObjectiveInfo> all;
    all.Add(objective(u"A", true, 1));
    all.Add(objective(u"B", false, 1));
    all.Add(objective(u"C", true, 2));
    all.Add(objective(u"D", false, 3));
    const std::u16string primary = Text("KEY_GUI_PRIMARY"), optional = Text("KEY_GUI_OPTIONAL");
    struct Title
    {
        std::u16string text;
        uint32 colour;
        uint32 description;
    };
    const Title titles[] = {
        {u"A (" + primary + u")", 0xFFFFFF3Fu, 0xFFFFFFFFu},
        {u"B (" + optional + u")", 0xFFCCAA20u, 0xFFFFFFFFu},
        {u"C (" + primary + u" : " + Text("KEY_GUI_SUCCEEDED") + u")", 0xFF3FAFAFu, 0xFFAFAFAFu},
        {u"D (" + optional + u" : " + Text("KEY_GUI_FAILED") + u")", 0xFFCA4324u, 0xFFAFAFAFu},
    };
    struct Filter
    {
        bool optional, finished;
        std::vector<int> shown;
    };
    const Filter filters[] = {
        {true, true, {0, 1, 2, 3}}, {true, false, {0, 1}}, {false, true, {0, 2}}, {false, false, {0}}};
    GTextBox& list = *form->GetControl<GTextBox>(GObjectivesForm::TextList);
    for (const Filter& f : filters)
    {
        form->GetControl<GCheckBox>(GObjectivesForm::CheckOptional)->SetChecked(f.optional);
        form->GetControl<GCheckBox>(GObjectivesForm::CheckFinished)->SetChecked(f.finished);
        view->FillObjectives(all);
        // Title, description, then a blank line before the next one.
        std::vector<std::pair<std::u16string, uint32>> expected;
        for (size_t i = 0; i < f.shown.size(); ++i)
        {
            const Title& t = titles[f.shown[i]];
            if (i > 0)
                expected.emplace_back(u"", GObjectivesForm::kSeparatorColor);
            expected.emplace_back(NoSpaces(t.text), t.colour);
            expected.emplace_back(NoSpaces(std::u16string(all[f.shown[i]].Description.CStr())), t.description);
        }
        EXPECT_EQ(ColourRuns(list), expected) << f.optional << f.finished;
    }
    // Only optional or finished objectives with both boxes clear: nothing.
    GArray<GMissionObjectiveInfo> rest;
    for (int i = 1; i < 4; ++i)
        rest.Add(all[i]);
    view->FillObjectives(rest);
    EXPECT_EQ(list.GetItemCount(), 0);

    // The boxes as the player left them survive closing, reopening and a
    // new mission.
    form->GetControl<GCheckBox>(GObjectivesForm::CheckFinished)->SetChecked(true);
    ClickChild(form, GObjectivesForm::CheckFinished);
    view->OnMenuCommand(view, GCode("FU00"), 0);
    EXPECT_FALSE(view->IsObjectivesFormOpen());
    view->OpenObjectivesForm();
    EXPECT_FALSE(view->GetObjectivesForm()->GetControl<GCheckBox>(GObjectivesForm::CheckOptional)->IsChecked());
    EXPECT_TRUE(view->GetObjectivesForm()->GetControl<GCheckBox>(GObjectivesForm::CheckFinished)->IsChecked());
    view->LoadMap();
    EXPECT_FALSE(view->IsObjectivesFormOpen());
    view->OpenObjectivesForm();
    EXPECT_FALSE(view->GetObjectivesForm()->GetControl<GCheckBox>(GObjectivesForm::CheckOptional)->IsChecked());
    EXPECT_TRUE(view->GetObjectivesForm()->GetControl<GCheckBox>(GObjectivesForm::CheckFinished)->IsChecked());
}

// The small forms' own codes and texts: the hint dialog, the blame notice,
// the players list and the end-of-mission message.
TEST_F(GameViewTest, HintBlameAndPlayerFormsShowTheirTexts)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    auto* holder = new GCodeRecorder();
    view->InsertChild(holder);
    holder->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);

    // A key no table has shows itself; the dialog is modal until deleted.
    auto* hint = new GHintDialog(holder, view, GBaseString<char>("KEY_Hint_Nowhere"));
    EXPECT_EQ(Lines(*hint->GetControl<GTextBox>(GHintDialog::TextHint)),
              std::vector<std::u16string>{u"KEY_Hint_Nowhere"});
    EXPECT_EQ(Shell().GetModalForm(), hint);
    EXPECT_TRUE(hint->OnKeyDown(Platform::VkReturn, 0x1C));
    EXPECT_TRUE(hint->OnKeyDown(Platform::VkSpace, 0x39));
    EXPECT_TRUE(hint->OnCommand(nullptr, GCode("ZZ00"), 0));
    ClickChild(hint, GHintDialog::ButtonClose);
    EXPECT_EQ(holder->Codes, (std::vector<uint32>{GCode("IH00"), GCode("IH00")}));
    delete hint;
    EXPECT_EQ(Shell().GetModalForm(), nullptr);

    // Slots 2 and 5 blamed: their names in slot order, in their colours.
    auto* blame = new GBlameMessage(holder, view);
    bool flags[8] = {};
    flags[5] = flags[2] = true;
    GWideString names[8];
    uint32 colours[8];
    for (int i = 0; i < 8; ++i)
    {
        names[i] = GWideString(u"P") + GWideString(std::u16string(1, char16_t(u'0' + i)).c_str());
        colours[i] = 0xFF000000u + uint32(i);
    }
    blame->SetBlamedPlayers(flags, names, colours);
    GTextBox& blamed = *blame->GetControl<GTextBox>(GBlameMessage::TextNames);
    EXPECT_EQ(Lines(blamed), (std::vector<std::u16string>{u"P2", u"P5"}));
    EXPECT_EQ(blamed.GetLine(1).Color, 0xFF000005u);

    // Teams 1 to 4 first, each followed by a blank line, then the players
    // without a team apart; players not taking part and past the eighth
    // record are left out.
    auto* players = new GObjectivesForm(holder, view, true);
    GArray<GObjectivesPlayer> list;
    const std::pair<const char16_t*, int32> entries[] = {{u"n1", 0}, {u"t2a", 2}, {u"t1", 1}, {u"out", 1},
                                                         {u"n2", 0}, {u"t2b", 2}, {u"n3", 0}, {u"t4", 4},
                                                         {u"ninth", 1}};
    for (const auto& [name, team] : entries)
    {
        GObjectivesPlayer player;
        player.Name = name;
        player.Team = team;
        player.TakesPart = std::u16string(name) != u"out";
        list.Add(player);
    }
    players->RefreshPlayerList(list);
    EXPECT_EQ(Lines(*players->GetControl<GTextBox>(GObjectivesForm::TextList)),
              (std::vector<std::u16string>{u"t1", u"", u"t2a", u"t2b", u"", u"t4", u"", u"n1", u"", u"n2", u"",
                                           u"n3"}));
    ClickChild(players, GObjectivesForm::CheckTeamChat);
    EXPECT_EQ(holder->Codes.back(), GCode("BO00"));

    // End lines: each message split at its line feeds, a blank line after
    // each; no messages, no lines.
    GArray<GWideString> messages;
    messages.Add(GWideString(u"one\ntwo"));
    messages.Add(GWideString(u"three"));
    auto* end = new GEndMissionMessage(view->GetMenuBackground(), view, false, &messages);
    GTextBox& endLines = *end->GetControl<GTextBox>(GEndMissionMessage::TextMessages);
    EXPECT_EQ(Lines(endLines), (std::vector<std::u16string>{u"one", u"two", u"", u"three", u""}));
    EXPECT_EQ(endLines.GetLine(0).Color, GEndMissionMessage::kFailureColor);
    EXPECT_EQ(Shell().GetModalForm(), end);
    end->Dismiss();
    delete end;
    EXPECT_EQ(Shell().GetModalForm(), nullptr);
    auto* empty = new GEndMissionMessage(view->GetMenuBackground(), view, true, nullptr);
    EXPECT_EQ(empty->GetControl<GTextBox>(GEndMissionMessage::TextMessages)->GetItemCount(), 0);
    empty->Dismiss();
    delete empty;
    delete holder;
}

// A hint opens once per profile whatever the letter case, pausing the
// game until it is closed; one that comes while another modal form is open
// waits for it and only then counts as shown; with hints off none opens.
TEST_F(GameViewTest, HintsOpenOncePerProfileAndWaitForAModalForm)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    GGameLogic& logic = *view->GetMission().GetLogic();
    GProfile& profile = GetCurrentOptions();
    profile.DisabledHints.Clear();
    profile.Hints = true;

    view->ShowHint("KEY_Hint_First");
    GHintDialog* hint = view->GetHintDialog();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(Shell().GetModalForm(), hint);
    EXPECT_EQ(logic.GetSpeed(), 0);
    EXPECT_EQ(hint->GetX(), (view->GetWidth() - hint->GetWidth()) / 2);
    ASSERT_EQ(profile.DisabledHints.GetCount(), 1);
    ClickChild(hint, GHintDialog::ButtonClose);
    EXPECT_EQ(view->GetHintDialog(), nullptr);
    EXPECT_EQ(Shell().GetModalForm(), nullptr);
    EXPECT_EQ(logic.GetSpeed(), 1);
    for (const char* again : {"KEY_Hint_First", "key_hint_FIRST"})
    {
        view->ShowHint(again);
        EXPECT_EQ(view->GetHintDialog(), nullptr) << again;
    }

    auto* modal = new GEndMissionMessage(view->GetMenuBackground(), view, true, nullptr);
    view->ShowHint("KEY_Hint_Second");
    EXPECT_EQ(view->GetHintDialog(), nullptr);
    EXPECT_EQ(profile.DisabledHints.GetCount(), 1);
    Frame();
    EXPECT_EQ(view->GetHintDialog(), nullptr);
    modal->Dismiss();
    delete modal;
    Frame();
    ASSERT_NE(view->GetHintDialog(), nullptr);
    EXPECT_EQ(profile.DisabledHints.GetCount(), 2);
    EXPECT_TRUE(view->GetHintDialog()->OnKeyDown(Platform::VkReturn, 0x1C));
    EXPECT_EQ(view->GetHintDialog(), nullptr);

    profile.Hints = false;
    view->ShowHint("KEY_Hint_Third");
    Frame();
    EXPECT_EQ(view->GetHintDialog(), nullptr);
    profile.Hints = true;
    profile.DisabledHints.Clear();
}

// The mission's script reaches the hint dialog once per profile, also
// after a restart; a hint number outside the list does nothing.
TEST_F(GameViewTest, ScriptHintsOpenOncePerProfileAcrossRestarts)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    ASSERT_EQ(&view->GetMission().GetLogic()->GetCallback(), static_cast<GGameLogicCallback*>(view));
    GGameVariables& variables = GetGameVariables();
    const GArray<GBaseString<char>> keptHints = variables.Hints;
    variables.Hints.Clear();
    variables.Hints.Add(GBaseString<char>("KEY_Hint_Script"));
    GProfile& profile = GetCurrentOptions();
    profile.DisabledHints.Clear();
    profile.Hints = true;

    const struct
    {
        bool Restart;
        int32 Number;
        bool Opens;
    } cases[] = {{false, 3, false}, {false, -1, false}, {false, 0, true}, {false, 0, false}, {true, 0, false}};
    for (const auto& c : cases)
    {
        if (c.Restart)
        {
            view->LoadMap();
            PastLoading([this] { Frame(); });
        }
        GMission* mission = view->GetMission().GetMission();
        ASSERT_NE(mission, nullptr);
        EXPECT_EQ(mission->ShowHint(c.Number), Script::OK);
        EXPECT_EQ(view->GetHintDialog() != nullptr, c.Opens) << c.Number << " " << c.Restart;
        if (GHintDialog* hint = view->GetHintDialog())
            ClickChild(hint, GHintDialog::ButtonClose);
    }
    EXPECT_EQ(profile.DisabledHints.GetCount(), 1);
    variables.Hints = keptHints;
    profile.DisabledHints.Clear();
}

// An in-game movie without a request keeps the viewport and shows no
// subtitles; one that cannot be opened still runs its request at once.
TEST_F(GameViewTest, InGameMovieRequestsRunEvenWithoutAMovie)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    GetCurrentOptions().Subtitles = true;
    const int32 mode = view->GetViewportMode();
    view->PlayIngameMovie("Nowhere", GGameView::ActionNone, nullptr);
    EXPECT_FALSE(Shell().IsMoviePlaying());
    EXPECT_EQ(view->GetViewportMode(), mode);
    EXPECT_EQ(Shell().GetSubtitles().GetCount(), 0);
    EXPECT_EQ(view->DeferredAction, GGameView::ActionNone);
    EXPECT_NE(ReadLog().find("movies/ingame/Nowhere.bik could not be opened"), std::string::npos);

    const int32 framesBefore = view->GetMission().GetLogic()->GetFrame();
    ASSERT_GT(framesBefore, GGameViewForm::kLoadingHoldFrames);
    view->PlayIngameMovie("Nowhere", GGameView::ActionLoadMap, nullptr);
    EXPECT_FALSE(Shell().IsMoviePlaying());
    EXPECT_EQ(view->DeferredAction, GGameView::ActionNone);
    // The map was loaded again: a new game logic counting from the start.
    ASSERT_NE(view->GetMission().GetLogic(), nullptr);
    EXPECT_LT(view->GetMission().GetLogic()->GetFrame(), framesBefore);

    // The movie letterboxes the view; its end gives the HUD its viewport
    // back before the promotion screen opens.
    view->PlayIngameMovie("Nowhere", GGameView::ActionPromotion, "maps/Next.map");
    EXPECT_EQ(view->GetViewportMode(), 0);
    EXPECT_NE(dynamic_cast<GPromotionView*>(view->GetModalSlot()), nullptr);
    GetCurrentOptions().Subtitles = false;
}

// Other players' loading reports from the network: bad stages, slots and
// step counts are ignored, the steps done are clamped to the count.
TEST_F(GameViewTest, OtherPlayersLoadProgressIsCheckedAndChatNeedsALine)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    GLoadForm* form = GLoadForm::Get();
    ASSERT_NE(form, nullptr);
    GPlayerSlot slots[8];
    for (int i = 0; i < 8; ++i)
    {
        slots[i].Name = u"Player";
        slots[i].Flags = GMultiplayer::kSlotHuman;
    }
    auto fillWidth = [&](int slot) {
        int w = -1, h = -1;
        GLayout::GetCurrent()->GetSize(form->GetPlayerFill(slot), w, h);
        return w;
    };
    auto report = [&](int32 slot, int32 stage, int32 total, int32 done) {
        GLoadProgressRecord record;
        record.Stage = uint8(stage);
        record.Total = total;
        record.Done = done;
        view->OnLoadProgress(slot, record, slots, 0);
    };
    report(1, 3, 10, 10);
    const int full = fillWidth(1);
    report(1, 3, 10, 5);
    const int half = fillWidth(1);
    ASSERT_GT(full, half);
    const struct
    {
        const char* What;
        int32 Slot, Stage, Total, Done;
        int Width;
    } cases[] = {
        {"stage past the table", 1, 10, 10, 10, half},
        {"no steps", 1, 3, 0, 0, half},
        {"negative steps", 1, 3, -4, 2, half},
        {"slot past the eighth", 8, 3, 10, 10, half},
        {"negative slot", -1, 3, 10, 10, half},
        {"more done than counted", 1, 3, 10, 500, full},
    };
    for (const auto& c : cases)
    {
        report(c.Slot, c.Stage, c.Total, c.Done);
        EXPECT_EQ(fillWidth(1), c.Width) << c.What;
    }

    PastLoading([this] { Frame(); });
    GMission& mission = *view->GetMission().GetMission();
    const size_t lines = mission.MessageLines.size();
    view->OnChatMessage(nullptr);
    EXPECT_EQ(mission.MessageLines.size(), lines);
    // Private lines in colour 3, team lines in colour 4, the rest in 0.
    const std::pair<int32, int32> kinds[] = {{1, 3}, {4, 4}, {2, 0}, {0, 0}};
    for (const auto& [kind, colour] : kinds)
    {
        GMsgChat line;
        line.Text = u"hello";
        line.Kind = kind;
        view->OnChatMessage(&line);
        ASSERT_FALSE(mission.MessageLines.empty());
        const uint32 shown = mission.MessageLines.back().Colour;
        mission.AddMessage(GMissionText(u"probe"), colour, true);
        EXPECT_EQ(shown, mission.MessageLines.back().Colour) << kind;
    }
    // No multiplayer game: no blame notice.
    uint8 flags[8] = {0, 0, 1, 0, 0, 1, 0, 0};
    view->OnBlame(flags, slots);
    EXPECT_EQ(view->GetBlameMessage(), nullptr);
}

// In a multiplayer game a blame notice lists the flagged slots' players in
// slot order, centred on the view; all flags clear hide it again.
TEST_F(GameViewTest, BlameNoticeFollowsTheFlags)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    Shell().StartMultiplayer();
    ASSERT_NE(Shell().GetMultiplayer(), nullptr);
    ASSERT_EQ(Shell().GetGameView(), view);
    GPlayerSlot slots[8];
    for (int i = 0; i < 8; ++i)
        slots[i].Name = GWideString(u"P") + GWideString(std::u16string(1, char16_t(u'0' + i)).c_str());
    const uint8 flags[8] = {0, 0, 1, 0, 0, 1, 0, 0};
    view->OnBlame(flags, slots);
    GBlameMessage* blame = view->GetBlameMessage();
    ASSERT_NE(blame, nullptr);
    EXPECT_TRUE(blame->IsVisible());
    EXPECT_EQ(Lines(*blame->GetControl<GTextBox>(GBlameMessage::TextNames)),
              (std::vector<std::u16string>{u"P2", u"P5"}));
    EXPECT_EQ(blame->GetX(), (view->GetWidth() - blame->GetWidth()) / 2);
    const uint8 none[8] = {};
    view->OnBlame(none, slots);
    EXPECT_FALSE(blame->IsVisible());
    Shell().DeleteMultiplayer();
}
