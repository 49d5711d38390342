// Containers: the seats a prototype gives, who may board, who takes which
// seat, the crew's skills, hits on the people inside, getting out, the
// container's death, the fire-position steps of vehicles and the saved
// record.
#include <vector>
#include "core/math/Elementary.h"

#include "CombatTestSupport.h"
#include "core/io/Stream.h"
#include "game/units/unit/PDriver.h"
#include "game/units/roster/WorldHeroes.h"

namespace
{
using GMath::kPi;

// Infantry whose gunnery bonus the test sets and whose hits are recorded
// instead of taken (the damage rules are tested elsewhere).
class ProbeSoldier : public GInfantryUnit
{
public:
    using GInfantryUnit::GInfantryUnit;
    // Replaces the soldier's own bonus with a plain number, so GunneryCrewRaiseTheGunDamage can
    // work out the truck's modifiers by hand.
    float GetGunneryBonus() const override { return Bonus; }
    // Only the damage and the weapon are kept, and HP is left alone. A probe soldier therefore
    // survives a hit of any size, and a test can read the amount that the container passed on to
    // him.
    void TakeDamage(float damage, GWeaponType weapon, int32, int32, const GPoint3&, int32, float) override
    {
        Hits.push_back({damage, weapon});
    }
    // 1.0 is the neutral factor, so a crewman whose bonus is left untouched adds nothing to the
    // gun damage.
    float Bonus = 1.0f;
    // In order of arrival: the test of the dying container reads entry 0 as the container's own
    // hit and leaves out the blast that may come after it.
    std::vector<std::pair<float, GWeaponType>> Hits;
};

// Makes the world build a ProbeSoldier wherever one of these prototypes is named. The unchecked
// cast in Soldier() relies on this.
class ProbeSoldierPrototype : public GPInfantryUnit
{
public:
    GUnit* CreateUnit(int32 worldIdx, GWorld& world) override { return new ProbeSoldier(this, worldIdx, world); }
};

} // namespace

// Fixture with a small cast of prototypes. Soldiers and containers are made by file name through
// the world, boarded with StoreUnit, and then judged by the container's seat and occupant lists.
// Changes to a prototype show in the containers created after them, so the tests set prototype
// fields first.
class ContainerTest : public CombatTest
{
protected:
    void Started() override
    {
        // The base set-up has to come first: the prototypes below are added to its table, which
        // also holds the helicopter one test uses.
        CombatTest::Started();
        // Registers an infantry prototype under its file name. Its HP is in points, while a unit's
        // HP is a fraction of it: a soldier at 0.5 has 50 of these 100 points.
        auto soldier = [this](const char* name, GUnitType type) -> GPInfantryUnit& {
            auto* prototype = new ProbeSoldierPrototype();
            prototype->FileName = name;
            prototype->HP = 100.0f;
            prototype->ArmorType = ARMORTYPE_MANPOWER;
            prototype->UnitType = type;
            prototype->UnitSize = 1.0f;
            Prototypes.ByName[name] = prototype;
            return *prototype;
        };
        soldier("units/Crew.unit", UNITTYPE_CREW);
        soldier("units/Ranger.unit", UNITTYPE_RANGER);
        soldier("units/Civilian.unit", UNITTYPE_CIVIL);
        // Shares the rifleman's unit type, so only the picture and the skill branch tell the two
        // apart when seats are handed out. The branch starts empty; the place holder test fills it
        // with two skills.
        GPInfantryUnit& hero = soldier("units/Hero.unit", UNITTYPE_RANGER);
        hero.HeroPicture = 1;
        hero.Skills.Branches.Add(GSkillTreeBranch());

        // A truck only crew may drive: driver, one gun, three more places.
        auto& truck = Prototypes.Add<GPVehicleUnit>("units/Truck.unit", 400.0f, ARMORTYPE_SOFT_VEHICLE,
                                                    UNITTYPE_APC);
        truck.Drivers.Add(new GPTurnInAngleDriver());
        AddGunner(truck, WEAPONTYPE_BULLET, 10.0f, 40.0f);
        truck.OnlyCrewCanDriveThisUnit = true;
        // Counts all the seats, crew included: the wheel, the gun and three passenger places make
        // five.
        truck.StorageCapacity = 5;
        truck.CrewCount = 2;
        truck.StorageType = STORAGETYPE_INFANTRY;

        auto& jeep = Prototypes.Add<GPVehicleUnit>("units/Jeep.unit", 200.0f, ARMORTYPE_SOFT_VEHICLE, UNITTYPE_CIVIL_VEHICLE);
        jeep.Drivers.Add(new GPTurnInAngleDriver());
        jeep.StorageCapacity = 3;
        jeep.StorageType = STORAGETYPE_INFANTRY;
        // Exposes the two riders in the back but not the driver, which is why the jeep reports two
        // exposed people when all three seats are taken.
        jeep.PassengersAreShootable = true;
    }

    // The cast is unchecked, so the name must belong to a container prototype. A new unit is made
    // on every call, even for a name already used.
    GContainerUnit& Container(const char* name, float x = 50.0f, float z = 50.0f, int32 player = 0)
    {
        GUnit& unit = Create(name, x, z, player);
        return static_cast<GContainerUnit&>(unit);
    }
    // Works only for the four names registered with a ProbeSoldierPrototype in Started(); the cast
    // would be wrong for an infantry prototype added in another way.
    ProbeSoldier& Soldier(const char* name, int32 player = 0)
    {
        return static_cast<ProbeSoldier&>(Create(name, 40.0f, 40.0f, player));
    }
};

// Checks the order in which seats are built from the prototype, since the rest of the tests
// address seats by index: 0 is the wheel, and on the truck 1 is the gun.
TEST_F(ContainerTest, SeatsFollowThePrototype)
{
    // Driver shooting with gunner 1, a co-pilot, gunner 0, two passengers
    // and a vehicle place.
    auto& carrier = Prototypes.Add<GPVehicleUnit>("units/Carrier.unit", 500.0f, ARMORTYPE_LIGHTARMOURED_VEHICLE,
                                                  UNITTYPE_APC);
    carrier.Drivers.Add(new GPTurnInAngleDriver());
    AddGunner(carrier, WEAPONTYPE_BULLET, 10.0f, 40.0f);
    AddGunner(carrier, WEAPONTYPE_BULLET, 10.0f, 40.0f);
    // This is the index of a gunner, not a flag. Gunner 1 is worked from the driver's seat, so
    // only gunner 0 gets a seat of its own.
    carrier.CanDriverShootWithGunner = 1;
    carrier.HasCoPilotPosition = true;
    // Three crew seats (driver, co-pilot, gunner 0) and one vehicle place leave 6 - 3 - 1 = 2
    // passenger seats.
    carrier.StorageCapacity = 6;
    carrier.VehicleStorageCapacity = 1;
    const GContainerUnit& unit = Container("units/Carrier.unit");
    struct Seat
    {
        GPositionType Type;
        int32 Gunner;
    };
    // The co-pilot's seat has the passenger type and no gunner, so the type alone does not tell it
    // from the seats in the back.
    const Seat expected[] = {{POSITION_DRIVER_AND_GUNNER, 1}, {POSITION_PASSENGER, -1}, {POSITION_GUNNER, 0},
                             {POSITION_PASSENGER, -1},        {POSITION_PASSENGER, -1}, {POSITION_VEHICLE, -1}};
    ASSERT_EQ(unit.StorePositions.GetCount(), 6);
    for (int32 i = 0; i < 6; ++i)
    {
        EXPECT_EQ(unit.StorePositions[i].PositionType, expected[i].Type) << i;
        EXPECT_EQ(unit.StorePositions[i].GunnerIdx, expected[i].Gunner) << i;
        EXPECT_EQ(unit.StorePositions[i].Priority, i) << i;
    }
    // Crew seats beyond the capacity leave no passenger seat.
    carrier.StorageCapacity = 2;
    // Driver, co-pilot, gunner 0 and the vehicle place make four seats although the capacity says
    // two: the capacity limits the passenger seats but takes no crew seat away.
    EXPECT_EQ(Container("units/Carrier.unit").StorePositions.GetCount(), 4);
}

// Runs each case on a new truck and asks the same question twice, through CanStoreUnit and then
// StoreUnit, because both must come to the same answer.
TEST_F(ContainerTest, WhoMayBoard)
{
    struct Case
    {
        const char* What;
        const char* Unit;
        int32 Player;
        int32 AlreadyAboard; // crew members already in the truck
        bool Abandoned;
        bool Wreck;
        bool Allowed;
    };
    const Case cases[] = {
        {"crew into an empty truck", "units/Crew.unit", 0, 0, false, false, true},
        {"rifleman as a passenger", "units/Ranger.unit", 0, 3, false, false, true},
        {"rifleman into an empty truck", "units/Ranger.unit", 0, 0, false, false, true},
        {"another side's truck", "units/Crew.unit", 1, 0, false, false, false},
        {"another side's abandoned truck", "units/Crew.unit", 1, 0, true, false, true},
        {"a wreck", "units/Crew.unit", 0, 0, false, true, false},
        {"a full truck", "units/Crew.unit", 0, 5, false, false, false},
    };
    for (const Case& c : cases)
    {
        GContainerUnit& truck = Container("units/Truck.unit");
        for (int32 i = 0; i < c.AlreadyAboard; ++i)
            ASSERT_TRUE(truck.StoreUnit(Soldier("units/Crew.unit").WorldIdx)) << c.What;
        // Set after the first crew are aboard, since boarding changes this flag itself: a truck
        // with a driver is no longer abandoned.
        truck.Abandoned = c.Abandoned;
        truck.IsWreck = c.Wreck;
        GUnit& unit = Soldier(c.Unit, c.Player);
        // Has to be asked before StoreUnit, which on success takes a seat and marks the unit as
        // stored.
        EXPECT_EQ(truck.CanStoreUnit(unit.WorldIdx), c.Allowed) << c.What;
        EXPECT_EQ(truck.StoreUnit(unit.WorldIdx), c.Allowed) << c.What;
        // A refused unit must stay outside as it was, so the flag is checked in the refused cases
        // too.
        EXPECT_EQ(unit.Stored, c.Allowed) << c.What;
    }
    // Four riflemen aboard leave one place and nobody may drive: that
    // place is kept for a crewman.
    GContainerUnit& truck = Container("units/Truck.unit");
    // Riflemen may board an empty truck but not drive it, so four of them fill four of the five
    // places and the wheel stays free.
    for (int32 i = 0; i < 4; ++i)
        ASSERT_TRUE(truck.StoreUnit(Soldier("units/Ranger.unit").WorldIdx));
    ASSERT_EQ(truck.ActiveDriver, -1);
    EXPECT_FALSE(truck.CanStoreUnit(Soldier("units/Ranger.unit").WorldIdx));
    EXPECT_TRUE(truck.CanStoreUnit(Soldier("units/Crew.unit").WorldIdx));
}

// Seats are handed out by suitability and not by order of boarding. Order matters only between
// equals.
TEST_F(ContainerTest, SeatsGoToTheBestSuitedFirstComer)
{
    struct Case
    {
        const char* What;
        std::vector<const char*> Boarding;
        int32 Driver; // boarding index in the driver seat
        int32 Gunner; // boarding index in the gun seat
    };
    // Both numbers index the Boarding list. In the first case the rifleman (0) boards first, yet
    // the crewmen 1 and 2 get the wheel and the gun. In the second the hero (1) takes the wheel
    // from the crewman who was there before him, who moves to the gun.
    const Case cases[] = {
        {"crew drive before riflemen", {"units/Ranger.unit", "units/Crew.unit", "units/Crew.unit"}, 1, 2},
        {"a hero takes the first seat", {"units/Crew.unit", "units/Hero.unit", "units/Crew.unit"}, 1, 0},
        {"a civilian never mans the gun", {"units/Crew.unit", "units/Civilian.unit", "units/Ranger.unit"}, 0, 2},
        {"equal scores: the earlier boarder", {"units/Crew.unit", "units/Crew.unit"}, 0, 1},
    };
    for (const Case& c : cases)
    {
        GContainerUnit& truck = Container("units/Truck.unit");
        std::vector<int32> boarded;
        for (const char* name : c.Boarding)
        {
            GUnit& unit = Soldier(name);
            ASSERT_TRUE(truck.StoreUnit(unit.WorldIdx)) << c.What << " " << name;
            boarded.push_back(unit.WorldIdx);
        }
        // Goes from seat to unit in two steps: the seat holds an index into StoredUnits, and that
        // entry holds the world index. An empty seat has -1 and must not be used as an index.
        auto occupant = [&](int32 seat) {
            const int32 stored = truck.StorePositions[seat].StoredUnitIdx;
            return stored >= 0 ? truck.StoredUnits[stored].Idx : -1;
        };
        EXPECT_EQ(occupant(0), boarded[c.Driver]) << c.What;
        EXPECT_EQ(occupant(1), boarded[c.Gunner]) << c.What;
        // Stays 0 even where the one at the wheel boarded second, so it does not give a place in
        // the boarding order; -1 means that nobody drives.
        EXPECT_EQ(truck.ActiveDriver, 0) << c.What;
        EXPECT_EQ(truck.GetGunners()[0]->Enabled, 1) << c.What;
        EXPECT_FALSE(truck.Abandoned) << c.What;
    }
}

// Follows two factors from the crew into the truck: the gunnery skill's modifier and the soldiers'
// own bonus.
TEST_F(ContainerTest, GunneryCrewRaiseTheGunDamage)
{
    GGameVariables& variables = GetGameVariables();
    variables.SkillPrototypes[SKILL_GUNNERY].Modifier = 1.5f;
    GContainerUnit& truck = Container("units/Truck.unit");
    // An empty truck must leave the damage unchanged, which gives the later values a base of 1.
    EXPECT_FLOAT_EQ(truck.GetDamageModifier(WEAPONTYPE_BULLET, 0), 1.0f);
    const float bonuses[] = {1.0f, 1.2f};
    for (float bonus : bonuses)
    {
        ProbeSoldier& crew = Soldier("units/Crew.unit");
        crew.Bonus = bonus;
        GSkillTreeBranch branch;
        GSkill gunnery;
        gunnery.Type = SKILL_GUNNERY;
        gunnery.Available = true;
        branch.Skills.Add(gunnery);
        // Given to this soldier and not to his prototype, and before he boards: the truck's
        // factors are read right after boarding, with no frame run in between.
        crew.Skills.Branches.Add(branch);
        ASSERT_TRUE(truck.StoreUnit(crew.WorldIdx));
    }
    // 1.5 from the skill times the better bonus of 1.2 makes 1.8. Both crewmen have the skill but
    // it counts once; counted twice it would give 2.7.
    EXPECT_FLOAT_EQ(truck.SmallGunDmg, 1.8f);
    // Here only the bonus of 1.2 counts, without the skill's 1.5. The two checks below show that
    // bullets use the small gun factor and armour-piercing rounds the large one.
    EXPECT_FLOAT_EQ(truck.LargeGunDmg, 1.2f);
    EXPECT_FLOAT_EQ(truck.GetDamageModifier(WEAPONTYPE_BULLET, 0), 1.8f);
    EXPECT_FLOAT_EQ(truck.GetDamageModifier(WEAPONTYPE_AP, 0), 1.2f);
}

TEST_F(ContainerTest, HitsReachThePeopleInExposedSeats)
{
    struct Case
    {
        GWeaponType Weapon;
        float Damage;
        std::vector<float> PassengerHits; // per passenger, 0 none
        bool JeepHit;
    };
    // A sniper's shot goes whole to one passenger and spares the jeep. A bullet's 0.2 is split
    // evenly between the two exposed riders, 0.1 each, and hurts the jeep as well.
    const Case cases[] = {
        {WEAPONTYPE_SNIPER, 0.5f, {0.5f, 0.0f}, false},
        {WEAPONTYPE_BULLET, 0.2f, {0.1f, 0.1f}, true},
    };
    // With both factors at 1 either weapon could hurt the jeep, so an unhurt jeep after the
    // sniper's shot means that the passenger took the hit.
    GetGameVariables().Damage_Bullet_To_SoftVehicle = 1.0f;
    GetGameVariables().Damage_Sniper_To_SoftVehicle = 1.0f;
    for (const Case& c : cases)
    {
        GContainerUnit& jeep = Container("units/Jeep.unit");
        // A crewman drives (not exposed); two riflemen ride in the back.
        ASSERT_TRUE(jeep.StoreUnit(Soldier("units/Crew.unit").WorldIdx));
        ProbeSoldier& first = Soldier("units/Ranger.unit");
        ProbeSoldier& second = Soldier("units/Ranger.unit");
        ASSERT_TRUE(jeep.StoreUnit(first.WorldIdx));
        ASSERT_TRUE(jeep.StoreUnit(second.WorldIdx));
        // Makes sure that the driver is not among the exposed, as the bullet's share depends on
        // this count.
        ASSERT_EQ(jeep.GetExposedCrewCount(), 2);
        const float before = jeep.HP;
        jeep.TakeDamage(c.Damage, c.Weapon, -1, -1, jeep.Pos, 0, 1.0f);
        const ProbeSoldier* passengers[] = {&first, &second};
        for (int i = 0; i < 2; ++i)
        {
            // Zero marks a passenger who must not be hit at all, which is stricter than a recorded
            // hit of no damage.
            if (c.PassengerHits[i] == 0.0f)
            {
                EXPECT_TRUE(passengers[i]->Hits.empty()) << c.Weapon;
                continue;
            }
            ASSERT_EQ(passengers[i]->Hits.size(), 1u) << c.Weapon;
            EXPECT_FLOAT_EQ(passengers[i]->Hits[0].first, c.PassengerHits[i]) << c.Weapon;
        }
        EXPECT_EQ(jeep.HP < before, c.JeepHit) << c.Weapon;
    }
    // Thermite burns everybody inside with the full damage.
    GContainerUnit& jeep = Container("units/Jeep.unit");
    // The driver was out of reach of the bullets above, so a hit on him shows that thermite does
    // not look at how exposed a seat is.
    ProbeSoldier& driver = Soldier("units/Crew.unit");
    ASSERT_TRUE(jeep.StoreUnit(driver.WorldIdx));
    jeep.TakeDamage(0.3f, WEAPONTYPE_THERMITE, -1, -1, jeep.Pos, 0, 1.0f);
    ASSERT_EQ(driver.Hits.size(), 1u);
    EXPECT_FLOAT_EQ(driver.Hits[0].first, 0.3f);
}

// Fills all five places, lets out the passengers and then everybody, and checks what each step
// leaves behind in the truck and in the units.
TEST_F(ContainerTest, PassengersGetOutHighestSeatFirstAndCrewStays)
{
    GContainerUnit& truck = Container("units/Truck.unit");
    std::vector<int32> crew, passengers;
    for (int i = 0; i < 2; ++i)
    {
        crew.push_back(Soldier("units/Crew.unit").WorldIdx);
        ASSERT_TRUE(truck.StoreUnit(crew.back()));
    }
    for (int i = 0; i < 3; ++i)
    {
        passengers.push_back(Soldier("units/Ranger.unit").WorldIdx);
        ASSERT_TRUE(truck.StoreUnit(passengers.back()));
    }
    EXPECT_TRUE(truck.CanUnloadPassengers());
    // With true only the passengers leave. The two crewmen keep their entries in boarding order,
    // and the truck keeps its driver.
    truck.UnloadAll(true);
    ASSERT_EQ(truck.StoredUnits.GetCount(), 2);
    EXPECT_EQ(truck.StoredUnits[0].Idx, crew[0]);
    EXPECT_EQ(truck.StoredUnits[1].Idx, crew[1]);
    EXPECT_FALSE(truck.CanUnloadPassengers());
    EXPECT_EQ(truck.ActiveDriver, 0);
    for (int32 idx : passengers)
    {
        // Getting out has to undo all three marks of being carried. An owner left behind would
        // still tie the soldier to a truck that no longer lists him.
        const GUnit& unit = *World().GetUnit(idx);
        EXPECT_FALSE(unit.Stored);
        EXPECT_FALSE(unit.Hidden);
        EXPECT_EQ(unit.OwnerUnitIdx, -1);
    }
    // -1 lets everybody out; the empty truck is nobody's.
    EXPECT_TRUE(truck.Unload(-1));
    EXPECT_TRUE(truck.StoredUnits.IsEmpty());
    EXPECT_TRUE(truck.Abandoned);
    EXPECT_EQ(truck.ActiveDriver, -1);
    // Someone who is already outside cannot be let out again; the call reports this by returning
    // false.
    EXPECT_FALSE(truck.Unload(crew[0]));
}

TEST_F(ContainerTest, ADyingContainerLetsAHumansPeopleOutHurtAndKillsTheComputers)
{
    for (int32 controller : {CONTROLLER_HUMAN, CONTROLLER_COMPUTER})
    {
        World().GetPlayer(0).ControllerType = controller;
        GContainerUnit& truck = Container("units/Truck.unit");
        ProbeSoldier& crew = Soldier("units/Crew.unit");
        // Copied while the soldier still exists: in the computer's case he is removed from the
        // world, and his reference must not be used after that.
        const int32 crewIdx = crew.WorldIdx;
        ASSERT_TRUE(truck.StoreUnit(crewIdx));
        // Read just before the death, because the damage below is worked out from the next random
        // number and StartDying moves the seed on.
        const int32 seed = World().RandomSeed;
        truck.StartDying(-1);
        if (controller == CONTROLLER_HUMAN)
        {
            // The first hit is the container's; the blast of its
            // destruction follows.
            ASSERT_GE(crew.Hits.size(), 1u);
            // Repeats one step of the world's random generator, in unsigned arithmetic so that
            // overflow wraps. The 15 bits taken from it are scaled to 0 to 4, so the hit is 10 to
            // 14 points: a draw of 20000 gives 20000 * 5 >> 15 = 3, and thus 13.
            const uint32 next = uint32(seed) * 214013u + 2531011u;
            EXPECT_FLOAT_EQ(crew.Hits[0].first, 10.0f + float((((next >> 16) & 32767u) * 5u) >> 15));
            EXPECT_EQ(crew.Hits[0].second, WEAPONTYPE_BULLET);
            EXPECT_FALSE(crew.Stored);
            EXPECT_FALSE(crew.Hidden);
        }
        else
            EXPECT_EQ(World().GetUnit(crewIdx), nullptr);
        EXPECT_TRUE(truck.StoredUnits.IsEmpty());
    }
}

// A death inside happens in two stages: the soldier gives up his seat at once and moves to the
// dying list, and he is removed from the world only when his counter has run out.
TEST_F(ContainerTest, ACrewmanDyingInsideLeavesTheDriverSeat)
{
    GContainerUnit& truck = Container("units/Truck.unit");
    GUnit& crew = Soldier("units/Crew.unit");
    ASSERT_TRUE(truck.StoreUnit(crew.WorldIdx));
    ASSERT_EQ(truck.ActiveDriver, 0);
    // The qualified name calls the base version directly and passes by any override in the
    // infantry class.
    crew.GUnit::StartDying(-1);
    EXPECT_TRUE(truck.StoredUnits.IsEmpty());
    ASSERT_EQ(truck.DyingStoredUnits.GetCount(), 1);
    EXPECT_EQ(truck.ActiveDriver, -1);
    EXPECT_TRUE(truck.Abandoned);
    const int32 idx = crew.WorldIdx;
    // Ends the dying time by hand, so that a single RefreshMisc is enough to remove him. The index
    // is copied above because the soldier is gone afterwards.
    crew.DyingCounter = 0;
    truck.RefreshMisc();
    EXPECT_TRUE(truck.DyingStoredUnits.IsEmpty());
    EXPECT_EQ(World().GetUnit(idx), nullptr);
}

TEST_F(ContainerTest, GunMountAndBearerStepToTheirEnds)
{
    struct Case
    {
        bool Special;
        float End;
        int Steps;
    };
    // -pi/2 is 15.7 steps of 0.1: 15 steps and a snap; 1.9477875 is 19.5.
    const Case cases[] = {{false, -kPi * 0.5f, 16}, {true, 1.9477875f, 20}};
    for (const Case& c : cases)
    {
        static_cast<GPVehicleUnit*>(Prototypes.ByName["units/Truck.unit"])->SpecialGunmount = c.Special;
        auto& truck = static_cast<GVehicleUnit&>(Container("units/Truck.unit"));
        // Starts at 1 because the call that reports the end leaves the loop without being counted
        // inside it.
        int steps = 1;
        while (!truck.StepGunMountAngle(true, false))
        {
            ++steps;
            ASSERT_LT(steps, 100);
        }
        EXPECT_EQ(steps, c.Steps) << c.Special;
        // Compared exactly: the last step sets the end value itself, where a sum of 0.1 steps
        // would miss it.
        EXPECT_EQ(truck.UnitStateProperties.GunMountAngle, c.End);
        // The way back goes on from the count of the way out (16 or 20), so the limit of 200 only
        // stops a mount that never arrives.
        while (!truck.StepGunMountAngle(false, false))
            ASSERT_LT(++steps, 200);
        EXPECT_EQ(truck.UnitStateProperties.GunMountAngle, 0.0f);
    }
    auto& truck = static_cast<GVehicleUnit&>(Container("units/Truck.unit"));
    // More calls than the way needs, to show that the height stops at its end and does not run
    // past it.
    for (int i = 0; i < 30; ++i)
        truck.StepBearerAndGun(true);
    EXPECT_FLOAT_EQ(truck.UnitStateProperties.BearerHeight, -0.4f);
    for (int i = 0; i < 30; ++i)
        truck.StepBearerAndGun(false);
    EXPECT_FLOAT_EQ(truck.UnitStateProperties.BearerHeight, 0.0f);
}

TEST_F(ContainerTest, TheSavedStateKeepsTheSeatsAndRefusesDamagedOnes)
{
    GContainerUnit& truck = Container("units/Truck.unit");
    GUnit& crew = Soldier("units/Crew.unit");
    GUnit& rifleman = Soldier("units/Ranger.unit");
    ASSERT_TRUE(truck.StoreUnit(crew.WorldIdx));
    ASSERT_TRUE(truck.StoreUnit(rifleman.WorldIdx));
    // A value this crew would not give, so finding it in the copy proves that it was read from the
    // record and not worked out anew from the people aboard.
    truck.SmallGunDmg = 1.25f;
    GStreamBuffer saved;
    truck.SaveState(saved);

    GContainerUnit& copy = Container("units/Truck.unit");
    // The stream stands at its end after writing and must be wound back before it is read.
    saved.Seek(0, 0);
    ASSERT_TRUE(copy.LoadState(saved));
    ASSERT_EQ(copy.StoredUnits.GetCount(), 2);
    EXPECT_EQ(copy.StoredUnits[0].Idx, crew.WorldIdx);
    EXPECT_EQ(copy.StoredUnits[1].StorePositionIdx, truck.StoredUnits[1].StorePositionIdx);
    EXPECT_EQ(copy.StorePositions.GetCount(), truck.StorePositions.GetCount());
    EXPECT_EQ(copy.SmallGunDmg, 1.25f);

    // A seat naming a carried unit beyond the list is refused.
    truck.StorePositions[0].StoredUnitIdx = 7;
    GStreamBuffer damaged;
    truck.SaveState(damaged);
    GContainerUnit& other = Container("units/Truck.unit");
    damaged.Seek(0, 0);
    EXPECT_THROW(other.LoadState(damaged), GError);
}

TEST_F(ContainerTest, AUnitClaimingAContainerThatDoesNotCarryItDiesAlone)
{
    // As a damaged saved game may leave it: the soldier names the truck,
    // the truck does not list it.
    GContainerUnit& truck = Container("units/Truck.unit");
    GUnit& stray = Soldier("units/Ranger.unit");
    // The link is set from the soldier's side only. His death must cope with a truck that cannot
    // find him and leave both of its lists empty.
    stray.Stored = true;
    stray.OwnerUnitIdx = truck.WorldIdx;
    const int32 idx = stray.WorldIdx;
    stray.GUnit::StartDying(-1);
    stray.FinishDying();
    EXPECT_EQ(World().GetUnit(idx), nullptr);
    EXPECT_TRUE(truck.StoredUnits.IsEmpty());
    EXPECT_TRUE(truck.DyingStoredUnits.IsEmpty());
}

TEST_F(ContainerTest, AContainerRebuiltFromAnotherPrototypeTakesItsPassengersBack)
{
    GContainerUnit& truck = Container("units/Truck.unit");
    const int32 index = truck.WorldIdx;
    std::vector<int32> carried;
    for (int i = 0; i < 2; ++i)
    {
        carried.push_back(Soldier("units/Crew.unit").WorldIdx);
        ASSERT_TRUE(truck.StoreUnit(carried.back()));
    }
    truck.ClientSelection = 1;
    truck.GroupID = 4;
    // The new unit takes over the old one's index but is another object, so it is looked up again
    // below and the truck reference is not used any more.
    World().ReplaceUnitByPrototype(index, "units/Jeep.unit", false);
    auto& jeep = static_cast<GContainerUnit&>(*World().GetUnit(index));
    EXPECT_STREQ(jeep.GetPrototype()->FileName.CStr(), "units/Jeep.unit");
    ASSERT_EQ(jeep.StoredUnits.GetCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        // The passengers keep their order and world indices, and their owner index still fits
        // because the jeep stands under the truck's index.
        EXPECT_EQ(jeep.StoredUnits[i].Idx, carried[i]) << i;
        EXPECT_EQ(World().GetUnit(carried[i])->OwnerUnitIdx, index) << i;
        EXPECT_TRUE(World().GetUnit(carried[i])->Stored) << i;
    }
    EXPECT_EQ(jeep.ClientSelection & 1, 1);
    EXPECT_EQ(jeep.GroupID, 4);
}

// Three outcomes of placing a hero: he replaces his place holder, his prototype is missing, or a
// pilot has no place holder.
TEST_F(ContainerTest, AHeroTakesHisPlaceHoldersIndexSeatAndLooks)
{
    auto& heroPrototype = static_cast<GPInfantryUnit&>(*Prototypes.ByName["units/Hero.unit"]);
    heroPrototype.Skills.Branches[0].Skills.Add(GSkill());
    heroPrototype.Skills.Branches[0].Skills.Add(GSkill());
    Prototypes.Add<GPInfantryUnit>("units/Pilot.unit", 100.0f, ARMORTYPE_MANPOWER, UNITTYPE_PILOT);

    GContainerUnit& truck = Container("units/Truck.unit");
    GUnit& holder = Soldier("units/Ranger.unit");
    const int32 index = holder.WorldIdx;
    // This name ties the soldier to hero number 0 in the call below; the second soldier is named
    // "Hero 1" and is found with number 1.
    holder.ScriptID = "Hero 0";
    holder.HP = 0.5f;
    ASSERT_TRUE(truck.StoreUnit(index));
    holder.Color = 5;
    // Set after boarding, so the truck has not taken it over yet. It reaches the truck only when
    // the hero is put back into the seat.
    holder.ClientSelection = 1;

    GHeroInfo hero;
    hero.Hero.UnitName = "units/Hero.unit";
    hero.Hero.HeroName = u"KEY_Hero_1";
    hero.Hero.XP = 250;
    hero.Hero.SkillPoints = 2;
    hero.Hero.Rank = 3;
    // The known skills match the prototype's branch by position: false leaves skill 0 locked, true
    // opens skill 1, and the third entry has no skill to go with.
    GKnownTreeBranch& known = hero.Hero.KnownSkills[hero.Hero.KnownSkills.Add(GKnownTreeBranch())];
    known.KnownSkills.Add(false);
    known.KnownSkills.Add(true);
    known.KnownSkills.Add(true); // beyond the prototype's tree: ignored

    int32 counters[2] = {0, 0};
    ASSERT_EQ(WorldHeroes::CreateHeroUnit(World(), 0, 0, counters, hero, true, false), index);
    EXPECT_EQ(counters[0], 1);
    // The place holder has been replaced under the same index, so the hero is fetched anew and the
    // holder reference is left alone from here on.
    auto& placed = static_cast<GInfantryUnit&>(*World().GetUnit(index));
    EXPECT_STREQ(placed.GetPrototype()->FileName.CStr(), "units/Hero.unit");
    EXPECT_TRUE(placed.HeroName == GBaseString<GWChar>(u"KEY_Hero_1"));
    EXPECT_EQ(placed.XP, 250.0f);
    EXPECT_EQ(placed.SkillPoints, 2);
    EXPECT_EQ(placed.Rank, 3);
    EXPECT_TRUE(placed.KeyFigure);
    EXPECT_FALSE(placed.Skills.Branches[0].Skills[0].Available);
    EXPECT_TRUE(placed.Skills.Branches[0].Skills[1].Available);
    EXPECT_STREQ(placed.ScriptID.CStr(), "Hero 0");
    // Health and colour come from the place holder, while name, experience, skill points and rank
    // come from the hero record.
    EXPECT_EQ(placed.HP, 0.5f);
    EXPECT_EQ(placed.Color, 5);
    // Back in his seat, his selection handed to the truck as boarding does.
    EXPECT_EQ(placed.OwnerUnitIdx, truck.WorldIdx);
    EXPECT_EQ(truck.ClientSelection & 1, 1);
    EXPECT_GE(truck.FindStored(index), 0);

    // A hero whose prototype is missing leaves the place holder as it was.
    GUnit& other = Soldier("units/Ranger.unit");
    other.ScriptID = "Hero 1";
    hero.Hero.UnitName = "units/Nobody.unit";
    EXPECT_EQ(WorldHeroes::CreateHeroUnit(World(), 0, 1, counters, hero, false, false), other.WorldIdx);
    // Comparing addresses shows that the soldier was not even rebuilt; an equal index alone would
    // not prove it.
    EXPECT_EQ(World().GetUnit(other.WorldIdx), &other);
    EXPECT_STREQ(other.GetPrototype()->FileName.CStr(), "units/Ranger.unit");

    // A pilot without his place holder waits in the logic's pilot record.
    hero.Hero.UnitName = "units/Pilot.unit";
    // No unit is named for hero 7, so there is no index to return and -1 comes back. The two
    // numbers and the file name are kept instead.
    EXPECT_EQ(WorldHeroes::CreateHeroUnit(World(), 2, 7, counters, hero, true, false), -1);
    ASSERT_EQ(Frames.KeptPilots.size(), 1u);
    EXPECT_EQ(Frames.KeptPilots[0], std::make_tuple(2, 7, std::string("units/Pilot.unit")));
}

TEST_F(ContainerTest, AHeroCarriedByAHelicopterMakesItTakeOff)
{
    auto& helicopter = static_cast<GPVehicleUnit&>(*Prototypes.ByName["units/Helicopter.unit"]);
    // The helicopter comes from the base fixture and is given room for infantry here, before the
    // carrier is created, so that its seats are built with it.
    helicopter.StorageCapacity = 4;
    helicopter.StorageType = STORAGETYPE_INFANTRY;
    GContainerUnit& carrier = Container("units/Helicopter.unit");
    GUnit& holder = Soldier("units/Ranger.unit");
    const int32 index = holder.WorldIdx;
    holder.ScriptID = "Hero 0";
    ASSERT_TRUE(carrier.StoreUnit(index));
    GHeroInfo hero;
    hero.Hero.UnitName = "units/Hero.unit";
    int32 counters[2] = {0, 0};
    ASSERT_EQ(WorldHeroes::CreateHeroUnit(World(), 0, 0, counters, hero, false, false), index);
    EXPECT_EQ(World().GetUnit(index)->OwnerUnitIdx, carrier.WorldIdx);
    // Nobody gives the helicopter an order in this test, so a target can only come from placing
    // the hero in it.
    ASSERT_NE(carrier.PrimaryTarget, nullptr);
    EXPECT_EQ(carrier.PrimaryTarget->Task, TARGET_TASK_TAKEOFF);
}

TEST_F(ContainerTest, AHitVehicleIsKnockedOutForAHumanAndWreckedForTheComputer)
{
    // The vehicle kind's own wreck and knock-out, not the combat fake's.
    SetUnitKindCombat(nullptr);
    GGameVariables& variables = GetGameVariables();
    variables.Damage_Bullet_To_SoftVehicle = 1.0f;
    variables.HardcoreCriticalHP = -100.0f;
    variables.WreckReserveHP_SoftVehicles = 0.2f;
    variables.WreckDurationBeforeDying = 2;
    struct Case
    {
        int32 Controller;
        // The hit takes 8 / 400 = 0.02. From 0.06 that leaves 0.04: a human's truck is knocked out
        // and held at 0.05, the computer's simply keeps 0.04. From 0.01 it falls below zero and
        // the truck becomes a wreck.
        float HP; // before a hit of 8 of the truck's 400 points
        bool NonUsable;
        bool Wreck;
        float HPAfter;
        bool PassengerAlive;
    };
    const Case cases[] = {
        {CONTROLLER_HUMAN, 0.06f, true, false, 0.05f, true},      // knocked out below 0.05, people get out
        {CONTROLLER_COMPUTER, 0.06f, false, false, 0.04f, true},  // only a human's vehicle is knocked out
        {CONTROLLER_COMPUTER, 0.01f, false, true, -0.1f, false},  // a wreck: the people die with it
    };
    for (const Case& c : cases)
    {
        World().GetPlayer(0).ControllerType = c.Controller;
        GContainerUnit& truck = Container("units/Truck.unit");
        ProbeSoldier& crew = Soldier("units/Crew.unit");
        ASSERT_TRUE(truck.StoreUnit(crew.WorldIdx));
        truck.HP = c.HP;
        truck.TakeDamage(8.0f, WEAPONTYPE_BULLET, -1, -1, truck.Pos, 0, 1.0f);
        EXPECT_EQ(truck.NonUsable, c.NonUsable) << c.Controller << " " << c.HP;
        EXPECT_EQ(truck.IsWreck, c.Wreck) << c.Controller << " " << c.HP;
        EXPECT_NEAR(truck.HP, c.HPAfter, 1e-5f) << c.Controller << " " << c.HP;
        if (c.NonUsable || c.Wreck)
        {
            EXPECT_TRUE(truck.StoredUnits.IsEmpty());
            EXPECT_TRUE(truck.Abandoned);
            EXPECT_FALSE(crew.Stored);
            EXPECT_EQ(crew.OwnerUnitIdx, -1);
            // The crewman can still be read in the wreck case because he is dying but not yet
            // removed from the world.
            EXPECT_EQ(crew.Dying, !c.PassengerAlive);
        }
        if (!c.Wreck)
            continue;
        // A temporary wreck stands WreckDurationBeforeDying seconds.
        EXPECT_TRUE(truck.IsTemporaryWreck);
        // Two seconds are stored as 40 frames, which means 20 frames a second.
        EXPECT_EQ(static_cast<GVehicleUnit&>(truck).WreckDuration, 40);
        int32 frames = 0;
        // The frame number passed in has to rise with each call. The limit of 100 ends the loop
        // should the wreck never start dying.
        while (!truck.Dying && frames < 100)
            truck.ServerRefresh(1000 + frames++);
        EXPECT_EQ(frames, 40);
    }
    SetUnitKindCombat(&Kinds);
}

TEST_F(ContainerTest, AnEmptyEquipmentBoxGoesOnItsNextFrame)
{
    auto& box = Prototypes.Add<GPVehicleUnit>("units/Box.unit", 10.0f, ARMORTYPE_SOFT_VEHICLE, UNITTYPE_EQBOX);
    box.StorageCapacity = 2;
    box.StorageType = STORAGETYPE_ALL;
    // The box with someone inside is the counterpart: both get the same single frame, and only the
    // empty one may start to die.
    GContainerUnit& full = Container("units/Box.unit");
    ASSERT_TRUE(full.StoreUnit(Soldier("units/Ranger.unit").WorldIdx));
    GContainerUnit& empty = Container("units/Box.unit", 60.0f, 50.0f);
    full.ServerRefresh(1000);
    empty.ServerRefresh(1000);
    EXPECT_FALSE(full.Dying);
    EXPECT_TRUE(empty.Dying);
}

TEST_F(ContainerTest, ALoneOccupantMovesBetweenTheWheelAndTheGun)
{
    static_cast<GPContainerUnit*>(Prototypes.ByName["units/Truck.unit"])->CanDriverSitToGunnerPosition = true;
    GContainerUnit& truck = Container("units/Truck.unit");
    ASSERT_TRUE(truck.StoreUnit(Soldier("units/Crew.unit").WorldIdx));
    // Needs both the prototype's flag and a single occupant; the second crewman at the end takes
    // the latter away.
    ASSERT_TRUE(truck.IsHybridSeat());
    GGunner& gun = *truck.GetGunners()[0];
    // Boarding seats it at the wheel (state 2); asked to the gun it takes
    // it (1) unless the gun is hidden inside (2 again).
    EXPECT_EQ(truck.HybridPositionState, HPS_ONLY_PARTIALLYACTIVE_GUNNER);
    EXPECT_TRUE(truck.StorePositions[0].Active);
    EXPECT_EQ(truck.ActiveDriver, 0);
    truck.SeatOccupantAsGunner();
    EXPECT_EQ(truck.HybridPositionState, HPS_ONLY_PARTIALLYACTIVE_DRIVER);
    EXPECT_FALSE(truck.StorePositions[0].Active);
    EXPECT_TRUE(truck.StorePositions[1].Active);
    EXPECT_EQ(gun.Enabled, 1);
    // This is a seat index, 1 for the gun seat, and not the index of the soldier.
    EXPECT_EQ(gun.OperatorPositionIdx, 1);
    truck.SeatOccupantAsDriver();
    EXPECT_EQ(truck.HybridPositionState, HPS_ONLY_PARTIALLYACTIVE_GUNNER);
    EXPECT_TRUE(truck.StorePositions[0].Active);
    gun.OuterGunnerHidden = true;
    // A hidden gun refuses the change without harm: the occupant stays at the wheel and the state
    // does not move.
    truck.SeatOccupantAsGunner();
    EXPECT_EQ(truck.HybridPositionState, HPS_ONLY_PARTIALLYACTIVE_GUNNER);
    // A second unit aboard ends the hybrid seat.
    gun.OuterGunnerHidden = false;
    ASSERT_TRUE(truck.StoreUnit(Soldier("units/Crew.unit").WorldIdx));
    EXPECT_FALSE(truck.IsHybridSeat());
    EXPECT_EQ(truck.HybridPositionState, HPS_NO_HYBRID_POSITION);
    static_cast<GPContainerUnit*>(Prototypes.ByName["units/Truck.unit"])->CanDriverSitToGunnerPosition = false;
}

// The AI's side strength counts the people who man a vehicle's mounts in
// the open as a target class of their own (the exposed-crew row): a
// manned shootable mount adds its operator's hit points; a covered,
// disabled or empty mount, or a hybrid seat whose occupant drives, adds
// none.
TEST_F(ContainerTest, ExposedGunCrewsCountInTheSideStrength)
{
    auto& prototype = Prototypes.Add<GPVehicleUnit>("units/Gun Truck.unit", 400.0f, ARMORTYPE_SOFT_VEHICLE,
                                                    UNITTYPE_APC);
    prototype.Drivers.Add(new GPTurnInAngleDriver());
    GPGunner& gun = AddGunner(prototype, WEAPONTYPE_BULLET, 10.0f, 40.0f);
    prototype.StorageCapacity = 2;
    prototype.CrewCount = 2;
    prototype.StorageType = STORAGETYPE_INFANTRY;
    struct Case
    {
        const char* What;
        bool Shootable;
        int32 Crew;
        int32 Enabled;
        GHybridPositionStateType Hybrid;
        float Expected;
    };
    // The gunner's operator stands at half his hit points.
    const Case cases[] = {
        {"manned in the open", true, 2, 1, HPS_NO_HYBRID_POSITION, 50.0f},
        {"occupant shooting from a hybrid seat", true, 2, 1, HPS_ONLY_PARTIALLYACTIVE_DRIVER, 50.0f},
        {"occupant driving from a hybrid seat", true, 2, 1, HPS_ONLY_PARTIALLYACTIVE_GUNNER, 0.0f},
        {"mount under armour", false, 2, 1, HPS_NO_HYBRID_POSITION, 0.0f},
        {"mount disabled", true, 2, 0, HPS_NO_HYBRID_POSITION, 0.0f},
        {"only a driver aboard", true, 1, 1, HPS_NO_HYBRID_POSITION, 0.0f},
    };
    for (const Case& c : cases)
    {
        // Set on the prototype's gunner before the truck of this case is created.
        gun.ShootablePosition = c.Shootable;
        GContainerUnit& truck = Container("units/Gun Truck.unit", 50.0f, 50.0f, 1);
        for (int32 i = 0; i < c.Crew; ++i)
        {
            ProbeSoldier& crew = Soldier("units/Crew.unit", 1);
            crew.HP = 0.5f;
            ASSERT_TRUE(truck.StoreUnit(crew.WorldIdx)) << c.What;
        }
        // Both values are forced after boarding, since filling the seats sets them and would
        // overwrite anything set earlier.
        truck.GetGunners()[0]->Enabled = c.Enabled;
        truck.HybridPositionState = c.Hybrid;
        GArray<int32> defenders;
        defenders.Add(truck.WorldIdx);
        float firepower[kDamageRows] = {};
        float strength[kDamageRows] = {};
        World().GetSideStrength(GArray<int32>(), defenders, firepower, strength, false, false, false);
        EXPECT_FLOAT_EQ(strength[kDamageRowExposedCrew], c.Expected) << c.What;
        // The truck's own 400 points count in the row of its armour in every case, so the crew's
        // points come on top in their own row and are not taken from the vehicle.
        EXPECT_FLOAT_EQ(strength[ARMORTYPE_SOFT_VEHICLE], 400.0f) << c.What;
    }
}
