#pragma once
// Mesh processing for the model packer: one source mesh becomes what the
// renderer draws. Per-vertex normals come from smoothing groups (or from
// the exporter), bump-mapped meshes get tangent frames, corners that agree
// on frame, texture coordinate and material weld into one vertex of one of
// the four packed vertex formats, every material gets one draw group, and
// triangles and vertices are ordered for an 11-entry FIFO vertex cache.
//
// The processing is deterministic: the same faces, texture coordinates and
// welding decisions give the same bytes on every machine (no address
// order, no hash order, project maths only), because the packer draws a
// vertex-animation key's vertices with the base mesh's indices.
//
// Call order: GPackMesh(mesh), ApplyBumpMapping, BuildCorners,
// ComputeNormalsFromSource or ComputeNormals, CollectFaces,
// OptimizeVertexCache; then the blocks, the buffer placement and the
// writers. Source meshes are local data: a face naming a vertex or a
// texture coordinate that does not exist, missing exporter normals or
// skin records, and a mesh that welds into more vertices than 16-bit
// indices address stop the program with a located message while packing,
// so no packed file ever holds such a mesh.

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "engine/model/ModelSource.h"
#include "platform/Types.h"

class GStream;

// The packed vertex formats: bit 0 tangent frame, bit 1 skin.
enum : uint32
{
    PackedVertexBump = 1,
    PackedVertexSkinned = 2,
    MaxPackedVertices = 65535,  // what 16-bit indices and the loader accept
};

// The stride of a packed vertex format (0 to 3): 32, 56, 52 or 76.
uint32 GetPackedVertexStride(uint32 format);

// One corner of one face, kept in the list of its vertex (newest first).
struct GPackCorner
{
    GVector3 FaceNormal;
    GVector3 Tangent;   // along increasing u (bump only, else zero)
    GVector3 Binormal;  // along increasing stored v = 1 - v (bump only)
    uint32 Face;
    float Angle;        // the face's angle at this corner, radians
    uint32 SecondVertex;  // the face's vertex after this corner
    uint32 ThirdVertex;
    int32 Frame;        // vertex frame it joined, -1 until then
    uint32 TexCoord;
    uint32 Material;
    int32 OutputVertex; // welded output vertex, -1 until written
    int32 Next;         // next corner of the same vertex, -1 at the end
};

struct GPackVertexFrame
{
    GVector3 Normal;
    GVector3 Tangent;
    GVector3 Binormal;
};

// One draw range, written as in the packed model file.
struct GPackMeshGroup
{
    uint32 Strip = 0;  // always a triangle list
    uint32 VertexBuffer = 0;
    uint32 FirstVertex = 0;
    uint32 VertexCount = 0;
    uint32 IndexBuffer = 0;
    uint32 FirstIndex = 0;
    uint32 TriangleCount = 0;
};

struct GPackVertexBlock
{
    uint32 Format;
    uint32 Stride;
    uint32 Count;
    const uint8* Data;  // Count × Stride bytes, little-endian
};

struct GPackIndexBlock
{
    uint32 Count;
    const uint16* Indices;  // numbered from 0 within the mesh
};

// Orders the four (bone, weight) pairs by descending absolute weight: for
// k = 0 to 3 the largest among k..3 (the later one on equal values) moves
// to k.
void SortSkinWeights(G4DPVertexSkinningData& skin);

// Reorders the triangles of indices[0 .. 3·triangleCount) in place for a
// FIFO vertex cache of 11 entries (see GPackMesh::OptimizeVertexCache).
void OptimizeTriangleOrder(uint16* indices, int triangleCount);

class GPackMesh
{
public:
    explicit GPackMesh(const G4DPMesh& mesh);

    void ApplyBumpMapping();
    void BuildCorners();
    // The exporter's normals (normalised and written back), or normals
    // summed from the faces by angle.
    void ComputeNormalsFromSource(bool creaseTest);
    void ComputeNormals(bool creaseTest);
    void CollectFaces();
    void OptimizeVertexCache();

    // A marker and the box of the source vertices.
    void WriteBounds(GStream& stream) const;
    GPackVertexBlock GetVertexBlock() const;
    GPackIndexBlock GetIndexBlock() const;
    void SetVertexBuffer(uint32 index, uint32 firstVertex);
    void SetIndexBuffer(uint32 index, uint32 firstIndex);
    // A marker, the group count, then per group its material's name and
    // the seven numbers.
    void WriteGroups(GStream& stream) const;

    // The copy being processed; the packer replaces its positions with a
    // vertex-animation key's before BuildCorners.
    G4DPMesh& GetMesh() { return Mesh; }
    bool HasBump() const { return Bump; }
    const GArray<GPackVertexFrame>& GetFrames() const { return Frames; }
    const GArray<GPackMeshGroup>& GetGroups() const { return Groups; }
    const GArray<GPackCorner>& GetCorners() const { return Corners; }

private:
    void ComputeFrames(bool creaseTest, bool fromSource);
    void WalkAround(int seed, int frame, bool forward, bool creaseTest, bool sumNormals);
    void AddToFrame(const GPackCorner& corner, int frame, bool sumNormals);
    int WriteVertex(uint32 vertex, const GPackCorner& corner);
    [[noreturn]] void Fail(int line, const char* function, const char* format, ...) const
        __attribute__((format(printf, 4, 5)));

    G4DPMesh Mesh;
    bool Bump = false;
    GArray<int32> CornerHeads;  // per source vertex
    GArray<GPackCorner> Corners;
    GArray<GPackVertexFrame> Frames;
    GArray<GPackMeshGroup> Groups;
    uint32 VertexFormat = 0;
    uint32 Stride = 32;
    uint32 VertexCount = 0;
    GArray<uint8> Vertices;
    GArray<uint16> Indices;
};
