// The buffer domain: vertex buffers, index buffers and vertex formats under
// handles, the stream and index caches, the dynamic vertex and index rings
// and the draw calls outside the render-block queue.
//
// Sizes are worked out in 64 bits and checked before they reach the device:
// a count whose byte size does not fit, or a ring request or advance the
// ring cannot hold, stops the program instead of wrapping or writing past
// the buffer.

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"

namespace
{
constexpr const char* kVertexBuffersSource = "3d/Engine";

// Does not return, so callers go on to use a handle or a state right after testing it, with no
// else branch.
[[noreturn]] void Fatal(int line, const char* function, const char* message)
{
    GLogger::SetLocation(kVertexBuffersSource, line, function);
    GLogger::Panic("%s", message);
}

// Also called with D3DERR_INVALIDCALL for sizes refused before the device sees them, so those read
// in the log like a call the device turned down.
[[noreturn]] void DeviceFatal(int line, const char* function, const char* call, Platform::GResult result)
{
    GLogger::SetLocation(kVertexBuffersSource, line, function);
    GLogger::Panic("%s: %s", call, Platform::ResultName(result));
}

// For device calls whose failure must stop the program. The line and function are passed in
// because __LINE__ in here would name this helper instead of the caller.
inline void Check(Platform::GResult result, int line, const char* function, const char* call)
{
    if (Platform::Failed(result))
        DeviceFatal(line, function, call, result);
}
} // namespace

// Handle 0 is refused on its own because it means "no buffer" to the stream cache, whatever the
// heap says about index 0. The record comes back const; methods that change it look it up again by
// handle after this check.
const GVertexBuffer& GBufferTable::CheckedVertexBuffer(uint32 handle, int line, const char* function)
{
    if (handle == 0 || !VertexBuffers.IsValidIndex(int(handle)))
        Fatal(line, function, "Invalid handle");
    return VertexBuffers[int(handle)];
}

// Buffer records keep a format's handle and not a pointer to it, so a format is looked up and
// tested again each time SetVertexFormat applies it.
const GVertexFormat& GBufferTable::CheckedVertexFormat(uint32 handle, int line, const char* function)
{
    if (handle == 0 || !VertexFormats.IsValidIndex(int(handle)))
        Fatal(line, function, "Invalid handle");
    return VertexFormats[int(handle)];
}

// ---------------------------------------------------------------------------
// Static buffers.

void GBufferTable::CreateVertexBuffer(uint32& handle, uint32 format, uint32 numVertices)
{
    static constexpr const char* function = "GEngine::CreateVertexBuffer";
    // The stride is copied into the record, so BindStream and GetVertexBufferSize need not look
    // the format up again.
    const uint32 stride = CheckedVertexFormat(format, __LINE__, function).Stride;
    // Multi-stream layouts have no stride; a size past 32 bits would wrap.
    const uint64 bytes = uint64(stride) * numVertices;
    // A stride of 32 with 134217728 vertices gives 4294967296 bytes, one over the limit; in 32
    // bits the product would be 0. A count of 0 is refused as well.
    if (bytes == 0 || bytes > 0xFFFFFFFFu)
        DeviceFatal(__LINE__, function, "CreateVertexBuffer failed", D3DERR_INVALIDCALL);
    Platform::GBufferHandle buffer = 0;
    // Direct3D keeps managed buffers across a device reset, unlike the two dynamic rings, which
    // live in the default pool.
    Check(Engine.GetDevice()->CreateVertexBuffer(uint32(bytes), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, buffer),
          __LINE__, function, "CreateVertexBuffer failed");
    // The slot is taken only once the device has made the buffer, so this record has one from the
    // start. The slot number is the handle.
    const int slot = VertexBuffers.Add();
    GVertexBuffer& record = VertexBuffers[slot];
    record.Buffer = buffer;
    record.Format = format;
    record.Stride = stride;
    record.NumVertices = numVertices;
    record.Locked = 0;
    handle = uint32(slot);
}

// The record is a reference into the heap, so the device buffer has to be released before Remove
// gives the slot up.
void GBufferTable::DestroyVertexBuffer(uint32 handle)
{
    const GVertexBuffer& record = CheckedVertexBuffer(handle, __LINE__, "GEngine::DestroyVertexBuffer");
    // Unbinds every stream, not just those using this buffer. A handle left in StreamHandle could
    // match a later buffer given the same number, and its bind would be skipped.
    UnsetVertexSource();
    if (record.Buffer != 0)
        Engine.GetDevice()->Release(record.Buffer);
    VertexBuffers.Remove(int(handle));
}

void* GBufferTable::LockVertexBuffer(uint32 handle, uint8 readOnly)
{
    static constexpr const char* function = "GEngine::LockVertexBuffer";
    // Called for the check alone; the record is fetched again below because it has to be written.
    CheckedVertexBuffer(handle, __LINE__, function);
    GVertexBuffer& record = VertexBuffers[int(handle)];
    if (record.Locked != 0)
        Fatal(__LINE__, function, "Already locked");
    // With the stream cache emptied, the next bind goes through BindStream, whose test for a
    // locked buffer would be skipped if the old handle still matched.
    UnsetVertexSource();
    void* data = nullptr;
    // Offset 0 with size 0 asks Direct3D 9 for the whole buffer.
    Check(Engine.GetDevice()->LockBuffer(record.Buffer, 0, 0, data, readOnly != 0 ? uint32(D3DLOCK_READONLY) : 0u),
          __LINE__, function, "Lock failed");
    record.Locked = 1;
    return data;
}

// Ends the use of the pointer LockVertexBuffer returned. The lock unbound the streams, so the
// buffer has to be set again before it is drawn.
void GBufferTable::UnlockVertexBuffer(uint32 handle)
{
    static constexpr const char* function = "GEngine::UnlockVertexBuffer";
    CheckedVertexBuffer(handle, __LINE__, function);
    GVertexBuffer& record = VertexBuffers[int(handle)];
    if (record.Locked == 0)
        Fatal(__LINE__, function, "Not locked");
    Check(Engine.GetDevice()->UnlockBuffer(record.Buffer), __LINE__, function, "Unlock failed");
    // Cleared only after the device accepted the unlock; until then BindStream refuses the buffer.
    record.Locked = 0;
}

uint32 GBufferTable::GetVertexBufferNumVertices(uint32 handle)
{
    return CheckedVertexBuffer(handle, __LINE__, "GEngine::GetVertexBufferNumVertices").NumVertices;
}

uint32 GBufferTable::GetVertexBufferSize(uint32 handle)
{
    const GVertexBuffer& record = CheckedVertexBuffer(handle, __LINE__, "GEngine::GetVertexBufferSize");
    // For a buffer made by CreateVertexBuffer this fits 32 bits, because the same product was
    // tested there. 100 vertices of 32 bytes give 3200.
    return record.NumVertices * record.Stride;
}

uint32 GBufferTable::GetVertexBufferFormat(uint32 handle)
{
    return CheckedVertexBuffer(handle, __LINE__, "GEngine::GetVertexBufferFormat").Format;
}

namespace
{
// Only answers yes or no, so each caller can stop with its own line and function name. Handle 0
// fails here; SetIndexSource, where 0 means no buffer, tests for it first.
bool ValidIndexBuffer(const GHandleHeap<GIndexBuffer, GHandleKind::IndexBuffer>& table, uint32 handle)
{
    return handle != 0 && table.IsValidIndex(int(handle));
}
} // namespace

void GBufferTable::CreateIndexBuffer(uint32& handle, uint32 numIndices)
{
    static constexpr const char* function = "GEngine::CreateIndexBuffer";
    const uint64 bytes = uint64(numIndices) * 2;
    // The largest count that passes is 2147483647, or 4294967294 bytes. One index more gives
    // 4294967296 and is refused, as is a count of 0.
    if (bytes == 0 || bytes > 0xFFFFFFFFu)
        DeviceFatal(__LINE__, function, "CreateIndexBuffer failed", D3DERR_INVALIDCALL);
    Platform::GBufferHandle buffer = 0;
    // D3DFMT_INDEX16 is what fixes the two bytes per index used in the size sums, and it limits an
    // index to 65535.
    Check(Engine.GetDevice()->CreateIndexBuffer(uint32(bytes), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                         buffer),
          __LINE__, function, "CreateIndexBuffer failed");
    const int slot = IndexBuffers.Add();
    GIndexBuffer& record = IndexBuffers[slot];
    record.Buffer = buffer;
    record.NumIndices = numIndices;
    record.Locked = 0;
    handle = uint32(slot);
}

void GBufferTable::DestroyIndexBuffer(uint32 handle)
{
    if (!ValidIndexBuffer(IndexBuffers, handle))
        Fatal(__LINE__, "GEngine::DestroyIndexBuffer", "Invalid handle");
    // Forgets the cached binding, so the next SetIndexSource reaches the device even if a new
    // buffer has been given this same handle.
    IndexHandle = GBufferTable::IndexUnknown;
    // There is no test for buffer 0 as in DestroyVertexBuffer: the dynamic index ring has no
    // record in this heap, so no placeholder can turn up.
    Engine.GetDevice()->Release(IndexBuffers[int(handle)].Buffer);
    IndexBuffers.Remove(int(handle));
}

uint16* GBufferTable::LockIndexBuffer(uint32 handle, uint8 readOnly)
{
    static constexpr const char* function = "GEngine::LockIndexBuffer";
    if (!ValidIndexBuffer(IndexBuffers, handle))
        Fatal(__LINE__, function, "Invalid handle");
    GIndexBuffer& record = IndexBuffers[int(handle)];
    if (record.Locked != 0)
        Fatal(__LINE__, function, "Already locked");
    // With the binding forgotten, setting this buffer while it is locked reaches the Locked test
    // in SetIndexSource instead of returning early on a matching handle.
    IndexHandle = GBufferTable::IndexUnknown;
    void* data = nullptr;
    Check(Engine.GetDevice()->LockBuffer(record.Buffer, 0, 0, data, readOnly != 0 ? uint32(D3DLOCK_READONLY) : 0u),
          __LINE__, function, "Lock failed");
    record.Locked = 1;
    return static_cast<uint16*>(data);
}

void GBufferTable::UnlockIndexBuffer(uint32 handle)
{
    static constexpr const char* function = "GEngine::UnlockIndexBuffer";
    if (!ValidIndexBuffer(IndexBuffers, handle))
        Fatal(__LINE__, function, "Invalid handle");
    GIndexBuffer& record = IndexBuffers[int(handle)];
    if (record.Locked == 0)
        Fatal(__LINE__, function, "Not locked");
    Check(Engine.GetDevice()->UnlockBuffer(record.Buffer), __LINE__, function, "Unlock failed");
    record.Locked = 0;
}

uint32 GBufferTable::GetIndexBufferSize(uint32 handle)
{
    if (!ValidIndexBuffer(IndexBuffers, handle))
        Fatal(__LINE__, "GEngine::GetIndexBufferSize", "Invalid handle");
    // Cannot wrap, since CreateIndexBuffer refused counts whose double does not fit 32 bits. 36
    // indices give 72 bytes.
    return IndexBuffers[int(handle)].NumIndices * 2;
}

// ---------------------------------------------------------------------------
// Vertex formats.

void GBufferTable::CreateVertexFormat(uint32& handle, const Platform::GVertexElement* elements, uint32 stride)
{
    // The elements must finish with the end marker, which is how Direct3D finds their number. The
    // stride is taken as given and not worked out from the elements, so the caller has to keep the
    // two in step.
    Platform::GDeclarationHandle declaration = 0;
    Check(Engine.GetDevice()->CreateVertexDeclaration(elements, declaration), __LINE__, "GEngine::CreateVertexFormat",
          "CreateVertexDeclaration failed");
    const int slot = VertexFormats.Add();
    // Fvf 0 is what makes SetVertexFormat use the declaration.
    VertexFormats[slot].Fvf = 0;
    VertexFormats[slot].Declaration = declaration;
    VertexFormats[slot].Stride = stride;
    handle = uint32(slot);
}

// Makes no device object, so a code the device dislikes shows only when SetVertexFormat applies
// it. fvf must not be 0, or the format would be taken for one with a declaration.
void GBufferTable::CreateVertexFormatFVF(uint32& handle, uint32 fvf, uint32 stride)
{
    const int slot = VertexFormats.Add();
    VertexFormats[slot].Fvf = fvf;
    VertexFormats[slot].Declaration = 0;
    VertexFormats[slot].Stride = stride;
    handle = uint32(slot);
}

// Goes to the device on each call; unlike streams and the index buffer, the current format is not
// cached here.
void GBufferTable::SetVertexFormat(uint32 handle)
{
    static constexpr const char* function = "GEngine::SetVertexFormat";
    const GVertexFormat& format = CheckedVertexFormat(handle, __LINE__, function);
    if (format.Fvf != 0)
        Check(Engine.GetDevice()->SetFVF(format.Fvf), __LINE__, function, "SetFVF failed");
    else
        Check(Engine.GetDevice()->SetVertexDeclaration(format.Declaration), __LINE__, function,
              "SetVertexDeclaration failed");
}

// 0 for a multi-stream format, so a caller that divides by the stride has to test it first.
uint32 GBufferTable::GetVertexFormatStride(uint32 handle)
{
    return CheckedVertexFormat(handle, __LINE__, "GEngine::GetVertexFormatStride").Stride;
}

namespace
{
using Platform::GVertexElement;
// offset counts bytes within the element's own stream. The tables below are packed without gaps,
// so each offset is the sum of the sizes before it: FLOAT2 takes 8 bytes, FLOAT3 12, FLOAT4 16 and
// D3DCOLOR 4.
constexpr GVertexElement Element(uint16 stream, uint16 offset, uint8 type, uint8 usage, uint8 index = 0)
{
    return GVertexElement{stream, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
}
constexpr GVertexElement kEnd = Platform::kDeclarationEnd;

// The four blend indices share one D3DCOLOR of 4 bytes. The weights start at 36 and take 16, which
// gives the stride of 52 in kStandardFormats.
constexpr GVertexElement kPNTSkin[] = {Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                       Element(0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
                                       Element(0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
                                       Element(0, 32, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES),
                                       Element(0, 36, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT),
                                       kEnd};
// The two TANGENT vectors are told apart by usage index 0 and 1, and a vertex shader has to
// declare the same indices. The uv at 48 ends the vertex at 56 bytes.
constexpr GVertexElement kTangent[] = {Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                       Element(0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0),
                                       Element(0, 24, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 1),
                                       Element(0, 36, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
                                       Element(0, 48, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
                                       kEnd};
// The first 56 bytes match kTangent; indices at 56 and weights at 60 follow, ending at 76.
constexpr GVertexElement kTangentSkin[] = {Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                           Element(0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0),
                                           Element(0, 24, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 1),
                                           Element(0, 36, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
                                           Element(0, 48, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
                                           Element(0, 56, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES),
                                           Element(0, 60, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT),
                                           kEnd};
// Two streams with the same 32-byte layout. The usage index follows the stream, so a shader reads
// POSITION0 from stream 0 and POSITION1 from stream 1. SetVertexSourcePair binds such a pair.
constexpr GVertexElement kTween2[] = {Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0),
                                      Element(0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0),
                                      Element(0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0),
                                      Element(1, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 1),
                                      Element(1, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 1),
                                      Element(1, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1),
                                      kEnd};
// kTween2 with a third stream under usage index 2, which takes SetVertexSourceTriple to bind.
constexpr GVertexElement kTween3[] = {Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0),
                                      Element(0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0),
                                      Element(0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0),
                                      Element(1, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 1),
                                      Element(1, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 1),
                                      Element(1, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1),
                                      Element(2, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 2),
                                      Element(2, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 2),
                                      Element(2, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 2),
                                      kEnd};
// Stream 0 holds the mesh and stream 1 one record per instance: three FLOAT4 at 0, 16 and 32, so
// 48 bytes, the stride listed for FormatInstanceData. Their usage indices start at 1 because the
// mesh uv already holds TEXCOORD 0.
constexpr GVertexElement kInstanced[] = {Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                         Element(0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
                                         Element(0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0),
                                         Element(1, 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, 1),
                                         Element(1, 16, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, 2),
                                         Element(1, 32, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, 3),
                                         kEnd};
// kPNTSkin without the weights: it ends after the indices, at 32 + 4 = 36 bytes.
constexpr GVertexElement kPNTBone[] = {Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                       Element(0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
                                       Element(0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
                                       Element(0, 32, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES),
                                       kEnd};

// Weather particles: position, colour, uv, corner, (angle, size, lift),
// axis; 56 bytes.
constexpr GVertexElement kVolumetricParticle[] = {Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                                  Element(0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
                                                  Element(0, 16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0),
                                                  Element(0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1),
                                                  Element(0, 32, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 2),
                                                  Element(0, 44, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 3),
                                                  kEnd};

// In creation order: an FVF code, or a declaration when elements is set.
struct GStandardFormat
{
    // The field of GBufferTable that receives the handle; a member pointer lets one loop fill the
    // fields and another clear them.
    uint32 GBufferTable::*Member;
    // Not read when Elements is set.
    uint32 Fvf;
    const GVertexElement* Elements;
    // Bytes per vertex, written by hand. It is 0 where the layout spans several streams, which
    // makes CreateVertexBuffer and the dynamic ring refuse the format.
    uint32 Stride;
};

// A new standard format needs a row here and a field in GBufferTable; creation and clearing follow
// from the row. The stride has to match the layout: kVolumetricParticle's last element starts at
// 44 and takes 12 bytes, hence 56.
const GStandardFormat kStandardFormats[] = {
    {&GBufferTable::FormatPNT, 0x112, nullptr, 32},
    {&GBufferTable::FormatPNTSkin, 0, kPNTSkin, 52},
    {&GBufferTable::FormatPNDT, 0x152, nullptr, 36},
    {&GBufferTable::FormatPT, 0x102, nullptr, 20},
    {&GBufferTable::FormatP, 0x2, nullptr, 12},
    {&GBufferTable::FormatPD, 0x42, nullptr, 16},
    {&GBufferTable::FormatPDT, 0x142, nullptr, 24},
    {&GBufferTable::FormatPDT2, 0x242, nullptr, 32},
    {&GBufferTable::FormatPDT3, 0x342, nullptr, 40},
    {&GBufferTable::FormatTangent, 0, kTangent, 56},
    {&GBufferTable::FormatTangentSkin, 0, kTangentSkin, 76},
    {&GBufferTable::FormatTween2, 0, kTween2, 0},
    {&GBufferTable::FormatTween3, 0, kTween3, 0},
    {&GBufferTable::FormatPDT4, 0x500442, nullptr, 56},
    {&GBufferTable::FormatPDT2x3, 0x40242, nullptr, 36},
    {&GBufferTable::FormatInstanceData, 0x2A0300, nullptr, 48},
    {&GBufferTable::FormatInstanced, 0, kInstanced, 0},
    {&GBufferTable::FormatPNTBone, 0, kPNTBone, 36},
    {&GBufferTable::FormatScreenDST, 0x1C4, nullptr, 32},
    {&GBufferTable::FormatScreenDT, 0x144, nullptr, 28},
    {&GBufferTable::FormatScreenD, 0x44, nullptr, 20},
    {&GBufferTable::FormatScreen, 0x4, nullptr, 16},
    {&GBufferTable::FormatVolumetricParticle, 0, kVolumetricParticle, 56},
};
} // namespace

// Needs the device, since rows with elements create declarations. A second run without ReleaseAll
// in between would overwrite the fields and lose the handles of the first formats.
void GBufferTable::CreateStandardVertexFormats()
{
    for (const GStandardFormat& format : kStandardFormats)
    {
        // The field is passed by reference, so the create call writes the new handle straight into
        // it.
        if (format.Elements != nullptr)
            CreateVertexFormat(this->*format.Member, format.Elements, format.Stride);
        else
            CreateVertexFormatFVF(this->*format.Member, format.Fvf, format.Stride);
    }
}

// The rings go before the heaps are cleared because ReleaseDynamicVB still has to find its
// placeholder record in VertexBuffers.
void GBufferTable::ReleaseAll()
{
    UnsetVertexSource();
    IndexHandle = 0;
    ReleaseDynamicIB();
    ReleaseDynamicVB();
    // Formats live as long as the engine; buffers a renderer forgot are
    // released with them so the device is left with nothing of ours.
    Platform::GDevice* device = Engine.GetDevice();
    // The dynamic buffer's placeholder was removed above, so its device buffer is not met a second
    // time here.
    for (int i = VertexBuffers.FindNextUsed(0); i >= 0; i = VertexBuffers.FindNextUsed(i))
        if (device != nullptr && VertexBuffers[i].Buffer != 0)
            device->Release(VertexBuffers[i].Buffer);
    VertexBuffers.Clear();
    for (int i = IndexBuffers.FindNextUsed(0); i >= 0; i = IndexBuffers.FindNextUsed(i))
        if (device != nullptr)
            device->Release(IndexBuffers[i].Buffer);
    IndexBuffers.Clear();
    // Formats made from an FVF code have no declaration, so they leave nothing to release.
    for (int i = VertexFormats.FindNextUsed(0); i >= 0; i = VertexFormats.FindNextUsed(i))
        if (device != nullptr && VertexFormats[i].Declaration != 0)
            device->Release(VertexFormats[i].Declaration);
    VertexFormats.Clear();
    // CheckedVertexFormat refuses 0, so using a standard format after this stops the program
    // instead of reaching a cleared slot.
    for (const GStandardFormat& format : kStandardFormats)
        this->*format.Member = 0;
}

// ---------------------------------------------------------------------------
// Binding.

void GBufferTable::BindStream(uint32 stream, uint32 handle, uint32 offset)
{
    static constexpr const char* function = "GEngine::SetVertexSource";
    // Comparing with the cache is left to the callers; a call here always binds. The entry may be
    // written before the checks because a failed check or device call does not return.
    StreamHandle[stream] = handle;
    StreamOffset[stream] = offset;
    // DynamicVBHandle is 0 after ReleaseDynamicVB, so handle 0 must not be taken for the ring.
    if (handle != 0 && handle == DynamicVBHandle)
    {
        if (DynamicVBLocked != 0)
            Fatal(__LINE__, function, "Buffer is locked.");
        // The ring starts the stream at its write offset, so vertex 0 is
        // the first one written since the last advance.
        const uint32 stride = VertexFormats.IsValidIndex(int(DynamicVBFormat))
                                  ? VertexFormats[int(DynamicVBFormat)].Stride
                                  : 0u;
        // The offset argument is not used for the ring; DynamicVBOffset takes its place. The
        // stride is that of the format given to the last lock.
        Check(Engine.GetDevice()->SetStreamSource(stream, DynamicVB, DynamicVBOffset, stride), __LINE__, function,
              "SetStreamSource failed");
        return;
    }
    const GVertexBuffer& record = CheckedVertexBuffer(handle, __LINE__, function);
    if (record.Locked != 0)
        Fatal(__LINE__, function, "Buffer is locked");
    Check(Engine.GetDevice()->SetStreamSource(stream, record.Buffer, offset, record.Stride), __LINE__, function,
          "SetStreamSource failed");
}

// Returns at once for an empty stream, so callers can unbind without first asking what is bound.
void GBufferTable::UnbindStream(uint32 stream)
{
    if (StreamHandle[stream] == 0)
        return;
    StreamHandle[stream] = 0;
    StreamOffset[stream] = 0;
    Check(Engine.GetDevice()->SetStreamSource(stream, 0, 0, 0), __LINE__, "GEngine::UnsetVertexSource",
          "SetStreamSource failed");
}

void GBufferTable::SetVertexSource(uint32 handle, uint32 offset)
{
    if (StreamHandle[0] != handle || StreamOffset[0] != offset)
    {
        BindStream(0, handle, offset);
        // The ring's format can change with each lock, so it is read from DynamicVBFormat and not
        // from the placeholder record.
        SetVertexFormat(handle == DynamicVBHandle ? DynamicVBFormat : VertexBuffers[int(handle)].Format);
    }
    // Streams left from a pair, a triple or an instanced draw are dropped, so a one-stream draw
    // reads stream 0 alone.
    UnbindStream(1);
    UnbindStream(2);
}

// Sets no vertex format, unlike SetVertexSource: a buffer's own format describes a single stream,
// so the caller sets the combined one, such as FormatTween2. A stream is bound again only if its
// handle or offset changed.
void GBufferTable::SetVertexSourcePair(uint32 handle0, uint32 handle1, uint32 offset0, uint32 offset1)
{
    if (StreamHandle[0] != handle0 || StreamOffset[0] != offset0)
        BindStream(0, handle0, offset0);
    if (StreamHandle[1] != handle1 || StreamOffset[1] != offset1)
        BindStream(1, handle1, offset1);
    UnbindStream(2);
}

// The form for three-stream layouts such as FormatTween3; here too the caller sets the format.
void GBufferTable::SetVertexSourceTriple(uint32 handle0, uint32 handle1, uint32 handle2, uint32 offset0,
                                    uint32 offset1, uint32 offset2)
{
    if (StreamHandle[0] != handle0 || StreamOffset[0] != offset0)
        BindStream(0, handle0, offset0);
    if (StreamHandle[1] != handle1 || StreamOffset[1] != offset1)
        BindStream(1, handle1, offset1);
    if (StreamHandle[2] != handle2 || StreamOffset[2] != offset2)
        BindStream(2, handle2, offset2);
}

void GBufferTable::UnsetVertexSource()
{
    for (uint32 stream = 0; stream < GBufferTable::StreamCount; ++stream)
        UnbindStream(stream);
}

// Unbinds only the streams that hold this buffer. An invalid handle stops the program, so the ring
// code can call this only while its placeholder record exists.
void GBufferTable::UnsetVertexSource(uint32 handle)
{
    CheckedVertexBuffer(handle, __LINE__, "GEngine::UnsetVertexSource");
    for (uint32 stream = 0; stream < GBufferTable::StreamCount; ++stream)
        if (StreamHandle[stream] == handle)
            UnbindStream(stream);
}

void GBufferTable::SetIndexSource(uint32 handle)
{
    static constexpr const char* function = "GEngine::SetIndexSource";
    // Handle 0 is cached like the others, so asking twice for no index buffer calls the device
    // once.
    if (IndexHandle == handle)
        return;
    Platform::GBufferHandle buffer = 0;
    if (handle != 0)
    {
        // A handle outside the table would read past it.
        if (!ValidIndexBuffer(IndexBuffers, handle))
            Fatal(__LINE__, function, "Invalid handle");
        if (IndexBuffers[int(handle)].Locked != 0)
            Fatal(__LINE__, function, "Buffer is locked");
        buffer = IndexBuffers[int(handle)].Buffer;
    }
    IndexHandle = handle;
    Check(Engine.GetDevice()->SetIndices(buffer), __LINE__, function, "SetIndices failed");
}

// Leaves the device as it is and only forgets what is bound, so the next SetIndexSource sends its
// buffer even if the handle is unchanged.
void GBufferTable::UnsetIndexSource()
{
    IndexHandle = GBufferTable::IndexUnknown;
}

// ---------------------------------------------------------------------------
// Dynamic rings.

void GBufferTable::CreateDynamicVB()
{
    // Direct3D does not allow dynamic buffers in the managed pool, and default-pool buffers have
    // to be released before a device reset and made again after it.
    Check(Engine.GetDevice()->CreateVertexBuffer(DynamicVBCapacity, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                          D3DPOOL_DEFAULT, DynamicVB),
          __LINE__, "GEngine::CreateDynamicVB", "CreateVertexBuffer failed");
    DynamicVBLocked = 0;
    DynamicVBOffset = 0;
    // A placeholder record: the engine recognises the handle and uses its
    // own buffer.
    DynamicVBHandle = uint32(VertexBuffers.Add());
}

void GBufferTable::ReleaseDynamicVB()
{
    // The handle doubles as the sign that the ring exists, so a second release does nothing.
    if (DynamicVBHandle == 0)
        return;
    // Has to run while the placeholder is still in the heap, because it checks the handle.
    UnsetVertexSource(DynamicVBHandle);
    if (Engine.GetDevice() != nullptr)
        Engine.GetDevice()->Release(DynamicVB);
    DynamicVB = 0;
    VertexBuffers.Remove(int(DynamicVBHandle));
    DynamicVBHandle = 0;
    DynamicVBLocked = 0;
    DynamicVBOffset = 0;
}

// Makes no placeholder handle: DrawDynamicVBIB binds this buffer directly, and SetIndexSource has
// no way to name it.
void GBufferTable::CreateDynamicIB()
{
    // DynamicIBCapacity and DynamicIBOffset count indices, while the vertex ring counts bytes;
    // hence the doubling here and in LockDynamicIB.
    Check(Engine.GetDevice()->CreateIndexBuffer(DynamicIBCapacity * 2, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                         D3DFMT_INDEX16, D3DPOOL_DEFAULT, DynamicIB),
          __LINE__, "GEngine::CreateDynamicIB", "CreateIndexBuffer failed");
    DynamicIBLocked = 0;
    DynamicIBOffset = 0;
}

void GBufferTable::ReleaseDynamicIB()
{
    if (DynamicIB == 0)
        return;
    if (Engine.GetDevice() != nullptr)
        Engine.GetDevice()->Release(DynamicIB);
    DynamicIB = 0;
    DynamicIBLocked = 0;
    DynamicIBOffset = 0;
    // DrawDynamicVBIB may have left the ring bound, so the next SetIndexSource has to reach the
    // device.
    IndexHandle = GBufferTable::IndexUnknown;
}

namespace
{
// The flags of a ring lock: the buffer is discarded only when the ring
// starts over.
uint32 RingFlags(uint32 offset)
{
    // A discard hands out fresh memory while the GPU may still read the old contents. No-overwrite
    // is a promise to leave data in use alone; it holds as long as callers advance past what they
    // have drawn before they lock again.
    return offset == 0 ? uint32(D3DLOCK_DISCARD) : uint32(D3DLOCK_NOOVERWRITE);
}
} // namespace

// Locks exactly count vertices. The order of use is lock, fill, unlock, draw, advance; the draw
// comes before the advance because the stream starts at the write offset.
void* GBufferTable::LockDynamicVB(uint32 format, uint32 count)
{
    uint32 available = 0;
    return LockDynamicVBRemaining(format, count, available, false);
}

// Makes sure count vertices fit but locks all that is left of the ring, and reports in available
// how many fit there, so the caller may write more than it asked for.
void* GBufferTable::LockDynamicVBRemaining(uint32 format, uint32 count, uint32& available)
{
    return LockDynamicVBRemaining(format, count, available, true);
}

void* GBufferTable::LockDynamicVBRemaining(uint32 format, uint32 count, uint32& available, bool toEnd)
{
    static constexpr const char* function = "GEngine::LockDynamicVB";
    const uint32 stride = CheckedVertexFormat(format, __LINE__, function).Stride;
    if (DynamicVBLocked != 0)
        Fatal(__LINE__, function, "Already locked.");
    // The write offset may have moved since the ring was last bound, and the stream cache does not
    // record that. Unbinding makes the next draw bind at the new offset.
    UnsetVertexSource(DynamicVBHandle);
    // A multi-stream layout has no stride: the ring could not say where its
    // vertices end.
    if (stride == 0)
        Fatal(__LINE__, function, "Vertex format has no stride.");
    // Decides whether the ring starts over. With 100 bytes left and a stride of 32, 3 vertices
    // need 96 bytes and stay where they are, while 4 need 128 and go to offset 0.
    const uint64 bytes = uint64(stride) * count;
    if (bytes > DynamicVBCapacity)
        Fatal(__LINE__, function, "VertexBuffer is too small.");
    // A ring filled to its very end has no room even for an empty request.
    if (DynamicVBOffset + bytes > DynamicVBCapacity || DynamicVBOffset >= DynamicVBCapacity)
        DynamicVBOffset = 0;
    const uint32 size = toEnd ? DynamicVBCapacity - DynamicVBOffset : uint32(bytes);
    // Counts whole vertices only: 100 bytes left at a stride of 32 give 3, and 4 bytes stay over.
    available = (DynamicVBCapacity - DynamicVBOffset) / stride;
    void* data = nullptr;
    Check(Engine.GetDevice()->LockBuffer(DynamicVB, DynamicVBOffset, size, data, RingFlags(DynamicVBOffset)), __LINE__,
          function, "Lock");
    // Kept for the steps after the lock: binding and advancing take their stride from this format,
    // and SetVertexSource applies it.
    DynamicVBFormat = format;
    DynamicVBLocked = 1;
    return data;
}

// Has to come before a draw or an advance, since BindStream and AdvanceDynamicVB stop on a locked
// ring.
void GBufferTable::UnlockDynamicVB()
{
    if (DynamicVBLocked == 0)
        Fatal(__LINE__, "GEngine::UnlockDynamicVB", "Not locked.");
    Engine.GetDevice()->UnlockBuffer(DynamicVB);
    DynamicVBLocked = 0;
}

// Takes the number of vertices really used, which may be fewer than were locked, and returns the
// bytes moved: 3 vertices of 32 bytes move the offset by 96.
uint32 GBufferTable::AdvanceDynamicVB(uint32 count)
{
    static constexpr const char* function = "GEngine::AdvanceDynamicVB";
    if (DynamicVBLocked != 0)
        Fatal(__LINE__, function, "Buffer is locked.");
    const uint32 stride =
        VertexFormats.IsValidIndex(int(DynamicVBFormat)) ? VertexFormats[int(DynamicVBFormat)].Stride : 0u;
    const uint64 bytes = uint64(stride) * count;
    // Advancing past what the ring holds would start the next stream
    // outside the buffer.
    if (DynamicVBOffset + bytes > DynamicVBCapacity)
        Fatal(__LINE__, function, "VertexBuffer is too small.");
    // The offset may land exactly on the capacity; the next lock then starts over at 0.
    DynamicVBOffset += uint32(bytes);
    return uint32(bytes);
}

uint16* GBufferTable::LockDynamicIB(uint32 count)
{
    static constexpr const char* function = "GEngine::LockDynamicIB";
    if (DynamicIBLocked != 0)
        Fatal(__LINE__, function, "Already locked.");
    if (count > DynamicIBCapacity)
        Fatal(__LINE__, function, "IndexBuffer is too small.");
    // Widened first so that the sum cannot wrap. If the rest of the ring is too short, writing
    // starts over at index 0, which RingFlags turns into a discard.
    if (uint64(DynamicIBOffset) + count > DynamicIBCapacity || DynamicIBOffset >= DynamicIBCapacity)
        DynamicIBOffset = 0;
    void* data = nullptr;
    // The device counts in bytes, so a write offset of 300 indices is locked at byte 600.
    Check(Engine.GetDevice()->LockBuffer(DynamicIB, DynamicIBOffset * 2, count * 2, data, RingFlags(DynamicIBOffset)),
          __LINE__, function, "Lock");
    DynamicIBLocked = 1;
    return static_cast<uint16*>(data);
}

void GBufferTable::UnlockDynamicIB()
{
    if (DynamicIBLocked == 0)
        Fatal(__LINE__, "GEngine::UnlockDynamicIB", "Not locked.");
    Engine.GetDevice()->UnlockBuffer(DynamicIB);
    DynamicIBLocked = 0;
}

// Both count and the result are in indices, where AdvanceDynamicVB returns bytes.
uint32 GBufferTable::AdvanceDynamicIB(uint32 count)
{
    static constexpr const char* function = "GEngine::AdvanceDynamicIB";
    if (DynamicIBLocked != 0)
        Fatal(__LINE__, function, "Buffer is locked.");
    if (uint64(DynamicIBOffset) + count > DynamicIBCapacity)
        Fatal(__LINE__, function, "IndexBuffer is too small.");
    DynamicIBOffset += count;
    return count;
}

// ---------------------------------------------------------------------------
// Draws.

void GBufferTable::DrawDynamicVB(uint32 type, uint32 primitiveCount)
{
    // Tested before the bind, so an empty draw changes no state.
    if (primitiveCount == 0)
        return;
    // The 0 only serves the stream cache; BindStream puts the ring's write offset in its place.
    SetVertexSource(DynamicVBHandle, 0);
    Engine.GetDevice()->DrawPrimitive(type, 0, primitiveCount);
}

// Only the vertices come from the ring; the indices are those of the buffer bound before the call.
// Index 0 means the vertex at the ring's write offset.
void GBufferTable::DrawIndexedDynamicVB(uint32 type, uint32 minIndex, uint32 numVertices, uint32 startIndex,
                                   uint32 primitiveCount)
{
    if (primitiveCount == 0)
        return;
    SetVertexSource(DynamicVBHandle, 0);
    Engine.GetDevice()->DrawIndexedPrimitive(type, 0, minIndex, numVertices, startIndex, primitiveCount);
}

void GBufferTable::DrawDynamicVBIB(uint32 type, uint32 numVertices, uint32 primitiveCount)
{
    // A locked vertex ring is caught in BindStream, but the index ring is not bound through a
    // handle, so its lock is tested here.
    if (DynamicIBLocked != 0)
        Fatal(__LINE__, "GEngine::DrawDynamicVBIB", "IB is locked.");
    if (primitiveCount == 0)
        return;
    SetVertexSource(DynamicVBHandle, 0);
    // The ring has no handle to put in the cache, and the old entry would let SetIndexSource skip
    // binding its buffer again.
    IndexHandle = GBufferTable::IndexUnknown;
    Engine.GetDevice()->SetIndices(DynamicIB);
    // The indices are read from the ring's write offset, so AdvanceDynamicIB has to wait until
    // after the draw.
    Engine.GetDevice()->DrawIndexedPrimitive(type, 0, 0, numVertices, DynamicIBOffset, primitiveCount);
}

// Draws with the streams, vertex format and index buffer as they stand; the caller has to set all
// three first.
void GBufferTable::DrawBoundIndexedPrimitive(uint32 type, uint32 minIndex, uint32 numVertices, uint32 startIndex,
                                        uint32 primitiveCount)
{
    if (primitiveCount == 0)
        return;
    Engine.GetDevice()->DrawIndexedPrimitive(type, 0, minIndex, numVertices, startIndex, primitiveCount);
}

// Expects the mesh on stream 0 and its index buffer already set, and the instance records written
// to the dynamic ring and unlocked, laid out as stream 1 of kInstanced.
void GBufferTable::DrawIndexedDynamicInstanceVB(uint32 type, uint32 minIndex, uint32 numVertices, uint32 startIndex,
                                           uint32 primitiveCount, uint32 instanceCount)
{
    static constexpr const char* function = "GEngine::DrawIndexedDynamicInstanceVB";
    // No instances draw nothing; a count that reaches into the frequency
    // flags would change what the device is told.
    if (primitiveCount == 0 || instanceCount == 0)
        return;
    if (instanceCount >= D3DSTREAMSOURCE_INDEXEDDATA)
        Fatal(__LINE__, function, "Too many instances.");
    // BindStream gives stream 1 the stride of the last ring lock, so that lock has to use a
    // 48-byte format such as FormatInstanceData.
    if (StreamHandle[1] != DynamicVBHandle)
        BindStream(1, DynamicVBHandle, 0);
    // Replaces the one-stream format that SetVertexSource applies along with a mesh buffer.
    SetVertexFormat(FormatInstanced);
    Platform::GDevice& device = *Engine.GetDevice();
    // Stream 0 is repeated for each instance while stream 1 moves on by one record per instance,
    // so 10 instances read 10 records from the ring.
    device.SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | instanceCount);
    device.SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1u);
    // The vendor switch that turns instancing on for hardware below
    // vertex shader 3.0; it is not switched back.
    if (Engine.GetVertexShaderVersion() < 0x0300)
        device.SetRenderState(D3DRS_POINTSIZE, D3DFMT_INST);
    device.DrawIndexedPrimitive(type, 0, minIndex, numVertices, startIndex, primitiveCount);
    // A frequency of 1 is the ordinary setting; without this, later draws would still be treated
    // as instanced.
    device.SetStreamSourceFreq(0, 1);
    device.SetStreamSourceFreq(1, 1);
}
