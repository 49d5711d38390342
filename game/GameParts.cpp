#include "game/GameParts.h"

#include "game/ai/AIGroups.h"
#include "game/navigation/Navigation.h"

void InstallGameParts()
{
    InstallNavigationMapReaders();
    InstallAIGroups();
}
