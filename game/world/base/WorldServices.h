#pragma once
// What the world uses of the subsystems built above it: the game logic
// (mode tests, income stamps, the map's weather objects), the navigation's
// search graphs and the sound system. The running game implements this
// interface and installs it. A world lives before its game starts (the map
// loads first) and without one (the map tools, the benchmarks): then it
// hears the answers of a world with no game logic, no navigation and no
// sound, which do nothing.

#include "core/math/Vector.h"
#include "platform/Types.h"

class GWorld;
class GGraph;

class GIWorldServices
{
public:
    virtual ~GIWorldServices() = default;

    // --- game logic ---
    virtual bool HasGameLogic() = 0;
    virtual bool IsMultiplayer() = 0;
    virtual bool IsCooperative() = 0;
    // Sets the player's last-income time to now.
    virtual void StampIncome(uint32 player) = 0;
    // The game logic's money sound, as a 2D sound at volume 1.0.
    virtual void PlayMoneySound() = 0;
    // Rebuilds the map's weather objects and the minimap image.
    virtual void CreateWeather() = 0;

    // --- navigation ---
    // Runs the pending search-graph updates named by the world's mask and
    // clears their bits.
    virtual void UpdateSearchGraph(GWorld& world) = 0;
    virtual void DeleteSearchGraph(GGraph* graph) = 0;
    // Whether a circle touches an obstacle of the mask.
    virtual bool IsCircleBlocked(float x, float z, float radius, uint16 mask) = 0;
    // The world index of the building whose floor block holds the point,
    // or -1 (GObstacleBlocks::GetBuildingAt of the logic's obstacles).
    virtual int32 GetBuildingAt(float x, float z) = 0;

    // --- units ---
    // The ground position and heading of the live unit at a world index;
    // false when the index names none.
    virtual bool GetUnitPlacement(int32 index, GVector2& position, float& heading) = 0;

    // --- sound ---
    virtual bool HasSoundSystem() = 0;
    // Stops the sound system's sounds and unloads the mission's preloaded
    // music tracks.
    virtual void StopMissionSounds() = 0;
    // Loads a streamed music track ahead of its first play.
    virtual void PreloadStreamingSound(const char* fileName) = 0;
    // The sound system's device type word (bit 4: environmental effects).
    virtual int32 GetSoundDeviceType() = 0;
    virtual void SetSoundDeviceType(int32 type) = 0;
};

// The services in use: a world's without a game until the running game
// installs its own (tests install their doubles). The caller keeps
// ownership; null goes back to the world's.
GIWorldServices& GetWorldServices();
void SetWorldServices(GIWorldServices* services);

// A world with no game logic (no income to stamp, no minimap to draw), no
// navigation (no search graph to update or delete, no obstacle, no
// building floor, no live unit to place) and no sound system.
class GWorldServicesWithoutGame : public GIWorldServices
{
public:
    bool HasGameLogic() override { return false; }
    bool IsMultiplayer() override { return false; }
    bool IsCooperative() override { return false; }
    void StampIncome(uint32) override {}
    void PlayMoneySound() override {}
    void CreateWeather() override {}
    void UpdateSearchGraph(GWorld&) override {}
    void DeleteSearchGraph(GGraph*) override {}
    bool IsCircleBlocked(float, float, float, uint16) override { return false; }
    int32 GetBuildingAt(float, float) override { return -1; }
    bool GetUnitPlacement(int32, GVector2&, float&) override { return false; }
    bool HasSoundSystem() override { return false; }
    void StopMissionSounds() override {}
    void PreloadStreamingSound(const char*) override {}
    int32 GetSoundDeviceType() override { return 0; }
    void SetSoundDeviceType(int32) override {}
};
