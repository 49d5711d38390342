/*
 * Runs a rigid-body world on Bullet: descriptors become actors and joints, time advances in fixed
 * steps, and the steps yield started touches and debug lines. Bullet places a body by its mass
 * frame while callers speak of an actor frame, so poses pass through MassFrame on their way in and
 * out. The scene owns its actors and joints but borrows the SDK's collision configuration.
 * Simulate queues started touches and FetchResults hands them to the contact report, so a caller
 * must fetch before the next Simulate empties the queue. The broadphase filter, the touch search
 * and the ray test all get from a Bullet body back to its actor through the user pointer.
 */
#include "platform/PhysicsScene.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/ConstraintSolver/btConeTwistConstraint.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/PhysicsDetail.h"

namespace Platform
{
namespace
{
// At the limit a field holds 4096 x 4096 = 16777216 samples, 32 MiB of int16 in the actor's own
// copy.
constexpr uint32 kMaxHeightFieldSide = 4096;
// The side of the collision table. A shape group is used as an index into it unchecked, so every
// way of setting a group must refuse 32 and above first.
constexpr uint16 kCollisionGroups = 32;
// A body whose energy per unit mass stays below the threshold falls
// asleep; Bullet compares speeds, so the threshold becomes the speed of
// that energy, sqrt(2 x energy).
constexpr btScalar kSleepSpeedFactor = 2;
// Collision margin of convex shapes made for moving bodies: Bullet's
// convex tests need a little room around a hull.
constexpr btScalar kHullMargin = btScalar(0.01);

// Guards the entry points: one NaN or infinity let into a body would spread through the solver to
// whatever it touches.
bool Finite3(const float v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

bool FinitePose(const GPhysicsPose& pose)
{
    for (float value : pose.Rotation)
        if (!std::isfinite(value))
            return false;
    return Finite3(pose.Position);
}

// Rotation is row-major, the order btMatrix3x3 takes its nine numbers in, so no transpose is
// needed here or in FromBullet.
btTransform ToBullet(const GPhysicsPose& pose)
{
    const float* r = pose.Rotation;
    return btTransform(btMatrix3x3(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]),
                       btVector3(pose.Position[0], pose.Position[1], pose.Position[2]));
}

void FromBullet(const btTransform& t, GPhysicsPose& pose)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            pose.Rotation[row * 3 + column] = float(t.getBasis()[row][column]);
        pose.Position[row] = float(t.getOrigin()[row]);
    }
}

btVector3 ToVector(const float v[3])
{
    return btVector3(v[0], v[1], v[2]);
}

void FromVector(const btVector3& v, float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = float(v[c]);
}

// Bullet multiplies the frictions (and restitutions) of a touching pair;
// each actor gets the root so that two default actors meet with the
// material's own value, as the SDK's averaging gives.
btScalar CombinedRoot(float value)
{
    // A friction of 0.25 becomes 0.5 on each body, and 0.5 x 0.5 gives 0.25 again. Negative values
    // and NaN fail the comparison and become 0, so the root is not taken of them.
    return value > 0.0f ? btSqrt(btScalar(value)) : btScalar(0);
}

class GBulletPhysicsScene;

// An actor pairs the caller's view with one Bullet body. The invariant to keep is body transform =
// actor pose x MassFrame; whatever changes the pose or the mass frame has to restore it. The
// actor's raw pointer is stored in the body, so an actor must stay at one address while its body
// is in the world.
class GBulletActor final : public GPhysicsActor
{
public:
    GBulletActor(GBulletPhysicsScene& scene, GPhysicsShapeKind kind, uint16 group, uint64 serial)
        : Scene(scene), Kind(kind), Group(group), Serial(serial)
    {
        // btTransform's default constructor leaves it uninitialised, and an actor without a mass
        // frame of its own relies on identity here.
        MassFrame.setIdentity();
    }
    ~GBulletActor() override = default;

    GPhysicsShapeKind GetShapeKind() const override { return Kind; }
    uint32 GetShapeCount() const override { return ShapeCount; }
    uint16 GetGroup() const override { return Group; }
    void SetCollisionGroup(uint16 group) override;
    uint16 GetActorGroup() const override { return ActorGroup; }
    void SetActorGroup(uint16 group) override { ActorGroup = group; }
    void* GetUserData() const override { return UserData; }
    void SetUserData(void* data) override { UserData = data; }
    bool IsDynamic() const override { return Dynamic; }
    bool IsKinematic() const override { return Kinematic; }
    // Bullet keeps an activation state for static and kinematic bodies too, but only a body the
    // solver moves can count as asleep.
    bool IsSleeping() const override { return Moving() && Body->getActivationState() == ISLAND_SLEEPING; }

    void GetGlobalPose(GPhysicsPose& pose) const override
    {
        // Undoes body = actor x MassFrame. With the body at x = 11 and the mass frame 1 along x,
        // the actor is reported at x = 10.
        FromBullet(Body->getWorldTransform() * MassFrame.inverse(), pose);
    }
    void SetGlobalPose(const GPhysicsPose& pose) override;
    void MoveGlobalPose(const GPhysicsPose& pose) override
    {
        // Only the world transform is set. The interpolation transform keeps the last pose, and
        // the difference between the two is what the next step reads as motion; SetGlobalPose sets
        // both and so gives no velocity.
        if (!Kinematic || !FinitePose(pose))
            return;
        // The step turns the way from the last pose into the body's
        // velocity (saveKinematicState), which pushes what is in the way.
        Body->setWorldTransform(ToBullet(pose) * MassFrame);
    }
    void SetCMassLocalPose(const GPhysicsPose& pose) override;
    void GetCMassLocalPose(GPhysicsPose& pose) const override { FromBullet(MassFrame, pose); }
    float GetMass() const override { return Mass; }

    void AddForce(const float force[3], GPhysicsForceMode mode) override
    {
        // Static and kinematic actors ignore forces, and a force that is not finite is dropped
        // whole.
        if (!Moving() || !Finite3(force))
            return;
        const btVector3 f = ToVector(force);
        switch (mode)
        {
        // Force and Acceleration gather in the body until Bullet clears them at the end of
        // stepSimulation. When one Simulate runs several steps, they act in the first only.
        case GPhysicsForceMode::Force:
            Body->applyCentralForce(f);
            break;
        case GPhysicsForceMode::Acceleration:
            // Force is mass times acceleration: an acceleration of 2 on a mass of 4 is applied as
            // a force of 8.
            Body->applyCentralForce(f * btScalar(Mass));
            break;
        case GPhysicsForceMode::Impulse:
            Body->applyCentralImpulse(f);
            break;
        // Adds to the velocity directly, so the mass plays no part, unlike an impulse, which
        // Bullet divides by it.
        case GPhysicsForceMode::VelocityChange:
            Body->setLinearVelocity(Body->getLinearVelocity() + f);
            break;
        // An unknown mode leaves without waking the body, since nothing was applied.
        default:
            return;
        }
        // A sleeping body is not integrated, so without this the push would wait until something
        // else woke it.
        Body->activate(true);
    }
    void SetLinearVelocity(const float velocity[3]) override
    {
        if (!Moving() || !Finite3(velocity))
            return;
        Body->setLinearVelocity(ToVector(velocity));
        Body->activate(true);
    }
    void SetAngularVelocity(const float velocity[3]) override
    {
        if (!Moving() || !Finite3(velocity))
            return;
        Body->setAngularVelocity(ToVector(velocity));
        Body->activate(true);
    }
    void SetAngularMomentum(const float momentum[3]) override
    {
        if (!Moving() || !Finite3(momentum))
            return;
        // Momentum is inertia times angular velocity, so the velocity is the inverse inertia
        // tensor, in world axes, times the momentum.
        Body->setAngularVelocity(Body->getInvInertiaTensorWorld() * ToVector(momentum));
        Body->activate(true);
    }
    void GetLinearVelocity(float velocity[3]) const override { FromVector(Body->getLinearVelocity(), velocity); }
    void GetAngularVelocity(float velocity[3]) const override { FromVector(Body->getAngularVelocity(), velocity); }

    // Dynamic and not kinematic: the solver moves it.
    bool Moving() const { return Dynamic && !Kinematic; }

    GBulletPhysicsScene& Scene;
    GPhysicsShapeKind Kind;
    uint16 Group;
    uint16 ActorGroup = 0;
    // Creation number: the key of touching pairs, never an address.
    uint64 Serial;
    uint32 ShapeCount = 1;
    void* UserData = nullptr;
    bool Dynamic = false;
    bool Kinematic = false;
    // The mass as described, kept for reports and for the Acceleration mode. A kinematic actor may
    // hold any finite value here while its Bullet body has mass 0.
    float Mass = 0.0f;
    uint32 BodyFlags = 0;
    uint32 SolverIterations = 0;
    // The mass frame in the actor frame: Bullet places a body by its mass
    // frame, so the Bullet transform is actor pose x MassFrame.
    btTransform MassFrame;
    std::unique_ptr<btRigidBody> Body;
    // A general actor's shapes sit in a compound, each at inverse(MassFrame)
    // x its local pose; the shapes made for the actor are owned here.
    std::unique_ptr<btCompoundShape> Compound;
    // The shapes' poses in the actor frame, in the compound's child order. SetCMassLocalPose needs
    // them to place the children again, because the compound keeps only poses relative to the mass
    // frame.
    std::vector<btTransform> ShapePoses;
    std::vector<std::unique_ptr<btCollisionShape>> OwnedShapes;
    // A height field's own shape and the samples it reads in place; a mesh
    // body uses its mesh's shape.
    std::unique_ptr<btHeightfieldTerrainShape> HeightField;
    std::vector<int16> Samples;
};

// Holds plain pointers to its two actors and the constraint between their bodies. ReleaseActor
// drops the joints of an actor first, so these pointers stay valid for the joint's whole life.
class GBulletJoint final : public GPhysicsJoint
{
public:
    GPhysicsActor* GetActor(int index) const override { return index == 0 || index == 1 ? Actors[index] : nullptr; }

    GBulletActor* Actors[2] = {nullptr, nullptr};
    std::unique_ptr<btConeTwistConstraint> Constraint;
};

// The collision-group table decides which broadphase pairs exist; pairs
// without a moving body are never made.
class GGroupFilter final : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        // An installed callback replaces Bullet's own group and mask test for pairs, so this
        // function alone decides. Objects without an actor behind them get no pairs.
        const GBulletActor* a = ActorOf(proxy0);
        const GBulletActor* b = ActorOf(proxy1);
        if (a == nullptr || b == nullptr || (!a->Moving() && !b->Moving()))
            return false;
        // Read in one order only, and which proxy comes first is up to the broadphase. The table
        // must therefore stay symmetric, as SetGroupCollisionFlag keeps it.
        return Collide[a->Group][b->Group];
    }
    static const GBulletActor* ActorOf(btBroadphaseProxy* proxy)
    {
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return object != nullptr ? static_cast<const GBulletActor*>(object->getUserPointer()) : nullptr;
    }

    bool Collide[kCollisionGroups][kCollisionGroups];
};

// Collects the world's debug drawing as lines.
class GLineCollector final : public btIDebugDraw
{
public:
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& colour) override
    {
        GPhysicsDebugLine line;
        FromVector(from, line.Start);
        FromVector(to, line.End);
        // Clamps before converting, so that a channel cannot spill into its neighbour. The colour
        // (1, 0.5, 0) gives 255, 127 and 0, packed under full alpha as 0xFFFF7F00.
        auto channel = [](btScalar c) -> uint32
        {
            const btScalar v = c * 255;
            return v <= 0 ? 0u : v >= 255 ? 255u : uint32(v);
        };
        line.Colour = 0xFF000000u | channel(colour.x()) << 16 | channel(colour.y()) << 8 | channel(colour.z());
        Lines->push_back(line);
    }
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int mode) override { Mode = mode; }
    int getDebugMode() const override { return Mode; }

    // Points at the scene's DebugLines. It has to be set before the world draws, since drawLine
    // uses it unchecked.
    std::vector<GPhysicsDebugLine>* Lines = nullptr;
    int Mode = DBG_DrawWireframe | DBG_DrawConstraints | DBG_DrawConstraintLimits;
};

// One started touch waiting for FetchResults. The actor pointers are not owned; ReleaseActor
// removes the entries that name the actor it deletes.
struct GPendingContact
{
    GBulletActor* Actors[2];
    uint32 Events;
};

class GBulletPhysicsScene final : public GPhysicsScene
{
public:
    GBulletPhysicsScene(GPhysicsSDK& sdk, const GPhysicsSceneDesc& desc, btCollisionConfiguration& configuration)
        : SDK(sdk), Hardware(desc.Hardware), Dispatcher(&configuration),
          World(&Dispatcher, &Broadphase, &Solver, &configuration)
    {
        // The table has no initial values of its own, so it is filled before the filter is
        // installed: at the start all groups collide.
        for (auto& row : Filter.Collide)
            for (bool& collide : row)
                collide = true;
        World.getPairCache()->setOverlapFilterCallback(&Filter);
        // Pairs are sorted by proxy number every step, so that contacts
        // are solved in an order that only depends on the calls made.
        World.getDispatchInfo().m_deterministicOverlappingPairs = true;
        World.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
        Collector.Lines = &DebugLines;
        World.setDebugDrawer(&Collector);
        SetGravity(desc.Gravity);
        // A timestep that is not positive and finite falls back to 1/60 s, keeping the iteration
        // limit that was asked for.
        if (!SetTiming(desc.MaxTimestep, desc.MaxIterations))
            SetTiming(1.0f / 60.0f, desc.MaxIterations);
    }
    ~GBulletPhysicsScene() override
    {
        // Joints go before actors, because removing a constraint needs both bodies. Each release
        // erases its entry, which is what ends the two loops, and by the time World is destroyed
        // it holds no bodies or constraints.
        while (!Joints.empty())
            ReleaseJoint(*Joints.back());
        while (!Actors.empty())
            ReleaseActor(*Actors.back());
    }

    bool IsHardware() const override { return Hardware; }
    GPhysicsSDK& GetSDK() override { return SDK; }

    GPhysicsActor* CreateStaticHeightField(const GPhysicsHeightFieldDesc& desc) override
    {
        // The scales are tested as !(x > 0) so that NaN is refused along with zero and negative
        // values. Two rows and two columns are the least that make one cell. HeightScale may be
        // negative, which turns the field upside down.
        if (desc.Rows < 2 || desc.Columns < 2 || desc.Rows > kMaxHeightFieldSide ||
            desc.Columns > kMaxHeightFieldSide || desc.Samples == nullptr ||
            !std::isfinite(desc.HeightScale) || desc.HeightScale == 0.0f || !(desc.RowScale > 0.0f) ||
            !(desc.ColumnScale > 0.0f) || !std::isfinite(desc.RowScale) || !std::isfinite(desc.ColumnScale) ||
            !Finite3(desc.Position) || desc.Group >= kCollisionGroups)
            return nullptr;
        std::unique_ptr<GBulletActor> actor(
            new (std::nothrow) GBulletActor(*this, GPhysicsShapeKind::HeightField, desc.Group, NextSerial));
        if (actor == nullptr)
            return nullptr;
        // Bullet reads its sticks along x first: sample (row x, column z)
        // goes to z * rows + x.
        const uint32 rows = desc.Rows;
        const uint32 columns = desc.Columns;
        // The actor keeps its own copy because Bullet reads the samples through a pointer for as
        // long as the shape lives. The vector must not be resized once the shape is made.
        actor->Samples.resize(size_t(rows) * columns);
        int lowest = desc.Samples[0], highest = lowest;
        for (uint32 r = 0; r < rows; ++r)
            for (uint32 c = 0; c < columns; ++c)
            {
                const int16 sample = desc.Samples[size_t(r) * columns + c];
                // Transposes from the caller's row order. With 3 rows and 2 columns, sample (1, 0)
                // is read from index 1 x 2 + 0 = 2 and stored at 0 x 3 + 1 = 1.
                actor->Samples[size_t(c) * rows + r] = sample;
                if (sample < lowest)
                    lowest = sample;
                if (sample > highest)
                    highest = sample;
            }
        btScalar minHeight = btScalar(lowest) * desc.HeightScale;
        btScalar maxHeight = btScalar(highest) * desc.HeightScale;
        // A negative scale swaps the ends: samples from -10 to 20 at scale -0.5 give 5 and -10,
        // and Bullet needs the smaller first to build its bounds.
        if (minHeight > maxHeight)
            std::swap(minHeight, maxHeight);
        actor->HeightField = std::make_unique<btHeightfieldTerrainShape>(
            int(rows), int(columns), actor->Samples.data(), btScalar(desc.HeightScale), minHeight, maxHeight,
            1, PHY_SHORT, false);
        // Heights are already scaled by HeightScale inside the shape, so y stays 1 here and only
        // the grid spacing is applied.
        actor->HeightField->setLocalScaling(btVector3(desc.RowScale, 1, desc.ColumnScale));
        // Bullet centres the field on its bounding box: the body sits at
        // that centre, the actor frame at sample (0, 0).
        actor->MassFrame.setOrigin(btVector3(btScalar(rows - 1) * desc.RowScale / 2, (minHeight + maxHeight) / 2,
                                             btScalar(columns - 1) * desc.ColumnScale / 2));
        btTransform pose;
        pose.setIdentity();
        pose.setOrigin(ToVector(desc.Position));
        // Taken before the call, because the actor pointer is moved away among that call's
        // arguments and their order of evaluation is not fixed.
        btCollisionShape* shape = actor->HeightField.get();
        return AddStatic(std::move(actor), shape, pose);
    }

    GPhysicsActor* CreateStaticMesh(const GPhysicsStaticMeshDesc& desc) override
    {
        if (desc.Mesh == nullptr || !Finite3(desc.Position) || desc.Group >= kCollisionGroups)
            return nullptr;
        // The shape is borrowed from the mesh, not copied, so the mesh must not be released while
        // this actor exists. A mesh that the SDK of this platform did not make has no shape and is
        // refused.
        btCollisionShape* shape = GetMeshShape(*desc.Mesh);
        if (shape == nullptr)
            return nullptr;
        std::unique_ptr<GBulletActor> actor(
            new (std::nothrow) GBulletActor(*this, GPhysicsShapeKind::TriangleMesh, desc.Group, NextSerial));
        if (actor == nullptr)
            return nullptr;
        btTransform pose;
        pose.setIdentity();
        pose.setOrigin(ToVector(desc.Position));
        return AddStatic(std::move(actor), shape, pose);
    }

    GPhysicsActor* CreateActor(const GPhysicsActorDesc& desc) override;
    GPhysicsJoint* CreateSphericalJoint(const GPhysicsSphericalJointDesc& desc) override;

    // The joint is looked up by address, so one that is not in this scene is ignored. The
    // constraint leaves the world before it is deleted, since the world holds a plain pointer to
    // it.
    void ReleaseJoint(GPhysicsJoint& joint) override
    {
        for (size_t i = 0; i < Joints.size(); ++i)
            if (Joints[i] == &joint)
            {
                World.removeConstraint(Joints[i]->Constraint.get());
                // A body that slept while hanging from the joint would otherwise stay in mid-air,
                // so the moving ends are woken.
                for (GBulletActor* actor : Joints[i]->Actors)
                    if (actor->Moving())
                        actor->Body->activate(true);
                delete Joints[i];
                Joints.erase(Joints.begin() + std::ptrdiff_t(i));
                return;
            }
    }
    int GetJointCount() const override { return int(Joints.size()); }

    void ReleaseActor(GPhysicsActor& actor) override
    {
        for (size_t i = 0; i < Actors.size(); ++i)
            if (Actors[i] == &actor)
            {
                // Kept because the argument may not be used after the delete. Joints are walked
                // from the back since ReleaseJoint erases from the same vector, and the entries it
                // shifts down have already been looked at.
                GBulletActor* own = Actors[i];
                // A joint never outlives its actors.
                for (size_t j = Joints.size(); j-- > 0;)
                    if (Joints[j]->Actors[0] == own || Joints[j]->Actors[1] == own)
                        ReleaseJoint(*Joints[j]);
                // Without this, FetchResults would pass a deleted actor to the contact report.
                // Touching needs no such care: it holds serial numbers, which are not used again,
                // and the next step replaces the whole set.
                Pending.erase(std::remove_if(Pending.begin(), Pending.end(),
                                             [own](const GPendingContact& contact)
                                             { return contact.Actors[0] == own || contact.Actors[1] == own; }),
                              Pending.end());
                World.removeRigidBody(own->Body.get());
                delete own;
                Actors.erase(Actors.begin() + std::ptrdiff_t(i));
                return;
            }
    }

    int GetActorCount() const override { return int(Actors.size()); }

    // Finds the closest hit between the two points. The actor answer is cleared first, so it is
    // null on every failure, while `hit` is left as it was. The collision-group table has no say
    // here; it only governs pairs of bodies.
    bool RayCast(const float from[3], const float to[3], GPhysicsRayHit& hit, GPhysicsActor** actor) override
    {
        if (actor != nullptr)
            *actor = nullptr;
        if (!Finite3(from) || !Finite3(to))
            return false;
        const btVector3 start = ToVector(from);
        const btVector3 end = ToVector(to);
        btCollisionWorld::ClosestRayResultCallback result(start, end);
        World.rayTest(start, end, result);
        if (!result.hasHit())
            return false;
        hit.Fraction = float(result.m_closestHitFraction);
        FromVector(result.m_hitPointWorld, hit.Point);
        FromVector(result.m_hitNormalWorld, hit.Normal);
        if (actor != nullptr)
            *actor = static_cast<GBulletActor*>(result.m_collisionObject->getUserPointer());
        return true;
    }

    bool SetTiming(float step, uint32 maxIterations) override
    {
        // A refused step changes nothing, not even the iteration limit. An accepted one also
        // discards the time saved up under the old step. A limit of 0 is accepted, and Simulate
        // then runs no steps.
        if (!(step > 0.0f) || !std::isfinite(step))
            return false;
        Step = step;
        MaxIterations = maxIterations;
        Accumulated = 0.0f;
        return true;
    }
    void GetTiming(float& step, uint32& maxIterations) const override
    {
        step = Step;
        maxIterations = MaxIterations;
    }
    void SetGravity(const float gravity[3]) override
    {
        if (Finite3(gravity))
            World.setGravity(ToVector(gravity));
    }
    // The scene has one material, at index 0. The bodies hold numbers derived from it, so a change
    // made through this pointer reaches existing actors only with ApplyMaterial; actors made later
    // pick it up in Add.
    GPhysicsMaterial* GetMaterial(uint16 index) override { return index == 0 ? &Material : nullptr; }
    void ApplyMaterial() override
    {
        for (GBulletActor* actor : Actors)
            SetMaterial(*actor);
    }
    void SetGroupCollisionFlag(uint16 group1, uint16 group2, bool collide) override
    {
        if (group1 >= kCollisionGroups || group2 >= kCollisionGroups)
            return;
        // Both halves are written, because the filter looks up whichever order the broadphase
        // gives. Existing pairs were judged by the old table, hence the refresh.
        Filter.Collide[group1][group2] = Filter.Collide[group2][group1] = collide;
        RefreshPairs();
    }
    bool GetGroupCollisionFlag(uint16 group1, uint16 group2) const override
    {
        return group1 < kCollisionGroups && group2 < kCollisionGroups && Filter.Collide[group1][group2];
    }
    void SetUserContactReport(GPhysicsContactReport* report) override { Report = report; }
    void SetActorGroupPairFlags(uint16 group1, uint16 group2, uint32 events) override
    {
        // The smaller group goes first, so (5, 2) and (2, 5) share one entry. These actor groups
        // are map keys and may be any uint16, unlike the 32 collision groups. A pair that was
        // never set answers 0, no events.
        PairFlags[std::minmax(group1, group2)] = events;
    }
    uint32 GetActorGroupPairFlags(uint16 group1, uint16 group2) const override
    {
        auto found = PairFlags.find(std::minmax(group1, group2));
        return found != PairFlags.end() ? found->second : 0;
    }

    // Adds the elapsed time to what was left over and runs as many whole steps as fit, up to
    // MaxIterations. With a step of 0.02 s, an elapsed 0.05 s runs two steps and carries about
    // 0.01 s. Touches not yet fetched are dropped at the start, even when the elapsed time is
    // refused.
    uint32 Simulate(float elapsed) override
    {
        Pending.clear();
        if (!(elapsed > 0.0f) || !std::isfinite(elapsed))
            return 0;
        Accumulated += elapsed;
        // A millionth of a step of slack: 25000 microseconds as a float
        // may come out a hair below a step of 0.025 s and must still be one
        // whole step.
        const float due = Step - Step * 1e-6f;
        uint32 steps = 0;
        while (steps < MaxIterations && Accumulated >= due)
        {
            Accumulated -= Step;
            SingleStep();
            ++steps;
        }
        // The slack can leave a hair below zero, which becomes 0. Above, at most one step is
        // carried, so a long stall does not build up a debt: 0.1 s at a step of 0.02 s and a limit
        // of 3 leaves 0.04 s, cut to 0.02 s.
        Accumulated = Accumulated < 0.0f ? 0.0f : Accumulated > Step ? Step : Accumulated;
        return steps;
    }
    void FlushStream() override {}
    void FetchResults() override
    {
        // The list is taken out of the scene, so a second FetchResults delivers nothing new.
        // Without a report set, the touches are discarded rather than kept for a later one.
        std::vector<GPendingContact> contacts;
        contacts.swap(Pending);
        if (Report == nullptr)
            return;
        for (const GPendingContact& contact : contacts)
        {
            GPhysicsContactPair pair;
            pair.Actors[0] = contact.Actors[0];
            pair.Actors[1] = contact.Actors[1];
            Report->onContactNotify(pair, contact.Events);
        }
    }
    uint64 GetStepCount() const override { return Steps; }

    void SetVisualization(bool on) override
    {
        // Lines are drawn only after a step, so turning this on shows nothing until the next one
        // runs; turning it off empties the list at once.
        Visualization = on;
        if (!on)
            DebugLines.clear();
    }
    const std::vector<GPhysicsDebugLine>& GetDebugLines() const override { return DebugLines; }

    bool Dump(const char* path) const override;

    void SetMaterial(GBulletActor& actor)
    {
        actor.Body->setFriction(CombinedRoot(Material.DynamicFriction));
        actor.Body->setRestitution(CombinedRoot(Material.Restitution));
    }
    // Makes the broadphase ask the filter again for every pair.
    void RefreshPairs()
    {
        // Drops the collision data cached for the current pairs before the bodies are taken out
        // and put back.
        for (GBulletActor* actor : Actors)
            World.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
                actor->Body->getBroadphaseHandle(), &Dispatcher);
        for (GBulletActor* actor : Actors)
        {
            // Re-inserting the proxies lets the broadphase find the pairs
            // the filter now allows.
            btRigidBody* body = actor->Body.get();
            // Read before the removal, which destroys the proxy they live in, and passed back so
            // that the body returns with the same group and mask.
            const int group = body->getBroadphaseHandle()->m_collisionFilterGroup;
            const int mask = body->getBroadphaseHandle()->m_collisionFilterMask;
            World.removeRigidBody(body);
            World.addRigidBody(body, group, mask);
        }
    }

private:
    GPhysicsActor* AddStatic(std::unique_ptr<GBulletActor> actor, btCollisionShape* shape, const btTransform& pose)
    {
        // Mass 0 makes the body immovable. No motion state is given, so the pose is read from the
        // body's own world transform throughout.
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape);
        info.m_startWorldTransform = pose * actor->MassFrame;
        actor->Body = std::make_unique<btRigidBody>(info);
        actor->Body->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        return Add(std::move(actor));
    }
    GPhysicsActor* Add(std::unique_ptr<GBulletActor> actor)
    {
        // Counted here, where every successful creation ends, so a refused descriptor uses up no
        // serial number.
        ++NextSerial;
        // Has to come before addRigidBody: adding the body can already ask the filter about pairs,
        // and a body without its actor would be refused all of them.
        actor->Body->setUserPointer(actor.get());
        SetMaterial(*actor);
        World.addRigidBody(actor->Body.get());
        Actors.push_back(actor.release());
        return Actors.back();
    }
    void SingleStep()
    {
        // One fixed step of exactly Step seconds: with no sub-steps asked,
        // Bullet runs one internal step of the time it is given.
        World.stepSimulation(Step, 0, Step);
        ++Steps;
        // Run after every single step, not once per Simulate, so a touch that begins and ends
        // within one call is still reported.
        FindStartedTouches();
        if (Visualization)
        {
            // Each step replaces the lines, so after several steps in one Simulate only the last
            // state is shown.
            DebugLines.clear();
            World.debugDrawWorld();
        }
    }
    // Pairs touching after this step that did not before, in the order of
    // the dispatcher's manifolds (which follows the sorted pairs).
    void FindStartedTouches()
    {
        std::set<std::pair<uint64, uint64>> touching;
        const int manifolds = Dispatcher.getNumManifolds();
        for (int i = 0; i < manifolds; ++i)
        {
            const btPersistentManifold* manifold = Dispatcher.getManifoldByIndexInternal(i);
            // A manifold exists as soon as two bounds overlap; only one with contact points counts
            // as a touch.
            if (manifold->getNumContacts() == 0)
                continue;
            GBulletActor* a = static_cast<GBulletActor*>(manifold->getBody0()->getUserPointer());
            GBulletActor* b = static_cast<GBulletActor*>(manifold->getBody1()->getUserPointer());
            if (a == nullptr || b == nullptr)
                continue;
            const std::pair<uint64, uint64> key = std::minmax(a->Serial, b->Serial);
            // Two actors built of several shapes can have several manifolds, and the failed insert
            // skips the repeats. The pair goes into the set before its flags are looked at, so
            // enabling events for two actors already in contact reports nothing until they part
            // and meet again.
            if (!touching.insert(key).second || Touching.count(key) != 0)
                continue;
            const uint32 events = GetActorGroupPairFlags(a->ActorGroup, b->ActorGroup) & PHYSICS_NOTIFY_ON_START_TOUCH;
            if (events != 0)
                Pending.push_back({{a, b}, events});
        }
        Touching.swap(touching);
    }

    GPhysicsSDK& SDK;
    bool Hardware;
    // The order of these four matters: World is given pointers to the three before it, so it must
    // be built after them and destroyed before them.
    btCollisionDispatcher Dispatcher;
    btDbvtBroadphase Broadphase;
    btSequentialImpulseConstraintSolver Solver;
    btDiscreteDynamicsWorld World;
    GGroupFilter Filter;
    GLineCollector Collector;
    GPhysicsMaterial Material;
    float Step = 1.0f / 60.0f;
    uint32 MaxIterations = 8;
    // Time received but not yet simulated, between 0 and one Step when Simulate returns.
    float Accumulated = 0.0f;
    uint64 Steps = 0;
    uint64 NextSerial = 1;
    bool Visualization = false;
    std::vector<GPhysicsDebugLine> DebugLines;
    GPhysicsContactReport* Report = nullptr;
    std::map<std::pair<uint16, uint16>, uint32> PairFlags;
    // Serial pairs, smaller first, that touched in the latest step, whether or not events were
    // asked for them.
    std::set<std::pair<uint64, uint64>> Touching;
    std::vector<GPendingContact> Pending;
    // In creation order; released in reverse at the end.
    std::vector<GBulletActor*> Actors;
    std::vector<GBulletJoint*> Joints;
};

void GBulletActor::SetCollisionGroup(uint16 group)
{
    // Setting the group it already has returns early, since a refresh takes every body out of the
    // world and puts it back.
    if (group >= kCollisionGroups || group == Group)
        return;
    Group = group;
    Scene.RefreshPairs();
}

void GBulletActor::SetGlobalPose(const GPhysicsPose& pose)
{
    if (!FinitePose(pose))
        return;
    const btTransform t = ToBullet(pose) * MassFrame;
    // Both transforms are set so that the jump is not taken for motion: a kinematic body placed
    // this way pushes nothing with the speed of the move.
    Body->setWorldTransform(t);
    Body->setInterpolationWorldTransform(t);
    if (Moving())
        Body->activate(true);
}

void GBulletActor::SetCMassLocalPose(const GPhysicsPose& pose)
{
    // Only dynamic actors made by CreateActor have a mass frame that can be changed; the rest
    // ignore the call.
    if (!Dynamic || Compound == nullptr || !FinitePose(pose))
        return;
    // The actor pose is taken with the old mass frame, before it is replaced, so the actor stays
    // where it is. With the actor at x = 10 and the mass frame moving from 1 to 3, the body goes
    // from 11 to 13 while a shape at local 0 goes from -1 to -3: still 10 in the world.
    const btTransform actorPose = Body->getWorldTransform() * MassFrame.inverse();
    MassFrame = ToBullet(pose);
    const btTransform inverse = MassFrame.inverse();
    // `false` puts off the bounds, which are then recalculated once after the loop instead of once
    // for each child.
    for (int i = 0; i < Compound->getNumChildShapes(); ++i)
        Compound->updateChildTransform(i, inverse * ShapePoses[size_t(i)], false);
    Compound->recalculateLocalAabb();
    const btTransform t = actorPose * MassFrame;
    Body->setWorldTransform(t);
    Body->setInterpolationWorldTransform(t);
}

// The convex hull of a mesh's points as a shape of its own.
std::unique_ptr<btCollisionShape> HullOf(const GPhysicsMesh& mesh)
{
    // Built from the points alone, so a triangle mesh with hollows comes out filled in. As with
    // the compound, the bounds are worked out once, after the last point.
    auto hull = std::make_unique<btConvexHullShape>();
    for (uint32 i = 0; i < mesh.GetVertexCount(); ++i)
    {
        float p[3];
        mesh.GetPoint(i, p);
        hull->addPoint(ToVector(p), false);
    }
    hull->recalcLocalAabb();
    hull->setMargin(kHullMargin);
    return hull;
}

bool UsableShape(const GPhysicsShapeDesc& shape)
{
    if (shape.Group >= kCollisionGroups || !FinitePose(shape.LocalPose))
        return false;
    switch (shape.Kind)
    {
    case GPhysicsShapeKind::TriangleMesh:
        return shape.TriangleMesh != nullptr && GetMeshShape(*shape.TriangleMesh) != nullptr;
    case GPhysicsShapeKind::Convex:
        return shape.ConvexMesh != nullptr && IsOwnConvexMesh(*shape.ConvexMesh);
    case GPhysicsShapeKind::Capsule:
        // Height is the distance between the centres of the two end spheres, so 0 is allowed and
        // gives a sphere. Radius 0.5 with height 1 is 2 long from end to end.
        return std::isfinite(shape.Radius) && shape.Radius > 0.0f && std::isfinite(shape.Height) &&
               shape.Height >= 0.0f;
    // A height field ends up here and is refused: it needs samples of its own and is made by
    // CreateStaticHeightField.
    default:
        return false;
    }
}

// Checks the whole descriptor before anything is made, so a refusal leaves the scene untouched. No
// body means a static actor, a kinematic flag one that the caller moves, and otherwise the solver
// moves it. Kind and collision group of the actor come from the first shape; the groups of the
// others are checked but do not take effect.
GPhysicsActor* GBulletPhysicsScene::CreateActor(const GPhysicsActorDesc& desc)
{
    if (desc.Shapes == nullptr || desc.ShapeCount == 0 || !FinitePose(desc.GlobalPose))
        return nullptr;
    for (uint32 i = 0; i < desc.ShapeCount; ++i)
        if (!UsableShape(desc.Shapes[i]))
            return nullptr;
    const GPhysicsBodyDesc* body = desc.Body;
    if (body != nullptr)
    {
        if (!std::isfinite(body->Mass) || !FinitePose(body->MassLocalPose) || !Finite3(body->MassSpaceInertia) ||
            !std::isfinite(body->LinearDamping) || !std::isfinite(body->AngularDamping) ||
            !std::isfinite(body->SleepEnergyThreshold))
            return nullptr;
        // Only a body that the solver moves needs a positive mass. A kinematic one may give 0, as
        // it goes to Bullet with mass 0 in any case.
        if ((body->Flags & PHYSICS_BODY_KINEMATIC) == 0 && !(body->Mass > 0.0f))
            return nullptr;
    }
    std::unique_ptr<GBulletActor> actor(
        new (std::nothrow) GBulletActor(*this, desc.Shapes[0].Kind, desc.Shapes[0].Group, NextSerial));
    if (actor == nullptr)
        return nullptr;
    actor->ShapeCount = desc.ShapeCount;
    actor->ActorGroup = desc.ActorGroup;
    actor->UserData = desc.UserData;
    actor->Dynamic = body != nullptr;
    actor->Kinematic = body != nullptr && (body->Flags & PHYSICS_BODY_KINEMATIC) != 0;
    const bool moving = actor->Moving();

    // The shapes, the ones that move made as Bullet can collide them.
    std::vector<btCollisionShape*> shapes;
    for (uint32 i = 0; i < desc.ShapeCount; ++i)
    {
        const GPhysicsShapeDesc& shape = desc.Shapes[i];
        btCollisionShape* made = nullptr;
        // A triangle surface can serve as long as the solver does not move it, so static and
        // kinematic actors borrow the mesh's own shape and need the mesh kept alive. Moving actors
        // get a convex hull instead.
        if (shape.Kind == GPhysicsShapeKind::TriangleMesh && !moving)
            made = GetMeshShape(*shape.TriangleMesh);
        else
        {
            if (shape.Kind == GPhysicsShapeKind::TriangleMesh)
                actor->OwnedShapes.push_back(HullOf(*shape.TriangleMesh));
            else if (shape.Kind == GPhysicsShapeKind::Convex)
                actor->OwnedShapes.push_back(HullOf(*shape.ConvexMesh));
            else
                actor->OwnedShapes.push_back(std::make_unique<btCapsuleShape>(shape.Radius, shape.Height));
            // The vector owns the shapes through pointers, so this address stays good when the
            // vector grows.
            made = actor->OwnedShapes.back().get();
        }
        shapes.push_back(made);
        actor->ShapePoses.push_back(ToBullet(shape.LocalPose));
    }

    // The mass frame and the inertia in it.
    btVector3 inertia(0, 0, 0);
    if (body != nullptr)
    {
        actor->Mass = body->Mass;
        actor->BodyFlags = body->Flags;
        actor->SolverIterations = body->SolverIterations;
        // Given inertia decides the mass frame: only with it is MassLocalPose used. Without it, a
        // single shape lends its own pose and inertia, and several shapes leave the mass frame at
        // the actor's origin, with the inertia taken from the finished compound below.
        if (body->MassSpaceInertia[0] != 0.0f || body->MassSpaceInertia[1] != 0.0f ||
            body->MassSpaceInertia[2] != 0.0f)
        {
            actor->MassFrame = ToBullet(body->MassLocalPose);
            inertia = ToVector(body->MassSpaceInertia);
        }
        else if (desc.ShapeCount == 1)
        {
            actor->MassFrame = actor->ShapePoses[0];
            if (moving)
                shapes[0]->calculateLocalInertia(body->Mass, inertia);
        }
    }
    actor->Compound = std::make_unique<btCompoundShape>(true, int(desc.ShapeCount));
    const btTransform toMass = actor->MassFrame.inverse();
    // Children are placed relative to the mass frame, so that body transform x child pose comes
    // back to actor pose x local pose.
    for (size_t i = 0; i < shapes.size(); ++i)
        actor->Compound->addChildShape(toMass * actor->ShapePoses[i], shapes[i]);
    if (body != nullptr && moving && desc.ShapeCount > 1 && inertia.isZero())
        actor->Compound->calculateLocalInertia(body->Mass, inertia);

    btRigidBody::btRigidBodyConstructionInfo info(moving ? body->Mass : 0, nullptr, actor->Compound.get(), inertia);
    info.m_startWorldTransform = ToBullet(desc.GlobalPose) * actor->MassFrame;
    if (body != nullptr)
    {
        info.m_linearDamping = body->LinearDamping;
        info.m_angularDamping = body->AngularDamping;
        // A threshold of 0.5 gives sqrt(2 x 0.5) = 1 as the sleeping speed. Negative thresholds
        // count as 0, which keeps the root defined.
        const btScalar speed = btSqrt(kSleepSpeedFactor * btScalar(std::max(body->SleepEnergyThreshold, 0.0f)));
        info.m_linearSleepingThreshold = speed;
        info.m_angularSleepingThreshold = speed;
    }
    actor->Body = std::make_unique<btRigidBody>(info);
    if (!actor->Dynamic)
        actor->Body->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    else if (actor->Kinematic)
    {
        // The flags must be set before Add, because the world sorts a body into its groups and its
        // list of moving bodies when it is added. Deactivation is switched off so that a kinematic
        // body stays active between moves.
        actor->Body->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
        actor->Body->setActivationState(DISABLE_DEACTIVATION);
    }
    return Add(std::move(actor));
}

// An orthonormal frame whose X axis is the given direction.
btMatrix3x3 FrameAlong(const btVector3& axis)
{
    btVector3 y, z;
    btPlaneSpace1(axis, y, z);
    // The matrix is given row by row, so each axis runs down a column. The axis must have unit
    // length, which the caller sees to, or the frame would not be a rotation.
    return btMatrix3x3(axis.x(), y.x(), z.x(), axis.y(), y.y(), z.y(), axis.z(), y.z(), z.z());
}

GPhysicsJoint* GBulletPhysicsScene::CreateSphericalJoint(const GPhysicsSphericalJointDesc& desc)
{
    GBulletActor* actors[2] = {nullptr, nullptr};
    // The caller's pointers are only compared with this scene's own actors and not followed, so
    // null or an actor of another scene stays unset and is refused below.
    for (int i = 0; i < 2; ++i)
        for (GBulletActor* actor : Actors)
            if (actor == desc.Actors[i])
                actors[i] = actor;
    if (actors[0] == nullptr || actors[1] == nullptr || actors[0] == actors[1] ||
        (!actors[0]->Dynamic && !actors[1]->Dynamic) || !Finite3(desc.GlobalAnchor) || !Finite3(desc.GlobalAxis) ||
        !std::isfinite(desc.TwistLow) || !std::isfinite(desc.TwistHigh) || !std::isfinite(desc.SwingLimit))
        return nullptr;
    btVector3 axis = ToVector(desc.GlobalAxis);
    // An axis shorter than a millionth has no dependable direction, and normalising a zero one
    // would divide by zero.
    if (axis.length2() < btScalar(1e-12))
        return nullptr;
    axis.normalize();
    // Bullet's cone twists about the frame's X axis: both frames are the
    // global joint frame seen from each body.
    const btTransform global(FrameAlong(axis), ToVector(desc.GlobalAnchor));
    // Body transform x frame gives the same global frame on both sides, so the joint starts out
    // satisfied and does not pull at the actors. The body transform is already the mass frame,
    // which is what Bullet measures constraint frames from.
    const btTransform frameA = actors[0]->Body->getWorldTransform().inverse() * global;
    const btTransform frameB = actors[1]->Body->getWorldTransform().inverse() * global;
    auto joint = std::make_unique<GBulletJoint>();
    joint->Actors[0] = actors[0];
    joint->Actors[1] = actors[1];
    joint->Constraint = std::make_unique<btConeTwistConstraint>(*actors[0]->Body, *actors[1]->Body, frameA, frameB);
    // Without a limit the joint turns freely that way.
    const btScalar swing = (desc.Flags & PHYSICS_JOINT_SWING_LIMIT) != 0 ? btScalar(desc.SwingLimit) : SIMD_PI;
    // Bullet's twist limit is the same both ways, so the larger side is taken: a range from -0.3
    // to 0.5 allows 0.5 radians either way. The swing limit is given for both swing axes, which
    // makes a round cone.
    const btScalar twist = (desc.Flags & PHYSICS_JOINT_TWIST_LIMIT) != 0
                               ? btScalar(std::max(std::fabs(desc.TwistLow), std::fabs(desc.TwistHigh)))
                               : SIMD_PI;
    joint->Constraint->setLimit(swing, swing, twist);
    // Jointed actors do not collide with each other.
    World.addConstraint(joint->Constraint.get(), true);
    Joints.push_back(joint.release());
    return Joints.back();
}

const char* KindName(GPhysicsShapeKind kind)
{
    switch (kind)
    {
    case GPhysicsShapeKind::HeightField:
        return "heightfield";
    case GPhysicsShapeKind::TriangleMesh:
        return "trianglemesh";
    case GPhysicsShapeKind::Convex:
        return "convex";
    case GPhysicsShapeKind::Capsule:
        return "capsule";
    }
    return "?";
}

// Writes the scene as text, with actors and joints numbered by their place in the lists instead of
// by address, so that dumps of two runs can be compared. Nine significant digits are enough to
// restore a float exactly.
bool GBulletPhysicsScene::Dump(const char* path) const
{
    if (path == nullptr || path[0] == '\0')
        return false;
    // Never written through a symbolic link.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::FILE* file = ::fdopen(fd, "w");
    if (file == nullptr)
    {
        ::close(fd);
        // The stream never took over the descriptor, so it was closed by hand; on the normal way
        // out fclose closes it.
        return false;
    }
    const btVector3 gravity = World.getGravity();
    std::fprintf(file, "physics scene\nstep %.9g max-iterations %u steps %llu\n", double(Step), MaxIterations,
                 static_cast<unsigned long long>(Steps));
    std::fprintf(file, "gravity %.9g %.9g %.9g\n", double(gravity.x()), double(gravity.y()), double(gravity.z()));
    std::fprintf(file, "material restitution %.9g static-friction %.9g dynamic-friction %.9g\n",
                 double(Material.Restitution), double(Material.StaticFriction), double(Material.DynamicFriction));
    // The table is symmetric, so only b >= a is listed, and only the pairs that do not collide, as
    // colliding is the starting state.
    for (uint16 a = 0; a < kCollisionGroups; ++a)
        for (uint16 b = a; b < kCollisionGroups; ++b)
            if (!Filter.Collide[a][b])
                std::fprintf(file, "no-collision %u %u\n", a, b);
    for (const auto& entry : PairFlags)
        std::fprintf(file, "actor-group-pair %u %u events 0x%X\n", entry.first.first, entry.first.second,
                     entry.second);
    for (size_t i = 0; i < Actors.size(); ++i)
    {
        const GBulletActor& actor = *Actors[i];
        GPhysicsPose pose;
        actor.GetGlobalPose(pose);
        std::fprintf(file, "actor %zu %s shapes %u group %u actor-group %u %s mass %.9g%s\n", i,
                     KindName(actor.Kind), actor.ShapeCount, actor.Group, actor.ActorGroup,
                     !actor.Dynamic ? "static" : actor.Kinematic ? "kinematic" : "dynamic", double(actor.Mass),
                     actor.IsSleeping() ? " sleeping" : "");
        std::fprintf(file, "  position %.9g %.9g %.9g\n  rotation", double(pose.Position[0]),
                     double(pose.Position[1]), double(pose.Position[2]));
        for (float value : pose.Rotation)
            std::fprintf(file, " %.9g", double(value));
        float v[3], w[3];
        actor.GetLinearVelocity(v);
        actor.GetAngularVelocity(w);
        std::fprintf(file, "\n  velocity %.9g %.9g %.9g angular %.9g %.9g %.9g\n", double(v[0]), double(v[1]),
                     double(v[2]), double(w[0]), double(w[1]), double(w[2]));
    }
    for (size_t i = 0; i < Joints.size(); ++i)
    {
        size_t index[2] = {0, 0};
        // The search finds both actors, because a joint is released before either of them is.
        for (int k = 0; k < 2; ++k)
            index[k] = size_t(std::find(Actors.begin(), Actors.end(), Joints[i]->Actors[k]) - Actors.begin());
        std::fprintf(file, "joint %zu spherical actors %zu %zu\n", i, index[0], index[1]);
    }
    // Read before fclose, which ends the stream. fclose also writes out what is still buffered, so
    // a full disk may show only in its result, and both have to be good.
    const bool written = std::ferror(file) == 0;
    return std::fclose(file) == 0 && written;
}
} // namespace

// Null when the SDK is not this platform's own or the scene cannot be allocated. The scene keeps a
// reference to the SDK and uses its configuration, so the SDK must outlive it.
std::unique_ptr<GPhysicsScene> CreatePhysicsScene(GPhysicsSDK& sdk, const GPhysicsSceneDesc& desc)
{
    btCollisionConfiguration* configuration = GetCollisionConfiguration(sdk);
    if (configuration == nullptr)
        return nullptr;
    return std::unique_ptr<GPhysicsScene>(new (std::nothrow) GBulletPhysicsScene(sdk, desc, *configuration));
}

void DiagonalizeInertia(const float tensor[9], float diagonal[3], float rotation[9])
{
    btMatrix3x3 m(tensor[0], tensor[1], tensor[2], tensor[3], tensor[4], tensor[5], tensor[6], tensor[7],
                  tensor[8]);
    btMatrix3x3 axes;
    // Expects a symmetric tensor. Jacobi rotations turn m into its diagonal form in place,
    // stopping at the tolerance or after 20 rotations, and gather in `axes`, whose columns are the
    // principal axes: tensor = axes x diagonal x transposed axes. The moments are not sorted;
    // moment i belongs to column i.
    m.diagonalize(axes, btScalar(1e-5), 20);
    for (int row = 0; row < 3; ++row)
    {
        diagonal[row] = float(m[row][row]);
        for (int column = 0; column < 3; ++column)
            rotation[row * 3 + column] = float(axes[row][column]);
    }
}
} // namespace Platform
