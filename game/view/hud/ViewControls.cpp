/*
 * Turns key events and HUD commands into calls on Host and changes to the shared Mouse state.
 * OnKeyDown records the press and modifiers, then hands the key to PressAction for its
 * once-per-press action; FrameStep applies held keys for the time since the last frame, and
 * OnKeyUp adds the remainder. OnCommand filters widget codes and passes button presses on to
 * GridCommand or RightPress. Mouse.PendingCommand ties the two sides together, since it decides
 * which page a press is meant for, and RequestedSpeed remembers the wanted speed across pauses.
 */
#include "game/view/hud/ViewControls.h"

#include <initializer_list>

#include "gui/Button.h"

#include "core/base/MD5.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/UnitTypes.h"
#include "game/view/hud/InfoGamePanel.h"

namespace
{
// Binding slots.
constexpr int32 kSlotEscape = 7, kSlotChat = 8, kSlotQuickSave = 9, kSlotQuickLoad = 10, kSlotSpace = 11,
                kSlotPauseStep = 12, kSlotNormal = 13, kSlotFast = 14, kSlotFastest = 15,
                kSlotGroupFirst = 47, kSlotGroupLast = 55, kSlotTab = 94, kSlotBackspace = 95,
                kSlotFullScreen = 38, kSlotSmallerMode = 39, kSlotLargerMode = 40, kSlotScreenshot = 92,
                kSlotMovieCapture = 96, kSlotLatencyDown = 97, kSlotLatencyUp = 98, kSlotNotify = 99,
                kSlotViewSwap = 100;
// Slots of the held keys, in the order they are tested, and of direct
// control.
constexpr int32 kSlotScrollLeft = 16, kSlotScrollRight = 17, kSlotScrollUp = 18, kSlotScrollDown = 19,
                kSlotZoomIn = 20, kSlotZoomInPad = 21, kSlotZoomOut = 22, kSlotZoomOutPad = 23,
                kSlotYawLeft = 24, kSlotYawRight = 25, kSlotPitchDown = 26, kSlotPitchUp = 27,
                kSlotForward = 28, kSlotBackward = 29, kSlotTurnLeft = 30, kSlotTurnRight = 31,
                kSlotStrafeLeft = 32, kSlotStrafeRight = 33;

// Scan codes of the modifier keys (0x100: the right-hand key).
constexpr int kScanShiftLeft = 0x2A, kScanShiftRight = 0x36, kScanCtrl = 0x1D, kScanAlt = 0x38;

// Index 0 Shift, 1 Ctrl, 2 Alt, -1 another key; bit 1 the left key, 2 the
// right.
int32 ModifierOf(int scanCode, int32& bit)
{
    // Right Shift has a code of its own, while right Ctrl and Alt share the left key's code and
    // differ by 0x100. So 0x11D gives index 1 with bit 2, and 0x1D gives index 1 with bit 1.
    const bool right = (scanCode & 0x100) != 0;
    const int code = scanCode & 0xFF;
    bit = right || code == kScanShiftRight ? 2 : 1;
    if (code == kScanShiftLeft || code == kScanShiftRight)
        return 0;
    if (code == kScanCtrl)
        return 1;
    if (code == kScanAlt)
        return 2;
    return -1;
}

// Keys whose once-per-press action is targeting a command.
struct GTargetKey
{
    int32 Slot;
    int32 Command;
};
// These keys start targeting without an availability test, unlike the order keys below.
constexpr GTargetKey kTargetKeys[] = {
    {60, 1},  {61, 2},  {63, 7},  {64, 8},  {65, 9},  {66, 10}, {84, 26}, {85, 25}, {87, 28},
    {88, 29}, {89, 30}, {90, 31}, {80, 32}, {81, 24}, {82, 33}, {86, 34}, {83, 35}, {kSlotNotify, 47},
};
// Orders of the keys with an availability test: slot, command, task.
struct GOrderKey
{
    int32 Slot;
    int32 Command;
    uint8 Task;
};
constexpr GOrderKey kOrderKeys[] = {
    {62, 3, TARGET_TASK_STOP},
    {67, 4, TARGET_TASK_UNLOAD_PASSENGERS},
    {68, 5, TARGET_TASK_UNLOAD_ALL},
    {78, 6, TARGET_TASK_DROP_GEAR},
};
// Toggles: slot, command.
constexpr int32 kToggleKeys[][2] = {{70, 11}, {71, 12}, {72, 13}, {73, 15}, {76, 18}, {75, 17}};
// The six cheats, as their keys only: money, one-shot kills, shield, the
// mission won, experience for the selection, every support.
constexpr uint32 kCheatKeys[6] = {0x26BF4F6Bu, 0x4E147A7Eu, 0x592DFF1Bu, 0x86201A47u, 0xC1CC425Fu, 0xF3D01C18u};
// Formation keys: slot, formation.
constexpr int32 kFormationKeys[][2] = {{56, 2}, {58, 0}, {57, 1}};
} // namespace

// --- Keys ------------------------------------------------------------------------

uint8 GViewControls::HeldModifiers() const
{
    // Left and right keys count alike here: 1 for Shift, 2 for Ctrl, 4 for Alt. Shift and Alt
    // together give 5.
    return uint8((Mouse.ModifierKeys[0] != 0 ? 1 : 0) | (Mouse.ModifierKeys[1] != 0 ? 2 : 0) |
                 (Mouse.ModifierKeys[2] != 0 ? 4 : 0));
}

// The answer depends on the modifiers held at the moment of the call, so Mouse.ModifierKeys must
// be brought up to date before a key is tested.
bool GViewControls::IsHotkey(int scanCode, int32 slot)
{
    return Host.MatchesBinding(slot, scanCode, HeldModifiers());
}

bool GViewControls::SingleOrSkirmish()
{
    return !Host.HasMultiplayer() || Host.IsSkirmish();
}

void GViewControls::SpeedButtons(int32 speed)
{
    Host.HighlightSpeedButtons(speed == 0, speed == 1, speed == 2);
}

void GViewControls::Pause()
{
    // RequestedSpeed is left alone on purpose of the callers: the pause key and button zero it
    // themselves, while EscapeKey keeps it so that the game can go on at the old speed after a
    // save.
    if (SingleOrSkirmish())
    {
        Host.SetSpeed(0);
        SpeedButtons(0);
    }
}

void GViewControls::SetGameSpeed(int32 speed)
{
    // The wish is stored before the tests, so a speed refused now is still the one the space key
    // asks for later. Zero is not stored, as it would erase the speed to return to.
    if (speed > 0)
        RequestedSpeed = speed;
    // In a multiplayer game that is no skirmish only normal speed gets through. Pausing needs no
    // running mission, but any other speed does, and speeds above 1 also need fast forward to be
    // unblocked.
    if (speed != 1 && !SingleOrSkirmish())
        return;
    if (speed != 0 && !Host.IsMissionRunning())
        return;
    if (speed > 1 && Host.IsFastForwardBlocked())
        return;
    Host.SetSpeed(speed);
    SpeedButtons(speed);
}

void GViewControls::Toggle(int32 command)
{
    // SecondState picks which of the command's two orders goes out. Commands 13, 17 and 18 all set
    // the unit state and share UNITSTATE_NORMAL as their first order. A command not listed does
    // nothing.
    const bool second = SecondState(command);
    switch (command)
    {
    case 11:
        Host.OrderByte(TARGET_TASK_CHANGE_BEHAVIOR, second ? UNIT_BEHAVIOR_HOLDMOVE : UNIT_BEHAVIOR_FREEMOVE,
                       Queue());
        break;
    case 12:
        Host.Order(second ? TARGET_TASK_HOLDFIRE_OFF : TARGET_TASK_HOLDFIRE_ON, Queue());
        break;
    case 13:
        Host.OrderByte(TARGET_TASK_CHANGE_UNITSTATE, second ? UNITSTATE_LAY : UNITSTATE_NORMAL, Queue());
        break;
    case 15:
        Host.Order(second ? TARGET_TASK_UNHIDE_OUTERGUNNERS : TARGET_TASK_HIDE_OUTERGUNNERS, Queue());
        break;
    case 17:
        Host.OrderByte(TARGET_TASK_CHANGE_UNITSTATE, second ? UNITSTATE_SUPPLYMODE : UNITSTATE_NORMAL,
                       Queue());
        break;
    case 18:
        Host.OrderByte(TARGET_TASK_CHANGE_UNITSTATE, second ? UNITSTATE_FIREPOSITION : UNITSTATE_NORMAL,
                       Queue());
        break;
    default:
        break;
    }
}

bool GViewControls::OnKeyDown(int scanCode)
{
    // Zero means the key is up. Only the first press is stamped, so repeated key-down events for a
    // held key do not move its start time.
    if (scanCode >= 0 && scanCode < kScanCodes && KeyPressTime[scanCode] == 0)
        KeyPressTime[scanCode] = Host.NowMicroseconds();
    int32 bit = 0;
    // Each side has its own bit, so letting go of one Shift key while the other is down leaves
    // Shift held. This must come before the hotkey tests below, which read these bits.
    if (const int32 modifier = ModifierOf(scanCode, bit); modifier >= 0)
        Mouse.ModifierKeys[modifier] |= bit;
    // A movie takes every key, and so does a running cinematic below; neither lets one through to
    // PressAction.
    if (Host.IsMoviePlaying())
    {
        if (IsHotkey(scanCode, kSlotEscape))
            Host.StopMovie();
        return true;
    }
    if (Host.HasWorld() && Host.IsCinematicRunning())
    {
        // In a cooperative multiplayer game Escape does not skip the cinematic.
        if (IsHotkey(scanCode, kSlotEscape) && !(Host.HasMultiplayer() && Host.IsCooperative()))
            Host.SkipCinematic();
        else if (IsHotkey(scanCode, kSlotSpace))
            Host.TogglePauseAfterCinematic();
        return true;
    }
    PressAction(scanCode);
    return true;
}

// Tests the slots in a fixed order and stops at the first match, so when one key fits several
// slots the earlier test wins. A matched key counts as handled even when its action is refused;
// false means no slot matched.
bool GViewControls::PressAction(int scanCode)
{
    for (int32 slot = kSlotGroupFirst; slot <= kSlotGroupLast; ++slot)
    {
        if (!IsHotkey(scanCode, slot))
            continue;
        // Slots 47 to 55 are groups 1 to 9.
        const int32 group = slot - 46;
        if (Mouse.Shift())
        {
            // Shift adds to the group and then selects the whole of it. Blocked input stops the
            // selecting but not the change to the group.
            Host.AddSelectionToGroup(group);
            if (!Host.IsInputBlocked())
            {
                Host.SelectGroup(group);
                Mouse.PendingCommand = 0;
            }
        }
        else if (Mouse.Ctrl())
            Host.AssignSelectionToGroup(group);
        else if (!Host.IsInputBlocked())
        {
            Host.SelectGroup(group);
            Mouse.PendingCommand = 0;
        }
        return true;
    }
    // Space pauses only while the game runs. At speed 0 it falls through to the next test and
    // resumes, whereas the pause key at speed 0 advances the paused game by a step.
    if (IsHotkey(scanCode, kSlotPauseStep) || (IsHotkey(scanCode, kSlotSpace) && Host.GetSpeed() != 0))
    {
        if (Host.GetSpeed() == 0)
            Host.StepPaused();
        else
            Pause();
        RequestedSpeed = 0;
        return true;
    }
    if (IsHotkey(scanCode, kSlotSpace))
    {
        // After a pause by key or button RequestedSpeed is 0, so the game resumes at 1. If a speed
        // was chosen while it stood still, say 2, that one is tried instead.
        SetGameSpeed(RequestedSpeed > 0 ? RequestedSpeed : 1);
        return true;
    }
    if (IsHotkey(scanCode, kSlotNormal))
    {
        RequestedSpeed = 1;
        if (Host.IsMissionRunning())
        {
            Host.SetSpeed(1);
            SpeedButtons(1);
        }
        return true;
    }
    for (const int32 slot : {kSlotFast, kSlotFastest})
        if (IsHotkey(scanCode, slot))
        {
            const int32 speed = slot == kSlotFast ? 2 : 8;
            // Kept even when the speed cannot be set now, as in SetGameSpeed.
            RequestedSpeed = speed;
            if (SingleOrSkirmish() && Host.IsMissionRunning() && !Host.IsFastForwardBlocked())
            {
                Host.SetSpeed(speed);
                SpeedButtons(speed);
            }
            return true;
        }
    if (IsHotkey(scanCode, kSlotTab))
    {
        // Goes by the same command code as the objectives button, so OnCommand keeps the form and
        // the button's light in step.
        Host.SendToSelf(HudCode::Objectives, 0);
        return true;
    }
    if (IsHotkey(scanCode, kSlotBackspace))
    {
        Host.ToggleMessageLog();
        return true;
    }
    if (IsHotkey(scanCode, kSlotQuickSave) || IsHotkey(scanCode, kSlotQuickLoad))
    {
        // Refused without a word in multiplayer and skirmish games.
        if (!Host.HasMultiplayer())
        {
            if (IsHotkey(scanCode, kSlotQuickSave))
                Host.QuickSave();
            else
                Host.QuickLoad();
        }
        return true;
    }
    if (IsHotkey(scanCode, kSlotFullScreen))
    {
        Host.ToggleFullScreen();
        return true;
    }
    for (const int32 slot : {kSlotSmallerMode, kSlotLargerMode})
        if (IsHotkey(scanCode, slot))
        {
            Host.StepDisplayMode(slot == kSlotSmallerMode ? -1 : 1);
            return true;
        }
    for (const GTargetKey& key : kTargetKeys)
        if (IsHotkey(scanCode, key.Slot))
        {
            Mouse.BeginTargeting(key.Command, true);
            return true;
        }
    for (const GOrderKey& key : kOrderKeys)
        if (IsHotkey(scanCode, key.Slot))
        {
            if (Available(key.Command))
                Host.Order(key.Task, Queue());
            return true;
        }
    if (IsHotkey(scanCode, 79))
    {
        // Only the pending command changes; the cursor does not enter targeting.
        if (Available(41))
            Mouse.PendingCommand = 41;
        return true;
    }
    for (const auto& key : kFormationKeys)
        if (IsHotkey(scanCode, key[0]))
        {
            Host.SetFormation(key[1]);
            return true;
        }
    if (IsHotkey(scanCode, kSlotEscape))
    {
        EscapeKey();
        return true;
    }
    if (IsHotkey(scanCode, kSlotChat))
    {
        ChatKey();
        return true;
    }
    for (const auto& key : kToggleKeys)
        if (IsHotkey(scanCode, key[0]))
        {
            // Free or hold move and fire switch whatever the selection.
            if (key[1] == 11 || key[1] == 12 || Available(key[1]))
                Toggle(key[1]);
            return true;
        }
    if (IsHotkey(scanCode, 77))
    {
        if (Host.ButtonHoldsCommand(23))
            Host.Order(TARGET_TASK_CAST_SMOKE, Queue());
        return true;
    }
    if (IsHotkey(scanCode, 74))
    {
        if (Available(16))
        {
            // One key has two uses: the second state orders take-off at once, the first waits for
            // a target.
            if (SecondState(16))
                Host.Order(TARGET_TASK_TAKEOFF, Queue());
            else
                Mouse.BeginTargeting(16, true);
        }
        return true;
    }
    if (IsHotkey(scanCode, 69))
    {
        if (Host.ButtonHoldsCommand(20))
        {
            // Pending command 20 is the order page. GridCommand, RightPress and the passenger
            // icons read their parameters differently while it is set.
            Mouse.CursorMode = kCursorTargeting;
            Mouse.PendingCommand = 20;
        }
        return true;
    }
    if (IsHotkey(scanCode, kSlotScreenshot))
    {
        Host.RequestScreenshot();
        return true;
    }
    if (IsHotkey(scanCode, kSlotMovieCapture))
    {
        if (Host.IsMovieRecordMode())
            Host.ToggleMovieCapture();
        return true;
    }
    if (IsHotkey(scanCode, kSlotLatencyDown) || IsHotkey(scanCode, kSlotLatencyUp))
    {
        if (Host.HasMultiplayer())
        {
            const int32 delay = Host.GetFrameDelay();
            // The delay moves one step a press and stays within 3 to 10: at 3 the down key does
            // nothing, at 10 the up key does nothing.
            if (IsHotkey(scanCode, kSlotLatencyDown) && delay > 3)
                Host.SetNetworkLatency(delay - 1);
            else if (IsHotkey(scanCode, kSlotLatencyUp) && delay < 10)
                Host.SetNetworkLatency(delay + 1);
        }
        return true;
    }
    if (IsHotkey(scanCode, kSlotViewSwap))
    {
        Host.SwapViewButtons();
        return true;
    }
    return false;
}

// Each press undoes one thing, the first that applies: the objectives form, the chat, the command
// being given. Only when none is open does it bring up the game menu and pause.
void GViewControls::EscapeKey()
{
    if (Host.IsObjectivesFormOpen())
    {
        Host.HighlightObjectivesButton(false);
        Host.CloseObjectivesForm();
        return;
    }
    if (Host.IsChatShown())
    {
        Host.HideChat();
        return;
    }
    if (Mouse.CursorMode == kCursorTargeting || Mouse.PendingCommand != 0)
    {
        Mouse.CancelCommandMode();
        return;
    }
    if (!Host.IsGameMenuOpen() && !Host.IsLoadingFormOpen())
    {
        Host.OpenGameMenu(-1);
        Pause();
    }
}

// Returns the cheat's place in kCheatKeys, the number RunCheat takes, or -1. Letter case matters
// to the digest, so the caller lowers the text first.
int32 GViewControls::CheatOf(const GWideString& text)
{
    // Two bytes per UTF-16 code unit, low byte first, whatever the width
    // of the platform's wide characters.
    GMD5Context context;
    MD5Init(&context);
    for (uint32 i = 0; i < text.GetLength(); ++i)
    {
        const uint16 unit = uint16(text[int(i)]);
        // The digest depends on byte order, so the unit is split by hand: 'a' (0x0061) is fed as
        // 0x61, 0x00 on any machine.
        const uint8 bytes[2] = {uint8(unit), uint8(unit >> 8)};
        MD5Update(&context, bytes, 2);
    }
    const uint32 key = MD5::DigestKey32(&context);
    for (int32 i = 0; i < 6; ++i)
        if (kCheatKeys[i] == key)
            return i;
    return -1;
}

void GViewControls::ChatKey()
{
    if (Mouse.CursorMode == kCursorTargeting || Mouse.PendingCommand != 0)
        Mouse.CancelCommandMode();
    if (Host.IsChatShown())
    {
        // With the chat shown the key submits its text. An empty line ends here, so it is neither
        // sent nor checked as a cheat; in a multiplayer game text is only sent, never tried as a
        // cheat.
        GWideString text = Host.TakeChatText();
        if (text.IsEmpty())
            return;
        text.MakeLower();
        if (Host.HasMultiplayer())
            Host.SendChat(text);
        else if (const int32 cheat = CheatOf(text); cheat >= 0)
            Host.RunCheat(cheat);
        return;
    }
    if (!Host.IsGameMenuOpen())
        Host.ShowChat(Mouse.Shift() || Host.IsTeamChatChosen() ? GWideString(u"/team ") : GWideString());
}

bool GViewControls::OnKeyUp(int scanCode)
{
    if (scanCode >= 0 && scanCode < kScanCodes && KeyPressTime[scanCode] != 0)
    {
        // Accounts for the time between the last frame and the release, so that a tap shorter than
        // a frame still moves the camera. It must run before the press time is cleared, because
        // ApplyHeldKey measures from it.
        if (Host.HasWorld())
            ApplyHeldKey(Host.NowMicroseconds(), scanCode);
        KeyPressTime[scanCode] = 0;
    }
    int32 bit = 0;
    if (const int32 modifier = ModifierOf(scanCode, bit); modifier >= 0)
        Mouse.ModifierKeys[modifier] &= ~bit;
    // A released direct-control key takes its push off its axis.
    const struct
    {
        int32 Slot;
        int32 Axis;
        float Sign;
    } axes[] = {{kSlotForward, 0, 1.0f},   {kSlotBackward, 0, -1.0f},   {kSlotTurnLeft, 1, -1.0f},
                {kSlotTurnRight, 1, 1.0f}, {kSlotStrafeLeft, 2, -1.0f}, {kSlotStrafeRight, 2, 1.0f}};
    for (const auto& axis : axes)
        if (IsHotkey(scanCode, axis.Slot))
        {
            // ApplyHeldKey may just have added this key's push again, making the axis 2, so it is
            // set to 0 rather than lowered by one. The sign test leaves the axis alone if the
            // opposite key has the upper hand; the next FrameStep rebuilds it from the keys still
            // held.
            if (DirectControl[axis.Axis] * axis.Sign > 0.0f)
                DirectControl[axis.Axis] = 0.0f;
            break;
        }
    SendDirectControlInput();
    return true;
}

void GViewControls::ApplyHeldKey(uint64 now, int scanCode)
{
    if (scanCode < 0 || scanCode >= kScanCodes)
        return;
    // Counts from the press or the last frame, whichever is later, so no time is applied twice.
    // With the last frame at 1,000,000, the press at 1,004,000 and now 1,016,000, dt is 12,000
    // microseconds. The test on the next line keeps the unsigned difference from wrapping.
    const uint64 since = KeyPressTime[scanCode] > LastFrameTime ? KeyPressTime[scanCode] : LastFrameTime;
    const float dt = now > since ? float(now - since) : 0.0f;
    const float scroll = dt * Host.KeyboardScrollSpeed();
    const struct
    {
        int32 Slot;
        int32 Kind; // 0 scroll, 1 rotate, 2 zoom
        float A, B;
    } held[] = {
        {kSlotScrollLeft, 0, 0.0f, -scroll},
        {kSlotScrollRight, 0, 0.0f, scroll},
        {kSlotScrollUp, 0, scroll, 0.0f},
        {kSlotScrollDown, 0, -scroll, 0.0f},
        {kSlotPitchDown, 1, 0.0f, -dt * kTurnPerUs},
        {kSlotPitchUp, 1, 0.0f, dt * kTurnPerUs},
        {kSlotYawLeft, 1, -dt * kTurnPerUs, 0.0f},
        {kSlotYawRight, 1, dt * kTurnPerUs, 0.0f},
        {kSlotZoomOut, 2, dt * kZoomPerUs, 0.0f},
        {kSlotZoomOutPad, 2, dt * kZoomPerUs, 0.0f},
        {kSlotZoomIn, 2, -dt * kZoomPerUs, 0.0f},
        {kSlotZoomInPad, 2, -dt * kZoomPerUs, 0.0f},
    };
    // The first matching slot ends the search, so a key bound to both camera and direct control
    // moves the camera only.
    for (const auto& key : held)
        if (IsHotkey(scanCode, key.Slot))
        {
            if (key.Kind == 0)
            {
                // While a selection is being drawn scrolling is dropped, but the key still counts
                // as used.
                if (Mouse.CursorMode != kCursorSelecting)
                    Host.ScrollCamera(key.A, key.B);
            }
            else if (key.Kind == 1)
                Host.RotateCamera(key.A, key.B);
            else
                Host.ZoomCamera(key.A);
            return;
        }
    const struct
    {
        int32 Slot;
        int32 Axis;
        float Step;
    } steer[] = {{kSlotForward, 0, 1.0f},   {kSlotBackward, 0, -1.0f},   {kSlotTurnLeft, 1, -1.0f},
                 {kSlotTurnRight, 1, 1.0f}, {kSlotStrafeLeft, 2, -1.0f}, {kSlotStrafeRight, 2, 1.0f}};
    for (const auto& key : steer)
        if (IsHotkey(scanCode, key.Slot))
        {
            // A push is a whole step and does not scale with time. Steps add up, so forward and
            // backward held together give 0.
            DirectControl[key.Axis] += key.Step;
            return;
        }
}

void GViewControls::FrameStep()
{
    const uint64 now = Host.NowMicroseconds();
    // ApplyHeldKey adds to the axes, so they must start each frame at zero or a held key would
    // pile up.
    for (float& axis : DirectControl)
        axis = 0.0f;
    for (int scan = 0; scan < kScanCodes; ++scan)
        if (KeyPressTime[scan] != 0)
            ApplyHeldKey(now, scan);
    // Set after the loop, since ApplyHeldKey still needs the previous frame's time.
    LastFrameTime = now;
    SendDirectControlInput();
}

void GViewControls::SendDirectControlInput()
{
    if (DirectControlUnit < 0)
        return;
    // Sends only when an axis differs from what was last sent. The exact comparison works because
    // the axes hold sums of whole steps.
    if (DirectControl[0] == SentDirectControl[0] && DirectControl[1] == SentDirectControl[1] &&
        DirectControl[2] == SentDirectControl[2])
        return;
    Host.DirectControlInput(DirectControlUnit, DirectControl[0], DirectControl[1], DirectControl[2]);
    for (int i = 0; i < 3; ++i)
        SentDirectControl[i] = DirectControl[i];
}

// Forgets all held keys, so one that is still down has no effect until its next key-down event.
// The zeroed axes are sent at once so that a steered unit does not keep its last push.
void GViewControls::ResetInput()
{
    for (uint64& time : KeyPressTime)
        time = 0;
    for (float& axis : DirectControl)
        axis = 0.0f;
    SendDirectControlInput();
}

// --- Commands --------------------------------------------------------------------

bool GViewControls::OnCommand(GWidget* sender, uint32 code, uint32 parameter)
{
    // The signed view turns 0xFFFFFFFF into -1, which the cases below treat as no unit or no
    // choice.
    const int32 p = int32(parameter);
    // The end-of-mission message takes only its own close.
    if (Host.IsEndMessageShown())
    {
        if (code == HudCode::EndMessageClosed)
            Host.CloseEndMessage();
        return true;
    }
    // The in-game forms' own codes.
    if (Host.OnMenuCommand(sender, code, parameter))
        return true;
    switch (code)
    {
    case HudCode::AbortRestart:
        Host.SendToWindow(HudCode::Restart, 0);
        return true;
    case HudCode::Quit:
        Host.SendToWindow(HudCode::ToMainMenu, 0);
        return true;
    case HudCode::AbortExit:
        Host.SendToWindow(HudCode::Exit, 0);
        return true;
    case HudCode::QuitMultiplayer:
        Host.SendToWindow(Host.IsSkirmish() ? HudCode::ToMainMenu : HudCode::ToLobby, 0);
        return true;
    case HudCode::Credits:
        Host.SendToWindow(HudCode::ShowCredits, 0);
        return true;
    case HudCode::LoadGame:
        Host.CloseMenus(false);
        Host.LoadSavedGame(parameter);
        return true;
    case HudCode::SaveGame:
        Host.CloseMenus(false);
        Host.SaveGame(parameter);
        // Brings back the speed wanted before the menu paused the game; if the player had paused
        // it himself, RequestedSpeed is 0 and it stays paused.
        SetGameSpeed(RequestedSpeed);
        return true;
    case HudCode::EquipmentChoice:
        EquipmentChoice(p);
        return true;
    case HudCode::LearnSkill:
        // With one point or none left this press uses up the last, so the skill page is left. With
        // more it stays open for the next choice.
        if (SkillPoints <= 1)
            Mouse.PendingCommand = 0;
        Host.LearnSkill(SkillHero, p);
        return true;
    case HudCode::CloseSkills:
        Mouse.PendingCommand = 0;
        return true;
    case HudCode::Pause:
        Pause();
        RequestedSpeed = 0;
        return true;
    case HudCode::Play:
        RequestedSpeed = 1;
        if (Host.IsMissionRunning())
        {
            Host.SetSpeed(1);
            SpeedButtons(1);
        }
        return true;
    case HudCode::FastForward:
        RequestedSpeed = 2;
        if (SingleOrSkirmish() && Host.IsMissionRunning() && !Host.IsFastForwardBlocked())
        {
            Host.SetSpeed(2);
            SpeedButtons(2);
        }
        return true;
    case HudCode::Objectives:
    {
        // Read before the form changes, because the button's light is what tells whether the form
        // is open.
        const bool open = Host.IsObjectivesButtonHighlighted();
        if (open)
            Host.CloseObjectivesForm();
        else
            Host.OpenObjectivesForm();
        Host.HighlightObjectivesButton(!open);
        return true;
    }
    case HudCode::UnitIcon:
        if (p >= 0 && Host.UnitExists(p))
        {
            Host.SelectUnit(p, Mouse.Shift() ? SelectionOp::kToggle : 0x04);
            Mouse.PendingCommand = 0;
        }
        return true;
    case HudCode::PassengerIcon:
        // On the order page the icon is an ordered unit: entry in the low
        // 16 bits, its name in the high; else a passenger leaves his
        // transport.
        if (p != -1 && Mouse.PendingCommand == 20)
            Host.RemoveOrderedName(int32(parameter & 0xFFFFu), int32(parameter >> 16));
        else if (p != -1 && Host.UnitExists(p))
            Host.OrderUnit(TARGET_TASK_UNLOAD, p, Queue());
        return true;
    case HudCode::PassengerRight:
        if (p != -1 && Mouse.PendingCommand != 20 && Host.UnitExists(p))
            Host.OrderUnit(TARGET_TASK_UNLOAD_AND_SELECT, p, Queue());
        return true;
    case HudCode::HeroPortrait:
    {
        if (p < 0 || !Host.UnitExists(p))
            return true;
        // The hero himself answers, but selecting and centring use OuterUnit's result. The first
        // press selects that unit, and a press when it is already the only one selected moves the
        // camera to it.
        Host.Acknowledge(p);
        const int32 unit = Host.OuterUnit(p);
        if (Host.IsOnlySelected(unit))
            Host.CentreCamera(unit);
        else
        {
            Host.SelectUnit(unit, 0x04);
            Mouse.PendingCommand = 0;
        }
        return true;
    }
    default:
        break;
    }
    // While the in-game menu is open the HUD does not act.
    if (Host.IsGameMenuOpen())
        return false;
    if (code == ButtonCode::LeftPress)
        return GridCommand(sender, parameter);
    if (code == ButtonCode::RightPress)
        return RightPress(parameter);
    return false;
}

void GViewControls::EquipmentChoice(int32 choice)
{
    // "None" goes back to the command page without an order.
    if (choice != GInfoGamePanel::kNoChoice)
    {
        const GBaseString<char> name = Host.EquipmentChoiceName(choice);
        // An empty name gives no order, yet the page is left all the same.
        if (!name.IsEmpty())
            Host.AssignEquipment(name, EquipmentLinked ? 0 : 1);
    }
    Mouse.PendingCommand = 0;
}

bool GViewControls::GridCommand(GWidget* sender, uint32 parameter)
{
    // The view buttons are told apart by the sender, so they must be handled before the parameter
    // is read as a command.
    switch (Host.ViewButtonOf(sender))
    {
    case ViewButton::kAllyView:
    case ViewButton::kOwnView:
        Host.SwapViewButtons();
        return true;
    case ViewButton::kNotify:
        Mouse.BeginTargeting(47, true);
        return true;
    default:
        break;
    }
    const int32 p = int32(parameter);
    if (p < 0)
        return true;
    if (Mouse.PendingCommand == 20 && p >= 42 && p <= 46)
    {
        // Commands 42 to 46 use SupportParams 0 to 4. The value is stored before targeting starts
        // so that it is in place when the target is chosen; 46 needs no target and is called at
        // once.
        Mouse.SupportParam = SupportParams[p - 42];
        if (p == 46)
        {
            Host.CallSupport(46, 0.0f, 0.0f, Mouse.SupportParam);
            Mouse.PendingCommand = 0;
            Mouse.CursorMode = kCursorIdle;
        }
        else
            Mouse.BeginTargeting(p, true);
        return true;
    }
    // On the order page a button of an offered entry orders one more of it;
    // any other goes by its command code.
    if (Mouse.PendingCommand == 20 && p < 42 && Host.ChangePurchaseList(p, 1))
        return true;
    if (p < 42 && Host.BuyOffered(p))
        return true;
    switch (p)
    {
    case 3:
        Host.Order(TARGET_TASK_STOP, Queue());
        break;
    case 4:
        Host.Order(TARGET_TASK_UNLOAD_PASSENGERS, Queue());
        break;
    case 5:
        Host.Order(TARGET_TASK_UNLOAD_ALL, Queue());
        break;
    case 6:
        Host.Order(TARGET_TASK_DROP_GEAR, Queue());
        break;
    case 11:
    case 12:
    case 13:
    case 15:
    case 17:
    case 18:
        Toggle(p);
        break;
    case 14:
        Mouse.PendingCommand = 14;
        break;
    case 16:
        if (SecondState(16))
            Host.Order(TARGET_TASK_TAKEOFF, Queue());
        else
            Mouse.BeginTargeting(16, true);
        break;
    case 20:
        Mouse.CursorMode = kCursorTargeting;
        Mouse.PendingCommand = 20;
        break;
    case 22:
        Mouse.CancelCommandMode();
        break;
    case 23:
        Host.Order(TARGET_TASK_CAST_SMOKE, Queue());
        break;
    case 29:
        if (SecondState(29))
            Host.Order(TARGET_TASK_DETONATE_C4, Queue());
        else
            Mouse.BeginTargeting(29, true);
        break;
    case 37:
    case 38:
    case 39:
    case 40:
        // 37 gives formation 2, 38 gives 1, 39 gives 0 and 40 gives -1.
        Host.SetFormation(p == 37 ? 2 : p == 38 ? 1 : p == 39 ? 0 : -1);
        break;
    case 41:
        Mouse.PendingCommand = 41;
        break;
    default:
        // A command without a case of its own is taken to need a target.
        Mouse.BeginTargeting(p, true);
        break;
    }
    return true;
}

bool GViewControls::RightPress(uint32 parameter)
{
    const int32 p = int32(parameter);
    // Takes one off the order and swallows the press even if the list did not change. Commands 21
    // and 22 are left out; they fail the option test below as well and return false.
    if (Mouse.PendingCommand == 20 && p >= 0 && p != 21 && p != 22)
    {
        Host.ChangePurchaseList(p, -1);
        return true;
    }
    if (p < 0 || p >= 36 || !Host.HasCornerMarker(p))
        return false;
    // Only these commands have an automatic mode to flip, and only while their button shows the
    // corner marker.
    if (p == 9 || p == 10 || p == 18 || (p >= 23 && p <= 35))
    {
        Host.SetUnitOption(p, !Host.IsAutoModeOn(p));
        return true;
    }
    return false;
}
