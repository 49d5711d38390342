#include "game/units/roster/UnitServices.h"

#include "engine/include/Engine.h"
#include "game/units/unit/UnitRegistry.h"

GUnitRegistry* GUnitServices::CreateUnitRegistry()
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
        return GGameServicesStandIn::CreateUnitRegistry();
    return new GUnitPrototypeRegistry(*engine);
}
