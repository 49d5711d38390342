// The main window's command router: the front end's navigation between the
// menus, the forms, the lobby and the games.

#include "core/base/Logger.h"
#include "core/time/Timer.h"
#include "core/dstruct/Localizer.h"
#include "engine/scene/Scene.h"
#include "frontend/Commands.h"
#include "frontend/MenuForms.h"
#include "frontend/ProfileForms.h"
#include "frontend/ScenarioForm.h"
#include "frontend/SaveLoadForms.h"
#include "frontend/ScreenFactory.h"
#include "frontend/Settings.h"
#include "frontend/SplashScreen.h"
#include "frontend/SuperWindow.h"
#include "game/GameServices.h"
#include "gui/MessageBox.h"

namespace
{
// The main menu's buttons the multiplayer pause and a game set-up switch
// off, and the lobby variant's extra one.
constexpr int32 kMenuButtons[] = {0, 1, 3, 7, 5};
constexpr int32 kMenuButtonsLobby[] = {0, 1, 3, 4, 7, 5};
// The longest game name the lobby takes, in characters.
constexpr int kGameNameLength = 61;
const char kSkirmishName[] = "QZR Skirmish";

// Accepts a null form and an id without a child, so the button helpers below can run while the
// main menu or the submenu is closed.
void EnableChild(GWidget* form, int32 id, bool enabled)
{
    if (form == nullptr)
        return;
    if (GWidget* child = form->FindChild(id))
        child->Enable(enabled);
}

// The game name of "KEY_Msg_HisGame" with the player's name put in place
// of its "%s".
GWideString HostedGameName(const GWideString& player)
{
    // The room is counted against the raw pattern, including its two-character placeholder. A
    // pattern of 9 characters leaves 61 - 9 = 52 for the player's name, and the filled result is
    // at most 7 + 52 = 59 characters long. A pattern of 61 or more leaves no room, and the name
    // becomes empty instead of getting a negative length.
    const GWideString pattern = GLocalizer::Get().LookupString("KEY_Msg_HisGame");
    const int room = kGameNameLength - int(pattern.GetLength());
    const GWideString name = int(player.GetLength()) > room ? player.Mid(0, room > 0 ? room : 0) : player;
    return GLocalizer::Fill(pattern, name);
}
} // namespace

// A skirmish keeps its settings form in ContentForm, while network games use MultiGameSettings or
// CoopGameSettings. All three conditions must hold, so other content forms and network sessions
// are left untouched.
void GSuperWindow::CloseSkirmishForm()
{
    // The skirmish form ends its game as it closes; the object goes too.
    if (Multiplayer == nullptr || Multiplayer->GetMode() != GMultiplayer::ModeSkirmish ||
        dynamic_cast<GGameSettingsForm*>(ContentForm) == nullptr)
        return;
    CloseForm(ContentForm);
    DeleteMultiplayer();
}

void GSuperWindow::CloseGameSettings()
{
    CloseForm(MultiGameSettings);
    CloseForm(CoopGameSettings);
}

// Null when neither form is open. Callers either test IsSettingsFormOpen first or check the
// result.
GGameSettingsForm* GSuperWindow::OpenSettingsForm() const
{
    return MultiGameSettings != nullptr ? MultiGameSettings : CoopGameSettings;
}

// Whether a lobby is open is decided by the type of ContentForm alone. A lobby set aside in
// ParkedForm is not found, and a null ContentForm gives null.
GLobbyForm* GSuperWindow::GetLobby() const { return dynamic_cast<GLobbyForm*>(ContentForm); }

// The answer to a message box is dealt with first, because it depends on the sender. Other codes
// go through the three tables in turn; a table that returns false does not know the code, and the
// next one is asked. A code unknown to all of them is reported as unhandled.
bool GSuperWindow::OnCommand(GWidget* sender, uint32 code, uint32 parameter)
{
    if (code == Cmd::MessageBoxOk)
    {
        // Only the main window's own box; another form's box that nobody
        // answered is not ours to delete.
        if (sender == nullptr || sender != MessageBox)
            return false;
        // The modal state ends while the box still exists. The field is cleared before the next
        // notice is asked for, so that a new box can take its place.
        MessageBox->EndModal();
        CloseForm(MessageBox);
        ShowNextPlayerNotice();
        return true;
    }
    bool handled = true;
    if (OnMenuCommand(code, parameter, handled) || OnGameCommand(code, parameter, handled) ||
        OnMultiplayerCommand(code, parameter, handled))
        return handled;
    return false;
}

// --- Menus and single player ---------------------------------------------------

bool GSuperWindow::OnMenuCommand(uint32 code, uint32 parameter, bool& handled)
{
    handled = true;
    switch (code)
    {
    case Cmd::SplashDone:
        CloseForm(SplashScreen);
        // The index stops at Intro::kMovieCount. When the last movie ends it goes from kMovieCount
        // - 1 to kMovieCount, no further form opens, and another SplashDone leaves it there.
        if (IntroIndex < Intro::kMovieCount)
            ++IntroIndex;
        if (IntroIndex < Intro::kMovieCount)
            OpenIntro();
        return true;
    case Cmd::MainStart:
        DeleteMultiplayer();
        CloseForm(ContentForm);
        CloseForm(SubMenu);
        SubMenu = new GStartMenuForm(Desktop, MainMenu);
        return true;
    case Cmd::MainLoadGame:
        DeleteMultiplayer();
        CloseForm(ContentForm);
        CloseForm(SubMenu);
        ContentForm = GetScreenFactory().CreateGameLoadForm(Desktop, MainMenu, 0);
        if (ContentForm == nullptr)
            ShowCouldNotOpen();
        return true;
    case Cmd::MainTutorial:
        DeleteMultiplayer();
        NewCampaign(GCampaign::KindScenario, GetGameServices().GetTutorialMap().CStr(), -1);
        // Without a campaign nothing is posted and the menus stay open. The parameter 0 reaches
        // StartGame as withIntro false.
        if (GetCurrentCampaign() != nullptr)
            NotifyParents(Cmd::StartCurrentGame, 0);
        return true;
    case Cmd::MainOptions:
        // With a network game being set up, the options must not end it: the multiplayer object
        // stays, the settings form is only hidden and the content form moves to ParkedForm.
        // Because ContentForm is then null, the CloseForm below deletes nothing. MainMultiplayer
        // brings the parked form back.
        if (IsSettingsFormOpen())
        {
            // The listener is detached because the lobby is about to be set aside. OpenLobby
            // attaches it again on the way back.
            if (Multiplayer != nullptr)
                Multiplayer->SetLobbyListener(nullptr);
            OpenSettingsForm()->Show(false);
            if (ContentForm != nullptr)
                ContentForm->Show(false);
            ParkedForm = ContentForm;
            ContentForm = nullptr;
        }
        else
            DeleteMultiplayer();
        CloseForm(ContentForm);
        CloseForm(SubMenu);
        SubMenu = new GOptionsMenuForm(Desktop, MainMenu);
        return true;
    case Cmd::MainCredits:
        DeleteMultiplayer();
        CloseForm(AddUserForm);
        CloseGameSettings();
        CloseForm(ContentForm);
        CloseForm(SubMenu);
        // The main menu is closed only once the credits exist, so a failure still leaves the
        // player a menu underneath the message box.
        CreditsForm = GetScreenFactory().CreateCreditsForm(Desktop);
        if (CreditsForm != nullptr)
        {
            CloseForm(MainMenu);
            // The menu's going took the keys along: the roll has them.
            CreditsForm->SetFocus();
        }
        else
            ShowCouldNotOpen();
        return true;
    case Cmd::MainQuit:
    case Cmd::GameQuit:
        Close();
        return true;
    case Cmd::MainProfiles:
        DeleteMultiplayer();
        CloseForm(ContentForm);
        CloseForm(SubMenu);
        ContentForm = new GProfileForm(Desktop, MainMenu);
        return true;
    case Cmd::StartCampaign:
        // Ends a skirmish together with its multiplayer object. Any other content form is left to
        // the next line, which does nothing when the field is already null.
        CloseSkirmishForm();
        CloseForm(ContentForm);
        ContentForm = new GDifficultyForm(Desktop, MainMenu);
        return true;
    case Cmd::StartScenario:
        CloseSkirmishForm();
        CloseForm(ContentForm);
        ContentForm = new GScenarioForm(Desktop, MainMenu);
        return true;
    case Cmd::CampaignCancel:
        // Only the difficulty form is closed; if something else has become the content form, it
        // stays.
        if (dynamic_cast<GDifficultyForm*>(ContentForm) != nullptr)
            CloseForm(ContentForm);
        if (auto* startMenu = dynamic_cast<GStartMenuForm*>(SubMenu))
            startMenu->SetHighlightedButton(nullptr);
        return true;
    case Cmd::CampaignNormal:
    case Cmd::CampaignHard:
        // Difficulty 1 is normal and 2 is hard. RestartGame relies on the same values when it
        // carries the choice over.
        NewCampaign(GCampaign::KindSinglePlayer, GetGameServices().GetCampaignStartMap().CStr(),
                    code == Cmd::CampaignNormal ? 1 : 2);
        // The parameter 1 makes StartGame run with the intro, unlike the tutorial.
        if (GetCurrentCampaign() != nullptr)
            NotifyParents(Cmd::StartCurrentGame, 1);
        return true;
    // Expects the current campaign to be in place already. The front-end forms are closed before
    // StartGame runs, and a parameter other than 0 asks for the intro.
    case Cmd::StartCurrentGame:
        CloseForm(AddUserForm);
        CloseGameSettings();
        CloseForm(ContentForm);
        CloseForm(SubMenu);
        CloseForm(MainMenu);
        StartGame(parameter != 0);
        return true;
    case Cmd::OpenGameOptions:
    case Cmd::OpenGraphicsOptions:
    case Cmd::OpenAudioOptions:
        CloseForm(ContentForm);
        ContentForm = GetScreenFactory().CreateOptionsPage(code == Cmd::OpenGameOptions       ? GIScreenFactory::OptionsGame
                                                           : code == Cmd::OpenGraphicsOptions ? GIScreenFactory::OptionsGraphics
                                                                                              : GIScreenFactory::OptionsAudio,
                                                           Desktop, MainMenu, 0);
        if (ContentForm == nullptr)
            ShowCouldNotOpen();
        return true;
    case Cmd::CloseOptions:
        LeaveOptions();
        return true;
    case Cmd::ProfileDeleted:
        // The current profile was deleted: nobody plays until a new player
        // is made.
        if (parameter != 0)
        {
            CloseForm(ContentForm);
            OpenFirstRunForm();
        }
        return true;
    case Cmd::ProfileSelected:
    case Cmd::AddUserChanged:
        return true;
    case Cmd::ProfileNew:
        CloseForm(AddUserForm);
        AddUserForm = new GAddUserForm(Desktop, MainMenu, false);
        AddUserForm->Open(MainMenu);
        return true;
    case Cmd::ProfileDone:
        CloseForm(ContentForm);
        CloseForm(MainMenu);
        CreateMainMenuForm();
        return true;
    case Cmd::AddUserDone:
    case Cmd::AddUserCancel:
    {
        // Both codes can arrive when the form is already gone; then there is nothing to close and
        // no profile to choose.
        if (AddUserForm == nullptr)
            return true;
        // Read now because the form is deleted below, while the answer is needed after that.
        const bool firstRun = AddUserForm->IsFirstRun();
        // A cancelled form for a deleted current profile leaves the first
        // remaining one current: somebody always plays.
        GSettings& settings = GetSettings();
        // The order of the tests matters: profiles are loaded only after a cancel with no current
        // player, and the count above 0 is what makes Profiles[0] valid.
        if (code == Cmd::AddUserCancel && settings.GetCurrentProfileName().IsEmpty() && settings.LoadProfiles() > 0)
            settings.SelectProfile(settings.Profiles[0].PlayerName);
        AddUserForm->Close();
        CloseForm(AddUserForm);
        CloseForm(ContentForm);
        CloseForm(SubMenu);
        // After a first run the player is left with the main menu alone. Otherwise a new profile
        // form is opened, since the old one was closed with the content form.
        if (!firstRun)
            ContentForm = new GProfileForm(Desktop, nullptr);
        return true;
    }
    case Cmd::CreditsDone:
        CloseForm(CreditsForm);
        GShowCursor(true);
        CreateMainMenuForm();
        return true;
    case Cmd::SaveGame:
    {
        // Only a running game saves; it takes the code before it gets here.
        GSaveRequest request;
        GSaveRequests::Take(parameter, request);
        GLogger::Message(0, "Save game: no game runs to save as %s", request.FileName.CStr());
        ShowCouldNotOpen();
        return true;
    }
    case Cmd::LoadGame:
    case Cmd::GameViewLoad:
    {
        GBaseString<char> name;
        // The parameter is a key to the stored name, not the name itself. It is resolved before
        // any form is closed, so an unknown key leaves the menus as they were.
        if (!GCommandNames::Take(parameter, name))
        {
            GLogger::Message(0, "Load game: no saved-game name under %u", parameter);
            return true;
        }
        CloseGameSettings();
        CloseForm(ContentForm);
        CloseForm(SubMenu);
        CloseForm(MainMenu);
        LoadSavedGame(name.CStr());
        return true;
    }
    default:
        return false;
    }
}

void GSuperWindow::LeaveOptions()
{
    // A game view takes the code before it gets here; in the front end Back
    // and Escape step back one level: the open page closes (each page has
    // saved its changes as they were made) and the options menu shows
    // nothing chosen; from the menu alone the main menu returns.
    auto* options = dynamic_cast<GOptionsMenuForm*>(SubMenu);
    // Without the options menu as submenu there is no level to step back from, and the code is
    // ignored.
    if (options == nullptr)
        return;
    if (ContentForm != nullptr)
    {
        CloseForm(ContentForm);
        options->SetHighlightedButton(nullptr);
        return;
    }
    // This point is reached only when no option page is open. If a game's settings were hidden by
    // MainOptions, the MainMultiplayer code posted below takes its settings branch and restores
    // the parked form.
    CloseForm(SubMenu);
    if (MainMenu != nullptr)
        MainMenu->SetHighlightedButton(nullptr);
    // Options opened over a game's settings: back to that game's menus.
    if (IsSettingsFormOpen())
        NotifyParents(Cmd::MainMultiplayer, 0);
}

// --- In game -------------------------------------------------------------------

void GSuperWindow::LeaveGameView()
{
    // Also works when no view is open, since deleting null does nothing. The scene pointer is
    // cleared after its release, so a second call does not release it again.
    CloseForm(GameView);
    // However the loading screen ended, nothing waits for it any more.
    LoadingInProgress = false;
    if (Scene != nullptr)
        Scene->Release();
    Scene = nullptr;
}

// The view goes first, then the campaign it played, and the menu is rebuilt before the notice so
// that the box opens over it. When another box or modal form is already up, the reason is not
// shown, as two modal boxes must not overlap.
void GSuperWindow::AbandonGame(const GWideString& reason)
{
    LeaveGameView();
    ReplaceCurrentCampaign(nullptr);
    CreateMainMenuForm();
    if (MessageBox == nullptr && GetModalForm() == nullptr)
        OpenNotice(GWideString(kTitle), reason);
}

void GSuperWindow::RestartGame(bool easy)
{
    LeaveGameView();
    GCampaign* old = GetCurrentCampaign();
    if (old == nullptr)
        return;
    const int32 kind = old->GetKind();
    // Only scenarios and single-player campaigns can be made again from their kind and name, which
    // is all that CreateCampaign gets below.
    if (kind != GCampaign::KindScenario && kind != GCampaign::KindSinglePlayer)
    {
        GLogger::Message(0, "Restart: a campaign of kind %d is not restarted", kind);
        return;
    }
    // Read before the old campaign is deleted; it is applied to the new one at the end.
    const int32 difficulty = old->GetDifficulty();
    // Takes ownership of the old campaign, so it stays alive while the new one is made from its
    // name and receives its heroes. It is deleted here, whether or not the new one could be
    // created, and only then does the new one become current.
    old = TakeCurrentCampaign();
    GCampaign* campaign = GetGameServices().CreateCampaign(kind, old->GetName().CStr());
    if (campaign != nullptr)
        campaign->CopyHeroes(*old);
    delete old;
    ReplaceCurrentCampaign(campaign);
    if (campaign == nullptr)
    {
        ShowCouldNotOpen();
        CreateMainMenuForm();
        return;
    }
    // Easy always gives 0. Otherwise hard (2) stays hard and everything else becomes 1: a campaign
    // restarted on easy and then restarted normally goes from 0 to 1, and so does a tutorial if it
    // still has its -1.
    campaign->SetDifficulty(easy ? 0 : difficulty == 2 ? 2 : 1);
    StartGame(false);
}

bool GSuperWindow::OnGameCommand(uint32 code, uint32, bool& handled)
{
    handled = true;
    switch (code)
    {
    case Cmd::GameRestart:
    case Cmd::GameRestartEasy:
        RestartGame(code == Cmd::GameRestartEasy);
        return true;
    case Cmd::GameToMainMenu:
        LeaveGameView();
        ReplaceCurrentCampaign(nullptr);
        DeleteMultiplayer();
        CreateMainMenuForm();
        return true;
    // Unlike GameToMainMenu, this keeps the multiplayer object. The connection, the slots and the
    // session end, but the object's mode is still needed to decide which lobby to reopen.
    case Cmd::GameToLobby:
        LeaveGameView();
        ReplaceCurrentCampaign(nullptr);
        CreateMainMenuForm();
        if (Multiplayer != nullptr)
        {
            Multiplayer->Disconnect();
            Multiplayer->ReleaseSlots();
            Multiplayer->CloseSession();
        }
        CloseForm(SubMenu);
        SubMenu = new GMultiMenuForm(Desktop);
        EnableMenuButtons();
        // An object in internet mode leads to the internet lobby; any other mode, or no object at
        // all, leads to the LAN one. OpenLobby then finds the mode unchanged and reuses the
        // object.
        NotifyParents(Multiplayer != nullptr && Multiplayer->GetMode() == GMultiplayer::ModeInternet
                          ? Cmd::MultiInternet
                          : Cmd::MultiLan,
                      0);
        return true;
    case Cmd::CampaignFinished:
        LeaveGameView();
        ReplaceCurrentCampaign(nullptr);
        CloseForm(ContentForm);
        CloseForm(SubMenu);
        CloseForm(MainMenu);
        CreditsForm = GetScreenFactory().CreateCreditsForm(Desktop);
        // The main menu was closed above, so it has to be rebuilt before the box can open over it;
        // otherwise the player would be left with an empty desktop.
        if (CreditsForm == nullptr)
        {
            CreateMainMenuForm();
            ShowCouldNotOpen();
        }
        return true;
    default:
        return false;
    }
}

// --- Multiplayer -----------------------------------------------------------------

bool GSuperWindow::EnsureMultiplayer(int32 mode)
{
    // False has two meanings: the object already existed in this mode, or none could be made.
    // Callers tell them apart by testing Multiplayer for null afterwards.
    if (Multiplayer != nullptr && Multiplayer->GetMode() == mode)
        return false;
    // An object of another mode is never converted; it is deleted and a new one is made for the
    // requested mode.
    DeleteMultiplayer();
    Multiplayer = GetGameServices().CreateMultiplayer(GetSettings().GetCurrentProfileName().CStr(), mode,
                                                      GMultiplayer::kVersion);
    if (Multiplayer == nullptr)
    {
        ShowCouldNotOpen();
        return false;
    }
    // Only a new object is reset, so that opening the lobby again does not disturb a game that is
    // being set up.
    Multiplayer->Reset();
    return true;
}

void GSuperWindow::OpenLobby(bool internet)
{
    const int32 mode = internet ? GMultiplayer::ModeInternet : GMultiplayer::ModeLan;
    const bool created = EnsureMultiplayer(mode);
    if (Multiplayer == nullptr)
        return;
    // A lobby is kept only when the multiplayer object was kept too. A newly made object gets a
    // new lobby, even if one for the other mode is still open.
    if (created || GetLobby() == nullptr)
    {
        CloseForm(ContentForm);
        ContentForm = GetScreenFactory().CreateLobbyForm(Desktop, internet ? 1 : 0, 0, nullptr);
        if (ContentForm == nullptr)
        {
            // Without a lobby the object has no use, so it goes as well and the next attempt
            // starts afresh.
            DeleteMultiplayer();
            ShowCouldNotOpen();
            return;
        }
    }
    GLobbyForm* lobby = GetLobby();
    // Set on every pass, also for a reused lobby, because MainOptions detaches the listener while
    // the options are open.
    Multiplayer->SetLobbyListener(lobby);
    lobby->FocusChat();
    // A local slot still marked human, with a settings form open, means that the player is already
    // in a game. The settings are brought back in front instead of leaving the player in the
    // lobby.
    if (IsSettingsFormOpen() && (Multiplayer->GetLocalSlotFlags() & GMultiplayer::kSlotHuman) != 0)
        NotifyParents(Cmd::LobbyBackToSettings, 0);
}

// Needs an open lobby, a multiplayer object and a selected address; if one is missing, nothing
// changes.
void GSuperWindow::JoinGame(bool fromCommandLine)
{
    GLobbyForm* lobby = GetLobby();
    if (lobby == nullptr || Multiplayer == nullptr)
        return;
    const GBaseString<char> address = lobby->GetSelectedAddress();
    if (address.IsEmpty())
        return;
    // A join from the command line takes the co-op choice from the settings; a join by hand takes
    // it from the game selected in the lobby.
    const bool coop = fromCommandLine ? GetSettings().Coop != 0 : lobby->IsSelectedCoop();
    Multiplayer->SetCoop(coop);
    Multiplayer->JoinServer(address.CStr());
    GGameSettingsForm* form = GetScreenFactory().CreateGameSettings(coop, Desktop, MainMenu, 0);
    if (form == nullptr)
    {
        // The join was already requested above, so it has to be undone when there is no form to
        // show it. The lobby has not been hidden yet and stays in view.
        Multiplayer->Disconnect();
        ShowCouldNotOpen();
        return;
    }
    (coop ? CoopGameSettings : MultiGameSettings) = form;
    Multiplayer->SetSettingsListener(form);
    Multiplayer->SetChatListener(form);
    lobby->RefreshButtons();
    // The lobby is hidden, not closed: it remains the ContentForm, and SettingsLeave or
    // SettingsToLobby shows it again.
    lobby->Show(false);
    DisableMenuButtons(Multiplayer->GetMode() == GMultiplayer::ModeInternet);
}

// Hosting works without a lobby form, so a null lobby is no reason to stop here; it is only
// skipped when the hiding is due.
void GSuperWindow::HostGame(bool coop)
{
    GLobbyForm* lobby = GetLobby();
    if (Multiplayer == nullptr)
        return;
    const GWideString name = HostedGameName(GetSettings().GetCurrentProfileName());
    GGameSettingsForm* form = GetScreenFactory().CreateGameSettings(coop, Desktop, MainMenu, 0);
    if (form == nullptr)
    {
        ShowCouldNotOpen();
        return;
    }
    (coop ? CoopGameSettings : MultiGameSettings) = form;
    // The form is registered before the server is made, so it is already listening when
    // CreateServer runs.
    Multiplayer->SetSettingsListener(form);
    Multiplayer->SetChatListener(form);
    if (!Multiplayer->CreateServer(name.CStr(), coop))
    {
        // The lobby pointer taken at the start may refer to the form deleted here, so it must not
        // be used after this line.
        CloseForm(ContentForm);
        // Both listeners are cleared before CloseGameSettings deletes the form they point to.
        Multiplayer->SetSettingsListener(nullptr);
        Multiplayer->SetChatListener(nullptr);
        // A settings form without a hosted game would only mislead.
        CloseGameSettings();
        return;
    }
    if (lobby != nullptr)
    {
        lobby->RefreshButtons();
        lobby->Show(false);
    }
    DisableMenuButtons(Multiplayer->GetMode() == GMultiplayer::ModeInternet);
}

bool GSuperWindow::OnMultiplayerCommand(uint32 code, uint32, bool& handled)
{
    handled = true;
    switch (code)
    {
    case Cmd::StartSkirmish:
    {
        // A skirmish that is already open is kept as it is, so choosing it again does not throw
        // away the player's settings.
        if (Multiplayer != nullptr && Multiplayer->GetMode() == GMultiplayer::ModeSkirmish &&
            dynamic_cast<GGameSettingsForm*>(ContentForm) != nullptr)
            return true;
        // The skirmish replaces whatever the start menu opened, also when
        // it cannot start; a skirmish left behind without its form is
        // ended first (the form ends it as it closes).
        CloseForm(ContentForm);
        if (Multiplayer != nullptr && Multiplayer->GetMode() == GMultiplayer::ModeSkirmish)
            DeleteMultiplayer();
        // False can only mean a failure here: the lines above removed any skirmish object, so
        // there is none to reuse. The player has already seen the message box.
        if (!EnsureMultiplayer(GMultiplayer::ModeSkirmish))
            return true;
        Multiplayer->SetLobbyListener(nullptr);
        Multiplayer->SetChatListener(nullptr);
        GGameSettingsForm* form = GetScreenFactory().CreateGameSettings(false, Desktop, MainMenu, 1);
        if (form == nullptr)
        {
            DeleteMultiplayer();
            ShowCouldNotOpen();
            return true;
        }
        // Stored as the content form, not in MultiGameSettings, so IsSettingsFormOpen stays false
        // and the menus do not treat the skirmish as a network game waiting to be resumed.
        ContentForm = form;
        Multiplayer->SetSettingsListener(form);
        Multiplayer->CreateServer(GWideString(GBaseString<char>(kSkirmishName)).CStr(), false);
        ContentForm->Show(true);
        return true;
    }
    case Cmd::MultiLan:
    case Cmd::MultiInternet:
        OpenLobby(code == Cmd::MultiInternet);
        return true;
    case Cmd::MainMultiplayer:
        // There are two ways through. With no settings form open, the multiplayer menu starts
        // afresh; otherwise the player returns to a game being set up, and its objects must
        // survive.
        if (!IsSettingsFormOpen())
        {
            // The lobby is already showing, so choosing the menu entry again must not tear down
            // its session.
            if (GetLobby() != nullptr)
                return true;
            CloseForm(ContentForm);
            DeleteMultiplayer();
            CloseForm(SubMenu);
            SubMenu = new GMultiMenuForm(Desktop);
            // The pause holds the player at a lobby that is starting; when
            // none opened (nothing chosen, or a box says why) the menu
            // stays usable.
            if (GetLobby() == nullptr)
                return true;
            // Without a timer the stamp is 0, which is also a possible time. That is why the
            // separate flag, not the stamp, says that the pause is running.
            MultiplayerStamp = GTimerInstance != nullptr ? GTimerInstance->GetTimeH() : 0;
            MultiplayerPause = true;
            DisableMenuButtonsLobby();
            return true;
        }
        // The content form may be an option page opened meanwhile. It is closed, and the form that
        // MainOptions parked takes its place. If the lobby is still the content form, nothing was
        // parked and this is skipped.
        if (GetLobby() == nullptr)
        {
            CloseForm(ContentForm);
            ContentForm = ParkedForm;
            ParkedForm = nullptr;
        }
        CloseForm(SubMenu);
        SubMenu = new GMultiMenuForm(Desktop);
        // The settings form is raised last, so it ends up in front of the content form, and both
        // lie above the new submenu.
        if (ContentForm != nullptr)
            Desktop->BringChildToFront(ContentForm);
        Desktop->BringChildToFront(OpenSettingsForm());
        DisableMenuButtons(Multiplayer != nullptr && Multiplayer->GetMode() == GMultiplayer::ModeInternet);
        // Goes through OpenLobby, which finds the mode unchanged, keeps the object, attaches the
        // lobby listener again and returns to the settings if the local player holds a slot.
        NotifyParents(Multiplayer != nullptr && Multiplayer->GetMode() == GMultiplayer::ModeInternet
                          ? Cmd::MultiInternet
                          : Cmd::MultiLan,
                      0);
        return true;
    case Cmd::LobbyLeave:
        DeleteMultiplayer();
        CloseForm(ContentForm);
        // The multiplayer menu itself stays open with nothing selected, so the player can choose a
        // kind of game again.
        if (auto* multiMenu = dynamic_cast<GMultiMenuForm*>(SubMenu))
            multiMenu->ClearSelection();
        return true;
    case Cmd::LobbyJoin:
    case Cmd::LobbyPendingJoin:
        JoinGame(code == Cmd::LobbyPendingJoin);
        return true;
    case Cmd::LobbyCreateGame:
    case Cmd::LobbyCreateCoopGame:
        HostGame(code == Cmd::LobbyCreateCoopGame);
        return true;
    case Cmd::LobbyBackToSettings:
        // The lobby and the settings form exist side by side, and only their visibility is
        // swapped, so neither loses its state. SettingsToLobby is the way back.
        if (GGameSettingsForm* form = OpenSettingsForm())
        {
            if (ContentForm != nullptr)
                ContentForm->Show(false);
            form->Show(true);
            form->FocusChat();
        }
        return true;
    case Cmd::SettingsToLobby:
        if (GGameSettingsForm* form = OpenSettingsForm())
        {
            form->Show(false);
            if (GLobbyForm* lobby = GetLobby())
            {
                lobby->Show(true);
                lobby->FocusChat();
            }
        }
        return true;
    case Cmd::SettingsLeave:
        // Tested first because a skirmish has no lobby to return to and its form is not one of
        // those that CloseGameSettings closes.
        if (Multiplayer != nullptr && Multiplayer->GetMode() == GMultiplayer::ModeSkirmish)
        {
            // Leaving a skirmish is back to the start menu's choices.
            CloseSkirmishForm();
            return true;
        }
        CloseGameSettings();
        if (Multiplayer != nullptr)
        {
            // Ends the connection and the session but keeps the object, so the lobby shown again
            // below can go on using it for another game.
            Multiplayer->Disconnect();
            Multiplayer->CloseSession();
        }
        if (GLobbyForm* lobby = GetLobby())
        {
            lobby->Show(true);
            lobby->RefreshButtons();
        }
        EnableMenuButtons();
        return true;
    // This code and the four after it only set a flag. No form is closed and no connection ended
    // while the command is being handled; that is left to the code that reads the flags.
    case Cmd::SettingsHostStarted:
        HostGameStarted = true;
        return true;
    case Cmd::SettingsKicked:
        Kicked = true;
        return true;
    case Cmd::SettingsCancelled:
        GameCancelled = true;
        return true;
    case Cmd::SettingsConnectFailedLater:
        ConnectFailedLater = true;
        return true;
    case Cmd::SettingsConnectFailed:
        ConnectFailed = true;
        return true;
    default:
        return false;
    }
}

// --- Menu buttons ------------------------------------------------------------------

void GSuperWindow::DisableMenuButtons(bool internet)
{
    for (int32 id : kMenuButtons)
        EnableChild(MainMenu, id, false);
    // Child 0 is switched off for an internet game and child 1 for a LAN game; the other one is
    // left as it is.
    if (auto* multiMenu = dynamic_cast<GMultiMenuForm*>(SubMenu))
        EnableChild(multiMenu, internet ? 0 : 1, false);
}

// Switches both submenu buttons on, so the caller need not know which one DisableMenuButtons had
// switched off.
void GSuperWindow::EnableMenuButtons()
{
    for (int32 id : kMenuButtons)
        EnableChild(MainMenu, id, true);
    if (auto* multiMenu = dynamic_cast<GMultiMenuForm*>(SubMenu))
    {
        EnableChild(multiMenu, 0, true);
        EnableChild(multiMenu, 1, true);
    }
}

// Must be undone by EnableMenuButtonsLobby, not by EnableMenuButtons: only the lobby variant
// covers button 4 and clears the lobby's busy state.
void GSuperWindow::DisableMenuButtonsLobby()
{
    for (int32 id : kMenuButtonsLobby)
        EnableChild(MainMenu, id, false);
    if (GLobbyForm* lobby = GetLobby())
        lobby->SetBusy(true);
}

void GSuperWindow::EnableMenuButtonsLobby()
{
    for (int32 id : kMenuButtonsLobby)
        EnableChild(MainMenu, id, true);
    // The lobby may have been closed during the pause; then only the menu buttons need restoring.
    if (GLobbyForm* lobby = GetLobby())
        lobby->SetBusy(false);
}
