#pragma once
// A crewed transport helicopter of the local player started in the air,
// facing east, for the pictures of craft and of roping.

#include <gtest/gtest.h>

#include "frontend/GameViewGLFixture.h"
#include "game/units/drivers/AircraftDrivers.h"
#include "game/units/unit/UnitKinds.h"

// With `riflemen` riflemen aboard beside the crew; null (with a failure)
// when it cannot be made.
inline GVehicleUnit* MakeHoveringHelicopter(GWorld& world, float x, float z, int riflemen = 0)
{
    const int32 index = MakeUnit(world, "units/QZR - Aircraft/Transport Helicopter.unit", x, z, 1.5708f);
    auto* heli = dynamic_cast<GVehicleUnit*>(world.GetUnit(index));
    EXPECT_NE(heli, nullptr);
    if (heli == nullptr)
        return nullptr;
    EXPECT_TRUE(heli->StoreUnit(MakeUnit(world, "units/QZR - Infantry/Crew.unit", x - 2.0f, z - 2.0f)));
    for (int i = 0; i < riflemen; ++i)
        EXPECT_TRUE(heli->StoreUnit(MakeUnit(world, "units/QZR - Infantry/Ranger.unit", x - 2.0f, z - 2.0f)));
    heli->ActiveDriver = 0;
    auto* rotor = dynamic_cast<GHelicopterDriver*>(heli->GetActiveDriver());
    EXPECT_NE(rotor, nullptr);
    if (rotor == nullptr)
        return nullptr;
    rotor->StartInTheAir();
    return heli;
}
