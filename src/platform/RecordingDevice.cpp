#include "platform/RecordingDevice.h"

#include <cstdio>
#include <cstring>

#include "platform/DeviceCore.h"
#include "platform/RecordingDeviceTrace.h"

namespace Platform
{
// ---------------------------------------------------------------------------
// Profile

void GGraphicsProfile::Support(uint32 format, uint32 resourceType, uint32 usage)
{
    for (GFormatSupport& f : Formats)
        if (f.Format == format && f.ResourceType == resourceType)
        {
            f.Usage |= usage;
            return;
        }
    Formats.push_back(GFormatSupport{format, resourceType, usage});
}

void GGraphicsProfile::Unsupport(uint32 format)
{
    for (size_t i = Formats.size(); i-- > 0;)
        if (Formats[i].Format == format)
            Formats.erase(Formats.begin() + ptrdiff_t(i));
}

GGraphicsProfile DefaultRecordingProfile()
{
    GGraphicsProfile p;
    GAdapterProfile a;
    std::snprintf(a.Identifier.Driver, sizeof(a.Identifier.Driver), "%s", "recording.drv");
    std::snprintf(a.Identifier.Description, sizeof(a.Identifier.Description), "%s",
                  "Recording Graphics Adapter");
    std::snprintf(a.Identifier.DeviceName, sizeof(a.Identifier.DeviceName), "%s", "\\\\.\\DISPLAY1");
    a.Identifier.VendorId = 0x10DE;
    a.Identifier.DeviceId = 0x0391;
    a.CurrentMode = GDeviceDisplayMode{1024, 768, 60, D3DFMT_X8R8G8B8};
    const uint32 sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    for (const auto& s : sizes)
    {
        a.Modes.push_back(GDeviceDisplayMode{s[0], s[1], 60, D3DFMT_X8R8G8B8});
        a.Modes.push_back(GDeviceDisplayMode{s[0], s[1], 75, D3DFMT_X8R8G8B8});
        a.Modes.push_back(GDeviceDisplayMode{s[0], s[1], 60, D3DFMT_R5G6B5});
    }

    GDeviceCaps& c = a.Caps;
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANMANAGERESOURCE;
    c.Caps3 =
        D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD | D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c.CursorCaps = D3DCURSORCAPS_COLOR;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWRASTERIZATION |
                D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY;
    c.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES |
                 D3DDEVCAPS2_VERTEXELEMENTSCANSHARESTREAMOFFSET;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                          D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP |
                          D3DPMISCCAPS_SEPARATEALPHABLEND;
    c.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_ANISOTROPY |
                   D3DPRASTERCAPS_DEPTHBIAS | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS;
    c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = c.DestBlendCaps = 0x3FFF;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP |
                    D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP |
                    D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_PROJECTED;
    c.TextureFilterCaps = c.CubeTextureFilterCaps = c.VolumeTextureFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
        D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
        D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    c.TextureAddressCaps = c.VolumeTextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                                                        D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER |
                                                        D3DPTADDRESSCAPS_INDEPENDENTUV;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxVolumeExtent = 512;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 4096;
    c.MaxAnisotropy = 16;
    c.MaxVertexW = 1e10f;
    c.StencilCaps = 0x1FF;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.MaxUserClipPlanes = 6;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(3, 0);
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = D3DPS_VERSION(3, 0);
    c.PixelShader1xMaxValue = 65504.0f;
    c.NumSimultaneousRTs = 4;
    c.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                              D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N |
                  D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    c.MaxVertexShader30InstructionSlots = c.MaxPixelShader30InstructionSlots = 32768;
    p.Adapters.push_back(a);

    const uint32 filter = D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_WRAPANDMIP | D3DUSAGE_DYNAMIC;
    const uint32 textures[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,     D3DFMT_R5G6B5,  D3DFMT_A1R5G5B5,
                               D3DFMT_A4R4G4B4, D3DFMT_L8,           D3DFMT_A8,      D3DFMT_A8L8,
                               D3DFMT_V8U8,     D3DFMT_Q8W8V8U8,     D3DFMT_DXT1,    D3DFMT_DXT3,
                               D3DFMT_DXT5,     D3DFMT_R16F,         D3DFMT_G16R16F, D3DFMT_A16B16G16R16F,
                               D3DFMT_R32F,     D3DFMT_A32B32G32R32F};
    for (uint32 f : textures)
    {
        p.Support(f, D3DRTYPE_TEXTURE, filter);
        p.Support(f, D3DRTYPE_CUBETEXTURE, filter);
        p.Support(f, D3DRTYPE_VOLUMETEXTURE, filter);
        p.Support(f, D3DRTYPE_SURFACE, 0);
    }
    const uint32 targets[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,      D3DFMT_R5G6B5, D3DFMT_R16F,
                              D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F, D3DFMT_R32F};
    for (uint32 f : targets)
    {
        p.Support(f, D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING);
        p.Support(f, D3DRTYPE_CUBETEXTURE, D3DUSAGE_RENDERTARGET);
        p.Support(f, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET);
    }
    const uint32 depths[] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};
    for (uint32 f : depths)
    {
        p.Support(f, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL);
        p.Support(f, D3DRTYPE_TEXTURE, D3DUSAGE_DEPTHSTENCIL);
    }
    for (uint32 type : {2u, 4u})
        for (uint32 f :
             {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16})
        {
            p.MultiSample.push_back(GMultiSampleSupport{f, true, type, 1});
            p.MultiSample.push_back(GMultiSampleSupport{f, false, type, 1});
        }
    return p;
}

// ---------------------------------------------------------------------------
// Calls

std::string GDeviceCall::Text() const
{
    std::string s = Name + "(";
    for (size_t i = 0; i < Args.size(); ++i)
    {
        if (i)
            s += ", ";
        s += std::to_string(Args[i]);
    }
    for (size_t i = 0; i < Floats.size(); ++i)
    {
        if (i || !Args.empty())
            s += ", ";
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%g", double(Floats[i]));
        s += buffer;
    }
    if (!Data.empty())
        s += ", <" + std::to_string(Data.size()) + " bytes>";
    s += ")";
    if (!Out.empty())
    {
        s += " ->";
        for (int64 v : Out)
            s += " " + std::to_string(v);
    }
    s += " = ";
    s += ResultName(Result);
    return s;
}

GRecording::GRecording(GGraphicsProfile profile) : Profile(std::move(profile)) {}

void GRecording::Fail(const std::string& call, GResult result, int32 times)
{
    Failures.push_back(Failure{call, result, times});
}

void GRecording::ClearFailures()
{
    Failures.clear();
}

size_t GRecording::Begin(const char* name)
{
    Calls.emplace_back();
    Calls.back().Name = name;
    return Calls.size() - 1;
}

GResult GRecording::Injected(const char* name)
{
    for (size_t i = 0; i < Failures.size(); ++i)
    {
        Failure& f = Failures[i];
        if (f.Call != name || f.Times == 0)
            continue;
        GResult r = f.Result;
        if (f.Times > 0 && --f.Times == 0)
            Failures.erase(Failures.begin() + ptrdiff_t(i));
        return r;
    }
    return D3D_OK;
}

size_t GRecording::Count(const std::string& name) const
{
    size_t n = 0;
    for (const GDeviceCall& c : Calls)
        n += c.Name == name;
    return n;
}

std::vector<const GDeviceCall*> GRecording::Named(const std::string& name) const
{
    std::vector<const GDeviceCall*> out;
    for (const GDeviceCall& c : Calls)
        if (c.Name == name)
            out.push_back(&c);
    return out;
}

const GDeviceCall* GRecording::Last(const std::string& name) const
{
    for (size_t i = Calls.size(); i-- > 0;)
        if (Calls[i].Name == name)
            return &Calls[i];
    return nullptr;
}

std::string GRecording::Text() const
{
    std::string s;
    for (const GDeviceCall& c : Calls)
        s += c.Text() + "\n";
    return s;
}

// ---------------------------------------------------------------------------
// Call recording

GTrace::GTrace(GRecording* recording, const char* name, std::initializer_list<int64> args)
    : Recording(recording)
{
    if (recording == nullptr)
        return;
    InjectedResult = recording->Injected(name);
    if (!recording->Enabled)
        return;
    Index = recording->Begin(name);
    recording->Calls[Index].Args.assign(args.begin(), args.end());
}

void GTrace::Floats(const float* values, uint32 count)
{
    if (Active() && values != nullptr)
        Recording->Calls[Index].Floats.insert(Recording->Calls[Index].Floats.end(), values, values + count);
}

void GTrace::Data(const void* bytes, uint32 count)
{
    if (Active() && bytes != nullptr)
    {
        const uint8* b = static_cast<const uint8*>(bytes);
        Recording->Calls[Index].Data.assign(b, b + count);
    }
}

void GTrace::Out(int64 value)
{
    if (Active())
        Recording->Calls[Index].Out.push_back(value);
}

GResult GTrace::Done(GResult result)
{
    if (Active())
        Recording->Calls[Index].Result = result;
    return result;
}

// ---------------------------------------------------------------------------
// The device in memory: the core's checks and state, contents kept in
// memory, answers from the profile. Recording wraps it (below).

class GMemoryDevice final : public GDeviceCore
{
public:
    GMemoryDevice(const GDeviceCaps& caps, std::shared_ptr<GRecording> recording)
        : GDeviceCore(caps), Recording(std::move(recording))
    {
        Recording->LiveDevice = this;
    }
    ~GMemoryDevice() override
    {
        ShutdownDevice();
        if (Recording->LiveDevice == this)
            Recording->LiveDevice = nullptr;
    }

    GResult Reset(GPresentParameters& parameters) override
    {
        GResult r = GDeviceCore::Reset(parameters);
        if (Succeeded(r) && Recording->CooperativeLevel() == D3DERR_DEVICENOTRESET)
            Recording->SetCooperativeLevel(D3D_OK);
        return r;
    }

    bool Contents(GDeviceHandle handle, uint32 level, uint32 face, std::vector<uint8>& bytes)
    {
        GObject* o = Find(handle);
        if (o == nullptr)
            return false;
        if (o->Kind == GObjectKind::Surface && o->Container != 0)
        {
            face = o->Face;
            level = o->Level;
            o = Find(o->Container);
            if (o == nullptr)
                return false;
        }
        if (o->Memory.empty() || level >= o->Levels || face >= o->Faces)
            return false;
        bytes = o->Memory[o->IsBuffer() || o->Kind == GObjectKind::Surface ? 0 : face * o->Levels + level];
        return true;
    }

protected:
    bool KeepsMemory(const GObject& o) const override
    {
        return o.IsTexture() || o.IsBuffer() || o.Kind == GObjectKind::Surface;
    }

    bool FormatSupported(uint32 format, uint32 resourceType, uint32 usage) const override
    {
        for (const GFormatSupport& f : Recording->Profile.Formats)
            if (f.Format == format && f.ResourceType == resourceType && (f.Usage & usage) == usage)
                return true;
        return false;
    }

    bool MultiSampleSupported(uint32 format, uint32 type, uint32 quality) const override
    {
        for (const GMultiSampleSupport& m : Recording->Profile.MultiSample)
            if (m.Format == format && m.Type == type && quality < m.QualityLevels)
                return true;
        return false;
    }

    void WindowSize(GWindowHandle, uint32& width, uint32& height) override
    {
        width = Recording->Profile.WindowWidth;
        height = Recording->Profile.WindowHeight;
    }

    GResult CooperativeLevel() override { return Recording->CooperativeLevel(); }
    GResult BackendCreate(GDeviceHandle, GObject&) override { return D3D_OK; }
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

    GResult BackendQueryResult(GObject& query, uint32& pixels) override
    {
        if (query.QueryPolls < Recording->QueryPendingPolls)
        {
            query.QueryPolls++;
            return S_FALSE;
        }
        pixels = Recording->OcclusionPixels;
        return D3D_OK;
    }

    void BackendGammaRamp(const GGammaRamp&) override {}
    GResult BackendCursor(uint32, uint32, const std::vector<uint8>&, uint32, uint32) override
    {
        return D3D_OK;
    }
    void BackendCursorPosition(int32, int32) override {}
    void BackendShowCursor(bool) override {}

private:
    std::shared_ptr<GRecording> Recording; // the record outlives the device
};

bool GRecording::ReadContents(GDeviceHandle object, uint32 level, uint32 face,
                              std::vector<uint8>& bytes) const
{
    return LiveDevice != nullptr && LiveDevice->Contents(object, level, face, bytes);
}

// ---------------------------------------------------------------------------
// The recording graphics object

namespace
{
class GRecordingGraphics final : public GGraphics
{
public:
    explicit GRecordingGraphics(std::shared_ptr<GRecording> recording) : Recording(std::move(recording)) {}

    uint32 GetAdapterCount() override
    {
        GTrace t(Recording.get(), "GetAdapterCount", {});
        return uint32(t.Done(GResult(Recording->Profile.Adapters.size())));
    }

    GResult GetAdapterIdentifier(uint32 adapter, uint32 flags, GAdapterIdentifier& identifier) override
    {
        GTrace t(Recording.get(), "GetAdapterIdentifier", {adapter, flags});
        if (t.Injected())
            return t.Done(t.Injected());
        if (adapter >= Recording->Profile.Adapters.size())
            return t.Done(D3DERR_INVALIDCALL);
        identifier = Recording->Profile.Adapters[adapter].Identifier;
        return t.Done(D3D_OK);
    }

    uint32 GetAdapterModeCount(uint32 adapter, uint32 format) override
    {
        GTrace t(Recording.get(), "GetAdapterModeCount", {adapter, format});
        if (adapter >= Recording->Profile.Adapters.size())
            return uint32(t.Done(0));
        uint32 n = 0;
        for (const GDeviceDisplayMode& m : Recording->Profile.Adapters[adapter].Modes)
            n += m.Format == format;
        return uint32(t.Done(GResult(n)));
    }

    GResult EnumAdapterModes(uint32 adapter, uint32 format, uint32 mode, GDeviceDisplayMode& result) override
    {
        GTrace t(Recording.get(), "EnumAdapterModes", {adapter, format, mode});
        if (t.Injected())
            return t.Done(t.Injected());
        if (adapter >= Recording->Profile.Adapters.size())
            return t.Done(D3DERR_INVALIDCALL);
        uint32 n = 0;
        for (const GDeviceDisplayMode& m : Recording->Profile.Adapters[adapter].Modes)
            if (m.Format == format && n++ == mode)
            {
                result = m;
                return t.Done(D3D_OK);
            }
        return t.Done(D3DERR_INVALIDCALL);
    }

    GResult GetAdapterDisplayMode(uint32 adapter, GDeviceDisplayMode& mode) override
    {
        GTrace t(Recording.get(), "GetAdapterDisplayMode", {adapter});
        if (t.Injected())
            return t.Done(t.Injected());
        if (adapter >= Recording->Profile.Adapters.size())
            return t.Done(D3DERR_INVALIDCALL);
        mode = Recording->Profile.Adapters[adapter].CurrentMode;
        return t.Done(D3D_OK);
    }

    GResult CheckDeviceFormat(uint32 adapter, uint32 deviceType, uint32 adapterFormat, uint32 usage,
                              uint32 resourceType, uint32 checkFormat) override
    {
        GTrace t(Recording.get(), "CheckDeviceFormat",
                 {adapter, deviceType, adapterFormat, usage, resourceType, checkFormat});
        if (t.Injected())
            return t.Done(t.Injected());
        if (adapter >= Recording->Profile.Adapters.size())
            return t.Done(D3DERR_INVALIDCALL);
        for (const GFormatSupport& f : Recording->Profile.Formats)
            if (f.Format == checkFormat && f.ResourceType == resourceType && (f.Usage & usage) == usage)
                return t.Done(D3D_OK);
        return t.Done(D3DERR_NOTAVAILABLE);
    }

    GResult CheckDeviceMultiSampleType(uint32 adapter, uint32 deviceType, uint32 surfaceFormat, bool windowed,
                                       uint32 multiSampleType, uint32* qualityLevels) override
    {
        GTrace t(Recording.get(), "CheckDeviceMultiSampleType",
                 {adapter, deviceType, surfaceFormat, windowed, multiSampleType});
        if (qualityLevels)
            *qualityLevels = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        if (adapter >= Recording->Profile.Adapters.size() || multiSampleType > 16)
            return t.Done(D3DERR_INVALIDCALL);
        if (multiSampleType == D3DMULTISAMPLE_NONE)
        {
            if (qualityLevels)
                *qualityLevels = 1;
            return t.Done(D3D_OK);
        }
        for (const GMultiSampleSupport& m : Recording->Profile.MultiSample)
            if (m.Format == surfaceFormat && m.Windowed == windowed && m.Type == multiSampleType)
            {
                if (qualityLevels)
                    *qualityLevels = m.QualityLevels;
                return t.Done(D3D_OK);
            }
        return t.Done(D3DERR_NOTAVAILABLE);
    }

    GResult CheckDepthStencilMatch(uint32 adapter, uint32 deviceType, uint32 adapterFormat,
                                   uint32 renderTargetFormat, uint32 depthStencilFormat) override
    {
        GTrace t(Recording.get(), "CheckDepthStencilMatch",
                 {adapter, deviceType, adapterFormat, renderTargetFormat, depthStencilFormat});
        if (t.Injected())
            return t.Done(t.Injected());
        if (adapter >= Recording->Profile.Adapters.size())
            return t.Done(D3DERR_INVALIDCALL);
        bool depth = false, target = false;
        for (const GFormatSupport& f : Recording->Profile.Formats)
        {
            if (f.ResourceType != D3DRTYPE_SURFACE)
                continue;
            depth |= f.Format == depthStencilFormat && (f.Usage & D3DUSAGE_DEPTHSTENCIL);
            target |= f.Format == renderTargetFormat && (f.Usage & D3DUSAGE_RENDERTARGET);
        }
        return t.Done(depth && target ? D3D_OK : D3DERR_NOTAVAILABLE);
    }

    GResult GetDeviceCaps(uint32 adapter, uint32 deviceType, GDeviceCaps& caps) override
    {
        GTrace t(Recording.get(), "GetDeviceCaps", {adapter, deviceType});
        if (t.Injected())
            return t.Done(t.Injected());
        if (adapter >= Recording->Profile.Adapters.size() || deviceType < D3DDEVTYPE_HAL ||
            deviceType > D3DDEVTYPE_NULLREF)
            return t.Done(D3DERR_INVALIDCALL);
        caps = Recording->Profile.Adapters[adapter].Caps;
        caps.DeviceType = deviceType;
        caps.AdapterOrdinal = adapter;
        return t.Done(D3D_OK);
    }

    GResult CreateDevice(uint32 adapter, uint32 deviceType, GWindowHandle focusWindow, uint32 behaviorFlags,
                         GPresentParameters& parameters, std::unique_ptr<GDevice>& device) override
    {
        GTrace t(Recording.get(), "CreateDevice",
                 {adapter, deviceType, behaviorFlags, parameters.BackBufferWidth, parameters.BackBufferHeight,
                  parameters.BackBufferFormat, parameters.Windowed, parameters.MultiSampleType,
                  parameters.EnableAutoDepthStencil, parameters.AutoDepthStencilFormat});
        device.reset();
        if (t.Injected())
            return t.Done(t.Injected());
        if (adapter >= Recording->Profile.Adapters.size() || deviceType < D3DDEVTYPE_HAL ||
            deviceType > D3DDEVTYPE_REF)
            return t.Done(D3DERR_INVALIDCALL);
        if (!(behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                               D3DCREATE_MIXED_VERTEXPROCESSING)))
            return t.Done(D3DERR_INVALIDCALL);
        GDeviceCaps caps = Recording->Profile.Adapters[adapter].Caps;
        caps.DeviceType = deviceType;
        caps.AdapterOrdinal = adapter;
        GPresentParameters p = parameters;
        if (p.DeviceWindow == nullptr)
            p.DeviceWindow = focusWindow;
        auto created = std::make_unique<GMemoryDevice>(caps, Recording);
        GResult r = created->InitializeDevice(p);
        if (Failed(r))
            return t.Done(r);
        parameters = p;
        device = CreateRecordingDevice(std::move(created), Recording);
        return t.Done(D3D_OK);
    }

    GResult GetVideoMemory(uint32& megabytes) override
    {
        GTrace t(Recording.get(), "GetVideoMemory", {});
        megabytes = 0;
        if (t.Injected())
            return t.Done(t.Injected());
        megabytes = Recording->Profile.VideoMemoryMB;
        t.Out(megabytes);
        return t.Done(D3D_OK);
    }

private:
    std::shared_ptr<GRecording> Recording;
};
} // namespace

std::unique_ptr<GGraphics> CreateRecordingGraphics(std::shared_ptr<GRecording> recording)
{
    if (!recording)
        return nullptr;
    return std::make_unique<GRecordingGraphics>(std::move(recording));
}
} // namespace Platform