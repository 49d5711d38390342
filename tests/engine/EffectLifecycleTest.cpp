// Effect prototypes in the engine's table and live effects in a real
// scene: reading ".fx" text, reference counts, Stop against Kill,
// Unstoppable components, attachment, once-a-frame updates, Motion, the
// orphan sweep and restarting components.

#include "SceneTestSupport.h"
#include "core/io/Stream.h"
#include "engine/effect/EffectComponent.h"
#include "engine/effect/ParticleEffect.h"

namespace
{
class EffectLifecycleTest : public SceneTestBase
{
protected:
    void SetUp() override
    {
        SceneTestBase::SetUp();
        StartEngine();
        MakeScene();
    }
    // A prototype in the engine's table with endless particle components.
    uint32 Prototype(std::initializer_list<bool> unstoppable, bool disabledExtra = false)
    {
        uint32 handle = 0;
        Engine->CreateEffectPrototype(handle);
        const GRTTITypeDesc* record = nullptr;
        GPEffect* prototype = nullptr;
        Engine->GetEffectPrototypeRecord(handle, record, prototype);
        EXPECT_EQ(record, GRTTIOf<GPEffect>());
        for (bool keepGoing : unstoppable)
        {
            auto* component = new GPParticleEffect();
            component->Duration = 0.0f;
            component->Unstoppable = keepGoing;
            component->Layer = 2;
            prototype->Components.Add(component);
        }
        prototype->Components.Add(nullptr);
        if (disabledExtra)
        {
            auto* off = new GPParticleEffect();
            off->Enabled = false;
            prototype->Components.Add(off);
        }
        return handle;
    }
    GEffect* Start(uint32 prototype)
    {
        return static_cast<GEffect*>(
            Scene->StartEffect(prototype, GVector3(1.0f, 2.0f, 3.0f), GVector3(0.0f, 1.0f, 0.0f), 0.25f));
    }
    int Live() const { return Scene->GetEffects().GetUsedCount(); }
};
} // namespace

TEST_F(EffectLifecycleTest, EffectFilesAreReadIntoTheTable)
{
    GPEffect written;
    auto* particles = new GPParticleEffect();
    particles->EffectName = "smoke";
    particles->Layer = 1;
    particles->Linked = true;
    auto* sphere = new GPParticleEmitterSphere();
    sphere->Radius = 2.0f;
    sphere->LifeTime = 3.0f;
    particles->Emitters.Add(sphere);
    particles->Deflectors.TerrainDeflector = new GPParticleDeflectorBounce();
    written.Components.Add(particles);
    ASSERT_TRUE(GRTTI::SaveVariablesAsText((Dir / "smoke.fx").c_str(), written, Engine->GetUnits()));

    uint32 handle = 0;
    ASSERT_NE(Engine->LoadEffectPrototype(handle, "smoke.fx"), 0u);
    GPEffect* read = Engine->GetEffectPrototype(handle);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->FileName.CStr(), "smoke.fx");
    EXPECT_NE(read->FileTime, 0u);
    ASSERT_EQ(read->Components.GetCount(), 1);
    auto* component = dynamic_cast<GPParticleEffect*>(read->Components[0]);
    ASSERT_NE(component, nullptr);
    EXPECT_STREQ(component->EffectName.CStr(), "smoke");
    EXPECT_EQ(component->Layer, 1);
    EXPECT_TRUE(component->Linked);
    ASSERT_EQ(component->Emitters.GetCount(), 1);
    auto* emitter = dynamic_cast<GPParticleEmitterSphere*>(component->Emitters[0]);
    ASSERT_NE(emitter, nullptr);
    EXPECT_NEAR(emitter->Radius, 2.0f, 1e-5f);
    EXPECT_EQ(emitter->LifeTime, 3.0f);
    EXPECT_NE(dynamic_cast<GPParticleDeflectorBounce*>(component->Deflectors.TerrainDeflector), nullptr);

    // Not shared by name; releases only count down.
    uint32 second = 0;
    EXPECT_NE(Engine->LoadEffectPrototype(second, "smoke.fx"), handle);
    EXPECT_EQ(Engine->ReleaseEffectPrototype(handle), 0);
    EXPECT_EQ(Engine->GetEffectPrototype(handle), read);
    EXPECT_EQ(Engine->ReleaseEffectPrototype(9999), 9999);
    EXPECT_TRUE(Engine->RefreshEffectPrototype(second));
    EXPECT_FALSE(Engine->RefreshEffectPrototype(9999));

    // A missing file is no effect; a broken one is refused with the reason.
    uint32 none = 7;
    EXPECT_EQ(Engine->LoadEffectPrototype(none, "missing.fx"), 0u);
    EXPECT_EQ(none, 0u);
    WriteWholeFile(Dir / "broken.fx", "{\n\tclass GPEffectComponent*[] Components = {\n");
    EXPECT_EQ(Engine->LoadEffectPrototype(none, "broken.fx"), 0u);
    EXPECT_NE(Log().find("Effect file broken.fx refused"), std::string::npos);
}

TEST_F(EffectLifecycleTest, ReferenceCountsStopAndKill)
{
    auto view = View(GVector3(0, 0, -20));
    const uint32 two = Prototype({false, false}, true);
    GEffect* effect = Start(two);
    ASSERT_NE(effect, nullptr);
    // The caller's reference and one per live component; the disabled
    // component and the null entry make none.
    EXPECT_EQ(effect->GetLiveComponentCount(), 2);
    EXPECT_EQ(effect->GetRefCount(), 3);
    EXPECT_EQ(Engine->GetEffectPrototype(two)->GetRefCount(), 2);
    EXPECT_EQ(effect->SceneIndex, 1);
    EXPECT_EQ(effect->GetPosition(), GVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(effect->PreviousWorld.GetTranslation(), GVector3(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(effect->Angle, 0.25f);

    // Stop: the components wind down (no particles: at the next update).
    effect->Stop();
    EXPECT_EQ(effect->GetLiveComponentCount(), 2);
    Scene->UpdateEffects(view.get(), 2);
    EXPECT_EQ(effect->GetLiveComponentCount(), 0);
    EXPECT_EQ(effect->GetRefCount(), 1);
    effect->Release();
    Scene->UpdateEffects(view.get(), 3);
    EXPECT_EQ(Live(), 0);
    EXPECT_EQ(Engine->GetEffectPrototype(two)->GetRefCount(), 1);

    // Kill: every component at once.
    GEffect* killed = Start(two);
    killed->Kill();
    EXPECT_EQ(killed->GetLiveComponentCount(), 0);
    EXPECT_EQ(killed->GetRefCount(), 1);
    killed->Release();
    Scene->UpdateEffects(view.get(), 4);
    EXPECT_EQ(Live(), 0);
}

TEST_F(EffectLifecycleTest, UnstoppableComponentsIgnoreStopButNotKill)
{
    auto view = View(GVector3(0, 0, -20));
    GEffect* effect = Start(Prototype({true, false}));
    effect->Stop();
    Scene->UpdateEffects(view.get(), 2);
    EXPECT_EQ(effect->GetLiveComponentCount(), 1);
    // An orphan holds only its components: the sweep stops (and here
    // removes) them.
    effect->Release();
    Scene->StopUnreferencedEffects();
    Scene->UpdateEffects(view.get(), 3);
    EXPECT_EQ(Live(), 0);

    GEffect* all = Start(Prototype({true, true}));
    all->Stop();
    Scene->UpdateEffects(view.get(), 4);
    EXPECT_EQ(all->GetLiveComponentCount(), 2);
    all->Kill();
    EXPECT_EQ(all->GetLiveComponentCount(), 0);
    all->Release();
    Scene->UpdateEffects(view.get(), 5);
    EXPECT_EQ(Live(), 0);
}

TEST_F(EffectLifecycleTest, AttachedEffectsAreUpdatedOnceAFrameAndMotionStartsAtZero)
{
    auto view = View(GVector3(0, 0, -20));
    const uint32 box = SceneTestBase::Prototype("box", {1.0f});
    GModel* model = Model(box, true);
    model->SetPosition(GVector3(4.0f, 0.0f, 0.0f));
    GEffect* effect = static_cast<GEffect*>(Scene->StartAttachedEffect(Prototype({false}), model, 0));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetParent(), model);

    // The first update: Motion 0 wherever the effect stands.
    model->Update(view.get(), 9, nullptr);
    Scene->UpdateEffects(view.get(), 9);
    EXPECT_EQ(effect->UpdateFrame, 9u);
    EXPECT_EQ(effect->Motion, GVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(effect->GetPosition(), GVector3(4.0f, 0.0f, 0.0f));

    // The model moves: its update carries the effect, the scene's second
    // offer in the same frame changes nothing (Motion stays the step).
    model->SetPosition(GVector3(6.0f, 0.0f, 1.0f));
    model->Update(view.get(), 10, nullptr);
    Scene->UpdateEffects(view.get(), 10);
    EXPECT_EQ(effect->UpdateFrame, 10u);
    EXPECT_EQ(effect->Motion, GVector3(2.0f, 0.0f, 1.0f));
    effect->Update(view.get(), 10, nullptr);
    EXPECT_EQ(effect->Motion, GVector3(2.0f, 0.0f, 1.0f));

    // The model goes: the effect stops where it was and its components end.
    model->Release();
    EXPECT_EQ(effect->GetParent(), nullptr);
    Scene->UpdateEffects(view.get(), 11);
    EXPECT_EQ(effect->GetLiveComponentCount(), 0);
    EXPECT_EQ(effect->GetPosition(), GVector3(6.0f, 0.0f, 1.0f));
    effect->Release();
    Scene->UpdateEffects(view.get(), 12);
    EXPECT_EQ(Live(), 0);
}

TEST_F(EffectLifecycleTest, DirectionRenderingAndRestart)
{
    auto view = View(GVector3(0, 0, -20));
    GEffect* effect = Start(Prototype({false, false}));
    effect->SetDirection(GVector3(0.0f, 2.0f, 0.0f), 0.0f);
    EXPECT_EQ(effect->World.GetXAxis(), GVector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(effect->World.GetZAxis(), GVector3(0.0f, 0.0f, 1.0f));
    effect->SetDirection(GVector3(0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(effect->World.GetYAxis(), GVector3(0.0f, 0.0f, 0.0f));
    effect->SetDirection(GVector3(3.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(effect->World.GetYAxis(), GVector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(effect->World.GetXAxis(), GVector3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(effect->World.GetZAxis(), GVector3(0.0f, -1.0f, 0.0f));

    // Drawing before this frame's update warns and draws the last state.
    GArray<GPlane> planes;
    effect->Render(view.get(), 2, &planes);
    EXPECT_NE(Log().find("Invalid call."), std::string::npos);

    // Restarting replaces running components and drops stopped ones.
    GEffectComponent* first = effect->Components[effect->Components.FindNextUsed(-1)];
    first->Stop();
    effect->RestartComponents(Scene);
    EXPECT_EQ(effect->GetLiveComponentCount(), 1);
    EXPECT_EQ(effect->GetRefCount(), 2);
    effect->Kill();
    effect->Release();
    Scene->UpdateEffects(view.get(), 2);
    EXPECT_EQ(Live(), 0);
}

TEST_F(EffectLifecycleTest, UnregisteringAFreeSlotIsFatal)
{
    GEffect* effect = Start(Prototype({false}));
    EXPECT_DEATH(effect->UnregisterEffect(5), "Invalid index specified.");
    effect->Kill();
    effect->Release();
}
