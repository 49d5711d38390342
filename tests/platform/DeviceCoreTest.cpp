// The device core's handles and swap chains on a back end whose object
// creation can be made to fail.
#include <gtest/gtest.h>

#include "platform/DeviceCore.h"
#include "platform/RecordingDevice.h"

using namespace Platform;

namespace
{
// Keeps everything in memory; BackendCreate fails while FailCreation is set.
class GFailingCore final : public GDeviceCore
{
public:
    explicit GFailingCore(const GDeviceCaps& caps) : GDeviceCore(caps) {}
    ~GFailingCore() override { ShutdownDevice(); }

    GResult Start(GPresentParameters& parameters) { return InitializeDevice(parameters); }

    bool FailCreation = false;

protected:
    bool KeepsMemory(const GObject&) const override { return true; }
    bool FormatSupported(uint32, uint32, uint32) const override { return true; }
    bool MultiSampleSupported(uint32, uint32, uint32) const override { return true; }
    void WindowSize(GWindowHandle, uint32& width, uint32& height) override { width = height = 64; }
    GResult BackendCreate(GDeviceHandle, GObject&) override
    {
        return FailCreation ? E_OUTOFMEMORY : D3D_OK;
    }
    void BackendDestroy(GObject&) override {}
    GResult BackendClear(const std::vector<GDeviceRect>&, uint32, uint32, float, uint32) override
    {
        return D3D_OK;
    }
    GResult BackendDraw(const GDrawCall&) override { return D3D_OK; }
    GResult BackendPresent(GObject&, uint32) override { return D3D_OK; }
    GResult BackendReset(GObject&) override { return D3D_OK; }
    GResult BackendStretchRect(GObject&, const GDeviceRect&, GObject&, const GDeviceRect&, uint32) override
    {
        return D3D_OK;
    }
    GResult BackendIssueQuery(GObject&, uint32) override { return D3D_OK; }
    GResult BackendQueryResult(GObject&, uint32& pixels) override
    {
        pixels = 0;
        return D3D_OK;
    }
    void BackendGammaRamp(const GGammaRamp&) override {}
    GResult BackendCursor(uint32, uint32, const std::vector<uint8>&, uint32, uint32) override { return D3D_OK; }
    void BackendCursorPosition(int32, int32) override {}
    void BackendShowCursor(bool) override {}
};

class DeviceCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Device = std::make_unique<GFailingCore>(DefaultRecordingProfile().Adapters[0].Caps);
        Params.BackBufferWidth = 32;
        Params.BackBufferHeight = 16;
        Params.BackBufferFormat = D3DFMT_A8R8G8B8;
        Params.EnableAutoDepthStencil = true;
        Params.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(Device->Start(Params), D3D_OK);
    }

    std::unique_ptr<GFailingCore> Device;
    GPresentParameters Params;
};
} // namespace

// A reset whose new back buffer could not be made leaves the device's own
// swap chain without buffers: asking for them fails instead of reaching a
// buffer that is not there.
TEST_F(DeviceCoreTest, BackBufferQueriesFailAfterAResetWithoutBuffers)
{
    Device->FailCreation = true;
    GPresentParameters p = Params;
    EXPECT_EQ(Device->Reset(p), E_OUTOFMEMORY);

    GSurfaceHandle surface = 77;
    EXPECT_EQ(Device->GetBackBuffer(0, 0, surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(surface, 0u);
    GSwapChainHandle chain = 0;
    ASSERT_EQ(Device->GetSwapChain(0, chain), D3D_OK);
    surface = 77;
    EXPECT_EQ(Device->SwapChainGetBackBuffer(chain, 0, surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(surface, 0u);
    Device->Release(chain);

    // A later reset that succeeds brings the buffers back.
    Device->FailCreation = false;
    p = Params;
    ASSERT_EQ(Device->Reset(p), D3D_OK);
    ASSERT_EQ(Device->GetBackBuffer(0, 0, surface), D3D_OK);
    GSurfaceDesc desc;
    ASSERT_EQ(Device->GetSurfaceDesc(surface, desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u);
    Device->Release(surface);
}

// One slot created and released again and again (a per-frame buffer) must
// never hand out a handle that an earlier, released object had: far more
// cycles than the handle's generation count can tell apart.
TEST_F(DeviceCoreTest, ReleasedHandlesStayInvalidAcrossGenerationWrap)
{
    GBufferHandle first = 0;
    ASSERT_EQ(Device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, first), D3D_OK);
    ASSERT_EQ(Device->Release(first), 0u);
    bool reused = false;
    for (int cycle = 0; cycle < 5000 && !reused; ++cycle)
    {
        GBufferHandle buffer = 0;
        ASSERT_EQ(Device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, buffer), D3D_OK);
        GBufferDesc desc;
        reused = buffer == first || Device->GetBufferDesc(first, desc) == D3D_OK;
        ASSERT_EQ(Device->Release(buffer), 0u);
    }
    EXPECT_FALSE(reused) << "a released handle named a new object";
    EXPECT_EQ(Device->AddRef(first), 0u);
}

// Recording and failure injection wrap any device from outside: an injected
// failure never reaches the device, the rest are logged with what they
// handed back.
TEST_F(DeviceCoreTest, RecordingWrapsAnyDevice)
{
    auto recording = std::make_shared<GRecording>();
    std::unique_ptr<GDevice> device = CreateRecordingDevice(std::move(Device), recording);
    ASSERT_NE(device, nullptr);
    recording->Fail("CreateVertexBuffer", E_OUTOFMEMORY, 1);
    GBufferHandle buffer = 7;
    EXPECT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, buffer), E_OUTOFMEMORY);
    EXPECT_EQ(buffer, 0u);
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, buffer), D3D_OK);
    EXPECT_EQ(device->AddRef(buffer), 2u);

    ASSERT_EQ(recording->Calls.size(), 3u);
    EXPECT_EQ(recording->Calls[0].Name, "CreateVertexBuffer");
    EXPECT_EQ(recording->Calls[0].Args, (std::vector<int64>{64, 0, 0, D3DPOOL_MANAGED}));
    EXPECT_EQ(recording->Calls[0].Result, E_OUTOFMEMORY);
    EXPECT_TRUE(recording->Calls[0].Out.empty());
    EXPECT_EQ(recording->Calls[1].Out, (std::vector<int64>{int64(buffer)}));
    EXPECT_EQ(recording->Calls[1].Result, D3D_OK);
    EXPECT_EQ(recording->Calls[2].Args, (std::vector<int64>{int64(buffer)}));
    EXPECT_EQ(recording->Calls[2].Result, GResult(2)); // counts are logged as the result
    EXPECT_EQ(device->Release(buffer), 1u);
    EXPECT_EQ(device->Release(buffer), 0u);
}
