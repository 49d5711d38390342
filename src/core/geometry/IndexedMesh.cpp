/*
 * Integrates volume, centre of mass and inertia of a triangle mesh from its surface alone, and
 * tests that surface for gaps and degenerate triangles. ComputeMassProperties adds up ten
 * integrals triangle by triangle, with GSubexpressions preparing each axis; the sums describe a
 * solid only if the mesh is closed, which it does not check. It and HasDegenerateTriangle fetch
 * positions through Corner, while IsClosed works on the index numbers alone.
 */
#include "core/geometry/IndexedMesh.h"

#include <cmath>

#include "core/base/Logger.h"

namespace
{
// The sums of one corner coordinate w over a triangle that the polyhedral
// integrals need (w0, w1, w2: the coordinate at the three corners).
struct GSubexpressions
{
    float f1, f2, f3, g0, g1, g2;

    // f1, f2 and f3 sum the products of one, two and three corner values, repeats allowed; g0 to
    // g2 weight one corner more, for the mixed terms xy, yz and zx. Corners 1, 2, 3 give f1 = 6,
    // f2 = 7 + 3 * 6 = 25, f3 = 1 + 2 * 7 + 3 * 25 = 90 and g0 = 25 + 1 * 7 = 32.
    GSubexpressions(float w0, float w1, float w2)
    {
        const float temp0 = w0 + w1;
        f1 = temp0 + w2;
        const float temp1 = w0 * w0;
        const float temp2 = temp1 + w1 * temp0;
        f2 = temp2 + w2 * f1;
        f3 = w0 * temp1 + w1 * temp2 + w2 * f2;
        g0 = f2 + w0 * (f1 + w0);
        g1 = f2 + w1 * (f1 + w1);
        g2 = f2 + w2 * (f1 + w2);
    }
};
} // namespace

const GVector3& GIndexedMesh::Corner(int index, const char* function) const
{
    // Only the stored vertex number is checked; index itself must lie within Indices, which the
    // callers ensure by looping over whole triangles.
    const int vertex = Indices[index];
    if (!Vertices.IsValidIndex(vertex))
    {
        G_LOG_LOCATION("core/geometry/IndexedMesh", function);
        GLogger::Panic("Invalid vertex index (%d)", vertex);
    }
    return Vertices[vertex];
}

void GIndexedMesh::ComputeMassProperties(float* mass, GVector3* centre, float inertia[9]) const
{
    static const char* const Function = "GIndexedMesh::ComputeMassProperties";
    // 1, x, y, z, x², y², z², xy, yz, zx.
    float integral[10] = {};
    const int triangles = Indices.GetCount() / 3;
    for (int k = 0; k < triangles; ++k)
    {
        // The second and third corners are exchanged: the integrals expect
        // outward normals, the mesh's triangles face inward.
        const GVector3& p0 = Corner(3 * k, Function);
        const GVector3& p1 = Corner(3 * k + 2, Function);
        const GVector3& p2 = Corner(3 * k + 1, Function);

        const float a1 = p1.x - p0.x, b1 = p1.y - p0.y, c1 = p1.z - p0.z;
        const float a2 = p2.x - p0.x, b2 = p2.y - p0.y, c2 = p2.z - p0.z;
        // (d0, d1, d2) is the cross product of the two edges. Reversing a triangle flips its sign
        // and that of each term below, which is why the winding decides the sign of the mass.
        const float d0 = b1 * c2 - b2 * c1;
        const float d1 = a2 * c1 - a1 * c2;
        const float d2 = a1 * b2 - a2 * b1;

        const GSubexpressions x(p0.x, p1.x, p2.x);
        const GSubexpressions y(p0.y, p1.y, p2.y);
        const GSubexpressions z(p0.z, p1.z, p2.z);

        integral[0] += d0 * x.f1;
        integral[1] += d0 * x.f2;
        integral[2] += d1 * y.f2;
        integral[3] += d2 * z.f2;
        integral[4] += d0 * x.f3;
        integral[5] += d1 * y.f3;
        integral[6] += d2 * z.f3;
        integral[7] += d0 * (p0.y * x.g0 + p1.y * x.g1 + p2.y * x.g2);
        integral[8] += d1 * (p0.z * y.g0 + p1.z * y.g1 + p2.z * y.g2);
        integral[9] += d2 * (p0.x * z.g0 + p1.x * z.g1 + p2.x * z.g2);
    }
    // The sums lack their constant factors until here. For a tetrahedron with corners at the
    // origin and at 1 on each axis, only the slanted face adds to the x sums, with d0 = f1 = f2 =
    // 1: volume 1 / 6, x integral 1 / 24, centre x = 1 / 4.
    integral[0] *= 1.0f / 6.0f;
    for (int i = 1; i <= 3; ++i)
        integral[i] *= 1.0f / 24.0f;
    for (int i = 4; i <= 6; ++i)
        integral[i] *= 1.0f / 60.0f;
    for (int i = 7; i <= 9; ++i)
        integral[i] *= 1.0f / 120.0f;

    const float m = integral[0];
    *mass = m;
    if (m == 0.0f)
        return;
    const float cx = integral[1] / m;
    const float cy = integral[2] / m;
    const float cz = integral[3] / m;
    *centre = GVector3(cx, cy, cz);

    // The integrals are taken about the origin; subtracting m times the squared offsets moves the
    // tensor to the centre of mass.
    inertia[0] = integral[5] + integral[6] - m * (cy * cy + cz * cz);
    inertia[4] = integral[4] + integral[6] - m * (cx * cx + cz * cz);
    inertia[8] = integral[4] + integral[5] - m * (cx * cx + cy * cy);
    inertia[1] = inertia[3] = -(integral[7] - m * cx * cy);
    inertia[5] = inertia[7] = -(integral[8] - m * cy * cz);
    inertia[2] = inertia[6] = -(integral[9] - m * cz * cx);
}

bool GIndexedMesh::IsClosed() const
{
    const int triangles = Indices.GetCount() / 3;
    for (int t = 0; t < triangles; ++t)
    {
        for (int corner = 0; corner < 3; ++corner)
        {
            // Vertices are told apart by number, so a mesh that repeats a position under two
            // numbers counts as open there.
            const uint16 a = Indices[3 * t + corner];
            const uint16 b = Indices[3 * t + (corner + 1) % 3];
            int reversed = 0;
            for (int other = 0; other < triangles; ++other)
            {
                if (other == t)
                    continue;
                for (int j = 0; j < 3; ++j)
                {
                    const uint16 c = Indices[3 * other + j];
                    const uint16 d = Indices[3 * other + (j + 1) % 3];
                    if (c == a && d == b)
                        return false;
                    if (c == b && d == a)
                        ++reversed;
                }
            }
            // 0 means a border, 2 or more that several triangles meet at one edge.
            if (reversed != 1)
                return false;
        }
    }
    return true;
}

bool GIndexedMesh::HasDegenerateTriangle() const
{
    static const char* const Function = "GIndexedMesh::HasDegenerateTriangle";
    const int triangles = Indices.GetCount() / 3;
    for (int k = 0; k < triangles; ++k)
    {
        const GVector3& p0 = Corner(3 * k, Function);
        const GVector3& p1 = Corner(3 * k + 1, Function);
        const GVector3& p2 = Corner(3 * k + 2, Function);
        const GVector3 n = (p1 - p0).Cross(p2 - p0);
        // Squaring in double keeps small components precise near the limit.
        const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
        if (length < 0.0001f)
            return true;
    }
    return false;
}
