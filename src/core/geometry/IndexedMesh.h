#pragma once
// A plain triangle mesh (positions and 16-bit indices, triangle k = indices
// 3k, 3k + 1, 3k + 2) with the checks and mass properties that physics
// bodies need. The model packer rejects open meshes and meshes with
// degenerate triangles before it cooks them.

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

class GIndexedMesh
{
public:
    GArray<GVector3> Vertices;
    GArray<uint16> Indices;

    // Volume (mass at density 1), centre of mass and the inertia tensor
    // about it, as a full symmetric row-major 3x3 matrix (pass the three
    // rotation rows of a GMatrix3). The volume is positive when every
    // triangle, in index order, has (p1 - p0) × (p2 - p0) pointing into the
    // solid, and negative for the other winding. A mesh without volume has
    // no centre: then only mass (0) is written and centre and inertia keep
    // what the caller put there. An index outside the vertices stops the
    // program.
    void ComputeMassProperties(float* mass, GVector3* centre, float inertia[9]) const;

    // Every directed edge a -> b occurs in no other triangle and its reverse
    // b -> a in exactly one other. A mesh without indices is closed.
    // Quadratic in the number of triangles.
    bool IsClosed() const;

    // True as soon as a triangle has |(p1 - p0) × (p2 - p0)| < 0.0001 (twice
    // its area). An index outside the vertices stops the program.
    bool HasDegenerateTriangle() const;

private:
    const GVector3& Corner(int index, const char* function) const;
};

G_RELOCATABLE(GIndexedMesh)
