// The physics step: boxes dropped onto a rolling height field, stepped by
// the game's fixed 0.025 s for two seconds (80 steps: falling, landing,
// settling), through our physics scene (sorted pairs, start-touch
// bookkeeping, boxes as convex hulls in a compound) and, side by side,
// through a bare Bullet world of the same boxes as Bullet's own box shapes
// -- what one would write without our layer. Goal: our step within 1.5
// times the bare world's.

#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "core/io/Stream.h"
#include "engine/model/NxStreamWrapper.h"
#include "platform/Physics.h"
#include "platform/PhysicsScene.h"

namespace
{
constexpr int kSide = 64;
constexpr float kStep = 0.025f;
constexpr int kSteps = 80;
constexpr float kHalf = 0.4f;

// Fills 65 by 65 samples row by row, since 64 cells need 65 edges. Values run from 0 to 950 in
// steps of 50; row 1, column 2 gives 13 * 50 = 650, which is 1.3 high after kHeightScale.
std::vector<int16> Samples()
{
    std::vector<int16> samples(size_t(kSide + 1) * (kSide + 1));
    for (int r = 0; r <= kSide; ++r)
        for (int c = 0; c <= kSide; ++c)
            samples[size_t(r) * (kSide + 1) + size_t(c)] = int16(((r * 7 + c * 3) % 20) * 50);
    return samples;
}
constexpr float kHeightScale = 0.002f;

// Twenty boxes to a row, each further row 1.5 higher and 2.5 deeper. Box 45 is column 5, row 2: x
// 16.5, y 7, z 9. The lowest centres are at y 4, above the highest ground of 1.9, and no two boxes
// start in contact. Both benchmarks use it, so they drop the same pile.
void BoxPlace(int i, float& x, float& y, float& z)
{
    x = 4.0f + float(i % 20) * 2.5f;
    y = 4.0f + float(i / 20) * 1.5f;
    z = 4.0f + float((i / 20) % 20) * 2.5f;
}

void BM_OurScene(benchmark::State& state)
{
    auto sdk = Platform::CreatePhysicsSDK(Platform::kPhysicsSDKVersion, nullptr);
    sdk->InitCooking();
    std::vector<float> points;
    // The three low bits of i pick the sign on x, y and z, giving all eight corners: i = 5 has
    // bits 0 and 2 set and yields (0.4, -0.4, 0.4).
    for (int i = 0; i < 8; ++i)
        points.insert(points.end(), {i & 1 ? kHalf : -kHalf, i & 2 ? kHalf : -kHalf, i & 4 ? kHalf : -kHalf});
    const uint32 triangle[3] = {0, 1, 2};
    Platform::GPhysicsConvexMeshDesc desc;
    desc.NumVertices = 8;
    desc.NumTriangles = 1;
    desc.Points = points.data();
    desc.Triangles = triangle;
    GStreamBuffer buffer;
    NxStreamWrapper stream(buffer);
    sdk->CookConvexMesh(desc, stream);
    // Cooking wrote into this same buffer, so it must go back to the start before the mesh is read
    // from it.
    buffer.Rewind();
    Platform::GPhysicsConvexMesh* box = sdk->CreateConvexMesh(stream);
    const std::vector<int16> samples = Samples();
    const int boxes = int(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto scene = Platform::CreatePhysicsScene(*sdk, Platform::GPhysicsSceneDesc());
        scene->SetTiming(kStep, 1);
        // Turns on start-touch notices for this group pair so that their bookkeeping is part of
        // the timed step.
        scene->SetActorGroupPairFlags(0, 1, Platform::PHYSICS_NOTIFY_ON_START_TOUCH);
        Platform::GPhysicsHeightFieldDesc field;
        field.Rows = field.Columns = kSide + 1;
        field.Samples = samples.data();
        field.HeightScale = kHeightScale;
        field.Group = 1;
        scene->CreateStaticHeightField(field);
        Platform::GPhysicsShapeDesc shape;
        // The one cooked mesh serves every box in every iteration, so it is released only after
        // the loop, when no scene is left that uses it.
        shape.ConvexMesh = box;
        Platform::GPhysicsBodyDesc body;
        body.Mass = 1.0f;
        for (int i = 0; i < boxes; ++i)
        {
            Platform::GPhysicsActorDesc actor;
            BoxPlace(i, actor.GlobalPose.Position[0], actor.GlobalPose.Position[1], actor.GlobalPose.Position[2]);
            actor.Shapes = &shape;
            actor.ShapeCount = 1;
            actor.Body = &body;
            actor.ActorGroup = 1;
            scene->CreateActor(actor);
        }
        // Only the 80 steps are timed; building the scene and tearing it down stay off the clock.
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s)
        {
            scene->Simulate(kStep);
            scene->FetchResults();
        }
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    sdk->ReleaseConvexMesh(*box);
    // Counts steps, not boxes, so the reported rate is physics steps per second and compares
    // directly with the other benchmark.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}
BENCHMARK(BM_OurScene)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_BareBullet(benchmark::State& state)
{
    std::vector<int16> samples = Samples();
    // Bullet reads x first: the same transposition our scene makes.
    std::vector<int16> sticks(samples.size());
    // Swaps rows and columns: the sample at row 1, column 2 moves from index 67 to index 131.
    // Without it the ground would be mirrored across its diagonal and the two runs would land on
    // different slopes.
    for (int r = 0; r <= kSide; ++r)
        for (int c = 0; c <= kSide; ++c)
            sticks[size_t(c) * (kSide + 1) + size_t(r)] = samples[size_t(r) * (kSide + 1) + size_t(c)];
    const int boxes = int(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.8f, 0));
        // Bullet keeps the pointer to the samples rather than a copy, so sticks must outlive the
        // shape. The height limits 0 and 1.9 must enclose the scaled samples, and axis 1 makes y
        // point up.
        btHeightfieldTerrainShape field(kSide + 1, kSide + 1, sticks.data(), kHeightScale, 0,
                                        19 * 50 * kHeightScale, 1, PHY_SHORT, false);
        btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &field));
        btTransform place;
        place.setIdentity();
        // Bullet centres a height field on the middle of its bounds. Moving it to (32, 0.95, 32)
        // puts its corner at the origin and a zero sample at y 0, matching the coordinates
        // BoxPlace uses.
        place.setOrigin(btVector3(kSide / 2.0f, 19 * 50 * kHeightScale / 2, kSide / 2.0f));
        ground.setWorldTransform(place);
        world.addRigidBody(&ground);
        btBoxShape shape(btVector3(kHalf, kHalf, kHalf));
        btVector3 inertia;
        shape.calculateLocalInertia(1.0f, inertia);
        // The world stores plain pointers, so ownership stays here, and each body has its own
        // allocation so its address holds while the vector grows.
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        for (int i = 0; i < boxes; ++i)
        {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &shape, inertia);
            float x, y, z;
            BoxPlace(i, x, y, z);
            // With no motion state, the body takes its starting pose from this field, so it must
            // be set before the body is constructed.
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(btVector3(x, y, z));
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get());
        }
        state.ResumeTiming();
        // Zero substeps makes Bullet advance by exactly the time passed in, one step per call,
        // with no leftover time carried over or interpolated.
        for (int s = 0; s < kSteps; ++s)
            world.stepSimulation(kStep, 0, kStep);
        state.PauseTiming();
        // Bodies are destroyed before the world, being declared after it, so they must be taken
        // out first or the world's destructor would reach freed bodies.
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
        world.removeRigidBody(&ground);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}
BENCHMARK(BM_BareBullet)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
} // namespace
