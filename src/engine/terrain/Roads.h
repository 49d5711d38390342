#pragma once
// The records of roads and road junctions laid on the terrain's vertex grid.
//
// The world describes a road by control nodes with tangents and a list of
// material variants, a junction by a centre, a direction and its variants;
// the terrain turns each into per-parcel meshes (GRoadParcel) made of the
// terrain vertices under it, which the parcel blocks copy into their block
// lists. Roads and junctions live in plain heaps of the terrain: their
// indices are slot numbers and 0 is a valid road or junction (unlike the
// handle heaps of the moving features, where 0 means none).
//
// Differences from the obvious:
// - Descriptions from a map are checked when they are stored
//   (GTerrain::CheckRoad, CheckRoadJunction): a road needs at least one
//   material, every material a positive inner length no longer than its
//   length and a positive width, every number finite and within the
//   terrain's reach, and a curve short enough that its samples stay a few
//   megabytes. A bad description is
//   refused with GError and the terrain is left unchanged, so a damaged map
//   never stops the game nor hangs the section loop.
// - A junction may have no materials: it is kept but lays nothing.

#include <vector>

#include "core/templates/Array.h"
#include "core/templates/Heap.h"
#include "core/templates/Relocatable.h"
#include "engine/terrain/TerrainRenderSite.h"
#include "platform/Types.h"

// A road texture variant, built by the world from a material file and its
// texture size (32 texels per cell); the world owns the material handle.
struct GRoadMaterial
{
    uint32 Material = 0;
    float Length = 0.0f;      // texture width / 32
    float Width = 0.0f;       // texture height / 32
    float InnerLength = 0.0f; // (texture width - 64) / 32
    float InnerWidth = 0.0f;  // (texture height - 64) / 32
    bool Align = false;       // the material's RoadAlign property
};

// A road material from its handle and its texture's size in texels.
GRoadMaterial MakeRoadMaterial(uint32 material, int textureWidth, int textureHeight, bool align);

// A control node as the world hands it over.
struct GRoadNodeRecord
{
    float X = 0.0f, Z = 0.0f;
    float TangentX = 0.0f, TangentZ = 0.0f;
    uint8 Flag = 0;
    uint8 Flip = 0; // texture orientation at this end (first and last node)
    int32 Tag = 0;
};

// A node at (x, z) with its tangent; flip orients the texture at an end.
inline GRoadNodeRecord MakeRoadNode(float x, float z, float tangentX, float tangentZ, uint8 flip = 0)
{
    GRoadNodeRecord node;
    node.X = x;
    node.Z = z;
    node.TangentX = tangentX;
    node.TangentZ = tangentZ;
    node.Flip = flip;
    return node;
}

// A stored control node.
struct GRoadNode2
{
    float X = 0.0f, Z = 0.0f;
    float TangentX = 0.0f, TangentZ = 0.0f;
    uint8 Flag = 0;
    uint8 Flip = 0;
    int32 Tag = 0;
    int32 Link = -1;
};

// A point of a section's centre line; the tangent is the curve's
// derivative (not normalised) and U runs 0..1 over the section.
struct GRoadSample
{
    float X = 0.0f, Z = 0.0f;
    float TangentX = 0.0f, TangentZ = 0.0f;
    float U = 0.0f;
};

// A point of the tessellated centre line: on the curve of node pair
// (Pair, Pair + 1) at parameter T, distance D along the road.
struct GRoadTessPoint
{
    int Pair = 0;
    float T = 0.0f;
    float D = 0.0f;
};

// The centre line: n + 1 points per node pair whose ground length L is
// not 0, n = max(1, trunc(L)); the end of one pair and the start of the
// next are both kept. Returns the road's length.
float TessellateRoad(const GArray<GRoadNode2>& nodes, std::vector<GRoadTessPoint>& points);

// One whole copy of a road texture along the centre line.
struct GRoadSection
{
    float LengthClass = 0.0f; // the Length of the material kind it was sized for
    int MaterialIndex = 0;
    bool FlipV = false;
    bool EndAlign = false;
    GArray<GRoadSample> Samples;
    int MinX = 0, MaxX = 0, MinZ = 0, MaxZ = 0; // cells it may cover
};

// One parcel's share of a road or junction mesh.
struct GRoadParcel
{
    uint8 Built = 0;
    GArray<GVertexPNDT> Vertices;
    GArray<uint16> Indices;
    int MaterialIndex = 0; // into the owner's materials (junctions: 0)
    int Parcel = 0;        // px + pz * ParcelsX
};

// Rebuild pending: set by every change, cleared by the build.
constexpr uint32 kRoadRebuild = 0x80;

struct GRoad
{
    GArray<GRoadNode2> Nodes;
    GArray<GRoadMaterial> Materials; // at least one
    int Seed = 0;
    GArray<GRoadSection> Sections;
    float Scale = 0.0f; // stored for the world; the build does not read it
    uint32 Flags = 0;
    GHeap<GRoadParcel> Parcels;
};

struct GRoadJunction
{
    GArray<GRoadMaterial> Materials;
    int Seed = 0;
    int MaterialIndex = -1; // the chosen variant; -1 without materials
    float X = 0.0f, Z = 0.0f;
    float DirX = 0.0f, DirZ = 0.0f; // the texture's v runs along it, u across
    uint8 Set = 0;
    uint32 Flags = 0;
    GHeap<GRoadParcel> Parcels; // MaterialIndex of each stays 0
};

G_RELOCATABLE(GRoadSection)
G_RELOCATABLE(GRoadParcel)
G_RELOCATABLE(GRoad)
G_RELOCATABLE(GRoadJunction)
