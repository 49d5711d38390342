// The unit's saved state and the world's "UNIS" block: the items and slot
// order a state holds, shared orders coming back shared, states that no
// longer fit their prototype dropped and reported, damaged blocks refused
// with the heap left empty, and a game saved and loaded mid-battle going on
// exactly as the uninterrupted one.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "CombatTestSupport.h"
#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/AIGroupServices.h"

namespace
{
class FakeAIGroups : public GAIGroupsWithoutAI
{
public:
    void InitializeGroups() override { ++Initialized; }
    void AddUnitToGroup(int32 group, int32 unitIdx) override { Joined.push_back({group, unitIdx}); }
    int Initialized = 0;
    std::vector<std::pair<int32, int32>> Joined;
};

GTarget* NewTarget(GTargetTask task, float x)
{
    GTarget* target = new GTarget(task);
    target->SetPoint(GPoint3(x, 0.0f, 10.0f));
    return target;
}

// The items of one saved state, read back as the format lays them out.
struct SavedLayout
{
    uint32 Gunners = 0;
    uint32 Drivers = 0;
    uint32 AnimationWord = 0;
    uint32 Queue = 0;
    std::vector<GTargetTask> Targets;
    std::vector<int32> Slots;
    uint32 KindRecords = 0;
};

void ExpectRecordChunk(GStream& stream)
{
    ASSERT_EQ(stream.BeginReadChunk(), GStream::MakeTag("rt_t"));
    stream.SkipChunk();
    stream.EndReadChunk();
}

SavedLayout ReadLayout(GStream& stream)
{
    SavedLayout layout;
    ExpectRecordChunk(stream);
    layout.Gunners = stream.ReadU32();
    for (uint32 i = 0; i < layout.Gunners; ++i)
        ExpectRecordChunk(stream);
    layout.Drivers = stream.ReadU32();
    for (uint32 i = 0; i < layout.Drivers; ++i)
        ExpectRecordChunk(stream);
    layout.AnimationWord = stream.ReadU32();
    if (layout.AnimationWord == 1)
        ExpectRecordChunk(stream);
    layout.Queue = stream.ReadU32();
    const uint32 targets = stream.ReadU32();
    for (uint32 i = 0; i < targets; ++i)
    {
        GTarget* target = new GTarget(TARGET_TASK_UNSPECIFIED);
        GRTTI::ReadChunk(&stream, *target, GRTTIUnits());
        layout.Targets.push_back(target->Task);
        target->Release();
    }
    const uint32 slots = stream.ReadU32();
    for (uint32 i = 0; i < slots; ++i)
        layout.Slots.push_back(int32(stream.ReadU32()));
    // A container's own record (and a vehicle's after it) ends the state.
    while (stream.GetBytesLeft() > 0 && layout.KindRecords < 4)
    {
        ExpectRecordChunk(stream);
        ++layout.KindRecords;
    }
    return layout;
}

std::string Bytes(GStreamBuffer& buffer)
{
    std::string bytes(buffer.GetSize(), '\0');
    buffer.Seek(0, 0);
    if (!bytes.empty())
        buffer.Read(bytes.data(), uint32(bytes.size()));
    return bytes;
}

std::unique_ptr<GStreamBuffer> BufferOf(const std::string& bytes)
{
    auto buffer = std::make_unique<GStreamBuffer>();
    if (!bytes.empty())
        buffer->Write(bytes.data(), uint32(bytes.size()));
    buffer->Seek(0, 0);
    return buffer;
}

void StoreU32(std::string& bytes, size_t at, uint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(uint8(value >> (8 * i)));
}
} // namespace

// Soldiers and tanks that move (the driver support's kinds) and shoot (a
// rifle and a cannon), a vehicle with two drivers, and infantry with a
// parallel weapon and an empty gunner entry.
class UnitSaveTest : public DriverTest
{
protected:
    void Started() override
    {
        DriverTest::Started();
        SetAIGroups(&Groups);
        GGameVariables& variables = GetGameVariables();
        SetCombatVariables(variables);
        variables.Damage_AP_To_HeavyArmour = 1.0f;

        GPUnit& soldier = *Prototypes.ByName["units/Soldier.unit"];
        soldier.ArmorType = ARMORTYPE_MANPOWER;
        GPGunner& rifle = AddGunner(soldier, WEAPONTYPE_BULLET, 4.0f, 30.0f);
        rifle.ReloadTime = 12;
        rifle.InfiniteAmmo = true;
        rifle.CanAttackWhenMoving = true;
        GPUnit& tank = *Prototypes.ByName["units/Tank.unit"];
        tank.ArmorType = ARMORTYPE_HEAVYARMOURED_VEHICLE;
        tank.HP = 400.0f;
        GPGunner& cannon = AddTankCannon(tank, 30.0f, 50.0f);
        cannon.CanAttackWhenMoving = true;

        GPVehicleUnit& carrier = Prototypes.Add<GPVehicleUnit>("units/Carrier.unit", 3.0f);
        carrier.UnitType = UNITTYPE_CIVIL_VEHICLE;
        AddGunner(carrier, WEAPONTYPE_BULLET, 1.0f, 20.0f);
        carrier.Drivers.Add(new GPTurnInPlaceDriver());
        carrier.Drivers.Add(new GPTurnInPlaceDriver());

        // One gunner entry, two gunners.
        GPInfantryUnit& paired = Prototypes.Add<GPInfantryUnit>("units/Paired.unit", 2.0f / 3.0f);
        paired.UnitType = UNITTYPE_RANGER;
        GPGunner& pistol = AddGunner(paired, WEAPONTYPE_BULLET, 1.0f, 20.0f);
        pistol.ParallelPrototype = new GPGunner();
        pistol.ParallelPrototype->HorizontalRotation = new GPGunnerHorizontalRotation();
        paired.Drivers.Add(new GPWalkerDriver());
        // Two gunner entries, one gunner.
        GPInfantryUnit& gapped = Prototypes.Add<GPInfantryUnit>("units/Gapped.unit", 2.0f / 3.0f);
        gapped.UnitType = UNITTYPE_RANGER;
        AddGunner(gapped, WEAPONTYPE_BULLET, 2.0f, 25.0f);
        gapped.Gunners.Add(nullptr);
        gapped.Drivers.Add(new GPWalkerDriver());

        SetCombatLogic(&Combat());
        SetUnitKindCombat(&Kinds);
    }
    void TearDown() override
    {
        SetAIGroups(nullptr);
        SetCombatLogic(nullptr);
        SetUnitKindCombat(nullptr);
        CombatServices.reset();
        DriverTest::TearDown();
    }

    static GPGunner& AddGunner(GPUnit& unit, GWeaponType weapon, float damage, float maxRange)
    {
        return AddDirectGunner(unit, weapon, damage, maxRange);
    }

    FakeCombatLogic& Combat()
    {
        if (!CombatServices || &CombatServices->World != &World())
        {
            CombatServices = std::make_unique<FakeCombatLogic>(World());
            SetCombatLogic(CombatServices.get());
        }
        return *CombatServices;
    }

    // A fresh world of the same map, as a saved game is loaded into.
    GWorld& FreshWorld()
    {
        Made.reset();
        GWorld& world = Map();
        Combat();
        return world;
    }

    std::string SaveWorld()
    {
        GStreamBuffer buffer;
        World().SaveUnits(buffer);
        return Bytes(buffer);
    }

    GArray<GDroppedUnit> LoadWorld(const std::string& bytes)
    {
        auto buffer = BufferOf(bytes);
        GArray<GDroppedUnit> dropped = World().LoadUnits(*buffer);
        EXPECT_EQ(buffer->GetBytesLeft(), 0u);
        return dropped;
    }

    // One frame of the battle: drivers, then gunners, then the dead leave.
    void BattleStep()
    {
        ++Logic.Frame;
        GWorld& world = World();
        RefreshUnitDrivers(world);
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
            if (GUnit* unit = world.GetUnit(i); unit != nullptr && !unit->Dying)
                unit->RefreshGunners();
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
            if (GUnit* unit = world.GetUnit(i); unit != nullptr && unit->Dying && unit->DyingCounter == 0)
                unit->FinishDying();
    }

    FakeAIGroups Groups;
    FakeKindCombat Kinds;
    std::unique_ptr<FakeCombatLogic> CombatServices;
};

// --- The unit's state -------------------------------------------------------

TEST_F(UnitSaveTest, AStateHoldsItsItemsInOrderAndSharedOrdersOnce)
{
    Map();
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f);
    // The queue's first order is also the driver's move target; the
    // current order is also the primary one; the gunner shoots at its own.
    GTarget* queued = NewTarget(TARGET_TASK_MOVE, 1.0f);
    GTarget* next = NewTarget(TARGET_TASK_ATTACK_MOVE, 2.0f);
    GTarget* current = NewTarget(TARGET_TASK_ATTACK, 3.0f);
    GTarget* shot = NewTarget(TARGET_TASK_ATTACK_HOLDMOVE, 4.0f);
    tank.OrderQueue.Add(queued);
    tank.OrderQueue.Add(next);
    tank.CurrentTarget = current;
    current->AddRef();
    tank.PrimaryTarget = current;
    tank.GetGunners()[0]->ShotTarget = shot;
    tank.GetActiveDriver()->SetTarget(queued);

    GStreamBuffer saved;
    tank.SaveState(saved);
    saved.Seek(0, 0);
    const SavedLayout layout = ReadLayout(saved);
    EXPECT_EQ(layout.Gunners, 1u);
    EXPECT_EQ(layout.Drivers, 1u);
    EXPECT_EQ(layout.AnimationWord, 0u); // no controller: a single 0 word
    EXPECT_EQ(layout.Queue, 2u);
    EXPECT_EQ(layout.Targets, (std::vector<GTargetTask>{TARGET_TASK_MOVE, TARGET_TASK_ATTACK_MOVE, TARGET_TASK_ATTACK,
                                                        TARGET_TASK_ATTACK_HOLDMOVE}));
    // queue 0, 1; current, next, primary, interrupted; gunner shot, pending;
    // driver; the driver's route and pending targets.
    EXPECT_EQ(layout.Slots, (std::vector<int32>{0, 1, 2, -1, 2, -1, 3, -1, 0, -1, -1}));
    // The container's record, then the vehicle's.
    EXPECT_EQ(layout.KindRecords, 2u);

    GUnit& copy = Create("units/Tank.unit", 10.0f, 10.0f);
    saved.Seek(0, 0);
    ASSERT_TRUE(copy.LoadState(saved));
    ASSERT_EQ(copy.OrderQueue.GetCount(), 2);
    EXPECT_EQ(copy.OrderQueue[0], copy.GetActiveDriver()->GetMoveTarget());
    EXPECT_EQ(copy.OrderQueue[0]->GetRefCount(), 2);
    EXPECT_EQ(copy.OrderQueue[1]->GetRefCount(), 1);
    EXPECT_EQ(copy.CurrentTarget, copy.PrimaryTarget);
    EXPECT_EQ(copy.CurrentTarget->GetRefCount(), 2);
    EXPECT_EQ(copy.CurrentTarget->Point.x, 3.0f);
    ASSERT_NE(copy.GetGunners()[0]->ShotTarget, nullptr);
    EXPECT_EQ(copy.GetGunners()[0]->ShotTarget->Task, TARGET_TASK_ATTACK_HOLDMOVE);
    EXPECT_EQ(copy.NextCurrentTarget, nullptr);
    EXPECT_EQ(copy.Pos, tank.Pos);
    EXPECT_EQ(copy.WorldIdx, 1); // its own slot, not the record's
}

TEST_F(UnitSaveTest, PrimaryEqualToCurrentIsOneTargetHeldTwice)
{
    Map();
    GUnit& soldier = Create("units/Soldier.unit", 50.0f, 50.0f);
    soldier.PrimaryTarget = NewTarget(TARGET_TASK_MOVE, 7.0f);
    soldier.CurrentTarget = soldier.PrimaryTarget;
    soldier.CurrentTarget->AddRef();
    GStreamBuffer saved;
    soldier.SaveState(saved);
    saved.Seek(0, 0);
    const SavedLayout layout = ReadLayout(saved);
    EXPECT_EQ(layout.AnimationWord, 1u); // the walker's controller
    ASSERT_EQ(layout.Targets.size(), 1u);
    EXPECT_EQ(layout.Slots[0], 0); // current
    EXPECT_EQ(layout.Slots[2], 0); // primary

    GUnit& copy = Create("units/Soldier.unit", 10.0f, 10.0f);
    saved.Seek(0, 0);
    ASSERT_TRUE(copy.LoadState(saved));
    ASSERT_NE(copy.PrimaryTarget, nullptr);
    EXPECT_EQ(copy.CurrentTarget, copy.PrimaryTarget);
    EXPECT_EQ(copy.PrimaryTarget->GetRefCount(), 2);
}

TEST_F(UnitSaveTest, AnIdleUnitWithTwoDriversSavesTwelveEmptySlots)
{
    Map();
    GUnit& carrier = Create("units/Carrier.unit", 50.0f, 50.0f);
    GStreamBuffer saved;
    carrier.SaveState(saved);
    saved.Seek(0, 0);
    const SavedLayout layout = ReadLayout(saved);
    EXPECT_EQ(layout.Queue, 0u);
    EXPECT_TRUE(layout.Targets.empty());
    EXPECT_EQ(layout.Drivers, 2u);
    EXPECT_EQ(layout.Slots, std::vector<int32>(12, -1));
}

TEST_F(UnitSaveTest, InfantryWithAParallelWeaponOrAnEmptyEntryReloads)
{
    Map();
    // Gunner entries and the unit's own gunners differ both ways; the state
    // holds the unit's own, and one pair of slots per entry it has a gunner
    // for.
    const struct
    {
        const char* kind;
        int32 gunners;
    } cases[] = {{"units/Paired.unit", 2}, {"units/Gapped.unit", 1}};
    for (const auto& c : cases)
    {
        GUnit& unit = Create(c.kind, 50.0f, 50.0f);
        ASSERT_EQ(unit.GetGunners().GetCount(), c.gunners) << c.kind;
        for (int i = 0; i < c.gunners; ++i)
            unit.GetGunners()[i]->TurretDir = 0.25f * float(i + 1);
        unit.GetGunners()[0]->ShotTarget = NewTarget(TARGET_TASK_ATTACK, 5.0f);
        GStreamBuffer saved;
        unit.SaveState(saved);
        saved.Seek(0, 0);
        const SavedLayout layout = ReadLayout(saved);
        EXPECT_EQ(layout.Gunners, uint32(c.gunners)) << c.kind;
        EXPECT_EQ(layout.Slots.size(), 4u + 2u + 1u + 2u) << c.kind;

        GUnit& copy = Create(c.kind, 10.0f, 10.0f);
        saved.Seek(0, 0);
        ASSERT_TRUE(copy.LoadState(saved)) << c.kind;
        for (int i = 0; i < c.gunners; ++i)
            EXPECT_EQ(copy.GetGunners()[i]->TurretDir, 0.25f * float(i + 1)) << c.kind;
        ASSERT_NE(copy.GetGunners()[0]->ShotTarget, nullptr) << c.kind;
        EXPECT_EQ(copy.GetGunners()[0]->ShotTarget->Point.x, 5.0f) << c.kind;
    }
}

TEST_F(UnitSaveTest, AStateThatNoLongerFitsIsRefusedWithoutKeepingItsOrders)
{
    Map();
    GPUnit& tank = *Prototypes.ByName["units/Tank.unit"];
    GPUnit& soldier = *Prototypes.ByName["units/Soldier.unit"];
    GPUnitAnimation* walk = soldier.Animation;
    // Each changes the prototype (or the saved slot count) between saving
    // and loading, and puts it back.
    struct Case
    {
        const char* what;
        const char* kind;
        std::function<void(std::string&)> change;
        std::function<void()> undo;
    } cases[] = {
        {"driver count", "units/Tank.unit", [&](std::string&) { tank.Drivers.Add(new GPTurnInPlaceDriver()); },
         [&] {
             delete tank.Drivers[1];
             tank.Drivers.Resize(1);
         }},
        {"gunner count", "units/Tank.unit", [&](std::string&) { AddGunner(tank, WEAPONTYPE_AP, 1.0f, 9.0f); },
         [&] {
             delete tank.Gunners[1];
             tank.Gunners.Resize(1);
         }},
        {"animation word", "units/Soldier.unit", [&](std::string&) { soldier.Animation = nullptr; },
         [&] { soldier.Animation = walk; }},
        // The soldier's nine slots: four orders, two of its gunner, three of
        // its driver.
        {"slot count", "units/Soldier.unit", [&](std::string& bytes) { StoreU32(bytes, bytes.size() - 4 * 9 - 4, 6); },
         [] {}},
    };
    for (Case& c : cases)
    {
        GUnit& unit = Create(c.kind, 50.0f, 50.0f);
        unit.PrimaryTarget = NewTarget(TARGET_TASK_MOVE, 1.0f);
        GStreamBuffer buffer;
        unit.SaveState(buffer);
        std::string bytes = Bytes(buffer);
        c.change(bytes);
        GUnit& copy = Create(c.kind, 10.0f, 10.0f);
        auto stream = BufferOf(bytes);
        EXPECT_FALSE(copy.LoadState(*stream)) << c.what;
        EXPECT_EQ(copy.PrimaryTarget, nullptr) << c.what;
        EXPECT_EQ(copy.OrderQueue.GetCount(), 0) << c.what;
        World().RemoveUnit(copy.WorldIdx);
        c.undo();
        World().RemoveUnit(unit.WorldIdx);
    }
}

TEST_F(UnitSaveTest, AStateWithoutTheDriversRouteAndPendingTargetsStillLoads)
{
    Map();
    GUnit& unit = Create("units/Soldier.unit", 50.0f, 50.0f);
    unit.PrimaryTarget = NewTarget(TARGET_TASK_MOVE, 1.0f);
    GStreamBuffer buffer;
    unit.SaveState(buffer);
    std::string bytes = Bytes(buffer);
    // The older form ends after the driver's move target: seven slots.
    bytes.resize(bytes.size() - 8);
    StoreU32(bytes, bytes.size() - 4 * 7 - 4, 7);
    GUnit& copy = Create("units/Soldier.unit", 10.0f, 10.0f);
    auto stream = BufferOf(bytes);
    ASSERT_TRUE(copy.LoadState(*stream));
    ASSERT_NE(copy.PrimaryTarget, nullptr);
    EXPECT_EQ(copy.PrimaryTarget->Point.x, 1.0f);
}

TEST_F(UnitSaveTest, RecordMembersTheReaderDoesNotKnowAreSkipped)
{
    Map();
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f);
    tank.XP = 150.0f;
    GStreamBuffer buffer;
    tank.SaveState(buffer);
    std::string bytes = Bytes(buffer);
    // Members of a later version at the top of the unit's record text; the
    // record chunk's size grows by them.
    const size_t open = bytes.find("{\r\n");
    ASSERT_NE(open, std::string::npos);
    const std::string added = "\tint FutureMember = 17;\r\n\tfloat FutureScale = 2.5;\r\n";
    bytes.insert(open + 3, added);
    uint32 recordSize = 0;
    for (int i = 0; i < 4; ++i)
        recordSize |= uint32(uint8(bytes[4 + i])) << (8 * i);
    StoreU32(bytes, 4, recordSize + uint32(added.size()));

    GUnit& copy = Create("units/Tank.unit", 10.0f, 10.0f);
    auto stream = BufferOf(bytes);
    ASSERT_TRUE(copy.LoadState(*stream));
    EXPECT_EQ(copy.XP, 150.0f);
    EXPECT_EQ(copy.Pos, tank.Pos);
}

// The service mark's server comes back with the vehicle; a save made
// before the record listed it (the key unknown to the reader, as an older
// build wrote none) leaves the vehicle without a server.
TEST_F(UnitSaveTest, TheServedVehicleKeepsItsServerAndAnOlderSaveLeavesNone)
{
    Map();
    auto& tank = dynamic_cast<GContainerUnit&>(Create("units/Tank.unit", 50.0f, 50.0f));
    tank.ServingUnitIdx = 7;
    GStreamBuffer buffer;
    tank.SaveState(buffer);
    const std::string bytes = Bytes(buffer);

    auto& copy = dynamic_cast<GContainerUnit&>(Create("units/Tank.unit", 10.0f, 10.0f));
    ASSERT_EQ(copy.ServingUnitIdx, -1);
    ASSERT_TRUE(copy.LoadState(*BufferOf(bytes)));
    EXPECT_EQ(copy.ServingUnitIdx, 7);

    std::string older = bytes;
    const size_t key = older.find("ServingUnitIdx");
    ASSERT_NE(key, std::string::npos);
    older.replace(key, 14, "ServingUnitOld");
    auto& fresh = dynamic_cast<GContainerUnit&>(Create("units/Tank.unit", 30.0f, 10.0f));
    ASSERT_TRUE(fresh.LoadState(*BufferOf(older)));
    EXPECT_EQ(fresh.ServingUnitIdx, -1);
    EXPECT_EQ(fresh.Pos, tank.Pos) << "the rest of the record still read";
}

// --- The world's block ------------------------------------------------------

TEST_F(UnitSaveTest, UnitsComeBackAtTheirIndicesAndFreeSlotsStayFree)
{
    Map();
    World().SetRandomSeed(12345);
    const char* kinds[] = {"units/Soldier.unit", "units/Tank.unit", "units/Truck.unit", "units/Carrier.unit",
                           "units/Paired.unit"};
    for (int i = 0; i < 5; ++i)
        Create(kinds[i], 20.0f + 15.0f * float(i), 40.0f, 0.5f * float(i), i % 2);
    Order(*World().GetUnit(1), 120.0f, 140.0f);
    Step(20);
    World().RemoveUnit(0);
    World().RemoveUnit(3);
    World().GetUnit(4)->AIGroup = 2;
    const uint64 before = WorldStateHash(World());
    const int32 seed = World().GetRandomSeed();
    const std::string bytes = SaveWorld();

    GWorld& world = FreshWorld();
    world.SetRandomSeed(seed);
    const GArray<GDroppedUnit> dropped = LoadWorld(bytes);
    EXPECT_EQ(dropped.GetCount(), 0);
    // Units drew from the generator while they were made; it is put back.
    EXPECT_EQ(world.GetRandomSeed(), seed);
    EXPECT_EQ(world.UnitHeap.GetCount(), 5);
    EXPECT_EQ(world.UnitHeap.GetUsedCount(), 3);
    EXPECT_EQ(world.GetUnit(0), nullptr);
    EXPECT_EQ(world.GetUnit(3), nullptr);
    EXPECT_EQ(WorldStateHash(world), before);
    // The soldier rejoins its AI group.
    EXPECT_EQ(Groups.Joined, (std::vector<std::pair<int32, int32>>{{2, 4}}));
    // The ordered tank drives on to the same point.
    ASSERT_NE(world.GetUnit(1)->GetActiveDriver()->GetMoveTarget(), nullptr);
    EXPECT_EQ(world.GetUnit(1)->GetActiveDriver()->GetMoveTarget()->Point.x, 120.0f);
}

// What the players know of a unit and its alarm come back from a save:
// the hearing and radar frames per player, who saw it, who hit it last and
// when.
TEST_F(UnitSaveTest, KnowledgeAndAlarmComeBackFromASave)
{
    Map();
    const int32 index = Create("units/Soldier.unit", 30.0f, 40.0f, 0.0f, 1).WorldIdx;
    GUnit& unit = *World().GetUnit(index);
    unit.SeenByPlayer[0] = true;
    unit.LastHeardFrame[3] = 1000;
    unit.LastSpottedByRadarFrame[11] = 1234;
    Logic.Frame = 777;
    unit.OnAttackedBy(5);
    unit.LastAttackedFrame = 776;
    const uint64 before = WorldStateHash(World());
    const int32 seed = World().GetRandomSeed();
    const std::string bytes = SaveWorld();

    GWorld& world = FreshWorld();
    world.SetRandomSeed(seed);
    ASSERT_EQ(LoadWorld(bytes).GetCount(), 0);
    const GUnit& loaded = *world.GetUnit(index);
    EXPECT_TRUE(loaded.SeenByPlayer[0]);
    EXPECT_FALSE(loaded.SeenByPlayer[1]);
    EXPECT_EQ(loaded.LastHeardFrame[3], 1000);
    EXPECT_EQ(loaded.LastHeardFrame[0], -10000);
    EXPECT_EQ(loaded.LastSpottedByRadarFrame[11], 1234);
    EXPECT_TRUE(loaded.IsAttacked);
    EXPECT_FALSE(loaded.IsRelaxing);
    EXPECT_EQ(loaded.LastAttackerUnitIdx, 5);
    EXPECT_EQ(loaded.LastAttackedFrameForAI, 777);
    EXPECT_EQ(loaded.LastAttackedFrame, 776);
    EXPECT_EQ(WorldStateHash(world), before);
}

// Units lost at different frames, the game saved while some still wait out
// the reuse delay, then units made after the load: each takes the index it
// takes in the game that was never saved. An older block without the free
// list still loads, its free slots in index order.
TEST_F(UnitSaveTest, UnitsMadeAfterALoadTakeTheUninterruptedIndices)
{
    const char* kinds[] = {"units/Soldier.unit", "units/Tank.unit", "units/Truck.unit"};
    auto start = [&] {
        GWorld& world = FreshWorld();
        world.UnitHeap.SetReuseDelay(100);
        world.UnitHeap.SetCurrentFrame(990);
        for (int i = 0; i < 6; ++i)
            Create(kinds[i % 3], 20.0f + 12.0f * float(i), 40.0f);
        // Freed in the order 3, 1, 4: the list is not in index order.
        for (const auto& [frame, index] : {std::pair{1000u, 3}, {1040u, 1}, {1060u, 4}})
        {
            world.UnitHeap.SetCurrentFrame(frame);
            world.RemoveUnit(index);
        }
        world.UnitHeap.SetCurrentFrame(1080);
    };
    // Then a unit at each of these frames; 1130 comes before slot 1 has
    // waited its 100 frames.
    auto goOn = [&](std::vector<uint64>& hashes) {
        std::vector<int32> indices;
        for (uint32 frame : {1100u, 1130u, 1150u, 1170u, 1180u})
        {
            World().UnitHeap.SetCurrentFrame(frame);
            indices.push_back(Create(kinds[frame % 3], 30.0f, float(frame % 200)).WorldIdx);
            hashes.push_back(WorldStateHash(World()));
        }
        return indices;
    };

    start();
    std::vector<uint64> uninterrupted;
    const std::vector<int32> expected = goOn(uninterrupted);
    EXPECT_EQ(expected, (std::vector<int32>{3, 6, 1, 4, 7}));

    start();
    const std::string bytes = SaveWorld();
    const int32 seed = World().GetRandomSeed();
    GWorld& loaded = FreshWorld();
    loaded.SetRandomSeed(seed);
    ASSERT_EQ(LoadWorld(bytes).GetCount(), 0);
    EXPECT_EQ(loaded.UnitHeap.GetCurrentFrame(), 1080u);
    loaded.UnitHeap.SetReuseDelay(100);
    std::vector<uint64> resumed;
    EXPECT_EQ(goOn(resumed), expected);
    EXPECT_EQ(resumed, uninterrupted);

    // The block as written before the free list: the slots alone.
    const size_t freeChunk = 8 + 4 + 4 + 3 * 8;
    ASSERT_EQ(bytes.compare(bytes.size() - freeChunk, 4, "FREE"), 0);
    GWorld& older = FreshWorld();
    older.UnitHeap.SetCurrentFrame(1080);
    ASSERT_EQ(LoadWorld(bytes.substr(0, bytes.size() - freeChunk)).GetCount(), 0);
    EXPECT_EQ(older.UnitHeap.GetUsedCount(), 3);
    EXPECT_EQ(older.UnitHeap.GetFreeHead(), 1);
}

TEST_F(UnitSaveTest, UnitsThatCannotComeBackAreDroppedAndReported)
{
    Map();
    // Player 1 is civilian: its soldiers count as civilians.
    World().GetPlayer(1).ControllerType = CONTROLLER_CIVILIAN;
    Create("units/Tank.unit", 20.0f, 20.0f, 0.0f, 0);
    Create("units/Soldier.unit", 30.0f, 20.0f, 0.0f, 1);
    Create("units/Paired.unit", 40.0f, 20.0f, 0.0f, 1);
    Create("units/Truck.unit", 50.0f, 20.0f, 0.0f, 0);
    // The soldier carries the truck as equipment: dropping the soldier
    // must not take the truck, a saved unit of its own.
    World().GetUnit(1)->EquipmentUnitIdx = 3;
    ASSERT_EQ(World().GetCivilianCount(), 2);
    const std::string bytes = SaveWorld();

    // The soldier's kind gained a driver; the tank's file is gone.
    Prototypes.ByName["units/Soldier.unit"]->Drivers.Add(new GPWalkerDriver());
    GPUnit* tank = Prototypes.ByName["units/Tank.unit"];
    Prototypes.ByName.erase("units/Tank.unit");
    GWorld& world = FreshWorld();
    world.GetPlayer(1).ControllerType = CONTROLLER_CIVILIAN;
    const GArray<GDroppedUnit> dropped = LoadWorld(bytes);
    Prototypes.ByName["units/Tank.unit"] = tank;

    ASSERT_EQ(dropped.GetCount(), 2);
    EXPECT_EQ(dropped[0].WorldIdx, 0);
    EXPECT_STREQ(dropped[0].Prototype.CStr(), "units/Tank.unit");
    EXPECT_STREQ(dropped[0].Reason.CStr(), "its prototype is missing");
    EXPECT_EQ(dropped[1].WorldIdx, 1);
    EXPECT_STREQ(dropped[1].Prototype.CStr(), "units/Soldier.unit");
    EXPECT_STREQ(dropped[1].Reason.CStr(), "its state no longer fits its prototype");
    EXPECT_NE(Log().find("Saved unit 1 (units/Soldier.unit) dropped"), std::string::npos);
    EXPECT_EQ(world.GetUnit(0), nullptr);
    EXPECT_EQ(world.GetUnit(1), nullptr);
    ASSERT_NE(world.GetUnit(2), nullptr);
    ASSERT_NE(world.GetUnit(3), nullptr);
    // Only the civilian that came back is counted, and leaves the count
    // once.
    EXPECT_EQ(world.GetCivilianCount(), 1);
    world.RemoveUnit(2);
    EXPECT_EQ(world.GetCivilianCount(), 0);
}

TEST_F(UnitSaveTest, ACivilianLeavesTheCountOnceWhateverBecomesOfIt)
{
    Map();
    World().GetPlayer(1).ControllerType = CONTROLLER_CIVILIAN;
    const int32 index = Create("units/Soldier.unit", 30.0f, 20.0f, 0.0f, 1).WorldIdx;
    ASSERT_EQ(World().GetCivilianCount(), 1);
    // Another soldier kind in its place is still one civilian.
    World().ReplaceUnitByPrototype(index, "units/Paired.unit", false);
    EXPECT_EQ(World().GetCivilianCount(), 1);
    // A vehicle in its place is none.
    World().ReplaceUnitByPrototype(index, "units/Truck.unit", false);
    EXPECT_EQ(World().GetCivilianCount(), 0);
    World().RemoveUnit(index);
    EXPECT_EQ(World().GetCivilianCount(), 0);
}

TEST_F(UnitSaveTest, ADamagedBlockIsRefusedAndLeavesTheHeapEmpty)
{
    Map();
    Create("units/Soldier.unit", 20.0f, 20.0f);
    GUnit& tank = Create("units/Tank.unit", 30.0f, 20.0f);
    tank.PrimaryTarget = NewTarget(TARGET_TASK_MOVE, 3.0f);
    const std::string good = SaveWorld();
    // The tank's state ends with its container and vehicle records.
    static uint32 kindBytes = 0;
    {
        GStreamBuffer kind;
        tank.SaveKindState(kind);
        kindBytes = uint32(kind.GetSize());
    }
    // Offsets in the block: count 0, first slot's used word 4, its chunk's
    // tag 8 and size 12, version 16.
    struct Case
    {
        const char* what;
        void (*damage)(std::string&);
        const char* error;
    } cases[] = {
        {"tag", [](std::string& b) { b.replace(8, 4, "UNIX"); }, "Unsupported unit type"},
        {"version", [](std::string& b) { b.replace(16, 4, "v101"); }, "Unsupported unit version"},
        {"slots beyond the pool", [](std::string& b) { StoreU32(b, 0, 40000); }, "Invalid"},
        {"slots beyond the bytes", [](std::string& b) { StoreU32(b, 0, 30000); }, "Invalid"},
        {"target index",
         [](std::string& b) {
             // The tank's last slot (its driver's) names a target past the
             // list, just before its kind's record and the free list (header,
             // frame, count).
             StoreU32(b, b.size() - 16 - kindBytes - 4, 5);
         },
         "invalid target index"},
        {"short", [](std::string& b) { b.resize(b.size() - 2); }, ""},
        {"free list tag", [](std::string& b) { b.replace(b.size() - 16, 4, "FRE!"); }, "Unsupported unit free list"},
        {"free list naming a live unit",
         [](std::string& b) {
             StoreU32(b, b.size() - 12, 16);
             StoreU32(b, b.size() - 4, 1);
             b.append(std::string(8, '\0'));
         },
         "Invalid unit free list"},
        {"free list beyond the slots",
         [](std::string& b) {
             StoreU32(b, b.size() - 12, 16);
             StoreU32(b, b.size() - 4, 1);
             b.append("\x02\0\0\0\0\0\0\0", 8);
         },
         "Invalid unit free list"},
    };
    for (const Case& c : cases)
    {
        std::string bytes = good;
        c.damage(bytes);
        GWorld& world = FreshWorld();
        world.SetRandomSeed(77);
        auto stream = BufferOf(bytes);
        try
        {
            world.LoadUnits(*stream);
            ADD_FAILURE() << c.what << ": accepted";
        }
        catch (const GError& error)
        {
            EXPECT_NE(std::string(error.What()).find(c.error), std::string::npos) << c.what << ": " << error.What();
        }
        EXPECT_EQ(world.UnitHeap.GetCount(), 0) << c.what;
        EXPECT_EQ(world.GetRandomSeed(), 77) << c.what;
    }

    // A heap that is not empty cannot give the saved indices.
    GWorld& world = FreshWorld();
    Create("units/Soldier.unit", 20.0f, 20.0f);
    auto stream = BufferOf(good);
    try
    {
        world.LoadUnits(*stream);
        ADD_FAILURE() << "accepted";
    }
    catch (const GError& error)
    {
        EXPECT_STREQ(error.What(), "Unit indexing error");
    }
    EXPECT_EQ(world.UnitHeap.GetUsedCount(), 1);
}

TEST_F(UnitSaveTest, APrototypeNameTooLongForItsLengthIsNotSaved)
{
    Map();
    const std::string name = "units/" + std::string(65535 - 6, 'x');
    Prototypes.Add<GPInfantryUnit>(name.c_str());
    Create(name.c_str(), 20.0f, 20.0f);
    GStreamBuffer buffer;
    EXPECT_THROW(World().SaveUnits(buffer), GError);
}

TEST_F(UnitSaveTest, ATargetPointThatIsNotFiniteIsRefused)
{
    Map();
    GUnit& tank = Create("units/Tank.unit", 30.0f, 20.0f);
    tank.PrimaryTarget = NewTarget(TARGET_TASK_MOVE, 3.0f);
    tank.PrimaryTarget->Point.z = INFINITY;
    GStreamBuffer saved;
    tank.SaveState(saved);
    GUnit& copy = Create("units/Tank.unit", 10.0f, 10.0f);
    saved.Seek(0, 0);
    EXPECT_THROW(copy.LoadState(saved), GError);
    EXPECT_EQ(copy.PrimaryTarget, nullptr);
}

TEST_F(UnitSaveTest, LinkingListsBasePointsAndStartsTheAIGroups)
{
    Map();
    Prototypes.Add<GPBasePointUnit>("units/Base.unit");
    Create("units/Soldier.unit", 20.0f, 20.0f);
    Create("units/Base.unit", 30.0f, 20.0f);
    World().GetUnit(0)->PlatformBuildingIdx = 5;
    World().LinkLoadedUnits();
    EXPECT_EQ(World().BasePoints.GetCount(), 1);
    EXPECT_EQ(World().BasePoints[0], 1);
    // No building under the soldier.
    EXPECT_EQ(World().GetUnit(0)->PlatformBuildingIdx, -1);
    EXPECT_EQ(Groups.Initialized, 1);
}

// A soldier within the leaving distance of a free cover point takes it
// (the first one found; the cover is then taken for the next); a ferry is
// docked only when it lies exactly on the point its dock gives its size.
TEST_F(UnitSaveTest, LinkingPutsSoldiersInFreeCoverAndDocksFerriesOnlyOnTheirPoint)
{
    Map();
    GetGameVariables().CoverLeavingDistance = 3.0f;
    Prototypes.Add<GPCoverpointUnit>("units/Cover.unit", 1.0f);
    Prototypes.Add<GPDockUnit>("units/Dock.unit", 2.0f);
    Prototypes.Add<GPVehicleUnit>("units/Ferry.unit", 6.0f).UnitType = UNITTYPE_FERRY;
    GUnit& first = Create("units/Soldier.unit", 22.0f, 20.0f);
    GUnit& second = Create("units/Soldier.unit", 18.0f, 20.0f);
    GUnit& far = Create("units/Soldier.unit", 43.5f, 20.0f);
    GUnit& cover = Create("units/Cover.unit", 20.0f, 20.0f);
    Create("units/Cover.unit", 40.0f, 20.0f);
    auto& dock = dynamic_cast<GDockUnit&>(Create("units/Dock.unit", 100.0f, 100.0f));
    dock.DockingPoint = GPoint2(100.0f, 104.0f);
    const GPoint2 at = dock.GetDockPosition(6.0f);
    const struct
    {
        float Away;
        bool Docked;
    } ferries[] = {{0.0f, true}, {1.0f, false}, {0.001f, false}};
    std::vector<int32> ferryIdx;
    for (const auto& f : ferries)
        ferryIdx.push_back(Create("units/Ferry.unit", at.x + f.Away, at.y).WorldIdx);

    World().LinkLoadedUnits();
    EXPECT_EQ(first.CoverUnitIdx, cover.WorldIdx);
    EXPECT_EQ(dynamic_cast<GCoverpointUnit&>(cover).OccupantUnitIdx, first.WorldIdx);
    EXPECT_EQ(second.CoverUnitIdx, -1) << "the cover is taken";
    EXPECT_EQ(far.CoverUnitIdx, -1) << "beyond the leaving distance";
    for (size_t i = 0; i < ferryIdx.size(); ++i)
        EXPECT_EQ(dynamic_cast<GVehicleUnit&>(*World().GetUnit(ferryIdx[i])).DockUnitIdx,
                  ferries[i].Docked ? dock.WorldIdx : -1)
            << ferries[i].Away;
}

// --- Determinism ------------------------------------------------------------

TEST_F(UnitSaveTest, ABattleSavedAndLoadedGoesOnAsTheUninterruptedOne)
{
    // Two sides of soldiers and tanks close in and fire at each other.
    auto start = [&] {
        GWorld& world = FreshWorld();
        world.SetRandomSeed(4242);
        for (int player = 0; player < 2; ++player)
            world.GetPlayer(player).ControllerType = CONTROLLER_COMPUTER;
        Logic.Frame = 1000;
        for (int i = 0; i < 12; ++i)
        {
            const int32 side = i % 2;
            const char* kind = i < 8 ? "units/Soldier.unit" : "units/Tank.unit";
            // Within a rifle's range of each other, and ordered past.
            GUnit& unit = Create(kind, 60.0f + 12.0f * float(i / 2), side == 0 ? 50.0f : 74.0f, 0.0f, side);
            for (bool& seen : unit.SeenByPlayer)
                seen = true;
            unit.LastControllingPlayer = side;
            Order(unit, 60.0f + 12.0f * float(5 - i / 2), side == 0 ? 85.0f : 40.0f);
            GTarget* order = NewTarget(TARGET_TASK_ATTACK_MOVE, unit.Pos.x);
            unit.PrimaryTarget = order;
            unit.CurrentTarget = order;
            order->AddRef();
        }
        for (int i = 0; i < 12; ++i)
        {
            GUnit& shooter = *world.GetUnit(i);
            const GUnit& victim = *world.GetUnit(i % 2 == 0 ? i + 1 : i - 1);
            GTarget* target = new GTarget(TARGET_TASK_ATTACK);
            target->SetUnit(victim.WorldIdx);
            target->Point = victim.Pos;
            shooter.GetGunners()[0]->SetTarget(target);
            target->Release();
        }
    };
    std::vector<uint64> uninterrupted, resumed;
    start();
    for (int frame = 0; frame < 400; ++frame)
    {
        BattleStep();
        uninterrupted.push_back(WorldStateHash(World()));
    }
    // They did fight.
    float lowest = 1.0f;
    for (int32 i = 0; i < World().UnitHeap.GetCount(); ++i)
        if (const GUnit* unit = World().GetUnit(i))
            lowest = std::min(lowest, unit->HP);
    EXPECT_LT(lowest, 0.9f);

    start();
    for (int frame = 0; frame < 200; ++frame)
    {
        BattleStep();
        resumed.push_back(WorldStateHash(World()));
    }
    const std::string bytes = SaveWorld();
    const int32 seed = World().GetRandomSeed();
    GWorld& loaded = FreshWorld();
    loaded.SetRandomSeed(seed);
    ASSERT_EQ(LoadWorld(bytes).GetCount(), 0);
    EXPECT_EQ(WorldStateHash(loaded), resumed.back());
    for (int frame = 200; frame < 400; ++frame)
    {
        BattleStep();
        resumed.push_back(WorldStateHash(World()));
    }
    ASSERT_EQ(resumed.size(), uninterrupted.size());
    for (size_t i = 0; i < resumed.size(); ++i)
        ASSERT_EQ(resumed[i], uninterrupted[i]) << "frame " << i;
    EXPECT_NE(uninterrupted.front(), uninterrupted.back());
}
