/*
 * Checks keyframe curves as prototypes, which hold the keys and answer Evaluate for a given time,
 * and as live curves, which keep a clock and key index of their own. Helpers build the prototypes;
 * the tests then step live curves with Advance, seek with SetTime and restart with Reset. Two
 * rules underlie many expected numbers: a live clock starts at the first key's time, and a Bezier
 * curve needs two helper keys per segment. Further tests cover the editor, the text round trip,
 * malformed curves and the sampler, which must match Evaluate bit for bit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/io/Stream.h"
#include "engine/effect/Curve.h"

namespace
{
GPCurveLinearScalar LinearCurve(std::initializer_list<GPCurveScalarKey> keys, int32 loopStart = -1,
                                int32 loopEnd = -1)
{
    GPCurveLinearScalar curve;
    // Whatever key the constructor made is dropped, so the curve holds exactly the listed keys and
    // an empty list gives a curve with none.
    curve.Keys.Clear();
    for (const GPCurveScalarKey& key : keys)
        curve.Keys.Add(key);
    curve.LoopStart = loopStart;
    curve.LoopEnd = loopEnd;
    return curve;
}

// A Bezier curve through the keys, its helper values made by the editor.
void MakeBezier(GPCurveBezierScalar& curve, std::initializer_list<GPCurveScalarKey> keys)
{
    GCurveBezierScalarEditor editor(&curve);
    bool first = true;
    for (const GPCurveScalarKey& key : keys)
    {
        // A new curve already has a key, and the editor refuses one at time 0, so the first key
        // overwrites Keys[0] directly instead of going through AddKey.
        if (first)
            curve.Keys[0] = key;
        else
            EXPECT_GE(editor.AddKey(key), 0);
        first = false;
    }
    // The direct write to Keys[0] bypassed the editor, so the helper values are computed once more
    // when all the keys are in place.
    editor.RecomputeHelperKeys();
}

// One row of the Advance table: Steps are applied in order to a single live curve, and Expected is
// the value after the last of them.
struct AdvanceCase
{
    const char* Name;
    std::vector<GPCurveScalarKey> Keys;
    int32 LoopStart, LoopEnd;
    std::vector<float> Steps;
    float Expected;
};
} // namespace

TEST(CurveTest, LiveLinearCurveAdvancesAsTheTableSays)
{
    const std::vector<GPCurveScalarKey> ramp{{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}};
    // In the loop from key 1 to key 3 the clock wraps by 2. A step of 3.5 passes the end at 3 by
    // 0.5 and lands on 1.5, value 15. Steps 0.5 and 1000.5 reach 1001, which is 499 whole turns
    // past 3, and the expected 30 shows that landing exactly on the end gives the end's value, not
    // the start's 10.
    const std::vector<AdvanceCase> cases{
        {"one key is a constant", {{0.5f, 7}}, -1, -1, {0.25f, 3.0f}, 7},
        {"before the first key", {{1, 5}, {2, 9}}, -1, -1, {-0.5f}, 5},
        {"at exactly the first key", {{1, 5}, {2, 9}}, -1, -1, {0.0f}, 5},
        {"after the last key", {{0, 1}, {1, 3}}, -1, -1, {0.5f, 2.0f, 1.0f}, 3},
        {"midway", ramp, -1, -1, {1.25f}, 12.5f},
        {"several keys in one step", ramp, -1, -1, {3.5f}, 35},
        {"hold point", ramp, 2, 2, {1.0f, 5.0f}, 20},
        {"loop from key 1 to key 3", ramp, 1, 3, {3.5f}, 15},
        {"many loop turns in one step", ramp, 1, 3, {0.5f, 1000.5f}, 30},
        {"loop end before loop start: no loop", ramp, 3, 1, {10.0f}, 40},
        {"loop start -1: no loop", ramp, -1, 3, {10.0f}, 40},
    };
    for (const AdvanceCase& c : cases)
    {
        GPCurveLinearScalar prototype;
        prototype.Keys.Clear();
        for (const GPCurveScalarKey& key : c.Keys)
            prototype.Keys.Add(key);
        prototype.LoopStart = c.LoopStart;
        prototype.LoopEnd = c.LoopEnd;
        ASSERT_EQ(prototype.GetProblem(), nullptr) << c.Name;
        std::unique_ptr<GCurveScalar> live = prototype.CreateInstance();
        float value = live->GetValue();
        for (float dt : c.Steps)
            value = live->Advance(dt);
        EXPECT_FLOAT_EQ(value, c.Expected) << c.Name;
        // GetValue must repeat what the last Advance returned, without moving the clock.
        EXPECT_FLOAT_EQ(live->GetValue(), c.Expected) << c.Name;
    }
}

TEST(CurveTest, LoopLeavesTheClockInsideTheLoop)
{
    GPCurveLinearScalar prototype = LinearCurve({{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}}, 1, 3);
    GCurveLinearScalar live(&prototype);
    EXPECT_FLOAT_EQ(live.Advance(3.5f), 15.0f);
    // KeyIndex names the key that ends the current segment: time 1.5 lies between keys 1 and 2.
    EXPECT_EQ(live.KeyIndex, 2);
    EXPECT_FLOAT_EQ(live.Time, 1.5f);
    // After StopLooping it runs on to the end.
    live.StopLooping();
    // From the wrapped time 1.5 the clock reaches 3.5, beyond the loop end at 3. Still looping, it
    // would wrap to 1.5 and give 15.
    EXPECT_FLOAT_EQ(live.Advance(2.0f), 35.0f);
    EXPECT_FLOAT_EQ(live.Advance(9.0f), 40.0f);
    live.Reset();
    EXPECT_EQ(live.KeyIndex, 0);
    // Reset also turns looping back on after StopLooping.
    EXPECT_TRUE(live.Looping);
    EXPECT_FLOAT_EQ(live.GetValue(), 0.0f);
}

TEST(CurveTest, HoldPointPinsTheClockUntilStopLooping)
{
    GPCurveLinearScalar prototype = LinearCurve({{0, 0}, {1, 10}, {2, 20}}, 1, 1);
    GCurveLinearScalar live(&prototype);
    EXPECT_FLOAT_EQ(live.Advance(5.0f), 10.0f);
    // The clock itself stays at 1 and does not run on to 5 behind the held value. That is why half
    // a second after StopLooping gives 15 and not the last key's 20.
    EXPECT_FLOAT_EQ(live.Time, 1.0f);
    live.StopLooping();
    EXPECT_FLOAT_EQ(live.Advance(0.5f), 15.0f);
}

TEST(CurveTest, OneKeyCurveClockNeverMoves)
{
    GPCurveLinearScalar prototype(4.0f);
    GCurveLinearScalar live(&prototype);
    live.Advance(3.0f);
    EXPECT_FLOAT_EQ(live.Time, 0.0f);
    EXPECT_FLOAT_EQ(live.SetTime(2.0f), 4.0f);
    EXPECT_FLOAT_EQ(live.Time, 0.0f);
    // The scaled result is the constant 4 times 0.5.
    EXPECT_FLOAT_EQ(live.AdvanceScaled(0.5f), 2.0f);
}

TEST(CurveTest, BezierReturnsKeysExactlyAndTwoKeysMakeSmoothstep)
{
    GPCurveBezierScalar two;
    MakeBezier(two, {{0, 0}, {1, 1}});
    EXPECT_FLOAT_EQ(two.Evaluate(0.5f), 0.5f);
    // Smoothstep is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625, where a straight line
    // would give 0.25.
    EXPECT_FLOAT_EQ(two.Evaluate(0.25f), 0.15625f);
    EXPECT_EQ(two.GetProblem(), nullptr);
    // Zero slope at both ends.
    EXPECT_NEAR((two.Evaluate(0.001f) - two.Evaluate(0.0f)) / 0.001f, 0.0f, 0.01f);
    EXPECT_NEAR((two.Evaluate(1.0f) - two.Evaluate(0.999f)) / 0.001f, 0.0f, 0.01f);

    GPCurveBezierScalar many;
    MakeBezier(many, {{0, 2}, {0.3f, -1}, {1.1f, 5}, {2, 4}});
    // Four keys make three segments with two helpers each.
    ASSERT_EQ(many.HelperKeys.GetCount(), 6);
    for (const GPCurveScalarKey& key : many.Keys)
        EXPECT_EQ(many.Evaluate(key.Time), key.Value) << key.Time;

    // The live Bezier curve follows the spline; SetTime interpolates linearly.
    GCurveBezierScalar live(&two);
    EXPECT_FLOAT_EQ(live.Advance(0.25f), 0.15625f);
    EXPECT_FLOAT_EQ(live.SetTime(0.25f), 0.25f);
    // The seek left the clock at 0.25, so this step ends at 0.5, where the spline and the straight
    // line meet.
    EXPECT_FLOAT_EQ(live.Advance(0.25f), 0.5f);
}

TEST(CurveTest, SetTimeSeeksLinearly)
{
    GPCurveLinearScalar prototype = LinearCurve({{1, 10}, {2, 30}, {4, 50}});
    GCurveLinearScalar live(&prototype);
    EXPECT_FLOAT_EQ(live.SetTime(1.5f), 20.0f);
    EXPECT_EQ(live.KeyIndex, 1);
    EXPECT_FLOAT_EQ(live.SetTime(0.0f), 10.0f);
    // Index 0 means the time lies before the first key.
    EXPECT_EQ(live.KeyIndex, 0);
    EXPECT_FLOAT_EQ(live.SetTime(9.0f), 50.0f);
    // Past the last key the index equals the key count, so it is not a valid index into Keys here.
    EXPECT_EQ(live.KeyIndex, 3);
    live.SetTime(3.0f);
    EXPECT_EQ(live.KeyIndex, 2);
    // Exactly the last key's time keeps the key index.
    EXPECT_FLOAT_EQ(live.SetTime(4.0f), 50.0f);
    EXPECT_EQ(live.KeyIndex, 2);
    // Advance goes on from the seek.
    live.SetTime(1.0f);
    EXPECT_FLOAT_EQ(live.Advance(1.0f), 30.0f);
}

TEST(CurveTest, ColourCurveInterpolatesEveryChannel)
{
    GPCurveLinearColor prototype;
    prototype.Keys[0] = GPCurveColorKey{1.0f, GColor(1, 0, 0, 1)};
    prototype.Keys.Add(GPCurveColorKey{3.0f, GColor(0, 1, 0.5f, 0)});
    GCurveLinearColor live(&prototype);
    // The clock starts at the first key's time, 1, so this step goes back to 0.5, and the next one
    // reaches 2, halfway between the keys.
    EXPECT_EQ(live.Advance(-0.5f), GColor(1, 0, 0, 1));
    EXPECT_EQ(live.Advance(1.5f), GColor(0.5f, 0.5f, 0.25f, 0.5f));
    EXPECT_EQ(live.Advance(5.0f), GColor(0, 1, 0.5f, 0));
    EXPECT_EQ(prototype.Evaluate(2.0f), GColor(0.5f, 0.5f, 0.25f, 0.5f));
    EXPECT_EQ(GPCurveLinearColor().Keys[0].Value, GColor(0, 0, 0, 1));
}

TEST(CurveTest, BrokenCurvesAreRefused)
{
    GPCurveLinearScalar none = LinearCurve({});
    EXPECT_STREQ(none.GetProblem(), "a curve has no keys");
    GPCurveLinearScalar equal = LinearCurve({{0, 1}, {1, 2}, {1, 3}});
    EXPECT_STREQ(equal.GetProblem(), "a curve's key times do not strictly increase");
    // Two keys have the indices 0 and 1, so a loop end of 2 is one too many.
    GPCurveLinearScalar loop = LinearCurve({{0, 1}, {1, 2}}, 0, 2);
    EXPECT_STREQ(loop.GetProblem(), "a curve's loop names a key it does not have");
    GPCurveBezierScalar helpers;
    // Adding to Keys directly, without the editor, leaves the new segment without its two helpers.
    helpers.Keys.Add(GPCurveScalarKey{1, 1});
    EXPECT_STREQ(helpers.GetProblem(), "a Bezier curve's helper keys do not match its keys");

    // Unchecked, they still read nothing outside their keys and never divide
    // by a segment of no length.
    EXPECT_EQ(none.Evaluate(1.0f), 0.0f);
    GCurveLinearScalar emptyLive(&none);
    EXPECT_EQ(emptyLive.Advance(1.0f), 0.0f);
    GCurveLinearScalar equalLive(&equal);
    // With two keys at time 1, the later one's value is returned.
    EXPECT_EQ(equalLive.SetTime(1.0f), 3.0f);
    EXPECT_EQ(helpers.Evaluate(0.5f), 0.5f);
    // Both ends of this loop lie at time 1, so its length is 0 and there is nothing to wrap by;
    // the value settles on the loop end's 3.
    GPCurveLinearScalar flatLoop = LinearCurve({{0, 1}, {1, 2}, {1, 3}}, 1, 2);
    GCurveLinearScalar flatLive(&flatLoop);
    EXPECT_EQ(flatLive.Advance(5.0f), 3.0f);
}

TEST(CurveTest, EditorRefusesKeysAtTimeZeroOrAtAnExistingTime)
{
    GPCurveBezierScalar curve;
    GCurveBezierScalarEditor editor(&curve);
    EXPECT_EQ(editor.AddKey({0.0f, 5.0f}), -1);
    EXPECT_EQ(editor.AddKey({-1.0f, 5.0f}), -1);
    EXPECT_EQ(editor.AddKey({1.0f, 1.0f}), 1);
    EXPECT_EQ(editor.AddKey({1.0f, 2.0f}), -1);
    ASSERT_EQ(curve.Keys.GetCount(), 2);
    // The refused duplicate has not overwritten the value of the key already there.
    EXPECT_EQ(curve.Keys[1].Value, 1.0f);
    // A key between others is inserted and moves the loop indices on.
    curve.LoopStart = 1;
    curve.LoopEnd = 1;
    // The new key takes index 1 and pushes the old key 1 to index 2; the loop must follow the key
    // it named.
    EXPECT_EQ(editor.AddKey({0.5f, 0.5f}), 1);
    EXPECT_EQ(curve.LoopStart, 2);
    EXPECT_EQ(curve.LoopEnd, 2);
    EXPECT_EQ(curve.HelperKeys.GetCount(), 4);
    // Only the two accepted keys are recorded, not the three refusals. Sequence counts from 0, so
    // the insert has 1.
    ASSERT_EQ(editor.History.GetCount(), 2);
    EXPECT_EQ(editor.History[0].Operation, GCurveBezierScalarEditor::kHistoryAppend);
    EXPECT_EQ(editor.History[1].Operation, GCurveBezierScalarEditor::kHistoryInsert);
    EXPECT_EQ(editor.History[1].Sequence, 1);
}

TEST(CurveTest, CurvesReadFromReflectionText)
{
    GPCurveBezierScalar written;
    MakeBezier(written, {{0, 1}, {2, 3}});
    written.LoopStart = 0;
    written.LoopEnd = 1;
    GStreamBuffer stream;
    ASSERT_TRUE(GRTTI::WriteVariablesAsText(&stream, written, GRTTIUnits()));
    // Writing leaves the stream at its end, so it is rewound before reading.
    stream.Seek(0, GStream::SeekStart);
    GPCurveBezierScalar read;
    ASSERT_TRUE(GRTTI::LoadVariablesFromStream(&stream, read, GRTTIUnits()));
    // The curve read into had a key of its own; a count of 2 shows that loading replaces the keys
    // and does not append to them.
    ASSERT_EQ(read.Keys.GetCount(), 2);
    EXPECT_EQ(read.Keys[1].Time, 2.0f);
    EXPECT_EQ(read.Keys[1].Value, 3.0f);
    EXPECT_EQ(read.HelperKeys.GetCount(), 2);
    EXPECT_EQ(read.LoopEnd, 1);
    EXPECT_EQ(read.GetProblem(), nullptr);
}

// The sampler a walk over many particles reads answers the very bits the
// prototype's Evaluate answers, whichever order the times come in: forward,
// backward (particles oldest first), jumping, on keys, before the first and
// after the last, NaN; for linear and Bezier curves, one key, no key and
// keys out of order or at equal times (which only the program can build).
TEST(CurveTest, SamplerAnswersWhatEvaluateAnswers)
{
    auto bezier = std::make_unique<GPCurveBezierScalar>();
    MakeBezier(*bezier, {{0.0f, 1.0f}, {0.5f, 4.0f}, {1.5f, -2.0f}, {3.0f, 0.5f}});
    auto shortHelpers = std::make_unique<GPCurveBezierScalar>();
    MakeBezier(*shortHelpers, {{0.0f, 0.0f}, {1.0f, 2.0f}, {2.0f, 1.0f}});
    // Three keys need four helpers; with two left, the second segment has none.
    shortHelpers->HelperKeys.Resize(2);
    auto linear = [](std::initializer_list<GPCurveScalarKey> keys) {
        return std::make_unique<GPCurveLinearScalar>(LinearCurve(keys));
    };
    std::vector<std::pair<const char*, std::unique_ptr<GPCurveScalar>>> curves;
    curves.emplace_back("linear", linear({{0.0f, 1.0f}, {0.2f, 3.0f}, {1.0f, 0.5f}, {4.0f, 2.0f}}));
    curves.emplace_back("one key", linear({{0.3f, 7.0f}}));
    curves.emplace_back("no key", linear({}));
    curves.emplace_back("out of order", linear({{0.0f, 1.0f}, {2.0f, 3.0f}, {1.0f, 5.0f}, {3.0f, 0.0f}}));
    curves.emplace_back("equal times", linear({{0.0f, 1.0f}, {1.0f, 3.0f}, {1.0f, 5.0f}, {3.0f, 0.0f}}));
    curves.emplace_back("bezier", std::move(bezier));
    curves.emplace_back("bezier missing helpers", std::move(shortHelpers));

    std::vector<float> times;
    for (int i = -10; i <= 50; ++i)
        times.push_back(float(i) * 0.1f);
    for (int i = 50; i >= -10; --i)
        times.push_back(float(i) * 0.1f + 0.03f);
    for (float t : {2.9f, 0.0f, 3.0f, 0.5f, 1.5f, 0.2f, 4.0f, 1.0f, -1.0f, 100.0f})
        times.push_back(t);
    times.push_back(std::numeric_limits<float>::quiet_NaN());
    // An ordinary time after the NaN shows that the NaN has not upset later answers.
    times.push_back(0.7f);
    for (const auto& [name, curve] : curves)
    {
        SCOPED_TRACE(name);
        // One sampler serves the whole list of times, so anything it keeps between calls is put to
        // the test by their order.
        GCurveScalarSampler sampler = curve->GetSampler();
        for (float t : times)
        {
            const float expected = curve->Evaluate(t);
            const float sampled = sampler.Sample(t);
            // Comparing bytes lets equal NaNs pass and tells 0 from -0, neither of which == would
            // do.
            EXPECT_EQ(std::memcmp(&expected, &sampled, sizeof(float)), 0)
                << "at " << t << ": " << expected << ", sampled " << sampled;
        }
    }
    EXPECT_TRUE(GCurveScalarSampler(2.5f).IsConstant());
    EXPECT_EQ(GCurveScalarSampler(2.5f).Sample(9.0f), 2.5f);
}
