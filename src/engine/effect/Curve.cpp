/*
 * Evaluates, advances, checks and edits keyed curves. The prototypes' Evaluate functions are
 * stateless: they clamp outside the key range, find the segment holding t, and blend it linearly
 * or cubically. Live curves instead keep a KeyIndex and Time that move forward from frame to frame
 * and wrap at the loop, calling the virtual Interpolate for the blend. The sampler repeats the
 * stateless search with a remembered segment, so any change to the clamping or search rules must
 * be made in both places. The editor writes keys into a Bezier prototype and must rebuild the
 * helper values after each insertion, since every segment reads two of them by position.
 */
#include "engine/effect/Curve.h"

#include <cmath>

namespace
{
float LerpCurveValue(float a, float b, float u)
{
    return GCurveLerpScalar(a, b, u);
}

// Alpha is blended like the other channels. The overload pair lets the templates below call one
// name for both value types.
GColor LerpCurveValue(const GColor& a, const GColor& b, float u)
{
    return GColor(a.r + u * (b.r - a.r), a.g + u * (b.g - a.g), a.b + u * (b.b - a.b), a.a + u * (b.a - a.a));
}

// The answer for a curve without keys: 0 for a scalar, opaque black for a color, matching the
// default of GPCurveColorKey.
template <typename T> T ZeroCurveValue()
{
    if constexpr (std::is_same_v<T, GColor>)
        return GColor(0.0f, 0.0f, 0.0f, 1.0f);
    else
        return T{};
}

// The first key index from 1 whose time is greater than t, or n.
template <typename K> int32 FindCurveSegment(const GArray<K>& keys, float t)
{
    const int32 n = keys.GetCount();
    int32 i = 1;
    // A key exactly at t counts as passed, so with keys at 0, 1 and 3 and t = 1 the answer is 2,
    // at fraction 0. The negated comparison also sends a t that is not a number to n, where
    // callers answer the last key's value.
    while (i < n && !(keys[i].Time > t))
        ++i;
    return i;
}

// u inside segment i; a segment without length (refused from files) gives
// its end rather than a division by zero.
template <typename K> float CurveSegmentFraction(const GArray<K>& keys, int32 i, float t)
{
    const float span = keys[i].Time - keys[i - 1].Time;
    return span > 0.0f ? (t - keys[i - 1].Time) / span : 1.0f;
}

// Segment i joins keys i − 1 and i and owns helpers 2i − 2 and 2i − 1, so segment 2 reads helpers
// 2 and 3. Because helpers are stored times 3, the cubic needs no factor of 3 on its middle terms.
float BezierSegmentValue(const GArray<GPCurveScalarKey>& keys, const GArray<float>& helpers, int32 i, float u)
{
    // Helper values missing (refused from files): the segment is linear.
    if (2 * i - 1 >= helpers.GetCount())
        return LerpCurveValue(keys[i - 1].Value, keys[i].Value, u);
    return GCurveCubicScalar(keys[i - 1].Value, helpers[2 * i - 2], helpers[2 * i - 1], keys[i].Value, u);
}

// Clamps first, so that segment is called only with i from 1 to n − 1. The caller's lambda
// supplies the blend, which keeps linear, Bezier and color curves on one search.
template <typename K, typename Lerp> auto EvaluateCurveKeys(const GArray<K>& keys, float t, Lerp segment)
{
    using V = decltype(keys[0].Value);
    const int32 n = keys.GetCount();
    if (n == 0)
        return ZeroCurveValue<std::remove_cv_t<std::remove_reference_t<V>>>();
    if (n == 1 || t > keys[n - 1].Time)
        return keys[n - 1].Value;
    if (keys[0].Time > t)
        return keys[0].Value;
    const int32 i = FindCurveSegment(keys, t);
    // Reached when t equals the last key's time, which the strict test above lets through.
    if (i >= n)
        return keys[n - 1].Value;
    return segment(i, CurveSegmentFraction(keys, i, t));
}

// Checks run in order: at least one key, finite times, strictly increasing times, then the loop.
// The later Bezier helper count relies on the first of these.
template <typename K> const char* GetCurveKeysProblem(const GArray<K>& keys, int32 loopStart, int32 loopEnd)
{
    const int32 n = keys.GetCount();
    if (n == 0)
        return "a curve has no keys";
    for (int32 i = 0; i < n; ++i)
        if (!std::isfinite(keys[i].Time))
            return "a curve key's time is not a number";
    for (int32 i = 1; i < n; ++i)
        if (!(keys[i].Time > keys[i - 1].Time))
            return "a curve's key times do not strictly increase";
    // An index of −1 or an end before the start means no loop, so LoopStart 3 with LoopEnd 1
    // passes unchecked. Equal indices are a valid loop that holds at that key. ResetClock applies
    // the same conditions and must stay in step.
    const bool loops = loopStart != -1 && loopEnd != -1 && loopEnd >= loopStart;
    if (loops && (loopStart < 0 || loopEnd >= n))
        return "a curve's loop names a key it does not have";
    return nullptr;
}
} // namespace

const char* GetScalarKeysProblem(const GArray<GPCurveScalarKey>& keys, int32 loopStart, int32 loopEnd)
{
    return GetCurveKeysProblem(keys, loopStart, loopEnd);
}

GCurveScalarSampler::GCurveScalarSampler(const GArray<GPCurveScalarKey>& keys, const GArray<float>* helpers)
    : Keys(keys.GetData()), Helpers(helpers != nullptr ? helpers->GetData() : nullptr), Count(keys.GetCount()),
      HelperCount(helpers != nullptr ? helpers->GetCount() : 0),
      // No key: 0, as the evaluators answer; one key: its value.
      Constant(keys.IsEmpty() ? 0.0f : keys[keys.GetCount() - 1].Value)
{
    // Keys out of order (refused from files) are searched from the start.
    for (int32 i = 1; i < Count && Ordered; ++i)
        Ordered = keys[i].Time > keys[i - 1].Time;
}

// Needs at least two keys, which Sample ensures by answering Constant for fewer. The two clamps
// return without touching Segment, so it stays within 1 to n − 1.
float GCurveScalarSampler::SearchAndSample(float t)
{
    const GPCurveScalarKey* k = Keys;
    const int32 n = Count;
    if (t > k[n - 1].Time)
        return k[n - 1].Value;
    if (k[0].Time > t)
        return k[0].Value;
    // The first key from 1 later than t, as the evaluators search it; keys
    // in order let the search start at the last segment.
    int32 i = 1;
    // Steps back only while the segment's start is later than t. With keys at 0, 1, 2 and 3,
    // Segment 3 and t = 0.5, i goes 3, 2, 1; the forward loop below then stops at once. Unordered
    // keys start at 1 to find the same first match as FindCurveSegment.
    if (Ordered)
        for (i = Segment; i > 1 && k[i - 1].Time > t;)
            --i;
    while (i < n && !(k[i].Time > t))
        ++i;
    if (i >= n)
        return k[n - 1].Value;
    // Sample indexes the keys with this value unchecked, so only an index below n may be stored.
    Segment = i;
    return SegmentValue(i, t);
}

// ---------------------------------------------------------------------------
// Prototypes.

GPCurveLinearScalar::GPCurveLinearScalar() : GPCurveLinearScalar(0.0f) {}

GPCurveLinearScalar::GPCurveLinearScalar(float firstValue)
{
    Keys.Add(GPCurveScalarKey{0.0f, firstValue});
}

std::unique_ptr<GCurveScalar> GPCurveLinearScalar::CreateInstance() const
{
    // The live curve keeps a plain pointer to this prototype, which must outlive it.
    return std::make_unique<GCurveLinearScalar>(this);
}

float GPCurveLinearScalar::Evaluate(float t) const
{
    return EvaluateCurveKeys(Keys, t,
                             [this](int32 i, float u) { return LerpCurveValue(Keys[i - 1].Value, Keys[i].Value, u); });
}

const char* GPCurveLinearScalar::GetProblem() const
{
    return GetCurveKeysProblem(Keys, LoopStart, LoopEnd);
}

GPCurveBezierScalar::GPCurveBezierScalar() : GPCurveBezierScalar(0.0f) {}

GPCurveBezierScalar::GPCurveBezierScalar(float firstValue)
{
    // One key has no segment, so HelperKeys stays empty and already satisfies GetProblem's count
    // of 2 × (1 − 1) = 0.
    Keys.Add(GPCurveScalarKey{0.0f, firstValue});
}

std::unique_ptr<GCurveScalar> GPCurveBezierScalar::CreateInstance() const
{
    return std::make_unique<GCurveBezierScalar>(this);
}

float GPCurveBezierScalar::Evaluate(float t) const
{
    return EvaluateCurveKeys(Keys, t, [this](int32 i, float u) { return BezierSegmentValue(Keys, HelperKeys, i, u); });
}

const char* GPCurveBezierScalar::GetProblem() const
{
    if (const char* problem = GetCurveKeysProblem(Keys, LoopStart, LoopEnd))
        return problem;
    // Runs after the key check, so the key count is at least 1 here.
    if (HelperKeys.GetCount() != 2 * (Keys.GetCount() - 1))
        return "a Bezier curve's helper keys do not match its keys";
    return nullptr;
}

GPCurveLinearColor::GPCurveLinearColor()
{
    Keys.Add(GPCurveColorKey{0.0f, GColor(0.0f, 0.0f, 0.0f, 1.0f)});
}

std::unique_ptr<GCurveColor> GPCurveLinearColor::CreateInstance() const
{
    return std::make_unique<GCurveLinearColor>(this);
}

GColor GPCurveLinearColor::Evaluate(float t) const
{
    return EvaluateCurveKeys(Keys, t,
                             [this](int32 i, float u) { return LerpCurveValue(Keys[i - 1].Value, Keys[i].Value, u); });
}

const char* GPCurveLinearColor::GetProblem() const
{
    return GetCurveKeysProblem(Keys, LoopStart, LoopEnd);
}

// ---------------------------------------------------------------------------
// Live curves.

template <typename T, typename P, typename Base> void GCurveTemplate<T, P, Base>::ResetClock()
{
    const auto& keys = Prototype->Keys;
    KeyIndex = 0;
    if (keys.IsEmpty())
    {
        Time = 0.0f;
        Value = ZeroCurveValue<T>();
        Looping = false;
        return;
    }
    Time = keys[0].Time;
    Value = keys[0].Value;
    Looping = Prototype->LoopStart != -1 && Prototype->LoopEnd != -1 && Prototype->LoopEnd >= Prototype->LoopStart &&
              Prototype->LoopStart >= 0 && Prototype->LoopEnd < keys.GetCount();
}

template <typename T, typename P, typename Base> T GCurveTemplate<T, P, Base>::Interpolate(int32 i, float u) const
{
    return LerpCurveValue(Prototype->Keys[i - 1].Value, Prototype->Keys[i].Value, u);
}

// KeyIndex names the key that ends the current segment: 0 before any segment is entered, n once
// the curve has run out. In that last state Time stands still and the last value holds until a
// reset or a seek.
template <typename T, typename P, typename Base> void GCurveTemplate<T, P, Base>::AdvanceClock(float dt)
{
    const auto& keys = Prototype->Keys;
    const int32 n = keys.GetCount();
    if (n == 0)
        return;
    if (n == 1 || KeyIndex >= n)
    {
        Value = keys[n - 1].Value;
        return;
    }
    Time += dt;
    if (Time <= keys[0].Time)
    {
        Value = keys[0].Value;
        return;
    }
    // A looping curve must not be clamped here, because the loop below folds its time back.
    if (!Looping && Time > keys[n - 1].Time)
    {
        Value = keys[n - 1].Value;
        return;
    }
    const int32 loopStart = Prototype->LoopStart;
    const int32 loopEnd = Prototype->LoopEnd;
    while (Time > keys[KeyIndex].Time)
    {
        if (Looping && KeyIndex == loopEnd)
        {
            // A loop without length (refused from files) holds as well.
            if (loopStart == KeyIndex || !(keys[loopEnd].Time > keys[loopStart].Time))
            {
                Time = keys[KeyIndex].Time;
                Value = keys[KeyIndex].Value;
                return;
            }
            const float span = keys[loopEnd].Time - keys[loopStart].Time;
            // Whole turns at once: a huge step over a short loop must not
            // spin here for every turn.
            if (span > 0.0f)
            {
                // Leaves an excess of more than 0 and at most one span, which the subtraction
                // below brings inside the loop. With keys at 0, 1 and 3, a loop from key 0 to key
                // 2 and Time 11, the excess is 8 and the span 3: turns is 2, Time becomes 5, then
                // 2, and the walk ends in segment 2 at fraction 0.5.
                const float turns = std::ceil((Time - keys[loopEnd].Time) / span) - 1.0f;
                if (turns > 0.0f)
                    Time -= turns * span;
            }
            // The increment below then enters the segment that starts at loopStart.
            KeyIndex = loopStart;
            Time -= span;
        }
        KeyIndex += 1;
        // Happens while Looping is set if a seek placed KeyIndex beyond loopEnd: the loop is never
        // met again and the curve runs to its end.
        if (KeyIndex >= n)
        {
            Value = keys[n - 1].Value;
            return;
        }
    }
    // Only a Time that is not a number gets here with index 0; interpolating would read key −1.
    if (KeyIndex == 0)
    {
        Value = keys[0].Value;
        return;
    }
    Value = Interpolate(KeyIndex, CurveSegmentFraction(keys, KeyIndex, Time));
}

// Takes t as absolute time and does not fold it into the loop.
template <typename T, typename P, typename Base> void GCurveTemplate<T, P, Base>::SeekClock(float t)
{
    const auto& keys = Prototype->Keys;
    const int32 n = keys.GetCount();
    if (n == 0)
        return;
    if (n == 1)
    {
        Value = keys[0].Value;
        return;
    }
    Time = t;
    if (t > keys[n - 1].Time)
    {
        // Marks the curve as run out, so a following Advance keeps the last value.
        KeyIndex = n;
        Value = keys[n - 1].Value;
        return;
    }
    if (keys[0].Time > t)
    {
        KeyIndex = 0;
        Value = keys[0].Value;
        return;
    }
    const int32 i = FindCurveSegment(keys, t);
    if (i >= n)
    {
        Value = keys[n - 1].Value;
        return;
    }
    KeyIndex = i;
    // Calls the linear blend directly instead of Interpolate; a Bezier curve returns to its cubic
    // at the next Advance inside a segment.
    Value = LerpCurveValue(keys[i - 1].Value, keys[i].Value, CurveSegmentFraction(keys, i, t));
}

// The template's members are defined only in this source file while the header's inline
// constructors and Reset use them, so each new kind of curve needs its own instantiation here.
template class GCurveTemplate<float, GPCurveLinearScalar, GCurveScalar>;
template class GCurveTemplate<float, GPCurveBezierScalar, GCurveScalar>;
template class GCurveTemplate<GColor, GPCurveLinearColor, GCurveColor>;

float GCurveLinearScalar::Advance(float dt)
{
    AdvanceClock(dt);
    return Value;
}

float GCurveLinearScalar::SetTime(float t)
{
    SeekClock(t);
    return Value;
}

float GCurveBezierScalar::Advance(float dt)
{
    AdvanceClock(dt);
    return Value;
}

float GCurveBezierScalar::SetTime(float t)
{
    SeekClock(t);
    return Value;
}

float GCurveBezierScalar::Interpolate(int32 i, float u) const
{
    return BezierSegmentValue(Prototype->Keys, Prototype->HelperKeys, i, u);
}

const GColor& GCurveLinearColor::Advance(float dt)
{
    AdvanceClock(dt);
    return Value;
}

const GColor& GCurveLinearColor::SetTime(float t)
{
    SeekClock(t);
    return Value;
}

// ---------------------------------------------------------------------------
// Editor.

GCurveBezierScalarEditor::GCurveBezierScalarEditor(GPCurveBezierScalar* prototype)
    : GCurveBezierScalar(prototype), Editable(prototype)
{
}

// Writes at HistoryPosition and pulls HistoryEnd back to it, so records beyond an earlier position
// no longer count, although the array is not shortened. The sequence number keeps rising even when
// a slot is overwritten.
void GCurveBezierScalarEditor::PushHistory(int32 operation, int32 index, const GPCurveScalarKey& key)
{
    if (!Recording)
        return;
    GHistoryRecord record{operation, HistorySequence, index, key};
    if (HistoryPosition == History.GetCount())
        History.Add(record);
    else
        History[HistoryPosition] = record;
    HistoryPosition += 1;
    HistoryEnd = HistoryPosition;
    HistorySequence += 1;
}

int32 GCurveBezierScalarEditor::AddKey(const GPCurveScalarKey& key)
{
    // Written as a negation so that a time that is not a number is refused too.
    if (!(key.Time > 0.0f))
        return -1;
    GArray<GPCurveScalarKey>& keys = Editable->Keys;
    int32 at = -1;
    for (int32 i = 0; i < keys.GetCount(); ++i)
    {
        if (keys[i].Time == key.Time)
            return -1;
        if (keys[i].Time > key.Time)
        {
            at = i;
            break;
        }
    }
    int32 index;
    if (at >= 0)
    {
        keys.Insert(at);
        keys[at] = key;
        PushHistory(kHistoryInsert, at, key);
        // Everything that names a key by index moves up with the keys behind the insertion.
        // Inserting time 1 between keys at 0 and 2 gives at = 1, and a LoopEnd of 1 becomes 2. An
        // unset loop index of −1 is below any insertion point and stays; an append moves nothing.
        for (int32& selected : SelectedKeys)
            if (selected >= at)
                selected += 1;
        if (CurrentKey != -1 && CurrentKey >= at)
            CurrentKey += 1;
        if (Editable->LoopStart >= at)
            Editable->LoopStart += 1;
        if (Editable->LoopEnd >= at)
            Editable->LoopEnd += 1;
        index = at;
    }
    else
    {
        index = keys.Add(key);
        PushHistory(kHistoryAppend, index, key);
    }
    RecomputeHelperKeys();
    return index;
}

void GCurveBezierScalarEditor::RecomputeHelperKeys()
{
    const GArray<GPCurveScalarKey>& k = Editable->Keys;
    GArray<float>& h = Editable->HelperKeys;
    const int32 n = k.GetCount();
    if (n <= 1)
    {
        h.Resize(0);
        return;
    }
    h.Resize(2 * (n - 1));
    GArray<float> d;
    d.Resize(n);
    for (int32 i = 1; i <= n - 2; ++i)
    {
        const float before = k[i].Time - k[i - 1].Time;
        const float after = k[i + 1].Time - k[i].Time;
        const float both = k[i + 1].Time - k[i - 1].Time;
        // Weights each neighbouring slope by the length of the opposite segment, so the shorter
        // side counts more. For keys (0, 0), (1, 3) and (3, 3) the slopes are 3 and 0, d is 2, and
        // the helpers around the middle key are 9 − 2 = 7 and 9 + 4 = 13.
        d[i] = (k[i + 1].Value - k[i].Value) * before / (after * both) +
               (k[i].Value - k[i - 1].Value) * after / (before * both);
        h[2 * i - 1] = 3.0f * k[i].Value - before * d[i];
        h[2 * i] = 3.0f * k[i].Value + after * d[i];
    }
    // Must return before the end formulas, which need the tangent of an inner key, and two keys
    // have none.
    if (n == 2)
    {
        h[0] = 3.0f * k[0].Value;
        h[1] = 3.0f * k[1].Value;
        return;
    }
    const float first = k[1].Time - k[0].Time;
    const float firstSlope = (k[1].Value - k[0].Value) / first;
    // Makes the second derivative zero at the first key. In the example above the slope is 3 and
    // d[1] is 2, so d0 is 3.5 and h[0] is 3.5; the far end gives dn = −1 and h[3] = 11.
    const float d0 = firstSlope - (d[1] - firstSlope) * 0.5f;
    h[0] = 3.0f * k[0].Value + first * d0;
    const float last = k[n - 1].Time - k[n - 2].Time;
    const float lastSlope = (k[n - 1].Value - k[n - 2].Value) / last;
    const float dn = lastSlope - (d[n - 2] - lastSlope) * 0.5f;
    h[2 * n - 3] = 3.0f * k[n - 1].Value - last * dn;
}

// ---------------------------------------------------------------------------
// Class records.

G_RTTI_DESCRIBE(GPCurveScalarKey)
{
    G_RTTI_MEMBER(Time);
    G_RTTI_MEMBER(Value);
}

G_RTTI_DESCRIBE(GPCurveColorKey)
{
    G_RTTI_MEMBER(Time);
    G_RTTI_MEMBER(Value);
}

G_RTTI_DESCRIBE(GPCurveScalar)
{
    rtti.Children<GPCurveLinearScalar, GPCurveBezierScalar>();
}

G_RTTI_DESCRIBE(GPCurveLinearScalar)
{
    rtti.Base<GPCurveScalar>();
    G_RTTI_MEMBER(LoopStart);
    G_RTTI_MEMBER(LoopEnd);
    G_RTTI_MEMBER(Keys);
}

G_RTTI_DESCRIBE(GPCurveBezierScalar)
{
    rtti.Base<GPCurveScalar>();
    G_RTTI_MEMBER(LoopStart);
    G_RTTI_MEMBER(LoopEnd);
    G_RTTI_MEMBER(Keys);
    // Recorded separately from Keys, so the two can disagree after reading; GetProblem compares
    // their counts.
    G_RTTI_MEMBER(HelperKeys);
}

G_RTTI_DESCRIBE(GPCurveColor)
{
    rtti.Children<GPCurveLinearColor>();
}

G_RTTI_DESCRIBE(GPCurveLinearColor)
{
    rtti.Base<GPCurveColor>();
    G_RTTI_MEMBER(LoopStart);
    G_RTTI_MEMBER(LoopEnd);
    G_RTTI_MEMBER(Keys);
}
