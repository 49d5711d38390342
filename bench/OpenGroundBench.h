#pragma once
// What the benchmarks of moving units share: open ground (nothing blocked,
// every route straight through its way points, every spot free) and a
// logic clock without smoke.

#include "game/world/RouteServices.h"
#include "game/world/UnitLogic.h"

class OpenGround : public GIRouteServices
{
public:
    bool IsCircleBlocked(const GCircle&, uint16) override { return false; }
    bool IsRectBlocked(const GOrientedRect&, uint16) override { return false; }
    void CollectObstacles(const GCircle&, uint16, GArray<const GPolygon*>&) override {}
    void SearchPath(const GPoint2&, const GPoint2& to, float, uint16, GArray<GPoint2>& path) override
    {
        path.Clear();
        path.Add(to);
    }
    void SearchUnitPath(const GArray<GPoint2>& wayPoints, float, uint16, const GArray<int32>&, bool,
                        GArray<GPoint2>& points, GArray<bool>& isWayPoint) override
    {
        points.Clear();
        isWayPoint.Clear();
        for (int32 i = 1; i < wayPoints.GetCount(); ++i)
        {
            points.Add(wayPoints[i]);
            isWayPoint.Add(true);
        }
    }
    bool FindEmptySpace(const GPoint2& point, float, uint16, const GArray<int32>&, GPoint2& out) override
    {
        out = point;
        return true;
    }
};

class Clock : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return Frame; }
    bool IsPointInSmoke(const GVector3&) override { return false; }
    uint32 Frame = 0;
};
