// Render targets on the recording back end: off-screen targets and their
// buffers, the selection stack, the device reset's order, mode changes and
// resizing, cursors and the front-buffer screenshot.

#include <cstring>
#include <filesystem>
#include <fstream>

#include "StartedEngineSupport.h"
#include "engine/2d/Frames.h"
#include "core/imagelib/Image.h"
#include "engine/2d/Layout.h"
#include "engine/render/RenderTarget.h"
#include "engine/resources/Texture.h"
#include "engine/resources/Cursor.h"
#include "engine/resources/Font.h"

namespace
{
class RenderTargetTest : public StartedEngineTest
{
protected:
    void Started() override
    {
        Primary = Engine->GetRenderTargetObject(0);
        Recording->ClearCalls();
    }

    // The position of the first call of that name from `from` on whose
    // first argument is `arg` (any when arg is -1); calls.size() for none.
    size_t Find(const std::string& name, int64 arg = -1, size_t from = 0) const
    {
        for (size_t i = from; i < Recording->Calls.size(); ++i)
        {
            const Platform::GDeviceCall& call = Recording->Calls[i];
            if (call.Name == name && (arg == -1 || (!call.Args.empty() && call.Args[0] == arg)))
                return i;
        }
        return Recording->Calls.size();
    }

    std::vector<int> Rect(GIViewport* viewport) const
    {
        int x = 0, y = 0, w = 0, h = 0;
        viewport->GetRect(x, y, w, h);
        return {x, y, w, h};
    }

    GRenderTarget* Primary = nullptr;
};
} // namespace

TEST_F(RenderTargetTest, OffscreenTargetsMakeTheirBuffersByFlags)
{
    struct Case
    {
        uint32 Format;
        uint32 Flags;
        bool ColourTexture;
        bool DepthTexture;
        uint32 DepthFormat;
    };
    // D32 is taken away: the next of the list, D24X8, is chosen.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 1, false, false, D3DFMT_D24X8},
        {D3DFMT_X8R8G8B8, 3, true, false, D3DFMT_D24X8},
        {D3DFMT_X8R8G8B8, 7, true, true, D3DFMT_D24X8},
        {D3DFMT_R32F, 2, true, false, D3DFMT_UNKNOWN},
        {D3DFMT_A8R8G8B8, 9, false, false, D3DFMT_D24S8},
    };
    Recording->Profile.Unsupport(D3DFMT_D32);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Flags);
        Recording->ClearCalls();
        const int index = Engine->CreateOffscreenRenderTarget(96, 48, c.Format, c.Flags);
        GRenderTarget* target = Engine->GetRenderTargetObject(index);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->GetMode(), uint32(GRenderTarget::ModeOffscreen));
        EXPECT_FALSE(target->IsSelected());
        EXPECT_EQ(target->GetDepthStencilFormat(), c.DepthFormat);
        EXPECT_EQ(target->GetColourTextureHandle() != 0, c.ColourTexture);
        EXPECT_EQ(target->GetDepthTextureHandle() != 0, c.DepthTexture);
        EXPECT_NE(target->GetColourSurface(), 0u);
        EXPECT_EQ(target->GetDepthSurface() != 0, (c.Flags & 1) != 0);
        // A texture handle samples the target's own texture at its size.
        if (c.ColourTexture)
        {
            GBaseTexture* texture = Engine->GetTextureObject(target->GetColourTextureHandle());
            ASSERT_NE(texture, nullptr);
            int w = 0, h = 0;
            texture->GetSize(w, h);
            EXPECT_EQ(w, 96);
            EXPECT_EQ(h, 48);
        }
        else
        {
            const Platform::GDeviceCall* made = Recording->Last("CreateRenderTarget");
            ASSERT_NE(made, nullptr);
            // Width, height, format, multisample, quality, lockable.
            EXPECT_EQ(made->Args[2], c.Format);
            EXPECT_EQ(made->Args[3], 0);
            EXPECT_EQ(made->Args[5], 1);
        }
        // The default viewport spans the target and is not applied while
        // the target is not selected.
        EXPECT_EQ(Rect(target->GetViewport(0)), (std::vector<int>{0, 0, 96, 48}));
        EXPECT_EQ(Recording->Count("SetViewport"), 0u);
        const GFrame* root = Engine->GetLayoutObject()->GetFrame(target->GetRootFrame());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->Width, 96);
        Engine->DestroyRenderTarget(index);
        EXPECT_EQ(Engine->GetRenderTargetObject(index), nullptr);
    }
    // Every buffer and texture handle was given back.
    Recording->ClearCalls();
    EXPECT_TRUE(Engine->ResetDevice());
    EXPECT_EQ(Recording->Last("Reset")->Result, D3D_OK);
    // Unknown indices are ignored.
    Engine->DestroyRenderTarget(-1);
    Engine->DestroyRenderTarget(40);
}

TEST_F(RenderTargetTest, DepthFormatsThatCannotBeHadAreFatal)
{
    Recording->Profile.Unsupport(D3DFMT_D24S8);
    Recording->Profile.Unsupport(D3DFMT_D24X4S4);
    Recording->Profile.Unsupport(D3DFMT_D15S1);
    EXPECT_EXIT(Engine->CreateOffscreenRenderTarget(8, 8, D3DFMT_A8R8G8B8, 9), testing::ExitedWithCode(1),
                "Stencil buffer missing");
    Recording->Profile.Unsupport(D3DFMT_D24X8);
    EXPECT_EXIT(Engine->CreateOffscreenRenderTarget(8, 8, D3DFMT_X8R8G8B8, 7), testing::ExitedWithCode(1),
                "No available depth-stencil format were found for shadow buffer");
    Recording->Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EXIT(Engine->CreateOffscreenRenderTarget(8, 8, D3DFMT_X8R8G8B8, 2), testing::ExitedWithCode(1),
                "CreateRenderTargetTexture failed: D3DERR_OUTOFVIDEOMEMORY");
}

TEST_F(RenderTargetTest, SelectionStackSwitchesTheDeviceOnlyOnChange)
{
    const int index = Engine->CreateOffscreenRenderTarget(64, 32, D3DFMT_A8R8G8B8, 1);
    GRenderTarget* target = Engine->GetRenderTargetObject(index);
    Recording->ClearCalls();

    Engine->SelectRenderTarget(index);
    EXPECT_EQ(Engine->GetCurrentRenderTarget(), index);
    EXPECT_TRUE(target->IsSelected());
    EXPECT_FALSE(Primary->IsSelected());
    // The primary holds its back buffer and depth surface meanwhile.
    EXPECT_EQ(Recording->Count("GetRenderTarget"), 1u);
    EXPECT_EQ(Recording->Count("GetDepthStencilSurface"), 1u);
    const Platform::GDeviceCall* set = Recording->Last("SetRenderTarget");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Args[1], int64(target->GetColourSurface()));
    EXPECT_EQ(Recording->Last("SetDepthStencilSurface")->Args[0], int64(target->GetDepthSurface()));
    const Platform::GDeviceCall* viewport = Recording->Last("SetViewport");
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(std::vector<int64>(viewport->Args.begin(), viewport->Args.begin() + 4),
              (std::vector<int64>{0, 0, 64, 32}));

    // Selecting the current target again pushes it and changes nothing.
    Recording->ClearCalls();
    Engine->SelectRenderTarget(index);
    Engine->UnselectRenderTarget();
    EXPECT_TRUE(Recording->Calls.empty()) << Recording->Text();
    EXPECT_EQ(Engine->GetCurrentRenderTarget(), index);

    // Rendering an off-screen target selects it (already current) and does
    // not present.
    target->Render(nullptr, 0xFF102030u);
    EXPECT_EQ(Recording->Count("Present") + Recording->Count("SwapChainPresent"), 0u);
    EXPECT_EQ(Recording->Count("Clear"), 1u);
    EXPECT_EQ(Engine->GetCurrentRenderTarget(), index);

    // Back to the primary: its held surfaces are set again.
    Recording->ClearCalls();
    Engine->UnselectRenderTarget();
    EXPECT_EQ(Engine->GetCurrentRenderTarget(), 0);
    EXPECT_TRUE(Primary->IsSelected());
    EXPECT_FALSE(target->IsSelected());
    EXPECT_EQ(Recording->Count("SetRenderTarget"), 1u);
    EXPECT_EQ(Primary->GetColourSurface(), 0u);
    Engine->DestroyRenderTarget(index);
}

TEST_F(RenderTargetTest, RenderClearsEachViewportAndSkipsEmptyOnes)
{
    const int index = Engine->CreateOffscreenRenderTarget(64, 32, D3DFMT_A8R8G8B8, 1);
    GRenderTarget* target = Engine->GetRenderTargetObject(index);
    const int second = target->CreateViewport(8, 4, 16, 8);
    const int empty = target->CreateViewport(2, 2, 0, 20);
    const int flat = target->CreateViewport(2, 2, 20, 0);
    Recording->ClearCalls();
    target->Render(nullptr, 0xFF405060u);

    // One clear per drawable viewport, right after its rectangle, each in
    // a scene of its own.
    std::vector<std::vector<int64>> cleared;
    for (size_t i = 0; i < Recording->Calls.size(); ++i)
        if (Recording->Calls[i].Name == "Clear")
        {
            ASSERT_GT(i, 0u);
            const Platform::GDeviceCall& before = Recording->Calls[i - 1];
            ASSERT_EQ(before.Name, "SetViewport");
            cleared.push_back(std::vector<int64>(before.Args.begin(), before.Args.begin() + 4));
            EXPECT_EQ(Recording->Calls[i].Args[2], 0xFF405060u);
            EXPECT_EQ(Recording->Calls[i].Floats, std::vector<float>{1.0f});
            EXPECT_EQ(Recording->Calls[i + 1].Name, "BeginScene");
        }
    EXPECT_EQ(cleared, (std::vector<std::vector<int64>>{{0, 0, 64, 32}, {8, 4, 16, 8}}));
    EXPECT_EQ(Recording->Count("BeginScene"), 2u);
    EXPECT_EQ(Recording->Count("EndScene"), 2u);
    EXPECT_EQ(Engine->GetCurrentRenderTarget(), 0);
    for (int v : {flat, empty, second})
        target->DestroyViewport(v);
    EXPECT_EQ(Rect(target->GetViewport(0)), (std::vector<int>{0, 0, 64, 32}));
    Engine->DestroyRenderTarget(index);
}

TEST_F(RenderTargetTest, ResetReleasesAndRebuildsInOrderAndKeepsTextureHandles)
{
    const int index = Engine->CreateOffscreenRenderTarget(128, 64, D3DFMT_X8R8G8B8, 7);
    GRenderTarget* target = Engine->GetRenderTargetObject(index);
    const uint32 colourHandle = target->GetColourTextureHandle();
    const uint32 depthHandle = target->GetDepthTextureHandle();
    const Platform::GTextureHandle oldColour = Engine->GetTextureObject(colourHandle)->Texture;
    const Platform::GTextureHandle oldDepth = Engine->GetTextureObject(depthHandle)->Texture;
    const Platform::GSurfaceHandle oldSurface = target->GetColourSurface();
    uint32 query = 0;
    Engine->CreateOcclusionQuery(query, 1, 2, 0, 0);
    ASSERT_NE(query, 0u);
    Recording->ClearCalls();

    ASSERT_TRUE(Engine->ResetDevice());
    const size_t end = Recording->Calls.size();
    const size_t dynamicBuffers = Find("Release");
    const size_t depthGone = Find("Release", int64(oldDepth));
    const size_t colourGone = Find("Release", int64(oldSurface));
    const size_t reset = Find("Reset");
    const size_t rebuilt = Find("CreateTexture", -1, reset);
    const size_t states = Find("SetSamplerState", -1, reset);
    const size_t vertexBuffer = Find("CreateVertexBuffer", -1, reset);
    const size_t indexBuffer = Find("CreateIndexBuffer", -1, reset);
    for (size_t position : {depthGone, colourGone, reset, rebuilt, states, vertexBuffer, indexBuffer})
        ASSERT_LT(position, end) << Recording->Text();
    // Dynamic buffers, then the target's buffers, then the reset; after it
    // the target's buffers, the default states and the dynamic buffers.
    EXPECT_LT(dynamicBuffers, depthGone);
    EXPECT_LT(depthGone, colourGone);
    EXPECT_LT(colourGone, reset);
    EXPECT_LT(reset, rebuilt);
    EXPECT_LT(rebuilt, states);
    EXPECT_LT(states, vertexBuffer);
    EXPECT_LT(vertexBuffer, indexBuffer);
    EXPECT_EQ(Recording->Last("Reset")->Result, D3D_OK);
    EXPECT_EQ(Engine->GetResetCount(), 1);
    // The query handle stays, without its object.
    EXPECT_NE(Engine->GetQuery(query), nullptr);

    // The same handles now sample new textures of the same size and format.
    ASSERT_EQ(target->GetColourTextureHandle(), colourHandle);
    ASSERT_EQ(target->GetDepthTextureHandle(), depthHandle);
    GBaseTexture* colour = Engine->GetTextureObject(colourHandle);
    GBaseTexture* depth = Engine->GetTextureObject(depthHandle);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_NE(colour->Texture, oldColour);
    EXPECT_NE(depth->Texture, oldDepth);
    Platform::GSurfaceDesc desc;
    ASSERT_EQ(Engine->GetDevice()->GetLevelDesc(depth->Texture, 0, desc), D3D_OK);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 64u);
    EXPECT_EQ(desc.Format, uint32(D3DFMT_D24X8));
    ASSERT_EQ(Engine->GetDevice()->GetLevelDesc(colour->Texture, 0, desc), D3D_OK);
    EXPECT_EQ(desc.Format, uint32(D3DFMT_X8R8G8B8));

    // Someone holding the handle keeps the texture from being freed.
    uint32 held = 0;
    Engine->AddTextureRef(held, colourHandle);
    EXPECT_EXIT(Engine->ResetDevice(), testing::ExitedWithCode(1), "Cannot free texture that has references");
    Engine->ReleaseTexture(held);

    // A reset while the target is selected leaves it selected on the device.
    Engine->SelectRenderTarget(index);
    Recording->ClearCalls();
    Engine->ResetDevice();
    const Platform::GDeviceCall* set = Recording->Last("SetRenderTarget");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Args[1], int64(target->GetColourSurface()));
    EXPECT_LT(Find("Reset"), Find("GetRenderTarget"));
    Engine->UnselectRenderTarget();

    Engine->DestroyQuery(query);
    Engine->DestroyRenderTarget(index);
    EXPECT_EQ(Engine->GetTextureObject(colourHandle), nullptr);
}

// A refused reset is logged and answered false; frames draw nothing and
// try the reset again until it succeeds, then draw as usual.
TEST_F(RenderTargetTest, FailedResetIsRetriedByTheNextFrames)
{
    Recording->Fail("Reset", D3DERR_DRIVERINTERNALERROR);
    EXPECT_FALSE(Engine->ResetDevice());
    EXPECT_TRUE(Engine->IsResetOutstanding());
    const size_t clears = Recording->Count("Clear");
    for (int frame = 0; frame < 2; ++frame)
        Primary->Render(nullptr, 0xFF102030u);
    EXPECT_EQ(Recording->Count("Reset"), 3u);
    EXPECT_EQ(Recording->Count("Clear"), clears);
    EXPECT_EQ(Engine->GetResetCount(), 0);

    Recording->ClearFailures();
    Primary->Render(nullptr, 0xFF102030u);
    EXPECT_EQ(Recording->Count("Reset"), 4u);
    EXPECT_FALSE(Engine->IsResetOutstanding());
    EXPECT_EQ(Engine->GetResetCount(), 1);
    EXPECT_EQ(Recording->Count("Clear"), clears + 1);
    // Rebuilt: the next frame needs no reset.
    Primary->Render(nullptr, 0xFF102030u);
    EXPECT_EQ(Recording->Count("Reset"), 4u);
}

TEST_F(RenderTargetTest, ResizingAndModeChangesOfThePrimary)
{
    GIRenderTarget* target = Primary;
    const GLayout* layout = Engine->GetLayoutObject();

    target->Resize(640, 480);
    const Platform::GDeviceCall* reset = Recording->Last("Reset");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(Primary->GetPresentParameters().BackBufferWidth, 640u);
    EXPECT_EQ(Primary->GetPresentParameters().BackBufferHeight, 480u);
    EXPECT_EQ(Rect(target->GetViewport(0)), (std::vector<int>{0, 0, 640, 480}));
    EXPECT_EQ(layout->GetFrame(target->GetRootFrame())->Width, 640);

    // Minimised: no reset, the back buffer stays, the root frame follows.
    Recording->ClearCalls();
    target->Resize(0, 0);
    EXPECT_EQ(Recording->Count("Reset"), 0u);
    EXPECT_EQ(Primary->GetPresentParameters().BackBufferWidth, 640u);
    EXPECT_EQ(layout->GetFrame(target->GetRootFrame())->Width, 0);
    // A frame then draws nothing into the empty viewport.
    target->Render(nullptr, 0);
    EXPECT_EQ(Recording->Count("Clear"), 0u);

    // Full screen: the mode's size, vsync as interval one, a multisample
    // type outside the adapter's full-screen mask is dropped.
    Recording->ClearCalls();
    target->SetFullScreenMode(800, 600, true, 60, 8);
    ASSERT_EQ(Recording->Count("Reset"), 1u);
    Platform::GPresentParameters p = Primary->GetPresentParameters();
    EXPECT_FALSE(p.Windowed);
    EXPECT_EQ(p.BackBufferWidth, 800u);
    EXPECT_EQ(p.BackBufferHeight, 600u);
    EXPECT_EQ(p.PresentationInterval, uint32(D3DPRESENT_INTERVAL_ONE));
    EXPECT_EQ(p.FullScreenRefreshRateInHz, 60u);
    EXPECT_EQ(p.MultiSampleType, uint32(D3DMULTISAMPLE_NONE));
    EXPECT_TRUE(p.EnableAutoDepthStencil);
    bool fullScreen = false;
    uint32 width = 0, height = 0, multiSample = 99;
    target->GetMode(fullScreen, width, height, multiSample);
    EXPECT_TRUE(fullScreen);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    EXPECT_EQ(Rect(target->GetViewport(0)), (std::vector<int>{0, 0, 800, 600}));
    EXPECT_EQ(layout->GetFrame(target->GetRootFrame())->Height, 600);
    // A size the adapter lacks takes the engine's choice of mode (the
    // smallest); 4x is in the mask.
    target->SetFullScreenMode(1000, 700, false, 0, 4);
    p = Primary->GetPresentParameters();
    EXPECT_EQ(p.BackBufferWidth, 640u);
    EXPECT_EQ(p.BackBufferHeight, 480u);
    EXPECT_EQ(p.PresentationInterval, uint32(D3DPRESENT_INTERVAL_IMMEDIATE));
    EXPECT_EQ(p.MultiSampleType, 4u);
    // Resizing in full screen does nothing.
    Recording->ClearCalls();
    target->Resize(300, 200);
    EXPECT_TRUE(Recording->Calls.empty());

    // Back to a window.
    target->SetWindowedMode(512, 384, 0);
    p = Primary->GetPresentParameters();
    EXPECT_TRUE(p.Windowed);
    EXPECT_EQ(p.BackBufferWidth, 512u);
    EXPECT_EQ(p.PresentationInterval, uint32(D3DPRESENT_INTERVAL_IMMEDIATE));
    target->GetMode(fullScreen, width, height, multiSample);
    EXPECT_FALSE(fullScreen);
    EXPECT_EQ(width, 512u);
    EXPECT_EQ(Rect(target->GetViewport(0)), (std::vector<int>{0, 0, 512, 384}));
    EXPECT_EQ(Recording->Last("Reset")->Result, D3D_OK);
}

TEST_F(RenderTargetTest, WrongKindsOfTargetAreRefused)
{
    const int offscreen = Engine->CreateOffscreenRenderTarget(32, 32, D3DFMT_A8R8G8B8, 1);
    GRenderTarget* target = Engine->GetRenderTargetObject(offscreen);
    EXPECT_EXIT(target->SetWindowedMode(10, 10, 0), testing::ExitedWithCode(1),
                "Invalid call for offscreen viewport");
    EXPECT_EXIT(target->SetFullScreenMode(800, 600, false, 0, 0), testing::ExitedWithCode(1),
                "Invalid call for offscreen viewport");
    EXPECT_EXIT(Primary->CreateBuffers(), testing::ExitedWithCode(1), "Invalid call for primary");
    EXPECT_EXIT(Primary->DestroyBuffers(), testing::ExitedWithCode(1), "Invalid call for primary");
    // A further window (here without a client area) cannot go full screen.
    const int window = Engine->CreateRenderTarget(nullptr, 0);
    EXPECT_EXIT(Engine->GetRenderTarget(window)->SetFullScreenMode(800, 600, false, 0, 0),
                testing::ExitedWithCode(1), "Not yet implemented for secondary windows");
    // Two viewports left at deletion are a broken invariant.
    Engine->GetRenderTarget(window)->CreateViewport(0, 0, 1, 1);
    EXPECT_EXIT(Engine->DestroyRenderTarget(window), testing::ExitedWithCode(1),
                "RenderTarget deleted before its viewports!");
    Engine->GetRenderTarget(window)->DestroyViewport(1);
    Engine->DestroyRenderTarget(window);

    // Resizing an off-screen target warns and rebuilds at the new size.
    const Platform::GSurfaceHandle old = target->GetColourSurface();
    target->Resize(48, 16);
    EXPECT_NE(target->GetColourSurface(), old);
    EXPECT_EQ(Rect(target->GetViewport(0)), (std::vector<int>{0, 0, 48, 16}));
    EXPECT_NE(Log().find("<Warning> Offscreen buffers should not be resized."), std::string::npos) << Log();
    Engine->DestroyRenderTarget(offscreen);
}

TEST_F(RenderTargetTest, CursorsDrawnOrBySystem)
{
    std::filesystem::create_directories(Dir / "menu");
    GImage sheet;
    sheet.Create(PF_A8R8G8B8, 64, 32);
    sheet.FillRaw32(0xFFFFFFFFu);
    ASSERT_TRUE(sheet.SaveTGA((Dir / "menu/cursor.tga").c_str(), "test"));
    GCursorSetInfo set;
    set.Cursors.Clear();
    for (int i = 0; i < 2; ++i)
    {
        GCursorInfo cursor;
        cursor.HotspotX = 4 + i;
        cursor.HotspotY = 6;
        cursor.ForceSoftware = i == 1;
        set.Cursors.Add(cursor);
    }
    ASSERT_TRUE(GRTTI::SaveVariablesAsText((Dir / "menu/cursor.crs").c_str(), GRTTIOf<GCursorSetInfo>(), &set,
                                           nullptr));
    Engine->LoadCursorSet("menu/cursor.crs");
    ASSERT_NE(Engine->GetCursorInfo(1), nullptr);
    const GLayout* layout = Engine->GetLayoutObject();
    Recording->ClearCalls();

    // A system cursor: no frame, the system cursor stays shown.
    Primary->SetCursor(0, 0x00FF0000u, 100, 50, false);
    EXPECT_EQ(Primary->GetCursorFrame(), 0u);
    EXPECT_TRUE(Primary->IsSystemCursorShown());
    EXPECT_EQ(Recording->Count("ShowCursor"), 0u);

    // A cursor that is always drawn: a 32 x 32 frame of the sheet's cell,
    // opaque, at the position minus the hot spot; the system cursor hides.
    Primary->SetCursor(1, 0x00FF0000u, 100, 50, false);
    const GFrame* frame = layout->GetFrame(Primary->GetCursorFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ((std::vector<int>{frame->X, frame->Y, frame->Width, frame->Height}),
              (std::vector<int>{95, 44, 32, 32}));
    EXPECT_EQ(frame->Color, 0xFFFF0000u);
    const GSimpleFrame* image = dynamic_cast<const GSimpleFrame*>(frame);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Sheet, Engine->GetCursorSheet());
    EXPECT_EQ(image->Glyph, 1);
    EXPECT_FALSE(Primary->IsSystemCursorShown());
    ASSERT_EQ(Recording->Count("ShowCursor"), 1u);
    EXPECT_EQ(Recording->Last("ShowCursor")->Args[0], 0);

    // Unchanged and not forced: nothing happens, not even a move.
    Primary->SetCursor(1, 0x00FF0000u, 10, 10, false);
    EXPECT_EQ(layout->GetFrame(Primary->GetCursorFrame())->X, 95);
    // In software mode every cursor is drawn, and every call moves it.
    Primary->SetSoftwareCursor(true);
    Primary->SetCursor(0, 0x00FF0000u, 10, 10, false);
    EXPECT_EQ(layout->GetFrame(Primary->GetCursorFrame())->X, 6);
    Primary->SetCursor(0, 0x00FF0000u, 20, 10, false);
    EXPECT_EQ(layout->GetFrame(Primary->GetCursorFrame())->X, 16);
    // Back to the system cursor: the frame goes, the system cursor shows.
    Primary->SetSoftwareCursor(false);
    Primary->SetCursor(0, 0x00FF0000u, 20, 10, true);
    EXPECT_EQ(Primary->GetCursorFrame(), 0u);
    EXPECT_TRUE(Primary->IsSystemCursorShown());
    EXPECT_EQ(Recording->Last("ShowCursor")->Args[0], 1);
    // No cursor: the system cursor hides.
    Primary->SetCursor(-1, 0, 0, 0, false);
    EXPECT_FALSE(Primary->IsSystemCursorShown());
    const int frames = layout->GetFrameCount();
    Primary->SetCursor(1, 0, 0, 0, false);
    EXPECT_EQ(layout->GetFrameCount(), frames + 1);
    // The window gives the set back before the engine goes.
    Engine->ReleaseCursorSet();
}

TEST_F(RenderTargetTest, ScreenshotOfAnOffscreenTargetWithFlip)
{
    const int index = Engine->CreateOffscreenRenderTarget(4, 3, D3DFMT_A8R8G8B8, 0);
    GRenderTarget* target = Engine->GetRenderTargetObject(index);
    // Rows of different colours, written straight into the surface.
    Platform::GDevice* device = Engine->GetDevice();
    const uint32 rows[3] = {0xFF112233u, 0xFF445566u, 0xFF778899u};
    Platform::GLockedRect locked;
    ASSERT_EQ(device->LockSurface(target->GetColourSurface(), locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            std::memcpy(static_cast<uint8*>(locked.Bits) + y * locked.Pitch + x * 4, &rows[y], 4);
    ASSERT_EQ(device->UnlockSurface(target->GetColourSurface()), D3D_OK);

    for (const bool flip : {false, true})
    {
        SCOPED_TRACE(flip);
        target->FrontBufferScreenshot("shot.tga", flip, 1, 0);
        GImage shot;
        ASSERT_TRUE(shot.LoadTGA("shot.tga", "test"));
        ASSERT_EQ(shot.Width, 4);
        ASSERT_EQ(shot.Height, 3);
        for (int y = 0; y < 3; ++y)
        {
            const int row = flip ? 2 - y : y;
            uint32 pixel = 0;
            std::memcpy(&pixel, shot.PixelAddress(0, y), 4);
            EXPECT_EQ(pixel, rows[row]) << y;
            // The area starts one pixel in: the last column lies outside.
            std::memcpy(&pixel, shot.PixelAddress(3, y), 4);
            EXPECT_EQ(pixel, 0xFF000000u) << y;
        }
    }
    Engine->DestroyRenderTarget(index);
}
// Where the layout's opaque frames will cover the scene, the depth is set
// to the nearest after the viewport's clear, before the scene draws: its
// depth-tested draws are not shaded there. The clear keeps to the viewport.
TEST_F(RenderTargetTest, TheSceneIsHiddenUnderTheLayoutsOpaqueFrames)
{
    // The scene's passes compile the project's shaders.
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
    GIScene* scene = Engine->CreateScene(false);
    const int index = Engine->CreateOffscreenRenderTarget(96, 48, D3DFMT_A8R8G8B8, GRenderTarget::FlagDepth);
    GRenderTarget* target = Engine->GetRenderTargetObject(index);
    GLayout* layout = Engine->GetLayoutObject();
    uint32 panel = 0, translucent = 0;
    layout->CreateFrame(panel, GFrame::KindImage, target->GetRootFrame(), 10, 20, 30, 40, 5);
    layout->SetColor(panel, 0xFF304050u);
    layout->CreateFrame(translucent, GFrame::KindImage, target->GetRootFrame(), 50, 0, 30, 30, 5);
    layout->SetColor(translucent, 0x80304050u);
    GIViewport* viewport = target->GetViewport(0);
    viewport->SetRect(0, 0, 96, 40);

    // The depth clears of a render: their rectangles (x0, y0, x1, y1) and
    // whether each came after the viewport's clear and before the scene.
    auto depthClears = [&]
    {
        Recording->ClearCalls();
        target->Render(scene, 0xFF102030u);
        // The scene of the viewport is the last begun (the buffers drawn
        // before it, such as the distance buffer, begin their own); the
        // viewport's clear is the last whole clear before it.
        size_t scene = 0, cleared = 0;
        for (size_t i = 0; i < Recording->Calls.size(); ++i)
            if (Recording->Calls[i].Name == "BeginScene")
                scene = i;
        for (size_t i = 0; i < scene; ++i)
            if (Recording->Calls[i].Name == "Clear" && Recording->Calls[i].Args[0] == 0)
                cleared = i;
        EXPECT_GT(cleared, 0u);
        std::vector<std::vector<int32>> rects;
        for (size_t i = 0; i < Recording->Calls.size(); ++i)
        {
            const Platform::GDeviceCall& call = Recording->Calls[i];
            if (call.Name != "Clear" || call.Args[0] == 0)
                continue;
            EXPECT_GT(i, cleared);
            EXPECT_LT(i, scene);
            EXPECT_EQ(call.Args[1], int64(D3DCLEAR_ZBUFFER));
            EXPECT_EQ(call.Floats, std::vector<float>{0.0f});
            std::vector<int32> values(call.Data.size() / sizeof(int32));
            std::memcpy(values.data(), call.Data.data(), values.size() * sizeof(int32));
            EXPECT_EQ(int64(values.size()), 4 * call.Args[0]);
            rects.push_back(values);
        }
        return rects;
    };
    // The panel's inner pixels; the translucent frame hides nothing.
    EXPECT_EQ(depthClears(), (std::vector<std::vector<int32>>{{11, 21, 39, 59}}));
    // A viewport that draws no layout hides nothing.
    viewport->SetDrawLayout(false);
    EXPECT_TRUE(depthClears().empty());
    viewport->SetDrawLayout(true);
    layout->SetVisible(panel, false);
    EXPECT_TRUE(depthClears().empty());

    layout->DestroyFrame(panel);
    layout->DestroyFrame(translucent);
    Engine->DestroyRenderTarget(index);
    scene->Release();
}

// Resources released by a reset that never succeeded are not released a
// second time: targets and scenes go, and the engine shuts down (in the
// fixture) without a fatal error.
TEST_F(RenderTargetTest, TargetsScenesAndTheEngineGoWhileAResetIsOutstanding)
{
    GIScene* scene = Engine->CreateScene(false);
    const int index = Engine->CreateOffscreenRenderTarget(96, 48, D3DFMT_A8R8G8B8, 0);
    Recording->Fail("Reset", D3DERR_DRIVERINTERNALERROR);
    EXPECT_FALSE(Engine->ResetDevice());
    EXPECT_FALSE(Engine->ResetDevice());
    EXPECT_EQ(Recording->Count("Reset"), 2u);
    EXPECT_TRUE(Engine->IsResetOutstanding());
    Engine->DestroyRenderTarget(index);
    scene->Release();
}
