#include "platform/DeviceCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/RecordingDevice.h"

namespace Platform
{
namespace
{
constexpr uint32 kIndexBits = 20;
constexpr uint32 kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32 kGenerationLimit = 1u << (32 - kIndexBits);
// One resource may not take more than this (a guard against sizes that
// only arithmetic overflow could make reasonable).
constexpr uint64 kMaxResourceBytes = uint64(1) << 30;

uint32 FloatBits(float f)
{
    uint32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

uint32 FullMipCount(uint32 w, uint32 h, uint32 d)
{
    uint32 size = std::max(w, std::max(h, d));
    uint32 levels = 1;
    while (size > 1)
    {
        size >>= 1;
        levels++;
    }
    return levels;
}

bool IsDepthFormat(uint32 format)
{
    return FormatLayout(format).Depth;
}

bool SamplerSlot(uint32 sampler, uint32& slot)
{
    if (sampler < kPixelSamplerCount)
        slot = sampler;
    else if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler <= D3DVERTEXTEXTURESAMPLER3)
        slot = kPixelSamplerCount + (sampler - D3DVERTEXTEXTURESAMPLER0);
    else
        return false;
    return true;
}

uint32 RenderStateDirty(uint32 state)
{
    switch (state)
    {
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA:
    case D3DRS_BLENDFACTOR:
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_COLORWRITEENABLE1:
    case D3DRS_COLORWRITEENABLE2:
    case D3DRS_COLORWRITEENABLE3:
        return kDirtyBlend;
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_TWOSIDEDSTENCILMODE:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
    case D3DRS_CCW_STENCILFUNC:
        return kDirtyDepthStencil;
    case D3DRS_CULLMODE:
    case D3DRS_FILLMODE:
    case D3DRS_DEPTHBIAS:
    case D3DRS_SLOPESCALEDEPTHBIAS:
    case D3DRS_MULTISAMPLEANTIALIAS:
        return kDirtyRaster;
    case D3DRS_SCISSORTESTENABLE:
        return kDirtyScissor;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_TEXTUREFACTOR:
        return kDirtyFixed;
    default:
        return 0;
    }
}

bool ValidStageState(uint32 type)
{
    return (type >= D3DTSS_COLOROP && type <= D3DTSS_TEXCOORDINDEX) || type == D3DTSS_BUMPENVLSCALE ||
           type == D3DTSS_BUMPENVLOFFSET || type == D3DTSS_TEXTURETRANSFORMFLAGS ||
           (type >= D3DTSS_COLORARG0 && type <= D3DTSS_RESULTARG) || type == D3DTSS_CONSTANT;
}

GDeviceRect Intersect(const GDeviceRect& a, const GDeviceRect& b)
{
    GDeviceRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
    return r;
}

bool Empty(const GDeviceRect& r)
{
    return r.Right <= r.Left || r.Bottom <= r.Top;
}

uint64 SubresourceBytes(uint32 format, uint32 w, uint32 h, uint32 d)
{
    return uint64(FormatPitch(format, w)) * FormatRows(format, h) * d;
}
} // namespace

// ---------------------------------------------------------------------------
// GTrace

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
// Objects

GDeviceCore::GDeviceCore(const GDeviceCaps& caps, GRecording* recording) : Caps(caps), Recording(recording)
{
    for (uint32 i = 0; i < 256; ++i)
    {
        uint16 v = uint16(i * 257);
        Gamma.Red[i] = Gamma.Green[i] = Gamma.Blue[i] = v;
    }
}

GDeviceCore::~GDeviceCore() = default;

GObject* GDeviceCore::Find(GDeviceHandle handle) const
{
    uint32 index = handle & kIndexMask;
    if (index == 0 || index > Slots.size())
        return nullptr;
    const Slot& slot = Slots[index - 1];
    if (!slot.Object || slot.Generation != (handle >> kIndexBits))
        return nullptr;
    return slot.Object.get();
}

GObject* GDeviceCore::Find(GDeviceHandle handle, GObjectKind kind) const
{
    GObject* o = Find(handle);
    return o != nullptr && o->Kind == kind ? o : nullptr;
}

GDeviceHandle GDeviceCore::Insert(std::unique_ptr<GObject> object)
{
    uint32 index;
    if (!FreeSlots.empty())
    {
        index = FreeSlots.back();
        FreeSlots.pop_back();
    }
    else
    {
        if (Slots.size() >= kIndexMask)
            return 0;
        Slots.emplace_back();
        index = uint32(Slots.size() - 1);
    }
    Slots[index].Object = std::move(object);
    return (Slots[index].Generation << kIndexBits) | (index + 1);
}

GResult GDeviceCore::CreateObject(std::unique_ptr<GObject> object, GDeviceHandle& handle)
{
    GObject* raw = object.get();
    handle = Insert(std::move(object));
    if (handle == 0)
        return E_OUTOFMEMORY;
    GResult r = BackendCreate(handle, *raw);
    if (Failed(r))
    {
        raw->Refs = 0;
        raw->Bindings = 0;
        Destroy(handle);
        handle = 0;
    }
    return r;
}

void GDeviceCore::Bind(GDeviceHandle handle)
{
    if (GObject* o = Find(handle))
        o->Bindings++;
}

void GDeviceCore::Unbind(GDeviceHandle handle)
{
    GObject* o = Find(handle);
    if (o == nullptr || o->Bindings == 0)
        return;
    if (--o->Bindings == 0 && o->Refs == 0)
        Destroy(handle);
}

void GDeviceCore::Destroy(GDeviceHandle handle)
{
    uint32 index = (handle & kIndexMask) - 1;
    std::unique_ptr<GObject> object = std::move(Slots[index].Object);
    uint32 generation = Slots[index].Generation + 1;
    Slots[index].Generation = generation >= kGenerationLimit ? 1 : generation;
    FreeSlots.push_back(index);

    if (object->LockCount > 0)
    {
        for (uint32 i = 0; i < object->Locks.size(); ++i)
            if (object->Locks[i].Locked)
            {
                if (object->IsBuffer())
                    BackendUnlockBuffer(*object);
                else
                    BackendUnlock(*object, i);
            }
    }
    if (handle == ActiveOcclusion)
        ActiveOcclusion = 0;
    BackendDestroy(*object);

    if (ShuttingDown)
        return;
    if (object->Kind == GObjectKind::Surface && object->Container != 0)
    {
        if (GObject* container = Find(object->Container))
        {
            uint32 sub = object->Face * container->Levels + object->Level;
            if (sub < container->Surfaces.size() && container->Surfaces[sub] == handle)
                container->Surfaces[sub] = 0;
        }
        Unbind(object->Container);
    }
    if (object->Kind == GObjectKind::SwapChain)
        ReleaseChainBuffers(*object);
}

uint32 GDeviceCore::AddRef(GDeviceHandle object)
{
    GTrace t(Recording, "AddRef", {object});
    GObject* o = Find(object);
    if (o == nullptr)
        return uint32(t.Done(0));
    return uint32(t.Done(GResult(++o->Refs)));
}

uint32 GDeviceCore::Release(GDeviceHandle object)
{
    GTrace t(Recording, "Release", {object});
    GObject* o = Find(object);
    if (o == nullptr || o->Refs == 0)
        return uint32(t.Done(0));
    uint32 refs = --o->Refs;
    if (refs == 0 && o->Bindings == 0)
        Destroy(object);
    return uint32(t.Done(GResult(refs)));
}

void GDeviceCore::EnsureMemory(GObject& o)
{
    if (!o.Memory.empty())
        return;
    if (o.IsBuffer())
    {
        o.Memory.resize(1);
        o.Memory[0].assign(o.Length, 0);
        return;
    }
    o.Memory.resize(o.SubresourceCount());
    for (uint32 face = 0; face < o.Faces; ++face)
        for (uint32 level = 0; level < o.Levels; ++level)
            o.Memory[face * o.Levels + level].assign(
                size_t(SubresourceBytes(o.Format, o.LevelWidth(level), o.LevelHeight(level),
                                        o.LevelDepth(level))),
                0);
}

GObject* GDeviceCore::SurfaceTexture(const GObject& surface) const
{
    return surface.Container != 0 ? Find(surface.Container) : nullptr;
}

// ---------------------------------------------------------------------------
// Device, swap chains and state

GResult GDeviceCore::CheckPresentParameters(GPresentParameters& p, bool implicit)
{
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0)
    {
        if (!p.Windowed)
            return D3DERR_INVALIDCALL;
        uint32 w = 0, h = 0;
        WindowSize(p.DeviceWindow, w, h);
        if (p.BackBufferWidth == 0)
            p.BackBufferWidth = std::max(w, 1u);
        if (p.BackBufferHeight == 0)
            p.BackBufferHeight = std::max(h, 1u);
    }
    if (p.BackBufferWidth > Caps.MaxTextureWidth || p.BackBufferHeight > Caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    if (p.BackBufferFormat == D3DFMT_UNKNOWN)
    {
        if (!p.Windowed)
            return D3DERR_INVALIDCALL;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
    }
    if (!FormatSupported(p.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    if (p.BackBufferCount == 0)
        p.BackBufferCount = 1;
    if (p.BackBufferCount > 3)
        return D3DERR_INVALIDCALL;
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    if (p.MultiSampleType > 16)
        return D3DERR_INVALIDCALL;
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE)
    {
        if (p.SwapEffect != D3DSWAPEFFECT_DISCARD || (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) ||
            !MultiSampleSupported(p.BackBufferFormat, p.MultiSampleType, p.MultiSampleQuality))
            return D3DERR_INVALIDCALL;
    }
    if (implicit && p.EnableAutoDepthStencil)
    {
        if (!IsDepthFormat(p.AutoDepthStencilFormat) ||
            !FormatSupported(p.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL))
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

GResult GDeviceCore::CreateChainBuffers(GObject& chain, GDeviceHandle chainHandle)
{
    const GPresentParameters& p = chain.Present;
    auto buffer = std::make_unique<GObject>();
    buffer->Kind = GObjectKind::Surface;
    buffer->Refs = 0;
    buffer->Bindings = 1; // held by the swap chain
    buffer->Format = p.BackBufferFormat;
    buffer->Usage = D3DUSAGE_RENDERTARGET;
    buffer->Width = p.BackBufferWidth;
    buffer->Height = p.BackBufferHeight;
    buffer->MultiSample = p.MultiSampleType;
    buffer->MultiSampleQuality = p.MultiSampleQuality;
    buffer->Lockable = (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    buffer->Chain = chainHandle;
    buffer->Implicit = chainHandle == OwnChain;
    buffer->Locks.resize(1);
    if (KeepsMemory(*buffer))
        EnsureMemory(*buffer);
    GResult r = CreateObject(std::move(buffer), chain.BackBuffer);
    if (Failed(r))
        return r;
    if (chainHandle == OwnChain && p.EnableAutoDepthStencil)
    {
        auto depth = std::make_unique<GObject>();
        depth->Kind = GObjectKind::Surface;
        depth->Refs = 0;
        depth->Bindings = 1;
        depth->Format = p.AutoDepthStencilFormat;
        depth->Usage = D3DUSAGE_DEPTHSTENCIL;
        depth->Width = p.BackBufferWidth;
        depth->Height = p.BackBufferHeight;
        depth->MultiSample = p.MultiSampleType;
        depth->MultiSampleQuality = p.MultiSampleQuality;
        depth->Chain = chainHandle;
        depth->Implicit = true;
        depth->Locks.resize(1);
        if (KeepsMemory(*depth))
            EnsureMemory(*depth);
        r = CreateObject(std::move(depth), chain.DepthStencil);
        if (Failed(r))
        {
            ReleaseChainBuffers(chain);
            return r;
        }
    }
    return D3D_OK;
}

void GDeviceCore::ReleaseChainBuffers(GObject& chain)
{
    GDeviceHandle buffer = chain.BackBuffer, depth = chain.DepthStencil;
    chain.BackBuffer = 0;
    chain.DepthStencil = 0;
    Unbind(buffer);
    Unbind(depth);
}

GResult GDeviceCore::CreateSwapChain(GPresentParameters& parameters, bool implicit, GDeviceHandle& chain)
{
    auto object = std::make_unique<GObject>();
    object->Kind = GObjectKind::SwapChain;
    object->Present = parameters;
    if (implicit)
    {
        object->Refs = 0;
        object->Bindings = 1; // the device's own
    }
    GObject* raw = object.get();
    chain = Insert(std::move(object));
    if (chain == 0)
        return E_OUTOFMEMORY;
    if (implicit)
        OwnChain = chain;
    GResult r = CreateChainBuffers(*raw, chain);
    if (Succeeded(r))
        r = BackendCreate(chain, *raw);
    if (Failed(r))
    {
        raw->Refs = 0;
        raw->Bindings = 0;
        Destroy(chain);
        if (implicit)
            OwnChain = 0;
        chain = 0;
    }
    return r;
}

GResult GDeviceCore::InitializeDevice(GPresentParameters& parameters)
{
    GResult r = CheckPresentParameters(parameters, true);
    if (Failed(r))
        return r;
    GDeviceHandle chain = 0;
    r = CreateSwapChain(parameters, true, chain);
    if (Failed(r))
        return r;
    SetDefaultState();
    return D3D_OK;
}

void GDeviceCore::ShutdownDevice()
{
    ShuttingDown = true;
    for (Slot& slot : Slots)
        if (slot.Object)
        {
            std::unique_ptr<GObject> object = std::move(slot.Object);
            BackendDestroy(*object);
        }
    Slots.clear();
    FreeSlots.clear();
    OwnChain = 0;
}

void GDeviceCore::UnbindEverything()
{
    GDeviceState& s = State;
    auto drop = [&](GDeviceHandle& h)
    {
        GDeviceHandle old = h;
        h = 0;
        Unbind(old);
    };
    for (GTextureHandle& t : s.Textures)
        drop(t);
    for (GSurfaceHandle& t : s.RenderTargets)
        drop(t);
    drop(s.DepthStencil);
    drop(s.Declaration);
    for (GStreamSource& stream : s.Streams)
        drop(stream.Buffer);
    drop(s.Indices);
    drop(s.VertexShader);
    drop(s.PixelShader);
}

void GDeviceCore::SetDefaultState()
{
    UnbindEverything();
    GDeviceState& s = State;
    GObject* chain = Find(OwnChain);

    uint32* rs = s.RenderStates;
    std::fill(rs, rs + kRenderStateCount, 0u);
    rs[D3DRS_ZENABLE] = chain != nullptr && chain->DepthStencil != 0 ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGSTART] = FloatBits(0.0f);
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
        rs[D3DRS_COLORWRITEENABLE3] = 0xF;
    rs[D3DRS_BLENDOP] = rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONDEGREE] = 3;
    rs[D3DRS_NORMALDEGREE] = 1;
    rs[D3DRS_MINTESSELLATIONLEVEL] = rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
    rs[D3DRS_ADAPTIVETESS_Z] = FloatBits(1.0f);
    rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;

    for (auto& sampler : s.SamplerStates)
    {
        std::fill(sampler, sampler + kSamplerStateCount, 0u);
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (uint32 stage = 0; stage < kTextureStageCount; ++stage)
    {
        uint32* ts = s.StageStates[stage];
        std::fill(ts, ts + kTextureStageStateCount, 0u);
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    s.Fvf = 0;
    s.Elements.clear();
    for (GStreamSource& stream : s.Streams)
        stream = GStreamSource{};
    std::memset(s.VSConstants, 0, sizeof(s.VSConstants));
    std::memset(s.PSConstants, 0, sizeof(s.PSConstants));
    s.InScene = false;

    if (chain != nullptr)
    {
        s.RenderTargets[0] = chain->BackBuffer;
        Bind(chain->BackBuffer);
        s.DepthStencil = chain->DepthStencil;
        Bind(chain->DepthStencil);
        s.Viewport =
            GDeviceViewport{0, 0, chain->Present.BackBufferWidth, chain->Present.BackBufferHeight, 0, 1};
        s.Scissor =
            GDeviceRect{0, 0, int32(chain->Present.BackBufferWidth), int32(chain->Present.BackBufferHeight)};
    }
    s.Dirty = kDirtyAll;
    s.DirtySamplers = s.DirtyTextures = 0xFFFFFFFFu;
}

GResult GDeviceCore::TestCooperativeLevel()
{
    GTrace t(Recording, "TestCooperativeLevel", {});
    if (t.Injected())
        return t.Done(t.Injected());
    return t.Done(CooperativeLevel());
}

GResult GDeviceCore::GetDeviceCaps(GDeviceCaps& caps)
{
    GTrace t(Recording, "GetDeviceCaps", {});
    if (t.Injected())
        return t.Done(t.Injected());
    caps = Caps;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::Reset(GPresentParameters& parameters)
{
    GTrace t(Recording, "Reset",
             {parameters.BackBufferWidth, parameters.BackBufferHeight, parameters.BackBufferFormat,
              parameters.Windowed, parameters.MultiSampleType, parameters.EnableAutoDepthStencil,
              parameters.AutoDepthStencilFormat, parameters.PresentationInterval});
    if (t.Injected())
        return t.Done(t.Injected());
    if (CooperativeLevel() == D3DERR_DEVICELOST)
        return t.Done(D3DERR_DEVICELOST);
    GObject* chain = Find(OwnChain);
    if (chain == nullptr)
        return t.Done(D3DERR_INVALIDCALL);
    GPresentParameters p = parameters;
    if (p.DeviceWindow == nullptr)
        p.DeviceWindow = chain->Present.DeviceWindow;
    GResult r = CheckPresentParameters(p, true);
    if (Failed(r))
    {
        SetError("Reset: the presentation parameters are not supported");
        return t.Done(r);
    }
    for (const Slot& slot : Slots)
    {
        const GObject* o = slot.Object.get();
        if (o == nullptr || o->Refs == 0)
            continue;
        bool held = false;
        if (o->Kind == GObjectKind::SwapChain)
            held = true; // an additional swap chain (the device's own has no application count)
        else if (o->Kind == GObjectKind::Surface && (o->Implicit || o->Chain != 0))
            held = true;
        else if ((o->IsTexture() || o->IsBuffer() || o->Kind == GObjectKind::Surface) &&
                 o->Pool == D3DPOOL_DEFAULT)
            held = true;
        if (held)
        {
            SetError("Reset: default-pool resources, swap chains or back-buffer references are still held");
            return t.Done(D3DERR_INVALIDCALL);
        }
    }
    UnbindEverything();
    ReleaseChainBuffers(*chain);
    chain->Present = p;
    r = CreateChainBuffers(*chain, OwnChain);
    if (Succeeded(r))
        r = BackendReset(*chain);
    SetDefaultState();
    if (Succeeded(r))
        parameters = p;
    return t.Done(r);
}

GResult GDeviceCore::Present()
{
    GTrace t(Recording, "Present", {});
    if (t.Injected())
        return t.Done(t.Injected());
    if (State.InScene)
        return t.Done(D3DERR_INVALIDCALL);
    if (CooperativeLevel() != D3D_OK)
        return t.Done(D3DERR_DEVICELOST);
    GObject* chain = Find(OwnChain);
    return t.Done(chain != nullptr ? BackendPresent(*chain, 0) : D3DERR_INVALIDCALL);
}

GResult GDeviceCore::GetBackBuffer(uint32 swapChain, uint32 backBuffer, GSurfaceHandle& surface)
{
    GTrace t(Recording, "GetBackBuffer", {swapChain, backBuffer});
    surface = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* chain = Find(OwnChain);
    if (swapChain != 0 || chain == nullptr || backBuffer >= chain->Present.BackBufferCount)
        return t.Done(D3DERR_INVALIDCALL);
    surface = chain->BackBuffer;
    Find(surface)->Refs++;
    t.Out(surface);
    return t.Done(D3D_OK);
}

GResult GDeviceCore::GetSwapChain(uint32 swapChain, GSwapChainHandle& chain)
{
    GTrace t(Recording, "GetSwapChain", {swapChain});
    chain = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* own = Find(OwnChain);
    if (swapChain != 0 || own == nullptr)
        return t.Done(D3DERR_INVALIDCALL);
    own->Refs++;
    chain = OwnChain;
    t.Out(chain);
    return t.Done(D3D_OK);
}

GResult GDeviceCore::CreateAdditionalSwapChain(GPresentParameters& parameters, GSwapChainHandle& chain)
{
    GTrace t(Recording, "CreateAdditionalSwapChain",
             {parameters.BackBufferWidth, parameters.BackBufferHeight, parameters.BackBufferFormat,
              parameters.MultiSampleType});
    chain = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    GPresentParameters p = parameters;
    if (!p.Windowed || p.DeviceWindow == nullptr)
        return t.Done(D3DERR_INVALIDCALL);
    GResult r = CheckPresentParameters(p, false);
    if (Succeeded(r))
        r = CreateSwapChain(p, false, chain);
    if (Succeeded(r))
        parameters = p;
    t.Out(chain);
    return t.Done(r);
}

GResult GDeviceCore::SwapChainGetBackBuffer(GSwapChainHandle chain, uint32 backBuffer,
                                            GSurfaceHandle& surface)
{
    GTrace t(Recording, "SwapChainGetBackBuffer", {chain, backBuffer});
    surface = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* c = Find(chain, GObjectKind::SwapChain);
    if (c == nullptr || backBuffer >= c->Present.BackBufferCount || Find(c->BackBuffer) == nullptr)
        return t.Done(D3DERR_INVALIDCALL);
    surface = c->BackBuffer;
    Find(surface)->Refs++;
    t.Out(surface);
    return t.Done(D3D_OK);
}

GResult GDeviceCore::SwapChainPresent(GSwapChainHandle chain, uint32 flags)
{
    GTrace t(Recording, "SwapChainPresent", {chain, flags});
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* c = Find(chain, GObjectKind::SwapChain);
    if (c == nullptr || State.InScene)
        return t.Done(D3DERR_INVALIDCALL);
    if (CooperativeLevel() != D3D_OK)
        return t.Done(D3DERR_DEVICELOST);
    return t.Done(BackendPresent(*c, flags));
}

void GDeviceCore::SetGammaRamp(uint32 swapChain, uint32 flags, const GGammaRamp& ramp)
{
    GTrace t(Recording, "SetGammaRamp", {swapChain, flags, ramp.Red[0], ramp.Red[128], ramp.Red[255]});
    t.Data(&ramp, sizeof(ramp));
    if (t.Injected() || swapChain != 0)
        return;
    Gamma = ramp;
    BackendGammaRamp(ramp);
}

void GDeviceCore::GetGammaRamp(uint32 swapChain, GGammaRamp& ramp)
{
    GTrace t(Recording, "GetGammaRamp", {swapChain});
    ramp = Gamma;
}

GResult GDeviceCore::SetCursorProperties(uint32 hotSpotX, uint32 hotSpotY, GSurfaceHandle image)
{
    GTrace t(Recording, "SetCursorProperties", {hotSpotX, hotSpotY, image});
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* s = Find(image, GObjectKind::Surface);
    if (s == nullptr || s->Format != D3DFMT_A8R8G8B8 || s->Width > 64 || s->Height > 64 ||
        hotSpotX >= s->Width || hotSpotY >= s->Height || s->MultiSample != D3DMULTISAMPLE_NONE)
        return t.Done(D3DERR_INVALIDCALL);
    std::vector<uint8> argb;
    GResult r = ReadSurface(*s, argb);
    if (Failed(r))
        return t.Done(r);
    return t.Done(BackendCursor(hotSpotX, hotSpotY, argb, s->Width, s->Height));
}

void GDeviceCore::SetCursorPosition(int32 x, int32 y, uint32 flags)
{
    GTrace t(Recording, "SetCursorPosition", {x, y, flags});
    if (!t.Injected())
        BackendCursorPosition(x, y);
}

bool GDeviceCore::ShowCursor(bool show)
{
    GTrace t(Recording, "ShowCursor", {show});
    bool previous = CursorShown;
    if (t.Injected())
        return previous;
    CursorShown = show;
    BackendShowCursor(show);
    t.Done(previous);
    return previous;
}

// ---------------------------------------------------------------------------
// Resources

GResult GDeviceCore::NewTexture(GObjectKind kind, uint32 width, uint32 height, uint32 depth, uint32 levels,
                                uint32 usage, uint32 format, uint32 pool, GTextureHandle& texture)
{
    if (width == 0 || height == 0 || depth == 0 || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    uint32 maxW = kind == GObjectKind::VolumeTexture ? Caps.MaxVolumeExtent : Caps.MaxTextureWidth;
    uint32 maxH = kind == GObjectKind::VolumeTexture ? Caps.MaxVolumeExtent : Caps.MaxTextureHeight;
    if (width > maxW || height > maxH ||
        depth > (kind == GObjectKind::VolumeTexture ? Caps.MaxVolumeExtent : 1u))
        return D3DERR_INVALIDCALL;
    uint32 full = FullMipCount(width, height, depth);
    if (levels == 0)
        levels = full;
    if (levels > full)
        return D3DERR_INVALIDCALL;
    const uint32 targetUsage = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL;
    if ((usage & targetUsage) == targetUsage || (usage & D3DUSAGE_AUTOGENMIPMAP))
        return D3DERR_INVALIDCALL;
    if ((usage & targetUsage) && (pool != D3DPOOL_DEFAULT || kind == GObjectKind::VolumeTexture))
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    uint32 type = kind == GObjectKind::Texture       ? D3DRTYPE_TEXTURE
                  : kind == GObjectKind::CubeTexture ? D3DRTYPE_CUBETEXTURE
                                                     : D3DRTYPE_VOLUMETEXTURE;
    GFormatLayout layout = FormatLayout(format);
    if (!layout.Valid || !FormatSupported(format, type, usage & targetUsage))
        return D3DERR_INVALIDCALL;
    if (layout.Depth != ((usage & D3DUSAGE_DEPTHSTENCIL) != 0))
        return D3DERR_INVALIDCALL;

    auto o = std::make_unique<GObject>();
    o->Kind = kind;
    o->Format = format;
    o->Usage = usage;
    o->Pool = pool;
    o->Width = width;
    o->Height = height;
    o->Depth = depth;
    o->Levels = levels;
    o->Faces = kind == GObjectKind::CubeTexture ? 6 : 1;
    uint64 total = 0;
    for (uint32 level = 0; level < levels; ++level)
        total += SubresourceBytes(format, o->LevelWidth(level), o->LevelHeight(level), o->LevelDepth(level));
    if (total * o->Faces > kMaxResourceBytes)
        return D3DERR_OUTOFVIDEOMEMORY;
    o->Locks.resize(o->SubresourceCount());
    o->Surfaces.resize(o->SubresourceCount());
    return CreateWithMemory(std::move(o), texture);
}

GResult GDeviceCore::CreateTexture(uint32 width, uint32 height, uint32 levels, uint32 usage, uint32 format,
                                   uint32 pool, GTextureHandle& texture)
{
    GTrace t(Recording, "CreateTexture", {width, height, levels, usage, format, pool});
    texture = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    GResult r = NewTexture(GObjectKind::Texture, width, height, 1, levels, usage, format, pool, texture);
    t.Out(texture);
    return t.Done(r);
}

GResult GDeviceCore::CreateCubeTexture(uint32 edgeLength, uint32 levels, uint32 usage, uint32 format,
                                       uint32 pool, GTextureHandle& texture)
{
    GTrace t(Recording, "CreateCubeTexture", {edgeLength, levels, usage, format, pool});
    texture = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    GResult r =
        NewTexture(GObjectKind::CubeTexture, edgeLength, edgeLength, 1, levels, usage, format, pool, texture);
    t.Out(texture);
    return t.Done(r);
}

GResult GDeviceCore::CreateVolumeTexture(uint32 width, uint32 height, uint32 depth, uint32 levels,
                                         uint32 usage, uint32 format, uint32 pool, GTextureHandle& texture)
{
    GTrace t(Recording, "CreateVolumeTexture", {width, height, depth, levels, usage, format, pool});
    texture = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    GResult r =
        NewTexture(GObjectKind::VolumeTexture, width, height, depth, levels, usage, format, pool, texture);
    t.Out(texture);
    return t.Done(r);
}

// Registers a new object, first giving it its memory where the back end
// keeps resource contents in memory.
GResult GDeviceCore::CreateWithMemory(std::unique_ptr<GObject> object, GDeviceHandle& handle)
{
    try
    {
        if (KeepsMemory(*object))
            EnsureMemory(*object);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return CreateObject(std::move(object), handle);
}

// The common part of vertex and index buffer creation, after the arguments
// were checked.
GResult GDeviceCore::CreateBuffer(GTrace& t, GObjectKind kind, uint32 format, uint32 length, uint32 usage,
                                  uint32 fvf, uint32 pool, GBufferHandle& buffer)
{
    auto o = std::make_unique<GObject>();
    o->Kind = kind;
    o->Format = format;
    o->Usage = usage;
    o->Pool = pool;
    o->Length = length;
    o->Fvf = fvf;
    o->Locks.resize(1);
    GResult r = CreateWithMemory(std::move(o), buffer);
    t.Out(buffer);
    return r;
}

GResult GDeviceCore::CreateVertexBuffer(uint32 length, uint32 usage, uint32 fvf, uint32 pool,
                                        GBufferHandle& buffer)
{
    GTrace t(Recording, "CreateVertexBuffer", {length, usage, fvf, pool});
    buffer = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    if (length == 0 || length > kMaxResourceBytes || pool > D3DPOOL_SYSTEMMEM ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) || (fvf != 0 && FvfStride(fvf) == 0))
        return t.Done(D3DERR_INVALIDCALL);
    return t.Done(CreateBuffer(t, GObjectKind::VertexBuffer, D3DFMT_VERTEXDATA, length, usage, fvf, pool, buffer));
}

GResult GDeviceCore::CreateIndexBuffer(uint32 length, uint32 usage, uint32 format, uint32 pool,
                                       GBufferHandle& buffer)
{
    GTrace t(Recording, "CreateIndexBuffer", {length, usage, format, pool});
    buffer = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    if (length == 0 || length > kMaxResourceBytes || pool > D3DPOOL_SYSTEMMEM ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return t.Done(D3DERR_INVALIDCALL);
    return t.Done(CreateBuffer(t, GObjectKind::IndexBuffer, format, length, usage, 0, pool, buffer));
}

GResult GDeviceCore::NewSurface(uint32 width, uint32 height, uint32 format, uint32 usage, uint32 pool,
                                uint32 multiSample, uint32 quality, bool lockable, GSurfaceHandle& surface)
{
    if (width == 0 || height == 0 || width > Caps.MaxTextureWidth || height > Caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    GFormatLayout layout = FormatLayout(format);
    if (!layout.Valid || layout.Depth != ((usage & D3DUSAGE_DEPTHSTENCIL) != 0))
        return D3DERR_INVALIDCALL;
    uint32 check = usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL);
    if (!FormatSupported(format, D3DRTYPE_SURFACE, check))
        return D3DERR_INVALIDCALL;
    if (multiSample > 16 || (multiSample != D3DMULTISAMPLE_NONE &&
                             (lockable || !check || !MultiSampleSupported(format, multiSample, quality))))
        return D3DERR_INVALIDCALL;
    if (SubresourceBytes(format, width, height, 1) > kMaxResourceBytes)
        return D3DERR_OUTOFVIDEOMEMORY;
    auto o = std::make_unique<GObject>();
    o->Kind = GObjectKind::Surface;
    o->Format = format;
    o->Usage = usage;
    o->Pool = pool;
    o->Width = width;
    o->Height = height;
    o->MultiSample = multiSample;
    o->MultiSampleQuality = quality;
    o->Lockable = lockable;
    o->Locks.resize(1);
    return CreateWithMemory(std::move(o), surface);
}

GResult GDeviceCore::CreateRenderTarget(uint32 width, uint32 height, uint32 format, uint32 multiSample,
                                        uint32 multiSampleQuality, bool lockable, GSurfaceHandle& surface)
{
    GTrace t(Recording, "CreateRenderTarget",
             {width, height, format, multiSample, multiSampleQuality, lockable});
    surface = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    GResult r = NewSurface(width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample,
                           multiSampleQuality, lockable, surface);
    t.Out(surface);
    return t.Done(r);
}

GResult GDeviceCore::CreateDepthStencilSurface(uint32 width, uint32 height, uint32 format, uint32 multiSample,
                                               uint32 multiSampleQuality, bool discard,
                                               GSurfaceHandle& surface)
{
    GTrace t(Recording, "CreateDepthStencilSurface",
             {width, height, format, multiSample, multiSampleQuality, discard});
    surface = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    bool lockable = format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32F_LOCKABLE;
    GResult r = NewSurface(width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample,
                           multiSampleQuality, lockable && multiSample == D3DMULTISAMPLE_NONE, surface);
    t.Out(surface);
    return t.Done(r);
}

GResult GDeviceCore::CreateOffscreenPlainSurface(uint32 width, uint32 height, uint32 format, uint32 pool,
                                                 GSurfaceHandle& surface)
{
    GTrace t(Recording, "CreateOffscreenPlainSurface", {width, height, format, pool});
    surface = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    if (pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH || FormatLayout(format).Depth)
        return t.Done(D3DERR_INVALIDCALL);
    GResult r = NewSurface(width, height, format, 0, pool, D3DMULTISAMPLE_NONE, 0, true, surface);
    t.Out(surface);
    return t.Done(r);
}

uint32 GDeviceCore::GetLevelCount(GTextureHandle texture)
{
    GTrace t(Recording, "GetLevelCount", {texture});
    GObject* o = Find(texture);
    return uint32(t.Done(o != nullptr && o->IsTexture() ? GResult(o->Levels) : 0));
}

void GDeviceCore::DescribeSurface(const GObject& o, GSurfaceDesc& desc) const
{
    desc = GSurfaceDesc{};
    desc.Format = o.Format;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = o.Usage;
    desc.Pool = o.Pool;
    desc.MultiSampleType = o.MultiSample;
    desc.MultiSampleQuality = o.MultiSampleQuality;
    desc.Width = o.Width;
    desc.Height = o.Height;
}

GResult GDeviceCore::GetLevelDesc(GTextureHandle texture, uint32 level, GSurfaceDesc& desc)
{
    GTrace t(Recording, "GetLevelDesc", {texture, level});
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* o = Find(texture);
    if (o == nullptr || !o->IsTexture() || level >= o->Levels)
        return t.Done(D3DERR_INVALIDCALL);
    desc = GSurfaceDesc{};
    desc.Format = o->Format;
    desc.Type = o->Kind == GObjectKind::VolumeTexture ? D3DRTYPE_VOLUME : D3DRTYPE_SURFACE;
    desc.Usage = o->Usage;
    desc.Pool = o->Pool;
    desc.Width = o->LevelWidth(level);
    desc.Height = o->LevelHeight(level);
    desc.Depth = o->LevelDepth(level);
    return t.Done(D3D_OK);
}

GResult GDeviceCore::GetSurfaceDesc(GSurfaceHandle surface, GSurfaceDesc& desc)
{
    GTrace t(Recording, "GetSurfaceDesc", {surface});
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* o = Find(surface, GObjectKind::Surface);
    if (o == nullptr)
        return t.Done(D3DERR_INVALIDCALL);
    DescribeSurface(*o, desc);
    return t.Done(D3D_OK);
}

GResult GDeviceCore::GetBufferDesc(GBufferHandle buffer, GBufferDesc& desc)
{
    GTrace t(Recording, "GetBufferDesc", {buffer});
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* o = Find(buffer);
    if (o == nullptr || !o->IsBuffer())
        return t.Done(D3DERR_INVALIDCALL);
    desc = GBufferDesc{};
    desc.Format = o->Format;
    desc.Type = o->Kind == GObjectKind::VertexBuffer ? D3DRTYPE_VERTEXBUFFER : D3DRTYPE_INDEXBUFFER;
    desc.Usage = o->Usage;
    desc.Pool = o->Pool;
    desc.Size = o->Length;
    desc.FVF = o->Fvf;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::TextureSurface(GTextureHandle texture, GObjectKind kind, uint32 face, uint32 level,
                                    GSurfaceHandle& surface)
{
    GObject* tex = Find(texture, kind);
    if (tex == nullptr || level >= tex->Levels || face >= tex->Faces)
        return D3DERR_INVALIDCALL;
    uint32 sub = face * tex->Levels + level;
    if (GObject* existing = Find(tex->Surfaces[sub]))
    {
        existing->Refs++;
        surface = tex->Surfaces[sub];
        return D3D_OK;
    }
    auto o = std::make_unique<GObject>();
    o->Kind = GObjectKind::Surface;
    o->Format = tex->Format;
    o->Usage = tex->Usage;
    o->Pool = tex->Pool;
    o->Width = tex->LevelWidth(level);
    o->Height = tex->LevelHeight(level);
    o->Container = texture;
    o->Level = level;
    o->Face = face;
    o->Locks.resize(1);
    GResult r = CreateObject(std::move(o), surface);
    if (Failed(r))
        return r;
    Bind(texture);
    Find(texture)->Surfaces[sub] = surface;
    return D3D_OK;
}

GResult GDeviceCore::GetSurfaceLevel(GTextureHandle texture, uint32 level, GSurfaceHandle& surface)
{
    GTrace t(Recording, "GetSurfaceLevel", {texture, level});
    surface = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    GResult r = TextureSurface(texture, GObjectKind::Texture, 0, level, surface);
    t.Out(surface);
    return t.Done(r);
}

GResult GDeviceCore::GetCubeMapSurface(GTextureHandle texture, uint32 face, uint32 level,
                                       GSurfaceHandle& surface)
{
    GTrace t(Recording, "GetCubeMapSurface", {texture, face, level});
    surface = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    GResult r = TextureSurface(texture, GObjectKind::CubeTexture, face, level, surface);
    t.Out(surface);
    return t.Done(r);
}

// ---------------------------------------------------------------------------
// Locks

GResult GDeviceCore::BackendLock(GObject& object, uint32 subresource, const GDeviceBox& region, uint32,
                                 GLockedBox& locked)
{
    EnsureMemory(object);
    uint32 level = object.IsTexture() ? subresource % object.Levels : 0;
    uint32 w = object.IsTexture() ? object.LevelWidth(level) : object.Width;
    uint32 h = object.IsTexture() ? object.LevelHeight(level) : object.Height;
    GFormatLayout layout = FormatLayout(object.Format);
    uint32 pitch = FormatPitch(object.Format, w);
    uint32 slice = pitch * FormatRows(object.Format, h);
    uint32 block = layout.Compressed ? 4 : 1;
    size_t offset = size_t(region.Front) * slice + size_t(region.Top / block) * pitch +
                    size_t(region.Left / block) * layout.BytesPerUnit;
    locked.Bits = object.Memory[subresource].data() + offset;
    locked.RowPitch = int32(pitch);
    locked.SlicePitch = int32(slice);
    return D3D_OK;
}

void GDeviceCore::BackendUnlock(GObject&, uint32) {}

GResult GDeviceCore::BackendLockBuffer(GObject& object, uint32 offset, uint32, uint32, void*& data)
{
    EnsureMemory(object);
    data = object.Memory[0].data() + offset;
    return D3D_OK;
}

void GDeviceCore::BackendUnlockBuffer(GObject&) {}

GResult GDeviceCore::LockSubresource(GObject& object, uint32 subresource, const GDeviceBox* region,
                                     uint32 flags, GLockedBox& locked)
{
    locked = GLockedBox{};
    GLockState& lock = object.Locks[subresource];
    if (lock.Locked)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_DISCARD) && !(object.Usage & D3DUSAGE_DYNAMIC))
        return D3DERR_INVALIDCALL;
    uint32 level = object.IsTexture() ? subresource % object.Levels : 0;
    uint32 w = object.IsTexture() ? object.LevelWidth(level) : object.Width;
    uint32 h = object.IsTexture() ? object.LevelHeight(level) : object.Height;
    uint32 d = object.Kind == GObjectKind::VolumeTexture ? object.LevelDepth(level) : 1;
    GDeviceBox box{0, 0, w, h, 0, d};
    if (region != nullptr)
    {
        box = *region;
        if (box.Left >= box.Right || box.Top >= box.Bottom || box.Front >= box.Back || box.Right > w ||
            box.Bottom > h || box.Back > d)
            return D3DERR_INVALIDCALL;
        if (FormatLayout(object.Format).Compressed &&
            (box.Left % 4 || box.Top % 4 || (box.Right % 4 && box.Right != w) ||
             (box.Bottom % 4 && box.Bottom != h)))
            return D3DERR_INVALIDCALL;
    }
    GResult r;
    try
    {
        r = BackendLock(object, subresource, box, flags, locked);
    }
    catch (const std::bad_alloc&)
    {
        r = E_OUTOFMEMORY;
    }
    if (Failed(r))
        return r;
    lock.Locked = true;
    lock.Flags = flags;
    lock.Region = box;
    object.LockCount++;
    return D3D_OK;
}

GResult GDeviceCore::UnlockSubresource(GObject& object, uint32 subresource)
{
    GLockState& lock = object.Locks[subresource];
    if (!lock.Locked)
        return D3DERR_INVALIDCALL;
    BackendUnlock(object, subresource);
    lock.Locked = false;
    object.LockCount--;
    return D3D_OK;
}

GResult GDeviceCore::TextureLock(GTextureHandle texture, GObjectKind kind, uint32 face, uint32 level,
                                 const GDeviceBox* box, uint32 flags, GLockedBox& locked)
{
    GObject* o = Find(texture, kind);
    if (o == nullptr || level >= o->Levels || face >= o->Faces)
        return D3DERR_INVALIDCALL;
    if ((o->Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
        (o->Pool == D3DPOOL_DEFAULT && !(o->Usage & D3DUSAGE_DYNAMIC)))
        return D3DERR_INVALIDCALL;
    return LockSubresource(*o, face * o->Levels + level, box, flags, locked);
}

GResult GDeviceCore::TextureUnlock(GTextureHandle texture, GObjectKind kind, uint32 face, uint32 level)
{
    GObject* o = Find(texture, kind);
    if (o == nullptr || level >= o->Levels || face >= o->Faces)
        return D3DERR_INVALIDCALL;
    return UnlockSubresource(*o, face * o->Levels + level);
}

namespace
{
GDeviceBox RectBox(const GDeviceRect& r)
{
    // Negative coordinates become huge and so fail the range check.
    return GDeviceBox{uint32(r.Left), uint32(r.Top), uint32(r.Right), uint32(r.Bottom), 0, 1};
}
} // namespace

GResult GDeviceCore::LockRect(GTextureHandle texture, uint32 level, GLockedRect& locked,
                              const GDeviceRect* rect, uint32 flags)
{
    GTrace t(Recording, "LockRect",
             {texture, level, rect ? rect->Left : -1, rect ? rect->Top : -1, rect ? rect->Right : -1,
              rect ? rect->Bottom : -1, flags});
    locked = GLockedRect{};
    if (t.Injected())
        return t.Done(t.Injected());
    GDeviceBox box;
    if (rect)
        box = RectBox(*rect);
    GLockedBox lb;
    GResult r = TextureLock(texture, GObjectKind::Texture, 0, level, rect ? &box : nullptr, flags, lb);
    locked.Bits = lb.Bits;
    locked.Pitch = lb.RowPitch;
    return t.Done(r);
}

GResult GDeviceCore::UnlockRect(GTextureHandle texture, uint32 level)
{
    GTrace t(Recording, "UnlockRect", {texture, level});
    if (t.Injected())
        return t.Done(t.Injected());
    return t.Done(TextureUnlock(texture, GObjectKind::Texture, 0, level));
}

GResult GDeviceCore::LockCubeRect(GTextureHandle texture, uint32 face, uint32 level, GLockedRect& locked,
                                  const GDeviceRect* rect, uint32 flags)
{
    GTrace t(Recording, "LockCubeRect",
             {texture, face, level, rect ? rect->Left : -1, rect ? rect->Top : -1, rect ? rect->Right : -1,
              rect ? rect->Bottom : -1, flags});
    locked = GLockedRect{};
    if (t.Injected())
        return t.Done(t.Injected());
    GDeviceBox box;
    if (rect)
        box = RectBox(*rect);
    GLockedBox lb;
    GResult r = TextureLock(texture, GObjectKind::CubeTexture, face, level, rect ? &box : nullptr, flags, lb);
    locked.Bits = lb.Bits;
    locked.Pitch = lb.RowPitch;
    return t.Done(r);
}

GResult GDeviceCore::UnlockCubeRect(GTextureHandle texture, uint32 face, uint32 level)
{
    GTrace t(Recording, "UnlockCubeRect", {texture, face, level});
    if (t.Injected())
        return t.Done(t.Injected());
    return t.Done(TextureUnlock(texture, GObjectKind::CubeTexture, face, level));
}

GResult GDeviceCore::LockBox(GTextureHandle texture, uint32 level, GLockedBox& locked, const GDeviceBox* box,
                             uint32 flags)
{
    GTrace t(Recording, "LockBox", {texture, level, flags});
    locked = GLockedBox{};
    if (t.Injected())
        return t.Done(t.Injected());
    return t.Done(TextureLock(texture, GObjectKind::VolumeTexture, 0, level, box, flags, locked));
}

GResult GDeviceCore::UnlockBox(GTextureHandle texture, uint32 level)
{
    GTrace t(Recording, "UnlockBox", {texture, level});
    if (t.Injected())
        return t.Done(t.Injected());
    return t.Done(TextureUnlock(texture, GObjectKind::VolumeTexture, 0, level));
}

bool GDeviceCore::SurfaceLockable(const GObject& s) const
{
    if (s.MultiSample != D3DMULTISAMPLE_NONE)
        return false;
    if (const GObject* tex = SurfaceTexture(s))
        return !(tex->Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) &&
               (tex->Pool != D3DPOOL_DEFAULT || (tex->Usage & D3DUSAGE_DYNAMIC));
    if (s.Pool != D3DPOOL_DEFAULT)
        return true;
    if (s.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))
        return s.Lockable;
    return true; // off-screen plain surface
}

GResult GDeviceCore::LockSurface(GSurfaceHandle surface, GLockedRect& locked, const GDeviceRect* rect,
                                 uint32 flags)
{
    GTrace t(Recording, "LockSurface",
             {surface, rect ? rect->Left : -1, rect ? rect->Top : -1, rect ? rect->Right : -1,
              rect ? rect->Bottom : -1, flags});
    locked = GLockedRect{};
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* s = Find(surface, GObjectKind::Surface);
    if (s == nullptr || !SurfaceLockable(*s))
        return t.Done(D3DERR_INVALIDCALL);
    GDeviceBox box;
    if (rect)
        box = RectBox(*rect);
    GLockedBox lb;
    GResult r;
    if (GObject* tex = SurfaceTexture(*s))
        r = LockSubresource(*tex, s->Face * tex->Levels + s->Level, rect ? &box : nullptr, flags, lb);
    else
        r = LockSubresource(*s, 0, rect ? &box : nullptr, flags, lb);
    locked.Bits = lb.Bits;
    locked.Pitch = lb.RowPitch;
    return t.Done(r);
}

GResult GDeviceCore::UnlockSurface(GSurfaceHandle surface)
{
    GTrace t(Recording, "UnlockSurface", {surface});
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* s = Find(surface, GObjectKind::Surface);
    if (s == nullptr)
        return t.Done(D3DERR_INVALIDCALL);
    if (GObject* tex = SurfaceTexture(*s))
        return t.Done(UnlockSubresource(*tex, s->Face * tex->Levels + s->Level));
    return t.Done(UnlockSubresource(*s, 0));
}

GResult GDeviceCore::LockBuffer(GBufferHandle buffer, uint32 offset, uint32 size, void*& data, uint32 flags)
{
    GTrace t(Recording, "LockBuffer", {buffer, offset, size, flags});
    data = nullptr;
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* o = Find(buffer);
    if (o == nullptr || !o->IsBuffer() || o->Locks[0].Locked || offset >= o->Length)
        return t.Done(D3DERR_INVALIDCALL);
    if (size == 0)
        size = o->Length - offset;
    if (uint64(offset) + size > o->Length)
        return t.Done(D3DERR_INVALIDCALL);
    GResult r = BackendLockBuffer(*o, offset, size, flags, data);
    if (Failed(r))
        return t.Done(r);
    o->Locks[0].Locked = true;
    o->Locks[0].Flags = flags;
    o->Locks[0].Region = GDeviceBox{offset, 0, offset + size, 1, 0, 1};
    o->LockCount = 1;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::UnlockBuffer(GBufferHandle buffer)
{
    GTrace t(Recording, "UnlockBuffer", {buffer});
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* o = Find(buffer);
    if (o == nullptr || !o->IsBuffer() || !o->Locks[0].Locked)
        return t.Done(D3DERR_INVALIDCALL);
    BackendUnlockBuffer(*o);
    o->Locks[0].Locked = false;
    o->LockCount = 0;
    return t.Done(D3D_OK);
}

std::vector<uint8>& GDeviceCore::SurfaceMemory(GObject& surface)
{
    GObject* tex = SurfaceTexture(surface);
    GObject& holder = tex != nullptr ? *tex : surface;
    EnsureMemory(holder);
    return holder.Memory[tex != nullptr ? surface.Face * tex->Levels + surface.Level : 0];
}

GResult GDeviceCore::CopyRenderTargetData(GObject& source, GObject& dest)
{
    std::vector<uint8> bytes;
    GResult r = ReadSurface(source, bytes);
    if (Failed(r))
        return r;
    std::vector<uint8>& target = SurfaceMemory(dest);
    if (target.size() != bytes.size())
        return D3DERR_INVALIDCALL;
    target = std::move(bytes);
    return D3D_OK;
}

GResult GDeviceCore::ReadSurface(GObject& surface, std::vector<uint8>& bytes)
{
    GObject* tex = SurfaceTexture(surface);
    if (!KeepsMemory(tex != nullptr ? *tex : surface))
        return D3DERR_INVALIDCALL;
    bytes = SurfaceMemory(surface);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Copies

GResult GDeviceCore::StretchRect(GSurfaceHandle source, const GDeviceRect* sourceRect, GSurfaceHandle dest,
                                 const GDeviceRect* destRect, uint32 filter)
{
    GTrace t(Recording, "StretchRect",
             {source, sourceRect ? sourceRect->Left : -1, sourceRect ? sourceRect->Top : -1,
              sourceRect ? sourceRect->Right : -1, sourceRect ? sourceRect->Bottom : -1, dest,
              destRect ? destRect->Left : -1, destRect ? destRect->Top : -1, destRect ? destRect->Right : -1,
              destRect ? destRect->Bottom : -1, filter});
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* src = Find(source, GObjectKind::Surface);
    GObject* dst = Find(dest, GObjectKind::Surface);
    if (src == nullptr || dst == nullptr || src->Pool != D3DPOOL_DEFAULT || dst->Pool != D3DPOOL_DEFAULT ||
        !(dst->Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) || src->LockCount || dst->LockCount ||
        (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR))
        return t.Done(D3DERR_INVALIDCALL);
    GDeviceRect whole{0, 0, int32(src->Width), int32(src->Height)};
    GDeviceRect sr = sourceRect ? *sourceRect : whole;
    GDeviceRect dr = destRect ? *destRect : GDeviceRect{0, 0, int32(dst->Width), int32(dst->Height)};
    if (Empty(sr) || Empty(dr) || sr.Left < 0 || sr.Top < 0 || sr.Right > int32(src->Width) ||
        sr.Bottom > int32(src->Height) || dr.Left < 0 || dr.Top < 0 || dr.Right > int32(dst->Width) ||
        dr.Bottom > int32(dst->Height))
        return t.Done(D3DERR_INVALIDCALL);
    bool depth = FormatLayout(src->Format).Depth;
    if (depth != FormatLayout(dst->Format).Depth)
        return t.Done(D3DERR_INVALIDCALL);
    if (depth && (sourceRect || destRect || src->Format != dst->Format || src->Width != dst->Width ||
                  src->Height != dst->Height))
        return t.Done(D3DERR_INVALIDCALL);
    if (dst->MultiSample != D3DMULTISAMPLE_NONE &&
        (src->MultiSample != dst->MultiSample || sr.Right - sr.Left != dr.Right - dr.Left ||
         sr.Bottom - sr.Top != dr.Bottom - dr.Top))
        return t.Done(D3DERR_INVALIDCALL);
    if (source == dest && !Empty(Intersect(sr, dr)))
        return t.Done(D3DERR_INVALIDCALL);
    if (FormatLayout(src->Format).Compressed || FormatLayout(dst->Format).Compressed)
        return t.Done(D3DERR_INVALIDCALL);
    return t.Done(BackendStretchRect(*src, sr, *dst, dr, filter));
}

GResult GDeviceCore::GetRenderTargetData(GSurfaceHandle renderTarget, GSurfaceHandle dest)
{
    GTrace t(Recording, "GetRenderTargetData", {renderTarget, dest});
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* src = Find(renderTarget, GObjectKind::Surface);
    GObject* dst = Find(dest, GObjectKind::Surface);
    if (src == nullptr || dst == nullptr || !(src->Usage & D3DUSAGE_RENDERTARGET) ||
        src->MultiSample != D3DMULTISAMPLE_NONE || dst->Pool != D3DPOOL_SYSTEMMEM ||
        src->Format != dst->Format || src->Width != dst->Width || src->Height != dst->Height ||
        dst->LockCount)
        return t.Done(D3DERR_INVALIDCALL);
    if (GObject* tex = SurfaceTexture(*dst); tex != nullptr && tex->LockCount)
        return t.Done(D3DERR_INVALIDCALL);
    return t.Done(CopyRenderTargetData(*src, *dst));
}

// ---------------------------------------------------------------------------
// Targets, frames, viewport

GResult GDeviceCore::SetRenderTarget(uint32 index, GSurfaceHandle surface)
{
    GTrace t(Recording, "SetRenderTarget", {index, surface});
    if (t.Injected())
        return t.Done(t.Injected());
    if (index >= std::min(kMaxRenderTargets, std::max(Caps.NumSimultaneousRTs, 1u)))
        return t.Done(D3DERR_INVALIDCALL);
    GObject* s = nullptr;
    if (surface != 0)
    {
        s = Find(surface, GObjectKind::Surface);
        if (s == nullptr || !(s->Usage & D3DUSAGE_RENDERTARGET))
            return t.Done(D3DERR_INVALIDCALL);
    }
    else if (index == 0)
        return t.Done(D3DERR_INVALIDCALL);
    Bind(surface);
    GSurfaceHandle old = State.RenderTargets[index];
    State.RenderTargets[index] = surface;
    Unbind(old);
    State.Dirty |= kDirtyTargets;
    if (index == 0)
    {
        State.Viewport = GDeviceViewport{0, 0, s->Width, s->Height, 0.0f, 1.0f};
        State.Scissor = GDeviceRect{0, 0, int32(s->Width), int32(s->Height)};
        State.Dirty |= kDirtyViewport | kDirtyScissor;
    }
    return t.Done(D3D_OK);
}

GResult GDeviceCore::GetRenderTarget(uint32 index, GSurfaceHandle& surface)
{
    GTrace t(Recording, "GetRenderTarget", {index});
    surface = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    if (index >= kMaxRenderTargets)
        return t.Done(D3DERR_INVALIDCALL);
    GObject* s = Find(State.RenderTargets[index]);
    if (s == nullptr)
        return t.Done(D3DERR_NOTFOUND);
    s->Refs++;
    surface = State.RenderTargets[index];
    t.Out(surface);
    return t.Done(D3D_OK);
}

GResult GDeviceCore::SetDepthStencilSurface(GSurfaceHandle surface)
{
    GTrace t(Recording, "SetDepthStencilSurface", {surface});
    if (t.Injected())
        return t.Done(t.Injected());
    if (surface != 0)
    {
        GObject* s = Find(surface, GObjectKind::Surface);
        if (s == nullptr || !(s->Usage & D3DUSAGE_DEPTHSTENCIL))
            return t.Done(D3DERR_INVALIDCALL);
    }
    Bind(surface);
    GSurfaceHandle old = State.DepthStencil;
    State.DepthStencil = surface;
    Unbind(old);
    State.Dirty |= kDirtyTargets;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::GetDepthStencilSurface(GSurfaceHandle& surface)
{
    GTrace t(Recording, "GetDepthStencilSurface", {});
    surface = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* s = Find(State.DepthStencil);
    if (s == nullptr)
        return t.Done(D3DERR_NOTFOUND);
    s->Refs++;
    surface = State.DepthStencil;
    t.Out(surface);
    return t.Done(D3D_OK);
}

GResult GDeviceCore::BeginScene()
{
    GTrace t(Recording, "BeginScene", {});
    if (t.Injected())
        return t.Done(t.Injected());
    if (State.InScene)
        return t.Done(D3DERR_INVALIDCALL);
    State.InScene = true;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::EndScene()
{
    GTrace t(Recording, "EndScene", {});
    if (t.Injected())
        return t.Done(t.Injected());
    if (!State.InScene)
        return t.Done(D3DERR_INVALIDCALL);
    State.InScene = false;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::Clear(uint32 rectCount, const GDeviceRect* rects, uint32 flags, uint32 color, float z,
                           uint32 stencil)
{
    GTrace t(Recording, "Clear", {rectCount, flags, color, stencil});
    t.Floats(&z, 1);
    if (t.Injected())
        return t.Done(t.Injected());
    const uint32 all = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    if (flags == 0 || (flags & ~all) || (rectCount > 0 && rects == nullptr) || !(z >= 0.0f && z <= 1.0f))
        return t.Done(D3DERR_INVALIDCALL);
    GObject* target = Find(State.RenderTargets[0]);
    if (target == nullptr)
        return t.Done(D3DERR_INVALIDCALL);
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
    {
        GObject* depth = Find(State.DepthStencil);
        if (depth == nullptr || ((flags & D3DCLEAR_STENCIL) && !FormatLayout(depth->Format).Stencil))
            return t.Done(D3DERR_INVALIDCALL);
    }
    const GDeviceViewport& v = State.Viewport;
    GDeviceRect area{int32(v.X), int32(v.Y), int32(v.X + v.Width), int32(v.Y + v.Height)};
    area = Intersect(area, GDeviceRect{0, 0, int32(target->Width), int32(target->Height)});
    if (State.RenderStates[D3DRS_SCISSORTESTENABLE])
        area = Intersect(area, State.Scissor);
    std::vector<GDeviceRect> list;
    if (rectCount == 0)
    {
        if (!Empty(area))
            list.push_back(area);
    }
    else
    {
        for (uint32 i = 0; i < rectCount; ++i)
        {
            GDeviceRect r = Intersect(area, rects[i]);
            if (!Empty(r))
                list.push_back(r);
        }
    }
    if (list.empty())
        return t.Done(D3D_OK);
    return t.Done(BackendClear(list, flags, color, z, stencil));
}

GResult GDeviceCore::SetViewport(const GDeviceViewport& viewport)
{
    GTrace t(Recording, "SetViewport", {viewport.X, viewport.Y, viewport.Width, viewport.Height});
    t.Floats(&viewport.MinZ, 1);
    t.Floats(&viewport.MaxZ, 1);
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* target = Find(State.RenderTargets[0]);
    if (target == nullptr || uint64(viewport.X) + viewport.Width > target->Width ||
        uint64(viewport.Y) + viewport.Height > target->Height ||
        !(viewport.MinZ >= 0.0f && viewport.MinZ <= 1.0f) ||
        !(viewport.MaxZ >= 0.0f && viewport.MaxZ <= 1.0f))
        return t.Done(D3DERR_INVALIDCALL);
    State.Viewport = viewport;
    State.Dirty |= kDirtyViewport;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::GetViewport(GDeviceViewport& viewport)
{
    GTrace t(Recording, "GetViewport", {});
    viewport = State.Viewport;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::SetScissorRect(const GDeviceRect& rect)
{
    GTrace t(Recording, "SetScissorRect", {rect.Left, rect.Top, rect.Right, rect.Bottom});
    if (t.Injected())
        return t.Done(t.Injected());
    State.Scissor = rect;
    State.Dirty |= kDirtyScissor;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::GetScissorRect(GDeviceRect& rect)
{
    GTrace t(Recording, "GetScissorRect", {});
    rect = State.Scissor;
    return t.Done(D3D_OK);
}

// ---------------------------------------------------------------------------
// States

GResult GDeviceCore::SetRenderState(uint32 state, uint32 value)
{
    GTrace t(Recording, "SetRenderState", {state, value});
    if (t.Injected())
        return t.Done(t.Injected());
    if (state >= kRenderStateCount)
        return t.Done(D3DERR_INVALIDCALL);
    if (State.RenderStates[state] != value)
    {
        State.RenderStates[state] = value;
        State.Dirty |= RenderStateDirty(state);
    }
    return t.Done(D3D_OK);
}

GResult GDeviceCore::GetRenderState(uint32 state, uint32& value)
{
    GTrace t(Recording, "GetRenderState", {state});
    value = 0;
    if (state >= kRenderStateCount)
        return t.Done(D3DERR_INVALIDCALL);
    value = State.RenderStates[state];
    return t.Done(D3D_OK);
}

GResult GDeviceCore::SetSamplerState(uint32 sampler, uint32 type, uint32 value)
{
    GTrace t(Recording, "SetSamplerState", {sampler, type, value});
    if (t.Injected())
        return t.Done(t.Injected());
    uint32 slot;
    if (!SamplerSlot(sampler, slot) || type == 0 || type >= kSamplerStateCount)
        return t.Done(D3DERR_INVALIDCALL);
    if (State.SamplerStates[slot][type] != value)
    {
        State.SamplerStates[slot][type] = value;
        State.DirtySamplers |= 1u << slot;
        State.Dirty |= kDirtySamplers;
    }
    return t.Done(D3D_OK);
}

GResult GDeviceCore::GetSamplerState(uint32 sampler, uint32 type, uint32& value)
{
    GTrace t(Recording, "GetSamplerState", {sampler, type});
    value = 0;
    uint32 slot;
    if (!SamplerSlot(sampler, slot) || type == 0 || type >= kSamplerStateCount)
        return t.Done(D3DERR_INVALIDCALL);
    value = State.SamplerStates[slot][type];
    return t.Done(D3D_OK);
}

GResult GDeviceCore::SetTextureStageState(uint32 stage, uint32 type, uint32 value)
{
    GTrace t(Recording, "SetTextureStageState", {stage, type, value});
    if (t.Injected())
        return t.Done(t.Injected());
    if (stage >= kTextureStageCount || !ValidStageState(type))
        return t.Done(D3DERR_INVALIDCALL);
    State.StageStates[stage][type] = value;
    State.Dirty |= kDirtyFixed;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::GetTextureStageState(uint32 stage, uint32 type, uint32& value)
{
    GTrace t(Recording, "GetTextureStageState", {stage, type});
    value = 0;
    if (stage >= kTextureStageCount || !ValidStageState(type))
        return t.Done(D3DERR_INVALIDCALL);
    value = State.StageStates[stage][type];
    return t.Done(D3D_OK);
}

GResult GDeviceCore::SetTexture(uint32 sampler, GTextureHandle texture)
{
    GTrace t(Recording, "SetTexture", {sampler, texture});
    if (t.Injected())
        return t.Done(t.Injected());
    uint32 slot;
    if (!SamplerSlot(sampler, slot))
        return t.Done(D3DERR_INVALIDCALL);
    if (texture != 0)
    {
        GObject* o = Find(texture);
        if (o == nullptr || !o->IsTexture() || o->Pool == D3DPOOL_SYSTEMMEM || o->Pool == D3DPOOL_SCRATCH)
            return t.Done(D3DERR_INVALIDCALL);
    }
    if (State.Textures[slot] != texture)
    {
        Bind(texture);
        GTextureHandle old = State.Textures[slot];
        State.Textures[slot] = texture;
        Unbind(old);
        State.DirtyTextures |= 1u << slot;
        State.Dirty |= kDirtyTextures | kDirtyFixed;
    }
    return t.Done(D3D_OK);
}

// ---------------------------------------------------------------------------
// Geometry

GResult GDeviceCore::CreateVertexDeclaration(const GVertexElement* elements, GDeclarationHandle& declaration)
{
    GTrace t(Recording, "CreateVertexDeclaration", {});
    declaration = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    if (elements == nullptr)
        return t.Done(D3DERR_INVALIDCALL);
    std::vector<GVertexElement> list;
    for (uint32 i = 0;; ++i)
    {
        if (i > kMaxDeclarationLength)
            return t.Done(D3DERR_INVALIDCALL);
        const GVertexElement& e = elements[i];
        if (IsDeclarationEnd(e))
            break;
        if (e.Stream >= kMaxVertexStreams || e.Type >= D3DDECLTYPE_UNUSED ||
            e.Method != D3DDECLMETHOD_DEFAULT || e.Usage > D3DDECLUSAGE_SAMPLE || e.UsageIndex > 15 ||
            uint32(e.Offset) + DeclarationTypeSize(e.Type) > Caps.MaxStreamStride)
            return t.Done(D3DERR_INVALIDCALL);
        for (const GVertexElement& other : list)
            if (other.Usage == e.Usage && other.UsageIndex == e.UsageIndex)
                return t.Done(D3DERR_INVALIDCALL);
        list.push_back(e);
        if (t.Active())
        {
            // Each element as one number: stream, offset, type, usage, index.
            t.Out((int64(e.Stream) << 40) | (int64(e.Offset) << 24) | (int64(e.Type) << 16) |
                  (int64(e.Usage) << 8) | e.UsageIndex);
        }
    }
    auto o = std::make_unique<GObject>();
    o->Kind = GObjectKind::Declaration;
    o->Elements = std::move(list);
    GResult r = CreateObject(std::move(o), declaration);
    t.Out(declaration);
    return t.Done(r);
}

GResult GDeviceCore::SetVertexDeclaration(GDeclarationHandle declaration)
{
    GTrace t(Recording, "SetVertexDeclaration", {declaration});
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* o = nullptr;
    if (declaration != 0 && (o = Find(declaration, GObjectKind::Declaration)) == nullptr)
        return t.Done(D3DERR_INVALIDCALL);
    Bind(declaration);
    GDeclarationHandle old = State.Declaration;
    State.Declaration = declaration;
    Unbind(old);
    State.Fvf = 0;
    if (o != nullptr)
        State.Elements = o->Elements;
    else
        State.Elements.clear();
    State.Dirty |= kDirtyLayout;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::SetFVF(uint32 fvf)
{
    GTrace t(Recording, "SetFVF", {fvf});
    if (t.Injected())
        return t.Done(t.Injected());
    GVertexElement elements[kMaxDeclarationLength + 1];
    if (fvf != 0 && !FvfToDeclaration(fvf, elements, kMaxDeclarationLength + 1))
        return t.Done(D3DERR_INVALIDCALL);
    GDeclarationHandle old = State.Declaration;
    State.Declaration = 0;
    Unbind(old);
    State.Fvf = fvf;
    State.Elements.clear();
    if (fvf != 0)
        for (uint32 i = 0; !IsDeclarationEnd(elements[i]); ++i)
            State.Elements.push_back(elements[i]);
    State.Dirty |= kDirtyLayout;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::SetStreamSource(uint32 stream, GBufferHandle buffer, uint32 offset, uint32 stride)
{
    GTrace t(Recording, "SetStreamSource", {stream, buffer, offset, stride});
    if (t.Injected())
        return t.Done(t.Injected());
    if (stream >= kMaxVertexStreams || stride > Caps.MaxStreamStride)
        return t.Done(D3DERR_INVALIDCALL);
    if (buffer != 0)
    {
        GObject* o = Find(buffer, GObjectKind::VertexBuffer);
        if (o == nullptr || offset >= o->Length)
            return t.Done(D3DERR_INVALIDCALL);
    }
    GStreamSource& s = State.Streams[stream];
    Bind(buffer);
    GBufferHandle old = s.Buffer;
    s.Buffer = buffer;
    s.Offset = buffer != 0 ? offset : 0;
    s.Stride = buffer != 0 ? stride : 0;
    Unbind(old);
    State.Dirty |= kDirtyStreams;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::SetStreamSourceFreq(uint32 stream, uint32 setting)
{
    GTrace t(Recording, "SetStreamSourceFreq", {stream, setting});
    if (t.Injected())
        return t.Done(t.Injected());
    const uint32 flags = D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA;
    if (stream >= kMaxVertexStreams || (setting & flags) == flags || (setting & ~flags) == 0)
        return t.Done(D3DERR_INVALIDCALL);
    State.Streams[stream].Frequency = setting;
    State.Dirty |= kDirtyStreams;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::SetIndices(GBufferHandle buffer)
{
    GTrace t(Recording, "SetIndices", {buffer});
    if (t.Injected())
        return t.Done(t.Injected());
    if (buffer != 0 && Find(buffer, GObjectKind::IndexBuffer) == nullptr)
        return t.Done(D3DERR_INVALIDCALL);
    Bind(buffer);
    GBufferHandle old = State.Indices;
    State.Indices = buffer;
    Unbind(old);
    State.Dirty |= kDirtyIndices;
    return t.Done(D3D_OK);
}

GResult GDeviceCore::ValidateDraw(GDrawCall& draw, bool fromMemory)
{
    if (draw.Type < D3DPT_POINTLIST || draw.Type > D3DPT_TRIANGLEFAN || draw.PrimitiveCount == 0 ||
        draw.PrimitiveCount > Caps.MaxPrimitiveCount)
        return D3DERR_INVALIDCALL;
    draw.VertexCount = PrimitiveVertexCount(draw.Type, draw.PrimitiveCount);
    if (State.Elements.empty() || Find(State.RenderTargets[0]) == nullptr)
        return D3DERR_INVALIDCALL;

    // Bytes each stream's elements reach into a vertex.
    uint32 reach[kMaxVertexStreams] = {};
    for (const GVertexElement& e : State.Elements)
        reach[e.Stream] = std::max<uint32>(reach[e.Stream], e.Offset + DeclarationTypeSize(e.Type));

    if (draw.Indexed)
    {
        if (draw.NumVertices == 0 || int64(draw.BaseVertex) + draw.MinIndex < 0)
            return D3DERR_INVALIDCALL;
    }
    int64 lastVertex = draw.Indexed ? int64(draw.BaseVertex) + draw.MinIndex + draw.NumVertices - 1
                                    : int64(draw.StartVertex) + draw.VertexCount - 1;

    if (fromMemory)
    {
        for (const GVertexElement& e : State.Elements)
            if (e.Stream != 0)
                return D3DERR_INVALIDCALL;
        if (draw.UserVertices == nullptr || draw.UserStride == 0 || draw.UserStride > Caps.MaxStreamStride ||
            reach[0] > draw.UserStride)
            return D3DERR_INVALIDCALL;
        uint64 bytes = uint64(lastVertex + 1) * draw.UserStride;
        if (bytes > kMaxResourceBytes)
            return D3DERR_INVALIDCALL;
        draw.UserVertexBytes = uint32(bytes);
        if (draw.Indexed)
        {
            if (draw.UserIndices == nullptr ||
                (draw.UserIndexFormat != D3DFMT_INDEX16 && draw.UserIndexFormat != D3DFMT_INDEX32))
                return D3DERR_INVALIDCALL;
            // Indices in memory are cheap to check: none may leave the range.
            for (uint32 i = 0; i < draw.VertexCount; ++i)
            {
                uint32 index = draw.UserIndexFormat == D3DFMT_INDEX16
                                   ? static_cast<const uint16*>(draw.UserIndices)[i]
                                   : static_cast<const uint32*>(draw.UserIndices)[i];
                if (index < draw.MinIndex || index - draw.MinIndex >= draw.NumVertices)
                    return D3DERR_INVALIDCALL;
            }
        }
    }
    else
    {
        // Instancing needs an indexed draw and a stream of indexed data;
        // otherwise every stream is read per vertex, frequencies or not.
        draw.Instanced = false;
        draw.InstanceCount = 1;
        if (draw.Indexed)
        {
            for (uint32 s = 0; s < kMaxVertexStreams; ++s)
                if (State.Streams[s].Frequency & D3DSTREAMSOURCE_INDEXEDDATA)
                {
                    draw.Instanced = true;
                    draw.InstanceCount = std::max(1u, State.Streams[s].Frequency & 0x3FFFFFFFu);
                    break;
                }
        }
        for (uint32 s = 0; s < kMaxVertexStreams; ++s)
        {
            if (reach[s] == 0)
                continue;
            const GStreamSource& stream = State.Streams[s];
            GObject* buffer = Find(stream.Buffer, GObjectKind::VertexBuffer);
            if (buffer == nullptr || buffer->LockCount)
                return D3DERR_INVALIDCALL;
            int64 last = lastVertex;
            if (draw.Instanced && (stream.Frequency & D3DSTREAMSOURCE_INSTANCEDATA))
            {
                uint32 divider = std::max(1u, stream.Frequency & 0x3FFFFFFFu);
                last = (draw.InstanceCount - 1) / divider;
            }
            int64 need = int64(stream.Offset) + last * stream.Stride + reach[s];
            if (need > int64(buffer->Length))
                return D3DERR_INVALIDCALL;
        }
        if (draw.Indexed)
        {
            GObject* indices = Find(State.Indices, GObjectKind::IndexBuffer);
            if (indices == nullptr || indices->LockCount)
                return D3DERR_INVALIDCALL;
            uint32 size = indices->Format == D3DFMT_INDEX32 ? 4 : 2;
            if ((uint64(draw.StartIndex) + draw.VertexCount) * size > indices->Length)
                return D3DERR_INVALIDCALL;
        }
    }
    for (uint32 slot = 0; slot < kSamplerSlots; ++slot)
        if (GObject* tex = Find(State.Textures[slot]); tex != nullptr && tex->LockCount)
            return D3DERR_INVALIDCALL;
    return D3D_OK;
}

GResult GDeviceCore::DrawChecked(GDrawCall& draw, bool fromMemory)
{
    GResult r = ValidateDraw(draw, fromMemory);
    if (Failed(r))
        return r;
    return BackendDraw(draw);
}

GResult GDeviceCore::DrawPrimitive(uint32 type, uint32 startVertex, uint32 primitiveCount)
{
    GTrace t(Recording, "DrawPrimitive", {type, startVertex, primitiveCount});
    if (t.Injected())
        return t.Done(t.Injected());
    GDrawCall draw;
    draw.Type = type;
    draw.StartVertex = startVertex;
    draw.PrimitiveCount = primitiveCount;
    return t.Done(DrawChecked(draw, false));
}

GResult GDeviceCore::DrawIndexedPrimitive(uint32 type, int32 baseVertexIndex, uint32 minIndex,
                                          uint32 numVertices, uint32 startIndex, uint32 primitiveCount)
{
    GTrace t(Recording, "DrawIndexedPrimitive",
             {type, baseVertexIndex, minIndex, numVertices, startIndex, primitiveCount});
    if (t.Injected())
        return t.Done(t.Injected());
    GDrawCall draw;
    draw.Type = type;
    draw.Indexed = true;
    draw.BaseVertex = baseVertexIndex;
    draw.MinIndex = minIndex;
    draw.NumVertices = numVertices;
    draw.StartIndex = startIndex;
    draw.PrimitiveCount = primitiveCount;
    return t.Done(DrawChecked(draw, false));
}

// Draws from memory; afterwards stream 0 (and for the indexed form the index
// buffer) are unbound, as on the original device.
GResult GDeviceCore::DrawFromMemory(GTrace& t, GDrawCall& draw)
{
    GResult r = ValidateDraw(draw, true);
    if (Succeeded(r))
    {
        t.Data(draw.UserVertices, draw.UserVertexBytes);
        r = BackendDraw(draw);
    }
    if (Failed(r))
        return r;
    GStreamSource& s = State.Streams[0];
    const GBufferHandle oldStream = s.Buffer;
    s.Buffer = 0;
    s.Offset = s.Stride = 0;
    Unbind(oldStream);
    State.Dirty |= kDirtyStreams;
    if (draw.Indexed)
    {
        const GBufferHandle oldIndices = State.Indices;
        State.Indices = 0;
        Unbind(oldIndices);
        State.Dirty |= kDirtyIndices;
    }
    return r;
}

GResult GDeviceCore::DrawPrimitiveUP(uint32 type, uint32 primitiveCount, const void* vertices, uint32 stride)
{
    GTrace t(Recording, "DrawPrimitiveUP", {type, primitiveCount, stride});
    if (t.Injected())
        return t.Done(t.Injected());
    GDrawCall draw;
    draw.Type = type;
    draw.PrimitiveCount = primitiveCount;
    draw.UserVertices = vertices;
    draw.UserStride = stride;
    return t.Done(DrawFromMemory(t, draw));
}

GResult GDeviceCore::DrawIndexedPrimitiveUP(uint32 type, uint32 minIndex, uint32 numVertices,
                                            uint32 primitiveCount, const void* indices, uint32 indexFormat,
                                            const void* vertices, uint32 stride)
{
    GTrace t(Recording, "DrawIndexedPrimitiveUP",
             {type, minIndex, numVertices, primitiveCount, indexFormat, stride});
    if (t.Injected())
        return t.Done(t.Injected());
    GDrawCall draw;
    draw.Type = type;
    draw.Indexed = true;
    draw.MinIndex = minIndex;
    draw.NumVertices = numVertices;
    draw.PrimitiveCount = primitiveCount;
    draw.UserVertices = vertices;
    draw.UserStride = stride;
    draw.UserIndices = indices;
    draw.UserIndexFormat = indexFormat;
    return t.Done(DrawFromMemory(t, draw));
}

// ---------------------------------------------------------------------------
// Shaders

GResult GDeviceCore::CreateShader(const CompiledShader& code, bool vertex, GShaderHandle& shader)
{
    shader = 0;
    ShaderStage stage = vertex ? ShaderStage::Vertex : ShaderStage::Pixel;
    if (code.Stage != stage || code.Spirv.size() < 5 || code.Spirv[0] != 0x07230203u)
    {
        SetError("the shader code is not a SPIR-V module of that stage");
        return D3DERR_INVALIDCALL;
    }
    auto o = std::make_unique<GObject>();
    o->Kind = vertex ? GObjectKind::VertexShader : GObjectKind::PixelShader;
    o->Code = code;
    return CreateObject(std::move(o), shader);
}

GResult GDeviceCore::CreateVertexShader(const CompiledShader& code, GShaderHandle& shader)
{
    GTrace t(Recording, "CreateVertexShader", {int64(code.Spirv.size()), code.Version});
    shader = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    GResult r = CreateShader(code, true, shader);
    t.Out(shader);
    return t.Done(r);
}

GResult GDeviceCore::CreatePixelShader(const CompiledShader& code, GShaderHandle& shader)
{
    GTrace t(Recording, "CreatePixelShader", {int64(code.Spirv.size()), code.Version});
    shader = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    GResult r = CreateShader(code, false, shader);
    t.Out(shader);
    return t.Done(r);
}

GResult GDeviceCore::SetShader(GShaderHandle shader, bool vertex)
{
    GObjectKind kind = vertex ? GObjectKind::VertexShader : GObjectKind::PixelShader;
    if (shader != 0 && Find(shader, kind) == nullptr)
        return D3DERR_INVALIDCALL;
    GShaderHandle& slot = vertex ? State.VertexShader : State.PixelShader;
    if (slot != shader)
    {
        Bind(shader);
        GShaderHandle old = slot;
        slot = shader;
        Unbind(old);
        State.Dirty |= kDirtyShaders;
    }
    return D3D_OK;
}

GResult GDeviceCore::SetVertexShader(GShaderHandle shader)
{
    GTrace t(Recording, "SetVertexShader", {shader});
    if (t.Injected())
        return t.Done(t.Injected());
    return t.Done(SetShader(shader, true));
}

GResult GDeviceCore::SetPixelShader(GShaderHandle shader)
{
    GTrace t(Recording, "SetPixelShader", {shader});
    if (t.Injected())
        return t.Done(t.Injected());
    return t.Done(SetShader(shader, false));
}

GResult GDeviceCore::SetConstants(uint32 start, const float* data, uint32 count, bool vertex)
{
    uint32 limit = vertex ? kVertexConstantRegisters : kPixelConstantRegisters;
    if ((count > 0 && data == nullptr) || uint64(start) + count > limit)
        return D3DERR_INVALIDCALL;
    float(*registers)[4] = vertex ? State.VSConstants : State.PSConstants;
    if (count > 0)
        std::memcpy(registers[start], data, size_t(count) * 16);
    State.Dirty |= vertex ? kDirtyVSConstants : kDirtyPSConstants;
    return D3D_OK;
}

GResult GDeviceCore::SetVertexShaderConstantF(uint32 startRegister, const float* data, uint32 registerCount)
{
    GTrace t(Recording, "SetVertexShaderConstantF", {startRegister, registerCount});
    if (registerCount <= kVertexConstantRegisters)
        t.Floats(data, registerCount * 4);
    if (t.Injected())
        return t.Done(t.Injected());
    return t.Done(SetConstants(startRegister, data, registerCount, true));
}

GResult GDeviceCore::SetPixelShaderConstantF(uint32 startRegister, const float* data, uint32 registerCount)
{
    GTrace t(Recording, "SetPixelShaderConstantF", {startRegister, registerCount});
    if (registerCount <= kPixelConstantRegisters)
        t.Floats(data, registerCount * 4);
    if (t.Injected())
        return t.Done(t.Injected());
    return t.Done(SetConstants(startRegister, data, registerCount, false));
}

// ---------------------------------------------------------------------------
// Queries

GResult GDeviceCore::CreateQuery(uint32 type, GQueryHandle& query)
{
    GTrace t(Recording, "CreateQuery", {type});
    query = 0;
    if (t.Injected())
        return t.Done(t.Injected());
    if (type != D3DQUERYTYPE_OCCLUSION)
        return t.Done(D3DERR_NOTAVAILABLE);
    auto o = std::make_unique<GObject>();
    o->Kind = GObjectKind::Query;
    o->QueryType = type;
    GResult r = CreateObject(std::move(o), query);
    t.Out(query);
    return t.Done(r);
}

GResult GDeviceCore::IssueQuery(GQueryHandle query, uint32 flags)
{
    GTrace t(Recording, "IssueQuery", {query, flags});
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* q = Find(query, GObjectKind::Query);
    if (q == nullptr || (flags != D3DISSUE_BEGIN && flags != D3DISSUE_END))
        return t.Done(D3DERR_INVALIDCALL);
    if (flags == D3DISSUE_BEGIN)
    {
        if (ActiveOcclusion != 0 && ActiveOcclusion != query)
            return t.Done(D3DERR_INVALIDCALL);
        if (q->QueryState == 1)
            BackendIssueQuery(*q, D3DISSUE_END); // a second begin starts over
        GResult r = BackendIssueQuery(*q, D3DISSUE_BEGIN);
        if (Failed(r))
            return t.Done(r);
        q->QueryState = 1;
        q->QueryPolls = 0;
        ActiveOcclusion = query;
        return t.Done(D3D_OK);
    }
    if (q->QueryState != 1)
    {
        q->QueryState = 3; // an end without a begin counts nothing
        return t.Done(D3D_OK);
    }
    GResult r = BackendIssueQuery(*q, D3DISSUE_END);
    ActiveOcclusion = 0;
    q->QueryState = 2;
    return t.Done(r);
}

GResult GDeviceCore::GetQueryData(GQueryHandle query, void* data, uint32 size, uint32 flags)
{
    GTrace t(Recording, "GetQueryData", {query, size, flags});
    if (t.Injected())
        return t.Done(t.Injected());
    GObject* q = Find(query, GObjectKind::Query);
    if (q == nullptr || q->QueryState < 2 || (data != nullptr && size < 4))
        return t.Done(D3DERR_INVALIDCALL);
    if (CooperativeLevel() != D3D_OK)
        return t.Done(D3DERR_DEVICELOST);
    uint32 pixels = 0;
    GResult r = q->QueryState == 3 ? D3D_OK : BackendQueryResult(*q, pixels);
    if (r == D3D_OK)
    {
        if (data != nullptr)
            std::memcpy(data, &pixels, 4);
        t.Out(pixels);
    }
    return t.Done(r);
}
} // namespace Platform
