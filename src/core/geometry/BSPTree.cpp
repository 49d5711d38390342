#include "core/geometry/BSPTree.h"

#include <bit>
#include <cmath>

#include "core/base/ByteOrder.h"
#include "core/base/Error.h"
#include "core/io/Stream.h"

namespace
{
constexpr int NodeBytes = 20;
constexpr int NodesPerRead = 64;

inline void SetHit(GVector3* hit, const GVector3& point)
{
    if (hit)
        *hit = point;
}

// Plane value of a point, and the rate at which it changes along a direction.
inline float Along(const GPlane& plane, const GVector3& direction)
{
    return plane.a * direction.x + plane.b * direction.y + plane.c * direction.z;
}

// Refuses a block that a walk could leave, loop in, recurse too deeply in,
// or spend unbounded time in. Children come after their parent, so one pass
// in index order sees every parent before its children.
void CheckNodes(const GArray<GBSPNode>& nodes)
{
    const int count = nodes.GetCount();
    // Per node: the longest path from the root and the number of paths to
    // it (more than one only where subtrees are shared); 0 = unreachable.
    GArray<uint32> depth;
    GArray<uint32> paths;
    depth.Resize(count);
    paths.Resize(count);
    depth[0] = 1;
    paths[0] = 1;
    uint64 walked = 0;
    for (int n = 0; n < count; ++n)
    {
        const uint16 children[2] = {nodes[n].Back, nodes[n].Front};
        for (uint16 child : children)
        {
            if (child == 0)
                continue;
            if (child <= n || child >= count)
                throw GError::Formatted("Invalid BSP tree: node %d has child %d of %d nodes", n, int(child),
                                        count);
            if (paths[n] == 0)
                continue;
            if (depth[child] < depth[n] + 1)
                depth[child] = depth[n] + 1;
            const uint64 sum = uint64(paths[child]) + paths[n];
            paths[child] =
                uint32(sum > uint64(GBSPTree::MaxWalkedNodes) ? GBSPTree::MaxWalkedNodes + 1 : sum);
        }
        if (depth[n] > uint32(GBSPTree::MaxDepth))
            throw GError::Formatted("Invalid BSP tree: more than %d levels", int(GBSPTree::MaxDepth));
        walked += paths[n];
        if (walked > uint64(GBSPTree::MaxWalkedNodes))
            throw GError("Invalid BSP tree: too many shared subtrees");
    }
}

// Larger coordinates or coefficients than this are no model's: products of
// them stay far from the float range in every query and clip.
constexpr float MaxMagnitude = 1.0e6f;

bool IsSane(float value)
{
    return std::fabs(value) <= MaxMagnitude; // false for NaN too
}

// The numbers every query relies on: an ordered box, a sphere and planes of
// sane size with a normal.
void CheckNumbers(const GBox3& box, const GSphere& sphere, const GArray<GBSPNode>& nodes)
{
    const float corners[6] = {box.x0, box.x1, box.y0, box.y1, box.z0, box.z1};
    for (float value : corners)
        if (!IsSane(value))
            throw GError("Invalid BSP tree: bounds out of range");
    if (box.x0 > box.x1 || box.y0 > box.y1 || box.z0 > box.z1)
        throw GError("Invalid BSP tree: bounds out of range");
    const GVector3& centre = sphere.center;
    if (!IsSane(centre.x) || !IsSane(centre.y) || !IsSane(centre.z) || !(sphere.radiusSquared >= 0.0f) ||
        !std::isfinite(sphere.radiusSquared))
        throw GError("Invalid BSP tree: sphere out of range");
    for (int n = 0; n < nodes.GetCount(); ++n)
    {
        const GPlane& p = nodes[n].Plane;
        if (!IsSane(p.a) || !IsSane(p.b) || !IsSane(p.c) || !IsSane(p.d))
            throw GError::Formatted("Invalid BSP tree: node %d has a plane out of range", n);
    }
}

// Cuts cell by the subtree at node n, appending its solid cells to out. A
// side that a clip leaves empty holds no solid inside the box: it adds no
// cell (a stored tree may well have such a plane, and stopping the program
// over it would let a damaged model file end a game).
void CutCells(const GArray<GBSPNode>& nodes, int n, GConvexPoly& cell, GArray<GConvexPoly>& out)
{
    const GBSPNode& node = nodes[n];
    if (node.Front != 0)
    {
        // Intersect keeps the side where the plane value is not positive, so
        // the reversed plane keeps this node's front.
        GConvexPoly front = cell;
        const GPlane& p = node.Plane;
        if (front.Intersect(GPlane(-p.a, -p.b, -p.c, -p.d)))
            CutCells(nodes, node.Front, front, out);
    }
    if (!cell.Intersect(node.Plane))
        return;
    if (node.Back != 0)
    {
        CutCells(nodes, node.Back, cell, out);
        return;
    }
    const int index = out.Add(cell);
    out[index].Compact();
}
} // namespace

void GBSPTree::Clear()
{
    Nodes.Resize(0);
}

void GBSPTree::Load(GStream& stream)
{
    GBox3 box;
    box.Read(stream);
    GSphere sphere;
    sphere.center.Read(stream);
    sphere.radiusSquared = std::bit_cast<float>(stream.ReadU32());
    const uint32 count = stream.ReadU32();
    if (count > uint32(MaxNodes))
        throw GError("Too many BSP nodes");
    if (count == 0)
        throw GError("Invalid BSP tree: no nodes");

    // Read in small batches so that a truncated block fails before the whole
    // count is allocated.
    GArray<GBSPNode> nodes;
    uint8 bytes[NodesPerRead * NodeBytes];
    for (uint32 done = 0; done < count;)
    {
        const uint32 batch = count - done < uint32(NodesPerRead) ? count - done : uint32(NodesPerRead);
        stream.Read(bytes, batch * NodeBytes);
        for (uint32 i = 0; i < batch; ++i)
        {
            const uint8* p = bytes + i * NodeBytes;
            GBSPNode node;
            node.Back = LoadU16(p);
            node.Front = LoadU16(p + 2);
            node.Plane = GPlane(LoadFloat(p + 4), LoadFloat(p + 8), LoadFloat(p + 12), LoadFloat(p + 16));
            nodes.Add(node);
        }
        done += batch;
    }
    CheckNodes(nodes);
    CheckNumbers(box, sphere, nodes);

    Box = box;
    Sphere = sphere;
    Nodes = nodes;
}

bool GBSPTree::ContainsPoint(const GVector3& p) const
{
    if (Nodes.IsEmpty() || !Box.ContainsPoint(p))
        return false;
    int n = 0;
    for (;;)
    {
        const GBSPNode& node = Nodes[n];
        if (node.Plane.GetDistance(p) > 0.0f)
        {
            if (node.Front == 0)
                return false;
            n = node.Front;
        }
        else
        {
            if (node.Back == 0)
                return true;
            n = node.Back;
        }
    }
}

bool GBSPTree::Query(const GRay& ray, GVector3* hit, int node) const
{
    if (!Nodes.IsValidIndex(node))
        return false;
    if (node == 0 && !Sphere.IntersectsRay(ray))
        return false;
    return QueryFrom(ray.origin, ray.direction, hit, node);
}

bool GBSPTree::QuerySegment(const GRaySegment& segment, GVector3* hit, int node) const
{
    if (!Nodes.IsValidIndex(node))
        return false;
    if (node == 0 && !Sphere.IntersectsRaySegment(segment))
        return false;
    return QuerySegmentFrom(segment.origin, segment.direction, segment.length, hit, node);
}

// Each crossing first searches the part of the ray before the plane, then
// goes on with the part after it; going on is a loop, not a call, so only
// the nearer parts nest.
bool GBSPTree::QueryFrom(GVector3 origin, const GVector3& direction, GVector3* hit, int n) const
{
    for (;;)
    {
        const GBSPNode& node = Nodes[n];
        const float s = node.Plane.GetDistance(origin);
        const float k = Along(node.Plane, direction);
        if (s > 0.0f)
        {
            if (k >= 0.0f)
            {
                // In front and moving away.
                if (node.Front == 0)
                    return false;
                n = node.Front;
                continue;
            }
            // From the front into the back at t.
            const float t = -s / k;
            if (node.Front != 0 && QuerySegmentFrom(origin, direction, t, hit, node.Front))
                return true;
            origin = origin + direction * t;
            if (node.Back == 0)
            {
                SetHit(hit, origin);
                return true;
            }
            n = node.Back;
            continue;
        }
        if (k <= 0.0f)
        {
            // Behind and staying there. A ray that starts in a solid cell it
            // never leaves, or enters one after a crossing, hits where it
            // stands.
            if (node.Back == 0)
            {
                SetHit(hit, origin);
                return true;
            }
            n = node.Back;
            continue;
        }
        // From the back into the front at t.
        const float t = -s / k;
        const GVector3 crossing = origin + direction * t;
        if (node.Back == 0)
        {
            // Starting inside the solid: a later solid cell wins, else the
            // origin is the hit.
            if (node.Front != 0 && QueryFrom(crossing, direction, hit, node.Front))
                return true;
            SetHit(hit, origin);
            return true;
        }
        if (QuerySegmentFrom(origin, direction, t, hit, node.Back))
            return true;
        if (node.Front == 0)
            return false;
        origin = crossing;
        n = node.Front;
    }
}

bool GBSPTree::QuerySegmentFrom(GVector3 origin, const GVector3& direction, float length, GVector3* hit,
                                int n) const
{
    for (;;)
    {
        const GBSPNode& node = Nodes[n];
        const float s = node.Plane.GetDistance(origin);
        const float k = Along(node.Plane, direction);
        if (s > 0.0f)
        {
            if (k < 0.0f)
            {
                const float t = -s / k;
                if (length > t)
                {
                    // Crosses from the front into the back.
                    if (node.Front != 0 && QuerySegmentFrom(origin, direction, t, hit, node.Front))
                        return true;
                    const GVector3 crossing = origin + direction * t;
                    if (node.Back == 0)
                    {
                        SetHit(hit, crossing);
                        return true;
                    }
                    origin = crossing;
                    length -= t;
                    n = node.Back;
                    continue;
                }
            }
            // Stays in front.
            if (node.Front == 0)
                return false;
            n = node.Front;
            continue;
        }
        if (k > 0.0f)
        {
            const float t = -s / k;
            if (length > t)
            {
                // Crosses from the back into the front.
                const GVector3 crossing = origin + direction * t;
                if (node.Back == 0)
                {
                    if (node.Front != 0 && QuerySegmentFrom(crossing, direction, length - t, hit, node.Front))
                        return true;
                    SetHit(hit, origin);
                    return true;
                }
                if (QuerySegmentFrom(origin, direction, t, hit, node.Back))
                    return true;
                if (node.Front == 0)
                    return false;
                origin = crossing;
                length -= t;
                n = node.Front;
                continue;
            }
        }
        // Stays behind.
        if (node.Back == 0)
        {
            SetHit(hit, origin);
            return true;
        }
        n = node.Back;
    }
}

bool GBSPTree::IntersectSegment(const GVector3& a, const GVector3& b, GVector3* hit) const
{
    if (!Sphere.IntersectsSegment(a, b))
        return false;
    const GVector3 e = b - a;
    const double length = std::sqrt(double(e.LengthSquared()));
    // A segment too short for its squared length to be a float has no
    // direction.
    if (length == 0.0)
        return false;
    const GVector3 direction(float(e.x / length), float(e.y / length), float(e.z / length));
    return QuerySegment(GRaySegment(a, direction, float(length)), hit, 0);
}

void GBSPTree::GetBoundingPolys(GArray<GConvexPoly>& out) const
{
    if (Nodes.IsEmpty())
        return;
    GConvexPoly cell;
    cell.SetBox(Box.x0 - 1.0f, Box.x1 + 1.0f, Box.y0 - 1.0f, Box.y1 + 1.0f, Box.z0 - 1.0f, Box.z1 + 1.0f);
    CutCells(Nodes, 0, cell, out);
}
