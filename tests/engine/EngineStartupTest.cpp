// Engine start-up on the recording back end: render path and shadow
// method, the profiling adapter, the result codes with their log lines and
// fatal messages, the device-information log, and the start record.

#include <cstring>
#include <functional>

#include "EngineTestSupport.h"
#include "core/startup/CoreProperties.h"
#include "engine/3d/EngineVideoMemory.h"
#include "engine/3d/Scene.h"
#include "engine/include/IEngine.h"
#include "engine/sound/SoundSys.h"
#include "platform/System.h"

namespace
{
using Platform::GRecording;

// Starts the engine on the recording back end under altered adapter profiles and checks the result
// code, the capabilities and options chosen, the device calls and the log. A profile has to be
// altered before the engine is initialized, since the start reads it. Tests that go through many
// profiles call TearDown and SetUp themselves to get a fresh recorder for each row, and release
// each engine before making the next, because two at once are fatal. Later tests go through
// EngineInit, which turns result codes into fatal messages and keeps the global pointers, and
// finish with the sound system.
class EngineStartupTest : public EngineTestBase
{
};

// One adapter profile with the start's expected outcome. When Code is not 0 the start has failed,
// and Path, Shadow and Volumetric are not compared.
struct PathCase
{
    const char* Name;
    // Major version in the high byte and minor in the low one, for both shader fields: 0x0104
    // means 1.4.
    uint32 VertexShader;
    uint32 PixelShader;
    // False removes D3DFMT_D24X8 as a texture but leaves it as a depth surface.
    bool DepthTextures;
    bool InstancingFormat;
    bool R32FTargets;
    // This flag and the next are start arguments, not properties of the adapter; each keeps
    // capable hardware off the DX9 path.
    bool DisableDX9;
    bool OnlyDX8ATI;
    int Code;
    int Path;       // cap 4
    int Shadow;     // cap 0
    int Volumetric; // cap 2
    // Log lines that must appear, in no checked order; null entries are unused.
    const char* Lines[3];
};

// The rows walk the decision from the top. Shader 3.0, or 2.0 with the instancing format, gives
// path 0 unless one of the two flags forbids it. Otherwise depth textures lead to path 1, and
// their absence to path 2, which needs pixel shader 1.4: 1.3 and 1.1 end with code 6. OnlyDX8ATI
// gives path 2 even with depth textures. Shadow is 3 with depth textures on paths 0 and 1, 5
// without them on path 0, and 0 on path 2.
const PathCase kPathCases[] = {
    {"DX9 with depth textures",
     0x0300,
     0x0300,
     true,
     false,
     true,
     false,
     false,
     0,
     0,
     3,
     1,
     {"Choosing DX9 path", "Choosing depth texture shadow buffering", "Volumetric rendering supported"}},
    {"DX9 without depth textures or R32F",
     0x0300,
     0x0300,
     false,
     false,
     false,
     false,
     false,
     0,
     0,
     5,
     0,
     {"Choosing DX9 path", "Choosing PS2.0 based shadow buffering", "Volumetric rendering not supported"}},
    {"shader 2.0 with the instancing format",
     0x0200,
     0x0200,
     true,
     true,
     true,
     false,
     false,
     0,
     0,
     3,
     1,
     {"Choosing DX9 path", nullptr, nullptr}},
    {"shader 2.0 without instancing: DX8 nVidia",
     0x0200,
     0x0200,
     true,
     false,
     true,
     false,
     false,
     0,
     1,
     3,
     0,
     {"Choosing DX8 nVidia path.", "Choosing depth texture shadow buffering.", nullptr}},
    {"DX9 hardware with DX9 disabled",
     0x0300,
     0x0300,
     true,
     false,
     true,
     true,
     false,
     0,
     1,
     3,
     0,
     {"Choosing DX8 nVidia path.", nullptr, nullptr}},
    {"DX9 hardware limited to DX8 ATI",
     0x0300,
     0x0300,
     true,
     false,
     true,
     false,
     true,
     0,
     2,
     0,
     0,
     {"Choosing DX8 ATI path", "Disabling shadow buffering", nullptr}},
    {"shader 2.0 without instancing or depth textures",
     0x0200,
     0x0200,
     false,
     false,
     true,
     false,
     false,
     0,
     2,
     0,
     0,
     {"Choosing DX8 ATI path", nullptr, nullptr}},
    {"shader 1.4 without depth textures",
     0x0101,
     0x0104,
     false,
     false,
     false,
     false,
     false,
     0,
     2,
     0,
     0,
     {"Choosing DX8 ATI path", nullptr, nullptr}},
    {"shader 1.3 without depth textures",
     0x0101,
     0x0103,
     false,
     false,
     false,
     false,
     false,
     6,
     0,
     0,
     0,
     {"Video cards with 1.1 shaders expected to support depth buffers", nullptr, nullptr}},
    {"shader 1.1 without depth textures",
     0x0101,
     0x0101,
     false,
     false,
     false,
     false,
     false,
     6,
     0,
     0,
     0,
     {"Video cards with 1.1 shaders expected to support depth buffers", nullptr, nullptr}},
};
} // namespace

TEST_F(EngineStartupTest, RenderPathAndShadowMethodFollowTheCaps)
{
    for (const PathCase& c : kPathCases)
    {
        SCOPED_TRACE(c.Name);
        // The framework has already run SetUp for this test and will run TearDown after it, so
        // calling them in this order keeps the pairs balanced and gives each row an unaltered
        // profile.
        TearDown();
        SetUp();
        // For 0x0104 the shift gives 1 and the mask gives 4.
        AdapterCaps().VertexShaderVersion = D3DVS_VERSION(c.VertexShader >> 8, c.VertexShader & 0xFF);
        AdapterCaps().PixelShaderVersion = D3DPS_VERSION(c.PixelShader >> 8, c.PixelShader & 0xFF);
        if (!c.DepthTextures)
        {
            // Only the texture form goes: the window still needs its surfaces.
            Recording->Profile.Unsupport(D3DFMT_D24X8);
            // Has to follow Unsupport, which drops every use of the format; the other way round
            // the surface would be lost again and the window could not get its depth buffer.
            Recording->Profile.Support(D3DFMT_D24X8, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL);
        }
        if (c.InstancingFormat)
            Recording->Profile.Support(D3DFMT_INST, D3DRTYPE_SURFACE, 0);
        if (!c.R32FTargets)
            Recording->Profile.Unsupport(D3DFMT_R32F);

        GEngine* engine = new GEngine();
        EXPECT_EQ(Start(*engine, true, c.DisableDX9, c.OnlyDX8ATI), c.Code);
        // After a failed start only the log is checked.
        if (c.Code == 0)
        {
            EXPECT_EQ(engine->GetCap(4), c.Path);
            EXPECT_EQ(engine->GetCap(0), c.Shadow);
            EXPECT_EQ(engine->GetCap(2), c.Volumetric);
            const bool dx9 = c.Path == 0;
            // Option 21 repeats the volumetric capability on path 0, so it is 0 there too when
            // R32F targets are missing. Off path 0 all four options are 0.
            EXPECT_EQ(engine->GetOption(21), dx9 ? c.Volumetric : 0);
            EXPECT_EQ(engine->GetOption(22), dx9 ? 1 : 0);
            EXPECT_EQ(engine->GetOption(30), dx9 ? 3 : 0);
            EXPECT_EQ(engine->GetOption(31), dx9 ? 1 : 0);
        }
        const std::string log = Log();
        for (const char* line : c.Lines)
        {
            if (line != nullptr)
            {
                // The "> " before and the line end after make this a match of the whole message:
                // "<0> Choosing DX9 path" followed by \r\n passes, a longer sentence containing it
                // does not.
                EXPECT_NE(log.find(std::string("> ") + line + "\r\n"), std::string::npos) << line << "\n"
                                                                                          << log;
            }
        }
        // Needed before the next row, since constructing an engine while another lives is fatal.
        engine->Release();
    }
}

TEST_F(EngineStartupTest, ProfilingAdapterSelectsTheReferenceDevice)
{
    struct Case
    {
        const char* Description;
        bool Selected;
    };
    // The description must match exactly: an added suffix or different letter case leaves the
    // ordinary adapter selected.
    const Case cases[] = {
        {"NVIDIA NVPerfHUD", true}, {"NVIDIA NVPerfHUD 2", false}, {"nvidia nvperfhud", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Description);
        TearDown();
        SetUp();
        // A copy of the first adapter, so the description is the only thing that can cause a
        // different choice.
        Platform::GAdapterProfile second = Adapter();
        std::snprintf(second.Identifier.Description, sizeof second.Identifier.Description, "%s",
                      c.Description);
        // Appended behind the existing adapter, which makes its index 1, the value expected below
        // when it is selected.
        Recording->Profile.Adapters.push_back(second);

        GEngine* engine = new GEngine();
        ASSERT_EQ(Start(*engine, true), 0);
        EXPECT_EQ(engine->GetAdapter(), c.Selected ? 1u : 0u);
        EXPECT_EQ(engine->GetDeviceType(), c.Selected ? uint32(D3DDEVTYPE_REF) : uint32(D3DDEVTYPE_HAL));
        EXPECT_EQ(engine->GetCap(3), c.Selected ? 1 : 0);
        // The choice must reach the device as well as the engine's getters: the first argument is
        // the adapter index, the second the device type.
        const Platform::GDeviceCall* create = Recording->Last("CreateDevice");
        ASSERT_NE(create, nullptr);
        EXPECT_EQ(create->Args[0], c.Selected ? 1 : 0);
        EXPECT_EQ(create->Args[1], c.Selected ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL);
        engine->Release();
    }
}

TEST_F(EngineStartupTest, FailureCodesLogTheirReason)
{
    // One way to make the start fail: Arrange spoils the fresh set-up, then Code and Line are what
    // the engine must report.
    struct Case
    {
        const char* Line;
        int Code;
        std::function<void(EngineStartupTest&)> Arrange;
    };
    // Rows are ordered by result code, 1 to 6. Where a check covers several conditions, each gets
    // its own row with the same line, so that no condition hides behind another. The compare and
    // blend masks each leave out a bit: 0x7F lacks D3DPCMPCAPS_ALWAYS (0x80) and 0xFE lacks
    // D3DPCMPCAPS_NEVER (0x01).
    const Case cases[] = {
        {"Direct3DCreate9 failed", 1,
         [](EngineStartupTest&)
         {
             // Starts from the defaults so that only the graphics factory differs. The rows after
             // this one rely on TearDown and SetUp to put the recorder back.
             GEnginePlatform platform = GEnginePlatform::Default();
             platform.CreateGraphics = [](std::string* failure)
             {
                 *failure = "no context";
                 // A null result is what marks the failure; the text in the string is only extra
                 // detail.
                 return std::unique_ptr<Platform::GGraphics>();
             };
             GEngine::SetPlatform(platform);
         }},
        {"GetAdapterDisplayMode: D3DERR_NOTAVAILABLE", 2,
         [](EngineStartupTest& t) { t.Recording->Fail("GetAdapterDisplayMode", D3DERR_NOTAVAILABLE); }},
        {"GetAdapterIdentifier: D3DERR_INVALIDCALL", 2,
         [](EngineStartupTest& t) { t.Recording->Fail("GetAdapterIdentifier", D3DERR_INVALIDCALL); }},
        {"GetDeviceCaps: D3DERR_INVALIDDEVICE", 2,
         [](EngineStartupTest& t) { t.Recording->Fail("GetDeviceCaps", D3DERR_INVALIDDEVICE); }},
        {"CreateWindowed failed", 3,
         [](EngineStartupTest& t) { t.Recording->Fail("CreateDevice", D3DERR_NOTAVAILABLE); }},
        {"The card doesn't support 1.1 shaders", 4,
         [](EngineStartupTest& t) { t.AdapterCaps().DevCaps &= ~uint32(D3DDEVCAPS_HWTRANSFORMANDLIGHT); }},
        {"The card doesn't support 1.1 shaders", 4,
         [](EngineStartupTest& t) { t.AdapterCaps().VertexShaderVersion = D3DVS_VERSION(1, 0); }},
        {"The card doesn't support 1.1 shaders", 4,
         [](EngineStartupTest& t) { t.AdapterCaps().PixelShaderVersion = D3DPS_VERSION(1, 0); }},
        {"The driver doesn't support DDI9", 5, [](EngineStartupTest& t) { t.AdapterCaps().MaxStreams = 0; }},
        {"The driver doesn't support DDI9", 5,
         [](EngineStartupTest& t) { t.AdapterCaps().DevCaps2 &= ~uint32(D3DDEVCAPS2_STREAMOFFSET); }},
        {"Maximum texture size is too small (2048 x 1024)", 6,
         [](EngineStartupTest& t)
         {
             // Both sizes are changed because the message prints them as width x height.
             t.AdapterCaps().MaxTextureWidth = 2048;
             t.AdapterCaps().MaxTextureHeight = 1024;
         }},
        {"Not all Z compare types are supported!", 6,
         [](EngineStartupTest& t) { t.AdapterCaps().ZCmpCaps = 0x7F; }},
        {"Not all alpha compare types are supported!", 6,
         [](EngineStartupTest& t) { t.AdapterCaps().AlphaCmpCaps = 0xFE; }},
        {"Not all major source blend types are supported!", 6,
         [](EngineStartupTest& t) { t.AdapterCaps().SrcBlendCaps = 0x1FF; }},
        {"Not all major destination blend types are supported!", 6,
         [](EngineStartupTest& t) { t.AdapterCaps().DestBlendCaps = 0x2FF; }},
        {"Non power of 2 texture support required", 6,
         [](EngineStartupTest& t) { t.AdapterCaps().TextureCaps |= D3DPTEXTURECAPS_POW2; }},
        {"Z-write or color write cannot be disabled!", 6,
         [](EngineStartupTest& t) { t.AdapterCaps().PrimitiveMiscCaps &= ~uint32(D3DPMISCCAPS_MASKZ); }},
        {"Z-write or color write cannot be disabled!", 6,
         [](EngineStartupTest& t)
         { t.AdapterCaps().PrimitiveMiscCaps &= ~uint32(D3DPMISCCAPS_COLORWRITEENABLE); }},
        {"Some required texture formats are not supported!", 6,
         [](EngineStartupTest& t) { t.Recording->Profile.Unsupport(D3DFMT_DXT5); }},
        {"Some required texture formats are not supported!", 6,
         [](EngineStartupTest& t) { t.Recording->Profile.Unsupport(D3DFMT_V8U8); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Line);
        TearDown();
        SetUp();
        // Runs after SetUp, which would undo its changes, and before the start, which reads them.
        c.Arrange(*this);
        GEngine* engine = new GEngine();
        EXPECT_EQ(Start(*engine), c.Code);
        const std::string log = Log();
        // The source file is part of the log prefix; the next check adds the function name and the
        // level.
        EXPECT_NE(log.find(std::string("3d/Engine(")), std::string::npos);
        EXPECT_NE(log.find(std::string("GEngine::Initialize: <0> ") + c.Line + "\r\n"), std::string::npos)
            << log;
        EXPECT_EQ(log.find("Rendering engine successfully initialized"), std::string::npos);
        // An engine whose start failed still has to be released, or the next row's constructor
        // would stop the program.
        engine->Release();
    }
    // A non-power-of-two condition that is met passes.
    TearDown();
    SetUp();
    // The same power-of-two flag that gave code 6 above is accepted when the conditional flag
    // stands beside it.
    AdapterCaps().TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    GEngine* engine = new GEngine();
    EXPECT_EQ(Start(*engine), 0);
    engine->Release();
}

TEST_F(EngineStartupTest, MissingPhysicsSdkIsCodeSeven)
{
    GEnginePlatform platform = GEnginePlatform::Default();
    // A local copy for the lambda to capture by value: the factory then shares ownership of the
    // recorder and does not refer to the fixture.
    std::shared_ptr<GRecording> recording = Recording;
    platform.CreateGraphics = [recording](std::string*)
    { return Platform::CreateRecordingGraphics(recording); };
    // Graphics work normally here, so the start gets past all the device checks and fails only at
    // the physics SDK.
    platform.CreatePhysicsSDK = [](uint32, Platform::GPhysicsOutputStream*)
    { return std::unique_ptr<Platform::GPhysicsSDK>(); };
    GEngine::SetPlatform(platform);
    GEngine* engine = new GEngine();
    EXPECT_EQ(Start(*engine), 7);
    EXPECT_EQ(engine->GetPhysicsSDK(), nullptr);
    engine->Release();

    // With the SDK the cooking library is started too.
    UseRecording();
    // The recorder's platform has just been installed again, replacing the factory that returned
    // no SDK.
    engine = new GEngine();
    ASSERT_EQ(Start(*engine), 0);
    ASSERT_NE(engine->GetPhysicsSDK(), nullptr);
    EXPECT_EQ(engine->GetPhysicsSDK()->GetVersion(), 0x02050100u);
    EXPECT_TRUE(engine->GetPhysicsSDK()->IsCookingInitialized());
    engine->Release();
}

TEST_F(EngineStartupTest, StartupLogNamesAdapterCapsAndPath)
{
    // An adapter that reports 0 is treated as 16, which is the value GetMaxAnisotropy must return
    // below.
    AdapterCaps().MaxAnisotropy = 0;
    // This figure has to turn up twice: in the log as "384 MB" and in GetVideoMemorySize.
    Recording->Profile.VideoMemoryMB = 384;
    GEngine* engine = new GEngine();
    ASSERT_EQ(Start(*engine, true), 0);
    // Taken before the release, so the shutdown line is not in it; the log is read afresh for that
    // at the end.
    const std::string log = Log();
    for (const char* line :
         {"<0> 384 MB", "<0>   Driver recording.drv", "<0>   Description Recording Graphics Adapter",
          "<0>   VendorId 0x000010DE  DeviceId 0x00000391", "<0>   SubSysId 0x00000000  Revision 0x00000000",
          "<0> Engine: Using hardware vertexprocessing", "<1>  DeviceType = D3DDEVTYPE_HAL",
          "<1>  D3DCAPS2_FULLSCREENGAMMA = Yes", "<1>  D3DCAPS2_CANAUTOGENMIPMAP = No",
          "<1>  D3DCURSORCAPS_COLOR = Yes", "<1>  D3DPTFILTERCAPS_MAGFANISOTROPIC = Yes",
          "<1>  MaxTextureWidth = 4096", "<1>  MaxPointSize = 64.000000", "<1>  VertexShaderVersion = 3.0",
          "<1>  PixelShaderVersion = 3.0", "<1>  D3DDTCAPS_UDEC3 = No",
          "<1> ----------------------------------------------------------------------",
          "<0> Choosing DX9 path", "<0> Rendering engine successfully initialized"})
        EXPECT_NE(log.find(std::string(line) + "\r\n"), std::string::npos) << line;
    // The device figures.
    EXPECT_EQ(engine->GetTextureStages(), 8u);
    EXPECT_EQ(engine->GetVertexShaderVersion(), 0x0300u);
    EXPECT_EQ(engine->GetPixelShaderVersion(), 0x0300u);
    EXPECT_EQ(engine->GetMaxAnisotropy(), 16u);
    EXPECT_TRUE(engine->GetAnisotropicMagnification());
    EXPECT_EQ(engine->GetCap(1), 1);
    EXPECT_EQ(engine->GetCap(5), 0);
    EXPECT_EQ(GetVideoMemorySize(), 384);
    engine->Release();
    EXPECT_NE(Log().find("<0> Engine: 3D Engine shutdown completed\r\n"), std::string::npos);
}

TEST_F(EngineStartupTest, SoftwareVertexProcessingAndStandardUnits)
{
    GRTTIUnits units;
    // The two factors are reciprocal: one metre of text becomes 1.5 in memory, and 1.5 in memory
    // is written as 1.
    units.Metres = {1.0f / 1.5f, 1.5f};
    GEngine* engine = new GEngine();
    // Before Initialize the engine holds its own units with factor 1; the table passed in takes
    // effect only at the start.
    EXPECT_EQ(engine->GetUnits().Metres.ToMemory, 1.0f);
    // False as the third argument selects software vertex processing; the next test passes true
    // and gets the hardware flag.
    ASSERT_EQ(engine->Initialize(nullptr, 0, false, true, &units, false, false, ScreenWidth, ScreenHeight),
              0);
    EXPECT_EQ(engine->GetBehaviorFlags(), uint32(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
    EXPECT_FLOAT_EQ(engine->GetUnits().Metres.ToText, 1.5f);
    EXPECT_NE(Log().find("<0> Engine: Using software vertexprocessing\r\n"), std::string::npos);
    engine->Release();
}

TEST_F(EngineStartupTest, PrimaryTargetCreatesTheDeviceWithStencilAndDefaultViewport)
{
    GEngine* engine = new GEngine();
    // The 4 is the multisample count and comes back as the eighth argument of CreateDevice.
    ASSERT_EQ(engine->Initialize(nullptr, 4, true, true, nullptr, false, false, ScreenWidth, ScreenHeight),
              0);
    const Platform::GDeviceCall* create = Recording->Last("CreateDevice");
    ASSERT_NE(create, nullptr);
    // Adapter, type, behaviour, back-buffer size (the desktop's, there being
    // no window), format, windowed, multisampling, auto depth and its format.
    EXPECT_EQ(create->Args, (std::vector<int64>{0, D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, 1024,
                                                768, D3DFMT_A8R8G8B8, 1, 4, 1, D3DFMT_D24S8}));
    // The format reported is the one without alpha, although the device was created with
    // D3DFMT_A8R8G8B8.
    EXPECT_EQ(engine->GetBackBufferFormat(), uint32(D3DFMT_X8R8G8B8));
    EXPECT_EQ(engine->GetCurrentRenderTarget(), 0);
    GIRenderTarget* target = engine->GetRenderTarget(0);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(engine->GetRenderTarget(1), nullptr);
    EXPECT_EQ(target->GetViewportCount(), 1);
    // Start values that differ from the result, so that a GetRect writing nothing would fail.
    int x = -1, y = -1, w = 0, h = 0;
    target->GetViewport(0)->GetRect(x, y, w, h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 1024, 768}));
    float fov = 0, nearPlane = 0, farPlane = 0;
    target->GetViewport(0)->GetProjectionParams(fov, nearPlane, farPlane);
    // 1.0471976 is pi / 3, a field of view of 60 degrees in radians.
    EXPECT_FLOAT_EQ(fov, 1.0471976f);
    EXPECT_FLOAT_EQ(farPlane, 600.0f);
    // The primary's viewport reaches the device.
    const Platform::GDeviceCall* viewport = Recording->Last("SetViewport");
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->Args, (std::vector<int64>{0, 0, 1024, 768}));
    // A root frame of the target's size in the layout.
    GLayout* layout = engine->GetLayoutObject();
    ASSERT_NE(layout, nullptr);
    // The target holds only the handle of its root frame; the frame itself is looked up in the
    // layout.
    const GFrame* root = layout->GetFrame(target->GetRootFrame());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Width, 1024);
    EXPECT_EQ(root->Height, 768);
    // A multisample type the device lacks gives a plain back buffer.
    engine->Release();
    // Without this, Last could find the CreateDevice call of the first engine.
    Recording->ClearCalls();
    engine = new GEngine();
    ASSERT_EQ(engine->Initialize(nullptr, 8, true, true, nullptr, false, false, ScreenWidth, ScreenHeight),
              0);
    // The 8 asked for is replaced by 0 and the start still succeeds, so an unsupported count is no
    // error.
    EXPECT_EQ(Recording->Last("CreateDevice")->Args[7], 0);
    engine->Release();
}

TEST_F(EngineStartupTest, DefaultDeviceStatesFollowTheOptions)
{
    GEngine* engine = new GEngine();
    ASSERT_EQ(Start(*engine), 0);
    Platform::GDevice* device = engine->GetDevice();
    // Reused for all the queries. Each expected value differs from the one before it, so a query
    // that left the variable alone would be noticed.
    uint32 value = 0;
    ASSERT_TRUE(Platform::Succeeded(device->GetSamplerState(7, D3DSAMP_ADDRESSU, value)));
    EXPECT_EQ(value, uint32(D3DTADDRESS_CLAMP));
    device->GetSamplerState(3, D3DSAMP_MAXANISOTROPY, value);
    EXPECT_EQ(value, 16u);
    device->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, value);
    EXPECT_EQ(value, uint32(D3DTTFF_PROJECTED));
    device->GetRenderState(D3DRS_FILLMODE, value);
    EXPECT_EQ(value, uint32(D3DFILL_SOLID));
    // No frame is drawn in between: setting the option changes the device state at once. The same
    // holds for option 16 below.
    engine->SetOption(15, 1);
    device->GetRenderState(D3DRS_FILLMODE, value);
    EXPECT_EQ(value, uint32(D3DFILL_WIREFRAME));
    engine->SetOption(16, 1);
    device->GetSamplerState(5, D3DSAMP_SRGBTEXTURE, value);
    EXPECT_EQ(value, 1u);
    engine->Release();
}

// --- Fatal stops --------------------------------------------------------------

namespace
{
// Brings about the failure with the given result code and then starts through EngineInit, which
// stops the program with the message for it. It is meant for the child process of an exit check,
// as it replaces the platform and does not put it back. It uses a recorder of its own, so the
// fixture's stays unaltered.
void StartWithCode(int code)
{
    GEnginePlatform platform = GEnginePlatform::Default();
    auto recording = std::make_shared<GRecording>();
    switch (code)
    {
    case 1:
        platform.CreateGraphics = [](std::string*) { return std::unique_ptr<Platform::GGraphics>(); };
        break;
    case 2:
        recording->Fail("GetDeviceCaps", D3DERR_INVALIDCALL);
        break;
    case 3:
        recording->Fail("CreateDevice", D3DERR_OUTOFVIDEOMEMORY);
        break;
    case 4:
        // Vertex shaders stay as they were; a pixel shader version of 1.0 is enough for code 4.
        recording->Profile.Adapters[0].Caps.PixelShaderVersion = D3DPS_VERSION(1, 0);
        break;
    case 5:
        recording->Profile.Adapters[0].Caps.MaxStreams = 0;
        break;
    case 6:
        recording->Profile.Adapters[0].Caps.ZCmpCaps = 0;
        break;
    case 7:
        platform.CreatePhysicsSDK = [](uint32, Platform::GPhysicsOutputStream*)
        { return std::unique_ptr<Platform::GPhysicsSDK>(); };
        break;
    default:
        break;
    }
    // Codes 2 to 7 need working graphics to get as far as their failure; code 1 must keep the
    // factory that returns null.
    if (code != 1)
        platform.CreateGraphics = [recording](std::string*)
        { return Platform::CreateRecordingGraphics(recording); };
    GEngine::SetPlatform(platform);
    GEngineStartParams params;
    // Leaves the sound system out of it, so only the engine's own start can stop the program.
    params.SoundEnabled = 0;
    EngineInit::CreateEngine(params);
}
} // namespace

TEST_F(EngineStartupTest, StartFailuresStopWithTheirMessages)
{
    // Codes 1 and 2 share a message. The expected texts are regular expressions, hence the escaped
    // full stops.
    EXPECT_EXIT(StartWithCode(1), testing::ExitedWithCode(1), "Unable to initialize DirectX 9");
    EXPECT_EXIT(StartWithCode(2), testing::ExitedWithCode(1), "Unable to initialize DirectX 9");
    EXPECT_EXIT(StartWithCode(3), testing::ExitedWithCode(1),
                "Unable to initialize the default graphics card\\.");
    EXPECT_EXIT(StartWithCode(4), testing::ExitedWithCode(1),
                "Your graphics card doesn't support Pixel Shaders or Vertex Shaders\\.");
    EXPECT_EXIT(StartWithCode(5), testing::ExitedWithCode(1),
                "Your graphics driver doesn't support DirectX9 - install a newer one\\.");
    EXPECT_EXIT(StartWithCode(6), testing::ExitedWithCode(1),
                "Your graphics card doesn't reach the minimum requirements\\.");
    EXPECT_EXIT(StartWithCode(7), testing::ExitedWithCode(1),
                "In order to run Tessarine you need the AGEIA PhysX driver installed on your computer\\.\n\n"
                "Please reinstall the game and allow the AGEIA driver to install itself\\.");
    // Only 1 to 7 have messages; 0 is success and 8 lies past the last code, and both give null.
    EXPECT_EQ(EngineInit::StartupFailureMessage(0), nullptr);
    EXPECT_EQ(EngineInit::StartupFailureMessage(8), nullptr);
}

TEST_F(EngineStartupTest, SecondEngineIsFatal)
{
    // Both objects are in one scope, so the first is still alive when the second is constructed.
    EXPECT_EXIT(
        {
            GEngine first;
            GEngine second;
        },
        testing::ExitedWithCode(1), "Duplicate Engine creation");
}

TEST_F(EngineStartupTest, LeakedSceneIsFatalAtShutdown)
{
    // The scene returned by CreateScene is dropped without a release, so the engine still counts
    // one when it shuts down.
    EXPECT_EXIT(
        {
            GEngine* engine = new GEngine();
            Start(*engine);
            engine->CreateScene(false);
            engine->Release();
        },
        testing::ExitedWithCode(1), "1 scenes are leaked on shutdown");
}

// --- The start record -----------------------------------------------------------

TEST_F(EngineStartupTest, CreateAndDestroyEngineSetAndClearTheGlobals)
{
    EngineInit::DestroyEngine(); // nothing created: nothing happens
    EXPECT_EQ(EngineInit::GetEngine(), nullptr);

    // Set before the start, because the screen size in the parameters is filled in from the
    // desktop mode.
    Adapter().CurrentMode = Platform::GDeviceDisplayMode{1280, 1024, 60, D3DFMT_X8R8G8B8};
    GEngineStartParams params;
    params.SoundEnabled = 0;
    EngineInit::CreateEngine(params);
    // CreateEngine writes to the record it is given: the size was not set here and comes back as
    // 1280 x 1024.
    EXPECT_EQ(params.ScreenWidth, 1280u);
    EXPECT_EQ(params.ScreenHeight, 1024u);
    ASSERT_NE(EngineInit::GetEngine(), nullptr);
    // The global pointer and the engine's own notion of the current one must be the same object.
    EXPECT_EQ(EngineInit::GetEngine(), GEngine::GetCurrent());
    ASSERT_NE(EngineInit::GetLayout(), nullptr);
    EXPECT_EQ(EngineInit::GetLayout()->GetRefCount(), 2); // the engine's and the global's
    // With SoundEnabled at 0 no sound system is made, and the global stays null.
    EXPECT_EQ(EngineInit::GetSoundSys(), nullptr);
    // The core's cache path ("cache" by default) is set up under the home path.
    const GBaseString<char> cache = GEngine::GetCurrent()->GetCacheDirectory();
    EXPECT_STREQ(cache.CStr(), (GCoreProperties::Get().CachePath + "/").CStr());
    // The subdirectories exist as soon as the engine has started, before anything has been cached.
    EXPECT_TRUE(std::filesystem::is_directory(Dir / "cache/0"));
    EXPECT_TRUE(std::filesystem::is_directory(Dir / "cache/F"));

    // Has to give up the global's layout reference as well as the engine: the current layout is
    // null afterwards, which a reference left behind would prevent.
    EngineInit::DestroyEngine();
    EXPECT_EQ(EngineInit::GetEngine(), nullptr);
    EXPECT_EQ(EngineInit::GetLayout(), nullptr);
    EXPECT_EQ(GEngine::GetCurrent(), nullptr);
    EXPECT_EQ(GLayout::GetCurrent(), nullptr);
    // A second call finds nothing to destroy and must simply return.
    EngineInit::DestroyEngine();
}

// Tests run headless (SDL_VIDEODRIVER=offscreen): without the recorder the
// sound system gets the silent device, never the system's default output.
TEST_F(EngineStartupTest, SoundSystemGetsTheRecorderDeviceWhenAskedAndElseTheSilentOneHeadless)
{
    // The silent device is expected only in a headless run, so the test stops here if that does
    // not hold.
    ASSERT_TRUE(Platform::IsHeadless());
    for (uint8 record : {uint8(0), uint8(1)})
    {
        // SoundEnabled keeps its default here, which starts the sound system, unlike in the tests
        // that set it to 0.
        GEngineStartParams params;
        params.RecordSound = record;
        EngineInit::CreateEngine(params);
        // The global has the interface type; the cast reaches the concrete class for the mixer and
        // device queries, and gives null for any other implementation.
        GSoundSys* sound = dynamic_cast<GSoundSys*>(EngineInit::GetSoundSys());
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->IsMixerRunning());
        EXPECT_EQ(sound->GetDeviceType(), record ? GSoundSys::DeviceWavRecorder : GSoundSys::DeviceSilent);
        // Needed inside the loop, since the second pass creates an engine again.
        EngineInit::DestroyEngine();
        EXPECT_EQ(EngineInit::GetSoundSys(), nullptr);
    }
    const std::string log = Log();
    EXPECT_NE(log.find("<0> GSoundSys: Initialized (MT).\r\n"), std::string::npos);
}

TEST_F(EngineStartupTest, SoundSystemStartsItsMixerOnce)
{
    GSoundSys* sound = new GSoundSys();
    EXPECT_FALSE(sound->IsMixerRunning());
    EXPECT_TRUE(sound->InitializeMT(nullptr, GSoundSys::DeviceSilent, true));
    // The repeated call still reports success but only logs that the mixer exists; it does not
    // start another.
    EXPECT_TRUE(sound->InitializeMT(nullptr, GSoundSys::DeviceSilent, true));
    EXPECT_TRUE(sound->Update());
    sound->CleanupSoundPrototypes();
    // A return of 0 means the last reference is gone, so the object must not be used after this;
    // only the log is read.
    EXPECT_EQ(sound->Release(), 0);
    EXPECT_NE(Log().find("<0> MixerThread != NULL, already initialized.\r\n"), std::string::npos);
}
