// The game view's display keys and minimap view buttons: full screen and
// the full-screen modes, the ally-view, own-view and notification buttons,
// and movie capture ("-movierec": a folder of frames, one per rendered
// frame, with game time stepped by 1/25 s).

#include <filesystem>
#include <string>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "core/time/Timer.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/render/RenderTarget.h"
#include "engine/sound/SoundSys.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/Settings.h"
#include "frontend/SuperWindow.h"
#include "frontend/TimeStamps.h"
#include "game/logic/frame/GameLogic.h"
#include "game/view/hud/GameResources.h"
#include "game/view/hud/Screenshots.h"
#include "gui/Window.h"

namespace
{
// Binding slots of the view buttons' tooltips.
constexpr int32 kSlotViewSwap = 100, kSlotNotify = 99;
// Where the buttons sit on the minimap panel; the two view buttons share a
// place.
constexpr int kViewButtonX = 211, kNotifyX = 6, kViewButtonsY = 205;
// Game time per captured frame.
constexpr int64 kMovieFrameUs = 40000;

void ApplyMode(GWindow& window, const GWindowDisplayMode& mode)
{
    window.SetDisplayMode(mode);
    if (GIEngine* engine = GEngine::GetCurrent())
        engine->SetGamma(GExpf(GetSettings().GraphicsSettings.Brightness));
}
} // namespace

// --- View buttons -----------------------------------------------------------------

void GGameViewForm::BuildViewButtons()
{
    const uint32 sheet = GameResources::GetSheet(GameResources::GameMinimapWidgetInfo);
    const struct
    {
        int32 Normal, Pressed, Hover;
        const char* Tooltip;
        int32 Slot;
        int X;
    } looks[3] = {{7, 9, 8, "KEY_Tooltip_AllyView", kSlotViewSwap, kViewButtonX},
                  {10, 12, 11, "KEY_Tooltip_OwnView", kSlotViewSwap, kViewButtonX},
                  {13, 14, 14, "KEY_Tooltip_Notify", kSlotNotify, kNotifyX}};
    for (int32 i = 0; i < 3; ++i)
    {
        GSimpleButton& button = ViewButtons[i];
        MinimapPanel.InsertChild(&button);
        button.Create(sheet, looks[i].Normal, looks[i].Pressed, looks[i].Hover, looks[i].Normal, nullptr);
        button.SetPosition(looks[i].X, kViewButtonsY);
        // The sender tells the buttons apart; the parameter only has to
        // be a command.
        button.SetCommand(0, false, looks[i].Slot, GLocalizer::Get().Lookup(looks[i].Tooltip));
    }
    // A competitive multiplayer game shows the own view first and the
    // notification outside skirmish; single player and co-operative
    // games show none of the three.
    const bool players = IsPlayersGame();
    GSuperWindow* window = GSuperWindow::Get();
    const GMultiplayer* multiplayer = window != nullptr ? window->GetMultiplayer() : nullptr;
    ViewButtons[0].Show(false);
    ViewButtons[1].Show(players);
    ViewButtons[2].Show(players && multiplayer != nullptr && multiplayer->GetMode() != GMultiplayer::ModeSkirmish);
    AllyViewFlag = 0;
}

int32 GGameViewForm::ViewButtonOf(const GWidget* sender) const
{
    for (int32 i = 0; i < 3; ++i)
        if (sender == &ViewButtons[i])
            return ViewButton::kAllyView + i;
    return ViewButton::kNone;
}

void GGameViewForm::SwapViewButtons()
{
    GSimpleButton& ally = ViewButtons[0];
    GSimpleButton& own = ViewButtons[1];
    if (ally.IsVisible())
    {
        ally.Show(false);
        own.Show(true);
        AllyViewFlag = 0;
    }
    else if (own.IsVisible())
    {
        ally.Show(true);
        own.Show(false);
        AllyViewFlag = 1;
    }
}

// --- Display modes ----------------------------------------------------------------

void GGameViewForm::ToggleFullScreen()
{
    if (GWindow* window = GetWindow())
    {
        GWindowDisplayMode mode;
        window->GetModeInfo(mode);
        mode.FullScreen = !mode.FullScreen;
        ApplyMode(*window, mode);
    }
    RefreshLayout();
}

void GGameViewForm::StepDisplayMode(int32 direction)
{
    GWindow* window = GetWindow();
    GIEngine* engine = GEngine::GetCurrent();
    GWindowDisplayMode mode;
    if (window != nullptr)
        window->GetModeInfo(mode);
    if (window != nullptr && engine != nullptr && mode.FullScreen)
    {
        int width = mode.FullScreenWidth, height = mode.FullScreenHeight;
        const bool found = direction < 0 ? engine->GetPreviousDisplayMode(width, height)
                                         : engine->GetNextDisplayMode(width, height);
        if (found)
        {
            mode.FullScreenWidth = width;
            mode.FullScreenHeight = height;
            ApplyMode(*window, mode);
        }
    }
    RefreshLayout();
}

// --- Movie capture ----------------------------------------------------------------

void GGameViewForm::ToggleMovieCapture()
{
    GISoundSys* sound = EngineInit::GetSoundSys();
    if (!MovieFolder.empty())
    {
        if (sound != nullptr)
            sound->Record2(nullptr);
        MovieFolder.clear();
        return;
    }
    GFileSystem& files = GetFileSystem();
    const std::string home = files.GetHomePath() != nullptr ? files.GetHomePath() : ".";
    // A second capture within the same second gets a folder of its own.
    const std::string folder = Screenshots::UniqueName(
        Screenshots::MovieFolderName(int64_t(std::time(nullptr))),
        [&](const std::string& candidate) { return std::filesystem::exists(home + "/" + candidate); });
    GFileSystem::CreatePath((home + "/" + folder).c_str());
    if (sound != nullptr)
        sound->Record2((home + "/" + folder + "/soundtrack.wav").c_str());
    MovieFolder = home + "/" + folder;
    MovieFrame = 0;
    GLogger::Message(0, "Movie capture into %s", folder.c_str());
}

void GGameViewForm::StepMovieCapture()
{
    if (GetSettings().MovieRecord == 0)
        return;
    GWindow* window = GetWindow();
    if (!MovieFolder.empty() && window != nullptr && window->GetRenderTarget() != nullptr)
    {
        window->GetRenderTarget()->FrontBufferScreenshot(Screenshots::MovieFrameName(MovieFolder, MovieFrame).c_str(),
                                                         false, 0, 0);
        ++MovieFrame;
    }
    // Every rendered frame is 1/25 s of game time, capturing or not.
    if (GTimerInstance != nullptr)
        GTimerInstance->AddOffset(kMovieFrameUs);
    if (GISoundSys* sound = EngineInit::GetSoundSys())
    {
        sound->AdvanceTime(uint64(kMovieFrameUs));
        sound->Update();
    }
}
