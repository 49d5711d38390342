/*
 * Hands the front end one replaceable object through which it creates and queries games.
 * GetGameServices picks the installed object, or a built-in one when none is set. The built-in
 * object makes campaigns, registries and the multiplayer object with new, and looks up the game
 * variables afresh on each call. Its mission and camera methods do nothing or report no mission.
 * Creating the registry and loading the skin demand a running engine, while releasing textures
 * does without one.
 */
#include "game/GameServices.h"

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "game/entities/WorldBuilder.h"
#include "game/network/MultiplayerGame.h"
#include "game/view/hud/GameResources.h"
#include "game/world/base/GameVariables.h"

namespace
{
constexpr const char* kGameServicesSource = "game/GameServices";

// Not owned: whoever installs an object must keep it alive until another one, or null, is set.
// Null selects the built-in services.
GIGameServices* CurrentGameServices = nullptr;

GEngine& RunningEngineFor(const char* what, const char* function)
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
    {
        GLogger::SetLocation(kGameServicesSource, __LINE__, function);
        GLogger::Panic("%s: no engine running", what);
    }
    return *engine;
}
} // namespace

GIGameServices& GetGameServices()
{
    // Built on the first call, so callers do not depend on the order in which globals are
    // constructed.
    static GGameServices own;
    return CurrentGameServices != nullptr ? *CurrentGameServices : own;
}

void SetGameServices(GIGameServices* services) { CurrentGameServices = services; }

GCampaign* GGameServices::CreateCampaign(int32 kind, const char* name)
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

bool GGameServices::ReadSaveHeader(const char* directory, const char* fileName, GSaveHeader& header)
{
    // Reset first, so that a failed read leaves no fields of an earlier save behind. Game type 0
    // is the sign of failure.
    header = GSaveHeader();
    header.GameType = GCampaign::ReadSaveHeader(directory, fileName, &header.AtMissionStart, &header.CampaignName,
                                                &header.Description);
    return header.GameType != 0;
}

// The game variables answer (empty until the unit registry has loaded
// them).
GBaseString<char> GGameServices::GetCampaignStartMap() { return GetGameVariables().CampaignStartMap; }
GBaseString<char> GGameServices::GetTutorialMap() { return GetGameVariables().TutorialMap; }
GBaseString<char> GGameServices::GetIntroMovie(const char* mapName)
{
    return GetGameVariables().GetIntroOutro(mapName != nullptr ? mapName : "");
}

bool GGameServices::LoadMapWorldRecord(const char* mapName) { return ::LoadMapWorldRecord(mapName); }

bool GGameServices::GetGameLogic(GGameLogicState& state)
{
    // Cleared even though the answer is false, so the caller sees no stale state.
    state = GGameLogicState();
    return false;
}

void GGameServices::SetUnitAcknowledgement(bool) {}

void GGameServices::ResumeWorldCamera() {}

GUnitRegistry* GGameServices::CreateUnitRegistry()
{
    return new GUnitPrototypeRegistry(RunningEngineFor("Unit registry", "GGameServices::CreateUnitRegistry"));
}

bool GGameServices::LoadGameResources(bool saveSkin)
{
    GameResources::LoadGameResources(RunningEngineFor("Game skin", "GGameServices::LoadGameResources"), saveSkin);
    return true;
}

void GGameServices::ReleaseGameTextures()
{
    // Having no engine is accepted here and skips the release.
    if (GEngine* engine = GEngine::GetCurrent())
        GameResources::ReleaseTextures(*engine);
}

GMultiplayer* GGameServices::CreateMultiplayer(const GWChar* playerName, int32 mode, int32 version)
{
    return new GMultiplayerGame(playerName, mode, version);
}
