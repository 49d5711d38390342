/*
 * Builds the fixture in stages: Started fills the global game variables and adds the prototypes, a
 * test then places units with Put and sets sides with Teams, and StartLogic creates the game logic
 * over that same world. The fixture owns the logic and drops it in TearDown. InChunk stands apart
 * and prepares a stream for load tests.
 */
#pragma once
// The combat world with a game logic over it for the sight tests: visibility
// factors, a militia, a civilian, a media van, a house and a flag, and
// saved parts written inside their chunk.

#include <functional>
#include <initializer_list>
#include <memory>

#include "../units/OrdersTestSupport.h"
#include "core/io/Stream.h"
#include "game/logic/frame/GameLogic.h"
#include "game/world/base/GameVariables.h"

// Saved parts are read inside their chunk.
inline void InChunk(GStreamBuffer& buffer, const std::function<void(GStream&)>& write)
{
    buffer.BeginWriteChunk(GStream::MakeTag("TEST"));
    write(buffer);
    buffer.EndWriteChunk();
    // Back to the start and into the same chunk, so the caller's next read gets the first value
    // that write stored. The read chunk is still open on return.
    buffer.Rewind();
    buffer.BeginReadChunk();
}

class SightTest : public OrdersTest
{
protected:
    void Started() override
    {
        OrdersTest::Started();
        GGameVariables& v = GetGameVariables();
        for (int i = 0; i < 5; ++i)
        {
            // Falls by a quarter per index: 1, 0.75, 0.5, 0.25 and 0 at index 4.
            v.Visibility_Infantry[i] = 1.0f - 0.25f * float(i);
            v.Visibility_Spotter[i] = 1.0f;
            v.Visibility_ClosedVehicle[i] = 1.0f - 0.25f * float(i);
            v.Visibility_Aircraft[i] = 1.0f;
            v.Visibility_Building[i] = 1.0f;
        }
        v.MinedetectorRange = 5.0f;
        v.RainHearing = 50;
        GPUnit& militia = Walker("units/Militia.unit", UNITTYPE_MILITIA, true);
        (void)militia;
        Walker("units/Civilian.unit", UNITTYPE_CIVIL, false);
        auto& van = Prototypes.Add<GPVehicleUnit>("units/Van.unit", 100.0f, ARMORTYPE_LIGHTARMOURED_VEHICLE,
                                                  UNITTYPE_MEDIAVAN);
        van.Sight = 30.0f;
        auto& house = Prototypes.Add<GPBuildingUnit>("units/House.unit", 100.0f, ARMORTYPE_MANPOWER,
                                                     UNITTYPE_ERROR);
        house.UnitSize = 5.0f;
        house.BuildingType = BUILDINGTYPE_NORMAL;
        auto& flag = Prototypes.Add<GPBuildingUnit>("units/Flag.unit", 1000.0f, ARMORTYPE_HEAVYARMOURED_VEHICLE,
                                                    UNITTYPE_ERROR);
        flag.BuildingType = BUILDINGTYPE_FLAG;
    }
    void TearDown() override
    {
        // The logic was built over World(), so it goes before the base class tears down.
        Game.reset();
        OrdersTest::TearDown();
    }
    GGameLogic& StartLogic()
    {
        // A second call replaces the logic, and references returned earlier then dangle.
        Game = std::make_unique<GGameLogic>(World(), nullptr, nullptr, nullptr);
        return *Game;
    }
    void Teams(std::initializer_list<int32> teams)
    {
        int32 p = 0;
        // Teams go to players 0, 1, 2 in list order; players past the end of the list keep theirs.
        for (int32 team : teams)
            World().GetPlayer(p++).Team = team;
    }
    // A unit on the playable area.
    GUnit& Put(const char* name, float x, float z, int32 player)
    {
        GUnit& unit = Make(name, x, z, player);
        unit.InsidePlayableArea = true;
        return unit;
    }
    static void Unseen(GUnit& unit)
    {
        for (bool& seen : unit.SeenByPlayer)
            seen = false;
    }
    std::unique_ptr<GGameLogic> Game;
};
