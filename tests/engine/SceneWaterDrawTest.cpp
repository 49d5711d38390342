// The water draws on the recording back end: which buffers each path
// renders, the mirrored camera, the clip planes that keep each buffer to
// its side of the surface, the skipped buffers without targets, and the
// device failures that stop the program.

#include <cmath>

#include "WaterTestSupport.h"
#include "engine/render/RenderTarget.h"

namespace
{
class SceneWaterDrawTest : public WaterTestBase
{
protected:
    // Reflective water with both buffers, unless a test says otherwise.
    void Options(int quality = 3, int buffer = 64)
    {
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        StartEngine();
        Engine->SetOption(kWaterQuality, quality);
        for (int option : {kWaterBuffer1Width, kWaterBuffer1Height, kWaterBuffer2Width, kWaterBuffer2Height})
            Engine->SetOption(option, buffer);
    }
    // A 32 x 32 basin, flooded at height 2, seen from above.
    void Basin(const std::string& material = "float Opacity = 0.8;")
    {
        MakeWorld(32, 32, 0.0f);
        SetHeights(0, 0, 32, 0, 5.0f);
        // The ground's parcels are triangle lists too; the checks count the
        // water's own draws.
        Scene->GetTerrain()->SetRenderFlags(0);
        Material = Water("w.fluid", material);
        const GVector3 seed(16.0f, 2.0f, 16.0f);
        LakeIndex = Scene->CreateLake(Material, &seed);
        Camera = View(GVector3(16.0f, 25.0f, 16.0f), 0.0f, 1.5707964f);
        if (Camera->GetViewInverse().GetZAxis().y > 0.0f)
            Camera = View(GVector3(16.0f, 25.0f, 16.0f), 0.0f, -1.5707964f);
    }
    int32 AddRiver(float flowSpeed = 1.0f)
    {
        GArray<GRiverNode> nodes;
        nodes.Add(GRiverNode{{4.0f, 4.0f}, {0.0f, 1.0f}});
        nodes.Add(GRiverNode{{4.0f, 24.0f}, {0.0f, 1.0f}});
        const float offset[2] = {0.0f, 0.0f};
        return Scene->CreateRiver(Material, &nodes, 3.0f, flowSpeed, offset, 0);
    }
    // One frame of the camera's viewport inside the device's scene.
    void Frame()
    {
        Scene->PrepareFrame(Camera.get());
        Recording->ClearCalls();
        Engine->GetDevice()->BeginScene();
        Scene->RenderViewport(Camera.get());
        Engine->GetDevice()->EndScene();
    }
    size_t Draws(uint32 type) const
    {
        size_t n = 0;
        for (const auto* call : Recording->Named("DrawIndexedPrimitive"))
            n += call->Args[0] == int64(type) ? 1 : 0;
        return n;
    }
    void TearDown() override
    {
        if (Scene != nullptr)
        {
            for (int i = Scene->GetLakes().FindNextUsed(-1); i >= 0; i = Scene->GetLakes().FindNextUsed(i))
                Scene->DestroyLake(i);
            for (int i = Scene->GetRivers().FindNextUsed(-1); i >= 0; i = Scene->GetRivers().FindNextUsed(i))
                Scene->DestroyRiver(i);
        }
        if (Material != 0)
            Engine->ReleaseWaterMaterial(Material);
        WaterTestBase::TearDown();
    }
    // The target viewport a buffer pass drew through.
    GViewport& TargetView(int32 target)
    {
        return *static_cast<GViewport*>(Engine->GetRenderTargetObject(target)->GetViewport(0));
    }
    // A world point in the clip space of a view, then its side of the
    // recorded clip plane.
    static float Side(const float plane[4], GViewport& view, const GVector3& p)
    {
        const GVector3 v = view.GetViewMatrix().TransformPoint(p);
        const GVector4 clip = view.GetProjectionMatrix().TransformPoint(v);
        return plane[0] * clip.x + plane[1] * clip.y + plane[2] * clip.z + plane[3] * clip.w;
    }

    void ExpectSurfacesWithoutBuffers()
    {
        EXPECT_EQ(Recording->Count("SetClipPlane"), 0u);
        EXPECT_EQ(Recording->Count("SetRenderTarget"), 0u);
        EXPECT_EQ(Scene->GetReflectionTexture(), 0u);
        EXPECT_EQ(Scene->GetRefractionTexture(), 0u);
        EXPECT_EQ(Draws(D3DPT_TRIANGLELIST), size_t(Scene->GetLakes()[LakeIndex].Pieces.GetCount()));
        EXPECT_GE(Draws(D3DPT_TRIANGLESTRIP), 1u);
    }

    uint32 Material = 0;
    int32 LakeIndex = -1;
    std::unique_ptr<GViewport> Camera;
};
} // namespace

TEST_F(SceneWaterDrawTest, AReflectiveLakeRendersBothBuffersBeforeItsSurface)
{
    Options();
    Basin();
    Frame();
    EXPECT_EQ(Recording->Count("SetClipPlane"), 2u);
    EXPECT_NE(Scene->GetRefractionTexture(), 0u);
    EXPECT_NE(Scene->GetReflectionTexture(), 0u);
    EXPECT_EQ(GScene::WaterSurfaceHeight, 2.0f);
    EXPECT_FALSE(GScene::InReflectionPass);
    EXPECT_FALSE(GScene::InRefractionPass);
    // Every piece is one indexed triangle list.
    EXPECT_EQ(Draws(D3DPT_TRIANGLELIST), size_t(Scene->GetLakes()[LakeIndex].Pieces.GetCount()));
    // Clip planes are switched off again.
    const auto states = Recording->Named("SetRenderState");
    int64 last = -1;
    for (const auto* call : states)
        if (call->Args[0] == D3DRS_CLIPPLANEENABLE)
            last = call->Args[1];
    EXPECT_EQ(last, 0);
}

TEST_F(SceneWaterDrawTest, AnOpaqueLakeRefractsNothingButARiverAlwaysDoes)
{
    Options();
    Basin("float Opacity = 1.0;");
    Frame();
    EXPECT_EQ(Recording->Count("SetClipPlane"), 1u);
    EXPECT_EQ(Scene->GetRefractionTexture(), 0u);
    EXPECT_NE(Scene->GetReflectionTexture(), 0u);

    // The river of the same opaque material renders both.
    Scene->DestroyLake(LakeIndex);
    AddRiver();
    Frame();
    EXPECT_EQ(Recording->Count("SetClipPlane"), 2u);
    EXPECT_NE(Scene->GetRefractionTexture(), 0u);
    EXPECT_EQ(GScene::WaterSurfaceHeight, 3.0f);
    EXPECT_GE(Draws(D3DPT_TRIANGLESTRIP), 1u);
}

TEST_F(SceneWaterDrawTest, SimpleWaterRendersNoBuffers)
{
    Options(0, 64);
    Basin();
    AddRiver();
    Frame();
    ExpectSurfacesWithoutBuffers();
}

TEST_F(SceneWaterDrawTest, MissingTargetsSkipTheBuffersButNotTheSurfaces)
{
    // Buffer options at 0 leave no targets (-1), as a lost device does.
    Options(3, 0);
    Basin();
    AddRiver();
    ASSERT_EQ(Scene->GetReflectionTarget(), -1);
    Frame();
    ExpectSurfacesWithoutBuffers();
}

TEST_F(SceneWaterDrawTest, TheReflectionMirrorsTheCameraAndClipsBelowTheSurface)
{
    Options();
    Basin();
    Camera = View(GVector3(10.0f, 12.0f, -6.0f), 0.3f, 0.6f);
    Scene->PrepareFrame(Camera.get());
    Recording->ClearCalls();
    GArray<GPlane> planes = Scene->GetFrustumPlanes();
    const float h = 2.0f;
    // Outside the device's scene, as the water draws call them.
    Scene->GenerateReflectionBuffer(Camera.get(), h, &planes);
    GViewport& mirror = TargetView(Scene->GetReflectionTarget());
    const GMatrix3& view = Camera->GetViewMatrix();
    const GMatrix3& mirrored = mirror.GetViewMatrix();
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_FLOAT_EQ(mirrored.m[c], view.m[c]);
        EXPECT_FLOAT_EQ(mirrored.m[3 + c], -view.m[3 + c]);
        EXPECT_FLOAT_EQ(mirrored.m[6 + c], view.m[6 + c]);
        EXPECT_FLOAT_EQ(mirrored.m[9 + c], view.m[9 + c] + 2.0f * h * view.m[3 + c]);
    }
    // A point and its mirror image land on the same pixel.
    const GVector3 above(12.0f, 7.0f, 9.0f), below(12.0f, 2.0f * h - 7.0f, 9.0f);
    const GVector4 a = mirror.GetProjectionMatrix().TransformPoint(mirror.GetViewMatrix().TransformPoint(above));
    const GVector4 b = Camera->GetProjectionMatrix().TransformPoint(view.TransformPoint(below));
    EXPECT_NEAR(a.x / a.w, b.x / b.w, 1e-4f);
    EXPECT_NEAR(a.y / a.w, -b.y / b.w, 1e-4f); // the projection's y is negated
    EXPECT_NEAR(a.w, b.w, 1e-3f);

    // Clip plane 0 keeps what lies higher than h - s.
    const auto* clip = Recording->Last("SetClipPlane");
    ASSERT_NE(clip, nullptr);
    const float s = Engine->GetWorldScale();
    EXPECT_GT(Side(clip->Floats.data(), mirror, GVector3(12.0f, h - s + 0.5f, 9.0f)), 0.0f);
    EXPECT_LT(Side(clip->Floats.data(), mirror, GVector3(12.0f, h - s - 0.5f, 9.0f)), 0.0f);
    EXPECT_NEAR(Side(clip->Floats.data(), mirror, GVector3(5.0f, h - s, 20.0f)), 0.0f, 1e-3f);

    // The refraction keeps what lies lower than h + 1.2 s, unmirrored.
    Scene->GenerateRefractionBuffer(Camera.get(), h, &planes);
    GViewport& straight = TargetView(Scene->GetRefractionTarget());
    EXPECT_FLOAT_EQ(straight.GetViewMatrix().m[4], view.m[4]);
    clip = Recording->Last("SetClipPlane");
    EXPECT_LT(Side(clip->Floats.data(), straight, GVector3(12.0f, h + 1.2f * s + 0.5f, 9.0f)), 0.0f);
    EXPECT_GT(Side(clip->Floats.data(), straight, GVector3(12.0f, h + 1.2f * s - 0.5f, 9.0f)), 0.0f);
    // The surface in the refraction camera's space: the camera is 10 above.
    EXPECT_NEAR(GScene::RefractionWaterPlane.d, 10.0f, 1e-4f);
}

namespace
{
// An effect that notes the distance-buffer option each time it draws, and
// whether it draws into the mirror.
class OptionProbeEffect : public FakeEffect
{
public:
    using FakeEffect::FakeEffect;
    static inline GEngine* Engine = nullptr;
    static inline std::vector<std::pair<bool, int>>* Seen = nullptr;
    void Render(GIViewport*, int32 layer, const GArray<GPlane>*) override
    {
        if (layer == 0)
            Seen->emplace_back(GScene::InReflectionPass, Engine->GetOption(kSoftParticles));
    }
    static GEffect* Create(GIEffectSite&, uint32, uint32 handle) { return new OptionProbeEffect(handle); }
};
} // namespace

TEST_F(SceneWaterDrawTest, TheReflectionSetsTheDistanceBufferAsideWhileItDraws)
{
    Options();
    // Every parcel's effects, so the mirrored culling cannot hide it.
    Engine->SetOption(kParticleOption34, 1);
    Basin();
    std::vector<std::pair<bool, int>> seen;
    OptionProbeEffect::Engine = Engine;
    OptionProbeEffect::Seen = &seen;
    GEffect::SetCreator(&OptionProbeEffect::Create);
    GIEffect* effect = Scene->StartEffect(3, GVector3(16.0f, 6.0f, 16.0f), GVector3(0.0f, 1.0f, 0.0f), 0.0f);
    ASSERT_NE(effect, nullptr);
    for (int option : {1, 7})
    {
        // Without the option's side effects, as the pass itself does.
        Engine->SetOptionWord(kSoftParticles, option);
        seen.clear();
        Frame();
        EXPECT_EQ(seen, (std::vector<std::pair<bool, int>>{{true, 0}, {false, option}}));
        EXPECT_EQ(Engine->GetOption(kSoftParticles), option);
    }
    effect->Release();
    Scene->DestroyAllEffects();
}

TEST_F(SceneWaterDrawTest, AFailedEndSceneStopsTheProgram)
{
    Options();
    Basin();
    Scene->PrepareFrame(Camera.get());
    Engine->GetDevice()->BeginScene();
    Recording->Fail("EndScene", D3DERR_INVALIDCALL);
    EXPECT_DEATH(Scene->RenderViewport(Camera.get()), "EndScene: D3DERR_INVALIDCALL");
    Recording->ClearFailures();
    Engine->GetDevice()->EndScene();
}
