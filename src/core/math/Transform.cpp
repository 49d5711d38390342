/*
 * Composes a node's rotation from axis turns, leaving position and scale untouched. The right-hand
 * factor of each product acts first. Both slope setters thus apply the heading before the tilt, so
 * the lean direction does not turn with the heading.
 */
#include "core/math/Transform.h"

#include <cmath>

#include "core/math/FastAtan.h"

void GTransform::SetRotationFromAngles(float ax, float az)
{
    GQuaternion qx, qz;
    qx.FromAxisAngle(GVector3(1.0f, 0.0f, 0.0f), ax);
    qz.FromAxisAngle(GVector3(0.0f, 0.0f, 1.0f), az);
    Rotation = qx * qz;
}

void GTransform::SetRotationHeadingSlopeZ(float heading, float sx, float sy)
{
    GQuaternion turn;
    turn.FromAxisAngle(GVector3(0.0f, 0.0f, 1.0f), heading);
    float slopeSquared = sx * sx + sy * sy;
    // Returning early also keeps a zero length out of the divisions below.
    if (slopeSquared <= 0.000001f)
    {
        Rotation = turn;
        return;
    }
    // Tilt about the horizontal axis perpendicular to the slope direction,
    // by the angle whose tangent is the slope.
    float length = std::sqrt(slopeSquared);
    GQuaternion tilt;
    // Slope (1, 0) gives axis (0, 1, 0) and angle π/4, leaning +z towards +x.
    tilt.FromAxisAngle(GVector3(-sy / length, sx / length, 0.0f), float(FastAtan(length)));
    Rotation = tilt * turn;
}

void GTransform::SetRotationHeadingSlopeY(float heading, float sx, float sz)
{
    GQuaternion turn;
    turn.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), heading);
    float slopeSquared = sx * sx + sz * sz;
    if (slopeSquared <= 0.000001f)
    {
        Rotation = turn;
        return;
    }
    float length = std::sqrt(slopeSquared);
    GQuaternion tilt;
    // This axis is y × (sx, 0, sz), which leans +y towards the slope.
    tilt.FromAxisAngle(GVector3(sz / length, 0.0f, -sx / length), float(FastAtan(length)));
    Rotation = tilt * turn;
}
