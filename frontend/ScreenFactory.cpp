#include "frontend/ScreenFactory.h"

#include "core/base/Logger.h"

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
    static GScreenFactoryStandIn standIn;
    return Current != nullptr ? *Current : standIn;
}

void SetScreenFactory(GIScreenFactory* factory) { Current = factory; }

GGameView* GScreenFactoryStandIn::CreateGameView() { return NotAvailable("Game view"); }

GForm* GScreenFactoryStandIn::CreateGameLoadForm(GWidget*, GForm*, int32) { return NotAvailable("Load game"); }

GForm* GScreenFactoryStandIn::CreateOptionsPage(int32 page, GWidget*, GForm*, int32)
{
    return NotAvailable(page == OptionsGame       ? "Game options"
                        : page == OptionsGraphics ? "Graphics options"
                                                  : "Audio options");
}

GCreditsForm* GScreenFactoryStandIn::CreateCreditsForm(GWidget*) { return NotAvailable("Credits"); }

GLobbyForm* GScreenFactoryStandIn::CreateLobbyForm(GWidget*, int32, int32, const char*)
{
    return NotAvailable("Lobby");
}

GGameSettingsForm* GScreenFactoryStandIn::CreateGameSettings(bool coop, GWidget*, GForm*, int32)
{
    return NotAvailable(coop ? "Co-operative game settings" : "Multiplayer game settings");
}
