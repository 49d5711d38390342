// AI groups on a small open world: the group record and its three legacy
// map forms, the saved heap, the start of a mission, and two fighting
// groups giving the same hashes in two runs and across a save and load
// (the update: AIGroupUpdateTest.cpp; orders, usage and the script's
// actions: AIGroupOrdersTest.cpp; help and fall-back: AIGroupHelpTest.cpp).

#include <algorithm>
#include <cmath>
#include <memory>

#include "AIGroupTestSupport.h"
#include "LegacyAIGroupSection.h"
#include "core/dstruct/Localizer.h"
#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/ai/AIServices.h"
#include "game/entities/Descriptors.h"
#include "game/logic/SaveGameTestSupport.h"
#include "game/units/unit/Driver.h"
#include "game/units/FakeUnitPrototypes.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/MapLoading.h"
#include "game/world/base/MapStream.h"
#include "game/world/base/World.h"

namespace
{
// --- Records ------------------------------------------------------------------

TEST_F(AIGroupTest, LegacyMapRecordsReadTheirFieldsAndDropListedMembers)
{
    Start();
    // The three forms differ in what they carry: AIGP has neither a defence range nor the vehicle
    // switch, AIG2 adds the range, and AIG3 adds the switch as well. Fields that a form lacks must
    // keep the record's defaults.
    struct Case
    {
        uint32 Tag;
        float DefenseRange;
        bool VehicleUsage;
    };
    // Taken from a fresh record instead of written as a number, so the AIGP case follows the
    // default if it is changed.
    const float defaultRange = GAAIGroup().MaxDefenseRange;
    for (const Case& c : {Case{Tag("AIGP"), defaultRange, false}, Case{Tag("AIG2"), 55.0f, false},
                          Case{Tag("AIG3"), 55.0f, true}})
    {
        GStreamBuffer stream;
        LegacySection(stream, c.Tag, c.Tag == Tag("AIGP"));
        ASSERT_EQ(stream.BeginReadChunk(), c.Tag);
        GetMapSectionReader(c.Tag)->Read(World(), c.Tag, stream);
        // The reader must use up exactly the section's bytes. A field too many or too few for this
        // form would show here even if the values checked below happened to agree.
        EXPECT_TRUE(stream.IsChunkEnd());
        stream.EndReadChunk();
        GHeap<GWAIGroup>& heap = GetAIGroupSet().Groups;
        // Two slots but only one group: the free slot is kept, since units and other groups refer
        // to a group by its slot index. The count is still 2 in the second and third case, so
        // reading replaces the heap and does not add to it.
        ASSERT_EQ(heap.GetCount(), 2);
        ASSERT_TRUE(heap.IsValidIndex(0));
        EXPECT_FALSE(heap.IsValidIndex(1));
        const GWAIGroup& group = heap[0];
        EXPECT_STREQ(group.Name.CStr(), "Hill");
        EXPECT_EQ(group.Color, 0x00FF00FFu);
        EXPECT_EQ(group.Tactic, 2);
        EXPECT_EQ(group.Bravery, 3);
        EXPECT_FLOAT_EQ(group.MaxDefenseRange, c.DefenseRange);
        EXPECT_EQ(group.HelpTypes, 0x21u);
        EXPECT_EQ(group.MaxHelpCount, 2);
        EXPECT_EQ(group.FallbackLocation, 4);
        EXPECT_EQ(group.EnableAdvancedVehicleUsage, c.VehicleUsage);
        EXPECT_FALSE(group.EnableAdvancedBuildingUsage);
        // The records do list members, but membership is taken from the units that name the group,
        // so the list is read past and not kept.
        EXPECT_TRUE(group.Members.IsEmpty());
        EXPECT_EQ(group.Task.task, AIC_NONE);
    }
}

// Each case writes a broken payload inside a well-formed chunk, so it is the reading of the heap
// itself that has to throw.
TEST_F(AIGroupTest, DamagedLegacyRecordsAreRefused)
{
    Start();
    using namespace GMapStream;
    struct Case
    {
        const char* What;
        std::function<void(GStream&)> Write;
    };
    const std::vector<Case> cases = {
        {"slot count beyond the limit", [](GStream& s) { s.WriteU32(0x7FFFFFFFu); }},
        {"more slots than bytes",
         [](GStream& s)
         {
             // The payload claims 1000 slots but ends after three numbers, 12 bytes in all.
             s.WriteU32(1000);
             WriteI32(s, -1);
             WriteI32(s, 0);
         }},
        {"free list naming a used slot",
         [](GStream& s)
         {
             s.WriteU32(1);
             // This number starts the free list, and the other cases write -1 for an empty one.
             // Here it names slot 0, which holds the record "A"; a heap that took it could hand
             // out a slot in use.
             WriteI32(s, 0);
             WriteI32(s, 1);
             WriteI32(s, 0x7FFFFFFF);
             WriteString(s, "A");
             for (int i = 0; i < 8; ++i)
                 WriteI32(s, 0);
         }},
        {"member count beyond the bytes",
         [](GStream& s)
         {
             s.WriteU32(1);
             WriteI32(s, -1);
             WriteI32(s, 1);
             WriteI32(s, 0x7FFFFFFF);
             WriteString(s, "A");
             for (int i = 0; i < 7; ++i)
                 WriteI32(s, 0);
             // This stands where the case above writes the last of its eight zeros. It announces a
             // million members with no bytes behind them, so the count has to be checked against
             // what is left.
             WriteI32(s, 1000000);
         }},
    };
    for (const Case& c : cases)
    {
        GStreamBuffer stream;
        stream.BeginWriteChunk(Tag("AIGP"));
        c.Write(stream);
        stream.EndWriteChunk();
        stream.Rewind();
        stream.BeginReadChunk();
        EXPECT_THROW(GetMapSectionReader(Tag("AIGP"))->Read(World(), Tag("AIGP"), stream), GError) << c.What;
    }
}

TEST_F(AIGroupTest, MissionStartTakesMembersStartPositionAndHelpRange)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 10.0f, 20.0f);
    const int32 b = Create("units/Rifleman.unit", 30.0f, 40.0f);
    const int32 stray = Create("units/Rifleman.unit", 50.0f, 50.0f);
    const int32 withMembers = AddGroup({a, b});
    // A range of 0 counts as not set and becomes 600 when the mission starts. The second group's
    // 250 shows that a range given by the map is kept.
    Group(withMembers).MaxHelpRange = 0.0f;
    const int32 ranged = AddGroup({});
    Group(ranged).MaxHelpRange = 250.0f;
    Group(ranged).StartPos = GPoint2(7.0f, 9.0f);
    Group(ranged).Task.task = AIC_MOVE;
    Group(ranged).Task.target = GPoint2(70.0f, 90.0f);
    Unit(stray).AIGroup = 9;
    GetAIGroups().InitializeGroups();

    const GWAIGroup& group = Group(withMembers);
    EXPECT_EQ(group.WorldIndex, withMembers);
    EXPECT_FLOAT_EQ(group.MaxHelpRange, 600.0f);
    ASSERT_EQ(group.Members.GetCount(), 2);
    EXPECT_EQ(group.Members[0], a);
    // The start is the middle of the members: (10 + 30) / 2 = 20 and (20 + 40) / 2 = 30. A group
    // that has members but no task is told to hold that same point as its base.
    EXPECT_FLOAT_EQ(group.StartPos.x, 20.0f);
    EXPECT_FLOAT_EQ(group.StartPos.y, 30.0f);
    EXPECT_EQ(group.Task.task, AIC_SET_BASE);
    EXPECT_FLOAT_EQ(group.Task.target.x, 20.0f);
    // A group without members keeps its map start and task, and its range.
    const GWAIGroup& empty = Group(ranged);
    EXPECT_EQ(empty.WorldIndex, ranged);
    EXPECT_FLOAT_EQ(empty.MaxHelpRange, 250.0f);
    EXPECT_FLOAT_EQ(empty.StartPos.x, 7.0f);
    EXPECT_EQ(empty.Task.task, AIC_MOVE);
    EXPECT_FLOAT_EQ(empty.Task.target.y, 90.0f);
    // A unit naming no used group leaves it, never follows it.
    EXPECT_EQ(Unit(stray).AIGroup, -1);
    // The groups' seconds start on different frames.
    EXPECT_NE(Group(withMembers).RefreshPhase, Group(ranged).RefreshPhase);
}

// Each group runs once a second; the groups spread evenly over the 20
// frames, in heap order, and share them anew when their count changes.
TEST_F(AIGroupTest, GroupsShareTheSecondEvenlyAndAgainWhenTheirCountChanges)
{
    Start();
    // Collects the phases of the used groups in heap order, the order in which the frames are
    // shared out.
    auto phases = [this] {
        std::vector<int32> found;
        const GHeap<GWAIGroup>& heap = GetAIGroupSet().Groups;
        for (int32 g = heap.FindNextUsed(-1); g >= 0; g = heap.FindNextUsed(g))
            found.push_back(heap[g].RefreshPhase);
        return found;
    };
    std::vector<int32> wrapped;
    for (int32 i = 0; i < 22; ++i)
        wrapped.push_back(i % 20);
    struct Case
    {
        int32 Count;
        std::vector<int32> Phases;
    };
    // The step between groups is 20 divided by their count in whole numbers, and at least 1: three
    // groups give 20 / 3 = 6 and so 0, 6, 12. With 22 groups the step is 1, and the last two wrap
    // round to frames 0 and 1.
    const Case cases[] = {
        {1, {0}}, {3, {0, 6, 12}}, {5, {0, 4, 8, 12, 16}}, {22, wrapped},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Count);
        // The group set is shared by all the cases, so it is emptied first or the counts would add
        // up.
        GetAIGroups().ClearGroups();
        for (int32 i = 0; i < c.Count; ++i)
            AddGroup({});
        GetAIGroups().InitializeGroups();
        EXPECT_EQ(phases(), c.Phases);
    }
    // A group made while the mission runs: the next frame shares anew.
    GetAIGroups().ClearGroups();
    for (int32 i = 0; i < 4; ++i)
        AddGroup({});
    GetAIGroups().InitializeGroups();
    EXPECT_EQ(phases(), (std::vector<int32>{0, 5, 10, 15}));
    AddGroup({});
    // InitializeGroups() is not called again. UpdateGroups() itself has to see that there are five
    // groups where the frames were shared among four, and the step drops from 5 to 4.
    GetAIGroups().UpdateGroups(1);
    EXPECT_EQ(phases(), (std::vector<int32>{0, 4, 8, 12, 16}));
}

TEST_F(AIGroupTest, TheGameLogicStartsTheMapsGroups)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 10.0f, 20.0f);
    const int32 g = AddGroup({a});
    // The group was added after Start(), so the first game logic never started it, and this test
    // makes no call to InitializeGroups(): the constructor of the new logic must do it. The
    // mission goes first because it was built on the old logic.
    Mission.reset();
    Logic.reset();
    Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
    EXPECT_EQ(Group(g).WorldIndex, g);
    ASSERT_EQ(Group(g).Members.GetCount(), 1);
    EXPECT_EQ(Group(g).Task.task, AIC_SET_BASE);
    EXPECT_FLOAT_EQ(Group(g).StartPos.y, 20.0f);
}

TEST_F(AIGroupTest, SavedHeapRestoresStateAndRebuildsMembersFromUnits)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 10.0f, 20.0f);
    const int32 b = Create("units/Rifleman.unit", 12.0f, 20.0f);
    const int32 g = AddGroup({a, b});
    const int32 h = AddGroup({}, 2);
    GetAIGroups().InitializeGroups();
    GWAIGroup& group = Group(g);
    // The fields are given values unlike those of a fresh group, so one that is not saved or not
    // read back shows up as a difference.
    group.Task.task = AIC_ATTACK_MOVE;
    group.Task.targetpath = 3;
    group.Task.startnode = 2;
    group.Status = AIS_FIGHT;
    group.Flags = GWAIGroup::kFallingBack;
    group.Memory.cmd = AIC_SET_BASE;
    group.Memory.pointvar = GPoint2(5.0f, 6.0f);
    group.Helpers.Add(h);
    group.IgnoreList.Add(h);
    group.WaitCounter = 3;
    group.CombatCounter = 7;
    // Only flag 4 of six is set, so a load that shifts or flattens the flags is caught by the
    // checks on 3 and 4.
    group.Enemies.Resize(6);
    for (int32 i = 0; i < 6; ++i)
        group.Enemies[i] = i == 4;
    group.Caps[2] = false;
    GUnitBackup backup;
    // Idx is a position in Members, not a unit index: 1 means the second member, b. It stays right
    // after a load only if the members come back in the same order.
    backup.Idx = 1;
    backup.Ammo.Add(3.0f);
    group.UnitBackups.Add(backup);
    group.LastReconFrame = 440;
    group.LastArtilleryFrame = 880;
    // The help link is held at both ends, as h in the first group's Helpers and as g in the
    // helper's HelpID, and both must survive the load.
    Group(h).HelpID = g;

    GStreamBuffer payload;
    GetAIGroups().SaveGroups(payload);
    // Taken while the members are still in place. The same hash can be expected after the load
    // only once both soldiers have rejoined.
    const uint64 hash = GetAIGroups().HashGroups(0);
    // The fuzz target's saved form (3), both soldiers in the first group.
    Bytes seed = {3, 0x00};
    const Bytes bytes = Contents(payload);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    WriteFuzzSeed("AIGroupRecordFuzz", "saved-two-groups", seed);
    ReloadGroups(bytes.data(), uint32(bytes.size()));
    // Units read from the saved game rejoin their groups.
    GetAIGroups().AddUnitToGroup(g, a);
    GetAIGroups().AddUnitToGroup(g, b);

    // Looked up again, because the load rebuilds the heap; the reference taken before it is not
    // used from here on.
    const GWAIGroup& loaded = Group(g);
    EXPECT_EQ(loaded.Task.task, AIC_ATTACK_MOVE);
    EXPECT_EQ(loaded.Task.targetpath, 3);
    EXPECT_EQ(loaded.Task.startnode, 2);
    EXPECT_EQ(loaded.Status, AIS_FIGHT);
    EXPECT_EQ(loaded.Flags, uint32(GWAIGroup::kFallingBack));
    EXPECT_EQ(loaded.Memory.cmd, AIC_SET_BASE);
    EXPECT_FLOAT_EQ(loaded.Memory.pointvar.y, 6.0f);
    ASSERT_EQ(loaded.Helpers.GetCount(), 1);
    EXPECT_EQ(loaded.Helpers[0], h);
    EXPECT_EQ(loaded.IgnoreList.GetCount(), 1);
    EXPECT_EQ(loaded.WaitCounter, 3u);
    EXPECT_EQ(loaded.CombatCounter, 7u);
    ASSERT_EQ(loaded.Enemies.GetCount(), 6);
    EXPECT_TRUE(loaded.Enemies[4]);
    EXPECT_FALSE(loaded.Enemies[3]);
    EXPECT_FALSE(loaded.Caps[2]);
    ASSERT_EQ(loaded.UnitBackups.GetCount(), 1);
    EXPECT_EQ(loaded.UnitBackups[0].Ammo.GetCount(), 1);
    EXPECT_EQ(Group(h).HelpID, g);
    ASSERT_EQ(loaded.Members.GetCount(), 2);
    EXPECT_EQ(loaded.Members[1], b);
    EXPECT_EQ(loaded.LastReconFrame, 440);
    EXPECT_EQ(loaded.LastArtilleryFrame, 880);
    EXPECT_EQ(GetAIGroups().HashGroups(0), hash);
    // The support stamps decide when the group calls again: each shows in
    // the hash.
    for (int32 GWAIGroup::*stamp : {&GWAIGroup::LastReconFrame, &GWAIGroup::LastArtilleryFrame})
    {
        // Each stamp is moved by 20 and put back, so the next one is tried against a state that
        // otherwise matches the saved hash.
        Group(g).*stamp += 20;
        EXPECT_NE(GetAIGroups().HashGroups(0), hash);
        Group(g).*stamp -= 20;
    }

    // A unit whose saved group is not in the heap is cleared.
    Unit(a).AIGroup = 7;
    GetAIGroups().AddUnitToGroup(7, a);
    EXPECT_EQ(Unit(a).AIGroup, -1);
}

TEST_F(AIGroupTest, MembersStayInUnitOrderWhoeverJoinsLast)
{
    // A loaded game rebuilds the members from the units in unit order; the
    // game never saved must hold them in that order too, or the two part.
    Start();
    // The three have rising unit indices but join as c, a, b, so simply adding each at the end
    // would give the wrong order.
    const int32 a = Create("units/Rifleman.unit", 10.0f, 20.0f);
    const int32 b = Create("units/Rifleman.unit", 12.0f, 20.0f);
    const int32 c = Create("units/Rifleman.unit", 14.0f, 20.0f);
    const int32 g = AddGroup({});
    GetAIGroups().InitializeGroups();
    GWAIGroup& group = Group(g);
    GetAIGroups().AddUnitToGroup(g, c);
    // Sent for service while it was the only member.
    GUnitBackup backup;
    // Index 0 means c while it is alone. When a and then b are put in before it, the index must
    // move along, from 0 to 1 and then to 2.
    backup.Idx = 0;
    group.UnitBackups.Add(backup);
    GetAIGroups().AddUnitToGroup(g, a);
    GetAIGroups().AddUnitToGroup(g, b);
    ASSERT_EQ(group.Members.GetCount(), 3);
    EXPECT_EQ(group.Members[0], a);
    EXPECT_EQ(group.Members[1], b);
    EXPECT_EQ(group.Members[2], c);
    // The backup still names the same member.
    EXPECT_EQ(group.UnitBackups[0].Idx, 2);
    const uint64 hash = GetAIGroups().HashGroups(0);
    // Clearing the members leaves the backup at 2. The three then join in unit order, each at the
    // end of the list, and such a join must not shift the index again.
    group.Members.Clear();
    for (int32 unit : {a, b, c})
        GetAIGroups().AddUnitToGroup(g, unit);
    EXPECT_EQ(GetAIGroups().HashGroups(0), hash);
    EXPECT_EQ(group.UnitBackups[0].Idx, 2);
}

TEST_F(AIGroupTest, ASupplyVehicleRejoiningFromASavedGameTakesNoOrder)
{
    // A group that serves sends its supply vehicle into supply mode when
    // the vehicle joins while the game runs. The members a load rebuilds
    // joined long before: the group knows its supply vehicle again but
    // orders nothing, or the loaded game parts from the one never saved.
    struct Case
    {
        const char* What;
        bool FromSavedGame;
        int32 Orders;
    };
    const Case cases[] = {
        {"joining while the game runs", false, 1},
        {"read from a saved game", true, 0},
    };
    Start();
    const int32 supply = Create("units/Supply.unit", 150.0f, 100.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        GetAIGroupSet().ClearGroups();
        const int32 g = AddGroup({supply}, 3);
        // AddGroup() only makes the unit name the group; it is not a member yet. The branches
        // below are the two ways it becomes one: added directly as a load does, or found by
        // UpdateGroups() during play.
        ASSERT_TRUE(Group(g).Members.IsEmpty());
        if (c.FromSavedGame)
            GetAIGroups().AddUnitToGroup(g, supply);
        else
            // A frame on which the group does not update.
            GetAIGroups().UpdateGroups(Group(g).RefreshPhase + 1);
        ASSERT_EQ(Group(g).Members.GetCount(), 1);
        // Both ways must recognise the supply vehicle. Only the order that follows from joining
        // during play is left out after a load.
        EXPECT_EQ(Group(g).TCSMember, supply);
        GArray<GTarget*>& queue = Unit(supply).OrderQueue;
        ASSERT_EQ(queue.GetCount(), c.Orders);
        for (GTarget* order : queue)
        {
            EXPECT_EQ(order->Task, TARGET_TASK_CHANGE_UNITSTATE);
            EXPECT_EQ(order->UnitState, UNITSTATE_SUPPLYMODE);
            // The queue holds plain pointers, so the test gives up each order itself before
            // clearing. The queue must be empty again because the next case expects to find no
            // orders in it.
            order->Release();
        }
        queue.Clear();
    }
}

TEST_F(AIGroupTest, DamagedSavedHeapIsRefused)
{
    Start();
    const int32 g = AddGroup({});
    GStreamBuffer good;
    GetAIGroups().SaveGroups(good);
    std::vector<uint8> bytes(good.GetSize());
    good.Rewind();
    good.Read(bytes.data(), uint32(bytes.size()));
    (void)g;
    struct Case
    {
        const char* What;
        std::function<void(std::vector<uint8>&)> Damage;
    };
    // The last case sets byte 3, the top byte of the little-endian slot count, which lifts the
    // count above two thousand million.
    const std::vector<Case> cases = {
        {"status out of range",
         [](std::vector<uint8>& b)
         {
             const std::string text(b.begin(), b.end());
             // The status is saved by name, so it can be found as text. Its eight letters are
             // replaced by the digits 99, a number no status has. If the name were missing, the
             // assertion would leave only this lambda and the case would go on with undamaged
             // bytes.
             const size_t at = text.find("AIS_EASE");
             ASSERT_NE(at, std::string::npos);
             b.erase(b.begin() + long(at), b.begin() + long(at) + 8);
             b.insert(b.begin() + long(at), {'9', '9'});
         }},
        {"cut short", [](std::vector<uint8>& b) { b.resize(b.size() / 2); }},
        {"slot count beyond the limit", [](std::vector<uint8>& b) { b[3] = 0x7F; }},
    };
    for (const Case& c : cases)
    {
        // Every case damages its own copy, so the faults do not pile up.
        std::vector<uint8> damaged = bytes;
        c.Damage(damaged);
        GStreamBuffer stream;
        // The chunk is written around the bytes after the damage, so its length is right even for
        // the payload cut in half and the refusal has to come from LoadGroups().
        stream.BeginWriteChunk(Tag("AIG3"));
        stream.Write(damaged.data(), uint32(damaged.size()));
        stream.EndWriteChunk();
        stream.Rewind();
        stream.BeginReadChunk();
        EXPECT_THROW(GetAIGroups().LoadGroups(stream), GError) << c.What;
    }
}
} // namespace

// --- Two groups fighting, in lock step ---------------------------------------------

namespace
{
// Plays a real fight with units from the project data and records a hash of the whole game state
// after each frame. Run() sets up the same battle every time through Deploy(), so two runs can be
// compared frame by frame, with or without SaveAndLoad() in the middle.
class AIGroupBattleTest : public AIGroupTest
{
protected:
    void Started() override
    {
        AIGroupTest::Started();
        UseProjectData();
        GLocalizer::Get().SetLanguage(0);
        // SetUnitPrototypes() is given a bare pointer while the fixture owns the registry. It must
        // be in place before Deploy() creates its first unit, which happens after Start().
        Registry = std::make_unique<GUnitPrototypeRegistry>(*Engine);
        SetUnitPrototypes(Registry.get());
    }
    void TearDown() override
    {
        // Taken down from user to used: the mission before the logic it was built on, and the
        // prototype pointer cleared before the registry it points to is destroyed.
        Mission.reset();
        Logic.reset();
        Made.reset();
        SetUnitPrototypes(nullptr);
        Registry.reset();
        AIGroupTest::TearDown();
    }
    // Two groups of four riflemen facing each other; the first attacks.
    void Deploy()
    {
        // Run() is called several times in one test, so whatever the last battle left is removed
        // first. The groups live in a set of their own and have to be cleared separately.
        Mission.reset();
        Logic.reset();
        Made.reset();
        GetAIGroupSet().ClearGroups();
        Start();
        std::vector<int32> sides[2];
        for (int32 side = 0; side < 2; ++side)
            for (int32 i = 0; i < 4; ++i)
            {
                // The sides stand 60 apart, at x = 90 and x = 150, each turned a quarter circle
                // towards the other, with its soldiers at 120, 125, 130 and 135. The attack point
                // (150, 128) thus lies in the middle of the second line.
                const int32 unit = World().CreateUnitForPlayer(
                    side, "units/QZR - Infantry/Ranger.unit",
                    GPoint3(side == 0 ? 90.0f : 150.0f, 0.0f, 120.0f + 5.0f * float(i)),
                    side == 0 ? 1.57f : -1.57f, 1.0f, -1, "");
                ASSERT_GE(unit, 0);
                sides[side].push_back(unit);
            }
        Groups[0] = AddGroup({sides[0][0], sides[0][1], sides[0][2], sides[0][3]}, 1);
        Groups[1] = AddGroup({sides[1][0], sides[1][1], sides[1][2], sides[1][3]}, 0);
        GetAIGroups().InitializeGroups();
        Group(Groups[0]).OrderAttackMoveToPoint(GVector2(150.0f, 128.0f), true);
    }
    void SaveAndLoad()
    {
        GStreamBuffer saved;
        saved.BeginWriteChunk(Tag("SAVE"));
        Logic->SaveGameState(saved);
        saved.EndWriteChunk();
        Mission.reset();
        Logic.reset();
        // Building the logic starts the groups anew, as at the beginning of a mission.
        // LoadGameState() has to replace all of that with the saved state, or the hashes part from
        // the next frame on.
        Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
        Mission = std::make_unique<GMission>(World(), *Logic, &Shown);
        saved.Rewind();
        ASSERT_EQ(saved.BeginReadChunk(), Tag("SAVE"));
        Logic->LoadGameState(saved);
        saved.EndReadChunk();
    }
    // Returns one hash per frame, taken after the update. The save comes before the update of
    // frame saveAt; frames count from 0, so -1 means no save. The flag fought becomes true if
    // either group is seen fighting after any frame.
    std::vector<uint64> Run(int32 frames, int32 saveAt, bool& fought)
    {
        std::vector<uint64> hashes;
        fought = false;
        Deploy();
        for (int32 frame = 0; frame < frames; ++frame)
        {
            if (frame == saveAt)
                SaveAndLoad();
            Logic->Update(2 * GGameLogic::kStepMicroseconds);
            hashes.push_back(Logic->HashState());
            for (int32 g : Groups)
                fought = fought || Group(g).Status == AIS_FIGHT;
        }
        return hashes;
    }

    std::unique_ptr<GUnitPrototypeRegistry> Registry;
    // Heap indices and not pointers, so they still name the same groups after a load has rebuilt
    // the heap.
    int32 Groups[2] = {-1, -1};
};

TEST_F(AIGroupBattleTest, TwoRunsAndASaveAndLoadGiveTheSameHashes)
{
    constexpr int32 kFrames = 400;
    bool fought = false, foughtAgain = false, foughtLoaded = false;
    const std::vector<uint64> first = Run(kFrames, -1, fought);
    const std::vector<uint64> second = Run(kFrames, -1, foughtAgain);
    // The save falls before frame 200 of 400, so the first half checks the set-up once more and
    // the second half checks the loaded game.
    const std::vector<uint64> loaded = Run(kFrames, kFrames / 2, foughtLoaded);
    // Without a fight, equal hashes would say little about targets, damage and the groups'
    // reactions.
    EXPECT_TRUE(fought);
    EXPECT_TRUE(foughtLoaded);
    ASSERT_EQ(second.size(), first.size());
    ASSERT_EQ(loaded.size(), first.size());
    // The sizes are checked first so that the indexing stays in range. The assertions stop at the
    // first frame that differs, which is where the cause lies; later frames would only repeat the
    // difference.
    for (size_t i = 0; i < first.size(); ++i)
    {
        ASSERT_EQ(second[i], first[i]) << "frame " << i;
        ASSERT_EQ(loaded[i], first[i]) << "frame " << i << " after the load at " << kFrames / 2;
    }
}
} // namespace
