#pragma once
// GModelPhysics: what one model instance puts into its scene's physics
// scene, and the flat collision descriptions of its nodes.
//
// - Rigid bodies are built from the prototype's cooked collision meshes of
//   one node: static, dynamic or kinematic by the flags (bit 0 dynamic,
//   bit 2 kinematic), placed at the model's position and rotation. A node
//   whose data has a triangle mesh gets that mesh alone; a dynamic body's
//   triangle mesh collides as the mesh's convex hull (the physics scene's
//   stated substitute, since a moving triangle mesh does not collide).
// - A character is a ragdoll of capsules, one per bone record, linked to
//   their parent bones by spherical joints. Its creation is all or
//   nothing: a failure releases every body and joint of the model.
// - The engine counts the shapes in use; no body is made while the count
//   is above the PhysxMaxShapes option.
// - Outlines (ComputeCollisionEdgePolys) and footprints
//   (RasterizeNodeFootprint) are taken from a node's CPU mesh (the
//   prototype's proxy mesh of points and 16-bit indices) on the ground
//   plane (world x and z). The outline chaining always ends: an outline
//   that does not close is given up with the warning "Invalid mesh?".
//
// The model owns this object (GModel::GetPhysics) and ends it first in its
// destructor, so every joint and actor is gone before the prototype's
// meshes or the scene.

#include "core/geometry/Circle.h"
#include "core/geometry/Polygon.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "engine/scene/CharacterBone.h"
#include "engine/scene/ModelBody.h"
#include "platform/Types.h"

class GBitGrid;
class GModel;
class GScene;

namespace Platform
{
class GPhysicsScene;
struct GPhysicsPose;
} // namespace Platform

// The (x, z) ground-plane outlines of a triangle list: each edge that no
// other triangle shares (in either direction) is outline, in its
// triangle's winding, chained into closed polygons. False with a warning
// for a degenerate edge (equal indices: "Invalid edge! Model: \"%s\",
// Mesh: \"%s\"!") or an outline that cannot be closed ("Invalid mesh?");
// the polygons are then empty. circle: around the bounds of all polygons
// (unbounded when there are none).
bool ComputeEdgePolygons(const GArray<GVector2>& points, const GArray<uint16>& indices, const char* modelName,
                         const char* meshName, GArray<GPolygon>& polygons, GCircle& circle);

// The cells of f per unit whose centres lie inside a triangle of the
// (x, z) points, in index order and one winding only (back-facing
// triangles cover nothing). The caller owns the grid.
GBitGrid* RasterizeFootprint(const GArray<GVector2>& points, const GArray<uint16>& indices, int32 cellsPerUnit);

// The rotation that turns a capsule's axis (Y) onto the unit vector n.
GQuaternion CapsuleRotation(const GVector3& n);

// The rotation of a GMatrix3's 3x3 part (the standard conversion: from the
// trace when it is 0 or more, else from the largest diagonal entry, ties
// keeping the earlier axis).
GQuaternion QuaternionFromMatrix(const GMatrix3& m);

// The pose of a GMatrix3 (row vectors) in the physics scene's convention
// and back: the rotation is transposed, the translation kept.
void ToPhysicsPose(const GMatrix3& m, Platform::GPhysicsPose& pose);
void FromPhysicsPose(const Platform::GPhysicsPose& pose, GMatrix3& m);

class GModelPhysics
{
public:
    GModelPhysics(GModel& model, GScene& scene);
    // ReleasePhysics.
    ~GModelPhysics();
    GModelPhysics(const GModelPhysics&) = delete;
    GModelPhysics& operator=(const GModelPhysics&) = delete;

    void CreateRigidBody(int32 node, int32 drivenNode, uint32 flags, uint16 actorGroup);
    bool CreateCharacter(const GArray<GCharacterBoneDesc>& bones);
    // Cooks the physics data of every node ahead of time.
    void PreparePhysicsData();
    void SetNodeBodyFlags(int32 node, uint32 flags);
    void ReleaseNodeBody(int32 node);
    void ReleaseNodeJoint(int32 node);
    // Every joint first, then every body.
    void ReleasePhysics();

    // With an actor: the centre of mass carried by the actor's pose; else
    // the translation of the node's query matrix.
    void GetNodeBodyPosition(GVector3& out, int32 node);
    void AddNodeForce(int32 node, const GVector3& force);
    void AddNodeImpulse(int32 node, const GVector3& impulse);
    void AddNodeAcceleration(int32 node, const GVector3& acceleration);
    void AddNodeVelocityChange(int32 node, const GVector3& change);
    void SetNodeLinearVelocity(int32 node, const GVector3& velocity);
    void SetNodeAngularVelocity(int32 node, const GVector3& velocity);
    void SetNodeAngularMomentum(int32 node, const GVector3& momentum);
    bool HasNodeBody(int32 node) const;
    bool GetNodeTouchedBody(int32 node) const;
    bool GetNodeTouchedWorld(int32 node) const;
    bool IsNodeBodyAwake(int32 node) const;

    bool ComputeCollisionEdgePolys(const char* nodeName);
    GBitGrid* RasterizeNodeFootprint(int32 cellsPerUnit, const char* nodeName);

    // The model's transform changed: a node's actor goes to the model's
    // position and rotation (a kinematic one by a kinematic move).
    void SyncNodeBody(int32 node);
    // The actor's global pose of the node's body as a matrix; false
    // without an actor.
    bool GetNodeBodyPose(int32 node, GMatrix3& pose) const;

    // The model's place while its root body carries it: true, with the
    // actor's position and the rotation of its pose, when the root body
    // is awake and has flag bit 0 or 1; false otherwise.
    bool GetRootBodyTransform(GVector3& position, GQuaternion& rotation) const;

    // Null for a node without a body (or an index outside the nodes).
    GModelBody* GetNodeBody(int32 node) const;
    int32 GetRootBodyNode() const { return RootBodyNode; }
    const GArray<GPolygon>& GetEdgePolygons() const { return EdgePolygons; }
    const GCircle& GetCollisionCircle() const { return CollisionCircle; }

private:
    Platform::GPhysicsScene* PhysicsScene() const;
    bool ShapesExhausted() const;
    bool IsValidNode(int32 node) const;
    void FitNodes();
    // The node's actor, or null.
    Platform::GPhysicsActor* Actor(int32 node) const;
    void AddForce(int32 node, const GVector3& vector, int32 mode);
    // The node's query matrix made ready for the physics: the model scale
    // taken out, the prototype's axis matrices undone.
    GMatrix3 BoneFrame(int32 node);
    // The CPU mesh's points of the named node on the ground plane; false
    // when the node is missing or has no CPU mesh.
    bool GroundPoints(const char* nodeName, int32& node, GArray<GVector2>& points);
    // Creates one bone's body and joint; false on a failure of the physics
    // scene (warned).
    bool CreateBone(const GArray<GCharacterBoneDesc>& bones, int i, GArray<GMatrix3>& frames);

    GModel& Model;
    GScene& Scene;
    // One slot per node; the record is owned here.
    GArray<GModelBody*> Bodies;
    int32 RootBodyNode = -1;
    GArray<GPolygon> EdgePolygons;
    GCircle CollisionCircle{GVector2(0.0f, 0.0f), 0.0f};
};
