// Model animation: the main sequence state (play, restart, advance by time
// or distance, looping, stopping, chaining, cross-fades), the additive pose
// layers, vertex-animation keys, the sway of vegetation, the automatic
// looping of animated static models, and the one evaluation that writes a
// set of node world matrices.

#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "core/math/FastAtan.h"
#include "engine/model/PModel.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelPhysics.h"
#include "engine/scene/Scene.h"

namespace
{
constexpr const char* kModelAnimationSource = "scene/Model";

// NextSequence values of a sequence.
constexpr int32 kLoops = -2;
// Any other value is taken as an index into the sequence table: the sequence that follows when
// this one ends.
constexpr int32 kStops = -1;

// Both flags in InheritanceFlags: the node takes its parent's position but
// not its rotation.
constexpr uint32 kPositionOnlyInheritance = 56;

// Both sway terms are bounded by this value, so the length of the tilt is at most 0.035 times the
// root of 2, about 0.05.
constexpr float kSwayAmplitude = 0.035f;


// The node's rest position stands for a node without a track, so the caller has a complete pose
// either way.
GVector3 PositionAt(const GPAnimationNode& node, float time)
{
    GVector3 out = node.LocalNodePosition;
    if (node.PositionTrack != nullptr)
        node.PositionTrack->Evaluate(&out, time);
    return out;
}

GQuaternion RotationAt(const GPAnimationNode& node, float time)
{
    GQuaternion out = node.LocalNodeRotation;
    if (node.RotationTrack != nullptr)
        node.RotationTrack->Evaluate(&out, time);
    return out;
}

// Floating remainder, as the C library's fmod (exact in IEEE arithmetic).
float Remainder(float x, float length)
{
    // The result has the sign of x: Remainder(-2.5, 2) is -0.5, which a caller stepping backwards
    // must raise itself. A length of zero gives 0 instead of the NaN fmod would return.
    return length > 0.0f ? std::fmod(x, length) : 0.0f;
}
} // namespace

// Elements 0, 4 and 8 are the diagonal, so the first flag mirrors z and the second exchanges y and
// z. The two do not commute, so with both flags set the order of the product matters.
GMatrix3 GModel::AxisMatrix(const GPModel& prototype)
{
    GMatrix3 m;
    m.SetIdentity();
    if (prototype.NegateZ)
        m.m[8] = -1.0f;
    if (prototype.SwapAxes)
    {
        GMatrix3 swap;
        swap.SetIdentity();
        swap.m[4] = 0.0f;
        swap.m[5] = 1.0f;
        swap.m[7] = 1.0f;
        swap.m[8] = 0.0f;
        m.MultiplyInPlace(swap);
    }
    return m;
}

// ---------------------------------------------------------------------------
// The sequence table.

int32 GModel::FindSequence(const char* name) const
{
    // A null name is searched for as an empty one.
    const GBaseString<char> key(name != nullptr ? name : "");
    const GArray<GPModelSequence>& table = Prototype->Sequences;
    // A binary search: the table must be sorted by name in the order Compare gives with the same
    // second argument, or names that are present will be missed.
    int32 low = 0;
    int32 high = table.GetCount() - 1;
    while (low <= high)
    {
        const int32 middle = (low + high) / 2;
        const int c = key.Compare(table[middle].Name, true);
        if (c < 0)
            high = middle - 1;
        else if (c > 0)
            low = middle + 1;
        else
            return middle;
    }
    return -1;
}

int32 GModel::GetSequenceCount()
{
    return Prototype->Sequences.GetCount();
}

// Returned by value, and empty when the current index is outside the table.
GBaseString<char> GModel::GetSequenceName()
{
    const GArray<GPModelSequence>& table = Prototype->Sequences;
    return Sequence.Current >= 0 && Sequence.Current < table.GetCount() ? table[Sequence.Current].Name
                                                                         : GBaseString<char>();
}

float GModel::GetSequenceLengthByIndex(int32 index)
{
    const GArray<GPModelSequence>& table = Prototype->Sequences;
    return index >= 0 && index < table.GetCount() ? table[index].Length : 0.0f;
}

// An unknown name gives 0, which the caller cannot tell from a sequence without length.
float GModel::GetSequenceLength(const char* name)
{
    const int32 index = FindSequence(name);
    return index >= 0 ? Prototype->Sequences[index].Length : 0.0f;
}

// IntroLength is the time over which AdvanceSequenceState raises Blend from 0 to 1 when the
// sequence is entered from another.
float GModel::GetSequenceBlendTime(const char* name)
{
    const int32 index = FindSequence(name);
    return index >= 0 ? Prototype->Sequences[index].IntroLength : 0.0f;
}

// The pointer refers to the string in the prototype's table, so it must not outlive that table.
const char* GModel::GetSequenceNameByIndex(int32 index)
{
    const GArray<GPModelSequence>& table = Prototype->Sequences;
    return index >= 0 && index < table.GetCount() ? table[index].Name.CStr() : nullptr;
}

// ---------------------------------------------------------------------------
// The main sequence state.

GSequenceState GModel::AdvanceSequenceState(const GSequenceState& state, float dt) const
{
    // The new state is worked out on a copy and returned; StartSequence and AdvanceSequence store
    // it. Current must be a valid index, as only an empty table and a broken model are turned away
    // here.
    const GArray<GPModelSequence>& table = Prototype->Sequences;
    if (table.IsEmpty() || Broken)
        return state;
    GSequenceState out = state;
    float t = state.Time + dt;
    // A backward step stays within the current sequence, wrapping even when that sequence does not
    // loop, and drops any cross-fade.
    if (dt < 0.0f)
    {
        const float length = table[out.Current].Length;
        // Raised by whole lengths until not negative (by the remainder, so
        // that a step far beyond the float's precision cannot spin).
        if (length > 0.0f)
        {
            // With a length of 2, a time of 0.5 and a step of -3, t is -2.5; the remainder makes
            // it -0.5 and one added length gives 1.5.
            if (t < 0.0f)
                t = Remainder(t, length);
            if (t < 0.0f)
                t += length;
        }
        else
        {
            t = 0.0f;
        }
        out.Time = t;
        out.Previous = -1;
        out.Blend = 1.0f;
        return out;
    }
    // The source of a cross-fade keeps moving at the same pace while it fades out.
    out.PreviousTime = state.PreviousTime + dt;
    // Reaching the length exactly already counts as the end. One step may pass through several
    // chained sequences.
    while (t >= table[out.Current].Length)
    {
        const GPModelSequence& current = table[out.Current];
        if (current.NextSequence == kLoops)
        {
            // However many lengths the step covers, one remainder is enough: 5.5 in a sequence of
            // length 2 becomes 1.5. Wrapping also ends a cross-fade.
            t = Remainder(t, current.Length);
            out.Previous = -1;
            break;
        }
        // A chain of sequences without length, or a step so long that taking
        // a length off changes nothing, would never end: it holds here.
        if (current.NextSequence == kStops || current.Length <= 0.0f || t - current.Length == t)
        {
            // The time rests on the end itself, so the next forward step comes back to this branch
            // and the last pose is held.
            t = current.Length;
            break;
        }
        // Leaving a sequence of length 2 at t = 2.3 puts 2.3 in PreviousTime and 0.3 in t. If the
        // next one has an IntroLength of 0.5, Blend below becomes 0.6. After several changes only
        // the sequence left last remains as the source.
        out.Previous = out.Current;
        out.PreviousTime = t;
        t -= current.Length;
        out.Current = current.NextSequence;
    }
    out.Time = t;
    const GPModelSequence& current = table[out.Current];
    // With t not negative, an IntroLength of zero fails this test, so the division below does not
    // meet it.
    if (out.Previous >= 0 && t < current.IntroLength)
    {
        out.Blend = t / current.IntroLength;
        const GPModelSequence& previous = table[out.Previous];
        // Only a source set by StartSequence can loop, since the chain above leaves a sequence
        // only for a successor. It is wrapped so that it goes on cycling during the fade.
        if (previous.NextSequence == kLoops)
            out.PreviousTime = Remainder(out.PreviousTime, previous.Length);
    }
    else
    {
        out.Previous = -1;
        out.Blend = 1.0f;
    }
    return out;
}

// PlaySequence and RestartSequence both end here, after checking what this relies on: a valid
// index, a table that is not empty and a model that is not broken.
void GModel::StartSequence(int32 sequence, bool blend)
{
    if (blend)
    {
        // A cross-fade less than half done keeps its source.
        if (Sequence.Previous < 0 || Sequence.Blend > 0.5f)
        {
            Sequence.Previous = Sequence.Current;
            Sequence.PreviousTime = Sequence.Time;
        }
    }
    else
    {
        Sequence.Previous = -1;
    }
    Sequence.Current = sequence;
    Sequence.Time = 0.0f;
    // A step of zero sets Blend for the new start: 0 when there is a source and an IntroLength,
    // otherwise 1 with the source cleared.
    Sequence = AdvanceSequenceState(Sequence, 0.0f);
}

// Asking for the sequence that already plays changes nothing and answers false, so repeated calls
// do not set it back to its start; RestartSequence does that.
bool GModel::PlaySequence(const char* name, bool blend)
{
    const int32 index = FindSequence(name);
    if (index < 0 || index == Sequence.Current || Broken)
        return false;
    StartSequence(index, blend);
    return true;
}

// With blend, the sequence usually fades from its own old time to its start, as StartSequence
// records it as both source and target.
void GModel::RestartSequence(bool blend)
{
    if (Prototype->Sequences.IsEmpty() || Broken)
        return;
    StartSequence(Sequence.Current, blend);
}

// Negative seconds play backwards. A broken model is left alone by AdvanceSequenceState.
void GModel::AdvanceSequence(float seconds)
{
    if (Prototype->Sequences.IsEmpty())
        return;
    Sequence = AdvanceSequenceState(Sequence, seconds);
}

// Ties the pace of the animation to the ground covered. With a TranslationSpeed of 2 and a Scale
// of 1.5, a distance of 6 advances it by 2 seconds.
void GModel::AdvanceSequenceByDistance(float distance)
{
    if (Prototype->Sequences.IsEmpty() || Broken)
        return;
    const float speed = Prototype->Sequences[Sequence.Current].TranslationSpeed;
    // A sequence that covers no ground has no time to derive from a distance; the division below
    // would be by zero.
    if (speed == 0.0f)
        return;
    AdvanceSequence(distance / (speed * Prototype->Scale));
}

// ---------------------------------------------------------------------------
// Layers.

int32 GModel::AddAnimationLayer(const char* base, const char* positive, const char* negative)
{
    const int32 baseIndex = FindSequence(base);
    if (baseIndex < 0)
    {
        G_LOG_LOCATION(kModelAnimationSource, "GModel::AddAnimationLayer");
        GLogger::Panic("Invalid base_sequence_id: '%s'", base != nullptr ? base : "");
    }
    // The slot number is the caller's handle for the layer in the calls below.
    const int32 slot = AnimationLayers.Add();
    GAnimationLayer& layer = AnimationLayers[slot];
    layer.BaseSequence = baseIndex;
    const int32 negativeIndex = FindSequence(negative);
    const int32 positiveIndex = FindSequence(positive);
    // An unknown name falls back to the base, whose difference from itself is nothing, so that
    // side of the layer has no effect.
    layer.NegativeSequence = negativeIndex >= 0 ? negativeIndex : baseIndex;
    layer.PositiveSequence = positiveIndex >= 0 ? positiveIndex : baseIndex;
    // Evaluate skips a layer at 0 until SetAnimationLayerBlend gives it a weight.
    layer.Blend = 0.0f;
    return slot;
}

GAnimationLayer& GModel::CheckedLayer(int32 layer)
{
    if (!AnimationLayers.IsValidIndex(layer))
    {
        G_LOG_LOCATION(kModelAnimationSource, "GModel::CheckedLayer");
        GLogger::Panic("Invalid animation layer: %d", layer);
    }
    return AnimationLayers[layer];
}

void GModel::RemoveAnimationLayer(int32 layer)
{
    // Called for its check alone, so that an invalid index panics before Remove sees it.
    CheckedLayer(layer);
    AnimationLayers.Remove(layer);
}

void GModel::SetAnimationLayerBlend(int32 layer, float blend)
{
    // The sign picks the positive or negative sequence and the magnitude is the weight. It is not
    // clamped, so beyond 1 the pose goes past the target.
    CheckedLayer(layer).Blend = blend;
}

// ---------------------------------------------------------------------------
// Evaluation.

void GModel::SelectVertexKeys(GModelNode& node, const GPVertexAnimation& track, float time) const
{
    // Keys must be in ascending order of time. Without keys the node keeps the selection it had.
    const GArray<GPVertexAnimationKey>& keys = track.Keys;
    if (keys.IsEmpty())
        return;
    GMorphSelection& morph = node.Morph;
    const int last = keys.GetCount() - 1;
    // One key alone, for times outside the track: the first or last key is held. The fields of the
    // second source are left as they were.
    auto single = [&morph](const GPVertexAnimationKey& key) {
        morph.Mode = 1;
        morph.SourceA = uint32(key.BufferHandle);
        morph.ValueA = key.ByteOffset;
        morph.Blend = 0.0f;
    };
    if (time <= keys[0].Time)
    {
        single(keys[0]);
        return;
    }
    if (time >= keys[last].Time)
    {
        single(keys[last]);
        return;
    }
    // The ends are dealt with above, so the scan stops with a.Time <= time < b.Time and the
    // divisor is positive. For keys at 0, 1 and 3 and a time of 1.5, k is 2 and Blend is 0.25.
    int k = 1;
    while (k < last && keys[k].Time <= time)
        ++k;
    const GPVertexAnimationKey& a = keys[k - 1];
    const GPVertexAnimationKey& b = keys[k];
    morph.Mode = 2;
    morph.SourceA = uint32(a.BufferHandle);
    morph.ValueA = a.ByteOffset;
    morph.SourceB = uint32(b.BufferHandle);
    morph.ValueB = b.ByteOffset;
    morph.Blend = (time - a.Time) / (b.Time - a.Time);
}

bool GModel::NodeFromBody(const GModelNode& node, const GPNodeProp& source, GMatrix3& slot) const
{
    // On false the slot is untouched and the caller works out the matrix from the node's own data.
    if (Physics == nullptr || node.BodyOwner < 0)
        return false;
    const GModelBody* body = Physics->GetNodeBody(node.BodyOwner);
    GMatrix3 pose;
    // A body that is only kinematic has neither follow bit, so it does not drive its node.
    if (body == nullptr || (body->Flags & GModelBody::FlagFollow) == 0 ||
        !Physics->GetNodeBodyPose(node.BodyOwner, pose))
        return false;
    // The body's pose holds no scale: the prototype's is put back before
    // the axis matrices, as for the model matrix.
    GMatrix3 scale, scaled, placed;
    scale.SetIdentity();
    scale.m[0] = scale.m[4] = scale.m[8] = Prototype->Scale;
    scale.Multiply(scaled, pose);
    AxisMatrix(*Prototype).Multiply(placed, scaled);
    if (body->OwnPose)
        slot = placed;
    else
        source.Local.Multiply(slot, placed);
    return true;
}

void GModel::Evaluate(const GMatrix3* parentMatrix, bool frame, uint32 options)
{
    // The frame and query matrices are two separate sets. One evaluation writes and reads a single
    // set, so a child never meets a parent matrix from the other.
    GMatrix3& modelSlot = frame ? FrameMatrix : QueryMatrix;
    auto slotOf = [frame](GModelNode& node) -> GMatrix3& { return frame ? node.FrameMatrix : node.QueryMatrix; };
    if (Broken)
    {
        // Identity nodes at the model's place: queries stay answerable.
        if (parentMatrix != nullptr)
            modelSlot = *parentMatrix;
        else
            Transform.ToMatrixScaled(modelSlot);
        for (GModelNode& node : Nodes)
            slotOf(node) = modelSlot;
        return;
    }

    // 1. The model matrix.
    if (parentMatrix != nullptr)
    {
        // Taken as it stands: the model's own transform, its sway and the axis matrix are all left
        // out.
        modelSlot = *parentMatrix;
    }
    else
    {
        // The sway turns a copy, so Transform keeps the upright rotation and the tilt does not
        // build up from one evaluation to the next.
        GTransform copy = Transform;
        if ((options & EvaluateSway) != 0 && (Flags & FlagSway) != 0)
        {
            const float t = float(double(Scene->GetSceneTime()) * 1e-6);
            // The different rates, 1.1 and 0.9, keep the tilt from tracing one fixed path, and
            // SwayPhase shifts models against each other.
            const float a = kSwayAmplitude * GMath::Sin(1.1f * t + SwayPhase);
            const float b = kSwayAmplitude * GMath::Cos(0.9f * t + SwayPhase);
            const float l2 = a * a + b * b;
            // Keeps the division by l away from zero: l is at least 1e-6 here.
            if (l2 >= 1e-12f)
            {
                const float l = std::sqrt(l2);
                GQuaternion q;
                // The axis is used as it stands, not normalised.
                q.FromAxisAngle(GVector3(b / l, 0.0f, -a * l), float(FastAtan(l)));
                copy.Rotation = q * copy.Rotation;
            }
        }
        GMatrix3 scaled;
        copy.ToMatrixScaled(scaled);
        AxisMatrix(*Prototype).Multiply(modelSlot, scaled);
    }

    const GArray<GPModelSequence>& table = Prototype->Sequences;
    const bool animated = !table.IsEmpty();

    // 2. Animated static models loop their first sequence by scene time.
    if ((options & EvaluateAutoLoop) != 0 && (Flags & FlagStatic) != 0 && animated)
    {
        // This overwrites the main sequence state, so whatever PlaySequence chose is lost. The
        // time is derived afresh from the scene's, so it gathers no error from step to step.
        const GPModelSequence& first = table[0];
        const float time = Remainder(float(double(Scene->GetSceneTime()) * 1e-6), first.Length);
        Sequence.Current = 0;
        Sequence.Time = time;
        // A first sequence that does not loop fades from its own end into its start. With a Length
        // of 4, an IntroLength of 0.5 and 8.1 seconds of scene time, Time is 0.1, PreviousTime 4.1
        // and Blend 0.2.
        if (first.NextSequence != kLoops && time < first.IntroLength)
        {
            Sequence.Previous = 0;
            Sequence.PreviousTime = time + first.Length;
            Sequence.Blend = time / first.IntroLength;
        }
        else
        {
            Sequence.Previous = -1;
            Sequence.Blend = 1.0f;
        }
        FrameStale = true;
    }

    // 3. The sequences the nodes read.
    const GPModelSequence* current = animated ? &table[Sequence.Current] : nullptr;
    const GPModelSequence* previous = animated && Sequence.Previous >= 0 ? &table[Sequence.Previous] : nullptr;
    // Stays the identity if node 0 takes its matrix from a body, as the loop then skips the step
    // that sets it.
    GMatrix3 rootInverse;
    rootInverse.SetIdentity();

    // Parents must come before their children, because a child reads the matrix its parent
    // received in this same pass. Nodes, Prototype->Nodes and NodeAnimations share one index.
    for (int i = 0; i < Nodes.GetCount(); ++i)
    {
        GModelNode& node = Nodes[i];
        const GPNodeProp& source = Prototype->Nodes[i];
        GMatrix3& slot = slotOf(node);
        const int32 parent = source.Parent;
        GMatrix3 offset;
        node.Offset.ToMatrixScaled(offset);

        if (!animated)
        {
            // A node driven by a body is where the body is.
            if (NodeFromBody(node, source, slot))
                continue;
            GMatrix3 local;
            offset.Multiply(local, source.Local);
            local.Multiply(slot, parent >= 0 ? slotOf(Nodes[parent]) : modelSlot);
            continue;
        }

        const GPAnimationNode& animation = current->NodeAnimations[i];
        // Done before the body test, so a node driven by a body still gets its vertex keys. Only
        // the current sequence counts; a cross-fade does not mix in keys of the previous one.
        if ((options & EvaluateVertexKeys) != 0 && animation.VertexTrack != nullptr)
            SelectVertexKeys(node, *animation.VertexTrack, Sequence.Time);
        if (NodeFromBody(node, source, slot))
            continue;

        // 4. Animated: every evaluation must run again next time.
        FrameStale = true;
        QueryStale = true;
        GTransform pose;
        pose.Position = PositionAt(animation, Sequence.Time);
        pose.Rotation = RotationAt(animation, Sequence.Time);
        if (previous != nullptr)
        {
            const GPAnimationNode& before = previous->NodeAnimations[i];
            const GVector3 p = PositionAt(before, Sequence.PreviousTime);
            const GQuaternion r = RotationAt(before, Sequence.PreviousTime);
            // At a Blend of 0 this is the previous pose, at 1 the current one.
            pose.Position = p + (pose.Position - p) * Sequence.Blend;
            pose.Rotation = GQuaternion::SlerpFast(r, pose.Rotation, Sequence.Blend);
        }

        // 5. Layers add the difference of two rest poses.
        for (int l = AnimationLayers.FindNextUsed(-1); l >= 0; l = AnimationLayers.FindNextUsed(l))
        {
            const GAnimationLayer& layer = AnimationLayers[l];
            // A layer made for a prototype with more sequences (before a
            // Replace) has nothing to add here.
            const int32 count = table.GetCount();
            // The indices are tested before they are used on the table below.
            if (layer.Blend == 0.0f || layer.BaseSequence >= count || layer.PositiveSequence >= count ||
                layer.NegativeSequence >= count)
                continue;
            const GPAnimationNode& base = table[layer.BaseSequence].NodeAnimations[i];
            const GPAnimationNode& target =
                table[layer.Blend > 0.0f ? layer.PositiveSequence : layer.NegativeSequence].NodeAnimations[i];
            const float w = std::fabs(layer.Blend);
            // The rotation from the base pose to the target pose; its power w is the share of it
            // to apply. Rest poses are compared, not tracks, so the contribution does not change
            // with the sequence time. Rotations do not commute, so the order of the layers
            // matters.
            const GQuaternion d = base.LocalNodeRotation.GetConjugate() * target.LocalNodeRotation;
            pose.Rotation = pose.Rotation * GQuaternion::Power(d, w);
            pose.Position = pose.Position + (target.LocalNodePosition - base.LocalNodePosition) * w;
        }

        // 6. The node's own matrix.
        GMatrix3 posed, withOffset, n;
        pose.ToMatrixScaled(posed);
        offset.Multiply(withOffset, posed);
        // The remnant comes from the current sequence alone and is not blended during a
        // cross-fade.
        withOffset.Multiply(n, animation.LocalNodeMatrixRemnant);

        // 7. Placement.
        if (parent >= 0)
        {
            const GMatrix3& above = slotOf(Nodes[parent]);
            // An exact comparison: a node with any other combination of flags inherits its
            // parent's whole matrix.
            if (animation.InheritanceFlags == kPositionOnlyInheritance)
            {
                // Rotation and scale come from the model matrix. The translation is then replaced
                // by the node's own position carried through the parent, so the node moves with
                // the parent without turning with it.
                n.Multiply(slot, modelSlot);
                slot.SetTranslation(above.TransformPoint(n.GetTranslation()));
            }
            else
            {
                n.Multiply(slot, above);
            }
        }
        else if (i == 0)
        {
            // Node 0 stays in animation space; the other roots are placed
            // relative to it, which takes root motion out of the animation.
            slot = n;
            float determinant = 0.0f;
            n.Inverse(rootInverse, &determinant);
            // A matrix that cannot be inverted leaves the other roots placed as if node 0 were the
            // identity.
            if (determinant == 0.0f)
                rootInverse.SetIdentity();
        }
        else
        {
            GMatrix3 relative;
            // If node 0 has moved 5 along x without turning and this root stands at 7, relative
            // holds 2, which the model matrix then places in the world.
            n.Multiply(relative, rootInverse);
            relative.Multiply(slot, modelSlot);
        }
    }
}
