#pragma once
// Flora records: the model of a weighted layer and one parcel's instances
// of it. Instances are built lazily per parcel and layer from the layer
// weights above one half, in the view quadrant's back-to-front order, and
// kept until the parcel is refreshed or the quadrant changes.

#include <vector>

#include "platform/Types.h"

// One instance: the transposed 4 x 3 world transform (rotation and scale in
// the first three columns, translation in the fourth), the form the vertex
// shaders take.
struct GFloraInstance
{
    float Row[3][4];
    float X() const { return Row[0][3]; }
    float Y() const { return Row[1][3]; }
    float Z() const { return Row[2][3]; }
};

struct GFloraKind
{
    int ModelCount = 0; // 0 or 1
    uint32 Model = 0;   // model prototype handle
    int PerVertex = 1;  // instances per vertex: 1, 2 or 4
};

struct GFloraCache
{
    bool Built = false;
    std::vector<GFloraInstance> Instances;
};

// At most 16 x 16 vertices and 4 instances per vertex in a parcel's cache.
constexpr int kMaxFloraPerParcel = 1024;
// Instances farther than this from the camera are skipped (squared).
constexpr float kFloraDrawDistanceSquared = 10000.0f;
// From this distance on instances shrink into the ground until they vanish
// at the reach (100 units), so the reach shows no hard edge.
constexpr float kFloraReach = 100.0f;
constexpr float kFloraFadeStart = 70.0f;
constexpr float kFloraFadeStartSquared = kFloraFadeStart * kFloraFadeStart;
static_assert(kFloraReach * kFloraReach == kFloraDrawDistanceSquared);

// The size share (0..1) of an instance at a distance from the camera.
float FloraFadeAt(float distance);
// Scales an instance's rotation and size, keeping its place.
void ShrinkFloraInstance(GFloraInstance& instance, float scale);
// The older shading path draws this many instances per call.
constexpr int kFloraBatch = 24;
