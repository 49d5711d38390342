// Model drawing on the recording back end: the pass guard, blocks per part
// and light, translucency and sort keys, the low-detail switch, bone and
// morph limits, the shadow pass's skips and the distance pass.

#include "SceneTestSupport.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderQueue.h"
#include "engine/resources/Material.h"
#include "engine/scene/ModelDrawParameters.h"

namespace
{
class SceneModelRenderTest : public SceneTestBase
{
protected:
    void SetUp() override
    {
        SceneTestBase::SetUp();
        // The cubes' material, beside their models: no textures.
        WriteWholeFile(Dir / "models/cube.mtl", "{\n}\n");
        // The distance pass applies its blocks at once.
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        StartEngine();
        MakeScene();
        View_ = View(GVector3(0.0f, 0.0f, -20.0f));
    }
    void TearDown() override
    {
        if (Engine != nullptr)
            Blocks().Clear();
        SceneTestBase::TearDown();
    }
    // The scene reads its real time once per frame.
    void Tick(double seconds)
    {
        Now = seconds;
        // The blocks a test looked at are never drawn: the frame's distance
        // pass must not find them pending.
        Blocks().Clear();
        Scene->PrepareFrame(View_.get());
        Blocks().Clear();
    }
    // The queue's pending list as the checks read it.
    struct GPendingBlocks
    {
        GRenderQueue& Queue;
        void Clear() { Queue.Clear(); }
        int GetCount() const { return Queue.Count; }
        GRenderBlock& operator[](int i) { return Queue.Blocks[size_t(i)]; }
        GRenderBlock* begin() { return Queue.Blocks.data(); }
        GRenderBlock* end() { return Queue.Blocks.data() + Queue.Count; }
    };
    GPendingBlocks Blocks() { return {Engine->GetRenderQueue()}; }
    // Draws the model in a fresh pass of the given kind after a frame
    // update; returns how many blocks it queued.
    int Draw(GModel* model, int32 kind, uint32 stamp)
    {
        Blocks().Clear(); // looked at, never drawn
        // Clear of the frame counter's stamps.
        model->Update(View_.get(), 1000 + stamp, nullptr);
        model->Render(View_.get(), kind);
        return Blocks().GetCount();
    }
    std::unique_ptr<GViewport> View_;
};
} // namespace

TEST_F(SceneModelRenderTest, OneBlockPerPartAndLightOncePerPass)
{
    const uint32 proto = Prototype("pair", {1.0f, 0.5f});
    GModel* model = Model(proto, true);
    EXPECT_EQ(Draw(model, PASS_NORMAL, 1), 2); // the sun only
    // Drawn already in this pass.
    model->Render(View_.get(), PASS_NORMAL);
    EXPECT_EQ(Blocks().GetCount(), 2);
    for (const GRenderBlock& block : Blocks())
        EXPECT_EQ(block.Transparent, 0u);

    // A point light on the model adds a block per part.
    Scene->CreateLight(1, 1, 1, 1, 0.0f, 0.0f, 0.0f, 4.0f, 1.0f);
    Scene->PrepareLights(View_.get());
    EXPECT_EQ(Draw(model, PASS_NORMAL, 2), 4);

    // Half alpha by highlight bit 2: every block translucent, sorted by
    // view depth, with the alpha in c15.w and no highlight fog.
    model->SetHighlight(5);
    ASSERT_EQ(Draw(model, PASS_NORMAL, 3), 4);
    for (const GRenderBlock& block : Blocks())
    {
        EXPECT_EQ(block.Transparent, 1u);
        EXPECT_FLOAT_EQ(block.SortKey, 20.0f);
        EXPECT_FLOAT_EQ(block.VSConstants[15][3], 0.5f);
        EXPECT_NE(block.FogMode, uint32(GRenderBlock::FogOwnColor));
    }
    // A highlight colour, and nothing left set once the model is drawn.
    model->SetHighlight(1);
    ASSERT_EQ(Draw(model, PASS_NORMAL, 4), 4);
    EXPECT_EQ(Blocks()[0].FogMode, uint32(GRenderBlock::FogOwnColor));
    EXPECT_EQ(Blocks()[0].FogColor, 0x40FFFF00u);
    EXPECT_EQ(GModelDrawParameters::Get().HighlightColour, 0u);
    EXPECT_EQ(GMaterial::RenderState.SelectionFogColor, 0u);

    EXPECT_DEATH(
        {
            model->Update(View_.get(), 5000, nullptr);
            model->Render(View_.get(), 4);
        },
        "Unsupported render mode");
    model->Release();
}

TEST_F(SceneModelRenderTest, AFadingNodeDrawsTranslucentUntilItIsGone)
{
    const uint32 proto = Prototype("pair", {1.0f, 0.5f});
    GModel* model = Model(proto, true);
    Tick(3.0);
    model->SetNodeVisible(1, false, true);
    Tick(3.25);
    ASSERT_EQ(Draw(model, PASS_NORMAL, 1), 2);
    EXPECT_EQ(Blocks()[0].Transparent, 0u);
    EXPECT_EQ(Blocks()[1].Transparent, 1u);
    EXPECT_NEAR(Blocks()[1].VSConstants[15][3], 0.75f, 1e-5f);
    EXPECT_TRUE(model->IsNodeVisible(1));
    // Shown again while fading out: turns back from where it is.
    model->SetNodeVisible(1, true, true);
    Tick(3.5);
    model->Update(View_.get(), 2000, nullptr);
    EXPECT_NEAR(model->GetNode(1).NodeAlpha, 1.0f, 1e-5f);
    model->SetNodeVisible(1, false, true);
    Tick(4.5);
    EXPECT_EQ(Draw(model, PASS_NORMAL, 3), 1);
    EXPECT_FALSE(model->IsNodeVisible(1));
    // Fading in from 0.
    model->SetNodeVisible(1, true, true);
    Tick(4.75);
    ASSERT_EQ(Draw(model, PASS_NORMAL, 4), 2);
    EXPECT_NEAR(Blocks()[1].VSConstants[15][3], 0.25f, 1e-5f);
    model->Release();
}

TEST_F(SceneModelRenderTest, TheLowDetailPrototypeIsDrawnStrictlyBeyondFortyUnits)
{
    const uint32 full = Prototype("house", {2.0f});
    const uint32 low = Prototype("house_low", {1.0f});
    GModel* model = static_cast<GModel*>(Scene->CreateModel(full, low, 1));
    const uint32 fullBuffer = uint32(Engine->GetModelPrototype(full)->VertexBuffers[0]);
    const uint32 lowBuffer = uint32(Engine->GetModelPrototype(low)->VertexBuffers[0]);
    struct Case
    {
        float Distance;
        uint32 Buffer;
    };
    uint32 stamp = 0;
    for (const Case& c : {Case{10.0f, fullBuffer}, Case{40.0f, fullBuffer}, Case{40.01f, lowBuffer}})
    {
        View_ = View(GVector3(0.0f, 0.0f, -c.Distance));
        ASSERT_EQ(Draw(model, PASS_NORMAL, ++stamp), 1) << c.Distance;
        EXPECT_EQ(Blocks()[0].VertexBuffers[0], c.Buffer) << c.Distance;
    }
    model->Release();
}

TEST_F(SceneModelRenderTest, SkinnedNodesTakeUpToTwentyFiveBonesAndMorphModesAreChecked)
{
    const uint32 handle = Prototype("figure", {1.0f, 0.0f}, {-1, 0});
    GPModel& proto = *Engine->GetModelPrototype(handle);
    for (int b = 0; b < 25; ++b)
    {
        G4DPBone bone;
        bone.Bone = 1;
        bone.LocalNodeMatrix.SetTranslation(GVector3(float(b), 0.0f, 0.0f));
        proto.Nodes[0].Bones.Add(bone);
    }
    GModel* model = Model(handle, true);
    model->SetPosition(GVector3(0.0f, 0.0f, 5.0f));
    ASSERT_EQ(Draw(model, PASS_NORMAL, 1), 1);
    // Bone 24's matrix: its offset carried by the bone node's frame matrix.
    const GRenderBlock& block = Blocks()[0];
    EXPECT_FLOAT_EQ(block.VSConstants[21 + 3 * 24][3], 24.0f);
    EXPECT_FLOAT_EQ(block.VSConstants[21 + 3 * 24 + 2][3], 5.0f);
    // The sort depth of a skinned draw is that of its first bone.
    EXPECT_EQ(Draw(model, PASS_SHADOW, 2), 1);
    // Skinned nodes stay out of the distance buffer.
    Recording->ClearCalls();
    EXPECT_EQ(Draw(model, PASS_DISTANCE, 3), 0);
    EXPECT_TRUE(Recording->Named("DrawIndexedPrimitive").empty());

    G4DPBone extra;
    extra.Bone = 1;
    proto.Nodes[0].Bones.Add(extra);
    EXPECT_DEATH(Draw(model, PASS_NORMAL, 4), "Too many bones \\(26\\)");
    EXPECT_DEATH(Draw(model, PASS_SHADOW, 5), "Too many bones \\(26\\)");
    proto.Nodes[0].Bones.Remove(25);

    const_cast<GMorphSelection&>(model->GetNode(0).Morph).Mode = 3;
    EXPECT_DEATH(Draw(model, PASS_NORMAL, 6), "Only 1 or 2 morph sources are supported ATM");
    EXPECT_DEATH(Draw(model, PASS_SHADOW, 7), "Only 1 or 2 morph sources are supported ATM");
    // Two keys: two streams and the blend for the material pass; reset after.
    GMorphSelection& morph = const_cast<GMorphSelection&>(model->GetNode(0).Morph);
    morph = GMorphSelection{2, 11, 12, 64, 128, 0.25f};
    const uint32 buffer = uint32(proto.VertexBuffers[0]);
    morph.SourceA = morph.SourceB = buffer;
    ASSERT_EQ(Draw(model, PASS_NORMAL, 8), 1);
    EXPECT_EQ(Blocks()[0].VertexBuffers[1], buffer);
    EXPECT_EQ(Blocks()[0].StreamOffsets[0], 64u);
    EXPECT_EQ(Blocks()[0].StreamOffsets[1], 128u);
    EXPECT_EQ(Blocks()[0].VertexFormat, Engine->GetBufferTable().FormatTween2);
    EXPECT_EQ(GMaterial::RenderState.TweeningMode, 0u);
    model->Release();
}

TEST_F(SceneModelRenderTest, ShadowAndDistancePassesSkipWhatTheyCannotShow)
{
    const uint32 proto = Prototype("pair", {1.0f, 0.5f});
    GModel* model = Model(proto, true);
    uint32 stamp = 0;
    EXPECT_EQ(Draw(model, PASS_SHADOW, ++stamp), 2); // one block per part, no lights
    model->SetAlpha(0.49f);
    EXPECT_EQ(Draw(model, PASS_SHADOW, ++stamp), 0);
    model->SetAlpha(1.0f);
    model->SetFlags(GModel::FlagNoShadow);
    EXPECT_EQ(Draw(model, PASS_SHADOW, ++stamp), 0);
    model->SetFlags(0);

    // The distance pass draws at once, rigid visible nodes only.
    auto draws = [&] {
        Recording->ClearCalls();
        Draw(model, PASS_DISTANCE, ++stamp);
        return Recording->Named("DrawIndexedPrimitive").size();
    };
    EXPECT_EQ(draws(), 2u);
    EXPECT_EQ(Blocks().GetCount(), 0);
    Tick(1.0);
    model->SetNodeVisible(1, false, true); // fading
    EXPECT_EQ(draws(), 1u);
    model->SetNodeVisible(1, true, false);
    const_cast<GMorphSelection&>(model->GetNode(0).Morph).Mode = 1; // morphing
    EXPECT_EQ(draws(), 1u);
    model->SetVisible(false);
    EXPECT_EQ(draws(), 0u);
    model->Release();
}

TEST_F(SceneModelRenderTest, ANodesTextureScrollOrTurnReachesItsOwnBlocksOnly)
{
    const uint32 proto = Prototype("belt", {1.0f, 0.5f});
    GModel* model = Model(proto, true);
    model->SetNodeTextureScroll(0, 0.25f, 0.5f);
    ASSERT_EQ(Draw(model, PASS_NORMAL, 1), 2);
    EXPECT_EQ(Blocks()[0].VSConstants[13][0], 1.0f);
    EXPECT_EQ(Blocks()[0].VSConstants[13][2], 0.25f);
    EXPECT_EQ(Blocks()[0].VSConstants[14][2], 0.5f);
    EXPECT_EQ(Blocks()[1].VSConstants[13][2], 0.0f); // the other node stays still
    // A half turn about (0.5, 0.5) of a square texture: u -> 1 - u.
    model->SetNodeTextureRotation(1, 0.5f, 0.5f, 3.14159265f);
    ASSERT_EQ(Draw(model, PASS_NORMAL, 2), 2);
    EXPECT_NEAR(Blocks()[1].VSConstants[13][0], -1.0f, 1e-6f);
    EXPECT_NEAR(Blocks()[1].VSConstants[13][2], 1.0f, 1e-6f);
    EXPECT_NEAR(Blocks()[1].VSConstants[14][2], 1.0f, 1e-6f);
    // Nodes out of range are ignored.
    model->SetNodeTextureScroll(7, 1.0f, 1.0f);
    model->SetNodeTextureRotation(-1, 0.0f, 0.0f, 1.0f);
    model->Release();
}

// A tinted model lights its own blocks with the tint and leaves no tint
// behind: the terrain of the next pass (the picture-in-picture view drawn
// after the main one) was lit black by the last tinted unit.
TEST_F(SceneModelRenderTest, ATintLightsOnlyTheTintedModelsOwnBlocks)
{
    const uint32 proto = Prototype("pair", {1.0f, 0.5f});
    GModel* model = Model(proto, true);
    Scene->SetAmbientColor(GColor(0.4f, 0.4f, 0.4f, 1.0f));
    ASSERT_EQ(Draw(model, PASS_NORMAL, 1), 2);
    const GRenderBlock plain = Blocks()[0];

    model->SetTint(GColor(0.5f, 0.5f, 0.5f, 1.0f));
    ASSERT_EQ(Draw(model, PASS_NORMAL_TINT, 2), 2);
    const GRenderBlock& tinted = Blocks()[0];
    int halved = 0;
    for (uint32 r = 0; r < plain.NumPSConstants && r < tinted.NumPSConstants; ++r)
        if (plain.PSConstants[r][0] > 0.0f && tinted.PSConstants[r][0] == 0.5f * plain.PSConstants[r][0])
            ++halved;
    EXPECT_GT(halved, 0) << "the tint scales the model's light terms";
    EXPECT_EQ(GModelDrawParameters::Get().TintEnable, 0);
    EXPECT_EQ(GMaterial::RenderState.TintSwitch, 0);

    // The next plain draw is lit as before.
    ASSERT_EQ(Draw(model, PASS_NORMAL, 3), 2);
    for (uint32 r = 0; r < plain.NumPSConstants; ++r)
        EXPECT_EQ(Blocks()[0].PSConstants[r][0], plain.PSConstants[r][0]) << "register " << r;
    model->Release();
}

// A model of the extra pass (units the player sees behind other geometry)
// marks its pixels with stencil 1 in the normal pass, so that the extra
// pass, which draws where the stencil is 0, never covers its own visible
// surface; other models write 0 as before.
TEST_F(SceneModelRenderTest, ModelsOfTheExtraPassMarkTheirPixelsInTheStencil)
{
    const uint32 proto = Prototype("pair", {1.0f, 0.5f});
    GModel* model = Model(proto, true);
    const uint32 plainFlags = model->GetFlags() & ~uint32(GModel::FlagTintPass);
    struct Case
    {
        bool Flagged;
        uint32 Reference;
    };
    const Case cases[] = {{false, 0u}, {true, 1u}, {false, 0u}};
    uint32 stamp = 1;
    for (const Case& c : cases)
    {
        model->SetFlags(c.Flagged ? plainFlags | GModel::FlagTintPass : plainFlags);
        ASSERT_EQ(Draw(model, PASS_NORMAL, stamp++), 2);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(Blocks()[i].StencilFunc, uint32(D3DCMP_ALWAYS)) << c.Flagged;
            EXPECT_EQ(Blocks()[i].StencilRef, c.Reference) << c.Flagged;
            EXPECT_EQ(Blocks()[i].ZFunc, uint32(D3DCMP_LESSEQUAL)) << c.Flagged;
        }
        EXPECT_EQ(GMaterial::RenderState.StencilMarkSwitch, 0) << "the mark ends with the model";
    }
    model->Release();
}
