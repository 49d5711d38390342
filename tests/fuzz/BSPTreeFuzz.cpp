// Fuzz target: stored BSP trees (packed model files and maps). A damaged
// block throws a GError and leaves the tree as it was; a loaded tree answers
// every query, and cuts its cells, without stopping.

#include <cmath>

#include "FuzzSupport.h"
#include "core/base/Error.h"
#include "core/geometry/BSPTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto stream = FuzzStream(data, size);
    GBSPTree tree;
    try
    {
        tree.Load(*stream);
    }
    catch (const GError&)
    {
        FUZZ_CHECK(tree.GetNodeCount() == 0);
        return 0;
    }
    FUZZ_CHECK(tree.GetNodeCount() > 0);

    const GBox3& box = tree.GetBox();
    const GVector3 centre = tree.GetSphere().center;
    const GVector3 points[] = {
        centre,
        GVector3(box.x0, box.y0, box.z0),
        GVector3(box.x1, box.y1, box.z1),
        GVector3((box.x0 + box.x1) * 0.5f, box.y0, (box.z0 + box.z1) * 0.5f),
        GVector3(0.0f, 0.0f, 0.0f),
    };
    const GVector3 directions[] = {
        GVector3(1.0f, 0.0f, 0.0f), GVector3(0.0f, -1.0f, 0.0f), GVector3(0.0f, 0.0f, 1.0f),
        GVector3(0.57735026f, 0.57735026f, -0.57735026f),
    };
    for (const GVector3& p : points)
    {
        tree.ContainsPoint(p);
        for (const GVector3& d : directions)
        {
            GVector3 hit;
            const GVector3 origin = p - d * 50.0f;
            tree.Query(GRay(origin, d), &hit);
            tree.QuerySegment(GRaySegment(origin, d, 100.0f), &hit);
            tree.IntersectSegment(origin, p + d * 50.0f, &hit);
        }
    }
    GArray<GConvexPoly> cells;
    tree.GetBoundingPolys(cells);
    return 0;
}
