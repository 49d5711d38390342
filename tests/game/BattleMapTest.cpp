// The battle map's description: four computer players on teams of their
// own, 250 units each of the five kinds, every vehicle crewed and every
// unit outside a vehicle in one of its player's AI groups.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "game/entities/Descriptors.h"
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
