#pragma once
// The scene's water bodies: lakes (one flat surface flooded over the
// terrain's vertex grid, kept per parcel) and rivers (a band of water
// along a Hermite centre line, kept in render sections of at most 17
// rows), and the vertex records both hand to the water passes.
//
// Differences from the obvious:
// - A piece's and a section's arrays are GArrays owned by the record, so
//   the scene's teardown of a heap that still holds water frees them.
// - Bounds are minX, maxX, minZ, maxZ; an empty one has +FLT_MAX in the
//   minima and -FLT_MAX in the maxima.

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "engine/scene/VertexPDT.h"
#include "platform/Types.h"


// Bounds of a water body or section: minX, maxX, minZ, maxZ.
struct GWaterBounds
{
    float MinX = 3.4028235e38f;
    float MaxX = -3.4028235e38f;
    float MinZ = 3.4028235e38f;
    float MaxZ = -3.4028235e38f;

    void Reset() { *this = GWaterBounds(); }
    void Extend(float x, float z)
    {
        if (x < MinX)
            MinX = x;
        if (x > MaxX)
            MaxX = x;
        if (z < MinZ)
            MinZ = z;
        if (z > MaxZ)
            MaxZ = z;
    }
    void Extend(const GWaterBounds& other)
    {
        Extend(other.MinX, other.MinZ);
        Extend(other.MaxX, other.MaxZ);
    }
    bool IsEmpty() const { return MinX > MaxX || MinZ > MaxZ; }
    void CopyTo(float* out) const
    {
        out[0] = MinX;
        out[1] = MaxX;
        out[2] = MinZ;
        out[3] = MaxZ;
    }
};
G_TYPE_NAME(GWaterBounds, "struct GWaterBounds")

// The water of one terrain parcel: a triangle list two triangles per wet
// cell.
struct GLakePiece
{
    int32 Parcel = 0; // px + pz x ParcelsX
    GArray<GVertexPDT> Vertices;
    GArray<uint16> Indices; // 3 per triangle
    int32 GetVertexCount() const { return Vertices.GetCount(); }
    int32 GetTriangleCount() const { return Indices.GetCount() / 3; }
};
G_RELOCATABLE(GLakePiece)
G_TYPE_NAME(GLakePiece, "struct GLakePiece")

struct GLake
{
    uint32 WaterMaterial = 0; // one reference held
    float Level = 0.0f;
    GArray<GLakePiece> Pieces; // parcel order
    GWaterBounds Bounds;       // of the flooded interior vertices
};
G_RELOCATABLE(GLake)
G_TYPE_NAME(GLake, "struct GLake")

// A node of a river as the world hands it over: position and tangent (x, z).
struct GRiverNode
{
    GVector2 Position;
    GVector2 Tangent;
};
static_assert(sizeof(GRiverNode) == 16);
G_TYPE_NAME(GRiverNode, "struct GRiverNode")

// A sample of the centre line with its banks.
struct GRiverTessNode
{
    GVector2 Position;
    GVector2 Direction; // unit
    GVector2 LeftBank;  // towards (-dz, dx)
    GVector2 RightBank; // towards (dz, -dx)
    int32 Segments;     // quads across the river
};
static_assert(sizeof(GRiverTessNode) == 36);
G_TYPE_NAME(GRiverTessNode, "struct GRiverTessNode")

// The river surface vertex (40 bytes, read as position, colour and three
// texture pairs: (GroundHeight, Fall), Tex0, Tex1).
struct GRiverVertex
{
    float X, Y, Z;
    uint32 Colour;
    float GroundHeight; // terrain under the vertex
    float Fall;         // 0 on the river, 1 on the waterfall
    float U0, V0;
    float U1, V1;
};
static_assert(sizeof(GRiverVertex) == 40);
G_TYPE_NAME(GRiverVertex, "struct GRiverVertex")

struct GRiverSection
{
    GArray<GRiverVertex> Vertices; // rows, left bank to right bank
    GArray<uint16> Indices;        // one strip through all rows
    GArray<uint16> Parcels;        // every parcel holding a vertex, once
    GWaterBounds Bounds;
    uint8 IsWaterfall = 0;
};
G_RELOCATABLE(GRiverSection)
G_TYPE_NAME(GRiverSection, "struct GRiverSection")

struct GRiver
{
    uint32 WaterMaterial = 0; // one reference held
    GArray<GRiverNode> Nodes;
    GArray<GRiverTessNode> TessNodes;
    float Altitude = 0.0f;
    float FlowSpeed = 0.0f;
    float Length = 0.0f;
    float TexOffset[2] = {0.0f, 0.0f};
    GWaterBounds Bounds;
    uint8 Dirty = 1;
    uint8 Waterfall = 0;
    GArray<GRiverSection> Sections;
};
G_RELOCATABLE(GRiver)
G_TYPE_NAME(GRiver, "struct GRiver")
