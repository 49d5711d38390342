#pragma once
// A world with armed units for the combat tests: prototypes built in code
// (a rifleman, a machine gunner, a grenadier, a tank with an armour-piercing
// gun, a helicopter, a grenade projectile), fakes of the game logic's
// combat services and of the vehicle kinds, and a frame step that runs
// every unit's gunners and removes the dead.

#include <cmath>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "../WorldTestSupport.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/CombatKinds.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/HeroInfo.h"
#include "game/world/base/UnitLogic.h"

// Prototypes by file name, owned here.
class CombatPrototypes : public GIUnitPrototypes
{
public:
    ~CombatPrototypes() override
    {
        for (auto& entry : ByName)
            entry.second->Release();
    }
    template <typename T> T& Add(const std::string& name, float hp, GArmorType armour, GUnitType type)
    {
        T* prototype = new T();
        prototype->FileName = name.c_str();
        prototype->HP = hp;
        prototype->ArmorType = armour;
        prototype->UnitType = type;
        prototype->UnitSize = 1.0f;
        // A fixture may describe a kind of the base fixture again: the new
        // description replaces the old, which goes.
        GPUnit*& slot = ByName[name];
        delete slot;
        slot = prototype;
        return *prototype;
    }
    GPUnit* FindPrototype(const char* fileName, bool, bool) override
    {
        auto found = ByName.find(fileName);
        return found == ByName.end() ? nullptr : found->second;
    }
    std::map<std::string, GPUnit*> ByName;
};

struct AreaHit
{
    float Amount;
    int32 Attacker;
    int32 Excluded;
    GPoint3 Centre;
    float Radius;
    int32 Mode;
    int32 Weapon;
};

// Line of sight always clear; area damage by the game logic's rule: each
// live unit in the radius but the spared one takes (1 - d / r) of it.
class FakeCombatLogic : public GICombatLogic
{
public:
    explicit FakeCombatLogic(GWorld& world) : World(world) {}
    bool LineOfSight(const GPoint3&, const GPoint3&, int32, int32) override
    {
        ++SightQuestions;
        return Clear;
    }
    void ApplyAreaDamage(float amount, int32 attacker, int32 excluded, const GPoint3& centre, float radius,
                         int32 mode, int32 weapon, int32) override
    {
        AreaHits.push_back({amount, attacker, excluded, centre, radius, mode, weapon});
        for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
        {
            GUnit* unit = World.GetUnit(i);
            // Projectiles are not hurt by blasts.
            if (unit == nullptr || i == excluded || unit->Dying || radius <= 0.0f ||
                unit->GetPrototype()->IsProjectile())
                continue;
            const float dx = unit->Pos.x - centre.x, dz = unit->Pos.z - centre.z;
            const float d = std::sqrt(dx * dx + dz * dz);
            if (d < radius)
                unit->TakeDamage((1.0f - d / radius) * amount, GWeaponType(weapon), attacker, -1, centre, mode, 1.0f);
        }
    }
    void BlinkOnMinimap(int32 unit) override { Blinked.push_back(unit); }
    void OnUnitAttacked(int32 unit, int32 attacker) override { Attacked.push_back({unit, attacker}); }
    void PlaySpeech(int32 unit, const char* event) override { Speech.push_back({unit, event}); }
    uint32 GetLastFireWarningFrame() override { return LastWarning; }
    void SetLastFireWarningFrame(uint32 frame) override { LastWarning = frame; }
    int64 GetLastGasSpeechFrame() override { return LastGasSpeech; }
    void SetLastGasSpeechFrame(int64 frame) override { LastGasSpeech = frame; }
    int64 GetLastSmokeAutocastFrame(int32 player) override { return LastSmokeAutocast[player]; }
    void SetLastSmokeAutocastFrame(int32 player, int64 frame) override { LastSmokeAutocast[player] = frame; }
    void OnUnitKilled(int32 victim, int32 killer) override { Killed.push_back({victim, killer}); }
    float GetKillRewardFactor() override { return RewardFactor; }
    bool IsUnitKnown(int32, int32) override { return true; }
    bool IsIdleStaringOn() override { return true; }
    bool IsShieldOn(int32 player) override { return player == ShieldedPlayer; }
    bool IsOneShotKillOn(int32 player) override { return player == OneShotKillPlayer; }
    float GetNightVisionFactor() override { return NightVision; }
    GBattleEstimate CompareStrengths(const float* firepower, const float* strength) override
    {
        GBattleEstimate estimate;
        for (int i = 0; i < kDamageRows; ++i)
        {
            estimate.Time += firepower[i];
            estimate.Unhurtable += strength[i];
        }
        return estimate;
    }
    void MarkEnemiesNear(int32 group, int32 other) override { Marked.push_back({group, other}); }
    void StartUnitEffects(int32 unit, const char* which) override { UnitEffects.push_back({unit, which}); }
    void StartShotEffects(int32, int32, const GPoint3&, const GPoint3&) override { ++ShotEffects; }
    void StartImpactEffects(int32, int32, const GPoint3&, bool) override {}
    // The first live unit in world order (shooter and projectile skipped)
    // whose body, a sphere of HitRadius one unit above its feet, holds the
    // projectile's position.
    int32 FindProjectileHit(int32 shooter, int32 projectile, GPoint3& hit) override
    {
        const GUnit* p = World.GetUnit(projectile);
        if (p == nullptr)
            return -1;
        for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
        {
            const GUnit* unit = World.GetUnit(i);
            if (unit == nullptr || i == shooter || i == projectile || unit->Dying ||
                unit->GetPrototype()->IsProjectile())
                continue;
            const float dx = p->Pos.x - unit->Pos.x, dy = p->Pos.y - (unit->Pos.y + 1.0f), dz = p->Pos.z - unit->Pos.z;
            if (dx * dx + dy * dy + dz * dz < HitRadius * HitRadius)
            {
                hit = p->Pos;
                return i;
            }
        }
        return -1;
    }

    GWorld& World;
    float HitRadius = 1.5f;
    bool Clear = true;
    // Lines of sight asked, so a test can see which candidates were.
    int32 SightQuestions = 0;
    float RewardFactor = 0.5f;
    float NightVision = 1.0f;
    // The players whose script cheat is on (-1: none).
    int32 ShieldedPlayer = -1;
    int32 OneShotKillPlayer = -1;
    int ShotEffects = 0;
    std::vector<AreaHit> AreaHits;
    std::vector<std::pair<int32, int32>> Killed;
    std::vector<std::pair<int32, int32>> Marked;
    std::vector<int32> Blinked;
    uint32 LastWarning = 0;
    int64 LastGasSpeech = -1000000;
    int64 LastSmokeAutocast[kPlayerCount] = {-10000, -10000, -10000, -10000, -10000, -10000,
                                             -10000, -10000, -10000, -10000, -10000, -10000};
    std::vector<std::pair<int32, int32>> Attacked;
    std::vector<std::pair<int32, std::string>> Speech;
    std::vector<std::pair<int32, std::string>> UnitEffects;
};

// Wrecks keep their hit points and only take the flag; launched
// projectiles are recorded.
class FakeKindCombat : public GIUnitKindCombat
{
public:
    void MakeWreck(GUnit& unit, int32) override { unit.IsWreck = true; }
    void MakeNonUsable(GUnit& unit, int32) override { unit.NonUsable = true; }
    void LaunchProjectile(GUnit& projectile, const GProjectileLaunch& launch) override
    {
        Launched.push_back({projectile.WorldIdx, launch});
    }
    std::vector<std::pair<int32, GProjectileLaunch>> Launched;
};

class FakeFrames : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return Frame; }
    bool IsPointInSmoke(const GVector3&) override { return false; }
    // Pilot heroes kept for a transport: (player, roster index, unit name).
    void KeepPilotHero(int32 player, const GHeroInfo& hero, int32 activeIndex) override
    {
        KeptPilots.push_back({player, activeIndex, hero.Hero.UnitName.CStr()});
    }
    uint32 Frame = 1000;
    std::vector<std::tuple<int32, int32, std::string>> KeptPilots;
};

// A direct-damage weapon turning on the spot, aimed within its arc.
inline GPGunner& AddDirectGunner(GPUnit& unit, GWeaponType weapon, float damage, float maxRange)
{
    GPGunner* gunner = new GPGunner();
    gunner->WeaponType = weapon;
    gunner->Damage = damage;
    gunner->MaxRange = maxRange;
    gunner->HorizontalRotation = new GPGunnerHorizontalRotation();
    unit.Gunners.Add(gunner);
    return *gunner;
}

// A tank's armour-piercing gun: never out of shells, a turret that turns
// 0.05 a frame at its top gear.
inline GPGunner& AddTankCannon(GPUnit& tank, float damage, float maxRange)
{
    GPGunner& cannon = AddDirectGunner(tank, WEAPONTYPE_AP, damage, maxRange);
    cannon.ReloadTime = 30;
    cannon.InfiniteAmmo = true;
    cannon.MaxSpinGear = 5;
    cannon.HorizontalRotation->RotationSpeed = 0.05f;
    return cannon;
}

// The experience levels and the damage factors every armed-unit test reads
// (armour-piercing against heavy armour differs between them).
inline void SetCombatVariables(GGameVariables& variables)
{
    variables.XpLevel_1 = 100;
    variables.XpLevel_2 = 200;
    variables.XpLevel_3 = 300;
    variables.XpLevel_4 = 400;
    for (float& bonus : variables.DamageBonusLevel)
        bonus = 1.0f;
    variables.Damage_Bullet_To_ManPower = 1.0f;
    variables.Damage_AP_To_ManPower = 1.0f;
    variables.ZeroDamageFactor = 0.1f;
    variables.WreckReserveHP = 0.2f;
}

class CombatTest : public WorldTest
{
protected:
    void Started() override
    {
        WorldTest::Started();
        GGameVariables& variables = GetGameVariables();
        SetCombatVariables(variables);
        variables.Damage_AP_To_HeavyArmour = 1.5f;
        variables.Damage_HE_To_ManPower = 1.0f;
        variables.HardcoreCriticalHP = 10.0f;
        variables.WreckReserveHP_SoftVehicles = 0.1f;
        variables.GrenadeMaxRange_Level_0 = 20;
        variables.GrenadeMaxRange_Level_4 = 30;

        auto& rifleman = Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 100.0f, ARMORTYPE_MANPOWER,
                                                        UNITTYPE_RANGER);
        rifleman.Price = 100;
        GPGunner& rifle = AddGunner(rifleman, WEAPONTYPE_BULLET, 10.0f, 40.0f);
        rifle.ReloadTime = 10;
        rifle.InfiniteAmmo = true;

        auto& gunner = Prototypes.Add<GPInfantryUnit>("units/Machine Gunner.unit", 100.0f, ARMORTYPE_MANPOWER,
                                                      UNITTYPE_RANGER);
        GPGunner& machineGun = AddGunner(gunner, WEAPONTYPE_BULLET, 10.0f, 40.0f);
        machineGun.ReloadTime = 20;
        machineGun.BurstShot = 3;
        machineGun.ReshotTime = 2;
        machineGun.Ammo = 30;

        auto& grenadier = Prototypes.Add<GPInfantryUnit>("units/Grenadier.unit", 100.0f, ARMORTYPE_MANPOWER,
                                                         UNITTYPE_RANGER);
        GPGunner& grenade = AddGunner(grenadier, WEAPONTYPE_HE, 50.0f, 1.0f);
        grenade.GunnerType = GUNNERTYPE_HAND_GRENADE;
        grenade.DirectDamage = false;
        grenade.Ballistic = true;
        grenade.ShotAngle = 0.7853982f;
        grenade.ShotDelay = 20;
        grenade.ReloadTime = 40;
        grenade.Ammo = 3;
        grenade.DamageRadius = 3.0f;
        grenade.ProjectileNames.Add("units/Grenade.unit");

        auto& projectile = Prototypes.Add<GPProjectileUnit>("units/Grenade.unit", 1.0f, ARMORTYPE_MANPOWER,
                                                            UNITTYPE_ERROR);
        projectile.Drivers.Add(new GPProjectileDriver());

        auto& tank = Prototypes.Add<GPVehicleUnit>("units/Tank.unit", 1000.0f, ARMORTYPE_HEAVYARMOURED_VEHICLE,
                                                   UNITTYPE_TANK);
        tank.Price = 1000;
        tank.FrontArmor = 20.0f;
        tank.SideArmor = 10.0f;
        tank.BackArmor = 5.0f;
        tank.TopArmor = 3.0f;
        GPGunner& cannon = AddTankCannon(tank, 40.0f, 60.0f);
        cannon.DamageRadius = 2.0f;
        cannon.Opt0Range = 1.0f;

        auto& helicopter = Prototypes.Add<GPVehicleUnit>("units/Helicopter.unit", 300.0f,
                                                         ARMORTYPE_LIGHTARMOURED_VEHICLE, UNITTYPE_TRANSPORT_HELICOPTER);
        (void)helicopter;

        SetUnitPrototypes(&Prototypes);
        SetUnitLogic(&Frames);
        Logic = std::make_unique<FakeCombatLogic>(WorldWithMap(128, 128));
        SetCombatLogic(Logic.get());
        SetUnitKindCombat(&Kinds);
        for (int player = 0; player < 4; ++player)
            World().GetPlayer(player).ControllerType = CONTROLLER_COMPUTER;
    }
    void TearDown() override
    {
        Made.reset();
        SetCombatLogic(nullptr);
        SetUnitKindCombat(nullptr);
        SetUnitPrototypes(nullptr);
        SetUnitLogic(nullptr);
        Logic.reset();
        WorldTest::TearDown();
    }

    static GPGunner& AddGunner(GPUnit& unit, GWeaponType weapon, float damage, float maxRange)
    {
        return AddDirectGunner(unit, weapon, damage, maxRange);
    }

    // A unit seen by every player, so that orders on it stay valid.
    GUnit& Create(const char* name, float x, float z, int32 player, float dir = 0.0f)
    {
        GAUnit descriptor;
        descriptor.Name = name;
        descriptor.Pos = GPoint2(x, z);
        descriptor.Dir = dir;
        descriptor.Player = player;
        descriptor.XP = 0.0f;
        const int32 index = World().CreateUnit(descriptor);
        EXPECT_GE(index, 0) << name;
        GUnit& unit = *World().GetUnit(index);
        for (bool& seen : unit.SeenByPlayer)
            seen = true;
        unit.LastControllingPlayer = player;
        return unit;
    }

    static GTarget* AttackTarget(const GUnit& victim)
    {
        GTarget* target = new GTarget(TARGET_TASK_ATTACK);
        target->SetUnit(victim.WorldIdx);
        target->Point = victim.Pos;
        return target;
    }

    // The gunner of the unit shoots at the other unit (the target handed
    // over as the orders do).
    static void Attack(GUnit& shooter, const GUnit& victim, int gunner = 0)
    {
        GTarget* target = AttackTarget(victim);
        shooter.GetGunners()[gunner]->SetTarget(target);
        target->Release();
    }

    // One logic frame of every unit's gunners; the dead leave the world.
    void Step()
    {
        GWorld& world = World();
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
            if (GUnit* unit = world.GetUnit(i); unit != nullptr && !unit->Dying)
                unit->RefreshGunners();
        for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
            if (GUnit* unit = world.GetUnit(i); unit != nullptr && unit->Dying && unit->DyingCounter == 0)
                unit->FinishDying();
        ++Frames.Frame;
    }

    CombatPrototypes Prototypes;
    FakeFrames Frames;
    FakeKindCombat Kinds;
    std::unique_ptr<FakeCombatLogic> Logic;
};
