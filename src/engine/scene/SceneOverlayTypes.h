#pragma once
// Records of the scene's background and overlay geometry: ground
// rectangles, power wires and the weather particles. All of them live in
// the core's slot heaps, so they are plain relocatable records.

#include "core/geometry/Bounds.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/Heap.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "engine/effect/ParticleVertex.h"
#include "engine/scene/VertexPDT.h"
#include "engine/sound/SoundSys.h"
#include "platform/Types.h"

// A coloured outline along the terrain grid; corners kept ordered.
struct GRectProp
{
    uint32 Color; // 0xAARRGGBB
    int32 X0, Z0, X1, Z1;
};
G_RELOCATABLE(GRectProp)
G_TYPE_NAME(GRectProp, "struct GRectProp")


// One wire span. In Points, U is the length along the wire up to the point
// and V its sway weight (0 at the ends of a catenary and everywhere on a
// polyline wire).
struct GWire
{
    GVector3 A;
    GVector3 B;
    float Length; // |B - A|; 0 for polyline wires
    float Sag;    // the catenary's k: the middle sags (cosh k - 1) x length
    float Width;  // half width of the ribbon
    GArray<GVertexPDT> Points;
    uint8 Visible;
};
G_RELOCATABLE(GWire)
G_TYPE_NAME(GWire, "struct GWire")

struct GSnowflake
{
    GVector3 Position;
    GVector3 Velocity;
    float SwayRate[3];
    float SwayPhase[3];
    GVector3 SwayOffset;
    float Angle;
    float AngleSpeed;
};
G_RELOCATABLE(GSnowflake)
G_TYPE_NAME(GSnowflake, "struct GSnowflake")

struct GRaindrop
{
    GVector3 Position;
    float JitterX;
    float FallSpeed; // negative
    float JitterZ;
    GVector3 Direction; // unit vector along the motion
};
G_RELOCATABLE(GRaindrop)
G_TYPE_NAME(GRaindrop, "struct GRaindrop")

// A sandstorm puff; x and z of Origin and Position are local to the puff's
// parcel (0..16), Position.y is the height above the ground.
struct GSandstorm
{
    uint32 Stamp;
    GVector3 Origin;
    GVector3 Position;
    GVector3 Velocity;
    float Angle;
    float AngleSpeed;
    float Lifetime;
    float Age;
};
G_RELOCATABLE(GSandstorm)
G_TYPE_NAME(GSandstorm, "struct GSandstorm")

// The sandstorm's share of one 16 x 16-cell terrain parcel.
struct GWeatherParcel
{
    uint32 Stamp = 0;
    GHeap<GSandstorm> Puffs;
};
G_RELOCATABLE(GWeatherParcel)
G_TYPE_NAME(GWeatherParcel, "struct GWeatherParcel")

// The sound and lightning state of the weather.
struct GWeatherSoundState
{
    GSoundHandle RainLoops[3];
    float ThunderInterval = 1.0f;
    float ThunderTimer = 0.0f;
    float FlashStrength = 0.0f;
    float FlashPeak = 0.0f;
    float FlashRise = 0.0f;
    float FlashFade = 0.0f;
};

// How new snow and rain fill a volume B around what the camera sees
// without refilling the box C their survivors still cover: up to five
// slabs of B outside C (top, +x, -x, +z, -z; no bottom), each taken from
// what is left of B. Returns how many were written; empty ones included.
int CutWeatherSlabs(const GBox3& volume, const GBox3& covered, GBox3 out[5]);
// Particles for one slab: trunc(volume x strength / spacing³), capped so
// that a damaged weather preset cannot ask for an unbounded number.
int64 WeatherSpawnCount(const GBox3& slab, float strength, float spacing);
