/*
 * Gives code that holds only a GIModel access to the rigid body of one of its nodes. Each call
 * finds the concrete model and its physics and passes the request on. MakeFalling comes first for
 * a node without a body; until one exists the other calls do nothing or answer false.
 */
#include "engine/scene/ModelBodies.h"

#include "engine/scene/Model.h"
#include "engine/scene/ModelBody.h"
#include "engine/scene/ModelPhysics.h"

namespace
{
// The scene reports a touch between an actor of group 0 (the terrain and
// every other body) and one of group 1.
constexpr uint16 kReportedGroup = 1;

// The physics of the model when the node has a body.
GModelPhysics* Bodies(GIModel& model, int32 node)
{
    // The cast gives null for any other implementation of the interface, which callers treat like
    // a missing body.
    auto* concrete = dynamic_cast<GModel*>(&model);
    return concrete != nullptr && concrete->HasRigidBody(node) ? &concrete->GetPhysics() : nullptr;
}
} // namespace

namespace ModelBodies
{
void MakeFalling(GIModel& model, int32 node)
{
    // Does not go through Bodies, because the node need not have a body yet.
    if (auto* concrete = dynamic_cast<GModel*>(&model))
        concrete->GetPhysics().CreateRigidBody(node, -1, GModelBody::FlagDynamic, kReportedGroup);
}

void SetVelocity(GIModel& model, int32 node, const GVector3& linear, const GVector3& angular)
{
    if (GModelPhysics* physics = Bodies(model, node))
    {
        physics->SetNodeLinearVelocity(node, linear);
        physics->SetNodeAngularVelocity(node, angular);
    }
}

void Push(GIModel& model, int32 node, const GVector3& impulse)
{
    if (GModelPhysics* physics = Bodies(model, node))
        physics->AddNodeImpulse(node, impulse);
}

void Accelerate(GIModel& model, int32 node, const GVector3& acceleration)
{
    if (GModelPhysics* physics = Bodies(model, node))
        physics->AddNodeAcceleration(node, acceleration);
}

bool HasTouched(GIModel& model, int32 node)
{
    const GModelPhysics* physics = Bodies(model, node);
    return physics != nullptr && (physics->GetNodeTouchedWorld(node) || physics->GetNodeTouchedBody(node));
}

bool IsAwake(GIModel& model, int32 node)
{
    const GModelPhysics* physics = Bodies(model, node);
    return physics != nullptr && physics->IsNodeBodyAwake(node);
}

bool GetPosition(GIModel& model, int32 node, GVector3& position)
{
    GModelPhysics* physics = Bodies(model, node);
    // On false the caller's position is left unchanged.
    if (physics == nullptr)
        return false;
    physics->GetNodeBodyPosition(position, node);
    return true;
}
} // namespace ModelBodies
