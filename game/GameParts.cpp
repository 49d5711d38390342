#include "game/GameParts.h"

#include "game/ai/AIGroups.h"
#include "game/navigation/Navigation.h"
#include "game/units/UnitWireOwners.h"

void InstallGameParts()
{
    InstallNavigationMapReaders();
    InstallAIGroups();
    InstallUnitWireOwners();
}
