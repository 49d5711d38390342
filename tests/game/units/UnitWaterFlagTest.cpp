// A prototype that displaces water gives its unit's model the flag that
// keeps lake water out of the model's volume; any other leaves it clear.

#include "AuthoredUnitsWorld.h"
#include "engine/scene/Model.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

namespace
{
constexpr uint32 kKeepsWaterOut = 0x400;
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";

class RunningLogic : public GUnitLogicWithoutGame
{
public:
    bool HasGameLogic() override { return true; }
};
} // namespace

class UnitWaterFlagTest : public AuthoredUnitsWorldTest<RunningLogic>
{
};

TEST_F(UnitWaterFlagTest, ADisplacingPrototypeKeepsLakeWaterOutOfItsUnitsModel)
{
    WorldWithMap(64, 64);
    GPUnit* prototype = Registry->FindPrototype(kRanger, true, true);
    ASSERT_NE(prototype, nullptr);
    for (bool displaces : {false, true})
    {
        prototype->WaterDisplacement = displaces;
        GAUnit descriptor;
        descriptor.Name = kRanger;
        descriptor.Pos = GPoint2(20.0f, 20.0f);
        GUnit* unit = World().GetUnit(World().CreateUnit(descriptor));
        ASSERT_NE(unit, nullptr);
        ASSERT_NE(unit->GetModel(), nullptr);
        EXPECT_EQ((unit->GetModel()->GetFlags() & kKeepsWaterOut) != 0, displaces) << displaces;
        World().RemoveUnit(unit->WorldIdx);
    }
}
