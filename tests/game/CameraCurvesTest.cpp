// Camera curves: the "CMC1" payloads and their refusals, default timing
// curves, tangents, the tessellation and sampling, and a cinematic flight
// that follows a loaded curve to its last node.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "WorldTestSupport.h"
#include "core/base/Error.h"
#include "core/base/Memory.h"
#include "core/io/Stream.h"
#include "game/world/base/UnitLogic.h"
#include "support/FakeTimer.h"

namespace
{
// Builds camera curve payloads in memory from plain specs, reads them with LoadCameraCurveSection
// and checks the node and curve heaps this fills in the test's world. SectionBytes turns the specs
// into a stream; the refusal tests either spoil a spec or patch and cut the finished bytes. Loaded
// curves are then sampled through GetCameraCurves or flown by the world's cinematic camera, with a
// logic whose frame number the test sets and a view that records what the camera sends it. That
// logic is installed globally, so the fixture takes it out again.
constexpr float kCurveTestPi = 3.14159265f;

// One node of the payload. Curve must be the index of the curve that lists the node: the damaged
// case with 3 here, listed by curve 0, is refused.
struct CurveNodeSpec
{
    int32 Curve;
    float X, Y, Z;
    uint32 Flags = 0;
};

// One timing curve as (time, value) keys, with -1 for both loop ends when nothing loops. Each span
// between neighbouring keys takes two helpers, so two keys need 2, three keys need 4 and a single
// key none. The helper values are on three times the scale of the key values: a constant 60 has
// helpers of 180.
struct TimingSpec
{
    int32 LoopStart = -1, LoopEnd = -1;
    std::vector<std::pair<float, float>> Keys{{0.0f, 0.0f}, {1.0f, 1.0f}};
    std::vector<float> Helpers{0.0f, 3.0f};
};

// A curve that loads as it stands once Nodes is filled with indices into the node list. Fov is in
// degrees, while the sampled field of view comes back in radians. Roll has one key and therefore
// no helpers.
struct CurveSpec
{
    float StepLength = 0.5f;
    std::string Name = "flight";
    float Duration = 10.0f;
    float StartTime = 0.0f;
    TimingSpec Position;
    TimingSpec Fov{-1, -1, {{0.0f, 60.0f}, {1.0f, 60.0f}}, {180.0f, 180.0f}};
    TimingSpec Roll{-1, -1, {{0.0f, 0.0f}}, {}};
    std::vector<int32> Nodes;
};

void PutU32(GStream& s, uint32 v)
{
    s.WriteU32(v);
}

// Both counts come from the vectors' own sizes, so a spec with mismatched keys and helpers is
// written faithfully and it is left to the loader to refuse it. Two keys with two helpers take 12
// + 16 + 4 + 8 = 40 bytes.
void PutTiming(GStream& s, const TimingSpec& t)
{
    PutU32(s, uint32(t.LoopStart));
    PutU32(s, uint32(t.LoopEnd));
    PutU32(s, uint32(t.Keys.size()));
    for (auto [time, value] : t.Keys)
    {
        s.WriteFloat(time);
        s.WriteFloat(value);
    }
    PutU32(s, uint32(t.Helpers.size()));
    for (float h : t.Helpers)
        s.WriteFloat(h);
}

// The section payload: node heap then curve heap, every slot used.
std::unique_ptr<GStreamBuffer> SectionBytes(const std::vector<CurveNodeSpec>& nodes,
                                            const std::vector<CurveSpec>& curves,
                                            const std::function<void(GStream&)>& tail = {})
{
    auto s = std::make_unique<GStreamBuffer>();
    // A heap opens with three words, 12 bytes in all: the slot count, -1, and the count again.
    // Each slot then begins with a link word ahead of its record. The curve heap below has the
    // same form.
    PutU32(*s, uint32(nodes.size()));
    PutU32(*s, uint32(-1));
    PutU32(*s, uint32(nodes.size()));
    for (const CurveNodeSpec& n : nodes)
    {
        PutU32(*s, 0x7FFFFFFF);
        PutU32(*s, uint32(n.Curve));
        s->WriteFloat(n.X);
        s->WriteFloat(n.Y);
        s->WriteFloat(n.Z);
        PutU32(*s, n.Flags);
    }
    PutU32(*s, uint32(curves.size()));
    PutU32(*s, uint32(-1));
    PutU32(*s, uint32(curves.size()));
    for (const CurveSpec& c : curves)
    {
        PutU32(*s, 0x7FFFFFFF);
        s->WriteFloat(c.StepLength);
        GBaseString<char>(c.Name.c_str()).Save(*s);
        // These two words come back as the curve's Color and KeptValue.
        PutU32(*s, 0x123456);
        PutU32(*s, 7);
        s->WriteFloat(c.Duration);
        s->WriteFloat(c.StartTime);
        PutTiming(*s, c.Position);
        PutTiming(*s, c.Fov);
        PutTiming(*s, c.Roll);
        PutU32(*s, uint32(c.Nodes.size()));
        for (int32 n : c.Nodes)
            PutU32(*s, uint32(n));
        // A list of one entry, 99, which comes back as KeptList.
        PutU32(*s, 1);
        PutU32(*s, 99);
    }
    if (tail)
        tail(*s);
    // Writing left the position at the end; the loader and the byte copy in the hostile counts
    // test both read from the start.
    s->Seek(0, GStream::SeekStart);
    return s;
}

// A stream over a copy of the first size bytes (the stream frees its block).
std::unique_ptr<GStreamBuffer2> StreamOver(const std::vector<uint8>& bytes, size_t size)
{
    // An empty copy still asks for one byte, so the stream has a real block to free. A size below
    // bytes.size() cuts the payload short; a larger one would make memcpy read past the vector.
    void* block = GAlloc(size > 0 ? size : 1);
    std::memcpy(block, bytes.data(), size);
    return std::make_unique<GStreamBuffer2>(block, uint32(size));
}

// Reports a running game and whatever frame the test has set, so the flight's time moves only when
// the test changes Frame.
struct FlightLogic : GUnitLogicWithoutGame
{
    uint32 Frame = 0;
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return Frame; }
};

// Keeps the last eye position and field of view for the checks and drops the angles. The
// projection read back is the last field of view set, with fixed planes at 1 and 500.
struct FlightView : GICameraView
{
    GVector3 Eye{0.0f, 0.0f, 0.0f};
    float Fov = 0.9f;
    void SetCamera(const GVector3& eye, float, float, float) override { Eye = eye; }
    void SetProjection(float fov, float, float) override { Fov = fov; }
    void GetProjectionParams(float& fov, float& nearPlane, float& farPlane) override
    {
        fov = Fov;
        nearPlane = 1.0f;
        farPlane = 500.0f;
    }
    void SetOrthoProjection(float, float, float, float) override {}
    float GetAspect() override { return 1.0f; }
};
} // namespace

class CameraCurvesTest : public WorldTest
{
protected:
    void TearDown() override
    {
        // The installed logic is a local of the test body and is already gone here, so the global
        // pointer is cleared before the base class takes the world down.
        SetUnitLogic(nullptr);
        WorldTest::TearDown();
    }
    // May be called again in the same test: the new payload replaces the old one, and its first
    // curve is again index 0.
    void Load(const std::vector<CurveNodeSpec>& nodes, const std::vector<CurveSpec>& curves)
    {
        auto bytes = SectionBytes(nodes, curves);
        LoadCameraCurveSection(*bytes, World().CameraCurveNodes, World().CameraCurves);
    }
};

TEST_F(CameraCurvesTest, PayloadIsReadAndTessellated)
{
    CurveSpec curve;
    curve.Nodes = {0, 1};
    // Duration and start time differ from the spec's defaults of 10 and 0, so the checks below
    // show that these values went through the payload.
    curve.Duration = 4.0f;
    curve.StartTime = 1.5f;
    Load({{0, 0, 0, 0}, {0, 1, 0, 0}}, {curve});
    GWorld& world = World();
    ASSERT_TRUE(world.CameraCurves.IsValidIndex(0));
    const GWCameraCurve& read = world.CameraCurves[0];
    EXPECT_STREQ(read.Name.CStr(), "flight");
    EXPECT_EQ(read.Color, 0x123456u);
    EXPECT_EQ(read.KeptValue, 7u);
    EXPECT_EQ(read.Duration, 4.0f);
    EXPECT_EQ(read.StartTime, 1.5f);
    ASSERT_EQ(read.KeptList.GetCount(), 1);
    EXPECT_EQ(read.KeptList[0], 99);
    // Two nodes 1.0 apart at step 0.5: samples at h = 0 and 1/3, then the
    // last node's own.
    ASSERT_EQ(read.Tessellation.GetCount(), 3);
    EXPECT_NEAR(read.Tessellation[0].Position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(read.Tessellation[1].Position.x, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(read.Tessellation[1].Distance, 1.0f / 3.0f, 1e-6f);
    EXPECT_EQ(read.Tessellation[2].Position.x, 1.0f);
    EXPECT_NEAR(read.Tessellation[1].Direction.x, 1.0f, 1e-6f);
    EXPECT_EQ(world.CameraCurveNodes[0].PathParam, 0.0f);
    EXPECT_EQ(world.CameraCurveNodes[1].PathParam, 1.0f);
    // The length runs from the sample at 0 to the one at 1/3. The rest of the way to the last
    // node's own sample is not counted, hence 1/3 and not 1.
    EXPECT_NEAR(world.CameraCurveNodes[1].SegmentLength, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(world.CameraCurveNodes[0].Tangent.x, 1.0f, 1e-6f);
}

TEST_F(CameraCurvesTest, DefaultTimingCurvesFollowTheArcLength)
{
    GWorld& world = World();
    const int32 a = world.CameraCurveNodes.Add(), b = world.CameraCurveNodes.Add();
    world.CameraCurveNodes[a].Position = GPoint3(0.0f, 5.0f, 0.0f);
    world.CameraCurveNodes[b].Position = GPoint3(0.0f, 5.0f, 30.0f);
    const int32 curve = world.CameraCurves.Add();
    world.CameraCurveNodes[a].Curve = world.CameraCurveNodes[b].Curve = curve;
    GWCameraCurve& record = world.CameraCurves[curve];
    record.Nodes.Add(a);
    record.Nodes.Add(b);
    // The record was given nodes but no timing curves, yet position, field of view and roll can
    // all be sampled after this call.
    ASSERT_TRUE(record.Tessellate(world.CameraCurveNodes));
    EXPECT_EQ(record.Duration, 10.0f);
    EXPECT_EQ(record.StepLength, 0.5f);
    EXPECT_EQ(record.Color, 0xFFFF20u);
    GICameraCurves& curves = GetCameraCurves();
    // Position must be in proportion to time: t = 0.25 on the 30 long path gives z = 7.5.
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
    {
        const GVector3 p = curves.GetPositionAt(curve, curve, t);
        EXPECT_NEAR(p.z, 30.0f * t, 1e-3f) << t;
        EXPECT_NEAR(p.y, 5.0f, 1e-5f) << t;
        EXPECT_NEAR(curves.GetFovAt(curve, t), 60.0f * kCurveTestPi / 180.0f, 1e-6f) << t;
        EXPECT_EQ(curves.GetRollAt(curve, t), 0.0f) << t;
    }
    // Field of view outside 1..179 degrees is clamped.
    record.FovCurve->Keys[0].Value = 0.2f;
    record.FovCurve->Keys[1].Value = 400.0f;
    // The helpers follow their keys at three times the value, 3 × 0.2 = 0.6 and 3 × 400 = 1200, so
    // the curve fits its new ends. Sampling then gives 1 degree for 0.2 and 179 for 400, in
    // radians.
    record.FovCurve->HelperKeys[0] = 0.6f;
    record.FovCurve->HelperKeys[1] = 1200.0f;
    EXPECT_NEAR(curves.GetFovAt(curve, 0.0f), kCurveTestPi / 180.0f, 1e-6f);
    EXPECT_NEAR(curves.GetFovAt(curve, 1.0f), 179.0f * kCurveTestPi / 180.0f, 1e-6f);
}

TEST_F(CameraCurvesTest, CornersOneNodeAndBusyCurves)
{
    // A node that keeps its tangent (zero after loading) makes a corner: the
    // path's middle node is passed with the stored tangent.
    CurveSpec bent;
    bent.Nodes = {0, 1, 2};
    // Two legs of 10 that meet at a right angle, with the flag on the middle node only.
    Load({{0, 0, 0, 0}, {0, 10, 0, 0, GWCameraCurveNode::kKeepTangent}, {0, 10, 0, 10}}, {bent});
    GWorld& world = World();
    EXPECT_EQ(world.CameraCurveNodes[1].Tangent, GVector3(0.0f, 0.0f, 0.0f));
    // The two mirrored pieces share the path about evenly (each piece's sum
    // runs from its first sample to the next piece's first).
    EXPECT_NEAR(world.CameraCurveNodes[1].PathParam, 0.5f, 0.05f);
    // Inner tangents are unit vectors.
    EXPECT_NEAR(world.CameraCurveNodes[0].Tangent.Length(), 1.0f, 1e-6f);

    // One node: every position is that node, its parameter 0.
    CurveSpec single;
    single.Nodes = {0};
    Load({{0, 3, 4, 5}}, {single});
    const GVector3 p = GetCameraCurves().GetPositionAt(0, 0, 0.7f);
    EXPECT_EQ(p, GVector3(3.0f, 4.0f, 5.0f));
    EXPECT_EQ(world.CameraCurveNodes[0].PathParam, 0.0f);
    EXPECT_EQ(world.CameraCurves[0].Tessellation.GetCount(), 1);

    // Tessellate while it runs answers false and changes nothing.
    GWCameraCurve& curve = world.CameraCurves[0];
    curve.Busy = true;
    // Emptied first, so that a count of 0 afterwards proves the refused call wrote nothing; the
    // load had left one sample here.
    curve.Tessellation.Clear();
    EXPECT_FALSE(curve.Tessellate(world.CameraCurveNodes));
    EXPECT_EQ(curve.Tessellation.GetCount(), 0);
    curve.Busy = false;

    // A segment shorter than the step still gets a sample.
    CurveSpec shortOne;
    shortOne.Nodes = {0, 1};
    // The step is five times the distance between the nodes. The segment's start and the last node
    // make the two samples expected below.
    shortOne.StepLength = 5.0f;
    Load({{0, 0, 0, 0}, {0, 1, 0, 0}}, {shortOne});
    EXPECT_EQ(world.CameraCurves[0].Tessellation.GetCount(), 2);
}

TEST_F(CameraCurvesTest, DamagedPayloadsAreRefused)
{
    const std::vector<CurveNodeSpec> twoNodes{{0, 0, 0, 0}, {0, 1, 0, 0}};
    // Gives a curve that is sound apart from the node list passed in, so each case below carries a
    // single fault.
    auto withNodes = [](std::vector<int32> nodes) {
        CurveSpec c;
        c.Nodes = std::move(nodes);
        return c;
    };
    // Message is a piece of the expected error text: a payload refused for some other reason fails
    // its case too.
    struct Case
    {
        const char* Name;
        std::vector<CurveNodeSpec> Nodes;
        CurveSpec Curve;
        const char* Message;
    };
    CurveSpec zeroStep = withNodes({0, 1});
    zeroStep.StepLength = 0.0f;
    CurveSpec negativeStep = withNodes({0, 1});
    negativeStep.StepLength = -1.0f;
    CurveSpec nanStep = withNodes({0, 1});
    nanStep.StepLength = std::nanf("");
    CurveSpec equalKeys = withNodes({0, 1});
    equalKeys.Position.Keys = {{0.0f, 0.0f}, {0.0f, 1.0f}};
    CurveSpec noKeys = withNodes({0, 1});
    noKeys.Fov.Keys.clear();
    // The helpers go with the keys, so the missing keys are the only fault and not a helper count
    // that disagrees as well.
    noKeys.Fov.Helpers.clear();
    CurveSpec helpers = withNodes({0, 1});
    // Roll has a single key and so no span, which makes even one helper too many.
    helpers.Roll.Helpers = {1.0f};
    CurveSpec badLoop = withNodes({0, 1});
    // -1 is what the sound specs use for no loop; -5 is neither that nor a key index.
    badLoop.Position.LoopStart = -5;
    badLoop.Position.LoopEnd = 0;
    const std::vector<Case> cases{
        {"step length 0", twoNodes, zeroStep, "step length"},
        {"negative step length", twoNodes, negativeStep, "step length"},
        {"step length not a number", twoNodes, nanStep, "step length"},
        {"timing keys at equal times", twoNodes, equalKeys, "strictly increase"},
        {"timing curve with no keys", twoNodes, noKeys, "no keys"},
        {"helper keys that do not match", twoNodes, helpers, "helper keys"},
        {"loop outside the keys", twoNodes, badLoop, "loop"},
        {"node index past the heap", twoNodes, withNodes({0, 7}), "node 7"},
        {"negative node index", twoNodes, withNodes({-1}), "node -1"},
        {"node of another curve", {{0, 0, 0, 0}, {3, 1, 0, 0}}, withNodes({0, 1}), "node 1"},
        {"node position not a number", {{0, 0, 0, 0}, {0, std::nanf(""), 0, 0}}, withNodes({0, 1}), "out of range"},
        {"node position far off", {{0, 0, 0, 0}, {0, 3e38f, 0, 0}}, withNodes({0, 1}), "out of range"},
    };
    for (const Case& c : cases)
    {
        auto bytes = SectionBytes(c.Nodes, {c.Curve});
        GWorld& world = World();
        try
        {
            LoadCameraCurveSection(*bytes, world.CameraCurveNodes, world.CameraCurves);
            ADD_FAILURE() << c.Name << ": read";
        }
        catch (const GError& error)
        {
            EXPECT_NE(std::string(error.What()).find(c.Message), std::string::npos) << c.Name << ": " << error.What();
        }
        // A refused payload must leave both heaps empty, the nodes included, although they stand
        // before the faulty curve in the payload. The cases share one world, so anything left
        // behind would also carry over into the next.
        EXPECT_EQ(world.CameraCurves.GetUsedCount(), 0) << c.Name;
        EXPECT_EQ(world.CameraCurveNodes.GetUsedCount(), 0) << c.Name;
    }
}

TEST_F(CameraCurvesTest, HostileCountsAreRefusedBeforeAllocation)
{
    // Counts patched into an otherwise good payload: negative and huge
    // node, key and helper counts, and a truncated payload.
    CurveSpec curve;
    curve.Nodes = {0, 1};
    auto good = SectionBytes({{0, 0, 0, 0}, {0, 1, 0, 0}}, {curve});
    std::vector<uint8> bytes(good->GetSize());
    good->Read(bytes.data(), uint32(bytes.size()));
    // Offsets: node heap 12 + 2 × 24 = 60; curve heap header 12, link 4,
    // step 4, name 2 + 6, colour, value, duration, start 16 -> first timing
    // block at 104: loop start, loop end, key count at 112.
    const size_t keyCount = 112;
    const size_t nodeHeapCount = 0;
    // The helper count lies behind the key count's 4 bytes and two keys of 8 bytes each, at 112 +
    // 4 + 16 = 132. The node heap's count is the payload's very first word.
    for (auto [offset, value] : std::vector<std::pair<size_t, uint32>>{
             {keyCount, 0xFFFFFFFFu}, {keyCount, 0x7FFFFFFFu}, {nodeHeapCount, 0x80000000u}, {keyCount + 4 + 16, 0xFFFFFFF0u}})
    {
        std::vector<uint8> patched = bytes;
        // Lowest byte first, as the stream stores its words: 0x80000000 becomes 00 00 00 80.
        for (int i = 0; i < 4; ++i)
            patched[offset + i] = uint8(value >> (8 * i));
        auto in = StreamOver(patched, patched.size());
        // Only a GError passes. An allocation failure from trying to honour the count would be
        // another exception and fail the test.
        EXPECT_THROW(LoadCameraCurveSection(*in, World().CameraCurveNodes, World().CameraCurves), GError) << offset;
        EXPECT_EQ(World().CameraCurves.GetUsedCount(), 0);
    }
    // Byte 10 is inside the node heap's 12-byte header and byte 70 inside the curve heap's, which
    // spans 60 to 72. The last cut takes one byte off the final word, the kept list's entry.
    for (size_t cut : {size_t(10), size_t(70), bytes.size() - 1})
    {
        auto in = StreamOver(bytes, cut);
        EXPECT_THROW(LoadCameraCurveSection(*in, World().CameraCurveNodes, World().CameraCurves), GError) << cut;
    }
}

TEST_F(CameraCurvesTest, FlightReachesTheLastNodeAtTheCurvesEnd)
{
    GWorld& world = WorldWithMap(128, 128);
    CurveSpec curve;
    curve.Nodes = {0, 1, 2};
    curve.Duration = 5.0f;
    // The default timing curve: along the path in proportion to time.
    curve.Position.Keys = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
    // Two helpers for each of the two spans, spaced evenly between the keys at three times their
    // scale: 0.5 and 1.0 stand for 1/6 and 1/3 between 0 and 0.5, so the timing stays a straight
    // line.
    curve.Position.Helpers = {0.5f, 1.0f, 2.0f, 2.5f};
    Load({{0, 10, 20, 10}, {0, 60, 25, 30}, {0, 90, 20, 80}}, {curve});
    FlightLogic logic;
    // The flight starts at frame 200, not 0, so its time has to be counted from the start frame.
    // Five seconds at 0.05 s a frame end it at frame 300.
    logic.Frame = 200;
    SetUnitLogic(&logic);
    world.ResetCamera();
    world.StartCinematicCamera(0, -1, 0.0f, true);
    ASSERT_TRUE(world.IsCinematicPlaying());
    FlightView view;
    world.UpdateCamera(view);
    EXPECT_NEAR(view.Eye.x, 10.0f, 1e-3f);
    EXPECT_NEAR(view.Eye.z, 10.0f, 1e-3f);
    // Halfway in time the eye is past the first node and before the last.
    logic.Frame = 250;
    world.UpdateCamera(view);
    // The path runs from z = 10 to z = 80; the bounds leave half a unit at either end and do not
    // pin down the exact place.
    EXPECT_GT(view.Eye.z, 10.5f);
    EXPECT_LT(view.Eye.z, 79.5f);
    // 100 frames of 0.05 s: the curve's end time, at the last node (the
    // flight samples just before the end to find its heading).
    logic.Frame = 300;
    world.UpdateCamera(view);
    EXPECT_TRUE(world.IsCinematicPlaying());
    EXPECT_NEAR(view.Eye.x, 90.0f, 0.2f);
    EXPECT_NEAR(view.Eye.y, 20.0f, 0.2f);
    EXPECT_NEAR(view.Eye.z, 80.0f, 0.2f);
    EXPECT_NEAR(view.Fov, 60.0f * kCurveTestPi / 180.0f, 1e-5f);
    GVector3 eye, look;
    float heading = 0, elevation = 0, fov = 0, roll = 0;
    // Sampled directly at the end parameter, the curve meets the last node within 0.001, where the
    // flight above is allowed 0.2.
    world.SampleCameraCurve(0, 0, true, 1.0f, eye, look, heading, elevation, fov, roll);
    EXPECT_NEAR(eye.x, 90.0f, 1e-3f);
    EXPECT_NEAR(eye.z, 80.0f, 1e-3f);
    // Frame 300 is exactly the end time and still counts as playing. One frame more, 5.05 s, is
    // past it and stops the cinematic.
    logic.Frame = 301;
    world.UpdateCamera(view);
    EXPECT_FALSE(world.IsCinematicPlaying());
}
