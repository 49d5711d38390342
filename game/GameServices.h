#pragma once
// The front end's one door to the subsystems that make and run games: the
// campaigns and game variables, the running mission, the world, the unit
// registry, the game skin and the multiplayer object. GGameServices below
// answers all of it but the running mission, which the front end's own
// services add (frontend/ShellGameServices.h).

#include "core/templates/BaseString.h"
#include "game/network/Multiplayer.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/state/Campaign.h"

class GIGameServices
{
public:
    virtual ~GIGameServices() = default;

    // A new running game description of the kind (GCampaign::Kind...) on
    // a map or campaign name; null for an unknown kind.
    virtual GCampaign* CreateCampaign(int32 kind, const char* name) = 0;
    // The header of a saved game in a folder; false when it cannot be read.
    virtual bool ReadSaveHeader(const char* directory, const char* fileName, GSaveHeader& header) = 0;
    // The game variables: the campaign's first map, the tutorial map, the
    // intro movie of a map (empty for none).
    virtual GBaseString<char> GetCampaignStartMap() = 0;
    virtual GBaseString<char> GetTutorialMap() = 0;
    virtual GBaseString<char> GetIntroMovie(const char* mapName) = 0;
    // Reads a map's world record (its mission variables) from the map's
    // "ma2" file; false when the file cannot be opened.
    virtual bool LoadMapWorldRecord(const char* mapName) = 0;
    // False when no mission runs.
    virtual bool GetGameLogic(GGameLogicState& state) = 0;
    // The running game logic's unit-acknowledgement switch (the game
    // options copy the profile's value into it while a mission runs).
    virtual void SetUnitAcknowledgement(bool on) = 0;
    // When a world exists, lets the game view's camera take input again.
    virtual void ResumeWorldCamera() = 0;
    // A new registry on the running engine; the caller owns it.
    virtual GUnitRegistry* CreateUnitRegistry() = 0;
    // The game skin ("game_skin.ini") on the running engine.
    virtual bool LoadGameResources(bool saveSkin) = 0;
    virtual void ReleaseGameTextures() = 0;
    // The one multiplayer object.
    virtual GMultiplayer* CreateMultiplayer(const GWChar* playerName, int32 mode, int32 version) = 0;
};

// The services in use: GGameServices until the program sets its own (tests
// set fakes). The caller keeps ownership of what it sets.
GIGameServices& GetGameServices();
void SetGameServices(GIGameServices* services);

// The game's services without a running mission: no game logic to answer
// or to switch acknowledgements in, no world camera to resume. The unit
// registry and the game skin need the running engine: asking for them
// without one is a fault of the caller and stops the program.
class GGameServices : public GIGameServices
{
public:
    GCampaign* CreateCampaign(int32 kind, const char* name) override;
    bool ReadSaveHeader(const char* directory, const char* fileName, GSaveHeader& header) override;
    GBaseString<char> GetCampaignStartMap() override;
    GBaseString<char> GetTutorialMap() override;
    GBaseString<char> GetIntroMovie(const char* mapName) override;
    bool LoadMapWorldRecord(const char* mapName) override;
    bool GetGameLogic(GGameLogicState& state) override;
    void SetUnitAcknowledgement(bool on) override;
    void ResumeWorldCamera() override;
    GUnitRegistry* CreateUnitRegistry() override;
    bool LoadGameResources(bool saveSkin) override;
    void ReleaseGameTextures() override;
    GMultiplayer* CreateMultiplayer(const GWChar* playerName, int32 mode, int32 version) override;
};
