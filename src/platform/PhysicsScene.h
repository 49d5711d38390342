#pragma once
// A physics scene: the world in which the game's bodies live and collide,
// made on the physics SDK object (platform/Physics.h) and backed by a
// Bullet collision world. Built so far: static bodies (a height field, or
// a triangle mesh made from cooked bytes), their release, and ray casts
// against everything in the scene. Moving bodies and the simulation step
// grow on this same object.
//
// A static body is an actor owned by the scene until ReleaseActor or the
// scene's end. A mesh body uses its mesh in place: the mesh must outlive
// the actors made from it.
//
// Differences from the obvious:
// - A height field is given as rows along x and columns along z, and every
//   cell is split along the diagonal from (row + 1, column) to (row,
//   column + 1), as the terrain draws it; there are no holes and no
//   materials.
// - "Hardware" is a property the scene is created with: it tells the
//   scene's users to cut large static shapes into small cooked meshes, as
//   accelerated physics wanted. The simulation itself is the same.

#include <memory>

#include "platform/Physics.h"
#include "platform/Types.h"

namespace Platform
{
enum class GPhysicsShapeKind
{
    HeightField,
    TriangleMesh,
};

// A body of a scene. Released only through its scene.
class GPhysicsActor
{
public:
    virtual GPhysicsShapeKind GetShapeKind() const = 0;
    virtual uint16 GetGroup() const = 0;

protected:
    virtual ~GPhysicsActor() = default;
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
};

// A new scene on the SDK; null when the SDK is not this platform's own or
// the scene cannot be allocated. The SDK must outlive the scene.
std::unique_ptr<GPhysicsScene> CreatePhysicsScene(GPhysicsSDK& sdk, const GPhysicsSceneDesc& desc);
} // namespace Platform
