#pragma once
// What the front end needs of the game logic, the campaigns and the game
// variables (built with the game logic). The front end holds the one
// running game description (GCampaign) and asks the game services
// (game/GameServices.h) to make one; it never builds a game itself.

#include "core/templates/BaseString.h"
#include "platform/Types.h"

// The running game description: a scenario, a single-player campaign or a
// multiplayer game on a map or campaign name.
class GCampaign
{
public:
    enum : int32
    {
        KindScenario = 0,
        KindSinglePlayer = 1,
        KindMultiplayer = 2,
    };

    virtual ~GCampaign() = default;
    virtual int32 GetKind() const = 0;
    virtual GBaseString<char> GetName() const = 0;
    // A new scenario or single-player campaign starts at difficulty 1.
    virtual int32 GetDifficulty() const = 0;
    virtual void SetDifficulty(int32 difficulty) = 0;
    // Takes a deep copy of the other description's hero roster (a restart
    // keeps the heroes the player had).
    virtual void CopyHeroes(const GCampaign& other) = 0;
    // Set once the current map has been loaded.
    virtual bool IsMapStarted() const = 0;
};

// The header of a saved game (GCampaign::ReadSaveHeader).
struct GSaveHeader
{
    // 1 or 2; 0 when the file is no readable saved game of a known version.
    int32 GameType = 0;
    // No mission was in progress when the game was saved.
    bool AtMissionStart = false;
    // A scenario's is its map path.
    GBaseString<char> CampaignName;
    GBaseString<GWChar> Description;
};

// The parts of a running mission the main window looks at.
struct GGameLogicState
{
    bool ScriptedSequence = false;
    // The mission's music stream; 0 for none.
    uint32 MusicStream = 0;
};

// The running game description: one at most, owned here. Null outside a
// game or its set-up.
GCampaign* GetCurrentCampaign();
// Deletes the description held and keeps the new one (null: none).
void ReplaceCurrentCampaign(GCampaign* campaign);
// Hands the description held to the caller and keeps none (a restart
// reads the old one while it makes the new one).
GCampaign* TakeCurrentCampaign();
