// Frame preparation and the viewport pass, watched through a scene that
// writes each of the pass's steps to a trace before doing it: the order of
// a pass by kind and flags, the counters, the skipped buffers, the shadow
// caster planes and the cloud drift; and the per-parcel index of static
// models.

#include <bit>
#include <cmath>

#include "SceneTestSupport.h"
#include "engine/terrain/Terrain.h"
#include "core/imagelib/Image.h"

namespace
{
class TracingScene : public GScene
{
public:
    explicit TracingScene(GEngine& engine) : GScene(engine, -1, false) {}
    std::vector<std::string> Trace;

protected:
    void Add(const std::string& step) { Trace.push_back(step); }
    static std::string Arg(int32 value) { return "(" + std::to_string(value) + ")"; }
    void RenderTerrain(GViewport* v, int32 kind) override { Add("Terrain" + Arg(kind)), GScene::RenderTerrain(v, kind); }
    void RenderTerrainLayer2(GViewport* v, int32 kind) override
    {
        Add("Layer2" + Arg(kind));
        GScene::RenderTerrainLayer2(v, kind);
    }
    void RenderFlora(GViewport*) override { Add("Flora"); }
    void RenderLakes(GViewport*, int32 w) override { Add("Lakes" + Arg(w)); }
    void RenderRivers(GViewport*, int32 w) override { Add("Rivers" + Arg(w)); }
    void RenderLakesDistance(GViewport*) override { Add("LakesDistance"); }
    void RenderRiversDistance(GViewport*) override { Add("RiversDistance"); }
    void RenderLakesSimple(GViewport*, int32 w) override { Add("LakesSimple" + Arg(w)); }
    void RenderRiversSimple(GViewport*, int32 w) override { Add("RiversSimple" + Arg(w)); }
    void RenderGroundRects(GViewport*) override { Add("GroundRects"); }
    void RenderSkyBox(GViewport*) override { Add("SkyBox"); }
    void RenderLineGroups(GViewport*) override { Add("LineGroups"); }
    void RenderWires(GViewport*, int32 kind) override { Add("Wires" + Arg(kind)); }
    void RenderWeather(GViewport*) override { Add("Weather"); }
    void UpdateWeather(GIViewport*, uint32 stamp) override { Add("UpdateWeather" + Arg(int32(stamp))); }
    void GenerateShadowBuffer(GViewport*, const GArray<GPlane>&) override { Add("ShadowBuffer"); }
    void GenerateDistanceBuffer(GViewport*) override { Add("DistanceBuffer"); }
    void RenderShadowOverlay(GViewport*) override { Add("ShadowOverlay"); }
    void RenderEffects(GIViewport*, const GArray<GPlane>*) override { Add("Effects"); }
    void FlushOpaque() override { Add("FlushOpaque"), GScene::FlushOpaque(); }
    void FlushTransparent() override { Add("FlushTransparent"), GScene::FlushTransparent(); }
    void FlushAll() override { Add("FlushAll"), GScene::FlushAll(); }
};

class ScenePassTest : public SceneDoubleTest<TracingScene>
{
protected:
    void MakeTracing(bool withTerrain = true) { MakeDouble(withTerrain ? 64 : 0); }
    std::vector<std::string> Pass(GViewport* view, int32 kind, uint32 flags)
    {
        Tracing->Trace.clear();
        GArray<GPlane> planes;
        Tracing->RenderPass(view, kind, planes, flags);
        return Tracing->Trace;
    }
    using Steps = std::vector<std::string>;
    TracingScene*& Tracing = Double;
};
} // namespace

TEST_F(ScenePassTest, PassOrderByKindAndFlags)
{
    Engine->SetOption(kWaterQuality, 3);
    MakeTracing();
    auto view = View(GVector3(32, 20, 32));
    EXPECT_EQ(Pass(view.get(), 0, PASS_VIEWPORT),
              (Steps{"Lakes(1)", "Rivers(1)", "Terrain(0)", "FlushOpaque", "Layer2(0)", "GroundRects", "LineGroups",
                     "Flora", "Wires(0)", "FlushTransparent", "Effects", "Weather", "FlushTransparent"}));
    EXPECT_EQ(Pass(view.get(), 1, PASS_BUFFER), (Steps{"Terrain(1)", "FlushAll", "Layer2(1)", "Wires(1)"}));
    EXPECT_EQ(Pass(view.get(), 2, PASS_BUFFER),
              (Steps{"LakesDistance", "RiversDistance", "Terrain(2)", "FlushAll", "Layer2(2)", "Wires(2)"}));
    // Simple water comes after the opaque flush; no sky box, flora,
    // effects or weather in an orthographic view.
    Engine->SetOption(kWaterQuality, 0);
    EXPECT_EQ(Pass(view.get(), 0, PASS_ORTHOGRAPHIC),
              (Steps{"Terrain(0)", "FlushOpaque", "Layer2(0)", "GroundRects", "LakesSimple(0)", "RiversSimple(0)",
                     "LineGroups", "Wires(0)", "FlushTransparent", "FlushTransparent"}));
    // The reflection buffer draws the sky box and skips the decal layer.
    GScene::InReflectionPass = true;
    Tracing->SetDrawLineGroups(0);
    const Steps reflection = Pass(view.get(), 0, 0x07);
    GScene::InReflectionPass = false;
    EXPECT_EQ(reflection, (Steps{"Terrain(0)", "FlushOpaque", "LakesSimple(0)", "RiversSimple(0)", "SkyBox", "Flora",
                                 "Wires(0)", "FlushTransparent", "Effects", "Weather", "FlushTransparent"}));
}

TEST_F(ScenePassTest, WithoutTerrainThePassSkipsTheTerrainParts)
{
    Engine->SetOption(kWaterQuality, 3);
    MakeTracing(false);
    auto view = View(GVector3(0, 20, 0));
    EXPECT_EQ(Pass(view.get(), 0, PASS_VIEWPORT),
              (Steps{"Lakes(1)", "Rivers(1)", "FlushOpaque", "LineGroups", "Wires(0)", "FlushTransparent", "Effects", "Weather",
                     "FlushTransparent"}));
}

TEST_F(ScenePassTest, ViewportFlagsFollowTheFieldOfViewAndCountersReset)
{
    MakeTracing();
    auto view = View(GVector3(32, 20, 32));
    Tracing->PrepareFrame(view.get());
    const uint32 frame = Tracing->GetFrameCounter();
    Tracing->Trace.clear();
    Tracing->RenderViewport(view.get());
    EXPECT_NE(std::find(Tracing->Trace.begin(), Tracing->Trace.end(), "Effects"), Tracing->Trace.end());
    EXPECT_EQ(std::find(Tracing->Trace.begin(), Tracing->Trace.end(), "SkyBox"), Tracing->Trace.end());
    EXPECT_EQ(Tracing->GetFrameCounter(), frame + 1);
    EXPECT_EQ(Tracing->GetPassCounter(), 1u);

    view->SetOrthoProjection(64.0f, 64.0f, 1.0f, 100.0f);
    Tracing->Trace.clear();
    Tracing->RenderViewport(view.get());
    for (const char* absent : {"Effects", "Weather", "Flora", "SkyBox"})
        EXPECT_EQ(std::find(Tracing->Trace.begin(), Tracing->Trace.end(), absent), Tracing->Trace.end()) << absent;

    // A pass raises the pass counter at its start and its end.
    GArray<GPlane> planes;
    Tracing->RenderPass(view.get(), 1, planes, PASS_BUFFER);
    EXPECT_EQ(Tracing->GetPassCounter(), 3u);
}

// A loaded sky is the background of a perspective view (drawn after the
// opaque geometry, at the far plane); an orthographic view still has none.
TEST_F(ScenePassTest, ALoadedSkyBoxIsDrawnInThePerspectiveViewOnly)
{
    MakeTracing();
    GImage image;
    image.Create(PF_A8R8G8B8, 4, 4);
    for (const char* face : {"front", "right", "back", "left", "top", "bottom"})
        ASSERT_TRUE(image.SaveTGA((Dir / (std::string("sky_") + face + ".tga")).c_str(), "test"));
    Tracing->LoadSkyBox("sky", 100.0f);
    ASSERT_TRUE(Tracing->IsSkyBoxLoaded());
    auto view = View(GVector3(32, 20, 32));
    Tracing->PrepareFrame(view.get());
    Tracing->Trace.clear();
    Tracing->RenderViewport(view.get());
    const auto sky = std::find(Tracing->Trace.begin(), Tracing->Trace.end(), "SkyBox");
    ASSERT_NE(sky, Tracing->Trace.end());
    EXPECT_LT(std::find(Tracing->Trace.begin(), Tracing->Trace.end(), "FlushOpaque"), sky);

    view->SetOrthoProjection(64.0f, 64.0f, 1.0f, 100.0f);
    Tracing->Trace.clear();
    Tracing->RenderViewport(view.get());
    EXPECT_EQ(std::find(Tracing->Trace.begin(), Tracing->Trace.end(), "SkyBox"), Tracing->Trace.end());
}

// The sky box lies behind everything: where the ground fills the whole view
// (looking steeply down from 10 units over the middle of the map, the far
// plane 15 or 150 away) it is left out; looking level or up, with a far
// plane that does not reach the ground, or over the map's corner, where
// some rays leave the map, it is drawn.
TEST_F(ScenePassTest, TheSkyBoxIsLeftOutWhereTheGroundFillsTheView)
{
    MakeTracing();
    GImage image;
    image.Create(PF_A8R8G8B8, 4, 4);
    for (const char* face : {"front", "right", "back", "left", "top", "bottom"})
        ASSERT_TRUE(image.SaveTGA((Dir / (std::string("sky_") + face + ".tga")).c_str(), "test"));
    Tracing->LoadSkyBox("sky", 100.0f);
    ASSERT_TRUE(Tracing->IsSkyBoxLoaded());
    int down = 0;
    for (const float pitch : {1.5f, -1.5f})
        down += View(GVector3(32, 10, 32), 0.0f, pitch)->GetViewInverse().GetZAxis().y < -0.9f ? 1 : 0;
    ASSERT_EQ(down, 1) << "one of the two pitches looks down";
    const float downward =
        View(GVector3(32, 10, 32), 0.0f, 1.5f)->GetViewInverse().GetZAxis().y < 0.0f ? 1.5f : -1.5f;
    struct Case
    {
        float X, Pitch, Far;
        bool Sky;
    };
    const Case cases[] = {{32.0f, downward, 15.0f, false}, {32.0f, downward, 150.0f, false},
                          {32.0f, downward, 5.0f, true},   {32.0f, -downward, 15.0f, true},
                          {32.0f, 0.0f, 15.0f, true},      {1.0f, downward, 15.0f, true}};
    for (const Case& c : cases)
    {
        auto view = View(GVector3(c.X, 10, c.X), 0.0f, c.Pitch);
        view->SetProjection(0.8f, 1.0f, c.Far);
        Tracing->PrepareFrame(view.get());
        Tracing->Trace.clear();
        Tracing->RenderViewport(view.get());
        const auto& trace = Tracing->Trace;
        const bool drawn = std::find(trace.begin(), trace.end(), "SkyBox") != trace.end();
        EXPECT_EQ(drawn, c.Sky) << "at " << c.X << " pitch " << c.Pitch << " far " << c.Far;
    }
}

TEST_F(ScenePassTest, PreparationSkipsBuffersWithoutTargetsAndCountsTheDistancePass)
{
    // No shadow method: no shadow target, so no shadow buffer is drawn.
    Engine->SetOption(kShadowMethod, 0);
    Engine->SetOption(kSoftParticles, 1);
    Engine->SetOption(kParticleDepthWidth, 64);
    Engine->SetOption(kParticleDepthHeight, 64);
    MakeTracing();
    auto view = View(GVector3(32, 20, 32), 0.0f, 0.5f);
    Tracing->PrepareFrame(view.get());
    EXPECT_EQ(Tracing->Trace, (Steps{"UpdateWeather(1)", "DistanceBuffer"}));
    EXPECT_EQ(Tracing->GetPassCounter(), 3u);

    // A lost distance target (the device reset released it) is skipped too;
    // with a shadow target the buffer is drawn.
    Tracing->ReleaseDynamicResources();
    Engine->SetOption(kShadowMethod, 3);
    Engine->SetOption(kShadowBufferSize, 64);
    Tracing->CreateRenderBuffers();
    Engine->DestroyRenderTarget(Tracing->GetDistanceTarget());
    Tracing->ReleaseDynamicResources();
    Tracing->CreateRenderBuffers();
    Tracing->Trace.clear();
    Tracing->PrepareFrame(view.get());
    EXPECT_EQ(Tracing->Trace, (Steps{"UpdateWeather(1)", "ShadowBuffer", "DistanceBuffer"}));
}

TEST_F(ScenePassTest, FramePreparationRebuildsTheTerrainsLodMapWhenDue)
{
    MakeTracing();
    GTerrain* terrain = Tracing->GetTerrain();
    terrain->SetRenderFlags(kDefaultRenderFlags | kRenderLodAutoUpdate);
    auto view = View(GVector3(32, 20, 32), 0.0f, 0.5f);
    Now = 10.0;
    terrain->InvalidateLodMap();
    Tracing->PrepareFrame(view.get());
    EXPECT_EQ(terrain->GetLodStamp(), 10.0); // not yet two seconds old
    EXPECT_EQ(terrain->GetLodMaterial(), 0u);
    Now = 12.0;
    Tracing->PrepareFrame(view.get());
    EXPECT_EQ(terrain->GetLodStamp(), 0.0);
    EXPECT_NE(terrain->GetLodMaterial(), 0u);
}

TEST_F(ScenePassTest, TheSunOverheadCastsThroughTheCapAndTheVerticalSilhouette)
{
    MakeTracing(false);
    const GColor sun(1, 1, 1, 1);
    // Elevation -90°: the sun vector points straight down.
    Tracing->SetSun(&sun, 0.0f, -1.5707964f);
    float pitch = 1.5707964f;
    auto view = View(GVector3(32, 100, 32), 0.0f, pitch);
    if (view->GetViewInverse().GetZAxis().y > 0.0f)
        view = View(GVector3(32, 100, 32), 0.0f, -pitch);
    ASSERT_LT(view->GetViewInverse().GetZAxis().y, -0.99f);
    // The far plane (y -50) lies below the lowest visible ground (y 0).
    Tracing->BuildCasterPlanes(view.get(), 0.0f);
    const GArray<GPlane>& planes = Tracing->GetCasterPlanes();
    ASSERT_EQ(planes.GetCount(), 5);
    int caps = 0, walls = 0;
    for (const GPlane& plane : planes)
    {
        if (std::fabs(plane.b + 1.0f) < 1e-5f)
            ++caps;
        else if (std::fabs(plane.b) < 1e-5f)
            ++walls;
    }
    EXPECT_EQ(caps, 1);
    EXPECT_EQ(walls, 4);
    // Anything above the visible ground can cast into it; nothing beside it.
    auto inside = [&](const GVector3& p)
    {
        for (const GPlane& plane : planes)
            if (plane.GetDistance(p) > 1e-3f)
                return false;
        return true;
    };
    EXPECT_TRUE(inside(GVector3(32, 500, 32)));
    EXPECT_TRUE(inside(GVector3(32, 1, 32)));
    EXPECT_FALSE(inside(GVector3(400, 50, 32)));
    EXPECT_FALSE(inside(GVector3(32, -1, 32)));
}

TEST_F(ScenePassTest, CloudsDriftAgainstTheWindOnlyWhileSceneTimeRuns)
{
    Engine->SetOption(kCloudShadows, 1);
    MakeTracing(false);
    GImage image;
    image.Create(PF_A8R8G8B8, 4, 4);
    ASSERT_TRUE(image.SaveTGA((Dir / "clouds.tga").c_str(), "test"));
    GScene& scene = *Tracing;
    const float wind[2] = {1.0f, -1.0f};
    scene.SetWind(wind, 36.0f, 0.0f); // km/h: 10 units a second
    auto view = View(GVector3(0, 20, 0));
    // Without a cloud texture nothing drifts.
    scene.AdvanceSceneTime(1000000);
    scene.PrepareFrame(view.get());
    EXPECT_EQ(scene.GetCloudOffset()[0], 0.0f);
    // 0.04 texture units over 4 pixels: 0.01 per world unit.
    scene.SetCloudTexture("clouds.tga", 0.04f);
    ASSERT_NE(scene.GetCloudTexture(), 0u);
    scene.AdvanceSceneTime(1000000);
    scene.PrepareFrame(view.get());
    EXPECT_NEAR(scene.GetCloudOffset()[0], -0.1f, 1e-6f);
    EXPECT_NEAR(scene.GetCloudOffset()[1], 0.1f, 1e-6f);
    scene.PrepareFrame(view.get()); // paused: no scene time
    EXPECT_NEAR(scene.GetCloudOffset()[0], -0.1f, 1e-6f);
    scene.AdvanceSceneTime(10000000); // kept within (-1, 1), sign kept
    scene.PrepareFrame(view.get());
    EXPECT_NEAR(scene.GetCloudOffset()[0], -0.1f, 1e-5f);
    EXPECT_NEAR(scene.GetCloudOffset()[1], 0.1f, 1e-5f);
}

TEST_F(ScenePassTest, MapNamedTexturesStayInsideTheSearchPathsAndMissingOnesFallBack)
{
    MakeTracing(false);
    for (const char* name : {"/tmp/sky", "../sky", "c:sky"})
    {
        Tracing->LoadSkyBox(name, 100.0f);
        EXPECT_FALSE(Tracing->IsSkyBoxLoaded()) << name;
        Tracing->SetCloudTexture(name, 1.0f);
        EXPECT_EQ(Tracing->GetCloudTexture(), 0u) << name;
    }
    EXPECT_NE(Log().find("Texture name refused: ../sky"), std::string::npos);
    // Five faces of six: the sky is loaded and the missing face keeps
    // handle 0 (drawn untextured).
    GImage image;
    image.Create(PF_A8R8G8B8, 4, 4);
    for (const char* face : {"front", "right", "back", "left", "top"})
        ASSERT_TRUE(image.SaveTGA((Dir / (std::string("sky_") + face + ".tga")).c_str(), "test"));
    Tracing->LoadSkyBox("sky", 100.0f);
    EXPECT_TRUE(Tracing->IsSkyBoxLoaded());
    for (int face = 0; face < 5; ++face)
        EXPECT_NE(Tracing->GetSkyTexture(face), 0u) << face;
    EXPECT_EQ(Tracing->GetSkyTexture(5), 0u);
    EXPECT_NE(Log().find("Sky box texture not found: sky_bottom.tga"), std::string::npos);
    ASSERT_TRUE(image.SaveTGA((Dir / "sky_bottom.tga").c_str(), "test"));
    Tracing->LoadSkyBox("sky", 100.0f);
    EXPECT_TRUE(Tracing->IsSkyBoxLoaded());
    EXPECT_NE(Tracing->GetSkyTexture(5), 0u);
    Tracing->SetCloudTexture("missing.tga", 1.0f);
    EXPECT_EQ(Tracing->GetCloudTexture(), 0u);
}
