// The device core's geometry, draws, shaders and queries.
#include "platform/DeviceCore.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/DeviceCoreDetail.h"

namespace Platform
{
using DeviceDetail::kMaxResourceBytes;

// ---------------------------------------------------------------------------
// Geometry

GResult GDeviceCore::CreateVertexDeclaration(const GVertexElement* elements, GDeclarationHandle& declaration)
{
    // The output is cleared first, so a refused call leaves the caller with handle 0. The list
    // ends at an end marker rather than at a passed length, which is why the loop below has to
    // bound itself.
    declaration = 0;
    if (elements == nullptr)
        return D3DERR_INVALIDCALL;
    std::vector<GVertexElement> list;
    for (uint32 i = 0;; ++i)
    {
        // Entries 0 to kMaxDeclarationLength may be read, and the last of these can only be the
        // end marker of an accepted list. A list with no marker is refused here instead of being
        // read further.
        if (i > kMaxDeclarationLength)
            return D3DERR_INVALIDCALL;
        const GVertexElement& e = elements[i];
        if (IsDeclarationEnd(e))
            break;
        // The sum is what the element reaches into its vertex: 12 bytes at offset 12 reach 24,
        // which must not exceed the largest stride. The stream check also matters later, because
        // ValidateDraw uses e.Stream as an array index and a shift count.
        if (e.Stream >= kMaxVertexStreams || e.Type >= D3DDECLTYPE_UNUSED ||
            e.Method != D3DDECLMETHOD_DEFAULT || e.Usage > D3DDECLUSAGE_SAMPLE || e.UsageIndex > 15 ||
            uint32(e.Offset) + DeclarationTypeSize(e.Type) > Caps.MaxStreamStride)
            return D3DERR_INVALIDCALL;
        // A usage and usage index pair may occur once in the whole declaration, even across
        // different streams.
        for (const GVertexElement& other : list)
            if (other.Usage == e.Usage && other.UsageIndex == e.UsageIndex)
                return D3DERR_INVALIDCALL;
        list.push_back(e);
    }
    auto o = std::make_unique<GObject>();
    o->Kind = GObjectKind::Declaration;
    o->Elements = std::move(list);
    GResult r = CreateObject(std::move(o), declaration);
    return r;
}

GResult GDeviceCore::SetVertexDeclaration(GDeclarationHandle declaration)
{
    GObject* o = nullptr;
    // Handle 0 is valid and means no declaration. It leaves an empty layout, with which
    // ValidateDraw refuses to draw.
    if (declaration != 0 && (o = Find(declaration, GObjectKind::Declaration)) == nullptr)
        return D3DERR_INVALIDCALL;
    // The layout in force stays: nothing to rebuild or re-apply.
    if (declaration != 0 && declaration == State.Declaration)
        return D3D_OK;
    // The new object is bound and stored before the old one is let go, so State no longer names
    // the old object whatever Unbind does with it.
    Bind(declaration);
    GDeclarationHandle old = State.Declaration;
    State.Declaration = declaration;
    Unbind(old);
    // A declaration and an FVF exclude each other; each setter clears the other one's field, and
    // State.Elements holds the layout of whichever was set last.
    State.Fvf = 0;
    if (o != nullptr)
        State.Elements = o->Elements;
    else
        State.Elements.clear();
    State.Dirty |= kDirtyLayout;
    return D3D_OK;
}

GResult GDeviceCore::SetFVF(uint32 fvf)
{
    // The same format again (renderers set it with every buffer they bind):
    // the layout in force stays, with no declaration rebuilt.
    if (State.Declaration == 0 && fvf == State.Fvf && (fvf == 0) == State.Elements.empty())
        return D3D_OK;
    // One entry more than the longest list leaves room for the end marker that the copy loop below
    // stops at.
    GVertexElement elements[kMaxDeclarationLength + 1];
    // The conversion runs before any state changes, so an FVF that can't be converted leaves the
    // previous layout in force.
    if (fvf != 0 && !FvfToDeclaration(fvf, elements, kMaxDeclarationLength + 1))
        return D3DERR_INVALIDCALL;
    GDeclarationHandle old = State.Declaration;
    State.Declaration = 0;
    Unbind(old);
    State.Fvf = fvf;
    State.Elements.clear();
    if (fvf != 0)
        for (uint32 i = 0; !IsDeclarationEnd(elements[i]); ++i)
            State.Elements.push_back(elements[i]);
    State.Dirty |= kDirtyLayout;
    return D3D_OK;
}

GResult GDeviceCore::SetStreamSource(uint32 stream, GBufferHandle buffer, uint32 offset, uint32 stride)
{
    if (stream >= kMaxVertexStreams || stride > Caps.MaxStreamStride)
        return D3DERR_INVALIDCALL;
    if (buffer != 0)
    {
        // The offset must lie inside the buffer. Whether the vertices of a draw fit behind it
        // depends on the layout and the vertex range, so ValidateDraw checks that.
        GObject* o = Find(buffer, GObjectKind::VertexBuffer);
        if (o == nullptr || offset >= o->Length)
            return D3DERR_INVALIDCALL;
    }
    GStreamSource& s = State.Streams[stream];
    // With no buffer before or after, offset and stride are ignored, since they are stored as 0 in
    // that case anyway.
    if (s.Buffer == buffer && (buffer == 0 || (s.Offset == offset && s.Stride == stride)))
        return D3D_OK;
    // The same buffer can get here with a new offset or stride. Binding before unbinding then
    // keeps its count from dropping to nothing in between.
    Bind(buffer);
    GBufferHandle old = s.Buffer;
    s.Buffer = buffer;
    s.Offset = buffer != 0 ? offset : 0;
    s.Stride = buffer != 0 ? stride : 0;
    Unbind(old);
    State.DirtyStreamSources |= 1u << stream;
    State.Dirty |= kDirtyStreams;
    return D3D_OK;
}

GResult GDeviceCore::SetStreamSourceFreq(uint32 stream, uint32 setting)
{
    const uint32 flags = D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA;
    // A setting is a count, optionally with one of the two flags. Both flags together are refused,
    // and so is a count of 0, with or without a flag.
    if (stream >= kMaxVertexStreams || (setting & flags) == flags || (setting & ~flags) == 0)
        return D3DERR_INVALIDCALL;
    State.Streams[stream].Frequency = setting;
    State.DirtyStreamSources |= 1u << stream;
    State.Dirty |= kDirtyStreams;
    return D3D_OK;
}

GResult GDeviceCore::SetIndices(GBufferHandle buffer)
{
    if (buffer != 0 && Find(buffer, GObjectKind::IndexBuffer) == nullptr)
        return D3DERR_INVALIDCALL;
    // Setting the bound buffer again returns before the dirty flag, so the back end has nothing to
    // re-apply.
    if (buffer == State.Indices)
        return D3D_OK;
    Bind(buffer);
    GBufferHandle old = State.Indices;
    State.Indices = buffer;
    Unbind(old);
    State.Dirty |= kDirtyIndices;
    return D3D_OK;
}

// Checks a draw against the bound state and fills in what the back end needs besides the
// arguments: VertexCount, and either UserVertexBytes or the instancing fields. Nothing in State
// changes, so a refused draw has no side effects there.
GResult GDeviceCore::ValidateDraw(GDrawCall& draw, bool fromMemory)
{
    if (draw.Type < D3DPT_POINTLIST || draw.Type > D3DPT_TRIANGLEFAN || draw.PrimitiveCount == 0 ||
        draw.PrimitiveCount > Caps.MaxPrimitiveCount)
        return D3DERR_INVALIDCALL;
    // For indexed draws this is the number of indices: 10 triangles of a list use 30, as a strip
    // 12.
    draw.VertexCount = PrimitiveVertexCount(draw.Type, draw.PrimitiveCount);
    if (State.Elements.empty() || Find(State.RenderTargets[0]) == nullptr)
        return D3DERR_INVALIDCALL;

    // Bytes each stream's elements reach into a vertex.
    uint32 reach[kMaxVertexStreams] = {};
    uint32 used = 0; // stream bits
    for (const GVertexElement& e : State.Elements)
    {
        // A position of 12 bytes at offset 0 and a 4-byte colour at offset 12 give a reach of 16.
        // The order of the elements doesn't matter, as the maximum is kept.
        reach[e.Stream] = std::max<uint32>(reach[e.Stream], e.Offset + DeclarationTypeSize(e.Type));
        used |= 1u << e.Stream;
    }

    if (draw.Indexed)
    {
        // A negative base vertex is fine as long as the lowest index still lands on vertex 0 or
        // later: base -40 with MinIndex 40 passes, with 39 it fails.
        if (draw.NumVertices == 0 || int64(draw.BaseVertex) + draw.MinIndex < 0)
            return D3DERR_INVALIDCALL;
    }
    // Base 10, MinIndex 5 and 4 vertices cover vertices 15 to 18, so the last is 18. The 64-bit
    // sums keep large arguments from wrapping to a small vertex number that would pass the size
    // checks.
    int64 lastVertex = draw.Indexed ? int64(draw.BaseVertex) + draw.MinIndex + draw.NumVertices - 1
                                    : int64(draw.StartVertex) + draw.VertexCount - 1;

    if (fromMemory)
    {
        // Only one block of vertices is passed in, and it stands for stream 0; a layout that reads
        // another stream has no source for it.
        for (const GVertexElement& e : State.Elements)
            if (e.Stream != 0)
                return D3DERR_INVALIDCALL;
        if (draw.UserVertices == nullptr || draw.UserStride == 0 || draw.UserStride > Caps.MaxStreamStride ||
            reach[0] > draw.UserStride)
            return D3DERR_INVALIDCALL;
        // The size counts from the start of the caller's memory, including vertices below
        // MinIndex: MinIndex 2, 3 vertices and a stride of 20 make 100 bytes. The limit that
        // follows also makes the narrowing to 32 bits lossless.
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
                // The first test keeps the subtraction from wrapping below zero. MinIndex 5 with 4
                // vertices accepts indices 5 to 8.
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
                    // The lowest-numbered stream with the flag decides the instance count. The
                    // mask strips the two flag bits, so the flag combined with 100 draws 100
                    // instances.
                    draw.Instanced = true;
                    draw.InstanceCount = std::max(1u, State.Streams[s].Frequency & 0x3FFFFFFFu);
                    break;
                }
        }
        // Visits only the streams the layout reads, lowest first, as each step clears the lowest
        // set bit. Other streams may be empty or hold a locked buffer.
        for (uint32 bits = used; bits != 0; bits &= bits - 1)
        {
            const uint32 s = uint32(std::countr_zero(bits));
            const GStreamSource& stream = State.Streams[s];
            GObject* buffer = Find(stream.Buffer, GObjectKind::VertexBuffer);
            if (buffer == nullptr || buffer->LockCount)
                return D3DERR_INVALIDCALL;
            int64 last = lastVertex;
            // Instance data moves on by one element after every divider instances, so its last
            // element follows from the instance count, not from the vertices. With 10 instances
            // and a divider of 4 it is 9 / 4 = 2.
            if (draw.Instanced && (stream.Frequency & D3DSTREAMSOURCE_INSTANCEDATA))
            {
                uint32 divider = std::max(1u, stream.Frequency & 0x3FFFFFFFu);
                last = (draw.InstanceCount - 1) / divider;
            }
            // The last vertex needs only its reach, not a full stride. Offset 32, last vertex 9,
            // stride 24 and reach 16 need 32 + 216 + 16 = 264 bytes. A stride of 0 reads the same
            // bytes for every vertex.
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
            // StartIndex 6 and 30 indices of 2 bytes need a buffer of at least 72 bytes.
            if ((uint64(draw.StartIndex) + draw.VertexCount) * size > indices->Length)
                return D3DERR_INVALIDCALL;
        }
    }
    // A locked texture in any slot refuses the draw, whether or not the bound shaders sample it.
    for (uint32 slot = 0; slot < kSamplerSlots; ++slot)
        if (State.Textures[slot] != 0)
            if (GObject* tex = Find(State.Textures[slot]); tex != nullptr && tex->LockCount)
                return D3DERR_INVALIDCALL;
    return D3D_OK;
}

GResult GDeviceCore::DrawChecked(GDrawCall& draw, bool fromMemory)
{
    // Both draws from bound buffers pass through here, so BackendDraw sees them only once
    // validated and with the derived fields filled in.
    GResult r = ValidateDraw(draw, fromMemory);
    if (Failed(r))
        return r;
    return BackendDraw(draw);
}

GResult GDeviceCore::DrawPrimitive(uint32 type, uint32 startVertex, uint32 primitiveCount)
{
    GDrawCall draw;
    draw.Type = type;
    draw.StartVertex = startVertex;
    draw.PrimitiveCount = primitiveCount;
    return DrawChecked(draw, false);
}

GResult GDeviceCore::DrawIndexedPrimitive(uint32 type, int32 baseVertexIndex, uint32 minIndex,
                                          uint32 numVertices, uint32 startIndex, uint32 primitiveCount)
{
    GDrawCall draw;
    draw.Type = type;
    draw.Indexed = true;
    draw.BaseVertex = baseVertexIndex;
    draw.MinIndex = minIndex;
    draw.NumVertices = numVertices;
    draw.StartIndex = startIndex;
    draw.PrimitiveCount = primitiveCount;
    return DrawChecked(draw, false);
}

// Draws from memory; afterwards stream 0 (and for the indexed form the index
// buffer) are unbound, as on the original device.
GResult GDeviceCore::DrawFromMemory(GDrawCall& draw)
{
    // A draw that validation or the back end refuses returns before the unbinding below and leaves
    // the bindings as they were.
    GResult r = ValidateDraw(draw, true);
    if (Succeeded(r))
    {
        r = BackendDraw(draw);
    }
    if (Failed(r))
        return r;
    // The stream's Frequency is kept; only buffer, offset and stride are reset.
    GStreamSource& s = State.Streams[0];
    const GBufferHandle oldStream = s.Buffer;
    s.Buffer = 0;
    s.Offset = s.Stride = 0;
    Unbind(oldStream);
    // Marked even if no buffer was bound, so the back end looks at stream 0 again after each
    // successful draw from memory.
    State.DirtyStreamSources |= 1u;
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
    GDrawCall draw;
    draw.Type = type;
    draw.PrimitiveCount = primitiveCount;
    draw.UserVertices = vertices;
    draw.UserStride = stride;
    return DrawFromMemory(draw);
}

GResult GDeviceCore::DrawIndexedPrimitiveUP(uint32 type, uint32 minIndex, uint32 numVertices,
                                            uint32 primitiveCount, const void* indices, uint32 indexFormat,
                                            const void* vertices, uint32 stride)
{
    // BaseVertex and StartIndex keep their default of 0: index 0 means the first vertex at the
    // passed pointer, and indices are read from the start of their memory.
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
    return DrawFromMemory(draw);
}

// ---------------------------------------------------------------------------
// Shaders

GResult GDeviceCore::CreateShader(const CompiledShader& code, bool vertex, GShaderHandle& shader)
{
    shader = 0;
    ShaderStage stage = vertex ? ShaderStage::Vertex : ShaderStage::Pixel;
    // A SPIR-V module starts with a header of five words, the first being its magic number. The
    // size is tested before that word is read. The rest of the module isn't parsed here.
    if (code.Stage != stage || code.Spirv.size() < 5 || code.Spirv[0] != 0x07230203u)
    {
        SetError("the shader code is not a SPIR-V module of that stage");
        return D3DERR_INVALIDCALL;
    }
    auto o = std::make_unique<GObject>();
    o->Kind = vertex ? GObjectKind::VertexShader : GObjectKind::PixelShader;
    // The object holds its own copy of the code, so the caller needn't keep the argument.
    o->Code = code;
    return CreateObject(std::move(o), shader);
}

GResult GDeviceCore::CreateVertexShader(const CompiledShader& code, GShaderHandle& shader)
{
    shader = 0;
    GResult r = CreateShader(code, true, shader);
    return r;
}

GResult GDeviceCore::CreatePixelShader(const CompiledShader& code, GShaderHandle& shader)
{
    shader = 0;
    GResult r = CreateShader(code, false, shader);
    return r;
}

GResult GDeviceCore::SetShader(GShaderHandle shader, bool vertex)
{
    GObjectKind kind = vertex ? GObjectKind::VertexShader : GObjectKind::PixelShader;
    // The kind is part of the lookup, so a pixel shader's handle is refused for the vertex slot
    // and the other way round. Handle 0 unbinds.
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
    return SetShader(shader, true);
}

GResult GDeviceCore::SetPixelShader(GShaderHandle shader)
{
    return SetShader(shader, false);
}

GResult GDeviceCore::SetConstants(uint32 start, const float* data, uint32 count, bool vertex)
{
    uint32 limit = vertex ? kVertexConstantRegisters : kPixelConstantRegisters;
    // The sum is made in 64 bits so that a huge start can't wrap into range. For vertex shaders,
    // start 250 with 6 registers just fits the 256, with 7 it is refused. A null pointer is
    // accepted when the count is 0.
    if ((count > 0 && data == nullptr) || uint64(start) + count > limit)
        return D3DERR_INVALIDCALL;
    float(*registers)[4] = vertex ? State.VSConstants : State.PSConstants;
    // Each register is four floats, hence 16 bytes apiece.
    if (count > 0)
        std::memcpy(registers[start], data, size_t(count) * 16);
    // Set without comparing old and new values, even for a count of 0.
    State.Dirty |= vertex ? kDirtyVSConstants : kDirtyPSConstants;
    return D3D_OK;
}

GResult GDeviceCore::SetVertexShaderConstantF(uint32 startRegister, const float* data, uint32 registerCount)
{
    return SetConstants(startRegister, data, registerCount, true);
}

GResult GDeviceCore::SetPixelShaderConstantF(uint32 startRegister, const float* data, uint32 registerCount)
{
    return SetConstants(startRegister, data, registerCount, false);
}

// ---------------------------------------------------------------------------
// Queries

GResult GDeviceCore::CreateQuery(uint32 type, GQueryHandle& query)
{
    query = 0;
    // Occlusion is the only type offered; others get a "not available" result distinct from that
    // of a bad call.
    if (type != D3DQUERYTYPE_OCCLUSION)
        return D3DERR_NOTAVAILABLE;
    auto o = std::make_unique<GObject>();
    o->Kind = GObjectKind::Query;
    o->QueryType = type;
    GResult r = CreateObject(std::move(o), query);
    return r;
}

GResult GDeviceCore::IssueQuery(GQueryHandle query, uint32 flags)
{
    GObject* q = Find(query, GObjectKind::Query);
    // Exactly one of the two flags is accepted; a combination matches neither.
    if (q == nullptr || (flags != D3DISSUE_BEGIN && flags != D3DISSUE_END))
        return D3DERR_INVALIDCALL;
    if (flags == D3DISSUE_BEGIN)
    {
        // One occlusion query can run at a time. Another one's begin is refused until the running
        // query has been ended.
        if (ActiveOcclusion != 0 && ActiveOcclusion != query)
            return D3DERR_INVALIDCALL;
        if (q->QueryState == 1)
            BackendIssueQuery(*q, D3DISSUE_END); // a second begin starts over
        GResult r = BackendIssueQuery(*q, D3DISSUE_BEGIN);
        if (Failed(r))
            return r;
        // The query counts as running only once the back end has accepted the begin.
        q->QueryState = 1;
        q->QueryPolls = 0;
        ActiveOcclusion = query;
        return D3D_OK;
    }
    if (q->QueryState != 1)
    {
        q->QueryState = 3; // an end without a begin counts nothing
        return D3D_OK;
    }
    GResult r = BackendIssueQuery(*q, D3DISSUE_END);
    // Cleared whatever the back end answered, so that another query can begin.
    ActiveOcclusion = 0;
    q->QueryState = 2;
    return r;
}

GResult GDeviceCore::GetQueryData(GQueryHandle query, void* data, uint32 size, uint32)
{
    GObject* q = Find(query, GObjectKind::Query);
    // Results can be asked for only after an end: states 0 (created) and 1 (begun) are refused.
    // The result is a 4-byte pixel count, so a smaller destination is refused too.
    if (q == nullptr || q->QueryState < 2 || (data != nullptr && size < 4))
        return D3DERR_INVALIDCALL;
    // Every cooperative level other than D3D_OK is reported as a lost device, before the back end
    // is asked.
    if (CooperativeLevel() != D3D_OK)
        return D3DERR_DEVICELOST;
    uint32 pixels = 0;
    // State 3 answers at once with 0 pixels and never reaches the back end, which saw no begin for
    // it.
    GResult r = q->QueryState == 3 ? D3D_OK : BackendQueryResult(*q, pixels);
    // Compared with D3D_OK itself because S_FALSE, the answer while the count is pending, is also
    // a success code. The caller's memory stays untouched then. With a null pointer the call
    // merely polls.
    if (r == D3D_OK)
    {
        if (data != nullptr)
            std::memcpy(data, &pixels, 4);
    }
    return r;
}
} // namespace Platform
