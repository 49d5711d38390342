// The game view's keyboard and command handler against a recording host
// with the default key bindings: groups, game speed, held camera keys at
// several frame rates, direct control, the Esc order, latency keys, the
// binding rule with modifiers, and the HUD codes in their precedence.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "frontend/Hotkeys.h"
#include "game/units/unit/Target.h"
#include "game/view/hud/ViewControls.h"
#include "gui/Button.h"

namespace
{
using Lines = std::vector<std::string>;

// The mouse's host: only what the keys reach (targeting and its cancel).
class GQuietMouseHost : public GIMouseHost
{
public:
    // Keeps a reference, so the log has to outlive the host; the fixture declares the log first
    // for that reason.
    explicit GQuietMouseHost(Lines& log) : Log(log) {}
    // The mouse's clock stands still. Time in these tests passes only through Now of the control
    // host.
    uint64 NowMicroseconds() override { return 0; }
    void GetMousePos(int& x, int& y) override { x = y = 0; }
    void SetCapture(bool) override {}
    void SetCursor(int32, uint32) override {}
    void WarpPointer(int, int) override {}
    bool IsInputBlocked() override { return false; }
    bool IsMultiplayerCompetitive() override { return false; }
    // -1 means no unit under the pointer, so a mouse action cannot pick a target by accident.
    int32 PickUnit(int, int) override { return -1; }
    GGroundPick PickGround(int, int) override { return {}; }
    bool IsTileOpen(float, float) override { return true; }
    int32 GetRelation(int32) override { return UnitRelation::kUnknown; }
    bool IsUnitSelected(int32) override { return false; }
    bool IsDock(int32) override { return false; }
    bool IsFerrySelected() override { return false; }
    bool GetUnitPosition(int32, float&, float&) override { return false; }
    int32 CountSelectedNonBuildings() override { return 0; }
    bool CanPlaceUnitAt(float, float) override { return false; }
    bool IsCircleBlocked(float, float, float) override { return false; }
    bool IsCircleOccupied(float, float, float, uint16) override { return false; }
    int32 GetSelectionTask(int32) override { return 0; }
    bool CanSteerDirectly(int32) override { return false; }
    void DropDirectControl() override {}
    bool HasPurchaseItems() override { return false; }
    int32 SelectUnitWithRay(int, int, int32) override { return -1; }
    void SelectUnitsInRect(int, int, int, int, int32) override {}
    void SelectSameKindInView(int32, int32) override {}
    void SelectAllOwnUnits(int32) override {}
    void SelectUnit(int32, int32) override {}
    void ShowSelectionRectangle(int, int, int, int) override {}
    void HideSelectionRectangle() override {}
    void ScrollCamera(float, float) override {}
    void RotateCamera(float, float) override {}
    void MoveCameraTo(float, float) override {}
    void ClearArrowDecals() override {}
    void AddArrowDecal(float, float, float) override {}
    void AddArrowDecalsOnSelection(float) override {}
    void ShowPlacementDecal(int32, float, float) override {}
    void ClearPlacementDecal() override {}
    // The one call of this host that leaves a trace. It goes to the mouse's own log, so the lines
    // a test takes from the control host's log do not contain it.
    void HighlightCommand(int32 command, bool on) override
    {
        Log.push_back("highlight " + std::to_string(command) + (on ? " on" : " off"));
    }
    void ClearPurchaseList(bool) override {}
    void OrderUnit(uint8, int32, bool) override {}
    void OrderUnitByte(uint8, int32, uint8, bool) override {}
    void OrderPoint(uint8, float, float, bool) override {}
    void OrderPointByte(uint8, float, float, uint8, bool) override {}
    void OrderPointDir(uint8, float, float, float, bool) override {}
    void OrderDir(uint8, float, bool) override {}
    void MoveBackwardToPoint(float, float, bool) override {}
    void MoveBackwardToPointDir(float, float, float, bool) override {}
    void CallSupport(int32, float, float, uint32) override {}
    void MinimapSignal(float, float) override {}
    void ToggleDirectControl(int32) override {}
    void OrderReinforcements(float, float) override {}

private:
    Lines& Log;
};

// The view's side: a game whose state the test sets, every action logged.
class GFakeControlHost : public GIViewControlHost
{
public:
    // Actions in the order they were made. Tests compare whole lists, so an extra call fails a
    // test just as a lacking one does.
    Lines Log;
    // A copy of the default table that a test may change slot by slot without touching the
    // defaults.
    GHotkey Bindings[kHotkeyCount];
    // Microseconds; it moves only when a test moves it, which makes the elapsed time of each frame
    // exact.
    uint64 Now = 1000000;
    // Scroll distance per microsecond of holding a key: half a second gives 500000 * 0.00002 = 10.
    float ScrollSpeed = 0.00002f;
    bool Multiplayer = false, Skirmish = false, Coop = false, Running = true, FastBlocked = false;
    int32 Speed = 1;
    int32 FrameDelay = 5;
    bool Cinematic = false, Movie = false;
    bool Blocked = false;
    // The units that exist. A number not listed here counts as a unit that is gone.
    std::vector<int32> Units;
    int32 OnlySelected = -1;
    bool ObjectivesOpen = false, ObjectivesLit = false, ChatShown = false, TeamChat = false, MenuOpen = false,
         EndMessage = false;
    bool SmokeOnPanel = false, Corner = false, AutoMode = false;
    GWideString ChatText;
    // When set, the in-game forms claim every command offered to them.
    bool MenuTakes = false;
    // When set, a building that sells is selected and BuyOffered takes the press.
    bool Buying = false;
    // Sums of the camera scrolling. They are added up rather than logged because the number of
    // calls depends on the frame rate while the sum must not.
    double Forward = 0.0, Right = 0.0;

    GFakeControlHost()
    {
        for (int i = 0; i < kHotkeyCount; ++i)
            Bindings[i] = GHotkey{kDefaultHotkeys[i].Scancode, kDefaultHotkeys[i].Combo,
                                  kDefaultHotkeys[i].Ignore, kDefaultHotkeys[i].Flags};
    }
    void Add(const std::string& line) { Log.push_back(line); }
    static std::string N(int32 v) { return std::to_string(v); }

    uint64 NowMicroseconds() override { return Now; }
    // Uses the real GHotkey::Matches, so the tests cover the binding rule together with the
    // modifier mask that the controls build from the keys they saw go down.
    bool MatchesBinding(int32 slot, int scanCode, uint8 held) override
    {
        return Bindings[slot].Matches(uint32(scanCode), held);
    }
    float KeyboardScrollSpeed() override { return ScrollSpeed; }
    bool HasWorld() override { return true; }
    bool HasMultiplayer() override { return Multiplayer; }
    bool IsSkirmish() override { return Skirmish; }
    bool IsCooperative() override { return Coop; }
    bool IsMissionRunning() override { return Running; }
    bool IsFastForwardBlocked() override { return FastBlocked; }
    int32 GetSpeed() override { return Speed; }
    // Stores the speed as well as logging it, so that GetSpeed answers with the new value within
    // the same key press. Tests that write Speed directly leave no line in the log.
    void SetSpeed(int32 speed) override
    {
        Speed = speed;
        Add("speed " + N(speed));
    }
    void StepPaused() override { Add("step"); }
    // One place per button, with a dash for an unlit one: "lit P--" is pause alone, "lit -N-" play
    // and "lit --F" fast forward.
    void HighlightSpeedButtons(bool pause, bool play, bool fast) override
    {
        Add(std::string("lit ") + (pause ? "P" : "-") + (play ? "N" : "-") + (fast ? "F" : "-"));
    }
    int32 GetFrameDelay() override { return FrameDelay; }
    bool IsMoviePlaying() override { return Movie; }
    void StopMovie() override { Add("stop movie"); }
    bool IsCinematicRunning() override { return Cinematic; }
    void SkipCinematic() override { Add("skip cinematic"); }
    void TogglePauseAfterCinematic() override { Add("pause after cinematic"); }
    bool IsInputBlocked() override { return Blocked; }
    void SelectGroup(int32 group) override { Add("select group " + N(group)); }
    void AssignSelectionToGroup(int32 group) override { Add("make group " + N(group)); }
    void AddSelectionToGroup(int32 group) override { Add("add to group " + N(group)); }
    // Takes part in the frame rate comparison, so it writes no line; the tests read Forward and
    // Right instead.
    void ScrollCamera(float forward, float right) override
    {
        Forward += forward;
        Right += right;
    }
    void RotateCamera(float, float) override { Add("rotate"); }
    void ZoomCamera(float amount) override { Add(amount > 0.0f ? "zoom out" : "zoom in"); }
    bool UnitExists(int32 unit) override
    {
        for (int32 u : Units)
            if (u == unit)
                return true;
        return false;
    }
    void SelectUnit(int32 unit, int32 op) override { Add("select " + N(unit) + " op " + N(op)); }
    bool IsOnlySelected(int32 unit) override { return unit == OnlySelected; }
    // Each unit is its own outer unit, as if none were riding in another.
    int32 OuterUnit(int32 unit) override { return unit; }
    void CentreCamera(int32 unit) override { Add("centre " + N(unit)); }
    void Acknowledge(int32 unit) override { Add("ack " + N(unit)); }
    void Order(uint8 task, bool queue) override { Add("order " + N(task) + (queue ? " queued" : "")); }
    void OrderByte(uint8 task, uint8 value, bool queue) override
    {
        Add("order " + N(task) + " " + N(value) + (queue ? " queued" : ""));
    }
    // The queue flag is left out of the line, so an expected "order ... unit ..." says nothing
    // about queuing.
    void OrderUnit(uint8 task, int32 unit, bool) override { Add("order " + N(task) + " unit " + N(unit)); }
    void SetFormation(int32 formation) override { Add("formation " + N(formation)); }
    void SetUnitOption(int32 option, bool on) override { Add("option " + N(option) + (on ? " on" : " off")); }
    void LearnSkill(int32 hero, int32 skill) override { Add("learn " + N(hero) + " " + N(skill)); }
    // The position is cut to whole numbers for the log; a support called without a target reads
    // "at 0,0".
    void CallSupport(int32 kind, float x, float z, uint32 parameter) override
    {
        Add("support " + N(kind) + " at " + N(int32(x)) + "," + N(int32(z)) + " param " +
            N(int32(parameter)));
    }
    // Logs forward, turn and strafe in that order, cut toward zero, which is enough for whole
    // inputs such as 1 and 0; a half would read as 0.
    void DirectControlInput(int32 unit, float forward, float turn, float strafe) override
    {
        Add("steer " + N(unit) + " " + N(int32(forward)) + " " + N(int32(turn)) + " " + N(int32(strafe)));
    }
    void SetNetworkLatency(int32 latency) override { Add("latency " + N(latency)); }
    bool ButtonHoldsCommand(int32 command) override { return command == 23 && SmokeOnPanel; }
    bool HasCornerMarker(int32) override { return Corner; }
    // Logs only the direction of the change, so an expected "more" does not prove by how much the
    // entry grew.
    bool ChangePurchaseList(int32 entry, int32 delta) override
    {
        Add("purchase " + std::to_string(entry) + (delta > 0 ? " more" : " less"));
        return true;
    }
    // A false answer lets the press go on to its ordinary meaning: entry 3 then gives the stop
    // order. With Buying set the press ends here and only "buy 3" is logged.
    bool BuyOffered(int32 entry) override
    {
        if (!Buying)
            return false;
        Add("buy " + std::to_string(entry));
        return true;
    }
    void RemoveOrderedName(int32 entry, int32 name) override
    {
        Add("remove entry " + std::to_string(entry) + " name " + std::to_string(name));
    }
    bool IsAutoModeOn(int32) override { return AutoMode; }
    bool IsObjectivesButtonHighlighted() override { return ObjectivesLit; }
    // Kept as state and not logged, so tests check ObjectivesLit itself.
    void HighlightObjectivesButton(bool on) override { ObjectivesLit = on; }
    bool IsObjectivesFormOpen() override { return ObjectivesOpen; }
    void OpenObjectivesForm() override { Add("open objectives"); }
    void CloseObjectivesForm() override { Add("close objectives"); }
    bool IsChatShown() override { return ChatShown; }
    bool IsTeamChatChosen() override { return TeamChat; }
    // Clears the state too, so the next Esc finds no chat line and goes on to the next thing to
    // close. CloseObjectivesForm only logs, and there the test has to clear the flag.
    void HideChat() override
    {
        ChatShown = false;
        Add("hide chat");
    }
    void ShowChat(const GWideString& text) override
    {
        ChatShown = true;
        Add("show chat '" + std::string(GBaseString<char>(text).CStr()) + "'");
    }
    // Fetching the text also takes the line off the screen, without a "hide chat" in the log. That
    // is how the tests tell a finished line from one dropped with Esc.
    GWideString TakeChatText() override
    {
        ChatShown = false;
        return ChatText;
    }
    void SendChat(const GWideString& text) override { Add("chat " + std::string(GBaseString<char>(text).CStr())); }
    void RunCheat(int32 cheat) override { Add("cheat " + N(cheat)); }
    bool IsGameMenuOpen() override { return MenuOpen; }
    bool IsLoadingFormOpen() override { return false; }
    void OpenGameMenu(int32 style) override { Add("open menu " + N(style)); }
    void CloseMenus(bool resume) override { Add(resume ? "close menus and resume" : "close menus"); }
    // Copies the code's four bytes in memory order into the log, so a code shows up as its four
    // characters, for example "TB00" for a left press. When the menu does not take the command
    // nothing is logged.
    bool OnMenuCommand(GWidget*, uint32 code, uint32) override
    {
        if (MenuTakes)
            Add("menu took " + std::string(reinterpret_cast<const char*>(&code), 4));
        return MenuTakes;
    }
    void ToggleMessageLog() override { Add("message log"); }
    void QuickSave() override { Add("quick save"); }
    void QuickLoad() override { Add("quick load"); }
    void RequestScreenshot() override { Add("screenshot"); }
    void SwapViewButtons() override { Add("swap views"); }
    GWidget* ViewSenders[3] = {};
    // The index in ViewSenders is the offset from kAllyView. The null test is needed because unset
    // slots are null and Code() sends commands with a null sender; without it each of those would
    // count as a press on the first view button.
    int32 ViewButtonOf(GWidget* sender) override
    {
        for (int32 i = 0; i < 3; ++i)
            if (sender != nullptr && sender == ViewSenders[i])
                return ViewButton::kAllyView + i;
        return ViewButton::kNone;
    }
    void ToggleFullScreen() override { Add("full screen"); }
    void StepDisplayMode(int32 direction) override { Add("mode " + N(direction)); }
    bool MovieRecord = false;
    bool IsMovieRecordMode() override { return MovieRecord; }
    void ToggleMovieCapture() override { Add("movie capture"); }
    std::vector<std::string> ChoiceNames;
    // A choice outside the names yields an empty string instead of reading past the vector, so
    // tests can send any number.
    GBaseString<char> EquipmentChoiceName(int32 choice) override
    {
        return choice >= 0 && choice < int32(ChoiceNames.size()) ? GBaseString<char>(ChoiceNames[choice].c_str())
                                                                  : GBaseString<char>();
    }
    void AssignEquipment(const GBaseString<char>& name, uint8 flag) override
    {
        Add("equip " + std::string(name.CStr()) + " " + N(flag));
    }
    void SendToWindow(uint32 code, uint32 parameter) override
    {
        Add("window " + std::string(reinterpret_cast<const char*>(&code), 4) + " " + N(int32(parameter)));
    }
    void SendToSelf(uint32 code, uint32) override
    {
        Add("self " + std::string(reinterpret_cast<const char*>(&code), 4));
    }
    bool IsEndMessageShown() override { return EndMessage; }
    void CloseEndMessage() override { Add("end message closed"); }
    void LoadSavedGame(uint32 parameter) override { Add("load " + N(int32(parameter))); }
    void SaveGame(uint32 parameter) override { Add("save " + N(int32(parameter))); }
};

// Scan codes of the default bindings.
constexpr int kCtrl = 0x1D, kShift = 0x2A, kSpace = 0x39, kKeyK = 0x25, kEsc = 0x01, kRight = 0x14D,
              kKey3 = 0x04, kKeyS = 0x1F, kPad8 = 0x48, kPad5 = 0x4C, kComma = 0x33, kF6 = 0x40, kF9 = 0x43,
              kKeyM = 0x32;

// Wires the controls to both hosts. Members are built in the order they are declared and the later
// ones take the earlier ones by reference, so Controls must stay last and each log and host before
// its user. GoogleTest builds a new fixture for each test, so bindings, availability and pending
// commands do not carry over between tests, though they do between the cases of one table.
class ViewControlsTest : public testing::Test
{
protected:
    Lines MouseLog;
    GQuietMouseHost MouseHost{MouseLog};
    GMouseInput Mouse{MouseHost};
    GFakeControlHost Host;
    // Shared with Controls: the speed the player asked for, which can differ from the game's own.
    // A test may set it before a key and reads the outcome here afterwards.
    int32 RequestedSpeed = 1;
    GViewControls Controls{Host, Mouse, RequestedSpeed};

    // Down and up at the same moment of the clock, so a held-key action gets no time to add up.
    void Press(int scan)
    {
        Controls.OnKeyDown(scan);
        Controls.OnKeyUp(scan);
    }
    // The modifier goes down first and comes up last, so it is held during both halves of the
    // inner press.
    void Chord(int modifier, int scan)
    {
        Controls.OnKeyDown(modifier);
        Press(scan);
        Controls.OnKeyUp(modifier);
    }
    // Empties the log as it returns it, so each check sees only what happened since the previous
    // one. An empty result therefore proves that nothing was done in between.
    Lines Take()
    {
        Lines out = Host.Log;
        Host.Log.clear();
        return out;
    }
    // Sends a command without a sender, which no view button matches. Tests of those buttons call
    // OnCommand with a widget of their own.
    bool Code(uint32 code, uint32 parameter) { return Controls.OnCommand(nullptr, code, parameter); }
};
} // namespace

TEST_F(ViewControlsTest, BindingRuleWithHeldModifiers)
{
    // Slot 60 (M): modifiers given per case; the held keys go down first.
    struct Case
    {
        // Combo lists the modifiers that must be held and Ignore those that make no difference;
        // any other held modifier stops the key. Ctrl+Shift therefore fails a Ctrl binding until
        // Shift is ignored. The disabled flag overrides both, as the last case shows, which would
        // fire without it.
        uint8 Combo, Ignore, Flags;
        std::vector<int> Held;
        bool Fires;
    } const cases[] = {
        {0, 0, 0, {}, true},
        {0, 0, 0, {kShift}, false},           // Shift not allowed
        {0, HOTKEY_SHIFT, 0, {kShift}, true}, // Shift ignored
        {HOTKEY_CTRL, 0, 0, {}, false},       // Ctrl needed
        {HOTKEY_CTRL, 0, 0, {kCtrl}, true},   //
        {HOTKEY_CTRL, 0, 0, {0x11D}, true},   // either Ctrl key
        {HOTKEY_CTRL, 0, 0, {kCtrl, kShift}, false},
        {HOTKEY_CTRL, HOTKEY_SHIFT, 0, {kCtrl, kShift}, true},
        {0, 0, HOTKEY_DISABLED, {}, false}, // flag bit 1: never
        {0, HOTKEY_ALL_MODIFIERS, HOTKEY_DISABLED, {kShift}, false},
    };
    for (const Case& c : cases)
    {
        // The same slot is rewritten for each case; the controls ask the host on each query, so
        // the change acts at once.
        Host.Bindings[60] = GHotkey{uint32(kKeyM), c.Combo, c.Ignore, c.Flags};
        // The controls learn of modifiers only through key events, so these must come before the
        // query.
        for (int held : c.Held)
            Controls.OnKeyDown(held);
        // Asks for the match alone. M itself does not go down, so the command bound to it is not
        // started.
        EXPECT_EQ(Controls.IsHotkey(kKeyM, 60), c.Fires)
            << int(c.Combo) << "/" << int(c.Ignore) << "/" << int(c.Flags) << " with " << c.Held.size();
        // Without the release a held Shift or Ctrl would leak into the next case.
        for (int held : c.Held)
            Controls.OnKeyUp(held);
    }
}

TEST_F(ViewControlsTest, GroupsAreMadeSelectedFollowedAndAddedTo)
{
    // Any command other than 0 would do: it shows that making a group leaves a pending command
    // alone while selecting a group cancels it.
    Mouse.PendingCommand = 7;
    Chord(kCtrl, kKey3);
    EXPECT_EQ(Take(), (Lines{"make group 3"}));
    EXPECT_EQ(Mouse.PendingCommand, 7);
    Press(kKey3);
    // Selecting the group again is what makes the camera follow it (the
    // world's side): the view selects it each time.
    Press(kKey3);
    EXPECT_EQ(Take(), (Lines{"select group 3", "select group 3"}));
    EXPECT_EQ(Mouse.PendingCommand, 0);
    // Adding also selects the group, in this order, so the new members are in it when it is
    // selected.
    Chord(kShift, kKey3);
    EXPECT_EQ(Take(), (Lines{"add to group 3", "select group 3"}));
    // Blocked input still makes groups but selects none.
    Host.Blocked = true;
    // With input blocked the plain key logs nothing, and of the Shift chord only the adding is
    // left.
    Press(kKey3);
    Chord(kShift, kKey3);
    EXPECT_EQ(Take(), (Lines{"add to group 3"}));
}

TEST_F(ViewControlsTest, SpeedKeys)
{
    struct Case
    {
        const char* Name;
        // 0 is paused, 1 normal and 2 fast.
        int32 Speed;     // the game's before the key
        // Where a resume goes: 2 brings back fast speed, while 0 or 1 lead to normal. Pausing
        // writes 0 here.
        int32 Requested; // RequestedSpeed before the key
        // Multiplayer alone is the competitive case, where keys change the request but not the
        // game. With Skirmish set as well, the keys act as in a single game.
        bool Multiplayer, Skirmish;
        int Key;
        Lines Expected;
        // Checked apart from the log, since in competitive games it is the only thing that
        // changes.
        int32 RequestedAfter;
    } const cases[] = {
        {"space pauses", 1, 1, false, false, kSpace, {"speed 0", "lit P--"}, 0},
        {"space resumes at normal", 0, 0, false, false, kSpace, {"speed 1", "lit -N-"}, 1},
        {"space resumes at fast", 0, 2, false, false, kSpace, {"speed 2", "lit --F"}, 2},
        {"K fast forward", 1, 1, false, false, kKeyK, {"speed 2", "lit --F"}, 2},
        {"K in competitive multiplayer only records", 1, 1, true, false, kKeyK, {}, 2},
        {"K in a skirmish", 1, 1, true, true, kKeyK, {"speed 2", "lit --F"}, 2},
        {"space in competitive multiplayer records the pause", 1, 1, true, false, kSpace, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Written straight into the fake, so preparing the case adds no "speed" line.
        Host.Speed = c.Speed;
        RequestedSpeed = c.Requested;
        Host.Multiplayer = c.Multiplayer;
        Host.Skirmish = c.Skirmish;
        Host.Log.clear();
        Press(c.Key);
        EXPECT_EQ(Take(), c.Expected);
        EXPECT_EQ(RequestedSpeed, c.RequestedAfter);
    }
}

// While the game blocks fast forward, K, the fast-forward button and a
// resume at fast speed only record the request; normal speed still plays.
TEST_F(ViewControlsTest, ABlockedFastForwardOnlyRecordsTheRequest)
{
    Host.FastBlocked = true;
    struct Case
    {
        const char* Name;
        int32 Speed, Requested;
        // A closure lets one table drive both keys and HUD buttons, which must obey the same
        // block.
        std::function<void()> Act;
        Lines Expected;
        // The request changes even where Expected is empty, as in the K case: 1 becomes 2 while
        // the speed stays 1. In the resume case the game also stays paused, with 2 still
        // requested.
        int32 RequestedAfter;
    } const cases[] = {
        {"K", 1, 1, [this] { Press(kKeyK); }, {}, 2},
        {"button", 1, 1, [this] { Code(HudCode::FastForward, 0); }, {}, 2},
        {"space resumes at fast", 0, 2, [this] { Press(kSpace); }, {}, 2},
        {"play", 0, 2, [this] { Code(HudCode::Play, 0); }, {"speed 1", "lit -N-"}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Host.Speed = c.Speed;
        RequestedSpeed = c.Requested;
        Host.Log.clear();
        c.Act();
        EXPECT_EQ(Take(), c.Expected);
        EXPECT_EQ(RequestedSpeed, c.RequestedAfter);
    }
}

TEST_F(ViewControlsTest, HeldArrowScrollsTheSameAtEveryFrameRate)
{
    // 0.5 s of the right arrow at 20, 60 and 144 frames per second, with
    // the release applying what is left since the last frame.
    for (const int fps : {20, 60, 144})
    {
        Host.Forward = Host.Right = 0.0;
        // Time is counted from the key press. Otherwise the idle second at the end of the previous
        // run could count as time since the last frame.
        Controls.LastFrameTime = Host.Now;
        Controls.OnKeyDown(kRight);
        const uint64 start = Host.Now;
        // Whole microseconds: 50000, 16666 and 6944 for the three rates.
        const uint64 frame = 1000000 / uint64(fps);
        // Stops short of the half second so that the release has something left to apply. At 20
        // fps that is 9 frames and 50000 microseconds, at 60 fps 30 frames and 20, at 144 fps 72
        // frames and 32.
        while (Host.Now + frame < start + 500000)
        {
            Host.Now += frame;
            Controls.FrameStep();
        }
        // Puts each run at exactly the same length, whatever the rounding of its frame time.
        Host.Now = start + 500000;
        Controls.OnKeyUp(kRight);
        // The expected distance is 10 at each rate. The tolerance covers the rounding of many
        // small float steps.
        EXPECT_NEAR(Host.Right, 500000.0 * Host.ScrollSpeed, 1e-3) << fps << " fps";
        EXPECT_EQ(Host.Forward, 0.0);
        // A gap with no key held; the next run must not scroll for it.
        Host.Now += 1000000;
    }
}

TEST_F(ViewControlsTest, DirectControlSumsHeldKeysAndWritesOnlyChanges)
{
    Controls.DirectControlUnit = 12;
    // Going down writes nothing by itself: a "steer 12 1 0 0" from this first key would show in
    // the empty check below.
    Controls.OnKeyDown(kPad8);
    Controls.OnKeyDown(kPad5);
    Host.Now += 20000;
    Controls.FrameStep();
    // Forward and back cancel out: nothing changed since the start.
    EXPECT_EQ(Take(), Lines{});
    // With only forward left the sum becomes 1. Two frames follow but one line is expected, as the
    // second frame has nothing new to write.
    Controls.OnKeyUp(kPad5);
    Host.Now += 20000;
    Controls.FrameStep();
    Host.Now += 20000;
    Controls.FrameStep();
    EXPECT_EQ(Take(), (Lines{"steer 12 1 0 0"}));
    // The stop is written by the release itself, with no frame in between, so a steered unit does
    // not run on until the next one.
    Controls.OnKeyUp(kPad8);
    EXPECT_EQ(Take(), (Lines{"steer 12 0 0 0"}));
    // Without a steered unit nothing is written.
    Controls.DirectControlUnit = -1;
    Controls.OnKeyDown(kPad8);
    Host.Now += 20000;
    Controls.FrameStep();
    EXPECT_EQ(Take(), Lines{});
}

// When the window loses the focus the keys held are forgotten: a held
// arrow scrolls no further and a steered unit is told to stop.
TEST_F(ViewControlsTest, ResetInputForgetsHeldKeysAndStopsTheSteering)
{
    Controls.DirectControlUnit = 12;
    Controls.LastFrameTime = Host.Now;
    // Holds a camera key and a steering key together, so the reset is seen to clear both kinds.
    Controls.OnKeyDown(kRight);
    Controls.OnKeyDown(kPad8);
    Host.Now += 20000;
    Controls.FrameStep();
    const double scrolled = Host.Right;
    EXPECT_GT(scrolled, 0.0);
    EXPECT_EQ(Take(), (Lines{"steer 12 1 0 0"}));
    // No key comes up here. The stop must come from the reset alone, because the release of a key
    // may go to another window.
    Controls.ResetInput();
    EXPECT_EQ(Take(), (Lines{"steer 12 0 0 0"}));
    Host.Now += 20000;
    Controls.FrameStep();
    // An exact comparison is right: with no key held nothing is added to the sum. The empty log
    // after it shows that the stop is not written twice.
    EXPECT_EQ(Host.Right, scrolled);
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(ViewControlsTest, EscapeClosesWhatIsOpenBeforeTheMenu)
{
    // Each Esc closes one thing and stops there, in the order objectives, chat, pending command,
    // menu. The steps below remove them one by one and check that only the topmost reacts.
    Host.ObjectivesOpen = true;
    Host.ObjectivesLit = true;
    Press(kEsc);
    EXPECT_EQ(Take(), (Lines{"close objectives"}));
    EXPECT_FALSE(Host.ObjectivesLit);
    // The fake's CloseObjectivesForm does not clear this, so without the line the next Esc would
    // close the form again.
    Host.ObjectivesOpen = false;
    Host.ChatShown = true;
    Press(kEsc);
    EXPECT_EQ(Take(), (Lines{"hide chat"}));
    // A key whose command is not available does not start it, so command 1 is made available
    // before M is pressed.
    Mouse.CommandAvailability[1] = 1;
    Press(kKeyM);
    EXPECT_EQ(Mouse.PendingCommand, 1);
    Press(kEsc);
    EXPECT_EQ(Mouse.PendingCommand, 0);
    // Cancelling a command happens within the mouse's state, so the control host hears nothing of
    // it.
    EXPECT_EQ(Take(), Lines{});
    Press(kEsc);
    // Opening the menu also pauses the game; this comes only when nothing else was left to close.
    EXPECT_EQ(Take(), (Lines{"open menu -1", "speed 0", "lit P--"}));
}

TEST_F(ViewControlsTest, OncePerPressKeys)
{
    struct Case
    {
        const char* Name;
        bool Multiplayer;
        // The network delay before the key. The latency keys move it by one and keep it from 3 to
        // 10: 4 goes to 3, while 3 and 10 stay as they are and send nothing.
        int32 FrameDelay;
        // A Modifier of 0 means the key is pressed alone.
        int Modifier, Key;
        Lines Expected;
    } const cases[] = {
        {"latency 3 stays", true, 3, 0, kComma, {}},
        {"latency 4 to 3", true, 4, 0, kComma, {"latency 3"}},
        {"latency up stops at 10", true, 10, 0, 0x34, {}},
        {"latency keys need a network game", false, 5, 0, kComma, {}},
        {"quick save", false, 5, 0, kF6, {"quick save"}},
        {"quick load", false, 5, 0, kF9, {"quick load"}},
        {"no quick save in multiplayer", true, 5, 0, kF6, {}},
        {"stop while available", false, 5, 0, kKeyS, {"order 4"}},
        {"stop queued with Shift", false, 5, kShift, kKeyS, {"order 4 queued"}},
        {"free move always", false, 5, 0, 0x12, {"order 31 0"}},
        {"formation", false, 5, kCtrl, 0x24, {"formation 2"}},
        {"tab to the objectives", false, 5, 0, 0x0F, {"self FU00"}},
        {"full screen flips", false, 5, 0, 0x57, {"full screen"}},
        {"next smaller mode", false, 5, kCtrl, 0x3B, {"mode -1"}},
        {"next larger mode", false, 5, kCtrl, 0x3C, {"mode 1"}},
        {"ctrl+tab swaps the views", false, 5, kCtrl, 0x0F, {"swap views"}},
    };
    // Makes the command behind S available; the two stop cases depend on it. The case after the
    // table takes it away again to show the key doing nothing.
    Mouse.CommandAvailability[3] = 255;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Host.Multiplayer = c.Multiplayer;
        Host.FrameDelay = c.FrameDelay;
        Host.Log.clear();
        // Scan code 0 must not be sent as a modifier, so a plain press takes its own path.
        if (c.Modifier != 0)
            Chord(c.Modifier, c.Key);
        else
            Press(c.Key);
        EXPECT_EQ(Take(), c.Expected);
    }
    // Unavailable: S does nothing.
    Mouse.CommandAvailability[3] = 0;
    Press(kKeyS);
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(ViewControlsTest, MovieCaptureNeedsItsBindingAndTheSwitch)
{
    constexpr int kF8 = 0x42;
    // The development binding carries the never-fires flag.
    Host.MovieRecord = true;
    Press(kF8);
    EXPECT_EQ(Take(), Lines{});
    // Clears the flag in this fixture's copy of slot 96, which makes F8 match it.
    Host.Bindings[96].Flags = 0;
    Host.MovieRecord = false;
    Press(kF8);
    EXPECT_EQ(Take(), Lines{});
    Host.MovieRecord = true;
    Press(kF8);
    // A second press must reach the host as well, since the same key starts and stops the capture.
    Press(kF8);
    EXPECT_EQ(Take(), (Lines{"movie capture", "movie capture"}));
}

TEST_F(ViewControlsTest, EquipmentPageAndItsChoice)
{
    constexpr int kKeyI = 0x17;
    const uint32 left = ButtonCode::LeftPress;
    // The choice number is the index into this row: 0 is the mine and 1 the medkit, so 7 and 5001
    // both lie outside it.
    Host.ChoiceNames = {"units/equipment/Eq Mine.unit", "units/equipment/Eq Medkit.unit"};
    // The key needs the command; the button opens the page.
    Press(kKeyI);
    EXPECT_EQ(Mouse.PendingCommand, 0);
    // Only the key asks for this. The table below shows the button entering the same page.
    Mouse.CommandAvailability[41] = 1;
    Press(kKeyI);
    EXPECT_EQ(Mouse.PendingCommand, 41);
    // The page waits for a choice in the HUD, not for a point in the world, so the cursor must not
    // go into targeting.
    EXPECT_EQ(Mouse.CursorMode, kCursorIdle);
    struct Case
    {
        const char* Name;
        // Reaches the host turned round: a linked item is assigned with flag 0, one for the
        // selection with flag 1.
        bool Linked;
        uint32 Choice;
        Lines Expected;
    } const cases[] = {
        {"an item for the selection", false, 1, {"equip units/equipment/Eq Medkit.unit 1"}},
        {"a linked item", true, 0, {"equip units/equipment/Eq Mine.unit 0"}},
        {"none goes back", false, 5001, {}},
        {"a choice outside the row", false, 7, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Back to the command page, so that the press on button 41 is what opens the page in each
        // case.
        Mouse.PendingCommand = 0;
        EXPECT_TRUE(Code(left, 41));
        EXPECT_EQ(Mouse.PendingCommand, 41);
        Controls.EquipmentLinked = c.Linked;
        // Each choice is taken and closes the page, also one that assigns nothing. A wrong number
        // therefore cannot leave the player stuck on the page.
        EXPECT_TRUE(Code(HudCode::EquipmentChoice, c.Choice));
        EXPECT_EQ(Take(), c.Expected);
        EXPECT_EQ(Mouse.PendingCommand, 0);
    }
}

TEST_F(ViewControlsTest, ViewButtonsSwapAndNotify)
{
    const uint32 left = ButtonCode::LeftPress;
    // Only their addresses matter: the fake recognises a view button by comparing pointers.
    GWidget ally, own, notify, other;
    // The order must follow the view button values from kAllyView up, as the slot index is added
    // to it.
    Host.ViewSenders[0] = &ally;
    Host.ViewSenders[1] = &own;
    Host.ViewSenders[2] = &notify;
    // Needed by the notify button, which starts command 47; the two swapping buttons start no
    // command.
    Mouse.CommandAvailability[47] = 1;
    // All three buttons send parameter 0, so the sender alone tells them apart.
    EXPECT_TRUE(Controls.OnCommand(&ally, left, 0));
    EXPECT_TRUE(Controls.OnCommand(&own, left, 0));
    EXPECT_EQ(Take(), (Lines{"swap views", "swap views"}));
    EXPECT_TRUE(Controls.OnCommand(&notify, left, 0));
    EXPECT_EQ(Mouse.PendingCommand, 47);
    EXPECT_EQ(Mouse.CursorMode, kCursorTargeting);
    // Another sender's parameter 0 is a grid command, not a view button.
    Mouse.CancelCommandMode();
    EXPECT_TRUE(Controls.OnCommand(&other, left, 3));
    EXPECT_EQ(Take(), (Lines{"order 4"}));
    // With the in-game menu open the HUD's buttons pass on.
    Host.MenuOpen = true;
    // False tells the caller that the command was not used here, and the empty log that the button
    // had no effect either.
    EXPECT_FALSE(Controls.OnCommand(&ally, left, 0));
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(ViewControlsTest, CommandsInTheirPrecedence)
{
    const uint32 left = ButtonCode::LeftPress, right = ButtonCode::RightPress;
    struct Case
    {
        const char* Name;
        bool EndMessage, MenuOpen;
        // The page shown before the command: 0 is the command page, 14 the skill page and 20 the
        // order page. The same button means different things on them, such as 3 for stop on page 0
        // and for an entry on page 20.
        int32 Pending;
        uint32 Code;
        // Usually a command or entry number. The seat icon packs two: 0x00020001 holds entry 1 in
        // the low 16 bits and name 2 in the high ones.
        uint32 Parameter;
        // The return value of OnCommand. A command can be taken without any effect, as behind the
        // end message or with a negative entry, so it is checked apart from the log.
        bool Taken;
        Lines Expected;
    } const cases[] = {
        {"swallowed behind the end message", true, false, 0, left, 3, true, {}},
        {"the end message's close",
         true,
         false,
         0,
         HudCode::EndMessageClosed,
         0,
         true,
         {"end message closed"}},
        {"stop button", false, false, 0, left, 3, true, {"order 4"}},
        {"nothing with the menu open", false, true, 0, left, 3, false, {}},
        {"speed buttons act with the menu open",
         false,
         true,
         0,
         HudCode::Pause,
         0,
         true,
         {"speed 0", "lit P--"}},
        {"play", false, false, 0, HudCode::Play, 0, true, {"speed 1", "lit -N-"}},
        {"support 46 at once", false, false, 20, left, 46, true, {"support 46 at 0,0 param 9"}},
        {"support 43 targets", false, false, 20, left, 43, true, {}},
        // On the order page the other buttons are offered entries: a left
        // press orders one more (no stop order for entry 3), a right press
        // one less, a seat icon takes off its named unit.
        {"an entry ordered", false, false, 20, left, 3, true, {"purchase 3 more"}},
        {"an entry taken off", false, false, 20, right, 3, true, {"purchase 3 less"}},
        {"a seat's unit taken off",
         false,
         false,
         20,
         HudCode::PassengerIcon,
         0x00020001u,
         true,
         {"remove entry 1 name 2"}},
        {"abort restart", false, false, 0, HudCode::AbortRestart, 0, true, {"window VG00 0"}},
        {"quit", false, false, 0, HudCode::Quit, 0, true, {"window WG00 0"}},
        {"load", false, false, 0, HudCode::LoadGame, 7, true, {"close menus", "load 7"}},
        {"right press without corner passes on", false, false, 0, right, 9, false, {}},
        {"an unknown code passes on", false, false, 0, GCode("ZZ00"), 0, false, {}},
        {"a negative entry is taken", false, false, 0, left, uint32(-1), true, {}},
        {"formation button", false, false, 0, left, 40, true, {"formation -1"}},
        {"learn a skill, last point", false, false, 14, HudCode::LearnSkill, 2, true, {"learn 5 2"}},
    };
    // Both show up in the "learn 5 2" case: the hero comes from here and the skill from the
    // command's parameter.
    Controls.SkillHero = 5;
    Controls.SkillPoints = 1;
    // The table starts at command 42, so 46 uses index 4. The 9 comes back as "param 9" in the
    // expected line.
    Controls.SupportParams[46 - 42] = 9;
    // Makes all 48 commands available, so no case below fails merely because its command is
    // switched off.
    for (int32 c = 0; c < 48; ++c)
        Mouse.CommandAvailability[c] = 255;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Host.EndMessage = c.EndMessage;
        Host.MenuOpen = c.MenuOpen;
        Mouse.PendingCommand = c.Pending;
        // The order page goes together with a targeting cursor; the other pages start idle.
        Mouse.CursorMode = c.Pending == 20 ? kCursorTargeting : kCursorIdle;
        Host.Log.clear();
        EXPECT_EQ(Code(c.Code, c.Parameter), c.Taken);
        EXPECT_EQ(Take(), c.Expected);
    }
    // Support 46 leaves the reinforcement page and the mouse idle; 43
    // waits for its target.
    Mouse.PendingCommand = 20;
    Code(left, 46);
    EXPECT_EQ(Mouse.PendingCommand, 0);
    EXPECT_EQ(Mouse.CursorMode, kCursorIdle);
    Mouse.PendingCommand = 20;
    // Nothing is called yet: the support becomes the pending command and the call is left to the
    // click that gives its target.
    Code(left, 43);
    EXPECT_EQ(Mouse.PendingCommand, 43);
    EXPECT_EQ(Mouse.CursorMode, kCursorTargeting);
    // The last skill point spent goes back to the command page.
    Mouse.PendingCommand = 14;
    Code(HudCode::LearnSkill, 1);
    EXPECT_EQ(Mouse.PendingCommand, 0);
    // Buying at a selected building: a left press on an entry buys it at
    // once, where the command page would have stopped the selection.
    Host.Buying = true;
    Mouse.PendingCommand = 0;
    Host.Log.clear();
    EXPECT_TRUE(Code(left, 3));
    EXPECT_EQ(Take(), (Lines{"buy 3"}));
    // Switched off again so that only the forms can claim the next press.
    Host.Buying = false;
    // The in-game forms take their codes first.
    Host.Log.clear();
    // The same press that meant stop, an entry and a purchase above now ends in the menu: a second
    // line in the log would mean it had gone further as well.
    Host.MenuTakes = true;
    EXPECT_TRUE(Code(left, 3));
    EXPECT_EQ(Take(), (Lines{"menu took TB00"}));
}

TEST_F(ViewControlsTest, UnitIconsAndPortraits)
{
    // Units 4 and 8 exist and 4 is the whole selection, which gives the portrait its two meanings:
    // it centres the camera on a unit already selected alone and selects any other with operation
    // 4. Both acknowledge first.
    Host.Units = {4, 8};
    Host.OnlySelected = 4;
    EXPECT_TRUE(Code(HudCode::HeroPortrait, 4));
    EXPECT_EQ(Take(), (Lines{"ack 4", "centre 4"}));
    EXPECT_TRUE(Code(HudCode::HeroPortrait, 8));
    EXPECT_EQ(Take(), (Lines{"ack 8", "select 8 op 4"}));
    // Units that no longer exist are ignored.
    for (const uint32 code :
         {HudCode::HeroPortrait, HudCode::UnitIcon, HudCode::PassengerIcon, HudCode::PassengerRight})
        EXPECT_TRUE(Code(code, 99));
    EXPECT_EQ(Take(), Lines{});
    // Shift changes how the icon selects, giving operation 17. It is released before the passenger
    // icon so that it cannot affect that command.
    Controls.OnKeyDown(kShift);
    Code(HudCode::UnitIcon, 8);
    Controls.OnKeyUp(kShift);
    // Off the order page the parameter is a plain unit number and the icon unloads that unit. On
    // page 20 the same code takes a name off an entry.
    Code(HudCode::PassengerIcon, 8);
    EXPECT_EQ(Take(), (Lines{"select 8 op 17", "order " + std::to_string(TARGET_TASK_UNLOAD) + " unit 8"}));
    // Automatic mode switches through the corner marker.
    Host.Corner = true;
    Host.AutoMode = true;
    EXPECT_TRUE(Code(ButtonCode::RightPress, 24));
    // The fake reports a marker for every command, so it is the controls that refuse command 3
    // here.
    EXPECT_FALSE(Code(ButtonCode::RightPress, 3));
    EXPECT_EQ(Take(), (Lines{"option 24 off"}));
}

TEST_F(ViewControlsTest, ChatLineAndCheats)
{
    constexpr int kEnter = 0x1C;
    Press(kEnter);
    // The first Enter left the line shown, so this chord meets an open line and must not open a
    // second one.
    Chord(kShift, kEnter);
    EXPECT_EQ(Take(), (Lines{"show chat ''"}));
    // Hidden by hand, so that the next chord starts from a closed line and opens it with the team
    // prefix.
    Host.ChatShown = false;
    Chord(kShift, kEnter);
    EXPECT_EQ(Take(), (Lines{"show chat '/team '"}));
    // Team chat chosen in the objectives form opens a team line too.
    Host.ChatShown = false;
    Host.TeamChat = true;
    Press(kEnter);
    EXPECT_EQ(Take(), (Lines{"show chat '/team '"}));
    Host.TeamChat = false;
    // Typed lines, lower-cased: the six codes act, other text does nothing.
    struct Case
    {
        const char16_t* Text;
        // In a network game the typed word is sent to the players, in lower case, and is not run
        // as a code, as the last case shows.
        bool Multiplayer;
        Lines Expected;
    } const cases[] = {
        {u"Quartermaster", false, {"cheat 0"}}, {u"marksman", false, {"cheat 1"}},
        {u"KEVLAR", false, {"cheat 2"}},        {u"mission over", false, {"cheat 3"}},
        {u"old hands", false, {"cheat 4"}},     {u"call them all", false, {"cheat 5"}},
        {u"hello", false, {}},                  {u"", false, {}},
        {u"Quartermaster", true, {"chat quartermaster"}},
    };
    for (const Case& c : cases)
    {
        Host.Multiplayer = c.Multiplayer;
        // Enter finishes a line that is shown and opens one otherwise, so each case needs the line
        // on screen first.
        Host.ChatShown = true;
        Host.ChatText = GWideString(c.Text);
        Host.Log.clear();
        Press(kEnter);
        // Cleared when the controls take the text, so it must hold for the cases without effect
        // too, including the empty line.
        EXPECT_FALSE(Host.ChatShown);
        EXPECT_EQ(Take(), c.Expected) << GBaseString<char>(Host.ChatText).CStr();
    }
}
