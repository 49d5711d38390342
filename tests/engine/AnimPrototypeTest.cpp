// Animation prototypes: curve and sampled-track evaluation, the track
// readers and their refusals, and reference counting.

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "core/base/Error.h"
#include "engine/model/AnimTracks.h"
#include "engine/model/ModelStream.h"
#include "engine/model/PAnimation.h"

namespace
{
GTrackFloatBezier MakeCurve(std::initializer_list<GTrackFloatKey> keys, bool loop = false)
{
    GTrackFloatBezier curve;
    for (const GTrackFloatKey& key : keys)
        curve.Keys.Add(key);
    curve.Count = curve.Keys.GetCount();
    curve.Loop = loop;
    curve.LoopLength = loop ? curve.Keys[curve.Count - 1].Time - curve.Keys[0].Time : 0.0f;
    return curve;
}

GTrackPackedSamples MakeSamples(int count, float start, float end, bool loop)
{
    GTrackPackedSamples packed;
    packed.Count = count;
    packed.Start = start;
    packed.End = end;
    packed.Rate = float(count - 1) / (end - start);
    packed.Loop = loop;
    packed.LoopLength = loop ? end - start : 0.0f;
    for (int i = 0; i < count; ++i)
        packed.Samples.Add(GVector3(float(i), float(2 * i), float(-i)));
    return packed;
}
} // namespace

TEST(AnimCurve, Evaluation)
{
    const GTrackFloatBezier one = MakeCurve({{2.0f, 7.0f, 5.0f, 5.0f}});
    for (float t : {-10.0f, 2.0f, 3.0f, 1e9f})
        EXPECT_EQ(one.Evaluate(t), 7.0f) << t;

    // Zero tangents ease in and out: the midpoint is the mean, and the value
    // barely moves near either key.
    const GTrackFloatBezier eased = MakeCurve({{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}, {3.0f, -1.0f, 0.0f, 0.0f}});
    EXPECT_EQ(eased.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(eased.Evaluate(2.0f), 0.0f);
    EXPECT_NEAR(eased.Evaluate(0.01f), 0.0f, 0.0004f);
    EXPECT_NEAR(eased.Evaluate(0.99f), 1.0f, 0.0004f);
    // Outside the keys the ends hold.
    EXPECT_EQ(eased.Evaluate(-1.0f), 0.0f);
    EXPECT_EQ(eased.Evaluate(5.0f), -1.0f);
    EXPECT_EQ(eased.Evaluate(1.0f), 1.0f);

    // Tangents are per unit of the segment parameter: s = 0.5 of
    // 0 -> 1 with Out 2 and In 0 gives 0.125·2 + 0.5 = 0.75, over any length.
    EXPECT_EQ(MakeCurve({{0.0f, 0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 0.0f, 0.0f}}).Evaluate(0.5f), 0.75f);
    EXPECT_EQ(MakeCurve({{0.0f, 0.0f, 0.0f, 2.0f}, {8.0f, 1.0f, 0.0f, 0.0f}}).Evaluate(4.0f), 0.75f);

    // A loop of length 2 from T0 = 1: T0 + 2.5 L equals T0 + 0.5 L, and times
    // before T0 wrap as well.
    const GTrackFloatBezier loop = MakeCurve({{1.0f, 0.0f, 1.0f, 1.0f}, {2.0f, 4.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f, 0.0f}}, true);
    EXPECT_EQ(loop.Evaluate(1.0f + 2.5f * 2.0f), loop.Evaluate(2.0f));
    EXPECT_EQ(loop.Evaluate(6.0f), 4.0f);
    EXPECT_EQ(loop.Evaluate(1.5f - 4.0f), loop.Evaluate(1.5f));
    EXPECT_EQ(loop.Evaluate(3.0f), 0.0f);

    // Damaged data: no keys, or a loop that spans no time.
    EXPECT_EQ(GTrackFloatBezier().Evaluate(1.0f), 0.0f);
    EXPECT_EQ(MakeCurve({{1.0f, 3.0f, 0.0f, 0.0f}, {1.0f, 5.0f, 0.0f, 0.0f}}, true).Evaluate(7.0f), 5.0f);
}

TEST(AnimCurve, SampledTracks)
{
    const GTrackPackedSamples held = MakeSamples(31, 0.0f, 1.0f, false);
    EXPECT_EQ(held.Evaluate(0.5f), GVector3(15, 30, -15));
    for (float t : {1.0f, 1.5f, 100.0f})
        EXPECT_EQ(held.Evaluate(t), GVector3(30, 60, -30)) << t;
    EXPECT_EQ(held.Evaluate(-1.0f), GVector3(0, 0, 0));
    EXPECT_EQ(held.Evaluate(0.05f), GVector3(1.5f, 3.0f, -1.5f));

    const GTrackPackedSamples looped = MakeSamples(31, 0.0f, 1.0f, true);
    EXPECT_EQ(looped.Evaluate(1.0f), GVector3(0, 0, 0));
    EXPECT_EQ(looped.Evaluate(2.5f), GVector3(15, 30, -15));
    EXPECT_EQ(MakeSamples(1, 0.0f, 1.0f, true).Evaluate(5.0f), GVector3(0, 0, 0));

    GTrackRotationEulerPacked rotation;
    rotation.Packed = MakeSamples(3, 0.0f, 2.0f, false);
    GQuaternion q;
    GQuaternion expected;
    rotation.Evaluate(&q, 0.5f);
    EXPECT_EQ(q, expected.FromEuler(0.5f, 1.0f, -0.5f));
}

TEST(AnimCurve, KeyedTracksTakeZeroForMissingCurves)
{
    GTrackPositionIndependent position;
    position.X = new GTrackFloatBezier(MakeCurve({{0.0f, 4.0f, 0.0f, 0.0f}}));
    position.Z = new GTrackFloatBezier(MakeCurve({{0.0f, -2.0f, 0.0f, 0.0f}}));
    GVector3 v;
    EXPECT_EQ(*position.Evaluate(&v, 3.0f), GVector3(4, 0, -2));

    GTrackRotationEuler rotation;
    rotation.Y = new GTrackFloatBezier(MakeCurve({{0.0f, 0.25f, 0.0f, 0.0f}}));
    GQuaternion q;
    GQuaternion expected;
    EXPECT_EQ(*rotation.Evaluate(&q, 0.0f), expected.FromEuler(0.0f, 0.25f, 0.0f));
}

class AnimPrototypeTest : public ModelTestBase
{
};

TEST_F(AnimPrototypeTest, ReadersRefuseDamagedStreams)
{
    // Unknown track types stop the program.
    struct Case
    {
        int Which;
        const char* Message;
    };
    for (const Case& c : {Case{0, "Unknown float track type \\(7\\)"}, Case{1, "Unknown position track type \\(3\\)"},
                          Case{2, "Unknown rotation track type \\(9\\)"}})
    {
        GStreamBuffer stream;
        stream.WriteU32(c.Which == 0 ? 7 : c.Which == 1 ? 3 : 9);
        stream.Rewind();
        EXPECT_EXIT(
            {
                if (c.Which == 0)
                    LoadFloatTrack(stream);
                else if (c.Which == 1)
                    LoadPositionTrack(stream);
                else
                    LoadRotationTrack(stream);
            },
            testing::ExitedWithCode(1), c.Message);
    }

    // A key count beyond the bytes left throws before anything is allocated.
    GStreamBuffer huge;
    huge.WriteU32(1);
    WriteByte(huge, 0);
    huge.WriteU32(1000000);
    huge.Rewind();
    EXPECT_THROW(LoadFloatTrack(huge), GError);

    // A short packed track throws; what was read is freed.
    GStreamBuffer shortPacked;
    shortPacked.WriteU32(2);
    shortPacked.WriteU32(2);
    WriteFloat(shortPacked, 0.0f);
    shortPacked.Rewind();
    EXPECT_THROW(LoadPositionTrack(shortPacked), GError);

    // A missing marker after a node's rest fields (the header, the node,
    // then a word that is not the marker).
    GStreamBuffer noMarker;
    noMarker.WriteU32(0);
    noMarker.WriteU32(1);
    GBaseString<char>("n").Save(noMarker);
    noMarker.WriteMarker();
    for (int i = 0; i < 4 + 3 + 4 + 12 + 1 + 1; ++i)
        noMarker.WriteU32(0);
    noMarker.Rewind();
    GPAnimation animation;
    try
    {
        animation.Load(noMarker);
        ADD_FAILURE() << "no throw";
    }
    catch (const GError& error)
    {
        EXPECT_STREQ(error.What(), "Missing marker");
    }
}

TEST_F(AnimPrototypeTest, ReferenceCounting)
{
    auto* animation = new GPAnimation();
    EXPECT_TRUE(animation->IsReferenced());
    animation->AddRef();
    EXPECT_EQ(animation->GetRefCount(), 2u);
    animation->Release();
    animation->Release();
    EXPECT_FALSE(animation->IsReferenced());
    EXPECT_EXIT(animation->Release(), testing::ExitedWithCode(1), "Anim prototype has 0 reference");
    delete animation;
    EXPECT_EQ(Log().find("Deleted anim prototype"), std::string::npos);

    // Destroying one that still has references logs its name and goes on.
    auto* held = new GPAnimation();
    held->Name = "anims/walk.4dp";
    held->Nodes.AddEmpty();
    held->Nodes[0].PositionTrack = new GTrackPositionPacked();
    delete held;
    EXPECT_NE(Log().find("Deleted anim prototype with nonzero reference-count: anims/walk.4dp"), std::string::npos);
}
