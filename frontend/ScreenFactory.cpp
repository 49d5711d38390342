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
GIScreenFactory* Current = nullptr;

std::nullptr_t NotAvailable(const char* what)
{
    GLogger::Message(0, "%s: not available in this build", what);
    return nullptr;
}
} // namespace

GIScreenFactory& GetScreenFactory()
{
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
    default:
        return new GAudioOptions(parent, owner);
    }
}

GICreditsForm* GScreenFactoryDefault::CreateCreditsForm(GWidget* parent) { return new GCreditsForm(parent); }

GLobbyForm* GScreenFactoryDefault::CreateLobbyForm(GWidget* parent, int32 kind, int32 mode, const char* address)
{
    // The lobby listens to the multiplayer object the main window holds.
    GMultiplayer* game = GetRunningMultiplayer();
    if (game == nullptr)
        return NotAvailable("Lobby without a multiplayer game");
    return new GLobbyScreenForm(parent, *game, kind != 0, mode, address);
}

GGameSettingsForm* GScreenFactoryDefault::CreateGameSettings(bool coop, GWidget* parent, GForm* owner, int32)
{
    // The form serves the multiplayer object the main window holds.
    GMultiplayer* game = GetRunningMultiplayer();
    if (game == nullptr)
        return NotAvailable("Multiplayer game settings without a multiplayer game");
    if (coop)
        return new GCoopGameSettings(parent, owner, *game);
    return new GMultiGameSettings(parent, owner, *game);
}
