// The campaign's first map as its computer side plays it: the riflemen
// behind the held house keep their place for the first minute, then the
// mission's script sends them against the beachhead, and they close on it
// (or fight there) before the hold objective is met.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Unit.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
// The beachhead the attack is sent to, and the frames (20 a second).
constexpr float kBeachX = 14.0f, kBeachZ = 11.0f;
constexpr int kBeforeTheOrder = 1150;
constexpr int kAfterTheOrder = 1900;

class LandingAttackTest : public AuthoredMapTest
{
protected:
    // The computer side's soldiers of the map's one AI group: alive ones'
    // mean distance to the beachhead, and how many are alive and unhurt.
    struct GAttackers
    {
        float MeanDistance = 0.0f;
        int Alive = 0;
        int Unhurt = 0;
    };
    static GAttackers Look(const GWorld& world, const std::vector<int32>& members)
    {
        GAttackers seen;
        float sum = 0.0f;
        for (int32 index : members)
        {
            const GUnit* unit = world.GetUnit(index);
            if (unit == nullptr || unit->HP <= 0.0f)
                continue;
            ++seen.Alive;
            seen.Unhurt += unit->HP >= unit->GetPrototype()->HP ? 1 : 0;
            sum += std::hypot(unit->Pos.x - kBeachX, unit->Pos.z - kBeachZ);
        }
        seen.MeanDistance = seen.Alive > 0 ? sum / float(seen.Alive) : 0.0f;
        return seen;
    }
};
} // namespace

TEST_F(LandingAttackTest, TheEnemyHoldsForAMinuteThenAttacksTheBeachhead)
{
    const auto units = UseAuthoredUnits();
    ASSERT_TRUE(LoadFromData(MapContent::kCampaignMaps[0])) << Log();
    GWorld& world = World();
    std::vector<int32> members;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        if (world.UnitHeap[i]->Player == 1 && world.UnitHeap[i]->AIGroup == 0)
            members.push_back(i);
    ASSERT_EQ(members.size(), 4u);
    const GAttackers start = Look(world, members);
    ASSERT_GT(start.MeanDistance, 40.0f);

    std::unique_ptr<GGameLogic> logic;
    std::unique_ptr<GMission> mission;
    ASSERT_NO_FATAL_FAILURE(StartLogicAndMission(world, logic, mission));
    std::vector<uint64> hashes;
    for (int frame = 0; frame < kAfterTheOrder; ++frame)
    {
        ASSERT_NO_FATAL_FAILURE(PlayHashedFrame(world, logic, mission, frame, -1, 100, hashes));
        if (frame == kBeforeTheOrder)
        {
            const GAttackers waiting = Look(world, members);
            EXPECT_EQ(waiting.Alive, 4);
            EXPECT_NEAR(waiting.MeanDistance, start.MeanDistance, 3.0f) << "moved before the order";
        }
    }
    const GAttackers attacking = Look(world, members);
    // Closer by far, or already fighting at the beachhead.
    EXPECT_TRUE(attacking.MeanDistance < start.MeanDistance - 15.0f || attacking.Unhurt < 4)
        << attacking.MeanDistance << " m away, " << attacking.Unhurt << " unhurt of " << attacking.Alive;
}
