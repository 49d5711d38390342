// bench_hud's second half, in its own program because its window makes
// the engine: the unit info panel's refresh per rendered frame on the game skin: 60
// selected soldiers (the panel shows 16) and a carrier with its 8 seats,
// each with the five hero portraits (goal: 0.2 ms a frame), beside the same
// icons set from values prepared once (the yardstick: the widgets' own
// work, without reading the HUD rows).

#include <benchmark/benchmark.h>

#include "BenchEngine.h"
#include "core/dstruct/RTTI.h"
#include "engine/include/Engine.h"
#include "game/view/hud/GameResources.h"
#include "game/view/mission/HudData.h"
#include "game/view/hud/InfoGamePanel.h"
#include "game/view/hud/InfoPanel.h"
#include "game/view/hud/InfoPanelRefresh.h"
#include "gui/Form.h"
#include "gui/Window.h"
#include "gui/SkinInfo.h"

namespace
{
constexpr int32 kPortraits = 5;

// A window that is never shown: the layout and the widgets only.
class GBenchWindow : public GWindow
{
protected:
    GWindowHandle CreateSystemWindow(const char* title, int width, int height, std::string* failure) override
    {
        return Platform::CreateToolkitWindow(title, width, height, false, failure);
    }
};

GUnitGUIStat Row(int32 unit, float health, int32 icon)
{
    GUnitGUIStat row;
    row.Unit = unit;
    row.Icon = icon;
    row.Health = health;
    row.MaxHitPoints = 120.0f;
    row.Name = u"Rifleman";
    return row;
}

struct Shared
{
    Shared() : Recording(std::make_shared<Platform::GRecording>())
    {
        UseBenchPlatform(Recording);
        Recording->Profile.WindowWidth = 1024;
        Recording->Profile.WindowHeight = 768;
        GWindowDisplayMode mode;
        mode.WindowedWidth = 1024;
        mode.WindowedHeight = 768;
        Window.Create(mode, u"bench", &Units);
        if (GEngine::GetCurrent() == nullptr)
            return;
        GWidgetResources::LoadWidgetResources(false);
        GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
        Form = new GForm();
        Window.InsertChild(Form);
        Form->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);
        Form->InsertChild(&Game);
        Game.Create(GGamePanel::KindInfo,
                    GGamePanel::GSheets{0, GameResources::GetSheet(GameResources::GameInfoWidgetInfo)});
        Game.SetPosition(300, 600);
        Game.InsertChild(&Panel);
        Panel.SetPosition(23, 53);
        Panel.Create();
        for (int32 i = 0; i < kPortraits; ++i)
        {
            Form->InsertChild(&Portraits[i]);
            Portraits[i].Create(900, 70 + 60 * i, false, GInfoPanelIcon::StylePortrait);
        }
        Ready = true;

        // The two frames' states: a squad of 60 and a carrier with 8 seats.
        for (int32 i = 0; i < kPortraits; ++i)
        {
            GUnitGUIStat hero = Row(100 + i, 0.9f - 0.1f * float(i), i);
            hero.StatKind = GUnitGUIStat::KindHero;
            Squad.Heroes.Add(hero);
            Carrier.Heroes.Add(hero);
        }
        for (int32 i = 0; i < 60; ++i)
            Squad.Selection.Add(Row(i, 0.3f + 0.01f * float(i), i % 10));
        Squad.SelectedCount = 60;
        GUnitGUIStat carrier = Row(200, 0.7f, 2);
        for (int32 seat = 0; seat < 8; ++seat)
            carrier.Seats.Add(GStoreInfo{true, seat == 0 ? POSITION_DRIVER : POSITION_PASSENGER});
        Carrier.Selection.Add(carrier);
        for (int32 seat = 0; seat < 8; ++seat)
            Carrier.Selection.Add(Row(300 + seat, 1.0f, seat));
        Carrier.SelectedCount = 1;
        Carrier.SingleSelection = true;
    }

    // The project's and the build's data (the skin) are searched.
    ScratchFolder Scratch;
    std::shared_ptr<Platform::GRecording> Recording;
    GRTTIUnits Units;
    GBenchWindow Window;
    GForm* Form = nullptr;
    GInfoGamePanel Game;
    GInfoPanel Panel;
    GInfoPanelIcon Portraits[kPortraits];
    GHudState Squad;
    GHudState Carrier;
    bool Ready = false;
};

// Made once, never torn down: the widgets outlive every benchmark.
Shared& Get()
{
    static Shared* shared = new Shared();
    return *shared;
}

void BM_InfoPanelRefreshSquadAndCarrier(benchmark::State& state)
{
    Shared& shared = Get();
    if (!shared.Ready)
    {
        state.SkipWithError("no window for the panel");
        return;
    }
    GInfoRefreshInputs inputs;
    for (auto _ : state)
    {
        RefreshInfoPanel(shared.Squad, inputs, shared.Panel, shared.Game, shared.Portraits, kPortraits);
        RefreshInfoPanel(shared.Carrier, inputs, shared.Panel, shared.Game, shared.Portraits, kPortraits);
    }
    if (shared.Panel.GetSeatIcon(7).GetUnitIndex() != 307 || shared.Portraits[4].GetUnitIndex() != 104)
        state.SkipWithError("the carrier's seats or the portraits were not shown");
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InfoPanelRefreshSquadAndCarrier)->Unit(benchmark::kMicrosecond);

// The same icons, each set once per frame from values read beforehand.
void BM_InfoPanelIconsFromPreparedValues(benchmark::State& state)
{
    Shared& shared = Get();
    if (!shared.Ready)
    {
        state.SkipWithError("no window for the panel");
        return;
    }
    const GBaseString<char> none;
    const GWideString tip(u"Rifleman");
    for (auto _ : state)
    {
        for (int32 i = 0; i < kPortraits; ++i)
            shared.Portraits[i].Set(100 + i, i, 0.9f, 120.0f, none, false, tip, false);
        for (int32 i = 0; i < GInfoPanel::kGroupSlots; ++i)
            shared.Panel.GetGroupIcon(i).Set(i, i % 10, 0.5f, 120.0f, none, false, tip, false);
        for (int32 i = 0; i < kPortraits; ++i)
            shared.Portraits[i].Set(100 + i, i, 0.9f, 120.0f, none, false, tip, false);
        shared.Panel.GetSingle().Set(200, 2, 0.7f, 120.0f, none, false, tip, false);
        for (int32 seat = 0; seat < 8; ++seat)
            shared.Panel.GetSeatIcon(seat).Set(300 + seat, seat, 1.0f, 120.0f, none, false, tip, false);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InfoPanelIconsFromPreparedValues)->Unit(benchmark::kMicrosecond);
} // namespace
