// The live unit's model: creation from the intact or wreck prototype, the
// hooks to the controller and the physics scene, swapping the prototype,
// and the rebuild after a saved game is read.
#include <cmath>

#include "core/base/Logger.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Gunner.h"
#include "game/units/animation/ModelPose.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/state/SideColours.h"
#include "game/world/base/World.h"

namespace
{
// The collision mesh of the model keeps lake water out of its volume.
constexpr uint32 kWaterDisplacementFlag = 0x400;
constexpr uint32 kBuildingBodyFlags = 0;
constexpr uint32 kKinematicBodyFlags = 4;
} // namespace

bool GUnit::HasNoModel() const
{
    return Prototype->IsCoverpoint() || Prototype->IsBarrier() || Prototype->IsBasePoint();
}

void GUnit::CreateModel()
{
    if (Prototype == nullptr)
        GLogger::Panic("No Prototype!!!!");
    // The alternative look of militia belongs to the infantry kind; a
    // dying unit shows its wreck.
    const bool wreck = Prototype->WreckModelHandle != 0 && Dying;
    const uint32 handle = wreck ? Prototype->WreckModelHandle : Prototype->ModelHandle;
    GIScene* scene = GetWorldScene();
    // A prototype whose model did not load leaves the unit without one.
    if (scene == nullptr || handle == 0)
        return;
    ReleaseModel();
    Model = scene->CreateModel(handle, uint8(Prototype->IsBuilding() ? 0 : 1));
    if (Model == nullptr)
        return;
    Model->SetHullReachCopy(&ModelReach);
    SetupCollisionNodes();
    {
        // Only a pose: no logic frame passes.
        const GModelPoseScope pose;
        RefreshAnimation();
    }
    StorePreviousPosition();
}

void GUnit::SetupCollisionNodes()
{
    if (Model == nullptr)
        return;
    if (Animation != nullptr)
        Animation->Start(Model);
    // The scene cooks a node's physics data when its body is made.
    if (Prototype->WaterDisplacement)
        Model->SetFlags(Model->GetFlags() | kWaterDisplacementFlag);
    CollisionNodeIdx = Model->FindNode("*collision");
    if (CollisionNodeIdx >= 0)
        Model->CreateRigidBody(CollisionNodeIdx, -1,
                               Prototype->IsBuilding() ? kBuildingBodyFlags : kKinematicBodyFlags);
    ApplySideColour(*Model, Color);
}

namespace
{
void SwapModel(GUnit& unit, GIModel* model, int32& collisionNode, uint32 handle)
{
    if (model == nullptr || handle == 0)
        return;
    if (collisionNode >= 0)
    {
        model->ReleaseRigidBody(collisionNode);
        collisionNode = -1;
    }
    if (GIScene* scene = GetWorldScene())
        scene->ReplaceModel(model, handle);
    model->RestartSequence(false);
    unit.SetupCollisionNodes();
}
} // namespace

void GUnit::UseIntactModel()
{
    SwapModel(*this, Model, CollisionNodeIdx, Prototype->ModelHandle);
}

void GUnit::UseWreckModel()
{
    SwapModel(*this, Model, CollisionNodeIdx, Prototype->WreckModelHandle);
}

void GUnit::AttachModelToHolster(GIModel* model)
{
    const int32 node = Model != nullptr ? Model->FindNode("holster") : -1;
    if (node < 0)
    {
        GLogger::Warning("Unit has not got '%s' mesh.", "holster");
        return;
    }
    if (model != nullptr)
        model->AttachTo(Model, node);
}

void GUnit::ReleaseModel()
{
    if (Model == nullptr)
        return;
    if (CollisionNodeIdx >= 0)
    {
        Model->ReleaseRigidBody(CollisionNodeIdx);
        CollisionNodeIdx = -1;
    }
    Model->SetHullReachCopy(nullptr);
    ModelReach = GHullReach();
    Model->Detach();
    Model->Release();
    Model = nullptr;
}

void GUnit::SettlePlatform()
{
    HasPlatformNode = Model != nullptr && Model->FindNode("#Platform") >= 0;
    if (HasPlatformNode)
        World.GroundHeightsDirty = true;
    SnapToGround();
}

void GUnit::CreateModelAndPlatform()
{
    const int32 local = World.GetLocalPlayer();
    if (local >= 0 && local < 32 && (SyncedSelection & (1u << local)) != 0)
        ClientSelection = 1;
    if (HP > 1.0f)
        HP = 1.0f;
    Dir = WrapHeading(Dir);
    if (Gunners.GetCount() == 0 && !Prototype->IsBuilding())
        MainGunner = -1;
    if (Gunners.GetCount() > 0 && Gunners[0]->Ammo > 1.0f)
        Gunners[0]->Ammo = 1.0f;
    if (!HasNoModel())
        CreateModel();
    SettlePlatform();
    // Placing a loaded unit is the placement code's; the grid needs it now.
    if (IsParcelTrackedKind())
        World.AddUnitToParcels(WorldIdx);
    EditMode = World.IsEditMode();
}
