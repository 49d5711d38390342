// The world's camera: limits and "camera.ini", target ranges, zoom steps,
// panning along closed tiles, smoothing on the real-time clock, the
// overview projection, the state record, curve sampling, curve flights
// and curve-node removal.

#include <gtest/gtest.h>
#include "core/math/Elementary.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "WorldTestSupport.h"
#include "core/io/Stream.h"
#include "engine/scene/IScene.h"
#include "game/world/base/UnitLogic.h"
#include "logic/LogicTestSupport.h"
#include "support/FakeTimer.h"

namespace
{
using GMath::kPi;

// Stands in for the renderer: it keeps the last camera and projection that UpdateCamera handed
// over, so that tests can compare plain numbers.
struct RecordingView : GICameraView
{
    GVector3 Eye{0.0f, 0.0f, 0.0f};
    float Yaw = 0.0f, Pitch = 0.0f, Roll = 0.0f;
    // GetProjectionParams hands these out until SetProjection replaces them. A test that expects a
    // near plane of 1 relies on this starting value.
    float Fov = 0.9f, Near = 1.0f, Far = 500.0f;
    float OrthoX = 0.0f, OrthoY = 0.0f;
    // Counts the SetProjection calls, which shows whether an update sent the projection again or
    // left it alone.
    int Projections = 0;
    void SetCamera(const GVector3& eye, float yaw, float pitch, float roll) override
    {
        Eye = eye;
        Yaw = yaw;
        Pitch = pitch;
        Roll = roll;
    }
    void SetProjection(float fov, float nearPlane, float farPlane) override
    {
        Fov = fov;
        Near = nearPlane;
        Far = farPlane;
        ++Projections;
    }
    void GetProjectionParams(float& fov, float& nearPlane, float& farPlane) override
    {
        fov = Fov;
        nearPlane = Near;
        farPlane = Far;
    }
    // Only the two scales are kept; the last two arguments are dropped, so no test can check them.
    void SetOrthoProjection(float scaleX, float scaleY, float, float) override
    {
        OrthoX = scaleX;
        OrthoY = scaleY;
    }
    // Twice as wide as high, so that the horizontal overview scale must come out as half the
    // vertical one and a mix-up of the two shows.
    float GetAspect() override { return 2.0f; }
};

// Curves as straight lines from (0, 10, 0) to (100, 10, 0), field of view
// 0.5 + t.
struct LineCurves : GICameraCurves
{
    // Both lists keep the curve indices in call order, so comparing a whole list also catches a
    // surplus or repeated call.
    std::vector<int32> Tessellated;
    std::vector<int32> Released;
    // Ignores the curve and the timing curve, and does not clamp t: a t outside 0..1 gives a point
    // beyond the ends of the line.
    GVector3 GetPositionAt(int32, int32, float t) override { return GVector3(100.0f * t, 10.0f, 0.0f); }
    float GetFovAt(int32, float t) override { return 0.5f + t; }
    float GetRollAt(int32, float) override { return 0.0f; }
    void Tessellate(int32 curve) override { Tessellated.push_back(curve); }
    void ReleaseCurve(int32 curve) override { Released.push_back(curve); }
    void ReleaseNodeMarker(int32) override {}
};

// A unit logic that claims a running game and whose frame number the test sets by hand. Flights
// take their time from this number, not from the real-time clock.
struct FrameLogic : GUnitLogicWithoutGame
{
    uint32 Frame = 0;
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return Frame; }
};

// Fixture for the camera tests. Curves and unit logic are installed through global setters and
// usually live as locals in a test body, so the fixture has to uninstall them.
class CameraTest : public WorldTest
{
protected:
    void TearDown() override
    {
        // The test body's locals are already gone here, so both pointers would dangle. They are
        // cleared before the base class tears down the world.
        SetCameraCurves(nullptr);
        SetUnitLogic(nullptr);
        WorldTest::TearDown();
    }
    // Converts to whole microseconds, dropping any fraction: 0.1 seconds becomes 100000.
    void AdvanceSeconds(double seconds) { Clock.Counter.AdvanceUs(int64(seconds * 1e6)); }

    FakeTimer Clock;
    RecordingView View;
};

TEST_F(CameraTest, PlayerCameraTargetRangeByMapSize)
{
    struct Case
    {
        int Size;
        float Low, High;
    };
    for (const Case& c : {Case{256, 16.0f, 240.0f}, Case{32, 0.0f, 32.0f}, Case{48, 16.0f, 32.0f}})
    {
        // The range follows from the map's size, so each case lets go of the previous world and
        // builds its own.
        Made.reset();
        GWorld& world = WorldWithMap(c.Size, c.Size);
        world.ResetCamera();
        EXPECT_FLOAT_EQ(world.TargetRange[0], c.Low) << c.Size;
        EXPECT_FLOAT_EQ(world.TargetRange[1], c.High) << c.Size;
        EXPECT_FLOAT_EQ(world.TargetRange[3], c.High) << c.Size;
        // A point outside the map is not refused but pulled to the nearest allowed one, on x and z
        // separately.
        world.SetCameraTarget(-50.0f, -50.0f);
        EXPECT_FLOAT_EQ(world.GetCameraTarget().x, c.Low);
        EXPECT_FLOAT_EQ(world.GetCameraTarget().z, c.Low);
    }
}

TEST_F(CameraTest, LimitsComeFromCameraIniOrDefaults)
{
    GWorld& world = WorldWithMap(64, 64);
    world.ResetCamera();
    // No "camera.ini" in the search paths: the defaults.
    EXPECT_FLOAT_EQ(world.Camera.MinPitch, -kPi / 2);
    EXPECT_FLOAT_EQ(world.Camera.MaxPitch, 0.0f);
    EXPECT_FLOAT_EQ(world.Camera.MinDistance, 0.0f);
    EXPECT_FLOAT_EQ(world.Camera.MaxDistance, 2000.0f);
    // Centred: middle of the limits, target at the map's centre.
    EXPECT_FLOAT_EQ(world.Camera.Pitch, -kPi / 4);
    // The middle of 0 and 2000; the pitch above is likewise the middle of -pi/2 and 0.
    EXPECT_FLOAT_EQ(world.GetCameraZoom(), 1000.0f);
    EXPECT_FLOAT_EQ(world.GetCameraTarget().x, 32.0f);
    EXPECT_FLOAT_EQ(world.CameraYaw(), 0.0f);

    // Degrees and metres in the file; members it leaves out keep defaults.
    WriteWholeFile(Dir / "camera.ini", "{\n\tfloat_deg ElevationMin = -60;\n\tfloat_m DistanceMax = 90;\n}\n");
    // ResetCamera reads the file again, so a file written after the world was made still takes
    // effect.
    world.ResetCamera();
    EXPECT_NEAR(world.Camera.MinPitch, -60.0f * kPi / 180.0f, 1e-5f);
    EXPECT_FLOAT_EQ(world.Camera.MaxPitch, 0.0f);
    // One world unit is 1.5 metres, so 90 metres become 60 units. The centred zoom below is then
    // the middle of 0 and 60.
    EXPECT_FLOAT_EQ(world.Camera.MaxDistance, 60.0f);
    EXPECT_FLOAT_EQ(world.GetCameraZoom(), 30.0f);
}

TEST_F(CameraTest, ProjectCameraIniIsReadable)
{
    UseProjectData();
    const GCameraLimits limits = LoadCameraLimits();
    EXPECT_LT(limits.ElevationMin, limits.ElevationMax);
    EXPECT_LE(limits.ElevationMax, 0.0f);
    EXPECT_LT(limits.DistanceMin, limits.DistanceMax);
    // Missing settings fall back to the defaults, so a value that differs from the default shows
    // that the project's file was really found and read.
    EXPECT_NE(limits.DistanceMax, GCameraLimits().DistanceMax);
}

TEST_F(CameraTest, ZoomStepsAreTwoMetresExceptInCinematicType)
{
    GWorld& world = WorldWithMap(64, 64);
    world.ResetCamera();
    // Written straight to the member to get a known start; ZoomCamera then adds its step to it.
    world.CameraZoom = 100.0f;
    world.ZoomCamera(1.0f);
    // One step is 2 metres, and at 1.5 metres a unit that is 4/3 units.
    EXPECT_FLOAT_EQ(world.GetCameraZoom(), 100.0f + 4.0f / 3.0f);
    world.ZoomCamera(-3000.0f);
    // 3000 steps inwards would be 4000 units, far below zero; the zoom stops at the minimum
    // distance, which is 0 by default.
    EXPECT_FLOAT_EQ(world.GetCameraZoom(), 0.0f);
    world.SetCameraType(kCameraCinematic);
    world.CameraZoom = 50.0f;
    world.ZoomCamera(1.0f);
    // Ignored like the zoom step before it: the cinematic type accepts no angles, so the yaw stays
    // at the 0 that the reset gave it.
    world.SetCameraAngles(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(world.GetCameraZoom(), 50.0f);
    EXPECT_FLOAT_EQ(world.CameraYaw(), 0.0f);
}

// The view turns the camera by steps in radians: both are added to the
// camera's angles and the pitch is held within its limits; the overview
// keeps looking north; a flight takes neither a turn nor a new target.
TEST_F(CameraTest, TurningAddsTheStepsWithinThePitchLimitsAndNoneDuringAFlight)
{
    GWorld& world = WorldWithMap(128, 128);
    world.ResetCamera();
    const float low = world.Camera.MinPitch, high = world.Camera.MaxPitch;
    // The first two cases reach pitches of -0.8 and -0.4 and expect them unclamped. These checks
    // stop the test if the limits are too narrow for that.
    ASSERT_LT(low, -0.8f);
    ASSERT_GT(high, -0.4f);
    const struct
    {
        const char* What;
        int32 Type;
        float YawStep, PitchStep;
        float Yaw, Pitch;
    } cases[] = {
        {"free", kCameraFree, 0.5f, -0.2f, 0.8f, -0.8f},
        {"free, turned back", kCameraFree, -1.0f, 0.2f, -0.7f, -0.4f},
        {"free, below the lowest pitch", kCameraFree, 0.0f, -10.0f, 0.3f, low},
        {"free, above the highest pitch", kCameraFree, 0.0f, 10.0f, 0.3f, high},
        {"overview", kCameraOverview, 0.5f, 0.0f, 0.0f, -kPi / 2},
        {"flight", kCameraCinematic, 0.5f, -0.2f, 0.3f, -0.6f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        // Each case starts from the free type, because the cinematic type ignores angles and
        // target. The type under test is therefore set only after the starting view is in place.
        world.SetCameraType(kCameraFree);
        world.SetCameraAngles(0.3f, -0.6f);
        world.SetCameraTarget(60.0f, 60.0f);
        world.SetCameraType(c.Type);
        // For the first case 0.3 + 0.5 gives a yaw of 0.8 and -0.6 - 0.2 a pitch of -0.8. A step
        // of -10 ends at the lower limit instead.
        world.RotateCamera(c.YawStep, c.PitchStep);
        EXPECT_NEAR(world.CameraYaw(), c.Yaw, 1e-5f);
        EXPECT_NEAR(world.Camera.Pitch, c.Pitch, 1e-5f);
        world.SetCameraTarget(30.0f, 40.0f);
        // The overview refuses the turn but still accepts a new target; only the flight refuses
        // both.
        const bool moves = c.Type != kCameraCinematic;
        EXPECT_FLOAT_EQ(world.GetCameraTarget().x, moves ? 30.0f : 60.0f);
        EXPECT_FLOAT_EQ(world.GetCameraTarget().z, moves ? 40.0f : 60.0f);
    }
}

// A pan that would end on a closed tile is tried on one axis alone, so the camera slides along the
// obstacle instead of sticking to it.
TEST_F(CameraTest, PanningSlidesAlongClosedTiles)
{
    GWorld& world = WorldWithMap(128, 128);
    world.ResetCamera();
    world.CameraZoom = 300.0f;
    world.SetCameraAngles(kPi / 4, -0.5f);
    world.SetCameraTarget(40.0f, 40.0f);
    // Close the tile to the north-east diagonal and to the east: only z may move.
    auto close = [&](float x, float z) { world.Tiles.GetData()[int(z / 16) * world.Tiles.GetWidth() + int(x / 16)].Flags = 0; };
    // Tiles are 16 units wide, so the target at (40, 40) is on tile (2, 2). These two calls close
    // tiles (3, 3) and (3, 2).
    close(50.0f, 50.0f);
    close(50.0f, 40.0f);
    world.SetCameraFollow(kFollowUnit, 3);
    // At a yaw of pi/4 the step of 21 units splits into about 14.85 on each axis. (54.85, 54.85)
    // and (54.85, 40) lie on closed tiles, while (40, 54.85) lies on tile (2, 3), which is open.
    world.PanCamera(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(world.GetCameraTarget().x, 40.0f);
    EXPECT_NEAR(world.GetCameraTarget().z, 40.0f + 21.0f * std::cos(kPi / 4), 1e-4f);
    // Panning by hand ends the following of a unit; otherwise the follow mode set above would
    // still be in force.
    EXPECT_EQ(world.FollowMode, kFollowNone);
    // Both axes closed: the target stays.
    close(40.0f, 50.0f);
    // The first pan moved the target, so it is put back before the same step is tried with tile
    // (2, 3) closed as well.
    world.SetCameraTarget(40.0f, 40.0f);
    world.PanCamera(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(world.GetCameraTarget().x, 40.0f);
    EXPECT_FLOAT_EQ(world.GetCameraTarget().z, 40.0f);
    // A target set on a closed tile walks back to the first open point.
    world.SetCameraTarget(55.0f, 40.0f);
    // The closed tile (3, 2) begins at x = 48, so an open point on the way back has to lie below
    // that.
    EXPECT_LT(world.GetCameraTarget().x, 48.0f);
    EXPECT_TRUE(world.IsTileOpen(world.GetCameraTarget().x, world.GetCameraTarget().z));
}

TEST_F(CameraTest, UpdateSmoothsOnTheRealTimeClock)
{
    GWorld& world = WorldWithMap(64, 64);
    world.ResetCamera();
    world.CameraZoom = 20.0f;
    world.SetCameraAngles(0.0f, -kPi / 2);
    world.SetCameraTarget(32.0f, 32.0f);
    AdvanceSeconds(5.0);
    world.UpdateCamera(View);
    // The first update after a reset jumps.
    EXPECT_NEAR(View.Eye.x, 32.0f, 1e-4f);
    // Looking straight down at zoom 20, the eye is 20 units above the target. The camera counts
    // looking down as negative pitch, the view as positive, hence the changed sign below.
    EXPECT_NEAR(View.Eye.y, 20.0f, 1e-4f);
    EXPECT_NEAR(View.Pitch, kPi / 2, 1e-6f);
    EXPECT_EQ(View.Projections, 1);

    world.SetCameraTarget(42.0f, 32.0f);
    world.CameraZoom = 30.0f;
    AdvanceSeconds(0.1);
    world.UpdateCamera(View);
    // The remaining distance shrinks by exp(-10 * seconds): after 0.1 seconds 3.68 of the 10 units
    // are left, so the target is at about 38.32. The zoom closes at half that rate and reaches
    // about 23.93.
    EXPECT_NEAR(world.SmoothedTarget.x, 42.0f - 10.0f * std::exp(-1.0f), 1e-3f);
    EXPECT_NEAR(world.SmoothedZoom, 30.0f - 10.0f * std::exp(-0.5f), 1e-3f);
    // Still one call: the field of view has not changed, so the second update does not send the
    // projection again.
    EXPECT_EQ(View.Projections, 1);
}

TEST_F(CameraTest, TargetHeightRisesOverHillsTowardsTheEye)
{
    GWorld& world = WorldWithMap(64, 64);
    world.ResetCamera();
    world.CameraZoom = 16.0f;
    world.SetCameraAngles(0.0f, -0.5f);
    world.SetCameraTarget(32.0f, 32.0f);
    // A ridge 6 units behind the target, under the eye's line.
    for (int x = 0; x <= 2 * 64; ++x)
        for (int z = 2 * 20; z <= 2 * 28; ++z)
            world.GroundHeights.GetData()[z * world.GroundHeights.GetWidth() + x] = 5.0f;
    // With yaw 0 the eye is near z = 18, about 7.7 units up. Its line to the target is only about
    // 2.2 high at z = 28, where the ridge is 5, so the target is lifted to the ridge's height. The
    // height grid has two samples a unit, hence the doubled indices above.
    world.UpdateCamera(View);
    EXPECT_FLOAT_EQ(world.GetCameraTarget().y, 5.0f);
}

TEST_F(CameraTest, OverviewLooksDownOnTheWholeMap)
{
    GWorld& world = WorldWithMap(256, 128);
    world.ResetCamera();
    world.SetCameraType(kCameraOverview);
    // Choosing the overview sets its own zoom, replacing the centred one from the reset. At this
    // zoom the longer side of the map sets the scale.
    EXPECT_FLOAT_EQ(world.GetCameraZoom(), 60.0f);
    EXPECT_FLOAT_EQ(world.Camera.Pitch, -kPi / 2);
    world.UpdateCamera(View);
    EXPECT_FLOAT_EQ(View.Eye.x, 128.0f);
    EXPECT_FLOAT_EQ(View.Eye.y, 60.0f);
    EXPECT_FLOAT_EQ(View.Eye.z, 64.0f);
    EXPECT_FLOAT_EQ(View.Pitch, kPi / 2);
    EXPECT_FLOAT_EQ(View.OrthoY, 2.0f / 256.0f);
    // The vertical scale of 2 / 256 divided by the view's aspect of 2.
    EXPECT_FLOAT_EQ(View.OrthoX, 1.0f / 256.0f);
    world.ZoomCamera(-15.0f);
    world.UpdateCamera(View);
    // Fifteen steps of 4/3 units bring the zoom from 60 to 40. The projection has no perspective,
    // so the height alone would not enlarge anything; the scale grows by 60 / 40 instead.
    EXPECT_FLOAT_EQ(View.OrthoY, 2.0f / 256.0f * 60.0f / 40.0f);
    world.PanCamera(0.0f, 1.0f);
    // The overview faces north, so the second pan argument moves the camera along x only, here
    // from 128 to 158.
    EXPECT_FLOAT_EQ(world.Camera.Position.x, 158.0f);
}

// Heading is measured from +z towards +x, and elevation is positive downwards. Without any
// horizontal part the heading is pi/2, which also covers two equal points.
TEST(CameraAngles, DirectionAngles)
{
    struct Case
    {
        GVector3 To;
        float Heading, Elevation;
    };
    const Case cases[] = {
        {GVector3(-1.0f, 0.0f, 1.0f), -kPi / 4, 0.0f},
        {GVector3(0.0f, -1.0f, 0.0f), kPi / 2, kPi / 2},
        {GVector3(1.0f, 1.0f, 0.0f), kPi / 2, -kPi / 4},
        {GVector3(0.0f, 0.0f, -2.0f), kPi, 0.0f},
        {GVector3(0.0f, 0.0f, 0.0f), kPi / 2, 0.0f},
    };
    for (const Case& c : cases)
    {
        float heading = 0.0f, elevation = 0.0f;
        GetDirectionAngles(GVector3(0.0f, 0.0f, 0.0f), c.To, heading, elevation);
        EXPECT_NEAR(heading, c.Heading, 1e-5f) << c.To.x << "," << c.To.y << "," << c.To.z;
        EXPECT_NEAR(elevation, c.Elevation, 1e-5f) << c.To.x << "," << c.To.y << "," << c.To.z;
    }
}

TEST_F(CameraTest, StateRecordRoundTripsAndRefusesDamagedValues)
{
    GWorld& world = WorldWithMap(128, 128);
    world.ResetCamera();
    // The members are target x, target z, yaw, pitch and zoom. All values lie within the limits of
    // this map, so clamping cannot change them before they are compared.
    GCameraState state{50.0f, 70.0f, 0.25f, -0.5f, 30.0f};
    ASSERT_TRUE(world.SetCameraState(state));
    GStreamBuffer out;
    out.BeginWriteChunk(GStream::MakeTag("CAM "));
    world.SaveCameraState(out);
    out.EndWriteChunk();
    // The chunk's header takes 8 bytes, and the record follows it.
    EXPECT_EQ(out.GetSize(), 8u + kCameraStateBytes);

    // Overwrites the camera with other values, so the comparison below can only succeed if loading
    // really restored the record.
    world.SetCameraState(GCameraState{20.0f, 20.0f, 0.0f, -1.0f, 10.0f});
    out.Rewind();
    out.BeginReadChunk();
    world.LoadCameraState(out);
    const GCameraState back = world.GetCameraState();
    EXPECT_FLOAT_EQ(back.TargetX, 50.0f);
    EXPECT_FLOAT_EQ(back.TargetZ, 70.0f);
    EXPECT_FLOAT_EQ(back.Yaw, 0.25f);
    EXPECT_FLOAT_EQ(back.Pitch, -0.5f);
    EXPECT_FLOAT_EQ(back.Zoom, 30.0f);

    // Not finite: refused whole, the camera keeps its state.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    // Puts each bad value into each of the five members in turn. The other members stay valid and
    // differ from the current state, so a partly applied record would show.
    for (float value : bad)
        for (int member = 0; member < 5; ++member)
        {
            GCameraState damaged{10.0f, 10.0f, 0.0f, -1.0f, 5.0f};
            (&damaged.TargetX)[member] = value;
            EXPECT_FALSE(world.SetCameraState(damaged));
            EXPECT_FLOAT_EQ(world.GetCameraState().TargetX, 50.0f);
            EXPECT_FLOAT_EQ(world.GetCameraState().Zoom, 30.0f);
        }

    // A short record is refused with an error, nothing read past it.
    GStreamBuffer shortRecord;
    shortRecord.BeginWriteChunk(GStream::MakeTag("CAM "));
    // The chunk holds one float where the record needs five.
    shortRecord.WriteFloat(1.0f);
    shortRecord.EndWriteChunk();
    shortRecord.Rewind();
    shortRecord.BeginReadChunk();
    EXPECT_THROW(world.LoadCameraState(shortRecord), GError);
}

// Curve 0 runs along x, curve 1 along z; each remembers the timing curve it
// was sampled through. Field of view 0.5 + t, roll t / 4.
struct CrossedCurves : LineCurves
{
    // Holds the timing argument of each position request; the test clears it before every case.
    std::vector<int32> Timings;
    GVector3 GetPositionAt(int32 curve, int32 timing, float t) override
    {
        Timings.push_back(timing);
        return curve == 0 ? GVector3(100.0f * t, 10.0f, 0.0f) : GVector3(0.0f, 0.0f, 50.0f * t);
    }
    float GetRollAt(int32, float t) override { return 0.25f * t; }
};

// The view samples a flight: t clamped to 0..1; alone, the curve looks 0.7
// units ahead along itself (t held at 0.999 at the end); with a target
// curve it looks at that curve's point at t, timed by the first curve.
TEST_F(CameraTest, SamplingLooksAheadOrAtTheTargetCurve)
{
    const GWorld& world = WorldWithMap(64, 64);
    CrossedCurves curves;
    SetCameraCurves(&curves);
    // Looking at a second curve needs both a valid index and the flag, so the rows with only one
    // of them look ahead. For t = 1.5 the whole sample is taken at 0.999: eye 99.9, look 99.9 +
    // 0.7, field of view 1.499. With a target curve the end itself is used, so t = 2 gives 100.
    const struct
    {
        int32 LookAt;
        bool UseLookAt;
        float T;
        GVector3 Eye, Look;
        float Fov, Roll;
    } cases[] = {
        {-1, false, 0.5f, {50.0f, 10.0f, 0.0f}, {50.7f, 10.0f, 0.0f}, 1.0f, 0.125f},
        {-1, false, -1.0f, {0.0f, 10.0f, 0.0f}, {0.7f, 10.0f, 0.0f}, 0.5f, 0.0f},
        {-1, false, 1.5f, {99.9f, 10.0f, 0.0f}, {100.6f, 10.0f, 0.0f}, 1.499f, 0.24975f},
        {-1, true, 0.5f, {50.0f, 10.0f, 0.0f}, {50.7f, 10.0f, 0.0f}, 1.0f, 0.125f},
        {1, false, 0.5f, {50.0f, 10.0f, 0.0f}, {50.7f, 10.0f, 0.0f}, 1.0f, 0.125f},
        {1, true, 0.5f, {50.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 25.0f}, 1.0f, 0.125f},
        {1, true, 2.0f, {100.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 50.0f}, 1.5f, 0.25f},
    };
    for (const auto& c : cases)
    {
        curves.Timings.clear();
        GVector3 eye, look;
        float heading = 0.0f, elevation = 0.0f, fov = 0.0f, roll = 0.0f;
        world.SampleCameraCurve(0, c.LookAt, c.UseLookAt, c.T, eye, look, heading, elevation, fov, roll);
        const std::string label = std::to_string(c.LookAt) + " " + std::to_string(c.T);
        EXPECT_NEAR(eye.x, c.Eye.x, 1e-3f) << label;
        EXPECT_NEAR(eye.y, c.Eye.y, 1e-3f) << label;
        EXPECT_NEAR(eye.z, c.Eye.z, 1e-3f) << label;
        EXPECT_NEAR(look.x, c.Look.x, 1e-3f) << label;
        EXPECT_NEAR(look.y, c.Look.y, 1e-3f) << label;
        EXPECT_NEAR(look.z, c.Look.z, 1e-3f) << label;
        EXPECT_NEAR(fov, c.Fov, 1e-4f) << label;
        EXPECT_NEAR(roll, c.Roll, 1e-4f) << label;
        // Both curves must be sampled through curve 0; if the target curve used its own timing, a
        // 1 would turn up here.
        for (int32 timing : curves.Timings)
            EXPECT_EQ(timing, 0) << label;
    }
}

// Follows one flight from start to end: refused for a bad index, running, stopped by its maximum
// time, ended by hand, and refused without a game logic.
TEST_F(CameraTest, FlightWithMaximumRestoresTheSavedView)
{
    GWorld& world = WorldWithMap(128, 128);
    LineCurves curves;
    SetCameraCurves(&curves);
    FrameLogic logic;
    // The flight remembers the frame it starts on, so the later frame numbers count from 100.
    logic.Frame = 100;
    SetUnitLogic(&logic);
    world.ResetCamera();
    const GCameraState saved{60.0f, 50.0f, 0.3f, -0.7f, 40.0f};
    world.SetCameraState(saved);
    const int32 curve = world.CameraCurves.Add();
    world.CameraCurves[curve].Duration = 10.0f;
    // Scripts time their flights by a curve's length; none for a free index.
    EXPECT_EQ(world.GetCameraCurveLength(curve), 10.0f);
    EXPECT_EQ(world.GetCameraCurveLength(curve + 1), 0.0f);
    EXPECT_EQ(world.GetCameraCurveLength(-1), 0.0f);
    // Along the curve (its sampling is SamplingLooksAheadOrAtTheTargetCurve's
    // table): heading and elevation follow the direction of flight.
    GVector3 eye, look;
    // Elevation starts at 1 because the expected result is 0; a function that never wrote it would
    // otherwise pass.
    float heading = 0.0f, elevation = 1.0f, fov = 0.0f, roll = 1.0f;
    world.SampleCameraCurve(curve, -1, false, 0.5f, eye, look, heading, elevation, fov, roll);
    EXPECT_NEAR(heading, kPi / 2, 1e-4f);
    EXPECT_NEAR(elevation, 0.0f, 1e-4f);

    // An index that names no curve starts nothing.
    world.StartCinematicCamera(curve + 1, -1, 0.0f, false);
    EXPECT_FALSE(world.IsCinematicPlaying());
    EXPECT_EQ(world.GetCameraType(), kCameraFree);

    // The third argument limits the flight to 3 seconds, well short of the curve's 10.
    world.StartCinematicCamera(curve, -1, 3.0f, false);
    EXPECT_TRUE(world.IsCinematicPlaying());
    EXPECT_FALSE(world.IsUserControl());
    EXPECT_EQ(world.GetCameraType(), kCameraCinematic);
    EXPECT_EQ(GetWorldScene()->IsCinematicMode(), 1);

    // 40 frames at 20 a second. At 0.2 of the line the eye is at x = 20 and the field of view is
    // 0.5 + 0.2.
    logic.Frame = 140; // 2 seconds: u = 0.2
    world.UpdateCamera(View);
    EXPECT_NEAR(View.Eye.x, 20.0f, 1e-3f);
    EXPECT_NEAR(View.Yaw, kPi / 2, 1e-4f);
    EXPECT_NEAR(View.Fov, 0.7f, 1e-4f);
    // A flight changes only the field of view; the near plane goes back to the view as it was read
    // from it.
    EXPECT_FLOAT_EQ(View.Near, 1.0f);
    EXPECT_TRUE(world.IsCinematicPlaying());

    logic.Frame = 161; // 3.05 seconds: past the maximum
    world.UpdateCamera(View);
    EXPECT_FALSE(world.IsCinematicPlaying());
    EXPECT_TRUE(world.IsUserControl());
    EXPECT_EQ(world.GetCameraType(), kCameraFree);
    EXPECT_EQ(GetWorldScene()->IsCinematicMode(), 0);
    const GCameraState back = world.GetCameraState();
    // Compared exactly: the saved values are put back as they were, not worked out again from
    // where the flight ended.
    EXPECT_EQ(back.TargetX, saved.TargetX);
    EXPECT_EQ(back.TargetZ, saved.TargetZ);
    EXPECT_EQ(back.Yaw, saved.Yaw);
    EXPECT_EQ(back.Pitch, saved.Pitch);
    EXPECT_EQ(back.Zoom, saved.Zoom);
    // The field of view is not part of the saved state. It keeps the last sample, 0.7 from frame
    // 140; the update that ends the flight does not take the 0.805 of frame 161.
    EXPECT_NEAR(world.Camera.FieldOfView, 0.7f, 1e-4f);

    // Leaving cinematic mode at once hands the camera back to the player.
    world.StartCinematicCamera(curve, -1, 0.0f, false);
    ASSERT_TRUE(world.IsCinematicPlaying());
    world.ResetCinematicCamera();
    EXPECT_FALSE(world.IsCinematicPlaying());
    EXPECT_TRUE(world.IsUserControl());
    EXPECT_EQ(GetWorldScene()->IsCinematicMode(), 0);

    // Without a game logic no flight starts.
    SetUnitLogic(nullptr);
    world.StartCinematicCamera(curve, -1, 0.0f, false);
    EXPECT_FALSE(world.IsCinematicPlaying());
}

TEST_F(CameraTest, InvalidTypeStopsTheProgram)
{
    GWorld& world = WorldWithMap(64, 64);
    // The setter stores any number; only UpdateCamera rejects it.
    world.SetCameraType(7);
    EXPECT_EQ(world.GetCameraType(), 7);
    // The death test runs the call in a child process and looks for the message in its error
    // output, so the test program itself goes on.
    EXPECT_DEATH(world.UpdateCamera(View), "Invalid CameraType");
}

TEST_F(CameraTest, RemovingCurveNodes)
{
    GWorld& world = World();
    LineCurves curves;
    SetCameraCurves(&curves);
    // Links a node both ways: the node names its curve, and the curve lists the node. Removal
    // depends on the two agreeing. A negative curve makes a node that belongs to none.
    auto node = [&](int32 curve) {
        const int32 index = world.CameraCurveNodes.Add();
        world.CameraCurveNodes[index].Curve = curve;
        if (curve >= 0)
            world.CameraCurves[curve].Nodes.Add(index);
        return index;
    };
    const int32 three = world.CameraCurves.Add();
    const int32 a = node(three), b = node(three), c = node(three);
    const int32 one = world.CameraCurves.Add();
    const int32 last = node(one);
    const int32 loose = node(-1);

    // A node of a three-node curve: two are left, tessellated again.
    world.RemoveCameraCurveNode(b);
    ASSERT_EQ(world.CameraCurves[three].Nodes.GetCount(), 2);
    EXPECT_EQ(world.CameraCurves[three].Nodes[0], a);
    EXPECT_EQ(world.CameraCurves[three].Nodes[1], c);
    // One entry means the shortened curve was tessellated exactly once, and no other curve was
    // touched.
    EXPECT_EQ(curves.Tessellated, std::vector<int32>{three});
    EXPECT_FALSE(world.CameraCurveNodes.IsValidIndex(b));

    // The last node of a curve takes the curve with it.
    world.RemoveCameraCurveNode(last);
    EXPECT_FALSE(world.CameraCurves.IsValidIndex(one));
    // The freed curve slot is at the head of the free list, so it is the next one to be reused.
    EXPECT_EQ(world.CameraCurves.GetFreeHead(), one);
    EXPECT_EQ(curves.Released, std::vector<int32>{one});

    // A node of no curve goes alone; a free slot changes nothing.
    world.RemoveCameraCurveNode(loose);
    EXPECT_FALSE(world.CameraCurveNodes.IsValidIndex(loose));
    const int32 used = world.CameraCurveNodes.GetUsedCount();
    // b was freed above and 1000 was never allocated. Both calls must return without releasing a
    // slot twice or touching the remaining curve.
    world.RemoveCameraCurveNode(b);
    world.RemoveCameraCurveNode(1000);
    EXPECT_EQ(world.CameraCurveNodes.GetUsedCount(), used);
    EXPECT_EQ(world.CameraCurves[three].Nodes.GetCount(), 2);
}

// Gives the test below a fixture with a complete game logic, which CameraTest does not set up.
class CameraLogicTest : public LogicTest
{
};

// Moving, turning and zooming the camera, and updating it in two types, must not reach the state
// that the game logic hashes.
TEST_F(CameraLogicTest, CameraMovesLeaveTheStateHashAlone)
{
    GGameLogic& logic = MakeLogic();
    GWorld& world = World();
    FakeTimer clock;
    world.ResetCamera();
    // Taken after the reset, so only the camera calls that follow are compared.
    const uint64 before = logic.HashState();
    RecordingView view;
    world.PanCamera(1.0f, 1.0f);
    world.RotateCamera(0.5f, -0.2f);
    world.ZoomCamera(3.0f);
    world.UpdateCamera(view);
    world.SetCameraType(kCameraOverview);
    world.UpdateCamera(view);
    EXPECT_EQ(logic.HashState(), before);
}
} // namespace
