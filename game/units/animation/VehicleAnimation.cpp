/*
 * Poses the models of containers and vehicles from the state of their units. Start looks up the
 * movable nodes by name and settles whether the springs begin at rest or go on from a loaded
 * state. Refresh then fits the hull to the ground, places the model, steps the body and antenna
 * springs and turns their offsets into node rotations. That order matters: placement needs the
 * fitted height, the springs need the fitted tilt, and the node poses need both. Flags raised in
 * Start last until the first Refresh that gets past the helicopter check.
 */
#include "game/units/animation/VehicleAnimation.h"

#include <cmath>
#include <cstdio>
#include <typeinfo>

#include "core/math/Elementary.h"
#include "core/math/Transform.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

namespace
{
// The model's own colours.
const GColor kNoTint(0.0f, 0.0f, 0.0f, 1.0f);

// Numbered nodes from the list's count up to the first one missing.
void AppendNumberedNodes(GIModel& model, const char* format, GArray<int32>& nodes, bool hide)
{
    // The list's own count is the next number to look for, so a list must be empty on entry to
    // begin at 0. With radar0, radar1 and radar3 in a model, the search for radar2 fails and the
    // list ends with two nodes.
    for (;;)
    {
        char name[32];
        std::snprintf(name, sizeof name, format, int(nodes.GetCount()));
        const int32 node = model.FindNode(name);
        if (node < 0)
            return;
        if (hide)
            model.SetNodeVisible(node, false, false);
        nodes.Add(node);
    }
}

bool HasFirePositionStance(const GPUnit& prototype)
{
    for (const GUnitStateDescription& description : prototype.UnitStateDescriptions)
        if (description.State == UNITSTATE_FIREPOSITION)
            return true;
    return false;
}
} // namespace

GUnitAnimation* GPVehicleAnimation::CreateAnimation(GUnit* unit)
{
    // A kind without its own controller keeps the base's placement rather
    // than being stood on the ground.
    if (typeid(*this) != typeid(GPVehicleAnimation))
        return GPUnitAnimation::CreateAnimation(unit);
    return new GVehicleAnimation(unit, this);
}

// --- Containers ---------------------------------------------------------------

GContainerAnimation::GContainerAnimation(GUnit* unit, GPContainerAnimation* prototype)
    : GUnitAnimation(unit, prototype), ContainerPrototype(prototype)
{
}

// The lists and indices are reset before the null check, so a start without a model leaves no
// indices of an earlier model behind.
void GContainerAnimation::Start(GIModel* model)
{
    RadarNodes.Clear();
    BearerNodes.Clear();
    LiftNode = ContainerNode = -1;
    if (model == nullptr)
        return;
    AppendNumberedNodes(*model, "radar%d", RadarNodes, false);
    AppendNumberedNodes(*model, "bearer%d", BearerNodes, false);
    LiftNode = model->FindNode("lift");
    ContainerNode = model->FindNode("container");
}

void GContainerAnimation::Refresh()
{
    GIModel* model = GetModel();
    if (model == nullptr)
        return;
    const GPUnit& proto = *Unit->GetPrototype();
    if (LiftNode >= 0 && proto.Cargo > 0)
    {
        // The empty share of the hold: 3 of 4 aboard gives 0.25, so the lift node moves a quarter
        // of ContainerBoxLength. A full hold gives 0 and an empty one the whole length. The check
        // on proto.Cargo keeps the division from a zero capacity.
        const float left = 1.0f - float(Unit->Cargo) / float(proto.Cargo);
        model->SetNodeOffset(LiftNode, GVector3(0.0f, 0.0f, left * ContainerPrototype->ContainerBoxLength));
    }
    // The lift above still follows the cargo of a wreck or an unusable unit; its radar and bearers
    // stay as they were last posed.
    if (Unit->IsWreck || Unit->NonUsable)
        return;
    for (const int32 node : RadarNodes)
    {
        model->SetNodeRotationHeadingSlope(node, RadarAngle, 0.0f, 0.0f);
        RadarAngle = GUnit::WrapHeading(RadarAngle + ContainerPrototype->RadarSpeed);
    }
    for (const int32 node : BearerNodes)
        model->SetNodeOffset(node, GVector3(0.0f, 0.0f, Unit->UnitStateProperties.BearerHeight));
}

// --- Vehicles -----------------------------------------------------------------

GVehicleAnimation::GVehicleAnimation(GUnit* unit, GPVehicleAnimation* prototype)
    : GContainerAnimation(unit, prototype), VehiclePrototype(prototype)
{
}

GVehicleAnimation::~GVehicleAnimation()
{
    ReleaseParachuteModel();
}

// Runs for new and loaded controllers alike; Restoring tells them apart. It is handed on to
// RestoredPose and cleared here, so it holds for one start, while RestoredPose holds until Refresh
// uses it up.
void GVehicleAnimation::Start(GIModel* model)
{
    BodyNode = -1;
    AntennaNodes.Clear();
    MorpherNodes.Clear();
    OpenedRoofNodes.Clear();
    ClosedRoofNodes.Clear();
    if (model != nullptr)
    {
        const GBaseString<char> stand = GetUnitStateStandText_From_Number(Unit->UnitStateProperties.ActiveState);
        if (!stand.IsEmpty())
            model->PlaySequence(stand.CStr(), false);
        BodyNode = model->FindNode("body");
        AppendNumberedNodes(*model, "antenna%d", AntennaNodes, false);
        // Morphers and both kinds of roof start hidden: SetMorpherState shows the former,
        // PoseNodes picks between the latter.
        AppendNumberedNodes(*model, "morpher%d", MorpherNodes, true);
        AppendNumberedNodes(*model, "openedroof%d", OpenedRoofNodes, true);
        AppendNumberedNodes(*model, "closedroof%d", ClosedRoofNodes, true);
    }
    GContainerAnimation::Start(model);
    // A loaded controller keeps its springs; a new one starts at rest.
    RestoredPose = Restoring;
    // A loaded drop shows its canopy again (the fading one is gone).
    if (Restoring && ParachutePhase >= 0 && ParachutePhase < 3 && ParachuteModel == nullptr &&
        !MakeParachuteModel(ParachutePhase, Unit->Dir))
        ParachutePhase = -1;
    if (!Restoring)
    {
        for (int i = 0; i < 4; ++i)
            BodySpring[i] = RodSpring[i] = 0.0;
        RodSpringFirstFrame = true;
        // The last position starts at the present one, so the first spring step doesn't take the
        // distance from a stale position for a jolt.
        PreviousX = Unit->Pos.x;
        PreviousZ = Unit->Pos.z;
    }
    Restoring = false;
    // Set for a loaded controller too: its first Refresh places and poses the model without
    // stepping the springs.
    JustStarted = true;
}

void GVehicleAnimation::StartDeath()
{
    Unit->DyingCounter = 100;
}

// Shifts the body spring against the given move, with the same sign StepSprings gives the unit's
// own travel: a = 0.2 takes 0.2 off the x offset. The offsets are in world x and z, so the height
// b has no part in them.
void GVehicleAnimation::Translate(float a, float b, float c)
{
    (void)b;
    BodySpring[0] -= double(a);
    BodySpring[1] -= double(c);
}

void GVehicleAnimation::SetMorpherState(bool visible, bool fade)
{
    GIModel* model = GetModel();
    if (model == nullptr)
        return;
    for (const int32 node : MorpherNodes)
        model->SetNodeVisible(node, visible, fade);
    if (visible && Unit->GetPrototype()->UnitType == UNITTYPE_SF_ARTILLERY)
        model->RestartSequence(true);
}

// Samples the ground at six points, three rows along the heading by two columns, over 0.65 of the
// length and 0.9 of the width. In h the back row is 0 and 1, the middle 2 and 3, the front 4 and
// 5, with the left point first in each pair. The result is a tilt and a height; the unit itself is
// not changed.
GVehicleAnimation::GroundFit GVehicleAnimation::FitToGround(float x, float z, float dir, bool checkWater) const
{
    const GWorld& world = Unit->GetWorld();
    const GPUnit& proto = *Unit->GetPrototype();
    const float length = 0.65f * proto.UnitLength;
    const float width = 0.9f * proto.UnitWidth;
    const float c = GMath::Cos(dir), s = GMath::Sin(dir);
    float h[6];
    bool inWater = false;
    for (int i = -1; i <= 1; ++i)
        for (int j = 0; j <= 1; ++j)
        {
            const float side = float(j) - 0.5f;
            const float sx = x + float(i) * s * length * 0.5f + side * c * width;
            const float sz = z + float(i) * c * length * 0.5f - side * s * width;
            h[2 * (i + 1) + j] = world.GetGroundHeight(sx, sz);
            // One sample with water above its ground is enough to count as in water, and the water
            // is not asked again after it.
            inWater = inWater || (checkWater && world.GetWaterHeight(sx, sz) > h[2 * (i + 1) + j]);
        }
    // Slopes along the heading (front row less back row over the length)
    // and across it (right column less left column over the width); the
    // body tilts against them.
    const float pitch = -((h[4] + h[5]) - (h[0] + h[1])) / (2.0f * length);
    // The middle row counts here but not in the pitch: it lies at the centre, where a slope along
    // the heading adds nothing. Hence three pairs in this divisor and two in the other.
    const float roll = -((h[1] + h[3] + h[5]) - (h[0] + h[2] + h[4])) / (3.0f * width);
    GroundFit fit;
    fit.InWater = inWater;
    fit.Height = -1.0e30f;
    // Finds the lowest centre height at which the tilted plane lies at or above each of the six
    // samples, by taking the tilt's share out of every sample and keeping the largest. On an even
    // slope with rows at 0, 0.5 and 1 each row gives 0.5; with a crest of 0.3 under the middle row
    // alone, the height is 0.3.
    for (int i = -1; i <= 1; ++i)
    {
        const float along = float(i) * pitch * length * 0.5f;
        const float left = h[2 * (i + 1)] + along - roll * width * 0.5f;
        const float right = h[2 * (i + 1) + 1] + along + roll * width * 0.5f;
        fit.Height = std::fmax(fit.Height, std::fmax(left, right));
    }
    // Turns the tilt from the hull's axes to the world's, A along x and B along z. At heading 0 A
    // is the roll and B the pitch; at a quarter turn A is the pitch and B the negated roll.
    fit.A = c * roll + s * pitch;
    fit.B = c * pitch - s * roll;
    return fit;
}

// Takes the height from Unit->Pos, so Refresh must have settled Pos.y before this call.
void GVehicleAnimation::PlaceModel(GIModel& model, const GroundFit& fit)
{
    GTransform transform;
    transform.SetRotationHeadingSlopeY(Unit->Dir, fit.A, fit.B);
    model.SetPositionAndRotation(Unit->Pos, transform.Rotation);
    // The earth mound of a dug-in vehicle lies as the hull does, at the
    // height the logic raises it to.
    if (const auto* vehicle = dynamic_cast<const GVehicleUnit*>(Unit); vehicle != nullptr &&
                                                                      vehicle->DigInCoverModel != nullptr)
        vehicle->DigInCoverModel->SetPositionAndRotation(vehicle->DigInCoverModelPosition, transform.Rotation);
}

// In both springs elements 0 and 1 are the offset in world x and z, and 2 and 3 its speed. Each
// step moves the offset by the unit's travel and the old speed, then changes the speed by the
// slope's pull and the spring's force against the new offset.
void GVehicleAnimation::StepSprings(GIModel& model, const GroundFit& fit)
{
    const GPVehicleAnimation& proto = *VehiclePrototype;
    // The pull of the slope: sin(atan(t)) x 0.125 per axis.
    auto pull = [](float t) { return double(t) / std::sqrt(1.0 + double(t) * double(t)) * 0.125; };
    const double gx = pull(fit.A), gz = pull(fit.B);
    // The controller keeps the last frame's position itself: the unit's
    // LastPos is not stored every frame.
    const double movedX = double(PreviousX) - double(Unit->Pos.x);
    const double movedZ = double(PreviousZ) - double(Unit->Pos.z);
    PreviousX = Unit->Pos.x;
    PreviousZ = Unit->Pos.z;

    double* body = BodySpring;
    // Travel is last position less present one, so the body lags behind: a move of 0.2 along x
    // from rest gives -0.2 * 1.5, an offset of -0.3.
    body[0] += movedX * 1.5 + body[2] * 0.05;
    body[1] += movedZ * 1.5 + body[3] * 0.05;
    body[2] += gx - double(proto.SpringStrength) * body[0];
    body[3] += gz - double(proto.SpringStrength) * body[1];
    const double squared = body[0] * body[0] + body[1] * body[1];
    if (squared > double(proto.MaxSpringOffsetSq) + 0.01)
    {
        // Thrown against its stop: the spring rebounds with the last move.
        const double scale = double(proto.MaxSpringOffset) / std::sqrt(squared);
        // Both parts shrink by one factor, which keeps the direction: with a MaxSpringOffset of
        // 0.5, an offset of (0.6, 0.8) has length 1 and becomes (0.3, 0.4).
        body[0] *= scale;
        body[1] *= scale;
        // The old speed is dropped. A move of 0.1 along x is a travel of -0.1 here and gives a
        // speed of 3, which adds 0.15 to the offset in the next step; a unit that did not move
        // gets no speed.
        body[2] = movedX * -30.0;
        body[3] = movedZ * -30.0;
    }
    body[0] *= 1.0 - double(proto.SpringDecay);
    body[1] *= 1.0 - double(proto.SpringDecay);

    double* rod = RodSpring;
    if (AntennaNodes.IsEmpty())
    {
        RodSpringFirstFrame = true;
        for (int i = 0; i < 4; ++i)
            rod[i] = 0.0;
        return;
    }
    // One spring serves all antennas and is driven by the first one's node.
    const GVector3 antenna = model.GetNodePosition(AntennaNodes[0]);
    // Without an earlier antenna position there is no travel to measure, so the first frame just
    // records one.
    if (!RodSpringFirstFrame)
    {
        rod[0] += double(PreviousAntennaX - antenna.x) * 0.9 + rod[2] * 0.05;
        rod[1] += double(PreviousAntennaZ - antenna.z) * 0.9 + rod[3] * 0.05;
        rod[2] += gx - double(proto.RodSpringStrength) * rod[0];
        rod[3] += gz - double(proto.RodSpringStrength) * rod[1];
        rod[0] *= 1.0 - double(proto.RodSpringDecay);
        rod[1] *= 1.0 - double(proto.RodSpringDecay);
    }
    PreviousAntennaX = antenna.x;
    PreviousAntennaZ = antenna.z;
    RodSpringFirstFrame = false;
}

void GVehicleAnimation::PoseGun(GIModel& model, const GPGunner& gunner, const GunPose& pose)
{
    if (gunner.MountNode >= 0)
        model.SetNodeRotationFromAngles(gunner.MountNode, pose.Mount, 0.0f);
    // The models' turret nodes turn the other way round from headings.
    if (gunner.HorizontalNode >= 0)
        model.SetNodeRotationHeadingSlope(gunner.HorizontalNode, -pose.Turret, pose.SwayAcross, pose.SwayAlong);
    if (gunner.VerticalNode >= 0)
        model.SetNodeRotationFromAngles(gunner.VerticalNode, pose.Elevation, 0.0f);
    for (const int node : gunner.SlideNodes)
        model.SetNodeOffset(node, GVector3(0.0f, pose.SlideBack, 0.0f));
}

// Reads ShownBodyOffset rather than BodySpring, so that a loaded vehicle first appears with the
// sway it was saved with.
void GVehicleAnimation::PoseNodes(GIModel& model, const GroundFit& tilt)
{
    const GPVehicleAnimation& proto = *VehiclePrototype;
    const float c = GMath::Cos(Unit->Dir), s = GMath::Sin(Unit->Dir);
    // The spring offsets in the body's axes: across and along the heading.
    auto local = [](double x, double z, float c, float s, float scale, float& across, float& along) {
        // Turns a world offset into the hull's axes, the reverse of what FitToGround does with its
        // tilt: at heading 0 across is x and along is z, at a quarter turn across is -z and along
        // is x.
        across = float(double(c) * x - double(s) * z) * scale;
        along = float(double(c) * z + double(s) * x) * scale;
    };
    float bodyAcross = 0.0f, bodyAlong = 0.0f;
    local(ShownBodyOffset[0], ShownBodyOffset[1], c, s, proto.SpringScale, bodyAcross, bodyAlong);
    if (BodyNode >= 0)
        model.SetNodeRotationHeadingSlope(BodyNode, 0.0f, bodyAcross, bodyAlong);

    auto poseAntennas = [&](float cc, float ss) {
        float across = 0.0f, along = 0.0f;
        local(RodSpring[0], RodSpring[1], cc, ss, proto.RodSpringScale, across, along);
        for (const int32 node : AntennaNodes)
            model.SetNodeRotationHeadingSlope(node, 0.0f, across, along);
    };
    const GArray<GGunner*>& gunners = Unit->GetGunners();
    // Returning here also skips the roof nodes, which stay hidden as Start left them.
    if (gunners.IsEmpty())
    {
        poseAntennas(c, s);
        return;
    }
    const GPUnit& unitProto = *Unit->GetPrototype();
    // A kind with a fire position stance lets its guns sway with the body in that stance alone;
    // other kinds let them sway in any state.
    const bool sways = !HasFirePositionStance(unitProto) ||
                       Unit->UnitStateProperties.ActiveState == UNITSTATE_FIREPOSITION;
    const GUnitType type = unitProto.UnitType;
    const bool levels = type != UNITTYPE_SF_ARTILLERY && type != UNITTYPE_BOAT && type != UNITTYPE_FERRY;
    bool gunnerInside = false;
    for (const GGunner* gunner : gunners)
    {
        const GPGunner* gp = gunner != nullptr ? gunner->GetOwnPrototype() : nullptr;
        if (gp == nullptr)
            continue;
        float pitch = gunner->Vertical_TurretDir;
        if (gp->VerticalRotation != nullptr && levels)
        {
            // The gun keeps its elevation in the world whatever the hull's
            // tilt, within its limits.
            const float t = gunner->TurretDir + Unit->Dir;
            // The hull's tilt along the gun's own world heading t: at t = 0 it is B alone, at a
            // quarter turn A alone. In water both are zero and the gun keeps its own elevation.
            const float hull = GUnit::WrapHeading(GMath::Sin(t) * tilt.A + GMath::Cos(t) * tilt.B);
            pitch = GUnit::WrapHeading(pitch + hull);
            // Limited after the tilt is added, so on a steep slope the gun stops at its limit
            // instead of holding its elevation.
            pitch = std::fmin(std::fmax(pitch, gp->VerticalRotation->MinAngle), gp->VerticalRotation->MaxAngle);
        }
        GunPose pose;
        pose.Turret = gunner->TurretDir;
        pose.Elevation = pitch;
        pose.SwayAcross = sways ? bodyAcross : 0.0f;
        pose.SwayAlong = sways ? bodyAlong : 0.0f;
        pose.SlideBack = gunner->BarrelSlideBack;
        pose.Mount = Unit->UnitStateProperties.GunMountAngle;
        PoseGun(model, *gp, pose);
        // Each gunner poses the antennas anew, so with several gunners the last one's turret
        // decides.
        if (!AntennaNodes.IsEmpty())
            poseAntennas(GMath::Cos(gunner->TurretDir), GMath::Sin(gunner->TurretDir));
        if (gunner->OuterGunnerHidden)
            gunnerInside = true;
    }
    // One hidden outer gunner is enough to show the closed roof; the two sets are never shown
    // together.
    for (const int32 node : OpenedRoofNodes)
        model.SetNodeVisible(node, !gunnerInside, false);
    for (const int32 node : ClosedRoofNodes)
        model.SetNodeVisible(node, gunnerInside, false);
}

void GVehicleAnimation::Refresh()
{
    GIModel* model = GetModel();
    if (model == nullptr)
        return;
    RefreshVisibility(model);
    // Hanging under a helicopter: the carrier's model decides the pose.
    const GUnit* owner = Unit->GetWorld().GetUnit(Unit->OwnerUnitIdx);
    // Without a carrier any type that is not a helicopter will do, so the test below fails and the
    // normal path is taken.
    const GUnitType ownerType = owner != nullptr ? owner->GetPrototype()->UnitType : UNITTYPE_CIVIL;
    if (ownerType == UNITTYPE_TRANSPORT_HELICOPTER || ownerType == UNITTYPE_ASSAULT_HELICOPTER)
    {
        // Leaves before RestoredPose and JustStarted are used up, so a flag still set waits for
        // the first refresh off the helicopter.
        GUnitAnimation::Refresh();
        return;
    }
    // The load's own refresh shows what was saved: the drop steps in the
    // logic frames only.
    const bool restored = RestoredPose;
    if (ParachuteActive && !restored)
        RefreshAirDrop();
    RestoredPose = false;
    const bool onFerry = Unit->RollingFromFerry >= 0 || Unit->RollingToFerry >= 0;
    // Water is looked at just while the unit rolls on or off a ferry; elsewhere the fit follows
    // the ground below it.
    GroundFit fit = FitToGround(Unit->Pos.x, Unit->Pos.z, Unit->Dir, onFerry);
    // In water the hull lies level and keeps its height. On land the fitted height is taken unless
    // the unit is carried, dug in or dropping by parachute, where Pos.y stays as it is.
    if (fit.InWater)
        fit.A = fit.B = 0.0f;
    else if (Unit->OwnerUnitIdx == -1 && !Unit->IsDugIn() && !ParachuteActive)
        Unit->Pos.y = fit.Height;
    PlaceModel(*model, fit);
    if (JustStarted)
        JustStarted = false;
    else
        StepSprings(*model, fit);
    if (!restored)
    {
        // Skipped in the first refresh after a load, which keeps the saved offset on show.
        ShownBodyOffset[0] = BodySpring[0];
        ShownBodyOffset[1] = BodySpring[1];
    }
    PoseNodes(*model, fit);
    RefreshDamageTint(*model);
    // The canopy counts logic frames too; a loaded drop's fading canopy is
    // gone, and ends in the frame it would have.
    if (ParachutePhase >= 0 && !restored)
    {
        if (ParachuteModel != nullptr)
            RefreshParachute();
        else if (ParachutePhase == 3)
            ParachutePhase = -1;
    }
    StartFightAnimation = false;
    GContainerAnimation::Refresh();
}

void GVehicleAnimation::RefreshDamageTint(GIModel& model)
{
    // Time bombs stuck to the hull keep their own highlight.
    const auto* container = dynamic_cast<const GContainerUnit*>(Unit);
    if (container != nullptr && !container->TimebombProjectiles.IsEmpty())
        return;
    const float hp = Unit->HP;
    // A wreck with a model of its own is not darkened, however low its HP.
    if (hp > 0.5f || (Unit->IsWreck && Unit->GetPrototype()->WreckModelHandle != 0))
    {
        model.SetTint(kNoTint);
        return;
    }
    // Darker as the damage grows, blackest when nearly destroyed.
    const float v = hp < 0.25f ? hp * 3.0f + 0.25f : 1.0f;
    // From 0.5 down to 0.25 HP the value stays 1, then falls in a line that meets it there: 0.25 *
    // 3 + 0.25 is 1, 0.2 gives 0.85 and 0 gives 0.25.
    model.SetTint(GColor(v, v, v, 0.0f));
}

const GRTTITypeDesc* GVehicleAnimation::GetSavedRecordType() const
{
    return GRTTIOf<GVehicleAnimation>();
}

// Holds what Start cannot work out again: springs, last positions and the state of the drop. Node
// indices are left out because Start looks them up in the model, and the canopy model because
// Start makes it anew for phases 0 to 2.
G_RTTI_DESCRIBE(GVehicleAnimation)
{
    rtti.Base<GUnitAnimation>();
    G_RTTI_MEMBER(BodySpring);
    G_RTTI_MEMBER(RodSpring);
    G_RTTI_MEMBER(ShownBodyOffset);
    // Saved with the springs, so that the first step after a load measures travel from the
    // position the springs last knew.
    G_RTTI_MEMBER(PreviousX);
    G_RTTI_MEMBER(PreviousZ);
    G_RTTI_MEMBER(PreviousAntennaX);
    G_RTTI_MEMBER(PreviousAntennaZ);
    G_RTTI_MEMBER(RodSpringFirstFrame);
    G_RTTI_MEMBER(ParachuteActive);
    G_RTTI_MEMBER(ParachutePhase);
    G_RTTI_MEMBER(ParachuteFrames);
    G_RTTI_MEMBER(CarrierIdx);
}
