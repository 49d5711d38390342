/*
 * Turns the text source of a standalone animation into a binary stream. PackAnim loads the model
 * description, accepts it only with a single sequence, writes the node names and the sequence's
 * timing, then hands each node's animation to PackNodeAnimation. From there the position and
 * rotation tracks go through PackThreeCurves, which tries a compact form first and otherwise
 * writes the three curves key by key. Everything goes straight into the caller's stream, so the
 * order of the writes is the file format and must match whatever reads it.
 */
#include "engine/model/AnimPacker.h"

#include <cmath>
#include <typeinfo>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"
#include "engine/cache/Packers.h"
#include "engine/model/ModelSource.h"
#include "engine/model/ModelStream.h"

namespace
{
constexpr const char* kModelSource = "4dpfile/PackModel";
constexpr const char* kControlsSource = "4dpfile/PackControls";

// Leads every track and every keyed curve in the stream, so the numbers are part of the format.
enum : uint32
{
    TrackNone = 0,
    TrackKeyed = 1,
    TrackPacked = 2,
};

// Must not return: callers go on to use the pointer they have just found to be null.
[[noreturn]] void ControlsPanic(int line, const char* function, const char* message)
{
    GLogger::SetLocation(kControlsSource, line, function);
    GLogger::Panic("%s", message);
}

bool IsRepeating(G4DPTrackOORType type)
{
    return type == P_TRACK_OOR_REPEAT || type == P_TRACK_OOR_LOOP;
}

// 1 when the curve repeats on both sides, 0 when it holds on both; any
// other mix cannot be played and is written as holding.
uint8 LoopByte(const G4DPTrackFloatBezier& curve)
{
    if (curve.Before == P_TRACK_OOR_CONSTANT && curve.After == P_TRACK_OOR_CONSTANT)
        return 0;
    // Repeat and loop share one value, so a curve that repeats before and loops after also gives
    // 1.
    if (IsRepeating(curve.Before) && IsRepeating(curve.After))
        return 1;
    G_LOG_LOCATION(kControlsSource, "PackFloatTrack");
    GLogger::Warning("Unsupported track ORT combination");
    return 0;
}

// The exact class, not a class derived from it.
template <typename Exact, typename Base> Exact* AsExactly(Base* object)
{
    // The null test has to come first, because typeid on a dereferenced null pointer throws.
    return object != nullptr && typeid(*object) == typeid(Exact) ? static_cast<Exact*>(object) : nullptr;
}

// Conditions every packed track shares: three Bezier curves with the same
// key count n >= 2 and the same first and last key times. Fills the curves
// and returns n, or 0 when they do not qualify.
template <typename Track> int SharedGrid(const Track& track, const G4DPTrackFloatBezier* (&curves)[3])
{
    // A missing axis or another curve class gives 0, which sends the track to the keyed form,
    // where a single axis may be absent.
    curves[0] = AsExactly<G4DPTrackFloatBezier>(track.X);
    curves[1] = AsExactly<G4DPTrackFloatBezier>(track.Y);
    curves[2] = AsExactly<G4DPTrackFloatBezier>(track.Z);
    if (curves[0] == nullptr || curves[1] == nullptr || curves[2] == nullptr)
        return 0;
    const int n = curves[0]->Keys.GetCount();
    if (n < 2 || curves[1]->Keys.GetCount() != n || curves[2]->Keys.GetCount() != n)
        return 0;
    // The end times are compared exactly, without tolerance, since only one first and one last
    // time are stored for all three curves.
    const float first = curves[0]->Keys[0].Time;
    const float last = curves[0]->Keys[n - 1].Time;
    for (int axis = 1; axis < 3; ++axis)
        if (curves[axis]->Keys[0].Time != first || curves[axis]->Keys[n - 1].Time != last)
            return 0;
    return n;
}

// Key times and the In and Out values are dropped; only the first time, the last time and n remain
// to place the keys. Values are interleaved by key, so n = 2 gives X0 Y0 Z0 X1 Y1 Z1.
void WritePacked(GStream& out, const G4DPTrackFloatBezier* const (&curves)[3], int n)
{
    out.WriteU32(TrackPacked);
    out.WriteU32(uint32(n));
    WriteFloat(out, curves[0]->Keys[0].Time);
    WriteFloat(out, curves[0]->Keys[n - 1].Time);
    WriteByte(out, LoopByte(*curves[0]));
    for (int i = 0; i < n; ++i)
        for (const G4DPTrackFloatBezier* curve : curves)
            WriteFloat(out, curve->Keys[i].Value);
    G_LOG_LOCATION(kControlsSource, "WritePacked");
    GLogger::Message(0, "Written packed position track");
}

// The packed function must write nothing when it returns false, because the keyed form then goes
// into the same stream. Both packers therefore finish their tests before calling WritePacked.
template <typename Track>
void PackThreeCurves(GStream& out, Track* track, bool (*packed)(GStream&, Track*))
{
    if (track->X == nullptr && track->Y == nullptr && track->Z == nullptr)
    {
        out.WriteU32(TrackNone);
        return;
    }
    if (packed(out, track))
        return;
    out.WriteU32(TrackKeyed);
    PackFloatTrack(out, track->X);
    PackFloatTrack(out, track->Y);
    PackFloatTrack(out, track->Z);
}
} // namespace

// An absent curve is just the none tag; a curve without keys still writes its tag, loop byte and a
// count of 0.
void PackFloatTrack(GStream& out, G4DPTrackFloat* curve)
{
    if (curve == nullptr)
    {
        out.WriteU32(TrackNone);
        return;
    }
    const G4DPTrackFloatBezier* bezier = AsExactly<G4DPTrackFloatBezier>(curve);
    if (bezier == nullptr)
        ControlsPanic(__LINE__, "PackFloatTrack", "Unknown float track type");
    out.WriteU32(TrackKeyed);
    WriteByte(out, LoopByte(*bezier));
    out.WriteU32(uint32(bezier->Keys.GetCount()));
    for (const G4DPKeyFloatBezier& key : bezier->Keys)
    {
        WriteFloat(out, key.Time);
        WriteFloat(out, key.Value);
        WriteFloat(out, key.In);
        WriteFloat(out, key.Out);
    }
}

bool PackPositionPacked(GStream& out, G4DPTrackPositionIndependent* track)
{
    const G4DPTrackFloatBezier* curves[3];
    const int n = SharedGrid(*track, curves);
    if (n == 0)
        return false;
    // One key every 1/30 second on average.
    const double step =
        (double(curves[0]->Keys[n - 1].Time) - double(curves[0]->Keys[0].Time)) / double(n - 1);
    // With 31 keys from 0 to 1 second the step is 1/30 and passes; 30 keys over the same second
    // give 1/29, about 0.0345, and the track is written keyed.
    if (std::fabs(step - 0.033333335) > 0.000001)
        return false;
    WritePacked(out, curves, n);
    return true;
}

// Unlike positions, rotations may use any even spacing up to 0.1 seconds, but each key of each
// curve must lie within 0.0015 seconds of its grid time. With 11 keys from 0 to 0.5 the step is
// 0.05 and key 3 belongs at 0.15: 0.151 is accepted, 0.152 is not.
bool PackRotationPacked(GStream& out, G4DPTrackRotationEuler* track)
{
    const G4DPTrackFloatBezier* curves[3];
    const int n = SharedGrid(*track, curves);
    if (n == 0)
        return false;
    const double first = curves[0]->Keys[0].Time;
    const double step = (double(curves[0]->Keys[n - 1].Time) - first) / double(n - 1);
    if (step > 0.1)
        return false;
    for (int i = 0; i < n; ++i)
    {
        const float grid = float(first + double(i) * step);
        for (const G4DPTrackFloatBezier* curve : curves)
            if (std::fabs(double(curve->Keys[i].Time) - double(grid)) > 0.0015)
                return false;
    }
    WritePacked(out, curves, n);
    return true;
}

void PackPositionTrack(GStream& out, G4DPTrackPosition* track)
{
    if (track == nullptr)
    {
        out.WriteU32(TrackNone);
        return;
    }
    G4DPTrackPositionIndependent* independent = AsExactly<G4DPTrackPositionIndependent>(track);
    if (independent == nullptr)
        ControlsPanic(__LINE__, "PackPositionTrack", "Unknown position track type");
    PackThreeCurves(out, independent, &PackPositionPacked);
}

void PackRotationTrack(GStream& out, G4DPTrackRotation* track)
{
    if (track == nullptr)
    {
        out.WriteU32(TrackNone);
        return;
    }
    G4DPTrackRotationEuler* euler = AsExactly<G4DPTrackRotationEuler>(track);
    if (euler == nullptr)
        ControlsPanic(__LINE__, "PackRotationTrack", "Unknown rotation track type");
    PackThreeCurves(out, euler, &PackRotationPacked);
}

// Both tracks are always present in the stream, if only as a none tag, so each node has the same
// sequence of parts and markers.
void PackNodeAnimation(GStream& out, const G4DPNodeAnimation& animation)
{
    animation.LocalNodePosition.Write(out);
    WriteQuaternion(out, animation.LocalNodeRotation);
    WriteMatrix3(out, animation.LocalNodeMatrixRemnant);
    out.WriteU32(animation.InheritanceFlags);
    out.WriteMarker();
    PackPositionTrack(out, animation.PositionTrack);
    out.WriteMarker();
    PackRotationTrack(out, animation.RotationTrack);
    out.WriteMarker();
}

void PackAnim(GStream& out, const char* sourcePath)
{
    G4DPModel model;
    GRTTI::LoadVariablesAsText(sourcePath, model, GRTTIUnits());
    // The count is tested first, so Sequences[0] is touched only when it exists.
    if (model.Sequences.GetCount() != 1 || !model.Sequences[0].AnimFileName.IsEmpty())
    {
        ThrowPackError(kModelSource, __LINE__, "PackAnim", "Invalid anim file: '%s'", sourcePath);
    }
    const G4DPSequence& sequence = model.Sequences[0];
    const int nodeCount = model.Nodes.GetCount();
    // One node animation is read per node: a short list would be read past
    // its end.
    if (sequence.NodeAnimations.GetCount() < nodeCount)
    {
        ThrowPackError(kModelSource, __LINE__, "PackAnim",
                       "Anim file '%s' has %d node animations for %d nodes", sourcePath,
                       sequence.NodeAnimations.GetCount(), nodeCount);
    }

    out.WriteU32(model.FromXSI ? 1 : 0);
    out.WriteU32(uint32(nodeCount));
    for (const G4DPNode& node : model.Nodes)
        node.Name.Save(out);
    out.WriteMarker();
    WriteFloat(out, sequence.IntroLength);
    WriteFloat(out, sequence.Length);
    WriteFloat(out, sequence.TranslationSpeed);
    out.WriteU32(sequence.Flags);
    // Animations belong to nodes by index: entry i goes with the i-th name written above. Entries
    // beyond the node count are ignored.
    for (int i = 0; i < nodeCount; ++i)
    {
        const G4DPNodeAnimation& animation = sequence.NodeAnimations[i];
        PackNodeAnimation(out, animation);
        // Tested after the node is packed, so the header and nodes 0 to i are already in the
        // stream when this fails.
        if (animation.VertexTrack != nullptr)
        {
            ThrowPackError(kModelSource, __LINE__, "PackAnim",
                           "Vertex track is invalid in standalone anim file '%s'", sourcePath);
        }
    }
}
