// Camera curves: the "CMC1" payloads, the default timing curves, node
// tangents, the Hermite spline through the nodes with its arc-length
// parameter, and the sampling the cinematic camera does every frame.
//
// Maps come from other players, so every count, index and step in a
// payload is checked before use: a damaged section is refused with a
// GError that names what is wrong, never read past, divided by zero or
// looped over without end.

#include <cfloat>
#include <cmath>

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/world/base/Camera.h"
#include "game/world/base/ChunkReader.h"
#include "game/world/base/World.h"

namespace
{
constexpr float kCurveDegreesToRadians = 3.14159265358979323846f / 180.0f;
// A curve is sampled at most about this often (one sample per segment
// more): a tiny step over a long path would otherwise ask for millions of
// samples, so such a path is sampled with a longer step.
constexpr float kMaxCameraCurveSamples = 2048.0f;
// Two nodes can differ by at most 2e7 on an axis, so a squared chord stays below about 1.2e15,
// well inside a float.
constexpr float kMaxCameraCurveCoordinate = 1.0e7f;
// More curves or nodes than any map holds: a damaged count, refused before
// anything is built for it.
constexpr int32 kMaxCameraCurves = 1024;
constexpr int32 kMaxCameraCurveNodes = 65536;

// Tests the squared length, so a vector shorter than about 1e-18 becomes zero instead of being
// divided by almost nothing. Callers must accept a zero direction as a result.
GVector3 NormalizedCurveVector(const GVector3& v)
{
    const float lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
    if (lengthSq <= 1e-36f)
        return GVector3(0.0f, 0.0f, 0.0f);
    const float inverse = 1.0f / std::sqrt(lengthSq);
    return GVector3(v.x * inverse, v.y * inverse, v.z * inverse);
}

float CurveVectorLength(const GVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

GVector3 NodePoint(const GWCameraCurveNode& node)
{
    return GVector3(node.Position.x, node.Position.y, node.Position.z);
}

// Point and derivative of the Hermite segment from a to b at h.
struct GHermiteSegment
{
    // T0 and T1 are directions of length 1 (or zero); Point and Derivative scale them by Chord, so
    // the bend of a segment grows with the distance between its nodes.
    GVector3 P0, P1, T0, T1;
    float Chord;

    // At h = 0 this is P0 and at h = 1 it is P1. Halfway it is the mean of both points plus 0.125
    // * Chord * (T0 - T1).
    GVector3 Point(float h) const
    {
        const float h2 = h * h, h3 = h2 * h;
        return P0 * (2.0f * h3 - 3.0f * h2 + 1.0f) + P1 * (3.0f * h2 - 2.0f * h3) +
               T0 * ((h3 - 2.0f * h2 + h) * Chord) + T1 * ((h3 - h2) * Chord);
    }
    // The slope with respect to h, not to distance: T0 * Chord at h = 0 and T1 * Chord at h = 1.
    // Callers normalize it when they want a direction.
    GVector3 Derivative(float h) const
    {
        const float h2 = h * h;
        return P0 * (6.0f * h2 - 6.0f * h) + P1 * (6.0f * h - 6.0f * h2) + T0 * ((3.0f * h2 - 4.0f * h + 1.0f) * Chord) +
               T1 * ((3.0f * h2 - 2.0f * h) * Chord);
    }
};

// Copies the nodes' tangents, so ComputeTangents must have run before the segment is used for
// points. The chord alone is right without it.
GHermiteSegment SegmentBetween(const GWCameraCurveNode& a, const GWCameraCurveNode& b)
{
    const GVector3 p0 = NodePoint(a), p1 = NodePoint(b);
    return GHermiteSegment{p0, p1, a.Tangent, b.Tangent, CurveVectorLength(p1 - p0)};
}

// Reads the fields in stream order: loop bounds, keys as time and value pairs, then helper keys.
// Nothing is judged here; GWCameraCurve::Load passes the result to CheckTimingCurve.
std::unique_ptr<GPCurveBezierScalar> ReadTimingCurve(GStream& in)
{
    auto curve = std::make_unique<GPCurveBezierScalar>();
    curve->LoopStart = int32(in.ReadU32());
    curve->LoopEnd = int32(in.ReadU32());
    const int32 keys = in.ReadArrayCount(8);
    curve->Keys.Resize(keys);
    for (int32 i = 0; i < keys; ++i)
    {
        curve->Keys[i].Time = in.ReadFloat();
        curve->Keys[i].Value = in.ReadFloat();
    }
    const int32 helpers = in.ReadArrayCount(4);
    curve->HelperKeys.Resize(helpers);
    for (int32 i = 0; i < helpers; ++i)
        curve->HelperKeys[i] = in.ReadFloat();
    return curve;
}

// GetProblem returns null for a usable curve. The error quotes the camera curve's name, so Name
// must be loaded before this is called.
void CheckTimingCurve(const GWCameraCurve& curve, const GPCurveBezierScalar& timing, const char* which)
{
    if (const char* problem = timing.GetProblem())
        throw GError::Formatted("Camera curve \"%s\": %s: %s", curve.Name.CStr(), which, problem);
}

// Reads the slot count, the free-list head and the used count, then one state word per slot.
// LoadSlot decides from that word whether an element follows; for a null result no element bytes
// are read. The limit counts free slots as well as used ones and is tested before BeginLoad.
template <typename T>
void ReadCameraCurveHeap(GStream& in, GHeap<T>& heap, int32 maxSlots, void (*readElement)(GStream&, T&))
{
    // A slot is at least its state word.
    const int32 slots = in.ReadArrayCount(4);
    if (slots > maxSlots)
        throw GError::Formatted("Camera curves: %d slots are more than a map holds", slots);
    const int32 freeHead = int32(in.ReadU32());
    const int32 used = int32(in.ReadU32());
    heap.BeginLoad(slots);
    for (int32 i = 0; i < slots; ++i)
        if (T* element = heap.LoadSlot(i, int32(in.ReadU32())))
            readElement(in, *element);
    heap.EndLoad(freeHead, used);
}

// The world's camera curves, answered from its heaps.
class GWorldCameraCurves : public GICameraCurves
{
public:
    GVector3 GetPositionAt(int32 curve, int32 timingCurve, float t) override
    {
        GWorld* world = GetWorld();
        if (world == nullptr || !world->CameraCurves.IsValidIndex(curve))
            return GVector3(0.0f, 0.0f, 0.0f);
        const GWCameraCurve& record = world->CameraCurves[curve];
        // Another curve may supply the timing while the path stays this curve's own. An invalid
        // timing index, such as -1, falls back to the curve's own timing.
        const GWCameraCurve& timing =
            world->CameraCurves.IsValidIndex(timingCurve) ? world->CameraCurves[timingCurve] : record;
        return record.GetPositionAt(world->CameraCurveNodes, *timing.PositionTiming, t);
    }
    float GetFovAt(int32 curve, float t) override
    {
        GWorld* world = GetWorld();
        // Without a usable curve the view keeps the world camera's field of view, or 1.0 when
        // there is no world either.
        if (world == nullptr || !world->CameraCurves.IsValidIndex(curve))
            return world != nullptr ? world->Camera.FieldOfView : 1.0f;
        return world->CameraCurves[curve].GetFov(t);
    }
    float GetRollAt(int32 curve, float t) override
    {
        GWorld* world = GetWorld();
        if (world == nullptr || !world->CameraCurves.IsValidIndex(curve))
            return 0.0f;
        return world->CameraCurves[curve].GetRoll(t);
    }
    void Tessellate(int32 curve) override
    {
        GWorld* world = GetWorld();
        if (world != nullptr && world->CameraCurves.IsValidIndex(curve))
            world->CameraCurves[curve].Tessellate(world->CameraCurveNodes);
    }
    // The record frees its own curves and samples when the heap drops it,
    // and nodes carry no marker models in this build (no curve editing).
    void ReleaseCurve(int32) override {}
    void ReleaseNodeMarker(int32) override {}
};

// Null selects the built-in answers from the world's heaps. Nothing here deletes the installed
// object, so it must outlive its use or be reset with null.
GICameraCurves* g_InstalledCameraCurves = nullptr;
} // namespace

GICameraCurves& GetCameraCurves()
{
    static GWorldCameraCurves own;
    return g_InstalledCameraCurves != nullptr ? *g_InstalledCameraCurves : own;
}

void SetCameraCurves(GICameraCurves* curves)
{
    g_InstalledCameraCurves = curves;
}

// ---------------------------------------------------------------------------
// Records.

void GWCameraCurveNode::Load(GStream& stream)
{
    Curve = -1;
    Curve = int32(stream.ReadU32());
    Position.x = stream.ReadFloat();
    Position.y = stream.ReadFloat();
    Position.z = stream.ReadFloat();
    Flags = stream.ReadU32();
    // Far beyond any map (or not a number): the spline's lengths would
    // overflow.
    const float limit = kMaxCameraCurveCoordinate;
    // Written as a negated "all within" test because every comparison with a NaN is false: testing
    // for "greater than limit" would let one through.
    if (!(std::fabs(Position.x) <= limit && std::fabs(Position.y) <= limit && std::fabs(Position.z) <= limit))
        throw GError("Camera curve node: position out of range");
}

GWCameraCurve::GWCameraCurve()
{
    InitDefaults();
}

// Gives the record a complete set of timing curves, so sampling never meets a null pointer. Load
// calls it first and then replaces the three curves with those from the stream.
void GWCameraCurve::InitDefaults()
{
    StepLength = 0.5f;
    Color = 0xFFFF20;
    KeptValue = 0;
    Duration = 10.0f;
    PositionTiming = std::make_unique<GPCurveBezierScalar>();
    FovCurve = std::make_unique<GPCurveBezierScalar>();
    RollCurve = std::make_unique<GPCurveBezierScalar>();
    // The editor's limits are opened to the whole float range before the keys go in, and the
    // helper keys are recomputed once, after the last key.
    auto edit = [](GPCurveBezierScalar& curve, std::initializer_list<GPCurveScalarKey> keys) {
        GCurveBezierScalarEditor editor(&curve);
        editor.LimitHigh = FLT_MAX;
        editor.LimitLow = -FLT_MAX;
        editor.LimitSpan = FLT_MAX;
        for (const GPCurveScalarKey& key : keys)
            editor.AddKey(key);
        editor.RecomputeHelperKeys();
    };
    // Timing maps time to a share of the path: 0.5 at time 0.5 and 1 at time 1.
    edit(*PositionTiming, {{0.5f, 0.5f}, {1.0f, 1.0f}});
    // A new curve already has a first key. It gets 60 degrees before edit runs, so the helper keys
    // are recomputed with the final values in place.
    FovCurve->Keys[0].Value = 60.0f;
    edit(*FovCurve, {{1.0f, 60.0f}});
    edit(*RollCurve, {{1.0f, 0.0f}});
}

// The order of the reads is the stream's layout and must not change. The checks come after the
// reads and may throw with the record half accepted; LoadCameraCurveSection then drops both heaps.
// The step test is negated so that a NaN is refused too.
void GWCameraCurve::Load(GStream& stream)
{
    InitDefaults();
    StepLength = stream.ReadFloat();
    Name.Load(stream);
    Color = stream.ReadU32();
    KeptValue = stream.ReadU32();
    Duration = stream.ReadFloat();
    StartTime = stream.ReadFloat();
    PositionTiming = ReadTimingCurve(stream);
    FovCurve = ReadTimingCurve(stream);
    RollCurve = ReadTimingCurve(stream);
    const int32 nodes = stream.ReadArrayCount(4);
    Nodes.Resize(nodes);
    for (int32 i = 0; i < nodes; ++i)
        Nodes[i] = int32(stream.ReadU32());
    const int32 kept = stream.ReadArrayCount(4);
    KeptList.Resize(kept);
    for (int32 i = 0; i < kept; ++i)
        KeptList[i] = int32(stream.ReadU32());
    // Tessellate refuses to run while this is set, so a loaded record must start with it cleared.
    Busy = false;
    // Tessellate divides each chord by the step.
    if (!(StepLength > 0.0f) || !std::isfinite(StepLength))
        throw GError::Formatted("Camera curve \"%s\": step length %g is not positive", Name.CStr(),
                                double(StepLength));
    CheckTimingCurve(*this, *PositionTiming, "position timing");
    CheckTimingCurve(*this, *FovCurve, "field of view");
    CheckTimingCurve(*this, *RollCurve, "roll");
}

// Only the curve is const here: the tangents are written into the heap's nodes. Every index in
// Nodes must be valid, which the section loader checks beforehand. With fewer than two nodes there
// is no direction to derive and the tangents stay as they are.
void GWCameraCurve::ComputeTangents(GHeap<GWCameraCurveNode>& heap) const
{
    const int32 n = Nodes.GetCount();
    if (n < 2)
        return;
    auto p = [&](int32 i) { return NodePoint(heap[Nodes[i]]); };
    auto set = [&](int32 i, const GVector3& tangent) {
        GWCameraCurveNode& node = heap[Nodes[i]];
        // A node with the flag keeps the tangent it has; any other gets a unit vector, or zero if
        // the nodes coincide.
        if ((node.Flags & GWCameraCurveNode::kKeepTangent) == 0)
            node.Tangent = NormalizedCurveVector(tangent);
    };
    // Both tangents follow the chord, which makes the segment a straight line. The end formulas
    // below need a third node.
    if (n == 2)
    {
        const GVector3 t = p(1) - p(0);
        set(0, t);
        set(1, t);
        return;
    }
    {
        // The first tangent leans away from the coming turn. For nodes at (0,0,0), (10,0,0) and
        // (10,0,10) the ratio is 10 / 14.14 = 0.707, and 1.5a - 0.354b is (11.46, 0, -3.54),
        // normalized to (0.956, 0, -0.295).
        const GVector3 a = p(1) - p(0), b = p(2) - p(0);
        const float lb = CurveVectorLength(b);
        const float ratio = lb > 0.0f ? CurveVectorLength(a) / lb : 0.0f;
        set(0, a * 1.5f - b * (0.5f * ratio));
    }
    for (int32 i = 1; i < n - 1; ++i)
    {
        // An inner tangent points from the previous node to the next: (0.707, 0, 0.707) for the
        // middle node of that example. The set helper normalizes again, so dividing by the lengths
        // changes only the scale. The test avoids dividing by zero when all three nodes coincide.
        const GVector3 a = p(i) - p(i - 1), b = p(i + 1) - p(i);
        const float lengths = CurveVectorLength(a) + CurveVectorLength(b);
        set(i, lengths > 0.0f ? (a + b) * (1.0f / lengths) : GVector3(0.0f, 0.0f, 0.0f));
    }
    {
        // The mirror of the first node's formula, looking back over the last two segments; n is at
        // least 3 here, so n - 3 is a valid index. The example gives (-0.295, 0, 0.956).
        const GVector3 d = p(n - 1) - p(n - 2), e = p(n - 1) - p(n - 3);
        const float le = CurveVectorLength(e);
        const float ratio = le > 0.0f ? CurveVectorLength(d) / le : 0.0f;
        set(n - 1, d * 1.5f - e * (0.5f * ratio));
    }
}

// Rebuilds everything derived from the nodes: tangents, samples, SegmentLength and PathParam. It
// must run again after a node moves or the list changes, since GetPositionAt relies on the stored
// values. Returns false, with nothing changed, if a run is already in progress.
bool GWCameraCurve::Tessellate(GHeap<GWCameraCurveNode>& heap)
{
    if (Busy)
        return false;
    Busy = true;
    // Tangents come first because SegmentBetween copies them into each segment.
    ComputeTangents(heap);
    // The sampling loop takes an empty list as the sign of the curve's first sample, which has no
    // predecessor to measure from.
    Tessellation.Clear();
    const int32 n = Nodes.GetCount();
    float chords = 0.0f;
    for (int32 i = 0; i + 1 < n; ++i)
        chords += SegmentBetween(heap[Nodes[i]], heap[Nodes[i + 1]]).Chord;
    // With 4096 units of chord and a step of 0.5 the curve would need 8192 samples, so the step
    // becomes 4096 / 2048 = 2. With 100 units it needs 200 and the step stays 0.5. Either way the
    // step is above zero.
    const float step = chords / StepLength > kMaxCameraCurveSamples ? chords / kMaxCameraCurveSamples : StepLength;
    float total = 0.0f;
    for (int32 i = 0; i + 1 < n; ++i)
    {
        GWCameraCurveNode& from = heap[Nodes[i]];
        GWCameraCurveNode& to = heap[Nodes[i + 1]];
        const GHermiteSegment segment = SegmentBetween(from, to);
        const float wanted = segment.Chord / step;
        // Truncated toward zero, at least 1 (and no conversion of a value
        // an int cannot hold).
        int32 steps = wanted < kMaxCameraCurveSamples ? int32(wanted) : int32(kMaxCameraCurveSamples);
        // Even a segment of zero length gets its sample at h = 0, so each segment's starting node
        // is sampled.
        if (steps < 1)
            steps = 1;
        float segmentSum = 0.0f;
        for (int32 k = 0; k < steps; ++k)
        {
            // Samples at k / (steps + 1), as the curves were always made.
            const float h = float(k) / float(steps + 1);
            GWCameraCurveTessNode sample;
            sample.Position = segment.Point(h);
            sample.Direction = NormalizedCurveVector(segment.Derivative(h));
            if (!Tessellation.IsEmpty())
            {
                // Distance adds up straight lines between neighbouring samples. The first sample
                // of a later segment is measured from the last one of the segment before, so that
                // gap counts towards the later segment.
                const float moved =
                    CurveVectorLength(sample.Position - Tessellation[Tessellation.GetCount() - 1].Position);
                total += moved;
                segmentSum += moved;
            }
            sample.Distance = total;
            Tessellation.Add(sample);
        }
        if (i == 0)
            from.SegmentLength = 0.0f;
        // A node stores the length of the segment that leads into it, which is why the first node
        // gets zero.
        to.SegmentLength = segmentSum;
    }
    // The loop never reaches h = 1, so the last node needs a sample of its own. For a curve of one
    // node it is the only sample.
    if (n > 0)
    {
        const GWCameraCurveNode& last = heap[Nodes[n - 1]];
        GWCameraCurveTessNode sample;
        sample.Position = NodePoint(last);
        sample.Direction = NormalizedCurveVector(last.Tangent);
        sample.Distance = total;
        Tessellation.Add(sample);
    }
    // PathParam is the node's share of the whole length. Segment lengths of 0, 30 and 10 give 0,
    // 0.75 and 1. When the total is zero, every node gets 0 instead of a division by zero.
    float running = 0.0f;
    for (int32 i = 0; i < n; ++i)
    {
        GWCameraCurveNode& node = heap[Nodes[i]];
        // The first node adds nothing, which also ignores a lone node's old SegmentLength; that is
        // cleared only after this loop.
        running += i == 0 ? 0.0f : node.SegmentLength;
        node.PathParam = total > 0.0f ? running / total : 0.0f;
    }
    if (n == 1)
        heap[Nodes[0]].SegmentLength = 0.0f;
    Busy = false;
    return true;
}

GVector3 GWCameraCurve::GetPositionAt(const GHeap<GWCameraCurveNode>& heap, const GPCurveBezierScalar& timing,
                                      float t) const
{
    float s = timing.Evaluate(t);
    // A timing curve may produce values outside 0 to 1; clamping holds the camera at the path's
    // ends.
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    const int32 n = Nodes.GetCount();
    if (n == 0)
        return GVector3(0.0f, 0.0f, 0.0f);
    for (int32 i = 0; i + 1 < n; ++i)
    {
        const GWCameraCurveNode& a = heap[Nodes[i]];
        const GWCameraCurveNode& b = heap[Nodes[i + 1]];
        if (a.PathParam <= s && s <= b.PathParam)
        {
            // Two nodes at one place along the path: the first of them.
            const float span = b.PathParam - a.PathParam;
            const float h = span > 0.0f ? (s - a.PathParam) / span : 0.0f;
            return SegmentBetween(a, b).Point(h);
        }
    }
    // Reached by a curve of one node, or when rounding leaves the last PathParam just below s.
    // There is at least one node here, as the empty list returned earlier.
    return NodePoint(heap[Nodes[n - 1]]);
}

// The curve holds degrees and the result is in radians: 60 becomes about 1.047. The clamp to 1 to
// 179 keeps away from 0 and 180 degrees, where a perspective projection breaks down.
float GWCameraCurve::GetFov(float t) const
{
    float degrees = FovCurve->Evaluate(t);
    degrees = degrees < 1.0f ? 1.0f : (degrees > 179.0f ? 179.0f : degrees);
    return degrees * kCurveDegreesToRadians;
}

// Also converts degrees to radians, but without a clamp, so a roll may go past a full turn.
float GWCameraCurve::GetRoll(float t) const
{
    return RollCurve->Evaluate(t) * kCurveDegreesToRadians;
}

// ---------------------------------------------------------------------------
// The map section.

void LoadCameraCurveSection(GStream& stream, GHeap<GWCameraCurveNode>& nodes, GHeap<GWCameraCurve>& curves)
{
    // Loading is all or nothing: whatever throws inside, both heaps end up empty and the caller
    // gets the original error.
    try
    {
        // The stream holds the nodes before the curves. Links between them can be checked only
        // once both heaps are read.
        ReadCameraCurveHeap<GWCameraCurveNode>(stream, nodes, kMaxCameraCurveNodes,
                                               [](GStream& in, GWCameraCurveNode& node) { node.Load(in); });
        ReadCameraCurveHeap<GWCameraCurve>(stream, curves, kMaxCameraCurves,
                                           [](GStream& in, GWCameraCurve& curve) { curve.Load(in); });
        // Every node a curve lists must be a used node that names that
        // curve back: removing nodes relies on both directions.
        for (int32 c = curves.FindNextUsed(-1); c >= 0; c = curves.FindNextUsed(c))
            for (int32 node : curves[c].Nodes)
                if (!nodes.IsValidIndex(node) || nodes[node].Curve != c)
                    throw GError::Formatted("Camera curve \"%s\": node %d is not one of its nodes",
                                            curves[c].Name.CStr(), node);
        // Runs only after every link has been checked, because Tessellate indexes the node heap
        // without testing. Tangents and path parameters are not in the stream, so this pass is
        // what makes the curves ready for sampling.
        for (int32 c = curves.FindNextUsed(-1); c >= 0; c = curves.FindNextUsed(c))
            curves[c].Tessellate(nodes);
    }
    catch (...)
    {
        curves.Clear();
        nodes.Clear();
        // A bare throw passes on the same exception, so the message naming the damaged curve
        // survives the cleanup.
        throw;
    }
}
