// Live gunners: their draws from the world's generator, initial values,
// ammunition, damage, aim blends and the prototype whose damage counts.

#include <filesystem>
#include <memory>
#include <string>

#include "game/WorldTestSupport.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/units/UnitTestSupport.h"

namespace
{
// Builds gunners straight from prototypes, without spawning units in the world, and checks what
// each gunner reports. Most tests fill in a prototype on the stack, pass it to Make, then set the
// gunner's fields by hand instead of running frames. A gunner keeps consulting its prototype after
// creation, so the prototype must outlive it. The last test instead writes unit files and loads
// them through a registry, because there the damage depends on units that name one another.
class GunnerTest : public WorldTest
{
protected:
    // Names carry a folder such as "units/", so the parent directory has to exist before the file
    // is written.
    void Write(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(Dir / name).parent_path());
        WriteWholeFile(Dir / name, text);
    }

    // The unique_ptr takes over the raw pointer from CreateGunner, so a gunner used as a temporary
    // is gone by the end of its statement.
    std::unique_ptr<GGunner> Make(GPGunner& prototype, const GPUnit* owner = nullptr, int index = 0)
    {
        return std::unique_ptr<GGunner>(prototype.CreateGunner(nullptr, owner, nullptr, index, World(), nullptr));
    }

    FakeUnitEngine UnitEngine;
};

struct Drawn
{
    bool Left;
    float Scatter;
    // Exact float comparison is intended: the same seed must reproduce the same value, not a close
    // one.
    bool operator==(const Drawn& other) const { return Left == other.Left && Scatter == other.Scatter; }
};
} // namespace

TEST_F(GunnerTest, EachGunnerTakesTheNextTwoDrawsInOrder)
{
    // A scatter of 0.2 allows factors from 1 - 0.2 to 1 + 0.2, the bounds checked below.
    GetGameVariables().OptimumRangeScatter = 0.2f;
    GPGunner first, second;
    auto draw = [&](GPGunner& prototype) {
        auto gunner = Make(prototype);
        EXPECT_GE(gunner->OptRangeScatter, 0.8f);
        EXPECT_LE(gunner->OptRangeScatter, 1.2f);
        return Drawn{gunner->NextStaringLeft, gunner->OptRangeScatter};
    };
    World().SetRandomSeed(1234);
    // Declarators are initialised left to right, so the first prototype's gunner draws before the
    // second's.
    const Drawn a1 = draw(first), b1 = draw(second);
    World().SetRandomSeed(1234);
    const Drawn a2 = draw(first), b2 = draw(second);
    World().SetRandomSeed(1234);
    const Drawn b3 = draw(second), a3 = draw(first);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(b1, b2);
    // Made in the other order, the gunners swap their draws.
    EXPECT_EQ(b3, a1);
    EXPECT_EQ(a3, b1);
    // Without this, a generator that repeated one pair would pass every check above.
    EXPECT_FALSE(a1 == b1);
}

TEST_F(GunnerTest, StartsFromThePrototype)
{
    GPGunner mortar;
    mortar.AutoShot = false;
    mortar.ShotAngle = 0.7f;
    auto gunner = Make(mortar);
    EXPECT_FALSE(gunner->AutoUsage);
    EXPECT_FLOAT_EQ(gunner->Vertical_TurretDir, 0.7f);
    EXPECT_FLOAT_EQ(gunner->Vertical_TurretDir_Stand, 0.7f);
    EXPECT_FLOAT_EQ(gunner->Ammo, 1.0f);
    EXPECT_EQ(gunner->Enabled, 1);
    EXPECT_EQ(gunner->StaringCounter, 1);
    EXPECT_EQ(gunner->ParallelGunnerIdx, -1);
    EXPECT_EQ(gunner->GetModel(), nullptr);

    GPGunner turret;
    turret.ShotAngle = 0.7f;
    turret.VerticalRotation = new GPGunnerVerticalRotation();
    // With a vertical rotation the gunner starts level at 0 and the prototype's ShotAngle of 0.7
    // is not used.
    EXPECT_FLOAT_EQ(Make(turret)->Vertical_TurretDir, 0.0f);
}

// Ammo on the gunner is a fraction of the magazine. One load adds AmmoLoad / Ammo = 10 / 30, so
// 0.5 becomes 0.833, while 0.9 would reach 1.233 and stops at 1.
TEST_F(GunnerTest, LoadAmmoIsCappedAtAFullMagazine)
{
    GPGunner rifle;
    rifle.Ammo = 30;
    rifle.AmmoLoad = 10;
    auto gunner = Make(rifle);
    struct Step
    {
        float before, after;
    } steps[] = {{0.0f, 1.0f / 3.0f}, {0.5f, 0.5f + 1.0f / 3.0f}, {0.9f, 1.0f}, {1.0f, 1.0f}};
    for (const Step& s : steps)
    {
        gunner->Ammo = s.before;
        gunner->LoadAmmo();
        EXPECT_FLOAT_EQ(gunner->Ammo, s.after) << s.before;
    }
    // With neither Ammo nor AmmoLoad set on the prototype, one load fills the gunner completely,
    // here from 0.25 to 1.
    GPGunner tool;
    auto empty = Make(tool);
    empty->Ammo = 0.25f;
    empty->LoadAmmo();
    EXPECT_FLOAT_EQ(empty->Ammo, 1.0f);
}

TEST_F(GunnerTest, InfantryDamageGrowsWithLevel)
{
    GGameVariables& variables = GetGameVariables();
    variables.DamageBonusLevel[0] = 1.0f;
    variables.DamageBonusLevel[3] = 1.5f;
    GPGunner rifle;
    rifle.Damage = 10.0f;
    GPInfantryUnit* soldier = new GPInfantryUnit();
    GPVehicleUnit* tank = new GPVehicleUnit();
    EXPECT_FLOAT_EQ(Make(rifle, soldier)->GetDamage(0), 10.0f);
    EXPECT_FLOAT_EQ(Make(rifle, soldier)->GetDamage(3), 15.0f);
    // The bonus depends on the owner: the same rifle at the same level stays at 10 on a vehicle
    // but gives 10 * 1.5 = 15 to infantry.
    EXPECT_FLOAT_EQ(Make(rifle, tank)->GetDamage(3), 10.0f);
    // A level as high as 99 must yield the plain base damage.
    EXPECT_FLOAT_EQ(Make(rifle, soldier)->GetDamage(99), 10.0f);
    // The owners are let go through Release, after the temporary gunners that were given them are
    // gone.
    soldier->Release();
    tank->Release();
}

// Signed: a turn to the left (or down) blends towards -1.
TEST_F(GunnerTest, AimBlendIsTheShareOfTheLimitOnEachSide)
{
    GPGunner turret;
    // The last two values are the limits, deliberately unequal: a turn of 1.0 gives 1.0 / 2.0 =
    // 0.5, while -0.5 is half of the -1.0 limit and gives -0.5.
    turret.HorizontalRotation = new GPGunnerHorizontalRotation{0.1f, true, -1.0f, 2.0f};
    turret.VerticalRotation = new GPGunnerVerticalRotation{0.1f, -0.5f, 1.0f};
    auto gunner = Make(turret);
    struct Case
    {
        float turn, lift;
        float horizontal, vertical;
    } cases[] = {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.5f, 0.5f}, {-0.5f, -0.25f, -0.5f, -0.5f},
                 {-1.0f, -0.5f, -1.0f, -1.0f}};
    for (const Case& c : cases)
    {
        gunner->TurretDir = c.turn;
        gunner->Vertical_TurretDir = c.lift;
        EXPECT_FLOAT_EQ(gunner->GetHorizontalAimBlend(), c.horizontal) << c.turn;
        EXPECT_FLOAT_EQ(gunner->GetVerticalAimBlend(), c.vertical) << c.lift;
    }
    // TurretDir is still -1.0 from the last case, so the 0 comes from the gunner being disabled.
    gunner->Enabled = 0;
    EXPECT_FLOAT_EQ(gunner->GetHorizontalAimBlend(), 0.0f);
    // No rotation means no limit to take a share of, so the blend is 0 even with TurretDir at 1.
    GPGunner fixed;
    auto still = Make(fixed);
    still->TurretDir = 1.0f;
    EXPECT_FLOAT_EQ(still->GetHorizontalAimBlend(), 0.0f);
}

TEST_F(GunnerTest, ShotStateQueries)
{
    GPGunner burst;
    burst.BurstShot = 3;
    auto gunner = Make(burst);
    EXPECT_TRUE(gunner->IsIdle());
    EXPECT_TRUE(gunner->CanInterruptShot());
    gunner->BurstShootingStarted = true;
    EXPECT_FALSE(gunner->IsIdle());
    EXPECT_FALSE(gunner->CanInterruptShot());
    // Changed on the prototype after the gunner was made: the gunner must read it live, not from a
    // copy.
    burst.CanCancelBurstShot = true;
    EXPECT_TRUE(gunner->CanInterruptShot());
    // A pending shot delay blocks interruption even though the burst itself may now be cancelled.
    gunner->ShotDelayCounter = 2;
    EXPECT_FALSE(gunner->CanInterruptShot());
}

// The damage is found by following the mount's projectile to its WasterUnitName and on to that
// unit's gunner, which holds 40. The mount's own 1 shows when the chain was not followed: for
// another gunner type, for DirectDamage, or when a link fails.
TEST_F(GunnerTest, GasMountCountsItsWastersDamage)
{
    UseScratchSearchPaths(Dir, {TESS_SOURCE_DIR "/tests/data"});
    const std::string model = "modelfilename ModelName = \"models/m.4dp\";\n";
    auto unit = [](const char* cls, const std::string& members) {
        return std::string("{ struct GPUnit* UnitClass = ") + cls + " { " + members + " }; }";
    };
    Write("units/cloud.unit", unit("GPWasterUnit", model + "struct GPGunner*[] Gunners = 1 { { float Damage = 40; } };"));
    Write("units/gas shell.unit", unit("GPProjectileUnit", model + "unitfilename WasterUnitName = \"units/cloud.unit\";"));
    Write("units/dud shell.unit", unit("GPProjectileUnit", model + "unitfilename WasterUnitName = \"units/gone.unit\";"));
    // The waster named here exists but is a projectile without gunners, so the chain breaks at its
    // last link, unlike the dud shell, whose waster file is absent.
    Write("units/empty cloud shell.unit",
          unit("GPProjectileUnit", model + "unitfilename WasterUnitName = \"units/gas shell.unit\";"));
    auto thrower = [&](const char* type, const char* shell, bool direct) {
        return unit("GPInfantryUnit", model + "struct GPGunner*[] Gunners = 1 { { enum GGunnerType GunnerType = " +
                                          type + "; float Damage = 1; bool DirectDamage = " +
                                          (direct ? "true" : "false") + "; unitfilename[] ProjectileNames = 1 { \"" +
                                          shell + "\" }; } };");
    };
    struct Case
    {
        const char* type;
        const char* shell;
        bool direct;
        float damage;
    } cases[] = {
        {"GUNNERTYPE_GAS_GRENADE", "units/gas shell.unit", false, 40.0f},
        {"GUNNERTYPE_MOLOTOV", "units/gas shell.unit", false, 40.0f},
        {"GUNNERTYPE_HAND_GRENADE", "units/gas shell.unit", false, 1.0f},
        {"GUNNERTYPE_GAS_GRENADE", "units/gas shell.unit", true, 1.0f},
        // Broken chains keep the mount's own prototype.
        {"GUNNERTYPE_GAS_GRENADE", "units/dud shell.unit", false, 1.0f},
        {"GUNNERTYPE_MOLOTOV", "units/empty cloud shell.unit", false, 1.0f},
        {"GUNNERTYPE_GAS_GRENADE", "units/none.unit", false, 1.0f},
    };
    UnitEngine.AddModel("models/m.4dp");
    for (const Case& c : cases)
    {
        Write("units/thrower.unit", thrower(c.type, c.shell, c.direct));
        // Each case rewrites the same file name, so a new registry is needed to load the new text.
        GUnitPrototypeRegistry registry(UnitEngine);
        GPUnit* owner = registry.GetPUnit("units/thrower.unit", true, false);
        auto gunner = Make(*owner->Gunners[0], owner);
        // Fatal, because the next check dereferences the prototype.
        ASSERT_NE(gunner->GetPrototype(), nullptr) << c.type << " " << c.shell;
        EXPECT_FLOAT_EQ(gunner->GetPrototype()->Damage, c.damage) << c.type << " " << c.shell;
    }
}
