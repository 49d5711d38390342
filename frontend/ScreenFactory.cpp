/*
 * Creates the screens behind one replaceable interface. Callers go through GetScreenFactory, which
 * answers the factory given to SetScreenFactory or else a built-in default. The default hands out
 * a new form on each call and keeps no pointer to it. The lobby and settings forms also need the
 * running multiplayer object, which is fetched before the form is created.
 */
#include "frontend/ScreenFactory.h"

#include "core/base/Logger.h"
#include "frontend/AudioOptions.h"
#include "frontend/CoopSettings.h"
#include "frontend/CreditsForm.h"
#include "frontend/GameOptions.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/GraphicsOptions.h"
#include "frontend/LobbyForm.h"
#include "frontend/MultiGameSettings.h"
#include "frontend/SaveLoadForms.h"

namespace
{
constexpr const char* kScreenFactorySource = "frontend/ScreenFactory";

GIScreenFactory* Current = nullptr;

// The multiplayer object the main window holds, which the lobby and the
// settings forms serve.
GMultiplayer& RunningMultiplayerFor(const char* screen, const char* function)
{
    // A missing game ends in Panic, which stops the program, so the dereference below is reached
    // with a valid pointer only.
    GMultiplayer* game = GetRunningMultiplayer();
    if (game == nullptr)
    {
        GLogger::SetLocation(kScreenFactorySource, __LINE__, function);
        GLogger::Panic("%s: no multiplayer game running", screen);
    }
    return *game;
}
} // namespace

GIScreenFactory& GetScreenFactory()
{
    // Made on the first call and kept until the program ends. A factory set from outside must
    // outlive its use, as only its address is stored.
    static GScreenFactoryDefault factory;
    return Current != nullptr ? *Current : factory;
}

void SetScreenFactory(GIScreenFactory* factory) { Current = factory; }

GGameView* GScreenFactoryDefault::CreateGameView() { return new GGameViewForm(); }

GForm* GScreenFactoryDefault::CreateGameLoadForm(GWidget* parent, GForm* owner, int32 mode)
{
    return new GGameLoadForm(parent, owner, mode != 0);
}

GForm* GScreenFactoryDefault::CreateOptionsPage(int32 page, GWidget* parent, GForm* owner, int32)
{
    switch (page)
    {
    case OptionsGame:
        return new GGameOptions(parent, owner);
    case OptionsGraphics:
        return new GGraphicsOptions(parent, owner);
    // OptionsAudio and unknown page numbers both land here, so the caller gets a form for any
    // number.
    default:
        return new GAudioOptions(parent, owner);
    }
}

GICreditsForm* GScreenFactoryDefault::CreateCreditsForm(GWidget* parent) { return new GCreditsForm(parent); }

GLobbyForm* GScreenFactoryDefault::CreateLobbyForm(GWidget* parent, int32 kind, int32 mode, const char* address)
{
    GMultiplayer& game = RunningMultiplayerFor("Lobby", "GScreenFactoryDefault::CreateLobbyForm");
    return new GLobbyScreenForm(parent, game, kind != 0, mode, address);
}

GGameSettingsForm* GScreenFactoryDefault::CreateGameSettings(bool coop, GWidget* parent, GForm* owner, int32)
{
    GMultiplayer& game =
        RunningMultiplayerFor("Multiplayer game settings", "GScreenFactoryDefault::CreateGameSettings");
    if (coop)
        return new GCoopGameSettings(parent, owner, game);
    return new GMultiGameSettings(parent, owner, game);
}
