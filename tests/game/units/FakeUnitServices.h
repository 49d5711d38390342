#pragma once
// Unit prototypes by file name and a game logic that answers the units'
// questions, held by a test that makes live units in a world.

#include <map>
#include <string>

#include "../WorldTestSupport.h"
#include "core/math/Vector.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "FakeUnitPrototypes.h"
#include "game/world/base/UnitLogic.h"

class FakeLogic : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return Frame; }
    bool IsPointInSmoke(const GVector3& point) override { return point.x >= SmokeFromX; }
    uint32 Frame = 1000;
    float SmokeFromX = 1.0e9f;
};

// A world test with the fake prototypes and game logic installed for the
// units; the fixture adds its prototypes in Started.
class LiveUnitsTest : public WorldTest
{
protected:
    void Started() override
    {
        WorldTest::Started();
        SetUnitPrototypes(&Prototypes);
        SetUnitLogic(&Logic);
    }
    void TearDown() override
    {
        Made.reset();
        SetUnitPrototypes(nullptr);
        SetUnitLogic(nullptr);
        WorldTest::TearDown();
    }
    int32 Create(const char* name, float x, float z, int32 player = 0, float dir = 0.0f)
    {
        GAUnit descriptor;
        descriptor.Name = name;
        descriptor.Pos = GPoint2(x, z);
        descriptor.Player = player;
        descriptor.Dir = dir;
        return World().CreateUnit(descriptor);
    }

    FakePrototypes Prototypes;
    FakeLogic Logic;
};
