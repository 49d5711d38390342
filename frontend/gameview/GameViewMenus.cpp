// The game view's in-game menus and forms: the menu stack on the menu
// background and its codes, saving from the save form, the objectives
// form, and the end-of-mission message with the way on after it.

#include <memory>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/time/Timer.h"
#include "frontend/Commands.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/InGameForms.h"
#include "frontend/LoadForm.h"
#include "frontend/MenuBackground.h"
#include "frontend/Profile.h"
#include "frontend/SaveLoadForms.h"
#include "frontend/ScreenFactory.h"
#include "frontend/Settings.h"
#include "frontend/SuperWindow.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/network/Multiplayer.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/MissionVariables.h"
#include "gui/CheckBox.h"
#include "gui/EditBox.h"
#include "gui/TextBox.h"
#include "gui/Window.h"

namespace
{
// Colours of the objectives list.
constexpr uint32 kPrimaryTitle = 0xFFFFFF3Fu;
constexpr uint32 kOptionalTitle = 0xFFCCAA20u;
constexpr uint32 kFailedTitle = 0xFFCA4324u;
constexpr uint32 kSucceededTitle = 0xFF3FAFAFu;
constexpr uint32 kDescription = 0xFFFFFFFFu;
constexpr uint32 kFinishedDescription = 0xFFAFAFAFu;

GWideString Localised(const char* key)
{
    return GLocalizer::Get().Lookup(key);
}

// An id that finds no check box is ignored, because dynamic_cast gives null for a null pointer or
// another widget type.
void SetCheck(GForm* form, int32 id, bool checked)
{
    if (auto* box = dynamic_cast<GCheckBox*>(form->FindChild(id)))
        box->SetChecked(checked);
}

// A missing check box reads as unchecked, so callers can ask without first testing which variant
// of the form is open.
bool IsChecked(GForm* form, int32 id)
{
    auto* box = dynamic_cast<GCheckBox*>(form->FindChild(id));
    return box != nullptr && box->IsChecked();
}

// Takes the pointer by reference so that the member itself becomes null. The rest of the class
// tests these members against nullptr to learn whether a form is open, so a plain delete would
// leave those tests true. Calling it on a null pointer does nothing.
template <typename T> void DeleteForm(T*& form)
{
    delete form;
    form = nullptr;
}
} // namespace

GForm* GGameViewForm::GetGameMenu() const
{
    return GameMenu;
}

// The presence of the window's multiplayer object decides this, so a skirmish, which is a mode of
// that object, counts as multiplayer too.
bool GGameViewForm::IsMultiplayerGame() const
{
    const GSuperWindow* window = GSuperWindow::Get();
    return window != nullptr && window->GetMultiplayer() != nullptr;
}

// True for a multiplayer game that is not cooperative. While there is no game logic yet, a
// multiplayer game counts as a players' game.
bool GGameViewForm::IsPlayersGame() const
{
    const GGameLogic* logic = Mission.GetLogic();
    return IsMultiplayerGame() && (logic == nullptr || !logic->IsCooperative());
}

void GGameViewForm::SendToWindow(uint32 code, uint32 parameter)
{
    if (Parent != nullptr)
        Parent->NotifyParents(code, parameter);
}

// --- The menu stack -------------------------------------------------------------

void GGameViewForm::OpenGameMenu(int style)
{
    // An open menu is kept as it is, whatever style is asked for. A caller that needs another
    // style has to call CloseMenus first, as the PendingRH case does.
    if (GameMenu != nullptr || MenuBackground == nullptr)
        return;
    GameMenu = new GGameMenu(MenuBackground, this, style, IsMultiplayerGame());
}

void GGameViewForm::DeleteSubForms()
{
    DeleteForm(SubForm);
    DeleteForm(SubMenu);
}

// Clears the in-game forms without resuming the game. The objectives form is deleted directly
// here, so its check box states are not copied back as CloseObjectivesForm does.
void GGameViewForm::DeleteInGameForms()
{
    CloseMenus(false);
    DeleteForm(ObjectivesForm);
    if (EndMissionMessage != nullptr)
        EndMissionMessage->Dismiss();
    DeleteForm(EndMissionMessage);
    DeleteForm(HintDialog);
}

// Deletes the sub forms before the game menu. Pass false when the caller sets the speed itself
// later or goes on to another screen, true when play should simply continue.
void GGameViewForm::CloseMenus(bool resume)
{
    DeleteSubForms();
    DeleteForm(GameMenu);
    if (resume)
        ResumeRequestedSpeed();
}

// Stops only a single-player game; a multiplayer game runs on behind the menu. RequestedSpeed is
// not written here, and ResumeRequestedSpeed reads it when the menu closes.
void GGameViewForm::PauseForMenu()
{
    GGameLogic* logic = Mission.GetLogic();
    if (logic != nullptr && !IsMultiplayerGame())
        logic->SetSpeed(0, true);
}

void GGameViewForm::ResumeRequestedSpeed()
{
    GGameLogic* logic = Mission.GetLogic();
    const GCampaign* campaign = GetCurrentCampaign();
    const int32 speed = RequestedSpeed;
    // In a multiplayer game only speed 1 gets through; a requested 0 or 2, for example, leaves the
    // speed alone.
    if (logic == nullptr || (speed != 1 && IsMultiplayerGame()))
        return;
    // A running speed is applied only while the campaign's map is running, so closing a menu after
    // the mission has ended does not start the game again. A requested speed of 0 skips this test,
    // so a pause is still applied.
    if (speed != 0 && (campaign == nullptr || campaign->MapState != GCampaign::MapRunning))
        return;
    logic->SetSpeed(speed, true);
}

// Central handler for codes from the menus, the hint dialog and the HUD. The checks run in order
// of precedence: the end message first, then the hint, then the menu codes, and last the HUD
// codes. The other methods here also call it directly to reuse a menu action.
bool GGameViewForm::OnMenuCommand(GWidget*, uint32 code, uint32 parameter)
{
    using namespace InGameCode;
    // The end-of-mission message governs alone.
    if (EndMissionShown && EndMissionMessage != nullptr)
    {
        // While the message is up, every other code is swallowed by returning true, so no menu can
        // open over it.
        if (code == EndMissionContinue)
            LeaveEndMission();
        return true;
    }
    if (code == HintClose && HintDialog != nullptr)
    {
        DeleteForm(HintDialog);
        SetFocus();
        ResumeRequestedSpeed();
        return false;
    }
    switch (code)
    {
    case AbortRestart:
        SendToWindow(Cmd::GameRestart, 0);
        return true;
    case AbortToMenu:
        SendToWindow(Cmd::GameToMainMenu, 0);
        return true;
    case AbortQuit:
        SendToWindow(Cmd::GameQuit, 0);
        return true;
    case AbortMultiplayer:
    {
        const GMultiplayer* multiplayer =
            GSuperWindow::Get() != nullptr ? GSuperWindow::Get()->GetMultiplayer() : nullptr;
        // A skirmish returns to the main menu and has no lobby to go back to. In any other case,
        // including a missing multiplayer object, the lobby code is sent.
        const bool skirmish = multiplayer != nullptr && multiplayer->GetMode() == GMultiplayer::ModeSkirmish;
        SendToWindow(skirmish ? Cmd::GameToMainMenu : Cmd::GameToLobby, 0);
        return true;
    }
    case AbortCredits:
        SendToWindow(Cmd::CampaignFinished, 0);
        return true;
    case AbortBack:
    case MenuBack:
    case Cmd::CloseLoadForm:
    case Cmd::CloseOptions:
    case Cmd::CloseSaveForm:
        // Closing a load, options or save form takes down the whole stack, not just that form, and
        // play resumes.
        CloseMenus(true);
        return true;
    case MenuSave:
        DeleteSubForms();
        SubForm = new GGameSaveForm(MenuBackground, this, true);
        return true;
    case MenuLoad:
        DeleteSubForms();
        SubForm = GetScreenFactory().CreateGameLoadForm(MenuBackground, this, 1);
        return true;
    case MenuOptions:
        DeleteSubForms();
        // The options menu opens its last page at once ("AMO0" and the
        // others arrive while it is being made).
        SubMenu = new GOptionsMenuForm(MenuBackground, this);
        return true;
    case MenuAbort:
        DeleteSubForms();
        SubForm = new GAbortMenu(MenuBackground, this, IsMultiplayerGame());
        return true;
    case Cmd::OpenGameOptions:
    case Cmd::OpenGraphicsOptions:
    case Cmd::OpenAudioOptions:
        // Only the previous page is deleted. DeleteSubForms would also delete SubMenu, the options
        // menu these codes come from and which has to stay beside the page.
        DeleteForm(SubForm);
        SubForm = GetScreenFactory().CreateOptionsPage(
            code == Cmd::OpenGameOptions       ? GIScreenFactory::OptionsGame
            : code == Cmd::OpenGraphicsOptions ? GIScreenFactory::OptionsGraphics
                                               : GIScreenFactory::OptionsAudio,
            MenuBackground, this, 1);
        return true;
    case Cmd::LoadGame:
        CloseMenus(false);
        // Cleared before the load is passed on, so that the end-of-mission branch above cannot
        // swallow commands in the loaded game.
        EndMissionShown = false;
        SendToWindow(Cmd::GameViewLoad, parameter);
        return true;
    case Cmd::SaveGame:
    {
        // The menus go first because SaveGame renders a frame, which should show the game and not
        // the save form. The speed stays untouched until the save is done.
        CloseMenus(false);
        GSaveRequest request;
        // The parameter identifies a stored request holding the file and display names. If none
        // can be taken, nothing is saved, but the menus are still closed and the game resumes.
        if (GSaveRequests::Take(parameter, request))
            SaveGame(request.FileName.CStr(), request.DisplayName);
        ResumeRequestedSpeed();
        return true;
    }
    case ObjectivesOptions:
        if (IsPlayersGame())
        {
            if (ObjectivesForm != nullptr)
            {
                // Slot 2 of ObjectivesChecks holds the share vision choice; slots 0 and 1 hold the
                // optional and finished filters of the mission variant.
                ObjectivesChecks[2] = IsChecked(ObjectivesForm, GObjectivesForm::CheckShareVision) ? 1 : 0;
                TeamChat = IsChecked(ObjectivesForm, GObjectivesForm::CheckTeamChat) ? 1 : 0;
            }
            if (GGameLogic* logic = Mission.GetLogic())
                logic->CmdSetShareVision(ObjectivesChecks[2] != 0);
        }
        else
            FillObjectives(ObjectiveList);
        return true;
    case Cmd::PendingRH:
        // Any open menu must go first, since OpenGameMenu does nothing while one exists.
        CloseMenus(false);
        if (ChatBox != nullptr)
            ChatBox->Show(false);
        OpenGameMenu(GGameMenu::ButtonLoad);
        for (int32 id :
             {int32(GGameMenu::ButtonBack), int32(GGameMenu::ButtonSave), int32(GGameMenu::ButtonOptions)})
            if (GWidget* button = GameMenu != nullptr ? GameMenu->FindChild(id) : nullptr)
                button->Show(false);
        SubForm = GetScreenFactory().CreateGameLoadForm(MenuBackground, this, 1);
        return true;
    default:
        break;
    }
    // The HUD does not act while the in-game menu is open.
    if (GameMenu != nullptr)
        return false;
    if (code == HudObjectives)
    {
        if (ObjectivesForm != nullptr)
            CloseObjectivesForm();
        else
            OpenObjectivesForm();
        return true;
    }
    if (code == HudMenu)
    {
        if (ChatBox != nullptr)
            ChatBox->Show(false);
        // No menu opens and nothing is paused while a load form exists, yet the code still counts
        // as handled.
        if (GLoadForm::Get() == nullptr)
        {
            OpenGameMenu(-1);
            PauseForMenu();
        }
        return true;
    }
    return false;
}

// --- Saving ---------------------------------------------------------------------

bool GGameViewForm::SaveGame(const char* fileName, const GWideString& description)
{
    // Without a timer both readings are 0, so the log shows zero seconds instead of failing.
    const int64 started = GTimerInstance != nullptr ? GTimerInstance->GetTimeH() : 0;
    GMission* mission = Mission.GetMission();
    if (mission != nullptr)
        mission->AddMessage(GMissionText(Localised("KEY_Msg_Save")), 5);
    // The message is on screen while the game is written.
    AppendMessages();
    RenderOneFrame();
    GCampaign* campaign = GetCurrentCampaign();
    const GBaseString<char> directory = GetSettings().GetProfileDirectory();
    // Having no campaign counts as a failed save and takes the same path as a write error.
    const bool saved =
        campaign != nullptr && campaign->SaveGame(directory.CStr(), fileName, description.CStr());
    if (!saved)
    {
        if (mission != nullptr)
            mission->AddMessage(GMissionText(Localised("KEY_Msg_SaveFailed")), 1);
        GLogger::Warning("Saving %s failed", fileName != nullptr ? fileName : "");
        return false;
    }
    const int64 ended = GTimerInstance != nullptr ? GTimerInstance->GetTimeH() : 0;
    // The factor turns timer units into seconds: a difference of 2500000 is logged as 2.5.
    GLogger::Message(0, "Game saved... (%f sec)", double(ended - started) * 0.000001);
    return true;
}

// --- Objectives -----------------------------------------------------------------

void GGameViewForm::OpenObjectivesForm()
{
    if (ObjectivesForm != nullptr)
        return;
    const bool players = IsPlayersGame();
    ObjectivesForm = new GObjectivesForm(this, this, players);
    PlacePortraits();
    if (players)
    {
        SetCheck(ObjectivesForm, GObjectivesForm::CheckShareVision, ObjectivesChecks[2] != 0);
        SetCheck(ObjectivesForm, GObjectivesForm::CheckTeamChat, ObjectivesChecks[2] != 0);
        return;
    }
    // The boxes must be set before FillObjectives runs, because it reads its filters from the
    // boxes and not from ObjectivesChecks.
    SetCheck(ObjectivesForm, GObjectivesForm::CheckOptional, ObjectivesChecks[0] != 0);
    SetCheck(ObjectivesForm, GObjectivesForm::CheckFinished, ObjectivesChecks[1] != 0);
    FillObjectives(ObjectiveList);
}

void GGameViewForm::CloseObjectivesForm()
{
    if (ObjectivesForm == nullptr)
        return;
    // The filters are kept for the next opening and must be read before the form is deleted. The
    // players' variant leaves both slots as they were.
    if (!ObjectivesForm->IsPlayersVariant())
    {
        ObjectivesChecks[0] = IsChecked(ObjectivesForm, GObjectivesForm::CheckOptional) ? 1 : 0;
        ObjectivesChecks[1] = IsChecked(ObjectivesForm, GObjectivesForm::CheckFinished) ? 1 : 0;
    }
    DeleteForm(ObjectivesForm);
    PlacePortraits();
    SetFocus();
}

// Rebuilds the whole list from the current check boxes, so it can be called again whenever a
// filter or an objective changes. It does nothing if the form is closed or is the players'
// variant.
void GGameViewForm::FillObjectives(const GArray<GMissionObjectiveInfo>& objectives)
{
    if (ObjectivesForm == nullptr || ObjectivesForm->IsPlayersVariant())
        return;
    auto* list = ObjectivesForm->GetControl<GTextBox>(GObjectivesForm::TextList);
    list->Clear();
    const bool showOptional = IsChecked(ObjectivesForm, GObjectivesForm::CheckOptional);
    const bool showFinished = IsChecked(ObjectivesForm, GObjectivesForm::CheckFinished);
    bool first = true;
    for (const GMissionObjectiveInfo& objective : objectives)
    {
        const bool optional = objective.Secondary;
        const bool finished = objective.State == 2 || objective.State == 3;
        // Both filters must let an objective through: a finished optional one appears only when
        // both boxes are checked.
        if ((optional && !showOptional) || (finished && !showFinished))
            continue;
        if (!first)
            list->AddText(GWideString(u" "), GObjectivesForm::kSeparatorColor);
        // Cleared only after the filters, so hidden objectives leave no separator at the top of
        // the list.
        first = false;
        GWideString title = objective.Name;
        title += u" (";
        title += Localised(optional ? "KEY_GUI_OPTIONAL" : "KEY_GUI_PRIMARY");
        if (finished)
        {
            title += u" : ";
            title += Localised(objective.State == 2 ? "KEY_GUI_SUCCEEDED" : "KEY_GUI_FAILED");
        }
        title += u")";
        // The outcome outranks the kind. An optional objective in state 3 gets kFailedTitle, not
        // kOptionalTitle, and its title reads as the name followed by the optional and failed
        // texts in brackets.
        const uint32 colour = objective.State == 3   ? kFailedTitle
                              : objective.State == 2 ? kSucceededTitle
                              : optional             ? kOptionalTitle
                                                     : kPrimaryTitle;
        list->AddText(title, colour);
        const GWideString description =
            objective.Description.IsEmpty() ? GWideString(u" ") : objective.Description;
        AddTextLines(*list, description, finished ? kFinishedDescription : kDescription);
    }
}

void GGameViewForm::SetPlayerChecks(bool state)
{
    if (ObjectivesForm == nullptr || !ObjectivesForm->IsPlayersVariant())
        return;
    SetCheck(ObjectivesForm, GObjectivesForm::CheckShareVision, state);
    SetCheck(ObjectivesForm, GObjectivesForm::CheckTeamChat, state);
}

// --- The end of a mission -------------------------------------------------------

void GGameViewForm::ShowEndMission()
{
    const GCampaign* campaign = GetCurrentCampaign();
    const bool success = campaign != nullptr && campaign->MapState == GCampaign::MapCompleted;
    GArray<GWideString> lines;
    lines.Add(EndMissionText());
    CloseMenus(false);
    // Closed through its own method rather than just deleted, so the player's filters are kept.
    CloseObjectivesForm();
    EndMissionMessage = new GEndMissionMessage(MenuBackground, this, success, &lines);
}

void GGameViewForm::LeaveEndMission()
{
    EndMissionMessage->Show(false);
    EndMissionMessage->Dismiss();
    DeleteForm(EndMissionMessage);
    SetFocus();
    if (GMission* mission = Mission.GetMission())
        mission->PauseMusic();
    GCampaign* campaign = GetCurrentCampaign();
    const bool won = campaign != nullptr && campaign->MapState == GCampaign::MapCompleted;
    const GBaseString<char> next = GetMissionVariables().NextCampaignMap;
    const GBaseString<char> outro =
        campaign != nullptr ? GetGameVariables().GetOutro(campaign->GetName().CStr()) : GBaseString<char>();
    // The outro plays only after a win. The promotion step is then handed to the movie as its
    // follow-up action, with the next map's name; otherwise the promotion view opens at once.
    if (won && !outro.IsEmpty())
    {
        PlayIngameMovie(outro.CStr(), ActionPromotion, next.CStr());
        return;
    }
    ShowPromotionView(won, !next.IsEmpty());
}

void GGameViewForm::ContinueAfterMission(bool leave)
{
    GMissionVariables& variables = GetMissionVariables();
    const GBaseString<char> next = variables.NextCampaignMap;
    // Must be cleared before the OnMenuCommand calls below, which the end-of-mission branch could
    // otherwise swallow.
    EndMissionShown = false;
    GCampaign* campaign = GetCurrentCampaign();
    const bool won = campaign != nullptr && campaign->MapState == GCampaign::MapCompleted;
    const uint32 quit = IsMultiplayerGame() ? InGameCode::AbortMultiplayer : InGameCode::AbortToMenu;
    if (won && variables.LastCampaign)
    {
        OnMenuCommand(this, InGameCode::AbortCredits, 0);
        return;
    }
    if (!won)
    {
        OnMenuCommand(this, quit, 0);
        return;
    }
    // From here on the mission is won, which also means campaign is not null. Difficulty 0 is
    // raised to 1 before NextMap runs; other values stay.
    if (campaign->GetDifficulty() == 0)
        campaign->SetDifficulty(1);
    const GBaseString<char> saved = campaign->NextMap(GetSettings().GetProfileDirectory().CStr());
    // NextMap has already run when leave is looked at, so going back to the menu does not skip it.
    // An empty result leaves no game to load and also ends at the menu or lobby.
    if (saved.IsEmpty() || leave)
    {
        OnMenuCommand(this, quit, 0);
        return;
    }
    const GBaseString<char> intro = GetGameVariables().GetIntroOutro(next.CStr());
    if (intro.IsEmpty())
        LoadSavedGame(saved.CStr());
    else
        PlayIngameMovie(intro.CStr(), ActionLoadSavedGame, saved.CStr());
}

// --- Hints ----------------------------------------------------------------------

void GGameViewForm::ShowHint(const char* key)
{
    GProfile& profile = GetCurrentOptions();
    if (key == nullptr || !profile.Hints || HintDialog != nullptr || IsCinematic() || IsMultiplayerGame())
        return;
    ResetInput();
    // A key is added to this list when its hint is shown, so each hint appears once per profile.
    for (const GBaseString<char>& shown : profile.DisabledHints)
        if (shown.CompareCStr(key, true) == 0)
            return;
    GWindow* window = GetWindow();
    if (window != nullptr && window->GetModalForm() != nullptr)
    {
        // Only one hint can wait; a later one replaces it. It is not marked as shown until its
        // dialog really opens.
        WaitingHint = key;
        return;
    }
    WaitingHint = GBaseString<char>();
    if (GGameLogic* logic = Mission.GetLogic())
        logic->SetSpeed(0, true);
    HintDialog = new GHintDialog(this, this, GBaseString<char>(key));
    // Centres the dialog in the view: with a width of 1000 and a dialog of 400, its left edge is
    // at 300.
    HintDialog->SetPosition((Width - HintDialog->GetWidth()) / 2, (Height - HintDialog->GetHeight()) / 2);
    profile.DisabledHints.Add(GBaseString<char>(key));
    if (!GetSettings().SaveCurrentProfile())
        GLogger::Warning("The profile could not be saved after hint %s", key);
}

void GGameViewForm::OpenWaitingHint()
{
    if (WaitingHint.IsEmpty())
        return;
    GWindow* window = GetWindow();
    if (window != nullptr && window->GetModalForm() != nullptr)
        return;
    // ShowHint assigns WaitingHint itself, so it is given a separate copy of the key rather than a
    // pointer into the member being cleared.
    const GBaseString<char> key = WaitingHint;
    WaitingHint = GBaseString<char>();
    ShowHint(key.CStr());
}
