#pragma once
// The combat world with units that walk and drive: a squaddie (rifle on
// foot), an engineer, a medic, a battle tank, a grenadier with one grenade
// an attack aeroplane, a tank mine and a cover point, a clock with smoke,
// open-ground route services, and a frame step
// that refreshes every unit the way the game logic does.

#include "CombatTestSupport.h"
#include "DriverTestSupport.h"
#include "game/units/unit/PUnitAnimation.h"

class OrdersTest : public CombatTest
{
protected:
    static constexpr float kKmh = 0.009259259f;
    static constexpr float kDegS = 0.000872665f;

    void Started() override
    {
        CombatTest::Started();
        // A clock with smoke instead of the combat world's.
        SetUnitLogic(&Clock);
        SetRouteServices(&Routes);
        GGameVariables& variables = GetGameVariables();
        variables.AIRangeFactor = 1.0f;
        variables.TargetFollowingDistanceAllowance = 1.2f;
        variables.GuardMaxDistance = 10.0f;
        variables.SearchDistanceOfInvisibleAttacker = 15.0f;
        variables.CoverLeavingDistance = 100.0f;

        Walker("units/Squaddie.unit", UNITTYPE_RANGER, true);
        Walker("units/Engineer.unit", UNITTYPE_ENGINEER, false);
        GPUnit& medic = Walker("units/Medic.unit", UNITTYPE_MEDIC, false);
        GPGunner& kit = AddGunner(medic, WEAPONTYPE_BULLET, 0.0f, 2.0f);
        kit.GunnerType = GUNNERTYPE_MEDIC;

        GPUnit& grenadier = Walker("units/Bomber.unit", UNITTYPE_RANGER, false);
        GPGunner& grenade = AddGunner(grenadier, WEAPONTYPE_HE, 50.0f, 25.0f);
        grenade.GunnerType = GUNNERTYPE_HAND_GRENADE;
        grenade.DirectDamage = false;
        grenade.Ballistic = true;
        grenade.Ammo = 1;
        grenade.DamageRadius = 5.0f;

        auto& tank = Prototypes.Add<GPVehicleUnit>("units/Battle Tank.unit", 1000.0f,
                                                   ARMORTYPE_HEAVYARMOURED_VEHICLE, UNITTYPE_TANK);
        tank.UnitSize = 4.0f;
        tank.UnitLength = 5.0f;
        tank.UnitWidth = 3.0f;
        tank.Sight = 50.0f;
        tank.Price = 1000;
        GPGunner& cannon = AddTankCannon(tank, 40.0f, 40.0f);
        cannon.Opt0Range = 1.0f;
        cannon.DamageRadius = 2.0f;
        AddTankTracks(tank);

        auto& plane = Prototypes.Add<GPVehicleUnit>("units/Attack Plane.unit", 500.0f,
                                                    ARMORTYPE_LIGHTARMOURED_VEHICLE, UNITTYPE_ASSAULT_AIRPLANE);
        (void)plane;
        auto& mine = Prototypes.Add<GPMineUnit>("units/Mine.unit", 10.0f, ARMORTYPE_MANPOWER, UNITTYPE_TANKMINE);
        (void)mine;
        auto& cover = Prototypes.Add<GPCoverpointUnit>("units/Cover.unit", 10.0f, ARMORTYPE_MANPOWER, UNITTYPE_ERROR);
        (void)cover;
    }
    void TearDown() override
    {
        SetRouteServices(nullptr);
        CombatTest::TearDown();
    }

    // A soldier kind that walks, with a rifle when armed.
    GPUnit& Walker(const char* name, GUnitType type, bool armed)
    {
        auto& soldier = Prototypes.Add<GPInfantryUnit>(name, 100.0f, ARMORTYPE_MANPOWER, type);
        soldier.UnitSize = 2.0f / 3.0f;
        soldier.Sight = 40.0f;
        soldier.Price = 100;
        AddWalking(soldier);
        if (armed)
        {
            GPGunner& rifle = AddGunner(soldier, WEAPONTYPE_BULLET, 10.0f, 30.0f);
            rifle.ReloadTime = 10;
            rifle.InfiniteAmmo = true;
        }
        return soldier;
    }

    // A new world in place of the current one, its first four players
    // computer players as in the first.
    GWorld& FreshWorld()
    {
        Made.reset();
        GWorld& world = WorldWithMap(256, 256);
        // The game logic's side of combat starts afresh too (its fire
        // warning frame steers when units open fire).
        Logic = std::make_unique<FakeCombatLogic>(world);
        SetCombatLogic(Logic.get());
        Kinds.Launched.clear();
        for (int player = 0; player < 4; ++player)
            world.GetPlayer(player).ControllerType = CONTROLLER_COMPUTER;
        return world;
    }

    // A unit with its driver crewed and a land movement mask.
    GUnit& Make(const char* name, float x, float z, int32 player, float dir = 0.0f)
    {
        GUnit& unit = Create(name, x, z, player, dir);
        if (unit.GetDriver(0) != nullptr)
            unit.ActiveDriver = 0;
        unit.MovementMask = kObstacleClosedTile | kObstacleWater;
        return unit;
    }

    static GTarget* PointOrder(GTargetTask task, float x, float z)
    {
        GTarget* target = new GTarget(task);
        target->SetPoint(GPoint3(x, 0.0f, z));
        return target;
    }
    static GTarget* UnitOrder(GTargetTask task, const GUnit& unit)
    {
        GTarget* target = new GTarget(task);
        target->SetUnit(unit.WorldIdx);
        target->Point = unit.Pos;
        return target;
    }
    // Gives the order and lets go of the test's reference.
    static void Give(GUnit& unit, GTarget* target, bool append = false)
    {
        unit.AssignTarget(target, append);
        target->Release();
    }

    // One logic frame of every unit, as the game logic runs it.
    void Frame()
    {
        World().RefreshUnits(int32(Clock.Frame));
        ++Clock.Frame;
    }

    FakeLogic Clock;
    FakeRouteServices Routes{Clock};
};
