#pragma once
// What the physics scene needs of the SDK's Bullet objects. Platform only.

#include "platform/Physics.h"

class btCollisionConfiguration;
class btCollisionShape;

namespace Platform
{
// The SDK's shared collision configuration; null for an SDK that is not
// this platform's own.
btCollisionConfiguration* GetCollisionConfiguration(GPhysicsSDK& sdk);
// The Bullet shape of a triangle mesh made by this platform's SDK; null
// for any other mesh.
btCollisionShape* GetMeshShape(GPhysicsTriangleMesh& mesh);
// A convex mesh made by this platform's SDK.
bool IsOwnConvexMesh(const GPhysicsConvexMesh& mesh);
} // namespace Platform
