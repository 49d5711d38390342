#pragma once
// The game view's keyboard and its command handler: key presses matched
// against the player's 101 bindings (once-per-press actions and the held
// camera and direct-control keys, applied for the time they were held),
// the game speed the player asks for, and the four-character codes the
// HUD's buttons and panels send, turned into selection changes, orders,
// speed changes and codes for the main window. Like the mouse
// (MouseInput.h) it reaches the mission, the window and the forms only
// through a host, so it runs without a window; the mouse's state machine
// holds the pending command, the cursor mode and the modifier keys both
// share.

#include "core/templates/BaseString.h"
#include "game/view/hud/MouseInput.h"
#include "gui/Widget.h"

class GIViewControlHost
{
public:
    virtual ~GIViewControlHost() = default;

    // --- Time and the profile ----
    virtual uint64 NowMicroseconds() = 0;
    // The binding test of the profile's slot for a press of scanCode with
    // the held modifiers (bits 1 Shift, 2 Ctrl, 4 Alt).
    virtual bool MatchesBinding(int32 slot, int scanCode, uint8 held) = 0;
    virtual float KeyboardScrollSpeed() = 0;

    // --- The game ----
    virtual bool HasWorld() = 0;
    // A multiplayer game object exists.
    virtual bool HasMultiplayer() = 0;
    virtual bool IsSkirmish() = 0;
    virtual bool IsCooperative() = 0;
    // The campaign's mission runs (not before its start, not after its end).
    virtual bool IsMissionRunning() = 0;
    virtual bool IsFastForwardBlocked() = 0;
    virtual int32 GetSpeed() = 0;
    virtual void SetSpeed(int32 speed) = 0;
    // One logic sub-step and its scene time while paused.
    virtual void StepPaused() = 0;
    virtual void HighlightSpeedButtons(bool pause, bool play, bool fast) = 0;
    // The multiplayer game's frame delay.
    virtual int32 GetFrameDelay() = 0;

    // --- Movies and cinematics ----
    virtual bool IsMoviePlaying() = 0;
    // Stops the movie and the dialog voice.
    virtual void StopMovie() = 0;
    virtual bool IsCinematicRunning() = 0;
    virtual void SkipCinematic() = 0;
    virtual void TogglePauseAfterCinematic() = 0;

    // --- The world ----
    // "-hidegui", or the world's interface not allowed.
    virtual bool IsInputBlocked() = 0;
    virtual void SelectGroup(int32 group) = 0;
    virtual void AssignSelectionToGroup(int32 group) = 0;
    virtual void AddSelectionToGroup(int32 group) = 0;
    virtual void ScrollCamera(float forward, float right) = 0;
    virtual void RotateCamera(float yaw, float pitch) = 0;
    virtual void ZoomCamera(float amount) = 0;
    virtual bool UnitExists(int32 unit) = 0;
    virtual void SelectUnit(int32 unit, int32 op) = 0;
    // The unit is selected and nothing else is (one non-building and no
    // building, or one building alone).
    virtual bool IsOnlySelected(int32 unit) = 0;
    // The unit's container when it sits in one, else the unit.
    virtual int32 OuterUnit(int32 unit) = 0;
    virtual void CentreCamera(int32 unit) = 0;
    // The unit says its acknowledgement.
    virtual void Acknowledge(int32 unit) = 0;

    // --- Command writers (the queue flag: Shift held) ----
    virtual void Order(uint8 task, bool queue) = 0;
    virtual void OrderByte(uint8 task, uint8 value, bool queue) = 0;
    virtual void OrderUnit(uint8 task, int32 unit, bool queue) = 0;
    virtual void SetFormation(int32 formation) = 0;
    virtual void SetUnitOption(int32 option, bool on) = 0;
    virtual void LearnSkill(int32 hero, int32 skill) = 0;
    virtual void CallSupport(int32 kind, float x, float z, uint32 parameter) = 0;
    virtual void DirectControlInput(int32 unit, float forward, float turn, float strafe) = 0;
    virtual void SetNetworkLatency(int32 latency) = 0;

    // --- The view ----
    // The grid button of the command's cell holds that command now.
    virtual bool ButtonHoldsCommand(int32 command) = 0;
    // The automatic-mode flag of the button showing the command, and
    // whether it has a corner marker.
    virtual bool HasCornerMarker(int32 command) = 0;
    // The reinforcement order on the buy panel: one item more (delta 1) or
    // less (-1) of offered entry; false when entry is no offer or nothing
    // changed. A view without purchases has no list.
    virtual bool ChangePurchaseList(int32 entry, int32 delta)
    {
        (void)entry;
        (void)delta;
        return false;
    }
    // Buying at the selected building (purchase modes 1 and 2): the offered
    // entry is bought at once; false while the view is not buying there.
    virtual bool BuyOffered(int32 entry)
    {
        (void)entry;
        return false;
    }
    // The ordered unit of entry named by its name index goes.
    virtual void RemoveOrderedName(int32 entry, int32 name)
    {
        (void)entry;
        (void)name;
    }
    virtual bool IsAutoModeOn(int32 command) = 0;
    virtual bool IsObjectivesButtonHighlighted() = 0;
    virtual void HighlightObjectivesButton(bool on) = 0;
    virtual bool IsObjectivesFormOpen() = 0;
    virtual void OpenObjectivesForm() = 0;
    virtual void CloseObjectivesForm() = 0;
    virtual bool IsChatShown() = 0;
    // Team chat chosen in the objectives form: the line opens as a team line.
    virtual bool IsTeamChatChosen() = 0;
    virtual void HideChat() = 0;
    // Shows the chat line with the text and the keyboard focus.
    virtual void ShowChat(const GWideString& text) = 0;
    // The chat line's text, the line hidden.
    virtual GWideString TakeChatText() = 0;
    // A chat line to the other players of a multiplayer game.
    virtual void SendChat(const GWideString& text) = 0;
    // One of the six cheats of a single-player game, 0 to 5.
    virtual void RunCheat(int32 cheat) = 0;
    virtual bool IsGameMenuOpen() = 0;
    virtual bool IsLoadingFormOpen() = 0;
    virtual void OpenGameMenu(int32 style) = 0;
    virtual void CloseMenus(bool resume) = 0;
    // The in-game forms' codes; true when taken.
    virtual bool OnMenuCommand(GWidget* sender, uint32 code, uint32 parameter) = 0;
    virtual void ToggleMessageLog() = 0;
    virtual void QuickSave() = 0;
    virtual void QuickLoad() = 0;
    virtual void RequestScreenshot() = 0;
    // Ally view and own view swap; the notification button's targeting.
    virtual void SwapViewButtons() = 0;
    // Which of the minimap panel's view buttons sent a code.
    virtual int32 ViewButtonOf(GWidget* sender) = 0;
    // The window's full-screen flag flipped; the next smaller (-1) or
    // larger (1) full-screen mode, in full screen only. Both lay the HUD
    // out again.
    virtual void ToggleFullScreen() = 0;
    virtual void StepDisplayMode(int32 direction) = 0;
    // "-movierec" was given; capturing switched on or off.
    virtual bool IsMovieRecordMode() = 0;
    virtual void ToggleMovieCapture() = 0;
    // The equipment choice's prototype name (empty for none) and the
    // hand-out written for the selection.
    virtual GBaseString<char> EquipmentChoiceName(int32 choice) = 0;
    virtual void AssignEquipment(const GBaseString<char>& name, uint8 flag) = 0;
    // Up to the main window.
    virtual void SendToWindow(uint32 code, uint32 parameter) = 0;
    // The codes the view sends itself ("FU00" from Tab).
    virtual void SendToSelf(uint32 code, uint32 parameter) = 0;
    // The end-of-mission message is up; its close ("ME00").
    virtual bool IsEndMessageShown() = 0;
    virtual void CloseEndMessage() = 0;
    // A saved game's file name sent with "AGL0", taken from its table.
    virtual void LoadSavedGame(uint32 parameter) = 0;
    virtual void SaveGame(uint32 parameter) = 0;
};

// The minimap panel's view buttons, as ViewButtonOf names them.
namespace ViewButton
{
inline constexpr int32 kNone = 0;
inline constexpr int32 kAllyView = 1;
inline constexpr int32 kOwnView = 2;
inline constexpr int32 kNotify = 3;
} // namespace ViewButton

// HUD codes the view handles.
namespace HudCode
{
inline constexpr uint32 Pause = GCode("CU00");
inline constexpr uint32 Play = GCode("DU00");
inline constexpr uint32 FastForward = GCode("EU00");
inline constexpr uint32 Objectives = GCode("FU00");
inline constexpr uint32 Menu = GCode("GU00");
inline constexpr uint32 UnitIcon = GCode("IU00");
inline constexpr uint32 PassengerIcon = GCode("JU00");
inline constexpr uint32 HeroPortrait = GCode("KU00");
inline constexpr uint32 PassengerRight = GCode("LU00");
inline constexpr uint32 LearnSkill = GCode("UL00");
inline constexpr uint32 CloseSkills = GCode("VL00");
inline constexpr uint32 EndMessageClosed = GCode("ME00");
inline constexpr uint32 AbortRestart = GCode("FA00");
inline constexpr uint32 Quit = GCode("GA00");
inline constexpr uint32 AbortExit = GCode("HA00");
inline constexpr uint32 QuitMultiplayer = GCode("JA00");
inline constexpr uint32 Credits = GCode("KA00");
inline constexpr uint32 LoadGame = GCode("AGL0");
inline constexpr uint32 SaveGame = GCode("AVS0");
inline constexpr uint32 EquipmentChoice = GCode("CE00");
// To the main window.
inline constexpr uint32 Restart = GCode("VG00");
inline constexpr uint32 ToMainMenu = GCode("WG00");
inline constexpr uint32 Exit = GCode("XG00");
inline constexpr uint32 ToLobby = GCode("[G00");
inline constexpr uint32 ShowCredits = GCode("\\G00");
} // namespace HudCode

class GViewControls
{
public:
    static constexpr int kScanCodes = 512;
    // Camera turn and zoom per microsecond a key is held.
    static constexpr float kTurnPerUs = 0.000001f;
    static constexpr float kZoomPerUs = 0.00004f;

    // requestedSpeed: the view's, which its frame update reads too.
    GViewControls(GIViewControlHost& host, GMouseInput& mouse, int32& requestedSpeed)
        : Host(host), Mouse(mouse), RequestedSpeed(requestedSpeed)
    {
    }

    // Always true: the view takes every key.
    bool OnKeyDown(int scanCode);
    bool OnKeyUp(int scanCode);
    // The per-frame step: direct control rebuilt from the held keys, each
    // held key applied for the time since the last frame.
    void FrameStep();
    // The binding test with the modifiers held now.
    bool IsHotkey(int scanCode, int32 slot);
    void ApplyHeldKey(uint64 now, int scanCode);
    void SendDirectControlInput();
    void SetGameSpeed(int32 speed);
    // Clears the held keys, modifiers and direct control.
    void ResetInput();
    // The cheat a typed line names, -1 for none: its 32-bit key (the MD5
    // digest of its UTF-16 code units, folded) against the six kept keys.
    static int32 CheatOf(const GWideString& text);

    // The view's command handler; false passes the code on.
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter);

    // --- Copies of the HUD state the input reads ----
    uint8 CommandSecondState[36] = {};
    int32 DirectControlUnit = -1;
    // The hero whose skills the skill page shows and his unspent points.
    int32 SkillHero = -1;
    int32 SkillPoints = 0;
    // Per support code 42-46, the parameter its record carries (the buy
    // panel's supports); 0 when none.
    uint32 SupportParams[5] = {};
    // The equipment record's flag: the choices name the linked items.
    bool EquipmentLinked = false;

    uint64 KeyPressTime[kScanCodes] = {};
    uint64 LastFrameTime = 0;
    float DirectControl[3] = {};
    float SentDirectControl[3] = {};

private:
    bool SingleOrSkirmish();
    uint8 HeldModifiers() const;
    bool Queue() const { return Mouse.Shift(); }
    bool SecondState(int32 command) const { return CommandSecondState[command] != 0; }
    bool Available(int32 command) const { return Mouse.CommandAvailability[command] != 0; }
    void Pause();
    void SpeedButtons(int32 speed);
    void Toggle(int32 command);
    bool PressAction(int scanCode);
    void EscapeKey();
    void ChatKey();
    bool GridCommand(GWidget* sender, uint32 parameter);
    void EquipmentChoice(int32 choice);
    bool RightPress(uint32 parameter);

    GIViewControlHost& Host;
    GMouseInput& Mouse;
    int32& RequestedSpeed;
};
