// The "animseq" packer: packed versus keyed tracks, the rotation grid, the
// loop byte, refusals, and whole sources packed into memory and read back
// by the animation prototype.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "ModelTestSupport.h"
#include "PackTestSupport.h"
#include "engine/model/AnimPacker.h"
#include "engine/model/ModelSource.h"
#include "engine/model/PAnimation.h"

namespace
{
// Key i lies at t0 + dt * i and has the value base + i, so key 1 of a curve with base 100 holds
// 101. Each time is worked out in double and rounded to float once, which keeps rounding errors
// from adding up along the grid. The curve is heap-allocated and the caller must see that it is
// deleted.
G4DPTrackFloatBezier* Curve(int count, double t0, double dt, float base = 0.0f,
                            G4DPTrackOORType before = P_TRACK_OOR_CONSTANT,
                            G4DPTrackOORType after = P_TRACK_OOR_CONSTANT)
{
    auto* curve = new G4DPTrackFloatBezier();
    curve->Before = before;
    curve->After = after;
    for (int i = 0; i < count; ++i)
        curve->Keys.Add(G4DPKeyFloatBezier{float(t0 + dt * i), base + float(i), 0.5f, -0.5f});
    return curve;
}

// Reads four bytes as a little-endian number, starting from the highest: 2, 0, 0, 0 gives 2.
// operator[] does not check the range, so offset + 3 must lie inside the string.
uint32 U32At(const std::string& bytes, size_t offset)
{
    uint32 value = 0;
    // The cast to uint8 matters where char is signed: a byte such as 0xFF would otherwise widen to
    // a negative int and set all the higher bits.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8(bytes[offset + i]);
    return value;
}

// Reinterprets the stored bits instead of converting the number, so the tests can compare floats
// exactly.
float FloatAt(const std::string& bytes, size_t offset)
{
    return std::bit_cast<float>(U32At(bytes, offset));
}

// Packs into a fresh stream, so offset 0 of the result is the track's type word: 0 for none, 1 for
// keyed, 2 for packed. A null track is allowed.
std::string PositionBytes(G4DPTrackPosition* track)
{
    GStreamBuffer out;
    PackPositionTrack(out, track);
    return StreamBytes(out);
}

std::string RotationBytes(G4DPTrackRotation* track)
{
    GStreamBuffer out;
    PackRotationTrack(out, track);
    return StreamBytes(out);
}

// A null argument leaves that axis without a curve. The tests delete the returned track and not
// its curves, so give every track curves of its own.
template <typename Track> Track* Three(G4DPTrackFloatBezier* x, G4DPTrackFloatBezier* y, G4DPTrackFloatBezier* z)
{
    auto* track = new Track();
    track->X = x;
    track->Y = y;
    track->Z = z;
    return track;
}
} // namespace

class AnimPackerTest : public ModelTestBase
{
};

TEST_F(AnimPackerTest, PositionTracksArePackedOnlyAtThirtyKeysASecond)
{
    struct Case
    {
        const char* Name;
        int Keys;
        double Step;
        bool Packed;
    };
    // What counts is intervals per second, not keys: 31 keys over one second make 30 intervals and
    // are packed, while 30 keys over the same second make 29 and stay keyed. Two keys are enough
    // if they are 1/30 s apart, but a single key spans no time and has no rate.
    for (const Case& c : {Case{"31 keys over 1 s", 31, 1.0 / 30, true}, Case{"30 keys over 1 s", 30, 1.0 / 29, false},
                          Case{"2 keys 1/30 s apart", 2, 1.0 / 30, true}, Case{"one key", 1, 0.0, false},
                          Case{"61 keys over 2 s", 61, 1.0 / 30, true}})
    {
        G4DPTrackPositionIndependent* track = Three<G4DPTrackPositionIndependent>(
            Curve(c.Keys, 0.0, c.Step, 0.0f), Curve(c.Keys, 0.0, c.Step, 100.0f), Curve(c.Keys, 0.0, c.Step, 200.0f));
        const std::string bytes = PositionBytes(track);
        if (c.Packed)
        {
            // The header takes 17 bytes: type, sample count, start and end time at four bytes
            // each, then the loop byte at offset 16. Each sample adds three floats, so 31 keys
            // give 17 + 372 = 389 bytes. This is an ASSERT because the reads below would run past
            // a shorter string.
            ASSERT_EQ(bytes.size(), 4u + 4 + 4 + 4 + 1 + 12u * c.Keys) << c.Name;
            EXPECT_EQ(U32At(bytes, 0), 2u) << c.Name;
            EXPECT_EQ(U32At(bytes, 4), uint32(c.Keys));
            EXPECT_EQ(FloatAt(bytes, 8), 0.0f);
            // The expected end is read from the last key rather than computed, so it has the same
            // float rounding as the packed value.
            EXPECT_EQ(FloatAt(bytes, 12), static_cast<G4DPTrackFloatBezier*>(track->X)->Keys[c.Keys - 1].Time);
            EXPECT_EQ(bytes[16], 0);
            // Sample 1: the values of X, Y and Z at key 1, tangents dropped.
            EXPECT_EQ(FloatAt(bytes, 17 + 12), 1.0f);
            // The bases 0, 100 and 200 tell the axes apart: X, Y and Z of one sample lie side by
            // side, not one whole curve after another.
            EXPECT_EQ(FloatAt(bytes, 17 + 16), 101.0f);
            EXPECT_EQ(FloatAt(bytes, 17 + 20), 201.0f);
        }
        else
        {
            // Type 1 and three Bezier curves: type, loop, count, 16 bytes a key.
            ASSERT_EQ(bytes.size(), 4u + 3 * (4 + 1 + 4 + 16u * c.Keys)) << c.Name;
            EXPECT_EQ(U32At(bytes, 0), 1u) << c.Name;
            EXPECT_EQ(U32At(bytes, 4), 1u);
            // The first curve's key count follows the track type (4 bytes), the curve type (4) and
            // the loop byte (1), hence offset 9.
            EXPECT_EQ(U32At(bytes, 9), uint32(c.Keys));
        }
        delete track;
    }
    EXPECT_NE(Log().find("Written packed position track"), std::string::npos);
}

TEST_F(AnimPackerTest, PackedTracksNeedThreeMatchingCurves)
{
    struct Case
    {
        const char* Name;
        G4DPTrackFloatBezier* Y;
        G4DPTrackFloatBezier* Z;
    };
    // Each case breaks one condition. Thirty keys at 1/29 s still span the full second, so Z
    // differs in its count and spacing but not in its range; the 0.01 s shift keeps the count and
    // spacing of Y and moves its start.
    for (const Case& c : {Case{"Y missing", nullptr, Curve(31, 0.0, 1.0 / 30)},
                          Case{"Z has fewer keys", Curve(31, 0.0, 1.0 / 30), Curve(30, 0.0, 1.0 / 29)},
                          Case{"Y starts later", Curve(31, 0.01, 1.0 / 30), Curve(31, 0.0, 1.0 / 30)}})
    {
        G4DPTrackPositionIndependent* track =
            Three<G4DPTrackPositionIndependent>(Curve(31, 0.0, 1.0 / 30), c.Y, c.Z);
        GStreamBuffer out;
        EXPECT_FALSE(PackPositionPacked(out, track)) << c.Name;
        // A refusal has to leave the stream untouched, because leftover bytes would come before
        // whatever form is written next.
        EXPECT_EQ(out.GetSize(), 0u) << c.Name;
        EXPECT_EQ(U32At(PositionBytes(track), 0), 1u) << c.Name;
        delete track;
    }
}

TEST_F(AnimPackerTest, RotationTracksArePackedOnAGridOfAtMostATenthOfASecond)
{
    struct Case
    {
        const char* Name;
        double Step;
        int Shifted;  // key moved off the grid by 0.002 s, -1 for none
        bool Packed;
    };
    for (const Case& c : {Case{"every 0.1 s", 0.1, -1, true}, Case{"every 0.11 s", 0.11, -1, false},
                          Case{"every 0.05 s", 0.05, -1, true}, Case{"one key 0.002 s off", 0.1, 4, false}})
    {
        // Y is built apart so that a single key of a single curve can be moved: key 4 goes from
        // 0.4 to 0.402 s while X and Z stay on the grid. That alone is enough to make the whole
        // track keyed.
        G4DPTrackFloatBezier* y = Curve(11, 0.0, c.Step);
        if (c.Shifted >= 0)
            y->Keys[c.Shifted].Time += 0.002f;
        G4DPTrackRotationEuler* track = Three<G4DPTrackRotationEuler>(Curve(11, 0.0, c.Step), y, Curve(11, 0.0, c.Step));
        EXPECT_EQ(U32At(RotationBytes(track), 0), c.Packed ? 2u : 1u) << c.Name;
        delete track;
    }
}

TEST_F(AnimPackerTest, LoopByteFollowsTheOutOfRangeTypes)
{
    struct Case
    {
        G4DPTrackOORType Before;
        G4DPTrackOORType After;
        uint8 Loop;
        bool Warns;
    };
    // Loop and repeat are interchangeable, but both ends must be one of them to give 1. Constant
    // on both ends gives 0 silently; the other pairs here also give 0, with a warning. Keep the
    // quiet cases first, since the check searches all of Log() and nothing in the loop clears it.
    for (const Case& c : {Case{P_TRACK_OOR_CONSTANT, P_TRACK_OOR_CONSTANT, 0, false},
                          Case{P_TRACK_OOR_LOOP, P_TRACK_OOR_REPEAT, 1, false},
                          Case{P_TRACK_OOR_REPEAT, P_TRACK_OOR_REPEAT, 1, false},
                          Case{P_TRACK_OOR_PING_PONG, P_TRACK_OOR_LOOP, 0, true},
                          Case{P_TRACK_OOR_CONSTANT, P_TRACK_OOR_LOOP, 0, true},
                          Case{P_TRACK_OOR_LOOP, P_TRACK_OOR_LINEAR_EXTRAPOLATION, 0, true}})
    {
        G4DPTrackFloatBezier* curve = Curve(3, 0.0, 0.5, 0.0f, c.Before, c.After);
        GStreamBuffer out;
        PackFloatTrack(out, curve);
        const std::string bytes = StreamBytes(out);
        EXPECT_EQ(U32At(bytes, 0), 1u);
        EXPECT_EQ(uint8(bytes[4]), c.Loop) << c.Before << " " << c.After;
        EXPECT_EQ(Log().find("<Warning> Unsupported track ORT combination") != std::string::npos, c.Warns)
            << c.Before << " " << c.After;
        // A packed track takes its loop byte from X.
        G4DPTrackPositionIndependent* track = Three<G4DPTrackPositionIndependent>(
            Curve(31, 0.0, 1.0 / 30, 0.0f, c.Before, c.After), Curve(31, 0.0, 1.0 / 30), Curve(31, 0.0, 1.0 / 30));
        EXPECT_EQ(uint8(PositionBytes(track)[16]), c.Loop);
        delete track;
        delete curve;
    }
}

// A null track and a track whose curves are all null produce the same output, a lone type word of
// 0.
TEST_F(AnimPackerTest, TracksWithoutCurvesAreWrittenAsNone)
{
    EXPECT_EQ(PositionBytes(nullptr), std::string(4, '\0'));
    G4DPTrackPositionIndependent empty;
    EXPECT_EQ(PositionBytes(&empty), std::string(4, '\0'));
    G4DPTrackRotationEuler emptyRotation;
    EXPECT_EQ(RotationBytes(&emptyRotation), std::string(4, '\0'));
    // One curve: keyed, the missing ones as type 0.
    G4DPTrackRotationEuler* track = Three<G4DPTrackRotationEuler>(nullptr, nullptr, Curve(2, 0.0, 1.0));
    const std::string bytes = RotationBytes(track);
    // A missing curve takes up just its four-byte type, with no loop byte or count, so the types
    // of X, Y and Z lie at offsets 4, 8 and 12.
    EXPECT_EQ(U32At(bytes, 0), 1u);
    EXPECT_EQ(U32At(bytes, 4), 0u);
    EXPECT_EQ(U32At(bytes, 8), 0u);
    EXPECT_EQ(U32At(bytes, 12), 1u);
    delete track;
}

// Track classes the packer does not know.
class GOtherPositionTrack : public G4DPTrackPositionIndependent
{
};
class GOtherRotationTrack : public G4DPTrackRotation
{
};
class GOtherFloatTrack : public G4DPTrackFloat
{
};

// The position class derives from one the packer accepts and is still refused, so the match is on
// the exact class. It has no curves either, which shows that the class is checked before the
// shortcut for empty tracks. Each exit happens in a child process, so the test carries on after
// it.
TEST_F(AnimPackerTest, UnknownTrackClassesStop)
{
    GOtherPositionTrack position;
    EXPECT_EXIT(PositionBytes(&position), testing::ExitedWithCode(1), "Unknown position track type");
    GOtherRotationTrack rotation;
    EXPECT_EXIT(RotationBytes(&rotation), testing::ExitedWithCode(1), "Unknown rotation track type");
    GOtherFloatTrack curve;
    GStreamBuffer out;
    EXPECT_EXIT(PackFloatTrack(out, &curve), testing::ExitedWithCode(1), "Unknown float track type");
}

namespace
{
// Wraps the sequence text in a complete source with nodes named node0, node1 and so on. The node
// count must agree with the NodeAnimations count in the sequence, or packing is refused; the
// default of 2 fits WalkSequence.
std::string AnimSource(const std::string& sequences, int nodes = 2)
{
    std::string text = "{\n\tbool FromXSI = true;\n\tstruct G4DPNode[] Nodes = " + std::to_string(nodes) + " {";
    for (int i = 0; i < nodes; ++i)
        text += std::string(i ? ", " : "") + "{ string Name = \"node" + std::to_string(i) + "\"; }";
    return text + "};\n\tstruct G4DPSequence[] Sequences = " + sequences + ";\n}\n";
}

// The first node covers both forms: a position track on the 1/30 s grid, which gets packed, and a
// looping rotation track with a Z curve alone, which stays keyed. The second node is empty to
// exercise the defaults. Any extra text is inserted as further fields of the sequence.
std::string WalkSequence(const std::string& extra = "")
{
    return std::string(R"(1 { {
        string Name = "walk"; float IntroLength = 0.25; float Length = 1; float TranslationSpeed = 1.5;
        dword Flags = 6; int Type = 3; int NextSequence = 0; )") +
           extra + R"(
        struct G4DPNodeAnimation[] NodeAnimations = 2 {
            { vector3 LocalNodePosition = {1, 2, 3}; quat LocalNodeRotation = {0, 0, 1, 0}; dword InheritanceFlags = 9;
              struct G4DPTrackPosition* PositionTrack = G4DPTrackPositionIndependent {
                  struct G4DPTrackFloat* X = )" +
           CurveText("P_TRACK_OOR_CONSTANT", "P_TRACK_OOR_CONSTANT", GridKeys(31, 0, 1.0 / 30, 0), 31) +
           R"(; struct G4DPTrackFloat* Y = )" +
           CurveText("P_TRACK_OOR_CONSTANT", "P_TRACK_OOR_CONSTANT", GridKeys(31, 0, 1.0 / 30, 10), 31) +
           R"(; struct G4DPTrackFloat* Z = )" +
           CurveText("P_TRACK_OOR_CONSTANT", "P_TRACK_OOR_CONSTANT", GridKeys(31, 0, 1.0 / 30, 20), 31) + R"(; };
              struct G4DPTrackRotation* RotationTrack = G4DPTrackRotationEuler {
                  struct G4DPTrackFloat* Z = )" +
           CurveText("P_TRACK_OOR_LOOP", "P_TRACK_OOR_LOOP", GridKeys(3, 0, 0.5, 0), 3) + R"(; }; },
            { }
        }; } })";
}
} // namespace

TEST_F(AnimPackerTest, PackedSourceLoadsIntoAPrototype)
{
    const std::string path = Source("walk.4dp", AnimSource(WalkSequence()));
    GStreamBuffer out;
    PackAnim(out, path.c_str());
    const std::string bytes = StreamBytes(out);
    EXPECT_EQ(U32At(bytes, 0), 1u);  // FromXSI
    EXPECT_EQ(U32At(bytes, 4), 2u);
    // A name is stored as a two-byte length and its characters, with no terminator. The explicit
    // size 7 is needed because the literal contains a zero byte, which would otherwise end the
    // string after "\5".
    EXPECT_EQ(bytes.substr(8, 7), std::string("\5\0node0", 7));

    // The same source packs to the same bytes.
    GStreamBuffer again;
    PackAnim(again, path.c_str());
    EXPECT_EQ(StreamBytes(again), bytes);

    GPAnimation animation;
    animation.Load(out);
    // Seeking by 0 returns the current position. Its being equal to the size proves that the
    // loader consumed every byte the packer wrote.
    EXPECT_EQ(out.Seek(0, GStream::SeekCurrent), uint64(out.GetSize()));
    // The sense flips on loading: the source's true is stored as 1 and comes back as NotFromXSI ==
    // false.
    EXPECT_FALSE(animation.NotFromXSI);
    ASSERT_EQ(animation.NodeNames.GetCount(), 2);
    EXPECT_STREQ(animation.NodeNames[1].CStr(), "node1");
    EXPECT_EQ(animation.IntroLength, 0.25f);
    EXPECT_EQ(animation.Length, 1.0f);
    EXPECT_EQ(animation.TranslationSpeed, 1.5f);
    EXPECT_EQ(animation.Flags, 6u);
    ASSERT_EQ(animation.Nodes.GetCount(), 2);
    const GPAnimationNode& node = animation.Nodes[0];
    EXPECT_EQ(node.LocalNodePosition, GVector3(1, 2, 3));
    EXPECT_EQ(node.LocalNodeRotation, GQuaternion(0, 0, 1, 0));
    EXPECT_EQ(node.LocalNodeMatrixRemnant.m[4], 1.0f);
    EXPECT_EQ(node.InheritanceFlags, 9u);
    ASSERT_NE(dynamic_cast<GTrackPositionPacked*>(node.PositionTrack), nullptr);
    GVector3 position;
    // At 30 samples a second, 0.5 s falls exactly on sample 15, so the axes give 0 + 15, 10 + 15
    // and 20 + 15 without interpolation.
    EXPECT_EQ(*node.PositionTrack->Evaluate(&position, 0.5f), GVector3(15, 25, 35));
    auto* rotation = dynamic_cast<GTrackRotationEuler*>(node.RotationTrack);
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->X, nullptr);
    ASSERT_NE(rotation->Z, nullptr);
    EXPECT_TRUE(rotation->Z->Loop);
    // The loop length is the time from the first key to the last: keys at 0, 0.5 and 1 give 1.
    EXPECT_EQ(rotation->Z->LoopLength, 1.0f);
    GQuaternion turn;
    GQuaternion expected;
    rotation->Evaluate(&turn, 1.5f);  // wraps to 0.5: the value of key 1
    EXPECT_EQ(turn, expected.FromEuler(0, 0, 1));
    EXPECT_EQ(animation.Nodes[1].PositionTrack, nullptr);
    EXPECT_EQ(animation.Nodes[1].RotationTrack, nullptr);
}

TEST_F(AnimPackerTest, UnusableSourcesStop)
{
    struct Case
    {
        const char* Name;
        std::string Text;
        std::string Message;
    };
    // Name also becomes the file name, so each pattern has to repeat it; the leading .* takes up
    // the directory. The vertex track case asks for one node to match its one node animation, so
    // the count mismatch tested by the last case cannot be what stops it.
    const Case cases[] = {
        {"two sequences", AnimSource("2 { { string Name = \"a\"; }, { string Name = \"b\"; } }"),
         "Invalid anim file: '.*two sequences.4dp'"},
        {"no sequence", AnimSource("0 { }"), "Invalid anim file: '.*no sequence.4dp'"},
        {"animation file", AnimSource(WalkSequence("string AnimFileName = \"other.4dp\";")),
         "Invalid anim file: '.*animation file.4dp'"},
        {"vertex track",
         AnimSource("1 { { struct G4DPNodeAnimation[] NodeAnimations = 1 { { struct G4DPTrackVertexAnimation* "
                    "VertexTrack = { }; } }; } }",
                    1),
         "Vertex track is invalid in standalone anim file '.*vertex track.4dp'"},
        {"short node animations", AnimSource("1 { { struct G4DPNodeAnimation[] NodeAnimations = 1 { { } }; } }", 2),
         "Anim file '.*short node animations.4dp' has 1 node animations for 2 nodes"},
    };
    for (const Case& c : cases)
    {
        const std::string path = Source(std::string(c.Name) + ".4dp", c.Text);
        GStreamBuffer out;
        EXPECT_THAT(PackRefusal([&] { PackAnim(out, path.c_str()); }), testing::ContainsRegex(c.Message))
            << c.Name;
    }
}
