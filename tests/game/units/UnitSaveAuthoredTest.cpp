// The authored unit set through a saved game's unit block: every kind
// comes back at its index with the same state. Run with
// TESS_UNIT_SAVE_SEEDS=<folder> it also writes its blocks there, the
// committed seeds of the unit-save fuzz target.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AuthoredUnitsWorld.h"
#include "CombatTestSupport.h"
#include "core/dstruct/Localizer.h"
#include "core/io/Stream.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Target.h"
#include "game/units/drivers/ProjectileDriver.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/units/animation/VehicleAnimation.h"
#include "game/units/WorldStateHash.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/UnitLogic.h"

namespace
{
class FrameLogic : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return Frame; }
    uint32 Frame = 1000;
    bool IsPointInSmoke(const GVector3&) override { return false; }
};

std::string Contents(GStreamBuffer& buffer)
{
    std::string bytes(buffer.GetSize(), '\0');
    buffer.Seek(0, 0);
    if (!bytes.empty())
        buffer.Read(bytes.data(), uint32(bytes.size()));
    return bytes;
}

void WriteSeed(const char* name, const std::string& bytes)
{
    const char* folder = std::getenv("TESS_UNIT_SAVE_SEEDS");
    if (folder == nullptr)
        return;
    std::ofstream out(std::string(folder) + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}
} // namespace

class UnitSaveAuthoredTest : public AuthoredUnitsWorldTest<FrameLogic>
{
protected:
    int32 Create(const char* name, float x, float z, int32 player)
    {
        GAUnit descriptor;
        descriptor.Name = name;
        descriptor.Pos = GPoint2(x, z);
        descriptor.Player = player;
        return World().CreateUnit(descriptor);
    }
    std::string Save()
    {
        GStreamBuffer buffer;
        World().SaveUnits(buffer);
        return Contents(buffer);
    }
    // A fresh world of the same size, as a saved game is loaded into.
    void Reload(const std::string& bytes, int32 seed)
    {
        Made.reset();
        WorldWithMap(128, 128).SetRandomSeed(seed);
        GStreamBuffer buffer;
        buffer.Write(bytes.data(), uint32(bytes.size()));
        buffer.Seek(0, 0);
        EXPECT_EQ(World().LoadUnits(buffer).GetCount(), 0);
        EXPECT_EQ(buffer.GetBytesLeft(), 0u);
    }

};

TEST_F(UnitSaveAuthoredTest, EveryAuthoredKindComesBackAsItWas)
{
    WorldWithMap(128, 128).SetRandomSeed(99);
    const char* kinds[] = {"units/QZR - Infantry/Ranger.unit", "units/QZR - Vehicles/Tank.unit",
                           "units/QZR - Vehicles/Truck.unit",  "units/QZR - Vehicles/Field Gun.unit",
                           "buildings/house.unit",             "units/coverpoint.unit",
                           "units/misc/barrier_size_2.unit",   "units/QZR - Infantry/Ranger Lookout.unit"};
    int32 slot = 0;
    for (const char* kind : kinds)
    {
        ASSERT_GE(Create(kind, 20.0f + 10.0f * float(slot), 30.0f, slot % 2), 0) << kind;
        // A free slot after every other unit.
        if (++slot % 2 == 0)
            World().RemoveUnit(Create(kind, 5.0f, 5.0f, 0));
    }
    GUnit& ranger = *World().GetUnit(0);
    GTarget* order = new GTarget(TARGET_TASK_MOVE);
    order->SetPoint(GPoint3(60.0f, 0.0f, 70.0f));
    ranger.PrimaryTarget = order;
    ranger.CurrentTarget = order;
    order->AddRef();
    const uint64 before = WorldStateHash(World());
    const int32 slots = World().UnitHeap.GetCount();
    const int32 seed = World().GetRandomSeed();
    const std::string bytes = Save();
    WriteSeed("authored-kinds", bytes);

    Reload(bytes, seed);
    EXPECT_EQ(World().UnitHeap.GetCount(), slots);
    EXPECT_EQ(WorldStateHash(World()), before);
    const GUnit* loaded = World().GetUnit(0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->PrimaryTarget, nullptr);
    EXPECT_EQ(loaded->PrimaryTarget, loaded->CurrentTarget);
    // Its model came with it.
    EXPECT_NE(loaded->GetModel(), nullptr);

    // One soldier alone, the smallest block.
    Made.reset();
    WorldWithMap(128, 128);
    Create("units/QZR - Infantry/Ranger.unit", 40.0f, 40.0f, 1);
    WriteSeed("one-ranger", Save());
}

TEST_F(UnitSaveAuthoredTest, CarriedEquipmentMinesAndSmokeComeBackAsTheyWere)
{
    WorldWithMap(128, 128).SetRandomSeed(57);
    const int32 ranger = Create("units/QZR - Infantry/Ranger.unit", 30.0f, 30.0f, 0);
    const int32 engineer = Create("units/QZR - Infantry/Engineer.unit", 40.0f, 30.0f, 0);
    const int32 box = Create("units/equipment/Ammunition Box.unit", 30.0f, 30.0f, 0);
    const int32 pack = Create("units/equipment/Tank Mine Pack.unit", 40.0f, 30.0f, 0);
    const int32 mine = Create("units/misc/tank mine.unit", 50.0f, 30.0f, 1);
    const int32 smoke = Create("units/misc/smoke grenade.unit", 60.0f, 30.0f, 0);
    ASSERT_TRUE(ranger >= 0 && engineer >= 0 && box >= 0 && pack >= 0 && mine >= 0 && smoke >= 0);
    // The ranger carries a box of grenades whose mount he holds; the
    // engineer has laid one of his two mines; the smoke is half-way.
    GUnit& carrier = *World().GetUnit(ranger);
    carrier.TakeEquipment(box);
    const int32 mounts = carrier.GetGunners().GetCount();
    World().GetUnit(box)->GetGunners()[0]->Ammo = 0.5f;
    World().GetUnit(engineer)->TakeEquipment(pack);
    dynamic_cast<GEquipmentUnit&>(*World().GetUnit(pack)).ActualPieces = 1;
    dynamic_cast<GMineUnit&>(*World().GetUnit(mine)).Deactivated = true;
    auto& cloud = dynamic_cast<GWasterUnit&>(*World().GetUnit(smoke));
    for (int frame = 0; frame < 80; ++frame)
        cloud.RefreshMisc();
    const uint64 before = WorldStateHash(World());
    const int32 seed = World().GetRandomSeed();
    const std::string bytes = Save();
    WriteSeed("equipment-mines-smoke", bytes);

    Reload(bytes, seed);
    EXPECT_EQ(WorldStateHash(World()), before);
    // The box's mount is lent again, with the ammunition the box kept.
    const GUnit& loaded = *World().GetUnit(ranger);
    ASSERT_EQ(loaded.GetGunners().GetCount(), mounts);
    EXPECT_EQ(loaded.GetGunners()[mounts - 1], World().GetUnit(box)->GetGunners()[0]);
    EXPECT_EQ(loaded.GetEquipmentAmmoRatio("units/equipment/Ammunition Box.unit"), 0.5f);
    EXPECT_EQ(dynamic_cast<const GEquipmentUnit&>(*World().GetUnit(pack)).ActualPieces, 1);
    EXPECT_TRUE(dynamic_cast<const GMineUnit&>(*World().GetUnit(mine)).Deactivated);
    EXPECT_EQ(dynamic_cast<const GWasterUnit&>(*World().GetUnit(smoke)).LifeTime, 80);
}

TEST_F(UnitSaveAuthoredTest, SoldiersInStancesAndCoverComeBackAsTheyWere)
{
    WorldWithMap(128, 128).SetRandomSeed(31);
    const int32 lying = Create("units/QZR - Infantry/Ranger.unit", 30.0f, 30.0f, 0);
    const int32 covered = Create("units/QZR - Infantry/Ranger.unit", 40.0f, 30.0f, 0);
    const int32 cover = Create("units/coverpoint kneeling.unit", 41.0f, 31.0f, 0);
    ASSERT_GE(cover, 0);
    // One soldier half-way down, the other behind kneeling cover with a
    // temporary stance and a learnt skill point to spend.
    GUnit& down = *World().GetUnit(lying);
    down.ChangeUnitState(UNITSTATE_LAY, false);
    down.RefreshStateChange();
    ASSERT_TRUE(down.UnitStateProperties.StateChanging);
    auto& behind = dynamic_cast<GInfantryUnit&>(*World().GetUnit(covered));
    behind.EnterCover(cover);
    ASSERT_EQ(behind.CoverUnitIdx, cover);
    behind.SkillPoints = 2;
    behind.MilitiaActivatingCounter = 1;
    const uint64 before = WorldStateHash(World());
    const int32 seed = World().GetRandomSeed();
    const std::string bytes = Save();
    WriteSeed("infantry-stances", bytes);

    Reload(bytes, seed);
    EXPECT_EQ(WorldStateHash(World()), before);
    const auto& loaded = dynamic_cast<const GInfantryUnit&>(*World().GetUnit(covered));
    EXPECT_EQ(loaded.SkillPoints, 2);
    EXPECT_EQ(loaded.MilitiaActivatingCounter, 1);
    EXPECT_EQ(loaded.UnitStateProperties.BackupState, UNITSTATE_LAY);
    EXPECT_EQ(dynamic_cast<const GCoverpointUnit&>(*World().GetUnit(cover)).OccupantUnitIdx, covered);
    EXPECT_TRUE(World().GetUnit(lying)->UnitStateProperties.StateChanging);
}

// A tank with its crew aboard and a truck whose passenger got out: the
// seats, the driver and the carried units come back as they were, the crew
// still hidden aboard.
TEST_F(UnitSaveAuthoredTest, CarriedUnitsComeBackAboard)
{
    WorldWithMap(128, 128).SetRandomSeed(5);
    auto& tank = static_cast<GContainerUnit&>(*World().GetUnit(Create("units/QZR - Vehicles/Tank.unit", 40.0f, 40.0f, 0)));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(tank.StoreUnit(Create("units/QZR - Infantry/Crew.unit", 30.0f, 30.0f, 0)));
    auto& truck =
        static_cast<GContainerUnit&>(*World().GetUnit(Create("units/QZR - Vehicles/Truck.unit", 60.0f, 60.0f, 0)));
    const int32 rider = Create("units/QZR - Infantry/Ranger.unit", 50.0f, 50.0f, 0);
    ASSERT_TRUE(truck.StoreUnit(Create("units/QZR - Infantry/Ranger.unit", 50.0f, 52.0f, 0)));
    ASSERT_TRUE(truck.StoreUnit(rider));
    ASSERT_TRUE(truck.Unload(rider));
    // The frame's end records the positions (a reloaded model does the same).
    World().GetUnit(rider)->StorePreviousPosition();
    ASSERT_EQ(tank.ActiveDriver, 0);
    const uint64 before = WorldStateHash(World());
    const int32 seed = World().GetRandomSeed();
    const int32 tankIdx = tank.WorldIdx;
    const std::string bytes = Save();
    WriteSeed("carried-crew", bytes);

    Reload(bytes, seed);
    EXPECT_EQ(WorldStateHash(World()), before);
    const auto* loaded = dynamic_cast<const GContainerUnit*>(World().GetUnit(tankIdx));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->ActiveDriver, 0);
    ASSERT_EQ(loaded->StoredUnits.GetCount(), 3);
    for (const GStoredUnitProperties& crew : loaded->StoredUnits)
    {
        const GUnit* member = World().GetUnit(crew.Idx);
        ASSERT_NE(member, nullptr);
        EXPECT_TRUE(member->Hidden && member->Stored);
        EXPECT_EQ(member->OwnerUnitIdx, tankIdx);
        EXPECT_GE(crew.StorePositionIdx, 0);
    }
}

TEST_F(UnitSaveAuthoredTest, VehicleStatesComeBackAsTheyWere)
{
    // A deployed field gun, a knocked-out truck, a temporary wreck and a
    // truck whose engineer is out with a load.
    WorldWithMap(128, 128).SetRandomSeed(71);
    GUnit& gun = *World().GetUnit(Create("units/QZR - Vehicles/Field Gun.unit", 30.0f, 30.0f, 0));
    gun.SetUnitStateImmediately(UNITSTATE_FIREPOSITION);
    auto& knocked =
        static_cast<GVehicleUnit&>(*World().GetUnit(Create("units/QZR - Vehicles/Truck.unit", 50.0f, 30.0f, 0)));
    knocked.BecomeNonUsable(-1, true);
    auto& wreck =
        static_cast<GVehicleUnit&>(*World().GetUnit(Create("units/QZR - Vehicles/Tank.unit", 70.0f, 30.0f, 1)));
    wreck.BecomeWreck(-1, false);
    auto& truck =
        static_cast<GContainerUnit&>(*World().GetUnit(Create("units/QZR - Vehicles/Truck.unit", 50.0f, 60.0f, 0)));
    GUnit& engineer = *World().GetUnit(Create("units/QZR - Infantry/Engineer.unit", 55.0f, 60.0f, 0));
    engineer.AssignToSupplyUnit(truck.WorldIdx);
    engineer.CarriedCargo = 2;
    engineer.HasStuffToRepair = true;
    truck.Cargo = 1;
    ASSERT_TRUE(wreck.IsWreck && knocked.NonUsable);
    const uint64 before = WorldStateHash(World());
    const int32 seed = World().GetRandomSeed();
    const int32 wreckIdx = wreck.WorldIdx, truckIdx = truck.WorldIdx;
    const int32 duration = wreck.WreckDuration;
    const std::string bytes = Save();
    WriteSeed("vehicle-states", bytes);

    Reload(bytes, seed);
    EXPECT_EQ(WorldStateHash(World()), before);
    const auto* loadedWreck = dynamic_cast<const GVehicleUnit*>(World().GetUnit(wreckIdx));
    ASSERT_NE(loadedWreck, nullptr);
    EXPECT_EQ(loadedWreck->WreckDuration, duration);
    EXPECT_TRUE(loadedWreck->IsTemporaryWreck);
    const auto* loadedTruck = dynamic_cast<const GContainerUnit*>(World().GetUnit(truckIdx));
    ASSERT_NE(loadedTruck, nullptr);
    ASSERT_EQ(loadedTruck->ControlledEngineers.GetCount(), 1);
    EXPECT_EQ(loadedTruck->Cargo, 1);
}

TEST_F(UnitSaveAuthoredTest, AnAirstrikeRunsAlikeTwiceAndGoesOnAfterASaveInFlight)
{
    std::unique_ptr<FakeCombatLogic> combat;
    GGameVariables& variables = GetGameVariables();
    const GGameVariables kept = variables;
    variables.Damage_HE_To_HeavyArmour = 1.0f;
    variables.Damage_HE_To_ManPower = 1.0f;
    auto useWorld = [&](int32 seed) {
        Made.reset();
        WorldWithMap(128, 128).SetRandomSeed(seed);
        combat = std::make_unique<FakeCombatLogic>(World());
        SetCombatLogic(combat.get());
    };
    auto fire = [&](const char* name, const GPoint3& at, const GVector3& velocity) {
        GUnit* unit = World().GetUnit(World().CreateUnitForPlayer(0, name, at, 0.0f, 1.0f, -1, ""));
        ASSERT_NE(unit, nullptr) << name;
        GProjectileLaunch launch;
        launch.Velocity = velocity;
        launch.AttackerPosAtShooting = at;
        launch.ShootingFrame = 1000;
        launch.Damage = 120.0f;
        launch.DamageRadius = 4.0f;
        launch.WeaponType = WEAPONTYPE_HE;
        GetUnitKindCombat().LaunchProjectile(*unit, launch);
    };
    // A cluster bomb and a salvo of rockets over a column of tanks and
    // soldiers.
    auto start = [&] {
        useWorld(1234);
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_GE(Create("units/QZR - Vehicles/Tank.unit", 80.0f + 6.0f * float(i), 64.0f, 1), 0);
            ASSERT_GE(Create("units/QZR - Infantry/Ranger.unit", 82.0f + 6.0f * float(i), 68.0f, 1), 0);
        }
        fire("units/misc/cluster bomb.unit", GPoint3(40.0f, 40.0f, 64.0f), GVector3(0.8f, 0.0f, 0.0f));
        for (int i = 0; i < 6; ++i)
            fire("units/misc/rocket.unit", GPoint3(40.0f, 20.0f, 56.0f + 2.0f * float(i)),
                 GVector3(1.2f, -0.45f, 0.1f));
    };
    auto projectiles = [&] {
        int count = 0;
        for (int32 i = 0; i < World().UnitHeap.GetCount(); ++i)
            if (const GUnit* unit = World().GetUnit(i); unit != nullptr && unit->GetPrototype()->IsProjectile())
                ++count;
        return count;
    };
    const int kFrames = 160, kSaveAt = 30;
    std::vector<uint64> first, second, resumed;
    start();
    int mostInFlight = 0;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        World().RefreshUnits(1001 + frame);
        first.push_back(WorldStateHash(World()));
        mostInFlight = std::max(mostInFlight, projectiles());
    }
    // The cluster opened into its rings and the strike hurt the column.
    EXPECT_GT(mostInFlight, 12);
    float lowest = 1.0f;
    for (int32 i = 0; i < World().UnitHeap.GetCount(); ++i)
        if (const GUnit* unit = World().GetUnit(i); unit != nullptr && !unit->GetPrototype()->IsProjectile())
            lowest = std::min(lowest, unit->HP);
    EXPECT_LT(lowest, 1.0f);

    start();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        World().RefreshUnits(1001 + frame);
        second.push_back(WorldStateHash(World()));
    }
    EXPECT_EQ(first, second);

    start();
    for (int frame = 0; frame < kSaveAt; ++frame)
    {
        World().RefreshUnits(1001 + frame);
        resumed.push_back(WorldStateHash(World()));
    }
    ASSERT_GT(projectiles(), 0);
    const std::string bytes = Save();
    WriteSeed("projectiles-in-flight", bytes);
    const int32 seed = World().GetRandomSeed();
    Reload(bytes, seed);
    combat = std::make_unique<FakeCombatLogic>(World());
    SetCombatLogic(combat.get());
    EXPECT_EQ(WorldStateHash(World()), resumed.back());
    for (int frame = kSaveAt; frame < kFrames; ++frame)
    {
        World().RefreshUnits(1001 + frame);
        resumed.push_back(WorldStateHash(World()));
    }
    for (size_t i = 0; i < resumed.size(); ++i)
        ASSERT_EQ(resumed[i], first[i]) << "frame " << i;
    SetCombatLogic(nullptr);
    variables = kept;
}

// A transport aeroplane on its pass with a tank and a soldier in the hold,
// which ride at its "vehicle0" node, so where they are follows the
// aeroplane's rocking pose. Saved in flight and loaded while the logic's
// clock is not back yet (it reads 0, as in the game, where the clock
// returns after the units), the flight goes on frame by frame as the one
// never saved: the loaded model shows the pose of the last frame saved.
TEST_F(UnitSaveAuthoredTest, ATransportAeroplaneSavedWithItsLoadGoesOnAsTheUninterruptedFlight)
{
    constexpr float kPi = 3.14159265358979f;
    auto start = [&]
    {
        Made.reset();
        Logic.Frame = 1000;
        WorldWithMap(128, 128).SetRandomSeed(31);
        auto& plane = static_cast<GContainerUnit&>(
            *World().GetUnit(Create("units/QZR - Aircraft/Transport Plane.unit", 20.0f, 64.0f, 0)));
        plane.Dir = kPi * 0.5f;
        ASSERT_TRUE(plane.StoreUnit(Create("units/QZR - Infantry/Ranger.unit", 20.0f, 64.0f, 0)));
        ASSERT_TRUE(plane.StoreUnit(Create("units/QZR - Vehicles/Tank.unit", 20.0f, 64.0f, 0)));
        plane.ActiveDriver = 0;
        GTarget* pass = new GTarget(TARGET_TASK_MOVE);
        pass->SetPointAndDir(GPoint3(110.0f, 0.0f, 64.0f), kPi * 0.5f);
        plane.AssignTarget(pass, false);
        pass->Release();
    };
    auto run = [&](int from, int to, std::vector<uint64>& hashes)
    {
        for (int frame = from; frame < to; ++frame)
        {
            Logic.Frame = uint32(1001 + frame);
            World().RefreshUnits(1001 + frame);
            hashes.push_back(WorldStateHash(World()));
        }
    };
    const int kFrames = 40, kSaveAt = 23;
    std::vector<uint64> uninterrupted, resumed;
    start();
    const GUnit& soldier = *World().GetUnit(1);
    const float firstX = soldier.Pos.x;
    run(0, kFrames, uninterrupted);
    ASSERT_TRUE(soldier.Stored);
    EXPECT_GT(soldier.Pos.x, firstX + 10.0f) << "carried along the pass";

    start();
    run(0, kSaveAt, resumed);
    const std::string bytes = Save();
    WriteSeed("transport-aeroplane-loaded", bytes);
    const int32 seed = World().GetRandomSeed();
    Logic.Frame = 0;
    Reload(bytes, seed);
    EXPECT_EQ(WorldStateHash(World()), resumed.back());
    run(kSaveAt, kFrames, resumed);
    ASSERT_EQ(resumed.size(), uninterrupted.size());
    for (size_t i = 0; i < resumed.size(); ++i)
        ASSERT_EQ(resumed[i], uninterrupted[i]) << "frame " << i;
    Logic.Frame = 1000;
}

// A tank dropped by a transport aeroplane, saved while it falls under its
// parachute and loaded while the logic's clock reads 0: the fall, the slide
// and the drive aside go on as in the game never saved.
TEST_F(UnitSaveAuthoredTest, ATankSavedInItsParachuteFallLandsAsTheUninterruptedOne)
{
    int32 tankIdx = -1;
    auto start = [&]
    {
        Made.reset();
        Logic.Frame = 1000;
        WorldWithMap(128, 128).SetRandomSeed(47);
        auto& plane = static_cast<GVehicleUnit&>(
            *World().GetUnit(Create("units/QZR - Aircraft/Transport Plane.unit", 20.0f, 64.0f, 0)));
        plane.Dir = 3.14159265f * 0.5f;
        ASSERT_TRUE(plane.StoreUnit(Create("units/QZR - Infantry/Crew.unit", 20.0f, 64.0f, 0)));
        tankIdx = Create("units/QZR - Vehicles/Tank.unit", 20.0f, 64.0f, 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(static_cast<GContainerUnit&>(*World().GetUnit(tankIdx))
                            .StoreUnit(Create("units/QZR - Infantry/Crew.unit", 20.0f, 64.0f, 0)));
        ASSERT_TRUE(plane.StoreUnit(tankIdx));
        plane.Pos.y = 12.0f;
        plane.InTheAir = true;
        plane.RefreshAnimation();
        plane.RefreshMisc();
        plane.Speed = GVector3(0.9f, 0.0f, 0.0f);
        plane.UnloadAll(true);
    };
    auto run = [&](int from, int to, std::vector<uint64>& hashes)
    {
        for (int frame = from; frame < to; ++frame)
        {
            Logic.Frame = uint32(1001 + frame);
            World().RefreshUnits(1001 + frame);
            hashes.push_back(WorldStateHash(World()));
        }
    };
    auto falling = [&]() -> GVehicleAnimation& { return dynamic_cast<GVehicleAnimation&>(*World().GetUnit(tankIdx)->GetAnimation()); };
    const int kFrames = 260, kSaveAt = 20;
    std::vector<uint64> uninterrupted, resumed;
    start();
    run(0, kFrames, uninterrupted);
    EXPECT_FALSE(falling().ParachuteActive) << "landed and stood";
    ASSERT_NE(World().GetUnit(tankIdx)->PrimaryTarget, nullptr) << "driving aside";

    start();
    run(0, kSaveAt, resumed);
    ASSERT_TRUE(falling().ParachuteActive);
    ASSERT_LT(World().GetUnit(tankIdx)->Speed.y, 0.0f) << "saved in the fall";
    const std::string bytes = Save();
    WriteSeed("parachute-drop", bytes);
    const int32 seed = World().GetRandomSeed();
    Logic.Frame = 0;
    Reload(bytes, seed);
    EXPECT_EQ(WorldStateHash(World()), resumed.back());
    EXPECT_TRUE(falling().ParachuteActive);
    run(kSaveAt, kFrames, resumed);
    ASSERT_EQ(resumed.size(), uninterrupted.size());
    for (size_t i = 0; i < resumed.size(); ++i)
        ASSERT_EQ(resumed[i], uninterrupted[i]) << "frame " << i;
    Logic.Frame = 1000;
}

// Salvos of rockets every 40 frames, the unit heap run as the game logic
// runs it (the 100-frame reuse delay, its frame set after each frame). The
// rockets of a salvo land last-made first, so freed slots are not in index
// order; the game is saved while some still wait out the delay, and the
// salvos fired after the load take the slots the uninterrupted game gives
// them, frame by frame.
TEST_F(UnitSaveAuthoredTest, ShotsFiredAfterALoadTakeTheUninterruptedSlots)
{
    std::unique_ptr<FakeCombatLogic> combat;
    auto useWorld = [&](int32 seed)
    {
        Made.reset();
        WorldWithMap(128, 128).SetRandomSeed(seed);
        World().UnitHeap.SetReuseDelay(100);
        combat = std::make_unique<FakeCombatLogic>(World());
        SetCombatLogic(combat.get());
    };
    auto salvo = [&]
    {
        for (int i = 0; i < 6; ++i)
        {
            const GPoint3 at(30.0f, 8.0f + 5.0f * float(5 - i), 40.0f + 6.0f * float(i));
            GUnit* unit = World().GetUnit(
                World().CreateUnitForPlayer(0, "units/misc/rocket.unit", at, 0.0f, 1.0f, -1, ""));
            ASSERT_NE(unit, nullptr);
            GProjectileLaunch launch;
            launch.Velocity = GVector3(1.0f, -0.3f, 0.0f);
            launch.AttackerPosAtShooting = at;
            launch.ShootingFrame = 1000;
            launch.Damage = 10.0f;
            launch.DamageRadius = 2.0f;
            launch.WeaponType = WEAPONTYPE_HE;
            GetUnitKindCombat().LaunchProjectile(*unit, launch);
        }
    };
    auto run = [&](int from, int to, std::vector<uint64>& hashes)
    {
        for (int frame = from; frame < to; ++frame)
        {
            if (frame % 40 == 0)
                salvo();
            World().RefreshUnits(1001 + frame);
            World().UnitHeap.SetCurrentFrame(uint32(1001 + frame));
            hashes.push_back(WorldStateHash(World(), false));
        }
    };
    const int kFrames = 240, kSaveAt = 130;
    std::vector<uint64> uninterrupted, resumed;
    useWorld(77);
    run(0, kFrames, uninterrupted);
    // Slots were reused, and the heap kept to what the delay needs.
    EXPECT_LT(World().UnitHeap.GetCount(), 6 * kFrames / 40);

    useWorld(77);
    run(0, kSaveAt, resumed);
    // Some freed slots still wait, in an order other than their indices'.
    const GHeapDRB<GUnit*>& heap = World().UnitHeap;
    std::vector<int32> waiting;
    for (int32 i = heap.GetFreeHead(); i >= 0; i = heap.GetNextFree(i))
        waiting.push_back(i);
    ASSERT_GE(waiting.size(), 2u);
    EXPECT_FALSE(std::is_sorted(waiting.begin(), waiting.end()));
    const std::string bytes = Save();
    Reload(bytes, World().GetRandomSeed());
    World().UnitHeap.SetReuseDelay(100);
    combat = std::make_unique<FakeCombatLogic>(World());
    SetCombatLogic(combat.get());
    run(kSaveAt, kFrames, resumed);
    ASSERT_EQ(resumed.size(), uninterrupted.size());
    for (size_t i = 0; i < resumed.size(); ++i)
        ASSERT_EQ(resumed[i], uninterrupted[i]) << "frame " << i;
    SetCombatLogic(nullptr);
}
