#pragma once
// The BSP builder of the model packer: a solid-leaf tree from the triangles
// of a collision mesh, in the packed form that GBSPTree::Load reads. Every
// triangle's (p1 - p0) × (p2 - p0) points out of the solid, so the back of
// every plane is solid and the front empty. Splitting planes are slabs 0.4
// units thick; the builder favours balanced trees over few splits (the
// splitter choice is quadratic per level, which is fine offline).
//
// Differences from the plain recursion, for trees the loader accepts:
//   - a subtree abandoned for an exhausted depth budget ("Possible infinite
//     loop!") becomes a leaf (child index 0), never an index that names
//     whatever node comes next;
//   - recursion deeper than the loader walks (GBSPTree::MaxDepth) is
//     abandoned the same way;
//   - a tree that needs more nodes than 16-bit child indices address stops
//     the program while packing, and so does a mesh without faces or a face
//     naming a vertex that does not exist (sources are local data).

#include "core/geometry/BSPTree.h"
#include "core/geometry/Bounds.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"

class GStream;
struct G4DPMesh;

struct GBSPFace
{
    GVector3 p0{0.0f, 0.0f, 0.0f};
    GVector3 p1{0.0f, 0.0f, 0.0f};
    GVector3 p2{0.0f, 0.0f, 0.0f};
    GPlane Plane{1.0f, 0.0f, 0.0f, 0.0f};
};

class GPackBSP
{
public:
    // Builds the nodes from the mesh's triangles.
    explicit GPackBSP(const G4DPMesh& mesh);

    // Appends the subtree of faces (pre-order); the list is consumed.
    void Split(GArray<GBSPFace>& faces, int depthBudget);
    // u32 node count, then 20 bytes a node.
    void Write(GStream& stream) const;

    const GArray<GBSPNode>& GetNodes() const { return Nodes; }

    // Cuts one face by the slab around plane: pieces behind the slab go to
    // back, pieces in front of it to front (back ones first); whatever
    // lies inside the slab is dropped. Pieces keep the face's plane.
    static void PartitionFace(const GBSPFace& face, const GPlane& plane, GArray<GBSPFace>& back,
                              GArray<GBSPFace>& front);

    // ⌈ln(n) / ln(1.1)⌉ + 20, the quotient rounded to a float first.
    static int DepthBudget(int faceCount);

private:
    GArray<GBSPNode> Nodes;
    int Depth = 0;
};

// The head of the packed BSP data: the box of all the mesh's vertices, its
// centre and the largest squared distance of a vertex from the centre (ten
// floats).
void WriteBSPBounds(const G4DPMesh& mesh, GStream& stream);
