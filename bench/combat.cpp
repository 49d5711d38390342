// Combat costs: 1,000 gunners refreshing in one logic frame (aim, stare,
// timers; goal under 1.5 ms); 10^5 TakeDamage calls; the kill rate of a
// burst weapon against a tank beside a closed-form count of the same shots
// (the yardstick: the game keeps the loop, whose float steps the closed
// form would not reproduce bit for bit); the firepower of a 60-unit list.

#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

#include "BenchEngine.h"
#include "engine/2d/Layout.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
// Times combat calls on one world that Get() builds on first use and the benchmarks share. Two
// prototypes built in code, a rifleman and a tank, stand in for authored unit files, and the
// damage table is filled with ones. Each benchmark that needs units empties the world, creates its
// own through Create, times its loop and empties the world again, so no units carry over to the
// next one. The closed-form count touches no world and keeps its own copy of the prototypes'
// numbers.
constexpr int kMapSize = 256;

// Owns one reference to each of its two prototypes from construction until the destructor releases
// them. FindPrototype hands out the bare pointers, so this object has to outlive the lookups made
// through it.
class Prototypes : public GIUnitPrototypes
{
public:
    Prototypes()
    {
        Soldier = new GPInfantryUnit();
        Soldier->FileName = "units/Rifleman.unit";
        Soldier->HP = 100.0f;
        GPGunner* rifle = new GPGunner();
        rifle->Damage = 10.0f;
        rifle->MaxRange = 40.0f;
        rifle->ReloadTime = 10;
        rifle->BurstShot = 3;
        rifle->ReshotTime = 2;
        // The benchmark loop runs for as many iterations as the library chooses, so the rifle must
        // not run dry halfway.
        rifle->InfiniteAmmo = true;
        rifle->HorizontalRotation = new GPGunnerHorizontalRotation();
        rifle->VerticalRotation = new GPGunnerVerticalRotation();
        Soldier->Gunners.Add(rifle);
        Tank = new GPVehicleUnit();
        Tank->FileName = "units/Tank.unit";
        Tank->UnitType = UNITTYPE_TANK;
        Tank->HP = 1000.0f;
        Tank->ArmorType = ARMORTYPE_HEAVYARMOURED_VEHICLE;
        // The armour of 2 against the rifle's damage of 10 leaves the 8 that BM_KillRateClosedForm
        // uses as loss; change them together.
        Tank->FrontArmor = Tank->SideArmor = Tank->BackArmor = 2.0f;
    }
    ~Prototypes() override
    {
        Soldier->Release();
        Tank->Release();
    }
    GPUnit* FindPrototype(const char* name, bool, bool) override
    {
        // "units/" takes indices 0 to 5, so index 6 is the first letter of the unit's name: 'T' in
        // "units/Tank.unit", 'R' in "units/Rifleman.unit". Any name without a 'T' there gets the
        // soldier, and a name must have at least six characters.
        return name[6] == 'T' ? static_cast<GPUnit*>(Tank) : Soldier;
    }
    GPInfantryUnit* Soldier;
    GPVehicleUnit* Tank;
};

struct Shared
{
    Shared() : Engine(std::make_shared<Platform::GRecording>())
    {
        Engine.Engine->GetLayoutObject()->AllocFrame(Root, 640, 480, 0);
        // Installed before any unit is created, since Create passes on only a name. The registered
        // address stays valid because Get() never deletes the Shared object.
        SetUnitPrototypes(&Units);
        World = new GWorld(0u, Root, 0u, 0);
        World->CreateGrids(kMapSize, kMapSize);
        GGameVariables& variables = GetGameVariables();
        variables.XpLevel_1 = 100;
        variables.XpLevel_2 = 200;
        variables.XpLevel_3 = 300;
        variables.XpLevel_4 = 400;
        // A bonus of 1 for each level leaves a damage figure multiplied by it unchanged.
        for (float& bonus : variables.DamageBonusLevel)
            bonus = 1.0f;
        variables.Damage_Bullet_To_ManPower = 1.0f;
        variables.Damage_AP_To_HeavyArmour = 1.0f;
        variables.ZeroDamageFactor = 0.1f;
        variables.ContinuousShotPeriod = 20.0f;
        for (int row = 0; row < kDamageRows; ++row)
            for (int column = 0; column < kDamageColumns; ++column)
                World->DamageTable[row][column] = 1.0f;
    }
    BenchEngine Engine;
    Prototypes Units;
    uint32 Root = 0;
    GWorld* World = nullptr;
};

Shared& Get()
{
    static Shared* shared = new Shared();
    return *shared;
}

// Returns the unit's index in the world, not a pointer; callers look it up with GetUnit.
int32 Create(GWorld& world, const char* name, float x, float z, int32 player)
{
    GAUnit descriptor;
    descriptor.Name = name;
    descriptor.Pos = GPoint2(x, z);
    descriptor.Player = player;
    return world.CreateUnit(descriptor);
}

// 1,000 soldiers in two lines, each firing bursts at the one opposite;
// the targets are invulnerable, so the fight never ends.
void BM_RefreshThousandGunners(benchmark::State& state)
{
    GWorld& world = *Get().World;
    world.RemoveAllUnits();
    std::vector<int32> units;
    // Neighbours in the list are opponents: an even entry belongs to player 0 and the next one to
    // player 1, at the same x and 20 further along z, inside the rifle's range of 40. Each side
    // fills five rows of 100; i = 250 gives x = 110 and z = 22 against 42.
    for (int i = 0; i < 500; ++i)
    {
        units.push_back(Create(world, "units/Rifleman.unit", 10.0f + float(i % 100) * 2.0f, 20.0f + float(i / 100), 0));
        units.push_back(Create(world, "units/Rifleman.unit", 10.0f + float(i % 100) * 2.0f, 40.0f + float(i / 100), 1));
    }
    for (int32 index : units)
        world.GetUnit(index)->Invulnerable = true;
    for (size_t i = 0; i + 1 < units.size(); i += 2)
    {
        GTarget* target = new GTarget(TARGET_TASK_ATTACK);
        target->SetUnit(units[i + 1]);
        target->Point = world.GetUnit(units[i + 1])->Pos;
        world.GetUnit(units[i])->GetGunners()[0]->SetTarget(target);
        // Gives up the reference held since new; the pointer is not used after this.
        target->Release();
    }
    for (auto _ : state)
        for (int32 index : units)
            world.GetUnit(index)->RefreshGunners();
    state.SetItemsProcessed(state.iterations() * int64_t(units.size()));
    world.RemoveAllUnits();
}
BENCHMARK(BM_RefreshThousandGunners)->Unit(benchmark::kMillisecond);

// An empty world with a soldier (first) facing an enemy tank (second).
std::pair<int32, int32> Duel(GWorld& world)
{
    world.RemoveAllUnits();
    const int32 attacker = Create(world, "units/Rifleman.unit", 10.0f, 10.0f, 0);
    return {attacker, Create(world, "units/Tank.unit", 10.0f, 30.0f, 1)};
}

void BM_TakeDamage100000(benchmark::State& state)
{
    GWorld& world = *Get().World;
    const auto [attacker, victim] = Duel(world);
    const GPoint3 from = world.GetUnit(attacker)->Pos;
    for (auto _ : state)
    {
        GUnit* unit = world.GetUnit(victim);
        // Refilled each iteration: 100,000 hits of nominal damage 1 come to a tenth of this, so
        // the tank does not wear down from one iteration to the next.
        unit->HP = 1.0e6f;
        for (int i = 0; i < 100000; ++i)
            unit->TakeDamage(1.0f, WEAPONTYPE_AP, attacker, 0, from, 0, 1.0f);
        benchmark::DoNotOptimize(unit->HP);
    }
    world.RemoveAllUnits();
}
BENCHMARK(BM_TakeDamage100000)->Unit(benchmark::kMillisecond);

void BM_KillRateLoop(benchmark::State& state)
{
    GWorld& world = *Get().World;
    const auto [attacker, victim] = Duel(world);
    // Both references hold only until RemoveAllUnits below; the timed loop neither creates nor
    // removes units.
    const GUnit& shooter = *world.GetUnit(attacker);
    const GUnit& tank = *world.GetUnit(victim);
    for (auto _ : state)
        benchmark::DoNotOptimize(tank.GetKillRateFrom(shooter.Pos, attacker, nullptr));
    world.RemoveAllUnits();
}
BENCHMARK(BM_KillRateLoop);

// The same count in closed form: shots needed, whole bursts and the rest.
void BM_KillRateClosedForm(benchmark::State& state)
{
    // These repeat the prototypes' HP, burst, reshot and reload values by hand and must follow any
    // change there.
    const float hp = 1000.0f, loss = 8.0f;
    const int burst = 3, reshot = 2, cycle = 10;
    float result = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(loss);
        const int shots = int(std::ceil(hp / loss));
        const int bursts = (shots - 1) / burst;
        const int rest = (shots - 1) % burst;
        // The last shot needs no wait after it, hence shots - 1 above. With 1000 / 8 = 125 shots,
        // 124 waits make 41 bursts and a rest of 1: 42 * 10 + 41 * 3 * 2 + 1 * 2 = 668 frames, a
        // result of about 5.99.
        int frames = (bursts + 1) * cycle + bursts * burst * reshot + rest * reshot;
        // The cap keeps the result from falling below 1.
        frames = frames < 4000 ? frames : 4000;
        result = 4000.0f / float(frames);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_KillRateClosedForm);

void BM_Firepower60(benchmark::State& state)
{
    GWorld& world = *Get().World;
    world.RemoveAllUnits();
    GArray<int32> list;
    // Every fourth unit is a tank: 15 tanks, whose prototype has no gunner, and 45 riflemen.
    for (int i = 0; i < 60; ++i)
        list.Add(Create(world, i % 4 == 0 ? "units/Tank.unit" : "units/Rifleman.unit", 10.0f + float(i), 10.0f, 0));
    float out[kDamageRows];
    for (auto _ : state)
    {
        world.GetFirepower(list, out, true, true, true);
        benchmark::DoNotOptimize(out);
    }
    world.RemoveAllUnits();
}
BENCHMARK(BM_Firepower60);
} // namespace
