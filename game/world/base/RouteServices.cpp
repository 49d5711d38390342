#include "game/world/base/RouteServices.h"

#include "core/base/Logger.h"
#include "game/world/base/World.h"

namespace
{
GIRouteServices* Current = nullptr;
} // namespace

GIRouteServices& GetRouteServices()
{
    static GRouteServicesStandIn standIn;
    return Current != nullptr ? *Current : standIn;
}

void SetRouteServices(GIRouteServices* services)
{
    Current = services;
}

GIRouteServices& GetRouteServices(const GWorld& world)
{
    return world.RouteServices != nullptr ? *world.RouteServices : GetRouteServices();
}

void GRouteServicesStandIn::SearchPath(const GPoint2&, const GPoint2&, float, uint16, GArray<GPoint2>& path)
{
    GLogger::Message(0, "Route search: not available in this build");
    path.Clear();
}

void GRouteServicesStandIn::SearchUnitPath(const GArray<GPoint2>&, float, uint16, const GArray<int32>&, bool,
                                           GArray<GPoint2>& points, GArray<bool>& isWayPoint)
{
    GLogger::Message(0, "Route search: not available in this build");
    points.Clear();
    isWayPoint.Clear();
}
