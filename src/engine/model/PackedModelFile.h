#pragma once
// The body of a packed "model" cache file (after the cache's version word),
// record by record: the writers the model packer calls and the readers the
// model prototype calls. All numbers little-endian; sections end in the
// stream marker, so a file that breaks the layout shows up as "Missing
// marker" at the next one.
//
//   FromXSI u32, FadeDistance f32, node count N, N node records, marker,
//   sequence count S, S sequence records (sorted by name), marker,
//   vertex-buffer count V, V vertex buffers, marker,
//   index-buffer count I, I index buffers, marker.
//
// Node record: name, parent i32, target i32, matrix3, kind u32, then by kind
//   1 drawn mesh:  marker, box, marker, group count, groups, marker,
//                  bone count, 52-byte bones, marker
//   2 collision:   BSP block (bounds head, nodes), mass block
//   3 proxy:       vertex count, points, index count, u16 indices
//   4 fixed:       as 3, then as 2.
//
// The writers check the limits the readers enforce (65535 vertices a
// buffer or proxy, 1048575 indices a buffer, vertex formats 0 to 3) and
// stop the program while packing, so no packed file holds what no loader
// takes. The readers check every count against the bytes left before they
// allocate and throw GError with the loader's texts ("Too many vertices",
// "Unknown vertex format: %d", "Too many indices", "Mesh has to have
// materials"); the engine turns a thrown text into its load error.

#include "core/geometry/Bounds.h"
#include "core/geometry/IndexedMesh.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "engine/model/ModelSource.h"
#include "engine/model/PackMesh.h"
#include "platform/Types.h"

class GStream;
struct GPAnimationNode;

enum GPackedNodeKind : uint32
{
    PackedNodePlain = 0,
    PackedNodeMesh = 1,
    PackedNodeCollision = 2,       // name "*..."
    PackedNodeProxy = 3,           // name "#..."
    PackedNodeFixedCollision = 4,  // name "*fix", any case
};

enum : uint32
{
    MaxPackedIndices = 1048575,
};

// The first three fields of the body.
struct GPackedModelHead
{
    bool FromXSI = false;
    float FadeDistance = 0.0f;
    uint32 NodeCount = 0;
};
void WritePackedModelHead(GStream& stream, const GPackedModelHead& head);
GPackedModelHead ReadPackedModelHead(GStream& stream);

struct GPackedNodeHead
{
    GPackedNodeHead() { Local.SetIdentity(); }
    GBaseString<char> Name;
    int32 Parent = -1;
    int32 Target = -1;
    GMatrix3 Local;
    uint32 Kind = PackedNodePlain;
};
G_RELOCATABLE(GPackedNodeHead)
void WritePackedNodeHead(GStream& stream, const GPackedNodeHead& head);
// Kinds other than 0 to 4 are returned as read; the caller skips them.
GPackedNodeHead ReadPackedNodeHead(GStream& stream);

// The kind a source node packs as, from its name and whether it has a mesh.
GPackedNodeKind GetPackedNodeKind(const G4DPNode& node);

// Kind 1, after the bounds (GPackMesh::WriteBounds) and the groups
// (GPackMesh::WriteGroups): marker, bone count, bones, marker.
void WritePackedBones(GStream& stream, const GArray<G4DPBone>& bones);

struct GPackedMeshGroup
{
    GBaseString<char> Material;
    GPackMeshGroup Range;
};
G_RELOCATABLE(GPackedMeshGroup)

// Kind 1 body as read: bounds, groups (at least one), bones.
struct GPackedMeshBody
{
    GBox3 Bounds;
    GArray<GPackedMeshGroup> Groups;
    GArray<G4DPBone> Bones;
};
void ReadPackedMeshBody(GStream& stream, GPackedMeshBody& body);

// Kind 3 body: the mesh's own vertices and its faces, in the stored corner
// order when InsideOut and reversed otherwise.
void WritePackedProxy(GStream& stream, const G4DPMesh& mesh);
void ReadPackedProxy(GStream& stream, GIndexedMesh& proxy);

// The mass block: volume, centre of mass, inertia (the three rows of the
// tensor in a matrix3, translation zero).
struct GPackedMass
{
    float Volume = 0.0f;
    GVector3 Centre{0.0f, 0.0f, 0.0f};
    GMatrix3 Inertia{};
};
void WritePackedMass(GStream& stream, const GPackedMass& mass);
GPackedMass ReadPackedMass(GStream& stream);

// A sequence's record up to its node animations (inline sequences are
// followed by one node animation record per model node).
struct GPackedSequenceHead
{
    GBaseString<char> Name;
    bool External = false;
    GBaseString<char> AnimFileName;  // external only
    float IntroLength = 0.0f;        // inline only
    float Length = 0.0f;
    float TranslationSpeed = 0.0f;
    int32 Type = 0;
    uint32 Flags = 0;                // inline only
    int32 NextSequence = -1;
};
// From a source sequence; nextSequence is its index after sorting.
void WritePackedSequenceHead(GStream& stream, const G4DPSequence& sequence, int32 nextSequence);
GPackedSequenceHead ReadPackedSequenceHead(GStream& stream);

// One vertex-animation key as stored.
struct GPackedVertexKey
{
    float Time = 0.0f;
    uint32 BufferIndex = 0;
    uint32 ByteOffset = 0;
};
// Node animation record of an inline sequence: marker, the shared node
// record (AnimPacker.h), the vertex keys, marker.
void WritePackedNodeAnimation(GStream& stream, const G4DPNodeAnimation& animation,
                              const GArray<GPackedVertexKey>& keys);
// The node's tracks and vertex animation (null without keys) are the
// caller's to free (GPAnimationNode::DestroyTracks), also after a throw.
void ReadPackedNodeAnimation(GStream& stream, GPAnimationNode& node);

// The buffer pools as the packer fills them.
struct GPackedVertexBuffer
{
    uint32 Format = 0;
    uint32 Stride = 32;
    uint32 Count = 0;
    GArray<uint8> Data;  // Count × Stride bytes
};
G_RELOCATABLE(GPackedVertexBuffer)
struct GPackedIndexBuffer
{
    GArray<uint16> Indices;
};
G_RELOCATABLE(GPackedIndexBuffer)

// marker, V, vertex buffers, marker, I, index buffers, marker.
void WritePackedBuffers(GStream& stream, const GArray<GPackedVertexBuffer>& vertexBuffers,
                        const GArray<GPackedIndexBuffer>& indexBuffers);
// One vertex-buffer record up to its data: marker, count (at most 65535),
// format (0 to 3). The data, count × stride bytes, follows; the loader
// reads it straight into its device buffer.
struct GPackedVertexBufferHead
{
    uint32 Count = 0;
    uint32 Format = 0;
};
GPackedVertexBufferHead ReadPackedVertexBufferHead(GStream& stream);
// The whole record into memory.
void ReadPackedVertexBuffer(GStream& stream, GPackedVertexBuffer& buffer);
// One index-buffer record: marker, count (at most 1048575), indices.
void ReadPackedIndexBuffer(GStream& stream, GPackedIndexBuffer& buffer);
