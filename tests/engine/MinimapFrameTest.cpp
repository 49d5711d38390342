// The minimap frame against the recording back end, on a stopped process
// clock moved by hand: the shown square of the picture, the hidden map,
// dots at any scale, the scan line and outline clipped to the view circle,
// marker sizes and lifetimes, sector marks and the overlay.

#include <cmath>
#include <cstring>

#include "EngineTestSupport.h"
#include "core/time/Timer.h"
#include "core/imagelib/Image.h"
#include "engine/2d/Layout.h"
#include "engine/2d/MinimapFrame.h"
#include "engine/resources/Texture.h"
#include "engine/resources/Cursor.h"
#include "engine/resources/Font.h"

namespace
{
struct Draw
{
    int64 Type; // D3DPT_TRIANGLESTRIP for quads, D3DPT_LINELIST for lines
    std::vector<GVertex2D> Vertices;
};

float Distance(float ax, float ay, float bx, float by)
{
    return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

class MinimapFrameTest : public EngineTestBase
{
protected:
    void SetUp() override
    {
        EngineTestBase::SetUp();
        Timer.StopTime();
        GTimerInstance = &Timer;
        Engine = new GEngine();
        ASSERT_EQ(Start(*Engine), 0);
        GImage image;
        image.Create(PF_A8R8G8B8, 16, 16);
        std::memset(image.Data, 0x80, size_t(image.GetDataSize()));
        Engine->CreateFontFromImage(MapSheet, &image);
        Engine->CreateFontFromImage(OverlaySheet, &image);
        // Made as the game logic does: the picture's sheet, then square.
        Layout = Engine->GetLayoutObject();
        Layout->AllocFrame(Root, 1024, 768, GFrame::KindPlain);
        Layout->CreateFrame(Handle, GFrame::KindMinimap, Root, 100, 50, 1, 1, 5);
        Layout->SetImage(Handle, MapSheet, 0);
        Layout->SetSize(Handle, 172, 172);
        Minimap = Layout->GetMinimap(Handle);
        ASSERT_NE(Minimap, nullptr);
        Frame = dynamic_cast<GMinimapFrame*>(Minimap);
        ASSERT_NE(Frame, nullptr);
    }
    void TearDown() override
    {
        Layout->FreeFrame(Root);
        Engine->ReleaseFont(MapSheet);
        Engine->ReleaseFont(OverlaySheet);
        Engine->Release();
        GTimerInstance = nullptr;
        EngineTestBase::TearDown();
    }

    void Advance(int64 microseconds) { Timer.AddOffset(microseconds); }

    // The draws of the minimap at a placement; without one, of the whole
    // tree, where the frame lies at (100, 50).
    std::vector<Draw> Render(const GPlacement* placement = nullptr)
    {
        Recording->ClearCalls();
        if (placement != nullptr)
        {
            GPlacement q = *placement;
            Frame->Render(q);
        }
        else
            Layout->Render(Root);
        std::vector<Draw> draws;
        for (const Platform::GDeviceCall* call : Recording->Named("DrawPrimitiveUP"))
        {
            Draw draw{call->Args[0], std::vector<GVertex2D>(call->Data.size() / sizeof(GVertex2D))};
            std::memcpy(draw.Vertices.data(), call->Data.data(), draw.Vertices.size() * sizeof(GVertex2D));
            draws.push_back(draw);
        }
        return draws;
    }
    std::vector<Draw> Render(const GPlacement& placement) { return Render(&placement); }

    static std::vector<Draw> Only(const std::vector<Draw>& draws, int64 type)
    {
        std::vector<Draw> kept;
        for (const Draw& draw : draws)
            if (draw.Type == type)
                kept.push_back(draw);
        return kept;
    }

    // The device textures bound to stage 0, in order.
    std::vector<int64> Stage0Textures() const
    {
        std::vector<int64> bound;
        for (const Platform::GDeviceCall* call : Recording->Named("SetTexture"))
            if (call->Args[0] == 0)
                bound.push_back(call->Args[1]);
        return bound;
    }

    int64 DeviceTexture(uint32 font)
    {
        const GBaseTexture* texture = Engine->GetTextureObject(Engine->GetFontTexture(font));
        return texture != nullptr ? int64(texture->Texture) : -1;
    }

    GTimer Timer;
    GEngine* Engine = nullptr;
    GLayout* Layout = nullptr;
    uint32 Root = 0;
    uint32 Handle = 0;
    uint32 MapSheet = 0;
    uint32 OverlaySheet = 0;
    GIMinimapFrame* Minimap = nullptr;
    GMinimapFrame* Frame = nullptr;
};
} // namespace

TEST_F(MinimapFrameTest, TheViewSizeChoosesTheShownSquareOfThePicture)
{
    // The whole picture at 256 and angle 0.
    Minimap->SetViewSize(256, 0);
    std::vector<Draw> draws = Render();
    ASSERT_GE(draws.size(), 1u);
    const float whole[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(draws[0].Vertices[i].U, whole[i][0], 1e-6f) << i;
        EXPECT_NEAR(draws[0].Vertices[i].V, whole[i][1], 1e-6f) << i;
    }
    // The quad covers the frame's rectangle with the map picture.
    EXPECT_EQ(draws[0].Vertices[0].X, 99.5f);
    EXPECT_EQ(draws[0].Vertices[3].Y, 49.5f + 172.0f);
    EXPECT_EQ(draws[0].Vertices[0].Color, 0xFFFFFFFFu);
    ASSERT_FALSE(Stage0Textures().empty());
    EXPECT_EQ(Stage0Textures().front(), DeviceTexture(MapSheet));

    // Any angle shows a square of the view's side around the centre; up to
    // 256 / sqrt(2) (the default 172 among them) it stays inside the picture.
    const int views[] = {172, 256, 64};
    const float angles[] = {0.0f, 0.3f, 1.0f, 2.5f, -4.0f};
    for (int view : views)
        for (float angle : angles)
        {
            Minimap->SetViewSize(view, 0);
            Minimap->SetAngle(angle);
            const std::vector<GVertex2D> v = Render()[0].Vertices;
            const float side = float(view) / 256.0f;
            EXPECT_NEAR(Distance(v[0].U, v[0].V, v[2].U, v[2].V), side, 1e-5f) << view << " " << angle;
            EXPECT_NEAR(Distance(v[0].U, v[0].V, v[1].U, v[1].V), side, 1e-5f) << view << " " << angle;
            EXPECT_NEAR((v[0].U + v[3].U) / 2, 0.5f, 1e-6f);
            EXPECT_NEAR((v[0].V + v[3].V) / 2, 0.5f, 1e-6f);
            if (view > 181)
                continue;
            for (const GVertex2D& corner : v)
            {
                EXPECT_GE(corner.U, -1e-6f);
                EXPECT_LE(corner.U, 1.0f + 1e-6f);
                EXPECT_GE(corner.V, -1e-6f);
                EXPECT_LE(corner.V, 1.0f + 1e-6f);
            }
        }
    EXPECT_EQ(Minimap->GetViewSize(), 64);
}

TEST_F(MinimapFrameTest, AHiddenMapIsBlackAndEverythingOnItStillDraws)
{
    Minimap->SetMapVisible(false);
    Minimap->AddPoint(10, 10, 0xFF00FF00u);
    Minimap->AddSectorMark(GVector2(-20, -20), GVector2(20, 20));
    Minimap->SetScanLineVisible(true);
    Minimap->SetScanLine(86);
    const GVector2 corners[4] = {{-30, -30}, {30, -30}, {30, 30}, {-30, 30}};
    for (int i = 0; i < 4; ++i)
        Minimap->SetViewCorner(i, corners[i].x, corners[i].y);
    const std::vector<Draw> draws = Render();
    ASSERT_EQ(draws.size(), 1u + 1u + 1u + 3u + 4u);
    for (const GVertex2D& v : draws[0].Vertices)
        EXPECT_EQ(v.Color, 0xFF000000u);
    EXPECT_EQ(draws[1].Vertices[0].Color, 0xFF00FF00u);
    // The sector mark pulses in red between alpha 0.015 and 0.315.
    const uint32 mark = draws[2].Vertices[0].Color;
    EXPECT_EQ(mark & 0xFFFFFF, 0xFF0000u);
    EXPECT_GE(mark >> 24, 3u);
    EXPECT_LE(mark >> 24, 80u);
    for (size_t i = 6; i < draws.size(); ++i)
        EXPECT_EQ(draws[i].Vertices[0].Color, 0xC0FFFFC0u);
}

TEST_F(MinimapFrameTest, DotsAreTwoScreenPixelsAtAnyScale)
{
    Minimap->SetAngle(0.7f);
    Minimap->AddPoint(30, -12, 0xFFFF0000u);
    const float c = std::cos(-0.7f);
    const float s = std::sin(-0.7f);
    const GPlacement placements[] = {{0, 1, 0, 1}, {40, 2.5f, 10, 2.5f}, {5, 0.25f, 7, 0.5f}};
    for (const GPlacement& q : placements)
    {
        const std::vector<Draw> quads = Only(Render(q), D3DPT_TRIANGLESTRIP);
        ASSERT_EQ(quads.size(), 2u);
        const std::vector<GVertex2D>& dot = quads[1].Vertices;
        const float x = (30 * c + 12 * s + 86) * q.ScaleX + q.X;
        const float y = (30 * s - 12 * c + 86) * q.ScaleY + q.Y;
        EXPECT_NEAR(dot[0].X, x - 1, 1e-3f);
        EXPECT_NEAR(dot[0].Y, y - 1, 1e-3f);
        EXPECT_FLOAT_EQ(dot[3].X - dot[0].X, 2.0f);
        EXPECT_FLOAT_EQ(dot[3].Y - dot[0].Y, 2.0f);
        EXPECT_EQ(dot[0].X, dot[1].X);
        EXPECT_EQ(dot[0].Y, dot[2].Y);
    }
    Minimap->ClearPoints();
    EXPECT_EQ(Only(Render(), D3DPT_TRIANGLESTRIP).size(), 1u);
}

TEST_F(MinimapFrameTest, TheScanLineIsClippedToTheViewCircle)
{
    const GPlacement q{100, 2, 50, 2};
    const float radius = 172.0f; // view 172 x scale 2 / 2
    const float cx = 100 + 172;
    const float cy = 50 + 172;
    Minimap->SetScanLine(86); // through the centre
    EXPECT_TRUE(Only(Render(q), D3DPT_LINELIST).empty()) << "hidden scan line";
    Minimap->SetScanLineVisible(true);
    std::vector<Draw> lines = Only(Render(q), D3DPT_LINELIST);
    ASSERT_EQ(lines.size(), 3u);
    const uint32 colors[3] = {0x303FFF3Fu, 0x603FFF3Fu, 0x303FFF3Fu};
    for (int i = 0; i < 3; ++i)
    {
        const GVertex2D& a = lines[i].Vertices[0];
        const GVertex2D& b = lines[i].Vertices[1];
        EXPECT_EQ(a.Color, colors[i]);
        // Map-relative y 0, -1 and -2: full diameters, give or take the
        // chord of a line two units off the centre.
        EXPECT_NEAR(Distance(a.X, a.Y, b.X, b.Y), 2 * radius, 0.1f) << i;
        EXPECT_NEAR(a.Y, cy - 2.0f * float(i), 1e-3f);
        EXPECT_NEAR(Distance(a.X, a.Y, cx, cy), radius, 0.01f);
    }
    // Near the rim: only the short chords inside the circle remain.
    Minimap->SetScanLine(86 + 85.5f);
    lines = Only(Render(q), D3DPT_LINELIST);
    ASSERT_EQ(lines.size(), 3u);
    for (const Draw& line : lines)
    {
        EXPECT_LT(Distance(line.Vertices[0].X, line.Vertices[0].Y, line.Vertices[1].X, line.Vertices[1].Y), 90.0f);
        EXPECT_LE(Distance(line.Vertices[0].X, line.Vertices[0].Y, cx, cy), radius + 0.01f);
    }
    // Far outside the view: nothing.
    Minimap->SetScanLine(1000);
    EXPECT_TRUE(Only(Render(q), D3DPT_LINELIST).empty());
}

TEST_F(MinimapFrameTest, TheViewOutlineIsClosedAndClipped)
{
    Minimap->SetAngle(0.5f);
    const GVector2 corners[4] = {{-200, -10}, {200, -10}, {200, 10}, {-200, 10}};
    for (int i = 0; i < 4; ++i)
        Minimap->SetViewCorner(i, corners[i].x, corners[i].y);
    Minimap->SetViewCorner(4, 1000, 1000); // ignored
    const std::vector<Draw> lines = Only(Render(GPlacement{0, 1, 0, 1}), D3DPT_LINELIST);
    // The two long sides cross the circle; the short ones lie outside it.
    ASSERT_EQ(lines.size(), 2u);
    for (const Draw& line : lines)
        for (const GVertex2D& v : line.Vertices)
        {
            EXPECT_NEAR(Distance(v.X, v.Y, 86, 86), 86.0f, 0.01f);
            EXPECT_EQ(v.Color, 0xC0FFFFC0u);
        }
}

TEST_F(MinimapFrameTest, MarkersShrinkForTwoSecondsAndAreThenRemoved)
{
    Render(); // the frame's drawing time is now
    Minimap->AddMarker(0, 0, 0xFFFFFF00u);
    // The creation time is that of the last drawing, not of the call.
    Advance(1000000);
    std::vector<Draw> lines = Only(Render(), D3DPT_LINELIST);
    ASSERT_EQ(lines.size(), 3u);
    const float cx = 100 + 86;
    const float cy = 50 + 86;
    for (const Draw& line : lines)
    {
        EXPECT_EQ(line.Vertices[0].Color, 0xFFFFFF00u);
        EXPECT_NEAR(Distance(line.Vertices[0].X, line.Vertices[0].Y, cx, cy), 15.0f, 1e-3f);
    }
    // Frame units: twice the size at scale 2.
    lines = Only(Render(GPlacement{0, 2, 0, 2}), D3DPT_LINELIST);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NEAR(Distance(lines[0].Vertices[0].X, lines[0].Vertices[0].Y, 172, 172), 30.0f, 1e-3f);

    Minimap->AddMarker(10, 0, 0xFF00FFFFu); // born at 1 s
    Advance(1000000);                     // 2 s and 1 s old
    lines = Only(Render(), D3DPT_LINELIST);
    // The first marker is kept at radius 0 (nothing to see), the second drawn.
    EXPECT_EQ(Frame->GetMarkerCount(), 2);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Vertices[0].Color, 0xFF00FFFFu);
    Advance(1);
    Render();
    EXPECT_EQ(Frame->GetMarkerCount(), 1);
    Advance(1100000); // the second one is 2.1 s old
    EXPECT_TRUE(Only(Render(), D3DPT_LINELIST).empty());
    EXPECT_EQ(Frame->GetMarkerCount(), 0);

    Minimap->AddMarker(0, 0, 0xFFFFFFFFu);
    Minimap->AddMarker(0, 0, 0xFFFFFFFFu);
    Minimap->ClearMarkers();
    EXPECT_EQ(Frame->GetMarkerCount(), 0);
}

TEST_F(MinimapFrameTest, MarkersAreClippedToTheirOwnCircle)
{
    // A young marker on the rim: its edges stay within 85 units of the centre.
    Render();
    Minimap->AddMarker(80, 0, 0xFFFFFFFFu);
    const std::vector<Draw> lines = Only(Render(GPlacement{0, 1, 0, 1}), D3DPT_LINELIST);
    ASSERT_FALSE(lines.empty());
    for (const Draw& line : lines)
        for (const GVertex2D& v : line.Vertices)
            EXPECT_LE(Distance(v.X, v.Y, 86, 86), 85.0f + 1e-3f);
}

TEST_F(MinimapFrameTest, TheOverlayLiesOverTheFrameWithItsOwnViewAndAngle)
{
    EXPECT_EQ(Render().size(), 1u) << "no overlay without a sheet";
    Minimap->SetViewSize(172, 257); // the overlay's half view is taken whole: 128
    Minimap->SetAngle(1.0f);
    Minimap->SetOverlayAngle(-1.0f); // 0 in all
    Minimap->SetOverlaySheet(OverlaySheet);
    const std::vector<Draw> draws = Render(GPlacement{100, 2, 50, 1});
    ASSERT_EQ(draws.size(), 2u);
    const std::vector<GVertex2D>& v = draws[1].Vertices;
    EXPECT_FLOAT_EQ(v[0].X, 100 - 13.0f - 0.5f);
    EXPECT_FLOAT_EQ(v[0].Y, 50 - 6.5f - 0.5f);
    EXPECT_FLOAT_EQ(v[3].X, 100 + (172 + 6.5f) * 2 - 0.5f);
    EXPECT_FLOAT_EQ(v[3].Y, 50 + (172 + 6.5f) - 0.5f);
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v[i].Color, 0xFFFFFFFFu);
        EXPECT_NEAR(v[i].U, uv[i][0], 1e-6f);
        EXPECT_NEAR(v[i].V, uv[i][1] - 1.0f / 256.0f, 1e-6f);
    }
    EXPECT_EQ(Stage0Textures().back(), DeviceTexture(OverlaySheet));

    // The frame holds its own references to both sheets, and destroying it
    // lets them go.
    Engine->ReleaseFont(OverlaySheet);
    Engine->ReleaseFont(MapSheet);
    EXPECT_NE(Engine->GetFont(OverlaySheet), nullptr);
    EXPECT_NE(Engine->GetFont(MapSheet), nullptr);
    const uint32 sheets[2] = {OverlaySheet, MapSheet};
    OverlaySheet = MapSheet = 0;
    Layout->DestroyFrame(Handle);
    EXPECT_EQ(Engine->GetFont(sheets[0]), nullptr);
    EXPECT_EQ(Engine->GetFont(sheets[1]), nullptr);
}

TEST_F(MinimapFrameTest, ANewOverlaySheetReplacesTheOldOneAndItsReference)
{
    GFont* overlay = Engine->GetFont(OverlaySheet);
    GFont* map = Engine->GetFont(MapSheet);
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(map, nullptr);
    const int overlayCount = overlay->GetRefCount();
    const int mapCount = map->GetRefCount();
    Minimap->SetOverlaySheet(OverlaySheet);
    EXPECT_EQ(overlay->GetRefCount(), overlayCount + 1);
    // The same sheet again keeps one reference, also when it is the frame's
    // last one.
    Engine->ReleaseFont(OverlaySheet);
    Minimap->SetOverlaySheet(OverlaySheet);
    ASSERT_EQ(Engine->GetFont(OverlaySheet), overlay);
    EXPECT_EQ(overlay->GetRefCount(), overlayCount);

    // Another sheet takes the overlay's place and the old one is let go.
    const uint32 old = OverlaySheet;
    OverlaySheet = 0;
    Minimap->SetOverlaySheet(MapSheet);
    EXPECT_EQ(Engine->GetFont(old), nullptr);
    EXPECT_EQ(map->GetRefCount(), mapCount + 1);
    Minimap->SetOverlaySheet(0);
    EXPECT_EQ(map->GetRefCount(), mapCount);
}
