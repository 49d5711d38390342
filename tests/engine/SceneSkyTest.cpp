// The sky box, the drawing of the line groups and ground rectangles, the
// two shape helpers and the light gizmos, checked against what reaches the
// recording device.

#include <cmath>
#include <filesystem>

#include "OverlaySceneSupport.h"
#include "core/geometry/OrientedRect.h"
#include "core/imagelib/Image.h"
#include "engine/render/RenderBlock.h"
#include "engine/scene/SkyBoxGeometry.h"

namespace
{
// Matches one end of a line as it lies in the dynamic vertex ring: a position and a packed colour,
// 16 bytes. LastRingVertices reads the ring through this struct, so its field order and size must
// stay those of the vertices the scene writes.
struct LineVertex
{
    GVector3 Position;
    uint32 Colour;
};
// The 24 bytes of one sky corner: 12 of position, 4 of colour, 8 of texture coordinates. The test
// casts the recorded draw data to this struct, after checking the stride and the data size against
// it.
struct SkyVertex
{
    GVector3 Position;
    uint32 Colour;
    float U, V;
};

// Adds sky files and short access to line groups on top of the overlay fixture. The tests share
// one pattern: set up the scene, clear the recording, render once, then read back what was
// recorded.
class SceneSkyTest : public OverlaySceneTest
{
protected:
    // Writes six 4 x 4 images named base_face.tga under the test's directory. Only the "sky"
    // folder is created, so base has to start with "sky/". A failed save ends this helper alone;
    // the calling test runs on.
    void WriteSkyFaces(const std::string& base)
    {
        std::filesystem::create_directories(Dir / "sky");
        for (const char* face : SkyBoxGeometry::kFaceNames)
        {
            GImage image;
            image.Create(PF_A8R8G8B8, 4, 4);
            ASSERT_TRUE(image.SaveTGA((Dir / (base + "_" + face + ".tga")).c_str(), "SceneSkyTest"));
        }
    }
    uint32 Group(uint8 followGround)
    {
        uint32 handle = 0;
        Overlay->CreateLineGroup(&handle, followGround);
        return handle;
    }
    // The handle is used directly as the index into the group array. The result refers to the
    // scene's own list, so it is fetched anew for each check instead of being kept while groups
    // change.
    const GArray<GLineGroupLine>& Lines(uint32 handle) { return Overlay->GetLineGroups()[int(handle)].Lines; }
};
} // namespace

TEST_F(SceneSkyTest, SkyFacesAreDrawnInTextureOrderFromInsideTheCube)
{
    MakeOverlay(0);
    WriteSkyFaces("sky/test");
    Overlay->LoadSkyBox("sky/test", 500.0f);
    ASSERT_TRUE(Overlay->IsSkyBoxLoaded());
    auto view = View(GVector3(10, 20, 30));
    // Loading the textures may have reached the device too; clearing here leaves only the calls of
    // the one render to be counted.
    Recording->ClearCalls();
    Overlay->RenderSkyBox(view.get());

    const auto draws = Recording->Named("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 6u);
    const auto textures = Recording->Named("SetTexture");
    for (int face = 0; face < 6; ++face)
    {
        const Platform::GDeviceCall& draw = *draws[size_t(face)];
        EXPECT_EQ(draw.Args[0], D3DPT_TRIANGLESTRIP);
        // A strip of four vertices makes two triangles, one square face.
        EXPECT_EQ(draw.Args[1], 2);
        EXPECT_EQ(draw.Args[2], 24);
        ASSERT_EQ(draw.Data.size(), 4 * sizeof(SkyVertex));
        const auto* v = reinterpret_cast<const SkyVertex*>(draw.Data.data());
        for (int k = 0; k < 4; ++k)
        {
            // The expected corners take no account of the size of 500 given to LoadSkyBox: the
            // size is applied by the world matrix, not stored in the vertices.
            EXPECT_EQ(v[k].Position, SkyBoxGeometry::Corner(SkyBoxGeometry::kFaceCorners[face][k]));
            EXPECT_EQ(v[k].Colour, 0xFFFFFFFFu);
            // Corners k = 0..3 get (0,0), (0,1), (1,0), (1,1): the high bit of k is U and the low
            // bit is V.
            EXPECT_EQ(v[k].U, float(k >> 1));
            EXPECT_EQ(v[k].V, float(k & 1));
        }
    }
    // Every face has its own texture, bound before its draw; the cube is
    // seen from inside, so counter-clockwise faces are culled.
    EXPECT_GE(textures.size(), 6u);
    for (int face = 1; face < 6; ++face)
        EXPECT_NE(Overlay->GetSkyTexture(face), Overlay->GetSkyTexture(face - 1));
    bool culled = false;
    // Each cull mode call overwrites the flag, so the last one recorded decides.
    for (const Platform::GDeviceCall* call : Recording->Named("SetRenderState"))
        if (call->Args[0] == D3DRS_CULLMODE)
            culled = call->Args[1] == D3DCULL_CCW;
    EXPECT_TRUE(culled);

    // Released, nothing is drawn.
    Overlay->ReleaseSkyBox();
    Recording->ClearCalls();
    Overlay->RenderSkyBox(view.get());
    EXPECT_EQ(Recording->Count("DrawPrimitiveUP"), 0u);
}

TEST_F(SceneSkyTest, AFaceThatFailsToLoadIsDrawnUntextured)
{
    MakeOverlay(0);
    WriteSkyFaces("sky/test");
    // The file has to go before LoadSkyBox runs; the other five faces still load, and the box
    // still counts as loaded.
    std::filesystem::remove(Dir / "sky/test_top.tga");
    Overlay->LoadSkyBox("sky/test", 500.0f);
    ASSERT_TRUE(Overlay->IsSkyBoxLoaded());
    auto view = View(GVector3(0, 0, 0));
    Recording->ClearCalls();
    Overlay->RenderSkyBox(view.get());
    // Every face is drawn; the texture bound on stage 0 before each draw is
    // none for the top face (the fifth) only.
    std::vector<int64> bound;
    // Starts at -1, not 0, so that a draw with no earlier SetTexture on stage 0 is not mistaken
    // for one with a null texture bound.
    int64 stage0 = -1;
    // Walks all calls in recorded order, because the texture a draw uses depends on the last bind
    // before it.
    for (const Platform::GDeviceCall& call : Recording->Calls)
    {
        if (call.Name == "SetTexture" && call.Args[0] == 0)
            stage0 = call.Args[1];
        else if (call.Name == "DrawPrimitiveUP")
            bound.push_back(stage0);
    }
    ASSERT_EQ(bound.size(), 6u);
    // Checks both directions: face 4 must have no texture, and the other five must have one.
    for (size_t face = 0; face < 6; ++face)
        EXPECT_EQ(bound[face] == 0, face == 4) << face;
}

TEST_F(SceneSkyTest, TheReflectionSeesTheSkyFromTheMirroredCamera)
{
    MakeOverlay(0);
    WriteSkyFaces("sky/test");
    Overlay->LoadSkyBox("sky/test", 100.0f);
    auto view = View(GVector3(0, 12, 0), 0.0f, -0.3f);
    // The constants the sky should get for a camera at the given height.
    auto expected = [&](float y)
    {
        GRenderBlock block;
        GMatrix3 world;
        world.SetIdentity();
        world.m[0] = world.m[4] = world.m[8] = 100.0f;
        world.SetTranslation(GVector3(0, y, 0));
        view->SetWorldViewProjConstantsFar(world, block);
        return std::vector<float>(&block.VSConstants[0][0], &block.VSConstants[0][0] + 16);
    };
    // Takes the first upload that starts at register 0 and holds at least 16 floats, one whole
    // matrix. With no such upload it returns an empty list, which fails the comparison.
    auto sent = [&]()
    {
        for (const Platform::GDeviceCall* call : Recording->Named("SetVertexShaderConstantF"))
            if (call->Args[0] == 0 && call->Floats.size() >= 16)
                return std::vector<float>(call->Floats.begin(), call->Floats.begin() + 16);
        return std::vector<float>();
    };
    Recording->ClearCalls();
    Overlay->RenderSkyBox(view.get());
    EXPECT_EQ(sent(), expected(12.0f));

    // Mirroring height 12 in a water surface at 2 gives 2 x 2 - 12 = -8, the height expected
    // below.
    GScene::WaterSurfaceHeight = 2.0f;
    GScene::InReflectionPass = true;
    Recording->ClearCalls();
    Overlay->RenderSkyBox(view.get());
    // Both values are static and outlive this scene, so they are put back before the check and
    // later tests start from the normal pass.
    GScene::InReflectionPass = false;
    GScene::WaterSurfaceHeight = 0.0f;
    EXPECT_EQ(sent(), expected(-8.0f));
}

TEST_F(SceneSkyTest, GroundRectanglesKeepOrderedCornersAndIgnoreBadIndices)
{
    MakeOverlay();
    // The corners are passed larger first; each axis is sorted on its own, so x 10, 2 becomes
    // 2..10 and z 5, 1 becomes 1..5.
    const int32 rect = Overlay->AddGroundRect(0xFF00FF00u, 10, 5, 2, 1);
    // A reference to the stored rectangle, so the checks after each setter see the new values
    // without another lookup.
    const GRectProp& stored = Overlay->GetGroundRects()[rect];
    EXPECT_EQ((std::vector<int32>{stored.X0, stored.Z0, stored.X1, stored.Z1}), (std::vector<int32>{2, 1, 10, 5}));
    Overlay->SetGroundRectBounds(rect, 7, 9, 3, 4);
    EXPECT_EQ((std::vector<int32>{stored.X0, stored.Z0, stored.X1, stored.Z1}), (std::vector<int32>{3, 4, 7, 9}));
    Overlay->SetGroundRectColor(rect, 0x12345678u);
    EXPECT_EQ(stored.Color, 0x12345678u);
    // One negative index, one unused, one far past the end: each call must return without touching
    // the stored rectangle.
    for (int32 bad : {-1, 7, 1000})
    {
        Overlay->SetGroundRectColor(bad, 1u);
        Overlay->SetGroundRectBounds(bad, 0, 0, 1, 1);
        Overlay->RemoveGroundRect(bad);
    }
    EXPECT_EQ(Overlay->GetGroundRects().GetUsedCount(), 1);
    Overlay->RemoveGroundRect(rect);
    // The index is free by now, so the second removal must do nothing.
    Overlay->RemoveGroundRect(rect);
    EXPECT_EQ(Overlay->GetGroundRects().GetUsedCount(), 0);
}

TEST_F(SceneSkyTest, GroundRectangleOutlinesRunAlongTheVertexGrid)
{
    MakeOverlay();
    // A slope in both directions, so a vertex with a wrong x or z also gets a wrong height: (3, 3)
    // lies at 0.75 + 6 = 6.75.
    ShapeTerrain([](float x, float z) { return 0.25f * x + 2.0f * z; });
    Overlay->AddGroundRect(0xFFFF0000u, 1, 2, 3, 3);
    auto view = View(GVector3(2, 20, 2));
    Recording->ClearCalls();
    Overlay->RenderGroundRects(view.get());
    const auto draws = Recording->Named("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->Args[0], D3DPT_LINESTRIP);
    // The outline is 2 x (2 + 1) = 6 unit steps, which need 7 vertices because the strip repeats
    // its first corner to close.
    EXPECT_EQ(draws[0]->Args[2], 6);
    const auto v = LastRingVertices<LineVertex>(7);
    const int expected[7][2] = {{1, 2}, {2, 2}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};
    for (int i = 0; i < 7; ++i)
    {
        const float x = float(expected[i][0]), z = float(expected[i][1]);
        EXPECT_EQ(v[size_t(i)].Position, GVector3(x, 0.25f * x + 2.0f * z, z)) << i;
        EXPECT_EQ(v[size_t(i)].Colour, 0xFFFF0000u);
    }

    // A rectangle of one vertex has no line to draw.
    Overlay->RemoveGroundRect(0);
    Overlay->AddGroundRect(0xFFFF0000u, 4, 4, 4, 4);
    Recording->ClearCalls();
    Overlay->RenderGroundRects(view.get());
    EXPECT_EQ(Recording->Count("DrawPrimitive"), 0u);
    // The ring is still locked once for the rectangle; only the draw is left out.
    EXPECT_EQ(Recording->Count("LockBuffer"), 1u);
}

TEST_F(SceneSkyTest, LineGroupsShareOneBlockAndAreDrawnInChunksOfTheRing)
{
    MakeOverlay();
    ShapeTerrain([](float x, float) { return 0.5f * x; });
    const uint32 plain = Group(0);
    const uint32 ground = Group(1);
    const uint32 off = Group(0);
    // More lines than the ring holds at once (65535 lines of 16-byte ends).
    const int many = 70000;
    for (int i = 0; i < many; ++i)
        Overlay->AddLine(plain, GVector3(0, 1, 0), GVector3(1, 1, 0), 0xFF0000FFu);
    // The line is added while the group is still enabled. If the disabled group were drawn, the
    // total would be 70001.
    Overlay->AddLine(off, GVector3(0, 0, 0), GVector3(1, 0, 0), 1u);
    Overlay->SetLineGroupEnabled(off, 0);
    auto view = View(GVector3(10, 20, 10));
    Recording->ClearCalls();
    Overlay->RenderLineGroups(view.get());
    int64 lines = 0;
    for (const auto& [type, count] : Draws())
    {
        EXPECT_EQ(type, D3DPT_LINELIST);
        lines += count;
    }
    EXPECT_EQ(lines, many);
    // 70000 lines split into 65535 and 4465, hence two draws.
    EXPECT_EQ(Recording->Count("DrawPrimitive"), 2u);

    // A ground-following group lies 0.05 above the fine heights.
    Overlay->ClearLineGroup(plain);
    // Both ends are given at y = 0, so any other height in the ring comes from the terrain.
    Overlay->AddLine(ground, GVector3(4, 0, 4), GVector3(5, 0, 4), 0xFF00FF00u);
    Recording->ClearCalls();
    Overlay->RenderLineGroups(view.get());
    ASSERT_EQ(Recording->Count("DrawPrimitive"), 1u);
    // The number of stored pieces is read back, since a line that follows the ground may be cut
    // into several.
    const int pieces = Lines(ground).GetCount();
    const auto v = LastRingVertices<LineVertex>(size_t(2 * pieces));
    for (const LineVertex& end : v)
        EXPECT_NEAR(end.Position.y, Terrain->GetFineHeight(end.Position.x, end.Position.z) + 0.05f, 1e-5f);

    // Nothing to draw: no block, no lock.
    Overlay->ClearLineGroup(ground);
    Recording->ClearCalls();
    Overlay->RenderLineGroups(view.get());
    EXPECT_EQ(Recording->Count("LockBuffer"), 0u);
}

TEST_F(SceneSkyTest, RectangleAndAxisHelpersAddTheirLinesToEnabledGroups)
{
    MakeOverlay(0);
    const uint32 g = Group(0);
    GOrientedRect rect;
    rect.SetFromCenter(5.0f, 6.0f, 0.0f, 4.0f, 2.0f);
    Overlay->AddRectLines(g, rect, 0xFFABCDEFu, 3.0f);
    ASSERT_EQ(Lines(g).GetCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        // The rectangle is flat: its edges' y becomes the world z, and the height of 3 passed in
        // fills y.
        const GLineGroupLine& line = Lines(g)[i];
        EXPECT_EQ(line.P0, GVector3(rect.Edges[i].x1, 3.0f, rect.Edges[i].y1));
        EXPECT_EQ(line.P1, GVector3(rect.Edges[i].x2, 3.0f, rect.Edges[i].y2));
        EXPECT_EQ(line.Colour0, 0xFFABCDEFu);
    }

    Overlay->ClearLineGroup(g);
    GMatrix3 m;
    m.SetIdentity();
    // Rows are normalised before the length is applied: the first axis ends at x = 1 + 2 = 3, not
    // at 1 + 3 x 2 = 7.
    m.m[0] = 3.0f;                  // row 0 scaled
    m.m[3] = m.m[4] = m.m[5] = 0.0f; // row 1 zero
    m.SetTranslation(GVector3(1, 2, 3));
    Overlay->AddAxisLines(g, m, 2.0f);
    ASSERT_EQ(Lines(g).GetCount(), 3);
    EXPECT_EQ(Lines(g)[0].P1, GVector3(3, 2, 3));
    EXPECT_EQ(Lines(g)[0].Colour0, 0x00FF2020u);
    EXPECT_EQ(Lines(g)[1].P1, GVector3(1, 2, 3)); // a zero row: no direction
    EXPECT_EQ(Lines(g)[1].Colour0, 0x0020FF20u);
    EXPECT_EQ(Lines(g)[2].P1, GVector3(1, 2, 5));
    EXPECT_EQ(Lines(g)[2].Colour0, 0x002020FFu);

    Overlay->SetLineGroupEnabled(g, 0);
    Overlay->AddRectLines(g, rect, 1u, 0.0f);
    Overlay->AddAxisLines(g, m, 1.0f);
    // The three axis lines were never cleared by the test, so a count of 0 shows that the disabled
    // group has dropped them as well as refusing the new ones.
    EXPECT_EQ(Lines(g).GetCount(), 0);
    EXPECT_EQ(Overlay->IsLineGroupEnabled(g), 0);
}

TEST_F(SceneSkyTest, TheGizmoGroupLivesExactlyWhileOptionNineteenIsOn)
{
    MakeOverlay();
    Overlay->CreateLight(1, 1, 1, 1, 8, 4, 8, 10.0f, 0.0f);
    Overlay->AddSpotLight(1, 1, 1, 1, 20, 6, 20, 0, -1, 0, 0, 1.0f, 12.0f, 0.8f, nullptr);
    auto view = View(GVector3(32, 40, 32), 0.0f, -1.2f);
    // PrepareFrame creates, refills and destroys the gizmo group according to the option, so every
    // option change below needs another call before it shows. Handle 0 means there is no group.
    Overlay->PrepareFrame(view.get());
    EXPECT_EQ(Overlay->GetLightGizmoGroup(), 0u);

    Engine->SetOption(kSceneOption19, 1);
    Overlay->PrepareFrame(view.get());
    const uint32 gizmos = Overlay->GetLightGizmoGroup();
    ASSERT_NE(gizmos, 0u);
    // The omni light: direction, up and twelve box edges; the spot adds
    // four cone lines and the four of its rim. The sun draws none.
    EXPECT_EQ(Lines(gizmos).GetCount(), 14 + 22);
    // A second frame keeps the handle and still has 36 lines, not 72: the group is emptied and
    // refilled, not appended to.
    Overlay->PrepareFrame(view.get());
    EXPECT_EQ(Overlay->GetLightGizmoGroup(), gizmos);
    EXPECT_EQ(Lines(gizmos).GetCount(), 36);

    Engine->SetOption(kSceneOption19, 0);
    Overlay->PrepareFrame(view.get());
    EXPECT_EQ(Overlay->GetLightGizmoGroup(), 0u);
    // The old handle is kept in gizmos to show that its slot was freed; a group merely disabled
    // would still have a valid index.
    EXPECT_FALSE(Overlay->GetLineGroups().IsValidIndex(int(gizmos)));
}
