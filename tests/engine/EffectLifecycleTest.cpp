// Effect prototypes in the engine's table and live effects in a real
// scene: reading ".fx" text, reference counts, Stop against Kill,
// Unstoppable components, attachment, once-a-frame updates, Motion, the
// orphan sweep, restarting components, the hot reload of a changed file and
// the proxy mesh's emission from a model node's volume.

#include <algorithm>
#include <chrono>
#include <cmath>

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

// A changed effect file is read again under the same handle: the live
// effects of its prototype restart their running components on the new
// description and leave the stopped ones out; an unchanged file restarts
// nothing, and a file that no longer reads leaves the prototype as it was.
TEST_F(EffectLifecycleTest, AChangedEffectFileRestartsTheLiveEffectsOnIt)
{
    namespace fs = std::filesystem;
    const fs::path file = Dir / "puff.fx";
    auto write = [&](int32 layer, float duration) {
        GPEffect written;
        for (int i = 0; i < 2; ++i)
        {
            auto* particles = new GPParticleEffect();
            particles->Layer = layer;
            particles->Duration = duration;
            written.Components.Add(particles);
        }
        EXPECT_TRUE(GRTTI::SaveVariablesAsText(file.c_str(), written, Engine->GetUnits()));
    };
    write(1, 0.0f);
    const fs::file_time_type written = fs::last_write_time(file);
    uint32 handle = 0;
    ASSERT_NE(Engine->LoadEffectPrototype(handle, "puff.fx"), 0u);
    GPEffect* prototype = Engine->GetEffectPrototype(handle);
    const uint64 firstTime = prototype->FileTime;
    GEffect* effect = Start(handle);
    ASSERT_NE(effect, nullptr);
    const int32 first = effect->Components.FindNextUsed(-1);
    GEffectComponent* running = effect->Components[first];
    effect->Components[effect->Components.FindNextUsed(first)]->Stop();

    Engine->ReloadModifiedResources();
    EXPECT_EQ(effect->Components[first], running) << "an unchanged file restarts nothing";
    EXPECT_EQ(effect->GetLiveComponentCount(), 2);

    write(3, 5.0f);
    fs::last_write_time(file, written + std::chrono::seconds(10));
    Engine->ReloadModifiedResources();
    EXPECT_EQ(Engine->GetEffectPrototype(handle), prototype);
    EXPECT_NE(prototype->FileTime, firstTime);
    ASSERT_EQ(prototype->Components.GetCount(), 2);
    EXPECT_EQ(prototype->Components[0]->Layer, 3);
    ASSERT_EQ(effect->GetLiveComponentCount(), 1) << "the stopped component stays out";
    const GEffectComponent* restarted = effect->Components[effect->Components.FindNextUsed(-1)];
    EXPECT_EQ(restarted->Prototype, prototype->Components[0]);
    EXPECT_EQ(restarted->Prototype->Duration, 5.0f);
    EXPECT_FALSE(restarted->Stopped);
    EXPECT_EQ(effect->GetRefCount(), 2);

    WriteWholeFile(file, "{\n\tclass GPEffectComponent*[] Components = {\n");
    fs::last_write_time(file, written + std::chrono::seconds(20));
    Engine->ReloadModifiedResources();
    EXPECT_EQ(prototype->Components[0]->Layer, 3);
    EXPECT_EQ(effect->GetLiveComponentCount(), 1);
    EXPECT_NE(Log().find("Effect file puff.fx refused"), std::string::npos);
    effect->Kill();
    effect->Release();
}

// A proxy-mesh emitter on a node with a volume (a cube of half size 1 at
// (10, 0, 0)): once, every particle starts on the cube's surface layer of
// the sample grid (spacing 0.5: the 56 of the 4 x 4 x 4 samples with a
// neighbour outside), flying outward from the node's origin; with jitter
// they still start inside the volume's box. A second frame emits none.
TEST_F(EffectLifecycleTest, AProxyMeshCoversItsNodesSurfaceOnce)
{
    G4DPModel model;
    G4DPNode& node = model.Nodes[model.Nodes.AddEmpty()];
    node.Name = "*volume";
    node.Mesh = new G4DPMesh();
    FillCube(*node.Mesh, [](int) { return 1u; }, 1.0f);
    ASSERT_TRUE(GRTTI::SaveVariablesAsText((Dir / "models/volume.4dp").c_str(), model, GRTTIUnits()));
    uint32 shape = 0;
    ASSERT_NE(Engine->LoadModelPrototype(shape, "models/volume.4dp", 1.0f, nullptr, 0, false), 0u);
    auto view = View(GVector3(0, 0, -20));
    // The frame's preparation, which gives the effects their frame time,
    // clears with the project's shaders.
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");

    for (float jitter : {0.0f, 0.5f})
    {
        SCOPED_TRACE(jitter);
        GModel* cube = Model(shape, true);
        ASSERT_NE(cube->GetNodeMeshData(0), nullptr);
        cube->SetPosition(GVector3(10.0f, 0.0f, 0.0f));
        uint32 handle = 0;
        Engine->CreateEffectPrototype(handle);
        auto* particles = new GPParticleEffect();
        particles->Duration = 0.0f;
        particles->Forces.Gravity = 0.0f;
        auto* mesh = new GPParticleEmitterProxyMesh();
        mesh->SampleDistance = 0.5f;
        mesh->SampleRandom = jitter;
        mesh->DirectionalVelocity = 2.0f;
        mesh->DirectionalVelocityRandom = 0.0f;
        mesh->LifeTime = 100.0f;
        particles->Emitters.Add(mesh);
        Engine->GetEffectPrototype(handle)->Components.Add(particles);
        auto* effect = static_cast<GEffect*>(Scene->StartAttachedEffect(handle, cube, 0));
        ASSERT_NE(effect, nullptr);

        Scene->AdvanceSceneTime(20000);
        Scene->PrepareFrame(view.get());
        cube->Update(view.get(), 2, nullptr);
        Scene->UpdateEffects(view.get(), 2);
        const auto& live = *static_cast<const GParticleEffect*>(effect->Components[0]);
        // The volume's box (a little beyond the cube's faces).
        const GBox3 box = cube->GetNodeMeshData(0)->GetBox();
        const float half = std::max({box.x1, -box.x0, box.y1, -box.y0, box.z1, -box.z0});
        EXPECT_LT(half, 1.1f);
        if (jitter == 0.0f)
        {
            EXPECT_EQ(live.Particles.GetCount(), 56);
        }
        EXPECT_GT(live.Particles.GetCount(), 0);
        for (int p = live.Particles.GetBottom(); p <= live.Particles.GetTop(); ++p)
        {
            const GParticle& q = live.Particles[p];
            const GVector3 local = q.Origin - GVector3(10.0f, 0.0f, 0.0f);
            const float reach = std::max({std::fabs(local.x), std::fabs(local.y), std::fabs(local.z)});
            EXPECT_LE(reach, half + 1e-4f) << p;
            // The inner samples lie about 0.25 from the centre.
            if (jitter == 0.0f)
            {
                EXPECT_GT(reach, 0.5f) << p;
            }
            EXPECT_GT(q.Direction.x * local.x + q.Direction.y * local.y + q.Direction.z * local.z, 0.0f);
            EXPECT_NEAR(q.Velocity.Length(), 2.0f, 1e-4f);
        }
        const int count = live.Particles.GetCount();
        Scene->AdvanceSceneTime(20000);
        Scene->PrepareFrame(view.get());
        cube->Update(view.get(), 3, nullptr);
        Scene->UpdateEffects(view.get(), 3);
        EXPECT_EQ(live.Particles.GetCount(), count) << "the mesh emits once";
        effect->Kill();
        effect->Release();
        cube->Release();
        Engine->ReleaseEffectPrototype(handle);
    }
}
