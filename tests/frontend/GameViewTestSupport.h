#pragma once
// The in-game screen's tests on the recording back end share this: the
// real game view behind the screen factory, a clock the test moves, the
// main window started on a map with its hero pool confirmed, and frames
// run past the loading screen.

#include <functional>
#include <memory>

#include "core/time/Timer.h"
#include "frontend/LoadForm.h"
#include "frontend/ShellTestSupport.h"
#include "frontend/gameview/GameViewForm.h"
#include "game/world/state/Campaign.h"
#include "platform/Events.h"

constexpr const char* kMap = "maps/multi/Marsh Crossing.map";
// The authored scenario, with its mission script.
constexpr const char* kScenario = "maps/scenario/Alder Ridge.map";

// The real view behind the factory; every other screen stays a fake.
class GViewScreens : public GFakeScreenFactory
{
public:
    using GFakeScreenFactory::GFakeScreenFactory;
    GGameView* CreateGameView() override { return new GGameViewForm(); }
};

class GameViewTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        SetScreenFactory(&RealScreens);
        // A clock the test moves: stopped, advanced by offsets.
        Kept = GTimerInstance;
        Clock = std::make_unique<GTimer>();
        Clock->StopTime();
        GTimerInstance = Clock.get();
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        GTimerInstance = Kept;
    }

    // The main window with the view started on a scenario of map.
    GGameViewForm* Start(const char* map, bool firstRun = false)
    {
        StartShell(1024, 768, firstRun);
        ReplaceCurrentCampaign(new GFakeCampaign(&Calls, GCampaign::KindScenario, map));
        Shell().StartGame(false);
        auto* view = dynamic_cast<GGameViewForm*>(Shell().GetGameView());
        ConfirmHeroPool(view);
        return view;
    }
    // The hero pool that opens over a loaded mission, confirmed.
    static void ConfirmHeroPool(GGameViewForm* view)
    {
        if (view != nullptr && view->GetModalSlot() != nullptr)
            view->GetModalSlot()->OnKeyDown(Platform::VkReturn, 0x1C);
    }
    // One rendered frame of the main window, time advanced first.
    void Frame(int64 microseconds = 50000)
    {
        Clock->AddOffset(microseconds);
        Shell().Draw();
    }

    GViewScreens RealScreens{&Calls};
    std::unique_ptr<GTimer> Clock;
    GTimer* Kept = nullptr;
};

// Runs frames until the loading screen has gone.
inline void PastLoading(const std::function<void()>& frame)
{
    for (int i = 0; i < 100 && GLoadForm::Get() != nullptr; ++i)
        frame();
}
