// The game view's keyboard and HUD commands over the running mission (the
// controls' host), the command grid, the buy panel's buttons and the five
// small buttons, quick save and quick load.

#include <cstring>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/time/Timer.h"
#include "engine/include/LayoutTypes.h"
#include "frontend/Commands.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/LoadForm.h"
#include "frontend/Profile.h"
#include "frontend/SaveLoadForms.h"
#include "frontend/Settings.h"
#include "frontend/SuperWindow.h"
#include "game/GameServices.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/network/FrameExchange.h"
#include "game/units/unit/Unit.h"
#include "game/view/hud/GameResources.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"
#include "gui/EditBox.h"
#include "gui/TextBox.h"

namespace
{
// The lookup BuildCommandButtons hands to the buttons. Slot 0 means no binding; for it and for
// slots outside the table both outputs keep the values the caller gave them, so the caller must
// set them beforehand.
void ProfileHotkey(int32 slot, int& scanCode, uint8& modifiers)
{
    if (slot <= 0 || slot >= kHotkeyCount)
        return;
    const GHotkey& binding = GetCurrentOptions().Hotkeys[slot];
    scanCode = int(binding.BaseScancode);
    modifiers = binding.BaseCombo;
}

// The five small buttons of the button panel: caption and tooltip keys,
// their codes and binding slots, their places.
struct GSmallButton
{
    const char* Caption;
    const char* Tooltip;
    uint32 Code;
    int32 Slot;
    int X, Y;
};
// The order is fixed: the host addresses SmallButtons 0 to 2 as pause, play and fast forward and 3
// as objectives, and BuildCommandButtons derives the glyph numbers from the index.
const GSmallButton kSmallButtons[5] = {
    {nullptr, "KEY_GUI_Pause", HudCode::Pause, 11, 16, 10},
    {nullptr, "KEY_GUI_Play", HudCode::Play, 13, 46, 10},
    {nullptr, "KEY_GUI_FFWD", HudCode::FastForward, 14, 76, 10},
    {"KEY_GUI_ObjectivesBtn", "KEY_GUI_Objectives", HudCode::Objectives, 94, 109, 12},
    {"KEY_GUI_MenuBtn", "KEY_GUI_Menu", HudCode::Menu, 7, 204, 12},
};
// Shared by all five buttons. Their other glyphs take up 2 to 16, three for each button, so this
// is the next one after them.
constexpr int32 kSmallIdleGlyph = 17;
} // namespace

// Lets the controls act on the game without knowing the view. World, logic and multiplayer are
// fetched anew on each call and can be null, for instance before a mission is loaded; commands
// then do nothing and queries return a neutral value. It holds the view by reference, so the view
// must outlive it.
class GViewControlHost final : public GIViewControlHost
{
public:
    explicit GViewControlHost(GGameViewForm& view) : View(view) {}

    GWorld* World() { return View.Mission.GetWorld(); }
    GGameLogic* Logic() { return View.Mission.GetLogic(); }
    GMultiplayer* Multiplayer()
    {
        GSuperWindow* window = GSuperWindow::Get();
        return window != nullptr ? window->GetMultiplayer() : nullptr;
    }

    // --- Time and the profile ----
    uint64 NowMicroseconds() override
    {
        return GTimerInstance != nullptr ? uint64(GTimerInstance->GetTimeH()) : 0;
    }
    bool MatchesBinding(int32 slot, int scanCode, uint8 held) override
    {
        // Slot 0 is refused like an index outside the table, so an action without a binding can't
        // be triggered by a key.
        return slot > 0 && slot < kHotkeyCount &&
               GetCurrentOptions().Hotkeys[slot].Matches(uint32(scanCode), held);
    }
    float KeyboardScrollSpeed() override { return GetCurrentOptions().KeyboardScrollSpeed; }

    // --- The game ----
    bool HasWorld() override { return World() != nullptr; }
    bool HasMultiplayer() override { return Multiplayer() != nullptr; }
    bool IsSkirmish() override
    {
        return Multiplayer() != nullptr && Multiplayer()->GetMode() == GMultiplayer::ModeSkirmish;
    }
    bool IsCooperative() override { return Logic() != nullptr && Logic()->IsCooperative(); }
    bool IsMissionRunning() override
    {
        // The answer comes from the campaign's map state and not from the world, so a world that
        // already exists doesn't yet count as a running mission.
        const GCampaign* campaign = GetCurrentCampaign();
        return campaign != nullptr && campaign->MapState == GCampaign::MapRunning;
    }
    // The game logic of this build never holds fast forward back.
    bool IsFastForwardBlocked() override { return false; }
    int32 GetSpeed() override { return Logic() != nullptr ? Logic()->GetSpeed() : 0; }
    void SetSpeed(int32 speed) override
    {
        if (Logic() != nullptr)
            Logic()->SetSpeed(speed, true);
    }
    void StepPaused() override
    {
        if (Logic() == nullptr)
            return;
        // One logic step and the same length of scene time go together; without the second line
        // the drawn scene would fall behind the logic with each single step.
        Logic()->Step();
        View.Presentation.AdvanceSceneTime(GGameLogic::kStepMicroseconds);
    }
    void HighlightSpeedButtons(bool pause, bool play, bool fast) override
    {
        View.SmallButtons[0].SetHighlight(pause);
        View.SmallButtons[1].SetHighlight(play);
        View.SmallButtons[2].SetHighlight(fast);
    }
    int32 GetFrameDelay() override
    {
        GIFrameExchange* exchange = Logic() != nullptr ? Logic()->GetFrameExchange() : nullptr;
        return exchange != nullptr ? exchange->GetLatency() : 0;
    }

    // --- Movies and cinematics ----
    bool IsMoviePlaying() override
    {
        return GSuperWindow::Get() != nullptr && GSuperWindow::Get()->IsMoviePlaying();
    }
    void StopMovie() override
    {
        if (GSuperWindow::Get() != nullptr)
            GSuperWindow::Get()->StopMovie();
        // The dialog sound is stopped whether or not there is a main window or a movie, so a
        // skipped scene doesn't go on talking.
        if (GMission* mission = View.Mission.GetMission())
            mission->StopDialogSound();
    }
    bool IsCinematicRunning() override { return View.IsCinematic(); }
    // Only raises a flag; the cinematic is not ended within this call.
    void SkipCinematic() override { View.SkipCinematic = true; }
    // A second call before the cinematic ends takes the request back.
    void TogglePauseAfterCinematic() override { View.PauseAfterCinematic = !View.PauseAfterCinematic; }

    // --- The world ----
    bool IsInputBlocked() override { return View.IsInputBlocked(); }
    void SelectGroup(int32 group) override
    {
        if (World() != nullptr)
            World()->SelectGroup(group);
    }
    void AssignSelectionToGroup(int32 group) override
    {
        if (World() != nullptr)
            World()->AssignSelectionToGroup(group);
    }
    void AddSelectionToGroup(int32 group) override
    {
        if (World() != nullptr)
            World()->AddSelectionToGroup(group);
    }
    void ScrollCamera(float forward, float right) override
    {
        if (World() != nullptr)
            World()->PanCamera(forward, right);
    }
    void RotateCamera(float yaw, float pitch) override
    {
        if (World() != nullptr)
            World()->RotateCamera(yaw, pitch);
    }
    void ZoomCamera(float amount) override
    {
        if (World() != nullptr)
            World()->ZoomCamera(amount);
    }
    bool UnitExists(int32 unit) override { return World() != nullptr && World()->GetUnit(unit) != nullptr; }
    void SelectUnit(int32 unit, int32 op) override
    {
        if (World() != nullptr)
            World()->SelectUnit(unit, op);
    }
    bool IsOnlySelected(int32 unit) override
    {
        GWorld* world = World();
        // The unit must be selected itself; only then does a count of one below mean that it is
        // the one, and not that some other unit is selected alone.
        if (world == nullptr || !world->IsUnitSelected(unit))
            return false;
        int32 count = 0;
        // Starting at -1 finds the first used entry, and a negative result ends the walk. Bit 0 of
        // ClientSelection marks a selected unit, so other bits must not be counted.
        for (int32 i = world->UnitHeap.FindNextUsed(-1); i >= 0; i = world->UnitHeap.FindNextUsed(i))
            count += (world->UnitHeap[i]->ClientSelection & 1) != 0 ? 1 : 0;
        return count == 1;
    }
    int32 OuterUnit(int32 unit) override
    {
        const GUnit* found = World() != nullptr ? World()->GetUnit(unit) : nullptr;
        // The owner counts only if its index leads to an existing unit. The walk goes one level
        // up: for a unit inside B, itself inside C, the result is B. Without an owner, or for an
        // unknown unit, the given index comes back.
        if (found != nullptr && World()->GetUnit(found->OwnerUnitIdx) != nullptr)
            return found->OwnerUnitIdx;
        return unit;
    }
    void CentreCamera(int32 unit) override
    {
        float x = 0.0f, z = 0.0f;
        // The camera moves only when a ground position was found, so the zeros above never become
        // a target.
        if (World() != nullptr && World()->GetUnitGroundPosition(unit, x, z))
            World()->SetCameraTarget(x, z);
    }
    void Acknowledge(int32 unit) override
    {
        if (View.SelectionLogic != nullptr)
            View.SelectionLogic->Speech(unit, 13);
    }

    // --- Command writers ----
    void Order(uint8 task, bool queue) override
    {
        // This and the writers below change no unit themselves: they pass the order to the logic's
        // Cmd functions, and without a logic the order is dropped. New orders should take the same
        // way.
        if (Logic() != nullptr)
            Logic()->CmdOrder(task, queue);
    }
    void OrderByte(uint8 task, uint8 value, bool queue) override
    {
        if (Logic() != nullptr)
            Logic()->CmdOrderByte(task, value, queue);
    }
    void OrderUnit(uint8 task, int32 unit, bool queue) override
    {
        if (Logic() != nullptr)
            Logic()->CmdOrderUnit(task, uint32(unit), queue);
    }
    void SetFormation(int32 formation) override
    {
        if (Logic() != nullptr)
            Logic()->CmdSetFormation(formation);
    }
    void SetUnitOption(int32 option, bool on) override
    {
        if (Logic() != nullptr)
            Logic()->CmdSetUnitOption(option, on);
    }
    void LearnSkill(int32 hero, int32 skill) override
    {
        // RefreshCommandArea sets the hero to -1 when none is selected. The test must come before
        // the cast, which would turn -1 into 4294967295.
        if (Logic() != nullptr && hero >= 0)
            Logic()->CmdLearnSkill(uint32(hero), uint32(skill));
    }
    void CallSupport(int32 kind, float x, float z, uint32 parameter) override
    {
        if (Logic() != nullptr)
            Logic()->CmdCallSupport(uint32(kind), x, z, parameter);
    }
    void DirectControlInput(int32 unit, float forward, float turn, float strafe) override
    {
        if (Logic() != nullptr)
            Logic()->CmdDirectControlInput(unit, forward, turn, strafe);
    }
    void SetNetworkLatency(int32 latency) override
    {
        // The command takes the latency as one byte, so the value must lie between 0 and 255.
        if (Logic() != nullptr)
            Logic()->CmdSetNetworkLatency(uint8(latency));
    }

    // --- The view ----
    bool ButtonHoldsCommand(int32 command) override
    {
        return View.GetCommandButton(command).GetCommand() == command;
    }
    bool HasCornerMarker(int32 command) override { return View.GetCommandButton(command).HasCorner(); }
    bool ChangePurchaseList(int32 entry, int32 delta) override { return View.ChangePurchaseList(entry, delta); }
    bool BuyOffered(int32 entry) override { return View.BuyOffered(entry); }
    void RemoveOrderedName(int32 entry, int32 name) override { View.RemoveOrderedName(entry, name); }
    bool IsAutoModeOn(int32 command) override { return View.GetCommandButton(command).IsAutoMode(); }
    bool IsObjectivesButtonHighlighted() override { return View.SmallButtons[3].IsHighlighted(); }
    void HighlightObjectivesButton(bool on) override { View.SmallButtons[3].SetHighlight(on); }
    bool IsObjectivesFormOpen() override { return View.IsObjectivesFormOpen(); }
    void OpenObjectivesForm() override { View.OpenObjectivesForm(); }
    void CloseObjectivesForm() override { View.CloseObjectivesForm(); }
    bool IsChatShown() override { return View.ChatBox != nullptr && View.ChatBox->IsVisible(); }
    bool IsTeamChatChosen() override { return View.TeamChat != 0; }
    void HideChat() override
    {
        if (View.ChatBox != nullptr)
            View.ChatBox->Show(false);
    }
    void ShowChat(const GWideString& text) override
    {
        if (View.ChatBox == nullptr)
            return;
        // The text is set before the box appears, and the focus comes last so that the next keys
        // go to the box.
        View.ChatBox->SetText(text.CStr());
        View.ChatBox->Show(true);
        View.SetFocusedChild(View.ChatBox);
    }
    GWideString TakeChatText() override
    {
        if (View.ChatBox == nullptr)
            return GWideString();
        // Taking the text also closes the box, so a caller needs no HideChat after it. Without a
        // box the result is an empty text.
        const GWideString text(View.ChatBox->GetText());
        View.ChatBox->Show(false);
        return text;
    }
    void SendChat(const GWideString& text) override
    {
        if (GMultiplayer* multiplayer = Multiplayer())
            multiplayer->SendChat(text.CStr(), false);
    }
    void RunCheat(int32 cheat) override
    {
        // Unlike the command writers, the cheats change the world and the mission directly, for
        // the local player. An unknown number does nothing.
        GWorld* world = World();
        GMission* mission = View.Mission.GetMission();
        if (world == nullptr || mission == nullptr)
            return;
        const int32 local = world->GetLocalPlayer();
        switch (cheat)
        {
        case 0:
            world->GetPlayer(local).Money += 1000;
            mission->AddKeyMessage("KEY_Msg_CheatMoney", 5);
            break;
        case 1:
            // A switch: 0 becomes 1 and any other value becomes 0, so the same cheat turns the
            // effect off again. The shield below works alike.
            mission->OneShotKill[local] = mission->OneShotKill[local] != 0 ? 0 : 1;
            mission->AddKeyMessage("KEY_Msg_CheatKillBill", 5);
            break;
        case 2:
            mission->Shield[local] = mission->Shield[local] != 0 ? 0 : 1;
            mission->AddKeyMessage("KEY_Msg_CheatShield", 5);
            break;
        case 3:
            // The player's slot and the campaign's result are changed together; without a campaign
            // neither is touched, so the two can't disagree.
            if (GCampaign* campaign = GetCurrentCampaign())
            {
                world->GetPlayer(local).SlotState = 2;
                world->GetPlayer(local).ResultCode = -2;
                campaign->SetMissionResult(0);
            }
            break;
        case 4:
            for (int32 i = world->UnitHeap.FindNextUsed(-1); i >= 0; i = world->UnitHeap.FindNextUsed(i))
            {
                GUnit& unit = *world->UnitHeap[i];
                // The selection may include units of other players, so the owner is tested as
                // well; only the local player's selected units gain experience.
                if ((unit.ClientSelection & 1) != 0 && unit.Player == local)
                    unit.AddExperience(1000.0f);
            }
            mission->AddKeyMessage("KEY_Msg_CheatXP", 5);
            break;
        case 5:
            mission->SetAllSupportsEnabled(true);
            mission->AddKeyMessage("KEY_Msg_CheatSupport", 5);
            break;
        default:
            break;
        }
    }
    bool IsGameMenuOpen() override { return View.IsGameMenuOpen(); }
    bool IsLoadingFormOpen() override { return GLoadForm::Get() != nullptr; }
    void OpenGameMenu(int32 style) override { View.OpenGameMenu(style); }
    void CloseMenus(bool resume) override { View.CloseMenus(resume); }
    bool OnMenuCommand(GWidget* sender, uint32 code, uint32 parameter) override
    {
        return View.OnMenuCommand(sender, code, parameter);
    }
    void ToggleMessageLog() override
    {
        if (View.MessageLog != nullptr)
            View.MessageLog->Show(!View.MessageLog->IsVisible());
    }
    void QuickSave() override { View.QuickSave(); }
    void QuickLoad() override { View.QuickLoad(); }
    void RequestScreenshot() override
    {
        // An empty name means that no picture was made, and then nothing is logged.
        const std::string name = View.TakeScreenshot();
        if (!name.empty())
            GLogger::Message(0, "Screenshot %s", name.c_str());
    }
    void SwapViewButtons() override { View.SwapViewButtons(); }
    int32 ViewButtonOf(GWidget* sender) override { return View.ViewButtonOf(sender); }
    void ToggleFullScreen() override { View.ToggleFullScreen(); }
    void StepDisplayMode(int32 direction) override { View.StepDisplayMode(direction); }
    bool IsMovieRecordMode() override { return GetSettings().MovieRecord != 0; }
    void ToggleMovieCapture() override { View.ToggleMovieCapture(); }
    GBaseString<char> EquipmentChoiceName(int32 choice) override
    {
        const GArray<GBaseString<char>>& names = View.InfoPanel.GetChoiceNames();
        // The choice is an index into the names the info panel lists at this moment; one outside
        // the list gives an empty name instead of reading past the end.
        return choice >= 0 && choice < names.GetCount() ? names[choice] : GBaseString<char>();
    }
    void AssignEquipment(const GBaseString<char>& name, uint8 flag) override
    {
        if (Logic() != nullptr)
            Logic()->CmdAssignEquipment(name.CStr(), flag);
    }
    void SendToWindow(uint32 code, uint32 parameter) override { View.SendCommand(code, parameter); }
    void SendToSelf(uint32 code, uint32 parameter) override { View.SendCommand(code, parameter); }
    bool IsEndMessageShown() override { return View.EndMissionShown; }
    // The end-of-mission message's own way on (outro, then the next map or
    // the menus) is the in-game forms'.
    void CloseEndMessage() override { View.OnMenuCommand(&View, HudCode::EndMessageClosed, 0); }
    void LoadSavedGame(uint32 parameter) override
    {
        // The end-of-mission state is cleared before the command goes out, so it can't hold on
        // into the loaded game. The parameter stands for the save name, like the one QuickLoad
        // makes with GCommandNames::Put.
        View.EndMissionShown = false;
        View.SendCommand(Cmd::GameViewLoad, parameter);
    }
    void SaveGame(uint32 parameter) override
    {
        GSaveRequest request;
        GCampaign* campaign = GetCurrentCampaign();
        // The parameter is a ticket for a stored request. Take stands first in the test, so the
        // request is fetched even when there is no campaign to save.
        if (!GSaveRequests::Take(parameter, request) || campaign == nullptr)
            return;
        const GBaseString<char> directory = GetSettings().GetProfileDirectory();
        // The outcome is reported only on failure, and only while there is a mission to show the
        // message in.
        if (!campaign->SaveGame(directory.CStr(), request.FileName.CStr(), request.DisplayName.CStr()))
            if (GMission* mission = View.Mission.GetMission())
                mission->AddKeyMessage("KEY_Msg_SaveFailed", 1);
    }

private:
    GGameViewForm& View;
};

// --- The view's side --------------------------------------------------------------

std::unique_ptr<GIViewControlHost> GGameViewForm::MakeControlHost()
{
    // The host refers back to this view, so it must be destroyed no later than the view.
    return std::make_unique<GViewControlHost>(*this);
}

// Offers a command to its takers in a fixed order, and the first that accepts it ends the search.
// Hero screens and order pages come first, then the controls, or before those exist the forms and
// the base class.
bool GGameViewForm::OnCommand(GWidget* sender, uint32 code, uint32 parameter)
{
    // The hero pool and the promotion view answer ahead of the HUD, also
    // while the end-of-mission state holds the rest back.
    if (OnHeroScreenCommand(code))
        return true;
    // The info game panel turns the pages of the order being put together.
    if (code == InfoGameCode::TeamPage)
    {
        // The parameter carries a signed step: 0xFFFFFFFF reads as -1. Whatever its size, it turns
        // one page, and the page stays within 0 and TeamPages - 1; with three pages that is 0 to
        // 2. The code counts as handled even at either end.
        const int32 step = int32(parameter);
        if (step < 0 && Purchase.ShownPage > 0)
            --Purchase.ShownPage;
        else if (step > 0 && Purchase.ShownPage < Purchase.TeamPages - 1)
            ++Purchase.ShownPage;
        return true;
    }
    // Once the controls exist their answer is final and the lines below aren't reached. The forms'
    // codes still get to OnMenuCommand, because the controls can call it through their host.
    if (Controls != nullptr)
        return Controls->OnCommand(sender, code, parameter);
    // Before the mission runs only the forms' codes apply.
    if (OnMenuCommand(sender, code, parameter))
        return true;
    return GGameView::OnCommand(sender, code, parameter);
}

// Finds the button for a command and never fails, as it returns a reference. Whoever must know
// that the button really shows the command has to compare GetCommand, as ButtonHoldsCommand does.
GCommandButton& GGameViewForm::GetCommandButton(int32 command)
{
    // These commands sit on the buy panel, where the button is found by what it holds now and not
    // by a fixed place.
    if (command >= 42 && command <= 46)
    {
        for (GCommandButton& button : BuyButtons)
            if (button.GetCommand() == command)
                return button;
        // No buy button holds the command at present, so the first one stands in.
        return BuyButtons[0];
    }
    // A command outside the table falls back to entry 0: both -1 and kInfoCount give the cell of
    // CommandInfos[0].
    const GCommandInfo& info = CommandInfos[command >= 0 && command < CommandGrid::kInfoCount ? command : 0];
    return Grid[CommandGrid::CellOf(info.Row, info.Column)];
}

void GGameViewForm::BuildCommandButtons()
{
    SetHotkeyLookup(&ProfileHotkey);
    // The table must be filled before the loops below read entry 0, which serves as the starting
    // command of every button until RefreshCommandArea gives the grid its real ones.
    CommandGrid::InitCommandInfos(CommandInfos);
    for (GCommandButton& button : Grid)
    {
        CommandPanel.InsertChild(&button);
        button.SetCommand(CommandInfos[0]);
    }
    for (GCommandButton& button : BuyButtons)
    {
        BuyPanel.InsertChild(&button);
        button.SetCommand(CommandInfos[0]);
    }
    const uint32 sheet = GameResources::GetSheet(GameResources::GameUpperPanelWidgetInfo);
    for (int32 i = 0; i < 5; ++i)
    {
        const GSmallButton& look = kSmallButtons[i];
        GSimpleButton& button = SmallButtons[i];
        button.SetRect(look.X, look.Y, 0, 0);
        ButtonPanel.InsertChild(&button);
        // Each button has three glyphs in a row on the sheet, passed as first, third, second:
        // button 0 uses 2, 4, 3 and button 4 uses 14, 16, 15.
        button.Create(sheet, 3 * i + 2, 3 * i + 4, 3 * i + 3, kSmallIdleGlyph, look.Caption);
        button.SetCommand(int32(look.Code), true, look.Slot, GLocalizer::Get().Lookup(look.Tooltip));
    }
    // Comes last because the layout reads the size of the buttons set up above.
    LayoutCommandButtons();
}

void GGameViewForm::LayoutCommandButtons()
{
    // The first button's size stands for all, so the grid relies on equal buttons. At 50 by 40,
    // row 1 and column 2 land at x = 15 + 2 * 64 = 143 and y = 36 + 40 = 76.
    const int w = Grid[0].GetWidth(), h = Grid[0].GetHeight();
    for (int32 r = 0; r < CommandGrid::kRows; ++r)
        for (int32 c = 0; c < CommandGrid::kColumns; ++c)
            Grid[CommandGrid::CellOf(r, c)].SetPosition(15 + c * (w + 14), 36 + r * h);
    const int bw = BuyButtons[0].GetWidth(), bh = BuyButtons[0].GetHeight();
    // Five buttons to a row, without the gap of the grid. Button 7 falls in column 2 of row 1: at
    // 50 by 40 that is x = 115, y = 76.
    for (int32 i = 0; i < CommandGrid::kBuyButtons; ++i)
        BuyButtons[i].SetPosition(15 + (i % 5) * bw, 36 + (i / 5) * bh);
}

void GGameViewForm::RefreshCommandArea()
{
    // Hands the current HudState to the mouse and the controls, then shows the buy panel, the
    // skill panel or the command grid. HudState must be up to date before the call.
    if (Controls == nullptr || Mouse == nullptr)
        return;
    // The size is the target's, so the array in HudState must have the same element type and be at
    // least as long; this holds for the next copy too.
    std::memcpy(Mouse->CommandAvailability, HudState.Availability, sizeof Mouse->CommandAvailability);
    std::memcpy(Controls->CommandSecondState, HudState.SecondState, sizeof Controls->CommandSecondState);
    Controls->DirectControlUnit = HudState.SpecialUnit;
    Controls->SkillPoints = HudState.SkillPoints;
    // -1 tells LearnSkill that there is no hero, and it then sends nothing.
    Controls->SkillHero = HudState.SelectedHero ? HudState.SelectedUnit : -1;
    const int32 pending = Mouse->PendingCommand;
    // A selected building that sells puts the buy panel in its mode.
    Purchase.PurchaseMode = HudState.PurchaseMode;
    Purchase.BuyingAt = HudState.BuyingAt;
    // Reads the purchase mode, so that must be copied first. The buy panel goes ahead of the skill
    // panel: a selling building shows it even while the skill command is pending.
    if (pending == 20 || Purchase.PurchaseMode != GPurchaseRecord::ModeOrder)
        RefreshBuyPanel();
    else if (pending == CommandGrid::kSkillCommand)
    {
        // The learn code reads the hero and points the panel shows.
        Controls->SkillHero = HudState.Skills.Hero;
        Controls->SkillPoints = HudState.Skills.Points;
        BuyPanel.Show(false);
        SkillPanel.Show(true);
        CommandPanel.Show(false);
        const GGameVariables& variables = GetGameVariables();
        SkillPanel.Refresh(HudState.Skills, variables.SkillPrototypes, SKILL_TYPE_COUNT);
    }
    else
    {
        CommandPanel.Show(true);
        BuyPanel.Show(false);
        SkillPanel.Show(false);
        // PlanGrid works out from the HUD state what each cell shows, and ApplyGrid writes that to
        // the buttons. Until this has run, GetCommandButton may return a cell with an earlier
        // command.
        CommandGrid::ApplyGrid(CommandInfos, Grid, CommandGrid::PlanGrid(CommandInfos, HudState));
        for (GHudLabel& label : OrderLabels)
            label.Show(false);
    }
    // Runs after the grid is applied, since that may give the smoke cell a new command, and for
    // every choice of panel, so the recharge display keeps up while the grid is hidden.
    CommandGrid::ApplySmokeRecharge(GetCommandButton(CommandGrid::kSmoke), HudState.SmokeRecharge);
}

// --- Quick save and load ------------------------------------------------------------

void GGameViewForm::QuickSave()
{
    // Either pointer may be null: without a mission the save still runs but shows no messages, and
    // without a campaign it counts as failed.
    GCampaign* campaign = GetCurrentCampaign();
    GMission* mission = Mission.GetMission();
    if (mission != nullptr)
        mission->AddKeyMessage("KEY_Msg_Quicksave", 5);
    // The message shows before the save takes its time.
    AppendMessages();
    RenderOneFrame();
    const GBaseString<char> directory = GetSettings().GetProfileDirectory();
    const bool saved =
        campaign != nullptr &&
        campaign->SaveGame(directory.CStr(), kQuickSave, GLocalizer::Get().Lookup("KEY_Msg_Quick").CStr());
    // The first message is already on the screen by now, so a failure adds a second one.
    if (!saved && mission != nullptr)
        mission->AddKeyMessage("KEY_Msg_SaveFailed", 1);
}

void GGameViewForm::QuickLoad()
{
    GSaveHeader header;
    const GBaseString<char> directory = GetSettings().GetProfileDirectory();
    // The header is read only to learn whether there is a quick save that can be read; its
    // contents aren't used here. The running mission goes on untouched when the test fails.
    if (GetGameServices().ReadSaveHeader(directory.CStr(), kQuickSave, header))
    {
        // A command carries just a number, so Put stores the name and returns the value that
        // stands for it. The loading itself is left to whoever handles the command.
        SendCommand(Cmd::GameViewLoad, GCommandNames::Put(kQuickSave));
        return;
    }
    if (GMission* mission = Mission.GetMission())
        mission->AddKeyMessage("KEY_Msg_QuickLoadFail", 1);
}
