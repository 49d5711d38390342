#pragma once
// A world with a soldier, a tank and a truck kind whose drivers move them,
// route services for open ground or with scripted obstacles and failures,
// and frame stepping.

#include <functional>
#include <vector>

#include "../WorldTestSupport.h"
#include "FakeUnitServices.h"
#include "core/geometry/OrientedRect.h"
#include "game/entities/Descriptors.h"
#include "game/navigation/Obstacles.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/WorldStateHash.h"
#include "game/world/base/RouteServices.h"

// Open ground: nothing is blocked and every route is straight through its
// way points. Obstacles added to Blocks block shapes and graph searches
// give nothing through them; local searches fail on the listed frames (or
// always) and may be made to bend through detour points.
class FakeRouteServices : public GIRouteServices
{
public:
    explicit FakeRouteServices(GIUnitLogic& logic) : Logic(logic) { Blocks.Reset(256, 256); }

    bool IsCircleBlocked(const GCircle& circle, uint16 mask) override { return Blocks.IsCircleBlocked(circle, mask); }
    bool IsRectBlocked(const GOrientedRect& rect, uint16 mask) override { return Blocks.IsRectBlocked(rect, mask); }
    void CollectObstacles(const GCircle& circle, uint16 mask, GArray<const GPolygon*>& out) override
    {
        const GHeap<GVectorBlock>& blocks = Blocks.GetBlocks();
        for (int32 i = blocks.FindNextUsed(-1); i >= 0; i = blocks.FindNextUsed(i))
            if ((blocks[i].Type & mask) != 0 && blocks[i].Polygon.IntersectsCircle(circle))
                out.Add(&blocks[i].Polygon);
    }
    void SearchPath(const GPoint2& from, const GPoint2& to, float size, uint16 mask, GArray<GPoint2>& path) override
    {
        ++GraphSearches;
        path.Clear();
        GOrientedRect rect;
        rect.SetFromSegment(from.x, from.y, to.x, to.y, size);
        if (!GraphFails && !Blocks.IsRectBlocked(rect, mask))
            path.Add(to);
    }
    void SearchUnitPath(const GArray<GPoint2>& wayPoints, float, uint16, const GArray<int32>& blockers, bool,
                        GArray<GPoint2>& points, GArray<bool>& isWayPoint) override
    {
        ++LocalSearches;
        LastBlockers = blockers;
        points.Clear();
        isWayPoint.Clear();
        const uint32 frame = Logic.GetFrame();
        bool fails = LocalFailsAlways;
        for (uint32 failing : LocalFailFrames)
            fails = fails || failing == frame;
        if (fails)
            return;
        for (const GPoint2& bend : Detour)
        {
            points.Add(bend);
            isWayPoint.Add(false);
        }
        for (int32 i = 1; i < wayPoints.GetCount(); ++i)
        {
            points.Add(wayPoints[i]);
            isWayPoint.Add(true);
        }
    }
    bool FindEmptySpace(const GPoint2& point, float, uint16, const GArray<int32>&, GPoint2& out) override
    {
        // Run once, and cleared first: it may ask again itself.
        if (DuringNextEmptySpace)
        {
            const std::function<void()> during = std::move(DuringNextEmptySpace);
            DuringNextEmptySpace = nullptr;
            during();
        }
        out = point;
        return true;
    }

    // An axis-aligned box of obstacle type bits 8 (water: land movers' mask
    // has it).
    void AddBox(float x1, float z1, float x2, float z2)
    {
        GArray<GLineSection> edges;
        edges.Add(GLineSection(x1, z1, x2, z1));
        edges.Add(GLineSection(x2, z1, x2, z2));
        edges.Add(GLineSection(x2, z2, x1, z2));
        edges.Add(GLineSection(x1, z2, x1, z1));
        Blocks.Add(kBlockOwnerWorld, -1, kObstacleWater, edges);
    }

    GIUnitLogic& Logic;
    GObstacleBlocks Blocks;
    bool GraphFails = false;
    bool LocalFailsAlways = false;
    std::vector<uint32> LocalFailFrames;
    // Points every local route passes before its way points.
    std::vector<GPoint2> Detour;
    // Done inside the next free-space query, as a search the query began.
    std::function<void()> DuringNextEmptySpace;
    int LocalSearches = 0;
    int GraphSearches = 0;
    GArray<int32> LastBlockers;
};

// Walking for a soldier kind: the walker's four animation states and a
// walker driver with three gears.
inline GPWalkerDriver& AddWalking(GPUnit& soldier)
{
    auto* walk = new GPWalkerAnimation();
    for (int i = 0; i < 4; ++i)
        walk->StateProperties.AddEmpty();
    soldier.Animation = walk;
    auto* walker = new GPWalkerDriver();
    walker->MaxSpeedGear = 3;
    walker->MaxSpinGear = 3;
    soldier.Drivers.Add(walker);
    return *walker;
}

// A tank's tracks: 36 km/h over five gears, turning 45 degrees a second on
// the spot.
inline GPTurnInPlaceDriver& AddTankTracks(GPUnit& tank)
{
    constexpr float kmh = 0.009259259f, degS = 0.000872665f;
    auto* tracks = new GPTurnInPlaceDriver();
    tracks->MaxMoveSpeed = 36.0f * kmh;
    tracks->MaxSpeedGear = 5;
    tracks->MaxSpinSpeed = 45.0f * degS;
    tracks->MaxSpinGear = 3;
    tracks->LoadResources(nullptr);
    tank.Drivers.Add(tracks);
    return *tracks;
}

class DriverTest : public WorldTest
{
public:
    // The drivers' cases host their worlds on the engine and free them, so
    // each suite shares one engine.
    static void SetUpTestSuite() { ShareEngineInSuite(); }

protected:
    static constexpr float kKmh = 0.009259259f;
    static constexpr float kDegS = 0.000872665f;
    static constexpr float kDeg = 0.017453292f;
    static constexpr uint16 kLandMask = kObstacleClosedTile | kObstacleWater;

    void Started() override
    {
        WorldTest::Started();
        GLogger::OpenLogFile(LogPath().c_str(), "Tessarine", 4);
        SetUnitPrototypes(&Prototypes);
        SetUnitLogic(&Logic);
        SetRouteServices(&Routes);

        GPInfantryUnit& soldier = Prototypes.Add<GPInfantryUnit>("units/Soldier.unit", 2.0f / 3.0f);
        soldier.UnitType = UNITTYPE_RANGER;
        AddWalking(soldier);

        GPVehicleUnit& tank = Prototypes.Add<GPVehicleUnit>("units/Tank.unit", 4.0f);
        tank.UnitType = UNITTYPE_TANK;
        tank.UnitLength = 5.0f;
        tank.UnitWidth = 3.0f;
        AddTankTracks(tank);

        GPVehicleUnit& truck = Prototypes.Add<GPVehicleUnit>("units/Truck.unit", 3.0f);
        truck.UnitType = UNITTYPE_CIVIL_VEHICLE;
        truck.UnitLength = 4.0f;
        truck.UnitWidth = 2.0f;
        auto* wheels = new GPTurnInAngleDriver();
        wheels->MaxMoveSpeed = 36.0f * kKmh;
        wheels->MaxSpeedGear = 5;
        wheels->MaxSpinGear = 3;
        wheels->MaxWheelAngle = 30.0f * kDeg;
        wheels->Wheel_Base = 2.0f;
        wheels->LoadResources(nullptr);
        truck.Drivers.Add(wheels);
    }
    void TearDown() override
    {
        Made.reset();
        SetRouteServices(nullptr);
        SetUnitPrototypes(nullptr);
        SetUnitLogic(nullptr);
        WorldTest::TearDown();
    }

    GWorld& Map() { return WorldWithMap(256, 256); }

    GUnit& Create(const char* name, float x, float z, float dir = 0.0f, int32 player = 0)
    {
        GAUnit descriptor;
        descriptor.Name = name;
        descriptor.Pos = GPoint2(x, z);
        descriptor.Dir = dir;
        descriptor.Player = player;
        const int32 index = World().CreateUnit(descriptor);
        GUnit& unit = *World().GetUnit(index);
        unit.ActiveDriver = 0; // crewed
        unit.MovementMask = kLandMask;
        return unit;
    }
    GDriver& DriverOf(GUnit& unit) { return *unit.GetActiveDriver(); }

    // A move order to a ground point (the driver takes its own reference).
    static void Order(GUnit& unit, float x, float z, GTargetTask task = TARGET_TASK_MOVE)
    {
        GTarget* target = new GTarget(task);
        target->SetPoint(GPoint3(x, 0.0f, z));
        unit.GetActiveDriver()->SetTarget(target);
        target->Release();
    }
    static void OrderPointAndDir(GUnit& unit, float x, float z, float dir)
    {
        GTarget* target = new GTarget(TARGET_TASK_MOVE);
        target->SetPointAndDir(GPoint3(x, 0.0f, z), dir);
        unit.GetActiveDriver()->SetTarget(target);
        target->Release();
    }

    void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            ++Logic.Frame;
            RefreshUnitDrivers(World());
        }
    }
    // Steps until the unit's driver has no move target; false when it
    // still has one after the limit.
    bool StepUntilArrived(GUnit& unit, int limit)
    {
        for (int i = 0; i < limit; ++i)
        {
            if (DriverOf(unit).GetMoveTarget() == nullptr)
                return true;
            Step();
        }
        return DriverOf(unit).GetMoveTarget() == nullptr;
    }

    FakePrototypes Prototypes;
    FakeLogic Logic;
    FakeRouteServices Routes{Logic};
};
