#pragma once
// The records of the terrain's surface features: static decals (laid into
// the parcel blocks), dynamic decals, vehicle tracks and dynamic strips
// (projected onto the ground anew every frame).
//
// Two kinds of pool hold them, and the index types say which:
// - plain heaps (GHeap): static decals and strips, addressed by a slot
//   index in which 0 is a valid slot (GDecalIndex, GStripIndex);
// - handle heaps (GHandleHeap): dynamic decals (kind 21) and tracks
//   (kind 18), whose slot 0 is never handed out, so handle 0 means none
//   (GDynamicDecalHandle, GTrackHandle).

#include <vector>

#include "core/dstruct/Handle.h"
#include "core/geometry/Bounds.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/DEQueue.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "engine/terrain/TerrainRenderSite.h"
#include "platform/Types.h"

class GIModel;

// Slot indices of the plain heaps (0 is a decal or strip).
using GDecalIndex = int;
using GStripIndex = int;
// Handles of the handle heaps (0 is none).
using GDynamicDecalHandle = GHandle<GHandleKind::DynamicDecal>;
using GTrackHandle = GHandle<GHandleKind::TerrainTrack>;

// Eight orientations of a static decal; bit 0 is a quarter turn.
constexpr int kDecalDirections = 8;

struct GDecalProp
{
    uint32 Material = 0; // referenced while the decal exists
    int X = 0, Z = 0;    // centre cell
    int Order = 0;       // lower values drawn first
    int X0 = 0, Z0 = 0, X1 = 0, Z1 = 0; // covered cells X0 <= x < X1, Z0 <= z < Z1
    int Dir = 0;
    int Selected = 0;
    int Outline = -1; // the scene's debug rectangle, -1 when none
};
G_TYPE_NAME(GDecalProp, "struct GDecalProp")

struct GDynamicDecalProp
{
    uint32 Material = 0;
    float X = 0.0f, Z = 0.0f;
    float Angle = 0.0f;
    float Size = 0.0f;
    bool Water = false;
    float WaterWave = 0.0f;
    float WaterWaveFrequency = 0.0f;
    float WaterWaveSpeed = 0.0f;
    float WaterOffset = 0.0f;
    float WaterOffsetSpeed = 0.0f;
    float WaterRotation = 0.0f;
    float WaterRotationSpeed = 0.0f;
    uint32 Colour = 0; // 0x00RRGGBB
    int RenderMode = 0; // carried for the effects, not read here
    bool Unlit = false;
    bool PlaceOnPlatform = false;
    float Alpha = 1.0f;
    bool Done = false; // scratch of the renderer
};
G_TYPE_NAME(GDynamicDecalProp, "struct GDynamicDecalProp")

// One draw of dynamic decals: one material and lighting, vertices on the
// ground, a triangle list into them (16-bit), the box they fill.
struct GDynamicDecalBatch
{
    uint32 Material = 0;
    bool Unlit = false;
    std::vector<GVertexPNDT> Vertices;
    std::vector<uint16> Indices;
    GBox3 Bounds;
};

// What a caller gives for a dynamic decal besides material and position.
struct GDynamicDecalDesc
{
    float Angle = 0.0f;
    float Size = 1.0f;
    bool Water = false;
    float WaterWave = 0.0f;
    float WaterWaveFrequency = 0.0f;
    float WaterWaveSpeed = 0.0f;
    float WaterOffset = 0.0f;
    float WaterOffsetSpeed = 0.0f;
    float WaterRotation = 0.0f;
    float WaterRotationSpeed = 0.0f;
    uint32 Colour = 0xFFFFFF;
    int RenderMode = 0;
    bool Unlit = false;
    bool PlaceOnPlatform = false;
};

// One quad of a track: the corners at the old head (0) and the new one (1).
struct GTrackSegment
{
    GVector3 P0L, P1L, P0R, P1R;
    float Time = 0.0f; // scene microseconds when made
    bool Visible = false;
};
G_TYPE_NAME(GTrackSegment, "struct GTrackSegment")

// The alpha 0..255 of a segment age microseconds old: 255 when new, 0 at
// the end of its lifetime (truncated).
uint32 GetTrackAlpha(float age, float lifetime);

// A track's heading while it has no point.
constexpr float kTrackNoAngle = 3.4028235e38f;

struct GTrackProp
{
    uint32 Material = 0;
    GDEQueue<GTrackSegment> Segments; // oldest at the bottom
    bool Released = false;
    float MinStep2 = 0.0f;
    float Lifetime = 0.0f; // microseconds
    float HalfWidth = 0.0f;
    float HalfWidth2 = 0.0f; // stored only
    float LastX = 0.0f, LastZ = 0.0f;
    float LastAngle = kTrackNoAngle;
    GIModel* Owner = nullptr; // asked for its fade value
};
G_RELOCATABLE(GTrackProp)
G_TYPE_NAME(GTrackProp, "struct GTrackProp")

struct GDynamicStripVertex
{
    float X, Z; // relative to the strip's position, before rotation
    float U, V;
};
G_TYPE_NAME(GDynamicStripVertex, "struct GDynamicStripVertex")

struct GDynamicStripProp
{
    uint32 Material = 0;
    float X = 0.0f, Z = 0.0f;
    GArray<GDynamicStripVertex> Vertices; // two per point
    float Angle = 0.0f;
    uint32 Colour = 0; // 0x00RRGGBB, drawn opaque
};
G_RELOCATABLE(GDynamicStripProp)
G_TYPE_NAME(GDynamicStripProp, "struct GDynamicStripProp")
