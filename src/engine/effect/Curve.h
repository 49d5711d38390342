#pragma once
// Keyed curves: a parameter as a function of time.
//
// A prototype (GPCurveLinearScalar, GPCurveBezierScalar, GPCurveLinearColor)
// is the keyed description read with an effect file or built by the
// program; a live curve (GCurveLinearScalar, ...) is a small cursor over one
// prototype that a running component advances by the frame's time. Many
// live curves share one prototype; a live curve owns nothing.
//
// The evaluators rely on at least one key, keys in strictly increasing
// time, loop indices inside the key array and, for a Bezier curve, two
// helper values per segment (each inner control value times 3). Files can
// break every one of these, so a prototype read from outside is checked
// with GetProblem before use and refused when it answers one; the
// evaluators still never read outside the arrays or divide by zero when
// handed an unchecked curve.

#include <memory>

#include "core/dstruct/RTTI.h"
#include "core/math/Color.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

struct GPCurveScalarKey
{
    float Time = 0.0f;
    float Value = 0.0f;
};
G_RTTI_STRUCT(GPCurveScalarKey)

struct GPCurveColorKey
{
    float Time = 0.0f;
    GColor Value{0.0f, 0.0f, 0.0f, 1.0f};
};
G_RTTI_STRUCT(GPCurveColorKey)

class GCurveScalar;
class GCurveColor;

// One segment of a scalar curve at u in [0, 1], linear or cubic (a and b
// the segment's keys, h0 and h1 its helper values). The prototypes'
// evaluators and the sampler below share them: the same bits either way.
inline float GCurveLerpScalar(float a, float b, float u)
{
    return a + u * (b - a);
}
inline float GCurveCubicScalar(float a, float h0, float h1, float b, float u)
{
    const float s = 1.0f - u;
    return a * s * s * s + h0 * s * s * u + h1 * s * u * u + b * u * u * u;
}

// A scalar curve prototype read at many times in one walk (the particles of
// one system, oldest first): its kind resolved once, and the segment of the
// last time kept as the start of the next search, so that nearby times cost
// no search and no virtual call. Answers exactly what the prototype's
// Evaluate answers. It points into the prototype's keys: make one for a
// walk and keep it no longer than the prototype stays unchanged.
class GCurveScalarSampler
{
public:
    // The curve that is this value everywhere.
    explicit GCurveScalarSampler(float constant = 0.0f) : Constant(constant) {}
    // helpers: null for a linear curve, else two per segment.
    GCurveScalarSampler(const GArray<GPCurveScalarKey>& keys, const GArray<float>* helpers);

    bool IsConstant() const { return Count <= 1; }
    [[gnu::always_inline]] float Sample(float t)
    {
        if (Count <= 1)
            return Constant;
        // Inside the last segment: no search (with keys in order, the
        // first key later than t is that segment's end).
        if (Ordered && !(Keys[Segment - 1].Time > t) && Keys[Segment].Time > t)
            return SegmentValue(Segment, t);
        return SearchAndSample(t);
    }

private:
    const GPCurveScalarKey* Keys = nullptr;
    const float* Helpers = nullptr;
    int32 Count = 0;
    int32 HelperCount = 0;
    int32 Segment = 1;
    bool Ordered = true;
    float Constant;

    // The value in segment i (keys i − 1 and i) at t, as the evaluators
    // give it.
    float SegmentValue(int32 i, float t) const
    {
        const GPCurveScalarKey* k = Keys;
        const float span = k[i].Time - k[i - 1].Time;
        const float u = span > 0.0f ? (t - k[i - 1].Time) / span : 1.0f;
        if (2 * i - 1 >= HelperCount)
            return GCurveLerpScalar(k[i - 1].Value, k[i].Value, u);
        return GCurveCubicScalar(k[i - 1].Value, Helpers[2 * i - 2], Helpers[2 * i - 1], k[i].Value, u);
    }
    // Before the first key, after the last, or in another segment.
    float SearchAndSample(float t);
};

class GPCurveScalar
{
public:
    virtual ~GPCurveScalar() = default;
    // A new live curve of the matching kind, positioned at its start.
    virtual std::unique_ptr<GCurveScalar> CreateInstance() const = 0;
    // The value at absolute time t; touches no live curve.
    virtual float Evaluate(float t) const = 0;
    // Evaluate for a walk over many times (GCurveScalarSampler).
    virtual GCurveScalarSampler GetSampler() const = 0;
    // Null when the curve is usable, otherwise why it is not.
    virtual const char* GetProblem() const = 0;
};
G_RTTI_CLASS(GPCurveScalar)

class GPCurveLinearScalar : public GPCurveScalar
{
public:
    GPCurveLinearScalar();
    // One key {0, firstValue}: the components' constant default curves.
    explicit GPCurveLinearScalar(float firstValue);
    std::unique_ptr<GCurveScalar> CreateInstance() const override;
    float Evaluate(float t) const override;
    GCurveScalarSampler GetSampler() const override { return GCurveScalarSampler(Keys, nullptr); }
    const char* GetProblem() const override;

    int32 LoopStart = -1;
    int32 LoopEnd = -1;
    GArray<GPCurveScalarKey> Keys;
};
G_RTTI_CLASS(GPCurveLinearScalar)

class GPCurveBezierScalar : public GPCurveScalar
{
public:
    GPCurveBezierScalar();
    explicit GPCurveBezierScalar(float firstValue);
    std::unique_ptr<GCurveScalar> CreateInstance() const override;
    float Evaluate(float t) const override;
    GCurveScalarSampler GetSampler() const override { return GCurveScalarSampler(Keys, &HelperKeys); }
    const char* GetProblem() const override;

    int32 LoopStart = -1;
    int32 LoopEnd = -1;
    GArray<GPCurveScalarKey> Keys;
    // Two per segment: the segment's inner control values, each times 3.
    GArray<float> HelperKeys;
};
G_RTTI_CLASS(GPCurveBezierScalar)

class GPCurveColor
{
public:
    virtual ~GPCurveColor() = default;
    virtual std::unique_ptr<GCurveColor> CreateInstance() const = 0;
    virtual GColor Evaluate(float t) const = 0;
    virtual const char* GetProblem() const = 0;
};
G_RTTI_CLASS(GPCurveColor)

class GPCurveLinearColor : public GPCurveColor
{
public:
    GPCurveLinearColor();
    std::unique_ptr<GCurveColor> CreateInstance() const override;
    GColor Evaluate(float t) const override;
    const char* GetProblem() const override;

    int32 LoopStart = -1;
    int32 LoopEnd = -1;
    GArray<GPCurveColorKey> Keys;
};
G_RTTI_CLASS(GPCurveLinearColor)

// ---------------------------------------------------------------------------
// Live curves.

class GCurve
{
public:
    virtual ~GCurve() = default;
};

class GCurveScalar : public GCurve
{
public:
    // Back to the first key; the loop as the prototype says.
    virtual void Reset() = 0;
    // The curve then runs on past its loop to the end.
    virtual void StopLooping() = 0;
    // Moves the clock on by dt and answers the new value.
    virtual float Advance(float dt) = 0;
    // Advance (dt) times dt: a rate curve's count over the step.
    virtual float AdvanceScaled(float dt) { return Advance(dt) * dt; }
    virtual float Evaluate(float t) const = 0;
    // Seeks to t (always interpolating linearly) and answers the value.
    virtual float SetTime(float t) = 0;
    virtual float GetValue() const = 0;
};

class GCurveColor : public GCurve
{
public:
    virtual void Reset() = 0;
    virtual void StopLooping() = 0;
    virtual const GColor& Advance(float dt) = 0;
    virtual GColor Evaluate(float t) const = 0;
    virtual const GColor& SetTime(float t) = 0;
    virtual const GColor& GetValue() const = 0;
};

// The clock and the key search that every kind shares; only the
// interpolation inside a segment differs (Interpolate).
template <typename T, typename P, typename Base> class GCurveTemplate : public Base
{
public:
    explicit GCurveTemplate(const P* prototype) : Prototype(prototype) { ResetClock(); }

    int32 KeyIndex = 0;
    float Time = 0.0f;
    T Value{};
    bool Looping = false;
    const P* Prototype;

protected:
    void ResetClock();
    void AdvanceClock(float dt);
    void SeekClock(float t);
    // The value between keys i − 1 and i at u in [0, 1].
    virtual T Interpolate(int32 i, float u) const;
};

class GCurveLinearScalar : public GCurveTemplate<float, GPCurveLinearScalar, GCurveScalar>
{
public:
    explicit GCurveLinearScalar(const GPCurveLinearScalar* prototype) : GCurveTemplate(prototype) {}
    void Reset() override { ResetClock(); }
    void StopLooping() override { Looping = false; }
    float Advance(float dt) override;
    float Evaluate(float t) const override { return Prototype->Evaluate(t); }
    float SetTime(float t) override;
    float GetValue() const override { return Value; }
};

class GCurveBezierScalar : public GCurveTemplate<float, GPCurveBezierScalar, GCurveScalar>
{
public:
    explicit GCurveBezierScalar(const GPCurveBezierScalar* prototype) : GCurveTemplate(prototype) {}
    void Reset() override { ResetClock(); }
    void StopLooping() override { Looping = false; }
    float Advance(float dt) override;
    float Evaluate(float t) const override { return Prototype->Evaluate(t); }
    float SetTime(float t) override;
    float GetValue() const override { return Value; }

protected:
    float Interpolate(int32 i, float u) const override;
};

class GCurveLinearColor : public GCurveTemplate<GColor, GPCurveLinearColor, GCurveColor>
{
public:
    explicit GCurveLinearColor(const GPCurveLinearColor* prototype) : GCurveTemplate(prototype) {}
    void Reset() override { ResetClock(); }
    void StopLooping() override { Looping = false; }
    const GColor& Advance(float dt) override;
    GColor Evaluate(float t) const override { return Prototype->Evaluate(t); }
    const GColor& SetTime(float t) override;
    const GColor& GetValue() const override { return Value; }
};

// ---------------------------------------------------------------------------
// The key editor the program uses when it builds a Bezier curve itself
// (the default timing curves of a camera curve): adds keys in time order
// and recomputes the helper values for a C1 spline through them.

class GCurveBezierScalarEditor : public GCurveBezierScalar
{
public:
    explicit GCurveBezierScalarEditor(GPCurveBezierScalar* prototype);

    // The new key's index, or −1 when its time is 0 or less or equals an
    // existing key's time (the curve is then unchanged).
    int32 AddKey(const GPCurveScalarKey& key);
    // A C1 cubic through the keys: three-point tangents inside, natural
    // ends; a two-key curve eases with zero slope at both ends.
    void RecomputeHelperKeys();

    struct GHistoryRecord
    {
        int32 Operation = 0; // 0 insert before an existing key, 1 append
        int32 Sequence = 0;
        int32 KeyIndex = 0;
        GPCurveScalarKey Key;
    };
    enum : int32
    {
        kHistoryInsert = 0,
        kHistoryAppend = 1,
    };

    GArray<GHistoryRecord> History;
    int32 HistoryPosition = 0;
    int32 HistoryEnd = 0;
    int32 HistorySequence = 0;
    bool Recording = true;
    GArray<int32> SelectedKeys;
    int32 CurrentKey = -1;
    float LimitHigh = 0.0f;
    float LimitLow = 0.0f;
    float LimitSpan = 0.0f;

private:
    void PushHistory(int32 operation, int32 index, const GPCurveScalarKey& key);
    GPCurveBezierScalar* Editable;
};

// Checks shared by every reader of keyed curves: null when usable.
const char* GetScalarKeysProblem(const GArray<GPCurveScalarKey>& keys, int32 loopStart, int32 loopEnd);
