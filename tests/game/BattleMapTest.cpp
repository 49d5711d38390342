// The battle map's description: four computer players on teams of their
// own, 250 units each of the five kinds, every vehicle crewed and every
// unit outside a vehicle in one of its player's AI groups.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "game/entities/Descriptors.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "navigation/NavigationTestSupport.h"
#include "tools/mapcontent/MapContent.h"

TEST(BattleMapTest, FourHostileArmiesOf250UnitsInTheirGroups)
{
    GWorldDescription world;
    MapContent::DescribeBattle(world);
    EXPECT_EQ(world.Map.Width, MapContent::kBattleMapSide);
    EXPECT_EQ(world.Map.Height, MapContent::kBattleMapSide);
    std::set<int32> teams;
    for (int32 p = 0; p < MapContent::kBattlePlayers; ++p)
    {
        EXPECT_EQ(world.Map.Players[p].ControllerType, 1) << p;
        teams.insert(world.Map.Players[p].Team);
    }
    EXPECT_EQ(teams.size(), size_t(MapContent::kBattlePlayers));

    const GAWorld& archive = world.Archive;
    ASSERT_EQ(archive.Units.GetCount(), MapContent::kBattlePlayers * MapContent::kBattleUnitsEach);
    std::set<int32> carried;
    for (const GAUnit& unit : archive.Units)
        for (const int32 stored : unit.StoredUnits)
            carried.insert(stored);
    std::map<int32, int32> perPlayer;
    std::map<std::string, int32> perKind;
    // The group each AI group's members belong to: one player's only.
    std::map<int32, int32> groupPlayer;
    for (int32 i = 0; i < archive.Units.GetCount(); ++i)
    {
        const GAUnit& unit = archive.Units[i];
        ++perPlayer[unit.Player];
        ++perKind[std::strrchr(unit.Name.CStr(), '/') + 1];
        if (carried.count(i) != 0)
        {
            EXPECT_EQ(std::string(unit.Name.CStr()), "units/QZR - Infantry/Crew.unit") << i;
            continue;
        }
        ASSERT_GE(unit.AIGroup, 0) << i;
        ASSERT_LT(unit.AIGroup, archive.AIGroups.GetCount()) << i;
        const auto [entry, added] = groupPlayer.emplace(unit.AIGroup, unit.Player);
        EXPECT_EQ(entry->second, unit.Player) << "group " << unit.AIGroup;
    }
    for (int32 p = 0; p < MapContent::kBattlePlayers; ++p)
        EXPECT_EQ(perPlayer[p], MapContent::kBattleUnitsEach) << p;
    EXPECT_EQ(groupPlayer.size(), size_t(archive.AIGroups.GetCount()));
    // Per army: 100 + 50 infantry, 10 tanks of three crew, 10 trucks with a
    // driver, 10 guns of two crew, 5 helicopters with a pilot.
    const std::map<std::string, int32> expected = {
        {"Infantry.unit", 400}, {"Ranger.unit", 200},     {"Tank.unit", 40},
        {"Truck.unit", 40},     {"Field Gun.unit", 40},   {"Transport Helicopter.unit", 20},
        {"Crew.unit", 4 * (30 + 10 + 20 + 5)}};
    EXPECT_EQ(perKind, expected);
}

namespace
{
// Two graphs alike to the bit: class, nodes, weights and each node's edges
// with their costs in the same order. Stops at the first node that differs.
void ExpectSameGraph(const GGraph& copied, const GGraph& built, const std::string& what)
{
    EXPECT_EQ(copied.Radius, built.Radius) << what;
    EXPECT_EQ(copied.Mask, built.Mask) << what;
    ASSERT_EQ(copied.Nodes.GetCount(), built.Nodes.GetCount()) << what;
    for (int32 i = 0; i < built.Nodes.GetCount(); ++i)
    {
        const GGraphNode& a = copied.Nodes[i];
        const GGraphNode& b = built.Nodes[i];
        const std::vector<uint32> edgesA(a.Edges.begin(), a.Edges.end());
        const std::vector<uint32> edgesB(b.Edges.begin(), b.Edges.end());
        if (a.X != b.X || a.Z != b.Z || a.Weight != b.Weight || edgesA != edgesB)
        {
            ADD_FAILURE() << what << ": node " << i << " at " << a.X << "," << a.Z << " (" << a.Weight << ", "
                          << edgesA.size() << " edges) built at " << b.X << "," << b.Z << " (" << b.Weight << ", "
                          << edgesB.size() << " edges)";
            return;
        }
    }
}
} // namespace

// The battle map stores a graph for the class of every ground mover it
// places, of the very mask a unit inside the playable area searches with
// (so a search copies it as it is, without testing its edges again), none
// for a class nobody has, and that copy is the graph a build from the
// loaded map makes: the battle routes as it did when its first search
// built the graph.
TEST_F(AuthoredMapTest, BattleMapStoresTheGraphsItsMoversWouldBuild)
{
    const auto authored = UseAuthoredUnits();
    ASSERT_TRUE(LoadFromData(MapContent::kBattleMap)) << Log();
    GWorld& world = World();
    EXPECT_FALSE(LogHas("No Search Graph in map!"));
    // As the game's navigation starts: every terrain block made.
    world.SetUpdateFlags(0xFFF);
    UpdateSearchGraph(world, false);

    struct MoverClass
    {
        float Radius;
        uint16 Mask;
        std::string Name;
    };
    // A unit's first refresh adds the playable area's bit to its mask.
    constexpr uint16 kInsideThePlayableArea = 0x1;
    std::vector<MoverClass> classes;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = world.GetUnit(i);
        if (unit == nullptr || unit->GetPrototype()->IsAircraft())
            continue;
        const GPUnit& prototype = *unit->GetPrototype();
        const float radius = prototype.UnitSize * 0.5f;
        const uint16 mask = prototype.GetDefaultMovementMask() | kInsideThePlayableArea;
        bool known = false;
        for (const MoverClass& seen : classes)
            known = known || (seen.Mask == mask && IsSameGraphRadius(seen.Radius, radius));
        if (!known)
            classes.push_back({radius, mask, prototype.FileName.CStr()});
    }
    ASSERT_FALSE(classes.empty());

    const GArray<GGraph*>& stored = world.GetStoredSearchGraphs();
    std::vector<bool> used(size_t(stored.GetCount()), false);
    for (const MoverClass& mover : classes)
    {
        const int32 fit = FindStoredSearchGraph(stored, mover.Mask, mover.Radius);
        EXPECT_GE(fit, 0) << "no stored graph for " << mover.Name << " (radius " << mover.Radius << ", mask 0x"
                          << std::hex << mover.Mask << std::dec << ")";
        if (fit < 0)
            continue;
        used[size_t(fit)] = true;
        EXPECT_EQ(stored[fit]->Mask, mover.Mask) << mover.Name << ": copied through the closed-tile filter";
    }
    for (size_t g = 0; g < used.size(); ++g)
        EXPECT_TRUE(used[g]) << "no mover of graph " << g << " (radius " << stored[int32(g)]->Radius << ")";

    // The game builds live graphs without navigation points.
    const GArray<GVector2> noPoints;
    for (const MoverClass& mover : classes)
    {
        if (FindStoredSearchGraph(stored, mover.Mask, mover.Radius) < 0)
            continue;
        const GGraph& copied = GetLiveSearchGraph(world, world.GetObstacleBlocks(), noPoints, mover.Radius, mover.Mask);
        GGraph* built = BuildSearchGraph(world, noPoints, mover.Radius, mover.Mask);
        ExpectSameGraph(copied, *built, mover.Name);
        DestroySearchGraph(built);
    }
    ReleaseSearchGraphs(world);
}
