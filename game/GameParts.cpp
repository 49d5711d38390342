#include "game/GameParts.h"

#include "game/ai/AIGroups.h"
#include "game/ai/AIServices.h"
#include "game/entities/Wires.h"
#include "game/logic/frame/GameLogic.h"
#include "game/navigation/Navigation.h"
#include "game/units/roster/UnitWireOwners.h"
#include "game/world/base/MapLoading.h"
#include "game/world/base/RaceUnitPreload.h"

namespace
{
// The multiplayer tables are preloaded while a multiplayer object exists;
// multiplayer's stand-in makes none, so this build preloads the campaign
// tables.
void PreloadRaceUnits(GWorld& world, int32 total)
{
    GGameLogic::PreloadRaceUnits(world, total, false);
}
} // namespace

void InstallGameParts()
{
    InstallNavigationMapReaders();
    InstallAIGroups();
    InstallUnitWireOwners();
    SetRaceUnitPreload(&PreloadRaceUnits);
}

void RemoveGameParts()
{
    SetMapSectionReader(GStream::MakeTag("GRPH"), nullptr);
    SetAISupports(nullptr);
    RemoveAIGroups();
    SetWireOwners(nullptr);
    SetRaceUnitPreload(nullptr);
}
