#pragma once
// The node transform of animated models: position, rotation and a uniform
// scale. Identity: position (0, 0, 0), rotation (0, 0, 0, 1), scale 1.
// Converted to a GMatrix3 per node and per frame, so the conversions are
// inline; the rotation setters (sines and cosines) are not.

#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

struct GTransform
{
    GVector3 Position;
    GQuaternion Rotation;
    float Scale;

    GTransform() { SetIdentity(); }

    void SetIdentity()
    {
        Position.Zero();
        Rotation.SetIdentity();
        Scale = 1.0f;
    }

    // Rotation only: qx(ax) ⊗ qz(az), a turn about z by az followed by a
    // turn about x by ax.
    void SetRotationFromAngles(float ax, float az);
    // Rotation only, a model standing on a slope with z up: a turn about z
    // by heading, then a tilt that carries the local +z axis to about
    // (sx, sy, 1)/|(sx, sy, 1)|. A slope with sx² + sy² ≤ 0.000001 is flat.
    void SetRotationHeadingSlopeZ(float heading, float sx, float sy);
    // The same with y up: the local +y axis goes to about (sx, 1, sz).
    void SetRotationHeadingSlopeY(float heading, float sx, float sz);

    // T = Position, rotation rows from Rotation; Scale is ignored.
    GMatrix3& ToMatrix(GMatrix3& out) const
    {
        const float x = Rotation.x, y = Rotation.y, z = Rotation.z, w = Rotation.w;
        out.m[0] = 2.0f * (0.5f - (y * y + z * z));
        out.m[1] = 2.0f * (x * y + w * z);
        out.m[2] = 2.0f * (x * z - w * y);
        out.m[3] = 2.0f * (x * y - w * z);
        out.m[4] = 2.0f * (0.5f - (x * x + z * z));
        out.m[5] = 2.0f * (y * z + w * x);
        out.m[6] = 2.0f * (x * z + w * y);
        out.m[7] = 2.0f * (y * z - w * x);
        out.m[8] = 2.0f * (0.5f - (x * x + y * y));
        out.m[9] = Position.x;
        out.m[10] = Position.y;
        out.m[11] = Position.z;
        return out;
    }
    // As ToMatrix with every rotation element multiplied by Scale.
    GMatrix3& ToMatrixScaled(GMatrix3& out) const
    {
        ToMatrix(out);
        for (int i = 0; i < 9; ++i)
            out.m[i] *= Scale;
        return out;
    }
};
