// A player's mouse and keys on the real main window's running mission
// (OpenGL off screen): soldiers selected and moved with the mouse, the
// radio dialog with a voice alike in the window and the headless runner,
// the keys and the HUD's buttons replayed headless, and the quick save and
// load. Pictures: build/pictures/gameview_input_*.tga and
// build/pictures/gameview_keys_*.tga.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "frontend/HeadlessReplay.h"
#include "game/mission/Mission.h"
#include "frontend/GameViewGLFixture.h"

TEST_F(GameViewInputGLTest, SelectAndMoveSoldiersWithTheMouse)
{
    GGameViewForm* view = StartScenario(true);
    ASSERT_NE(view, nullptr);
    // Everything the mouse orders is recorded, to be replayed at the end.
    GHeadlessReplay replay;
    RecordUntilMissionShows(replay);
    GWorld& world = *GetWorld();
    // The local player's soldiers on foot (the truck carries two more).
    std::vector<int32> soldiers;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *world.UnitHeap[i];
        if (unit.Player == world.GetLocalPlayer() && unit.GetPrototype()->IsInfantry() && !unit.Hidden)
            soldiers.push_back(i);
    }
    ASSERT_GE(soldiers.size(), 2u);
    GUnit& first = *world.GetUnit(soldiers[0]);
    GUnit& second = *world.GetUnit(soldiers[1]);

    // The minimap's jump puts the camera over them; the camera glides.
    LookAt(*view, (first.Pos.x + second.Pos.x) * 0.5f, (first.Pos.z + second.Pos.z) * 0.5f + 4.0f);
    auto soldierOnScreen = [&](const GUnit& unit, int& sx, int& sy)
    { return OnScreen(*view, unit.Pos.x, unit.Pos.y + 0.2f, unit.Pos.z, sx, sy); };
    int ax = 0, ay = 0, bx = 0, by = 0;
    ASSERT_TRUE(soldierOnScreen(first, ax, ay)) << ax << "," << ay;
    ASSERT_TRUE(soldierOnScreen(second, bx, by)) << bx << "," << by;

    auto button = [&](Platform::GInputEvent::Kind kind, int which, int x, int y)
    {
        Platform::GInputEvent event;
        event.Type = kind;
        event.Button = which;
        event.X = x;
        event.Y = y;
        Inject(event);
    };
    auto click = [&](int which, int x, int y) { ClickAt(x, y, which); };

    // A left click on a soldier selects him alone.
    click(0, ax, ay);
    EXPECT_TRUE(world.IsUnitSelected(first.WorldIdx));
    EXPECT_FALSE(world.IsUnitSelected(second.WorldIdx));
    // The pointer over the own soldier shows his mark and a green cursor.
    EXPECT_EQ(view->GetCursorColor(), 0xFF00FF00u);

    // A rectangle around both: shown while dragged, selects both.
    const int left = std::min(ax, bx) - 40, top = std::min(ay, by) - 40;
    const int right = std::max(ax, bx) + 40, bottom = std::max(ay, by) + 40;
    MoveTo(left, top);
    Frame(16000);
    button(Platform::GInputEvent::Kind::ButtonDown, 0, left, top);
    MoveTo(right, bottom);
    Frame(16000);
    GImage rectangle;
    Shoot("gameview_input_rectangle", rectangle);
    // The rectangle's one-pixel white sides.
    EXPECT_GT(CountNear(rectangle, left + 5, top, right - 5, top + 1, 0xFFFFFFu, 8), (right - left) / 2);
    EXPECT_GT(CountNear(rectangle, left, top + 5, left + 1, bottom - 5, 0xFFFFFFu, 8), (bottom - top) / 2);
    button(Platform::GInputEvent::Kind::ButtonUp, 0, right, bottom);
    Frame(16000);
    EXPECT_TRUE(world.IsUnitSelected(first.WorldIdx));
    EXPECT_TRUE(world.IsUnitSelected(second.WorldIdx));

    // A right click on open ground 8 metres away, clear of the other
    // units (the pair walks as a group and takes places side by side):
    // both walk there.
    auto clearOfOthers = [&](float x, float z)
    {
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        {
            const GUnit* other = world.GetUnit(i);
            if (other != nullptr && other != &first && other != &second && !other->Stored &&
                std::hypot(other->Pos.x - x, other->Pos.z - z) < 8.0f)
                return false;
        }
        return true;
    };
    float tx = first.Pos.x + 1.0f, tz = first.Pos.z + 8.0f;
    float away = 1.0f; // the way the first move went along z
    bool found = false;
    for (const float dz : {8.0f, -8.0f, 12.0f})
        for (const float dx : {1.0f, 7.0f, -5.0f})
            if (!found && clearOfOthers(first.Pos.x + dx, first.Pos.z + dz))
            {
                tx = first.Pos.x + dx;
                tz = first.Pos.z + dz;
                away = dz > 0.0f ? 1.0f : -1.0f;
                found = true;
            }
    ASSERT_TRUE(clearOfOthers(tx, tz)) << tx << "," << tz;
    int gx = 0, gy = 0;
    ASSERT_TRUE(OnScreen(*view, tx, world.GetGroundHeight(tx, tz), tz, gx, gy));
    click(2, gx, gy);
    MoveTo(500, 300);
    auto arrived = [&](const GUnit& unit, float x, float z, float within)
    { return std::hypot(unit.Pos.x - x, unit.Pos.z - z) < within; };
    // The walks are waited for on the world's state: nothing is drawn
    // meanwhile.
    for (int i = 0; i < 600 && !(arrived(first, tx, tz, 3.0f) && arrived(second, tx, tz, 3.0f)); ++i)
        StepUndrawn();
    EXPECT_TRUE(arrived(first, tx, tz, 3.0f)) << first.Pos.x << "," << first.Pos.z;
    EXPECT_TRUE(arrived(second, tx, tz, 3.0f)) << second.Pos.x << "," << second.Pos.z;
    GImage moved;
    Shoot("gameview_input_moved", moved);

    // A right drag from a point back towards the start, released to its
    // right (+x on the ground): a move there facing +x.
    const float px = first.Pos.x - 2.0f, pz = first.Pos.z - 5.0f * away;
    int p1x = 0, p1y = 0, p2x = 0, p2y = 0;
    ASSERT_TRUE(OnScreen(*view, px, world.GetGroundHeight(px, pz), pz, p1x, p1y));
    ASSERT_TRUE(OnScreen(*view, px + 6.0f, world.GetGroundHeight(px + 6.0f, pz), pz, p2x, p2y));
    ASSERT_GE(std::abs(p2x - p1x), 8);
    MoveTo(p1x, p1y);
    Frame(16000);
    button(Platform::GInputEvent::Kind::ButtonDown, 2, p1x, p1y);
    MoveTo(p2x, p2y);
    Frame(16000);
    GImage arrow;
    Shoot("gameview_input_facing", arrow);
    button(Platform::GInputEvent::Kind::ButtonUp, 2, p2x, p2y);
    MoveTo(500, 300);
    for (int i = 0; i < 600 && !(arrived(first, px, pz, 3.0f) && arrived(second, px, pz, 3.0f)); ++i)
        StepUndrawn();
    for (int i = 0; i < 60; ++i)
        StepUndrawn();
    EXPECT_TRUE(arrived(first, px, pz, 3.0f)) << first.Pos.x << "," << first.Pos.z;
    EXPECT_TRUE(arrived(second, px, pz, 3.0f)) << second.Pos.x << "," << second.Pos.z;
    // Facing +x: a quarter turn from +z, whichever way the heading wraps.
    for (const GUnit* unit : {&first, &second})
    {
        const float off = std::remainder(unit->Dir - 1.5707964f, 6.2831855f);
        EXPECT_LT(std::fabs(off), 0.35f) << unit->Dir;
    }

    // Two screenshots in one go: two files, neither replaces the other.
    const std::string a = view->TakeScreenshot();
    const std::string b = view->TakeScreenshot();
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    const std::string home = GetFileSystem().GetHomePath();
    EXPECT_TRUE(std::filesystem::exists(home + "/screenshots/" + a)) << home;
    EXPECT_TRUE(std::filesystem::exists(home + "/screenshots/" + b));

    // A left click in the middle of the round minimap (bottom left, its
    // centre 119 pixels into the widget) jumps the camera to the middle of
    // the map, through the widget, the view and its mouse.
    GGameLogic* logic = view->GetMission().GetLogic();
    ASSERT_NE(logic, nullptr);
    GVector2 middle(0.5f, 0.5f);
    logic->MinimapToWorld(middle);
    const GVector3 before = world.GetCameraTarget();
    ASSERT_GT(std::hypot(before.x - middle.x, before.z - middle.y), 10.0f);
    const int mx = GGameViewForm::kMinimapLeft + GMinimap::kRadius;
    const int my = 768 - 256 + GGameViewForm::kMinimapTop + GMinimap::kRadius;
    click(0, mx, my);
    for (int i = 0; i < 10; ++i)
        Frame();
    const GVector3 after = world.GetCameraTarget();
    EXPECT_LT(std::hypot(after.x - middle.x, after.z - middle.y), 6.0f)
        << after.x << "," << after.z << " for " << middle.x << "," << middle.y;

    // The command frames the mouse wrote, replayed by the headless runner
    // on the same map, give the same state hash on every frame.
    Replay = nullptr;
    replay.Stop();
    EXPECT_GE(replay.CommandFrames(), 3);
    replay.Check(TESS_HEADLESS, "maps/scenario/Alder Ridge.map", TESS_SOURCE_DIR "/data", Dir.Path());
}

// The scenario's opening queues its radio dialog, whose length (lock-step
// state) comes from the voice file's header: the window, through its own
// text layout and sound, and the headless runner, with neither, give the
// dialog the same frames and every logic frame the same hash.
TEST_F(GameViewInputGLTest, DialogWithAVoiceKeepsTheWindowAndTheRunnerAlike)
{
    GGameViewForm* view = StartScenario(true);
    ASSERT_NE(view, nullptr);
    GHeadlessReplay replay;
    RecordUntilMissionShows(replay);
    GMission& mission = *view->GetMission().GetMission();
    for (int i = 0; i < 40 && mission.DialogQueue.empty(); ++i)
        Frame();
    ASSERT_FALSE(mission.DialogQueue.empty());
    EXPECT_EQ(mission.DialogQueue[0].Duration, 84u) << "(3.2 s + 1) x 20 from the voice, not 112 by the text";
    for (int i = 0; i < 30; ++i)
        Frame();
    ASSERT_FALSE(mission.DialogLines.empty());
    Replay = nullptr;
    replay.Stop();
    replay.Check(TESS_HEADLESS, "maps/scenario/Alder Ridge.map", TESS_SOURCE_DIR "/data", Dir.Path());
}

// The keys and the HUD's buttons on the running mission: Space pauses (the
// frame stays, the pause button shows pressed), the play button resumes, K
// fast-forwards; Ctrl+1 makes a group that 1 selects again; the held right
// arrow scrolls; Stop, rebound in the game options before the game, halts
// a walking squad, and the commands
// of it all replay headless with the same hashes; F6 saves and F9 loads
// back the same state. Pictures: build/pictures/gameview_keys_*.tga.
TEST_F(GameViewInputGLTest, KeysAndButtonsDriveTheMission)
{
    // Before the game the player binds Stop to Y (bound to nothing) in the
    // game options.
    constexpr int32 kStopBinding = 62;
    constexpr int kKeyY = 0x15, kKeyS = 0x1F;
    GGameViewForm* view = StartScenario(true, [&]
    {
        Click(Shell->GetMainMenu(), 4);
        auto* page = dynamic_cast<GGameOptions*>(Shell->GetContentForm());
        ASSERT_NE(page, nullptr);
        GMultiColumnList* list = page->GetHotkeyList();
        int32 row = -1;
        for (int32 i = 0; i < list->GetItemCount() && row < 0; ++i)
            if (list->GetItemData(i) == kStopBinding)
                row = i;
        ASSERT_GE(row, 0);
        list->SetSelectionSilent(row);
        PressKey(0x1C);
        ASSERT_EQ(page->GetCaptureRow(), row);
        PressKey(kKeyY);
        EXPECT_EQ(page->GetCaptureRow(), -1);
        EXPECT_EQ(GetCurrentOptions().Hotkeys[kStopBinding].BaseScancode, uint32(kKeyY));
    });
    ASSERT_NE(view, nullptr);
    // What the keys and buttons order is recorded up to the quick save and
    // replayed headless.
    GHeadlessReplay replay;
    RecordUntilMissionShows(replay);
    GWorld& world = *GetWorld();
    auto logic = [&]() -> GGameLogic& { return *view->GetMission().GetLogic(); };
    auto key = [&](int scan, bool down)
    {
        Platform::GInputEvent event;
        event.Type = down ? Platform::GInputEvent::Kind::KeyDown : Platform::GInputEvent::Kind::KeyUp;
        event.ScanCode = scan;
        Inject(event);
    };
    auto press = [&](int scan)
    {
        key(scan, true);
        key(scan, false);
    };
    auto clickAt = [&](int x, int y) { ClickAt(x, y); };
    MoveTo(500, 300);

    // Space: paused, the frame stays, the pause button pressed.
    press(0x39);
    const int32 pausedFrame = logic().GetFrame();
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(logic().GetSpeed(), 0);
    EXPECT_EQ(logic().GetFrame(), pausedFrame);
    EXPECT_TRUE(view->GetSmallButton(0).IsHighlighted());
    GImage paused;
    Shoot("gameview_keys_paused", paused);
    // The button panel sits at the top right: the pause button's pressed
    // face, the play button's normal one.
    const int panelX = 1024 - view->GetSmallButton(0).GetParent()->GetWidth();
    const int pauseX = panelX + 16 + 14, playX = panelX + 46 + 14;
    EXPECT_EQ(CountNear(paused, pauseX, 22, pauseX + 1, 23, 0x3F4A38u, 8), 1);
    EXPECT_EQ(CountNear(paused, playX, 22, playX + 1, 23, 0x3F4A38u, 8), 0) << std::hex << At(paused, playX, 22);

    // The play button resumes; K fast-forwards.
    clickAt(playX, 22);
    EXPECT_EQ(logic().GetSpeed(), 1);
    press(0x25);
    EXPECT_EQ(logic().GetSpeed(), 2);
    EXPECT_TRUE(view->GetSmallButton(2).IsHighlighted());
    press(0x24); // J: normal speed again
    EXPECT_EQ(logic().GetSpeed(), 1);
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_GT(logic().GetFrame(), pausedFrame);

    // Two soldiers become group 1; with nothing selected, 1 selects them.
    std::vector<int32> soldiers;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *world.UnitHeap[i];
        if (unit.Player == world.GetLocalPlayer() && unit.GetPrototype()->IsInfantry() && !unit.Hidden)
            soldiers.push_back(i);
    }
    ASSERT_GE(soldiers.size(), 2u);
    world.SelectUnit(soldiers[0], 0x04);
    world.SelectUnit(soldiers[1], SelectionOp::kAdd);
    key(0x1D, true);
    press(0x02);
    key(0x1D, false);
    world.SelectUnit(soldiers[0], 0x00);
    ASSERT_FALSE(world.IsUnitSelected(soldiers[0]));
    ASSERT_FALSE(world.IsUnitSelected(soldiers[1]));
    press(0x02);
    EXPECT_TRUE(world.IsUnitSelected(soldiers[0]));
    EXPECT_TRUE(world.IsUnitSelected(soldiers[1]));
    Frame();

    // The right arrow held for half a second moves the camera's target
    // (the same distance at every frame rate: ViewControlsTest).
    const GVector3 before = world.GetCameraTarget();
    key(0x14D, true);
    for (int i = 0; i < 10; ++i)
        Frame();
    key(0x14D, false);
    const GVector3 after = world.GetCameraTarget();
    const float moved = std::hypot(after.x - before.x, after.z - before.z);
    EXPECT_GT(moved, 5.0f);

    // A walk far away, then the stop button in the command grid.
    GUnit& first = *world.GetUnit(soldiers[0]);
    const float startX = first.Pos.x, startZ = first.Pos.z;
    logic().CmdOrderPoint(TARGET_TASK_MOVE, first.Pos.x + 40.0f, first.Pos.z, false);
    for (int i = 0; i < 12; ++i)
        Frame();
    GImage grid;
    Shoot("gameview_keys_grid", grid);
    GCommandButton& stop = view->GetGridButton(1);
    ASSERT_EQ(stop.GetCommand(), 3);
    int sx = 0, sy = 0, sw = 0, sh = 0;
    stop.GetRect(sx, sy, sw, sh);
    const int stopX = stop.GetParent()->GetX() + sx + 22, stopY = stop.GetParent()->GetY() + sy + 22;
    // The stop icon on its button: the white square in the middle of its
    // blue plate.
    EXPECT_EQ(CountNear(grid, stopX, stopY, stopX + 1, stopY + 1, 0xFFFFFFu, 8), 1) << stopX << "," << stopY;
    EXPECT_EQ(CountNear(grid, stopX + 15, stopY, stopX + 16, stopY + 1, 0x3A7AB0u, 8), 1) << stopX << "," << stopY;
    const float walked = std::hypot(first.Pos.x - startX, first.Pos.z - startZ);
    EXPECT_GT(walked, 0.5f);
    // S no longer stops; the rebound Y does.
    press(kKeyS);
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_GT(std::hypot(first.Pos.x - startX, first.Pos.z - startZ), walked + 0.05f);
    MoveTo(500, 300);
    press(kKeyY);
    for (int i = 0; i < 20; ++i)
        Frame();
    const float stoppedX = first.Pos.x, stoppedZ = first.Pos.z;
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_LT(std::hypot(first.Pos.x - stoppedX, first.Pos.z - stoppedZ), 0.3f);
    EXPECT_LT(std::hypot(first.Pos.x - startX, first.Pos.z - startZ), 20.0f);

    // The command frames the keys and buttons wrote, replayed headless,
    // give the window's state hash on every frame run.
    Replay = nullptr;
    replay.Stop();
    EXPECT_GE(replay.CommandFrames(), 3);
    replay.Check(TESS_HEADLESS, "maps/scenario/Alder Ridge.map", TESS_SOURCE_DIR "/data", Dir.Path());

    // Quick save while paused, play on, quick load: the saved state again.
    press(0x39);
    Frame();
    press(0x40);
    const GBaseString<char> directory = GetSettings().GetProfileDirectory();
    EXPECT_TRUE(std::filesystem::exists(std::string(directory.CStr()) + "/quick.save"));
    const int32 savedFrame = logic().GetFrame();
    const uint32 savedChecksum = logic().ComputeChecksum();
    // The shell's services read the header the test gives them.
    Services.Header.GameType = 1;
    Services.Header.AtMissionStart = false;
    Services.Header.CampaignName = GetCurrentCampaign()->MapName;
    press(0x39);
    for (int i = 0; i < 10; ++i)
        Frame();
    ASSERT_NE(logic().GetFrame(), savedFrame);
    press(0x43);
    view = dynamic_cast<GGameViewForm*>(Shell->GetGameView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    EXPECT_EQ(logic().GetFrame(), savedFrame);
    // The lock-step checksum: every unit's place, heading, health and
    // selection, and the world's random seed.
    EXPECT_EQ(logic().ComputeChecksum(), savedChecksum);
    Frame();
    GImage loaded;
    Shoot("gameview_keys_loaded", loaded);
}

// F6 and F9 through the running view: the quick load brings back the whole
// state the quick save left (the state hash, wider than the lock-step
// checksum), and the frames after it hash as the frames the game ran after
// the save before it was loaded.
TEST_F(GameViewInputGLTest, QuickLoadResumesTheStateAndFramesOfTheQuickSave)
{
    GGameViewForm* view = StartScenario(true);
    ASSERT_NE(view, nullptr);
    RunUntilMissionShows();
    GWorld& world = *GetWorld();
    auto logic = [&]() -> GGameLogic& { return *view->GetMission().GetLogic(); };
    MoveTo(500, 300);
    // Two soldiers walk as a group, so groups and routes are under way.
    std::vector<int32> soldiers;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *world.UnitHeap[i];
        if (unit.Player == world.GetLocalPlayer() && unit.GetPrototype()->IsInfantry() && !unit.Hidden)
            soldiers.push_back(i);
    }
    ASSERT_GE(soldiers.size(), 2u);
    world.SelectUnit(soldiers[0], 0x04);
    world.SelectUnit(soldiers[1], SelectionOp::kAdd);
    const GUnit& first = *world.GetUnit(soldiers[0]);
    logic().CmdOrderPoint(TARGET_TASK_MOVE, first.Pos.x + 30.0f, first.Pos.z + 10.0f, false);
    for (int i = 0; i < 8; ++i)
        Frame();

    // Paused, F6; the hashes of the frames that follow.
    PressKey(0x39);
    Frame();
    PressKey(0x40);
    const int32 savedFrame = logic().GetFrame();
    const uint64 savedHash = logic().HashState();
    Services.Header.GameType = 1;
    Services.Header.AtMissionStart = false;
    Services.Header.CampaignName = GetCurrentCampaign()->MapName;
    auto runFrames = [&](std::map<int32, uint64>& hashes)
    {
        for (int i = 0; i < 30; ++i)
        {
            Frame();
            hashes[logic().GetFrame()] = logic().HashState();
        }
    };
    PressKey(0x39);
    std::map<int32, uint64> uninterrupted;
    runFrames(uninterrupted);
    ASSERT_GT(logic().GetFrame(), savedFrame + 20);

    // F9: the saved moment, then the same frames.
    PressKey(0x43);
    ASSERT_EQ(Shell->GetGameView(), view);
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    ASSERT_EQ(logic().GetFrame(), savedFrame);
    EXPECT_EQ(logic().HashState(), savedHash);
    std::map<int32, uint64> resumed;
    runFrames(resumed);
    int32 compared = 0;
    for (const auto& [frame, hash] : resumed)
        if (const auto other = uninterrupted.find(frame); other != uninterrupted.end())
        {
            EXPECT_EQ(hash, other->second) << "frame " << frame;
            ++compared;
        }
    EXPECT_GT(compared, 15);
}
