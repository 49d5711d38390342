#pragma once
// The running game description: what kind of game is being played, on
// which map, how far that map has got, the difficulty and, for
// single-player games, the hero roster carried from map to map. The front
// end creates one when a game starts (through the game services), loading
// a saved game replaces it, and it is deleted when the player leaves the
// game. One at most exists, held here.
//
// The class lives beside the world because the units read the difficulty;
// its saving, loading and map-to-map operations need the game logic and
// are defined with it (game/logic/rules/Campaign.cpp, game/logic/rules/SaveGame.cpp).

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "game/world/base/HeroInfo.h"
#include "platform/Types.h"

class GCampaign
{
public:
    enum : int32
    {
        KindScenario = 0,
        KindSinglePlayer = 1,
        KindMultiplayer = 2,
    };
    enum : int32
    {
        MapNotStarted = 0,
        MapRunning = 1,
        MapCompleted = 2,
        MapFailed = 3,
    };

    virtual ~GCampaign() = default;
    // 0 completes the map, 1 fails it; other values change nothing.
    virtual void SetMissionResult(int32 failed);

    // What the front end reads (virtual so its tests can stand in).
    virtual int32 GetKind() const { return Kind; }
    virtual GBaseString<char> GetName() const { return MapName; }
    // A new game starts at difficulty 1 (normal).
    virtual int32 GetDifficulty() const { return Difficulty; }
    virtual void SetDifficulty(int32 difficulty) { Difficulty = difficulty; }
    // Takes a deep copy of the other description's hero roster (a restart
    // keeps the heroes the player had); nothing without rosters.
    virtual void CopyHeroes(const GCampaign& other);
    // The current map's mission has started running.
    virtual bool IsMapStarted() const { return MapState != MapNotStarted; }

    // The hero roster of a scenario or single-player campaign; null for a
    // multiplayer game.
    virtual GArray<GHeroInfo>* GetRoster() { return nullptr; }
    const GArray<GHeroInfo>* GetRoster() const { return const_cast<GCampaign*>(this)->GetRoster(); }

    // Fatal ("Invalid map name at map load!") without a map name; the
    // mission runs from now on.
    void StartCurrentMap();

    // --- Defined with the game logic (game/logic/rules/Campaign.cpp) ---
    // Writes the save that starts the next map of the campaign into the
    // directory and returns its file name; empty when the map names no
    // next map, or when the next map cannot be read or the save fails
    // (with a warning). MapName, MapState and the mission's music playlist
    // are left as they were; the other mission settings and the mission
    // locale become the next map's.
    GBaseString<char> NextMap(const char* directory);

    // --- Saved games (game/logic/rules/SaveGame.cpp) ---
    // Writes a saved game into the directory (created when missing): the
    // header, the roster and, while the map runs, the whole game state.
    // The file is written under a temporary name and renamed over the old
    // one only when complete, so a failed save keeps the old file. False
    // (with a warning) on any failure, and for a multiplayer game, which is
    // never saved.
    bool SaveGame(const char* directory, const char* fileName, const GWChar* description);
    // The game type of a saved game (1 scenario, 2 single-player campaign)
    // and its header fields; 0 when the file is not a readable saved game
    // of a known version. The out-parameters may be null.
    static int32 ReadSaveHeader(const char* directory, const char* fileName, bool* atMapStart,
                                GBaseString<char>* mapName, GBaseString<GWChar>* description);
    // Reads the header into this campaign, then restores the game state
    // into the running game logic (a save of a running map) or applies the
    // campaign to the freshly loaded map. False, with the reason in
    // *reason when given, on any failure; the caller then tears the
    // mission down: no logic frame may run on a half-read state.
    bool LoadGame(const char* directory, const char* fileName, GBaseString<char>* reason = nullptr);

    int32 Kind = KindScenario;
    int32 MapState = MapNotStarted;
    GBaseString<char> MapName;
    int32 Difficulty = 1;

protected:
    GCampaign(int32 kind, const GBaseString<char>& mapName) : Kind(kind), MapName(mapName) {}
};

// The hero roster of a single-player game.
class GSinglePlayerData
{
public:
    GArray<GHeroInfo> HeroRoster;
};

// One map played on its own: the roster is the game variables' hero pool
// without its named heroes.
class GScenario : public GCampaign, public GSinglePlayerData
{
public:
    explicit GScenario(const GBaseString<char>& mapName);
    GArray<GHeroInfo>* GetRoster() override { return &HeroRoster; }
};

// A campaign of maps played one after the other: the roster starts as the
// whole hero pool.
class GSinglePlayerCampaign : public GCampaign, public GSinglePlayerData
{
public:
    explicit GSinglePlayerCampaign(const GBaseString<char>& mapName);
    GArray<GHeroInfo>* GetRoster() override { return &HeroRoster; }
};

class GMultiplayerCampaign : public GCampaign
{
public:
    explicit GMultiplayerCampaign(const GBaseString<char>& mapName) : GCampaign(KindMultiplayer, mapName) {}
};

// The header of a saved game as the front end lists it.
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
