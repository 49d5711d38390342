/*
 * Turns the triangles of a collision mesh into a flat array of splitting planes and writes it to a
 * stream. The constructor checks and copies the triangles and hands them to Split, which picks one
 * face's plane, has PartitionFace cut the other faces into a back and a front list, and calls
 * itself on both. The recursion shares the node array, whose growing size supplies the child
 * indices, and a depth counter that must balance. Write comes after construction, while
 * WriteBSPBounds needs only the mesh.
 */
#include "engine/model/PackBSP.h"

#include <cmath>

#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "engine/model/ModelSource.h"
#include "engine/model/ModelStream.h"

namespace
{
constexpr const char* kPackBSPSource = "4dpfile/PackBSP";
constexpr float kSlab = 0.2f;  // half the thickness of a splitting plane

GBSPFace Piece(const GBSPFace& source, const GVector3& a, const GVector3& b, const GVector3& c)
{
    // The plane is copied rather than computed from the new corners, since a thin sliver would
    // give an unreliable normal for later splits.
    GBSPFace piece;
    piece.p0 = a;
    piece.p1 = b;
    piece.p2 = c;
    piece.Plane = source.Plane;
    return piece;
}

// Where the edge k -> m leaves the slab at plane value `level` (-e on the
// back side, +e on the front side).
GVector3 Cut(const GVector3 (&v)[3], const float (&d)[3], int k, int m, float level)
{
    // With d[k] = 1, d[m] = -1 and level 0.2, t is 0.8 / 2 = 0.4, and the value there is 1 - 0.4 *
    // 2 = 0.2. The divisor is not zero because AddPieces passes only edges with exactly one end
    // beyond the level.
    float t = (d[k] - level) / (d[k] - d[m]);
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return v[k] + (v[m] - v[k]) * t;
}

// Appends the pieces of one side: sign -1 for the back (level -e), +1 for
// the front (+e); count is how many corners lie on that side.
void AddPieces(GArray<GBSPFace>& out, const GBSPFace& face, const GVector3 (&v)[3], const float (&d)[3],
               const int (&side)[3], int sign, int count)
{
    const float level = sign < 0 ? -kSlab : kSlab;
    // A count of zero falls through all the branches and adds nothing.
    if (count == 3)
    {
        out.Add(face);
    }
    else if (count == 1)
    {
        // Finds the one corner on this side. Going on to k1 and k2 in cyclic order keeps the
        // winding of the source face.
        const int k = side[2] == sign ? 2 : side[1] == sign ? 1 : 0;
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        out.Add(Piece(face, v[k], Cut(v, d, k, k1, level), Cut(v, d, k, k2, level)));
    }
    else if (count == 2)
    {
        // Here k is the one corner not on this side. What remains is the quad a, v[k1], v[k2], b,
        // divided along the line from a to v[k2] into two triangles of the same winding.
        const int k = side[2] != sign ? 2 : side[1] != sign ? 1 : 0;
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        const GVector3 a = Cut(v, d, k, k1, level);
        const GVector3 b = Cut(v, d, k, k2, level);
        out.Add(Piece(face, a, v[k1], v[k2]));
        out.Add(Piece(face, b, a, v[k2]));
    }
}
} // namespace

// One face gives 0 + 20 = 20, and 100 faces give 49 + 20 = 69. The count must be positive, because
// the logarithm of zero is not finite; the constructor stops on an empty mesh before it gets here.
int GPackBSP::DepthBudget(int faceCount)
{
    const float quotient = float(std::log(double(faceCount)) / std::log(double(1.1f)));
    return int(std::ceil(quotient)) + 20;
}

GPackBSP::GPackBSP(const G4DPMesh& mesh)
{
    const int faceCount = mesh.Faces.GetCount();
    if (faceCount == 0)
    {
        G_LOG_LOCATION(kPackBSPSource, "GPackBSP::GPackBSP");
        GLogger::Panic("BSP mesh has no faces");
    }
    GArray<GBSPFace> faces;
    faces.Reserve(faceCount);
    for (int f = 0; f < faceCount; ++f)
    {
        const G4DPFace& source = mesh.Faces[f];
        // The indices are checked before they are used to read the vertex array below.
        for (uint32 vertex : source.Vertices)
            if (vertex >= uint32(mesh.Vertices.GetCount()))
            {
                G_LOG_LOCATION(kPackBSPSource, "GPackBSP::GPackBSP");
                GLogger::Panic("Face %d names vertex %u of %d", f, vertex, mesh.Vertices.GetCount());
            }
        GBSPFace& face = faces[faces.AddEmpty()];
        face.p0 = mesh.Vertices[int(source.Vertices[0])];
        face.p1 = mesh.Vertices[int(source.Vertices[1])];
        face.p2 = mesh.Vertices[int(source.Vertices[2])];
        face.Plane.FromPoints(face.p0, face.p1, face.p2);
    }
    Split(faces, DepthBudget(faceCount));
}

void GPackBSP::Split(GArray<GBSPFace>& faces, int depthBudget)
{
    // Returning without adding a node is the signal by which the calling level leaves its child
    // index at 0. The list is cleared here too, so it is consumed on this path as well.
    if (depthBudget <= 0 || Depth >= int(GBSPTree::MaxDepth))
    {
        G_LOG_LOCATION(kPackBSPSource, "GPackBSP::Split");
        GLogger::Warning("Possible infinite loop!");
        faces.Clear();
        return;
    }
    const int count = faces.GetCount();

    // The splitter leaves the fewest faces on its busier side.
    int splitter = 0;
    int bestScore = -1;
    for (int i = 0; i < count; ++i)
    {
        const GPlane& plane = faces[i].Plane;
        int front = 0, back = 0;
        for (int j = 0; j < count; ++j)
        {
            const GBSPFace& face = faces[j];
            const float d0 = plane.GetDistance(face.p0);
            const float d1 = plane.GetDistance(face.p1);
            const float d2 = plane.GetDistance(face.p2);
            // A face that straddles the slab counts on both sides, since it will be cut into
            // pieces for both.
            if (d0 > kSlab || d1 > kSlab || d2 > kSlab)
                ++front;
            if (d0 < -kSlab || d1 < -kSlab || d2 < -kSlab)
                ++back;
        }
        const int score = front > back ? front : back;
        // Only the larger side counts: 4 front and 4 back beats 6 and 1, although it leaves more
        // faces in total. The strict comparison keeps the earliest face on a tie.
        if (bestScore < 0 || score < bestScore)
        {
            bestScore = score;
            splitter = i;
        }
    }

    // Copied by value, because the list that holds it is emptied before the recursion.
    const GPlane plane = faces[splitter].Plane;
    GArray<GBSPFace> backList;
    GArray<GBSPFace> frontList;
    for (int j = 0; j < count; ++j)
    {
        // Leaving the splitter out spends one face at this level, even if rounding were to put one
        // of its corners outside the slab.
        if (j == splitter)
            continue;
        PartitionFace(faces[j], plane, backList, frontList);
    }
    faces.Clear();

    // Only a level with front faces uses up budget, and both children get the reduced value. A
    // convex solid has nothing in front of its planes, so it becomes a chain of back links that is
    // limited by Depth alone.
    if (!frontList.IsEmpty())
        --depthBudget;
    if (Nodes.GetCount() >= int(GBSPTree::MaxNodes))
    {
        G_LOG_LOCATION(kPackBSPSource, "GPackBSP::Split");
        GLogger::Panic("BSP tree needs more than %d nodes", int(GBSPTree::MaxNodes));
    }
    // The node is kept by index and not by reference, since the recursion adds to Nodes and may
    // move the array.
    const int node = Nodes.AddEmpty();
    Nodes[node].Back = 0;
    Nodes[node].Front = 0;
    Nodes[node].Plane = plane;

    ++Depth;
    // A child index is kept only when its subtree added a node; an
    // abandoned subtree is a leaf.
    if (!frontList.IsEmpty())
    {
        // The next free slot is where the child's root will land. If node 0 has a front subtree of
        // three nodes, that fills slots 1 to 3 and the back child becomes 4. Zero can stand for a
        // leaf because the root is no node's child.
        const int child = Nodes.GetCount();
        Split(frontList, depthBudget);
        if (Nodes.GetCount() > child)
            Nodes[node].Front = uint16(child);
    }
    if (!backList.IsEmpty())
    {
        const int child = Nodes.GetCount();
        Split(backList, depthBudget);
        if (Nodes.GetCount() > child)
            Nodes[node].Back = uint16(child);
    }
    --Depth;
}

void GPackBSP::PartitionFace(const GBSPFace& face, const GPlane& plane, GArray<GBSPFace>& back,
                             GArray<GBSPFace>& front)
{
    const GVector3 v[3] = {face.p0, face.p1, face.p2};
    float d[3];
    int side[3];
    int neg = 0, pos = 0;
    for (int c = 0; c < 3; ++c)
    {
        d[c] = plane.GetDistance(v[c]);
        // Corners within 0.2 of the plane, the limit included, belong to neither side. A face with
        // two corners in front and one behind yields two front pieces and one back piece, with the
        // slab's strip missing between them.
        side[c] = d[c] > kSlab ? 1 : d[c] < -kSlab ? -1 : 0;
        neg += side[c] < 0;
        pos += side[c] > 0;
    }
    AddPieces(back, face, v, d, side, -1, neg);
    AddPieces(front, face, v, d, side, 1, pos);
}

void GPackBSP::Write(GStream& stream) const
{
    // Fields are written one by one, so the packed layout does not depend on how GBSPNode is laid
    // out in memory.
    stream.WriteU32(uint32(Nodes.GetCount()));
    for (const GBSPNode& node : Nodes)
    {
        WriteU16(stream, node.Back);
        WriteU16(stream, node.Front);
        WriteFloat(stream, node.Plane.a);
        WriteFloat(stream, node.Plane.b);
        WriteFloat(stream, node.Plane.c);
        WriteFloat(stream, node.Plane.d);
    }
}

// The centre is the middle of the box, not the average of the vertices, and the radius stays
// squared. Two vertices at x = 0 and x = 4 with y and z zero give a centre at 2 and a stored value
// of 4.
void WriteBSPBounds(const G4DPMesh& mesh, GStream& stream)
{
    GBox3 box;
    for (const GPoint3& p : mesh.Vertices)
        box.Extend(p);
    const GVector3 centre((box.x0 + box.x1) / 2.0f, (box.y0 + box.y1) / 2.0f, (box.z0 + box.z1) / 2.0f);
    float radiusSquared = 0.0f;
    for (const GPoint3& p : mesh.Vertices)
    {
        const float distance = (p - centre).LengthSquared();
        if (distance > radiusSquared)
            radiusSquared = distance;
    }
    box.Write(stream);
    centre.Write(stream);
    WriteFloat(stream, radiusSquared);
}
