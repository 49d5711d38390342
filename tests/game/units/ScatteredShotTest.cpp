// A scattered direct shot (a shotgun's or a flak gun's spread) strikes the
// first vehicle or building near its scattered hit point whose collision
// hull its line crosses, whatever it was aimed at: the aimed-at bunker, not
// the bunker when the line passes beside it though it stands close, and the
// blast of an exploding spread centred on the hit point with the struck
// unit left out.

#include <filesystem>

#include "CombatTestSupport.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/Target.h"
#include "tools/modelcontent/ModelWriters.h"

namespace
{
class ScatteredShotTest : public CombatTest
{
protected:
    void Started() override
    {
        CombatTest::Started();
        // A bunker 8 wide and 3 high whose "*collision" hull is the same
        // box (sources are z-up in 1/150 of a world unit).
        auto& bunker = Prototypes.Add<GPBuildingUnit>("units/Bunker.unit", 1000.0f,
                                                      ARMORTYPE_HEAVYARMOURED_VEHICLE, UNITTYPE_ERROR);
        bunker.UnitSize = 5.0f;
        G4DPModel model;
        GModelWriters::AddSolidBox(model, {-600, -600, 0, 600, 600, 450}, "grey.mat");
        std::filesystem::create_directories(Dir / "units");
        EXPECT_TRUE(GModelWriters::Save(Dir / "units/bunker.4dp", model));
        Engine->LoadModelPrototype(bunker.ModelHandle, "units/bunker.4dp", 1.0f / 150.0f, nullptr, 0, false);
        EXPECT_NE(bunker.ModelHandle, 0u);
    }
};
} // namespace

TEST_F(ScatteredShotTest, TheShotStrikesTheFirstHullOnItsLine)
{
    GetGameVariables().Damage_AP_To_HeavyArmour = 1.0f;
    struct Case
    {
        const char* What;
        float AimX;
        float Radius;
        bool BunkerHit;
    };
    const Case cases[] = {
        {"aimed at the bunker", 60.0f, 0.0f, true},
        {"beside the bunker, the line passing it", 69.0f, 0.0f, false},
        {"aimed at the bunker, bursting", 60.0f, 4.0f, true},
    };
    for (const Case& c : cases)
    {
        GUnit& shooter = Create("units/Rifleman.unit", 60.0f, 30.0f, 0);
        GUnit& bunker = Create("units/Bunker.unit", 60.0f, 60.0f, 1);
        ASSERT_NE(bunker.GetModel(), nullptr);
        ASSERT_TRUE(bunker.GetModel()->HasCollisionHull());
        GPGunner spread;
        spread.WeaponType = WEAPONTYPE_AP;
        spread.DirectDamage = true;
        spread.SpreadDirectDamage = true;
        spread.Damage = 100.0f;
        spread.BurstShot = 2;
        spread.MaxRange = 100.0f;
        spread.DamageRadius = c.Radius;
        GGunner gunner(&spread, &shooter, shooter.GetPrototype(), nullptr, 0, World(), nullptr);
        // At the height of the bunker's middle.
        shooter.Pos.y = 1.5f;
        auto* target = new GTarget(TARGET_TASK_ATTACK);
        target->SetGroundPoint(World(), GPoint2(c.AimX, 60.0f));
        target->Point.y = 1.5f;
        const float before = bunker.HP;
        Logic->AreaHits.clear();
        gunner.Fire(target, false);
        target->Release();
        EXPECT_EQ(bunker.HP < before, c.BunkerHit) << c.What;
        if (c.Radius > 0.0f)
        {
            ASSERT_EQ(Logic->AreaHits.size(), 1u) << c.What;
            EXPECT_EQ(Logic->AreaHits[0].Excluded, bunker.WorldIdx) << c.What;
            EXPECT_FLOAT_EQ(Logic->AreaHits[0].Centre.x, c.AimX) << c.What;
            EXPECT_FLOAT_EQ(Logic->AreaHits[0].Centre.z, 60.0f) << c.What;
        }
        else
            EXPECT_TRUE(Logic->AreaHits.empty()) << c.What;
        World().RemoveUnit(shooter.WorldIdx);
        World().RemoveUnit(bunker.WorldIdx);
    }
}
