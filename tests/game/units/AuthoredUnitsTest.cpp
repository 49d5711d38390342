// The authored unit set under data/: every file loads with its ancestors,
// the kinds say what their files mean, the models they name exist, and
// their gunners settle as the rules ask once resources load.

#include <filesystem>
#include <string>

#include "core/dstruct/Localizer.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/UnitTestSupport.h"
#include "game/world/base/GameVariables.h"

namespace
{
// The macro is a string literal, so the compiler joins it with "/data" into one path.
const std::string kData = TESS_SOURCE_DIR "/data";

// Builds a registry from the authored files for each test and gives the test engine a model for
// every name they use, so that mounts can find their nodes without real model files being read.
class AuthoredUnitsTest : public UnitFilesTest
{
protected:
    void SetUp() override
    {
        // Runs first because the lines below use the scratch folder it prepares.
        UnitFilesTest::SetUp();
        // The authored data, not the scratch folder's language table.
        std::filesystem::remove(Dir / "locales/common.loc");
        // From here names resolve against the authored data as well as the scratch folder. This
        // has to come before the registry is built, or the authored files would not be found.
        UseScratchSearchPaths(Dir, {kData.c_str()});
        // Set before the build, so the prototypes' display names and the Lookup in
        // InfantryFamilyInherits use the same language.
        GLocalizer::Get().SetLanguage(0);
        Registry = Build();
        // Every model an authored file names, with the nodes the mounts use.
        for (int i = 0; i < Registry->GetCount(); ++i)
        {
            // A unit may name a normal model, a wreck, both or neither; empty names are skipped so
            // that no nameless model is added.
            const GPUnit* unit = Registry->GetPrototype(i);
            for (const GBaseString<char>* name : {&unit->ModelName, &unit->WreckModelName})
                if (!name->IsEmpty())
                    Engine.AddModel(name->CStr(), {"gun0h", "gun0v", "gun0m0", "gun0m1", "gun1m0"});
        }
    }

    // Asks with both flags false, which suits tests that read the plain records.
    // MountsSettleWhenResourcesLoad passes true for both, since it checks values that need loaded
    // resources.
    const GPUnit* Get(const char* name) { return Registry->GetPUnit(name, false, false); }

    // Owns the prototypes; the raw pointers from Get and GetPrototype are valid while it lives.
    // GoogleTest makes a new fixture for each test, so no test sees changes another made.
    std::unique_ptr<GUnitPrototypeRegistry> Registry;
};
} // namespace

TEST_F(AuthoredUnitsTest, EveryFileLoadsAndItsModelsExist)
{
    // A floor on the count, because with an empty or unread data folder the loop below would check
    // nothing and still pass.
    ASSERT_GE(Registry->GetCount(), 20);
    for (int i = 0; i < Registry->GetCount(); ++i)
    {
        const GPUnit* unit = Registry->GetPrototype(i);
        for (const GBaseString<char>* name : {&unit->ModelName, &unit->WreckModelName})
            if (!name->IsEmpty())
            {
                // Looks at the real disk, not at the engine: SetUp adds every named model to the
                // engine, so asking the engine would succeed even for a file that is missing.
                EXPECT_TRUE(std::filesystem::exists(kData + "/" + name->CStr()))
                    << unit->FileName.CStr() << " names " << name->CStr();
            }
        // Projectiles are named by file, so each name must lead back to a prototype in the same
        // registry.
        for (const GPGunner* gunner : unit->Gunners)
            for (const GBaseString<char>& projectile : gunner->ProjectileNames)
                EXPECT_NE(Get(projectile.CStr()), nullptr) << unit->FileName.CStr();
    }
    for (int size = 1; size <= 9; ++size)
    {
        // The sizes run without a gap from 1 to 9, and the expected UnitSize grows by two thirds a
        // step: size 1 gives about 0.667, size 3 gives 2 and size 9 gives 6.
        const std::string name = "units/misc/barrier_size_" + std::to_string(size) + ".unit";
        const GPUnit* barrier = Get(name.c_str());
        ASSERT_NE(barrier, nullptr) << name;
        EXPECT_TRUE(barrier->IsBarrier());
        EXPECT_FLOAT_EQ(barrier->UnitSize, float(size) * 2.0f / 3.0f);
    }
    EXPECT_TRUE(Get("units/coverpoint.unit")->IsCoverpoint());
    EXPECT_TRUE(static_cast<const GPCoverpointUnit*>(Get("units/coverpoint kneeling.unit"))->KneelingCover);
}

// Compares children with their base, to show that a child replaces what it names and keeps the
// rest: the ranger has its own price but the base's model.
TEST_F(AuthoredUnitsTest, InfantryFamilyInherits)
{
    const GPUnit* base = Get("units/QZR - Infantry/Infantry.unit");
    const GPUnit* ranger = Get("units/QZR - Infantry/Ranger.unit");
    const GPUnit* lookout = Get("units/QZR - Infantry/Ranger Lookout.unit");
    const GPUnit* post = Get("units/QZR - Infantry/Ranger Post.unit");
    ASSERT_NE(ranger, nullptr);
    EXPECT_NE(ranger->Price, base->Price);
    EXPECT_EQ(ranger->Gunners.GetCount(), 2);
    EXPECT_STREQ(ranger->ModelName.CStr(), base->ModelName.CStr());
    EXPECT_EQ(ranger->UnitIcon, 21);
    // The lookout ends up with one gunner where the ranger has two, and that gunner still has the
    // ammo of the base's first one. The count is asserted first because the next line indexes the
    // list.
    ASSERT_EQ(lookout->Gunners.GetCount(), 1);
    EXPECT_EQ(lookout->Gunners[0]->Ammo, base->Gunners[0]->Ammo);
    EXPECT_TRUE(post->IsCoverpoint());
    EXPECT_EQ(post->Price, 0);
    EXPECT_EQ(ranger->UnitStateDescriptions.GetCount(), 5);
    // The file's name goes through the language table, so the expectation is looked up the same
    // way and holds whatever the table says for it.
    EXPECT_EQ(ranger->DisplayName, GLocalizer::Get().Lookup("Ranger"));
}

TEST_F(AuthoredUnitsTest, ProjectilesNameTheirFlightLaws)
{
    struct Case
    {
        const char* File;
        GProjectileType Law;
    };
    const Case cases[] = {{"units/misc/grenade.unit", PROJECTILE_BALLISTIC},
                          {"units/misc/rocket.unit", PROJECTILE_RPG},
                          {"units/misc/guided missile.unit", PROJECTILE_GUIDED},
                          {"units/misc/cluster bomb.unit", PROJECTILE_BALLISTIC},
                          {"units/misc/bomblet.unit", PROJECTILE_BALLISTIC},
                          {"units/misc/c4.unit", PROJECTILE_BALLISTIC}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.File);
        const GPUnit* unit = Get(c.File);
        ASSERT_NE(unit, nullptr);
        ASSERT_TRUE(unit->IsProjectile());
        ASSERT_EQ(unit->Drivers.GetCount(), 1);
        // The kind is asserted before the cast, since static_cast does not check it; reading
        // ProjectileType from another driver class would be undefined.
        ASSERT_EQ(unit->Drivers[0]->DriverKind, GPDriver::KindProjectile);
        EXPECT_EQ(static_cast<const GPProjectileDriver*>(unit->Drivers[0])->ProjectileType, c.Law);
    }
    const auto* rocket = static_cast<const GPProjectileDriver*>(Get("units/misc/rocket.unit")->Drivers[0]);
    EXPECT_FLOAT_EQ(rocket->MaxFuel, 30.0f);
    const auto* cluster = static_cast<const GPProjectileUnit*>(Get("units/misc/cluster bomb.unit"));
    EXPECT_EQ(cluster->ClusterCount, 3);
    EXPECT_FLOAT_EQ(cluster->DeploymentAltitude, 10.0f);
    // The projectile a cluster bomb releases is itself a name, which must resolve in the registry
    // like a gunner's.
    EXPECT_NE(Get(cluster->ClusterProjectile.CStr()), nullptr);
    EXPECT_EQ(static_cast<const GPProjectileUnit*>(Get("units/misc/c4.unit"))->TimeBombCountdown, 100);
}

TEST_F(AuthoredUnitsTest, VehiclesCarryTheirRecords)
{
    const auto* tank = static_cast<const GPVehicleUnit*>(Get("units/QZR - Vehicles/Tank.unit"));
    // A static_cast keeps a null pointer null, so this check after the cast still catches a
    // missing file.
    ASSERT_NE(tank, nullptr);
    EXPECT_TRUE(tank->IsMobileVehicle());
    EXPECT_EQ(tank->Drivers[0]->DriverKind, GPDriver::KindTurnInPlace);
    EXPECT_TRUE(tank->Gunners[0]->HasTurret());
    EXPECT_EQ(tank->Gunners[0]->WeaponType, WEAPONTYPE_AP);
    // Front over side over back, strictly, so equal values fail as well. The top is only required
    // to have some armour, not a place in that order.
    EXPECT_GT(tank->FrontArmor, tank->SideArmor);
    EXPECT_GT(tank->SideArmor, tank->BackArmor);
    EXPECT_GT(tank->TopArmor, 0.0f);
    EXPECT_EQ(tank->StorageCapacity, 3);
    EXPECT_TRUE(tank->OnlyCrewCanDriveThisUnit);
    EXPECT_FALSE(tank->WreckModelName.IsEmpty());

    const auto* truck = static_cast<const GPVehicleUnit*>(Get("units/QZR - Vehicles/Truck.unit"));
    EXPECT_EQ(truck->Drivers[0]->DriverKind, GPDriver::KindTurnInAngle);
    EXPECT_EQ(truck->UnloadDirection, UNLOAD_DIRECTION_RIGHT);
    // More places than crew, so the truck has room for passengers once its crew is aboard.
    EXPECT_GT(truck->StorageCapacity, truck->CrewCount);

    const GPUnit* gun = Get("units/QZR - Vehicles/Field Gun.unit");
    EXPECT_STREQ(gun->GetUnitStateText(UNITSTATE_FIREPOSITION).CStr(), "fire");

    const GPUnit* house = Get("buildings/house.unit");
    EXPECT_TRUE(house->IsBuilding());
    EXPECT_TRUE(house->CanStoredUnitUseOwnGunners());
}

TEST_F(AuthoredUnitsTest, MountsSettleWhenResourcesLoad)
{
    // Both prototypes are loaded with their resources, because the gunner values checked below are
    // settled at that point and not read straight from the file.
    GPUnit* ranger = Registry->GetPUnit("units/QZR - Infantry/Ranger.unit", true, true);
    GPUnit* tank = Registry->GetPUnit("units/QZR - Vehicles/Tank.unit", true, true);
    const GPGunner* rifle = ranger->Gunners[0];
    const GPGunner* grenade = ranger->Gunners[1];
    const GPGunner* turret = tank->Gunners[0];
    EXPECT_EQ(rifle->MaxSpinGear, 1);
    EXPECT_EQ(turret->MaxSpinGear, 20);
    // A lower bound that follows the turret's own speed: a RotationSpeed of 40 would need an arc
    // of at least 2 * 40 / 20 = 4. Raising the speed in the file without a wide enough arc has to
    // be met by the settled value.
    EXPECT_GE(turret->WeaponFireArcAngle, 2.0f * turret->HorizontalRotation->RotationSpeed / 20.0f);
    // The ranger's two gunners settle differently: the rifle does its damage directly, with no
    // arc, while the grenade flies ballistically and unguided.
    EXPECT_TRUE(rifle->DirectDamage);
    EXPECT_FALSE(rifle->IsBallistic());
    EXPECT_TRUE(grenade->IsBallistic());
    EXPECT_FALSE(grenade->IsGuided());
    ASSERT_EQ(grenade->ProjectilePrototypes.GetCount(), 1);
    // Loading the ranger alone was enough to load the projectile its gunner throws; nothing here
    // asked for it separately.
    EXPECT_TRUE(grenade->ProjectilePrototypes[0]->ResourcesLoaded);
    // Two muzzles match the nodes gun0m0 and gun0m1 that SetUp gives each model; gun1m0 carries
    // another gun's number and is not counted.
    EXPECT_EQ(turret->MuzzleNodes.GetCount(), 2);
    // A node index of 0 or more means the node was found.
    EXPECT_GE(turret->HorizontalNode, 0);
}

// Every name the race tables and the rule lists give is an authored
// prototype of the kind its users take it for: a delivery, support, drop or
// purchase that names a missing file is refused at run time, silently.
TEST_F(AuthoredUnitsTest, RaceTablesAndRuleListsNamePrototypesOfTheirKind)
{
    const GGameVariables& v = GetGameVariables();
    // The dynamic_cast gives nullptr both for a missing file and for a unit that is not a vehicle,
    // so one null check at each use covers the two.
    auto vehicle = [this](const GBaseString<char>& name) {
        return dynamic_cast<const GPVehicleUnit*>(Get(name.CStr()));
    };
    for (int race = 0; race < kRaceCount; ++race)
    {
        SCOPED_TRACE(race);
        // Single and multiplayer-table names are checked as a pair, so a change to just one of
        // them cannot slip by.
        for (const GBaseString<char>* heli : {&v.TransportHeli[race], &v.MultiTransportHeli[race]})
        {
            const GPVehicleUnit* transport = vehicle(*heli);
            ASSERT_NE(transport, nullptr) << heli->CStr();
            EXPECT_EQ(transport->UnitType, UNITTYPE_TRANSPORT_HELICOPTER);
            // Places left for passengers once vehicle places and crew are taken off: a capacity of
            // 12 with 2 for vehicles and 2 crew would leave 8. A result of 0 fails, as such a
            // helicopter could bring nobody.
            EXPECT_GT(transport->StorageCapacity - transport->VehicleStorageCapacity - transport->CrewCount, 0);
        }
        for (const GBaseString<char>* plane : {&v.TransportPlane[race], &v.MultiTransportPlane[race]})
        {
            const GPVehicleUnit* transport = vehicle(*plane);
            ASSERT_NE(transport, nullptr) << plane->CStr();
            // Unlike the helicopters, the planes must have room for at least one vehicle.
            EXPECT_GE(transport->VehicleStorageCapacity, 1);
        }
        // The null test comes first and short-circuits, so a missing file is reported by name
        // instead of being followed.
        for (const GBaseString<char>* man : {&v.Pilot[race], &v.Crew[race], &v.Engineer[race], &v.MultiPilot[race],
                                             &v.MultiCrew[race], &v.MultiEngineer[race]})
            EXPECT_TRUE(Get(man->CStr()) != nullptr && Get(man->CStr())->IsInfantry()) << man->CStr();
        for (const GBaseString<char>* strike :
             {&v.AirStrike[race], &v.Bombardment[race], &v.MultiAirStrike[race], &v.MultiBombardment[race]})
        {
            const GPVehicleUnit* aircraft = vehicle(*strike);
            ASSERT_NE(aircraft, nullptr) << strike->CStr();
            EXPECT_EQ(aircraft->UnitType, UNITTYPE_ASSAULT_AIRPLANE);
            EXPECT_GE(aircraft->Gunners.GetCount(), 1);
            // Asserted so that the index on the next line is in range.
            ASSERT_EQ(aircraft->Drivers.GetCount(), 1);
            EXPECT_GT(static_cast<const GPAssaultAirplaneDriver*>(aircraft->Drivers[0])->FlightHeight, 0.0f);
        }
        for (const GBaseString<char>* flight : {&v.Recon[race], &v.MultiRecon[race]})
            EXPECT_EQ(static_cast<const GPProjectileDriver*>(Get(flight->CStr())->Drivers[0])->ProjectileType,
                      PROJECTILE_RECON);
        // Recon flights and missile strikes share the projectile driver class, and ProjectileType
        // alone tells them apart.
        for (const GBaseString<char>* flight : {&v.MissileStrike[race], &v.MultiMissileStrike[race]})
        {
            const auto* cruise = static_cast<const GPProjectileDriver*>(Get(flight->CStr())->Drivers[0]);
            EXPECT_EQ(cruise->ProjectileType, PROJECTILE_CRUISE);
            // 20 / 1.5 is about 13.33; the file's value is compared as a float within rounding.
            EXPECT_FLOAT_EQ(cruise->CruiseNearDistTrigger, 20.0f / 1.5f);
        }
        ASSERT_NE(Get(v.Satellite[race].CStr()), nullptr);
        EXPECT_EQ(Get(v.Satellite[race].CStr())->UnitType, UNITTYPE_SATELLITE);
    }
    // The bombardment's three gunners drop along its flight.
    EXPECT_EQ(Get(v.Bombardment[0].CStr())->Gunners.GetCount(), 3);
    // The list must have a first entry before it is read below; later entries are not looked at
    // here.
    ASSERT_FALSE(v.MultiTCSs.IsEmpty());
    const GPVehicleUnit* tcs = vehicle(v.MultiTCSs[0]);
    ASSERT_NE(tcs, nullptr);
    EXPECT_EQ(tcs->UnitType, UNITTYPE_TCS);
    EXPECT_TRUE(tcs->IsMobileVehicle());
    EXPECT_GT(tcs->Cargo, 0);
    const GPVehicleUnit* box = vehicle(v.EquipmentBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->UnitType, UNITTYPE_EQBOX);
    EXPECT_EQ(box->StorageType, STORAGETYPE_EQUIPMENT);
    EXPECT_GT(box->StorageCapacity, 0);
    // The equipment lists (the sides' order choices and the dropped
    // container's contents) name what a soldier can take: equipment units,
    // not the projectiles their gunners throw.
    for (const GArray<GBaseString<char>>* list : {&v.QZREquipments, &v.OPFEquipments, &v.DropEquipments})
    {
        // An empty list would skip the loop and pass unseen, so it is refused on its own.
        EXPECT_FALSE(list->IsEmpty());
        for (const GBaseString<char>& gear : *list)
        {
            const GPUnit* item = Get(gear.CStr());
            EXPECT_TRUE(item != nullptr && item->IsEquipment()) << gear.CStr();
        }
    }
    // The engineers' mine of a supply vehicle bought in a match.
    const auto* mine = dynamic_cast<const GPEquipmentUnit*>(Get("units/equipment/Eq Tankmine.unit"));
    // Null here means either that the file is missing or that it is not an equipment unit.
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->EquipmentType, EQUIPMENT_TYPE_TANKMINE);
    EXPECT_EQ(mine->Pieces, 1);
}

// The capture flag and the landing zone: their building kinds, a reach to
// capture them, the flag's fuel, and a landing zone's offers for every side
// name prototypes.
TEST_F(AuthoredUnitsTest, FlagAndLandingZoneBuildings)
{
    const auto* flag = dynamic_cast<const GPBuildingUnit*>(Get("buildings/flag.unit"));
    const auto* zone = dynamic_cast<const GPBuildingUnit*>(Get("buildings/landing zone.unit"));
    // Both pointers come from dynamic_cast, so these checks prove the building kind as well as the
    // file.
    ASSERT_NE(flag, nullptr);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(flag->BuildingType, BUILDINGTYPE_FLAG);
    EXPECT_EQ(zone->BuildingType, BUILDINGTYPE_LANDING);
    EXPECT_GT(flag->CaptureRange, 0.0f);
    EXPECT_GT(zone->CaptureRange, 0.0f);
    EXPECT_GE(flag->Cargo, 1);
    for (const GArray<GBuyOption>* options : {&zone->QZRBuyOptions, &zone->SOVBuyOptions, &zone->TerrorBuyOptions})
    {
        // Each side needs at least one offer; without this an empty list would pass the loop
        // untested.
        ASSERT_FALSE(options->IsEmpty());
        for (const GBuyOption& option : *options)
        {
            const GPUnit* unit = Get(option.Unit.CStr());
            // An offer must be a vehicle that can move; naming an existing prototype of another
            // kind is not enough.
            EXPECT_TRUE(unit != nullptr && unit->IsMobileVehicle()) << option.Unit.CStr();
        }
    }
}
