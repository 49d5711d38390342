// AI groups on a small open world: the group record and its three legacy
// map forms, the saved heap, the start of a mission, the once-a-second
// update (disabled groups, strength comparison, enemy memory, the status
// machine, keeping near the base), the orders, usage, the script actions,
// and two fighting groups giving the same hashes in two runs and across a
// save and load (help and fall-back: AIGroupHelpTest.cpp).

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
#include "game/script/ScriptProject.h"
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

using namespace Script;

namespace
{
// --- Records ------------------------------------------------------------------

TEST_F(AIGroupTest, LegacyMapRecordsReadTheirFieldsAndDropListedMembers)
{
    Start();
    struct Case
    {
        uint32 Tag;
        float DefenseRange;
        bool VehicleUsage;
    };
    const float defaultRange = GAAIGroup().MaxDefenseRange;
    for (const Case& c : {Case{Tag("AIGP"), defaultRange, false}, Case{Tag("AIG2"), 55.0f, false},
                          Case{Tag("AIG3"), 55.0f, true}})
    {
        GStreamBuffer stream;
        LegacySection(stream, c.Tag, c.Tag == Tag("AIGP"));
        ASSERT_EQ(stream.BeginReadChunk(), c.Tag);
        GetMapSectionReader(c.Tag)->Read(World(), c.Tag, stream);
        EXPECT_TRUE(stream.IsChunkEnd());
        stream.EndReadChunk();
        GHeap<GWAIGroup>& heap = GetAIGroupSet().Groups;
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
        EXPECT_TRUE(group.Members.IsEmpty());
        EXPECT_EQ(group.Task.task, AIC_NONE);
    }
}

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
             s.WriteU32(1000);
             WriteI32(s, -1);
             WriteI32(s, 0);
         }},
        {"free list naming a used slot",
         [](GStream& s)
         {
             s.WriteU32(1);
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
    const Case cases[] = {
        {1, {0}}, {3, {0, 6, 12}}, {5, {0, 4, 8, 12, 16}}, {22, wrapped},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Count);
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
    GetAIGroups().UpdateGroups(1);
    EXPECT_EQ(phases(), (std::vector<int32>{0, 4, 8, 12, 16}));
}

TEST_F(AIGroupTest, TheGameLogicStartsTheMapsGroups)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 10.0f, 20.0f);
    const int32 g = AddGroup({a});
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
    group.Enemies.Resize(6);
    for (int32 i = 0; i < 6; ++i)
        group.Enemies[i] = i == 4;
    group.Caps[2] = false;
    GUnitBackup backup;
    backup.Idx = 1;
    backup.Ammo.Add(3.0f);
    group.UnitBackups.Add(backup);
    group.LastReconFrame = 440;
    group.LastArtilleryFrame = 880;
    Group(h).HelpID = g;

    GStreamBuffer payload;
    GetAIGroups().SaveGroups(payload);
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
    const int32 a = Create("units/Rifleman.unit", 10.0f, 20.0f);
    const int32 b = Create("units/Rifleman.unit", 12.0f, 20.0f);
    const int32 c = Create("units/Rifleman.unit", 14.0f, 20.0f);
    const int32 g = AddGroup({});
    GetAIGroups().InitializeGroups();
    GWAIGroup& group = Group(g);
    GetAIGroups().AddUnitToGroup(g, c);
    // Sent for service while it was the only member.
    GUnitBackup backup;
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
        ASSERT_TRUE(Group(g).Members.IsEmpty());
        if (c.FromSavedGame)
            GetAIGroups().AddUnitToGroup(g, supply);
        else
            // A frame on which the group does not update.
            GetAIGroups().UpdateGroups(Group(g).RefreshPhase + 1);
        ASSERT_EQ(Group(g).Members.GetCount(), 1);
        EXPECT_EQ(Group(g).TCSMember, supply);
        GArray<GTarget*>& queue = Unit(supply).OrderQueue;
        ASSERT_EQ(queue.GetCount(), c.Orders);
        for (GTarget* order : queue)
        {
            EXPECT_EQ(order->Task, TARGET_TASK_CHANGE_UNITSTATE);
            EXPECT_EQ(order->UnitState, UNITSTATE_SUPPLYMODE);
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
    const std::vector<Case> cases = {
        {"status out of range",
         [](std::vector<uint8>& b)
         {
             const std::string text(b.begin(), b.end());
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
        std::vector<uint8> damaged = bytes;
        c.Damage(damaged);
        GStreamBuffer stream;
        stream.BeginWriteChunk(Tag("AIG3"));
        stream.Write(damaged.data(), uint32(damaged.size()));
        stream.EndWriteChunk();
        stream.Rewind();
        stream.BeginReadChunk();
        EXPECT_THROW(GetAIGroups().LoadGroups(stream), GError) << c.What;
    }
}

// --- Update ---------------------------------------------------------------------

TEST_F(AIGroupTest, DisabledGroupsAndRememberedOrders)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 human = Create("units/Rifleman.unit", 120.0f, 100.0f, 2);
    const int32 g = AddGroup({a});
    const int32 led = AddGroup({human});
    const int32 empty = AddGroup({});
    GetAIGroups().InitializeGroups();
    World().GetPlayer(2).ControllerType = CONTROLLER_HUMAN;
    struct Case
    {
        const char* What;
        int32 Group;
        int32 Tactic;
        bool Disabled;
    };
    for (const Case& c :
         {Case{"computer's group", g, 0, false}, Case{"switched off", g, 4, true},
          Case{"led by a human player's unit", led, 0, true}, Case{"no members", empty, 0, true}})
    {
        Group(c.Group).Tactic = c.Tactic;
        EXPECT_EQ(Group(c.Group).IsDisabled(), c.Disabled) << c.What;
        Group(c.Group).Tactic = 0;
    }
    // An order to a disabled group is only remembered; the group carries
    // it out first thing once it can act.
    GWAIGroup& group = Group(led);
    const GAITask before = group.Task;
    group.OrderMoveToPoint(GVector2(60.0f, 70.0f), true);
    EXPECT_EQ(group.Memory.cmd, AIC_MOVE);
    EXPECT_EQ(group.Memory.intvar, -1);
    EXPECT_FLOAT_EQ(group.Memory.pointvar.x, 60.0f);
    EXPECT_EQ(group.Task.task, before.task);
    group.Update();
    EXPECT_EQ(group.Memory.cmd, AIC_MOVE);
    EXPECT_EQ(Task(Unit(human)), TARGET_TASK_UNSPECIFIED);
    World().GetPlayer(2).ControllerType = CONTROLLER_COMPUTER;
    group.Update();
    EXPECT_EQ(group.Memory.cmd, AIC_NONE);
    EXPECT_EQ(group.Task.task, AIC_MOVE);
    EXPECT_EQ(group.Status, AIS_MOVE);
    EXPECT_EQ(Task(Unit(human)), TARGET_TASK_MOVE);
}

TEST_F(AIGroupTest, CompareStrengthsOverTheEightCategories)
{
    struct Case
    {
        const char* What;
        float Strength[8];
        float Firepower[8];
        float Time;
        float Unhurtable;
        uint8 Hopeless[8];
    };
    const Case cases[] = {
        {"nothing on either side", {}, {}, 0.0f, 0.0f, {}},
        {"every class damaged", {10, 20, 30, 40, 50, 60, 70, 80}, {1, 2, 3, 4, 5, 6, 7, 8}, 80.0f, 0.0f, {}},
        {"firepower without defenders", {0, 0, 0, 0, 0, 0, 0, 0}, {5, 5, 5, 5, 5, 5, 5, 5}, 0.0f, 0.0f, {}},
        {"armour no gun hurts",
         {0, 0, 0, 0, 0, 500, 0, 0},
         {4, 4, 4, 4, 4, 0, 4, 4},
         0.0f,
         500.0f,
         {0, 0, 0, 0, 0, 1}},
        {"mixed",
         {100, 0, 0, 0, 0, 300, 0, 50},
         {10, 0, 0, 0, 0, 0, 0, -1},
         10.0f,
         350.0f,
         {0, 0, 0, 0, 0, 1, 0, 1}},
    };
    for (const Case& c : cases)
    {
        GBattleEstimate estimate;
        estimate.Time = 99.0f;
        GWAIGroup::CompareStrengths(c.Strength, estimate, c.Firepower);
        EXPECT_FLOAT_EQ(estimate.Time, c.Time) << c.What;
        EXPECT_FLOAT_EQ(estimate.Unhurtable, c.Unhurtable) << c.What;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(estimate.Hopeless[i], c.Hopeless[i]) << c.What << " category " << i;
    }
}

TEST_F(AIGroupTest, LandingAndFlagBuildingsAreNeverEnemies)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 soldier = Create("units/Rifleman.unit", 110.0f, 100.0f, 1);
    const int32 landing = Create("units/Landing.unit", 100.0f, 115.0f, 1);
    const int32 house = Create("units/House.unit", 90.0f, 110.0f, 1);
    const int32 far = Create("units/Rifleman.unit", 220.0f, 220.0f, 1);
    const int32 own = Create("units/Rifleman.unit", 104.0f, 100.0f);
    const int32 g = AddGroup({a, own});
    GetAIGroups().InitializeGroups();
    for (int32 unit : {soldier, landing, house, far, own})
        Unit(unit).SeenByPlayer[0] = true;
    GWAIGroup& group = Group(g);
    GetGameVariables().AIGroupEnemySearchRadius = 300.0f;
    GetGameVariables().AIGroupEnemyFledRadius = 10.0f;
    group.MarkEnemiesNear(soldier);
    // The search marks every other side's unit near the attacker.
    ASSERT_GT(group.Enemies.GetCount(), landing);
    EXPECT_TRUE(group.Enemies[landing]);
    // Own units are never marked (the list may stop before them).
    EXPECT_TRUE(own >= group.Enemies.GetCount() || !group.Enemies[own]);
    group.AssessEnemies();
    ASSERT_EQ(group.EnemyIndices.GetCount(), 2);
    EXPECT_EQ(group.EnemyIndices[0], soldier);
    EXPECT_EQ(group.EnemyIndices[1], house);
    EXPECT_FALSE(group.Enemies[landing]);
    // Beyond the defended range plus the fled radius it is forgotten.
    EXPECT_FALSE(group.Enemies[far]);
    EXPECT_FLOAT_EQ(group.EnemyPos.x, 100.0f);
}

TEST_F(AIGroupTest, MarkingEnemiesTakesOnlyThoseStrictlyWithinTheSearchRadius)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 soldier = Create("units/Rifleman.unit", 110.0f, 100.0f, 1);
    const int32 inside = Create("units/Rifleman.unit", 129.5f, 100.0f, 1);
    const int32 onTheEdge = Create("units/Rifleman.unit", 110.0f, 120.0f, 1);
    const int32 g = AddGroup({a});
    GetAIGroups().InitializeGroups();
    GetGameVariables().AIGroupEnemySearchRadius = 20.0f;
    GWAIGroup& group = Group(g);
    group.MarkEnemiesNear(soldier);
    ASSERT_GT(group.Enemies.GetCount(), inside);
    EXPECT_TRUE(group.Enemies[soldier]);
    EXPECT_TRUE(group.Enemies[inside]);
    EXPECT_TRUE(onTheEdge >= group.Enemies.GetCount() || !group.Enemies[onTheEdge]);
}

TEST_F(AIGroupTest, StoppedMovingGroupReturnsToItsBaseAfterFiveUpdates)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 b = Create("units/Rifleman.unit", 104.0f, 100.0f);
    const int32 g = AddGroup({a, b});
    GetAIGroups().InitializeGroups();
    GWAIGroup& group = Group(g);
    group.OrderMoveToPoint(GVector2(130.0f, 100.0f), true);
    EXPECT_EQ(group.Status, AIS_MOVE);
    EXPECT_EQ(Task(Unit(a)), TARGET_TASK_MOVE);
    // The members stand (the order is done): five updates count down.
    for (int32 unit : {a, b})
    {
        GTarget* stop = new GTarget(TARGET_TASK_STOP);
        Unit(unit).AssignTarget(stop, false);
        stop->Release();
    }
    for (int32 unit : {a, b})
        Unit(unit).ClearPrimaryTarget();
    for (int32 unit : {a, b})
        Unit(unit).ClearCurrentTarget();
    std::vector<uint32> counters;
    for (int i = 0; i < 5; ++i)
    {
        group.Update();
        counters.push_back(group.WaitCounter);
        EXPECT_EQ(group.Status, AIS_MOVE) << "update " << i;
    }
    EXPECT_EQ(counters, (std::vector<uint32>{5, 4, 3, 2, 1}));
    group.Update();
    // Back to the base point: a new move there.
    EXPECT_EQ(group.Task.task, AIC_SET_BASE);
    EXPECT_FLOAT_EQ(group.Task.target.x, 102.0f);
    EXPECT_EQ(group.Status, AIS_MOVE);
    EXPECT_EQ(Task(Unit(a)), TARGET_TASK_MOVE);
}

TEST_F(AIGroupTest, FightResumesTheTaskTenQuietUpdatesAfterTheLastEnemy)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 b = Create("units/Rifleman.unit", 104.0f, 100.0f);
    const int32 far = Create("units/Rifleman.unit", 160.0f, 100.0f);
    const int32 g = AddGroup({a, b, far});
    GetAIGroups().InitializeGroups();
    GetGameVariables().AIGroupCombatRadius = 20.0f;
    GWAIGroup& group = Group(g);
    group.Status = AIS_EASE;
    group.MaxDefenseRange = 200.0f;
    // The first member fights: the group switches, stops its busy members
    // and sends the idle far one to the fight.
    // (A soldier of the test has no gun: the fight is set as its current
    // order directly.)
    GTarget* attack = new GTarget(TARGET_TASK_ATTACK);
    attack->SetPoint(GPoint3(110.0f, 0.0f, 110.0f));
    Unit(a).CurrentTarget = attack;
    group.Update();
    EXPECT_EQ(group.Status, AIS_FIGHT);
    EXPECT_EQ(group.CombatCounter, 0u);
    EXPECT_EQ(group.WaitCounter, 0u);
    EXPECT_EQ(Unit(far).AIGroupNote, AIN_FIGHTER_EXCEPTION);
    EXPECT_EQ(Task(Unit(far)), TARGET_TASK_ATTACK_MOVE);
    EXPECT_EQ(Unit(b).AIGroupNote, AIN_NONE);
    // Quiet from now on.
    for (int32 unit : {a, b, far})
    {
        Unit(unit).ClearPrimaryTarget();
        Unit(unit).ClearCurrentTarget();
    }
    std::vector<uint32> counters;
    for (int i = 0; i < 10; ++i)
    {
        group.Update();
        counters.push_back(group.CombatCounter);
        EXPECT_EQ(group.Status, AIS_FIGHT) << "update " << i;
    }
    EXPECT_EQ(counters, (std::vector<uint32>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    group.Update();
    EXPECT_EQ(group.CombatCounter, 0u);
    // The set-base task given again.
    EXPECT_EQ(group.Status, AIS_MOVE);
    EXPECT_EQ(Task(Unit(b)), TARGET_TASK_MOVE);
}

TEST_F(AIGroupTest, MembersStrayingFromTheBaseAreSentBack)
{
    Start();
    GetGameVariables().AIGRoupDefenseTolerance = 5.0f;
    struct Case
    {
        const char* What;
        bool OnPath;
        float BackX;
        float BackZ;
    };
    for (const Case& c : {Case{"base point", false, 100.0f, 100.0f}, Case{"base path", true, 150.0f, 100.0f}})
    {
        Mission.reset();
        Logic.reset();
        Made.reset();
        GetAIGroupSet().ClearGroups();
        Start();
        const int32 home = Create("units/Rifleman.unit", 100.0f, 100.0f);
        const int32 stray = Create("units/Rifleman.unit", 150.0f, 160.0f);
        const int32 g = AddGroup({home, stray});
        GetAIGroups().InitializeGroups();
        GWAIGroup& group = Group(g);
        group.StartPos = GPoint2(100.0f, 100.0f);
        group.MaxDefenseRange = 40.0f;
        group.Status = AIS_EASE;
        if (c.OnPath)
            group.BasePathIdx = AddPath({GVector2(100.0f, 100.0f), GVector2(200.0f, 100.0f)});
        group.Update();
        EXPECT_EQ(Unit(stray).AIGroupNote, AIN_FIGHTER_EXCEPTION) << c.What;
        ASSERT_NE(Unit(stray).PrimaryTarget, nullptr) << c.What;
        EXPECT_EQ(Task(Unit(stray)), TARGET_TASK_ATTACK_MOVE) << c.What;
        EXPECT_NEAR(Unit(stray).PrimaryTarget->Point.x, c.BackX, 8.0f) << c.What;
        EXPECT_NEAR(Unit(stray).PrimaryTarget->Point.z, c.BackZ, 8.0f) << c.What;
        EXPECT_EQ(Unit(home).AIGroupNote, AIN_NONE) << c.What;
    }
}

// --- Orders ---------------------------------------------------------------------

TEST_F(AIGroupTest, PathOrderRegroupsAtTheNearestNodeThenGoesOn)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 190.0f, 52.0f);
    const int32 b = Create("units/Rifleman.unit", 194.0f, 50.0f);
    const int32 g = AddGroup({a, b});
    GetAIGroups().InitializeGroups();
    const int32 path = AddPath({GVector2(50.0f, 50.0f), GVector2(120.0f, 50.0f), GVector2(190.0f, 50.0f)});
    GWAIGroup& group = Group(g);
    group.OrderAttackMoveAlongPath(path, true);
    // Nearest is the last node: regroup there, then go on from node 0.
    EXPECT_EQ(group.Status, AIS_REGROUP);
    EXPECT_EQ(group.Task.task, AIC_ATTACK_MOVE);
    EXPECT_EQ(group.Task.startnode, 0);
    EXPECT_EQ(Task(Unit(a)), TARGET_TASK_MOVE);
    for (int32 unit : {a, b})
    {
        Unit(unit).ClearPrimaryTarget();
        Unit(unit).ClearCurrentTarget();
    }
    group.Update();
    EXPECT_EQ(group.Status, AIS_MOVE);
    EXPECT_EQ(group.Task.startnode, -1);
    ASSERT_NE(Unit(a).PrimaryTarget, nullptr);
    EXPECT_EQ(Unit(a).PrimaryTarget->Task, TARGET_TASK_ATTACK_MOVE);
    EXPECT_EQ(Unit(a).PrimaryTarget->PathIdx, path);
    EXPECT_EQ(Unit(a).PrimaryTarget->PathNodeIdx, 0);

    // A base on the path moves the start to the node where it regroups;
    // from the middle node it goes on from the next.
    for (int32 unit : {a, b})
        Unit(unit).Pos = GPoint3(118.0f, 0.0f, 60.0f);
    group.CurrentPos = GPoint2(118.0f, 60.0f);
    group.OrderSetBasePath(path, true);
    EXPECT_EQ(group.BasePathIdx, path);
    EXPECT_FLOAT_EQ(group.StartPos.x, 120.0f);
    EXPECT_EQ(group.Task.startnode, 2);
    EXPECT_EQ(group.Status, AIS_REGROUP);
    // The path gone, the task falls back to its point.
    group.Task.task = AIC_MOVE;
    group.Task.target = GPoint2(30.0f, 40.0f);
    World().Paths.Remove(path);
    group.ReissueTask(true);
    EXPECT_EQ(group.Status, AIS_MOVE);
    ASSERT_NE(Unit(a).PrimaryTarget, nullptr);
    EXPECT_EQ(Unit(a).PrimaryTarget->PathIdx, -1);
}

// --- Usage ------------------------------------------------------------------------

TEST_F(AIGroupTest, UsageOccupiesEmplacementsInTwoPassesAndBoardsVehiclesWithRoom)
{
    Start();
    int32 soldiers[5];
    for (int32 i = 0; i < 5; ++i)
        soldiers[i] = Create("units/Rifleman.unit", 100.0f + 3.0f * float(i), 100.0f);
    const int32 houseA = Create("units/House.unit", 120.0f, 120.0f);
    const int32 houseB = Create("units/House.unit", 140.0f, 120.0f);
    const int32 g = AddGroup({soldiers[0], soldiers[1], soldiers[2], soldiers[3], soldiers[4]});
    GetAIGroups().InitializeGroups();
    GWAIGroup& group = Group(g);

    // Both switches off: no usage at all, so an order goes straight on.
    EXPECT_FALSE(group.RefreshUsage(true));
    EXPECT_EQ(group.Status, AIS_EASE);

    auto entry = [](int32 unit, float efficiency, bool inside = false)
    {
        GAIGroupMember member;
        member.idx = unit;
        member.efficiency = efficiency;
        member.efficiency2 = 1.0f;
        member.inbuilding = inside;
        return member;
    };
    auto building = [](int32 unit, float product, int32 gunners, int32 capacity)
    {
        GAIGroupVehicle place;
        place.idx = unit;
        place.efficiency = product;
        place.efficiency2 = 1.0f;
        place.gunnercount = gunners;
        place.crewcount = capacity;
        return place;
    };
    // The gun places fill first; then the cursor moves on one building per
    // entry, so the second building gets the third soldier.
    GArray<GAIGroupMember> listA, listB;
    for (int32 i = 0; i < 4; ++i)
        listA.Add(entry(soldiers[i], 1.0f));
    listA.Add(entry(soldiers[4], 1.0f, true));
    GArray<GAIGroupVehicle> buildings;
    buildings.Add(building(houseB, 50.0f, 0, 2));
    buildings.Add(building(houseA, 100.0f, 1, 3));
    EXPECT_TRUE(group.OccupyBuildings(listA, listB, buildings, false));
    EXPECT_EQ(group.Status, AIS_BOARD);
    EXPECT_TRUE(listA.IsEmpty());
    ASSERT_EQ(buildings.GetCount(), 2);
    EXPECT_EQ(buildings[0].idx, houseA);
    EXPECT_EQ(buildings[0].passengercount, 3);
    EXPECT_EQ(buildings[1].passengercount, 1);

    // Boarding: the weakest first, into the first vehicle with room;
    // silent orders leave the status.
    group.Status = AIS_EASE;
    GArray<GAIGroupVehicle> vehicles;
    vehicles.Add(building(houseA, 1.0f, 0, 1));
    vehicles[0].passengercount = 1;
    vehicles[0].walkersinside.Add(entry(soldiers[4], 1.0f));
    vehicles[0].walkersinside.Add(entry(soldiers[4], 1.0f));
    vehicles.Add(building(houseB, 1.0f, 0, 1));
    vehicles[1].passengercount = 1;
    GArray<GAIGroupMember> infantry;
    infantry.Add(entry(soldiers[0], 3.0f));
    infantry.Add(entry(soldiers[1], 1.0f));
    infantry.Add(entry(soldiers[2], 2.0f));
    EXPECT_FALSE(group.BoardVehicles(vehicles, infantry, true));
    EXPECT_EQ(group.Status, AIS_EASE);
    ASSERT_EQ(infantry.GetCount(), 1);
    EXPECT_EQ(infantry[0].idx, soldiers[0]);
    ASSERT_EQ(vehicles[1].walkersinside.GetCount(), 2);
    EXPECT_EQ(vehicles[1].walkersinside[0].idx, soldiers[1]);
    EXPECT_EQ(vehicles[1].walkersinside[1].idx, soldiers[2]);
}

TEST_F(AIGroupTest, DamagedVehicleGoesForServiceAndComesBackWhenItsSupplyIsLost)
{
    Start();
    GetGameVariables().AIGroupHealingThreshold = 0.5f;
    GetGameVariables().AIGroupHealingSpread = 0.0f;
    const int32 supply = Create("units/Supply.unit", 150.0f, 100.0f);
    const int32 gun = Create("units/Gun.unit", 100.0f, 100.0f);
    const int32 base = AddGroup({supply}, 3);
    const int32 g = AddGroup({gun});
    GetAIGroups().InitializeGroups();
    EXPECT_EQ(Group(base).TCSMember, supply);
    Unit(supply).Cargo = 10;
    GWAIGroup& group = Group(g);
    group.HelpTypes = GWAIGroup::kHelpService;
    Unit(gun).HP = 0.2f;
    // Sent on the tenth update only.
    group.LoFreqPhase = 3;
    group.UpdateService();
    EXPECT_FALSE(Unit(gun).UnderService);
    group.LoFreqPhase = 0;
    group.UpdateService();
    EXPECT_TRUE(Unit(gun).UnderService);
    ASSERT_EQ(group.UnitBackups.GetCount(), 1);
    EXPECT_EQ(group.UnitBackups[0].SupplyIdx, supply);
    EXPECT_EQ(group.UnitBackups[0].State, GSS_WAITING);
    EXPECT_FLOAT_EQ(group.UnitBackups[0].PosBackup.x, 100.0f);
    ASSERT_NE(Unit(gun).PrimaryTarget, nullptr);
    EXPECT_EQ(Unit(gun).PrimaryTarget->Task, TARGET_TASK_MOVE);
    EXPECT_NEAR(Unit(gun).PrimaryTarget->Point.x, 150.0f, 0.01f);
    // The supply unit is lost on the way: back to where it stood.
    Unit(supply).Dying = true;
    group.LoFreqPhase = 4;
    group.UpdateService();
    EXPECT_TRUE(group.UnitBackups.IsEmpty());
    EXPECT_FALSE(Unit(gun).UnderService);
    ASSERT_NE(Unit(gun).PrimaryTarget, nullptr);
    EXPECT_EQ(Unit(gun).PrimaryTarget->Task, TARGET_TASK_ATTACK_MOVE);
    EXPECT_NEAR(Unit(gun).PrimaryTarget->Point.x, 100.0f, 0.01f);
}

// --- Script actions ---------------------------------------------------------------

TEST_F(AIGroupTest, ScriptActionsOrderGroupsAndUnitsAndSwitchHelp)
{
    GMission& mission = Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 g = AddGroup({a});
    GetAIGroups().InitializeGroups();
    const int32 path = AddPath({GVector2(50.0f, 50.0f), GVector2(150.0f, 50.0f)});
    cProject& project = Logic->GetScript();
    cTrigger trigger;
    sContext context{&project, &trigger};
    auto param = [](uint32 type, int32 data)
    {
        sParameter p;
        p.Source = 1;
        p.Value = sValue::Make(type, data);
        return p;
    };
    auto point = [](float x, float y)
    {
        sParameter p;
        p.Source = 1;
        p.Value = sValue::Point(x, y);
        return p;
    };
    auto act = [](uint32 opcode, std::vector<sParameter> params)
    {
        cAction action;
        action.Opcode = opcode;
        action.Params = std::move(params);
        return action;
    };
    struct Case
    {
        const char* What;
        cAction Action;
        int Result;
        GAICommand Command;
    };
    const std::vector<Case> cases = {
        {"base on a path", act(38, {param(VT_AIGroup, g), param(VT_Path, path)}), OK, AIC_SET_BASE},
        {"base at a point", act(82, {param(VT_AIGroup, g), point(60.0f, 70.0f)}), OK, AIC_SET_BASE},
        {"move to a point", act(83, {param(VT_AIGroup, g), point(60.0f, 70.0f)}), OK, AIC_MOVE},
        {"attack-move to a point", act(84, {param(VT_AIGroup, g), point(60.0f, 70.0f)}), OK, AIC_ATTACK_MOVE},
        {"move along a path", act(85, {param(VT_AIGroup, g), param(VT_Path, path)}), OK, AIC_MOVE},
        {"attack-move along a path", act(86, {param(VT_AIGroup, g), param(VT_Path, path)}), OK,
         AIC_ATTACK_MOVE},
        {"unused group", act(84, {param(VT_AIGroup, 5), point(1.0f, 1.0f)}), PARAM_Fail_InvalidGroupIndex,
         AIC_ATTACK_MOVE},
        {"unused path", act(85, {param(VT_AIGroup, g), param(VT_Path, 9)}), PARAM_Fail_InvalidPathIndex,
         AIC_ATTACK_MOVE},
        {"help on", act(50, {param(VT_AIGroup, g), param(VT_Int, 0x44)}), OK, AIC_ATTACK_MOVE},
        {"help off", act(51, {param(VT_AIGroup, g), param(VT_Int, 0x01)}), OK, AIC_ATTACK_MOVE},
        {"help on an unused group", act(50, {param(VT_AIGroup, -1), param(VT_Int, 1)}),
         PARAM_Fail_InvalidGroupIndex, AIC_ATTACK_MOVE},
        {"help off an unused group", act(51, {param(VT_AIGroup, 3), param(VT_Int, 1)}),
         PARAM_Fail_InvalidGroupIndex, AIC_ATTACK_MOVE},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(mission.ExecuteAction(context, c.Action), c.Result == OK ? int(COND_OK_True) : c.Result)
            << c.What;
        EXPECT_EQ(Group(g).Task.task, c.Command) << c.What;
    }
    EXPECT_EQ(Group(g).HelpTypes, (3u | 0x44u) & ~1u);
    // Membership through the services.
    std::vector<int> members;
    EXPECT_EQ(mission.GetGroupMembers(g, members), OK);
    EXPECT_EQ(members, std::vector<int>{a});
    EXPECT_EQ(mission.GetGroupMembers(4, members), PARAM_Fail_InvalidGroupIndex);
    EXPECT_EQ(mission.RemoveUnitFromGroup(g, a), OK);
    EXPECT_EQ(Unit(a).AIGroup, -1);
    EXPECT_TRUE(Group(g).Members.IsEmpty());
    EXPECT_EQ(mission.AddUnitToGroup(g, a), OK);
    EXPECT_EQ(Unit(a).AIGroup, g);
    EXPECT_EQ(mission.AddUnitToGroup(g, 77), PARAM_Fail_InvalidUnitIndex);

    // Unit orders, single and list forms, with their result codes.
    const int32 b = Create("units/Rifleman.unit", 110.0f, 100.0f);
    struct OrderCase
    {
        const char* What;
        cAction Action;
        int Result;
        int32 Unit;
        GTargetTask Task;
    };
    const std::vector<OrderCase> orders = {
        {"move one unit to a point", act(56, {param(VT_Unit, b), point(90.0f, 90.0f)}), OK, b,
         TARGET_TASK_MOVE},
        {"group attack-moves to a point", act(59, {param(VT_AIGroup, g), point(80.0f, 80.0f)}), OK, a,
         TARGET_TASK_ATTACK_MOVE},
        {"group moves along a path", act(41, {param(VT_AIGroup, g), param(VT_Path, path)}), OK, a,
         TARGET_TASK_MOVE},
        {"list of the wrong type", act(41, {param(VT_Int, g), param(VT_Path, path)}), Fail_InternalError, a,
         TARGET_TASK_MOVE},
        {"unused path", act(40, {param(VT_Unit, b), param(VT_Path, 9)}), PARAM_Fail_InvalidPathIndex, b,
         TARGET_TASK_MOVE},
        {"attack a missing unit", act(44, {param(VT_Unit, b), param(VT_Unit, 90)}),
         PARAM_Fail_InvalidUnitIndex, b, TARGET_TASK_MOVE},
        {"unused group stops", act(47, {param(VT_AIGroup, 9)}), PARAM_Fail_InvalidGroupIndex, b,
         TARGET_TASK_MOVE},
        {"stop one unit", act(46, {param(VT_Unit, b)}), OK, b, TARGET_TASK_UNSPECIFIED},
    };
    for (const OrderCase& c : orders)
    {
        EXPECT_EQ(mission.ExecuteAction(context, c.Action), c.Result == OK ? int(COND_OK_True) : c.Result)
            << c.What;
        EXPECT_EQ(Task(Unit(c.Unit)), c.Task) << c.What;
    }
    EXPECT_EQ(mission.ExecuteAction(context, act(105, {})), int(COND_OK_True));
    EXPECT_EQ(mission.QueueScriptOrders, 1);
    EXPECT_EQ(mission.ExecuteAction(context, act(106, {})), int(COND_OK_True));
    EXPECT_EQ(mission.QueueScriptOrders, 0);
}
} // namespace

// --- Two groups fighting, in lock step ---------------------------------------------

namespace
{
class AIGroupBattleTest : public AIGroupTest
{
protected:
    void Started() override
    {
        AIGroupTest::Started();
        UseProjectData();
        GLocalizer::Get().SetLanguage(0);
        Registry = std::make_unique<GUnitPrototypeRegistry>(*Engine);
        SetUnitPrototypes(Registry.get());
    }
    void TearDown() override
    {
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
        Mission.reset();
        Logic.reset();
        Made.reset();
        GetAIGroupSet().ClearGroups();
        Start();
        std::vector<int32> sides[2];
        for (int32 side = 0; side < 2; ++side)
            for (int32 i = 0; i < 4; ++i)
            {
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
        Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
        Mission = std::make_unique<GMission>(World(), *Logic, &Shown);
        saved.Rewind();
        ASSERT_EQ(saved.BeginReadChunk(), Tag("SAVE"));
        Logic->LoadGameState(saved);
        saved.EndReadChunk();
    }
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
    int32 Groups[2] = {-1, -1};
};

TEST_F(AIGroupBattleTest, TwoRunsAndASaveAndLoadGiveTheSameHashes)
{
    constexpr int32 kFrames = 400;
    bool fought = false, foughtAgain = false, foughtLoaded = false;
    const std::vector<uint64> first = Run(kFrames, -1, fought);
    const std::vector<uint64> second = Run(kFrames, -1, foughtAgain);
    const std::vector<uint64> loaded = Run(kFrames, kFrames / 2, foughtLoaded);
    EXPECT_TRUE(fought);
    EXPECT_TRUE(foughtLoaded);
    ASSERT_EQ(second.size(), first.size());
    ASSERT_EQ(loaded.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        ASSERT_EQ(second[i], first[i]) << "frame " << i;
        ASSERT_EQ(loaded[i], first[i]) << "frame " << i << " after the load at " << kFrames / 2;
    }
}
} // namespace
