// The device core's swap chains, render targets, frames, viewport and
// render, sampler and stage states.
#include "platform/DeviceCore.h"

#include <algorithm>
#include <cstring>

#include "platform/DeviceCoreDetail.h"

namespace Platform
{
using DeviceDetail::Empty;
using DeviceDetail::Intersect;

namespace
{
// Render states are stored as uint32, so float-valued ones keep their bit pattern: FloatBits(1.0f)
// gives 0x3F800000. Copying the bytes with memcpy avoids the aliasing trouble a pointer cast would
// bring.
uint32 FloatBits(float f)
{
    uint32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

bool IsDepthFormat(uint32 format)
{
    return FormatLayout(format).Depth;
}

// Maps an API sampler number to an index into the packed sampler and texture arrays. Pixel
// samplers keep their number and the four vertex samplers follow directly after them, so
// D3DVERTEXTEXTURESAMPLER2 lands on kPixelSamplerCount + 2. Numbers in the gap or past the last
// vertex sampler return false and leave slot unset, so callers must test the result before reading
// it.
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

// Tells SetRenderState which group of derived state a render state feeds. The grouping follows
// where the value is consumed: the colour write masks count as blend state and the clip plane
// enable as raster state. A new state that affects drawing needs a case here, or a change to it
// raises no flag.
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
    case D3DRS_CLIPPLANEENABLE:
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
        // States without a case are still stored and can be read back, but changing one marks
        // nothing dirty.
        return 0;
    }
}

// The D3DTSS numbers are not contiguous, so a plain upper bound would not do. Types 1 to 11, 22 to
// 24, 26 to 28 and 32 pass, while 0 and the numbers in between are refused before they are used as
// an array index.
bool ValidStageState(uint32 type)
{
    return (type >= D3DTSS_COLOROP && type <= D3DTSS_TEXCOORDINDEX) || type == D3DTSS_BUMPENVLSCALE ||
           type == D3DTSS_BUMPENVLOFFSET || type == D3DTSS_TEXTURETRANSFORMFLAGS ||
           (type >= D3DTSS_COLORARG0 && type <= D3DTSS_RESULTARG) || type == D3DTSS_CONSTANT;
}
} // namespace

// ---------------------------------------------------------------------------
// Device, swap chains and state

GResult GDeviceCore::CheckPresentParameters(GPresentParameters& p, bool implicit)
{
    // A zero dimension means "take it from the window", which only windowed mode allows. Each one
    // is filled separately, so 0 x 600 in a window 800 wide becomes 800 x 600.
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0)
    {
        if (!p.Windowed)
            return D3DERR_INVALIDCALL;
        uint32 w = 0, h = 0;
        WindowSize(p.DeviceWindow, w, h);
        // A window with no client area, for instance a minimised one, may report 0, so the size is
        // raised to at least 1 to keep the buffer non-empty.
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
    // Zero buffers is read as a request for one; after this the accepted range is 1 to 3.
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
        // Multisampling is accepted only with the discard swap effect and without a lockable back
        // buffer, and the format must support the requested type and quality.
        if (p.SwapEffect != D3DSWAPEFFECT_DISCARD || (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) ||
            !MultiSampleSupported(p.BackBufferFormat, p.MultiSampleType, p.MultiSampleQuality))
            return D3DERR_INVALIDCALL;
    }
    // Only the device's own chain gets an automatic depth buffer, matching the condition in
    // CreateChainBuffers. For an additional chain the depth format is neither checked nor used.
    if (implicit && p.EnableAutoDepthStencil)
    {
        if (!IsDepthFormat(p.AutoDepthStencilFormat) ||
            !FormatSupported(p.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL))
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Makes the surfaces a swap chain owns from chain.Present, which must already have been validated.
// One back buffer surface is created whatever BackBufferCount says. Used both when a chain is
// first created and again by Reset.
GResult GDeviceCore::CreateChainBuffers(GObject& chain, GDeviceHandle chainHandle)
{
    const GPresentParameters& p = chain.Present;
    auto buffer = std::make_unique<GObject>();
    buffer->Kind = GObjectKind::Surface;
    // The application holds no reference yet, so Refs starts at 0 and the chain's single binding
    // is what keeps the surface. GetBackBuffer raises Refs later, and Reset looks at Refs alone to
    // tell whether the application still holds the surface.
    buffer->Refs = 0;
    buffer->Bindings = 1; // held by the swap chain
    buffer->Format = p.BackBufferFormat;
    buffer->Usage = D3DUSAGE_RENDERTARGET;
    buffer->Width = p.BackBufferWidth;
    buffer->Height = p.BackBufferHeight;
    buffer->MultiSample = p.MultiSampleType;
    buffer->MultiSampleQuality = p.MultiSampleQuality;
    buffer->Lockable = (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    // The link back to the chain lets Reset recognise the back buffers of additional chains too,
    // for which Implicit is false.
    buffer->Chain = chainHandle;
    buffer->Implicit = chainHandle == OwnChain;
    buffer->Locks.resize(1);
    // The memory has to be set up before CreateObject, because the move there gives up the local
    // pointer.
    if (KeepsMemory(*buffer))
        EnsureMemory(*buffer);
    GResult r = CreateObject(std::move(buffer), chain.BackBuffer);
    if (Failed(r))
        return r;
    // The comparison works only if OwnChain was assigned before this call, which CreateSwapChain
    // takes care of.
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
        // The back buffer already exists at this point, so it is given back as well; a chain is
        // never left with a back buffer but without the depth buffer it asked for.
        if (Failed(r))
        {
            ReleaseChainBuffers(chain);
            return r;
        }
    }
    return D3D_OK;
}

// Drops the chain's binding on both surfaces. The fields are cleared first so that the chain no
// longer names a surface by the time its binding goes away. A chain without a depth buffer passes
// handle 0 to Unbind.
void GDeviceCore::ReleaseChainBuffers(GObject& chain)
{
    GDeviceHandle buffer = chain.BackBuffer, depth = chain.DepthStencil;
    chain.BackBuffer = 0;
    chain.DepthStencil = 0;
    Unbind(buffer);
    Unbind(depth);
}

// Registers the chain object, creates its buffers and then the backend's side of it. On failure
// everything is rolled back and the chain handle is returned as 0.
GResult GDeviceCore::CreateSwapChain(GPresentParameters& parameters, bool implicit, GDeviceHandle& chain)
{
    auto object = std::make_unique<GObject>();
    object->Kind = GObjectKind::SwapChain;
    object->Present = parameters;
    if (implicit)
    {
        // The device's own chain is kept by a binding instead of an application reference, so by
        // itself it does not block a Reset.
        object->Refs = 0;
        object->Bindings = 1; // the device's own
    }
    // The object moves into the slot table on the next line, but its address stays the same, so
    // the raw pointer remains usable.
    GObject* raw = object.get();
    chain = Insert(std::move(object));
    if (chain == 0)
        return E_OUTOFMEMORY;
    // This must come before CreateChainBuffers, which compares against OwnChain to mark the
    // buffers implicit and to decide on the depth buffer.
    if (implicit)
        OwnChain = chain;
    GResult r = CreateChainBuffers(*raw, chain);
    if (Succeeded(r))
        r = BackendCreate(chain, *raw);
    if (Failed(r))
    {
        // Both counts are cleared first because nobody was given this chain, so neither the
        // initial reference nor the device's binding should count any more.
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
    // Runs last because the defaults depend on the new chain: its buffers become the targets, its
    // size sets the viewport and its depth buffer decides D3DRS_ZENABLE.
    SetDefaultState();
    return D3D_OK;
}

// Tears down every remaining object without regard to its reference or binding counts.
// ShuttingDown is set before the first object goes.
void GDeviceCore::ShutdownDevice()
{
    ShuttingDown = true;
    for (Slot& slot : Slots)
        if (slot.Object)
        {
            // The object is taken out of its slot before the backend sees it, so the slot is
            // already empty during BackendDestroy, and it is freed at the end of each pass.
            std::unique_ptr<GObject> object = std::move(slot.Object);
            BackendDestroy(*object);
        }
    Slots.clear();
    FreeSlots.clear();
    OwnChain = 0;
}

// Releases the bindings that the device state holds on textures, targets, declaration, buffers and
// shaders. Reset calls it before releasing the chain's buffers, so that the state no longer keeps
// them bound.
void GDeviceCore::UnbindEverything()
{
    GDeviceState& s = State;
    auto drop = [&](GDeviceHandle& h)
    {
        // The state field is zeroed before Unbind, so if that was the last hold on the object, the
        // state does not name it while it goes away.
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
    s.DirtyStreamSources = 0xFFFFFFFFu;
    s.Dirty |= kDirtyStreams;
    drop(s.Indices);
    drop(s.VertexShader);
    drop(s.PixelShader);
}

// Puts the device into the Direct3D 9 start state. Whatever was bound is released first, because
// the assignments below overwrite handles without unbinding them. Called after device creation and
// at the end of Reset.
void GDeviceCore::SetDefaultState()
{
    UnbindEverything();
    GDeviceState& s = State;
    GObject* chain = Find(OwnChain);

    uint32* rs = s.RenderStates;
    std::fill(rs, rs + kRenderStateCount, 0u);
    // Depth testing starts enabled only when the device's own chain has an automatic depth buffer.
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
    // Float-valued states go through FloatBits; assigning 1.0f directly would convert it to the
    // integer 1.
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
        // Only stage 0 is active at first, modulating the texture with the current colour. The
        // other stages are disabled.
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the texture coordinate set with its own number.
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    s.Fvf = 0;
    s.Elements.clear();
    // Resets the remaining stream fields as well. The buffers were already unbound above, so no
    // binding is lost by overwriting the whole struct.
    for (GStreamSource& stream : s.Streams)
        stream = GStreamSource{};
    std::memset(s.VSConstants, 0, sizeof(s.VSConstants));
    std::memset(s.PSConstants, 0, sizeof(s.PSConstants));
    s.InScene = false;

    // After a Reset that could not make its buffers the chain exists but its handles are 0, so no
    // target is bound even though the viewport still takes the requested size.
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
    // Everything is marked dirty, including the per-slot masks, because the direct writes above
    // bypass the setters that normally raise these flags.
    s.Dirty = kDirtyAll;
    s.DirtySamplers = s.DirtyTextures = s.DirtyStreamSources = 0xFFFFFFFFu;
}

GResult GDeviceCore::TestCooperativeLevel()
{
    return CooperativeLevel();
}

GResult GDeviceCore::GetDeviceCaps(GDeviceCaps& caps)
{
    caps = Caps;
    return D3D_OK;
}

// Rebuilds the device's own chain with new parameters. All refusals come before anything is torn
// down, so a rejected call leaves the chain and state as they were. Once the teardown has begun, a
// failure still ends in default state, and the caller's parameters are updated only on success.
GResult GDeviceCore::Reset(GPresentParameters& parameters)
{
    // Only a device that is still lost is turned away; other statuses, such as one waiting for
    // exactly this reset, go on.
    if (CooperativeLevel() == D3DERR_DEVICELOST)
        return D3DERR_DEVICELOST;
    GObject* chain = Find(OwnChain);
    if (chain == nullptr)
        return D3DERR_INVALIDCALL;
    GPresentParameters p = parameters;
    if (p.DeviceWindow == nullptr)
        p.DeviceWindow = chain->Present.DeviceWindow;
    GResult r = CheckPresentParameters(p, true);
    if (Failed(r))
    {
        SetError("Reset: the presentation parameters are not supported");
        return r;
    }
    // Looks for objects the application still references and that cannot survive a reset. Objects
    // held only through bindings have Refs 0 and are passed over, since UnbindEverything releases
    // those bindings below.
    for (const Slot& slot : Slots)
    {
        const GObject* o = slot.Object.get();
        if (o == nullptr || o->Refs == 0)
            continue;
        bool held = false;
        // GetSwapChain raises Refs on the device's own chain too, so a handle obtained from it
        // blocks the reset until it is released.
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
            return D3DERR_INVALIDCALL;
        }
    }
    // The state lets go of its bindings first, then the chain does, and only then are the new
    // buffers created from the new parameters.
    UnbindEverything();
    ReleaseChainBuffers(*chain);
    chain->Present = p;
    r = CreateChainBuffers(*chain, OwnChain);
    if (Succeeded(r))
        r = BackendReset(*chain);
    // Runs on failure too, because the old bindings are gone and the state must match whatever
    // buffers the chain now has.
    SetDefaultState();
    if (Succeeded(r))
        parameters = p;
    return r;
}

// Refused between BeginScene and EndScene. Any cooperative status other than D3D_OK is reported as
// a lost device, even if the actual status was a different one.
GResult GDeviceCore::Present()
{
    if (State.InScene)
        return D3DERR_INVALIDCALL;
    if (CooperativeLevel() != D3D_OK)
        return D3DERR_DEVICELOST;
    GObject* chain = Find(OwnChain);
    return chain != nullptr ? BackendPresent(*chain, 0) : D3DERR_INVALIDCALL;
}

// Only swap chain 0 is reachable here; additional chains go through SwapChainGetBackBuffer. Each
// index below BackBufferCount yields the same surface, since the chain has just one. The call adds
// a reference that the caller must release, or a later Reset is refused.
GResult GDeviceCore::GetBackBuffer(uint32 swapChain, uint32 backBuffer, GSurfaceHandle& surface)
{
    surface = 0;
    GObject* chain = Find(OwnChain);
    // A reset whose buffers could not be made leaves the chain without them.
    if (swapChain != 0 || chain == nullptr || backBuffer >= chain->Present.BackBufferCount ||
        Find(chain->BackBuffer) == nullptr)
        return D3DERR_INVALIDCALL;
    surface = chain->BackBuffer;
    Find(surface)->Refs++;
    return D3D_OK;
}

GResult GDeviceCore::GetSwapChain(uint32 swapChain, GSwapChainHandle& chain)
{
    chain = 0;
    GObject* own = Find(OwnChain);
    if (swapChain != 0 || own == nullptr)
        return D3DERR_INVALIDCALL;
    own->Refs++;
    chain = OwnChain;
    return D3D_OK;
}

GResult GDeviceCore::CreateAdditionalSwapChain(GPresentParameters& parameters, GSwapChainHandle& chain)
{
    chain = 0;
    GPresentParameters p = parameters;
    // An additional chain must be windowed and name its own window; unlike Reset, there is no
    // earlier chain window to fall back on.
    if (!p.Windowed || p.DeviceWindow == nullptr)
        return D3DERR_INVALIDCALL;
    GResult r = CheckPresentParameters(p, false);
    if (Succeeded(r))
        r = CreateSwapChain(p, false, chain);
    // The caller sees the filled-in defaults only when the chain was really created.
    if (Succeeded(r))
        parameters = p;
    return r;
}

GResult GDeviceCore::SwapChainGetBackBuffer(GSwapChainHandle chain, uint32 backBuffer,
                                            GSurfaceHandle& surface)
{
    surface = 0;
    GObject* c = Find(chain, GObjectKind::SwapChain);
    if (c == nullptr || backBuffer >= c->Present.BackBufferCount || Find(c->BackBuffer) == nullptr)
        return D3DERR_INVALIDCALL;
    surface = c->BackBuffer;
    Find(surface)->Refs++;
    return D3D_OK;
}

// The scene flag is shared by the whole device, so an open scene blocks presenting additional
// chains as well.
GResult GDeviceCore::SwapChainPresent(GSwapChainHandle chain, uint32 flags)
{
    GObject* c = Find(chain, GObjectKind::SwapChain);
    if (c == nullptr || State.InScene)
        return D3DERR_INVALIDCALL;
    if (CooperativeLevel() != D3D_OK)
        return D3DERR_DEVICELOST;
    return BackendPresent(*c, flags);
}

// A ramp for any chain other than 0 is silently ignored, as there is no result to report it with.
// The accepted ramp is kept so that GetGammaRamp can answer without asking the backend.
void GDeviceCore::SetGammaRamp(uint32 swapChain, uint32, const GGammaRamp& ramp)
{
    if (swapChain != 0)
        return;
    Gamma = ramp;
    BackendGammaRamp(ramp);
}

void GDeviceCore::GetGammaRamp(uint32, GGammaRamp& ramp)
{
    ramp = Gamma;
}

// Accepts a single-sampled A8R8G8B8 surface of at most 64 x 64 with the hot spot inside it: for a
// 32 x 32 image, 31 is the largest valid coordinate. The pixels are read out into a local array,
// which is what the backend receives.
GResult GDeviceCore::SetCursorProperties(uint32 hotSpotX, uint32 hotSpotY, GSurfaceHandle image)
{
    GObject* s = Find(image, GObjectKind::Surface);
    if (s == nullptr || s->Format != D3DFMT_A8R8G8B8 || s->Width > 64 || s->Height > 64 ||
        hotSpotX >= s->Width || hotSpotY >= s->Height || s->MultiSample != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    std::vector<uint8> argb;
    GResult r = ReadSurface(*s, argb);
    if (Failed(r))
        return r;
    return BackendCursor(hotSpotX, hotSpotY, argb, s->Width, s->Height);
}

void GDeviceCore::SetCursorPosition(int32 x, int32 y, uint32)
{
    BackendCursorPosition(x, y);
}

// Returns the previous visibility, not a success code, so a caller can restore it.
bool GDeviceCore::ShowCursor(bool show)
{
    const bool previous = CursorShown;
    CursorShown = show;
    BackendShowCursor(show);
    return previous;
}

// ---------------------------------------------------------------------------
// Targets, frames, viewport

GResult GDeviceCore::SetRenderTarget(uint32 index, GSurfaceHandle surface)
{
    // The limit is the smaller of the state array's size and what the device reports, with at
    // least one target even if the caps say 0.
    if (index >= std::min(kMaxRenderTargets, std::max(Caps.NumSimultaneousRTs, 1u)))
        return D3DERR_INVALIDCALL;
    GObject* s = nullptr;
    if (surface != 0)
    {
        s = Find(surface, GObjectKind::Surface);
        if (s == nullptr || !(s->Usage & D3DUSAGE_RENDERTARGET))
            return D3DERR_INVALIDCALL;
    }
    else if (index == 0)
        return D3DERR_INVALIDCALL;
    // The new surface is bound before the old one is released. If both are the same, the other
    // order could drop its last binding in between.
    Bind(surface);
    GSurfaceHandle old = State.RenderTargets[index];
    State.RenderTargets[index] = surface;
    Unbind(old);
    State.Dirty |= kDirtyTargets;
    // As in Direct3D 9, a new target 0 resets viewport and scissor to its full size, so a caller
    // wanting a smaller viewport must set it after the target.
    if (index == 0)
    {
        State.Viewport = GDeviceViewport{0, 0, s->Width, s->Height, 0.0f, 1.0f};
        State.Scissor = GDeviceRect{0, 0, int32(s->Width), int32(s->Height)};
        State.Dirty |= kDirtyViewport | kDirtyScissor;
    }
    return D3D_OK;
}

// An empty slot gives D3DERR_NOTFOUND and a bad index D3DERR_INVALIDCALL. On success the caller
// owns an extra reference.
GResult GDeviceCore::GetRenderTarget(uint32 index, GSurfaceHandle& surface)
{
    surface = 0;
    if (index >= kMaxRenderTargets)
        return D3DERR_INVALIDCALL;
    GObject* s = Find(State.RenderTargets[index]);
    if (s == nullptr)
        return D3DERR_NOTFOUND;
    s->Refs++;
    surface = State.RenderTargets[index];
    return D3D_OK;
}

// Handle 0 is allowed and leaves the device without a depth buffer, after which Clear refuses
// depth and stencil flags. Binding comes before unbinding for the same reason as in
// SetRenderTarget.
GResult GDeviceCore::SetDepthStencilSurface(GSurfaceHandle surface)
{
    if (surface != 0)
    {
        GObject* s = Find(surface, GObjectKind::Surface);
        if (s == nullptr || !(s->Usage & D3DUSAGE_DEPTHSTENCIL))
            return D3DERR_INVALIDCALL;
    }
    Bind(surface);
    GSurfaceHandle old = State.DepthStencil;
    State.DepthStencil = surface;
    Unbind(old);
    State.Dirty |= kDirtyTargets;
    return D3D_OK;
}

GResult GDeviceCore::GetDepthStencilSurface(GSurfaceHandle& surface)
{
    surface = 0;
    GObject* s = Find(State.DepthStencil);
    if (s == nullptr)
        return D3DERR_NOTFOUND;
    s->Refs++;
    surface = State.DepthStencil;
    return D3D_OK;
}

// Scenes do not nest: the call only raises a flag that must be down, and EndScene lowers it.
// Presenting is refused while it is up.
GResult GDeviceCore::BeginScene()
{
    if (State.InScene)
        return D3DERR_INVALIDCALL;
    State.InScene = true;
    return D3D_OK;
}

GResult GDeviceCore::EndScene()
{
    if (!State.InScene)
        return D3DERR_INVALIDCALL;
    State.InScene = false;
    return D3D_OK;
}

// Works out the visible rectangles on target 0 and hands them to the backend. With a viewport at
// 100,50 of 200 x 100 on a 256 x 256 target the area is 100,50 to 256,150, and a given rectangle
// 0,0 to 120,60 shrinks to 100,50 to 120,60.
GResult GDeviceCore::Clear(uint32 rectCount, const GDeviceRect* rects, uint32 flags, uint32 color, float z,
                           uint32 stencil)
{
    const uint32 all = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    // The depth test is written as a negated range so that NaN fails too. It applies even when the
    // depth buffer is not among the flags.
    if (flags == 0 || (flags & ~all) || (rectCount > 0 && rects == nullptr) || !(z >= 0.0f && z <= 1.0f))
        return D3DERR_INVALIDCALL;
    GObject* target = Find(State.RenderTargets[0]);
    if (target == nullptr)
        return D3DERR_INVALIDCALL;
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
    {
        GObject* depth = Find(State.DepthStencil);
        // Asking to clear stencil on a depth format without stencil bits fails the whole call,
        // including any colour or depth part.
        if (depth == nullptr || ((flags & D3DCLEAR_STENCIL) && !FormatLayout(depth->Format).Stencil))
            return D3DERR_INVALIDCALL;
    }
    const GDeviceViewport& v = State.Viewport;
    GDeviceRect area{int32(v.X), int32(v.Y), int32(v.X + v.Width), int32(v.Y + v.Height)};
    area = Intersect(area, GDeviceRect{0, 0, int32(target->Width), int32(target->Height)});
    // The scissor rectangle limits the clear only while the scissor test is enabled.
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
    // Nothing visible is left to clear, which counts as success and skips the backend.
    if (list.empty())
        return D3D_OK;
    return BackendClear(list, flags, color, z, stencil);
}

GResult GDeviceCore::SetViewport(const GDeviceViewport& viewport)
{
    GObject* target = Find(State.RenderTargets[0]);
    // The sums are made in 64 bits because 32 could wrap: X = 0xFFFFFFFF with Width = 2 would come
    // out as 1 and pass.
    if (target == nullptr || uint64(viewport.X) + viewport.Width > target->Width ||
        uint64(viewport.Y) + viewport.Height > target->Height ||
        !(viewport.MinZ >= 0.0f && viewport.MinZ <= 1.0f) ||
        !(viewport.MaxZ >= 0.0f && viewport.MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    State.Viewport = viewport;
    State.Dirty |= kDirtyViewport;
    return D3D_OK;
}

GResult GDeviceCore::GetViewport(GDeviceViewport& viewport)
{
    viewport = State.Viewport;
    return D3D_OK;
}

// The rectangle is stored without a check against the target; Clear does its own intersection with
// the target's bounds.
GResult GDeviceCore::SetScissorRect(const GDeviceRect& rect)
{
    State.Scissor = rect;
    State.Dirty |= kDirtyScissor;
    return D3D_OK;
}

GResult GDeviceCore::GetScissorRect(GDeviceRect& rect)
{
    rect = State.Scissor;
    return D3D_OK;
}

// The plane is copied into the state, so the caller's array need not outlive the call.
GResult GDeviceCore::SetClipPlane(uint32 index, const float plane[4])
{
    if (index >= kMaxClipPlanes || plane == nullptr)
        return D3DERR_INVALIDCALL;
    for (int i = 0; i < 4; ++i)
        State.ClipPlanes[index][i] = plane[i];
    State.Dirty |= kDirtyFixed;
    return D3D_OK;
}

GResult GDeviceCore::GetClipPlane(uint32 index, float plane[4])
{
    if (index >= kMaxClipPlanes || plane == nullptr)
        return D3DERR_INVALIDCALL;
    for (int i = 0; i < 4; ++i)
        plane[i] = State.ClipPlanes[index][i];
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// States

GResult GDeviceCore::SetRenderState(uint32 state, uint32 value)
{
    if (state >= kRenderStateCount)
        return D3DERR_INVALIDCALL;
    // Setting the value already stored raises no flag, so repeated calls with the same value cause
    // no rebuilding.
    if (State.RenderStates[state] != value)
    {
        State.RenderStates[state] = value;
        State.Dirty |= RenderStateDirty(state);
    }
    return D3D_OK;
}

GResult GDeviceCore::GetRenderState(uint32 state, uint32& value)
{
    value = 0;
    if (state >= kRenderStateCount)
        return D3DERR_INVALIDCALL;
    value = State.RenderStates[state];
    return D3D_OK;
}

GResult GDeviceCore::SetSamplerState(uint32 sampler, uint32 type, uint32 value)
{
    uint32 slot;
    // Type 0 names no sampler state, although the arrays are indexed by type and have room for it.
    if (!SamplerSlot(sampler, slot) || type == 0 || type >= kSamplerStateCount)
        return D3DERR_INVALIDCALL;
    if (State.SamplerStates[slot][type] != value)
    {
        State.SamplerStates[slot][type] = value;
        // Two levels of marking: the bit says which slot changed, and kDirtySamplers says that the
        // mask needs a look. Vertex samplers use the bits from kPixelSamplerCount upwards.
        State.DirtySamplers |= 1u << slot;
        State.Dirty |= kDirtySamplers;
    }
    return D3D_OK;
}

GResult GDeviceCore::GetSamplerState(uint32 sampler, uint32 type, uint32& value)
{
    value = 0;
    uint32 slot;
    if (!SamplerSlot(sampler, slot) || type == 0 || type >= kSamplerStateCount)
        return D3DERR_INVALIDCALL;
    value = State.SamplerStates[slot][type];
    return D3D_OK;
}

// Stage states feed the fixed pipeline, so the call marks that group, and does so even when the
// value stays the same.
GResult GDeviceCore::SetTextureStageState(uint32 stage, uint32 type, uint32 value)
{
    if (stage >= kTextureStageCount || !ValidStageState(type))
        return D3DERR_INVALIDCALL;
    State.StageStates[stage][type] = value;
    State.Dirty |= kDirtyFixed;
    return D3D_OK;
}

GResult GDeviceCore::GetTextureStageState(uint32 stage, uint32 type, uint32& value)
{
    value = 0;
    if (stage >= kTextureStageCount || !ValidStageState(type))
        return D3DERR_INVALIDCALL;
    value = State.StageStates[stage][type];
    return D3D_OK;
}

GResult GDeviceCore::SetTexture(uint32 sampler, GTextureHandle texture)
{
    uint32 slot;
    if (!SamplerSlot(sampler, slot))
        return D3DERR_INVALIDCALL;
    if (texture != 0)
    {
        GObject* o = Find(texture);
        // Textures in the system memory and scratch pools cannot be sampled by the device, so they
        // are refused here and not at draw time.
        if (o == nullptr || !o->IsTexture() || o->Pool == D3DPOOL_SYSTEMMEM || o->Pool == D3DPOOL_SCRATCH)
            return D3DERR_INVALIDCALL;
    }
    if (State.Textures[slot] != texture)
    {
        // Bound before the old texture is unbound, and only if the handle differs, so setting the
        // same texture again changes neither counts nor flags.
        Bind(texture);
        GTextureHandle old = State.Textures[slot];
        State.Textures[slot] = texture;
        Unbind(old);
        State.DirtyTextures |= 1u << slot;
        // The fixed pipeline samples stage 0 alone.
        State.Dirty |= slot == 0 ? kDirtyTextures | kDirtyFixed : kDirtyTextures;
    }
    return D3D_OK;
}
} // namespace Platform
