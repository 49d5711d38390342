#pragma once
// What a running game gives the world and the logic frame: the world's
// services answered by the game logic, the navigation and the units, and
// the logic frame's steps that live in the world (weather blend, ground
// heights and flags, search-graph updates, sector changes). The game view's
// mission and the headless runner both play through these, so that a game
// in a window and its replay with no window run the same frames. The world
// asks no sound of them: a world without a sound system answers it.

#include "game/logic/frame/GameLogic.h"
#include "game/world/base/WorldServices.h"

class GWorld;

class GGameWorldServices : public GWorldServicesWithoutGame
{
public:
    bool HasGameLogic() override;
    bool IsMultiplayer() override;
    bool IsCooperative() override;
    void StampIncome(uint32 player) override;
    // The weather objects are the minimap picture, drawn again after the
    // sectors changed.
    void CreateWeather() override;
    void UpdateSearchGraph(GWorld& world) override;
    void DeleteSearchGraph(GGraph* graph) override;
    bool IsCircleBlocked(float x, float z, float radius, uint16 mask) override;
    int32 GetBuildingAt(float x, float z) override;
    bool GetUnitPlacement(int32 index, GVector2& position, float& heading) override;
};

// The steps of a logic frame that live in the world. The other steps'
// work (music fade, scripts, objectives, position history, visibility,
// units, AI groups, doodads, order status) the logic frame does itself,
// and this build's logic keeps no debug line group to draw: those steps
// are only their places in the order.
class GGameLogicSteps : public GILogicSteps
{
public:
    explicit GGameLogicSteps(GWorld& world) : World(world) {}
    void Run(Step step, int32 frame) override;

private:
    GWorld& World;
};

// Installs the game's world services for its lifetime (before the world
// loads: loading updates the search graphs and checks the cover points);
// the services installed before come back afterwards.
class GRunningGameServices
{
public:
    GRunningGameServices();
    ~GRunningGameServices();
    GRunningGameServices(const GRunningGameServices&) = delete;
    GRunningGameServices& operator=(const GRunningGameServices&) = delete;

private:
    GGameWorldServices Services;
    GIWorldServices* Previous = nullptr;
};
