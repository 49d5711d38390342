#pragma once
// GModelBody: the physics record of one model node. The node owns it; the
// actor's user data points back to it, so the scene's contact report finds
// the record from an actor (an actor with no user data belongs to no model:
// the terrain and other world geometry).

#include "core/math/Vector.h"
#include "platform/Types.h"

namespace Platform
{
class GPhysicsActor;
class GPhysicsJoint;
} // namespace Platform

struct GModelBody
{
    // Bits of Flags.
    enum : uint32
    {
        FlagDynamic = 0x1,
        FlagFollow = 0x3, // either bit: the node (or the model) follows the actor
        FlagKinematic = 0x4,
    };

    Platform::GPhysicsActor* Actor = nullptr;
    // Links a character bone to its parent bone; null for rigid bodies and
    // the root bone.
    Platform::GPhysicsJoint* Joint = nullptr;
    // The node's matrix is the actor's pose itself (character bones);
    // clear: the node's prototype local matrix is applied before the pose.
    bool OwnPose = false;
    // Centre of mass in the actor frame (rigid bodies; zero for bones).
    GVector3 MassCentre{0.0f, 0.0f, 0.0f};
    uint32 Flags = 0;
    // Set by the contact report when the actor starts touching world
    // geometry or another model's rigid body; never cleared by the model.
    bool TouchedWorld = false;
    bool TouchedBody = false;
    // Shapes this body counts in the engine's shape count.
    int32 ShapeCount = 0;
};
