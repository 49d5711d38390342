#pragma once
// The records of named areas (locations, polygons of location vertices) and
// routes (paths of path nodes) as the world's heaps hold them. They refer
// to each other by slot index.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

struct GWLocationVertex
{
    int32 Location = -1;
    float X = 0.0f;
    float Z = 0.0f;
};
G_TYPE_NAME(GWLocationVertex, "struct GWLocationVertex")

// One non-horizontal polygon edge: a·x + b·z + c >= 0 on one fixed side.
struct GWLocationEdge
{
    float LowZ = 0.0f;
    float HighZ = 0.0f;
    float A = 0.0f;
    float B = 0.0f;
    float C = 0.0f;
};

struct GWLocation
{
    GBaseString<char> Name;
    uint32 Colour = 0x00FF20FF;
    uint8 Kind = 0;
    bool Flag = false;
    // Vertex slots in polygon order.
    GArray<int32> Vertices;
    // Minimum x, minimum z, maximum x, maximum z.
    float Bounds[4] = {};
    float Centre[2] = {};
    GArray<GWLocationEdge> Edges;
};
G_RELOCATABLE(GWLocation)
G_TYPE_NAME(GWLocation, "struct GWLocation")

struct GWPathNode
{
    int32 Path = -1;
    float X = 0.0f;
    float Z = 0.0f;
    uint8 Flag = 0;
};
G_TYPE_NAME(GWPathNode, "struct GWPathNode")

struct GWPath
{
    enum : uint8
    {
        kBackAndForth = 2,
    };

    GBaseString<char> Name;
    uint32 Colour = 0x002020FF;
    uint8 Kind = 0;
    // Distinct nodes; a back-and-forth path lists n nodes as 2n - 2
    // entries (0 .. n-1, then n-2 .. 1).
    int32 NodeCount = 0;
    GArray<int32> Nodes;

    // Removes the entry at list position p and, on a back-and-forth path
    // of more than two nodes, its mirrored entry.
    void RemoveNodeAt(int32 p);
};
G_RELOCATABLE(GWPath)
G_TYPE_NAME(GWPath, "struct GWPath")
