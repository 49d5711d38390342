// A mission script carried by a map and run by the real logic frame: it
// activates an objective, writes a message, queues a dialog and a pause,
// waits for them and completes the objective. Runs agree frame by frame,
// also across a save and restore of the script and mission state.

#include <functional>

#include "../script/ScriptTestSupport.h"
#include "MissionTestSupport.h"
#include "game/ai/AIGroups.h"
#include "game/entities/WorldBuilder.h"
#include "game/world/base/Camera.h"

using namespace ScriptTest;

namespace
{
// A 32 x 16 map whose first objective pays 100, with player 0 in team 1,
// and whose "SCRI" section holds project.
GWorldDescription ScriptedMap(const cProject& project)
{
    GWorldDescription description;
    GMapDescription& map = description.Map;
    map.Width = 32;
    map.Height = 16;
    map.Heights.Resize(33 * 17);
    map.Players[0].Team = 1;
    map.Players[0].ControllerType = 0;
    GStreamBuffer block;
    EXPECT_EQ(project.Save(block), OK);
    GStreamBuffer payload;
    payload.WriteU32(1);
    payload.WriteU32(block.GetSize());
    block.Rewind();
    block.CopyTo(payload, -1);
    GMapSection& section = map.Sections[map.Sections.AddEmpty()];
    section.Tag = GStream::MakeTag("SCRI");
    payload.Rewind();
    section.Payload.Resize(int(payload.GetSize()));
    payload.Read(section.Payload.GetData(), payload.GetSize());
    description.Archive.ObjectiveHeap.Add(1);
    GAObjective& objective = description.Archive.Objectives[description.Archive.Objectives.AddEmpty()];
    objective.ShortName = "KEY_B_Hold";
    objective.Reward = 100;
    return description;
}

// On the first tick: disable itself, activate objective 0, write row 0 to
// the message log, queue row 0 as a dialog, pause 2 s, wait for the dialog
// queue, complete objective 0.
cProject MissionScript()
{
    cProject project;
    project.Name = "Hold the ridge";
    AddTrigger(project, 0,
               {Act(54, {}, 1), Act(78, {Const(VT_Objective, 0)}, 2), Act(127, {Const(VT_MissionText, 0)}, 3),
                Act(125, {Const(VT_MissionText, 0)}, 4), Act(144, {Int(2000)}, 5), Act(150, {}, 6),
                Act(80, {Const(VT_Objective, 0)}, -1)});
    return project;
}

// On the first tick: disable itself, activate objective 0, queue a TV
// pause of 1.5 s, a unit shot of no unit and a closing entry, wait for the
// TV queue, complete objective 0.
cProject TVScript()
{
    cProject project;
    project.Name = "Watch the ridge";
    AddTrigger(project, 0,
               {Act(54, {}, 1), Act(78, {Const(VT_Objective, 0)}, 2), Act(155, {Int(1500)}, 3),
                Act(154, {Const(VT_Unit, -1)}, 4), Act(158, {}, 5), Act(159, {}, 6),
                Act(80, {Const(VT_Objective, 0)}, -1)});
    return project;
}

class MissionScriptTest : public MissionTest
{
protected:
    void TearDown() override
    {
        GetAIGroupSet().ClearGroups();
        MissionTest::TearDown();
    }
    // A fresh world from the map, a logic and a mission with its script;
    // placed runs between the map and the script.
    void Start(const cProject& project, const std::function<void()>& placed = {})
    {
        Mission.reset();
        Logic.reset();
        Made.reset();
        LoadMissionTable({{"KEY_A_Intro", "Hold the ridge until relieved."}, {"KEY_B_Hold", "Hold"}});
        ASSERT_TRUE(GWorldBuilder::Build(World(), ScriptedMap(project))) << Log();
        World().SetLocalPlayer(0);
        World().SetRandomSeed(4321);
        if (placed)
            placed();
        Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
        Mission = std::make_unique<GMission>(World(), *Logic, &Shown);
        std::string message;
        ASSERT_TRUE(Mission->LoadScript(message)) << message;
    }
    // Saves the script and mission state, replaces the mission by a fresh
    // one and restores the state into it and the logic's project.
    void SaveAndRestore()
    {
        GStreamBuffer saved;
        ASSERT_TRUE(Logic->SaveScript(saved));
        Mission->SaveDialogPool(saved);
        Mission->SaveMusic(saved);
        Mission->SaveInfoText(saved);
        saved.BeginWriteChunk(GStream::MakeTag("TVTV"));
        Logic->SaveTVPool(saved);
        saved.EndWriteChunk();
        Mission.reset();
        Logic->GetScript().Clear();
        Mission = std::make_unique<GMission>(World(), *Logic, &Shown);
        saved.Rewind();
        ASSERT_TRUE(Logic->RestoreScript(saved));
        ASSERT_TRUE(Mission->LoadDialogPool(saved));
        ASSERT_TRUE(Mission->LoadMusic(saved));
        ASSERT_TRUE(Mission->LoadInfoText(saved));
        saved.BeginReadChunk();
        Logic->LoadTVPool(saved);
        saved.EndReadChunk();
    }
    std::vector<uint64> Run(int32 frames, int32 restoreAt = -1, const cProject& project = MissionScript(),
                            bool rendered = false)
    {
        Start(project);
        std::vector<uint64> hashes;
        for (int32 frame = 0; frame < frames; ++frame)
        {
            if (frame == restoreAt)
                SaveAndRestore();
            Logic->Update(50000);
            // Rendered frames between the logic frames play the window.
            if (rendered)
                for (int32 i = 0; i < 3; ++i)
                    Logic->UpdatePerFrame(1.33f);
            hashes.push_back(Logic->HashState());
        }
        return hashes;
    }
};

TEST_F(MissionScriptTest, MapScriptDrivesTheMissionThroughTheLogicFrame)
{
    Start(MissionScript());
    for (int32 frame = 0; frame < 20; ++frame)
        Logic->Update(50000);
    EXPECT_EQ(World().Objectives[0].Status, 0) << "the first tick comes at frame 20";
    Logic->Update(50000);
    EXPECT_EQ(World().Objectives[0].Status, 1);
    const std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Hold the ridge until relieved."), lines.end());
    ASSERT_EQ(Mission->DialogQueue.size(), 2u);
    EXPECT_EQ(Mission->DialogQueue[0].Duration, 60u) << "30 characters, no voice file";
    EXPECT_EQ(Mission->DialogQueue[1].Duration, 40u);
    EXPECT_FALSE(Logic->GetScript().Triggers[0].IsIdle());

    // The dialog (60 frames) and the pause (40) run out, the wait ends.
    for (int32 frame = 0; frame < 110 && World().Objectives[0].Status != 2; ++frame)
        Logic->Update(50000);
    EXPECT_EQ(World().Objectives[0].Status, 2);
    EXPECT_EQ(World().GetPlayer(0).Money, 100);
    EXPECT_EQ(World().GetPlayer(0).SlotState, 2) << "the only primary objective is done";
    // The wait was measured when the dialog had not started yet: the
    // queue ends a frame or two after it (the pause is still there).
    ASSERT_LE(Mission->DialogQueue.size(), 1u);
    if (!Mission->DialogQueue.empty())
    {
        EXPECT_EQ(Mission->DialogQueue[0].Wait, 1);
    }
    EXPECT_EQ(Mission->SpeechLog.size(), 1u);
}

TEST_F(MissionScriptTest, RunsAgreeFrameByFrameAlsoAcrossASaveAndRestore)
{
    const std::vector<uint64> first = Run(140);
    const std::vector<uint64> again = Run(140);
    // Restored while the pause counts down (the dialog has ended).
    const std::vector<uint64> restored = Run(140, 100);
    // A machine without a sound system (or whose voice files differ) keeps
    // the same state.
    Shown.Sound = false;
    const std::vector<uint64> silent = Run(140);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, restored);
    EXPECT_EQ(first, silent);
    EXPECT_NE(first[19], first[20]) << "the tick's work shows in the hash";
    EXPECT_NE(first[90], first[139]);
}

TEST_F(MissionScriptTest, MapWithoutScriptIsRefusedWithAMessage)
{
    Mission.reset();
    Logic.reset();
    Made.reset();
    GWorldDescription description = ScriptedMap(MissionScript());
    description.Map.Sections.Clear();
    ASSERT_TRUE(GWorldBuilder::Build(World(), description)) << Log();
    Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
    Mission = std::make_unique<GMission>(World(), *Logic, &Shown);
    std::string message;
    EXPECT_FALSE(Mission->LoadScript(message));
    EXPECT_EQ(message, "The map holds no script");
}

TEST_F(MissionScriptTest, TVQueueRunsAlikeWithRenderedFramesAndAcrossARestore)
{
    const cProject project = TVScript();
    const std::vector<uint64> first = Run(90, -1, project);
    EXPECT_EQ(World().Objectives[0].Status, 2) << "the wait for the TV queue ended";
    EXPECT_TRUE(Logic->TVPool.GetCount() == 0);
    const std::vector<uint64> rendered = Run(90, -1, project, true);
    // Restored right after the tick that queued the clips, before any has
    // started.
    const std::vector<uint64> restored = Run(90, 21, project);
    EXPECT_EQ(first, rendered);
    EXPECT_EQ(first, restored);
    EXPECT_NE(first[19], first[20]) << "the queue shows in the hash";
    EXPECT_NE(first[20], first[21]) << "the first clip starts in the next frame";
}

// A script names an AI group, a mission text and a camera curve: each
// reference binds to the first object whose name matches exactly (case
// counts), a name nobody has binds -1, and a saved game's script binds
// them again.
TEST_F(MissionScriptTest, NamedReferencesBindToTheirObjectsAlsoInASavedGame)
{
    struct Case
    {
        uint32 Type;
        const char* Name;
        int32 Index;
    };
    const Case cases[] = {
        {VT_AIGroup, "Ridge Patrol", 1},   {VT_AIGroup, "ridge patrol", -1}, {VT_AIGroup, "Nobody", -1},
        {VT_MissionText, "KEY_B_Hold", 1}, {VT_MissionText, "KEY_A_Intro", 0}, {VT_MissionText, "KEY_B_Hol", -1},
        {VT_CameraCurve, "Flyover", 2},    {VT_CameraCurve, "Fly", -1},        {VT_CameraCurve, "Twice", 0},
    };
    cProject project = MissionScript();
    for (const Case& c : cases)
    {
        cVariable& reference = project.References.emplace_back();
        reference.Name = c.Name;
        reference.Value = sValue::Make(c.Type, 7);
    }
    Start(project,
          [this]()
          {
              GHeap<GWAIGroup>& groups = GetAIGroupSet().Groups;
              groups.Clear();
              groups[groups.Add()].Name = "Ridge Defenders";
              groups[groups.Add()].Name = "Ridge Patrol";
              GHeap<GWCameraCurve>& curves = World().CameraCurves;
              for (const char* name : {"Twice", "Twice", "Flyover"})
                  curves[curves.Add()].Name = name;
          });
    const auto expectBound = [&](const char* when)
    {
        const std::vector<cVariable>& bound = Logic->GetScript().References;
        ASSERT_EQ(bound.size(), std::size(cases)) << when;
        for (size_t i = 0; i < bound.size(); ++i)
            EXPECT_EQ(bound[i].Value, sValue::Make(cases[i].Type, cases[i].Index)) << when << ": " << cases[i].Name;
    };
    expectBound("the map's script");
    for (int32 frame = 0; frame < 30; ++frame)
        Logic->Update(50000);
    SaveAndRestore();
    expectBound("the saved game's script");
}
} // namespace
