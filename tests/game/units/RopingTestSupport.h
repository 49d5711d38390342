#pragma once
// A transport helicopter hovering over the vehicle test world with its crew
// and riflemen aboard, told to rope them down; the frame steps the units
// and then the world's wires, as the game's logic frame does.

#include "VehicleWorldTestSupport.h"
#include "game/entities/MapEntities.h"
#include "game/entities/Wires.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/roster/UnitWireOwners.h"

namespace Roping
{
const char* const kHelicopter = "units/QZR - Aircraft/Transport Helicopter.unit";
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";
} // namespace Roping

class RopingWorldTest : public VehicleWorldTest
{
protected:
    void Started() override
    {
        VehicleWorldTest::Started();
        // As the game installs them: the rope's top follows the node.
        InstallUnitWireOwners();
    }
    void TearDown() override
    {
        SetWireOwners(nullptr);
        VehicleWorldTest::TearDown();
    }

    // Hovering 8 above the ground at (x, z) with its crew and two riflemen,
    // told to let them down.
    GVehicleUnit& Roping(float x = 60.0f, float z = 60.0f)
    {
        auto& heli = dynamic_cast<GVehicleUnit&>(Make(Roping::kHelicopter, x, z));
        EXPECT_TRUE(heli.StoreUnit(Make(VehicleWorld::kCrew, x, z).WorldIdx));
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(heli.StoreUnit(Make(Roping::kRanger, x, z).WorldIdx));
        heli.InTheAir = true;
        heli.Pos.y = 8.0f;
        heli.DeliveringInfantry = true;
        heli.UnloadAll(true);
        EXPECT_TRUE(heli.PassengersDescend);
        return heli;
    }

    // One logic frame: the units, then the wires.
    void Frame()
    {
        Step();
        GWireOps::UpdateDWires(World());
    }

    GWires& Wires() { return World().GetMapEntities().Wires; }
};
