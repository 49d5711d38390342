// The markers of shown objective targets: the game logic loads the ground
// decal and the arrow from the project's data, the objective rules make
// and remove a marker with each shown target, and a saved game's markers
// come back with theirs. The markers are drawing only: the list of shown
// targets is what the saved game keeps.

#include <algorithm>
#include <cmath>
#include <string>

#include "MissionTestSupport.h"
#include "engine/2d/Layout.h"
#include "engine/scene/Model.h"

using namespace Script;

namespace
{
// Obstacle tests answer as the test sets them.
struct ObstacleServices : GWorldServicesWithoutGame
{
    bool Blocked = false;
    // Both the place and the radius are ignored. The mask must hold at least one of the two bits
    // in 0x420, so a query for other kinds of obstacle is answered clear even while Blocked is
    // set.
    bool IsCircleBlocked(float, float, float, uint16 mask) override { return Blocked && (mask & 0x420) != 0; }
};

// Each test builds a world with locations and objectives, shows targets through the mission, then
// reads the result from two places that must agree: the mission's ObjectiveMarkers list and the
// logic's MinimapTargets.
class ObjectiveMarkersTest : public MissionTest
{
protected:
    void TearDown() override
    {
        // The mission goes before the logic, and both before the frame: InitMinimap handed the
        // logic this frame, so the logic must not outlive it.
        Mission.reset();
        Logic.reset();
        // Frame is still 0 in a test that made no minimap, and then there is nothing to destroy.
        if (Frame != 0)
            Engine->GetLayoutObject()->DestroyFrame(Frame);
        MissionTest::TearDown();
    }
    // A mission whose logic has a minimap, over the project's data.
    GMission& MakeMissionWithMinimap()
    {
        // This has to come before the logic is made, because the decal and the arrow are already
        // looked up by the time MakeLogic returns. Called later, it would leave the markers
        // without them.
        UseProjectData();
        GMission& mission = MakeMission();
        Engine->GetLayoutObject()->CreateFrame(Frame, GFrameKinds::KindMinimap, RootFrame, 0, 0, 1, 1, 5);
        Logic->InitMinimap(0, Frame, 238, 238);
        return mission;
    }
    // Returns the index that a target stores in Indx. Centre is a ground position, so its second
    // element holds z, not height.
    int32 AddLocation(float x, float z)
    {
        const int32 location = World().Locations.Add();
        World().Locations[location].Centre[0] = x;
        World().Locations[location].Centre[1] = z;
        return location;
    }
    // Targets are numbered from 0 in the order they are added. The location is not checked, which
    // lets a test add a target that points nowhere.
    void AddTarget(int32 objective, int32 location)
    {
        GWObjective& record = World().Objectives[objective];
        record.Targets[record.Targets.AddEmpty()].Indx = location;
    }
    // The marker of (objective, target), or null.
    const GMinimapTarget* Marker(int32 objective, int32 target) const
    {
        // Signals are skipped because one with the same owner could otherwise be taken for an
        // objective's marker. The pointer leads into the list itself, so use it before markers are
        // added or removed.
        for (const GMinimapTarget& marker : Logic->MinimapTargets)
            if (marker.Owner == objective && marker.Key == target && !marker.Signal)
                return &marker;
        return nullptr;
    }

    uint32 Frame = 0;
};

TEST_F(ObjectiveMarkersTest, TheLogicLoadsTheTargetDecalAndArrowFromTheProjectsData)
{
    UseProjectData();
    MakeLogic();
    EXPECT_NE(Logic->TargetDecalMaterial, 0u);
    EXPECT_NE(Logic->TargetArrowModel, 0u);
    EXPECT_EQ(Log().find("Target marker resource not found"), std::string::npos) << Log();
}

TEST_F(ObjectiveMarkersTest, WithoutTheFilesTheMarkerGoesWithoutDecalAndArrow)
{
    // The test's own folder alone: neither file is there.
    GMission& mission = MakeMission();
    // The minimap is set up by hand here because MakeMissionWithMinimap would switch to the
    // project's data, where the files exist.
    Engine->GetLayoutObject()->CreateFrame(Frame, GFrameKinds::KindMinimap, RootFrame, 0, 0, 1, 1, 5);
    Logic->InitMinimap(0, Frame, 238, 238);
    EXPECT_EQ(Logic->TargetDecalMaterial, 0u);
    EXPECT_EQ(Logic->TargetArrowModel, 0u);
    EXPECT_NE(Log().find("Target marker resource not found: decals/11 Misc/target.mat"), std::string::npos);
    EXPECT_NE(Log().find("Target marker resource not found: objects/11 Icons/target decal arrow.4DP"),
              std::string::npos);
    const int32 objective = AddObjective(0);
    AddTarget(objective, AddLocation(40.0f, 50.0f));
    // Missing files must not fail the call: the marker is still made, only with a null model and a
    // zero decal.
    ASSERT_EQ(mission.ShowObjectiveTarget(objective, 0), OK);
    const GMinimapTarget* marker = Marker(objective, 0);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->Model, nullptr);
    EXPECT_EQ(marker->Decal.Value, 0u);
}

TEST_F(ObjectiveMarkersTest, AShownTargetGetsItsArrowAboveTheGround)
{
    struct Case
    {
        const char* What;
        bool Building;
        float Height;
    };
    // Height is the arrow's distance above the ground: 6 in the open, 13 when the obstacle test
    // reports a building.
    const Case cases[] = {{"open ground", false, 6.0f}, {"over a building", true, 13.0f}};
    ObstacleServices& services = Install<ObstacleServices>();
    GMission& mission = MakeMissionWithMinimap();
    const int32 location = AddLocation(40.0f, 50.0f);
    // The cast drops any fraction, so a ground height of 12.7 would count as 12 and the arrow
    // would be expected at 18 in the open or 25 over a building.
    const int32 ground = int32(World().GetGroundHeight(40.0f, 50.0f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        services.Blocked = c.Building;
        // A new objective on the same location each time: the first case's marker stays, and the
        // owner number tells the two apart.
        const int32 objective = AddObjective(0);
        World().Objectives[objective].LocalizedDescription = GMissionText(GBaseString<char>("Hold it"));
        AddTarget(objective, location);
        ASSERT_EQ(mission.ShowObjectiveTarget(objective, 0), OK);
        const GMinimapTarget* marker = Marker(objective, 0);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->X, 40.0f);
        EXPECT_EQ(marker->Y, 50.0f);
        EXPECT_EQ(marker->Secondary, 0);
        EXPECT_EQ(Narrow(marker->Label), "Title\nHold it");
        ASSERT_NE(marker->Model, nullptr);
        const GVector3 at = marker->Model->GetPosition();
        EXPECT_FLOAT_EQ(at.x, 40.0f);
        EXPECT_FLOAT_EQ(at.y, float(ground) + c.Height);
        EXPECT_FLOAT_EQ(at.z, 50.0f);
        EXPECT_FLOAT_EQ(marker->Model->GetScale(), 1.0f / 150.0f);
        // Comparing with the whole mask demands both bits; a test against zero would pass with
        // just one.
        EXPECT_EQ(marker->Model->GetFlags() & 0x900u, 0x900u);
        // Shown once: a second call makes no second marker.
        ASSERT_EQ(mission.ShowObjectiveTarget(objective, 0), OK);
        EXPECT_EQ(Logic->MinimapTargets.GetCount(), int32(mission.ObjectiveMarkers.size()));
    }
}

TEST_F(ObjectiveMarkersTest, MarkersFollowTheShownTargetsThroughTheObjectiveRules)
{
    GMission& mission = MakeMissionWithMinimap();
    const int32 here = AddLocation(20.0f, 30.0f), there = AddLocation(60.0f, 70.0f);
    const int32 primary = AddObjective(0);
    const int32 secondary = AddObjective(1);
    for (int32 location : {here, there, 99}) // the last names no location
        AddTarget(primary, location);
    // This shares its place with the primary's target 1, so removing one objective's marker must
    // go by owner and not by position.
    AddTarget(secondary, there);
    // Players' signals share the objectives' owner numbers: no objective
    // rule may take them.
    Logic->AddMinimapTarget(GVector2(5.0f, 5.0f), primary);
    Logic->AddMinimapTarget(GVector2(9.0f, 9.0f), secondary);
    struct Step
    {
        const char* What;
        // A plain function pointer takes only lambdas without captures, so the objective numbers
        // are passed in as arguments.
        int (*Run)(GMission&, int32, int32);
        int32 Primary, Secondary;
        std::vector<std::pair<int32, int32>> Markers;
    };
    // The steps run in order on one mission, and each list is the whole state expected after its
    // step. Moving or dropping a step changes what the later ones must expect.
    const std::vector<Step> steps = {
        {"activate all targets", [](GMission& m, int32 p, int32) { return m.ActivateObjective(p, true); }, primary,
         secondary, {{primary, 0}, {primary, 1}}},
        {"a secondary objective's first target",
         [](GMission& m, int32, int32 s) { return m.ActivateObjective(s, false); }, primary, secondary,
         {{primary, 0}, {primary, 1}, {secondary, 0}}},
        {"hide one target", [](GMission& m, int32 p, int32) { return m.HideObjectiveTargets(p, 0); }, primary,
         secondary, {{primary, 1}, {secondary, 0}}},
        {"fail the secondary", [](GMission& m, int32, int32 s) { return m.FailObjective(s); }, primary, secondary,
         {{primary, 1}}},
        {"complete the primary", [](GMission& m, int32 p, int32) { return m.CompleteObjective(p); }, primary,
         secondary, {}},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.What);
        ASSERT_EQ(s.Run(mission, s.Primary, s.Secondary), OK);
        EXPECT_EQ(mission.ObjectiveMarkers, s.Markers);
        // The 2 stands for the players' signals: 2 + 2 = 4 entries after the first step, 0 + 2 = 2
        // after the last.
        ASSERT_EQ(Logic->MinimapTargets.GetCount(), int32(s.Markers.size()) + 2);
        // The total alone would not notice a lost signal made up for by a surplus marker.
        EXPECT_EQ(std::count_if(Logic->MinimapTargets.begin(), Logic->MinimapTargets.end(),
                                [](const GMinimapTarget& t) { return t.Signal != 0; }),
                  2);
        for (const auto& [objective, target] : s.Markers)
        {
            const GMinimapTarget* marker = Marker(objective, target);
            ASSERT_NE(marker, nullptr) << objective << "," << target;
            EXPECT_EQ(marker->Secondary, objective == secondary ? 1 : 0);
            EXPECT_NE(marker->Model, nullptr);
        }
    }
}

TEST_F(ObjectiveMarkersTest, ASavedGamesMarkersComeBackWithTheirArrows)
{
    GMission& mission = MakeMissionWithMinimap();
    const int32 objective = AddObjective(1);
    AddTarget(objective, AddLocation(20.0f, 30.0f));
    AddTarget(objective, AddLocation(60.0f, 70.0f));
    ASSERT_EQ(mission.ActivateObjective(objective, true), OK);
    GStreamBuffer saved;
    saved.BeginWriteChunk(GStream::MakeTag("OBJT"));
    mission.SaveMissionPart(GISavedMission::kObjectiveMarks, saved);
    saved.EndWriteChunk();

    // A load starts from nothing shown: the logic's reset drops every
    // marker, the mission's its list.
    Logic->RemoveMinimapTargets(-1, -1);
    mission.ResetBeforeLoad();
    // Without this check, markers left over from before the reset could pass for loaded ones.
    ASSERT_EQ(Logic->MinimapTargets.GetCount(), 0);
    saved.Rewind();
    ASSERT_EQ(saved.BeginReadChunk(), GStream::MakeTag("OBJT"));
    // Nothing after the reset shows a target again, so the markers checked below can only come
    // from this call.
    mission.LoadMissionPart(GISavedMission::kObjectiveMarks, saved);
    saved.EndReadChunk();
    EXPECT_EQ(mission.ObjectiveMarkers, (std::vector<std::pair<int32, int32>>{{objective, 0}, {objective, 1}}));
    ASSERT_EQ(Logic->MinimapTargets.GetCount(), 2);
    const GMinimapTarget* second = Marker(objective, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->X, 60.0f);
    EXPECT_EQ(second->Y, 70.0f);
    EXPECT_EQ(second->Secondary, 1);
    ASSERT_NE(second->Model, nullptr);
    EXPECT_FLOAT_EQ(second->Model->GetPosition().y, World().GetGroundHeight(60.0f, 70.0f) + 6.0f);
}
} // namespace
