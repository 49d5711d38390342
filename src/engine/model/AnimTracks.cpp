/*
 * Reads keyed and packed animation tracks from a packed stream and samples them at a given time.
 * Each reader takes a u32 type first, which selects the concrete track to build, and hands
 * ownership of the new object to its caller. Keyed tracks evaluate a separate curve per axis as
 * cubic Hermite segments, while packed tracks blend linearly between evenly spaced vectors; both
 * wrap looping times through one helper. Loading also derives the loop length and sample rate that
 * evaluation reads, so these must change whenever the keys or times do.
 */
#include "engine/model/AnimTracks.h"

#include <cmath>

#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "core/templates/ContainerCommon.h"
#include "engine/model/ModelStream.h"

namespace
{
constexpr const char* kAnimTracksSource = "resources/PAnimation";

// These numbers are stored in the packed files, so renumbering them would misread files already
// written.
enum : uint32
{
    TrackNone = 0,
    TrackKeyed = 1,   // Bezier curve, or three of them
    TrackPacked = 2,  // steady samples
};

// Moves t into [start, start + length) by whole loop lengths.
double WrapLoop(double t, double start, double length)
{
    // floor, unlike truncation, also wraps times before start the right way: with start 1 and
    // length 2, t = 0.5 gives floor(-0.25) = -1 and so 2.5. The length must not be zero; both
    // callers test it first.
    return t - std::floor((t - start) / length) * length;
}

bool ReadLoopByte(GStream& stream)
{
    return stream.ReadByte() != 0;
}
} // namespace

// --- Curves ------------------------------------------------------------------

void GTrackFloatBezier::Load(GStream& stream)
{
    Loop = ReadLoopByte(stream);
    // 16 is the stored size of one key: four floats.
    const int32 count = stream.ReadArrayCount(16);
    Keys.Clear(count);
    for (GTrackFloatKey& key : Keys)
    {
        key.Time = stream.ReadFloat();
        key.Value = stream.ReadFloat();
        key.In = stream.ReadFloat();
        key.Out = stream.ReadFloat();
    }
    Count = count;
    // Taken from the first and last key, so the keys must be in ascending time order. A single key
    // gives 0, which Evaluate treats as not looping.
    LoopLength = Loop && count > 0 ? Keys[count - 1].Time - Keys[0].Time : 0.0f;
}

float GTrackFloatBezier::Evaluate(float time) const
{
    if (Count <= 0)
        return 0.0f;
    if (Count == 1)
        return Keys[0].Value;
    const GTrackFloatKey* keys = Keys.GetData();
    double t = time;
    // A loop of no length takes the clamping branch instead, because wrapping would divide by
    // zero.
    if (Loop && LoopLength > 0.0f)
    {
        t = WrapLoop(t, keys[0].Time, LoopLength);
    }
    else
    {
        if (t <= keys[0].Time)
            return keys[0].Value;
        if (t >= keys[Count - 1].Time)
            return keys[Count - 1].Value;
    }
    // Bisects until lo and hi are neighbours around t. With keys at 0, 1, 2, 3 and t = 1.5, mid 1
    // raises lo to 1, then mid 2 lowers hi to 2.
    int lo = 0;
    int hi = Count - 1;
    while (hi > lo + 1)
    {
        const int mid = (lo + hi) / 2;
        if (t >= keys[mid].Time)
            lo = mid;
        else
            hi = mid;
    }
    const double span = double(keys[hi].Time) - double(keys[lo].Time);
    // Two keys at the same time have no span; s = 0 then gives the value of the lower key.
    const double s = span != 0.0 ? (t - keys[lo].Time) / span : 0.0;
    const double s2 = s * s;
    const double s3 = s2 * s;
    // The Hermite weights: at s = 0.5 both values count 0.5, the Out tangent 0.125 and the In
    // tangent -0.125.
    return float((2.0 * s3 - 3.0 * s2 + 1.0) * keys[lo].Value + (s3 - 2.0 * s2 + s) * keys[lo].Out +
                 (3.0 * s2 - 2.0 * s3) * keys[hi].Value + (s3 - s2) * keys[hi].In);
}

// --- Keyed tracks ------------------------------------------------------------

GTrackPositionIndependent::~GTrackPositionIndependent()
{
    // The track owns its curves. Any of them may be null, as after a load that failed part way,
    // and deleting null does nothing.
    delete X;
    delete Y;
    delete Z;
}

GVector3* GTrackPositionIndependent::Evaluate(GVector3* out, float time) const
{
    *out = GVector3(X ? X->Evaluate(time) : 0.0f, Y ? Y->Evaluate(time) : 0.0f, Z ? Z->Evaluate(time) : 0.0f);
    return out;
}

GTrackRotationEuler::~GTrackRotationEuler()
{
    delete X;
    delete Y;
    delete Z;
}

GQuaternion* GTrackRotationEuler::Evaluate(GQuaternion* out, float time) const
{
    out->FromEuler(X ? X->Evaluate(time) : 0.0f, Y ? Y->Evaluate(time) : 0.0f, Z ? Z->Evaluate(time) : 0.0f);
    return out;
}

// --- Packed tracks -----------------------------------------------------------

void GTrackPackedSamples::Load(GStream& stream)
{
    const uint32 count = stream.ReadU32();
    Start = stream.ReadFloat();
    End = stream.ReadFloat();
    Loop = ReadLoopByte(stream);
    // 12 is the stored size of one sample, three floats. The count is checked before Samples is
    // sized from it.
    Count = GCheckArrayCount(count, int64(stream.GetBytesLeft()), 12);
    // Samples per second: 31 samples from 0 to 1 give 30. With a single sample Evaluate returns
    // before it reads the rate.
    Rate = float(Count - 1) / (End - Start);
    LoopLength = Loop ? End - Start : 0.0f;
    Samples.Clear(Count);
    for (GVector3& sample : Samples)
        sample.Read(stream);
}

GVector3 GTrackPackedSamples::Evaluate(float time) const
{
    if (Count <= 0)
        return GVector3(0.0f, 0.0f, 0.0f);
    const GVector3* samples = Samples.GetData();
    if (Count == 1)
        return samples[0];
    float t = time;
    if (Loop && LoopLength > 0.0f)
    {
        t = float(WrapLoop(t, Start, LoopLength));
    }
    else
    {
        if (t <= Start)
            return samples[0];
        if (t >= End)
            return samples[Count - 1];
    }
    // The position in samples: at 30 per second, 0.05 seconds after Start gives 1.5, halfway
    // between samples 1 and 2. The test below keeps i + 1 inside the array.
    const float f = (t - Start) * Rate;
    // Compared before the conversion: a float beyond the int range (or NaN
    // from damaged times) must not reach it.
    if (!(f < float(Count - 1)))
        return samples[Count - 1];
    const int i = f > 0.0f ? int(f) : 0;
    return samples[i] + (samples[i + 1] - samples[i]) * (f - float(i));
}

GVector3* GTrackPositionPacked::Evaluate(GVector3* out, float time) const
{
    *out = Packed.Evaluate(time);
    return out;
}

GQuaternion* GTrackRotationEulerPacked::Evaluate(GQuaternion* out, float time) const
{
    out->FromEulerVector(Packed.Evaluate(time));
    return out;
}

// --- Readers -----------------------------------------------------------------

GTrackFloatBezier* LoadFloatTrack(GStream& stream)
{
    const uint32 type = stream.ReadU32();
    if (type == TrackNone)
        return nullptr;
    if (type != TrackKeyed)
    {
        G_LOG_LOCATION(kAnimTracksSource, "LoadFloatTrack");
        GLogger::Panic("Unknown float track type (%d)", int(type));
    }
    GTrackFloatBezier* curve = new GTrackFloatBezier();
    try
    {
        // A throw while reading would leak the curve, so it is freed before the error travels on.
        curve->Load(stream);
    }
    catch (...)
    {
        delete curve;
        throw;
    }
    return curve;
}

namespace
{
// Reads X, Y and Z into a track that owns them, so a throw frees the lot.
template <typename Track> Track* LoadThreeCurves(GStream& stream)
{
    Track* track = new Track();
    try
    {
        // Each axis has its own type word, so one axis can be absent while the others have curves.
        track->X = LoadFloatTrack(stream);
        track->Y = LoadFloatTrack(stream);
        track->Z = LoadFloatTrack(stream);
    }
    catch (...)
    {
        delete track;
        throw;
    }
    return track;
}

// Position and rotation tracks share this because their packed payloads have the same layout; only
// the caller's type decides how the triples are used.
template <typename Track> Track* LoadPacked(GStream& stream)
{
    Track* track = new Track();
    try
    {
        track->Packed.Load(stream);
    }
    catch (...)
    {
        delete track;
        throw;
    }
    return track;
}
} // namespace

GITrackPosition* LoadPositionTrack(GStream& stream)
{
    const uint32 type = stream.ReadU32();
    switch (type)
    {
    case TrackNone:
        return nullptr;
    case TrackKeyed:
        return LoadThreeCurves<GTrackPositionIndependent>(stream);
    case TrackPacked:
        return LoadPacked<GTrackPositionPacked>(stream);
    // Panic stops the program, which is why this path returns no value.
    default:
        G_LOG_LOCATION(kAnimTracksSource, "LoadPositionTrack");
        GLogger::Panic("Unknown position track type (%d)", int(type));
    }
}

GITrackRotation* LoadRotationTrack(GStream& stream)
{
    const uint32 type = stream.ReadU32();
    switch (type)
    {
    case TrackNone:
        return nullptr;
    case TrackKeyed:
        return LoadThreeCurves<GTrackRotationEuler>(stream);
    case TrackPacked:
        return LoadPacked<GTrackRotationEulerPacked>(stream);
    default:
        G_LOG_LOCATION(kAnimTracksSource, "LoadRotationTrack");
        GLogger::Panic("Unknown rotation track type (%d)", int(type));
    }
}
