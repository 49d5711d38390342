#pragma once
// The run-time animation tracks that model code samples at any time: keyed
// float curves per axis, evaluated as cubic Hermite segments, and uniformly
// sampled ("packed") vectors evaluated by linear interpolation. Times are
// seconds of the sequence. The readers take the track encodings of the
// packed "animseq" and "model" files (AnimPacker.h writes them).
//
// A curve or packed track without keys evaluates to zero, and a looping one
// whose keys span no time does not loop: both come only from damaged data,
// which must not divide by zero or index an empty array.

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

class GStream;

struct GTrackFloatKey
{
    float Time;
    float Value;
    float In;  // tangents per unit of the segment parameter, not per second
    float Out;
};

class GTrackFloatBezier
{
public:
    // u8 loop, u32 count, count keys of four floats.
    void Load(GStream& stream);
    // Computed in double.
    float Evaluate(float time) const;

    GArray<GTrackFloatKey> Keys;
    int32 Count = 0;
    bool Loop = false;
    float LoopLength = 0.0f;  // last Time - first Time when Loop
};

class GITrackPosition
{
public:
    virtual ~GITrackPosition() = default;
    virtual GVector3* Evaluate(GVector3* out, float time) const = 0;
};

class GITrackRotation
{
public:
    virtual ~GITrackRotation() = default;
    virtual GQuaternion* Evaluate(GQuaternion* out, float time) const = 0;
};

// Three curves; a null curve gives 0.
class GTrackPositionIndependent : public GITrackPosition
{
public:
    GTrackPositionIndependent() = default;
    GTrackPositionIndependent(const GTrackPositionIndependent&) = delete;
    GTrackPositionIndependent& operator=(const GTrackPositionIndependent&) = delete;
    ~GTrackPositionIndependent() override;
    GVector3* Evaluate(GVector3* out, float time) const override;

    GTrackFloatBezier* X = nullptr;
    GTrackFloatBezier* Y = nullptr;
    GTrackFloatBezier* Z = nullptr;
};

// Three curves of Euler angles in radians, turned into a quaternion.
class GTrackRotationEuler : public GITrackRotation
{
public:
    GTrackRotationEuler() = default;
    GTrackRotationEuler(const GTrackRotationEuler&) = delete;
    GTrackRotationEuler& operator=(const GTrackRotationEuler&) = delete;
    ~GTrackRotationEuler() override;
    GQuaternion* Evaluate(GQuaternion* out, float time) const override;

    GTrackFloatBezier* X = nullptr;
    GTrackFloatBezier* Y = nullptr;
    GTrackFloatBezier* Z = nullptr;
};

// Samples at a steady rate between Start and End.
struct GTrackPackedSamples
{
    // u32 count, f32 start, f32 end, u8 loop, count samples of three floats.
    void Load(GStream& stream);
    GVector3 Evaluate(float time) const;

    int32 Count = 0;
    float Start = 0.0f;
    float End = 0.0f;
    float Rate = 0.0f;  // (Count - 1) / (End - Start)
    bool Loop = false;
    float LoopLength = 0.0f;  // End - Start when Loop
    GArray<GVector3> Samples;
};

class GTrackPositionPacked : public GITrackPosition
{
public:
    GVector3* Evaluate(GVector3* out, float time) const override;
    GTrackPackedSamples Packed;
};

// Euler triples, interpolated as plain numbers (no wrap at ±π).
class GTrackRotationEulerPacked : public GITrackRotation
{
public:
    GQuaternion* Evaluate(GQuaternion* out, float time) const override;
    GTrackPackedSamples Packed;
};

// The track encodings: a u32 type, then the track. Type 0 gives null; an
// unknown type stops the program (packed files are our own local data).
GTrackFloatBezier* LoadFloatTrack(GStream& stream);
GITrackPosition* LoadPositionTrack(GStream& stream);
GITrackRotation* LoadRotationTrack(GStream& stream);
