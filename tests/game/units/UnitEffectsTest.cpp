// A unit's pictures on the world's scene: a gunner's muzzle flashes and
// tracers as it fires, the incidence effects where a direct shot comes
// down, and a unit's named effect lists; nothing of it reaches the
// simulation, and a world whose effects did not load fires the same.

#include <map>
#include <string>

#include "game/units/CombatTestSupport.h"
#include "game/units/gunners/UnitEffects.h"
#include "game/units/WorldStateHash.h"
#include "engine/effect/Effect.h"
#include "engine/effect/EffectComponent.h"
#include "engine/effect/PEffect.h"
#include "engine/effect/SoundEffect.h"
#include "engine/include/Engine.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "engine/sound/SoundSys.h"
#include "engine/system/EngineEffectResources.h"

namespace
{
// The game logic's fakes, with the effects started as the game starts
// them (the services behind the game logic).
class SceneEffectsCombat : public FakeCombatLogic
{
public:
    using FakeCombatLogic::FakeCombatLogic;
    void StartUnitEffects(int32 unit, const char* which) override { Effects.StartUnitEffects(unit, which); }
    void StartShotEffects(int32 unit, int32 gunner, const GPoint3& from, const GPoint3& to) override
    {
        Effects.StartShotEffects(unit, gunner, from, to);
    }
    void StartImpactEffects(int32 unit, int32 gunner, const GPoint3& point, bool water) override
    {
        Effects.StartImpactEffects(unit, gunner, point, water);
    }
    GCombatLogicWithoutGame Effects;
};

class UnitEffectsTest : public CombatTest
{
protected:
    void Started() override
    {
        CombatTest::Started();
        UseProjectData();
        EffectLogic = std::make_unique<SceneEffectsCombat>(World());
        SetCombatLogic(EffectLogic.get());
    }
    void TearDown() override
    {
        SetCombatLogic(nullptr);
        Made.reset();
        EffectLogic.reset();
        for (uint32 handle : Loaded)
            Engine->ReleaseEffectPrototype(handle);
        CombatTest::TearDown();
    }
    // An effect list entry with its prototype loaded from the data.
    GPUnitEffect Entry(const char* file, const char* node = "")
    {
        GPUnitEffect entry;
        entry.EffectName = file;
        entry.NodeName = node;
        EXPECT_NE(Engine->LoadEffectPrototype(entry.EffectHandle, file), 0u) << file;
        Loaded.push_back(entry.EffectHandle);
        return entry;
    }
    // The live effects on the world's scene by file name.
    static std::map<std::string, int> OnScene()
    {
        std::map<std::string, int> counts;
        auto* scene = static_cast<GScene*>(GetWorldScene());
        if (scene == nullptr)
            return counts;
        const auto& effects = scene->GetEffects();
        for (int i = effects.FindNextUsed(-1); i >= 0; i = effects.FindNextUsed(i))
            ++counts[effects[i]->Prototype->FileName.CStr()];
        return counts;
    }
    static GEffect* FirstOnScene(const char* file)
    {
        auto* scene = static_cast<GScene*>(GetWorldScene());
        const auto& effects = scene->GetEffects();
        for (int i = effects.FindNextUsed(-1); i >= 0; i = effects.FindNextUsed(i))
            if (std::string(effects[i]->Prototype->FileName.CStr()) == file)
                return effects[i];
        return nullptr;
    }
    // The rifleman's rifle with a muzzle flash and, every second shot, a
    // tracer; it shoots at a tough victim 20 north.
    GPGunner& EquipRifle()
    {
        GPGunner& rifle = *Prototypes.ByName["units/Rifleman.unit"]->Gunners[0];
        rifle.Shot_Effects.Add(Entry("effects/muzzle flash.fx"));
        rifle.ShotTrace_Effects.Add(Entry("effects/smoke.fx"));
        rifle.ShotsPerTracer = 2;
        return rifle;
    }
    void RifleDuel(int frames)
    {
        Prototypes.ByName["units/Rifleman.unit"]->HP = 1.0e6f;
        GUnit& shooter = Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
        GUnit& victim = Create("units/Rifleman.unit", 10.0f, 30.0f, 1);
        victim.GetGunners()[0]->Enabled = 0;
        Attack(shooter, victim);
        for (int frame = 0; frame < frames; ++frame)
            Step();
    }

    // One drawn frame of the world's scene in which seconds pass: every
    // live effect is updated once.
    void SceneFrame(double seconds)
    {
        auto* scene = static_cast<GScene*>(GetWorldScene());
        if (View == nullptr)
        {
            View = std::make_unique<GViewport>(nullptr, 0, 0, 800, 600);
            View->SetProjection(1.5707964f, 1.0f, 150.0f);
            View->SetCamera(GVector3(10.0f, 20.0f, 0.0f), 0.0f, 0.5f, 0.0f);
        }
        scene->AdvanceSceneTime(uint64(seconds * 1e6));
        scene->PrepareFrame(View.get());
        scene->UpdateEffects(View.get(), ++SceneStamp);
    }

    std::unique_ptr<SceneEffectsCombat> EffectLogic;
    std::vector<uint32> Loaded;
    std::unique_ptr<GViewport> View;
    uint32 SceneStamp = 0;
};
} // namespace

// The rifle fires on frames 0, 11 and 22: three flashes at the muzzle
// (its mount, the unit has no model) along the shot, and tracers on the
// first and third shot, as long as the shot.
TEST_F(UnitEffectsTest, FiringPutsMuzzleFlashesAndTracersOnTheScene)
{
    EquipRifle();
    ASSERT_NE(GetWorldScene(), nullptr);
    RifleDuel(23);
    const std::map<std::string, int> expected = {{"effects/muzzle flash.fx", 3}, {"effects/smoke.fx", 2}};
    EXPECT_EQ(OnScene(), expected);
    GEffect* flash = FirstOnScene("effects/muzzle flash.fx");
    ASSERT_NE(flash, nullptr);
    const GVector3 at = flash->GetPosition();
    EXPECT_FLOAT_EQ(at.x, 10.0f);
    EXPECT_FLOAT_EQ(at.z, 10.0f);
}

// A direct shot at the ground by a gunner naming a projectile: the
// projectile's ground or water incidence effects where it came down; no
// projectile prototype, or an entry that did not load, starts nothing.
TEST_F(UnitEffectsTest, DirectGroundShotsStartTheProjectilesIncidenceEffects)
{
    GPGunner& rifle = *Prototypes.ByName["units/Rifleman.unit"]->Gunners[0];
    rifle.ProjectileNames.Add("units/Grenade.unit");
    rifle.CanAttackGround = true;
    auto& grenade = static_cast<GPProjectileUnit&>(*Prototypes.ByName["units/Grenade.unit"]);
    grenade.GroundIncidenceEffects.Add(Entry("effects/shell explosion.fx"));
    grenade.GroundIncidenceEffects.Add(GPUnitEffect()); // named nothing: handle 0
    grenade.WaterIncidenceEffects.Add(Entry("effects/splash.fx"));
    GUnit& shooter = Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
    // One shot: the rifle fires at once and then reloads for 10 frames.
    const auto shootGround = [&](int frames) {
        GTarget* ground = new GTarget(TARGET_TASK_ATTACK);
        ground->SetPoint(GPoint3(10.0f, 0.0f, 30.0f));
        shooter.GetGunners()[0]->SetTarget(ground);
        ground->Release();
        for (int frame = 0; frame < frames; ++frame)
            Step();
    };

    shootGround(1);
    EXPECT_TRUE(OnScene().empty()) << "without the projectile's prototype nothing is known to start";

    grenade.AddRef();
    rifle.ProjectilePrototypes.Add(&grenade);
    shootGround(11);
    const std::map<std::string, int> ground = {{"effects/shell explosion.fx", 1}};
    EXPECT_EQ(OnScene(), ground);
    GEffect* blast = FirstOnScene("effects/shell explosion.fx");
    ASSERT_NE(blast, nullptr);
    EXPECT_FLOAT_EQ(blast->GetPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(blast->GetPosition().z, 30.0f);

    // Water above the ground there: the splash instead.
    GUnitEffects::StartImpact(shooter.WorldIdx, 0, GPoint3(10.0f, 0.0f, 30.0f), true);
    const std::map<std::string, int> both = {{"effects/shell explosion.fx", 1}, {"effects/splash.fx", 1}};
    EXPECT_EQ(OnScene(), both);
}

// Named lists of the unit's prototype start at the unit; an unknown name or
// a list of another kind of unit is refused, and a gone unit starts nothing.
TEST_F(UnitEffectsTest, NamedUnitListsStartAtTheUnit)
{
    GPUnit& tank = *Prototypes.ByName["units/Tank.unit"];
    tank.DieEffects.Add(Entry("effects/burning wreck.fx"));
    tank.DestroyEffects.Add(Entry("effects/bomb explosion.fx"));
    tank.DigInEffects.Add(Entry("effects/dig in.fx"));
    GUnit& unit = Create("units/Tank.unit", 40.0f, 50.0f, 0);
    const struct
    {
        const char* List;
        bool Known;
        const char* Started;
    } cases[] = {
        {"DieEffects", true, "effects/burning wreck.fx"},
        {"DestroyEffects", true, "effects/bomb explosion.fx"},
        // The earth flies off the body node: a unit without one (no model
        // here) throws none.
        {"DigInEffects", true, nullptr},
        {"WreckEffects", true, nullptr},
        {"GroundIncidenceEffects", false, nullptr},
        {"NoSuchEffects", false, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.List);
        const std::map<std::string, int> before = OnScene();
        EXPECT_EQ(GUnitEffects::StartList(unit.WorldIdx, c.List), c.Known);
        std::map<std::string, int> expected = before;
        if (c.Started != nullptr)
            ++expected[c.Started];
        EXPECT_EQ(OnScene(), expected);
    }
    GEffect* fire = FirstOnScene("effects/burning wreck.fx");
    ASSERT_NE(fire, nullptr);
    EXPECT_FLOAT_EQ(fire->GetPosition().x, 40.0f);
    EXPECT_FLOAT_EQ(fire->GetPosition().z, 50.0f);
    EXPECT_FALSE(GUnitEffects::StartList(9999, "DieEffects"));
}

// Effects are presentation: the same duel where no effect prototype loaded
// (the runner without an effect table) leaves every unit and the generator
// exactly as the world whose scene shows the effects, and starts nothing.
TEST_F(UnitEffectsTest, DuelsWithAndWithoutEffectsRunTheSame)
{
    GPGunner& rifle = EquipRifle();
    std::vector<uint64> hashes;
    for (bool loaded : {true, false})
    {
        SCOPED_TRACE(loaded);
        SetCombatLogic(nullptr);
        Made.reset();
        if (!loaded)
        {
            rifle.Shot_Effects[0].EffectHandle = 0;
            rifle.ShotTrace_Effects[0].EffectHandle = 0;
        }
        GWorld& world = WorldWithMap(128, 128);
        EffectLogic = std::make_unique<SceneEffectsCombat>(world);
        SetCombatLogic(EffectLogic.get());
        for (int player = 0; player < 4; ++player)
            world.GetPlayer(player).ControllerType = CONTROLLER_COMPUTER;
        world.SetRandomSeed(99);
        Frames.Frame = 1000;
        RifleDuel(23);
        EXPECT_EQ(OnScene().empty(), !loaded);
        hashes.push_back(WorldStateHash(world));
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

// A shell that comes down bursts with its bang: the authored explosion
// carries a sound of the build's data, and the sound system (the engine's,
// here one with no mixer running) plays it where the shell came down from
// the explosion's first frame on, and goes on after the effect lets it go.
TEST_F(UnitEffectsTest, AShellComingDownPlaysItsExplosionsSound)
{
    GSoundSys* sound = new GSoundSys();
    Engine->GetEngineEffectResources().SetSoundSystem(sound);
    GPGunner& rifle = *Prototypes.ByName["units/Rifleman.unit"]->Gunners[0];
    rifle.ProjectileNames.Add("units/Grenade.unit");
    rifle.CanAttackGround = true;
    auto& grenade = static_cast<GPProjectileUnit&>(*Prototypes.ByName["units/Grenade.unit"]);
    grenade.GroundIncidenceEffects.Add(Entry("effects/shell explosion.fx"));
    grenade.AddRef();
    rifle.ProjectilePrototypes.Add(&grenade);
    GUnit& shooter = Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
    GTarget* ground = new GTarget(TARGET_TASK_ATTACK);
    ground->SetPoint(GPoint3(10.0f, 0.0f, 30.0f));
    shooter.GetGunners()[0]->SetTarget(ground);
    ground->Release();
    Step();
    ASSERT_EQ(OnScene().count("effects/shell explosion.fx"), 1u);
    EXPECT_EQ(sound->GetSoundCount(), 0) << "nothing sounds before the explosion's first frame";

    SceneFrame(0.05);
    ASSERT_EQ(sound->GetSoundCount(), 1);
    GEffect* blast = FirstOnScene("effects/shell explosion.fx");
    ASSERT_NE(blast, nullptr);
    const GSoundEffect* bangs = nullptr;
    for (int i = blast->Components.FindNextUsed(-1); i >= 0; i = blast->Components.FindNextUsed(i))
        if (auto* component = dynamic_cast<const GSoundEffect*>(blast->Components[i]))
            bangs = component;
    ASSERT_NE(bangs, nullptr);
    GSound bang{};
    ASSERT_TRUE(sound->CopySound(GSoundHandle(bangs->Sound), bang));
    EXPECT_EQ(bang.Positional, 1);
    EXPECT_FLOAT_EQ(bang.Position[0], 10.0f);
    EXPECT_FLOAT_EQ(bang.Position[2], 30.0f);
    EXPECT_GT(sound->GetSoundPrototypeDuration(bang.Prototype), 1.0f) << "the build's generated bang";

    // The bang outlives its component: the sound plays to its end.
    for (int frame = 0; frame < 5; ++frame)
        SceneFrame(0.05);
    EXPECT_EQ(sound->GetSoundCount(), 1);

    static_cast<GScene*>(GetWorldScene())->DestroyAllEffects();
    for (uint32 handle : Loaded)
        Engine->ReleaseEffectPrototype(handle);
    Loaded.clear();
    Engine->GetEngineEffectResources().SetSoundSystem(nullptr);
    sound->Release();
}

// A stream of fire shows its effects once, at the muzzle from the first
// shot, and ends them when the fire stops, rather than a fresh one a shot.
TEST_F(UnitEffectsTest, ContinuousFireRunsOneStreamUntilTheFireStops)
{
    GPGunner& gun = *Prototypes.ByName["units/Rifleman.unit"]->Gunners[0];
    gun.ContinuousShot = true;
    gun.ReshotTime = 2;
    gun.Shot_Effects.Add(Entry("effects/smoke.fx"));
    Prototypes.ByName["units/Rifleman.unit"]->HP = 1.0e6f;
    GUnit& shooter = Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
    GUnit& victim = Create("units/Rifleman.unit", 10.0f, 30.0f, 1);
    victim.GetGunners()[0]->Enabled = 0;
    Attack(shooter, victim);
    for (int frame = 0; frame < 30; ++frame)
        Step();
    GGunner& mount = *shooter.GetGunners()[0];
    const std::map<std::string, int> one = {{"effects/smoke.fx", 1}};
    EXPECT_EQ(OnScene(), one);
    ASSERT_EQ(mount.ContinuousShotEffects.GetCount(), 1);
    auto* stream = static_cast<GEffect*>(mount.ContinuousShotEffects[0]);
    stream->AddRef();
    const GVector3 at = stream->GetPosition();
    EXPECT_FLOAT_EQ(at.x, 10.0f);
    EXPECT_FLOAT_EQ(at.z, 10.0f);
    EXPECT_FALSE(mount.ContinuousShotEffectStarted) << "the saved flag stays as the logic keeps it";

    mount.StopShooting();
    EXPECT_TRUE(mount.ContinuousShotEffects.IsEmpty());
    for (int i = stream->Components.FindNextUsed(-1); i >= 0; i = stream->Components.FindNextUsed(i))
        EXPECT_TRUE(stream->Components[i]->Stopped);
    stream->Release();
}
