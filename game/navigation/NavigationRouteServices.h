#pragma once
// The route services drivers use, answered by navigation over one world:
// its obstacle blocks, its search graphs, the free-space search and route
// repair around units. Each world gets its own (StartNavigation), so two
// worlds in one process keep apart.

#include "core/templates/Array.h"
#include "game/world/base/RouteServices.h"

class GWorld;

class GNavigationRouteServices final : public GIRouteServices
{
public:
    // navigationPoints join graphs built at run time (the map's stored
    // graphs carry their own).
    explicit GNavigationRouteServices(GWorld& world, const GArray<GVector2>& navigationPoints = {});

    bool IsCircleBlocked(const GCircle& circle, uint16 mask) override;
    bool IsRectBlocked(const GOrientedRect& rect, uint16 mask) override;
    void CollectObstacles(const GCircle& circle, uint16 mask, GArray<const GPolygon*>& out) override;
    void SearchPath(const GPoint2& from, const GPoint2& to, float size, uint16 mask, GArray<GPoint2>& path) override;
    void SearchUnitPath(const GArray<GPoint2>& wayPoints, float size, uint16 mask, const GArray<int32>& blockers,
                        bool infantry, GArray<GPoint2>& points, GArray<bool>& isWayPoint) override;
    bool FindEmptySpace(const GPoint2& point, float size, uint16 mask, const GArray<int32>& ignore,
                        GPoint2& out) override;

private:
    GWorld& World;
    GArray<GVector2> NavigationPoints;
    GArray<int32> Units;
};

// Navigation for a world whose map has loaded, as the game starts: the map
// reader of the stored graphs stays installed for later loads, every
// terrain block is made, and the world gets its own route services
// (released with the world).
void StartNavigation(GWorld& world, const GArray<GVector2>& navigationPoints = {});
// The end of a game on the world: its route services removed and its
// search graphs, stored and live, released (a later start reads or builds
// them again).
void StopNavigation(GWorld& world);
