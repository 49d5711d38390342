#pragma once
// What the benchmarks of moving units share: open ground (nothing blocked,
// every route straight through its way points, every spot free) and a
// logic clock without smoke; and the engine, prototypes and square world
// they run in.

#include <memory>

#include "BenchEngine.h"
#include "engine/2d/Layout.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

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

// A started engine on the recording back end with a side x side world whose
// units come from the given prototypes, on open ground and the clock.
template <class TKinds>
struct UnitBenchWorld
{
    explicit UnitBenchWorld(int side) : Engine(std::make_shared<Platform::GRecording>())
    {
        Engine.Engine->GetLayoutObject()->AllocFrame(Root, 640, 480, 0);
        SetUnitPrototypes(&Prototypes);
        SetUnitLogic(&Logic);
        SetRouteServices(&Routes);
        World = new GWorld(0u, Root, 0u, 0);
        World->CreateGrids(side, side);
    }
    BenchEngine Engine;
    TKinds Prototypes;
    Clock Logic;
    OpenGround Routes;
    uint32 Root = 0;
    GWorld* World = nullptr;
};
