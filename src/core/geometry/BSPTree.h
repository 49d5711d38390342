#pragma once
// The solid volume of a model piece as a tree of splitting planes with solid
// and empty leaves: is a point inside, where does a ray or segment first
// enter the solid, and the convex cells of the solid for physics shapes.
// Trees are built offline when a model is packed and loaded from the packed
// model file.
//
// Packed form, little-endian: bounds x0, x1, y0, y1, z0, z1 (f32 × 6), sphere
// centre (f32 × 3), squared radius (f32), node count N (u32), then N nodes of
// 20 bytes: back (u16), front (u16), a, b, c, d (f32). Node 0 is the root;
// nodes follow in pre-order, so every child index is greater than its
// parent's, and child index 0 marks a leaf (solid behind, empty in front).

#include "core/geometry/Bounds.h"
#include "core/geometry/ConvexPoly.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

class GStream;

struct GBSPNode
{
    uint16 Back;  // child for plane value <= 0; 0 = the solid leaf
    uint16 Front; // child for plane value > 0; 0 = the empty leaf
    GPlane Plane;
};

static_assert(sizeof(GBSPNode) == 20, "a BSP node is 20 bytes");

class GBSPTree
{
public:
    enum
    {
        MaxNodes = 65535,
        // Load refuses deeper trees or trees whose shared subtrees would be
        // walked more often than this in all: the queries recurse once per
        // level and must neither exhaust the stack nor run away on a damaged
        // block.
        MaxDepth = 4096,
        MaxWalkedNodes = 1 << 20,
    };

    // Empty box, zero sphere, no nodes: every query answers false.
    GBSPTree() = default;
    GBSPTree(const GBSPTree&) = delete;
    GBSPTree& operator=(const GBSPTree&) = delete;

    // Frees the nodes.
    void Clear();

    // Reads the packed form. The block is checked before any query can walk
    // it: a node count of 0 or above 65535, a child index not above its
    // parent's or outside the tree, a tree too deep to walk safely, or
    // numbers that are not finite or beyond 1e6 in size (whose products no
    // query or clip could trust) or an unordered box throws GError, as does
    // a short read; the tree then keeps what it held.
    void Load(GStream& stream);

    // False outside the stored box (half-open) even where the planes would
    // say inside; a point on a plane goes to the back.
    bool ContainsPoint(const GVector3& p) const;

    // Where the ray (unit direction) first enters the solid, into hit when
    // it is not null. A ray starting in a solid cell reports its origin
    // unless a later solid cell along it reports a hit first. Called with
    // node 0, which first tests the bounding sphere; a node outside the tree
    // answers false.
    bool Query(const GRay& ray, GVector3* hit, int node = 0) const;
    // The same for a bounded segment (unit direction, length).
    bool QuerySegment(const GRaySegment& segment, GVector3* hit, int node = 0) const;
    // The segment a-b; false when a = b.
    bool IntersectSegment(const GVector3& a, const GVector3& b, GVector3* hit) const;

    // Appends one compacted convex polyhedron per solid leaf, cut from the
    // stored box grown by 1 on every side; a leaf whose cell a plane leaves
    // empty adds none.
    void GetBoundingPolys(GArray<GConvexPoly>& out) const;

    const GBox3& GetBox() const { return Box; }
    const GSphere& GetSphere() const { return Sphere; }
    int GetNodeCount() const { return Nodes.GetCount(); }
    const GBSPNode& GetNode(int index) const { return Nodes[index]; }

private:
    bool QueryFrom(GVector3 origin, const GVector3& direction, GVector3* hit, int node) const;
    bool QuerySegmentFrom(GVector3 origin, const GVector3& direction, float length, GVector3* hit,
                          int node) const;

    GBox3 Box;
    // Centre and squared radius; the radius itself is not stored and stays 0.
    GSphere Sphere;
    GArray<GBSPNode> Nodes;
};
