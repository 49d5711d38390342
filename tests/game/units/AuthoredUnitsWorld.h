#pragma once
// A world over the project's data with the authored unit prototypes and the
// test's own unit-logic fake installed for each case; the world's map is
// the test's to make.

#include <memory>

#include "../WorldTestSupport.h"
#include "core/dstruct/Localizer.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/UnitLogic.h"

template <class LogicFake>
class AuthoredUnitsWorldTest : public WorldTest
{
protected:
    void Started() override
    {
        WorldTest::Started();
        UseProjectData();
        GLocalizer::Get().SetLanguage(0);
        Registry = std::make_unique<GUnitPrototypeRegistry>(*Engine);
        SetUnitPrototypes(Registry.get());
        SetUnitLogic(&Logic);
    }
    void TearDown() override
    {
        Made.reset();
        Registry.reset();
        SetUnitPrototypes(nullptr);
        SetUnitLogic(nullptr);
        WorldTest::TearDown();
    }

    // A unit made from a descriptor of the name, place and player.
    GUnit& Make(const char* name, float x, float z, int32 player = 0)
    {
        GAUnit descriptor;
        descriptor.Name = name;
        descriptor.Pos = GPoint2(x, z);
        descriptor.Player = player;
        GUnit* unit = World().GetUnit(World().CreateUnit(descriptor));
        EXPECT_NE(unit, nullptr) << name;
        return *unit;
    }

    std::unique_ptr<GUnitPrototypeRegistry> Registry;
    LogicFake Logic;
};
