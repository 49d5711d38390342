/*
 * Resolves navigation services in order: the world's own, the process-wide pointer, then a stub
 * that finds no route.
 */
#include "game/world/base/RouteServices.h"

#include "game/world/base/World.h"

namespace
{
GIRouteServices* CurrentRouteServices = nullptr;
} // namespace

GIRouteServices& GetRouteServices()
{
    // Built on the first call, so no start-up order matters.
    static GRouteServicesWithoutNavigation withoutNavigation;
    return CurrentRouteServices != nullptr ? *CurrentRouteServices : withoutNavigation;
}

void SetRouteServices(GIRouteServices* services)
{
    CurrentRouteServices = services;
}

GIRouteServices& GetRouteServices(const GWorld& world)
{
    return world.RouteServices != nullptr ? *world.RouteServices : GetRouteServices();
}
