#include "engine/include/Engine.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <thread>

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "core/math/Elementary.h"
#include "engine/2d/Layout.h"
#include "engine/include/EngineOptions.h"
#include "engine/system/EngineEffectResources.h"
#include "engine/system/EngineVideoMemory.h"
#include "engine/system/ErrorStream.h"
#include "engine/render/RenderTarget.h"
#include "engine/scene/Scene.h"
#include "platform/Ascii.h"
#include "platform/Format.h"
#include "engine/cache/Cache.h"
#include "engine/model/ModelTable.h"
#include "engine/render/BufferTable.h"
#include "engine/render/Query.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/ShaderRecords.h"
#include "engine/resources/FontTable.h"
#include "engine/resources/MaterialTable.h"
#include "engine/resources/TextureTable.h"

namespace
{
constexpr const char* kEngineSource = "3d/Engine";

GEngine* CurrentEngine = nullptr;

GEnginePlatform& PlatformFactories()
{
    static GEnginePlatform platform = GEnginePlatform::Default();
    return platform;
}

// What changing an option does (options past kPerPixelShading have no side
// effect in the engine).
enum class GOptionEffect : uint8
{
    None,
    ResetDevice,       // the scenes' off-screen buffers follow it (only while scenes exist)
    ShadowBufferView,  // loads or releases the debugging view's texture
    TextureFilters,    // filtered textures get their filter set again
    ReloadTextures,    // dependent materials, then textures from files, reload
    DefaultStates,     // the default device states are set again
    InvalidateTerrain, // every scene's terrain rebuilds its detail
};

struct GOptionDesc
{
    int32 Default;
    GOptionEffect Effect;
    bool RefusedOnDX8; // the DX8 paths cannot draw it: SetOption keeps the old value
};

using E = GOptionEffect;
constexpr GOptionDesc kOptionTable[kEngineOptionCount] = {
    {0, E::ResetDevice, false},       // kShadowMethod
    {512, E::ResetDevice, false},     // kWaterBuffer1Width
    {512, E::ResetDevice, false},     // kWaterBuffer1Height
    {512, E::ResetDevice, false},     // kWaterBuffer2Width
    {512, E::ResetDevice, false},     // kWaterBuffer2Height
    {512, E::ResetDevice, false},     // kParticleDepthWidth
    {512, E::ResetDevice, false},     // kParticleDepthHeight
    {512, E::ResetDevice, false},     // kUnusedOption7
    {1024, E::ResetDevice, false},    // kShadowBufferSize
    {0, E::ShadowBufferView, false},  // kShowShadowBuffer
    {0, E::None, false},              // kModelRenderOption10
    {1, E::TextureFilters, false},    // kTextureFiltering
    {1, E::TextureFilters, false},    // kAnisotropy
    {1, E::ReloadTextures, false},    // kTextureDetail
    {0, E::ReloadTextures, false},    // kMipLevelColouring
    {0, E::DefaultStates, false},     // kFillMode
    // The OpenGL back end cannot honour this one: it offers neither sRGB
    // texture reads nor linear presentation, and the engine logs so at
    // start-up (GEngine::LogUnhonouredOptions).
    {0, E::DefaultStates, false},     // kGammaCorrectRendering
    {0, E::InvalidateTerrain, false}, // kTerrainDetail
    {2, E::None, false},              // kBumpMapping
    {0, E::None, false},              // kSceneOption19
    {1, E::None, false},              // kLazyShaderCompile
    {0, E::ResetDevice, true},        // kSoftParticles
    {0, E::ReloadTextures, true},     // kPerPixelShading
    {0, E::None, false},              // kOpaqueSortMode
    {0, E::None, false},              // kUnusedOption24
    {0, E::None, false},              // kUnusedOption25
    {1, E::None, false},              // kUnusedOption26
    {0, E::None, false},              // kUnusedOption27
    {0, E::None, false},              // kUnusedOption28
    {0, E::None, false},              // kModelRenderOption29
    {0, E::None, true},               // kWaterQuality
    {0, E::None, true},               // kCloudShadows
    {1, E::None, false},              // kViewportSceneOption32
    {1, E::None, false},              // kMaterialOption33
    {0, E::None, false},              // kParticleOption34
};

// Low 16 bits of a shader version as the caps report it: major in the high
// byte, minor in the low byte.
uint32 ShaderVersion(uint32 version)
{
    return version & 0xFFFFu;
}
} // namespace

bool GEngine::IsProcessorRenderer(const char* description)
{
    if (description == nullptr)
        return false;
    static const char* const kProcessorRendererNames[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                                          "swiftshader"};
    std::string folded(description);
    for (char& c : folded)
        c = FoldAscii(c);
    for (const char* name : kProcessorRendererNames)
        if (folded.find(name) != std::string::npos)
            return true;
    return false;
}

GEnginePlatform GEnginePlatform::Default()
{
    GEnginePlatform platform;
    platform.CreateGraphics = [](std::string* failure) { return Platform::CreateGLGraphics(failure); };
    platform.CreatePhysicsSDK = [](uint32 version, Platform::GPhysicsOutputStream* output)
    { return Platform::CreatePhysicsSDK(version, output); };
    return platform;
}

void GEngine::SetPlatform(const GEnginePlatform& platform)
{
    PlatformFactories() = platform;
}

GEngine* GEngine::GetCurrent()
{
    return CurrentEngine;
}

// ---------------------------------------------------------------------------
// Construction and shutdown.

GEngine::GEngine()
    : TextureTable(std::make_unique<GTextureTable>(*this)),
      MaterialTable(std::make_unique<GMaterialTable>(*this)), FontTable(std::make_unique<GFontTable>()),
      ModelTable(std::make_unique<GModelTable>(*this)), BufferTable(std::make_unique<GBufferTable>(*this)),
      RenderQueue(std::make_unique<GRenderQueue>(*this, *BufferTable)),
      ShaderRecords(std::make_unique<GShaderRecords>(*this)), Cache(std::make_unique<GAssetCache>()),
      QueryTable(std::make_unique<GQueryTable>(*this)),
      EffectResources(std::make_unique<GEngineEffectResources>(*this))
{
    if (CurrentEngine != nullptr)
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::GEngine");
        GLogger::Panic("Duplicate Engine creation");
    }
    CurrentEngine = this;
    SetEffectResources(EffectResources.get());
    KeepEngineOptionsFile = !LoadEngineOptions();
    for (int i = 0; i < kEngineOptionCount; ++i)
        Options[i] = kOptionTable[i].Default;
    OptionUpdateInProgress = 0;
    ResetPending = 0;
    std::memset(Caps, 0, sizeof Caps);
}

GEngine::~GEngine()
{
    SaveEngineOptions(KeepEngineOptionsFile);
    if (Scenes.GetUsedCount() > 0)
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::~GEngine");
        GLogger::Panic("%d scenes are leaked on shutdown", Scenes.GetUsedCount());
    }
    QueryTable->DestroyAllQueries();
    ShaderRecords->DestroyShaderTable();
    // Models hold materials and animation references.
    ModelTable->DestroyModelPrototypes();
    ModelTable->DestroyAnimationPrototypes();
    DestroyEffectPrototypes();
    // Prototypes released what they held through it above.
    if (::GetEffectResources() == EffectResources.get())
        SetEffectResources(nullptr);
    MaterialTable->ReleaseFallbackMaterial();
    if (ShadowBufferDebugTexture != 0)
    {
        ReleaseTexture(ShadowBufferDebugTexture);
        ShadowBufferDebugTexture = 0;
    }
    if (Device != nullptr)
        BufferTable->ReleaseAll();

    // The primary target goes before the device it draws with (released
    // below). After a start-up that failed before it was made there is none.
    if (RenderTargets.IsValidIndex(0))
    {
        delete RenderTargets[0];
        RenderTargets.Remove(0);
    }
    if (RenderTargets.GetUsedCount() > 0)
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::~GEngine");
        GLogger::Panic("RenderTargets leaked on shutdown");
    }
    if (!RenderTargetStack.IsEmpty())
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::~GEngine");
        GLogger::Panic("RenderTargetStack leaked on shutdown");
    }

    if (Layout != nullptr)
    {
        Layout->Release();
        Layout = nullptr;
    }
    Device.reset();
    if (PhysicsSDK != nullptr)
        PhysicsSDK->CloseCooking();
    PhysicsSDK.reset();
    Graphics.reset();

    GLogger::Message(0, "Engine: 3D Engine shutdown completed");
    CurrentEngine = nullptr;
}

// ---------------------------------------------------------------------------
// Start-up.

int GEngine::Fail(int line, int code, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    GVFormat(text, int(sizeof text), format, args);
    va_end(args);
    GLogger::SetLocation(kEngineSource, line, "GEngine::Initialize");
    GLogger::Message(0, "%s", text);
    return code;
}

int GEngine::Initialize(GWindowHandle window, uint32 multiSampleType, bool hardwareVertexProcessing,
                        bool hardwareDevice, const GRTTIUnits* units, bool disableDX9Path,
                        bool onlyDX8ATIPath, uint32& screenWidth, uint32& screenHeight)
{
    using namespace Platform;

    if (units != nullptr)
        Units = *units;

    // The graphics object comes first here: the video memory is read from it.
    std::string failure;
    if (PlatformFactories().CreateGraphics)
        Graphics = PlatformFactories().CreateGraphics(&failure);
    if (Graphics == nullptr)
    {
        if (!failure.empty())
            GLogger::Message(0, "%s", failure.c_str());
        return Fail(__LINE__, 1, "Direct3DCreate9 failed");
    }
    GetVideoMemory(*Graphics);

    // The adapter: the first one, unless the profiling adapter is present,
    // which also needs the reference device type.
    Adapter = D3DADAPTER_DEFAULT;
    DeviceType = hardwareDevice ? D3DDEVTYPE_HAL : D3DDEVTYPE_REF;
    const uint32 adapters = Graphics->GetAdapterCount();
    for (uint32 i = 0; i < adapters; ++i)
    {
        GAdapterIdentifier identifier;
        if (Failed(Graphics->GetAdapterIdentifier(i, 0, identifier)))
            continue;
        // 17 bytes: the description must end where the name ends.
        if (std::memcmp(identifier.Description, ProfilingAdapter, 17) == 0)
        {
            Adapter = i;
            DeviceType = D3DDEVTYPE_REF;
            Caps[kCapProfilingAdapter] = 1;
            break;
        }
    }

    GResult result = Graphics->GetAdapterDisplayMode(Adapter, DisplayMode);
    if (Failed(result))
        return Fail(__LINE__, 2, "%s: %s", "GetAdapterDisplayMode", ResultName(result));
    screenWidth = DisplayMode.Width;
    screenHeight = DisplayMode.Height;

    result = Graphics->GetAdapterIdentifier(Adapter, 0, AdapterIdentifier);
    if (Failed(result))
        return Fail(__LINE__, 2, "%s: %s", "GetAdapterIdentifier", ResultName(result));
    AdapterIdentifier.Driver[sizeof AdapterIdentifier.Driver - 1] = 0;
    AdapterIdentifier.Description[sizeof AdapterIdentifier.Description - 1] = 0;
    GLogger::Message(0, "  Driver %s", AdapterIdentifier.Driver);
    GLogger::Message(0, "  Description %s", AdapterIdentifier.Description);
    GLogger::Message(0, "  VendorId 0x%08X  DeviceId 0x%08X", AdapterIdentifier.VendorId,
                     AdapterIdentifier.DeviceId);
    GLogger::Message(0, "  SubSysId 0x%08X  Revision 0x%08X", AdapterIdentifier.SubSysId,
                     AdapterIdentifier.Revision);

    GDeviceCaps caps;
    result = Graphics->GetDeviceCaps(Adapter, DeviceType, caps);
    if (Failed(result))
        return Fail(__LINE__, 2, "%s: %s", "GetDeviceCaps", ResultName(result));
    if (const int code = CheckCaps(caps))
        return code;

    if (hardwareVertexProcessing)
    {
        BehaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        GLogger::Message(0, "Engine: Using hardware vertexprocessing");
    }
    else
    {
        BehaviorFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        GLogger::Message(0, "Engine: Using software vertexprocessing");
    }

    EnumerateDisplayModes();

    Layout = new GLayout();
    const int slot = RenderTargets.Add();
    if (slot != 0)
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::Initialize");
        GLogger::Panic("First render target index should be 0");
    }
    GRenderTarget* primary = new GRenderTarget(*this);
    RenderTargets[0] = primary;
    if (primary->CreateWindowed(0, window, true, multiSampleType,
                                GRenderTarget::FlagDepth | GRenderTarget::FlagStencil) != 0)
    {
        delete primary;
        RenderTargets.Remove(0);
        return Fail(__LINE__, 3, "CreateWindowed failed");
    }
    CurrentRenderTarget = 0;

    GDeviceCaps deviceCaps;
    result = Device->GetDeviceCaps(deviceCaps);
    if (Failed(result))
        return Fail(__LINE__, 2, "%s: %s", "GetDeviceCaps", ResultName(result));
    LogDeviceInformation(deviceCaps);
    LogUnhonouredOptions(deviceCaps);
    SetDefaultDeviceStates();
    BufferTable->CreateDynamicVB();
    BufferTable->CreateDynamicIB();
    BufferTable->CreateStandardVertexFormats();

    if (const int code = ChooseRenderPath(disableDX9Path, onlyDX8ATIPath))
        return code;
    ShaderRecords->CreateShaderTable();

    MaterialTable->LoadFallbackMaterial();

    if (PlatformFactories().CreatePhysicsSDK)
        PhysicsSDK = PlatformFactories().CreatePhysicsSDK(kPhysicsSDKVersion, &ErrorStream::Get());
    if (PhysicsSDK == nullptr)
        return 7;
    PhysicsSDK->InitCooking();

    GLogger::Message(0, "Rendering engine successfully initialized");
    GLogger::Message(0, "%s", "");
    return 0;
}

bool GEngine::CreateDevice(GWindowHandle window, Platform::GPresentParameters& parameters)
{
    using namespace Platform;
    Device.reset();
    const GResult result = Graphics->CreateDevice(Adapter, DeviceType, window, BehaviorFlags, parameters, Device);
    if (Succeeded(result) && Device != nullptr)
        return true;
    Device.reset();
    GLogger::Message(0, "%s: %s", "CreateDevice", ResultName(Failed(result) ? result : D3DERR_NOTAVAILABLE));
    return false;
}

int GEngine::CheckCaps(const Platform::GDeviceCaps& caps)
{
    using namespace Platform;
    if ((caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) == 0 ||
        ShaderVersion(caps.VertexShaderVersion) < 0x0101 || ShaderVersion(caps.PixelShaderVersion) < 0x0101)
        return Fail(__LINE__, 4, "The card doesn't support 1.1 shaders");
    if (caps.MaxStreams < 1 || (caps.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET) == 0)
        return Fail(__LINE__, 5, "The driver doesn't support DDI9");
    if (caps.MaxTextureWidth < 2048 || caps.MaxTextureHeight < 2048)
        return Fail(__LINE__, 6, "Maximum texture size is too small (%d x %d)", int(caps.MaxTextureWidth),
                    int(caps.MaxTextureHeight));
    constexpr uint32 allCompares = 0xFF; // NEVER .. ALWAYS
    if ((caps.ZCmpCaps & allCompares) != allCompares)
        return Fail(__LINE__, 6, "Not all Z compare types are supported!");
    if ((caps.AlphaCmpCaps & allCompares) != allCompares)
        return Fail(__LINE__, 6, "Not all alpha compare types are supported!");
    constexpr uint32 majorBlends = 0x3FF; // ZERO .. INVDESTCOLOR
    if ((caps.SrcBlendCaps & majorBlends) != majorBlends)
        return Fail(__LINE__, 6, "Not all major source blend types are supported!");
    if ((caps.DestBlendCaps & majorBlends) != majorBlends)
        return Fail(__LINE__, 6, "Not all major destination blend types are supported!");
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0 &&
        (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) == 0)
        return Fail(__LINE__, 6, "Non power of 2 texture support required");
    if ((caps.PrimitiveMiscCaps & D3DPMISCCAPS_MASKZ) == 0 ||
        (caps.PrimitiveMiscCaps & D3DPMISCCAPS_COLORWRITEENABLE) == 0)
        return Fail(__LINE__, 6, "Z-write or color write cannot be disabled!");
    static constexpr uint32 formats[] = {D3DFMT_DXT1, D3DFMT_DXT5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8,
                                         D3DFMT_V8U8};
    for (const uint32 format : formats)
        if (Failed(Graphics->CheckDeviceFormat(Adapter, DeviceType, DisplayMode.Format, 0, D3DRTYPE_TEXTURE,
                                               format)))
            return Fail(__LINE__, 6, "Some required texture formats are not supported!");
    return 0;
}

void GEngine::EnumerateDisplayModes()
{
    using namespace Platform;
    DisplayModes.Clear();
    const uint32 count = Graphics->GetAdapterModeCount(Adapter, D3DFMT_X8R8G8B8);
    for (uint32 i = 0; i < count; ++i)
    {
        GDeviceDisplayMode mode;
        if (Failed(Graphics->EnumAdapterModes(Adapter, D3DFMT_X8R8G8B8, i, mode)) ||
            mode.Format != D3DFMT_X8R8G8B8)
            continue;
        int found = -1;
        for (int m = 0; m < DisplayModes.GetCount(); ++m)
            if (DisplayModes[m].Width == mode.Width && DisplayModes[m].Height == mode.Height)
            {
                found = m;
                break;
            }
        if (found < 0)
        {
            found = DisplayModes.AddEmpty();
            DisplayModes[found].Width = mode.Width;
            DisplayModes[found].Height = mode.Height;
        }
        DisplayModes[found].RefreshRates.Add(int(mode.RefreshRate));
    }

    MultiSample16Windowed = 0;
    MultiSample32Windowed = 0;
    MultiSample32FullScreen = 0;
    for (uint32 type = 2; type <= 15; ++type)
    {
        if (Succeeded(Graphics->CheckDeviceMultiSampleType(Adapter, DeviceType, D3DFMT_X8R8G8B8, true, type,
                                                           nullptr)))
            MultiSample32Windowed |= 1u << type;
        if (Succeeded(Graphics->CheckDeviceMultiSampleType(Adapter, DeviceType, D3DFMT_X8R8G8B8, false, type,
                                                           nullptr)))
            MultiSample32FullScreen |= 1u << type;
        if (Succeeded(Graphics->CheckDeviceMultiSampleType(Adapter, DeviceType, D3DFMT_R5G6B5, true, type,
                                                           nullptr)))
            MultiSample16Windowed |= 1u << type;
    }
}

namespace
{
struct GCapFlag
{
    const char* Name;
    uint32 Bit;
};

void LogFlags(uint32 value, std::initializer_list<GCapFlag> flags)
{
    for (const GCapFlag& flag : flags)
        GLogger::Message(1, " %s = %s", flag.Name, (value & flag.Bit) != 0 ? "Yes" : "No");
}

void LogSeparator()
{
    GLogger::Message(1, "%s", "----------------------------------------------------------------------");
}
} // namespace

void GEngine::LogDeviceInformation(const Platform::GDeviceCaps& caps)
{
    const char* type = "D3DDEVTYPE_HAL";
    switch (caps.DeviceType)
    {
    case D3DDEVTYPE_REF:
        type = "D3DDEVTYPE_REF";
        break;
    case D3DDEVTYPE_SW:
        type = "D3DDEVTYPE_SW";
        break;
    case D3DDEVTYPE_NULLREF:
        type = "D3DDEVTYPE_NULLREF";
        break;
    default:
        break;
    }
    GLogger::Message(1, " DeviceType = %s", type);
    LogSeparator();
    LogFlags(caps.Caps2, {{"D3DCAPS2_FULLSCREENGAMMA", D3DCAPS2_FULLSCREENGAMMA},
                          {"D3DCAPS2_CANMANAGERESOURCE", D3DCAPS2_CANMANAGERESOURCE},
                          {"D3DCAPS2_DYNAMICTEXTURES", D3DCAPS2_DYNAMICTEXTURES},
                          {"D3DCAPS2_CANAUTOGENMIPMAP", D3DCAPS2_CANAUTOGENMIPMAP}});
    LogSeparator();
    LogFlags(caps.Caps3, {{"D3DCAPS3_LINEAR_TO_SRGB_PRESENTATION", D3DCAPS3_LINEAR_TO_SRGB_PRESENTATION},
                          {"D3DCAPS3_COPY_TO_VIDMEM", D3DCAPS3_COPY_TO_VIDMEM},
                          {"D3DCAPS3_COPY_TO_SYSTEMMEM", D3DCAPS3_COPY_TO_SYSTEMMEM}});
    LogSeparator();
    LogFlags(caps.CursorCaps, {{"D3DCURSORCAPS_COLOR", D3DCURSORCAPS_COLOR}});
    LogSeparator();
    LogFlags(caps.PrimitiveMiscCaps,
             {{"D3DPMISCCAPS_CLIPPLANESCALEDPOINTS", D3DPMISCCAPS_CLIPPLANESCALEDPOINTS},
              {"D3DPMISCCAPS_CLIPTLVERTS", D3DPMISCCAPS_CLIPTLVERTS},
              {"D3DPMISCCAPS_BLENDOP", D3DPMISCCAPS_BLENDOP},
              {"D3DPMISCCAPS_INDEPENDENTWRITEMASKS", D3DPMISCCAPS_INDEPENDENTWRITEMASKS},
              {"D3DPMISCCAPS_FOGANDSPECULARALPHA", D3DPMISCCAPS_FOGANDSPECULARALPHA},
              {"D3DPMISCCAPS_SEPARATEALPHABLEND", D3DPMISCCAPS_SEPARATEALPHABLEND},
              {"D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS", D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS},
              {"D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING", D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING},
              {"D3DPMISCCAPS_FOGVERTEXCLAMPED", D3DPMISCCAPS_FOGVERTEXCLAMPED}});
    LogSeparator();
    LogFlags(caps.RasterCaps, {{"D3DPRASTERCAPS_ANISOTROPY", D3DPRASTERCAPS_ANISOTROPY},
                               {"D3DPRASTERCAPS_SCISSORTEST", D3DPRASTERCAPS_SCISSORTEST},
                               {"D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS", D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS},
                               {"D3DPRASTERCAPS_DEPTHBIAS", D3DPRASTERCAPS_DEPTHBIAS},
                               {"D3DPRASTERCAPS_MULTISAMPLE_TOGGLE", D3DPRASTERCAPS_MULTISAMPLE_TOGGLE}});
    LogSeparator();
    LogFlags(caps.SrcBlendCaps, {{"D3DPBLENDCAPS_SRCALPHASAT", D3DPBLENDCAPS_SRCALPHASAT},
                                 {"D3DPBLENDCAPS_BLENDFACTOR", D3DPBLENDCAPS_BLENDFACTOR}});
    LogFlags(caps.DestBlendCaps, {{"D3DPBLENDCAPS_SRCALPHASAT", D3DPBLENDCAPS_SRCALPHASAT},
                                  {"D3DPBLENDCAPS_BLENDFACTOR", D3DPBLENDCAPS_BLENDFACTOR}});
    LogSeparator();
    LogFlags(caps.TextureCaps, {{"D3DPTEXTURECAPS_POW2", D3DPTEXTURECAPS_POW2},
                                {"D3DPTEXTURECAPS_NONPOW2CONDITIONAL", D3DPTEXTURECAPS_NONPOW2CONDITIONAL},
                                {"D3DPTEXTURECAPS_MIPVOLUMEMAP", D3DPTEXTURECAPS_MIPVOLUMEMAP},
                                {"D3DPTEXTURECAPS_MIPCUBEMAP", D3DPTEXTURECAPS_MIPCUBEMAP},
                                {"D3DPTEXTURECAPS_CUBEMAP_POW2", D3DPTEXTURECAPS_CUBEMAP_POW2},
                                {"D3DPTEXTURECAPS_VOLUMEMAP_POW2", D3DPTEXTURECAPS_VOLUMEMAP_POW2}});
    LogSeparator();
    LogFlags(caps.TextureFilterCaps, {{"D3DPTFILTERCAPS_MAGFANISOTROPIC", D3DPTFILTERCAPS_MAGFANISOTROPIC}});
    LogSeparator();
    LogFlags(caps.TextureAddressCaps, {{"D3DPTADDRESSCAPS_MIRROR", D3DPTADDRESSCAPS_MIRROR},
                                       {"D3DPTADDRESSCAPS_BORDER", D3DPTADDRESSCAPS_BORDER},
                                       {"D3DPTADDRESSCAPS_MIRRORONCE", D3DPTADDRESSCAPS_MIRRORONCE}});
    LogFlags(caps.VolumeTextureAddressCaps, {{"D3DPTADDRESSCAPS_MIRROR", D3DPTADDRESSCAPS_MIRROR},
                                             {"D3DPTADDRESSCAPS_BORDER", D3DPTADDRESSCAPS_BORDER},
                                             {"D3DPTADDRESSCAPS_MIRRORONCE", D3DPTADDRESSCAPS_MIRRORONCE}});
    LogSeparator();
    GLogger::Message(1, " MaxTextureWidth = %d", int(caps.MaxTextureWidth));
    GLogger::Message(1, " MaxTextureHeight = %d", int(caps.MaxTextureHeight));
    GLogger::Message(1, " MaxAnisotropy = %d", int(caps.MaxAnisotropy));
    GLogger::Message(1, " MaxSimultaneousTextures = %d", int(caps.MaxSimultaneousTextures));
    GLogger::Message(1, " MaxUserClipPlanes = %d", int(caps.MaxUserClipPlanes));
    GLogger::Message(1, " MaxPointSize = %f", double(caps.MaxPointSize));
    GLogger::Message(1, " MaxPrimitiveCount = %d", int(caps.MaxPrimitiveCount));
    GLogger::Message(1, " MaxVertexIndex = %d", int(caps.MaxVertexIndex));
    GLogger::Message(1, " MaxStreams = %d", int(caps.MaxStreams));
    GLogger::Message(1, " MaxStreamStride = %d", int(caps.MaxStreamStride));
    LogSeparator();
    GLogger::Message(1, " VertexShaderVersion = %d.%d", int((caps.VertexShaderVersion >> 8) & 0xFF),
                     int(caps.VertexShaderVersion & 0xFF));
    GLogger::Message(1, " MaxVertexShaderConst = %d", int(caps.MaxVertexShaderConst));
    LogSeparator();
    GLogger::Message(1, " PixelShaderVersion = %d.%d", int((caps.PixelShaderVersion >> 8) & 0xFF),
                     int(caps.PixelShaderVersion & 0xFF));
    GLogger::Message(1, " PixelShader1xMaxValue = %f", double(caps.PixelShader1xMaxValue));
    LogSeparator();
    LogFlags(
        caps.DevCaps2,
        {{"D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES", D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES},
         {"D3DDEVCAPS2_VERTEXELEMENTSCANSHARESTREAMOFFSET", D3DDEVCAPS2_VERTEXELEMENTSCANSHARESTREAMOFFSET}});
    LogSeparator();
    LogFlags(caps.DeclTypes, {{"D3DDTCAPS_UBYTE4", D3DDTCAPS_UBYTE4},
                              {"D3DDTCAPS_UBYTE4N", D3DDTCAPS_UBYTE4N},
                              {"D3DDTCAPS_SHORT2N", D3DDTCAPS_SHORT2N},
                              {"D3DDTCAPS_SHORT4N", D3DDTCAPS_SHORT4N},
                              {"D3DDTCAPS_USHORT2N", D3DDTCAPS_USHORT2N},
                              {"D3DDTCAPS_USHORT4N", D3DDTCAPS_USHORT4N},
                              {"D3DDTCAPS_UDEC3", D3DDTCAPS_UDEC3},
                              {"D3DDTCAPS_DEC3N", D3DDTCAPS_DEC3N},
                              {"D3DDTCAPS_FLOAT16_2", D3DDTCAPS_FLOAT16_2},
                              {"D3DDTCAPS_FLOAT16_4", D3DDTCAPS_FLOAT16_4}});
    LogSeparator();
    LogSeparator();

    TextureStages =
        caps.MaxSimultaneousTextures < uint32(GTextureTable::MaxStages) ? caps.MaxSimultaneousTextures : GTextureTable::MaxStages;
    VertexShaderVersion = ShaderVersion(caps.VertexShaderVersion);
    PixelShaderVersion = ShaderVersion(caps.PixelShaderVersion);
    MaxAnisotropy = caps.MaxAnisotropy != 0 ? caps.MaxAnisotropy : 16;
    AnisotropicMagnification = (caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC) != 0 ? 1 : 0;
    Caps[kCapColourCursor] = (caps.CursorCaps & D3DCURSORCAPS_COLOR) != 0 ? 1 : 0;
}

void GEngine::LogUnhonouredOptions(const Platform::GDeviceCaps& caps)
{
    using namespace Platform;
    // Gamma-correct rendering needs sRGB texture reads and linear
    // presentation; a device without them draws as if the option were off.
    const bool srgbReads = Succeeded(Graphics->CheckDeviceFormat(
        Adapter, DeviceType, DisplayMode.Format, D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8));
    const bool linearPresentation = (caps.Caps3 & D3DCAPS3_LINEAR_TO_SRGB_PRESENTATION) != 0;
    if (srgbReads && linearPresentation)
        return;
    GLogger::Message(0, "Engine: option %d (gamma-correct rendering) is not honoured by this device (%s)",
                     int(kGammaCorrectRendering),
                     !srgbReads && !linearPresentation ? "no sRGB texture reads, no linear presentation"
                     : !srgbReads                      ? "no sRGB texture reads"
                                                       : "no linear presentation");
}

int GEngine::ChooseRenderPath(bool disableDX9Path, bool onlyDX8ATIPath)
{
    using namespace Platform;
    const uint32 format = DisplayMode.Format;
    const bool instancing =
        VertexShaderVersion >= 0x0300 ||
        Succeeded(Graphics->CheckDeviceFormat(Adapter, DeviceType, format, 0, D3DRTYPE_SURFACE, D3DFMT_INST));
    const bool depthTextures = Succeeded(Graphics->CheckDeviceFormat(
        Adapter, DeviceType, format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24X8));
    Options[kSoftParticles] = 0;
    Options[kPerPixelShading] = 0;
    Options[kWaterQuality] = 0;
    Options[kCloudShadows] = 0;

    if (PixelShaderVersion >= 0x0200 && instancing && !disableDX9Path && !onlyDX8ATIPath)
    {
        Caps[kCapRenderPath] = kRenderPathDX9;
        GLogger::Message(0, "Choosing DX9 path");
        if (depthTextures)
        {
            Caps[kCapShadowMethod] = 3;
            GLogger::Message(0, "Choosing depth texture shadow buffering");
        }
        else
        {
            Caps[kCapShadowMethod] = 5;
            GLogger::Message(0, "Choosing PS2.0 based shadow buffering");
        }
        Caps[kCapR32FTargets] = Succeeded(Graphics->CheckDeviceFormat(Adapter, DeviceType, format, D3DUSAGE_RENDERTARGET,
                                                        D3DRTYPE_TEXTURE, D3DFMT_R32F))
                      ? 1
                      : 0;
        Options[kSoftParticles] = Caps[kCapR32FTargets];
        GLogger::Message(0, Caps[kCapR32FTargets] == 1 ? "Volumetric rendering supported"
                                         : "Volumetric rendering not supported");
        Options[kPerPixelShading] = 1;
        Options[kWaterQuality] = 3;
        Options[kCloudShadows] = 1;
        return 0;
    }
    if (depthTextures && !onlyDX8ATIPath)
    {
        Caps[kCapRenderPath] = kRenderPathDX8NVidia;
        GLogger::Message(0, "Choosing DX8 nVidia path.");
        Caps[kCapShadowMethod] = 3;
        GLogger::Message(0, "Choosing depth texture shadow buffering.");
        return 0;
    }
    if (PixelShaderVersion >= 0x0104)
    {
        Caps[kCapRenderPath] = kRenderPathDX8ATI;
        GLogger::Message(0, "Choosing DX8 ATI path");
        Caps[kCapShadowMethod] = 0;
        GLogger::Message(0, "Disabling shadow buffering");
        return 0;
    }
    return Fail(__LINE__, 6, "Video cards with 1.1 shaders expected to support depth buffers");
}

// ---------------------------------------------------------------------------
// Options and caps.

void GEngine::SetOption(int index, int value)
{
    if (uint32(index) >= uint32(kEngineOptionCount))
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::SetOption");
        GLogger::Panic("Invalid option %d", index);
    }
    const GOptionDesc& option = kOptionTable[index];
    if (option.RefusedOnDX8 && Caps[kCapRenderPath] != kRenderPathDX9)
        return;
    const int32 old = Options[index];
    Options[index] = value;
    if (value != old)
        OptionChanged(index, old);
}

void GEngine::OptionChanged(int index, int oldValue)
{
    switch (kOptionTable[index].Effect)
    {
    case GOptionEffect::ResetDevice:
        if (Scenes.GetUsedCount() > 0)
            RequestReset();
        break;
    case GOptionEffect::ShadowBufferView:
        if (Options[kShowShadowBuffer] != 0 && oldValue == 0)
            LoadTexture(ShadowBufferDebugTexture, "editor/shadow_buffer_256.tga", false, false);
        else if (Options[kShowShadowBuffer] == 0)
        {
            ReleaseTexture(ShadowBufferDebugTexture);
            ShadowBufferDebugTexture = 0;
        }
        break;
    case GOptionEffect::TextureFilters:
        TextureTable->RefreshTextureFilters();
        break;
    case GOptionEffect::ReloadTextures:
        MaterialTable->ReloadMaterials();
        ReloadTextures();
        break;
    case GOptionEffect::DefaultStates:
        if (Device != nullptr)
            SetDefaultDeviceStates();
        break;
    case GOptionEffect::InvalidateTerrain:
        for (int i = Scenes.FindNextUsed(-1); i >= 0; i = Scenes.FindNextUsed(i))
            Scenes[i]->InvalidateTerrain();
        break;
    case GOptionEffect::None:
        break;
    }
}

void GEngine::RequestReset()
{
    if (OptionUpdateInProgress != 0)
        ResetPending = 1;
    else
        ResetDevice();
}

void GEngine::SetOptionWord(int index, int32 value)
{
    if (uint32(index) >= uint32(kEngineOptionCount))
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::SetOptionWord");
        GLogger::Panic("Invalid option %d", index);
    }
    Options[index] = value;
}

int GEngine::GetOption(int index)
{
    if (uint32(index) >= uint32(kEngineOptionCount))
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::GetOption");
        GLogger::Panic("Invalid option %d", index);
    }
    return Options[index];
}

void GEngine::BeginOptionUpdate()
{
    OptionUpdateInProgress = 1;
}

bool GEngine::EndOptionUpdate()
{
    OptionUpdateInProgress = 0;
    if (ResetPending != 0 || ResetOutstanding)
    {
        ResetPending = 0;
        return ResetDevice();
    }
    return true;
}

int GEngine::GetCap(int index)
{
    if (uint32(index) >= uint32(kEngineCapCount))
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::GetCap");
        GLogger::Panic("Invalid cap %d", index);
    }
    return Caps[index];
}

// ---------------------------------------------------------------------------
// Gamma and display modes.

void GEngine::SetGamma(float gamma)
{
    Platform::GGammaRamp ramp;
    for (int i = 0; i < 256; ++i)
    {
        float value = GMath::Pow(float(i) / 255.0f, 1.0f / gamma) * 65535.0f;
        // A gamma of 0, below 0 or not a number would leave the range.
        if (!(value > 0.0f))
            value = 0.0f;
        if (value > 65535.0f)
            value = 65535.0f;
        const uint16 entry = uint16(value);
        ramp.Red[i] = entry;
        ramp.Green[i] = entry;
        ramp.Blue[i] = entry;
    }
    if (Device != nullptr)
        Device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, ramp);
}

int GEngine::FindDisplayMode(int width, int height) const
{
    const int64 wanted = int64(width) * int64(height);
    int best = -1;
    int64 bestDifference = 0;
    for (int i = 0; i < DisplayModes.GetCount(); ++i)
    {
        const GDisplayMode& mode = DisplayModes[i];
        if (mode.RefreshRates.IsEmpty())
            continue;
        if (int64(mode.Width) == width && int64(mode.Height) == height)
            return i;
        const int64 difference = int64(mode.Width) * int64(mode.Height) - wanted;
        if (best < 0 || difference < bestDifference)
        {
            best = i;
            bestDifference = difference;
        }
    }
    return best;
}

bool GEngine::GetNextDisplayMode(int& width, int& height)
{
    const int next = FindDisplayMode(width, height) + 1;
    if (next < 0 || next >= DisplayModes.GetCount())
        return false;
    width = int(DisplayModes[next].Width);
    height = int(DisplayModes[next].Height);
    return true;
}

bool GEngine::GetPreviousDisplayMode(int& width, int& height)
{
    const int found = FindDisplayMode(width, height);
    const int previous = found - 1;
    if (found < 0 || previous < 0 || previous >= DisplayModes.GetCount())
        return false;
    width = int(DisplayModes[previous].Width);
    height = int(DisplayModes[previous].Height);
    return true;
}

int GEngine::GetDisplayModes(GArray<GResolution>& modes)
{
    modes.Resize(DisplayModes.GetCount());
    for (int i = 0; i < DisplayModes.GetCount(); ++i)
    {
        modes[i].Width = int(DisplayModes[i].Width);
        modes[i].Height = int(DisplayModes[i].Height);
    }
    return DisplayModes.GetCount();
}

int GEngine::GetRefreshRates(int width, int height, GArray<int>& rates)
{
    for (int i = 0; i < DisplayModes.GetCount(); ++i)
    {
        const GDisplayMode& mode = DisplayModes[i];
        if (int64(mode.Width) != width || int64(mode.Height) != height)
            continue;
        rates.Resize(mode.RefreshRates.GetCount());
        for (int r = 0; r < mode.RefreshRates.GetCount(); ++r)
            rates[r] = mode.RefreshRates[r];
        return mode.RefreshRates.GetCount();
    }
    return 0;
}

uint32 GEngine::GetWindowedMultiSampleTypes()
{
    switch (DisplayMode.Format)
    {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
        return MultiSample32Windowed;
    case D3DFMT_R5G6B5:
        return MultiSample16Windowed;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Layout, scenes and render targets.

GILayout* GEngine::GetLayout()
{
    if (Layout == nullptr)
        return nullptr;
    Layout->AddRef();
    return Layout;
}

GIScene* GEngine::CreateScene(bool withPhysics)
{
    const int index = Scenes.Add();
    GScene* scene = new GScene(*this, index, withPhysics);
    Scenes[index] = scene;
    return scene;
}

void GEngine::RemoveScene(int index)
{
    if (Scenes.IsValidIndex(index))
        Scenes.Remove(index);
}

GIRenderTarget* GEngine::GetRenderTarget(int index)
{
    return GetRenderTargetObject(index);
}

GRenderTarget* GEngine::GetRenderTargetObject(int index)
{
    // Indices come from callers that keep them across mode changes: an
    // index not in use answers null instead of reading outside the heap.
    return RenderTargets.IsValidIndex(index) ? RenderTargets[index] : nullptr;
}

int GEngine::CreateRenderTarget(GWindowHandle window, uint32 multiSampleType)
{
    const int slot = RenderTargets.Add();
    GRenderTarget* target = new GRenderTarget(*this);
    RenderTargets[slot] = target;
    target->CreateWindowed(slot, window, false, multiSampleType,
                           GRenderTarget::FlagDepth | GRenderTarget::FlagStencil);
    return slot;
}

int GEngine::CreateOffscreenRenderTarget(uint32 width, uint32 height, uint32 colourFormat, uint32 flags)
{
    const int slot = RenderTargets.Add();
    GRenderTarget* target = new GRenderTarget(*this);
    RenderTargets[slot] = target;
    target->CreateOffscreen(slot, width, height, colourFormat, flags);
    return slot;
}

void GEngine::DestroyRenderTarget(int index)
{
    if (!RenderTargets.IsValidIndex(index))
        return;
    delete RenderTargets[index];
    RenderTargets.Remove(index);
}

void GEngine::SelectRenderTarget(int index)
{
    RenderTargetStack.Push(CurrentRenderTarget);
    MakeRenderTargetCurrent(index);
}

void GEngine::UnselectRenderTarget()
{
    if (RenderTargetStack.IsEmpty())
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::UnselectRenderTarget");
        GLogger::Panic("called without SelectRenderTarget");
    }
    MakeRenderTargetCurrent(RenderTargetStack.Pop());
}

void GEngine::MakeRenderTargetCurrent(int index)
{
    if (index == CurrentRenderTarget)
        return;
    if (GRenderTarget* current = GetRenderTargetObject(CurrentRenderTarget))
        current->Unselect();
    CurrentRenderTarget = index;
    if (GRenderTarget* target = GetRenderTargetObject(index))
        target->Select();
}

bool GEngine::StartRender()
{
    if (RenderSemaphore != 0)
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::StartRender");
        GLogger::Message(0, "RenderSemaphore == true!");
        return false;
    }
    RenderSemaphore = 1;
    return true;
}

// ---------------------------------------------------------------------------
// Device reset and default states.

bool GEngine::ResetDevice()
{
    // Without a device nothing lives in the default pool.
    if (Device == nullptr || !RenderTargets.IsValidIndex(0))
        return true;
    // After a failed reset everything is released already.
    if (!ResetOutstanding)
    {
        for (int i = Scenes.FindNextUsed(-1); i >= 0; i = Scenes.FindNextUsed(i))
            Scenes[i]->ReleaseDynamicResources();
        BufferTable->UnsetVertexSource();
        BufferTable->UnsetIndexSource();
        BufferTable->ReleaseDynamicIB();
        BufferTable->ReleaseDynamicVB();
        for (int i = RenderTargets.FindNextUsed(0); i >= 0; i = RenderTargets.FindNextUsed(i))
            RenderTargets[i]->DestroyBuffers();
        QueryTable->ReleaseQueryObjects();
        if (Layout != nullptr)
            Layout->ReleaseVideoFrames();
    }

    const Platform::GResult result = RenderTargets[0]->ResetDevice();
    if (Platform::Failed(result))
    {
        // Nothing is rebuilt on a device that is not reset; the caller (the
        // graphics start among them) may try again with other parameters.
        ResetOutstanding = true;
        G_LOG_LOCATION(kEngineSource, "GEngine::ResetDevice");
        GLogger::Warning("%s: %s", "Reset failed", Platform::ResultName(result));
        return false;
    }
    ResetOutstanding = false;
    ++ResetCount;

    for (int i = RenderTargets.FindNextUsed(0); i >= 0; i = RenderTargets.FindNextUsed(i))
        RenderTargets[i]->CreateBuffers();
    // The reset bound the back buffer again: a selected further target is
    // set on the device once more, with its new surfaces, while the primary
    // holds its back buffer. (The primary's own viewports may not fit the
    // new back buffer until its caller resizes them.)
    if (CurrentRenderTarget != 0)
        if (GRenderTarget* current = GetRenderTargetObject(CurrentRenderTarget))
        {
            RenderTargets[0]->Unselect();
            current->Select();
        }
    for (int i = Scenes.FindNextUsed(-1); i >= 0; i = Scenes.FindNextUsed(i))
        Scenes[i]->CreateRenderBuffers();
    if (Layout != nullptr)
        Layout->RecoverVideoFrames();
    SetDefaultDeviceStates();
    BufferTable->CreateDynamicVB();
    BufferTable->CreateDynamicIB();
    return true;
}

void GEngine::SetDefaultDeviceStates()
{
    if (Device == nullptr)
        return;
    for (uint32 stage = 0; stage < TextureStages; ++stage)
    {
        TextureTable->ForgetStageStates(stage);
        Device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        Device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        Device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        Device->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, MaxAnisotropy);
        Device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        Device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        Device->SetSamplerState(stage, D3DSAMP_SRGBTEXTURE, Options[kGammaCorrectRendering] != 0 ? 1 : 0);
        Device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
    }
    Device->SetRenderState(D3DRS_DITHERENABLE, 1);
    Device->SetRenderState(D3DRS_LOCALVIEWER, 0);
    Device->SetRenderState(D3DRS_FILLMODE, Options[kFillMode] != 0 ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    GRenderBlock::ResetStateCache();
}
