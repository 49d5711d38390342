// The model renderer: a node per particle chosen by its Random, the scale
// and alpha curves with the transparency switch, the release of dead
// particles while drawing, and the nodes drawn by a real scene.

#include <gtest/gtest.h>

#include <vector>

#include "SceneTestSupport.h"
#include "engine/effect/ModelRenderer.h"
#include "engine/effect/ParticleEffect.h"

namespace
{
// Adds one live particle per entry, halfway through its life. Position.x repeats the Random value,
// which lets a test tell from an instance which particle it came from.
GDEQueue<GParticle>& FillModelQueue(GDEQueue<GParticle>& queue, const std::vector<int32>& randoms)
{
    for (int32 random : randoms)
    {
        GParticle q{};
        q.State = GParticle::kAlive;
        q.Random = random;
        q.LifeTime = 2.0f;
        q.Age = 1.0f;
        q.Alpha = 1.0f;
        q.Axis = GVector3(0.0f, 1.0f, 0.0f);
        q.Position = GVector3(float(random), 0.0f, 0.0f);
        queue[queue.AddTop()] = q;
    }
    return queue;
}

void SetModelCurveConstant(GPCurveScalar* curve, float value)
{
    // The cast is unchecked: it relies on the renderer's curves being linear ones with at least
    // one key. Setting the first key makes the curve constant as long as it is the only one.
    static_cast<GPCurveLinearScalar*>(curve)->Keys[0].Value = value;
}
} // namespace

TEST(ModelRendererTest, EachParticleShowsTheNodeOfItsRandomNodeByNode)
{
    GPParticleRendererModel prototype;
    prototype.NodeCount = 3;
    GDEQueue<GParticle> queue;
    // The node is Random modulo the three nodes: 4 and 7 give node 1, 5 and 2 give node 2, 3 gives
    // node 0. The second particle, with Random 0, is the one marked dead below.
    FillModelQueue(queue, {4, 0, 5, 3, 7, 2});
    // A dead particle is released, not drawn.
    queue[queue.GetBottom() + 1].State = GParticle::kDead;
    GArray<GParticleModelInstance> out;
    CollectParticleModels(prototype, queue, out);
    std::vector<std::pair<int32, float>> shown;
    for (const GParticleModelInstance& instance : out)
        shown.emplace_back(instance.Node, instance.Position.x);
    // Sorted by node, and in queue order within a node: 4 comes before 7, and 5 before 2. The dead
    // particle would have appeared as {0, 0.0f}.
    const std::vector<std::pair<int32, float>> expected = {{0, 3.0f}, {1, 4.0f}, {1, 7.0f}, {2, 5.0f}, {2, 2.0f}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(queue[queue.GetBottom() + 1].State, GParticle::kReleased);
}

TEST(ModelRendererTest, AlphaBelowNinetyFiveHundredthsDrawsTranslucent)
{
    struct Case
    {
        float Alpha;
        float ParticleAlpha;
        bool Translucent;
    };
    // The product of curve and particle alpha decides, not either one alone: in the third case the
    // curve is opaque, yet 1.0 × 0.9 falls below 0.95.
    const Case cases[] = {{0.96f, 1.0f, false}, {0.5f, 1.0f, true}, {1.0f, 0.9f, true}, {1.0f, 1.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Alpha << " " << c.ParticleAlpha);
        GPParticleRendererModel prototype;
        prototype.NodeCount = 1;
        SetModelCurveConstant(prototype.Alpha, c.Alpha);
        SetModelCurveConstant(prototype.Scale, 2.5f);
        GDEQueue<GParticle> queue;
        FillModelQueue(queue, {0});
        queue[queue.GetBottom()].Alpha = c.ParticleAlpha;
        GArray<GParticleModelInstance> out;
        CollectParticleModels(prototype, queue, out);
        ASSERT_EQ(out.GetCount(), 1);
        EXPECT_FLOAT_EQ(out[0].Alpha, c.Alpha * c.ParticleAlpha);
        EXPECT_EQ(out[0].Translucent, c.Translucent);
        // The curve's constant arrives without arithmetic, so exact equality holds, whereas the
        // alpha is a product and is compared with float tolerance.
        EXPECT_EQ(out[0].Scale, 2.5f);
    }
}

TEST(ModelRendererTest, WithoutNodesNothingIsShownButTheDeadAreStillReleased)
{
    // NodeCount keeps its default here, which has to mean that there are no nodes.
    GPParticleRendererModel prototype;
    GDEQueue<GParticle> queue;
    FillModelQueue(queue, {1, 2});
    // Only the first particle dies. The second stays alive, so the empty output is due to the
    // missing nodes and not to a lack of live particles.
    queue[queue.GetBottom()].State = GParticle::kDead;
    GArray<GParticleModelInstance> out;
    CollectParticleModels(prototype, queue, out);
    EXPECT_EQ(out.GetCount(), 0);
    EXPECT_EQ(queue[queue.GetBottom()].State, GParticle::kReleased);
}

namespace
{
class ModelRendererSceneTest : public SceneTestBase
{
};
} // namespace

TEST_F(ModelRendererSceneTest, TheSceneDrawsEachInstancesNodeForItsLights)
{
    // Shaders and material are put in place before StartEngine, so the engine finds them from the
    // start.
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
    // The cubes' material, beside their models: no textures.
    WriteWholeFile(Dir / "models/cube.mtl", "{\n}\n");
    StartEngine();
    MakeScene();
    const uint32 model = Prototype("three", {0.5f, 0.25f, 0.125f});
    ASSERT_NE(model, 0u);
    ASSERT_EQ(Engine->GetModelPrototypeNodeCount(model), 3);
    Scene->SetAmbientColor(GColor(0.5f, 0.5f, 0.5f, 1.0f));
    auto view = View(GVector3(0, 0, -10));
    // One instance per node, side by side at x 0, 1 and -1; the middle one is translucent at half
    // alpha.
    const GParticleModelInstance instances[3] = {
        {0, 1.0f, 0.0f, GVector3(0, 1, 0), GVector3(0, 0, 0), 1.0f, false},
        {1, 1.0f, 0.5f, GVector3(0, 1, 0), GVector3(1, 0, 0), 0.5f, true},
        {2, 2.0f, 0.0f, GVector3(0, 0, 0), GVector3(-1, 0, 0), 1.0f, false},
    };
    // Reset empties the box, so the two corners alone define it; it encloses all three positions.
    GBox3 bounds;
    bounds.Reset();
    bounds.Extend(GVector3(-2, -2, -2));
    bounds.Extend(GVector3(2, 2, 2));
    // Forgets the calls made during setup, so only the draws of this call are counted.
    Recording->ClearCalls();
    const bool drawn = Scene->DrawParticleModels(view.get(), model, bounds, instances, 3);
    const size_t draws = Recording->Named("DrawIndexedPrimitive").size();
    EXPECT_TRUE(drawn);
    // One cube (12 triangles) per instance and light; the scene's sun at
    // least.
    ASSERT_GE(draws, 3u);
    // Each light draws all three instances, so the count is a multiple of three: 3 for one light,
    // 6 for two.
    EXPECT_EQ(draws % 3, 0u);
    for (const Platform::GDeviceCall* call : Recording->Named("DrawIndexedPrimitive"))
        EXPECT_EQ(call->Args.back(), 12);
    // An unknown model draws nothing.
    Recording->ClearCalls();
    // The same instances with an unknown handle: the result is false, and the recording must hold
    // no draw at all.
    EXPECT_FALSE(Scene->DrawParticleModels(view.get(), model + 100, bounds, instances, 3));
    EXPECT_TRUE(Recording->Named("DrawIndexedPrimitive").empty());
    Engine->ReleaseModelPrototype(model);
}
