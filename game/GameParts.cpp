#include "game/GameParts.h"

#include "game/ai/AIGroups.h"
#include "game/ai/AIServices.h"
#include "game/entities/ArchiveKinds.h"
#include "game/entities/Wires.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/ComputerPlayers.h"
#include "game/navigation/Navigation.h"
#include "game/units/roster/UnitWireOwners.h"
#include "game/world/base/AIGroupServices.h"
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
    for (uint32 tag : {GStream::MakeTag("GRPH"), GStream::MakeTag("AIGP"), GStream::MakeTag("AIG2"),
                       GStream::MakeTag("AIG3")})
        SetMapSectionReader(tag, nullptr);
    SetAISupports(nullptr);
    SetAIGroups(nullptr);
    SetArchiveKindRestorer(GArchiveKind::AIGroups, nullptr);
    SetComputerPlayerMaker(nullptr);
    SetWireOwners(nullptr);
    SetRaceUnitPreload(nullptr);
}
