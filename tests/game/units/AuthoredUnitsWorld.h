#pragma once
// A world over the project's data with the authored unit prototypes and the
// test's own unit-logic fake installed for each case; the world's map is
// the test's to make.

#include <memory>

#include "../WorldTestSupport.h"
#include "core/dstruct/Localizer.h"
#include "game/units/UnitRegistry.h"
#include "game/world/UnitLogic.h"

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

    std::unique_ptr<GUnitPrototypeRegistry> Registry;
    LogicFake Logic;
};
