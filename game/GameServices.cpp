#include "game/GameServices.h"

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "game/network/MultiplayerGame.h"
#include "game/view/hud/GameResources.h"
#include "game/world/base/GameVariables.h"

namespace
{
GIGameServices* Current = nullptr;

void NotAvailable(const char* what, const char* name = "")
{
    GLogger::Message(0, "%s%s%s: not available in this build", what, *name != 0 ? " " : "", name);
}
} // namespace

GIGameServices& GetGameServices()
{
    static GGameServicesStandIn standIn;
    return Current != nullptr ? *Current : standIn;
}

void SetGameServices(GIGameServices* services) { Current = services; }

GCampaign* GGameServicesStandIn::CreateCampaign(int32 kind, const char* name)
{
    const GBaseString<char> mapName(name != nullptr ? name : "");
    switch (kind)
    {
    case GCampaign::KindScenario:
        return new GScenario(mapName);
    case GCampaign::KindSinglePlayer:
        return new GSinglePlayerCampaign(mapName);
    case GCampaign::KindMultiplayer:
        return new GMultiplayerCampaign(mapName);
    default:
        return nullptr;
    }
}

bool GGameServicesStandIn::ReadSaveHeader(const char* directory, const char* fileName, GSaveHeader& header)
{
    header = GSaveHeader();
    header.GameType = GCampaign::ReadSaveHeader(directory, fileName, &header.AtMissionStart, &header.CampaignName,
                                                &header.Description);
    return header.GameType != 0;
}

// The game variables answer for real (empty until the unit registry has
// loaded them).
GBaseString<char> GGameServicesStandIn::GetCampaignStartMap() { return GetGameVariables().CampaignStartMap; }
GBaseString<char> GGameServicesStandIn::GetTutorialMap() { return GetGameVariables().TutorialMap; }
GBaseString<char> GGameServicesStandIn::GetIntroMovie(const char* mapName)
{
    return GetGameVariables().GetIntroOutro(mapName != nullptr ? mapName : "");
}

bool GGameServicesStandIn::LoadMapWorldRecord(const char* mapName)
{
    NotAvailable("Map", mapName != nullptr ? mapName : "");
    return false;
}

bool GGameServicesStandIn::GetGameLogic(GGameLogicState& state)
{
    state = GGameLogicState();
    return false;
}

void GGameServicesStandIn::SetUnitAcknowledgement(bool) { NotAvailable("Game logic"); }

void GGameServicesStandIn::ResumeWorldCamera() {}

GUnitRegistry* GGameServicesStandIn::CreateUnitRegistry()
{
    NotAvailable("Unit registry");
    return nullptr;
}

bool GGameServicesStandIn::LoadGameResources(bool saveSkin)
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
    {
        NotAvailable("Game skin");
        return false;
    }
    GameResources::LoadGameResources(*engine, saveSkin);
    return true;
}

void GGameServicesStandIn::ReleaseGameTextures()
{
    if (GEngine* engine = GEngine::GetCurrent())
        GameResources::ReleaseTextures(*engine);
}

GMultiplayer* GGameServicesStandIn::CreateMultiplayer(const GWChar* playerName, int32 mode, int32 version)
{
    return new GMultiplayerGame(playerName, mode, version);
}
