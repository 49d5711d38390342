// Fuzz target: cooked physics meshes read by the physics SDK the engine
// makes, through the engine's stream wrapper, then hit by rays. The first byte chooses a
// triangle (even) or convex (odd) mesh, the rest is the cooked bytes. A
// damaged mesh is refused (null, or the stream's GError at its end); a read
// one answers ray casts with hits on the segment, and a convex mesh's points
// cook and read back again.

#include <cmath>
#include <vector>

#include "FuzzSupport.h"
#include "engine/model/NxStreamWrapper.h"

namespace
{
void CastRays(const Platform::GPhysicsMesh& mesh)
{
    const uint32 count = mesh.GetVertexCount();
    FUZZ_CHECK(count > 0);
    float low[3], high[3];
    mesh.GetPoint(0, low);
    mesh.GetPoint(0, high);
    for (uint32 i = 1; i < count && i < 4096; ++i)
    {
        float p[3];
        mesh.GetPoint(i, p);
        for (int a = 0; a < 3; ++a)
            low[a] = std::fmin(low[a], p[a]), high[a] = std::fmax(high[a], p[a]);
    }
    for (int a = 0; a < 3; ++a)
    {
        float from[3], to[3];
        for (int b = 0; b < 3; ++b)
            from[b] = to[b] = 0.5f * low[b] + 0.5f * high[b];
        from[a] = low[a] - 1.0f;
        to[a] = high[a] + 1.0f;
        Platform::GPhysicsRayHit hit;
        if (mesh.RayCast(from, to, hit))
            FUZZ_CHECK(!(hit.Fraction < 0.0f) && !(hit.Fraction > 1.0f));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const std::unique_ptr<Platform::GPhysicsSDK> made = [] {
        std::unique_ptr<Platform::GPhysicsSDK> sdk =
            Platform::CreatePhysicsSDK(Platform::kPhysicsSDKVersion, nullptr);
        FUZZ_CHECK(sdk != nullptr && sdk->InitCooking());
        return sdk;
    }();
    Platform::GPhysicsSDK& sdk = *made;
    std::unique_ptr<GStreamBuffer2> stream = FuzzStream(data + 1, size - 1);
    NxStreamWrapper wrapper(*stream);
    const int before = sdk.GetMeshCount();
    if (data[0] % 2 == 0)
    {
        Platform::GPhysicsTriangleMesh* mesh = nullptr;
        if (!FuzzAccepts([&] { mesh = sdk.CreateTriangleMesh(wrapper); }) || mesh == nullptr)
        {
            FUZZ_CHECK(sdk.GetMeshCount() == before);
            return 0;
        }
        FUZZ_CHECK(mesh->GetTriangleCount() > 0);
        CastRays(*mesh);
        sdk.ReleaseTriangleMesh(*mesh);
    }
    else
    {
        Platform::GPhysicsConvexMesh* mesh = nullptr;
        if (!FuzzAccepts([&] { mesh = sdk.CreateConvexMesh(wrapper); }) || mesh == nullptr)
        {
            FUZZ_CHECK(sdk.GetMeshCount() == before);
            return 0;
        }
        CastRays(*mesh);
        // Cooked again from its own points: a hull that reads back.
        std::vector<float> points(size_t(mesh->GetVertexCount()) * 3);
        for (uint32 i = 0; i < mesh->GetVertexCount(); ++i)
            mesh->GetPoint(i, &points[size_t(i) * 3]);
        Platform::GPhysicsConvexMeshDesc desc;
        desc.NumVertices = mesh->GetVertexCount();
        desc.Points = points.data();
        // Checked but not kept by a convex cook.
        const uint32 triangle[3] = {0, 1, 2};
        desc.NumTriangles = 1;
        desc.Triangles = triangle;
        desc.Flags = mesh->GetFlags();
        GStreamBuffer cooked;
        NxStreamWrapper writer(cooked);
        if (sdk.CookConvexMesh(desc, writer))
        {
            cooked.Rewind();
            NxStreamWrapper reader(cooked);
            Platform::GPhysicsConvexMesh* again = sdk.CreateConvexMesh(reader);
            FUZZ_CHECK(again != nullptr);
            FUZZ_CHECK(again->GetVertexCount() <= mesh->GetVertexCount());
            FUZZ_CHECK(again->GetFlags() == mesh->GetFlags());
            sdk.ReleaseConvexMesh(*again);
        }
        sdk.ReleaseConvexMesh(*mesh);
    }
    FUZZ_CHECK(sdk.GetMeshCount() == before);
    return 0;
}
