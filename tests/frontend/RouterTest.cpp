// The main window's router with fakes of the subsystems not built yet: each
// code's effect on the forms, the campaign and the multiplayer object, the
// per-frame requests and the network error boxes.

#include "core/time/Timer.h"
#include "frontend/GraphicsStart.h"
#include "frontend/MenuForms.h"
#include "frontend/ProfileForms.h"
#include "frontend/ShellTestSupport.h"
#include "frontend/SplashScreen.h"
#include "support/FakeTimer.h"

// After the i-th CSS0 the intro index is i. A splash screen must still be up after codes 1 to 4
// and be gone after the fifth, so the ASSERT at the top of each pass holds for the screen that the
// previous code opened.
TEST_F(ShellTest, IntroChainStopsAtTheFifthMovie)
{
    GSuperWindow& shell = StartShell();
    shell.OpenIntro();
    for (int i = 1; i <= 5; ++i)
    {
        ASSERT_NE(shell.GetSplashScreen(), nullptr) << i;
        Post("CSS0");
        EXPECT_EQ(shell.GetIntroIndex(), i);
        EXPECT_EQ(shell.GetSplashScreen() != nullptr, i < 5) << i;
    }
    // A sixth code arrives with no movie on screen. It must neither push the index past 5 nor
    // bring a splash screen back.
    Post("CSS0");
    EXPECT_EQ(shell.GetIntroIndex(), 5);
    EXPECT_EQ(shell.GetSplashScreen(), nullptr);
}

TEST_F(ShellTest, RestartKeepsKindNameAndHeroesAndFollowsTheDifficultyRules)
{
    StartShell();
    // VG00 keeps the difficulty but lifts a single-player 0 to 1, so 2 stays 2 and 0 becomes 1.
    // ZG00 restarts at 0 whatever was set before. A multiplayer campaign is not restarted by VG00,
    // which the -1 row expects.
    struct Case
    {
        int32 kind;
        int32 difficulty;
        const char* code;
        int32 expected; // -1: not restarted
    } cases[] = {
        {GCampaign::KindSinglePlayer, 2, "VG00", 2}, {GCampaign::KindSinglePlayer, 0, "VG00", 1},
        {GCampaign::KindScenario, 1, "VG00", 1},     {GCampaign::KindSinglePlayer, 2, "ZG00", 0},
        {GCampaign::KindScenario, 1, "ZG00", 0},     {GCampaign::KindMultiplayer, 2, "VG00", -1},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Shell().EnsureGameView());
        auto* old = new GFakeCampaign(&Calls, c.kind, "maps/x.map");
        old->Difficulty = c.difficulty;
        old->Heroes = {"Ada", "Bo"};
        ReplaceCurrentCampaign(old);
        // Building the view and replacing the campaign write lines too. Clearing here leaves just
        // what the posted code causes, so "view deleted" below can't come from the setup.
        Calls.clear();
        Post(c.code);
        EXPECT_TRUE(Logged("view deleted"));
        // The view goes even when nothing is restarted: the multiplayer campaign object stays the
        // current one, and no new view is made for it.
        if (c.expected < 0)
        {
            EXPECT_EQ(GetCurrentCampaign(), old);
            EXPECT_EQ(Shell().GetGameView(), nullptr);
            continue;
        }
        auto* now = dynamic_cast<GFakeCampaign*>(GetCurrentCampaign());
        ASSERT_NE(now, nullptr);
        EXPECT_NE(now, old);
        EXPECT_EQ(now->Kind, c.kind);
        EXPECT_STREQ(now->Name.CStr(), "maps/x.map");
        // The new campaign is a separate object, so the heroes must have been carried over from
        // the old one, in the same order, before that was deleted.
        EXPECT_EQ(now->Heroes, (std::vector<std::string>{"Ada", "Bo"}));
        EXPECT_EQ(now->Difficulty, c.expected) << c.code << " from " << c.difficulty;
        EXPECT_TRUE(Logged("campaign deleted maps/x.map"));
        EXPECT_TRUE(Logged("view load map"));
    }
}

// The difficulty form's two buttons start a single-player campaign on its
// first map, at normal or at hard.
TEST_F(ShellTest, TheDifficultyFormStartsTheCampaignAtNormalOrHard)
{
    StartShell();
    const struct
    {
        const char* Code;
        int32 Difficulty;
    } cases[] = {{"EAC0", 1}, {"FAC0", 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Code);
        // The previous row ended in a game view with a campaign running. Opening the menu and
        // dropping the campaign makes both rows start alike, and a campaign found after the code
        // must be the one that the code started.
        Shell().OpenMainMenu();
        ReplaceCurrentCampaign(nullptr);
        Calls.clear();
        Post(c.Code);
        auto* started = dynamic_cast<GFakeCampaign*>(GetCurrentCampaign());
        ASSERT_NE(started, nullptr);
        EXPECT_TRUE(Logged("new campaign 1 maps/campaign/first.map"));
        EXPECT_EQ(started->Difficulty, c.Difficulty);
        EXPECT_TRUE(Logged("view load map"));
    }
}

// Sending the same lobby code twice keeps the multiplayer object and its lobby. Going from APM0 to
// BPM0 or back, or coming from the skirmish of CGS0, makes a new object and a new lobby, once
// each.
TEST_F(ShellTest, LobbyCodesReplaceTheMultiplayerObjectOnlyWhenItsModeIsWrong)
{
    StartShell();
    Shell().OpenMainMenu();
    struct Case
    {
        const char* first;
        const char* second;
        bool replaced;
    } cases[] = {
        {"APM0", "APM0", false}, {"BPM0", "BPM0", false}, {"APM0", "BPM0", true},
        {"BPM0", "APM0", true},  {"CGS0", "APM0", true},  {"CGS0", "BPM0", true},
    };
    for (const Case& c : cases)
    {
        Post(c.first);
        ASSERT_NE(Shell().GetMultiplayer(), nullptr);
        // Taken before the second code, because that code may replace the form. After CGS0 the
        // content form is the settings form, so this is false and a lobby has to be made.
        const bool lobbyBefore = Screens.Lobby != nullptr && Shell().GetContentForm() == Screens.Lobby;
        Calls.clear();
        Post(c.second);
        ASSERT_NE(Shell().GetMultiplayer(), nullptr);
        // Addresses may be reused: what was made shows in the log.
        int made = 0, lobbies = 0;
        for (const std::string& line : Calls)
        {
            // rfind with position 0 can match just at the start of the line, which makes it a
            // prefix test. The two counts therefore ignore lines that merely contain these words
            // further on.
            made += line.rfind("new mp ", 0) == 0 ? 1 : 0;
            lobbies += line.rfind("new lobby ", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(made, c.replaced ? 1 : 0) << c.first << " then " << c.second;
        EXPECT_EQ(lobbies, c.replaced || !lobbyBefore ? 1 : 0) << c.first << " then " << c.second;
        EXPECT_TRUE(Logged("lobby focus"));
        // The listener must be the lobby now on screen. A replaced object that was left without
        // its listener, or with that of an earlier lobby, would fail here.
        EXPECT_EQ(Services.LastMultiplayer->LobbyListener, static_cast<GLobbyGUICallback*>(Screens.Lobby));
        EXPECT_EQ(Shell().GetContentForm(), Screens.Lobby);
        // Leaving the lobby drops the object and the form, so the next row starts without either
        // and its first code makes its own.
        Post("YBL0");
        EXPECT_EQ(Shell().GetMultiplayer(), nullptr);
        EXPECT_EQ(Shell().GetContentForm(), nullptr);
    }
}

// The second CGS0 must find the skirmish already there: one object is made and one game hosted,
// although the code came twice. The settings form stays the content form and the listener of that
// object.
TEST_F(ShellTest, SkirmishCreationIsIdempotent)
{
    StartShell();
    Shell().OpenMainMenu();
    Post("CGS0");
    Post("CGS0");
    EXPECT_EQ(CountLogged("new mp 3 " + Narrow(GetSettings().GetCurrentProfileName().CStr()) + " 120"), 1);
    EXPECT_EQ(CountLogged("mp3 host QZR Skirmish"), 1);
    EXPECT_EQ(Shell().GetContentForm(), Screens.Settings);
    EXPECT_EQ(Services.LastMultiplayer->SettingsListener, static_cast<GSettingsGUICallback*>(Screens.Settings));
    EXPECT_EQ(Screens.Settings->Name, "settings1");
}

TEST_F(ShellTest, HostedGameNameCutsThePlayerNameToFitSixtyOneCharacters)
{
    StartShell();
    Shell().OpenMainMenu();
    // "%s's game" is 9 characters: the name may keep 52.
    const std::string longName(60, 'n');
    // The limit of 61 less the 9 characters of the pattern gives 52. The pattern's "%s" counts
    // among those 9, so the longest result is 52 + 7 = 59 characters. The rows try a short name,
    // one of exactly 52 and one of 60, which loses its last 8.
    struct Case
    {
        std::string name;
        std::string game;
    } cases[] = {
        {"Ada", "Ada's game"},
        {std::string(52, 'n'), std::string(52, 'n') + "'s game"},
        {longName, std::string(52, 'n') + "'s game"},
    };
    for (const Case& c : cases)
    {
        // The profile name is set before the lobby opens, so the multiplayer object and the hosted
        // game of this pass are both made after the change.
        GetSettings().CurrentProfile = GWideString(GBaseString<char>(c.name.c_str()));
        Post("APM0");
        Calls.clear();
        Post("[BL0");
        EXPECT_TRUE(Logged("mp0 host " + c.game)) << c.name;
        // The settings form does not replace the lobby: the lobby stays the content form and is
        // just hidden. AGM0 removes the settings form and shows the same lobby again.
        EXPECT_EQ(Shell().GetMultiGameSettings(), Screens.Settings);
        EXPECT_FALSE(Shell().GetContentForm()->IsVisible());
        Post("AGM0");
        EXPECT_EQ(Shell().GetMultiGameSettings(), nullptr);
        EXPECT_TRUE(Shell().GetContentForm()->IsVisible());
        Post("YBL0");
    }
}

TEST_F(ShellTest, FailedHostingClosesTheLobbyAndTheSettingsForm)
{
    StartShell();
    Shell().OpenMainMenu();
    // Makes the fake multiplayer object refuse to host. The attempt is still logged, so the test
    // can check the game's name as well as the clean-up after the refusal.
    Services.HostingWorks = false;
    Post("APM0");
    // The doubled backslash is a C++ escape: the code sent is one backslash followed by BL0.
    Post("\\BL0");
    EXPECT_TRUE(Logged("mp0 host Tester's game coop"));
    EXPECT_TRUE(Logged("lobby deleted"));
    EXPECT_EQ(Shell().GetContentForm(), nullptr);
    EXPECT_EQ(Shell().GetCoopGameSettings(), nullptr);
    // The multiplayer object outlives both forms here. Its listeners must be null, or its next
    // callback would reach a form that has been deleted.
    EXPECT_EQ(Services.LastMultiplayer->SettingsListener, nullptr);
    EXPECT_EQ(Services.LastMultiplayer->ChatListener, nullptr);
}

TEST_F(ShellTest, MultiplayerMenuKeepsTheMenuButtonsOffForFourSeconds)
{
    // The fake timer is put in place before the shell starts, so the shell's times come from the
    // counter that the test advances and the test need not wait four real seconds.
    FakeTimer timer;
    StartShell();
    Shell().OpenMainMenu();
    GWidget* start = Shell().GetMainMenu()->FindChild(0);
    GWidget* options = Shell().GetMainMenu()->FindChild(4);
    ASSERT_NE(start, nullptr);
    Post("CMM0");
    EXPECT_NE(dynamic_cast<GMultiMenuForm*>(Shell().GetSubMenu()), nullptr);
    EXPECT_TRUE(Shell().IsMultiplayerCooldown());
    EXPECT_FALSE(start->IsEnabled());
    EXPECT_FALSE(options->IsEnabled());
    // One microsecond short of 4,000,000 the buttons must still be off; the single microsecond
    // added next reaches the limit exactly and turns them on. A frame is drawn after each step, so
    // the shell gets to look at the clock.
    timer.Counter.AdvanceUs(3999999);
    Shell().Draw();
    EXPECT_TRUE(Shell().IsMultiplayerCooldown());
    EXPECT_FALSE(start->IsEnabled());
    timer.Counter.AdvanceUs(1);
    Shell().Draw();
    EXPECT_FALSE(Shell().IsMultiplayerCooldown());
    EXPECT_TRUE(start->IsEnabled());
    EXPECT_TRUE(options->IsEnabled());
}

TEST_F(ShellTest, PendingCommandReachesTheGameViewOnceOnTheNextFrame)
{
    StartShell();
    ASSERT_TRUE(Shell().EnsureGameView());
    // Values 1 and 2 send their command with the argument 1, values 3 to 5 with 0.
    const struct
    {
        int32 value;
        const char* line;
    } cases[] = {{1, "view command PH00 1"}, {2, "view command TH00 1"}, {3, "view command QH00 0"},
                 {4, "view command RH00 0"}, {5, "view command SH00 0"}};
    for (const auto& c : cases)
    {
        Calls.clear();
        Shell().SetPendingCommand(c.value);
        // Setting the value sends nothing yet. The first frame sends the command and puts the
        // value back to 0, so the second frame has nothing to send and the count stays at 1.
        EXPECT_FALSE(Logged(c.line));
        Shell().Draw();
        Shell().Draw();
        EXPECT_EQ(CountLogged(c.line), 1) << c.value;
        EXPECT_EQ(Shell().GetPendingCommand(), 0);
    }
}

TEST_F(ShellTest, NetworkErrorsOpenOneBoxAtATimeAndReturnToTheLobby)
{
    StartShell();
    Shell().OpenMainMenu();
    Post("APM0");
    Services.LastMultiplayer->SlotFlags = 0;
    Shell().GetContentForm()->Show(true);
    // The settings form is open over the lobby when the two errors arrive. Both are posted before
    // a frame is drawn, so the next Draw finds more than one to report.
    Post("[BL0");
    Post("DGM0");
    Post("EGM0");
    Calls.clear();
    Shell().Draw();
    GMessageBox* first = Shell().GetMessageBox();
    ASSERT_NE(first, nullptr);
    // The box is also the modal form. The same frame closes the connecting state of the settings
    // form, disconnects the multiplayer object and removes the settings form, leaving the lobby
    // underneath.
    EXPECT_EQ(Shell().GetModalForm(), first);
    EXPECT_EQ(Narrow(first->GetTextBox().GetLine(0).Text.CStr()), "Cancelled");
    EXPECT_TRUE(Logged("settings0 close connecting"));
    EXPECT_TRUE(Logged("mp0 disconnect"));
    EXPECT_EQ(Shell().GetMultiGameSettings(), nullptr);

    // The kick waits while the first box is open.
    Shell().Draw();
    EXPECT_EQ(Shell().GetMessageBox(), first);
    // Presses OK by hand: the box gets the command as if its own button had sent it. Once it has
    // closed and the modal form is cleared, the next frame may show the waiting error.
    first->OnCommand(&first->GetButton(GMessageBox::ButtonOk), GCode("UB00"), 0);
    EXPECT_EQ(Shell().GetMessageBox(), nullptr);
    EXPECT_EQ(Shell().GetModalForm(), nullptr);
    Shell().Draw();
    ASSERT_NE(Shell().GetMessageBox(), nullptr);
    EXPECT_EQ(Narrow(Shell().GetMessageBox()->GetTextBox().GetLine(0).Text.CStr()), "Kicked");
}

// What the doors cannot make leaves the player in the menus with the
// localised "could not open" box.
TEST_F(ShellTest, WhatCannotBeMadeShowsTheCouldNotOpenBoxOverTheMenus)
{
    StartShell();
    // Each row points at a flag inside the fakes. The flag is off just while the code is posted
    // and on again straight after, so one row's failure doesn't spoil the setup of the next.
    const struct
    {
        const char* Name;
        bool* Switch;
        const char* Code;
    } cases[] = {
        {"no game view for the tutorial", &Screens.GameViews, "DMM0"},
        {"no campaign", &Services.Campaigns, "EAC0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Shell().OpenMainMenu();
        ReplaceCurrentCampaign(nullptr);
        *c.Switch = false;
        Post(c.Code);
        *c.Switch = true;
        GMessageBox* box = Shell().GetMessageBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Narrow(box->GetTextBox().GetLine(0).Text.CStr()), "Could not open.");
        EXPECT_EQ(Shell().GetGameView(), nullptr);
        // The menu must still be there: a failed start may not close it first and leave the player
        // with nothing behind the box.
        EXPECT_NE(Shell().GetMainMenu(), nullptr);
        box->OnCommand(&box->GetButton(GMessageBox::ButtonOk), GCode("UB00"), 0);
        EXPECT_EQ(Shell().GetMessageBox(), nullptr);
    }
}

TEST_F(ShellTest, SavedGameNameIsTakenOnceFromItsNumber)
{
    StartShell();
    Shell().OpenMainMenu();
    // The file name travels with the command as a number. Put stores the name and answers its
    // number, and handling the command takes the name out again, hence the count of 0 afterwards.
    const uint32 number = GCommandNames::Put("Game0000002A.save");
    Post("AGL0", number);
    EXPECT_TRUE(Logged("view load save Game0000002A.save"));
    EXPECT_EQ(GCommandNames::GetCount(), 0);
    EXPECT_EQ(Shell().GetMainMenu(), nullptr);
    Calls.clear();
    // The number was used up by the load above, so a second command that carries it finds no name
    // and must do nothing, not even write a log line.
    Post("YG00", number);
    EXPECT_TRUE(Calls.empty());
}

TEST_F(ShellTest, SavedGameWithAnIntroPlaysTheMovieAndLoadsAfterwards)
{
    StartShell();
    // The movie comes first because the header describes a save at the start of a mission whose
    // map, looked up in the world's records, has an intro. The fakes use the same path for the
    // save's map and the intro map.
    Services.Header.GameType = 1;
    Services.Header.AtMissionStart = true;
    Services.Header.CampaignName = "maps/scenario/a.map";
    Services.IntroMap = "maps/scenario/a.map";
    Shell().LoadSavedGame("auto1.save");
    EXPECT_TRUE(Logged("world record maps/scenario/a.map"));
    EXPECT_TRUE(Logged("view movie intro_movie 2"));
    // The view exists but is disabled while the movie runs, and the save has not been loaded yet.
    // RestoreAfterMovie must remember the file name and load it then.
    EXPECT_FALSE(Shell().GetGameView()->IsEnabled());
    EXPECT_FALSE(Logged("view load save auto1.save"));
    Shell().RestoreAfterMovie();
    EXPECT_TRUE(Logged("view load save auto1.save"));
}

TEST_F(ShellTest, SavedGameWithAnIntroButNoMapStops)
{
    StartShell();
    Services.Header.GameType = 1;
    Services.Header.AtMissionStart = true;
    Services.Header.CampaignName = "maps/scenario/gone.map";
    Services.IntroMap = "maps/scenario/gone.map";
    Services.MapRecordWorks = false;
    // EXPECT_DEATH runs the call in a child process and looks for the text in what that process
    // wrote to stderr. The shell in this process is not stopped by it, so the fixture can still be
    // torn down.
    EXPECT_DEATH(Shell().LoadSavedGame("auto1.save"), "Can't load map: maps/scenario/gone.map");
}

// The tutorial and the campaign open the game view on their first maps;
// the bundled data has neither, so the next frame brings the player back
// to the menus with a box.
TEST_F(ShellTest, TutorialAndCampaignWithoutTheirMapsComeBackToTheMenus)
{
    bool again = false; // the profile made by the first start stays
    for (const char* code : {"DMM0", "EAC0"})
    {
        // Each start as the first: the fakes make the registry, the
        // program's own services then start the game.
        SetGameServices(&Services);
        SetScreenFactory(&Screens);
        StartShell(1024, 768, again);
        again = true;
        Shell().OpenMainMenu();
        SetGameServices(nullptr);
        SetScreenFactory(nullptr);
        Post(code);
        ASSERT_NE(Shell().GetGameView(), nullptr) << code;
        ASSERT_NE(GetCurrentCampaign(), nullptr) << code;
        // Three frames at most: a view that never closes ends the loop and fails the checks below
        // instead of hanging the test.
        for (int frame = 0; frame < 3 && Shell().GetGameView() != nullptr; ++frame)
            Shell().Draw();
        EXPECT_EQ(Shell().GetGameView(), nullptr) << code;
        EXPECT_EQ(GetCurrentCampaign(), nullptr) << code;
        EXPECT_NE(Shell().GetMainMenu(), nullptr) << code;
        EXPECT_NE(Shell().GetMessageBox(), nullptr) << code;
        // The shell is destroyed and its window released before the next pass, which starts a
        // shell of its own.
        Shell().Destroy();
        Window.reset();
    }
}

// The LAN row opens the lobby's form on the multiplayer object the game
// services make: no box stands in for it any more.
TEST_F(ShellTest, TheLanRowOpensTheLobbyForm)
{
    StartShell();
    Shell().OpenMainMenu();
    // The fakes were needed to start the shell. With both pointers null, the code that follows is
    // served by the program's own services and forms.
    SetGameServices(nullptr);
    SetScreenFactory(nullptr);
    Post("APM0");
    EXPECT_EQ(Shell().GetMessageBox(), nullptr);
    EXPECT_NE(dynamic_cast<GLobbyForm*>(Shell().GetContentForm()), nullptr);
    ASSERT_NE(Shell().GetMultiplayer(), nullptr);
    EXPECT_EQ(Shell().GetMultiplayer()->GetMode(), GMultiplayer::ModeLan);
    EXPECT_EQ(Shell().GetGameView(), nullptr);
}

TEST_F(ShellTest, TheDefaultFactoryOpensTheLoadFormTheOptionPagesAndTheCredits)
{
    StartShell();
    Shell().OpenMainMenu();
    // Just the forms become the real ones here. The game services remain the fakes until the
    // skirmish part further down clears them as well.
    SetScreenFactory(nullptr);
    Post("BMM0");
    EXPECT_EQ(Shell().GetMessageBox(), nullptr);
    ASSERT_NE(Shell().GetContentForm(), nullptr);
    EXPECT_STREQ(Shell().GetContentForm()->GetFileName().CStr(), "menu/forms/GameLoad.form");
    // The pages are opened one after another without closing the one before, so each code must
    // replace the content form by itself. The form's file name tells which page is showing.
    const struct
    {
        const char* Code;
        const char* File;
    } pages[] = {{"AMO0", "menu/forms/GameOptions.form"},
                 {"BMO0", "menu/forms/GraphicsOptions.form"},
                 {"CMO0", "menu/forms/SoundOptions.form"}};
    for (const auto& page : pages)
    {
        Post(page.Code);
        ASSERT_NE(Shell().GetContentForm(), nullptr) << page.Code;
        EXPECT_STREQ(Shell().GetContentForm()->GetFileName().CStr(), page.File);
    }
    // The skirmish's settings for a skirmish of the real multiplayer
    // object; its leave button ends that game and the object goes.
    SetGameServices(nullptr);
    Post("CGS0");
    EXPECT_EQ(Shell().GetMessageBox(), nullptr);
    ASSERT_NE(Shell().GetContentForm(), nullptr);
    EXPECT_STREQ(Shell().GetContentForm()->GetFileName().CStr(), "menu/forms/SkirmishSettings.form");
    ASSERT_NE(Shell().GetMultiplayer(), nullptr);
    EXPECT_EQ(Shell().GetMultiplayer()->GetMode(), GMultiplayer::ModeSkirmish);
    // Compared for equality, not tested as a bit: the local slot must carry the human flag and
    // nothing else.
    EXPECT_EQ(Shell().GetMultiplayer()->GetLocalSlotFlags(), GMultiplayer::kSlotHuman);
    Post("AGM0");
    EXPECT_EQ(Shell().GetContentForm(), nullptr);
    EXPECT_EQ(Shell().GetMultiplayer(), nullptr);
    // The running game is reachable through this global as well as through the shell. It must be
    // null too, or it would point at the object that was just deleted.
    EXPECT_EQ(GetRunningMultiplayer(), nullptr);
    Post("FMM0");
    EXPECT_EQ(Shell().GetMessageBox(), nullptr);
    EXPECT_NE(Shell().GetCreditsForm(), nullptr);
    EXPECT_EQ(Shell().GetMainMenu(), nullptr);
    EXPECT_EQ(Shell().GetContentForm(), nullptr);
}

TEST_F(ShellTest, LoadingDropsInputAndResizingButNeverTheClose)
{
    StartShell();
    ASSERT_TRUE(Shell().EnsureGameView());
    Shell().SetLoadingInProgress(true);
    int width = 0, height = 0;
    Shell().GetClientSize(width, height);
    // The size message packs the width into the low 16 bits and the height into the high 16, so
    // this asks for 800 x 600. During loading the client size must stay as it was.
    EXPECT_EQ(Shell().WindowProc(Platform::MsgSize, 0, (600 << 16) | 800), 0);
    int afterWidth = 0, afterHeight = 0;
    Shell().GetClientSize(afterWidth, afterHeight);
    EXPECT_EQ(afterWidth, width);
    EXPECT_EQ(afterHeight, height);
    // Leaving the game clears the flag however the loading screen ended.
    Post("WG00");
    EXPECT_FALSE(Shell().IsLoadingInProgress());
    // Set again because WG00 cleared it: the close has to work while loading is in progress. The
    // null handle then shows that the window is gone.
    Shell().SetLoadingInProgress(true);
    Shell().WindowProc(Platform::MsgClose, 0, 0);
    EXPECT_EQ(Shell().GetHandle(), nullptr);
}

// The game view's HUD is built once for the reference size; only losing
// the focus resets its input (keys held, scroll speeds), gaining it does
// not.
TEST_F(ShellTest, TheGameViewIsBuiltForTheReferenceSizeAndDeactivationResetsItsInput)
{
    StartShell();
    Calls.clear();
    ASSERT_TRUE(Shell().EnsureGameView());
    int width = 0, height = 0;
    Shell().GetReferenceSize(width, height);
    EXPECT_EQ(CountLogged("view hud " + std::to_string(width) + "x" + std::to_string(height)), 1);
    Calls.clear();
    // The first parameter is 1 for gaining the focus and 0 for losing it. Both are sent with one
    // log, so the count moves from 0 to 1 on the second message alone.
    Shell().WindowProc(Platform::MsgActivate, 1, 0);
    EXPECT_EQ(CountLogged("view reset input"), 0);
    Shell().WindowProc(Platform::MsgActivate, 0, 0);
    EXPECT_EQ(CountLogged("view reset input"), 1);
}

TEST_F(ShellTest, TeardownSavesAndDeletesInOrder)
{
    StartShell();
    Shell().OpenMainMenu();
    Post("APM0");
    ASSERT_TRUE(Shell().EnsureGameView());
    // With the lobby, the view, the campaign and the multiplayer object all alive, the teardown
    // has something to delete at each step.
    ReplaceCurrentCampaign(new GFakeCampaign(&Calls, 0, "maps/t.map"));
    Calls.clear();
    Shell().Destroy();
    // Keeps just the six lines whose order matters, so other log lines may come between them.
    // Comparing whole lists also catches a step that is missing or done twice.
    std::vector<std::string> order;
    for (const std::string& line : Calls)
        if (line == "campaign deleted maps/t.map" || line == "lobby deleted" || line == "view deleted" ||
            line == "mp0 deleted" || line == "unit registry deleted" || line == "game textures released")
            order.push_back(line);
    EXPECT_EQ(order, (std::vector<std::string>{"campaign deleted maps/t.map", "lobby deleted", "view deleted",
                                                "mp0 deleted", "unit registry deleted", "game textures released"}));
    EXPECT_EQ(Shell().GetDesktop(), nullptr);
    EXPECT_EQ(Shell().GetFirstChild(), nullptr);
}

TEST_F(ShellTest, MousePositionsAreScaledToReferenceUnitsAndKeptInPixels)
{
    StartShell(1280, 1024);
    int rw = 0, rh = 0;
    Shell().GetReferenceSize(rw, rh);
    // The reference area keeps a width of 1024 and takes the window's proportions: 1024 * 1024 /
    // 1280 is 819.2, cut to 819.
    ASSERT_EQ(rw, 1024);
    ASSERT_EQ(rh, 819);
    Shell().HoverSearch(640, 512);
    int x = 0, y = 0;
    Shell().GetMousePos(x, y);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 512);
    Shell().GetHoverPoint(x, y);
    // The desktop (1024 x 768) is centred in the 1024 x 819 reference area.
    EXPECT_EQ(Shell().GetHoverWidget(), Shell().GetDesktop());
    // The x works out as 640 * 1024 / 1280 = 512 and the y as 512 * 819 / 1024 = 409, the half
    // being cut by integer division. Subtracting the desktop's position makes the point relative
    // to the widget under the mouse, while GetMousePos keeps the window's pixels.
    EXPECT_EQ(x, 640 * 1024 / 1280 - Shell().GetDesktop()->GetX());
    EXPECT_EQ(y, 512 * 819 / 1024 - Shell().GetDesktop()->GetY());
}

TEST_F(ShellTest, NewPlayerFormOpensOverTheMenuOnTheFirstRunOnly)
{
    StartShell(1024, 768, true);
    Shell().OpenMainMenu();
    ASSERT_NE(Shell().GetMainMenu(), nullptr);
    ASSERT_NE(Shell().GetAddUserForm(), nullptr);
    EXPECT_TRUE(Shell().GetAddUserForm()->IsFirstRun());
    Post("CUA0");
    EXPECT_EQ(Shell().GetAddUserForm(), nullptr);
    // The first run's form goes back to the menu alone.
    EXPECT_EQ(Shell().GetContentForm(), nullptr);
    EXPECT_NE(Shell().GetMainMenu(), nullptr);

    // From the profile form: the new-player form, then the profile form again.
    Post("HMM0");
    EXPECT_NE(dynamic_cast<GProfileForm*>(Shell().GetContentForm()), nullptr);
    Post("BPP0");
    ASSERT_NE(Shell().GetAddUserForm(), nullptr);
    // The same form opened from the profile form is not a first run, and that decides where
    // closing it leads: back to the profile form here, to the bare menu above.
    EXPECT_FALSE(Shell().GetAddUserForm()->IsFirstRun());
    Post("BUA0");
    EXPECT_EQ(Shell().GetAddUserForm(), nullptr);
    EXPECT_NE(dynamic_cast<GProfileForm*>(Shell().GetContentForm()), nullptr);
    Post("DPP0");
    EXPECT_EQ(Shell().GetContentForm(), nullptr);
    EXPECT_NE(Shell().GetMainMenu(), nullptr);
}

TEST_F(ShellTest, GraphicsStartFallsBackTwiceAndRefusesADeadDevice)
{
    GSuperWindow& shell = StartShell();
    // The first try uses the configured size and is the one that makes RestartGraphics answer
    // true. One refusal still starts on the second try with 1600 kept in the settings. Two
    // refusals lead to a third try at 1024 x 768, and a third refusal leaves the graphics not
    // started.
    struct Case
    {
        int refusals;
        bool configured;
        bool started;
        int tries;
    } cases[] = {{0, true, true, 1}, {1, false, true, 2}, {2, false, true, 3}, {3, false, false, 3}};
    for (const Case& c : cases)
    {
        // Set again on each pass, because a third try writes 1024 x 768 into the settings and the
        // next row would then start from that size.
        GetSettings().GraphicsSettings.FullScreenWidth = 1600;
        GetSettings().GraphicsSettings.FullScreenHeight = 1200;
        GRefusingOptions options;
        options.Refusals = c.refusals;
        shell.SetGraphicsOptions(&options);
        EXPECT_EQ(shell.RestartGraphics(), c.configured) << c.refusals;
        EXPECT_EQ(shell.IsGraphicsStarted(), c.started) << c.refusals;
        EXPECT_EQ(options.Tries, c.tries) << c.refusals;
        EXPECT_EQ(GetSettings().GraphicsSettings.FullScreenWidth, c.tries == 3 ? 1024 : 1600) << c.refusals;
        if (c.refusals == 3)
        {
            // The start phase tells the player and gives up.
            options.Tries = 0;
            EXPECT_FALSE(shell.StartGraphics());
        }
        // The options object lives just for this pass, so the shell must let go of its address
        // before the pass ends.
        shell.SetGraphicsOptions(nullptr);
    }
    std::string log = ReadLog();
    EXPECT_NE(log.find("Graphics fall-back: asked 1600 x 1200"), std::string::npos);
    EXPECT_NE(log.find("could not start even 1024 x 768"), std::string::npos);
}

TEST(DisplayModeCheck, KeepsAnOfferedModeElseFallsBackTo1024Then800)
{
    const auto modes = [](std::initializer_list<GResolution> list)
    {
        GArray<GResolution> out;
        for (const GResolution& m : list)
            out.Add(m);
        return out;
    };
    struct Case
    {
        GArray<GResolution> Offered;
        int32 Width, Height;
        bool Changed;
        int32 KeptWidth, KeptHeight;
    };
    // For the row without a mode inside 1024 x 768 the smallest offer wins: 1280 x 1024 has
    // 1,310,720 pixels, fewer than the 1,440,000 of 1600 x 900, although it is the taller of the
    // two. Changed is what the function returns, and it is false when the asked size stays.
    const Case cases[] = {
        {modes({{800, 600}, {1024, 768}, {1920, 1080}}), 1920, 1080, false, 1920, 1080},
        {modes({{800, 600}, {1024, 768}}), 1920, 1080, true, 1024, 768},
        // Only the width matches: not the mode.
        {modes({{1920, 1200}, {1024, 768}}), 1920, 1080, true, 1024, 768},
        {modes({{800, 600}, {1280, 1024}}), 1920, 1080, true, 800, 600},
        // Neither offered: never a mode the display lacks, but the largest
        // offered within 1024 x 768, else the smallest offered.
        {modes({{640, 480}, {1280, 1024}}), 1920, 1080, true, 640, 480},
        {modes({{1920, 1080}, {1280, 1024}, {1600, 900}}), 1024, 700, true, 1280, 1024},
        // No modes at all (a display that lists none): nothing to go by, the
        // size stays.
        {modes({}), 1024, 768, false, 1024, 768},
    };
    for (const Case& c : cases)
    {
        // Copies, because ChooseDisplayMode writes the chosen size back into its two arguments and
        // the table is const.
        int32 w = c.Width, h = c.Height;
        EXPECT_EQ(GSuperWindow::ChooseDisplayMode(c.Offered, w, h), c.Changed) << c.Width << "x" << c.Height;
        EXPECT_EQ(w, c.KeptWidth);
        EXPECT_EQ(h, c.KeptHeight);
    }
}

TEST_F(ShellTest, TheGameViewsLeavingCodesEndTheGameWhereTheyPromise)
{
    StartShell();
    Shell().OpenMainMenu();
    // Leaving a network game keeps the multiplayer object, disconnected,
    // and returns to the multiplayer menu.
    Post("APM0");
    ASSERT_NE(Shell().GetMultiplayer(), nullptr);
    ASSERT_TRUE(Shell().EnsureGameView());
    ReplaceCurrentCampaign(new GFakeCampaign(&Calls, GCampaign::KindMultiplayer, "maps/m.map"));
    // Cleared after the lobby and the view are up, so the disconnect and the closed session must
    // come from the leaving code itself.
    Calls.clear();
    Post("[G00");
    EXPECT_EQ(Shell().GetGameView(), nullptr);
    EXPECT_EQ(GetCurrentCampaign(), nullptr);
    ASSERT_NE(Shell().GetMultiplayer(), nullptr);
    EXPECT_TRUE(Logged("mp0 disconnect"));
    EXPECT_TRUE(Logged("mp0 close session"));
    EXPECT_NE(Shell().GetMainMenu(), nullptr);

    // The end of the campaign shows the credits instead of the menus.
    ASSERT_TRUE(Shell().EnsureGameView());
    ReplaceCurrentCampaign(new GFakeCampaign(&Calls, GCampaign::KindSinglePlayer, "maps/s.map"));
    Post("\\G00");
    EXPECT_EQ(Shell().GetGameView(), nullptr);
    EXPECT_EQ(GetCurrentCampaign(), nullptr);
    EXPECT_EQ(Shell().GetMainMenu(), nullptr);
    EXPECT_NE(Shell().GetCreditsForm(), nullptr);

    // Closing the program from the game closes the main window.
    ASSERT_TRUE(Shell().EnsureGameView());
    Post("XG00");
    // A null handle means that the main window itself is closed, not just the game view.
    EXPECT_EQ(Shell().GetHandle(), nullptr);
}
