// Wheels, belts and track marks of a vehicle's running gear.
#include "game/units/drivers/RunningGear.h"

#include <cstdio>

#include "core/math/Elementary.h"
#include "engine/scene/Model.h"
#include "engine/terrain/Terrain.h"

namespace
{
// Track marks: a point at least this far from the last, kept this long
// (seconds).
constexpr float kTrackStep = 0.25f;
constexpr float kTrackLifetime = 30.0f;
} // namespace

GRunningGear::GRunningGear(const GPRunningGear& prototype) : Prototype(prototype)
{
    // One entry for each wheel of the prototype, in its order, since Update reads both lists with
    // the same index.
    for (int32 i = 0; i < prototype.Wheels.GetCount(); ++i)
        Wheels.Add(Wheel());
}

GRunningGear::~GRunningGear()
{
    // Terrain is set only when the tracks are created, so without it there is nothing to give
    // back.
    if (Terrain == nullptr)
        return;
    if (!LeftTrack.IsNone())
        Terrain->ReleaseTrack(LeftTrack);
    if (!RightTrack.IsNone())
        Terrain->ReleaseTrack(RightTrack);
}

// Creates the track marks once and looks the nodes up on each call, so a later call with another
// model finds that model's nodes and keeps the existing tracks.
void GRunningGear::InitModel(GIModel* model, GTerrain* terrain, uint32 trailMaterial)
{
    const GPCaterpillarBelt* belt = Prototype.CaterpillarBelt;
    if (belt != nullptr && !belt->Trail.IsEmpty() && terrain != nullptr && trailMaterial != 0 && LeftTrack.IsNone())
    {
        Terrain = terrain;
        const float half = belt->TrailWidth * 0.5f;
        LeftTrack = terrain->CreateTrack(trailMaterial, kTrackStep, kTrackLifetime, half, half, model);
        RightTrack = terrain->CreateTrack(trailMaterial, kTrackStep, kTrackLifetime, half, half, model);
    }
    // The tracks are made before this test, so they do not depend on there being a model.
    if (model == nullptr)
        return;
    if (belt != nullptr)
    {
        LeftBeltNode = model->FindNode("cpbelt0l");
        RightBeltNode = model->FindNode("cpbelt0r");
    }
    for (int32 i = 0; i < Wheels.GetCount(); ++i)
    {
        char name[32];
        // Wheel 0 looks for "wheel0l" and "wheel0r". Update skips a node with a negative index.
        std::snprintf(name, sizeof name, "wheel%dl", int(i));
        Wheels[i].LeftNode = model->FindNode(name);
        std::snprintf(name, sizeof name, "wheel%dr", int(i));
        Wheels[i].RightNode = model->FindNode(name);
    }
}

float GRunningGear::WrapBeltOffset(float offset)
{
    // The cast cuts towards zero, so the sign stays: 2.75 becomes 0.75 and -1.25 becomes -0.25.
    // Dropping whole texture repeats does not show, and it keeps the number small enough to stay
    // precise.
    return offset - float(int32(offset));
}

void GRunningGear::Update(GIModel* model, float x, float z, double heading, float steer, bool editing)
{
    const float s = float(GMath::Sin(heading));
    const float c = float(GMath::Cos(heading));
    const float w = Prototype.TrackWidth;
    // Heading 0 faces +z, and TrackWidth reaches from the centre to one side: at x = 10 with a
    // width of 1.5 the sides are at 8.5 and 11.5.
    const float left[2] = {x - w * c, z + w * s};
    const float right[2] = {x + w * c, z - w * s};
    const GPCaterpillarBelt* belt = Prototype.CaterpillarBelt;
    // Editing leaves no marks on the ground, but belts and wheels below still turn.
    if (!editing && belt != nullptr && Terrain != nullptr)
    {
        if (!LeftTrack.IsNone())
            Terrain->AddTrackPoint(LeftTrack, GVector2(left[0], left[1]), float(heading));
        if (!RightTrack.IsNone())
            Terrain->AddTrackPoint(RightTrack, GVector2(right[0], right[1]), float(heading));
    }
    // The first call has no earlier position to measure from and only stores one; otherwise the
    // wheels would spin by a meaningless distance.
    if (HasPrevious)
    {
        // The movement of each side along the heading, negative in reverse. The sides are measured
        // apart, so a vehicle turning on the spot runs them in opposite directions, and sideways
        // slip turns nothing.
        const float dl = (left[0] - PreviousLeft[0]) * s + (left[1] - PreviousLeft[1]) * c;
        const float dr = (right[0] - PreviousRight[0]) * s + (right[1] - PreviousRight[1]) * c;
        if (belt != nullptr)
        {
            LeftBeltOffset = WrapBeltOffset(LeftBeltOffset - belt->TrailTextureMovement * dl);
            RightBeltOffset = WrapBeltOffset(RightBeltOffset - belt->TrailTextureMovement * dr);
            if (model != nullptr)
            {
                if (LeftBeltNode >= 0)
                    model->SetNodeTextureScroll(LeftBeltNode, LeftBeltOffset, 0.0f);
                if (RightBeltNode >= 0)
                    model->SetNodeTextureScroll(RightBeltNode, RightBeltOffset, 0.0f);
            }
        }
        for (int32 i = 0; i < Wheels.GetCount(); ++i)
        {
            const GPWheelProp& prop = Prototype.Wheels[i];
            Wheel& wheel = Wheels[i];
            // Distance over radius gives radians: 1 unit on a radius of 0.5 turns the wheel by 2.
            // The angle is never wrapped, so it is summed in double precision, and a radius of 0
            // leaves the wheel still.
            if (prop.WheelRadius != 0.0f)
            {
                wheel.LeftAngle -= double(dl) / double(prop.WheelRadius);
                wheel.RightAngle -= double(dr) / double(prop.WheelRadius);
            }
            if (model == nullptr)
                continue;
            const float leftAngle = float(wheel.LeftAngle), rightAngle = float(wheel.RightAngle);
            switch (prop.WheelType)
            {
            case WHEELTYPE_TEXTURE_ROTATED:
                if (wheel.LeftNode >= 0)
                    model->SetNodeTextureRotation(wheel.LeftNode, prop.WheelU, 1.0f - prop.WheelV, leftAngle);
                if (wheel.RightNode >= 0)
                    model->SetNodeTextureRotation(wheel.RightNode, prop.WheelU, 1.0f - prop.WheelV, rightAngle);
                break;
            case WHEELTYPE_MESH_ROTATED:
                // The right node takes its angle negated, unlike the texture case above, where
                // both sides take it as it is.
                if (wheel.LeftNode >= 0)
                    model->SetNodeRotationFromAngles(wheel.LeftNode, 0.0f, leftAngle);
                if (wheel.RightNode >= 0)
                    model->SetNodeRotationFromAngles(wheel.RightNode, 0.0f, -rightAngle);
                break;
            case WHEELTYPE_MESH_ROTATED_AND_STEERED:
                // Steering is negated for the right node along with the roll.
                if (wheel.LeftNode >= 0)
                    model->SetNodeRotationFromAngles(wheel.LeftNode, steer, leftAngle);
                if (wheel.RightNode >= 0)
                    model->SetNodeRotationFromAngles(wheel.RightNode, -steer, -rightAngle);
                break;
            }
        }
    }
    // Stored last, since the distances above need the old values, and on each call, with or
    // without a belt or model, so that the next distance covers one update only.
    PreviousLeft[0] = left[0];
    PreviousLeft[1] = left[1];
    PreviousRight[0] = right[0];
    PreviousRight[1] = right[1];
    HasPrevious = true;
}
