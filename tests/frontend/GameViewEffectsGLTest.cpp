// The effects under the real game view on the authored skirmish map, as
// "tessarine -map" starts it: a tank of the local side fires its gun at an
// enemy truck ahead while a truck of its own side burns as a wreck. The
// frame shows the muzzle flash, the shell's explosion and the burning wreck
// (each checked at its pixels against the same frame with the effects
// ended), the terrain carries the explosion's scorch mark, the sound system
// plays the explosion's sound at it, and the next shot's scorch darkens the
// ground about its explosion. The pictures go to
// build/pictures/gameview_effects_*.tga.

#include "GameViewGLFixture.h"

#include <string>

#include "core/imagelib/Image.h"
#include "engine/effect/DecalEffect.h"
#include "engine/effect/Effect.h"
#include "engine/effect/EffectComponent.h"
#include "engine/effect/PEffect.h"
#include "engine/effect/SoundEffect.h"
#include "engine/scene/Model.h"
#include "engine/scene/Scene.h"
#include "engine/sound/SoundSys.h"
#include "engine/system/EngineEffectResources.h"
#include "engine/terrain/Terrain.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/UnitKinds.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
class GameViewEffectsGLTest : public GameViewGLTest
{
protected:
    void TearDown() override
    {
        // The effect prototypes give their sounds back as the engine ends.
        GameViewGLTest::TearDown();
        if (Sound != nullptr)
            Sound->Release();
    }
    // As StartOnMap, with a sound system of the test's own (no mixer, so
    // the sounds it is asked for stay to be looked at) in place before the
    // map's effect prototypes load their sounds.
    GGameViewForm* StartOnSkirmishMap()
    {
        GSuperWindow& shell = Start(1024, 768);
        Sound = new GSoundSys();
        GEngine::GetCurrent()->GetEngineEffectResources().SetSoundSystem(Sound);
        GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
        SkinLoaded = true;
        UseUnitPrototypes();
        const char* const argv[] = {"tessarine", "-map", MapContent::kSkirmishMap};
        ParseCommandLine(GetSettings(), 3, argv);
        shell.OpenFirstScreen();
        GetSettings().MapName = GBaseString<char>();
        auto* view = dynamic_cast<GGameViewForm*>(shell.GetGameView());
        if (view == nullptr || !view->GetLoadFailure().empty())
            return nullptr;
        if (view->GetModalSlot() != nullptr)
            PressKey(0x1C);
        EXPECT_EQ(view->GetModalSlot(), nullptr);
        RunUntilMissionShows();
        return view;
    }
    static GScene& WorldScene() { return *static_cast<GScene*>(GetWorldScene()); }
    static std::string File(const GEffect& effect)
    {
        return effect.Prototype != nullptr ? effect.Prototype->FileName.CStr() : "";
    }
    // The newest live effect of the file on the scene, or null.
    static GEffect* Live(const char* file)
    {
        GEffect* found = nullptr;
        WorldScene().ForEachEffect([&](GEffect& effect) {
            if (File(effect) == file)
                found = &effect;
        });
        return found;
    }
    template <typename Component>
    static Component* Find(GEffect& effect)
    {
        for (int i = effect.Components.FindNextUsed(-1); i >= 0; i = effect.Components.FindNextUsed(i))
            if (auto* component = dynamic_cast<Component*>(effect.Components[i]))
                return component;
        return nullptr;
    }
    static GUnit* LocalUnit(GWorld& world, const char* file)
    {
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        {
            GUnit* unit = world.UnitHeap[i];
            if (unit->Player == world.GetLocalPlayer() && !unit->Hidden &&
                std::string(unit->GetPrototype()->FileName.CStr()) == file)
                return unit;
        }
        return nullptr;
    }

    GSoundSys* Sound = nullptr;
};
} // namespace

TEST_F(GameViewEffectsGLTest, ATanksShotShowsItsFlashExplosionAndScorchAndMakesItsSound)
{
    GGameViewForm* view = StartOnSkirmishMap();
    ASSERT_NE(view, nullptr);
    GWorld& world = *GetWorld();
    GUnit* tank = LocalUnit(world, "units/QZR - Vehicles/Tank.unit");
    GUnit* truck = LocalUnit(world, "units/QZR - Vehicles/Truck.unit");
    ASSERT_NE(tank, nullptr);
    ASSERT_NE(truck, nullptr);
    ASSERT_FALSE(tank->GetGunners().IsEmpty());

    // The truck becomes a burning wreck; an enemy truck stands 20 m ahead
    // of the tank, which fires at it.
    static_cast<GVehicleUnit*>(truck)->BecomeWreck(-1, false);
    const float ahead = 20.0f;
    GAUnit descriptor;
    descriptor.Name = "units/QZR - Vehicles/Truck.unit";
    descriptor.Pos = GPoint2(tank->Pos.x + GMath::Sin(tank->Dir) * ahead, tank->Pos.z + GMath::Cos(tank->Dir) * ahead);
    descriptor.Dir = tank->Dir;
    descriptor.Player = world.GetLocalPlayer() == 0 ? 1 : 0;
    const int32 enemyIdx = world.CreateUnit(descriptor);
    GUnit* enemy = world.GetUnit(enemyIdx);
    ASSERT_NE(enemy, nullptr);
    // The camera glides over the two; the wreck's fire builds up over the
    // frames drawn from the glide's end on.
    LookAt(*view, (tank->Pos.x + enemy->Pos.x) * 0.5f, (tank->Pos.z + enemy->Pos.z) * 0.5f - 6.0f, 10);
    GTarget* target = new GTarget(TARGET_TASK_ATTACK);
    target->SetUnit(enemyIdx);
    target->Point = enemy->Pos;
    tank->GetGunners()[0]->SetTarget(target);
    target->Release();

    GEffect* flash = nullptr;
    GEffect* blast = nullptr;
    for (int frame = 0; frame < 200 && (flash == nullptr || blast == nullptr); ++frame)
    {
        Frame();
        flash = Live("effects/muzzle flash.fx");
        if (flash != nullptr && static_cast<GIModel*>(flash->GetParent()) != tank->GetModel())
            flash = nullptr;
        blast = Live("effects/shell explosion.fx");
    }
    ASSERT_NE(flash, nullptr) << "the tank fired";
    GEffect* fire = Live("effects/burning wreck.fx");
    ASSERT_NE(blast, nullptr);
    ASSERT_NE(fire, nullptr);
    // Held by the test while it looks (the scene may end a one-shot).
    for (GEffect* effect : {flash, blast, fire})
        effect->AddRef();

    // Its sound plays at the explosion from the first frame with a step
    // (the one the shot came in): one of its two sounds, at the effect.
    GSoundEffect* bang = Find<GSoundEffect>(*blast);
    ASSERT_NE(bang, nullptr) << "the explosion's sound loaded";
    ASSERT_NE(bang->Sound, 0u);
    GSound played{};
    ASSERT_TRUE(Sound->CopySound(GSoundHandle(bang->Sound), played));
    EXPECT_EQ(played.Positional, 1);
    EXPECT_EQ(played.Paused, 0);
    EXPECT_NEAR(played.Position[0], blast->GetPosition().x, 0.01f);
    EXPECT_NEAR(played.Position[2], blast->GetPosition().z, 0.01f);
    const GSoundPrototypeHandle first = Sound->LoadSoundPrototype("sounds/effects/shell_explosion_1.wav");
    const GSoundPrototypeHandle second = Sound->LoadSoundPrototype("sounds/effects/shell_explosion_2.wav");
    EXPECT_NE(first.Value, 0u);
    EXPECT_TRUE(played.Prototype.Value == first.Value || played.Prototype.Value == second.Value);
    Sound->ReleaseSoundPrototype(first);
    Sound->ReleaseSoundPrototype(second);


    // The scorch mark lies on the terrain under the explosion.
    GDecalEffect* scorch = Find<GDecalEffect>(*blast);
    ASSERT_NE(scorch, nullptr);
    ASSERT_NE(scorch->Decal, 0u);
    ASSERT_NE(WorldScene().GetTerrain(), nullptr);
    EXPECT_NE(WorldScene().GetTerrain()->GetDynamicDecal(GDynamicDecalHandle(scorch->Decal)), nullptr);

    // A twentieth of a second on, the flash and the blast are at their
    // brightest; the same frame again with every effect ended at once is
    // the frame without them.
    Frame();
    GImage shot, plain;
    Shoot("gameview_effects_battle", shot);
    WorldScene().ForEachEffect([](GEffect& effect) { effect.Kill(); });
    Shoot("gameview_effects_battle_plain", plain);

    const struct
    {
        const char* What;
        GVector3 At;
        int Least;
    } spots[] = {
        {"muzzle flash", flash->GetPosition(), 40},
        {"explosion", blast->GetPosition() + GVector3(0.0f, 1.0f, 0.0f), 80},
        {"burning wreck", fire->GetPosition() + GVector3(0.0f, 1.0f, 0.0f), 40},
    };
    for (const auto& spot : spots)
    {
        int x = 0, y = 0;
        ASSERT_TRUE(OnScreen(*view, spot.At.x, spot.At.y, spot.At.z, x, y)) << spot.What;
        int most = 0;
        for (int dy = -24; dy <= 24; dy += 6)
            for (int dx = -24; dx <= 24; dx += 6)
                most = std::max(most, ChangeAround(shot, plain, x + dx, y + dy));
        EXPECT_GT(most, spot.Least) << spot.What << " at " << x << "," << y;
    }
    // Where no effect stands, the two frames are one.
    EXPECT_LE(ChangeAround(shot, plain, 950, 400), 3);

    for (GEffect* effect : {flash, blast, fire})
        effect->Release();

    // The next shot's scorch mark, two nexts on when its fireball has
    // died down: the ground about the explosion is darker than in the same
    // frame with the mark taken off the terrain.
    GEffect* next = nullptr;
    for (int frame = 0; frame < 400 && next == nullptr; ++frame)
    {
        Frame();
        next = Live("effects/shell explosion.fx");
        if (next != nullptr && (next->GetLiveComponentCount() == 0 || Find<GDecalEffect>(*next) == nullptr))
            next = nullptr;
    }
    ASSERT_NE(next, nullptr) << "the tank fired again";
    next->AddRef();
    for (int i = 0; i < 40; ++i)
        Frame();
    GDecalEffect* mark = Find<GDecalEffect>(*next);
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(mark->Decal, 0u);
    GTerrain& terrain = *WorldScene().GetTerrain();
    const GDynamicDecalHandle handle(mark->Decal);
    ASSERT_NE(terrain.GetDynamicDecal(handle), nullptr);
    const float alpha = terrain.GetDynamicDecal(handle)->Alpha;
    EXPECT_GT(alpha, 0.5f);
    const GVector3 at = next->GetPosition();
    GImage marked, bare;
    Shoot("gameview_effects_scorch", marked);
    terrain.SetDynamicDecalAlpha(handle, 0.0f);
    Shoot("gameview_effects_scorch_bare", bare);
    terrain.SetDynamicDecalAlpha(handle, alpha);
    next->Release();
    int x = 0, y = 0;
    ASSERT_TRUE(OnScreen(*view, at.x, world.GetGroundHeight(at.x, at.z), at.z, x, y));
    int darker = 0, lighter = 0;
    for (int dy = -30; dy <= 30; ++dy)
        for (int dx = -30; dx <= 30; ++dx)
        {
            if (x + dx < 0 || x + dx >= marked.Width || y + dy < 0 || y + dy >= marked.Height)
                continue;
            const uint8* m = marked.PixelAddress(x + dx, y + dy);
            const uint8* b = bare.PixelAddress(x + dx, y + dy);
            const int change = int(b[0]) + b[1] + b[2] - (int(m[0]) + m[1] + m[2]);
            darker += change > 30 ? 1 : 0;
            lighter += change < -30 ? 1 : 0;
        }
    EXPECT_GT(darker, 40) << "scorched about " << x << "," << y;
    EXPECT_EQ(lighter, 0);
    EXPECT_LE(ChangeAround(marked, bare, 950, 400), 3);
}
