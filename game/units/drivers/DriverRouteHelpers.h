#pragma once
// Route planning and following. The global route is a coarse list of
// points cut into stretches of at most LocalRouteRadius; the local route is
// a detailed route over the next stretch only, searched again as the unit
// advances. Searches go through the route services; failed ones are
// retried once a second, staggered by world index.
//
// The small steps the planning and the following share: the global route
// (DriverGlobalRoute.cpp), the local route (DriverLocalRoute.cpp), the
// units in the way (DriverOccupancy.cpp) and the following of both
// (DriverRouteFollowing.cpp).

#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace DriverRoutes
{
inline float Distance(const GVector2& a, const GVector2& b)
{
    return (a - b).Length();
}

inline const GWPath* FindPath(const GWorld& world, int32 index)
{
    return world.Paths.IsValidIndex(index) ? &world.Paths[index] : nullptr;
}

inline const GWPathNode* FindPathNode(const GWorld& world, int32 index)
{
    return world.PathNodes.IsValidIndex(index) ? &world.PathNodes[index] : nullptr;
}

// Retries are spread over the frames by world index.
inline bool IsRationedFrame(int32 worldIdx, uint32 every)
{
    return (GetUnitLogic().GetFrame() + uint32(worldIdx)) % every == 0;
}
} // namespace DriverRoutes
