/*
 * Answers the world's questions about the running game, runs the logic frame's steps that belong
 * to the world, and swaps the game's services in and out. The services hold no state of their own:
 * they look up the global game logic or the current world at each call and give a neutral answer
 * when it is absent, such as false or -1. The steps work instead on the one world they were
 * constructed with.
 */
#include "game/logic/frame/RunningGame.h"

#include "core/geometry/Circle.h"
#include "core/time/Timer.h"
#include "game/entities/Wires.h"
#include "game/logic/frame/GameLogic.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/Obstacles.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

bool GGameWorldServices::HasGameLogic() { return g_GameLogic != nullptr; }

bool GGameWorldServices::IsMultiplayer() { return g_GameLogic != nullptr && g_GameLogic->IsMultiplayer(); }

bool GGameWorldServices::IsCooperative() { return g_GameLogic != nullptr && g_GameLogic->IsCooperative(); }

// The index is unsigned, so a player of -1 arrives as a huge number and fails the range test.
void GGameWorldServices::StampIncome(uint32 player)
{
    // Application time, read by the view's money blink: no game state.
    if (g_GameLogic != nullptr && player < uint32(GGameLogic::kPlayerCount) && GTimerInstance != nullptr)
        g_GameLogic->LastIncomeTime[player] = GTimerInstance->GetTimeH();
}

void GGameWorldServices::CreateWeather()
{
    if (g_GameLogic != nullptr)
        g_GameLogic->RenderMinimapImage();
}

// The flag tells the update whether a game logic exists; the frame step below passes true
// outright.
void GGameWorldServices::UpdateSearchGraph(GWorld& world) { ::UpdateSearchGraph(world, HasGameLogic()); }

void GGameWorldServices::DeleteSearchGraph(GGraph* graph) { DestroySearchGraph(graph); }

bool GGameWorldServices::IsCircleBlocked(float x, float z, float radius, uint16 mask)
{
    const GWorld* world = GetWorld();
    return world != nullptr && world->GetObstacleBlocks().IsCircleBlocked(GCircle(GVector2(x, z), radius), mask);
}

int32 GGameWorldServices::GetBuildingAt(float x, float z)
{
    const GWorld* world = GetWorld();
    return world != nullptr ? world->GetObstacleBlocks().GetBuildingAt(x, z) : -1;
}

// On false both outputs keep the caller's values. The position is the ground point, x and z,
// without the height.
bool GGameWorldServices::GetUnitPlacement(int32 index, GVector2& position, float& heading)
{
    GWorld* world = GetWorld();
    const GUnit* unit = world != nullptr ? world->GetUnit(index) : nullptr;
    if (unit == nullptr)
        return false;
    position = GVector2(unit->Pos.x, unit->Pos.z);
    heading = unit->Dir;
    return true;
}

void GGameLogicSteps::Run(Step step, int32)
{
    switch (step)
    {
    case kWeatherBlend:
        World.UpdateWeatherBlend();
        return;
    case kGroundHeights:
        World.RefreshGroundHeights();
        return;
    case kGroundFlags:
        World.RefreshGroundFlags();
        return;
    case kSearchGraph:
        // Doors, buildings, doodads and sectors changed this frame: the
        // terrain blocks and graphs follow before the next frame's routes.
        ::UpdateSearchGraph(World, true);
        return;
    case kSectorChanges:
        World.ApplySectorChanges();
        return;
    case kWires:
        GWireOps::UpdateDWires(World);
        return;
    default:
        return;
    }
}

// Previous must be read before the new services are installed, or the destructor would put back
// this object's own Services.
GRunningGameServices::GRunningGameServices() : Previous(&GetWorldServices())
{
    SetWorldServices(&Services);
}

// Restores without checking what is installed now, so nested instances must end in the reverse
// order of their creation.
GRunningGameServices::~GRunningGameServices() { SetWorldServices(Previous); }
