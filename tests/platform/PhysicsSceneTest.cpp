// The physics scene's moving world: fixed steps, static, dynamic and
// kinematic actors, the collision-group table, start-touch reports,
// forces, joints, debug lines and the dump.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Physics.h"
#include "platform/PhysicsScene.h"
#include "platform/PhysicsTestSupport.h"

namespace
{
using namespace Platform;

// Twenty-five milliseconds. It serves both as the fixed step given to SetTiming and as the elapsed
// time given to Simulate, so one call with it makes exactly one step.
constexpr float kStep = 0.025f;

// A box of half size h around the origin, cooked as a convex mesh.
GPhysicsConvexMesh* MakeBox(GPhysicsSDK& sdk, float h)
{
    std::vector<float> points;
    // The three low bits of i choose the signs of x, y and z: i = 5 (binary 101) gives (h, -h, h).
    // Counting 0 to 7 yields each corner once.
    for (int i = 0; i < 8; ++i)
        points.insert(points.end(), {i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
    // The single triangle touches just three corners, all on the z = -h side. The tests rely on a
    // full box, with a top face at y = h, so the solid has to come from the points.
    const uint32 triangles[3] = {0, 1, 2};
    GPhysicsConvexMeshDesc desc;
    desc.NumVertices = 8;
    desc.NumTriangles = 1;
    desc.Points = points.data();
    desc.Triangles = triangles;
    MemoryStream stream;
    // A failed cooking gives null, which the assertion in SetUp turns into a test failure. On
    // success the same stream, now holding the cooked bytes, is read back to create the mesh.
    if (!sdk.CookConvexMesh(desc, stream))
        return nullptr;
    return sdk.CreateConvexMesh(stream);
}

// Records every report.
class Reports final : public GPhysicsContactReport
{
public:
    void onContactNotify(GPhysicsContactPair& pair, uint32 events) override
    {
        // The pair's contents are copied out as bare pointers and are not followed here. A test
        // may compare them with actors it still holds, but should not use them once an actor is
        // released.
        Seen.push_back({pair.Actors[0], pair.Actors[1], events});
    }
    struct Entry
    {
        GPhysicsActor* A;
        GPhysicsActor* B;
        uint32 Events;
    };
    std::vector<Entry> Seen;
};

// Gives each test its own SDK, a scene stepping at kStep with one step per call at most, and a
// cooked unit box that all the box actors share. Tests build their world with Ground and BoxAt,
// advance it with Steps or Simulate, then read poses, velocities or reports. Actors belong to the
// scene and go with it, so tests keep plain pointers to them.
class PhysicsSceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the SDK makes the scene and the mesh, and cooking must be ready
        // before MakeBox. A failed assertion leaves SetUp at once, so later fields can still be
        // null when TearDown runs.
        SDK = CreatePhysicsSDK(kPhysicsSDKVersion, nullptr);
        ASSERT_NE(SDK, nullptr);
        ASSERT_TRUE(SDK->InitCooking());
        GPhysicsSceneDesc desc;
        Scene = CreatePhysicsScene(*SDK, desc);
        ASSERT_NE(Scene, nullptr);
        ASSERT_TRUE(Scene->SetTiming(kStep, 1));
        Box = MakeBox(*SDK, 0.5f);
        ASSERT_NE(Box, nullptr);
    }
    void TearDown() override
    {
        // The scene goes first because its actors use the shared mesh, and the mesh is released
        // while the SDK that made it is still alive.
        Scene.reset();
        // Box is null when SetUp stopped before making it, and there is then nothing to release.
        if (Box != nullptr)
            SDK->ReleaseConvexMesh(*Box);
    }

    // A fresh SDK and scene.
    void Reset()
    {
        TearDown();
        // TearDown leaves the old pointer in Box. If SetUp then stopped before making a new mesh,
        // the next TearDown would release the old one a second time, hence the clearing here.
        Box = nullptr;
        SetUp();
    }

    // A flat height field at y = 0 over x, z in 0..16.
    GPhysicsActor* Ground(uint16 group = 1)
    {
        // Seventeen samples a side make sixteen cells a side, which is how the field spans 0..16.
        // The samples sit in a field of the fixture, so the pointer put in the descriptor outlasts
        // this call.
        Samples.assign(17 * 17, 0);
        GPhysicsHeightFieldDesc desc;
        desc.Rows = desc.Columns = 17;
        desc.Samples = Samples.data();
        // This is the collision group, which decides what collides. The actor group, used for
        // touch reports, is left at its default of 0.
        desc.Group = group;
        return Scene->CreateStaticHeightField(desc);
    }

    // The box as a dynamic (or kinematic, or static) actor at p.
    GPhysicsActor* BoxAt(float x, float y, float z, uint32 bodyFlags = PHYSICS_BODY_VISUALIZATION,
                         bool withBody = true, uint16 group = 0, uint16 actorGroup = 0)
    {
        GPhysicsShapeDesc shape;
        shape.Kind = GPhysicsShapeKind::Convex;
        shape.ConvexMesh = Box;
        shape.Group = group;
        GPhysicsBodyDesc body;
        // The force test divides by this mass and the dump test looks for it in the text, so a
        // change here must be carried to both.
        body.Mass = 2.0f;
        // The flags are replaced as a whole: a caller passing just PHYSICS_BODY_KINEMATIC does not
        // get PHYSICS_BODY_VISUALIZATION as well.
        body.Flags = bodyFlags;
        GPhysicsActorDesc desc;
        desc.GlobalPose.Position[0] = x;
        desc.GlobalPose.Position[1] = y;
        desc.GlobalPose.Position[2] = z;
        desc.Shapes = &shape;
        desc.ShapeCount = 1;
        // Having no body is what makes an actor static. In that case bodyFlags and the mass have
        // no effect.
        desc.Body = withBody ? &body : nullptr;
        desc.ActorGroup = actorGroup;
        return Scene->CreateActor(desc);
    }

    static float Height(const GPhysicsActor& actor)
    {
        GPhysicsPose pose;
        actor.GetGlobalPose(pose);
        return pose.Position[1];
    }

    void Steps(int n)
    {
        // Each call makes one step under the timing from SetUp. Contact results are not fetched
        // here, so the tests that wait for reports run their own loops.
        for (int i = 0; i < n; ++i)
            Scene->Simulate(kStep);
    }

    // Declared before Scene so that it is destroyed after it, since members are destroyed in
    // reverse order.
    std::unique_ptr<GPhysicsSDK> SDK;
    std::unique_ptr<GPhysicsScene> Scene;
    GPhysicsConvexMesh* Box = nullptr;
    std::vector<int16> Samples;
};
} // namespace

TEST_F(PhysicsSceneTest, SimulateMakesWholeFixedStepsOnly)
{
    // 25000 microseconds as the game computes it, in 32-bit floats.
    const float gameStep = float(25000) * 0.000001f;
    struct Case
    {
        float Step;
        uint32 MaxIterations;
        float Elapsed;
        uint32 Steps;
    };
    // Whole steps that fit are counted, then capped: 0.06 / 0.025 = 2.4 gives 2, while 0.1 holds
    // four steps but a limit of 1 allows one. Zero and negative times give none. The 0.06 case
    // also needs the time cut off by the limit to be gone: with 0.075 s still waiting from the
    // earlier 0.1 s cases it would make 5 steps.
    const Case cases[] = {
        {kStep, 1, gameStep, 1}, {kStep, 1, 0.01f, 0}, {kStep, 1, 0.1f, 1},     {kStep, 4, 0.1f, 4},
        {kStep, 8, 0.06f, 2},    {kStep, 1, 0.0f, 0},  {kStep, 1, -1.0f, 0},    {1.0f / 60.0f, 8, 0.05f, 3},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Scene->SetTiming(c.Step, c.MaxIterations));
        // The step count runs on over the whole life of the scene, so each case compares the
        // difference.
        const uint64 before = Scene->GetStepCount();
        EXPECT_EQ(Scene->Simulate(c.Elapsed), c.Steps) << c.Step << " " << c.Elapsed;
        EXPECT_EQ(Scene->GetStepCount() - before, c.Steps);
    }
    // Short calls add up: 0.01 + 0.01 + 0.01 is one step.
    ASSERT_TRUE(Scene->SetTiming(kStep, 1));
    // C++ leaves the order of the three calls open, but they are identical, so the sum does not
    // depend on it. Together they pass 0.03 s, enough for one step of 0.025 and not for two.
    EXPECT_EQ(Scene->Simulate(0.01f) + Scene->Simulate(0.01f) + Scene->Simulate(0.01f), 1u);
    // A zero or NaN step is refused and must leave the earlier timing in force, which the exact
    // comparisons below confirm.
    EXPECT_FALSE(Scene->SetTiming(0.0f, 1));
    EXPECT_FALSE(Scene->SetTiming(std::nanf(""), 1));
    float step = 0.0f;
    uint32 iterations = 0;
    Scene->GetTiming(step, iterations);
    EXPECT_EQ(step, kStep);
    EXPECT_EQ(iterations, 1u);
}

TEST_F(PhysicsSceneTest, StaticDynamicAndKinematicActorsMoveAsTheyShould)
{
    // The boxes are one unit wide and stand three apart with no ground below, so no contact
    // disturbs the motion.
    GPhysicsActor* still = BoxAt(0.0f, 5.0f, 0.0f, 0, false);
    GPhysicsActor* falling = BoxAt(3.0f, 5.0f, 0.0f);
    GPhysicsActor* driven = BoxAt(6.0f, 5.0f, 0.0f, PHYSICS_BODY_KINEMATIC);
    ASSERT_TRUE(still && falling && driven);
    EXPECT_FALSE(still->IsDynamic());
    EXPECT_TRUE(falling->IsDynamic());
    EXPECT_FALSE(falling->IsKinematic());
    EXPECT_TRUE(driven->IsDynamic());
    EXPECT_TRUE(driven->IsKinematic());
    EXPECT_EQ(falling->GetShapeKind(), GPhysicsShapeKind::Convex);

    GPhysicsPose target;
    target.Position[0] = 6.0f;
    target.Position[1] = 7.0f;
    target.Position[2] = 1.0f;
    // For a kinematic actor this sets a target that the following steps carry it to. Gravity must
    // not add to it, so its height is later compared exactly.
    driven->MoveGlobalPose(target);
    Steps(10);
    EXPECT_EQ(Height(*still), 5.0f);
    EXPECT_EQ(Height(*driven), 7.0f);
    // Ten steps of gravity: semi-implicit Euler gives y0 - g dt^2 (1 + ... + 10).
    EXPECT_NEAR(Height(*falling), 5.0f - 9.8f * kStep * kStep * 55.0f, 1e-4f);
    float v[3];
    // Ten steps are 0.25 s, so the speed is -9.8 x 0.25 = -2.45. The drop checked above is
    // 0.336875, where the continuous formula would give 0.30625, well outside the tolerance.
    falling->GetLinearVelocity(v);
    EXPECT_NEAR(v[1], -9.8f * kStep * 10.0f, 1e-4f);
}

TEST_F(PhysicsSceneTest, TheGroupTableDecidesWhatCollides)
{
    struct Case
    {
        bool Collide;
        bool Rests;
    };
    for (const Case c : {Case{true, true}, Case{false, false}})
    {
        // Each case starts from a new scene, so neither the previous ground and box nor the
        // changed table can affect it. Pointers from before the call are dead.
        Reset();
        Scene->SetGroupCollisionFlag(0, 1, c.Collide);
        // The flag is set for (0, 1) and read as (1, 0): the order of the two groups must not
        // matter.
        EXPECT_EQ(Scene->GetGroupCollisionFlag(1, 0), c.Collide);
        ASSERT_NE(Ground(1), nullptr);
        GPhysicsActor* box = BoxAt(8.0f, 1.0f, 8.0f);
        ASSERT_NE(box, nullptr);
        // Sixty steps are 1.5 s. A box that collides settles with its centre at its half size,
        // 0.5; one that does not falls about 11 units, far below the -1 checked.
        Steps(60);
        if (c.Rests)
            EXPECT_NEAR(Height(*box), 0.5f, 0.05f);
        else
            EXPECT_LT(Height(*box), -1.0f);
    }
    // Out-of-range groups change nothing.
    Scene->SetGroupCollisionFlag(40, 1, false);
    // An out-of-range group reads as not colliding. The check after it shows that a valid pair of
    // the same scene kept its default.
    EXPECT_FALSE(Scene->GetGroupCollisionFlag(40, 1));
    EXPECT_TRUE(Scene->GetGroupCollisionFlag(1, 1));
}

TEST_F(PhysicsSceneTest, ChangingAnActorsGroupLetsItFallThrough)
{
    // Only the pair (1, 1) is switched off. The box starts in group 0, so it still lands on the
    // ground of group 1.
    Scene->SetGroupCollisionFlag(1, 1, false);
    ASSERT_NE(Ground(1), nullptr);
    GPhysicsActor* box = BoxAt(8.0f, 0.6f, 8.0f);
    Steps(20);
    EXPECT_NEAR(Height(*box), 0.5f, 0.05f);
    // The box is already resting, so the change has to end an existing contact, not just prevent a
    // new one. In the next 20 steps free fall covers about 1.29 units, taking the centre from 0.5
    // to below zero.
    box->SetCollisionGroup(1);
    EXPECT_EQ(box->GetGroup(), 1);
    Steps(20);
    EXPECT_LT(Height(*box), 0.0f);
}

TEST_F(PhysicsSceneTest, OnlyTheStartOfATouchOfFlaggedActorGroupsIsReported)
{
    Reports reports;
    Scene->SetUserContactReport(&reports);
    // These flags go by actor group, apart from the collision groups. Both boxes below have
    // collision group 0 and land alike; only their actor groups, 1 and 2, differ, and the pair (0,
    // 2) has no flags.
    Scene->SetActorGroupPairFlags(0, 1, PHYSICS_NOTIFY_ON_START_TOUCH);
    EXPECT_EQ(Scene->GetActorGroupPairFlags(1, 0), uint32(PHYSICS_NOTIFY_ON_START_TOUCH));
    GPhysicsActor* ground = Ground(1); // actor group 0
    GPhysicsActor* reported = BoxAt(4.0f, 0.7f, 4.0f, PHYSICS_BODY_VISUALIZATION, true, 0, 1);
    GPhysicsActor* silent = BoxAt(8.0f, 0.7f, 8.0f, PHYSICS_BODY_VISUALIZATION, true, 0, 2);
    ASSERT_TRUE(ground && reported && silent);
    int steps = 0;
    // Stops at the first report. The boxes start with a gap of 0.2 to the ground, which free fall
    // closes in about 8 steps, so 40 is ample.
    for (; steps < 40 && reports.Seen.empty(); ++steps)
    {
        Scene->Simulate(kStep);
        // The later loops leave this call out, and reports are expected to arrive by FetchResults
        // either way.
        Scene->FlushStream();
        Scene->FetchResults();
    }
    ASSERT_EQ(reports.Seen.size(), 1u);
    const Reports::Entry& entry = reports.Seen[0];
    EXPECT_EQ(entry.Events, uint32(PHYSICS_NOTIFY_ON_START_TOUCH));
    // Which of the two actors comes first in a pair is left open.
    EXPECT_TRUE((entry.A == ground && entry.B == reported) || (entry.A == reported && entry.B == ground));
    // Resting on: no second start.
    for (int i = 0; i < 40; ++i)
    {
        Scene->Simulate(kStep);
        Scene->FetchResults();
    }
    EXPECT_EQ(reports.Seen.size(), 1u);
    // Lifted off and dropped again: a new start.
    GPhysicsPose up;
    up.Position[0] = 4.0f;
    up.Position[1] = 2.0f;
    up.Position[2] = 4.0f;
    // The jump ends the touch without any force. The gap is now 1.5, closed in about 22 of the 40
    // steps that follow, so the new start falls within the loop.
    reported->SetGlobalPose(up);
    for (int i = 0; i < 40; ++i)
    {
        Scene->Simulate(kStep);
        Scene->FetchResults();
    }
    EXPECT_EQ(reports.Seen.size(), 2u);
}

TEST_F(PhysicsSceneTest, AReleasedActorIsNeverReported)
{
    Reports reports;
    Scene->SetUserContactReport(&reports);
    Scene->SetActorGroupPairFlags(0, 1, PHYSICS_NOTIFY_ON_START_TOUCH);
    ASSERT_NE(Ground(1), nullptr);
    GPhysicsActor* box = BoxAt(4.0f, 0.51f, 4.0f, PHYSICS_BODY_VISUALIZATION, true, 0, 1);
    ASSERT_EQ(Scene->Simulate(kStep), 1u);
    // The release comes between the step and the fetch, when a report from the step may still be
    // waiting. Such a report has to be dropped, or the receiver would be handed a pointer to an
    // actor that is gone.
    Scene->ReleaseActor(*box);
    Scene->FetchResults();
    EXPECT_TRUE(reports.Seen.empty());
}

TEST_F(PhysicsSceneTest, ForceModesChangeTheVelocityAsTheSDKDefinesThem)
{
    struct Case
    {
        GPhysicsForceMode Mode;
        float Value;
        bool Stepped;
        float Expected; // velocity along x; the box has mass 2
    };
    // An impulse changes the velocity at once by value / mass, 4 / 2 = 2, and a velocity change
    // ignores the mass. Force and acceleration act over the next step: 4 / 2 x 0.025 = 0.05 and 4
    // x 0.025 = 0.1.
    const Case cases[] = {
        {GPhysicsForceMode::Impulse, 4.0f, false, 2.0f},
        {GPhysicsForceMode::VelocityChange, 4.0f, false, 4.0f},
        {GPhysicsForceMode::Force, 4.0f, true, 4.0f / 2.0f * kStep},
        {GPhysicsForceMode::Acceleration, 4.0f, true, 4.0f * kStep},
    };
    // The temporary vector lives until the end of this statement, so its pointer is good for the
    // call and no longer.
    Scene->SetGravity(std::vector<float>{0.0f, 0.0f, 0.0f}.data());
    float x = 0.0f;
    for (const Case& c : cases)
    {
        GPhysicsActor* box = BoxAt(x, 5.0f, 0.0f);
        // The spacing keeps each new box clear of the earlier ones, which go on drifting along x
        // in the same scene.
        x += 5.0f;
        const float f[3] = {c.Value, 0.0f, 0.0f};
        box->AddForce(f, c.Mode);
        if (c.Stepped)
            Scene->Simulate(kStep);
        float v[3];
        box->GetLinearVelocity(v);
        EXPECT_NEAR(v[0], c.Expected, 1e-5f) << int(c.Mode);
    }
    // Velocities and momentum are set as given; a static actor ignores them.
    GPhysicsActor* box = BoxAt(x, 5.0f, 0.0f);
    const float w[3] = {0.0f, 2.0f, 0.0f};
    box->SetAngularVelocity(w);
    float out[3];
    box->GetAngularVelocity(out);
    EXPECT_EQ(out[1], 2.0f);
    const float momentum[3] = {0.0f, 0.0f, 0.0f};
    // Zero momentum means zero angular velocity whatever the inertia, so the check needs no
    // inertia value.
    box->SetAngularMomentum(momentum);
    box->GetAngularVelocity(out);
    EXPECT_EQ(out[1], 0.0f);
    GPhysicsActor* still = BoxAt(x + 5.0f, 5.0f, 0.0f, 0, false);
    still->SetLinearVelocity(w);
    still->GetLinearVelocity(out);
    EXPECT_EQ(out[1], 0.0f);
}

TEST_F(PhysicsSceneTest, AMassFrameOffsetLeavesTheActorFrameWhereItWasPut)
{
    GPhysicsShapeDesc shape;
    // The kind is left at its default, which has to be the convex one for this mesh to be used.
    shape.ConvexMesh = Box;
    GPhysicsBodyDesc body;
    body.Mass = 1.0f;
    // The mass centre is moved a quarter unit along x from the actor frame. A pose taken from the
    // mass centre by mistake would show x = 0.25 in the checks below.
    body.MassLocalPose.Position[0] = 0.25f;
    body.MassSpaceInertia[0] = body.MassSpaceInertia[1] = body.MassSpaceInertia[2] = 0.2f;
    GPhysicsActorDesc desc;
    desc.GlobalPose.Position[1] = 3.0f;
    desc.Shapes = &shape;
    desc.ShapeCount = 1;
    desc.Body = &body;
    GPhysicsActor* actor = Scene->CreateActor(desc);
    ASSERT_NE(actor, nullptr);
    GPhysicsPose pose;
    actor->GetGlobalPose(pose);
    EXPECT_EQ(pose.Position[0], 0.0f);
    EXPECT_EQ(pose.Position[1], 3.0f);
    actor->GetCMassLocalPose(pose);
    EXPECT_EQ(pose.Position[0], 0.25f);
    // The shape is where the actor frame says: a ray down x = -0.45 hits
    // its top face.
    const float from[3] = {-0.45f, 10.0f, 0.0f}, to[3] = {-0.45f, -10.0f, 0.0f};
    // Around the actor frame the box spans -0.5 to 0.5 in x, so the ray hits. Centred on the mass
    // it would span -0.25 to 0.75 and the ray would miss. The top face is at 3 + 0.5 = 3.5.
    GPhysicsRayHit hit;
    ASSERT_TRUE(Scene->RayCast(from, to, hit, nullptr));
    EXPECT_NEAR(hit.Point[1], 3.5f, 0.02f);
}

TEST_F(PhysicsSceneTest, UnusableActorsAndJointsAreRefused)
{
    GPhysicsShapeDesc good;
    good.ConvexMesh = Box;
    GPhysicsBodyDesc body;
    body.Mass = 1.0f;
    struct Case
    {
        const char* Name;
        // A plain function pointer suffices because the lambdas capture nothing. Each one spoils
        // an otherwise usable set of descriptors, so a refusal can be put down to that one change.
        void (*Spoil)(GPhysicsShapeDesc&, GPhysicsBodyDesc&, GPhysicsActorDesc&);
    };
    const Case cases[] = {
        {"no shapes", [](GPhysicsShapeDesc&, GPhysicsBodyDesc&, GPhysicsActorDesc& a) { a.ShapeCount = 0; }},
        {"no mesh", [](GPhysicsShapeDesc& s, GPhysicsBodyDesc&, GPhysicsActorDesc&) { s.ConvexMesh = nullptr; }},
        {"group 32", [](GPhysicsShapeDesc& s, GPhysicsBodyDesc&, GPhysicsActorDesc&) { s.Group = 32; }},
        {"flat capsule",
         [](GPhysicsShapeDesc& s, GPhysicsBodyDesc&, GPhysicsActorDesc&)
         {
             s.Kind = GPhysicsShapeKind::Capsule;
             s.Radius = 0.0f;
         }},
        {"capsule of negative height",
         [](GPhysicsShapeDesc& s, GPhysicsBodyDesc&, GPhysicsActorDesc&)
         {
             s.Kind = GPhysicsShapeKind::Capsule;
             s.Height = -1.0f;
         }},
        {"no triangle mesh",
         [](GPhysicsShapeDesc& s, GPhysicsBodyDesc&, GPhysicsActorDesc&) { s.Kind = GPhysicsShapeKind::TriangleMesh; }},
        {"height field shape",
         [](GPhysicsShapeDesc& s, GPhysicsBodyDesc&, GPhysicsActorDesc&) { s.Kind = GPhysicsShapeKind::HeightField; }},
        {"mass 0", [](GPhysicsShapeDesc&, GPhysicsBodyDesc& b, GPhysicsActorDesc&) { b.Mass = 0.0f; }},
        {"NaN pose",
         [](GPhysicsShapeDesc&, GPhysicsBodyDesc&, GPhysicsActorDesc& a) { a.GlobalPose.Position[0] = std::nanf(""); }},
        {"NaN local pose",
         [](GPhysicsShapeDesc& s, GPhysicsBodyDesc&, GPhysicsActorDesc&) { s.LocalPose.Rotation[4] = INFINITY; }},
        {"NaN damping", [](GPhysicsShapeDesc&, GPhysicsBodyDesc& b, GPhysicsActorDesc&) { b.LinearDamping = NAN; }},
    };
    for (const Case& c : cases)
    {
        // Fresh copies keep one case's damage out of the next. The descriptor must point at these
        // copies, since Spoil changes them after the pointers are set.
        GPhysicsShapeDesc shape = good;
        GPhysicsBodyDesc spoiled = body;
        GPhysicsActorDesc desc;
        desc.Shapes = &shape;
        desc.ShapeCount = 1;
        desc.Body = &spoiled;
        c.Spoil(shape, spoiled, desc);
        EXPECT_EQ(Scene->CreateActor(desc), nullptr) << c.Name;
    }
    // A refused actor must leave nothing behind in the scene.
    EXPECT_EQ(Scene->GetActorCount(), 0);

    GPhysicsActor* a = BoxAt(0.0f, 5.0f, 0.0f);
    GPhysicsActor* b = BoxAt(1.0f, 5.0f, 0.0f);
    GPhysicsActor* fixedA = BoxAt(3.0f, 5.0f, 0.0f, 0, false);
    GPhysicsActor* fixedB = BoxAt(5.0f, 5.0f, 0.0f, 0, false);
    GPhysicsSphericalJointDesc joint;
    joint.Actors[0] = a;
    joint.Actors[1] = a;
    EXPECT_EQ(Scene->CreateSphericalJoint(joint), nullptr) << "one actor twice";
    // Static actors cannot be moved by a joint, so at least one of the two has to be dynamic.
    joint.Actors[1] = fixedA;
    joint.Actors[0] = fixedB;
    EXPECT_EQ(Scene->CreateSphericalJoint(joint), nullptr) << "two static actors";
    joint.Actors[0] = a;
    joint.Actors[1] = b;
    joint.GlobalAxis[0] = 0.0f;
    EXPECT_EQ(Scene->CreateSphericalJoint(joint), nullptr) << "no axis";
    // The axis is made usable again so that the NaN anchor is the only fault left in the
    // descriptor.
    joint.GlobalAxis[0] = 1.0f;
    joint.GlobalAnchor[1] = NAN;
    EXPECT_EQ(Scene->CreateSphericalJoint(joint), nullptr) << "NaN anchor";
    EXPECT_EQ(Scene->GetJointCount(), 0);
}

TEST_F(PhysicsSceneTest, AJointHoldsItsActorsTogetherAndGoesWithThem)
{
    GPhysicsShapeDesc capsule;
    capsule.Kind = GPhysicsShapeKind::Capsule;
    capsule.Radius = 0.1f;
    capsule.Height = 1.0f;
    capsule.Group = 2;
    GPhysicsBodyDesc body;
    body.Mass = 1.0f;
    GPhysicsActorDesc desc;
    desc.Shapes = &capsule;
    desc.ShapeCount = 1;
    desc.Body = &body;
    // An upper capsule held still (kinematic) and a lower one hanging from it.
    body.Flags |= PHYSICS_BODY_KINEMATIC;
    desc.GlobalPose.Position[1] = 5.0f;
    GPhysicsActor* upper = Scene->CreateActor(desc);
    // The descriptor points at this body, so the change reaches the second actor. Clearing the
    // single bit keeps the other default flags.
    body.Flags &= ~uint32(PHYSICS_BODY_KINEMATIC);
    // The lower capsule starts level with the anchor at (0, 4.4, 0) and 0.6 to its side, so its
    // distance is 0.6 and its height difference zero before the first step.
    desc.GlobalPose.Position[0] = 0.6f;
    desc.GlobalPose.Position[1] = 4.4f;
    GPhysicsActor* lower = Scene->CreateActor(desc);
    ASSERT_TRUE(upper && lower);
    GPhysicsSphericalJointDesc joint;
    joint.Actors[0] = upper;
    joint.Actors[1] = lower;
    joint.GlobalAnchor[0] = 0.0f;
    joint.GlobalAnchor[1] = 4.4f;
    // The default axis has an x part, which must be cleared for the axis to point straight down.
    joint.GlobalAxis[0] = 0.0f;
    joint.GlobalAxis[1] = -1.0f;
    joint.SwingLimit = 1.5f;
    joint.Flags = PHYSICS_JOINT_SWING_LIMIT | PHYSICS_JOINT_TWIST_LIMIT;
    GPhysicsJoint* made = Scene->CreateSphericalJoint(joint);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetActor(0), upper);
    EXPECT_EQ(made->GetActor(1), lower);
    Steps(40);
    // The lower capsule's centre stays 0.6 from the anchor and swings down.
    GPhysicsPose pose;
    lower->GetGlobalPose(pose);
    const float dx = pose.Position[0], dy = pose.Position[1] - 4.4f, dz = pose.Position[2];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.6f, 0.05f);
    // The distance alone would also hold for a capsule that never moved; this shows that it really
    // swung down.
    EXPECT_LT(dy, -0.1f);
    // Releasing an actor releases its joint first.
    Scene->ReleaseActor(*upper);
    EXPECT_EQ(Scene->GetJointCount(), 0);
    // Stepping on with the lower capsule still present shows that the scene no longer relies on
    // the released joint or actor.
    Steps(2);
}

TEST_F(PhysicsSceneTest, DebugLinesOnlyWithVisualisation)
{
    ASSERT_NE(BoxAt(0.0f, 5.0f, 0.0f), nullptr);
    Steps(1);
    EXPECT_TRUE(Scene->GetDebugLines().empty());
    Scene->SetVisualization(true);
    Steps(1);
    ASSERT_FALSE(Scene->GetDebugLines().empty());
    // The box's wireframe lies around its centre, which fell a little.
    for (const GPhysicsDebugLine& line : Scene->GetDebugLines())
    {
        // The half size of 0.5 plus a margin of 0.1. Two steps of falling move the centre by about
        // 0.018, well within that margin.
        EXPECT_LE(std::fabs(line.Start[0]), 0.6f);
        EXPECT_NEAR(line.Start[1], 5.0f, 0.6f);
        EXPECT_EQ(line.Colour >> 24, 0xFFu);
    }
    Scene->SetVisualization(false);
    // Switching off empties the list at once, with no step in between.
    EXPECT_TRUE(Scene->GetDebugLines().empty());
}

TEST_F(PhysicsSceneTest, TheDumpDescribesTheSceneAndNeverFollowsALink)
{
    ASSERT_NE(Ground(1), nullptr);
    ASSERT_NE(BoxAt(1.0f, 2.0f, 3.0f), nullptr);
    Scene->SetGroupCollisionFlag(1, 1, false);
    Scene->SetActorGroupPairFlags(0, 1, PHYSICS_NOTIFY_ON_START_TOUCH);
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("physics-dump-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "scene.txt").string();
    ASSERT_TRUE(Scene->Dump(path.c_str()));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string dump = text.str();
    // Actors are numbered in the order they were made, the ground first. No step has run, so the
    // box is still at the position it was given.
    for (const char* expected : {"step 0.025", "gravity 0 -9.8", "no-collision 1 1", "actor-group-pair 0 1 events 0x2",
                                 "actor 0 heightfield shapes 1 group 1 actor-group 0 static",
                                 "actor 1 convex shapes 1 group 0 actor-group 0 dynamic mass 2", "position 1 2 3"})
        EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;

    const std::string target = (dir / "target.txt").string();
    const std::string link = (dir / "link.txt").string();
    {
        // The inner block closes the file, so its text is written out before Dump is tried on the
        // link.
        std::ofstream keep(target);
        keep << "kept";
    }
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(Scene->Dump(link.c_str()));
    std::ifstream kept(target);
    std::string word;
    kept >> word;
    EXPECT_EQ(word, "kept");
    EXPECT_FALSE(Scene->Dump(""));
    // Dump does not create missing folders; the path is refused.
    EXPECT_FALSE(Scene->Dump((dir / "missing" / "x.txt").string().c_str()));
    std::filesystem::remove_all(dir);
}

TEST(PhysicsInertia, DiagonalisingGivesPrincipalMomentsAndAxes)
{
    // A tensor turned 30 degrees about z from diag(1, 2, 3).
    const float c = 0.8660254f, s = 0.5f;
    const float r[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    const float d[3] = {1, 2, 3};
    // Builds R D R^T, where the columns of R are the principal axes. The first entry is 0.75 x 1 +
    // 0.25 x 2 = 1.25, and the x-y entry is about -0.433, so the tensor is not diagonal to begin
    // with.
    float tensor[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            tensor[i * 3 + j] = r[i * 3 + 0] * d[0] * r[j * 3 + 0] + r[i * 3 + 1] * d[1] * r[j * 3 + 1] +
                                r[i * 3 + 2] * d[2] * r[j * 3 + 2];
    float diagonal[3], rotation[9];
    DiagonalizeInertia(tensor, diagonal, rotation);
    // R diag R^T gives the tensor back.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            // Axes may come back in another order or with opposite signs, so they are not compared
            // directly. Rebuilding the tensor accepts each such answer, provided column k of the
            // rotation belongs to moment k.
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += rotation[i * 3 + k] * diagonal[k] * rotation[j * 3 + k];
            EXPECT_NEAR(sum, tensor[i * 3 + j], 1e-4f) << i << "," << j;
        }
    // Sorted because the order of the moments is left open; 1 and 3 must be the smallest and the
    // largest.
    float sorted[3] = {diagonal[0], diagonal[1], diagonal[2]};
    std::sort(sorted, sorted + 3);
    EXPECT_NEAR(sorted[0], 1.0f, 1e-4f);
    EXPECT_NEAR(sorted[2], 3.0f, 1e-4f);
}
