#pragma once
// A map described in code: what the map writer turns into a ".map" file
// and what the world builder loads into a world. Tests, the content tool
// and the headless runner build maps from these instead of keeping map
// files of their own. Fields left empty get plain values: flat ground,
// white vertex colours, every tile open, no sectors.

#include "core/imagelib/Image.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "engine/terrain/TerrainTypes.h"
#include "platform/Types.h"

struct GMapTileLayer
{
    // The layer's material name.
    GBaseString<char> Material;
    // 2: conceals units standing on it; 8: the second ground property.
    uint32 Flags = 0;
};
G_RELOCATABLE(GMapTileLayer)

struct GMapSector
{
    GBaseString<char> Name;
    int32 Value = 0;
    // 4 disabled, 8 the second sector flag.
    int32 Flags = 0;
};
G_RELOCATABLE(GMapSector)

// One player record as the map stores it ("PLY6").
struct GMapPlayer
{
    int32 Colour = 0;
    int32 Race = 0;
    // 0 human, 1 computer, 2 none.
    int32 ControllerType = 2;
    int32 Team = 0;
    int32 BehaviourLevel = 0;
    int32 InfantryLost = 0, VehiclesLost = 0, InfantryKilled = 0, VehiclesKilled = 0;
    int32 Money = 0, TotalEarned = 0, TotalSpent = 0, TotalGiven = 0;
    float IncomeFactor = 1.0f;
};

struct GMapLocation
{
    GBaseString<char> Name;
    uint32 Colour = 0x00FF20FF;
    uint8 Kind = 0;
    bool Flag = false;
    // Polygon corners (x, z) in order.
    GArray<GPoint2> Corners;
};
G_RELOCATABLE(GMapLocation)

struct GMapPath
{
    GBaseString<char> Name;
    uint32 Colour = 0x002020FF;
    // 2: back and forth (its entries are written there and back).
    uint8 Kind = 0;
    GArray<GPoint2> Points;
};
G_RELOCATABLE(GMapPath)

// A section another content maker adds (a search graph, scripts...): its
// tag and payload, written into the file chunk or its entity chunk.
struct GMapSection
{
    uint32 Tag = 0;
    bool InEntities = false;
    GArray<uint8> Payload;
};
G_RELOCATABLE(GMapSection)

struct GMapDescription
{
    // Multiples of 16, at most 2048.
    int32 Width = 0;
    int32 Height = 0;
    // (W + 1) x (H + 1) vertex heights, rows along x; empty: flat at 0.
    GArray<float> Heights;
    // (W + 1) x (H + 1) colours 0x00RRGGBB; empty: white.
    GArray<uint32> Colours;
    // Tile layer 0 first; at most 20.
    GArray<GMapTileLayer> Layers;
    // Per vertex, the weights of the layers 1 and up (byte k is layer
    // k + 1); empty: layer 0 everywhere.
    GArray<GLayerWeights> Blend;
    // (W / 16) x (H / 16) tiles; empty: every tile open, in no sector.
    GArray<GTile> Tiles;
    GArray<GMapSector> Sectors;
    GMapPlayer Players[12];
    bool WritePlayers = true;
    GArray<GMapLocation> Locations;
    GArray<GMapPath> Paths;
    // "MINI": the preview picture; not written when empty.
    int32 PreviewWidth = 0;
    int32 PreviewHeight = 0;
    // 0xAARRGGBB, rows top to bottom.
    GArray<uint32> PreviewPixels;
    GArray<GMapSection> Sections;
};
