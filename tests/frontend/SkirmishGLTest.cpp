// A skirmish as a player plays it from the menus: Start, Skirmish, the
// authored map and two computer players on the settings form, Start; the
// game view runs the map against the computers, and Escape, Abort and the
// quit lead back to the menus. Picture: build/pictures/skirmish_running.tga.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "frontend/GameViewGLFixture.h"
#include "frontend/Commands.h"
#include "frontend/MultiGameSettings.h"
#include "frontend/Settings.h"
#include "game/network/MultiplayerGame.h"
#include "game/network/NetworkGameSession.h"
#include "game/network/NetworkTestSupport.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/view/mission/GameViewRules.h"
#include "gui/DropList.h"
#include "gui/EditBox.h"
#include "gui/ListBox.h"
#include "gui/MessageBox.h"
#include "game/GameServices.h"
#include "game/world/state/Campaign.h"
#include "engine/scene/Model.h"
#include "game/world/base/GameVariables.h"

namespace
{
// Distinct colours of a rectangle, to tell a drawn picture from a fill.
size_t SkirmishPictureColours(GImage& image, int x0, int y0, int x1, int y1)
{
    std::set<uint32> seen;
    for (int y = y0; y < y1; y += 3)
        for (int x = x0; x < x1; x += 3)
            seen.insert(At(image, x, y) & 0xFFFFFFu);
    return seen.size();
}

// The view's screens with the real game settings form.
class GSkirmishScreens : public GViewScreens
{
public:
    using GViewScreens::GViewScreens;
    GGameSettingsForm* CreateGameSettings(bool coop, GWidget* parent, GForm* owner, int32 skirmish) override
    {
        return Real.CreateGameSettings(coop, parent, owner, skirmish);
    }
};

// The fake services with the real multiplayer object, on the in-memory
// network (a skirmish sends nothing, but no test opens a real socket).
class GSkirmishServices : public GFakeGameServices
{
public:
    using GFakeGameServices::GFakeGameServices;
    GMultiplayer* CreateMultiplayer(const GWChar* playerName, int32 mode, int32 version) override
    {
        return new GMultiplayerGame(playerName, mode, version, System, GNetwork::kDefaultPort);
    }
    Platform::GVirtualNetwork Network{5};
    NetworkTest::VirtualSystem System{Network, NetworkTest::kServerIp};
};

class SkirmishGLTest : public GameViewGLTest
{
protected:
    void SetUp() override
    {
        GameViewGLTest::SetUp();
        SetScreenFactory(&Screens);
        SetGameServices(&SkirmishServices);
    }
    // A press on the drop list, then on its item's row in the open column.
    void PickItem(GDropList& list, int32 item)
    {
        int x = 0, y = 0;
        DesktopPosition(list, x, y);
        ClickDesktop(x + 20, y + 8);
        ASSERT_TRUE(list.IsOpen());
        ClickDesktop(x + 20, y + list.GetColumnTop() + item * GDropList::RowHeight + GDropList::RowHeight / 2);
    }
    void DesktopPosition(GWidget& widget, int& x, int& y)
    {
        x = widget.GetX();
        y = widget.GetY();
        for (GWidget* up = widget.GetParent(); up != nullptr && up != Shell->GetDesktop(); up = up->GetParent())
        {
            x += up->GetX();
            y += up->GetY();
        }
    }

    // A LAN host on the virtual network, for the main window's own
    // multiplayer object to join.
    struct GLanHost
    {
        explicit GLanHost(Platform::GVirtualNetwork& network)
            : Network(network), System(network, NetworkTest::kOtherIp),
              Game(u"Hanna", GMultiplayer::ModeLan, 120, System, GNetwork::kDefaultPort)
        {
            Game.Reset();
        }
        Platform::GVirtualNetwork& Network;
        NetworkTest::VirtualSystem System;
        GMultiplayerGame Game;
        GSettingsGUICallback HostForm, ClientForm;
        GMultiplayerGame* Client = nullptr;
        void Pump(int32 times)
        {
            for (int32 i = 0; i < times; ++i)
            {
                Network.AdvanceMs(10);
                Game.Refresh();
                Client->Refresh();
            }
        }
    };
    // The main window's multiplayer object, made as the local-network menu
    // makes it under the player's profile name, joins the host's game on
    // Marsh Crossing (slot 1), which the host then starts.
    void JoinAndStartLanGame(GSuperWindow& shell, GLanHost& lan, bool computerInSlot2)
    {
        shell.OnCommand(nullptr, Cmd::MultiLan, 0);
        lan.Client = dynamic_cast<GMultiplayerGame*>(shell.GetMultiplayer());
        ASSERT_NE(lan.Client, nullptr);
        lan.Game.SetSettingsListener(&lan.HostForm);
        lan.Client->SetSettingsListener(&lan.ClientForm);
        ASSERT_TRUE(lan.Game.CreateServer(u"Hanna's game", false));
        GMultiplayerSettingsBlock block = lan.Game.GetSettingsBlock();
        block.SetMapName("Marsh Crossing.map");
        lan.Game.SetGameSettings(block);
        if (computerInSlot2)
            lan.Game.SetSlotType(2, GMultiplayerGame::SlotComputer);
        lan.Client->JoinServer("10.0.0.3");
        lan.Pump(30);
        ASSERT_EQ(lan.Client->GetLocalSlot(), 1);
        lan.Game.StartGame();
        lan.Pump(30);
        ASSERT_TRUE(lan.Client->IsGameStarted());
    }

    // Start, Skirmish, Start with the form's own settings: the game view
    // opens on the skirmish map, its briefing closed, 20 frames in.
    void StartSkirmishFromTheMenus(GSuperWindow& shell, GGameViewForm*& view)
    {
        Click(shell.GetMainMenu(), 0);
        Click(shell.GetSubMenu(), 2);
        auto* settings = dynamic_cast<GMultiGameSettings*>(shell.GetContentForm());
        ASSERT_NE(settings, nullptr);
        Click(settings, GMultiGameSettings::IdStart);
        Frame();
        view = dynamic_cast<GGameViewForm*>(shell.GetGameView());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
        if (view->GetModalSlot() != nullptr)
            PressKey(0x1C);
        for (int32 i = 0; i < 20; ++i)
            Frame();
    }

    GSkirmishScreens Screens{&Calls};
    GSkirmishServices SkirmishServices{&Calls};
};
} // namespace

TEST_F(SkirmishGLTest, FromTheMenusAgainstTwoComputersAndBack)
{
    GSuperWindow& shell = Start(1024, 768);
    GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
    SkinLoaded = true;
    UseUnitPrototypes();
    shell.OpenMainMenu();
    Platform::GInputEvent enter;
    enter.Type = Platform::GInputEvent::Kind::KeyDown;
    enter.ScanCode = 0x1C;
    Inject(enter);
    ASSERT_EQ(shell.GetAddUserForm(), nullptr);

    // Start, then Skirmish: the settings form with the authored map chosen.
    Click(shell.GetMainMenu(), 0);
    Click(shell.GetSubMenu(), 2);
    auto* settings = dynamic_cast<GMultiGameSettings*>(shell.GetContentForm());
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->IsVisible());
    GListBox* maps = settings->GetControl<GListBox>(GMultiGameSettings::IdMapList);
    ASSERT_GE(maps->GetItemCount(), 1);
    EXPECT_STREQ(maps->GetItemKey(maps->GetSelection()), "Marsh Crossing.map");
    GMultiplayer* game = GetRunningMultiplayer();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->GetSettingsBlock().GetMapName(), "Marsh Crossing.map");

    // The second computer in slot 2 on a team of its own with the first.
    PickItem(*settings->GetControl<GDropList>(GMultiGameSettings::IdType + 2), 1);
    EXPECT_EQ(game->GetSlots()[2].Flags, GMultiplayerSlotRecord::FlagComputer);
    Shell->Draw();
    GImage form;
    Shoot("skirmish_settings", form);
    // The three state lights: the player's yellow, the computers' green.
    GWidget* colourPlace = settings->FindChild(24);
    ASSERT_NE(colourPlace, nullptr);
    const int lightX = settings->GetX() + colourPlace->GetX() + 56, lightY = settings->GetY() + colourPlace->GetY() + 11;
    EXPECT_GT(CountNear(form, lightX - 3, lightY - 3, lightX + 3, lightY + 3, 0xCABC24u, 30), 10);
    EXPECT_GT(CountNear(form, lightX - 3, lightY + 27 - 3, lightX + 3, lightY + 27 + 3, 0x33A020u, 30), 10);
    EXPECT_GT(CountNear(form, lightX - 3, lightY + 54 - 3, lightX + 3, lightY + 54 + 3, 0x33A020u, 30), 10);

    Click(settings, GMultiGameSettings::IdStart);
    Frame();
    auto* view = dynamic_cast<GGameViewForm*>(shell.GetGameView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    if (view->GetModalSlot() != nullptr)
        Inject(enter);
    // The host here plays no frames: the client's game waits for them
    // behind its loading screen, its connection watched all the while.
    for (int32 i = 0; i < 5; ++i)
        Frame();
    GGameLogic* logic = view->GetMission().GetLogic();
    ASSERT_NE(logic, nullptr);
    EXPECT_TRUE(logic->IsMultiplayer());
    EXPECT_TRUE(logic->IsSkirmish());
    EXPECT_EQ(logic->SkirmishAIs.GetCount(), 2);
    const int32 start = logic->GetFrame();
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_GT(logic->GetFrame(), start + 20);

    GImage running;
    Shoot("skirmish_running", running);
    // The map drawn above the HUD strip, not the clear colour.
    EXPECT_GT(SkirmishPictureColours(running, 0, 0, 1024, 631), 200u);
    EXPECT_LT(CountNear(running, 0, 0, 1024, 631, 0x000000u, 4), 1024 * 631 / 4);

    // Escape, Abort, to the menu: the skirmish and its game are gone.
    PressKey(0x01);
    ASSERT_TRUE(view->IsGameMenuOpen());
    Click(view->GetGameMenu(), GGameMenu::ButtonAbort);
    GForm* abort = view->GetSubForm();
    ASSERT_NE(dynamic_cast<GAbortMenu*>(abort), nullptr);
    Click(abort, GAbortMenu::ButtonToMenu);
    EXPECT_EQ(Shell->GetGameView(), nullptr);
    EXPECT_NE(Shell->GetMainMenu(), nullptr);
    EXPECT_EQ(GetRunningMultiplayer(), nullptr);
}

// A LAN game's client as its game view plays it: the view builds the
// logic on the network game's frames and slot; its chat line talks with
// the host; when the host removes the player the game ends for this
// machine with "Connection lost" over the main menu.
TEST_F(SkirmishGLTest, AClientTheHostRemovesLeavesTheNetworkGameWithAMessage)
{
    GSuperWindow& shell = Start(1024, 768);
    GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
    SkinLoaded = true;
    UseUnitPrototypes();
    Platform::GVirtualNetwork& network = SkirmishServices.Network;
    GLanHost lan(network);
    ASSERT_NO_FATAL_FAILURE(JoinAndStartLanGame(shell, lan, true));
    GMultiplayerGame& host = lan.Game;
    GMultiplayerGame& client = *lan.Client;
    const std::string name = GBaseString<char>(GetSettings().GetCurrentProfileName()).CStr();
    // As the main window starts a client's game: the form stops listening,
    // the map's campaign starts in the game view.
    client.SetSettingsListener(nullptr);
    ASSERT_EQ(GetRunningMultiplayer(), &client);
    ReplaceCurrentCampaign(GetGameServices().CreateCampaign(GCampaign::KindMultiplayer, "maps/multi/Marsh Crossing.map"));
    shell.StartGame(false);
    Frame();
    auto* view = dynamic_cast<GGameViewForm*>(shell.GetGameView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    if (view->GetModalSlot() != nullptr)
    {
        Platform::GInputEvent enter;
        enter.Type = Platform::GInputEvent::Kind::KeyDown;
        enter.ScanCode = 0x1C;
        Inject(enter);
    }
    // The host here plays no frames: the client's game waits for them
    // behind its loading screen, its connection watched all the while.
    for (int32 i = 0; i < 5; ++i)
        Frame();
    GGameLogic* logic = view->GetMission().GetLogic();
    ASSERT_NE(logic, nullptr);
    EXPECT_TRUE(logic->IsMultiplayer());
    EXPECT_FALSE(logic->IsSkirmish());
    EXPECT_EQ(view->GetMission().GetWorld()->GetLocalPlayer(), 1);

    // The chat line: Enter opens it 30 pixels above the info panel, the
    // typed line goes to the host lower-cased, and the host's line shows
    // in this view's message lines as a line to everyone.
    struct GHeardChat : GChatCallback
    {
        std::vector<std::string> Lines;
        void OnChatMessage(const GMsgChat* line) override
        {
            if (line != nullptr)
                Lines.push_back(GBaseString<char>(line->Text).CStr());
        }
    } hostHears;
    host.SetChatListener(&hostHears);
    EXPECT_EQ(client.GetChatListener(), view->GetChatListener()) << "the main window's game view listens";
    GEditBox* chat = view->GetChatBox();
    ASSERT_NE(chat, nullptr);
    EXPECT_FALSE(chat->IsVisible());
    PressKey(0x1C);
    ASSERT_TRUE(chat->IsVisible());
    const GInfoGamePanel& info = view->GetInfoPanel();
    EXPECT_EQ(chat->GetX(), info.GetX());
    EXPECT_EQ(chat->GetY(), view->GetHeight() - info.GetHeight() - 30);
    EXPECT_EQ(chat->GetWidth(), info.GetWidth());
    Platform::GInputEvent typed;
    typed.Type = Platform::GInputEvent::Kind::Text;
    typed.Text = "Hold The Bridge";
    Inject(typed);
    PressKey(0x1C);
    EXPECT_FALSE(chat->IsVisible());
    EXPECT_EQ(view->GetFocusedChild(), nullptr) << "the view takes the keys again";
    GMission& mission = *view->GetMission().GetMission();
    auto shownLines = [&mission]
    {
        std::vector<std::string> lines;
        for (const GMessageLine& line : mission.MessageLines)
            lines.push_back(GBaseString<char>(line.Text).CStr());
        return lines;
    };
    auto shows = [&shownLines](const std::string& text)
    {
        const std::vector<std::string> lines = shownLines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_TRUE(shows("<" + name + "> hold the bridge")) << "the sender sees its own line";
    host.SendChat(u"Good luck", false);
    for (int32 i = 0; i < 10; ++i)
    {
        network.AdvanceMs(10);
        host.Refresh();
        Frame();
    }
    std::vector<std::string> heard{"<Hanna> Good luck", "<" + name + "> hold the bridge"};
    std::sort(heard.begin(), heard.end());
    std::sort(hostHears.Lines.begin(), hostHears.Lines.end());
    EXPECT_EQ(hostHears.Lines, heard);
    ASSERT_TRUE(shows("<Hanna> Good luck"));
    const uint32 heardColour = mission.MessageLines.back().Colour;
    mission.AddMessage(GMissionText(u"probe"), 0, true);
    EXPECT_EQ(mission.MessageLines.back().Colour, heardColour) << "a line to everyone";
    // Escape hides an open line without opening the in-game menu; an
    // empty line sends nothing.
    PressKey(0x1C);
    ASSERT_TRUE(chat->IsVisible());
    PressKey(0x01);
    EXPECT_FALSE(chat->IsVisible());
    EXPECT_EQ(view->GetGameMenu(), nullptr);
    PressKey(0x1C);
    PressKey(0x1C);
    EXPECT_FALSE(chat->IsVisible());
    for (int32 i = 0; i < 10; ++i)
    {
        network.AdvanceMs(10);
        host.Refresh();
        Frame();
    }
    EXPECT_EQ(hostHears.Lines.size(), 2u);
    host.SetChatListener(nullptr);

    host.KickPlayer(1, false);
    for (int32 i = 0; i < 50 && shell.GetGameView() != nullptr; ++i)
    {
        network.AdvanceMs(10);
        host.Refresh();
        Frame();
    }
    EXPECT_EQ(shell.GetGameView(), nullptr);
    EXPECT_NE(shell.GetMainMenu(), nullptr);
    ASSERT_NE(shell.GetMessageBox(), nullptr);
    EXPECT_EQ(GBaseString<char>(shell.GetMessageBox()->GetTextBox().GetLine(0).Text), GBaseString<char>("Connection lost"));
}

// A LAN client's map load as the host hears it: each stage's progress on
// its way (the values the host's loading screen shows in the client's
// slot row), not only the end, which comes last and marks the client
// loaded.
TEST_F(SkirmishGLTest, AClientsLoadProgressReachesTheHostStageByStage)
{
    GSuperWindow& shell = Start(1024, 768);
    GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
    SkinLoaded = true;
    UseUnitPrototypes();
    Platform::GVirtualNetwork& network = SkirmishServices.Network;
    GLanHost lan(network);
    ASSERT_NO_FATAL_FAILURE(JoinAndStartLanGame(shell, lan, false));
    GMultiplayerGame& host = lan.Game;
    GMultiplayerGame& client = *lan.Client;
    NetworkTest::VirtualSystem& hostSystem = lan.System;

    // The host's side of the game hears the reports as its view would.
    GNetworkGameSession hostSession(host, hostSystem);
    struct GHeardProgress : GChatCallback
    {
        struct GReport
        {
            int32 Slot, Stage, Value;
        };
        std::vector<GReport> Reports;
        void OnLoadProgress(int32 slot, const GLoadProgressRecord& record, const GPlayerSlot (&)[kSlots],
                            int32) override
        {
            const int32 done = std::clamp(record.Done, 0, std::max(record.Total, 0));
            Reports.push_back({slot, record.Stage, GameViewRules::LoadProgressValue(record.Stage, record.Total, done)});
        }
    } heard;
    host.SetChatListener(&heard);
    client.SetSettingsListener(nullptr);
    ReplaceCurrentCampaign(GetGameServices().CreateCampaign(GCampaign::KindMultiplayer, "maps/multi/Marsh Crossing.map"));
    shell.StartGame(false);
    auto* view = dynamic_cast<GGameViewForm*>(shell.GetGameView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    for (int32 i = 0; i < 20; ++i)
    {
        network.AdvanceMs(10);
        host.Refresh();
    }
    host.SetChatListener(nullptr);

    ASSERT_GE(heard.Reports.size(), 4u);
    std::set<int32> stages;
    for (size_t i = 0; i < heard.Reports.size(); ++i)
    {
        const auto& report = heard.Reports[i];
        EXPECT_EQ(report.Slot, 1) << i;
        if (i > 0)
        {
            EXPECT_GE(report.Stage, heard.Reports[i - 1].Stage) << "the stages in order, report " << i;
        }
        stages.insert(report.Stage);
    }
    EXPECT_GE(stages.size(), 4u) << "reports on the way, not only the end";
    EXPECT_LT(heard.Reports.front().Value, GameViewRules::kLoadTotal);
    EXPECT_EQ(heard.Reports.back().Stage, 9);
    EXPECT_EQ(heard.Reports.back().Value, GameViewRules::kLoadTotal);
    EXPECT_TRUE(hostSession.GetExchange().IsSlotLoaded(1));
}

// A skirmish won and one lost: once one side's army is gone the rules end
// the game, the end-of-game message shows the verdict in its colour over
// the paused game, and its way out leads back to the main menu with the
// skirmish closed. Pictures: build/pictures/skirmish_won.tga, _lost.tga.
TEST_F(SkirmishGLTest, ASkirmishsEndShowsItsResultAndLeadsBackToTheMenu)
{
    const struct
    {
        const char* Name;
        bool PlayerFalls;
        int32 SlotState;
        uint32 Verdict;
    } cases[] = {{"won", false, 2, GEndMissionMessage::kSuccessColor & 0xFFFFFFu},
                 {"lost", true, 3, GEndMissionMessage::kFailureColor & 0xFFFFFFu}};
    GSuperWindow& shell = Start(1024, 768);
    GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
    SkinLoaded = true;
    UseUnitPrototypes();
    shell.OpenMainMenu();
    PressKey(0x1C);
    ASSERT_EQ(shell.GetAddUserForm(), nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        GGameViewForm* view = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartSkirmishFromTheMenus(shell, view));
        GGameLogic* logic = view->GetMission().GetLogic();
        ASSERT_NE(logic, nullptr);
        ASSERT_TRUE(logic->IsSkirmish());
        EXPECT_EQ(view->GetEndMissionMessage(), nullptr);

        // One side's army falls: the player's own, or the computer's.
        GWorld& world = *view->GetMission().GetWorld();
        const int32 local = world.GetLocalPlayer();
        int32 removed = 0;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            if (const GUnit* unit = world.GetUnit(i); unit != nullptr && unit->Player >= 0 && unit->Player < 8 &&
                                                      (unit->Player == local) == c.PlayerFalls)
            {
                world.RemoveUnit(i);
                ++removed;
            }
        ASSERT_GT(removed, 0);
        for (int32 i = 0; i < 200 && view->GetEndMissionMessage() == nullptr; ++i)
            Frame();
        GEndMissionMessage* message = view->GetEndMissionMessage();
        ASSERT_NE(message, nullptr) << "the game did not end";
        EXPECT_EQ(world.GetPlayer(local).SlotState, c.SlotState);
        EXPECT_EQ(logic->GetSpeed(), 0);
        GImage end;
        Shoot((std::string("skirmish_") + c.Name).c_str(), end);
        const int mx = message->GetX(), my = message->GetY();
        EXPECT_GT(CountNear(end, mx + 20, my + 16, mx + 480, my + 48, c.Verdict, 40), 20);

        // Continue, then whatever debriefing follows, back to the menus.
        Click(message, GEndMissionMessage::ButtonContinue);
        for (int32 i = 0; i < 3 && shell.GetGameView() != nullptr; ++i)
        {
            if (auto* promotion = dynamic_cast<GPromotionView*>(view->GetModalSlot()))
                Click(promotion, GPromotionView::ButtonContinue);
            else
                Frame();
        }
        EXPECT_EQ(shell.GetGameView(), nullptr);
        ASSERT_NE(shell.GetMainMenu(), nullptr);
        EXPECT_EQ(GetRunningMultiplayer(), nullptr);
    }
}

// In a skirmish (a multiplayer game) a capture flag's cloth shows its
// owner's colour on its hem: two flags of two sides, drawn red and green,
// then with the two colours swapped; each flag's cloth follows its owner's
// colour. Pictures build/pictures/skirmish_flags_*.tga.
TEST_F(SkirmishGLTest, ACaptureFlagsClothShowsItsOwnersColour)
{
    GSuperWindow& shell = Start(1024, 768);
    GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
    SkinLoaded = true;
    UseUnitPrototypes();
    shell.OpenMainMenu();
    PressKey(0x1C);
    GGameViewForm* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartSkirmishFromTheMenus(shell, view));
    ASSERT_TRUE(view->GetMission().GetLogic()->IsMultiplayer());
    GWorld& world = *view->GetMission().GetWorld();
    const int32 local = world.GetLocalPlayer();
    int32 other = -1;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0 && other < 0; i = world.UnitHeap.FindNextUsed(i))
        if (const GUnit* unit = world.GetUnit(i);
            unit->Player >= 0 && unit->Player < 8 && unit->Player != local)
            other = unit->Player;
    ASSERT_GE(other, 0);

    // A place with no unit within 30, so that nobody captures the flags.
    GPoint2 at(0.0f, 0.0f);
    bool found = false;
    for (float z = 40.0f; z < 220.0f && !found; z += 20.0f)
        for (float x = 40.0f; x < 220.0f && !found; x += 20.0f)
        {
            found = true;
            for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0 && found;
                 i = world.UnitHeap.FindNextUsed(i))
                if (const GUnit* unit = world.GetUnit(i);
                    std::abs(unit->Pos.x - x) < 30.0f && std::abs(unit->Pos.z - z) < 30.0f)
                    found = false;
            if (found)
                at = GPoint2(x, z);
        }
    ASSERT_TRUE(found);
    const GColor* table = GetGameVariables().MultiColors;
    ASSERT_GT(table[0].r, table[0].g + 0.4f);
    ASSERT_GT(table[2].g, table[2].r + 0.4f);
    GPlayer& first = world.GetPlayer(local);
    GPlayer& second = world.GetPlayer(other);
    const int32 firstColour = first.Colour, secondColour = second.Colour;
    GUnit* flags[2] = {};
    for (int32 f = 0; f < 2; ++f)
    {
        const int32 index = MakeUnit(world, "buildings/flag.unit", at.x - 3.0f + 6.0f * float(f), at.y);
        ASSERT_GE(index, 0);
        flags[f] = world.GetUnit(index);
        ASSERT_NE(flags[f]->GetModel(), nullptr);
        ASSERT_GE(flags[f]->GetModel()->FindNode("morpher"), 0);
    }
    flags[1]->SetPlayer(other);
    // One heading whatever the slot this skirmish gave the local player (an
    // earlier case's settings can move it): the cloth is then seen from its
    // lit side in every run.
    world.SetCameraAngles(0.0f, world.GetCamera().Pitch);
    LookAt(*view, at.x, at.y - 6.0f);

    // Each side's colour, then the two swapped.
    GImage shots[2];
    int px[2] = {}, py[2] = {};
    for (int32 swap = 0; swap < 2; ++swap)
    {
        first.Colour = swap == 0 ? 0 : 2;
        second.Colour = swap == 0 ? 2 : 0;
        for (GUnit* flag : flags)
            flag->SetPlayer(flag->Player);
        for (int i = 0; i < 3; ++i)
            Frame();
        Shoot(swap == 0 ? "skirmish_flags_red_green" : "skirmish_flags_green_red", shots[swap]);
    }
    first.Colour = firstColour;
    second.Colour = secondColour;
    // Round each cloth, the pixels that changed with the swap: the first
    // flag's went from red to green, the second's from green to red.
    auto leads = [](const uint8* p, int hue)
    { return p[hue] > p[(hue + 1) % 3] + 30 && p[hue] > p[(hue + 2) % 3] + 30; };
    for (int32 f = 0; f < 2; ++f)
    {
        const GUnit& flag = *flags[f];
        EXPECT_FALSE(flag.Dying);
        ASSERT_TRUE(OnScreen(*view, flag.Pos.x, flag.Pos.y + 4.45f, flag.Pos.z, px[f], py[f]));
        const int before = f == 0 ? kRed : kGreen, after = f == 0 ? kGreen : kRed;
        int turned = 0, changed = 0;
        for (int y = py[f] - 20; y <= py[f] + 20; ++y)
            for (int x = px[f] - 20; x <= px[f] + 20; ++x)
            {
                if (x < 0 || y < 0 || x >= shots[0].Width || y >= shots[0].Height ||
                    Difference(shots[0], shots[1], x, y) < 60)
                    continue;
                ++changed;
                turned +=
                    leads(shots[0].PixelAddress(x, y), before) && leads(shots[1].PixelAddress(x, y), after);
            }
        EXPECT_GE(turned, 8) << "flag " << f << " at " << px[f] << "," << py[f];
        EXPECT_GE(2 * turned, changed) << "flag " << f;
    }
}
