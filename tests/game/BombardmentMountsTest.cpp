// The bombardment's aircraft on an authored map: each of its three bomb
// mounts aims at its place on the line along the flight shifted by where
// the mount sits on the authored model (its "gun%dm0" node: under the left
// wing, the fuselage and the right wing), so the bombs fall in three
// parallel lines rather than one.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "engine/scene/Model.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Target.h"
#include "game/world/base/GameVariables.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr const char* kBomber = "units/QZR - Support/Bombardment.unit";
constexpr int32 kBombardmentSupport = 44;

class BombardmentMountsTest : public AuthoredMapTest
{
};
} // namespace

TEST_F(BombardmentMountsTest, EachBombAimsFromItsMountOnTheModel)
{
    const auto units = UseAuthoredUnits();
    struct Restore
    {
        GGameVariables Saved = GetGameVariables();
        ~Restore() { GetGameVariables() = Saved; }
    } restore;
    GGameVariables& variables = GetGameVariables();
    for (int32 race = 0; race < 6; ++race)
        variables.Bombardment[race] = variables.MultiBombardment[race] = kBomber;
    variables.ChainBombSpacing = 12.0f;

    ASSERT_TRUE(LoadFromData(MapContent::kScenarioMaps[0])) << Log();
    GWorld& world = World();
    std::unique_ptr<GGameLogic> logic;
    std::unique_ptr<GMission> mission;
    ASSERT_NO_FATAL_FAILURE(StartLogicAndMission(world, logic, mission));
    const GVector2 start = logic->GetStartPoint(0);
    const GPoint2 target(start.x + 90.0f, start.y + 50.0f);
    int32 index = -1;
    ASSERT_TRUE(logic->CreateSupportUnit(0, kBombardmentSupport, &target, 0, false, &index));
    GUnit& bomber = *world.GetUnit(index);
    ASSERT_NE(bomber.GetModel(), nullptr);
    ASSERT_EQ(bomber.GetGunners().GetCount(), 3);

    std::vector<const GTarget*> aims;
    if (bomber.PrimaryTarget != nullptr)
        aims.push_back(bomber.PrimaryTarget);
    for (const GTarget* order : bomber.OrderQueue)
        aims.push_back(order);
    ASSERT_EQ(aims.size(), 3u);
    // The line: steps of 12 along the way from the start point to the
    // target, the middle gunner's at the target.
    float vx = target.x - start.x, vz = target.y - start.y;
    const float length = std::sqrt(vx * vx + vz * vz);
    vx *= 12.0f / length;
    vz *= 12.0f / length;
    // What is left is the mount's place, in the aircraft's own frame: the
    // authored mounts sit 2 apart across the fuselage, 0.3 ahead of its
    // centre.
    const float hx = std::sin(bomber.Dir), hz = std::cos(bomber.Dir);
    float ahead[3], across[3];
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(aims[i]->Counter, i + 1);
        const float ox = aims[i]->Point.x - target.x - float(i - 1) * vx;
        const float oz = aims[i]->Point.z - target.y - float(i - 1) * vz;
        ahead[i] = ox * hx + oz * hz;
        across[i] = ox * hz - oz * hx;
        EXPECT_NEAR(ahead[i], 0.3f, 0.05f) << i;
    }
    EXPECT_NEAR(std::fabs(across[0]), 2.0f, 0.01f);
    EXPECT_NEAR(across[1], 0.0f, 0.01f);
    EXPECT_NEAR(across[2], -across[0], 0.01f);
}
