// The device core's handles and object lifetimes, resources, locks and copies.
#include "platform/DeviceCore.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/DeviceCoreDetail.h"

namespace Platform
{
using DeviceDetail::Empty;
using DeviceDetail::Intersect;
using DeviceDetail::kMaxResourceBytes;

namespace
{
// A handle holds the slot index plus one in its low kIndexBits bits and the slot's generation in
// the bits above. The plus one keeps a valid handle from ever being 0, which stands for "no
// object" throughout.
constexpr uint32 kIndexBits = GDeviceCore::kHandleIndexBits;
constexpr uint32 kIndexMask = (1u << kIndexBits) - 1;
// The number of generations that fit in the upper bits of a handle; a slot's generation has to
// stay below this.
constexpr uint32 kGenerationLimit = 1u << (32 - kIndexBits);

// Counts the levels of a full mip chain by halving the largest extent, rounding down, until it
// reaches 1. A 256x64 texture goes through eight halvings and so has 9 levels; a 5x3 one goes 5,
// 2, 1 and has 3.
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

// The size of one level of one face. The first factor is widened to 64 bits before multiplying, so
// large extents can't wrap and slip under the size limit the callers compare with.
uint64 SubresourceBytes(uint32 format, uint32 w, uint32 h, uint32 d)
{
    return uint64(FormatPitch(format, w)) * FormatRows(format, h) * d;
}
} // namespace

// ---------------------------------------------------------------------------
// Objects

GDeviceCore::GDeviceCore(const GDeviceCaps& caps) : Caps(caps)
{
    for (uint32 i = 0; i < 256; ++i)
    {
        // An identity ramp stretched to 16 bits: 257 is 65535 / 255, so 0 stays 0, 128 becomes
        // 32896 and 255 becomes exactly 65535.
        uint16 v = uint16(i * 257);
        Gamma.Red[i] = Gamma.Green[i] = Gamma.Blue[i] = v;
    }
}

// Objects still in the slot table are freed here without passing through Destroy, so
// BackendDestroy isn't called for them. Whatever needs that call has to be destroyed earlier.
GDeviceCore::~GDeviceCore() = default;

// Puts the object in a slot and returns its handle, or 0 when the table is full; the object is
// then freed with the argument. Freed slots are reused first, last freed first, under the
// generation that Destroy has already raised.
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
        // The largest index handed out is kIndexMask - 1, so index + 1 still fits in the index
        // bits and can't spill into the generation.
        if (Slots.size() >= kIndexMask)
            return 0;
        // Growing the table moves the slots but not the objects, which the slots own by pointer. A
        // GObject pointer therefore survives this, while a reference to a slot does not.
        Slots.emplace_back();
        index = uint32(Slots.size() - 1);
    }
    Slots[index].Object = std::move(object);
    return (Slots[index].Generation << kIndexBits) | (index + 1);
}

// Registers the object before the back end sees it, so that BackendCreate already gets its final
// handle. On failure the handle comes back as 0 and the object is gone.
GResult GDeviceCore::CreateObject(std::unique_ptr<GObject> object, GDeviceHandle& handle)
{
    // Insert takes ownership, so the plain pointer is kept for the calls below. It is good only
    // once Insert has returned a handle other than 0.
    GObject* raw = object.get();
    handle = Insert(std::move(object));
    if (handle == 0)
        return E_OUTOFMEMORY;
    GResult r = BackendCreate(handle, *raw);
    if (Failed(r))
    {
        raw->Refs = 0;
        raw->Bindings = 0;
        // Destroy undoes the registration and also calls BackendDestroy, so the back end must
        // accept an object there whose BackendCreate failed.
        Destroy(handle);
        handle = 0;
    }
    return r;
}

// Bindings count uses from inside the device, such as a texture held by its level surfaces, apart
// from the references callers hold in Refs. An object lives until both counts are 0. A handle that
// names nothing is ignored.
void GDeviceCore::Bind(GDeviceHandle handle)
{
    if (GObject* o = Find(handle))
        o->Bindings++;
}

// Drops one internal use and destroys the object if no caller holds a reference either. The check
// for 0 keeps the unsigned count from wrapping.
void GDeviceCore::Unbind(GDeviceHandle handle)
{
    GObject* o = Find(handle);
    if (o == nullptr || o->Bindings == 0)
        return;
    if (--o->Bindings == 0 && o->Refs == 0)
        Destroy(handle);
}

// Frees the slot, ends open locks, tells the back end, then lets go of related objects. The handle
// must name a live object, because the slot index is taken from it unchecked. The reference counts
// aren't looked at; that is up to the callers.
void GDeviceCore::Destroy(GDeviceHandle handle)
{
    uint32 index = (handle & kIndexMask) - 1;
    // The object leaves its slot first but lives on in this local until the method returns. The
    // steps below can still use it, while its handle no longer leads to it.
    std::unique_ptr<GObject> object = std::move(Slots[index].Object);
    // A slot whose generation would wrap is retired for good: reusing it
    // would let a stale handle name a new object.
    const uint32 generation = Slots[index].Generation + 1;
    if (generation < kGenerationLimit)
    {
        Slots[index].Generation = generation;
        FreeSlots.push_back(index);
    }

    // Open locks are ended before BackendDestroy, so the back end gets its unlock call while the
    // object still exists. For a texture the position in Locks is the subresource number.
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

    // During shutdown the links to other objects are left alone, so destroying one object doesn't
    // set off the destruction of others.
    if (ShuttingDown)
        return;
    if (object->Kind == GObjectKind::Surface && object->Container != 0)
    {
        if (GObject* container = Find(object->Container))
        {
            // The texture remembers the surface made for each subresource. The entry is cleared
            // only if it still names this surface, and before Unbind, which may destroy the
            // texture.
            uint32 sub = object->Face * container->Levels + object->Level;
            if (sub < container->Surfaces.size() && container->Surfaces[sub] == handle)
                container->Surfaces[sub] = 0;
        }
        // Gives back the binding taken in TextureSurface. If the caller has already released the
        // texture and this was its last surface, the texture is destroyed here, inside the
        // surface's own Destroy.
        Unbind(object->Container);
    }
    if (object->Kind == GObjectKind::SwapChain)
        ReleaseChainBuffers(*object);
}

uint32 GDeviceCore::AddRef(GDeviceHandle object)
{
    GObject* o = Find(object);
    if (o == nullptr)
        return 0;
    return ++o->Refs;
}

// Returns the references left. A result of 0 doesn't mean that the object is gone: with bindings
// left it stays alive until the last Unbind. A release beyond 0 changes nothing.
uint32 GDeviceCore::Release(GDeviceHandle object)
{
    GObject* o = Find(object);
    if (o == nullptr || o->Refs == 0)
        return 0;
    uint32 refs = --o->Refs;
    if (refs == 0 && o->Bindings == 0)
        Destroy(object);
    return refs;
}

// Gives the object zero-filled memory on first use; memory already there is kept with its
// contents. May throw std::bad_alloc, which callers that report a result have to catch.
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

// The texture a level surface belongs to, or null for a surface that stands alone. Level surfaces
// have no pixels or lock state of their own in use; both are kept on the texture.
GObject* GDeviceCore::SurfaceTexture(const GObject& surface) const
{
    return surface.Container != 0 ? Find(surface.Container) : nullptr;
}

// ---------------------------------------------------------------------------
// Resources

GResult GDeviceCore::NewTexture(GObjectKind kind, uint32 width, uint32 height, uint32 depth, uint32 levels,
                                uint32 usage, uint32 format, uint32 pool, GTextureHandle& texture)
{
    if (width == 0 || height == 0 || depth == 0 || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    // Volume textures have one limit for all three extents. The other kinds have separate width
    // and height limits and must have a depth of 1.
    uint32 maxW = kind == GObjectKind::VolumeTexture ? Caps.MaxVolumeExtent : Caps.MaxTextureWidth;
    uint32 maxH = kind == GObjectKind::VolumeTexture ? Caps.MaxVolumeExtent : Caps.MaxTextureHeight;
    if (width > maxW || height > maxH ||
        depth > (kind == GObjectKind::VolumeTexture ? Caps.MaxVolumeExtent : 1u))
        return D3DERR_INVALIDCALL;
    uint32 full = FullMipCount(width, height, depth);
    // A level count of 0 asks for the full chain down to 1x1; a larger count than that chain has
    // is refused.
    if (levels == 0)
        levels = full;
    if (levels > full)
        return D3DERR_INVALIDCALL;
    const uint32 targetUsage = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL;
    // A texture can't be both render target and depth-stencil, and automatic mipmap generation is
    // refused outright.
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
    // Depth formats and depth-stencil usage must come together: either one without the other is
    // refused.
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
    // The limit applies to all levels and faces together, not to each level. A 4x4 texture with
    // its full chain counts 16 + 4 + 1 = 21 texels per face, and a cube texture six times that.
    uint64 total = 0;
    for (uint32 level = 0; level < levels; ++level)
        total += SubresourceBytes(format, o->LevelWidth(level), o->LevelHeight(level), o->LevelDepth(level));
    if (total * o->Faces > kMaxResourceBytes)
        return D3DERR_OUTOFVIDEOMEMORY;
    o->Locks.resize(o->SubresourceCount());
    // The entries start at 0, meaning no surface made yet; TextureSurface fills them on demand.
    o->Surfaces.resize(o->SubresourceCount());
    return CreateWithMemory(std::move(o), texture);
}

GResult GDeviceCore::CreateTexture(uint32 width, uint32 height, uint32 levels, uint32 usage, uint32 format,
                                   uint32 pool, GTextureHandle& texture)
{
    // The handle is cleared first, so the checks that return early leave the caller with 0 rather
    // than an old value. The other creation methods do the same.
    texture = 0;
    GResult r = NewTexture(GObjectKind::Texture, width, height, 1, levels, usage, format, pool, texture);
    return r;
}

GResult GDeviceCore::CreateCubeTexture(uint32 edgeLength, uint32 levels, uint32 usage, uint32 format,
                                       uint32 pool, GTextureHandle& texture)
{
    texture = 0;
    GResult r =
        NewTexture(GObjectKind::CubeTexture, edgeLength, edgeLength, 1, levels, usage, format, pool, texture);
    return r;
}

GResult GDeviceCore::CreateVolumeTexture(uint32 width, uint32 height, uint32 depth, uint32 levels,
                                         uint32 usage, uint32 format, uint32 pool, GTextureHandle& texture)
{
    texture = 0;
    GResult r =
        NewTexture(GObjectKind::VolumeTexture, width, height, depth, levels, usage, format, pool, texture);
    return r;
}

// Registers a new object, first giving it its memory where the back end
// keeps resource contents in memory.
GResult GDeviceCore::CreateWithMemory(std::unique_ptr<GObject> object, GDeviceHandle& handle)
{
    try
    {
        // Memory comes before registration, so if it runs out there is no slot to undo and the
        // object is simply freed with the argument.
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
GResult GDeviceCore::CreateBuffer(GObjectKind kind, uint32 format, uint32 length, uint32 usage, uint32 fvf,
                                  uint32 pool, GBufferHandle& buffer)
{
    auto o = std::make_unique<GObject>();
    o->Kind = kind;
    o->Format = format;
    o->Usage = usage;
    o->Pool = pool;
    o->Length = length;
    o->Fvf = fvf;
    // A buffer has a single lock state, so only one range of it can be locked at a time.
    o->Locks.resize(1);
    GResult r = CreateWithMemory(std::move(o), buffer);
    return r;
}

GResult GDeviceCore::CreateVertexBuffer(uint32 length, uint32 usage, uint32 fvf, uint32 pool,
                                        GBufferHandle& buffer)
{
    buffer = 0;
    // Buffers can't live in the scratch pool, whose number is above D3DPOOL_SYSTEMMEM. An fvf of 0
    // means that no vertex format is declared; any other value must give a stride.
    if (length == 0 || length > kMaxResourceBytes || pool > D3DPOOL_SYSTEMMEM ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) || (fvf != 0 && FvfStride(fvf) == 0))
        return D3DERR_INVALIDCALL;
    return CreateBuffer(GObjectKind::VertexBuffer, D3DFMT_VERTEXDATA, length, usage, fvf, pool, buffer);
}

GResult GDeviceCore::CreateIndexBuffer(uint32 length, uint32 usage, uint32 format, uint32 pool,
                                       GBufferHandle& buffer)
{
    buffer = 0;
    if (length == 0 || length > kMaxResourceBytes || pool > D3DPOOL_SYSTEMMEM ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    return CreateBuffer(GObjectKind::IndexBuffer, format, length, usage, 0, pool, buffer);
}

// Checks and builds surfaces that stand alone: render targets, depth-stencil surfaces and
// off-screen plain surfaces. Level surfaces of textures are made in TextureSurface instead.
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
    // Multisampling is only for render targets and depth-stencil surfaces, and excludes locking.
    // With D3DMULTISAMPLE_NONE the quality isn't checked.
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
    surface = 0;
    GResult r = NewSurface(width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample,
                           multiSampleQuality, lockable, surface);
    return r;
}

GResult GDeviceCore::CreateDepthStencilSurface(uint32 width, uint32 height, uint32 format, uint32 multiSample,
                                               uint32 multiSampleQuality, bool, GSurfaceHandle& surface)
{
    surface = 0;
    // Whether a depth surface can be locked follows from its format alone. Multisampling turns it
    // off in the call below, as NewSurface would otherwise refuse the surface for being both
    // lockable and multisampled.
    bool lockable = format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32F_LOCKABLE;
    GResult r = NewSurface(width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample,
                           multiSampleQuality, lockable && multiSample == D3DMULTISAMPLE_NONE, surface);
    return r;
}

GResult GDeviceCore::CreateOffscreenPlainSurface(uint32 width, uint32 height, uint32 format, uint32 pool,
                                                 GSurfaceHandle& surface)
{
    surface = 0;
    if (pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH || FormatLayout(format).Depth)
        return D3DERR_INVALIDCALL;
    // No usage flags and lockable from the start; SurfaceLockable tells plain surfaces from
    // targets by that missing usage.
    GResult r = NewSurface(width, height, format, 0, pool, D3DMULTISAMPLE_NONE, 0, true, surface);
    return r;
}

uint32 GDeviceCore::GetLevelCount(GTextureHandle texture)
{
    GObject* o = Find(texture);
    return o != nullptr && o->IsTexture() ? o->Levels : 0;
}

// Fills the description from the surface object itself. A level surface carries the format, usage,
// pool and size copied from its texture when it was made, so the texture isn't needed here.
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

// Describes a level without creating a surface for it. On failure the description is left
// untouched, as in the two methods below.
GResult GDeviceCore::GetLevelDesc(GTextureHandle texture, uint32 level, GSurfaceDesc& desc)
{
    GObject* o = Find(texture);
    if (o == nullptr || !o->IsTexture() || level >= o->Levels)
        return D3DERR_INVALIDCALL;
    desc = GSurfaceDesc{};
    desc.Format = o->Format;
    desc.Type = o->Kind == GObjectKind::VolumeTexture ? D3DRTYPE_VOLUME : D3DRTYPE_SURFACE;
    desc.Usage = o->Usage;
    desc.Pool = o->Pool;
    desc.Width = o->LevelWidth(level);
    desc.Height = o->LevelHeight(level);
    desc.Depth = o->LevelDepth(level);
    return D3D_OK;
}

GResult GDeviceCore::GetSurfaceDesc(GSurfaceHandle surface, GSurfaceDesc& desc)
{
    GObject* o = Find(surface, GObjectKind::Surface);
    if (o == nullptr)
        return D3DERR_INVALIDCALL;
    DescribeSurface(*o, desc);
    return D3D_OK;
}

GResult GDeviceCore::GetBufferDesc(GBufferHandle buffer, GBufferDesc& desc)
{
    GObject* o = Find(buffer);
    if (o == nullptr || !o->IsBuffer())
        return D3DERR_INVALIDCALL;
    desc = GBufferDesc{};
    desc.Format = o->Format;
    desc.Type = o->Kind == GObjectKind::VertexBuffer ? D3DRTYPE_VERTEXBUFFER : D3DRTYPE_INDEXBUFFER;
    desc.Usage = o->Usage;
    desc.Pool = o->Pool;
    desc.Size = o->Length;
    desc.FVF = o->Fvf;
    return D3D_OK;
}

// Returns the one surface object for a face and level, creating it on first request. Asking again
// while it lives gives the same handle with one more reference, so each successful call needs its
// own Release.
GResult GDeviceCore::TextureSurface(GTextureHandle texture, GObjectKind kind, uint32 face, uint32 level,
                                    GSurfaceHandle& surface)
{
    GObject* tex = Find(texture, kind);
    if (tex == nullptr || level >= tex->Levels || face >= tex->Faces)
        return D3DERR_INVALIDCALL;
    uint32 sub = face * tex->Levels + level;
    if (GObject* existing = Find(tex->Surfaces[sub]))
    {
        // This also revives a surface that has no caller references left and is alive only through
        // its bindings.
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
    // The surface keeps its texture alive even after the caller releases the texture. The
    // texture's entry for the surface holds no count in return, so the two don't keep each other
    // alive forever.
    Bind(texture);
    Find(texture)->Surfaces[sub] = surface;
    return D3D_OK;
}

GResult GDeviceCore::GetSurfaceLevel(GTextureHandle texture, uint32 level, GSurfaceHandle& surface)
{
    surface = 0;
    GResult r = TextureSurface(texture, GObjectKind::Texture, 0, level, surface);
    return r;
}

GResult GDeviceCore::GetCubeMapSurface(GTextureHandle texture, uint32 face, uint32 level,
                                       GSurfaceHandle& surface)
{
    surface = 0;
    GResult r = TextureSurface(texture, GObjectKind::CubeTexture, face, level, surface);
    return r;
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
    // Compressed formats are addressed in 4x4 blocks, so pixel positions are divided by 4 first.
    // With 8-byte blocks, Left 8 and Top 4 give one pitch plus 2 * 8 bytes.
    size_t offset = size_t(region.Front) * slice + size_t(region.Top / block) * pitch +
                    size_t(region.Left / block) * layout.BytesPerUnit;
    locked.Bits = object.Memory[subresource].data() + offset;
    locked.RowPitch = int32(pitch);
    locked.SlicePitch = int32(slice);
    return D3D_OK;
}

// Nothing to do: the caller wrote directly into the object's memory, so there is nothing to copy
// back.
void GDeviceCore::BackendUnlock(GObject&, uint32) {}

GResult GDeviceCore::BackendLockBuffer(GObject& object, uint32 offset, uint32, uint32, void*& data)
{
    EnsureMemory(object);
    data = object.Memory[0].data() + offset;
    return D3D_OK;
}

void GDeviceCore::BackendUnlockBuffer(GObject&) {}

// The one place where texture and surface locks are checked and recorded. The caller must pass a
// valid subresource number. Each subresource has its own state, so different levels can be locked
// together, but one level can't be locked twice.
GResult GDeviceCore::LockSubresource(GObject& object, uint32 subresource, const GDeviceBox* region,
                                     uint32 flags, GLockedBox& locked)
{
    locked = GLockedBox{};
    GLockState& lock = object.Locks[subresource];
    if (lock.Locked)
        return D3DERR_INVALIDCALL;
    // Discarding the old contents is allowed only for dynamic resources.
    if ((flags & D3DLOCK_DISCARD) && !(object.Usage & D3DUSAGE_DYNAMIC))
        return D3DERR_INVALIDCALL;
    // The level is the remainder within a face: with 4 levels, subresource 9 is level 1 of face 2.
    uint32 level = object.IsTexture() ? subresource % object.Levels : 0;
    uint32 w = object.IsTexture() ? object.LevelWidth(level) : object.Width;
    uint32 h = object.IsTexture() ? object.LevelHeight(level) : object.Height;
    uint32 d = object.Kind == GObjectKind::VolumeTexture ? object.LevelDepth(level) : 1;
    GDeviceBox box{0, 0, w, h, 0, d};
    if (region != nullptr)
    {
        box = *region;
        // With each start below its end and each end within the level, all the edges are in range,
        // so the starts need no check of their own.
        if (box.Left >= box.Right || box.Top >= box.Bottom || box.Front >= box.Back || box.Right > w ||
            box.Bottom > h || box.Back > d)
            return D3DERR_INVALIDCALL;
        // A compressed region must cover whole blocks, except where it ends at the edge of the
        // level. In a level 10 pixels wide, Right may be 4, 8 or 10, but not 6.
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
    // Recorded only after the back end succeeded, so a failed lock leaves the subresource free to
    // be locked again. LockCount lets Destroy and the copies see open locks without searching
    // Locks.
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
    // The back end is called while the state still says locked, with the region and flags of this
    // lock in place.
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
    // Render target and depth-stencil textures can't be locked at all, and others in the default
    // pool only if dynamic. SurfaceLockable applies the same rule to level surfaces, so the two
    // must be changed together.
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
// Turns a rectangle into a box one slice deep, so that one set of checks serves all locks. A Left
// of -1 becomes 4294967295, which can't be below a valid Right.
GDeviceBox RectBox(const GDeviceRect& r)
{
    // Negative coordinates become huge and so fail the range check.
    return GDeviceBox{uint32(r.Left), uint32(r.Top), uint32(r.Right), uint32(r.Bottom), 0, 1};
}
} // namespace

GResult GDeviceCore::LockRect(GTextureHandle texture, uint32 level, GLockedRect& locked,
                              const GDeviceRect* rect, uint32 flags)
{
    locked = GLockedRect{};
    GDeviceBox box;
    if (rect)
        box = RectBox(*rect);
    GLockedBox lb;
    GResult r = TextureLock(texture, GObjectKind::Texture, 0, level, rect ? &box : nullptr, flags, lb);
    locked.Bits = lb.Bits;
    locked.Pitch = lb.RowPitch;
    return r;
}

GResult GDeviceCore::UnlockRect(GTextureHandle texture, uint32 level)
{
    return TextureUnlock(texture, GObjectKind::Texture, 0, level);
}

GResult GDeviceCore::LockCubeRect(GTextureHandle texture, uint32 face, uint32 level, GLockedRect& locked,
                                  const GDeviceRect* rect, uint32 flags)
{
    locked = GLockedRect{};
    GDeviceBox box;
    if (rect)
        box = RectBox(*rect);
    GLockedBox lb;
    GResult r = TextureLock(texture, GObjectKind::CubeTexture, face, level, rect ? &box : nullptr, flags, lb);
    locked.Bits = lb.Bits;
    locked.Pitch = lb.RowPitch;
    return r;
}

GResult GDeviceCore::UnlockCubeRect(GTextureHandle texture, uint32 face, uint32 level)
{
    return TextureUnlock(texture, GObjectKind::CubeTexture, face, level);
}

GResult GDeviceCore::LockBox(GTextureHandle texture, uint32 level, GLockedBox& locked, const GDeviceBox* box,
                             uint32 flags)
{
    locked = GLockedBox{};
    return TextureLock(texture, GObjectKind::VolumeTexture, 0, level, box, flags, locked);
}

GResult GDeviceCore::UnlockBox(GTextureHandle texture, uint32 level)
{
    return TextureUnlock(texture, GObjectKind::VolumeTexture, 0, level);
}

// The order matters: multisampling rules out a lock whatever else holds, then a level surface
// follows its texture, and only surfaces that stand alone go by their own pool, usage and Lockable
// flag.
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
    locked = GLockedRect{};
    GObject* s = Find(surface, GObjectKind::Surface);
    if (s == nullptr || !SurfaceLockable(*s))
        return D3DERR_INVALIDCALL;
    GDeviceBox box;
    if (rect)
        box = RectBox(*rect);
    GLockedBox lb;
    GResult r;
    // A level surface locks its texture's subresource, sharing the state with LockRect and
    // LockCubeRect. While one of them holds a level the other is refused, and either side's unlock
    // ends the lock.
    if (GObject* tex = SurfaceTexture(*s))
        r = LockSubresource(*tex, s->Face * tex->Levels + s->Level, rect ? &box : nullptr, flags, lb);
    else
        r = LockSubresource(*s, 0, rect ? &box : nullptr, flags, lb);
    locked.Bits = lb.Bits;
    locked.Pitch = lb.RowPitch;
    return r;
}

GResult GDeviceCore::UnlockSurface(GSurfaceHandle surface)
{
    GObject* s = Find(surface, GObjectKind::Surface);
    if (s == nullptr)
        return D3DERR_INVALIDCALL;
    if (GObject* tex = SurfaceTexture(*s))
        return UnlockSubresource(*tex, s->Face * tex->Levels + s->Level);
    return UnlockSubresource(*s, 0);
}

GResult GDeviceCore::LockBuffer(GBufferHandle buffer, uint32 offset, uint32 size, void*& data, uint32 flags)
{
    data = nullptr;
    GObject* o = Find(buffer);
    if (o == nullptr || !o->IsBuffer() || o->Locks[0].Locked || offset >= o->Length)
        return D3DERR_INVALIDCALL;
    // A size of 0 means the rest of the buffer. As offset is below Length, that is at least one
    // byte.
    if (size == 0)
        size = o->Length - offset;
    // Added in 64 bits, since a 32-bit sum could wrap and pass: offset 100 with size 4294967280
    // would come out as 84.
    if (uint64(offset) + size > o->Length)
        return D3DERR_INVALIDCALL;
    GResult r = BackendLockBuffer(*o, offset, size, flags, data);
    if (Failed(r))
        return r;
    o->Locks[0].Locked = true;
    o->Locks[0].Flags = flags;
    // The byte range is kept as a box one row high: offset 16 and size 32 give Left 16 and Right
    // 48.
    o->Locks[0].Region = GDeviceBox{offset, 0, offset + size, 1, 0, 1};
    o->LockCount = 1;
    return D3D_OK;
}

GResult GDeviceCore::UnlockBuffer(GBufferHandle buffer)
{
    GObject* o = Find(buffer);
    if (o == nullptr || !o->IsBuffer() || !o->Locks[0].Locked)
        return D3DERR_INVALIDCALL;
    BackendUnlockBuffer(*o);
    o->Locks[0].Locked = false;
    o->LockCount = 0;
    return D3D_OK;
}

// Finds the bytes behind a surface, in its texture or in the surface itself, allocating them if
// needed. The reference points into that object and must not outlive it.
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
    // The sizes must agree, because the whole buffer is replaced below rather than copied into.
    if (target.size() != bytes.size())
        return D3DERR_INVALIDCALL;
    // This swaps in a new buffer, so pointers into the old one become invalid. That is why
    // GetRenderTargetData refuses a destination with an open lock.
    target = std::move(bytes);
    return D3D_OK;
}

// Copies out a surface's contents, which works only where KeepsMemory says they are held in
// memory. For a level surface the question is put to its texture, which holds the bytes.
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
    GObject* src = Find(source, GObjectKind::Surface);
    GObject* dst = Find(dest, GObjectKind::Surface);
    // Both surfaces must be in the default pool, and the destination must be a render target or
    // depth-stencil surface; the source needs no particular usage.
    if (src == nullptr || dst == nullptr || src->Pool != D3DPOOL_DEFAULT || dst->Pool != D3DPOOL_DEFAULT ||
        !(dst->Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) || src->LockCount || dst->LockCount ||
        (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR))
        return D3DERR_INVALIDCALL;
    GDeviceRect whole{0, 0, int32(src->Width), int32(src->Height)};
    GDeviceRect sr = sourceRect ? *sourceRect : whole;
    GDeviceRect dr = destRect ? *destRect : GDeviceRect{0, 0, int32(dst->Width), int32(dst->Height)};
    if (Empty(sr) || Empty(dr) || sr.Left < 0 || sr.Top < 0 || sr.Right > int32(src->Width) ||
        sr.Bottom > int32(src->Height) || dr.Left < 0 || dr.Top < 0 || dr.Right > int32(dst->Width) ||
        dr.Bottom > int32(dst->Height))
        return D3DERR_INVALIDCALL;
    bool depth = FormatLayout(src->Format).Depth;
    if (depth != FormatLayout(dst->Format).Depth)
        return D3DERR_INVALIDCALL;
    // Depth can only be copied whole, between equal formats and sizes. Passing a rectangle is
    // refused even if it covers the entire surface.
    if (depth && (sourceRect || destRect || src->Format != dst->Format || src->Width != dst->Width ||
                  src->Height != dst->Height))
        return D3DERR_INVALIDCALL;
    // A multisampled destination needs a source with the same sample type and no scaling. A
    // multisampled source with a plain destination passes this test.
    if (dst->MultiSample != D3DMULTISAMPLE_NONE &&
        (src->MultiSample != dst->MultiSample || sr.Right - sr.Left != dr.Right - dr.Left ||
         sr.Bottom - sr.Top != dr.Bottom - dr.Top))
        return D3DERR_INVALIDCALL;
    // Copying within one surface is allowed as long as the two rectangles don't overlap.
    if (source == dest && !Empty(Intersect(sr, dr)))
        return D3DERR_INVALIDCALL;
    if (FormatLayout(src->Format).Compressed || FormatLayout(dst->Format).Compressed)
        return D3DERR_INVALIDCALL;
    return BackendStretchRect(*src, sr, *dst, dr, filter);
}

// Brings a render target's pixels into a system memory surface. Format and size must match
// exactly, as nothing is converted or scaled on the way, and a multisampled target is refused.
GResult GDeviceCore::GetRenderTargetData(GSurfaceHandle renderTarget, GSurfaceHandle dest)
{
    GObject* src = Find(renderTarget, GObjectKind::Surface);
    GObject* dst = Find(dest, GObjectKind::Surface);
    if (src == nullptr || dst == nullptr || !(src->Usage & D3DUSAGE_RENDERTARGET) ||
        src->MultiSample != D3DMULTISAMPLE_NONE || dst->Pool != D3DPOOL_SYSTEMMEM ||
        src->Format != dst->Format || src->Width != dst->Width || src->Height != dst->Height ||
        dst->LockCount)
        return D3DERR_INVALIDCALL;
    // A lock on a level surface is counted on its texture, so the surface's own LockCount isn't
    // enough. An open lock on any level of the texture blocks the copy.
    if (GObject* tex = SurfaceTexture(*dst); tex != nullptr && tex->LockCount)
        return D3DERR_INVALIDCALL;
    return CopyRenderTargetData(*src, *dst);
}
} // namespace Platform
