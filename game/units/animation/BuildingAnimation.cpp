// The controllers of units that neither walk nor drive: buildings (on the
// ground, the roof hidden while the local player sees inside, mounted guns,
// the door models and the hangar doors' opening), equipment spinning on the
// ground, cover points, wasters, mines (grey once disarmed) and projectiles
// (pointed along their path, rotors turning, loads deployed).
#include <cmath>

#include "core/math/Color.h"
#include "core/math/Elementary.h"
#include "core/math/Quaternion.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kTwoPi;
// Seconds per logic frame for the clock and the sequences; the spinning equipment uses the same
// number as radians per refresh.
constexpr float kStep = 0.05f;

// Turns about the vertical. Callers derive dir as Atan2(x, z), so 0 looks along +z.
GQuaternion Heading(float dir)
{
    GQuaternion rotation;
    rotation.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), dir);
    return rotation;
}

// The flag word 0x20, the two low bits kept.
void MarkSmallModel(GIModel* model)
{
    // Replaces the flags above the two low bits instead of adding to them: 0x47 becomes 0x23.
    if (model != nullptr)
        model->SetFlags((model->GetFlags() & 3u) | 0x20u);
}

// Start places the building and makes its door models; Refresh then only updates visibility, guns
// and doors. It does not place the model again, so a later change of the unit's position would not
// show.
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
        // The height is stored in the unit first, so unit and model agree. The model has to stand
        // in its place before the door nodes are read below, since their positions go to the doors
        // unchanged.
        Unit->Pos.y = Unit->GetWorld().GetGroundHeight(Unit->Pos.x, Unit->Pos.z) + Unit->Yrel;
        model->SetPositionAndRotation(Unit->Pos, Heading(Unit->Dir));
        auto* building = dynamic_cast<GBuildingUnit*>(Unit);
        GIScene* scene = GetWorldScene();
        if (building == nullptr || scene == nullptr)
            return;
        for (uint32 handle : building->GetKindPrototype()->DoorModelHandles)
        {
            GIModel* door = scene->CreateModel(handle, 1);
            if (door == nullptr)
                continue;
            // The count before the Add is the door's number, so the first one looks for "door0". A
            // handle that yields no model uses up no number: if the first of two fails, the second
            // becomes door 0.
            const int32 index = building->DoorModels.GetCount();
            building->DoorModels.Add(door);
            const int32 node = model->FindNode(GBaseString<char>::Formatted("door%d", index).CStr());
            // A door without a node stays in DoorModels and takes part in the opening; it is just
            // not placed here.
            if (node < 0)
                continue;
            GVector3 position, axis;
            model->GetNodePositionAndAxis(node, position, axis);
            door->SetPosition(position);
            // Only the horizontal direction of the node's axis counts: an axis along +x turns the
            // door by a quarter.
            door->SetRotation(Heading(GMath::Atan2(axis.x, axis.z)));
        }
    }

    void Refresh() override
    {
        GIModel* model = GetModel();
        if (model == nullptr)
            return;
        // Returns before the guns and doors, so a door opening makes no progress here while the
        // building is hidden.
        if (Unit->Hidden)
        {
            model->SetAlpha(0.0f);
            return;
        }
        model->SetAlpha(1.0f);
        auto* building = dynamic_cast<GBuildingUnit*>(Unit);
        // Asked anew at each refresh, so the roof comes back as soon as the local player no longer
        // sees inside.
        if (building != nullptr && RoofNode >= 0)
            model->SetNodeVisible(RoofNode, !building->IsInteriorSeenBy(Unit->GetWorld().GetLocalPlayerField()));
        for (const GGunner* gunner : Unit->GetGunners())
        {
            const GPGunner* prototype = gunner->GetOwnPrototype();
            if (prototype == nullptr)
                continue;
            // The nodes turn the opposite way to the gunner's angles, hence the minus here and for
            // the vertical node: a TurretDir of 0.5 is set as -0.5.
            if (prototype->HorizontalNode >= 0)
                model->SetNodeRotationFromAngles(prototype->HorizontalNode, -gunner->TurretDir, 0.0f);
            if (prototype->VerticalNode >= 0)
                model->SetNodeRotationFromAngles(prototype->VerticalNode, -gunner->Vertical_TurretDir, 0.0f);
            // The recoil moves these nodes along their y axis, and a slide of 0 puts them back.
            for (int node : prototype->SlideNodes)
                model->SetNodeOffset(node, GVector3(0.0f, gunner->BarrelSlideBack, 0.0f));
        }
        if (building == nullptr)
            return;
        // Measured only while an opening has no duration yet; otherwise 0 is passed on. The
        // slowest door decides: lengths of 1.0 and 1.5 give 1.5.
        float longest = 0.0f;
        if (building->DoorsOpen && !building->DoorsUnblocked && building->OpeningDuration == 0.0f)
            for (GIModel* door : building->DoorModels)
            {
                const float length = door->GetSequenceLengthByIndex(0);
                if (length > longest)
                    longest = length;
            }
        // Has to be called at each refresh, as it steps the opening itself; its result decides
        // whether the door sequences move on by a frame.
        if (building->StepDoorOpening(longest))
            for (GIModel* door : building->DoorModels)
                door->AdvanceSequence(kStep);
    }

private:
    int32 RoofNode = -1;
    int32 IndoorNode = -1;
};

// The spin lives in the controller and is added to the heading only for drawing, so the unit's Dir
// stays untouched.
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
        // Taking off one turn leaves the picture unchanged and keeps the angle small: 6.30 becomes
        // about 0.017. At 0.05 a refresh, a turn takes about 126 refreshes.
        if (SpinAngle > kTwoPi)
            SpinAngle -= kTwoPi;
        // Looked up at each refresh, so the item follows the ground if that changes under it.
        Unit->Pos.y = Unit->GetWorld().GetGroundHeight(Unit->Pos.x, Unit->Pos.z);
        model->SetPositionAndRotation(Unit->Pos, Heading(Unit->Dir + SpinAngle));
        SpinAngle += kStep;
    }
    float SpinAngle = 0.0f;
};

// Copies the unit's place and heading to the model at each refresh, which is how a cover point
// moved by GWorld::MoveCoverPointUnit gets its model moved too. The height is taken as given,
// without a ground lookup.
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

// Sets the position alone: the model's rotation and the unit's height are left as they are.
class GWasterAnimation : public GUnitAnimation
{
public:
    using GUnitAnimation::GUnitAnimation;
    void Start(GIModel* model) override { MarkSmallModel(model); }
    void Refresh() override
    {
        GIModel* model = GetModel();
        if (model == nullptr)
            return;
        RefreshVisibility(model);
        model->SetPosition(Unit->Pos);
    }
};

// A mine on the ground, greyed out once disarmed; it starts as a waster.
class GMineAnimation : public GWasterAnimation
{
public:
    using GWasterAnimation::GWasterAnimation;
    // Stands in for the waster's Refresh and does not call it, as a mine also needs its heading
    // and the ground height.
    void Refresh() override
    {
        GIModel* model = GetModel();
        if (model == nullptr)
            return;
        RefreshVisibility(model);
        Unit->Pos.y = Unit->GetWorld().GetGroundHeight(Unit->Pos.x, Unit->Pos.z);
        model->SetPositionAndRotation(Unit->Pos, Heading(Unit->Dir));
        const auto* mine = dynamic_cast<const GMineUnit*>(Unit);
        GColor grey;
        grey.FromARGB(0x00A0A0A0u);
        // The override is set or cleared at each refresh, so the colour follows Deactivated in
        // both directions.
        if (mine != nullptr && mine->Deactivated)
            model->SetColorOverride(true, grey);
        else
            model->SetColorOverride(false, GColor(0.0f, 0.0f, 0.0f, 0.0f));
    }
};

// A projectile in flight: the model points along its path, its rotor
// turns, and a load that deploys above the ground plays its opening.
class GProjectileAnimation : public GUnitAnimation
{
public:
    using GUnitAnimation::GUnitAnimation;
    void Start(GIModel* model) override
    {
        // Accepts null, so it can come before the model is tested.
        MarkSmallModel(model);
        RotorNode = model != nullptr ? model->FindNode("rotor1") : -1;
        LastTime = 0.0f;
        RotorPhase = 0.0f;
        // Rotors of one salvo out of step with each other; from the unit's
        // index, not the world's generator, since a loaded game makes the
        // model again.
        const float spread = float(Unit->WorldIdx) * 0.6180339887f;
        // Keeps the fraction: index 2 gives 0.236 and index 3 gives 0.854, so neighbouring indices
        // lie well apart.
        TimeOffset = spread - float(int32(spread));
    }
    void Refresh() override
    {
        GIModel* model = GetModel();
        if (model == nullptr)
            return;
        model->SetVisible(Unit->IsKnownToLocalPlayer());
        model->SetPositionAndRotation(Unit->Pos, Attitude(Unit->Speed, Unit->Dir));
        const float t = float(GetUnitLogic().GetFrame()) * kStep + TimeOffset;
        // LastTime starts at 0, so the first dt is the whole clock; the cut to a fraction below
        // absorbs it.
        const float dt = t - LastTime;
        LastTime = t;
        if (RotorNode >= 0)
        {
            const GVector3& v = Unit->Speed;
            // Counted in turns: 0.7 a second at rest, plus a share of the speed for each refresh.
            const float phase = RotorPhase + dt * 0.7f + std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * 0.03f;
            // The cast drops the whole turns, leaving a phase below 1.
            RotorPhase = phase - float(int32(phase));
            model->SetNodeRotationFromAngles(RotorNode, 0.0f, RotorPhase * kTwoPi);
        }
        // Deployment happens once: from then on each refresh skips the height test and only
        // advances the opening.
        if (!Deployed)
        {
            // The cast is valid only for projectile prototypes, hence the test. Any other gets 0,
            // which means it does not deploy.
            const float altitude = Unit->GetPrototype()->IsProjectile()
                                       ? static_cast<const GPProjectileUnit*>(Unit->GetPrototype())->PreDeploymentAltitude
                                       : 0.0f;
            // Measured above the ground, not as absolute height: at 12 over ground of 8, an
            // altitude of 5 deploys, since 4 is below it.
            if (altitude > 0.0f &&
                Unit->Pos.y - Unit->GetWorld().GetGroundHeight(Unit->Pos.x, Unit->Pos.z) <= altitude)
            {
                model->PlaySequence("", false);
                // This refresh still returns below, so the sequence takes its first step at the
                // next one.
                Deployed = true;
            }
            return;
        }
        // The opening plays at twice its pace.
        model->AdvanceSequence(kStep * 2.0f);
    }

    // Along the path: the heading of the ground speed, pitched by the slope;
    // straight up or down it points along the vertical; at rest as the
    // unit faces.
    static GQuaternion Attitude(const GVector3& v, float dir)
    {
        // Squared ground speed; the limit corresponds to a speed of about 0.003, below which the
        // direction over the ground means too little to steer by.
        const float h2 = v.x * v.x + v.z * v.z;
        float heading = dir, pitch = 0.0f;
        if (h2 <= 0.00001f)
        {
            // A negative pitch lifts the nose, so rising gives minus a quarter turn and falling
            // plus a quarter. The heading stays the unit's own.
            if (std::fabs(v.y) > 0.00001f)
                pitch = v.y > 0.0f ? -kTwoPi * 0.25f : kTwoPi * 0.25f;
        }
        else
        {
            // A speed of (1, 1, 0) gives a heading of a quarter turn and a pitch of minus an
            // eighth.
            heading = GMath::Atan2(v.x, v.z);
            pitch = -GMath::Atan2(v.y, std::sqrt(h2));
        }
        GQuaternion tilt;
        tilt.FromAxisAngle(GVector3(1.0f, 0.0f, 0.0f), pitch);
        // The heading is the outer factor, so the pitch works about the projectile's own right and
        // not a fixed world axis.
        return Heading(heading) * tilt;
    }

    bool Deployed = false;
    int32 RotorNode = -1;
    float LastTime = 0.0f;
    float RotorPhase = 0.0f;
    float TimeOffset = 0.0f;
};
} // namespace

// The controller classes are local to this file, so code elsewhere can make them only through
// these factories and uses them as GUnitAnimation.
GUnitAnimation* GPMineAnimation::CreateAnimation(GUnit* unit)
{
    return new GMineAnimation(unit, this);
}

GUnitAnimation* GPProjectileAnimation::CreateAnimation(GUnit* unit)
{
    return new GProjectileAnimation(unit, this);
}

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
