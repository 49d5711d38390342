// The sun's shadow buffer: the light-space fit as geometry (a caster and
// the ground it shades land on the same texel with the caster nearer the
// sun; the depth runs from 0 to the method's scale; the view-light angle
// is limited; the bias per method), and the scene's pass on the recording
// back end (what each method draws and samples, the skipped cases, the
// boxes raised by the models standing on a parcel).

#include <bit>
#include <cmath>

#include "SceneTestSupport.h"
#include "core/imagelib/Image.h"
#include "core/math/Elementary.h"
#include "engine/scene/ShadowBuffer.h"
#include "engine/terrain/Terrain.h"

namespace
{
using GMath::kPi;

// A camera over a 64 x 64 ground of 16-cell parcels. Sun elevations are
// negative, as the world gives them: the scene's sun vector is the way the
// light travels, and the light axis of the fit points back at the sun.
struct FitCase
{
    GShadowFitInput Input;
    GArray<GShadowBox> Boxes;
    std::unique_ptr<GViewport> View;
};

FitCase GroundCase(float heading, float pitch, float azimuth, float elevation, int32 method = 3,
                   GVector3 camera = GVector3(32.0f, 30.0f, -10.0f))
{
    const float casterTop = 2.0f;
    FitCase c;
    c.View = std::make_unique<GViewport>(nullptr, 0, 0, 800, 600);
    c.View->SetProjection(1.5707964f, 1.0f, 150.0f);
    c.View->SetCamera(camera, heading, pitch, 0.0f);
    float roll = 0.0f;
    c.View->GetCamera(c.Input.CameraPosition, c.Input.Heading, c.Input.Pitch, roll);
    c.View->GetFrustumPlanes(c.Input.FrustumPlanes);
    c.Input.NearPlane = 1.0f;
    c.Input.FarPlane = 150.0f;
    c.Input.SunAzimuth = azimuth;
    c.Input.SunElevation = elevation;
    c.Input.Method = method;
    c.Input.BufferSize = 256;
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x)
            c.Boxes.Add(GShadowBox{GVector3(float(16 * x), 0.0f, float(16 * z)),
                                   GVector3(float(16 * x + 16), casterTop, float(16 * z + 16))});
    return c;
}

GVector4 Clip(const GShadowFit& fit, const GVector3& p)
{
    return fit.Projection.TransformPoint(p);
}

// Towards the sun.
GVector3 SunVector(float azimuth, float elevation)
{
    return ShadowLightDirection(azimuth, elevation);
}
} // namespace

TEST(ShadowFit, ACasterAndTheGroundItShadesShareATexelWithTheCasterNearerTheSun)
{
    struct Case
    {
        float Heading, Pitch, Azimuth, Elevation;
    } cases[] = {{0.0f, 0.6f, 2.3f, -0.9f}, {0.4f, 0.8f, -1.0f, -0.5f}, {-0.3f, 0.5f, 0.0f, -1.2f}};
    for (const Case& t : cases)
    {
        FitCase c = GroundCase(t.Heading, t.Pitch, t.Azimuth, t.Elevation);
        GShadowFit fit;
        ASSERT_TRUE(FitShadowProjection(c.Input, c.Boxes, fit)) << t.Heading;
        const GVector3 sun = SunVector(t.Azimuth, t.Elevation);
        // A caster top 2 units up over the middle of the ground, and where
        // the light through it meets the ground.
        const GVector3 top(32.0f, 2.0f, 30.0f);
        const GVector3 ground = top - sun * (2.0f / sun.y);
        const GVector4 a = Clip(fit, top), b = Clip(fit, ground);
        ASSERT_GT(a.w, 0.0f);
        EXPECT_NEAR(a.x / a.w, b.x / b.w, 1e-4f);
        EXPECT_NEAR(a.y / a.w, b.y / b.w, 1e-4f);
        EXPECT_LT(a.z / a.w, b.z / b.w);
        // The shaded ground is inside the buffer; a point beside the caster
        // falls on another texel.
        EXPECT_LE(std::fabs(b.x / b.w), 1.0f);
        EXPECT_LE(std::fabs(b.y / b.w), 1.0f);
        const GVector4 beside = Clip(fit, ground + GVector3(3.0f, 0.0f, 3.0f));
        EXPECT_GT(std::fabs(beside.x / beside.w - b.x / b.w) + std::fabs(beside.y / beside.w - b.y / b.w),
                  2.0f / 256.0f);
    }
}

TEST(ShadowFit, VisibleGroundFillsTheBufferAndDepthRunsFromZeroToTheMethodScale)
{
    struct Case
    {
        int32 Method;
        float Scale;
    } cases[] = {{3, 1.0f}, {4, 1.0f}, {5, 0.75f}};
    for (const Case& t : cases)
    {
        FitCase c = GroundCase(0.2f, 0.7f, 2.0f, -0.8f, t.Method);
        GShadowFit fit;
        ASSERT_TRUE(FitShadowProjection(c.Input, c.Boxes, fit));
        EXPECT_EQ(fit.DepthScale, t.Scale);
        // Depth (before the divide) over every corner of every box: 0 at the
        // corner nearest the sun, the scale at the farthest.
        float low = 1e9f, high = -1e9f;
        for (const GShadowBox& box : c.Boxes)
            for (int i = 0; i < 8; ++i)
            {
                const GVector3 p(i & 1 ? box.Min.x : box.Max.x, i & 2 ? box.Min.y : box.Max.y,
                                 i & 4 ? box.Min.z : box.Max.z);
                const float depth = Clip(fit, p).z;
                low = std::min(low, depth);
                high = std::max(high, depth);
            }
        EXPECT_NEAR(low, 0.0f, 1e-4f) << t.Method;
        EXPECT_NEAR(high, t.Scale, 1e-4f) << t.Method;
        // Ground the camera sees spans the buffer: inside [-1, 1] and
        // reaching near both ends across and along.
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (int z = 0; z <= 64; z += 2)
            for (int x = 0; x <= 64; x += 2)
            {
                const GVector3 p(float(x), 0.0f, float(z));
                bool inside = true;
                for (const GPlane& plane : c.Input.FrustumPlanes)
                    inside = inside && plane.GetDistance(p) <= 0.0f;
                if (!inside)
                    continue;
                const GVector4 q = Clip(fit, p);
                x0 = std::min(x0, q.x / q.w), x1 = std::max(x1, q.x / q.w);
                y0 = std::min(y0, q.y / q.w), y1 = std::max(y1, q.y / q.w);
            }
        EXPECT_GE(x0, -1.0001f);
        EXPECT_LE(x1, 1.0001f);
        EXPECT_GE(y0, -1.0001f);
        EXPECT_LE(y1, 1.0001f);
        EXPECT_LT(x0, -0.6f);
        EXPECT_GT(x1, 0.6f);
        EXPECT_GT(y1 - y0, 1.0f);
    }
}

TEST(ShadowFit, TheViewLightAngleIsLimitedAndTheBiasFollowsTheMethod)
{
    // Looking along the light (heading and pitch of the light itself): the
    // warp is limited to sin 30°.
    const float azimuth = 1.0f, elevation = -0.6f;
    FitCase along = GroundCase(azimuth, -elevation, azimuth, elevation, 3, GVector3(32.0f, 30.0f, 32.0f));
    GShadowFit fit;
    ASSERT_TRUE(FitShadowProjection(along.Input, along.Boxes, fit));
    EXPECT_EQ(fit.SinGamma, 0.5f);
    EXPECT_NEAR(fit.NOpt, (fit.NearDepth + std::sqrt(fit.NearDepth * fit.FarDepth)) / 0.5f, 1e-3f);

    // Across the light the angle counts as it is.
    FitCase across = GroundCase(azimuth + kPi / 2.0f, 0.5f, azimuth, -0.05f, 3, GVector3(32.0f, 30.0f, 32.0f));
    ASSERT_TRUE(FitShadowProjection(across.Input, across.Boxes, fit));
    EXPECT_GT(fit.SinGamma, 0.85f);

    struct Case
    {
        int32 Method;
        float Bias; // times (zf - zn) for method 3
    } cases[] = {{3, -0.0002f}, {4, -0.0002f}, {5, -0.00001f}};
    for (const Case& t : cases)
    {
        FitCase c = GroundCase(0.0f, 0.6f, 2.3f, -0.9f, t.Method);
        ASSERT_TRUE(FitShadowProjection(c.Input, c.Boxes, fit));
        const float expected = t.Method == 3 ? t.Bias / (fit.FarDepth - fit.NearDepth) : t.Bias;
        EXPECT_FLOAT_EQ(fit.TextureBias.m[3][2], expected) << t.Method;
        // Half a texel of a 256 buffer on top of the centre, v upside down.
        EXPECT_FLOAT_EQ(fit.TextureBias.m[3][0], 0.5f + 0.5f / 256.0f);
        EXPECT_FLOAT_EQ(fit.TextureBias.m[1][1], -0.5f);
    }
}

TEST(ShadowFit, NothingVisibleLeavesNoFit)
{
    FitCase c = GroundCase(0.0f, 0.6f, 2.3f, -0.9f);
    GShadowFit fit;
    GArray<GShadowBox> none;
    EXPECT_FALSE(FitShadowProjection(c.Input, none, fit));
    // Ground behind the camera only.
    GArray<GShadowBox> behind;
    behind.Add(GShadowBox{GVector3(0.0f, 0.0f, -80.0f), GVector3(16.0f, 2.0f, -64.0f)});
    EXPECT_FALSE(FitShadowProjection(c.Input, behind, fit));
    EXPECT_EQ(fit.ReceiverCount, 0);
}

// ---------------------------------------------------------------------------
// The scene's pass on the recording back end.

namespace
{
class ShadowScene : public GScene
{
public:
    explicit ShadowScene(GEngine& engine) : GScene(engine, -1, false) {}
    using GScene::GenerateShadowBuffer;
    int TerrainPasses = 0;

protected:
    void RenderTerrain(GViewport* viewport, int32 kind) override
    {
        if (kind == PASS_SHADOW)
            ++TerrainPasses;
        GScene::RenderTerrain(viewport, kind);
    }
};

class ShadowBufferTest : public SceneTestBase
{
protected:
    void TearDown() override
    {
        if (Shadow != nullptr)
        {
            if (Shadow->GetTerrain() != nullptr)
                Shadow->DestroyTerrain();
            Shadow->Release();
        }
        SceneTestBase::TearDown();
    }
    void Make(int32 method)
    {
        // The terrain's shadow pass binds the project's shaders.
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders",
                              std::filesystem::copy_options::skip_existing | std::filesystem::copy_options::recursive);
        StartEngine();
        Engine->SetOption(kSoftParticles, 0);
        Engine->SetOption(kShadowMethod, method);
        Engine->SetOption(kShadowBufferSize, 64);
        Shadow = new ShadowScene(*Engine);
        Shadow->SetClock([this] { return Now; });
        Shadow->CreateTerrain(64, 64, 1);
        const GColor sun(1, 1, 1, 1);
        Shadow->SetSun(&sun, 2.3f, -0.9f);
        View = this->SceneTestBase::View(GVector3(32, 30, -10), 0.0f, 0.6f);
    }
    void Frame()
    {
        Recording->ClearCalls();
        Shadow->PrepareFrame(View.get());
    }
    ShadowScene* Shadow = nullptr;
    std::unique_ptr<GViewport> View;
};
} // namespace

TEST_F(ShadowBufferTest, EachMethodDrawsItsTargetAndSamplesTheTextureItChose)
{
    struct Case
    {
        int32 Method;
        bool DepthTexture;
        bool SlopeBias;
    } cases[] = {{3, true, true}, {4, false, false}, {5, false, false}};
    for (const Case& t : cases)
    {
        SCOPED_TRACE(t.Method);
        Recording->Profile.Support(D3DFMT_G16R16, D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET);
        Recording->Profile.Support(D3DFMT_G16R16, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET);
        Make(t.Method);
        ASSERT_GE(Shadow->GetShadowTarget(), 0);
        Frame();
        const GRenderTarget* target = Engine->GetRenderTargetObject(Shadow->GetShadowTarget());
        EXPECT_EQ(Shadow->GetShadowTexture(),
                  t.DepthTexture ? target->GetDepthTextureHandle() : target->GetColourTextureHandle());
        EXPECT_NE(Shadow->GetShadowTexture(), 0u);
        EXPECT_EQ(Shadow->Shading.ShadowTexture, Shadow->GetShadowTexture());
        EXPECT_EQ(Shadow->GetShadowMode(), 2);
        EXPECT_EQ(Shadow->TerrainPasses, 1);
        // White with alpha 0, depth 1.
        const Platform::GDeviceCall* clear = Recording->Last("Clear");
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->Args[2], 0x00FFFFFF);
        EXPECT_EQ(Recording->Count("BeginScene"), 1u);
        // Method 3 biases by slope for the pass only.
        std::vector<int64> slope;
        for (const Platform::GDeviceCall* call : Recording->Named("SetRenderState"))
            if (call->Args[0] == D3DRS_SLOPESCALEDEPTHBIAS)
                slope.push_back(call->Args[1]);
        if (t.SlopeBias)
            EXPECT_EQ(slope, (std::vector<int64>{std::bit_cast<uint32>(1.0f), 0}));
        else
            EXPECT_TRUE(slope.empty());
        // The materials' matrix takes a camera-view point to the texel the
        // buffer's projection puts it on.
        const GVector3 world(30.0f, 0.0f, 30.0f);
        const GVector3 viewPoint = View->TransformToViewSpace(world);
        const GVector4 texel = Shadow->GetShadowTextureMatrix().TransformPoint(viewPoint);
        const GVector4 clip = Shadow->GetShadowProjection().TransformPoint(world);
        EXPECT_NEAR(texel.x / texel.w, 0.5f * clip.x / clip.w + 0.5f + 0.5f / 64.0f, 1e-4f);
        EXPECT_NEAR(texel.y / texel.w, -0.5f * clip.y / clip.w + 0.5f + 0.5f / 64.0f, 1e-4f);
        Shadow->DestroyTerrain();
        Shadow->Release();
        Shadow = nullptr;
        Engine->Release();
        Engine = nullptr;
    }
}

TEST_F(ShadowBufferTest, MethodZeroAndMethodsWithoutATargetDrawNothingAndKeepTheTexture)
{
    Make(3);
    Frame();
    const uint32 texture = Shadow->GetShadowTexture();
    ASSERT_NE(texture, 0u);
    for (int32 method : {0, 1, 2})
    {
        // Written without the device reset an option change asks for, so
        // the target stays: the method alone decides.
        Engine->SetOptionWord(kShadowMethod, method);
        Recording->ClearCalls();
        Shadow->GenerateShadowBuffer(View.get(), Shadow->GetCasterPlanes());
        EXPECT_EQ(Recording->Count("BeginScene"), 0u) << method;
        EXPECT_EQ(Recording->Count("SetRenderTarget"), 0u) << method;
        EXPECT_EQ(Shadow->GetShadowTexture(), texture) << method;
    }
    // Options 1 and 2 make no target at all: the frame skips the pass
    // rather than drawing into target -1.
    for (int32 method : {1, 2})
    {
        Engine->SetOption(kShadowMethod, method);
        Shadow->ReleaseDynamicResources();
        Shadow->CreateRenderBuffers();
        ASSERT_LT(Shadow->GetShadowTarget(), 0);
        Recording->ClearCalls();
        Shadow->GenerateShadowBuffer(View.get(), Shadow->GetCasterPlanes());
        EXPECT_EQ(Recording->Count("BeginScene"), 0u) << method;
        EXPECT_EQ(Shadow->GetShadowTexture(), 0u);
        // The released target's texture is sampled no more.
        EXPECT_EQ(Shadow->Shading.ShadowTexture, 0u);
    }
    // Method 2 with the inspection view shows the engine's picture.
    GImage picture;
    picture.Create(PF_A8R8G8B8, 4, 4);
    std::filesystem::create_directories(Dir / "editor");
    ASSERT_TRUE(picture.SaveTGA((Dir / "editor/shadow_buffer_256.tga").c_str(), "test"));
    Engine->SetOption(kShowShadowBuffer, 1);
    ASSERT_NE(Engine->GetShadowBufferDebugTexture(), 0u);
    Shadow->GenerateShadowBuffer(View.get(), Shadow->GetCasterPlanes());
    EXPECT_EQ(Shadow->GetShadowTexture(), Engine->GetShadowBufferDebugTexture());
    Engine->SetOption(kShowShadowBuffer, 0);
    // Nothing visible to receive a shadow (the camera looks up into the
    // sky): the previous matrices stay.
    Engine->SetOption(kShadowMethod, 3);
    Shadow->ReleaseDynamicResources();
    Shadow->CreateRenderBuffers();
    Frame();
    const GMatrix4 drawn = Shadow->GetShadowTextureMatrix();
    auto up = SceneTestBase::View(GVector3(32, 30, -10), 0.0f, -1.2f);
    Recording->ClearCalls();
    Shadow->PrepareFrame(up.get());
    EXPECT_EQ(Recording->Count("BeginScene"), 0u);
    EXPECT_EQ(std::memcmp(&drawn, &Shadow->GetShadowTextureMatrix(), sizeof drawn), 0);
}

TEST_F(ShadowBufferTest, StaticModelsRaiseTheirParcelsCasterBox)
{
    Make(3);
    Frame();
    // Depth per world unit along the light: the scale over the casters'
    // extent along it.
    auto depthPerUnit = [&]
    {
        const GMatrix4& p = Shadow->GetShadowProjection();
        return std::sqrt(p.m[0][2] * p.m[0][2] + p.m[1][2] * p.m[1][2] + p.m[2][2] * p.m[2][2]);
    };
    const float flat = depthPerUnit();
    // A cube 80 units high standing on parcel (2, 2).
    const uint32 tower = Prototype("tower", {40.0f});
    GModel* model = static_cast<GModel*>(Shadow->CreateModel(tower, 0));
    model->SetPosition(GVector3(40.0f, 40.0f, 40.0f));
    Shadow->InvalidateStaticModelIndex();
    Frame();
    EXPECT_GT(Shadow->GetParcelModelTop(2 + 2 * 4), 70.0f);
    EXPECT_LT(depthPerUnit(), flat * 0.5f);
    model->Release();
}

TEST_F(ShadowBufferTest, AFailingBeginSceneStops)
{
    Make(3);
    Recording->Fail("BeginScene", D3DERR_INVALIDCALL);
    EXPECT_DEATH(Frame(), "BeginScene: D3DERR_INVALIDCALL");
}
