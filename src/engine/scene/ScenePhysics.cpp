// The scene's physics scene: made with the scene when it asks for physics,
// stepped by whole fixed steps of 0.025 s, its contacts reported to the
// model bodies, its debug lines copied into a line group of the scene.

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/scene/ContactReport.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelBody.h"
#include "engine/scene/Scene.h"
#include "platform/PhysicsScene.h"

namespace
{
constexpr const char* kScenePhysicsSource = "3d/ScenePhysics";

// Collision groups of shapes: convex shapes of dynamic bodies, triangle
// meshes and the shapes of static and kinematic bodies (and the terrain),
// and character capsules.
enum : uint16
{
    kGroupDynamic = 0,
    kGroupFixed = 1,
    kGroupCapsule = 2,
};

struct GGroupPair
{
    uint16 First;
    uint16 Second;
    bool Collide;
};

// Set in this order.
constexpr GGroupPair kGroupTable[] = {
    {kGroupFixed, kGroupFixed, false},     {kGroupDynamic, kGroupFixed, true},
    {kGroupDynamic, kGroupDynamic, true},  {kGroupCapsule, kGroupFixed, true},
    {kGroupCapsule, kGroupDynamic, true},  {kGroupCapsule, kGroupCapsule, false},
};

constexpr float kGravity = -9.8f;
constexpr float kDescriptorStep = 1.0f / 60.0f;
constexpr uint32 kDescriptorIterations = 8;
// What the game steps by: one fixed step a call.
constexpr float kStep = 0.025f;
constexpr uint32 kStepIterations = 1;
constexpr float kRestitution = 0.0f;
constexpr float kFriction = 0.4f;
constexpr float kSecondsPerMicrosecond = 0.000001f;

[[noreturn]] void Stop(int line, const char* message)
{
    GLogger::SetLocation(kScenePhysicsSource, line, "GScene::GScene");
    GLogger::Panic("%s", message);
}
} // namespace

void GContactReport::onContactNotify(Platform::GPhysicsContactPair& pair, uint32 events)
{
    if ((events & Platform::PHYSICS_NOTIFY_ON_START_TOUCH) == 0)
        return;
    GModelBody* a = pair.Actors[0] != nullptr ? static_cast<GModelBody*>(pair.Actors[0]->GetUserData()) : nullptr;
    GModelBody* b = pair.Actors[1] != nullptr ? static_cast<GModelBody*>(pair.Actors[1]->GetUserData()) : nullptr;
    if (a != nullptr && b == nullptr)
        a->TouchedWorld = true;
    else if (a == nullptr && b != nullptr)
        b->TouchedWorld = true;
    else if (a != nullptr && b != nullptr && !a->OwnPose && !b->OwnPose)
        a->TouchedBody = b->TouchedBody = true;
}

void GScene::CreatePhysics()
{
    Platform::GPhysicsSceneDesc desc;
    desc.Gravity[1] = kGravity * Engine.GetWorldScale();
    desc.MaxTimestep = kDescriptorStep;
    desc.MaxIterations = kDescriptorIterations;
    desc.Hardware = false;
    PhysicsHardware = 0;
    GLogger::Message(0, "PhysX acceleration forced OFF in engine.ini");
    if (Engine.GetPhysicsSDK() != nullptr)
        PhysicsScene = Platform::CreatePhysicsScene(*Engine.GetPhysicsSDK(), desc);
    if (PhysicsScene == nullptr)
        Stop(__LINE__, "Error creating PhysicsScene");
    PhysicsScene->SetTiming(kStep, kStepIterations);
    Platform::GPhysicsMaterial* material = PhysicsScene->GetMaterial(0);
    if (material == nullptr)
        Stop(__LINE__, "Error getting PhysX default material");
    material->Restitution = kRestitution;
    material->StaticFriction = kFriction;
    material->DynamicFriction = kFriction;
    PhysicsScene->ApplyMaterial();
    for (const GGroupPair& pair : kGroupTable)
        PhysicsScene->SetGroupCollisionFlag(pair.First, pair.Second, pair.Collide);
    ContactReport = std::make_unique<GContactReport>();
    PhysicsScene->SetUserContactReport(ContactReport.get());
    PhysicsScene->SetActorGroupPairFlags(0, 1, Platform::PHYSICS_NOTIFY_ON_START_TOUCH);
    CreateLineGroup(&PhysicsDebugGroup, 0);
}

void GScene::ReleasePhysics()
{
    PhysicsScene.reset();
    ContactReport.reset();
}

void GScene::StepPhysics(int64 microseconds)
{
    if (PhysicsScene == nullptr)
        return;
    PhysicsScene->Simulate(float(microseconds) * kSecondsPerMicrosecond);
    PhysicsScene->FlushStream();
    PhysicsScene->FetchResults();
    // The models take what moved now, so that the game logic reads the
    // stepped positions without waiting for a rendered frame.
    for (const GHeap<GModel*>* heap : {&StaticModels, &DynamicModels})
        for (int i = heap->FindNextUsed(-1); i >= 0; i = heap->FindNextUsed(i))
            (*heap)[i]->FollowBodies();
    // A step without lines keeps the lines the group has.
    const std::vector<Platform::GPhysicsDebugLine>& lines = PhysicsScene->GetDebugLines();
    if (lines.empty() || !LineGroups.IsValidIndex(int(PhysicsDebugGroup)))
        return;
    ClearLineGroup(PhysicsDebugGroup);
    for (const Platform::GPhysicsDebugLine& line : lines)
        AddLine(PhysicsDebugGroup, GVector3(line.Start[0], line.Start[1], line.Start[2]),
                GVector3(line.End[0], line.End[1], line.End[2]), line.Colour);
}

void GScene::DumpPhysics(const char* fileName)
{
    if (PhysicsScene == nullptr)
        return;
    const GBaseString<char> path = GetFileSystem().GetFullPath(fileName != nullptr ? fileName : "");
    PhysicsScene->Dump(path.CStr());
}
