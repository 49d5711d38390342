/*
 * Checks the two ways a project comes in from storage: from the script blocks of a map, and from a
 * saved game. The map test feeds LoadMapProject a table of block lists and compares both the
 * result code and the message. The saved game test runs a project, saves and restores it, then
 * steps both copies side by side and compares their bytes after each frame.
 */
#include "ScriptTestSupport.h"
#include "core/base/Error.h"
#include "game/script/ScriptStorage.h"

using namespace ScriptTest;

namespace
{
GArray<GArray<uint8>> Blocks(const std::vector<std::vector<uint8>>& blocks)
{
    GArray<GArray<uint8>> out;
    for (const auto& block : blocks)
    {
        // Add gives the index of the new element. The reference stays good because the inner loop
        // grows only this block, not the outer array.
        GArray<uint8>& added = out[out.Add(GArray<uint8>())];
        for (uint8 byte : block)
            added.Add(byte);
    }
    return out;
}
} // namespace

TEST(ScriptStorage, MapBlocks)
{
    // The two projects differ in name, which shows which block was loaded.
    cProject mission;
    mission.Name = "First";
    AddTrigger(mission, 0, {Act(13, {})});
    cProject other;
    other.Name = "Second";
    std::vector<uint8> broken = SaveBytes(mission);
    broken[0] = 'x';

    struct Case
    {
        const char* What;
        std::vector<std::vector<uint8>> Blocks;
        int Expected;
        std::string Message;
    };
    // No block and an empty block give the same code, so only the message tells them apart.
    // Success must leave the message empty.
    const std::vector<Case> cases = {
        {"first block used", {SaveBytes(mission), SaveBytes(other)}, OK, ""},
        {"no block", {}, LOAD_Fail_DataTruncated, "The map holds no script"},
        {"damaged block", {broken}, LOAD_Fail_InvalidHeader,
         "Error loading script from World: LOAD_Fail_InvalidHeader"},
        {"empty block", {{}}, LOAD_Fail_DataTruncated, "Error loading script from World: LOAD_Fail_DataTruncated"},
    };
    for (const Case& c : cases)
    {
        cProject project;
        std::string message;
        EXPECT_EQ(LoadMapProject(Blocks(c.Blocks), project, message), c.Expected) << c.What;
        EXPECT_EQ(message, c.Message) << c.What;
        if (c.Expected == OK)
        {
            EXPECT_EQ(project.Name, "First");
        }
    }
}

TEST(ScriptStorage, SavedGameContinuesTheSameWay)
{
    // A project saved mid-run and loaded into a fresh one continues exactly
    // as the one that went on.
    auto build = [](cProject& project) {
        project.Variables = {MakeVariable(sValue::Make(VT_Int, 0))};
        project.Timers = {cTimer{1, 1, 700, 0}};
        AddTrigger(project, 0, {Act(16, {Int(1200)}, 1), Act(20, {Var(0), Int(3)})});
        AddTrigger(project, 6, {Act(22, {Var(0), Int(2)})});
        project.Variables[0].SetAutoChange(project, 1, 1, 300);
    };
    // Both projects can share these services, since Random gives a fixed answer and nothing here
    // changes the other answers.
    FakeServices services;
    cProject running(&services);
    // Only the running project is built. The restored one must get its content from the saved
    // stream alone.
    build(running);
    for (uint32 frame = 0; frame < 70; ++frame)
        StepLogicFrame(running, frame);

    GStreamBuffer saved;
    ASSERT_EQ(SaveGameProject(running, saved), OK);
    saved.Rewind();
    cProject restored(&services);
    ASSERT_EQ(LoadGameProject(restored, saved), OK);
    // Frame numbers go on from 70, where the saved run stopped. Comparing whole blocks covers all
    // that Save writes, and ASSERT stops at the first frame that differs.
    for (uint32 frame = 70; frame < 200; ++frame)
    {
        StepLogicFrame(running, frame);
        StepLogicFrame(restored, frame);
        ASSERT_EQ(SaveBytes(running), SaveBytes(restored)) << frame;
    }
    // The variable starts at 0, so this proves that the scripts did something; two idle projects
    // would match as well.
    EXPECT_NE(running.Variables[0].Value.Data, 0);

    // A count beyond the chunk is refused before reading.
    GStreamBuffer hostile;
    // Claims 2147483647 with just four bytes behind it.
    hostile.WriteU32(0x7FFFFFFF);
    hostile.WriteU32(0);
    hostile.Rewind();
    cProject refused;
    EXPECT_EQ(LoadGameProject(refused, hostile), LOAD_Fail_DataTruncated);
}
