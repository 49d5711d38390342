#pragma once
// A model node's rigid body seen from outside the engine: what a falling
// wreck needs of the scene's physics. Every operation does nothing (or
// answers false) for a node without a body or a model of no scene.

#include "core/math/Vector.h"
#include "platform/Types.h"

class GIModel;

namespace ModelBodies
{
// The node's body made afresh as a dynamic one at rest, in the actor group
// whose first touch of world geometry (the terrain) or of another body the
// scene reports (HasTouched). Nothing without the scene's physics.
void MakeFalling(GIModel& model, int32 node);
// Velocities in world units a second.
void SetVelocity(GIModel& model, int32 node, const GVector3& linear, const GVector3& angular);
// An impulse.
void Push(GIModel& model, int32 node, const GVector3& impulse);
// An acceleration for the next physics step.
void Accelerate(GIModel& model, int32 node, const GVector3& acceleration);
// It has touched world geometry or another body since it was made.
bool HasTouched(GIModel& model, int32 node);
// It still moves.
bool IsAwake(GIModel& model, int32 node);
// Its centre of mass in the world.
bool GetPosition(GIModel& model, int32 node, GVector3& position);
} // namespace ModelBodies
