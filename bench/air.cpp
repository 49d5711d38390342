// Projectiles in flight: one logic frame of 500 projectiles, a hundred of
// each flight law (ballistic, rocket, guided, cruise, reconnaissance), with
// the game logic's hit search installed; the frame should stay under
// 0.5 ms. The projectiles are made again, high above a 1024 x 1024 map,
// every 100 frames (outside the timing) so that none has landed.
// Helicopters: one frame of the animation of 30 authored transport
// helicopters hovering and turning (rotors, tilt, wobble).

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "core/dstruct/Localizer.h"
#include "engine/2d/Layout.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/CombatKinds.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/World.h"

namespace
{
constexpr int kMapSize = 1024;
constexpr int kPerLaw = 100;
// Frames count from 1, so a remainder of 1 asks for new projectiles on frames 1, 101, 201 and so
// on.
constexpr int kRefill = 100;
// The position in this list is the flight law: the prototypes cast it to GProjectileType, and
// Launch picks a name by i % 5. Reordering the names changes which law each one flies.
const char* const kNames[] = {"units/Shell.unit", "units/Rocket.unit", "units/Missile.unit", "units/Cruise.unit",
                              "units/Drone.unit"};

// Answers the world's lookups by exact file name with one prototype per law, and null for other
// names. The map holds a reference to each prototype until the destructor releases it.
class Projectiles : public GIUnitPrototypes
{
public:
    Projectiles()
    {
        for (int law = 0; law < 5; ++law)
        {
            auto* unit = new GPProjectileUnit();
            unit->FileName = kNames[law];
            unit->HP = 1.0f;
            unit->UnitSize = 0.2f;
            unit->FakeGravityFactor = 0.01f;
            auto* driver = new GPProjectileDriver();
            driver->ProjectileType = GProjectileType(law);
            driver->MaxMoveSpeed = 0.3f;
            driver->MaxSpinSpeed = 0.05f;
            driver->MaxFuel = 1e6f;
            driver->FlightHeight = 200.0f;
            driver->TargetLostDestroyDelay = 1e9f;
            unit->Drivers.Add(driver);
            ByName[kNames[law]] = unit;
        }
    }
    ~Projectiles() override
    {
        for (auto& entry : ByName)
            entry.second->Release();
    }
    GPUnit* FindPrototype(const char* name, bool, bool) override
    {
        auto found = ByName.find(name);
        return found != ByName.end() ? found->second : nullptr;
    }
    std::map<std::string, GPUnit*> ByName;
};

class NoSteps : public GILogicSteps
{
public:
    void Run(Step, int32) override {}
};

struct AirWorld
{
    AirWorld() : Engine(std::make_shared<Platform::GRecording>())
    {
        Engine.Engine->GetLayoutObject()->AllocFrame(Root, 640, 480, 0);
        SetUnitPrototypes(&Prototypes);
        World = new GWorld(0u, Root, 0u, 0);
        World->CreateGrids(kMapSize, kMapSize);
    }
    // Declared before the prototypes and the world because members are constructed in this order,
    // so the engine is already running when they are made.
    BenchEngine Engine;
    Projectiles Prototypes;
    uint32 Root = 0;
    GWorld* World = nullptr;
};

// One engine and world for the whole program (a second engine is fatal).
AirWorld& Shared()
{
    // Never deleted, so no destructor of the world or engine runs at exit; the scratch folder is
    // then removed by LiveScratchFolders.
    static AirWorld* shared = new AirWorld();
    return *shared;
}

// Replaces whatever units the world holds with 500 projectiles in 20 rows of 25, 24 apart. As 25
// is a multiple of 5, each column keeps to one law: i = 26 lands at (224, 224) as a rocket, like
// the rest of column 1.
void Launch(GWorld& world)
{
    world.RemoveAllUnits();
    for (int i = 0; i < 5 * kPerLaw; ++i)
    {
        const float x = 200.0f + float(i % 25) * 24.0f;
        const float z = 200.0f + float(i / 25) * 24.0f;
        const int32 index = world.CreateUnitForPlayer(0, kNames[i % 5], GPoint3(x, 300.0f, z), 0.0f, 1.0f, -1, "");
        GProjectileLaunch launch;
        launch.Velocity = GVector3(0.2f, 0.0f, 0.2f);
        launch.AttackerPosAtShooting = GPoint3(x, 300.0f, z);
        launch.TargetPosAtShooting = GPoint3(x + 60.0f, 0.0f, z + 40.0f);
        launch.Damage = 10.0f;
        launch.WeaponType = WEAPONTYPE_HE;
        if (GUnit* unit = world.GetUnit(index))
            GetUnitKindCombat().LaunchProjectile(*unit, launch);
    }
}

void BM_ProjectileFrame500(benchmark::State& state)
{
    GWorld& world = *Shared().World;
    NoSteps steps;
    // The loop drives the world directly and never calls this object, which lives until the
    // benchmark returns. The steps are declared first because it is given their address and they
    // must outlive it.
    GGameLogic logic(world, nullptr, &steps, nullptr);
    // Starting at 1 makes the first pass launch before its timed refresh; from 0, the first frame
    // would run on whatever units were left in the world.
    int32 frame = 1;
    for (auto _ : state)
    {
        if (frame % kRefill == 1)
        {
            state.PauseTiming();
            Launch(world);
            state.ResumeTiming();
        }
        world.RefreshUnits(frame++);
    }
    state.counters["projectiles"] = double(5 * kPerLaw);
}
BENCHMARK(BM_ProjectileFrame500)->Unit(benchmark::kMicrosecond);

constexpr int kHelicopters = 30;
const char* const kHelicopter = "units/QZR - Aircraft/Transport Helicopter.unit";

void BM_HelicopterAnimation30(benchmark::State& state)
{
    AirWorld* shared = &Shared();
    // The benchmark library may call this function several times with different iteration counts,
    // so the registry is made once and kept.
    static GUnitPrototypeRegistry* registry = nullptr;
    if (registry == nullptr)
    {
        GLocalizer::Get().SetLanguage(0);
        registry = new GUnitPrototypeRegistry(*shared->Engine.Engine);
    }
    SetUnitPrototypes(registry);
    GWorld& world = *shared->World;
    // Clears projectiles or helicopters left by an earlier run, since both benchmarks share this
    // world.
    world.RemoveAllUnits();
    std::vector<GUnit*> helicopters;
    for (int i = 0; i < kHelicopters; ++i)
    {
        const float x = 100.0f + float(i % 6) * 30.0f, z = 100.0f + float(i / 6) * 30.0f;
        const int32 index = world.CreateUnitForPlayer(0, kHelicopter, GPoint3(x, 0.0f, z), 0.0f, 1.0f, -1, "");
        if (GUnit* unit = world.GetUnit(index); unit != nullptr && unit->GetModel() != nullptr)
        {
            unit->InTheAir = true;
            unit->Pos.y = 12.0f;
            helicopters.push_back(unit);
        }
    }
    // The lookup goes back to the projectile prototypes before the early return below, so the
    // other benchmark finds its names in either order of running.
    SetUnitPrototypes(&shared->Prototypes);
    if (helicopters.size() != size_t(kHelicopters))
    {
        state.SkipWithError("the authored helicopter did not load with its model");
        return;
    }
    // Turns repeat every 40 frames: 0 to 19 add 0.02 each, 20 to 39 take it away, so the heading
    // swings out by 0.4 and returns.
    int frame = 0;
    for (auto _ : state)
    {
        // Flying on and turning, so tilt and wobble have work each frame.
        const float turn = (frame++ % 40) < 20 ? 0.02f : -0.02f;
        for (GUnit* helicopter : helicopters)
        {
            // The world is not refreshed here, so speed, heading and position are set by hand
            // before each animation update.
            helicopter->Speed = GVector3(0.1f, 0.0f, 0.05f);
            helicopter->TurnSpeed = turn;
            helicopter->Dir += turn;
            helicopter->Pos.x += 0.1f;
            helicopter->RefreshAnimation();
        }
    }
    state.SetItemsProcessed(state.iterations() * kHelicopters);
}
BENCHMARK(BM_HelicopterAnimation30)->Unit(benchmark::kMicrosecond);
} // namespace
