/*
 * Turns a model source into the packed model stream. PackModel writes the head, then the nodes,
 * the sequences sorted by name, and last the shared vertex and index buffers. Drawn meshes and
 * vertex animation keys append their data to common pools and store only a buffer number and an
 * offset, so the pools are not complete until the nodes and sequences have been written. Proxy and
 * collision nodes write their geometry in place and leave the pools alone. A source that breaks a
 * rule ends the packing with an exception.
 */
#include "engine/model/ModelPacker.h"

#include <cstring>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/geometry/IndexedMesh.h"
#include "core/io/Stream.h"
#include "engine/cache/Packers.h"
#include "engine/model/AnimPacker.h"
#include "engine/model/ModelSource.h"
#include "engine/model/PackBSP.h"

namespace
{
constexpr const char* kModelPackerSource = "4dpfile/PackModel";

// Does not return, so the checks that call it need no else. The caller passes its own line, which
// makes the error point at the check that failed.
[[noreturn]] void Stop(int line, const char* format, const char* a = nullptr, const char* b = nullptr)
{
    ThrowPackError(kModelPackerSource, line, "PackModel", format, a, b);
}

// The mesh processing of a drawn mesh and of a vertex-animation key.
void ProcessMesh(GPackMesh& mesh, bool fromXSI)
{
    // Callers take the vertex and index blocks from the mesh only after these steps have run. The
    // source flag decides whether normals come from the source data or are worked out anew.
    mesh.ApplyBumpMapping();
    mesh.BuildCorners();
    if (fromXSI)
        mesh.ComputeNormalsFromSource(true);
    else
        mesh.ComputeNormals(true);
    mesh.CollectFaces();
    mesh.OptimizeVertexCache();
}

// Kinds 2 and 4: the closed proxy in model space, its mass block.
void WriteMassBlock(GStream& out, const G4DPModel& model, const G4DPNode& node, const char* sourcePath)
{
    GMatrix3 m;
    // Joins the node's own matrix with the axis conversion, so that the volume, centre and inertia
    // are measured in model space and not in the node's space.
    node.LocalNodeMatrixRemnant.Multiply(m, GetModelAxisMatrix(model.FromXSI));
    GIndexedMesh proxy;
    const G4DPMesh& mesh = *node.Mesh;
    for (const GPoint3& p : mesh.Vertices)
        proxy.Vertices.Add(m.TransformPoint(p));
    for (const G4DPFace& face : mesh.Faces)
        for (int c = 0; c < 3; ++c)
        {
            // Both axis conversions mirror space, which flips the winding of the faces. Reading
            // the corners as 2, 1, 0 turns it back; a mesh marked InsideOut keeps 0, 1, 2.
            const uint32 vertex = face.Vertices[mesh.InsideOut ? c : 2 - c];
            // Tested before the index is stored, as the geometry checks below use it to reach a
            // vertex.
            if (vertex >= uint32(mesh.Vertices.GetCount()))
                Stop(__LINE__, "%s: Invalid proxy mesh (BAD INDEX) '%s'", sourcePath, node.Name.CStr());
            proxy.Indices.Add(uint16(vertex));
        }
    // These checks come before the mass computation because volume and centre are only defined for
    // a closed surface.
    if (proxy.HasDegenerateTriangle())
        Stop(__LINE__, "%s: Invalid proxy mesh (ZERO FACE) '%s'", sourcePath, node.Name.CStr());
    if (!proxy.IsClosed())
        Stop(__LINE__, "%s: Invalid proxy mesh (NOT CLOSED) '%s'", sourcePath, node.Name.CStr());
    GPackedMass mass;
    mass.Inertia.SetIdentity();
    // The computation fills a plain array, whose nine floats are then copied over the matrix.
    float inertia[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    proxy.ComputeMassProperties(&mass.Volume, &mass.Centre, inertia);
    std::memcpy(mass.Inertia.m, inertia, sizeof inertia);
    WritePackedMass(out, mass);
}

void WriteDrawnMesh(GStream& out, const G4DPModel& model, int nodeIndex, const char* sourcePath,
                    GArray<GPackedVertexBuffer>& vertexPool, GArray<GPackedIndexBuffer>& indexPool)
{
    const G4DPNode& node = model.Nodes[nodeIndex];
    // The loader refuses a mesh without groups or vertices; refused here,
    // the cache never holds a model that cannot load.
    if (node.Mesh->Materials.IsEmpty())
        throw GError::Formatted("%s: Mesh '%s' has no materials", sourcePath, node.Name.CStr());
    GPackMesh mesh(*node.Mesh);
    // The mesh has to be processed before its vertex block is tested: the block is empty when no
    // faces contributed to it.
    ProcessMesh(mesh, model.FromXSI);
    if (mesh.GetVertexBlock().Count == 0)
        throw GError::Formatted("%s: Mesh '%s' has no faces", sourcePath, node.Name.CStr());
    mesh.WriteBounds(out);
    uint32 vertexBuffer = 0;
    uint32 firstVertex = 0;
    AddToVertexBuffer(vertexPool, mesh.GetVertexBlock(), vertexBuffer, firstVertex);
    // This loop only logs. The first inline sequence that animates this node's vertices is enough,
    // hence the break.
    for (int s = 0; s < model.Sequences.GetCount(); ++s)
    {
        const G4DPSequence& sequence = model.Sequences[s];
        if (sequence.AnimFileName.IsEmpty() && nodeIndex < sequence.NodeAnimations.GetCount() &&
            sequence.NodeAnimations[nodeIndex].VertexTrack != nullptr)
        {
            GLogger::Message(1, "Node[%d], Sequence[%d]: VertexAnim! StartVertex = %d", nodeIndex, s,
                             int(firstVertex));
            break;
        }
    }
    // The groups written below refer to the pooled buffers, so both buffer positions must be set
    // before WriteGroups. The bounds do not depend on them and go out first.
    mesh.SetVertexBuffer(vertexBuffer, firstVertex);
    uint32 indexBuffer = 0;
    uint32 firstIndex = 0;
    // firstVertex is passed as the base, because the mesh counts its vertices from 0 while the
    // pooled buffer may already hold other meshes.
    AddToIndexBuffer(indexPool, mesh.GetIndexBlock(), firstVertex, indexBuffer, firstIndex);
    mesh.SetIndexBuffer(indexBuffer, firstIndex);
    mesh.WriteGroups(out);
    WritePackedBones(out, node.Bones);
}

void WriteNode(GStream& out, const G4DPModel& model, int nodeIndex, const char* sourcePath,
               GArray<GPackedVertexBuffer>& vertexPool, GArray<GPackedIndexBuffer>& indexPool)
{
    const G4DPNode& node = model.Nodes[nodeIndex];
    GPackedNodeHead head;
    head.Name = node.Name;
    head.Parent = node.Parent;
    head.Target = node.Target;
    head.Local = node.LocalNodeMatrixRemnant;
    // The kind goes out with the head and tells the reader which data follows; a plain node ends
    // right after its head.
    head.Kind = GetPackedNodeKind(node);
    WritePackedNodeHead(out, head);
    if (head.Kind == PackedNodePlain)
        return;
    GLogger::Message(1, "Model: '%s', Mesh: '%s'", sourcePath, node.Name.CStr());
    switch (head.Kind)
    {
    case PackedNodeProxy:
        WritePackedProxy(out, *node.Mesh);
        break;
    case PackedNodeFixedCollision:
    case PackedNodeCollision:
    {
        // The fixed kind is the other collision kind with a proxy in front, so the two share the
        // rest of the record.
        if (head.Kind == PackedNodeFixedCollision)
            WritePackedProxy(out, *node.Mesh);
        WriteBSPBounds(*node.Mesh, out);
        GPackBSP(*node.Mesh).Write(out);
        WriteMassBlock(out, model, node, sourcePath);
        break;
    }
    default:
        WriteDrawnMesh(out, model, nodeIndex, sourcePath, vertexPool, indexPool);
        break;
    }
}

// The vertex keys of node n in an inline sequence.
void PackVertexKeys(const G4DPModel& model, int n, const G4DPTrackVertexAnimation* track,
                    GArray<GPackedVertexBuffer>& vertexPool, GArray<GPackedVertexKey>& keys)
{
    // The caller reuses one array for all nodes. Without this, a node that has no track would
    // write the keys of the node before it.
    keys.Clear();
    if (track == nullptr)
        return;
    const G4DPNode& node = model.Nodes[n];
    if (node.Mesh == nullptr)
        Stop(__LINE__, "Non-mesh has vertex animation");
    if (!node.Bones.IsEmpty())
        Stop(__LINE__, "Skinned mesh has vertex animation");
    for (const G4DPKeyVertexAnimation& source : track->Keys)
    {
        // Each key starts from a fresh copy of the mesh, replaces its positions and runs the full
        // processing again, so the normals fit that pose.
        GPackMesh mesh(*node.Mesh);
        G4DPMesh& copy = mesh.GetMesh();
        // Faces refer to vertices by index, so a key must supply exactly one position for each
        // vertex of the mesh.
        if (source.Vertices.GetCount() != copy.Vertices.GetCount())
            Stop(__LINE__, "Vertex animation key has incorrect number of vertices");
        for (int v = 0; v < copy.Vertices.GetCount(); ++v)
            copy.Vertices[v] = source.Vertices[v];
        ProcessMesh(mesh, model.FromXSI);
        const GPackVertexBlock block = mesh.GetVertexBlock();
        GPackedVertexKey key;
        key.Time = source.Time;
        uint32 firstVertex = 0;
        AddToVertexBuffer(vertexPool, block, key.BufferIndex, firstVertex);
        // Keys are found by bytes, not by vertex number: first vertex 100 at a stride of 32 gives
        // 3200. No indices are stored for a key.
        key.ByteOffset = firstVertex * block.Stride;
        keys.Add(key);
    }
}
} // namespace

// Gives the conversion from source axes to model axes. An XSI source has z negated, so (1, 2, 3)
// becomes (1, 2, -3); any other source has y and z exchanged, which gives (1, 3, 2).
GMatrix3 GetModelAxisMatrix(bool fromXSI)
{
    GMatrix3 m;
    m.SetIdentity();
    if (fromXSI)
        m.m[8] = -1.0f;
    else
    {
        m.m[4] = 0.0f;
        m.m[5] = 1.0f;
        m.m[7] = 1.0f;
        m.m[8] = 0.0f;
    }
    return m;
}

void AddToVertexBuffer(GArray<GPackedVertexBuffer>& pool, const GPackVertexBlock& block, uint32& bufferIndex,
                       uint32& firstVertex)
{
    const uint32 bytes = block.Count * block.Stride;
    for (int i = 0; i < pool.GetCount(); ++i)
    {
        GPackedVertexBuffer& entry = pool[i];
        // Takes the first buffer with the same format and stride that has room. A sum that just
        // reaches the limit already counts as full.
        if (entry.Format == block.Format && entry.Stride == block.Stride &&
            entry.Count + block.Count < uint32(MaxPackedVertices))
        {
            bufferIndex = uint32(i);
            // Read before the count grows: a buffer of 300 vertices that takes 50 more reports 300
            // and ends at 350.
            firstVertex = entry.Count;
            const int at = entry.Data.GetCount();
            entry.Data.Resize(at + int(bytes));
            // An empty block may have no data pointer, and memcpy must not be given a null pointer
            // even for zero bytes.
            if (bytes != 0)
                std::memcpy(entry.Data.GetData() + at, block.Data, bytes);
            entry.Count += block.Count;
            return;
        }
    }
    if (!pool.IsEmpty())
        GLogger::Message(1, "New VertexBuffer");
    GPackedVertexBuffer& entry = pool[pool.AddEmpty()];
    entry.Format = block.Format;
    entry.Stride = block.Stride;
    entry.Count = block.Count;
    entry.Data.Resize(int(bytes));
    if (bytes != 0)
        std::memcpy(entry.Data.GetData(), block.Data, bytes);
    bufferIndex = uint32(pool.GetCount() - 1);
    firstVertex = 0;
}

void AddToIndexBuffer(GArray<GPackedIndexBuffer>& pool, const GPackIndexBlock& block, uint32 baseVertex,
                      uint32& bufferIndex, uint32& firstIndex)
{
    int target = -1;
    // Indices have one format, so room is the only condition; the search stops at the first buffer
    // that fits.
    for (int i = 0; i < pool.GetCount() && target < 0; ++i)
        if (uint32(pool[i].Indices.GetCount()) + block.Count < uint32(MaxPackedIndices))
            target = i;
    if (target < 0)
    {
        if (!pool.IsEmpty())
            GLogger::Message(1, "New IndexBuffer");
        target = pool.AddEmpty();
    }
    GArray<uint16>& indices = pool[target].Indices;
    bufferIndex = uint32(target);
    firstIndex = uint32(indices.GetCount());
    // Moves the indices to where the vertices landed: 0, 1, 2 with base 300 become 300, 301, 302.
    // Base plus index must fit in 16 bits.
    for (uint32 i = 0; i < block.Count; ++i)
        indices.Add(uint16(block.Indices[i] + baseVertex));
}

// A selection sort by name that keeps the links between sequences intact, since NextSequence holds
// an index into this same array.
void SortSequences(G4DPModel& model)
{
    GArray<G4DPSequence>& sequences = model.Sequences;
    const int count = sequences.GetCount();
    for (int i = 0; i < count; ++i)
    {
        int smallest = i;
        for (int j = i + 1; j < count; ++j)
            if (sequences[j].Name.Compare(sequences[smallest].Name, true) < 0)
                smallest = j;
        if (smallest == i)
            continue;
        // Links to the two places are exchanged along with the sequences: swapping 0 and 2 turns a
        // link to 0 into 2 and a link to 2 into 0, while 1 stays. The else matters, as a second
        // plain test would turn the first change back.
        for (G4DPSequence& sequence : sequences)
        {
            if (sequence.NextSequence == i)
                sequence.NextSequence = smallest;
            else if (sequence.NextSequence == smallest)
                sequence.NextSequence = i;
        }
        // Sequences are relocatable: their bytes change places.
        alignas(G4DPSequence) unsigned char swap[sizeof(G4DPSequence)];
        std::memcpy(swap, static_cast<void*>(&sequences[i]), sizeof swap);
        std::memcpy(static_cast<void*>(&sequences[i]), static_cast<void*>(&sequences[smallest]), sizeof swap);
        std::memcpy(static_cast<void*>(&sequences[smallest]), swap, sizeof swap);
    }
}

void PackModel(GStream& out, const char* sourcePath)
{
    G4DPModel model;
    // A source that cannot be read must not be cached as the default model.
    if (!GRTTI::LoadVariablesAsText(sourcePath, model, GRTTIUnits()))
        throw GError::Formatted("Unable to read model source '%s'", sourcePath);

    GPackedModelHead head;
    head.FromXSI = model.FromXSI;
    head.FadeDistance = model.LoddingParams.FadeDistance;
    head.NodeCount = uint32(model.Nodes.GetCount());
    WritePackedModelHead(out, head);

    GArray<GPackedVertexBuffer> vertexPool;
    GArray<GPackedIndexBuffer> indexPool;
    for (int n = 0; n < model.Nodes.GetCount(); ++n)
        WriteNode(out, model, n, sourcePath, vertexPool, indexPool);

    out.WriteMarker();
    // Sorting must come before the first sequence is written, because the heads store NextSequence
    // as an index in the written order.
    SortSequences(model);
    out.WriteU32(uint32(model.Sequences.GetCount()));
    GArray<GPackedVertexKey> keys;
    const int nodeCount = model.Nodes.GetCount();
    for (const G4DPSequence& sequence : model.Sequences)
    {
        WritePackedSequenceHead(out, sequence, sequence.NextSequence);
        // A sequence that names an animation file consists of its head alone; its tracks are not
        // stored in the model.
        if (!sequence.AnimFileName.IsEmpty())
            continue;
        // One node animation is written per node: a short list would leave
        // the loader reading the next record as a node animation.
        if (sequence.NodeAnimations.GetCount() < nodeCount)
        {
            ThrowPackError(kModelPackerSource, __LINE__, "PackModel",
                           "%s: Sequence '%s' has %d node animations for %d nodes", sourcePath,
                           sequence.Name.CStr(), sequence.NodeAnimations.GetCount(), nodeCount);
        }
        // Runs over the model's nodes, so node animations beyond the last node are not written.
        for (int n = 0; n < nodeCount; ++n)
        {
            const G4DPNodeAnimation& animation = sequence.NodeAnimations[n];
            // Adds this node's key vertices to the shared pool and fills keys with their
            // positions, which the next call writes into the record.
            PackVertexKeys(model, n, animation.VertexTrack, vertexPool, keys);
            WritePackedNodeAnimation(out, animation, keys);
        }
    }
    // Must stay last, as the nodes and the vertex keys above are still adding to the pools.
    WritePackedBuffers(out, vertexPool, indexPool);
}
