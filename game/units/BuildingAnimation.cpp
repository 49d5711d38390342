// The controllers of units that neither walk nor drive: buildings (on the
// ground, the roof hidden while the local player sees inside, mounted guns,
// the door models and the hangar doors' opening), equipment spinning on the
// ground, cover points and wasters.
#include "core/math/Elementary.h"
#include "core/math/Quaternion.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/units/Gunner.h"
#include "game/units/PGunner.h"
#include "game/units/PUnitAnimation.h"
#include "game/units/Unit.h"
#include "game/units/UnitAnimation.h"
#include "game/world/World.h"

namespace
{
constexpr float kTwoPi = 6.28318530717959f;
// The movement of one refresh: the time step given to the door sequences, and the radians added to
// the equipment's spin.
constexpr float kStep = 0.05f;

GQuaternion Heading(float dir)
{
    GQuaternion rotation;
    rotation.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), dir);
    return rotation;
}

// The flag word 0x20, the two low bits kept.
void MarkSmallModel(GIModel* model)
{
    // Masking with 3 drops every higher flag before 0x20 is set, so 0x47 becomes 0x23.
    if (model != nullptr)
        model->SetFlags((model->GetFlags() & 3u) | 0x20u);
}

// Start places the model, finds its nodes and creates the door models; Refresh relies on those
// results and updates only alpha, roof, guns and doors, not the position.
class GBuildingAnimation : public GUnitAnimation
{
public:
    using GUnitAnimation::GUnitAnimation;

    void Start(GIModel* model) override
    {
        if (model == nullptr)
            return;
        RoofNode = model->FindNode("roof");
        IndoorNode = model->FindNode("indoor");
        // The height is written back to the unit as well: ground at 12 with Yrel 1.5 puts unit and
        // model at 13.5.
        Unit->Pos.y = Unit->GetWorld().GetGroundHeight(Unit->Pos.x, Unit->Pos.z) + Unit->Yrel;
        model->SetPositionAndRotation(Unit->Pos, Heading(Unit->Dir));
        auto* building = dynamic_cast<GBuildingUnit*>(Unit);
        GIScene* scene = GetWorldScene();
        // A unit of another class, or a world without a scene, keeps its placed model but gets no
        // doors.
        if (building == nullptr || scene == nullptr)
            return;
        for (uint32 handle : building->GetKindPrototype()->DoorModelHandles)
        {
            GIModel* door = scene->CreateModel(handle, 1);
            if (door == nullptr)
                continue;
            // The count before Add numbers the door, so the first one looks for "door0". A handle
            // that yields no model uses up no number.
            const int32 index = building->DoorModels.GetCount();
            building->DoorModels.Add(door);
            const int32 node = model->FindNode(GBaseString<char>::Formatted("door%d", index).CStr());
            // A door without a node stays in DoorModels and still moves with the others, but is
            // not placed here.
            if (node < 0)
                continue;
            GVector3 position, axis;
            model->GetNodePositionAndAxis(node, position, axis);
            door->SetPosition(position);
            // Only the horizontal part of the node's axis counts: +z gives heading 0, +x a quarter
            // turn.
            door->SetRotation(Heading(GMath::Atan2(axis.x, axis.z)));
        }
    }

    void Refresh() override
    {
        GIModel* model = GetModel();
        if (model == nullptr)
            return;
        // Returning here also holds back the door opening, which is stepped further down, so it
        // does not advance from here while the building is hidden.
        if (Unit->Hidden)
        {
            model->SetAlpha(0.0f);
            return;
        }
        model->SetAlpha(1.0f);
        auto* building = dynamic_cast<GBuildingUnit*>(Unit);
        if (building != nullptr && RoofNode >= 0)
            model->SetNodeVisible(RoofNode, !building->IsInteriorSeenBy(Unit->GetWorld().GetLocalPlayerField()));
        for (const GGunner* gunner : Unit->GetGunners())
        {
            const GPGunner* prototype = gunner->GetOwnPrototype();
            if (prototype == nullptr)
                continue;
            // A negative node index means there is no such part to turn, so each axis is tested on
            // its own.
            if (prototype->HorizontalNode >= 0)
                model->SetNodeRotationFromAngles(prototype->HorizontalNode, -gunner->TurretDir, 0.0f);
            if (prototype->VerticalNode >= 0)
                model->SetNodeRotationFromAngles(prototype->VerticalNode, -gunner->Vertical_TurretDir, 0.0f);
            for (int node : prototype->SlideNodes)
                model->SetNodeOffset(node, GVector3(0.0f, gunner->BarrelSlideBack, 0.0f));
        }
        if (building == nullptr)
            return;
        // Doors of length 1.2 and 2.0 give 2.0, so the slowest door sets the length. It is
        // measured only while the opening has no duration yet; otherwise 0 is passed on.
        float longest = 0.0f;
        if (building->DoorsOpen && !building->DoorsUnblocked && building->OpeningDuration == 0.0f)
            for (GIModel* door : building->DoorModels)
            {
                const float length = door->GetSequenceLengthByIndex(0);
                if (length > longest)
                    longest = length;
            }
        // One answer covers the whole building: either all its doors advance by a step or none
        // does.
        if (building->StepDoorOpening(longest))
            for (GIModel* door : building->DoorModels)
                door->AdvanceSequence(kStep);
    }

private:
    int32 RoofNode = -1;
    int32 IndoorNode = -1;
};

class GEquipmentAnimation : public GUnitAnimation
{
public:
    using GUnitAnimation::GUnitAnimation;
    void Start(GIModel* model) override
    {
        if (model == nullptr)
            return;
        model->SetVisible(!Unit->Hidden);
        MarkSmallModel(model);
    }
    void Refresh() override
    {
        GIModel* model = GetModel();
        if (model == nullptr)
            return;
        RefreshVisibility(model);
        // One subtraction is enough because the angle grows by only 0.05 a refresh: 6.30 becomes
        // about 0.017. Keeping it small preserves float precision over a long game.
        if (SpinAngle > kTwoPi)
            SpinAngle -= kTwoPi;
        // Taken anew on each refresh, so the equipment follows the ground; unlike a building's,
        // its height leaves out Yrel.
        Unit->Pos.y = Unit->GetWorld().GetGroundHeight(Unit->Pos.x, Unit->Pos.z);
        model->SetPositionAndRotation(Unit->Pos, Heading(Unit->Dir + SpinAngle));
        // Added after the pose, so the first refresh shows the unit's own heading. A full turn
        // takes about 126 refreshes.
        SpinAngle += kStep;
    }
    // Radians added to Dir for display only; the unit's own heading is not changed.
    float SpinAngle = 0.0f;
};

// Copies the unit's position and heading as they are, with no ground lookup, and shows the model
// without consulting Hidden.
class GCoverpointAnimation : public GUnitAnimation
{
public:
    using GUnitAnimation::GUnitAnimation;
    void Refresh() override
    {
        GIModel* model = GetModel();
        if (model == nullptr)
            return;
        model->SetVisible(true);
        model->SetPositionAndRotation(Unit->Pos, Heading(Unit->Dir));
    }
};

class GWasterAnimation : public GUnitAnimation
{
public:
    using GUnitAnimation::GUnitAnimation;
    // No null test is needed here, as MarkSmallModel makes its own.
    void Start(GIModel* model) override { MarkSmallModel(model); }
    void Refresh() override
    {
        GIModel* model = GetModel();
        if (model == nullptr)
            return;
        RefreshVisibility(model);
        // Only the position is passed on; the model's rotation is left as it was.
        model->SetPosition(Unit->Pos);
    }
};
} // namespace

// The controller classes are local to this source file, so other code obtains them through these
// CreateAnimation methods, each returning a new object bound to the unit and this prototype.
GUnitAnimation* GPBuildingAnimation::CreateAnimation(GUnit* unit)
{
    return new GBuildingAnimation(unit, this);
}

GUnitAnimation* GPEquipmentAnimation::CreateAnimation(GUnit* unit)
{
    return new GEquipmentAnimation(unit, this);
}

GUnitAnimation* GPCoverpointAnimation::CreateAnimation(GUnit* unit)
{
    return new GCoverpointAnimation(unit, this);
}

GUnitAnimation* GPWasterAnimation::CreateAnimation(GUnit* unit)
{
    return new GWasterAnimation(unit, this);
}
