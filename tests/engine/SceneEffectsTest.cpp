// The scene's effect table, driven through a stand-in effect: handles,
// reference-counted deletion, attached effects, drawing by layer, the
// cinematic suppression and the engine's own creator.

#include "SceneTestSupport.h"
#include "engine/terrain/Terrain.h"

namespace
{
// Starts, updates, draws and stops effects through the scene's table with FakeEffect in place of
// real ones, and checks the table's used count, the handles and a text trace of the calls. An
// effect started with Start() carries a reference for the caller, while a forgotten one is held by
// its components alone. Stopping or releasing does not remove an effect at once: the next
// UpdateEffects with a new frame number does, so the tests step that number before they count
// again.
class SceneEffectsTest : public SceneTestBase
{
protected:
    void SetUp() override
    {
        SceneTestBase::SetUp();
        StartEngine();
        MakeScene();
        // The creator and the trace pointer are static, shared by every scene, so they are set
        // again for each test. The trace pointer refers to this fixture's own vector and is good
        // only while the fixture lives.
        GEffect::SetCreator(&FakeEffect::Create);
        FakeEffect::Trace = &Trace;
    }
    FakeEffect* Start(uint32 prototype = 3)
    {
        // The downcast holds only while FakeEffect::Create is the creator; a null result passes
        // through it unchanged. The direction is given with length 2 so that a test can see it
        // normalised.
        return static_cast<FakeEffect*>(
            Scene->StartEffect(prototype, GVector3(1.0f, 2.0f, 3.0f), GVector3(0.0f, 0.0f, 2.0f), 0.5f));
    }
    int Live() const { return Scene->GetEffects().GetUsedCount(); }
    std::vector<std::string> Trace;
};
} // namespace

TEST_F(SceneEffectsTest, StartedEffectsGetHandlesFromOneAndTheirPlace)
{
    FakeEffect* a = Start();
    FakeEffect* b = Start();
    EXPECT_EQ(a->SceneIndex, 1);
    EXPECT_EQ(b->SceneIndex, 2);
    EXPECT_EQ(a->GetPosition(), GVector3(1.0f, 2.0f, 3.0f));
    // The direction went in as (0, 0, 2), so length 1 here shows that starting an effect
    // normalises it.
    EXPECT_EQ(a->Direction, GVector3(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(a->Value, 0.5f);
    // The previous transform begins at the starting place too, not at the origin.
    EXPECT_EQ(a->PreviousWorld.GetTranslation(), GVector3(1.0f, 2.0f, 3.0f));
    a->Release();
    b->Release();
}

TEST_F(SceneEffectsTest, PrototypeZeroWarnsAndChangesNothing)
{
    EXPECT_EQ(Start(0), nullptr);
    EXPECT_EQ(Live(), 0);
    EXPECT_NE(Log().find("GScene::StartEffect(): Invalid effect prototype!"), std::string::npos);
    auto view = View(GVector3(0, 0, 0));
    EXPECT_EQ(Scene->StartAttachedEffect(0, nullptr, 0), nullptr);
    EXPECT_EQ(Live(), 0);
}

TEST_F(SceneEffectsTest, EffectsLiveWhileReferencedAndGoInTheNextUpdate)
{
    auto view = View(GVector3(0, 0, 0));
    // Fire and forget: only the component holds the effect.
    Scene->StartEffectAndForget(3, GVector3(0, 0, 0), GVector3(0, 1, 0), 0.0f);
    // Nothing was returned for the forgotten effect, so it is fetched from the table; as the first
    // one started it has handle 1.
    FakeEffect* forgotten = static_cast<FakeEffect*>(Scene->GetEffects()[1]);
    FakeEffect* held = Start();
    EXPECT_EQ(forgotten->GetRefCount(), 1);
    Scene->UpdateEffects(view.get(), 5);
    EXPECT_EQ(Live(), 2);
    // Only the forgotten one is held by its components alone.
    Scene->StopUnreferencedEffects();
    // The caller's reference on the held effect is what spares its component from the stop.
    EXPECT_EQ(held->GetLiveComponentCount(), 1);
    // The stopped effect is still in the table until this update, which takes the count from 2 to
    // 1.
    Scene->UpdateEffects(view.get(), 6);
    EXPECT_EQ(Live(), 1);
    EXPECT_FALSE(Scene->GetEffects().IsValidIndex(1));
    // A held effect outlives its components until released.
    Scene->StopAllEffects();
    Scene->UpdateEffects(view.get(), 7);
    EXPECT_EQ(Live(), 1);
    held->Release();
    Scene->UpdateEffects(view.get(), 8);
    EXPECT_EQ(Live(), 0);
    // The freed handle is reused.
    FakeEffect* again = Start();
    // Handle 1 was freed in update 6 and handle 2 in update 8; the new effect gets 2, the one
    // freed last, not the lowest free one.
    EXPECT_EQ(again->SceneIndex, 2);
    again->Release();
}

TEST_F(SceneEffectsTest, EffectsDrawLayerByLayerInHandleOrder)
{
    auto view = View(GVector3(0, 0, 0));
    FakeEffect* a = Start();
    FakeEffect* b = Start();
    // Cleared after the starts so that the comparison sees nothing but the render calls.
    Trace.clear();
    GArray<GPlane> planes;
    Scene->RenderEffects(view.get(), &planes);
    // Four layers times two effects gives eight entries. The layer is the outer loop, so effect 2
    // draws its layer 0 before effect 1 draws its layer 1.
    const std::vector<std::string> expected = {"render 1 layer 0", "render 2 layer 0", "render 1 layer 1",
                                               "render 2 layer 1", "render 1 layer 2", "render 2 layer 2",
                                               "render 1 layer 3", "render 2 layer 3"};
    EXPECT_EQ(Trace, expected);
    a->Release();
    b->Release();
}

TEST_F(SceneEffectsTest, AnAttachedEffectFollowsItsNodeAndIsUpdatedOnce)
{
    auto view = View(GVector3(0, 0, -20));
    const uint32 box = Prototype("box", {1.0f});
    GModel* model = Model(box, true);
    model->SetPosition(GVector3(4.0f, 0.0f, 0.0f));
    // The scale makes the node's axes 2 units long, which gives the length check on the effect's
    // world matrix below something to find.
    model->SetScale(2.0f);
    FakeEffect* effect = static_cast<FakeEffect*>(Scene->StartAttachedEffect(3, model, 0));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetParent(), model);
    EXPECT_EQ(effect->World.GetTranslation(), GVector3(4.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(effect->World.GetXAxis().Length(), 1.0f); // rows normalised
    // A node index of -1 is refused with null.
    EXPECT_EQ(Scene->StartAttachedEffect(3, model, -1), nullptr);

    Trace.clear();
    // Both calls pass frame number 9, and the model must come first: the effect is then already
    // updated for that frame when the scene reaches it. One trace entry is the proof.
    model->Update(view.get(), 9, nullptr); // the model updates its children
    Scene->UpdateEffects(view.get(), 9);   // ... so the scene does not again
    EXPECT_EQ(Trace, std::vector<std::string>{"update 1"});

    // The model going away frees its children, which stop.
    model->Release();
    EXPECT_EQ(effect->GetParent(), nullptr);
    EXPECT_EQ(effect->GetLiveComponentCount(), 0);
    // The effect outlived its model because the test still held this reference; update 10 then
    // removes it.
    effect->Release();
    Scene->UpdateEffects(view.get(), 10);
    EXPECT_EQ(Live(), 0);
}

TEST_F(SceneEffectsTest, CinematicSuppressionStartsNoForgottenEffects)
{
    // The first argument alone does not suppress effects; the second one does, as the next call
    // shows.
    Scene->SetCinematicMode(1, 0);
    Scene->StartEffectAndForget(3, GVector3(0, 0, 0), GVector3(0, 1, 0), 0.0f);
    EXPECT_EQ(Live(), 1);
    Scene->SetCinematicMode(1, 1);
    EXPECT_EQ(Scene->AreEffectsSuppressed(), 1);
    Scene->StartEffectAndForget(3, GVector3(0, 0, 0), GVector3(0, 1, 0), 0.0f);
    // The count stays at 1: the new start was dropped, while the effect begun before the
    // suppression stays.
    EXPECT_EQ(Live(), 1);
    FakeEffect* kept = Start(); // the plain start is not suppressed
    EXPECT_EQ(Live(), 2);
    kept->Release();
}

TEST_F(SceneEffectsTest, DestroyingTheTerrainDeletesEveryEffect)
{
    Scene->CreateTerrain(32, 32, 1);
    FakeEffect* held = Start();
    (void)held;
    Scene->StartEffectAndForget(3, GVector3(0, 0, 0), GVector3(0, 1, 0), 0.0f);
    EXPECT_EQ(Live(), 2);
    // This deletes effects even while they are referenced. The held pointer dangles afterwards,
    // which is why no Release follows it.
    Scene->DestroyTerrain();
    EXPECT_EQ(Live(), 0);
}

TEST_F(SceneEffectsTest, AHandleThatNamesNoPrototypeStartsNothing)
{
    GEffect::SetCreator(nullptr);
    EXPECT_EQ(Start(), nullptr);
    EXPECT_EQ(Live(), 0);
    EXPECT_NE(Log().find("No effect prototype under handle 3: no effect"), std::string::npos);
    // An effect file that is not reflection text loads as "no effect", with
    // the reason.
    WriteWholeFile(Dir / "smoke.fx", "GPEffect {}");
    // Starts at 7 so that the check below shows a failed load writing 0 over the caller's handle.
    uint32 handle = 7;
    EXPECT_EQ(Engine->LoadEffectPrototype(handle, "smoke.fx"), 0u);
    EXPECT_EQ(handle, 0u);
    EXPECT_NE(Log().find("Effect file smoke.fx refused"), std::string::npos);
}

TEST_F(SceneEffectsTest, AnUndrawnSceneStartsNoEffectOfAnyKind)
{
    auto view = View(GVector3(0, 0, 0));
    GModel* model = Model(Prototype("box", {1.0f}), true);
    Scene->SetEffectsDrawn(false);
    EXPECT_FALSE(Scene->AreEffectsDrawn());
    EXPECT_EQ(Start(), nullptr);
    EXPECT_EQ(Scene->StartAttachedEffect(3, model, 0), nullptr);
    Scene->StartEffectAndForget(3, GVector3(0, 0, 0), GVector3(0, 1, 0), 0.0f);
    Scene->StartAttachedEffectAndForget(3, model, 0);
    EXPECT_EQ(Live(), 0);
    EXPECT_TRUE(Trace.empty());
    // Drawn again, effects start as before.
    Scene->SetEffectsDrawn(true);
    FakeEffect* kept = Start();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Live(), 1);
    kept->Release();
    model->Release();
}

TEST_F(SceneEffectsTest, WindWithoutGustsIsTheSameEverywhere)
{
    // A unit direction: 0.36 + 0.64 = 1.
    const float direction[2] = {0.6f, 0.8f};
    Scene->SetWind(direction, 5.0f, 0.0f);
    ASSERT_TRUE(Scene->IsEffectWindUniform());
    const GVector3 here = Scene->GetEffectWind(GVector3(0.0f, 0.0f, 0.0f));
    for (const GVector3& at : {GVector3(13.0f, 1.0f, -7.0f), GVector3(-250.0f, 0.0f, 400.0f)})
    {
        const GVector3 there = Scene->GetEffectWind(at);
        // Compared exactly, since without gusts the position must not enter the result at all, not
        // even as rounding.
        EXPECT_EQ(there.x, here.x);
        EXPECT_EQ(there.y, here.y);
        EXPECT_EQ(there.z, here.z);
    }
    // The same direction and strength with a gust value above 0 is enough to make the wind depend
    // on the place.
    Scene->SetWind(direction, 5.0f, 0.5f);
    EXPECT_FALSE(Scene->IsEffectWindUniform());
}
