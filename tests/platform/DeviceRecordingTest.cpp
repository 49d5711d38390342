// The recording graphics back end and the device behaviour both back ends
// share: argument checks, object lifetimes, locks, draws, reset, queries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/RecordingDevice.h"
#include "platform/TestShaders.h"

using namespace Platform;

namespace
{
// Four floats and a packed colour with no padding make 20 bytes, the size kScreenFvf describes.
// Several draws below pass a literal stride of 20, so changing a field here means changing those
// calls and the buffer sizes as well.
struct ScreenVertex // D3DFVF_XYZRHW | D3DFVF_DIFFUSE
{
    float X, Y, Z, Rhw;
    uint32 Color;
};
constexpr uint32 kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Gives each test its own recording, graphics object and device. The test drives the device
// through its public calls, then uses the shared Recording both to read back what was logged and
// to steer the answers: caps, failures, cooperative level and query results.
class RecordingDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recording is held jointly with the back end, so a test can change it after the
        // device exists and see the change in the next call.
        Recording = std::make_shared<GRecording>();
        Graphics = CreateRecordingGraphics(Recording);
        ASSERT_TRUE(Graphics);
        // The automatic depth buffer has stencil bits, which the clear test relies on when it
        // clears depth and stencil together without binding a surface of its own.
        Params.EnableAutoDepthStencil = true;
        Params.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(CreateDevice(), D3D_OK);
        // Creating the device is logged too. Dropping those entries lets a test count from
        // calls[0] as its own first call.
        Recording->ClearCalls();
    }

    // Hands back the result rather than asserting on it, so a test can inject a failure and check
    // it. Params goes in by reference and comes back with the sizes the device settled on.
    GResult CreateDevice()
    {
        return Graphics->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, Params,
                                      Device);
    }

    // The managed pool is the default here because such buffers can be locked and do not hold up a
    // Reset. A failed creation is reported by EXPECT, so the test carries on with whatever handle
    // came back.
    GBufferHandle VertexBuffer(uint32 bytes, uint32 usage = D3DUSAGE_WRITEONLY, uint32 pool = D3DPOOL_MANAGED)
    {
        GBufferHandle b = 0;
        EXPECT_EQ(Device->CreateVertexBuffer(bytes, usage, 0, pool, b), D3D_OK);
        return b;
    }

    // Takes a count of indices, not bytes: each 16-bit index needs two, so 6 indices give a
    // 12-byte buffer.
    GBufferHandle IndexBuffer(uint32 count)
    {
        GBufferHandle b = 0;
        EXPECT_EQ(
            Device->CreateIndexBuffer(count * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, b),
            D3D_OK);
        return b;
    }

    // Members are destroyed in reverse order of declaration, so the device goes first, then the
    // graphics object, then this reference to the recording. Keep that order when adding members.
    std::shared_ptr<GRecording> Recording;
    std::unique_ptr<GGraphics> Graphics;
    std::unique_ptr<GDevice> Device;
    GPresentParameters Params;
};

// Checks the shape of a logged call: name, integer arguments, floats, output handles, copied data
// and result, and the text form built from them.
TEST_F(RecordingDeviceTest, CallsAreRecordedWithArgumentsAndResults)
{
    ASSERT_EQ(Device->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
    // 999 is no render state. The refused call must still be logged, with its error as the result.
    ASSERT_EQ(Device->SetRenderState(999, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 0.5f, 7), D3D_OK);
    GTextureHandle texture = 0;
    ASSERT_EQ(Device->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture), D3D_OK);
    ScreenVertex v[3] = {{0, 0, 0, 1, 1}, {1, 0, 0, 1, 2}, {0, 1, 0, 1, 3}};
    ASSERT_EQ(Device->SetFVF(kScreenFvf), D3D_OK);
    ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3D_OK);

    const std::vector<GDeviceCall>& calls = Recording->Calls;
    // Two SetRenderState calls, Clear, CreateTexture, SetFVF and the draw make six, so the draw is
    // calls[5]. A call added above shifts these indexes.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].Name, "SetRenderState");
    EXPECT_EQ(calls[0].Args, (std::vector<int64>{D3DRS_ZENABLE, 0}));
    EXPECT_EQ(calls[0].Text(), "SetRenderState(7, 0) = D3D_OK");
    EXPECT_EQ(calls[1].Result, D3DERR_INVALIDCALL);
    EXPECT_EQ(calls[1].Text(), "SetRenderState(999, 1) = D3DERR_INVALIDCALL");
    // Integers and floats are kept in separate lists. The depth 0.5 is therefore missing here and
    // the stencil value 7 follows the colour directly; the null rectangle pointer leaves no entry
    // either.
    EXPECT_EQ(calls[2].Args, (std::vector<int64>{0, D3DCLEAR_TARGET, 0xFF102030, 7}));
    EXPECT_EQ(calls[2].Floats, (std::vector<float>{0.5f}));
    EXPECT_EQ(calls[3].Args, (std::vector<int64>{16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED}));
    // The new handle is listed as an output and does not appear among the arguments.
    EXPECT_EQ(calls[3].Out, (std::vector<int64>{texture}));
    EXPECT_EQ(calls[5].Name, "DrawPrimitiveUP");
    // The caller's vertices are copied into the call, 3 * 20 = 60 bytes, so a test can compare
    // them after the draw has returned.
    ASSERT_EQ(calls[5].Data.size(), sizeof(v));
    EXPECT_EQ(std::memcmp(calls[5].Data.data(), v, sizeof(v)), 0);
    EXPECT_EQ(Recording->Count("SetRenderState"), 2u);
    // Last gives a pointer into the Calls vector itself. It can dangle once another call is logged
    // and the vector grows, so use it before making further device calls.
    EXPECT_EQ(Recording->Last("SetRenderState"), &calls[1]);
    // The text prints integers first and floats last, so the depth comes after the stencil
    // although Clear takes them the other way round. 4279246896 is 0xFF102030 in decimal.
    EXPECT_NE(Recording->Text().find("Clear(0, 1, 4279246896, 7, 0.5) = D3D_OK\n"), std::string::npos);

    GGammaRamp ramp;
    // Multiplying by 257 spreads 0 to 255 over the full 16-bit range: 255 * 257 = 65535.
    for (int i = 0; i < 256; ++i)
        ramp.Red[i] = ramp.Green[i] = ramp.Blue[i] = uint16(i * 257);
    Device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, ramp);
    const GDeviceCall* gamma = Recording->Last("SetGammaRamp");
    ASSERT_NE(gamma, nullptr);
    // The log holds three samples of the ramp after the two leading arguments: entry 0 is 0, entry
    // 128 is 128 * 257 = 32896 and entry 255 is 65535. The whole ramp is in Data.
    EXPECT_EQ(gamma->Args, (std::vector<int64>{0, D3DSGR_NO_CALIBRATION, 0, 32896, 65535}));
    ASSERT_EQ(gamma->Data.size(), sizeof(GGammaRamp));
    GGammaRamp back;
    Device->GetGammaRamp(0, back);
    EXPECT_EQ(back.Blue[200], 200 * 257);

    Recording->Enabled = false;
    // calls refers to the live vector, so an equal size after the next call shows that nothing was
    // logged while recording was off.
    const size_t count = calls.size();
    Device->SetRenderState(D3DRS_ZENABLE, 1);
    EXPECT_EQ(calls.size(), count);
}

// The profile is edited after the graphics object and device were created, so the queries below
// must consult it at the time of the call and not a copy taken at start-up.
TEST_F(RecordingDeviceTest, ProfileAnswersCapsModesAndFormats)
{
    GAdapterProfile& adapter = Recording->Profile.Adapters[0];
    adapter.Caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    Recording->Profile.Unsupport(D3DFMT_DXT5);
    Recording->Profile.VideoMemoryMB = 128;

    GDeviceCaps caps;
    ASSERT_EQ(Graphics->GetDeviceCaps(0, D3DDEVTYPE_REF, caps), D3D_OK);
    // D3DPS_VERSION puts 0xFFFF in the upper half, so the mask leaves major and minor: version 1.4
    // is 0x0104.
    EXPECT_EQ(caps.PixelShaderVersion & 0xFFFF, 0x0104u);
    // The caps report the device type that was asked for, here the reference device, although the
    // fixture's own device is a HAL one.
    EXPECT_EQ(caps.DeviceType, uint32(D3DDEVTYPE_REF));
    EXPECT_EQ(Graphics->GetDeviceCaps(1, D3DDEVTYPE_HAL, caps), D3DERR_INVALIDCALL);

    // Support depends on usage and resource type as well as on the format: DXT1 passes as a plain
    // texture and is refused as a render target. DXT5 fails because it was withdrawn from the
    // profile above.
    struct FormatCase
    {
        uint32 Usage, Type, Format;
        GResult Expected;
    } formats[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24X8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R32F, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_SURFACE, D3DFMT_INST, D3DERR_NOTAVAILABLE},
    };
    for (const FormatCase& c : formats)
        EXPECT_EQ(Graphics->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.Usage, c.Type, c.Format),
                  c.Expected)
            << c.Format;
    // The same query that was refused in the last row of the table succeeds once the format is
    // added for plain surfaces.
    Recording->Profile.Support(D3DFMT_INST, D3DRTYPE_SURFACE, 0);
    EXPECT_EQ(
        Graphics->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE, D3DFMT_INST),
        D3D_OK);

    // Modes are counted per format and indexed from zero, so with 8 modes the last index is 7 and
    // asking for index 8 below is refused.
    ASSERT_EQ(Graphics->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 8u);
    ASSERT_EQ(Graphics->GetAdapterModeCount(0, D3DFMT_R5G6B5), 4u);
    GDeviceDisplayMode mode;
    ASSERT_EQ(Graphics->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 3, mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.RefreshRate, 75u);
    EXPECT_EQ(Graphics->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 8, mode), D3DERR_INVALIDCALL);
    ASSERT_EQ(Graphics->GetAdapterDisplayMode(0, mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1024u);

    uint32 quality = 0;
    // For a supported sample type the call also writes the number of quality levels. The pointer
    // is optional, as the null in the last of these calls shows.
    EXPECT_EQ(Graphics->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true, 4, &quality),
              D3D_OK);
    EXPECT_EQ(quality, 1u);
    EXPECT_EQ(Graphics->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true, 8, &quality),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(Graphics->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, false, 0, nullptr),
              D3D_OK);
    uint32 mb = 0;
    ASSERT_EQ(Graphics->GetVideoMemory(mb), D3D_OK);
    EXPECT_EQ(mb, 128u);
    GAdapterIdentifier id;
    ASSERT_EQ(Graphics->GetAdapterIdentifier(0, 0, id), D3D_OK);
    EXPECT_STREQ(id.Description, "Recording Graphics Adapter");

    // A windowed back buffer of size 0 takes the window's size.
    EXPECT_EQ(Params.BackBufferWidth, 800u);
    EXPECT_EQ(Params.BackBufferHeight, 600u);
    EXPECT_EQ(Params.BackBufferFormat, uint32(D3DFMT_X8R8G8B8));
}

// An injected failure is looked up by the name of the call. A third argument limits how many times
// it strikes; without one it goes on until ClearFailures.
TEST_F(RecordingDeviceTest, InjectedFailuresReplaceTheResult)
{
    // The fixture's device is dropped first, so that an empty Device after the failed creation
    // proves nothing was handed out.
    Device.reset();
    Recording->Fail("CreateDevice", D3DERR_NOTAVAILABLE, 1);
    EXPECT_EQ(CreateDevice(), D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(Device);
    ASSERT_NE(Recording->Last("CreateDevice"), nullptr);
    EXPECT_EQ(Recording->Last("CreateDevice")->Result, D3DERR_NOTAVAILABLE);
    ASSERT_EQ(CreateDevice(), D3D_OK); // only once

    Recording->Fail("CheckDeviceFormat", D3DERR_NOTAVAILABLE);
    // Asking three times shows that a failure given without a count is not used up by the first
    // call.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            Graphics->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
            D3DERR_NOTAVAILABLE);
    Recording->ClearFailures();
    EXPECT_EQ(
        Graphics->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
        D3D_OK);

    Recording->Fail("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 1);
    // The handle starts at a nonzero value so the check below can tell that a failed creation sets
    // it to 0 and does not merely leave it alone.
    GBufferHandle b = 123;
    EXPECT_EQ(Device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, b), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(b, 0u);
    Recording->Fail("GetDeviceCaps", D3DERR_INVALIDDEVICE, 1);
    GDeviceCaps caps;
    EXPECT_EQ(Graphics->GetDeviceCaps(0, D3DDEVTYPE_HAL, caps), D3DERR_INVALIDDEVICE);
}

TEST_F(RecordingDeviceTest, LostDeviceRefusesUntilItCanBeReset)
{
    // The query is begun and ended while the device still works. Its data could otherwise be asked
    // for, so the error from GetQueryData below comes from the lost device and not from the state
    // of the query.
    GQueryHandle q = 0;
    ASSERT_EQ(Device->CreateQuery(D3DQUERYTYPE_OCCLUSION, q), D3D_OK);
    ASSERT_EQ(Device->IssueQuery(q, D3DISSUE_BEGIN), D3D_OK);
    ASSERT_EQ(Device->IssueQuery(q, D3DISSUE_END), D3D_OK);

    Recording->SetCooperativeLevel(D3DERR_DEVICELOST);
    EXPECT_EQ(Device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(Device->Present(), D3DERR_DEVICELOST);
    uint32 pixels = 0;
    EXPECT_EQ(Device->GetQueryData(q, &pixels, 4, D3DGETDATA_FLUSH), D3DERR_DEVICELOST);
    // Reset takes its parameters by reference, so the test passes a copy and leaves the fixture's
    // set as it was.
    GPresentParameters p = Params;
    EXPECT_EQ(Device->Reset(p), D3DERR_DEVICELOST);

    // In this state the device may be reset but still cannot present. Present answers DEVICELOST
    // in both states, so TestCooperativeLevel is the call that tells them apart.
    Recording->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    EXPECT_EQ(Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(Device->Present(), D3DERR_DEVICELOST);
    ASSERT_EQ(Device->Reset(p), D3D_OK);
    // A successful Reset puts the recording's level back to D3D_OK by itself; the test does not
    // set it.
    EXPECT_EQ(Recording->CooperativeLevel(), D3D_OK);
    EXPECT_EQ(Device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(Device->Present(), D3D_OK);
}

// Runs the same cycle over six kinds of held object: Reset is refused, the object is released,
// Reset succeeds. Afterwards it checks what survives a reset and what goes back to its default.
TEST_F(RecordingDeviceTest, ResetWaitsForDefaultPoolResourcesAndBackBufferReferences)
{
    struct Case
    {
        const char* Name;
        // Creates the object and returns a handle with exactly one reference left for the caller.
        // The loop depends on this, since its single Release must bring the count to 0.
        std::function<GDeviceHandle(GDevice&)> Hold;
    } cases[] = {
        {"default-pool texture",
         [](GDevice& d)
         {
             GTextureHandle t = 0;
             d.CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, t);
             return t;
         }},
        {"level of a render-target texture",
         [](GDevice& d)
         {
             GTextureHandle t = 0;
             GSurfaceHandle s = 0;
             d.CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, t);
             d.GetSurfaceLevel(t, 0, s);
             // Gives up the texture's own reference. The surface alone keeps the texture alive
             // now, and that must be enough to block Reset.
             d.Release(t);
             return s;
         }},
        {"depth surface",
         [](GDevice& d)
         {
             GSurfaceHandle s = 0;
             d.CreateDepthStencilSurface(16, 16, D3DFMT_D24X8, 0, 0, true, s);
             return s;
         }},
        {"dynamic vertex buffer",
         [](GDevice& d)
         {
             GBufferHandle b = 0;
             d.CreateVertexBuffer(256, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, b);
             return b;
         }},
        {"back buffer",
         [](GDevice& d)
         {
             GSurfaceHandle s = 0;
             // Asking for the back buffer adds a reference for the caller. Once that is given
             // back, the device's own hold on the buffer does not stop a Reset.
             d.GetBackBuffer(0, 0, s);
             return s;
         }},
        {"additional swap chain",
         [](GDevice& d)
         {
             GPresentParameters p;
             // An arbitrary non-null value that tells this chain's window from the device's; there
             // is no real window behind it.
             p.DeviceWindow = reinterpret_cast<GWindowHandle>(uintptr_t(0x1234));
             GSwapChainHandle c = 0;
             d.CreateAdditionalSwapChain(p, c);
             return c;
         }},
    };
    // Managed resources, shaders, declarations and queries survive a reset.
    GTextureHandle managed = 0;
    ASSERT_EQ(Device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, managed), D3D_OK);
    GQueryHandle query = 0;
    ASSERT_EQ(Device->CreateQuery(D3DQUERYTYPE_OCCLUSION, query), D3D_OK);
    GShaderHandle shader = 0;
    ASSERT_EQ(Device->CreatePixelShader(TestShaders::PixelShader(), shader), D3D_OK);
    // The reference is returned at once but the number is kept, so that the handle can be shown to
    // be dead after the resets.
    GSurfaceHandle oldBack = 0;
    ASSERT_EQ(Device->GetBackBuffer(0, 0, oldBack), D3D_OK);
    Device->Release(oldBack);

    for (const Case& c : cases)
    {
        GDeviceHandle held = c.Hold(*Device);
        ASSERT_NE(held, 0u) << c.Name;
        // A fresh copy for each case, so that nothing an earlier Reset wrote into the parameters
        // carries over.
        GPresentParameters p = Params;
        EXPECT_EQ(Device->Reset(p), D3DERR_INVALIDCALL) << c.Name;
        EXPECT_EQ(Device->Release(held), 0u) << c.Name;
        EXPECT_EQ(Device->Reset(p), D3D_OK) << c.Name;
    }
    // By now the device has been reset once per case, and the managed texture, the shader and the
    // query must still answer to the handles they got before.
    EXPECT_EQ(Device->GetLevelCount(managed), 1u);
    EXPECT_EQ(Device->SetPixelShader(shader), D3D_OK);
    EXPECT_EQ(Device->IssueQuery(query, D3DISSUE_BEGIN), D3D_OK);

    // Reset puts every state back and makes a new back buffer.
    ASSERT_EQ(Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    GPresentParameters p = Params;
    p.BackBufferWidth = 320;
    p.BackBufferHeight = 200;
    // Closes the interval begun a few lines up, so the reset below does not happen with a query
    // still open.
    ASSERT_EQ(Device->IssueQuery(query, D3DISSUE_END), D3D_OK);
    ASSERT_EQ(Device->Reset(p), D3D_OK);
    uint32 cull = 0;
    ASSERT_EQ(Device->GetRenderState(D3DRS_CULLMODE, cull), D3D_OK);
    // Direct3D culls counter-clockwise triangles by default, so this value shows that D3DCULL_NONE
    // was dropped by the reset.
    EXPECT_EQ(cull, uint32(D3DCULL_CCW));
    GDeviceViewport vp;
    ASSERT_EQ(Device->GetViewport(vp), D3D_OK);
    // The viewport follows the new back buffer, 320 wide, without a call to SetViewport.
    EXPECT_EQ(vp.Width, 320u);
    GSurfaceDesc desc;
    EXPECT_EQ(Device->GetSurfaceDesc(oldBack, desc), D3DERR_INVALIDCALL); // the old one is gone
    GSurfaceHandle back = 0;
    ASSERT_EQ(Device->GetRenderTarget(0, back), D3D_OK);
    ASSERT_EQ(Device->GetSurfaceDesc(back, desc), D3D_OK);
    EXPECT_EQ(desc.Height, 200u);
    Device->Release(back);
}

// Covers three ways an object stays alive: a counted reference, a surface taken from it, and a
// binding on the device. Release reports only the counted references, so it may return 0 for an
// object that still exists.
TEST_F(RecordingDeviceTest, HandlesStayValidWhileReferencedOrBound)
{
    GTextureHandle t = 0;
    // A level count of 0 asks for the full chain: 8, 4, 2 and 1 texels wide, which makes 4 levels.
    ASSERT_EQ(Device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t), D3D_OK);
    EXPECT_EQ(Device->GetLevelCount(t), 4u);
    EXPECT_EQ(Device->AddRef(t), 2u);
    EXPECT_EQ(Device->Release(t), 1u);

    // A surface of a level keeps its texture alive; asking again gives the
    // same surface.
    GSurfaceHandle s1 = 0, s2 = 0;
    ASSERT_EQ(Device->GetSurfaceLevel(t, 1, s1), D3D_OK);
    ASSERT_EQ(Device->GetSurfaceLevel(t, 1, s2), D3D_OK);
    EXPECT_EQ(s1, s2);
    // The texture's own count is 0 here, yet the surface taken from level 1 keeps it usable, as
    // the next check shows.
    EXPECT_EQ(Device->Release(t), 0u);
    EXPECT_EQ(Device->GetLevelCount(t), 4u);
    GSurfaceDesc desc;
    ASSERT_EQ(Device->GetSurfaceDesc(s1, desc), D3D_OK);
    // Level 1 is half the size of the 8-texel level 0.
    EXPECT_EQ(desc.Width, 4u);
    // The two lookups gave one surface with two references, so two releases are needed before it
    // and its texture go.
    EXPECT_EQ(Device->Release(s1), 1u);
    EXPECT_EQ(Device->Release(s2), 0u);
    EXPECT_EQ(Device->GetLevelCount(t), 0u); // gone with its last surface
    // Releasing a handle whose object is gone returns 0 and does nothing else that can be seen
    // here.
    EXPECT_EQ(Device->Release(t), 0u);

    // A bound texture lives until it is unbound.
    ASSERT_EQ(Device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t), D3D_OK);
    // The binding holds the texture without adding to the caller's count, so the Release that
    // follows returns 0 while the texture lives on.
    ASSERT_EQ(Device->SetTexture(2, t), D3D_OK);
    EXPECT_EQ(Device->Release(t), 0u);
    EXPECT_EQ(Device->GetLevelCount(t), 1u);
    ASSERT_EQ(Device->SetTexture(2, 0), D3D_OK);
    EXPECT_EQ(Device->GetLevelCount(t), 0u);

    // A new object in the same slot does not answer to the old handle.
    GTextureHandle again = 0;
    ASSERT_EQ(Device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, again), D3D_OK);
    // If the handle value were reused with the slot, a stale handle would quietly reach the new
    // texture. The next check uses the old value and must be refused.
    EXPECT_NE(again, t);
    EXPECT_EQ(Device->SetTexture(0, t), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->SetStreamSource(0, again, 0, 16), D3DERR_INVALIDCALL); // not a vertex buffer
    EXPECT_EQ(Device->Release(0), 0u);
}

TEST_F(RecordingDeviceTest, LocksAreCheckedAndReachTheContents)
{
    GTextureHandle t = 0;
    ASSERT_EQ(Device->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t), D3D_OK);
    GLockedRect locked;
    // Left, top, right, bottom, with right and bottom exclusive: a block of 2 by 2 texels starting
    // at column 2, row 3.
    GDeviceRect rect{2, 3, 4, 5};
    ASSERT_EQ(Device->LockRect(t, 0, locked, &rect, 0), D3D_OK);
    // The pitch is that of the whole level, 8 texels * 4 bytes, not that of the two texels locked.
    EXPECT_EQ(locked.Pitch, 32);
    *static_cast<uint32*>(locked.Bits) = 0xDEADBEEF;
    EXPECT_EQ(Device->LockRect(t, 0, locked, nullptr, 0), D3DERR_INVALIDCALL); // already locked
    EXPECT_EQ(Device->SetTexture(0, t), D3D_OK);
    EXPECT_EQ(Device->SetFVF(kScreenFvf), D3D_OK);
    ScreenVertex v[3] = {};
    // The draw is refused because the bound texture is still locked. The identical draw after the
    // unlock succeeds, which rules out the other arguments as the cause.
    EXPECT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
    ASSERT_EQ(Device->UnlockRect(t, 0), D3D_OK);
    EXPECT_EQ(Device->UnlockRect(t, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3D_OK);
    std::vector<uint8> bytes;
    ASSERT_TRUE(Recording->ReadContents(t, 0, 0, bytes));
    uint32 texel;
    // Row 3 * pitch 32 + column 2 * 4 bytes = byte 104, the first texel of the locked rectangle.
    // Finding the value there shows that Bits pointed at the rectangle and not at the start of the
    // level.
    std::memcpy(&texel, &bytes[3 * 32 + 2 * 4], 4);
    EXPECT_EQ(texel, 0xDEADBEEFu);

    // The texture has two levels, 8 by 8 and 4 by 4. So a right edge of 5 is too far for level 1
    // though it would fit level 0, and level 2 does not exist.
    struct Case
    {
        const char* Name;
        GDeviceRect Rect;
        uint32 Level, Flags;
        GResult Expected;
    } cases[] = {
        {"past the right edge", {6, 0, 9, 2}, 0, 0, D3DERR_INVALIDCALL},
        {"empty", {2, 2, 2, 4}, 0, 0, D3DERR_INVALIDCALL},
        {"negative", {-1, 0, 2, 2}, 0, 0, D3DERR_INVALIDCALL},
        {"past the level's size", {0, 0, 5, 4}, 1, 0, D3DERR_INVALIDCALL},
        {"no such level", {0, 0, 1, 1}, 2, 0, D3DERR_INVALIDCALL},
        {"discard on a static texture", {0, 0, 1, 1}, 0, D3DLOCK_DISCARD, D3DERR_INVALIDCALL},
        {"the whole small level", {0, 0, 4, 4}, 1, 0, D3D_OK},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Device->LockRect(t, c.Level, locked, &c.Rect, c.Flags), c.Expected) << c.Name;
        // A lock that succeeded must be undone, or the next lock of that level would fail for the
        // wrong reason.
        if (c.Expected == D3D_OK)
            Device->UnlockRect(t, c.Level);
    }

    // DXT locks go by whole blocks.
    GTextureHandle dxt = 0;
    ASSERT_EQ(Device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, dxt), D3D_OK);
    // DXT1 stores blocks of 4 by 4 texels. The left edge 2 cuts through a block, while the second
    // rectangle covers the lower right block exactly.
    GDeviceRect unaligned{2, 0, 8, 4}, aligned{4, 4, 8, 8};
    EXPECT_EQ(Device->LockRect(dxt, 0, locked, &unaligned, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(Device->LockRect(dxt, 0, locked, &aligned, 0), D3D_OK);
    // A row of blocks is 8 / 4 = 2 blocks of 8 bytes each, hence 16.
    EXPECT_EQ(locked.Pitch, 16);
    ASSERT_EQ(Device->UnlockRect(dxt, 0), D3D_OK);

    // Default-pool textures only when dynamic; render targets only when lockable.
    GTextureHandle target = 0;
    ASSERT_EQ(Device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target),
              D3D_OK);
    EXPECT_EQ(Device->LockRect(target, 0, locked, nullptr, 0), D3DERR_INVALIDCALL);
    GSurfaceHandle plain = 0, lockable = 0;
    ASSERT_EQ(Device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, 0, 0, false, plain), D3D_OK);
    EXPECT_EQ(Device->LockSurface(plain, locked, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(Device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, 0, 0, true, lockable), D3D_OK);
    ASSERT_EQ(Device->LockSurface(lockable, locked, nullptr, 0), D3D_OK);
    // Element 9 lies in row 1, column 1, as a row is 8 texels wide. It is looked up at byte 9 * 4
    // = 36 in the copy below.
    static_cast<uint32*>(locked.Bits)[9] = 0x12345678;
    ASSERT_EQ(Device->UnlockSurface(lockable), D3D_OK);
    GSurfaceHandle copy = 0;
    ASSERT_EQ(Device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, copy), D3D_OK);
    // Copies the target into system memory, where the contents are read back. Source and
    // destination must match in size, so the 4 by 8 surface below is refused.
    ASSERT_EQ(Device->GetRenderTargetData(lockable, copy), D3D_OK);
    ASSERT_TRUE(Recording->ReadContents(copy, 0, 0, bytes));
    std::memcpy(&texel, &bytes[9 * 4], 4);
    EXPECT_EQ(texel, 0x12345678u);
    GSurfaceHandle small = 0;
    ASSERT_EQ(Device->CreateOffscreenPlainSurface(4, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, small), D3D_OK);
    EXPECT_EQ(Device->GetRenderTargetData(lockable, small), D3DERR_INVALIDCALL);

    // Buffers: ranges and one lock at a time.
    GBufferHandle b = VertexBuffer(100);
    void* data = nullptr;
    // With 100 bytes in the buffer and an offset of 40, the rest is 60 bytes, which is exactly
    // what the memset below fills.
    ASSERT_EQ(Device->LockBuffer(b, 40, 0, data, 0), D3D_OK); // size 0: the rest
    // Pointing the variable at itself is just a way to start with a non-null value, so the check
    // below can see that the failed lock cleared it.
    void* again = &again;
    EXPECT_EQ(Device->LockBuffer(b, 0, 4, again, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(again, nullptr);
    std::memset(data, 0xAB, 60);
    ASSERT_EQ(Device->UnlockBuffer(b), D3D_OK);
    // 96 + 8 = 104 runs past the 100 bytes. The next call starts at the very end, where a size of
    // 0 would leave nothing to lock.
    EXPECT_EQ(Device->LockBuffer(b, 96, 8, data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->LockBuffer(b, 100, 0, data, 0), D3DERR_INVALIDCALL);
    // Neither refused lock may leave the buffer locked, so there is nothing to unlock.
    EXPECT_EQ(Device->UnlockBuffer(b), D3DERR_INVALIDCALL);
    ASSERT_TRUE(Recording->ReadContents(b, 0, 0, bytes));
    // Byte 39 is the last one before the locked range and still has the zero the buffer started
    // with.
    EXPECT_EQ(bytes[39], 0);
    EXPECT_EQ(bytes[40], 0xAB);
    EXPECT_EQ(bytes[99], 0xAB);
}

// Every draw is checked against what is bound, so nothing can read past a
// buffer.
TEST_F(RecordingDeviceTest, DrawsAreCheckedAgainstTheBoundSources)
{
    GBufferHandle vb = VertexBuffer(4 * 20); // four screen vertices
    GBufferHandle ib = IndexBuffer(6);
    // Two records of 16 bytes, one FLOAT4 each, which is what stream 1 of the declaration below
    // reads.
    GBufferHandle inst = VertexBuffer(2 * 16);
    const GVertexElement twoStreams[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                         {1, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                         kDeclarationEnd};
    GDeclarationHandle decl = 0;
    ASSERT_EQ(Device->CreateVertexDeclaration(twoStreams, decl), D3D_OK);
    // Restores the layout, stream 0, the indices and both frequencies, since many cases change
    // them. Stream 1 keeps its source, which does no harm because the FVF layout reads stream 0
    // alone.
    auto bind = [&]
    {
        Device->SetFVF(kScreenFvf);
        Device->SetStreamSource(0, vb, 0, 20);
        Device->SetIndices(ib);
        Device->SetStreamSourceFreq(0, 1);
        Device->SetStreamSourceFreq(1, 1);
    };
    // The highest index is 4, so a draw must announce at least five vertices for this list to be
    // accepted.
    const uint16 badIndices[3] = {0, 1, 4};
    // Five vertices, enough for index 4. The case with a stride of 16 fails because the FVF layout
    // needs 20 bytes per vertex.
    ScreenVertex memory[5] = {};
    // A strip of n triangles uses n + 2 vertices. Two triangles from vertex 0 read vertices 0 to 3
    // and just fit the buffer of four; starting at vertex 1 they would reach vertex 4.
    struct Case
    {
        const char* Name;
        // The indexed draws take base vertex, lowest index, vertex count, first index and
        // primitive count. Base 1 with four vertices ends at 5, past the four there are. Base -2
        // with lowest index 1 starts at -1. First index 3 with two triangles needs 3 + 6 = 9
        // indices out of 6.
        std::function<GResult()> Draw;
        GResult Expected;
    } cases[] = {
        {"all four vertices", [&] { return Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2); }, D3D_OK},
        {"one vertex too many", [&] { return Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2); },
         D3DERR_INVALIDCALL},
        {"no primitives", [&] { return Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0); },
         D3DERR_INVALIDCALL},
        {"unknown primitive type", [&] { return Device->DrawPrimitive(7, 0, 1); }, D3DERR_INVALIDCALL},
        {"stream offset",
         [&]
         {
             // Skipping 20 of the 80 bytes leaves three whole vertices, one short of the four this
             // strip needs.
             Device->SetStreamSource(0, vb, 20, 20);
             return Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
         },
         D3DERR_INVALIDCALL},
        {"no stream",
         [&]
         {
             Device->SetStreamSource(0, 0, 0, 0);
             return Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
         },
         D3DERR_INVALIDCALL},
        {"no layout",
         [&]
         {
             // An FVF of 0 leaves the device without a vertex layout, so there is no way to tell
             // what a vertex reads.
             Device->SetFVF(0);
             return Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
         },
         D3DERR_INVALIDCALL},
        {"indexed in range", [&] { return Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); },
         D3D_OK},
        {"vertex range past the buffer",
         [&] { return Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2); }, D3DERR_INVALIDCALL},
        {"base vertex below zero",
         [&] { return Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -2, 1, 2, 0, 1); },
         D3DERR_INVALIDCALL},
        {"indices past the buffer",
         [&] { return Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2); }, D3DERR_INVALIDCALL},
        {"no vertices", [&] { return Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 0, 0, 1); },
         D3DERR_INVALIDCALL},
        {"locked vertex buffer",
         [&]
         {
             void* p = nullptr;
             Device->LockBuffer(vb, 0, 0, p, 0);
             // The result is kept until after the unlock. Returning straight from the draw would
             // leave the buffer locked and make the later cases fail.
             GResult r = Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
             Device->UnlockBuffer(vb);
             return r;
         },
         D3DERR_INVALIDCALL},
        {"locked index buffer",
         [&]
         {
             void* p = nullptr;
             Device->LockBuffer(ib, 0, 0, p, 0);
             GResult r = Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
             Device->UnlockBuffer(ib);
             return r;
         },
         D3DERR_INVALIDCALL},
        {"memory indices outside the range",
         [&]
         {
             // The announced range is four vertices from 0, so indices 0 to 3 are allowed and the
             // 4 in the list is refused, although the memory does hold a fifth vertex.
             return Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, badIndices, D3DFMT_INDEX16,
                                                   memory, 20);
         },
         D3DERR_INVALIDCALL},
        {"memory indices inside the range",
         [&]
         {
             return Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 5, 1, badIndices, D3DFMT_INDEX16,
                                                   memory, 20);
         },
         D3D_OK},
        {"memory with a second stream",
         [&]
         {
             // The declaration also reads stream 1, while a draw from memory can supply the data
             // of stream 0 alone.
             Device->SetVertexDeclaration(decl);
             return Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, memory, 20);
         },
         D3DERR_INVALIDCALL},
        {"memory stride shorter than the vertex",
         [&] { return Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, memory, 16); }, D3DERR_INVALIDCALL},
        {"two instances",
         [&]
         {
             Device->SetVertexDeclaration(decl);
             Device->SetStreamSource(1, inst, 0, 16);
             // Stream 0 is repeated for two instances and stream 1 moves on one record per
             // instance. The draw thus needs 2 * 16 = 32 bytes of instance data, which is all
             // there is.
             Device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 2);
             Device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
             return Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
         },
         D3D_OK},
        {"three instances from two records",
         [&]
         {
             Device->SetVertexDeclaration(decl);
             Device->SetStreamSource(1, inst, 0, 16);
             // Three instances need 3 * 16 = 48 bytes of stream 1, but the buffer holds 32.
             Device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 3);
             Device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
             return Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
         },
         D3DERR_INVALIDCALL},
        {"instance data without indexed data is read per vertex",
         [&]
         {
             Device->SetVertexDeclaration(decl);
             Device->SetStreamSource(1, inst, 0, 16);
             // Stream 0 keeps the plain frequency set by bind, so this is no instanced draw.
             // Stream 1 is then read for each of the four vertices, 4 * 16 = 64 bytes from a
             // buffer of 32.
             Device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
             return Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
         },
         D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
    {
        // Must run before each case: some leave a declaration or frequencies behind, and a draw
        // from memory unbinds stream 0 and the indices.
        bind();
        EXPECT_EQ(c.Draw(), c.Expected) << c.Name;
    }
    // A stream is either the indexed one or the instance one, so both flags together are refused.
    // So is a frequency of 0 in the next call.
    EXPECT_EQ(Device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA | 1),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->SetStreamSourceFreq(0, 0), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, DrawingFromMemoryUnbindsStreamZeroAndIndices)
{
    GBufferHandle vb = VertexBuffer(4 * 20);
    GBufferHandle ib = IndexBuffer(6);
    ASSERT_EQ(Device->SetFVF(kScreenFvf), D3D_OK);
    ASSERT_EQ(Device->SetStreamSource(0, vb, 0, 20), D3D_OK);
    ASSERT_EQ(Device->SetIndices(ib), D3D_OK);
    // Both counts reach 0, leaving the bindings as the one thing that keeps the buffers alive.
    EXPECT_EQ(Device->Release(vb), 0u);
    EXPECT_EQ(Device->Release(ib), 0u);
    ASSERT_EQ(Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2),
              D3D_OK); // still bound, still alive
    const uint16 indices[3] = {0, 1, 2};
    ScreenVertex memory[3] = {};
    ASSERT_EQ(
        Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, memory, 20),
        D3D_OK);
    // The very draw that passed before now fails, because the draw from memory took the place of
    // stream 0 and the indices and did not put them back.
    EXPECT_EQ(Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    GBufferDesc desc;
    EXPECT_EQ(Device->GetBufferDesc(vb, desc), D3DERR_INVALIDCALL); // unbinding freed them
    EXPECT_EQ(Device->GetBufferDesc(ib, desc), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, ClearsTargetsAndViewportsAreChecked)
{
    // Passes since the automatic depth buffer made in SetUp is D24S8 and so has both depth and
    // stencil.
    EXPECT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0),
              D3D_OK);
    // Three refusals: no flags at all, a depth outside 0 to 1, and a count of two rectangles with
    // no array to read them from.
    EXPECT_EQ(Device->Clear(0, nullptr, 0, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->Clear(2, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);

    GSurfaceHandle depth = 0;
    ASSERT_EQ(Device->CreateDepthStencilSurface(64, 32, D3DFMT_D24X8, 0, 0, true, depth), D3D_OK);
    ASSERT_EQ(Device->SetDepthStencilSurface(depth), D3D_OK);
    EXPECT_EQ(Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0),
              D3DERR_INVALIDCALL); // no stencil in D24X8
    ASSERT_EQ(Device->SetDepthStencilSurface(0), D3D_OK);
    // With no depth surface bound, asking to clear depth is an error and not a call that does
    // nothing.
    EXPECT_EQ(Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    GSurfaceHandle none = 0;
    // Nothing being bound is reported as NOTFOUND, which a caller can tell apart from a wrong
    // argument.
    EXPECT_EQ(Device->GetDepthStencilSurface(none), D3DERR_NOTFOUND);
    EXPECT_EQ(Device->SetRenderTarget(0, depth), D3DERR_INVALIDCALL);

    GTextureHandle target = 0;
    GSurfaceHandle level = 0;
    ASSERT_EQ(
        Device->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target),
        D3D_OK);
    ASSERT_EQ(Device->GetSurfaceLevel(target, 0, level), D3D_OK);
    GDeviceViewport vp{10, 10, 20, 20, 0.0f, 1.0f};
    ASSERT_EQ(Device->SetViewport(vp), D3D_OK);
    // Binding target 0 sets the viewport to cover the whole new surface, so the smaller one set
    // just before is lost. Code that wants its own viewport must set it after the target.
    ASSERT_EQ(Device->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(Device->GetViewport(vp), D3D_OK);
    EXPECT_EQ(vp.X, 0u);
    EXPECT_EQ(vp.Width, 64u);
    EXPECT_EQ(vp.Height, 32u);
    // 20 + 13 = 33 is one row past the target's height of 32. The next call fails on its depth
    // range, whose upper end is above 1.
    EXPECT_EQ(Device->SetViewport(GDeviceViewport{0, 20, 64, 13, 0.0f, 1.0f}), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->SetViewport(GDeviceViewport{0, 0, 64, 32, 0.0f, 2.0f}), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->SetViewport(GDeviceViewport{5, 5, 0, 0, 0.0f, 1.0f}),
              D3D_OK); // empty viewports are fine
    // Target 0 must stay bound to something, and index 4 is past the last of the four targets, 0
    // to 3. A higher target such as 1 may be cleared with 0.
    EXPECT_EQ(Device->SetRenderTarget(0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->SetRenderTarget(4, level), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->SetRenderTarget(1, 0), D3D_OK);
}

TEST_F(RecordingDeviceTest, OcclusionQueriesFollowBeginAndEnd)
{
    GQueryHandle a = 0, b = 0, other = 0;
    EXPECT_EQ(Device->CreateQuery(D3DQUERYTYPE_EVENT, other), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(Device->CreateQuery(D3DQUERYTYPE_OCCLUSION, a), D3D_OK);
    ASSERT_EQ(Device->CreateQuery(D3DQUERYTYPE_OCCLUSION, b), D3D_OK);
    uint32 pixels = 99;
    EXPECT_EQ(Device->GetQueryData(a, &pixels, 4, 0), D3DERR_INVALIDCALL); // never issued
    ASSERT_EQ(Device->IssueQuery(a, D3DISSUE_BEGIN), D3D_OK);
    EXPECT_EQ(Device->IssueQuery(b, D3DISSUE_BEGIN), D3DERR_INVALIDCALL);  // one at a time
    EXPECT_EQ(Device->GetQueryData(a, &pixels, 4, 0), D3DERR_INVALIDCALL); // not ended
    ASSERT_EQ(Device->IssueQuery(a, D3DISSUE_END), D3D_OK);
    // Both values are set after the query has ended and still take effect, so they are read when
    // the data is polled. Two pending polls give S_FALSE twice before the result arrives.
    Recording->QueryPendingPolls = 2;
    Recording->OcclusionPixels = 321;
    EXPECT_EQ(Device->GetQueryData(a, &pixels, 4, D3DGETDATA_FLUSH), S_FALSE);
    EXPECT_EQ(Device->GetQueryData(a, &pixels, 4, D3DGETDATA_FLUSH), S_FALSE);
    // The size is checked as well: a pixel count is 4 bytes and the caller offers room for 2.
    EXPECT_EQ(Device->GetQueryData(a, &pixels, 2, D3DGETDATA_FLUSH), D3DERR_INVALIDCALL); // too small
    EXPECT_EQ(Device->GetQueryData(a, &pixels, 4, D3DGETDATA_FLUSH), D3D_OK);
    EXPECT_EQ(pixels, 321u);
    // An end without a begin counts nothing.
    ASSERT_EQ(Device->IssueQuery(b, D3DISSUE_END), D3D_OK);
    EXPECT_EQ(Device->GetQueryData(b, &pixels, 4, 0), D3D_OK);
    // The configured 321 pixels must not show up here, because query b never had a begin that
    // succeeded.
    EXPECT_EQ(pixels, 0u);
    // 3 is the begin and end flags combined, and one call may issue just one of them.
    EXPECT_EQ(Device->IssueQuery(b, 3), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, ShadersConstantsAndDeclarationsAreChecked)
{
    // A constant register is four floats, so this array fills two registers.
    float data[8] = {};
    // There are 256 vertex shader registers. Two from 254 end at 255, the last one; two from 255
    // would need register 256.
    EXPECT_EQ(Device->SetVertexShaderConstantF(254, data, 2), D3D_OK);
    EXPECT_EQ(Device->SetVertexShaderConstantF(255, data, 2), D3DERR_INVALIDCALL);
    // Pixel shaders have 224 registers, so 223 is the last valid index.
    EXPECT_EQ(Device->SetPixelShaderConstantF(223, data, 1), D3D_OK);
    EXPECT_EQ(Device->SetPixelShaderConstantF(224, data, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->SetPixelShaderConstantF(0, nullptr, 1), D3DERR_INVALIDCALL);
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would slip through a check that simply adds
    // start and count.
    EXPECT_EQ(Device->SetPixelShaderConstantF(0xFFFFFFFFu, data, 2), D3DERR_INVALIDCALL);
    ASSERT_NE(Recording->Last("SetVertexShaderConstantF"), nullptr);

    GShaderHandle s = 0;
    // The module is valid but made for the other stage, so creation must look at the stage and not
    // just at whether the code parses.
    EXPECT_EQ(Device->CreateVertexShader(TestShaders::PixelShader(), s), D3DERR_INVALIDCALL);
    CompiledShader garbage = TestShaders::VertexShader();
    // The first word of a SPIR-V module is its magic number. With that overwritten the rest is not
    // accepted as a shader.
    garbage.Spirv[0] = 0x12345678;
    EXPECT_EQ(Device->CreateVertexShader(garbage, s), D3DERR_INVALIDCALL);
    ASSERT_EQ(Device->CreateVertexShader(TestShaders::VertexShader(), s), D3D_OK);
    EXPECT_EQ(Device->SetPixelShader(s), D3DERR_INVALIDCALL); // a vertex shader
    EXPECT_EQ(Device->SetVertexShader(s), D3D_OK);

    GDeclarationHandle d = 0;
    // The two elements differ in offset but share the same usage and usage index, POSITION 0, so a
    // shader input could not be matched to one of them.
    const GVertexElement duplicate[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        kDeclarationEnd};
    EXPECT_EQ(Device->CreateVertexDeclaration(duplicate, d), D3DERR_INVALIDCALL);
    // Streams are numbered 0 to 15, so 16 is the first bad one.
    const GVertexElement badStream[] = {{16, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        kDeclarationEnd};
    EXPECT_EQ(Device->CreateVertexDeclaration(badStream, d), D3DERR_INVALIDCALL);
    // One element more than the longest declaration and no end marker. The search for the marker
    // has to give up at the limit, or it would run off the end of the vector.
    std::vector<GVertexElement> endless(kMaxDeclarationLength + 1);
    // Stream, offset, usage and index are spread so that no two elements clash: element 17 gets
    // stream 1, offset 4, usage 1 and index 1. A duplicate is therefore not what gets this list
    // refused.
    for (uint32 i = 0; i < endless.size(); ++i)
        endless[i] = GVertexElement{uint16(i % 16), uint16(i / 16 * 4), D3DDECLTYPE_FLOAT1, 0,
                                    uint8(i / 16),  uint8(i % 16)};
    EXPECT_EQ(Device->CreateVertexDeclaration(endless.data(), d), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->CreateVertexDeclaration(nullptr, d), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->SetFVF(0x10000), D3DERR_INVALIDCALL);
}

TEST(FvfCodes, GiveTheStandardVertexFormatsStrides)
{
    // The engine's standard FVF formats and their strides.
    const uint32 table[][2] = {{0x112, 32},    {0x152, 36}, {0x102, 20}, {0x2, 12},      {0x42, 16},
                               {0x142, 24},    {0x242, 32}, {0x342, 40}, {0x500442, 56}, {0x40242, 36},
                               {0x2A0300, 48}, {0x1C4, 32}, {0x144, 28}, {0x44, 20},     {0x4, 16}};
    // 0x112 is position 12 + normal 12 + one pair of texture coordinates 8 = 32. The upper bits
    // change coordinate sizes: 0x500442 has position 12, colour 4 and four sets of 2, 2, 3 and 3
    // floats, 12 + 4 + 40 = 56.
    for (const auto& row : table)
        EXPECT_EQ(FvfStride(row[0]), row[1]) << std::hex << row[0];
    // A stride of 0 stands for a bad code. These have, in turn, a reserved bit, a size for a
    // texture set that is absent, nine texture sets, packed blend indices without any blend
    // weights, and two conflicting forms of the last weight.
    for (uint32 invalid : {0x1u, 0x10000u, 0x900u, 0x1002u, 0x9006u})
        EXPECT_EQ(FvfStride(invalid), 0u) << std::hex << invalid;

    GVertexElement e[kMaxDeclarationLength + 1];
    // 0x1C4 is a transformed position, two colours and one texture set, so the offsets run 0, 16,
    // 20 and 24, and the end marker follows as a fifth element.
    ASSERT_TRUE(FvfToDeclaration(0x1C4, e, kMaxDeclarationLength + 1));
    const uint32 expected[][4] = {{0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0},
                                  {16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
                                  {20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1},
                                  {24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(e[i].Offset, expected[i][0]);
        EXPECT_EQ(e[i].Type, expected[i][1]);
        EXPECT_EQ(e[i].Usage, expected[i][2]);
        EXPECT_EQ(e[i].UsageIndex, expected[i][3]);
    }
    EXPECT_TRUE(IsDeclarationEnd(e[4]));
    // Of the three blend values the last becomes the packed indices, leaving two weights as a
    // FLOAT2 between the position in e[0] and the indices in e[2].
    ASSERT_TRUE(FvfToDeclaration(D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4, e, kMaxDeclarationLength + 1));
    EXPECT_EQ(e[1].Type, D3DDECLTYPE_FLOAT2); // two weights, then the indices
    EXPECT_EQ(e[2].Usage, D3DDECLUSAGE_BLENDINDICES);
    // Position, normal and texture coordinates take three elements and the end marker a fourth, so
    // a capacity of 3 must be refused.
    EXPECT_FALSE(FvfToDeclaration(0x112, e, 3)); // no room for the end marker
}

// A code that is not in the list yields the text "Unknown" and not a null pointer, so the name can
// be printed as it is.
TEST(ResultNames, NameTheDirect3DCodes)
{
    const std::pair<GResult, const char*> table[] = {
        {D3D_OK, "D3D_OK"},
        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
        {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {S_FALSE, "S_FALSE"},
        {0x12345, "Unknown"},
    };
    for (const auto& row : table)
        EXPECT_STREQ(ResultName(row.first), row.second);
    // The numeric values are pinned because Direct3D defines them and a wrong one would still pass
    // the name checks above. The low part is the documented code: 0x86C is 2156.
    EXPECT_EQ(uint32(D3DERR_INVALIDCALL), 0x8876086Cu);
    EXPECT_EQ(uint32(D3DERR_DEVICELOST), 0x88760868u);
    // The format value is the four characters D, X, T, 1 packed from the lowest byte up: 0x44,
    // 0x58, 0x54, 0x31.
    EXPECT_EQ(uint32(D3DFMT_DXT1), 0x31545844u);
}
} // namespace
