// Routes, orders and groups on the authored maps: the stored search
// graphs in use, soldiers and tanks round walls and vehicles, orders given
// as commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Error.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "core/imagelib/Image.h"
#include "engine/terrain/Terrain.h"
#include "game/GameServices.h"
#include "game/entities/WorldBuilder.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/GameLogicCallback.h"
#include "game/mission/Mission.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/NavigationRouteServices.h"
#include "game/navigation/Obstacles.h"
#include "game/script/ScriptServices.h"
#include "game/script/ScriptStorage.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/units/WorldStateHash.h"
#include "game/view/mission/HudData.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/Locations.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/RaceUnitPreload.h"
#include "AuthoredMapTestSupport.h"
#include "MapTestSupport.h"
#include "navigation/NavigationTestSupport.h"
#include "units/FakeUnitServices.h"
#include "support/SearchPaths.h"
#include "tools/mapcontent/MapContent.h"


// The maps carry the graphs the map maker built; a search copies the
// stored graph of its class and finds a route across the map whose legs
// keep off the obstacles.
TEST_F(AuthoredMapTest, MapsCarrySearchGraphsThatRoutesUse)
{
    InstallNavigationMapReaders();
    struct Uninstall
    {
        ~Uninstall() { SetMapSectionReader(GStream::MakeTag("GRPH"), nullptr); }
    } uninstall;
    for (const char* name : {MapContent::kSkirmishMap, MapContent::kScenarioMaps[0]})
    {
        Renew();
        ASSERT_TRUE(LoadFromData(name)) << name << Log();
        GWorld& world = World();
        EXPECT_FALSE(LogHas("No Search Graph in map!")) << name;
        const int stored = int(std::size(MapContent::kStoredGraphs));
        ASSERT_EQ(world.GetStoredSearchGraphs().GetCount(), stored) << name;
        world.SetUpdateFlags(0xFFF);
        UpdateSearchGraph(world, false);
        const float far = float(world.GetWidth()) - 12.0f;
        GArray<GPoint2> path;
        GArray<GVector2> noPoints;
        SearchPathA(world, noPoints, 12.0f, 12.0f, far, far, 1.0f, 0x1EA, path);
        ASSERT_GE(path.GetCount(), 2) << name;
        EXPECT_EQ(path[path.GetCount() - 1].x, far);
        EXPECT_EQ(path[path.GetCount() - 1].y, far);
        ASSERT_EQ(world.SearchGraphs2.GetCount(), 1);
        EXPECT_EQ(world.SearchGraphs2[0]->Nodes.GetCount(), world.GetStoredSearchGraphs()[0]->Nodes.GetCount());
        float x = 12.0f, z = 12.0f;
        for (const GPoint2& p : path)
        {
            GOrientedRect leg;
            leg.SetFromSegment(x, z, p.x, p.y, 1.0f);
            EXPECT_FALSE(world.GetObstacleBlocks().IsRectBlocked(leg, 0x1EA)) << name << " " << p.x << "," << p.y;
            x = p.x;
            z = p.y;
        }
        ReleaseSearchGraphs(world);
    }
}

// Units walk on the authored map through the navigation the game logic
// starts. The map has no obstacle for land movers of its own yet (the lake
// basin lies dry), so a wall is raised across the way before the graphs
// are made (the stored ones, made without it, are dropped): a soldier and
// a tank sent across find the straight way blocked, go round the wall
// without touching it and arrive. Two runs give the same state hash on
// every frame.
TEST_F(AuthoredMapTest, ASoldierAndATankWalkRoundAWallAndArrive)
{
    UseScratchSearchPaths(Dir, {kBuildData.c_str(), TESS_SOURCE_DIR "/data"});
    GLocalizer::Get().SetLanguage(0);
    InstallNavigationMapReaders();
    struct Uninstall
    {
        ~Uninstall()
        {
            SetMapSectionReader(GStream::MakeTag("GRPH"), nullptr);
            SetUnitLogic(nullptr);
            SetUnitPrototypes(nullptr);
        }
    } uninstall;
    GUnitPrototypeRegistry registry(*Engine);
    SetUnitPrototypes(&registry);
    FakeLogic logic;
    SetUnitLogic(&logic);
    struct Walker
    {
        const char* Name;
        GPoint2 From, To;
    };
    const Walker walkers[] = {{"units/QZR - Infantry/Ranger.unit", {150.0f, 148.0f}, {212.0f, 148.0f}},
                              {"units/QZR - Vehicles/Tank.unit", {148.0f, 158.0f}, {214.0f, 158.0f}}};
    constexpr int kFrames = 2400;

    auto run = [&](std::vector<uint64>& hashes)
    {
        Renew();
        logic.Frame = 1000;
        EXPECT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        StartNavigation(world);
        ReleaseSearchGraphs(world);
        GArray<GLineSection> wall;
        wall.Add(GLineSection(180.0f, 120.0f, 184.0f, 120.0f));
        wall.Add(GLineSection(184.0f, 120.0f, 184.0f, 190.0f));
        wall.Add(GLineSection(184.0f, 190.0f, 180.0f, 190.0f));
        wall.Add(GLineSection(180.0f, 190.0f, 180.0f, 120.0f));
        world.GetObstacleBlocks().Add(kBlockOwnerWorld, -1, kObstacleLayer, wall);
        std::vector<int32> units;
        for (const Walker& w : walkers)
        {
            const int32 index = world.CreateUnitForPlayer(0, w.Name, GPoint3(w.From.x, 0.0f, w.From.y), 0.0f, 1.0f, -1, "");
            EXPECT_GE(index, 0) << w.Name;
            if (index < 0)
                return;
            GUnit& unit = *world.GetUnit(index);
            if (unit.ActiveDriver < 0)
                unit.ActiveDriver = 0; // crewed
            // What the unit's first refresh does.
            unit.InitMovementMask(0);
            EXPECT_NE(unit.GetActiveDriver(), nullptr) << w.Name;
            if (unit.GetActiveDriver() == nullptr)
                return;
            // The straight way crosses the wall.
            GOrientedRect straight;
            straight.SetFromSegment(w.From.x, w.From.y, w.To.x, w.To.y, unit.GetPrototype()->UnitSize);
            EXPECT_TRUE(world.GetObstacleBlocks().IsRectBlocked(straight, unit.MovementMask)) << w.Name << " mask " << unit.MovementMask;
            GTarget* target = new GTarget(TARGET_TASK_MOVE);
            target->SetPoint(GPoint3(w.To.x, 0.0f, w.To.y));
            unit.GetActiveDriver()->SetTarget(target);
            target->Release();
            units.push_back(index);
        }
        for (int frame = 0; frame < kFrames; ++frame)
        {
            ++logic.Frame;
            RefreshUnitDrivers(world);
            hashes.push_back(WorldStateHash(world, frame % 50 == 0));
            for (int32 index : units)
            {
                const GUnit& unit = *world.GetUnit(index);
                // Never on the wall: the footprint's core stays off it.
                const GCircle core(GVector2(unit.Pos.x, unit.Pos.z), unit.GetPrototype()->UnitSize * 0.25f);
                EXPECT_FALSE(world.GetObstacleBlocks().IsCircleBlocked(core, unit.MovementMask))
                    << unit.GetPrototype()->UnitSize << " at frame " << frame << " " << unit.Pos.x << "," << unit.Pos.z;
            }
        }
        for (size_t i = 0; i < units.size(); ++i)
        {
            const GUnit& unit = *world.GetUnit(units[i]);
            const Walker& w = walkers[i];
            EXPECT_EQ(unit.GetActiveDriver()->GetMoveTarget(), nullptr) << w.Name;
            const float dx = unit.Pos.x - w.To.x, dz = unit.Pos.z - w.To.y;
            EXPECT_LT(dx * dx + dz * dz, 4.0f * unit.GetPrototype()->UnitSize * unit.GetPrototype()->UnitSize)
                << w.Name << " ends at " << unit.Pos.x << "," << unit.Pos.z;
        }
        ReleaseSearchGraphs(world);
    };
    std::vector<uint64> first, second;
    run(first);
    run(second);
    ASSERT_EQ(first.size(), size_t(kFrames));
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "frame " << i;
    Made.reset();
}

// A real game over the authored skirmish map: the game logic the game
// makes, the player's orders written as commands the way the game view
// writes them, frames stepped through the logic's own clock. Live units
// read the logic's frame while it lives and the stand-in's afterwards;
// every unit stands on the ground from the start. The soldier walks past
// the fences to the point and arrives on the ground, never inside an
// obstacle; the tank's crew, stored in it by the map, seats a driver and
// the tank drives there too, its crew riding along. Two runs give the
// same hashes on every frame.
TEST_F(AuthoredMapTest, OrdersGivenAsCommandsMoveThePlayersUnits)
{
    const auto units = UseAuthoredUnits();
    const GPoint2 goal(76.0f, 74.0f);
    const GPoint2 tankGoal(66.0f, 74.0f);
    constexpr int kFrames = 900;

    struct Run
    {
        std::vector<uint64> Hashes;
        int Arrived = -1;
        float TankDistance = 0.0f;
        float TankStartDistance = 0.0f;
    };
    auto run = [&](Run& out) {
        Renew();
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        // The player's first free soldier and the tank.
        int32 soldier = -1, tank = -1;
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
        {
            const GUnit* unit = world.GetUnit(i);
            if (unit == nullptr || unit->Player != 0 || unit->OwnerUnitIdx != -1)
                continue;
            const char* file = unit->GetPrototype()->FileName.CStr();
            if (soldier < 0 && strstr(file, "Ranger.unit") != nullptr)
                soldier = i;
            if (tank < 0 && strstr(file, "Tank.unit") != nullptr)
                tank = i;
            // Placed units stand on the ground.
            if (!unit->GetPrototype()->IsBuilding())
            {
                EXPECT_FLOAT_EQ(unit->Pos.y, world.GetGroundHeight(unit->Pos.x, unit->Pos.z)) << file;
            }
        }
        ASSERT_GE(soldier, 0);
        ASSERT_GE(tank, 0);
        const GPoint3 tankStart = world.GetUnit(tank)->Pos;
        {
            GGameLogic logic(world, nullptr, nullptr, nullptr);
            EXPECT_TRUE(GetUnitLogic().HasGameLogic());
            // The first frame binds the units to the playable area: before
            // it they are nobody's to select.
            logic.Update(2 * GGameLogic::kStepMicroseconds);
            // The tank drives to a point of its own beside the soldier's.
            logic.CmdSelectUnit(tank);
            logic.CmdOrderPoint(TARGET_TASK_MOVE, tankGoal.x, tankGoal.y, false);
            logic.CmdDeselectUnit(tank);
            logic.CmdSelectUnit(soldier);
            logic.CmdOrderPoint(TARGET_TASK_MOVE, goal.x, goal.y, false);
            // The soldier's own point: the order point plus its place beside
            // the tank, whose selection counts though it cannot move.
            GPoint2 aim = goal;
            for (int frame = 0; frame < kFrames; ++frame)
            {
                logic.Update(2 * GGameLogic::kStepMicroseconds);
                if (frame == 0)
                {
                    const GTarget* given = world.GetUnit(soldier)->PrimaryTarget;
                    ASSERT_NE(given, nullptr);
                    aim = GPoint2(given->Point.x, given->Point.z);
                    EXPECT_LE((aim - goal).Length(), 6.001f);
                }
                EXPECT_EQ(GetUnitLogic().GetFrame(), uint32(logic.GetFrame()));
                out.Hashes.push_back(logic.HashState() ^ WorldStateHash(world, frame % 50 == 0));
                const GUnit& unit = *world.GetUnit(soldier);
                ASSERT_EQ(unit.SyncedSelection, 1u) << "frame " << frame;
                EXPECT_NEAR(unit.Pos.y, world.GetGroundHeight(unit.Pos.x, unit.Pos.z), 1e-4f) << "frame " << frame;
                const GCircle core(GVector2(unit.Pos.x, unit.Pos.z), unit.GetPrototype()->UnitSize * 0.25f);
                EXPECT_FALSE(world.GetObstacleBlocks().IsCircleBlocked(core, unit.MovementMask))
                    << "frame " << frame << " at " << unit.Pos.x << "," << unit.Pos.z;
                const float dx = unit.Pos.x - aim.x, dz = unit.Pos.z - aim.y;
                if (out.Arrived < 0 && dx * dx + dz * dz < 1.0f && unit.PrimaryTarget == nullptr)
                    out.Arrived = frame;
            }
            // The crew rode along and the tank drove to the point.
            const auto& driven = static_cast<const GContainerUnit&>(*world.GetUnit(tank));
            EXPECT_EQ(driven.ActiveDriver, 0);
            EXPECT_EQ(driven.StoredUnits.GetCount(), 3);
            for (const GStoredUnitProperties& crew : driven.StoredUnits)
            {
                const GUnit& member = *world.GetUnit(crew.Idx);
                // Each rides at its seat node, inside the hull.
                EXPECT_TRUE(member.Hidden);
                const float mx = member.Pos.x - driven.Pos.x, mz = member.Pos.z - driven.Pos.z;
                const float half = driven.GetPrototype()->UnitSize * 0.5f;
                EXPECT_LT(mx * mx + mz * mz, half * half);
                EXPECT_GE(driven.StorePositions[crew.StorePositionIdx].NodeIdx, 0);
            }
            const float tx = driven.Pos.x - tankGoal.x, tz = driven.Pos.z - tankGoal.y;
            out.TankDistance = std::sqrt(tx * tx + tz * tz);
            const float sx = tankStart.x - tankGoal.x, sz = tankStart.z - tankGoal.y;
            out.TankStartDistance = std::sqrt(sx * sx + sz * sz);
        }
        // The logic gone, units read the stand-in again.
        EXPECT_FALSE(GetUnitLogic().HasGameLogic());
        ReleaseSearchGraphs(world);
    };
    Run first, second;
    run(first);
    run(second);
    // About 50 units at walking pace, round the fences.
    EXPECT_GT(first.Arrived, 100);
    EXPECT_LT(first.Arrived, kFrames - 100);
    EXPECT_EQ(second.Arrived, first.Arrived);
    // The tank ends at its own point.
    EXPECT_GT(first.TankStartDistance, 20.0f);
    EXPECT_LT(first.TankDistance, 2.0f);
    EXPECT_EQ(second.TankDistance, first.TankDistance);
    ASSERT_EQ(first.Hashes.size(), size_t(kFrames));
    ASSERT_EQ(second.Hashes.size(), first.Hashes.size());
    for (size_t i = 0; i < first.Hashes.size(); ++i)
        ASSERT_EQ(first.Hashes[i], second.Hashes[i]) << "frame " << i;
    Made.reset();
}

// The game view collects the HUD's data once per rendered frame; it reads
// the game state only, so a run that collects every frame gives the same
// hashes as one that never does, while the player's soldier and tank are
// selected and walking.
TEST_F(AuthoredMapTest, CollectingHudDataEveryFrameLeavesTheHashes)
{
    const auto units = UseAuthoredUnits();
    constexpr int kFrames = 300;

    auto run = [&](bool collect, std::vector<uint64>& hashes, int32& mostSelected) {
        Renew();
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        int32 soldier = -1, tank = -1;
        FindPlayersSoldierAndTank(world, soldier, tank);
        ASSERT_GE(soldier, 0);
        ASSERT_GE(tank, 0);
        // Selected on screen as well as in the lock-step state.
        world.GetUnit(soldier)->ClientSelection |= 1;
        world.GetUnit(tank)->ClientSelection |= 1;
        {
            GGameLogic logic(world, nullptr, nullptr, nullptr);
            logic.CmdSelectUnit(soldier);
            logic.CmdSelectUnit(tank);
            logic.CmdOrderPoint(TARGET_TASK_MOVE, 76.0f, 74.0f, false);
            uint8 objectivesChanged = 1;
            GArray<GMissionObjectiveInfo> objectives;
            for (int frame = 0; frame < kFrames; ++frame)
            {
                logic.Update(2 * GGameLogic::kStepMicroseconds);
                if (collect)
                {
                    GHudSources sources;
                    sources.World = &world;
                    sources.Logic = &logic;
                    sources.ObjectivesChanged = &objectivesChanged;
                    GHudState state;
                    int32 count = 0;
                    CollectHudData(sources, state, objectives, count);
                    mostSelected = count > mostSelected ? count : mostSelected;
                }
                hashes.push_back(logic.HashState() ^ WorldStateHash(world, frame % 50 == 0));
            }
        }
        ReleaseSearchGraphs(world);
    };
    std::vector<uint64> plain, collected;
    int32 unused = 0, mostSelected = 0;
    run(false, plain, unused);
    run(true, collected, mostSelected);
    EXPECT_EQ(mostSelected, 2) << "the collection saw the selection";
    ASSERT_EQ(plain.size(), size_t(kFrames));
    ASSERT_EQ(collected.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(plain[i], collected[i]) << "frame " << i;
    Made.reset();
}

// Twelve soldiers and a crewed tank of the player on the authored skirmish
// map, selected and sent to a point by commands 2 and 1 as the game view
// writes them: they move as one movement group and every one arrives at
// its own place. Then command 13 forms the soldiers up in each layout.
// Two runs give the same hashes on every frame; in the second the "MGRP"
// block is written and read back while the group is on its way, and the
// run goes on with the same hashes.
TEST_F(AuthoredMapTest, CommandsSendAGroupToAPointAndFormItUp)
{
    const auto units = UseAuthoredUnits();
    const GPoint2 goal(60.0f, 26.0f);
    constexpr int kMoveFrames = 1400;
    constexpr int kFormFrames = 300;
    constexpr int kRoundTripAt = 120;

    struct Run
    {
        std::vector<uint64> Hashes;
        int AllArrived = -1;
    };
    auto run = [&](Run& out, bool roundTrip) {
        Made.reset();
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        GPoint3 base;
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
            if (const GUnit* unit = world.GetUnit(i);
                unit != nullptr && unit->Player == 0 && strstr(unit->GetPrototype()->FileName.CStr(), "Ranger.unit"))
            {
                base = unit->Pos;
                break;
            }
        GGameLogic logic(world, nullptr, nullptr, nullptr);
        // Soldiers on free ground round the player's soldier, then the tank.
        std::vector<int32> soldiers;
        for (int32 k = 0; soldiers.size() < 12 && k < 80; ++k)
        {
            // Close together: members far from the group's centre stay out.
            const GPoint3 at(base.x + 4.0f + float(k % 4) * 1.5f, 0.0f, base.z + 4.0f + float(k / 4) * 1.5f);
            const int32 index = world.CreateUnitForPlayer(0, "units/QZR - Infantry/Ranger.unit", at, 0.0f, 1.0f, -1, "");
            ASSERT_GE(index, 0);
            GUnit& unit = *world.GetUnit(index);
            unit.InitMovementMask(0);
            bool clear = !world.GetObstacleBlocks().IsCircleBlocked(GCircle(GVector2(at.x, at.z), 1.0f), unit.MovementMask);
            for (int32 other : soldiers)
                clear = clear && (GVector2(world.GetUnit(other)->Pos.x, world.GetUnit(other)->Pos.z) -
                                  GVector2(at.x, at.z)).Length() > 2.0f;
            if (clear)
                soldiers.push_back(index);
            else
                world.RemoveUnit(index);
        }
        ASSERT_EQ(soldiers.size(), 12u);
        std::vector<int32> movers = soldiers;
        for (int32 k = 0; movers.size() == soldiers.size() && k < 40; ++k)
        {
            const GPoint3 at(base.x + 11.0f + float(k % 8) * 1.0f, 0.0f, base.z + 6.0f + float(k / 8) * 1.0f);
            const int32 index = world.CreateUnitForPlayer(0, "units/QZR - Vehicles/Tank.unit", at, 0.0f, 1.0f, -1, "");
            ASSERT_GE(index, 0);
            GUnit& tank = *world.GetUnit(index);
            tank.InitMovementMask(0);
            if (world.GetObstacleBlocks().IsCircleBlocked(GCircle(GVector2(at.x, at.z), 3.0f), tank.MovementMask))
            {
                world.RemoveUnit(index);
                continue;
            }
            if (tank.ActiveDriver < 0)
                tank.ActiveDriver = 0; // crewed
            movers.push_back(index);
        }
        ASSERT_EQ(movers.size(), 13u);

        for (int32 index : movers)
            logic.CmdSelectUnit(index);
        logic.CmdOrderPoint(TARGET_TASK_MOVE, goal.x, goal.y, false);
        std::vector<GPoint2> aims;
        auto footprintOf = [&](int32 index) {
            const GUnit& unit = *world.GetUnit(index);
            GOrientedRect rect;
            rect.SetFromCenter(unit.Pos.x, unit.Pos.z, unit.Dir, unit.GetPrototype()->UnitLength,
                               unit.GetPrototype()->UnitWidth);
            return rect;
        };
        // A member arrived once it stood at its place with its order done;
        // the tank, which arrives later and turned from the heading the
        // places were fitted for, may then make a soldier step aside.
        std::vector<bool> arrived;
        for (int frame = 0; frame < kMoveFrames; ++frame)
        {
            logic.Update(2 * GGameLogic::kStepMicroseconds);
            if (frame == 0)
            {
                const int32 g = world.GetUnit(movers[0])->MovementGroup;
                ASSERT_GE(g, 0);
                for (int32 index : movers)
                {
                    const GUnit& unit = *world.GetUnit(index);
                    EXPECT_EQ(unit.MovementGroup, g);
                    ASSERT_NE(unit.PrimaryTarget, nullptr);
                    const GVector2 offset = logic.GetMovementGroupUnitFormationVect(index);
                    aims.push_back(GPoint2(unit.PrimaryTarget->Point.x + offset.x, unit.PrimaryTarget->Point.z + offset.y));
                }
            }
            if (roundTrip && frame == kRoundTripAt)
            {
                ASSERT_GE(logic.GetMovementGroupCount(), 1);
                GStreamBuffer saved;
                saved.BeginWriteChunk(GStream::MakeTag("MGRP"));
                logic.SaveMovementGroups(saved);
                saved.EndWriteChunk();
                saved.Rewind();
                saved.BeginReadChunk();
                logic.LoadMovementGroups(saved);
                logic.MendMovementGroups();
            }
            out.Hashes.push_back(logic.HashState() ^ WorldStateHash(world, frame % 50 == 0));
            bool all = true;
            arrived.resize(movers.size(), false);
            for (size_t i = 0; i < movers.size(); ++i)
            {
                const GUnit& unit = *world.GetUnit(movers[i]);
                const GVector2 d = GVector2(unit.Pos.x, unit.Pos.z) - GVector2(aims[i].x, aims[i].y);
                if (unit.PrimaryTarget == nullptr && d.Length() < 2.0f)
                    arrived[i] = true;
                all = all && arrived[i];
            }
            if (all && out.AllArrived < 0)
                out.AllArrived = frame;
        }
        for (size_t i = 0; i < movers.size(); ++i)
        {
            const GUnit& unit = *world.GetUnit(movers[i]);
            const float off = (GVector2(unit.Pos.x, unit.Pos.z) - GVector2(aims[i].x, aims[i].y)).Length();
            EXPECT_TRUE(arrived[i]) << i;
            EXPECT_TRUE(off < 2.0f || (unit.PrimaryTarget == nullptr && off < 6.0f))
                << i << " at " << unit.Pos.x << "," << unit.Pos.z << " for " << aims[i].x << "," << aims[i].y;
            // No soldier stands in the tank.
            if (i + 1 < movers.size())
            {
                EXPECT_FALSE(footprintOf(movers.back()).IntersectsCircle(GCircle(GVector2(unit.Pos.x, unit.Pos.z), 0.4f)))
                    << i << " at " << unit.Pos.x << "," << unit.Pos.z;
            }
        }

        // Command 13 on the soldiers: formation, the camera's yaw, the list.
        for (int32 type : {1, 2, 0})
        {
            GStreamBuffer& stream = logic.GetCommandStream();
            uint8 code = 13;
            stream.Write(&code, 1);
            stream.WriteU32(uint32(type));
            stream.WriteFloat(0.0f);
            for (int32 index : soldiers)
            {
                const uint8 bytes[2] = {uint8(index), uint8(index >> 8)};
                stream.Write(bytes, 2);
            }
            const uint8 end[2] = {0xFF, 0xFF};
            stream.Write(end, 2);
            for (int frame = 0; frame < kFormFrames; ++frame)
            {
                logic.Update(2 * GGameLogic::kStepMicroseconds);
                out.Hashes.push_back(logic.HashState() ^ WorldStateHash(world, frame % 50 == 0));
            }
            const int32 g = world.GetUnit(soldiers[0])->MovementGroup;
            ASSERT_GE(g, 0) << type;
            EXPECT_EQ(logic.GetMovementGroupFormationType(g), type == 0 ? -1 : type);
            for (int32 index : soldiers)
                EXPECT_EQ(world.GetUnit(index)->MovementGroup, g) << type;
        }
        ReleaseSearchGraphs(world);
    };
    Run first, second;
    run(first, false);
    run(second, true);
    EXPECT_GT(first.AllArrived, 50);
    EXPECT_GE(first.AllArrived, 0);
    EXPECT_EQ(second.AllArrived, first.AllArrived);
    ASSERT_EQ(second.Hashes.size(), first.Hashes.size());
    for (size_t i = 0; i < first.Hashes.size(); ++i)
        ASSERT_EQ(first.Hashes[i], second.Hashes[i]) << "frame " << i;
    Made.reset();
}

// Soldiers sent to a point beside a standing vehicle, or between two, take
// the places round it that the group gives them and arrive: none sticks to
// a vehicle's side, none stands inside a footprint, and each finishes its
// order. The vehicles stand uncrewed, as parked ones do.
TEST_F(AuthoredMapTest, SoldiersReachPlacesBesideAndBetweenStandingVehicles)
{
    const auto units = UseAuthoredUnits();
    constexpr const char* kTank = "units/QZR - Vehicles/Tank.unit";
    constexpr const char* kTruck = "units/QZR - Vehicles/Truck.unit";
    struct Parked
    {
        const char* Name;
        GPoint2 At;
        float Dir;
    };
    struct Case
    {
        const char* Name;
        std::vector<Parked> Vehicles;
        GPoint2 Goal;
        int Soldiers;
    };
    // Tank: 7 long and 3.5 wide; truck: 6 by 2.5; a soldier is 1 across.
    const Case cases[] = {
        {"one soldier against a tank's side", {{kTank, {60.0f, 30.0f}, 0.0f}}, {62.2f, 30.0f}, 1},
        {"a squad at a tank's side", {{kTank, {60.0f, 30.0f}, 0.0f}}, {62.5f, 30.5f}, 6},
        {"a squad at a truck's corner", {{kTruck, {60.0f, 30.0f}, 0.7f}}, {62.0f, 33.0f}, 6},
        {"two soldiers between two trucks", {{kTruck, {57.0f, 30.0f}, 0.0f}, {kTruck, {63.0f, 30.0f}, 0.0f}},
         {60.0f, 30.0f}, 2},
        {"one soldier between a tank and a truck", {{kTank, {56.5f, 30.0f}, 0.0f}, {kTruck, {62.0f, 30.0f}, 0.0f}},
         {59.5f, 31.0f}, 1},
    };
    constexpr int kFrames = 900;
    auto circleOf = [](const GUnit& unit)
    { return GCircle(GVector2(unit.Pos.x, unit.Pos.z), unit.GetPrototype()->UnitSize * 0.5f); };
    for (const Case& c : cases)
    {
        Made.reset();
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        GGameLogic logic(world, nullptr, nullptr, nullptr);
        std::vector<int32> vehicles;
        for (const Parked& p : c.Vehicles)
        {
            const int32 index =
                world.CreateUnitForPlayer(0, p.Name, GPoint3(p.At.x, 0.0f, p.At.y), p.Dir, 1.0f, -1, "");
            ASSERT_GE(index, 0) << c.Name;
            GUnit& vehicle = *world.GetUnit(index);
            vehicle.InitMovementMask(0);
            ASSERT_FALSE(world.GetObstacleBlocks().IsCircleBlocked(circleOf(vehicle), vehicle.MovementMask))
                << c.Name;
            vehicles.push_back(index);
        }
        // The soldiers start together some 25 units off.
        std::vector<int32> soldiers;
        for (int k = 0; k < c.Soldiers; ++k)
        {
            const GPoint3 at(40.0f + float(k % 3) * 2.0f, 0.0f, 36.0f + float(k / 3) * 2.0f);
            const int32 index = world.CreateUnitForPlayer(0, "units/QZR - Infantry/Ranger.unit", at, 0.0f, 1.0f, -1, "");
            ASSERT_GE(index, 0) << c.Name;
            world.GetUnit(index)->InitMovementMask(0);
            ASSERT_FALSE(world.GetObstacleBlocks().IsCircleBlocked(circleOf(*world.GetUnit(index)),
                                                                    world.GetUnit(index)->MovementMask))
                << c.Name;
            soldiers.push_back(index);
            logic.CmdSelectUnit(index);
        }
        logic.CmdOrderPoint(TARGET_TASK_MOVE, c.Goal.x, c.Goal.y, false);
        int finished = -1;
        for (int frame = 0; frame < kFrames && finished < 0; ++frame)
        {
            logic.Update(2 * GGameLogic::kStepMicroseconds);
            bool all = true;
            for (int32 index : soldiers)
                all = all && world.GetUnit(index)->PrimaryTarget == nullptr;
            if (all && frame > 0)
                finished = frame;
        }
        EXPECT_GE(finished, 0) << c.Name << ": some soldier never finished its order";
        for (int32 index : soldiers)
        {
            const GUnit& soldier = *world.GetUnit(index);
            const GVector2 at(soldier.Pos.x, soldier.Pos.z);
            const GDriver* driver = soldier.GetActiveDriver();
            EXPECT_TRUE(driver == nullptr || !driver->Stucked) << c.Name << " soldier " << index;
            // The order was carried out near the point, not given up.
            EXPECT_LT((at - GVector2(c.Goal.x, c.Goal.y)).Length(), 8.0f)
                << c.Name << " soldier " << index << " at " << at.x << "," << at.y;
            for (int32 v : vehicles)
            {
                const GUnit& vehicle = *world.GetUnit(v);
                GOrientedRect footprint;
                footprint.SetFromCenter(vehicle.Pos.x, vehicle.Pos.z, vehicle.Dir, vehicle.GetPrototype()->UnitLength,
                                        vehicle.GetPrototype()->UnitWidth);
                EXPECT_FALSE(footprint.IntersectsCircle(GCircle(at, soldier.GetPrototype()->UnitSize * 0.4f)))
                    << c.Name << " soldier " << index << " inside vehicle " << v << " at " << at.x << "," << at.y;
            }
        }
        ReleaseSearchGraphs(world);
    }
    Made.reset();
}
