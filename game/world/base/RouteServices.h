#pragma once
// What drivers ask of navigation: occupancy of shapes against the obstacle
// polygons, the graph search, the detailed unit search through way points
// and the free-space searches. Navigation implements this interface and
// installs it on the worlds it serves. A world without navigation (the
// map tools, tests of the units alone) knows of no obstacle and finds no
// route, so units given orders wait where they stand.
#include "core/geometry/Circle.h"
#include "core/geometry/OrientedRect.h"
#include "core/geometry/Polygon.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

class GIRouteServices
{
public:
    virtual ~GIRouteServices() = default;

    // True when the shape touches an obstacle polygon whose type bits share
    // a bit with the mask.
    virtual bool IsCircleBlocked(const GCircle& circle, uint16 mask) = 0;
    virtual bool IsRectBlocked(const GOrientedRect& rect, uint16 mask) = 0;
    // Appends, once each and in a fixed order, the polygons of the mask
    // whose bounds meet the circle.
    virtual void CollectObstacles(const GCircle& circle, uint16 mask, GArray<const GPolygon*>& out) = 0;
    // The graph route of a circular mover of diameter size: the nodes
    // passed, then the goal; left empty when there is none.
    virtual void SearchPath(const GPoint2& from, const GPoint2& to, float size, uint16 mask,
                            GArray<GPoint2>& path) = 0;
    // The detailed route through the way points (the first is the start),
    // avoiding obstacles and the listed units: its points and, for each,
    // whether it is one of the way points. Empty when there is no way.
    virtual void SearchUnitPath(const GArray<GPoint2>& wayPoints, float size, uint16 mask,
                                const GArray<int32>& blockers, bool infantry, GArray<GPoint2>& points,
                                GArray<bool>& isWayPoint) = 0;
    // The nearest free spot around the point for a mover of that size and
    // mask, ignoring the listed units; false (out = point) when none. The
    // first ignored unit, when there is one, is the mover: its rules decide
    // which units are in the way.
    virtual bool FindEmptySpace(const GPoint2& point, float size, uint16 mask, const GArray<int32>& ignore,
                                GPoint2& out) = 0;
};

// The process-wide services: a world's without navigation until one is set
// (tests set their doubles). The caller keeps ownership.
GIRouteServices& GetRouteServices();
void SetRouteServices(GIRouteServices* services);
// The services of a world: its own when navigation installed them (the
// world's RouteServices), else the process-wide ones.
class GWorld;
GIRouteServices& GetRouteServices(const GWorld& world);

class GRouteServicesWithoutNavigation : public GIRouteServices
{
public:
    bool IsCircleBlocked(const GCircle&, uint16) override { return false; }
    bool IsRectBlocked(const GOrientedRect&, uint16) override { return false; }
    void CollectObstacles(const GCircle&, uint16, GArray<const GPolygon*>&) override {}
    void SearchPath(const GPoint2&, const GPoint2&, float, uint16, GArray<GPoint2>& path) override { path.Clear(); }
    void SearchUnitPath(const GArray<GPoint2>&, float, uint16, const GArray<int32>&, bool, GArray<GPoint2>& points,
                        GArray<bool>& isWayPoint) override
    {
        points.Clear();
        isWayPoint.Clear();
    }
    bool FindEmptySpace(const GPoint2& point, float, uint16, const GArray<int32>&, GPoint2& out) override
    {
        out = point;
        return true;
    }
};
