#pragma once
// The services the world, the units, the logic, the AI groups and the
// missions ask of one another, checked against the answers of a world
// without a game once a game has started: each must be the game's own. Shared by the start-up test of
// the game library and the window's.

#include <gtest/gtest.h>

#include <typeinfo>

#include "core/io/Stream.h"
#include "game/ai/AIServices.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/RaceUnitPreload.h"
#include "game/world/base/MapLoading.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/WorldServices.h"

struct GameServiceRow
{
    const char* Name;
    const std::type_info& Installed;
    const std::type_info& StandIn;
};

inline void ExpectNoStandIn(std::initializer_list<GameServiceRow> rows)
{
    for (const GameServiceRow& row : rows)
        EXPECT_NE(row.Installed, row.StandIn) << row.Name;
}

// What every start path installs for a loaded world: the view adds its own
// (selection, hints and movies) on top.
inline void ExpectTheGamesOwnServices(const GWorld& world)
{
    ExpectNoStandIn({
        {"world services", typeid(GetWorldServices()), typeid(GWorldServicesWithoutGame)},
        {"unit logic", typeid(GetUnitLogic()), typeid(GUnitLogicWithoutGame)},
        {"combat logic", typeid(GetCombatLogic()), typeid(GCombatLogicWithoutGame)},
        {"route services", typeid(GetRouteServices(world)), typeid(GRouteServicesWithoutNavigation)},
        {"AI groups", typeid(GetAIGroups()), typeid(GAIGroupsWithoutAI)},
    });
    EXPECT_EQ(typeid(GetAISupports()), typeid(GAILogicSupports)) << "AI supports";
    EXPECT_NE(GetRaceUnitPreload(), nullptr) << "race unit preload";
    for (uint32 tag : {GStream::MakeTag("GRPH"), GStream::MakeTag("AIGP"), GStream::MakeTag("AIG2"),
                       GStream::MakeTag("AIG3")})
        EXPECT_NE(GetMapSectionReader(tag), nullptr) << tag;
}
