// Gunner prototypes: what a mount resolves when its unit's resources load.

#include <cmath>
#include <string>

#include "game/units/unit/PGunner.h"
#include "game/units/UnitTestSupport.h"

namespace
{
// The flight kind sits on the projectile's own driver, not on the mount that fires it, so a gunner
// has to resolve its projectile before it can tell how its shots fly.
const char* const kBallistic = R"(
    struct GPDriver*[] Drivers = 1 { GPProjectileDriver { enum GProjectileType ProjectileType = PROJECTILE_BALLISTIC; } };)";
const char* const kGuided = R"(
    struct GPDriver*[] Drivers = 1 { GPProjectileDriver { enum GProjectileType ProjectileType = PROJECTILE_GUIDED; } };)";
// Speeds are in degrees per second here and become radians per logic frame when read, at 20 frames
// a second: 90 turns into about 0.0785 and 45 into about 0.0393.
const char* const kTurret = R"(
    struct GPGunnerHorizontalRotation* HorizontalRotation = { float_degs RotationSpeed = 90; };
    struct GPGunnerVerticalRotation* VerticalRotation = { float_degs RotationSpeed = 45; };)";

// Keeps the registry as a member so that the prototypes a test looks at stay alive after Load
// returns.
class PGunnerTest : public UnitFilesTest
{
protected:
    void SetUp() override
    {
        UnitFilesTest::SetUp();
        // The order of these names matters, because a node's position in the list is the index the
        // tests expect: gun0h is 0, gun0v 1, gun0pm0 4 and gunmount 6. The brass node belongs to
        // mount 1, so mount 0 must not pick it up.
        Engine.AddModel("models/m.4dp", {"gun0h", "gun0v", "gun0m0", "gun0m1", "gun0pm0", "gun0s0", "gunmount",
                                         "rocket0", "rocket1", "gun1brass0"});
        Engine.AddModel("models/own.4dp", {"gun0m0", "gun0flame0"});
        // Both projectile files have to exist before a registry is built, since gunners name them
        // by path and resolve them while their own unit loads.
        Write("units/shell.unit", Unit("GPProjectileUnit", std::string("modelfilename ModelName = \"models/m.4dp\";") + kBallistic));
        Write("units/missile.unit", Unit("GPProjectileUnit", std::string("modelfilename ModelName = \"models/m.4dp\";") + kGuided));
    }

    // A unit of the class with one gunner of the given members.
    GPUnit* Load(const std::string& unitClass, const std::string& gunner, const std::string& extra = "")
    {
        // The same file name is overwritten on each call, so a test can load many variants in a
        // loop without thinking up names.
        Write("units/u.unit", Unit(unitClass, "modelfilename ModelName = \"models/m.4dp\";\n" + extra +
                                                  "\nstruct GPGunner*[] Gunners = 1 { {" + gunner + "} };"));
        // A fresh registry replaces the previous one and reads the rewritten file. Treat pointers
        // from an earlier Load as gone after this line.
        Registry = Build();
        return Registry->GetPUnit("units/u.unit", true, false);
    }

    std::unique_ptr<GUnitPrototypeRegistry> Registry;
};
} // namespace

TEST_F(PGunnerTest, MountNodesComeFromTheUnitModel)
{
    const GPGunner* gunner = Load("GPVehicleUnit", kTurret)->Gunners[0];
    EXPECT_EQ(gunner->HorizontalNode, 0);
    EXPECT_EQ(gunner->VerticalNode, 1);
    // The two muzzles are gun0m0 and gun0m1. The parallel muzzle gun0pm0 is left out, as it
    // belongs to the twin weapon.
    EXPECT_EQ(gunner->MuzzleNodes.GetCount(), 2);
    EXPECT_EQ(gunner->SlideNodes.GetCount(), 1);
    EXPECT_EQ(gunner->MountNode, 6);
    EXPECT_EQ(gunner->RocketNodes.GetCount(), 2);
    EXPECT_EQ(gunner->BrassNodes.GetCount(), 0);
    EXPECT_EQ(Log().find("No gun0m0"), std::string::npos);
}

TEST_F(PGunnerTest, OwnModelGivesTheMuzzlesAndAMissingMuzzleWarns)
{
    // With a model of its own the gunner takes its nodes from there: one muzzle, where the unit's
    // model would have given two. HorizontalNode stays -1 although the unit's model does have a
    // gun0h.
    const GPUnit* unit = Load("GPVehicleUnit", "modelfilename ModelName = \"models/own.4dp\";");
    ASSERT_EQ(unit->Gunners.GetCount(), 1);
    const GPGunner* own = unit->Gunners[0];
    EXPECT_NE(own->ModelHandle, 0u);
    EXPECT_EQ(own->MuzzleNodes.GetCount(), 1);
    EXPECT_EQ(own->FlameNodes.GetCount(), 1);
    EXPECT_EQ(own->HorizontalNode, -1);

    // The NULL entry keeps its place, so the last gunner is number 2 and looks for gun2m0, which
    // the model lacks. Gunner 0 finds its muzzle and stays quiet.
    Write("units/two.unit", Unit("GPVehicleUnit", "modelfilename ModelName = \"models/m.4dp\";\n"
                                                  "struct GPGunner*[] Gunners = 3 { { }, NULL, { } };"));
    Registry = Build();
    Registry->GetPUnit("units/two.unit", true, false);
    EXPECT_NE(Log().find("No gun2m0 in unit units/two.unit"), std::string::npos);
    EXPECT_EQ(Log().find("No gun0m0 in unit units/two.unit"), std::string::npos);
}

TEST_F(PGunnerTest, ParallelWeaponGetsItsOwnPrototype)
{
    // The descriptor sets damage, reload time and radius but no range or height, so the twin must
    // take those two from the parent mount.
    const GPGunner* gunner = Load("GPVehicleUnit", std::string(kTurret) + R"(
        float_m MaxRange = 60; float_m GunnerHeight = 3; float_deg WeaponFireArcAngle = 20;
        float DamageRadius = 6;
        struct GParallelGunnerDescriptor* ParallelGunnerDescriptor = {
            enum GWeaponType WeaponType = WEAPONTYPE_BULLET; float Damage = 5; int ReloadTime = 7;
            float DamageRadius = 1.5;
            unitfilename[] ProjectileNames = 1 { "units/shell.unit" }; };)")
                                 ->Gunners[0];
    const GPGunner* twin = gunner->ParallelPrototype;
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->ParentGunner, 0);
    EXPECT_TRUE(twin->InfiniteAmmo);
    EXPECT_TRUE(twin->AutoShot);
    EXPECT_FLOAT_EQ(twin->Damage, 5.0f);
    EXPECT_EQ(twin->ReloadTime, 7);
    // Lengths in metres shrink by two thirds when read: the parent's 60 m range becomes 40 and its
    // 3 m height becomes 2.
    EXPECT_FLOAT_EQ(twin->MaxRange, 40.0f);
    EXPECT_FLOAT_EQ(twin->GunnerHeight, 2.0f);
    // Area radii are plain numbers in the file, not metres.
    EXPECT_FLOAT_EQ(gunner->DamageRadius, 6.0f);
    EXPECT_FLOAT_EQ(twin->DamageRadius, 1.5f);
    // The twin has no turning gear of its own, even though the parent was given a turret.
    EXPECT_EQ(twin->HorizontalRotation, nullptr);
    // Its muzzle is the parallel one of mount 0.
    ASSERT_EQ(twin->MuzzleNodes.GetCount(), 1);
    EXPECT_EQ(twin->MuzzleNodes[0], 4);
    ASSERT_EQ(twin->ProjectilePrototypes.GetCount(), 1);
    // Direct damage by default: the projectile does not make it ballistic.
    EXPECT_FALSE(twin->IsBallistic());
}

TEST_F(PGunnerTest, FlightKindComesFromTheFirstProjectile)
{
    // Direct damage is the default and switches both flight kinds off, even for a ballistic shell.
    // Without it the first projectile decides, so missile before shell means guided, and a gunner
    // with no projectile is neither.
    struct Case
    {
        const char* gunner;
        bool ballistic;
        bool guided;
    } cases[] = {
        {"unitfilename[] ProjectileNames = 1 { \"units/shell.unit\" };", false, false},
        {"bool DirectDamage = false; unitfilename[] ProjectileNames = 1 { \"units/shell.unit\" };", true, false},
        {"bool DirectDamage = false; unitfilename[] ProjectileNames = 2 { \"units/missile.unit\", \"units/shell.unit\" };",
         false, true},
        {"bool DirectDamage = false;", false, false},
    };
    for (const Case& c : cases)
    {
        const GPGunner* gunner = Load("GPVehicleUnit", c.gunner)->Gunners[0];
        EXPECT_EQ(gunner->IsBallistic(), c.ballistic) << c.gunner;
        EXPECT_EQ(gunner->IsGuided(), c.guided) << c.gunner;
    }
}

TEST_F(PGunnerTest, GearsAndArcSettleByOwnerKind)
{
    // Vehicles end with 20 gears even when the file asks for 3. Infantry keeps a given 7, and
    // infantry or equipment with a full turret and no gear count settles at 1.
    struct Case
    {
        const char* unitClass;
        std::string gunner;
        int gears;
    } cases[] = {
        {"GPInfantryUnit", kTurret, 1},
        {"GPInfantryUnit", "int MaxSpinGear = 7;", 7},
        {"GPVehicleUnit", std::string(kTurret) + "int MaxSpinGear = 3;", 20},
        {"GPVehicleUnit", "", 20},
        {"GPEquipmentUnit", kTurret, 1},
        {"GPEquipmentUnit", "enum GGunnerType GunnerType = GUNNERTYPE_C4;", 20},
    };
    for (const Case& c : cases)
    {
        const GPGunner* gunner = Load(c.unitClass, c.gunner)->Gunners[0];
        EXPECT_EQ(gunner->MaxSpinGear, c.gears) << c.unitClass << " " << c.gunner;
        if (gunner->HorizontalRotation != nullptr)
        {
            // No arc is given in these files, so it settles at twice one gear step. For 90 degrees
            // a second that is 2 * 0.0785 / 20, about 0.00785 radians, on a vehicle, and about
            // 0.157 with a single gear.
            EXPECT_FLOAT_EQ(gunner->WeaponFireArcAngle, 2.0f * gunner->HorizontalRotation->RotationSpeed / float(c.gears));
        }
    }
}

TEST_F(PGunnerTest, SettledValuesDoNotDependOnReloading)
{
    // One degree is about 0.01745 radians, above the 0.00785 that a 20-gear turret needs, so the
    // file's arc should survive loading.
    GPUnit* unit = Load("GPVehicleUnit", std::string(kTurret) + "float_deg WeaponFireArcAngle = 1;");
    const GPGunner* gunner = unit->Gunners[0];
    const float arc = gunner->WeaponFireArcAngle;
    // Unloading drops the resources but leaves the prototype object in place, so unit and gunner
    // may still be read. The next GetPUnit settles values that are already settled, and must not
    // shift them.
    Registry->UnloadUnused();
    EXPECT_FALSE(unit->ResourcesLoaded);
    Registry->GetPUnit("units/u.unit", true, false);
    EXPECT_EQ(gunner->MaxSpinGear, 20);
    EXPECT_FLOAT_EQ(gunner->WeaponFireArcAngle, arc);
}

TEST_F(PGunnerTest, WideArcStaysAndGearlessArcIsNotWidened)
{
    // 90 degrees is far wider than two gear steps, so the settling leaves it at half pi.
    const GPGunner* wide = Load("GPVehicleUnit", std::string(kTurret) + "float_deg WeaponFireArcAngle = 90;")->Gunners[0];
    EXPECT_NEAR(wide->WeaponFireArcAngle, 3.14159265f / 2.0f, 1e-6f);
    // An infantry mount that only turns has no gears to step by.
    const GPGunner* bare =
        Load("GPInfantryUnit", "struct GPGunnerHorizontalRotation* HorizontalRotation = { };")->Gunners[0];
    // With zero gears the usual step would divide by zero, which gives infinity or NaN. The finite
    // check guards against that, and the arc is expected to stay at 0.
    EXPECT_EQ(bare->MaxSpinGear, 0);
    EXPECT_TRUE(std::isfinite(bare->WeaponFireArcAngle));
    EXPECT_FLOAT_EQ(bare->WeaponFireArcAngle, 0.0f);
}

TEST_F(PGunnerTest, BurstWithoutReshotTimeIsRefused)
{
    // Three shots in a burst need a ReshotTime to space them, and none is given. A BurstShot of 1
    // has nothing to space and loads normally.
    Write("units/burst.unit", Unit("GPVehicleUnit", "modelfilename ModelName = \"models/m.4dp\";\n"
                                                    "struct GPGunner*[] Gunners = 1 { { int BurstShot = 3; } };"));
    Write("units/single.unit", Unit("GPVehicleUnit", "modelfilename ModelName = \"models/m.4dp\";\n"
                                                     "struct GPGunner*[] Gunners = 1 { { int BurstShot = 1; } };"));
    Registry = Build();
    EXPECT_TRUE(Registry->GetPUnit("units/single.unit", true, false)->ResourcesLoaded);
    // The death test runs the failing load in a child process, so the abort does not end the test
    // run. The message must name both the file and the gunner's index.
    EXPECT_DEATH(Registry->GetPUnit("units/burst.unit", true, false), "units/burst.unit: gunner 0 fires bursts");
}

TEST_F(PGunnerTest, ProjectilesAreHeldWhileTheMountIsLoaded)
{
    GPUnit* unit = Load("GPVehicleUnit", "bool DirectDamage = false; unitfilename[] ProjectileNames = 2 { "
                                         "\"units/shell.unit\", \"units/none.unit\" };");
    // Passing false asks for the prototype without loading its resources, so finding them loaded
    // here shows that the mount did it.
    GPUnit* shell = Registry->GetPUnit("units/shell.unit", false, false);
    EXPECT_TRUE(shell->ResourcesLoaded);
    // One of the two references is the mount's; the count falls back to 1 once the unit is
    // unloaded.
    EXPECT_EQ(shell->GetRefCount(), 2);
    EXPECT_NE(Log().find("No unit prototype found for 'units/none.unit'"), std::string::npos);
    ASSERT_EQ(unit->Gunners[0]->ProjectilePrototypes.GetCount(), 2);
    // An unknown name logs a warning and leaves a null in its slot, so the prototypes stay in step
    // with ProjectileNames. Code that walks the array has to expect nulls.
    EXPECT_EQ(unit->Gunners[0]->ProjectilePrototypes[1], nullptr);

    // Giving the unit back lets the projectile go as well.
    Registry->UnloadUnused();
    EXPECT_FALSE(unit->ResourcesLoaded);
    EXPECT_EQ(shell->GetRefCount(), 1);
    EXPECT_FALSE(shell->ResourcesLoaded);
    EXPECT_EQ(Engine.LiveModels(), 0);
}

TEST_F(PGunnerTest, UnitNamingItselfAsProjectileLoadsOnce)
{
    // Resolving the projectile asks for the unit that is still being loaded. The load must notice
    // this instead of starting over, or it would recurse without end.
    Write("units/self.unit", Unit("GPProjectileUnit", "modelfilename ModelName = \"models/m.4dp\";\n"
                                                      "struct GPGunner*[] Gunners = 1 { { unitfilename[] ProjectileNames = 1 { \"units/self.unit\" }; } };"));
    Registry = Build();
    GPUnit* self = Registry->GetPUnit("units/self.unit", true, false);
    EXPECT_TRUE(self->ResourcesLoaded);
    EXPECT_EQ(Engine.ModelLoads, 1);
}

TEST(PGunnerQueries, WeaponClassesAndMountKinds)
{
    // The result is an int32 because -1 stands for a weapon with no effective class, as
    // WEAPONTYPE_MISC shows. Thermite counts as HE and sniper as HB, while bullet, AP and gas keep
    // their own class.
    struct Case
    {
        GWeaponType type;
        int32 effective;
    } weapons[] = {
        {WEAPONTYPE_BULLET, WEAPONTYPE_BULLET}, {WEAPONTYPE_AP, WEAPONTYPE_AP},   {WEAPONTYPE_GAS, WEAPONTYPE_GAS},
        {WEAPONTYPE_THERMITE, WEAPONTYPE_HE},   {WEAPONTYPE_SNIPER, WEAPONTYPE_HB}, {WEAPONTYPE_MISC, -1},
    };
    for (const Case& c : weapons)
        EXPECT_EQ(GPGunner::GetEffectiveWeaponType(c.type), c.effective) << c.type;

    // The non-missile test rules out the two missile mounts but does not ask whether the mount is
    // a weapon: medic and mine handler answer true there and false to IsWeapon. A tank mine is a
    // weapon but not a charge.
    struct Kind
    {
        GGunnerType type;
        bool weapon, charge, nonMissile;
    } kinds[] = {
        {GUNNERTYPE_DEFAULT, true, false, true},     {GUNNERTYPE_GAS_GRENADE, true, true, true},
        {GUNNERTYPE_C4, true, true, true},           {GUNNERTYPE_AA_MISSILE, true, false, false},
        {GUNNERTYPE_AT_MISSILE, true, false, false}, {GUNNERTYPE_TANKMINE, true, false, true},
        {GUNNERTYPE_MEDIC, false, false, true},      {GUNNERTYPE_MINEHANDLER, false, false, true},
    };
    for (const Kind& k : kinds)
    {
        // A bare gunner is enough, because these queries need no loaded file, model or registry.
        GPGunner gunner;
        gunner.GunnerType = k.type;
        EXPECT_EQ(gunner.IsWeapon(), k.weapon) << k.type;
        EXPECT_EQ(gunner.IsGrenadeOrCharge(), k.charge) << k.type;
        EXPECT_EQ(gunner.IsNonMissileWeapon(), k.nonMissile) << k.type;
    }
}
