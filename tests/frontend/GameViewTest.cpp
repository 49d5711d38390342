// The in-game screen on the recording back end: the authored skirmish map
// loaded with its loading screen, the screen held until the mission has
// run 20 logic frames, the frame update's clock and status text, the
// viewport layouts, maps that cannot be loaded, the HUD, the chat line and
// saved games (the in-game menus and forms: GameViewMenusTest.cpp).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GameViewTestSupport.h"
#include "core/dstruct/Localizer.h"
#include "engine/include/LayoutTypes.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Viewport.h"
#include "engine/scene/IScene.h"
#include "frontend/InGameForms.h"
#include "frontend/LoadForm.h"
#include "frontend/MenuBackground.h"
#include "frontend/PromotionView.h"
#include "frontend/Profile.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/SaveGame.h"
#include "game/world/state/Campaign.h"
#include "platform/Events.h"
#include "game/mission/Mission.h"
#include "game/view/mission/ViewMission.h"
#include "gui/Button.h"
#include "gui/EditBox.h"
#include "gui/MessageBox.h"
#include "gui/TextBox.h"
#include "game/world/base/World.h"
#include "engine/2d/Layout.h"
#include "game/network/Multiplayer.h"
#include "game/script/ScriptResult.h"
#include "game/world/base/GameVariables.h"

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
