#pragma once
// The game services with a real unit registry: the front end builds the
// registry through CreateUnitRegistry when it starts, on the running
// engine. Every other service is still the stand-in's.

#include "game/GameServices.h"

class GUnitServices : public GGameServicesStandIn
{
public:
    // A new registry on the current engine; the caller owns it. Null, with
    // the stand-in's notice, when no engine runs.
    GUnitRegistry* CreateUnitRegistry() override;
};
