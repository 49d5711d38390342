// The engine's start-up: the platform's graphics and physics factories,
// the adapter and its caps checked against what the renderers need, the
// display modes, the device information logged and the render path chosen.

#include <cstdarg>
#include <cstring>
#include <string>

#include "core/base/Logger.h"
#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/ShaderRecords.h"
#include "engine/resources/MaterialTable.h"
#include "engine/resources/TextureTable.h"
#include "engine/system/EngineVideoMemory.h"
#include "engine/system/ErrorStream.h"
#include "platform/Ascii.h"
#include "platform/Format.h"

namespace
{
constexpr const char* kEngineStartupSource = "3d/Engine";

// The factories live in a function static, built from Default on first use. SetPlatform writes
// through the same reference, so Initialize sees whatever was set last.
GEnginePlatform& PlatformFactories()
{
    static GEnginePlatform platform = GEnginePlatform::Default();
    return platform;
}

// Low 16 bits of a shader version as the caps report it: major in the high
// byte, minor in the low byte.
uint32 ShaderVersion(uint32 version)
{
    // Direct3D version tokens carry a shader type mark in the high 16 bits. Masking makes versions
    // comparable as plain numbers: 0xFFFE0300 becomes 0x0300, which is above 0x0200.
    return version & 0xFFFFu;
}
} // namespace

// Tells whether a description names a renderer that runs on the processor. The text is copied,
// case-folded and searched for each known name, so the name may stand anywhere in it: "SwiftShader
// Device" matches through "swiftshader". A null description counts as no match.
bool GEngine::IsProcessorRenderer(const char* description)
{
    if (description == nullptr)
        return false;
    // Keep new entries in lower case, because they are compared with the folded text and are not
    // folded themselves.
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

// Wraps the platform's own creation functions in callables, so that SetPlatform can swap either of
// them without Initialize changing.
GEnginePlatform GEnginePlatform::Default()
{
    GEnginePlatform platform;
    platform.CreateGraphics = [](std::string* failure) { return Platform::CreateGLGraphics(failure); };
    platform.CreatePhysicsSDK = [](uint32 version, Platform::GPhysicsOutputStream* output)
    { return Platform::CreatePhysicsSDK(version, output); };
    return platform;
}

// Replaces both factories at once and must run before Initialize to have an effect on it. An empty
// CreateGraphics leads to failure code 1, and an empty CreatePhysicsSDK to code 7, because the
// object stays null.
void GEngine::SetPlatform(const GEnginePlatform& platform)
{
    PlatformFactories() = platform;
}

// Logs the formatted reason and hands the code back unchanged, so a failed check can log and leave
// in one return statement. The caller passes its own __LINE__, which makes the log point at the
// check and not at this helper. The function name logged is GEngine::Initialize even when
// CheckCaps or ChooseRenderPath calls it, as both run on its behalf.
int GEngine::Fail(int line, int code, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    GVFormat(text, int(sizeof text), format, args);
    va_end(args);
    GLogger::SetLocation(kEngineStartupSource, line, "GEngine::Initialize");
    // The finished text goes through "%s", so a percent sign in it is not read as another format.
    GLogger::Message(0, "%s", text);
    return code;
}

// Brings the engine up in a fixed order: graphics object, adapter, caps check, display modes,
// primary render target, device information, render path, physics. Returns 0 on success or the
// code of the first step that failed: 1 for no graphics object, 2 for a failed query, 3 for the
// render target, 4 to 6 for missing capabilities and 7 for physics.
// EngineInit::StartupFailureMessage maps the same numbers, so a new code needs an entry there too.
int GEngine::Initialize(GWindowHandle window, uint32 multiSampleType, bool hardwareVertexProcessing,
                        bool hardwareDevice, const GRTTIUnits* units, bool disableDX9Path,
                        bool onlyDX8ATIPath, uint32& screenWidth, uint32& screenHeight)
{
    using namespace Platform;

    // Null units leave the engine's present ones in place.
    if (units != nullptr)
        Units = *units;

    // The graphics object comes first here: the video memory is read from it.
    std::string failure;
    if (PlatformFactories().CreateGraphics)
        Graphics = PlatformFactories().CreateGraphics(&failure);
    if (Graphics == nullptr)
    {
        // The factory's own reason, if it gave one, is logged ahead of the general failure line.
        if (!failure.empty())
            GLogger::Message(0, "%s", failure.c_str());
        return Fail(__LINE__, 1, "Direct3DCreate9 failed");
    }
    GetVideoMemory(*Graphics);

    // The adapter: the first one, unless the profiling adapter is present,
    // which also needs the reference device type.
    Adapter = D3DADAPTER_DEFAULT;
    // Only a first choice: the loop below forces the reference type when it finds the profiling
    // adapter, whatever hardwareDevice says.
    DeviceType = hardwareDevice ? D3DDEVTYPE_HAL : D3DDEVTYPE_REF;
    const uint32 adapters = Graphics->GetAdapterCount();
    for (uint32 i = 0; i < adapters; ++i)
    {
        GAdapterIdentifier identifier;
        // An adapter that cannot be identified is passed over and does not fail the start-up.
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
    // Written before the later checks, so the caller gets the display size even if a later step
    // fails.
    screenWidth = DisplayMode.Width;
    screenHeight = DisplayMode.Height;

    result = Graphics->GetAdapterIdentifier(Adapter, 0, AdapterIdentifier);
    if (Failed(result))
        return Fail(__LINE__, 2, "%s: %s", "GetAdapterIdentifier", ResultName(result));
    // The last byte of both strings is forced to zero, since they are printed with %s just below
    // and must end inside their arrays.
    AdapterIdentifier.Driver[sizeof AdapterIdentifier.Driver - 1] = 0;
    AdapterIdentifier.Description[sizeof AdapterIdentifier.Description - 1] = 0;
    GLogger::Message(0, "  Driver %s", AdapterIdentifier.Driver);
    GLogger::Message(0, "  Description %s", AdapterIdentifier.Description);
    GLogger::Message(0, "  VendorId 0x%08X  DeviceId 0x%08X", AdapterIdentifier.VendorId,
                     AdapterIdentifier.DeviceId);
    GLogger::Message(0, "  SubSysId 0x%08X  Revision 0x%08X", AdapterIdentifier.SubSysId,
                     AdapterIdentifier.Revision);

    // These caps come from the adapter before a device exists, so an unsuitable card is refused
    // before a render target is built.
    GDeviceCaps caps;
    result = Graphics->GetDeviceCaps(Adapter, DeviceType, caps);
    if (Failed(result))
        return Fail(__LINE__, 2, "%s: %s", "GetDeviceCaps", ResultName(result));
    if (const int code = CheckCaps(caps))
        return code;

    // CreateDevice passes BehaviorFlags on, so they have to be set before the primary target is
    // created below.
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
    // The primary target must sit in slot 0, because the lines below store, remove and select it
    // by that fixed index. Any other slot means a target was added earlier, and start-up stops.
    const int slot = RenderTargets.Add();
    if (slot != 0)
    {
        G_LOG_LOCATION(kEngineStartupSource, "GEngine::Initialize");
        GLogger::Panic("First render target index should be 0");
    }
    GRenderTarget* primary = new GRenderTarget(*this);
    // The table holds the target before it is initialized, so the failure branch has to delete the
    // object and also free its slot. Doing only the first would leave a dangling pointer in slot
    // 0.
    RenderTargets[0] = primary;
    if (primary->CreateWindowed(0, window, true, multiSampleType,
                                GRenderTarget::FlagDepth | GRenderTarget::FlagStencil) != 0)
    {
        delete primary;
        RenderTargets.Remove(0);
        return Fail(__LINE__, 3, "CreateWindowed failed");
    }
    CurrentRenderTarget = 0;

    // Asked again, this time from the created device. The engine's stored limits and shader
    // versions are taken from this answer and not from the adapter's.
    GDeviceCaps deviceCaps;
    result = Device->GetDeviceCaps(deviceCaps);
    if (Failed(result))
        return Fail(__LINE__, 2, "%s: %s", "GetDeviceCaps", ResultName(result));
    // Must stay ahead of ChooseRenderPath: despite its name it also stores VertexShaderVersion and
    // PixelShaderVersion, which that method compares.
    LogDeviceInformation(deviceCaps);
    LogUnhonouredOptions(deviceCaps);
    SetDefaultDeviceStates();
    BufferTable->CreateDynamicVB();
    BufferTable->CreateDynamicIB();
    BufferTable->CreateStandardVertexFormats();

    if (const int code = ChooseRenderPath(disableDX9Path, onlyDX8ATIPath))
        return code;
    // By now the render path and the options that depend on it are settled.
    ShaderRecords->CreateShaderTable();

    MaterialTable->LoadFallbackMaterial();

    if (PlatformFactories().CreatePhysicsSDK)
        PhysicsSDK = PlatformFactories().CreatePhysicsSDK(kPhysicsSDKVersion, &ErrorStream::Get());
    // A missing factory and a factory that returned nothing both end here.
    if (PhysicsSDK == nullptr)
        return 7;
    PhysicsSDK->InitCooking();

    GLogger::Message(0, "Rendering engine successfully initialized");
    GLogger::Message(0, "%s", "");
    return 0;
}

// Replaces the engine's device with one made from the adapter, device type and behavior flags that
// Initialize chose. Returns true only when Device holds a usable object, and on failure Device is
// null.
bool GEngine::CreateDevice(GWindowHandle window, Platform::GPresentParameters& parameters)
{
    using namespace Platform;
    // The engine lets go of the old device before asking for a new one, so a failed attempt does
    // not bring the old one back.
    Device.reset();
    const GResult result = Graphics->CreateDevice(Adapter, DeviceType, window, BehaviorFlags, parameters, Device);
    // Success is believed only together with a non-null device.
    if (Succeeded(result) && Device != nullptr)
        return true;
    Device.reset();
    // When the call claimed success but gave no device, result is no error, so D3DERR_NOTAVAILABLE
    // is logged in its place.
    GLogger::Message(0, "%s: %s", "CreateDevice", ResultName(Failed(result) ? result : D3DERR_NOTAVAILABLE));
    return false;
}

// Compares the adapter's caps with what the renderers need and returns 0 or the code of the first
// shortfall. Order matters for the message the player sees: a card lacking both 1.1 shaders and
// large textures reports 4, not 6.
int GEngine::CheckCaps(const Platform::GDeviceCaps& caps)
{
    using namespace Platform;
    // 0x0101 is version 1.1. A pixel shader token of 0xFFFF0104 is cut to 0x0104 and passes, while
    // 0xFFFF0100 is cut to 0x0100 and fails.
    if ((caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) == 0 ||
        ShaderVersion(caps.VertexShaderVersion) < 0x0101 || ShaderVersion(caps.PixelShaderVersion) < 0x0101)
        return Fail(__LINE__, 4, "The card doesn't support 1.1 shaders");
    if (caps.MaxStreams < 1 || (caps.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET) == 0)
        return Fail(__LINE__, 5, "The driver doesn't support DDI9");
    // Both sides must reach 2048, so a limit of 4096 x 1024 is refused.
    if (caps.MaxTextureWidth < 2048 || caps.MaxTextureHeight < 2048)
        return Fail(__LINE__, 6, "Maximum texture size is too small (%d x %d)", int(caps.MaxTextureWidth),
                    int(caps.MaxTextureHeight));
    constexpr uint32 allCompares = 0xFF; // NEVER .. ALWAYS
    // Each compare function has its own bit, eight in all, and the masked value must equal the
    // whole mask. Testing for nonzero would accept a card with just one of them.
    if ((caps.ZCmpCaps & allCompares) != allCompares)
        return Fail(__LINE__, 6, "Not all Z compare types are supported!");
    if ((caps.AlphaCmpCaps & allCompares) != allCompares)
        return Fail(__LINE__, 6, "Not all alpha compare types are supported!");
    constexpr uint32 majorBlends = 0x3FF; // ZERO .. INVDESTCOLOR
    // The mask covers the ten lowest blend bits. D3DPBLENDCAPS_SRCALPHASAT and
    // D3DPBLENDCAPS_BLENDFACTOR lie above it, so they are logged later but not required.
    if ((caps.SrcBlendCaps & majorBlends) != majorBlends)
        return Fail(__LINE__, 6, "Not all major source blend types are supported!");
    if ((caps.DestBlendCaps & majorBlends) != majorBlends)
        return Fail(__LINE__, 6, "Not all major destination blend types are supported!");
    // The POW2 bit is a restriction, not a feature. A card passes with the bit clear, or with it
    // set if the conditional bit allows other sizes under limits.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0 &&
        (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) == 0)
        return Fail(__LINE__, 6, "Non power of 2 texture support required");
    if ((caps.PrimitiveMiscCaps & D3DPMISCCAPS_MASKZ) == 0 ||
        (caps.PrimitiveMiscCaps & D3DPMISCCAPS_COLORWRITEENABLE) == 0)
        return Fail(__LINE__, 6, "Z-write or color write cannot be disabled!");
    static constexpr uint32 formats[] = {D3DFMT_DXT1, D3DFMT_DXT5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8,
                                         D3DFMT_V8U8};
    // Every format must work as an ordinary texture alongside the current display format, so
    // DisplayMode has to be read before this runs.
    for (const uint32 format : formats)
        if (Failed(Graphics->CheckDeviceFormat(Adapter, DeviceType, DisplayMode.Format, 0, D3DRTYPE_TEXTURE,
                                               format)))
            return Fail(__LINE__, 6, "Some required texture formats are not supported!");
    return 0;
}

// Rebuilds the list of display modes, with one entry per size and its refresh rates collected
// inside. Modes of 800x600 at 60, 1024x768 at 60 and 1024x768 at 75 give two entries, the second
// holding 60 and 75. It then records which multisample types the adapter offers.
void GEngine::EnumerateDisplayModes()
{
    using namespace Platform;
    DisplayModes.Clear();
    const uint32 count = Graphics->GetAdapterModeCount(Adapter, D3DFMT_X8R8G8B8);
    for (uint32 i = 0; i < count; ++i)
    {
        GDeviceDisplayMode mode;
        // A mode that cannot be read, or that comes back in another format, is left out of the
        // list.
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
        // First time this size is seen: the new entry starts with the size, and the rate is added
        // below as for a known size.
        if (found < 0)
        {
            found = DisplayModes.AddEmpty();
            DisplayModes[found].Width = mode.Width;
            DisplayModes[found].Height = mode.Height;
        }
        DisplayModes[found].RefreshRates.Add(int(mode.RefreshRate));
    }

    // The masks are filled by OR, so they must start from zero or bits from an earlier run would
    // remain.
    MultiSample16Windowed = 0;
    MultiSample32Windowed = 0;
    MultiSample32FullScreen = 0;
    // Bit n stands for multisample type n, so support for type 4 sets 0x10. Types 0 and 1 mean
    // none and non-maskable in Direct3D and are not probed, which leaves the two lowest bits
    // clear.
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
// Pairs a capability bit with the name to print for it.
struct GCapFlag
{
    const char* Name;
    uint32 Bit;
};

// Prints one Yes or No line per listed flag. Bits of value that are not in the list are not
// reported.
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

// Writes the device's caps to the log and then, at the end, keeps the ones the engine works with.
// Removing the call as mere logging would leave the shader versions and texture limits unset for
// the steps that follow in Initialize.
void GEngine::LogDeviceInformation(const Platform::GDeviceCaps& caps)
{
    // Also the text printed for a device type the switch does not know.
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
    // The major number is in bits 8 to 15 and the minor in bits 0 to 7, so 0xFFFE0300 prints as
    // 3.0.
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

    // Takes the smaller of the device's limit and GTextureTable::MaxStages, so the stage count
    // does not exceed what the texture table allows.
    TextureStages =
        caps.MaxSimultaneousTextures < uint32(GTextureTable::MaxStages) ? caps.MaxSimultaneousTextures : GTextureTable::MaxStages;
    // Stored without the type mark, so that ChooseRenderPath can compare them directly with values
    // such as 0x0200.
    VertexShaderVersion = ShaderVersion(caps.VertexShaderVersion);
    PixelShaderVersion = ShaderVersion(caps.PixelShaderVersion);
    // A reported limit of 0 is replaced by 16, so the stored value is never 0; a limit of 8 stays
    // 8.
    MaxAnisotropy = caps.MaxAnisotropy != 0 ? caps.MaxAnisotropy : 16;
    AnisotropicMagnification = (caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC) != 0 ? 1 : 0;
    Caps[kCapColourCursor] = (caps.CursorCaps & D3DCURSORCAPS_COLOR) != 0 ? 1 : 0;
}

// Only tells the log that gamma-correct rendering will have no effect on this device. It changes
// neither the option nor any capability.
void GEngine::LogUnhonouredOptions(const Platform::GDeviceCaps& caps)
{
    using namespace Platform;
    // Gamma-correct rendering needs sRGB texture reads and linear
    // presentation; a device without them draws as if the option were off.
    const bool srgbReads = Succeeded(Graphics->CheckDeviceFormat(
        Adapter, DeviceType, DisplayMode.Format, D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8));
    const bool linearPresentation = (caps.Caps3 & D3DCAPS3_LINEAR_TO_SRGB_PRESENTATION) != 0;
    // Both parts are needed, so having just one of them still leads to the message, which names
    // the missing part.
    if (srgbReads && linearPresentation)
        return;
    GLogger::Message(0, "Engine: option %d (gamma-correct rendering) is not honoured by this device (%s)",
                     int(kGammaCorrectRendering),
                     !srgbReads && !linearPresentation ? "no sRGB texture reads, no linear presentation"
                     : !srgbReads                      ? "no sRGB texture reads"
                                                       : "no linear presentation");
}

// Picks the first render path the device can run, trying DX9, then DX8 nVidia, then DX8 ATI, and
// sets the shadow method and the options that go with it. Returns 0, or code 6 if none fits. It
// reads the shader versions that LogDeviceInformation stored.
int GEngine::ChooseRenderPath(bool disableDX9Path, bool onlyDX8ATIPath)
{
    using namespace Platform;
    const uint32 format = DisplayMode.Format;
    // Vertex shader 3.0 implies instancing, so the format query runs only for older versions.
    // D3DFMT_INST is not a real surface format: drivers use the answer to announce instancing on
    // shader 2.0 hardware.
    const bool instancing =
        VertexShaderVersion >= 0x0300 ||
        Succeeded(Graphics->CheckDeviceFormat(Adapter, DeviceType, format, 0, D3DRTYPE_SURFACE, D3DFMT_INST));
    // Asks whether a depth buffer can also be sampled as a texture, which decides both the shadow
    // method and whether the nVidia path is open.
    const bool depthTextures = Succeeded(Graphics->CheckDeviceFormat(
        Adapter, DeviceType, format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24X8));
    // Reset first because only the DX9 branch raises them, so both DX8 paths run with all four at
    // 0.
    Options[kSoftParticles] = 0;
    Options[kPerPixelShading] = 0;
    Options[kWaterQuality] = 0;
    Options[kCloudShadows] = 0;

    // Pixel shader 2.0 alone is not enough: a 2.0 card without instancing falls through to the DX8
    // paths. Either flag also closes this branch.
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
        // Soft particles follow the R32F render target support just tested, so the option is 1
        // only where such targets exist.
        Options[kSoftParticles] = Caps[kCapR32FTargets];
        GLogger::Message(0, Caps[kCapR32FTargets] == 1 ? "Volumetric rendering supported"
                                         : "Volumetric rendering not supported");
        Options[kPerPixelShading] = 1;
        Options[kWaterQuality] = 3;
        Options[kCloudShadows] = 1;
        return 0;
    }
    // Here disableDX9Path no longer matters, so a DX9 card with depth textures lands on this path
    // when that flag is set. onlyDX8ATIPath skips it.
    if (depthTextures && !onlyDX8ATIPath)
    {
        Caps[kCapRenderPath] = kRenderPathDX8NVidia;
        GLogger::Message(0, "Choosing DX8 nVidia path.");
        Caps[kCapShadowMethod] = 3;
        GLogger::Message(0, "Choosing depth texture shadow buffering.");
        return 0;
    }
    // 0x0104 is pixel shader 1.4. It is a lower bound, so a 3.0 card sent here by onlyDX8ATIPath
    // qualifies as well.
    if (PixelShaderVersion >= 0x0104)
    {
        Caps[kCapRenderPath] = kRenderPathDX8ATI;
        GLogger::Message(0, "Choosing DX8 ATI path");
        Caps[kCapShadowMethod] = 0;
        GLogger::Message(0, "Disabling shadow buffering");
        return 0;
    }
    // Reached with pixel shaders below 1.4 when depth textures are absent, or when onlyDX8ATIPath
    // ruled out the path that uses them.
    return Fail(__LINE__, 6, "Video cards with 1.1 shaders expected to support depth buffers");
}
