// AI groups on maps: the three legacy sections read by the world's map
// loader with their warnings; and the enemy's AI groups on the authored
// Alder Ridge scenario, played with its mission to the end: the script's first tick gives the defenders the
// ridge line as their base, the supply base keeps its truck, the reserve
// calls the patrol for help and falls back, and once the hold objective is
// met the patrol and the reserve attack the start.

#include <memory>
#include <string>

#include "LegacyAIGroupSection.h"
#include "game/AuthoredMapTestSupport.h"
#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/ai/AIServices.h"
#include "game/entities/WorldBuilder.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/navigation/NavigationTestSupport.h"
#include "game/world/base/MapLoading.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
class AIGroupMapTest : public AuthoredMapTest
{
protected:
    void TearDown() override
    {
        RemoveAIGroups();
        SetAISupports(nullptr);
        AuthoredMapTest::TearDown();
    }
    static const GWAIGroup* Named(const char* name)
    {
        const GHeap<GWAIGroup>& heap = GetAIGroupSet().Groups;
        for (int32 g = heap.FindNextUsed(-1); g >= 0; g = heap.FindNextUsed(g))
            if (std::string(heap[g].Name.CStr()) == name)
                return &heap[g];
        return nullptr;
    }
};

TEST_F(AIGroupMapTest, LegacySectionsLoadWithTheirWarningsAndWithoutListedMembers)
{
    InstallAIGroups();
    struct Case
    {
        uint32 Tag;
        const char* Warning;
    };
    const Case cases[] = {
        {GStream::MakeTag("AIGP"), "VERY-VERY old AI group format! Please resave map file."},
        {GStream::MakeTag("AIG2"), "VERY old AI group format! Please resave map file."},
        {GStream::MakeTag("AIG3"), "Old AI group format! Please resave map file."}};
    for (const Case& c : cases)
    {
        GStreamBuffer payload;
        LegacyRecords(payload, c.Tag, c.Tag == GStream::MakeTag("AIGP"));
        payload.Rewind();
        GWorldDescription description;
        MapContent::DescribeGenerated(description, 64);
        GMapSection& added = description.Map.Sections[description.Map.Sections.AddEmpty()];
        added.Tag = c.Tag;
        added.InEntities = true;
        added.Payload.Resize(int32(payload.GetSize()));
        payload.Read(added.Payload.GetData(), payload.GetSize());
        GetAIGroupSet().ClearGroups();
        ASSERT_TRUE(GWorldBuilder::Build(Renew(), description)) << c.Warning << Log();
        EXPECT_TRUE(LogHas(c.Warning)) << c.Warning;
        const GHeap<GWAIGroup>& heap = GetAIGroupSet().Groups;
        ASSERT_TRUE(heap.IsValidIndex(0)) << c.Warning;
        EXPECT_STREQ(heap[0].Name.CStr(), "Hill") << c.Warning;
        EXPECT_TRUE(heap[0].Members.IsEmpty()) << c.Warning;
    }
}

TEST_F(AIGroupMapTest, TheEnemyGroupsPlayTheirPartsToTheMissionsEnd)
{
    const auto units = UseAuthoredUnits();
    InstallAIGroups();
    ASSERT_TRUE(LoadFromData(MapContent::kScenarioMaps[0])) << Log();
    GWorld& world = World();
    world.SetLocalPlayer(0);
    {
        GGameLogic logic(world, nullptr, nullptr, nullptr);
        GMission mission(world, logic, nullptr);
        std::string message;
        ASSERT_TRUE(mission.LoadScript(message)) << message;
        const GWAIGroup* defenders = Named("Ridge Defenders");
        const GWAIGroup* patrol = Named("Ridge Patrol");
        const GWAIGroup* reserve = Named("Ridge Reserve");
        const GWAIGroup* supply = Named("Ridge Supply");
        ASSERT_NE(defenders, nullptr);
        ASSERT_NE(patrol, nullptr);
        ASSERT_NE(reserve, nullptr);
        ASSERT_NE(supply, nullptr);
        EXPECT_EQ(defenders->Members.GetCount(), 3);
        EXPECT_EQ(patrol->Members.GetCount(), 2);
        EXPECT_EQ(reserve->Members.GetCount(), 1);
        EXPECT_EQ(GetAIGroupSet().Groups.GetUsedCount(), 4);
        // Started with the mission: the map's help range 0 became 600.
        EXPECT_FLOAT_EQ(reserve->MaxHelpRange, 600.0f);
        EXPECT_EQ(reserve->FallbackLocation, 1);

        // The first tick's orders: the defenders take the ridge line as
        // their base. The reserve, alone in sight of the player's start, is
        // outmatched at once: it asks for help, and the patrol (a combat
        // group) leaves its route to attack the enemy while the reserve
        // falls back to the target.
        for (int32 frame = 0; frame < 40; ++frame)
            logic.Update(2 * GGameLogic::kStepMicroseconds);
        EXPECT_EQ(defenders->BasePathIdx, 0);
        EXPECT_EQ(defenders->Task.task, AIC_SET_BASE);
        ASSERT_GE(supply->TCSMember, 0);
        EXPECT_EQ(world.GetUnit(supply->TCSMember)->GetPrototype()->UnitType, UNITTYPE_TCS);
        EXPECT_EQ(patrol->HelpID, reserve->WorldIndex);
        EXPECT_NE(patrol->Flags & GWAIGroup::kHelping, 0u);
        EXPECT_EQ(patrol->Task.task, AIC_ATTACK_MOVE);
        ASSERT_EQ(reserve->Helpers.GetCount(), 1);
        EXPECT_EQ(reserve->Helpers[0], patrol->WorldIndex);
        EXPECT_NE(reserve->Flags & GWAIGroup::kFallingBack, 0u);
        EXPECT_EQ(reserve->Task.task, AIC_MOVE);
        EXPECT_EQ(reserve->FallbackLocation, -2);
        EXPECT_FLOAT_EQ(reserve->StartPos.x, 52.0f);
        EXPECT_FLOAT_EQ(reserve->StartPos.y, 52.0f);

        // The hold objective runs two minutes. The reserve reaches the
        // target; with no combat group free to join it marks itself unable
        // to fall back further.
        for (int32 frame = 0; frame < 2600 && world.Objectives[0].Status != 2; ++frame)
            logic.Update(2 * GGameLogic::kStepMicroseconds);
        EXPECT_EQ(world.Objectives[0].Status, 2);
        EXPECT_NEAR(reserve->CurrentPos.x, 52.0f, 2.0f);
        EXPECT_NEAR(reserve->CurrentPos.y, 52.0f, 2.0f);
        EXPECT_NE(reserve->Flags & GWAIGroup::kNoFallback, 0u);
        // The defenders keep their base, at ease or fighting whoever the
        // patrol's attack brought into their sight.
        EXPECT_EQ(defenders->Task.task, AIC_SET_BASE);
        EXPECT_NE(defenders->Status, AIS_MOVE);

        // The objective met: the patrol and the reserve attack the start.
        for (int32 frame = 0; frame < 40; ++frame)
            logic.Update(2 * GGameLogic::kStepMicroseconds);
        for (const GWAIGroup* group : {patrol, reserve})
        {
            EXPECT_EQ(group->Task.task, AIC_ATTACK_MOVE) << group->Name.CStr();
            EXPECT_FLOAT_EQ(group->Task.target.x, 12.0f) << group->Name.CStr();
            EXPECT_FLOAT_EQ(group->Task.target.y, 12.0f) << group->Name.CStr();
        }
    }
    ReleaseSearchGraphs(world);
}
} // namespace
