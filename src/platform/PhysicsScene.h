#pragma once
// A physics scene: the world in which the game's bodies live and collide,
// made on the physics SDK object (platform/Physics.h) and backed by a
// Bullet dynamics world. It holds static bodies (a height field, a triangle
// mesh made from cooked bytes) and general actors of triangle-mesh, convex
// and capsule shapes that are static, dynamic or kinematic, spherical
// joints between actors, a table of which collision groups collide, and
// start-touch contact reports between actor groups. Simulate advances it
// by whole fixed steps only, so that a given build and the same calls give
// the same bodies bit for bit.
//
// Actors and joints are owned by the scene until they are released or the
// scene ends. A mesh shape uses its mesh in place: the mesh must outlive
// the actors made from it. Poses cross this interface as a 3x3 rotation in
// the column-vector convention (world = Rotation x local + Position, the
// rotation row-major) plus a translation.
//
// Differences from the obvious:
// - A height field is given as rows along x and columns along z, and every
//   cell is split along the diagonal from (row + 1, column) to (row,
//   column + 1), as the terrain draws it; there are no holes and no
//   materials.
// - "Hardware" is a property the scene is created with: it tells the
//   scene's users to cut large static shapes into small cooked meshes, as
//   accelerated physics wanted. The simulation itself is the same.
// - A moving (dynamic) actor cannot collide as a triangle mesh; its
//   triangle-mesh shapes collide as the convex hull of the mesh's points.
// - Every shape of an actor has the same collision group (SetCollisionGroup
//   sets them all), since the game only ever gives one actor's shapes one
//   group.
// - One material, index 0, applies to every actor (restitution and
//   friction; Bullet has one friction value, the dynamic one is used).
// - Debug lines are the wireframes of every shape and the joints, made
//   only while visualisation is on (off by default, so that a step leaves
//   no lines).
// - "Touching" is Bullet's contact manifold holding a point: shapes within
//   Bullet's small contact threshold count as touching.

#include <memory>
#include <vector>

#include "platform/Physics.h"
#include "platform/Types.h"

namespace Platform
{
enum class GPhysicsShapeKind
{
    HeightField,
    TriangleMesh,
    Convex,
    Capsule,
};

// Rotation (row-major, column-vector convention) and position.
struct GPhysicsPose
{
    float Rotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float Position[3] = {0.0f, 0.0f, 0.0f};
};

// How AddForce treats its vector, with the SDK's numbers.
enum class GPhysicsForceMode : int32
{
    Force = 0,          // mass x length / s^2, for the next step
    Impulse = 1,        // mass x length / s, at once
    VelocityChange = 2, // length / s, at once, whatever the mass
    Acceleration = 5,   // length / s^2, for the next step, whatever the mass
};

// Event bits of contact notification, the SDK's numbers. Only the start of
// a touch is reported by this scene.
enum GPhysicsContactEvents : uint32
{
    PHYSICS_NOTIFY_ON_START_TOUCH = 0x02,
    PHYSICS_NOTIFY_ON_END_TOUCH = 0x04,
    PHYSICS_NOTIFY_ON_TOUCH = 0x08,
};

// Body flags, the SDK's numbers. Only the kinematic flag changes what the
// scene does; the others are kept as given.
enum GPhysicsBodyFlags : uint32
{
    PHYSICS_BODY_KINEMATIC = 0x080,
    PHYSICS_BODY_ENERGY_SLEEP_TEST = 0x100,
    PHYSICS_BODY_VISUALIZATION = 0x800,
};

// Spherical joint flags, the SDK's numbers.
enum GPhysicsJointFlags : uint32
{
    PHYSICS_JOINT_TWIST_LIMIT = 0x1,
    PHYSICS_JOINT_SWING_LIMIT = 0x2,
};

// A body of a scene. Released only through its scene.
class GPhysicsActor
{
public:
    // The kind of its first shape.
    virtual GPhysicsShapeKind GetShapeKind() const = 0;
    virtual uint32 GetShapeCount() const = 0;
    // The collision group of its shapes (0..31).
    virtual uint16 GetGroup() const = 0;
    virtual void SetCollisionGroup(uint16 group) = 0;
    // The actor group, which decides the contact reports.
    virtual uint16 GetActorGroup() const = 0;
    virtual void SetActorGroup(uint16 group) = 0;
    virtual void* GetUserData() const = 0;
    virtual void SetUserData(void* data) = 0;

    virtual bool IsDynamic() const = 0;   // has a body: dynamic or kinematic
    virtual bool IsKinematic() const = 0;
    // A dynamic actor that has come to rest; static and kinematic actors
    // never sleep.
    virtual bool IsSleeping() const = 0;

    // The actor frame in the world.
    virtual void GetGlobalPose(GPhysicsPose& pose) const = 0;
    // Places the actor at once (velocities are kept).
    virtual void SetGlobalPose(const GPhysicsPose& pose) = 0;
    // A kinematic actor reaches the pose in the next step, pushing what is
    // in the way; ignored for other actors.
    virtual void MoveGlobalPose(const GPhysicsPose& pose) = 0;
    // The mass frame in the actor frame; a dynamic actor only.
    virtual void SetCMassLocalPose(const GPhysicsPose& pose) = 0;
    virtual void GetCMassLocalPose(GPhysicsPose& pose) const = 0;
    virtual float GetMass() const = 0;

    // These act on dynamic, non-kinematic actors only and wake them.
    virtual void AddForce(const float force[3], GPhysicsForceMode mode) = 0;
    virtual void SetLinearVelocity(const float velocity[3]) = 0;
    virtual void SetAngularVelocity(const float velocity[3]) = 0;
    virtual void SetAngularMomentum(const float momentum[3]) = 0;
    virtual void GetLinearVelocity(float velocity[3]) const = 0;
    virtual void GetAngularVelocity(float velocity[3]) const = 0;

protected:
    virtual ~GPhysicsActor() = default;
};

// A joint between two actors. Released only through its scene.
class GPhysicsJoint
{
public:
    virtual GPhysicsActor* GetActor(int index) const = 0;

protected:
    virtual ~GPhysicsJoint() = default;
};

// One shape of an actor: a triangle mesh or a convex mesh made by the
// scene's SDK, or a capsule of Radius around a segment of Height along the
// shape's Y axis, centred on its origin.
struct GPhysicsShapeDesc
{
    GPhysicsShapeKind Kind = GPhysicsShapeKind::Convex;
    GPhysicsTriangleMesh* TriangleMesh = nullptr;
    GPhysicsConvexMesh* ConvexMesh = nullptr;
    float Radius = 1.0f;
    float Height = 1.0f;
    GPhysicsPose LocalPose;
    uint16 Group = 0;
};

// The body of a dynamic (or, with PHYSICS_BODY_KINEMATIC, kinematic)
// actor. A zero mass-space inertia is computed from the shapes and the
// mass; the mass frame then is the lone shape's frame, or the actor frame
// for several shapes.
struct GPhysicsBodyDesc
{
    float Mass = 0.0f;
    GPhysicsPose MassLocalPose;
    float MassSpaceInertia[3] = {0.0f, 0.0f, 0.0f};
    uint32 Flags = PHYSICS_BODY_VISUALIZATION | PHYSICS_BODY_ENERGY_SLEEP_TEST;
    float WakeUpCounter = 0.4f;
    float LinearDamping = 0.0f;
    float AngularDamping = 0.05f;
    float SleepEnergyThreshold = 0.005f;
    uint32 SolverIterations = 4;
};

// An actor: static without a body. Density is kept for the SDK's
// interface; the body's mass is what counts.
struct GPhysicsActorDesc
{
    GPhysicsPose GlobalPose;
    const GPhysicsShapeDesc* Shapes = nullptr;
    uint32 ShapeCount = 0;
    const GPhysicsBodyDesc* Body = nullptr;
    float Density = 0.0f;
    void* UserData = nullptr;
    uint16 ActorGroup = 0;
};

// A ball joint between Actors[0] and Actors[1] at the global anchor; the
// twist turns about the global axis within TwistLow..TwistHigh, the swing
// tilts that axis by at most SwingLimit (radians), each limit only with
// its flag.
struct GPhysicsSphericalJointDesc
{
    GPhysicsActor* Actors[2] = {nullptr, nullptr};
    float GlobalAnchor[3] = {0.0f, 0.0f, 0.0f};
    float GlobalAxis[3] = {1.0f, 0.0f, 0.0f};
    float TwistLow = 0.0f;
    float TwistHigh = 0.0f;
    float SwingLimit = 0.0f;
    uint32 Flags = 0;
};

// The two actors of a contact, in the order the scene found them.
struct GPhysicsContactPair
{
    GPhysicsActor* Actors[2] = {nullptr, nullptr};
};

// Implemented by the program; called inside FetchResults, on its thread.
// The method name follows the SDK interface the game was written against.
class GPhysicsContactReport
{
public:
    virtual void onContactNotify(GPhysicsContactPair& pair, uint32 events) = 0;
    virtual ~GPhysicsContactReport() = default;
};

// The friction and restitution every actor gets.
struct GPhysicsMaterial
{
    float Restitution = 0.0f;
    float StaticFriction = 0.5f;
    float DynamicFriction = 0.5f;
};

// A debug line: ends and a 32-bit colour (0xAARRGGBB).
struct GPhysicsDebugLine
{
    float Start[3];
    float End[3];
    uint32 Colour;
};

// Samples of 16-bit heights, sample (row, column) at Samples[row *
// Columns + column]; a sample's height is its value x HeightScale, its
// place Position + (row x RowScale, height, column x ColumnScale).
struct GPhysicsHeightFieldDesc
{
    uint32 Rows = 0;
    uint32 Columns = 0;
    const int16* Samples = nullptr;
    float HeightScale = 1.0f;
    float RowScale = 1.0f;
    float ColumnScale = 1.0f;
    float Position[3] = {0.0f, 0.0f, 0.0f};
    uint16 Group = 0;
};

// A static body of a triangle mesh made by this scene's SDK, placed at
// Position.
struct GPhysicsStaticMeshDesc
{
    GPhysicsTriangleMesh* Mesh = nullptr;
    float Position[3] = {0.0f, 0.0f, 0.0f};
    uint16 Group = 0;
};

struct GPhysicsSceneDesc
{
    bool Hardware = false;
    float Gravity[3] = {0.0f, -9.8f, 0.0f};
    // The fixed step and the most steps one Simulate call makes.
    float MaxTimestep = 1.0f / 60.0f;
    uint32 MaxIterations = 8;
};

class GPhysicsScene
{
public:
    virtual ~GPhysicsScene() = default;
    virtual bool IsHardware() const = 0;
    virtual GPhysicsSDK& GetSDK() = 0;
    // Null when the description is unusable: fewer than 2 rows or columns,
    // more than 4096 of either, no samples, a scale that is not finite or
    // not positive (heights: not zero), a position that is not finite, or a
    // mesh not made by this scene's SDK.
    virtual GPhysicsActor* CreateStaticHeightField(const GPhysicsHeightFieldDesc& desc) = 0;
    virtual GPhysicsActor* CreateStaticMesh(const GPhysicsStaticMeshDesc& desc) = 0;
    virtual void ReleaseActor(GPhysicsActor& actor) = 0;
    virtual int GetActorCount() const = 0;
    // The first hit of the segment from `from` to `to` with any body, and
    // the body hit when `actor` is not null; false when it hits nothing.
    virtual bool RayCast(const float from[3], const float to[3], GPhysicsRayHit& hit,
                         GPhysicsActor** actor) = 0;

    // Null when the description is unusable: no shapes, a mesh not made by
    // this scene's SDK, a capsule that is not finite and positive (height
    // may be 0), a pose or a body value that is not finite, a dynamic
    // body of mass 0 or less, or a collision group above 31.
    virtual GPhysicsActor* CreateActor(const GPhysicsActorDesc& desc) = 0;
    // Null unless both actors are this scene's and at least one of them
    // is dynamic, and the anchor and axis (not zero) are finite.
    virtual GPhysicsJoint* CreateSphericalJoint(const GPhysicsSphericalJointDesc& desc) = 0;
    // Joints of an actor must be released before the actor.
    virtual void ReleaseJoint(GPhysicsJoint& joint) = 0;
    virtual int GetJointCount() const = 0;

    // Each Simulate call makes floor(elapsed / step) steps of exactly
    // step seconds, at most maxIterations (the rest of the time carries
    // over to the next call, up to one step). A step value that is not
    // positive is refused (false).
    virtual bool SetTiming(float step, uint32 maxIterations) = 0;
    virtual void GetTiming(float& step, uint32& maxIterations) const = 0;
    virtual void SetGravity(const float gravity[3]) = 0;
    // Only index 0 exists: null for any other.
    virtual GPhysicsMaterial* GetMaterial(uint16 index) = 0;
    // After changing the material.
    virtual void ApplyMaterial() = 0;
    // Whether shapes of the two collision groups (0..31) collide; all do
    // at first.
    virtual void SetGroupCollisionFlag(uint16 group1, uint16 group2, bool collide) = 0;
    virtual bool GetGroupCollisionFlag(uint16 group1, uint16 group2) const = 0;
    // The report called for contacts (null: none), and the events reported
    // for a pair of actor groups (none at first).
    virtual void SetUserContactReport(GPhysicsContactReport* report) = 0;
    virtual void SetActorGroupPairFlags(uint16 group1, uint16 group2, uint32 events) = 0;
    virtual uint32 GetActorGroupPairFlags(uint16 group1, uint16 group2) const = 0;

    // Runs the steps at once, blocking; the contacts found wait for
    // FetchResults. Answers the number of steps made.
    virtual uint32 Simulate(float elapsed) = 0;
    // Kept for the SDK's interface; every command already ran.
    virtual void FlushStream() = 0;
    // Reports the contacts of the last Simulate to the contact report.
    virtual void FetchResults() = 0;
    // The number of steps made since the scene was created.
    virtual uint64 GetStepCount() const = 0;

    virtual void SetVisualization(bool on) = 0;
    // The debug lines of the last step (empty without visualisation).
    virtual const std::vector<GPhysicsDebugLine>& GetDebugLines() const = 0;

    // A text description of the scene (timing, groups, every actor and
    // joint) written to the file; false when it cannot be written.
    virtual bool Dump(const char* path) const = 0;
};

// The principal moments of a symmetric inertia tensor (row-major 3x3) and
// the rotation (column-vector convention, columns the principal axes) that
// turns the diagonal form back into it.
void DiagonalizeInertia(const float tensor[9], float diagonal[3], float rotation[9]);

// A new scene on the SDK; null when the SDK is not this platform's own or
// the scene cannot be allocated. The SDK must outlive the scene.
std::unique_ptr<GPhysicsScene> CreatePhysicsScene(GPhysicsSDK& sdk, const GPhysicsSceneDesc& desc);
} // namespace Platform
