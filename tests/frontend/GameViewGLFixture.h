#pragma once
// The game view's OpenGL tests share this: the real main window with the
// real game view and load forms, a test clock that moves only when a test
// says so, the game's own unit prototypes and skin on demand, and the
// frame and click helpers.

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>
#include "core/io/FileSystem.h"
#include "core/time/Timer.h"
#include "engine/include/Engine.h"
#include "engine/render/Viewport.h"
#include "frontend/CommandLine.h"
#include "frontend/GameOptions.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/HeroPool.h"
#include "frontend/MenuBackground.h"
#include "game/world/map/MissionVariables.h"
#include "frontend/PromotionView.h"
#include "frontend/InGameForms.h"
#include "frontend/SaveLoadForms.h"
#include "frontend/Settings.h"
#include "frontend/LoadForm.h"
#include "frontend/MenuForms.h"
#include "frontend/Profile.h"
#include "frontend/ScenarioForm.h"
#include "frontend/ShellGLFixture.h"
#include "frontend/HeadlessReplay.h"
#include "game/GameParts.h"
#include "game/GameServices.h"
#include "game/world/base/GameVariables.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/view/hud/GameResources.h"
#include "game/world/base/Camera.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/World.h"
#include "gui/MultiColumnList.h"
#include "gui/TextBox.h"
#include "platform/Events.h"

namespace
{
class GViewScreens : public GFakeScreenFactory
{
public:
    using GFakeScreenFactory::GFakeScreenFactory;
    GGameView* CreateGameView() override { return new GGameViewForm(); }
    GForm* CreateGameLoadForm(GWidget* parent, GForm* owner, int32 mode) override
    {
        return new GGameLoadForm(parent, owner, mode != 0);
    }
    // The real option pages: a player binds keys before the game.
    GForm* CreateOptionsPage(int32 page, GWidget* parent, GForm* owner, int32 mode) override
    {
        return Real.CreateOptionsPage(page, parent, owner, mode);
    }
    // The real credits: a player leaves them with a key.
    GICreditsForm* CreateCreditsForm(GWidget* parent) override { return Real.CreateCreditsForm(parent); }
    GScreenFactoryDefault Real;
};

class GameViewGLTest : public GShellTextsGLFixture
{
protected:
    void SetUp() override
    {
        GShellTextsGLFixture::SetUp();
        SetScreenFactory(&RealScreens);
        // The map's AI groups and search graphs load as in the game.
        InstallGameParts();
        // The unit prototypes load the build's variables (an outro for the
        // scenario among them): the next case starts with what this found.
        KeptVariables = GetGameVariables();
        // Game time moves only when the test says so.
        Kept = GTimerInstance;
        Timer = std::make_unique<GTimer>();
        Timer->StopTime();
        GTimerInstance = Timer.get();
        // Movies follow the same test time (and the base's clock, which a
        // test may still move on its own to end a movie at once).
        MovieClock.Base = &Clock;
        MovieClock.Timer = Timer.get();
        GVideoFrame::SetClock(&MovieClock);
    }
    void TearDown() override
    {
        // The mission and its units go first, then their prototypes, while
        // the engine they load through still runs.
        if (Registry != nullptr)
        {
            if (Shell != nullptr && Shell->GetGameView() != nullptr)
                Shell->AbandonGame(GWideString());
            SetUnitPrototypes(nullptr);
            Registry.reset();
        }
        if (SkinLoaded)
            GameResources::ReleaseTextures(*GEngine::GetCurrent());
        RemoveGameParts();
        GetGameVariables() = KeptVariables;
        GShellTextsGLFixture::TearDown();
        GTimerInstance = Kept;
    }
    // The game's own unit prototypes (the fake services have none), so
    // that the scenario's placed units come alive.
    void UseUnitPrototypes()
    {
        Registry = std::make_unique<GUnitPrototypeRegistry>(*GEngine::GetCurrent());
        SetUnitPrototypes(Registry.get());
    }
    std::unique_ptr<GUnitPrototypeRegistry> Registry;
    GGameVariables KeptVariables;

    // From the main menu through the scenario list to the loading screen
    // of the selected scenario.
    // beforeStart runs in the main menu of the new player.
    GGameViewForm* StartScenario(bool withUnits = false, const std::function<void()>& beforeStart = {})
    {
        GSuperWindow& shell = Start(WindowWidth, WindowHeight);
        GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
        SkinLoaded = true;
        if (withUnits)
            UseUnitPrototypes();
        shell.OpenMainMenu();
        // The first run's new-player form takes the suggested name.
        EXPECT_NE(shell.GetAddUserForm(), nullptr);
        Platform::GInputEvent enter;
        enter.Type = Platform::GInputEvent::Kind::KeyDown;
        enter.ScanCode = 0x1C;
        Inject(enter);
        EXPECT_EQ(shell.GetAddUserForm(), nullptr);
        if (beforeStart)
            beforeStart();

        // Start, then Scenario: the list of the authored scenarios.
        Click(shell.GetMainMenu(), 0);
        EXPECT_NE(dynamic_cast<GStartMenuForm*>(shell.GetSubMenu()), nullptr);
        Click(shell.GetSubMenu(), 1);
        EXPECT_NE(dynamic_cast<GScenarioForm*>(shell.GetContentForm()), nullptr);
        // Start the selected scenario: the map loads behind the loading
        // screen.
        Click(shell.GetContentForm(), GScenarioForm::ButtonStart);
        auto* view = dynamic_cast<GGameViewForm*>(shell.GetGameView());
        // The scenario allows no hero: no blank hero pool, the mission runs.
        EXPECT_EQ(view != nullptr ? view->GetModalSlot() : nullptr, nullptr);
        EXPECT_EQ(view != nullptr ? view->GetMission().GetLogic()->GetSpeed() : -1, 1);
        return view;
    }
    // The window started as by "tessarine -map <map>", past the hero pool
    // and the loading screen; null if the map did not load.
    GGameViewForm* StartOnMap(const char* map = "maps/scenario/Alder Ridge.map")
    {
        GSuperWindow& shell = Start(WindowWidth, WindowHeight);
        GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
        SkinLoaded = true;
        UseUnitPrototypes();
        const char* const argv[] = {"tessarine", "-map", map};
        ParseCommandLine(GetSettings(), 3, argv);
        shell.OpenFirstScreen();
        GetSettings().MapName = GBaseString<char>();
        EXPECT_EQ(shell.GetMainMenu(), nullptr);
        auto* view = dynamic_cast<GGameViewForm*>(shell.GetGameView());
        if (view == nullptr || !view->GetLoadFailure().empty())
            return nullptr;
        // The hero pool over the loading screen, as from the menus.
        if (view->GetModalSlot() != nullptr)
        {
            Platform::GInputEvent enter;
            enter.Type = Platform::GInputEvent::Kind::KeyDown;
            enter.ScanCode = 0x1C;
            Inject(enter);
        }
        EXPECT_EQ(view->GetModalSlot(), nullptr);
        RunUntilMissionShows();
        return view;
    }
    // The scenario running with the camera over a point near the local
    // side's first soldier; the point is returned.
    GPoint2 StartNearTheSoldiers(GGameViewForm*& view)
    {
        view = StartScenario(true);
        EXPECT_NE(view, nullptr);
        if (view == nullptr)
            return GPoint2(0.0f, 0.0f);
        RunUntilMissionShows();
        GWorld& world = *GetWorld();
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        {
            const GUnit& unit = *world.UnitHeap[i];
            if (unit.Player == world.GetLocalPlayer() && unit.GetPrototype()->IsInfantry() && !unit.Hidden)
                return GPoint2(unit.Pos.x, unit.Pos.z);
        }
        ADD_FAILURE() << "no soldier of the local side";
        return GPoint2(0.0f, 0.0f);
    }
    // The camera jumped over a point, then frames of 50 ms. The camera
    // glides in the view's update, so only the last frames are drawn: the
    // scene and its screen projection stand where the camera came to.
    void LookAt(GGameViewForm& view, float x, float z, int frames = 40)
    {
        view.MinimapJump(x, z);
        StepThenDraw(frames, kLookAtDrawnFrames);
    }
    // frames of 50 ms of the view's update, the last `drawn` of them drawn.
    void StepThenDraw(int frames, int drawn)
    {
        for (int i = 0; i < frames; ++i)
        {
            if (i < frames - drawn)
                StepUndrawn();
            else
                Frame();
        }
    }
    static constexpr int kLookAtDrawnFrames = 2;
    // Frames of 50 ms until the loading screen has gone, then ten more. The
    // screen goes on the logic's frame count, so the wait steps the view's
    // update alone; the last frames are drawn, so the first picture a case
    // takes is the mission as a player sees it. A case after the drawn
    // loading screen shoots it before this.
    void RunUntilMissionShows()
    {
        for (int i = 0; i < 200 && GLoadForm::Get() != nullptr; ++i)
            StepUndrawn();
        ASSERT_EQ(GLoadForm::Get(), nullptr);
        StepThenDraw(kMissionShowsFrames, kMissionShowsDrawnFrames);
    }
    static constexpr int kMissionShowsFrames = 10;
    static constexpr int kMissionShowsDrawnFrames = 2;
    void Frame(int64 microseconds = 50000)
    {
        Timer->AddOffset(microseconds);
        Shell->Draw();
        if (Replay != nullptr && g_GameLogic != nullptr)
            Replay->Sample(*g_GameLogic);
    }
    // A frame of the running mission with nothing drawn: the view's own
    // update (logic, camera, HUD state) as in Frame. Drawing the window is
    // nearly all of a frame's cost on the software renderer, so a wait whose
    // end the test checks on the game's state alone steps this way.
    void StepUndrawn(int64 microseconds = 50000)
    {
        Timer->AddOffset(microseconds);
        ASSERT_NE(Shell->GetGameView(), nullptr);
        Shell->GetGameView()->Update();
        if (Replay != nullptr && g_GameLogic != nullptr)
            Replay->Sample(*g_GameLogic);
    }
    // A press and release of a mouse button at a client point, with a
    // short frame before and after.
    void ClickAt(int x, int y, int which = 0)
    {
        MoveTo(x, y);
        Frame(16000);
        Platform::GInputEvent event;
        event.Button = which;
        event.X = x;
        event.Y = y;
        event.Type = Platform::GInputEvent::Kind::ButtonDown;
        Inject(event);
        event.Type = Platform::GInputEvent::Kind::ButtonUp;
        Inject(event);
        Frame(16000);
    }
    // Set while a test records its game for the headless runner.
    GHeadlessReplay* Replay = nullptr;
    // From here on every command frame goes to the replay, and the
    // mission runs until it shows.
    void RecordUntilMissionShows(GHeadlessReplay& replay)
    {
        replay.Record();
        Replay = &replay;
        RunUntilMissionShows();
    }
    // A left click at a point of the desktop.
    void ClickDesktop(int x, int y)
    {
        int cx = 0, cy = 0;
        ToClient(x, y, cx, cy);
        MoveTo(cx, cy);
        Platform::GInputEvent event;
        event.Type = Platform::GInputEvent::Kind::ButtonDown;
        event.X = cx;
        event.Y = cy;
        Inject(event);
        event.Type = Platform::GInputEvent::Kind::ButtonUp;
        Inject(event);
        Shell->Draw();
    }

    GViewScreens RealScreens{&Calls};
    std::unique_ptr<GTimer> Timer;
    GTimer* Kept = nullptr;
    struct GTestTimeVideoClock : GIVideoClock
    {
        void StartTime() override {}
        uint32 GetTimeMs() override { return Base->Now + uint32(Timer->GetTimeH() / 1000); }
        GSetVideoClock* Base = nullptr;
        GTimer* Timer = nullptr;
    } MovieClock;
    // The game skin the real services load at start-up (the fixture's fake
    // services do not).
    bool SkinLoaded = false;
    // The window StartScenario and StartOnMap open. A suite that checks no
    // pixel at a screen position may ask for the smallest the game takes:
    // the renderer's cost follows the pixels drawn.
    int WindowWidth = 1024;
    int WindowHeight = 768;
};

using GameViewInputGLTest = GameViewGLTest;

// Where a world point shows in the window (client pixels); false off the
// scene above the HUD.
inline bool OnScreen(GGameViewForm& view, float x, float y, float z, int& sx, int& sy)
{
    float fx = 0.0f, fy = 0.0f, scale = 0.0f;
    view.GetSceneViewport()->ProjectToScreen(GVector3(x, y, z), fx, fy, scale);
    sx = int(std::lround(fx));
    sy = int(std::lround(fy));
    return scale > 0.0f && sx > 0 && sx < 1024 && sy > 40 && sy < 600;
}

// The summed channel difference of two pictures at a pixel.
inline int Difference(const GImage& a, const GImage& b, int x, int y)
{
    const uint8* p = a.PixelAddress(x, y);
    const uint8* q = b.PixelAddress(x, y);
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
}

// The largest difference of the two pictures in the 7 x 7 square round a
// point.
inline int ChangeAround(const GImage& a, const GImage& b, int x, int y)
{
    int most = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (x + dx >= 0 && x + dx < a.Width && y + dy >= 0 && y + dy < a.Height)
                most = std::max(most, Difference(a, b, x + dx, y + dy));
    return most;
}

// Pixels of the square of side 2 * half + 1 round a point whose channel of
// the hue is above both others by the margin (plain marker colours; the
// grass is a dull green, so green needs a wide one). Pictures hold blue,
// green, red in order.
enum GHue : int
{
    kBlue = 0,
    kGreen = 1,
    kRed = 2,
};

inline int HueAround(const GImage& shot, int x, int y, int half, GHue hue, int margin)
{
    int count = 0;
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx)
        {
            if (x + dx < 0 || x + dx >= shot.Width || y + dy < 0 || y + dy >= shot.Height)
                continue;
            const uint8* p = shot.PixelAddress(x + dx, y + dy);
            const int own = p[hue];
            count += own > p[(hue + 1) % 3] + margin && own > p[(hue + 2) % 3] + margin ? 1 : 0;
        }
    return count;
}

// A unit of the local player made where the test says.
inline int32 MakeUnit(GWorld& world, const char* name, float x, float z, float dir = 0.0f)
{
    GAUnit descriptor;
    descriptor.Name = name;
    descriptor.Pos = GPoint2(x, z);
    descriptor.Dir = dir;
    descriptor.Player = world.GetLocalPlayer();
    return world.CreateUnit(descriptor);
}
} // namespace
