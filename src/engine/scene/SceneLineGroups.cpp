// The scene's line groups: creation, clearing, enabling, and the helpers
// that fill a group with lines, crosses, circles and arrows.

#include <cmath>

#include "core/math/Elementary.h"
#include "engine/scene/Scene.h"

namespace
{
using GMath::kPi;
// Half the arm of a cross.
constexpr float kCrossArm = 0.05f;
// Each chord turns the heading by π/20, so forty of them make the full 2π; the count and the
// angles in AddCircle must change together.
constexpr int kCircleChords = 40;
// Ground circles: about four segments per unit of circumference.
constexpr float kGroundSegmentsPerRadius = 8.0f * kPi;
constexpr float kArrowLength = 0.5f;
constexpr float kArrowBarb = 0.4f;
constexpr float kArrowBarbAngle = 2.6179938f; // 5π/6
// Ground-following lines are cut into four pieces per unit of length.
constexpr int kPiecesPerUnit = 4;

// Takes off or adds one full turn per pass until the angle lies in -π..π, both ends included: 3π/2
// becomes -π/2.
float WrapAngle(float angle)
{
    while (angle > kPi)
        angle -= 2.0f * kPi;
    while (angle < -kPi)
        angle += 2.0f * kPi;
    return angle;
}
} // namespace

// The handle is the slot index itself, written through the caller's pointer, which is also the
// return value.
uint32* GScene::CreateLineGroup(uint32* handle, uint8 followGround)
{
    const int slot = LineGroups.Add();
    GLineGroupProp& group = LineGroups[slot];
    group.Enabled = 1;
    group.FollowGround = followGround;
    *handle = uint32(slot);
    return handle;
}

void GScene::DestroyLineGroup(uint32 handle)
{
    if (LineGroups.IsValidIndex(int(handle)))
        LineGroups.Remove(int(handle));
}

void GScene::ClearLineGroup(uint32 handle)
{
    Group(handle).Lines.Clear();
}

// Disabling drops the lines, and the adders below return early while the group is off, so a group
// that is enabled again starts empty.
void GScene::SetLineGroupEnabled(uint32 handle, uint8 enabled)
{
    GLineGroupProp& group = Group(handle);
    group.Enabled = enabled;
    if (enabled == 0)
        group.Lines.Clear();
}

uint8 GScene::IsLineGroupEnabled(uint32 handle)
{
    return Group(handle).Enabled;
}

// Stores the line as given, with no look at Enabled or FollowGround; the callers make those
// checks.
void GScene::AppendLine(GLineGroupProp& group, const GVector3& p0, uint32 c0, const GVector3& p1, uint32 c1)
{
    group.Lines.Add(GLineGroupLine{p0, c0, p1, c1});
}

// In a ground-following group the line is cut by its rounded length: 2.5 rounds to 2 and gives 8
// pieces. Each piece stays at p0.y, and p1.y counts only towards the length.
void GScene::AddLineEx(uint32 handle, const GVector3& p0, uint32 colour0, const GVector3& p1, uint32 colour1)
{
    GLineGroupProp& group = Group(handle);
    if (group.Enabled == 0)
        return;
    if (group.FollowGround == 0)
    {
        AppendLine(group, p0, colour0, p1, colour1);
        return;
    }
    // Half-way lengths round to the even neighbour.
    const int n = kPiecesPerUnit * int(std::nearbyint((p1 - p0).Length()));
    // A length that rounds to 0, such as 0.3, adds nothing, and the divisions by n below are
    // spared a zero.
    if (n < 1)
        return;
    const float dx = (p1.x - p0.x) / float(n);
    const float dz = (p1.z - p0.z) / float(n);
    // The colour steps as one unsigned number, as the boundaries are stored.
    const double step = (double(colour1) - double(colour0)) / double(n);
    uint32 colour = colour0;
    for (int i = 0; i < n; ++i)
    {
        // The rounded colour is carried on, so each piece starts with the colour the last one
        // ended on. From 100 to 140 in 4 pieces the boundaries are 110, 120, 130 and 140. A double
        // holds any 32-bit value exactly, and the step may be negative.
        const uint32 next = uint32(std::nearbyint(double(colour) + step));
        AppendLine(group, GVector3(p0.x + float(i) * dx, p0.y, p0.z + float(i) * dz), colour,
                   GVector3(p0.x + float(i + 1) * dx, p0.y, p0.z + float(i + 1) * dz), next);
        colour = next;
    }
}

void GScene::AddLine(uint32 handle, const GVector3& p0, const GVector3& p1, uint32 colour)
{
    AddLineEx(handle, p0, colour, p1, colour);
}

void GScene::AddCross(uint32 handle, const GVector3& p, uint32 colour)
{
    GLineGroupProp& group = Group(handle);
    if (group.Enabled == 0)
        return;
    const float a = kCrossArm;
    // The diagonals reach 0.05·√2 from the centre, so the upright gets the same half length. The
    // lines go straight to AppendLine, since AddLineEx would round such short ones to no pieces in
    // a ground-following group.
    const float v = kCrossArm * std::sqrt(2.0f);
    AppendLine(group, GVector3(p.x - a, p.y, p.z + a), colour, GVector3(p.x + a, p.y, p.z - a), colour);
    AppendLine(group, GVector3(p.x + a, p.y, p.z + a), colour, GVector3(p.x - a, p.y, p.z - a), colour);
    AppendLine(group, GVector3(p.x, p.y + v, p.z), colour, GVector3(p.x, p.y - v, p.z), colour);
}

void GScene::AddCircle(uint32 handle, float x, float z, float radius, uint32 colour, float y)
{
    GLineGroupProp& group = Group(handle);
    if (group.Enabled == 0)
        return;
    AddCross(handle, GVector3(x, y, z), colour);
    // One fortieth of the circumference, 2πr/40: a radius of 10 gives about 1.57.
    const float length = radius * kPi / 20.0f;
    GVector3 point(x - radius, y, z);
    for (int k = 0; k < kCircleChords; ++k)
    {
        // The walk starts at x - radius heading almost along +z. The offset of half a step, π/40,
        // lines each chord up with the middle of its arc, so the last one ends at the start, up to
        // rounding.
        const float heading = WrapAngle(kPi / 40.0f + float(k) * kPi / 20.0f);
        const GVector3 next(point.x + length * GMath::Sin(heading), y, point.z + length * GMath::Cos(heading));
        AppendLine(group, point, colour, next, colour);
        point = next;
    }
}

void GScene::AddGroundCircle(uint32 handle, float x, float z, float radius, uint32 colour)
{
    GLineGroupProp& group = Group(handle);
    if (group.Enabled == 0)
        return;
    // Four segments per unit of 2πr make 8πr, so a radius of 2 gives 50. Below about 0.04 the
    // count is 0 and nothing is drawn.
    const int n = int(kGroundSegmentsPerRadius * radius);
    if (n < 1)
        return;
    auto point = [&](int i)
    {
        const float angle = float(i) * 2.0f * kPi / float(n);
        const float px = x + radius * GMath::Sin(angle);
        const float pz = z + radius * GMath::Cos(angle);
        // The height is sampled at each vertex, so the ring follows the terrain there and runs
        // straight between; the 0.05 lifts it off the ground.
        return GVector3(px, GroundHeight(px, pz) + 0.05f, pz);
    };
    GVector3 previous = point(0);
    // Runs up to n itself, where the angle is a full turn, so the last segment closes the ring.
    for (int i = 1; i <= n; ++i)
    {
        const GVector3 next = point(i);
        AppendLine(group, previous, colour, next, colour);
        previous = next;
    }
}

void GScene::AddArrow(uint32 handle, const GVector3& p, float heading, uint32 colour)
{
    GLineGroupProp& group = Group(handle);
    if (group.Enabled == 0)
        return;
    const GVector3 tip(p.x + kArrowLength * GMath::Sin(heading), p.y, p.z + kArrowLength * GMath::Cos(heading));
    if (group.FollowGround != 0)
        AddLine(handle, p, tip, colour);
    else
        AppendLine(group, p, colour, tip, colour);
    // Each barb turns 150 degrees from the heading and so points back beside the shaft. With
    // heading 0 and p at the origin, the tip is at z = 0.5 and the barbs end near x = ±0.2, z =
    // 0.15.
    for (const float turn : {kArrowBarbAngle, -kArrowBarbAngle})
        AppendLine(group, tip, colour,
                   GVector3(tip.x + kArrowBarb * GMath::Sin(heading + turn), tip.y,
                            tip.z + kArrowBarb * GMath::Cos(heading + turn)),
                   colour);
}
