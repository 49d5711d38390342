#include "platform/PhysicsScene.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <new>
#include <vector>

#include "platform/PhysicsDetail.h"

namespace Platform
{
namespace
{
constexpr uint32 kMaxHeightFieldSide = 4096;

bool Finite3(const float v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

class GBulletActor final : public GPhysicsActor
{
public:
    GBulletActor(GPhysicsShapeKind kind, uint16 group) : Kind(kind), Group(group)
    {
        Object.setUserPointer(this);
    }
    ~GBulletActor() override = default;

    GPhysicsShapeKind GetShapeKind() const override { return Kind; }
    uint16 GetGroup() const override { return Group; }

    GPhysicsShapeKind Kind;
    uint16 Group;
    btCollisionObject Object;
    // A height field's own shape and the samples it reads in place; a mesh
    // body uses its mesh's shape.
    std::unique_ptr<btHeightfieldTerrainShape> HeightField;
    std::vector<int16> Samples;
};

class GBulletPhysicsScene final : public GPhysicsScene
{
public:
    GBulletPhysicsScene(GPhysicsSDK& sdk, const GPhysicsSceneDesc& desc,
                        btCollisionConfiguration& configuration)
        : SDK(sdk), Hardware(desc.Hardware), Dispatcher(&configuration),
          World(&Dispatcher, &Broadphase, &configuration)
    {
    }
    ~GBulletPhysicsScene() override
    {
        while (!Actors.empty())
            ReleaseActor(*Actors.back());
    }

    bool IsHardware() const override { return Hardware; }
    GPhysicsSDK& GetSDK() override { return SDK; }

    GPhysicsActor* CreateStaticHeightField(const GPhysicsHeightFieldDesc& desc) override
    {
        if (desc.Rows < 2 || desc.Columns < 2 || desc.Rows > kMaxHeightFieldSide ||
            desc.Columns > kMaxHeightFieldSide || desc.Samples == nullptr ||
            !std::isfinite(desc.HeightScale) || desc.HeightScale == 0.0f || !(desc.RowScale > 0.0f) ||
            !(desc.ColumnScale > 0.0f) || !std::isfinite(desc.RowScale) || !std::isfinite(desc.ColumnScale) ||
            !Finite3(desc.Position))
            return nullptr;
        std::unique_ptr<GBulletActor> actor(new (std::nothrow)
                                                GBulletActor(GPhysicsShapeKind::HeightField, desc.Group));
        if (actor == nullptr)
            return nullptr;
        // Bullet reads its sticks along x first: sample (row x, column z)
        // goes to z * rows + x.
        const uint32 rows = desc.Rows;
        const uint32 columns = desc.Columns;
        actor->Samples.resize(size_t(rows) * columns);
        int lowest = desc.Samples[0], highest = lowest;
        for (uint32 r = 0; r < rows; ++r)
            for (uint32 c = 0; c < columns; ++c)
            {
                const int16 sample = desc.Samples[size_t(r) * columns + c];
                actor->Samples[size_t(c) * rows + r] = sample;
                if (sample < lowest)
                    lowest = sample;
                if (sample > highest)
                    highest = sample;
            }
        btScalar minHeight = btScalar(lowest) * desc.HeightScale;
        btScalar maxHeight = btScalar(highest) * desc.HeightScale;
        if (minHeight > maxHeight)
            std::swap(minHeight, maxHeight);
        actor->HeightField = std::make_unique<btHeightfieldTerrainShape>(
            int(rows), int(columns), actor->Samples.data(), btScalar(desc.HeightScale), minHeight, maxHeight,
            1, PHY_SHORT, false);
        actor->HeightField->setLocalScaling(btVector3(desc.RowScale, 1, desc.ColumnScale));
        // Bullet centres the field on its bounding box; move sample (0, 0)
        // to the given position.
        const btVector3 centre(btScalar(rows - 1) * desc.RowScale / 2, (minHeight + maxHeight) / 2,
                               btScalar(columns - 1) * desc.ColumnScale / 2);
        btTransform pose;
        pose.setIdentity();
        pose.setOrigin(btVector3(desc.Position[0], desc.Position[1], desc.Position[2]) + centre);
        actor->Object.setWorldTransform(pose);
        actor->Object.setCollisionShape(actor->HeightField.get());
        return Add(std::move(actor));
    }

    GPhysicsActor* CreateStaticMesh(const GPhysicsStaticMeshDesc& desc) override
    {
        if (desc.Mesh == nullptr || !Finite3(desc.Position))
            return nullptr;
        btCollisionShape* shape = GetMeshShape(*desc.Mesh);
        if (shape == nullptr)
            return nullptr;
        std::unique_ptr<GBulletActor> actor(new (std::nothrow)
                                                GBulletActor(GPhysicsShapeKind::TriangleMesh, desc.Group));
        if (actor == nullptr)
            return nullptr;
        btTransform pose;
        pose.setIdentity();
        pose.setOrigin(btVector3(desc.Position[0], desc.Position[1], desc.Position[2]));
        actor->Object.setWorldTransform(pose);
        actor->Object.setCollisionShape(shape);
        return Add(std::move(actor));
    }

    void ReleaseActor(GPhysicsActor& actor) override
    {
        for (size_t i = 0; i < Actors.size(); ++i)
            if (Actors[i] == &actor)
            {
                World.removeCollisionObject(&Actors[i]->Object);
                delete Actors[i];
                Actors.erase(Actors.begin() + std::ptrdiff_t(i));
                return;
            }
    }

    int GetActorCount() const override { return int(Actors.size()); }

    bool RayCast(const float from[3], const float to[3], GPhysicsRayHit& hit, GPhysicsActor** actor) override
    {
        if (actor != nullptr)
            *actor = nullptr;
        if (!Finite3(from) || !Finite3(to))
            return false;
        const btVector3 start(from[0], from[1], from[2]);
        const btVector3 end(to[0], to[1], to[2]);
        btCollisionWorld::ClosestRayResultCallback result(start, end);
        World.rayTest(start, end, result);
        if (!result.hasHit())
            return false;
        hit.Fraction = float(result.m_closestHitFraction);
        for (int c = 0; c < 3; ++c)
        {
            hit.Point[c] = float(result.m_hitPointWorld[c]);
            hit.Normal[c] = float(result.m_hitNormalWorld[c]);
        }
        if (actor != nullptr)
            *actor = static_cast<GBulletActor*>(result.m_collisionObject->getUserPointer());
        return true;
    }

private:
    GPhysicsActor* Add(std::unique_ptr<GBulletActor> actor)
    {
        actor->Object.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        World.addCollisionObject(&actor->Object);
        Actors.push_back(actor.release());
        return Actors.back();
    }

    GPhysicsSDK& SDK;
    bool Hardware;
    btCollisionDispatcher Dispatcher;
    btDbvtBroadphase Broadphase;
    btCollisionWorld World;
    // In creation order; released in reverse at the end.
    std::vector<GBulletActor*> Actors;
};
} // namespace

std::unique_ptr<GPhysicsScene> CreatePhysicsScene(GPhysicsSDK& sdk, const GPhysicsSceneDesc& desc)
{
    btCollisionConfiguration* configuration = GetCollisionConfiguration(sdk);
    if (configuration == nullptr)
        return nullptr;
    return std::unique_ptr<GPhysicsScene>(new (std::nothrow) GBulletPhysicsScene(sdk, desc, *configuration));
}
} // namespace Platform
