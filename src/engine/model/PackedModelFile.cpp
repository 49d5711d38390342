/*
 * Writes and reads the records of a packed model body, as pairs of functions that go through the
 * same fields in the same order. Nothing stored gives a field's position, so a change to a writer
 * needs the same change in its reader. Callers supply the order of the records and act on the
 * stored node kind and external flag to choose what to read next. Bad source data stops the
 * program in the writers, while the readers throw on limits they check themselves and size arrays
 * only after checking the count against the bytes left.
 */
#include "engine/model/PackedModelFile.h"

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "core/templates/ContainerCommon.h"
#include "engine/model/AnimPacker.h"
#include "engine/model/ModelStream.h"
#include "engine/model/PAnimation.h"

namespace
{
constexpr const char* kPackedModelFileSource = "4dpfile/PackModel";
// A 4-byte bone index plus a 48-byte matrix3, the layout WriteBone produces. It is the size used
// to check a bone count, so it has to follow any change to that record.
constexpr int kBoneBytes = 52;
// Time, buffer index and byte offset, 4 bytes each.
constexpr int kVertexKeyBytes = 12;

// The message must hold exactly one %d, which receives value. The location is set before the panic
// so that the report names the calling writer rather than this helper.
[[noreturn]] void PackFail(int line, const char* function, const char* message, int value)
{
    GLogger::SetLocation(kPackedModelFileSource, line, function);
    GLogger::Panic(message, value);
}

// A count read from the file, checked against what the stream still holds.
int32 CheckedCount(GStream& stream, uint32 count, int32 bytesPerElement)
{
    return GCheckArrayCount(count, int64(stream.GetBytesLeft()), bytesPerElement);
}

void WriteBone(GStream& stream, const G4DPBone& bone)
{
    stream.WriteU32(uint32(bone.Bone));
    WriteMatrix3(stream, bone.LocalNodeMatrix);
}
} // namespace

void WritePackedModelHead(GStream& stream, const GPackedModelHead& head)
{
    stream.WriteU32(head.FromXSI ? 1 : 0);
    WriteFloat(stream, head.FadeDistance);
    stream.WriteU32(head.NodeCount);
}

GPackedModelHead ReadPackedModelHead(GStream& stream)
{
    GPackedModelHead head;
    head.FromXSI = stream.ReadU32() != 0;
    head.FadeDistance = stream.ReadFloat();
    // A node record has at least its name's length, two indices, a matrix
    // and a kind.
    head.NodeCount = uint32(stream.ReadArrayCount(2 + 4 + 4 + 48 + 4));
    return head;
}

void WritePackedNodeHead(GStream& stream, const GPackedNodeHead& head)
{
    head.Name.Save(stream);
    // An index of -1 is stored as 0xFFFFFFFF, and the reader's cast to int32 turns it back into
    // -1.
    stream.WriteU32(uint32(head.Parent));
    stream.WriteU32(uint32(head.Target));
    WriteMatrix3(stream, head.Local);
    stream.WriteU32(head.Kind);
}

GPackedNodeHead ReadPackedNodeHead(GStream& stream)
{
    GPackedNodeHead head;
    head.Name.Load(stream);
    head.Parent = int32(stream.ReadU32());
    head.Target = int32(stream.ReadU32());
    head.Local = ReadMatrix3(stream);
    head.Kind = stream.ReadU32();
    return head;
}

GPackedNodeKind GetPackedNodeKind(const G4DPNode& node)
{
    // The mesh test comes first, so a node named "#..." or "*..." without a mesh packs as plain
    // and gets no body.
    if (node.Mesh == nullptr)
        return PackedNodePlain;
    // An empty name has no first character to test, so this must stay ahead of the Name[0] lines.
    if (node.Name.IsEmpty())
        return PackedNodeMesh;
    if (node.Name[0] == '#')
        return PackedNodeProxy;
    // The whole name must match for the fixed kind: "*FIX" is fixed collision, but "*fix2" is
    // ordinary collision.
    if (node.Name[0] == '*')
        return node.Name.CompareCStr("*fix", true) == 0 ? PackedNodeFixedCollision : PackedNodeCollision;
    return PackedNodeMesh;
}

void WritePackedBones(GStream& stream, const GArray<G4DPBone>& bones)
{
    // Separates the bones from the groups written just before; ReadPackedMeshBody expects it
    // between its group loop and the bone count.
    stream.WriteMarker();
    stream.WriteU32(uint32(bones.GetCount()));
    for (const G4DPBone& bone : bones)
        WriteBone(stream, bone);
    stream.WriteMarker();
}

void ReadPackedMeshBody(GStream& stream, GPackedMeshBody& body)
{
    stream.ReadMarker();
    body.Bounds.Read(stream);
    stream.ReadMarker();
    // A group is at least its name's length and seven numbers.
    const int32 groups = stream.ReadArrayCount(2 + 7 * 4);
    // Zero passes the count check, since it needs no bytes, so it has to be refused separately.
    if (groups == 0)
        throw GError("Mesh has to have materials");
    // Clear sizes the array to the checked count, and the loop then fills the elements in place.
    body.Groups.Clear(groups);
    for (GPackedMeshGroup& group : body.Groups)
    {
        group.Material.Load(stream);
        group.Range.Strip = stream.ReadU32();
        group.Range.VertexBuffer = stream.ReadU32();
        group.Range.FirstVertex = stream.ReadU32();
        group.Range.VertexCount = stream.ReadU32();
        group.Range.IndexBuffer = stream.ReadU32();
        group.Range.FirstIndex = stream.ReadU32();
        group.Range.TriangleCount = stream.ReadU32();
    }
    stream.ReadMarker();
    body.Bones.Clear(stream.ReadArrayCount(kBoneBytes));
    for (G4DPBone& bone : body.Bones)
    {
        bone.Bone = int32(stream.ReadU32());
        bone.LocalNodeMatrix = ReadMatrix3(stream);
    }
    stream.ReadMarker();
}

void WritePackedProxy(GStream& stream, const G4DPMesh& mesh)
{
    const int vertexCount = mesh.Vertices.GetCount();
    // This limit also makes the uint16 cast below lossless: with at most 65535 vertices the
    // highest valid index is 65534.
    if (vertexCount > int(MaxPackedVertices))
        PackFail(__LINE__, "WritePackedProxy", "Proxy mesh has %d vertices, more than 16-bit indices address",
                 vertexCount);
    stream.WriteU32(uint32(vertexCount));
    for (const GPoint3& p : mesh.Vertices)
        p.Write(stream);
    // The count is of indices, not triangles: 10 faces store 30.
    stream.WriteU32(uint32(mesh.Faces.GetCount() * 3));
    for (const G4DPFace& face : mesh.Faces)
        for (int c = 0; c < 3; ++c)
        {
            // A face (4, 7, 9) is written as 4, 7, 9 when InsideOut is set and as 9, 7, 4
            // otherwise, which flips its winding.
            const uint32 vertex = face.Vertices[mesh.InsideOut ? c : 2 - c];
            // Must run before the narrowing: vertex 65536 cast to uint16 would become 0 and pass
            // for a valid index.
            if (vertex >= uint32(vertexCount))
                PackFail(__LINE__, "WritePackedProxy", "Proxy face names vertex %d, which does not exist",
                         int(vertex));
            WriteU16(stream, uint16(vertex));
        }
}

void ReadPackedProxy(GStream& stream, GIndexedMesh& proxy)
{
    // Read as a plain number so that the format's limit is tested first and gives its own text,
    // before CheckedCount compares the count with the remaining bytes.
    const uint32 vertexCount = stream.ReadU32();
    if (vertexCount > uint32(MaxPackedVertices))
        throw GError("Too many vertices");
    proxy.Vertices.Clear(CheckedCount(stream, vertexCount, 12));
    for (GVector3& p : proxy.Vertices)
        p.Read(stream);
    proxy.Indices.Clear(stream.ReadArrayCount(2));
    for (uint16& index : proxy.Indices)
    {
        index = ReadU16(stream);
        // The proxy's own checks stop on an index outside its vertices.
        if (index >= vertexCount)
            throw GError("Invalid proxy index");
    }
}

void WritePackedMass(GStream& stream, const GPackedMass& mass)
{
    WriteFloat(stream, mass.Volume);
    mass.Centre.Write(stream);
    WriteMatrix3(stream, mass.Inertia);
}

GPackedMass ReadPackedMass(GStream& stream)
{
    GPackedMass mass;
    mass.Volume = stream.ReadFloat();
    mass.Centre.Read(stream);
    mass.Inertia = ReadMatrix3(stream);
    return mass;
}

void WritePackedSequenceHead(GStream& stream, const G4DPSequence& sequence, int32 nextSequence)
{
    sequence.Name.Save(stream);
    // A non-empty file name alone decides the form of the record. The flag has to precede
    // everything that differs, because the reader picks its branch from it.
    const bool external = !sequence.AnimFileName.IsEmpty();
    stream.WriteU32(external ? 1 : 0);
    if (external)
    {
        sequence.AnimFileName.Save(stream);
        stream.WriteU32(uint32(sequence.Type));
        stream.WriteU32(uint32(nextSequence));
        // An external record ends here. Its lengths, speed and flags are not stored, so the reader
        // leaves those at their defaults.
        return;
    }
    WriteFloat(stream, sequence.IntroLength);
    WriteFloat(stream, sequence.Length);
    WriteFloat(stream, sequence.TranslationSpeed);
    stream.WriteU32(uint32(sequence.Type));
    stream.WriteU32(sequence.Flags);
    stream.WriteU32(uint32(nextSequence));
}

GPackedSequenceHead ReadPackedSequenceHead(GStream& stream)
{
    GPackedSequenceHead head;
    head.Name.Load(stream);
    head.External = stream.ReadU32() != 0;
    if (head.External)
    {
        head.AnimFileName.Load(stream);
        head.Type = int32(stream.ReadU32());
        head.NextSequence = int32(stream.ReadU32());
        return head;
    }
    head.IntroLength = stream.ReadFloat();
    head.Length = stream.ReadFloat();
    head.TranslationSpeed = stream.ReadFloat();
    head.Type = int32(stream.ReadU32());
    head.Flags = stream.ReadU32();
    head.NextSequence = int32(stream.ReadU32());
    return head;
}

void WritePackedNodeAnimation(GStream& stream, const G4DPNodeAnimation& animation,
                              const GArray<GPackedVertexKey>& keys)
{
    stream.WriteMarker();
    PackNodeAnimation(stream, animation);
    // Written even when there are no keys, since the reader always expects a count before the
    // closing marker.
    stream.WriteU32(uint32(keys.GetCount()));
    for (const GPackedVertexKey& key : keys)
    {
        WriteFloat(stream, key.Time);
        stream.WriteU32(key.BufferIndex);
        stream.WriteU32(key.ByteOffset);
    }
    stream.WriteMarker();
}

void ReadPackedNodeAnimation(GStream& stream, GPAnimationNode& node)
{
    stream.ReadMarker();
    LoadAnimationNode(stream, node);
    const int32 keyCount = stream.ReadArrayCount(kVertexKeyBytes);
    if (keyCount > 0)
    {
        // The track is attached to the node before any key is read, so if a read throws, the
        // caller can still free it through the node. With no keys nothing is allocated here.
        node.VertexTrack = new GPVertexAnimation();
        node.VertexTrack->Keys.Clear(keyCount);
        for (GPVertexAnimationKey& key : node.VertexTrack->Keys)
        {
            key.Time = stream.ReadFloat();
            key.BufferIndex = stream.ReadU32();
            // The handle is not part of the 12 stored bytes, so it starts at zero.
            key.BufferHandle = 0;
            key.ByteOffset = stream.ReadU32();
        }
    }
    stream.ReadMarker();
}

void WritePackedBuffers(GStream& stream, const GArray<GPackedVertexBuffer>& vertexBuffers,
                        const GArray<GPackedIndexBuffer>& indexBuffers)
{
    stream.WriteMarker();
    stream.WriteU32(uint32(vertexBuffers.GetCount()));
    for (const GPackedVertexBuffer& buffer : vertexBuffers)
    {
        if (buffer.Count > uint32(MaxPackedVertices))
            PackFail(__LINE__, "WritePackedBuffers", "Vertex buffer of %d vertices, more than 16-bit indices address",
                     int(buffer.Count));
        // The format is tested first, so the stride is looked up only for formats 0 to 3. The
        // product is taken in 64 bits so it cannot wrap; 10 vertices of format 1 must come with
        // exactly 10 × 56 = 560 bytes.
        if (buffer.Format > 3 || buffer.Stride != GetPackedVertexStride(buffer.Format) ||
            uint64(buffer.Data.GetCount()) != uint64(buffer.Count) * buffer.Stride)
            PackFail(__LINE__, "WritePackedBuffers", "Vertex buffer of format %d does not match its data",
                     int(buffer.Format));
        // Each buffer opens with its own marker, in addition to the ones around the two sections.
        stream.WriteMarker();
        stream.WriteU32(buffer.Count);
        stream.WriteU32(buffer.Format);
        if (!buffer.Data.IsEmpty())
            stream.Write(buffer.Data.GetData(), uint32(buffer.Data.GetCount()));
    }
    stream.WriteMarker();
    stream.WriteU32(uint32(indexBuffers.GetCount()));
    for (const GPackedIndexBuffer& buffer : indexBuffers)
    {
        if (buffer.Indices.GetCount() > int(MaxPackedIndices))
            PackFail(__LINE__, "WritePackedBuffers", "Index buffer of %d indices, more than a buffer holds",
                     buffer.Indices.GetCount());
        stream.WriteMarker();
        stream.WriteU32(uint32(buffer.Indices.GetCount()));
        for (uint16 index : buffer.Indices)
            WriteU16(stream, index);
    }
    stream.WriteMarker();
}

// Leaves the stream at the first data byte, so the caller must consume count × stride bytes before
// reading the next record.
GPackedVertexBufferHead ReadPackedVertexBufferHead(GStream& stream)
{
    stream.ReadMarker();
    GPackedVertexBufferHead head;
    head.Count = stream.ReadU32();
    if (head.Count > uint32(MaxPackedVertices))
        throw GError("Too many vertices");
    head.Format = stream.ReadU32();
    if (head.Format > 3)
        throw GError::Formatted("Unknown vertex format: %d", int(head.Format));
    return head;
}

void ReadPackedVertexBuffer(GStream& stream, GPackedVertexBuffer& buffer)
{
    const GPackedVertexBufferHead head = ReadPackedVertexBufferHead(stream);
    const uint32 stride = GetPackedVertexStride(head.Format);
    // The product fits in 32 bits because the head reader has limited both factors: at most 65535
    // × 76 = 4980660. It is already a byte count, hence one byte per element.
    buffer.Data.Clear(CheckedCount(stream, head.Count * stride, 1));
    if (!buffer.Data.IsEmpty())
        stream.Read(buffer.Data.GetData(), uint32(buffer.Data.GetCount()));
    buffer.Format = head.Format;
    // The stride is not in the file; it is derived from the format, just as the writer demanded
    // when packing.
    buffer.Stride = stride;
    buffer.Count = head.Count;
}

// Reads a single buffer; the section's marker and buffer count must already have been consumed by
// the caller. The index values are not compared with any vertex count here.
void ReadPackedIndexBuffer(GStream& stream, GPackedIndexBuffer& buffer)
{
    stream.ReadMarker();
    const uint32 count = stream.ReadU32();
    if (count > uint32(MaxPackedIndices))
        throw GError("Too many indices");
    buffer.Indices.Clear(CheckedCount(stream, count, 2));
    for (uint16& index : buffer.Indices)
        index = ReadU16(stream);
}
