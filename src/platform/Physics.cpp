/*
 * Turns vertex and triangle arrays into a tagged, versioned stream ("cooking") and builds Bullet
 * collision shapes back from such a stream. Cooking checks the whole description before it writes,
 * and creation checks every value again as it reads, because the stream may come from anywhere.
 * Triangle meshes keep their triangles, while convex meshes are reduced to the corners of their
 * hull. Cooking works only between InitCooking and CloseCooking; creating and releasing meshes do
 * not depend on it. Both kinds of mesh answer rays through the same test, and the functions at the
 * end hand out the Bullet objects behind the interfaces.
 */
#include "platform/Physics.h"

#include <LinearMath/btConvexHullComputer.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/D3DTypes.h"
#include "platform/PhysicsDetail.h"

namespace Platform
{
namespace
{
// Stored after the tag and compared on reading. Changing the layout calls for a new number, so
// that older data is refused instead of misread.
constexpr uint32 kCookedVersion = 1;

// Different tags keep the two formats apart: a cooked convex mesh given to CreateTriangleMesh
// fails at its first value.
constexpr uint32 kTriangleMeshTag = MakeFourCC('T', 'M', 'S', 'H');
constexpr uint32 kConvexMeshTag = MakeFourCC('C', 'V', 'X', 'M');

// Point i of a descriptor's array, read without assuming alignment.
btVector3 DescPoint(const void* points, uint32 stride, uint32 i)
{
    float xyz[3];
    std::memcpy(xyz, static_cast<const uint8*>(points) + size_t(i) * stride, sizeof xyz);
    return btVector3(xyz[0], xyz[1], xyz[2]);
}

// Copies three 32-bit indices, like DescPoint without assuming alignment.
void DescTriangle(const void* triangles, uint32 stride, uint32 i, uint32 corners[3])
{
    std::memcpy(corners, static_cast<const uint8*>(triangles) + size_t(i) * stride, 3 * sizeof(uint32));
}

// The checks both kinds of cooking share.
bool UsableDesc(const GPhysicsMeshDesc& desc)
{
    // Three 4-byte values need a stride of at least 12. A larger one lets points sit inside bigger
    // vertices: with a stride of 32, point 2 is read at byte 64.
    if (desc.NumVertices == 0 || desc.NumTriangles == 0 || desc.Points == nullptr ||
        desc.Triangles == nullptr || desc.PointStrideBytes < 12 || desc.TriangleStrideBytes < 12)
        return false;
    for (uint32 i = 0; i < desc.NumVertices; ++i)
    {
        const btVector3 p = DescPoint(desc.Points, desc.PointStrideBytes, i);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
            return false;
    }
    for (uint32 t = 0; t < desc.NumTriangles; ++t)
    {
        uint32 corners[3];
        DescTriangle(desc.Triangles, desc.TriangleStrideBytes, t, corners);
        // Indices count from 0, so 8 vertices allow 0 to 7. CreateTriangleMesh applies the same
        // limit, so what is cooked here passes there.
        if (corners[0] >= desc.NumVertices || corners[1] >= desc.NumVertices ||
            corners[2] >= desc.NumVertices)
            return false;
    }
    return true;
}

// Writes x, y, z in the order ReadPoints expects; the fourth component of Bullet's vector is left
// out.
void StorePoint(GPhysicsStream& stream, const btVector3& p)
{
    stream.storeFloat(float(p.x())).storeFloat(float(p.y())).storeFloat(float(p.z()));
}

// Reads a cooked head up to its flags; false when the tag or the version
// is not ours.
bool ReadHead(GPhysicsStream& stream, uint32 tag, uint32& flags)
{
    // The version is read only when the tag matches. The stream is not rewound on a failure.
    if (stream.readDword() != tag || stream.readDword() != kCookedVersion)
        return false;
    flags = stream.readDword();
    return true;
}

// Points read one by one, so that a count larger than the data ends in the
// stream's own read error rather than in a large allocation.
bool ReadPoints(GPhysicsStream& stream, uint32 count, std::vector<btScalar>& xyz)
{
    for (uint32 i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
        {
            const float value = stream.readFloat();
            // A NaN or an infinity would spoil the bounds Bullet computes, so it refuses the whole
            // mesh. The array may then hold some of the points, which the callers throw away.
            if (!std::isfinite(value))
                return false;
            xyz.push_back(value);
        }
    return true;
}

// Tests one shape without a collision world. The temporary object keeps its identity transform, so
// the ray and the hit are in the mesh's own space. On a miss the hit is left as it was.
bool RayTest(const btCollisionShape& shape, const float from[3], const float to[3], GPhysicsRayHit& hit)
{
    btCollisionObject object;
    object.setCollisionShape(const_cast<btCollisionShape*>(&shape));
    const btVector3 start(from[0], from[1], from[2]);
    const btVector3 end(to[0], to[1], to[2]);
    btCollisionWorld::ClosestRayResultCallback result(start, end);
    btTransform startTransform, endTransform;
    startTransform.setIdentity();
    startTransform.setOrigin(start);
    endTransform.setIdentity();
    endTransform.setOrigin(end);
    btCollisionWorld::rayTestSingle(startTransform, endTransform, &object, &shape, object.getWorldTransform(),
                                    result);
    if (!result.hasHit())
        return false;
    // The part of the way from start to end: a ray from z = 10 to z = -10 that meets a surface at
    // z = 5 gives 0.25.
    hit.Fraction = float(result.m_closestHitFraction);
    for (int c = 0; c < 3; ++c)
    {
        hit.Point[c] = float(result.m_hitPointWorld[c]);
        hit.Normal[c] = float(result.m_hitNormalWorld[c]);
    }
    return true;
}

class GBulletTriangleMesh final : public GPhysicsTriangleMesh
{
public:
    GBulletTriangleMesh(uint32 flags, std::vector<btScalar> points, std::vector<int> indices)
        : Flags(flags), Points(std::move(points)), Indices(std::move(indices))
    {
        // Only the members may be used in this body: the parameters with nearly the same names
        // have been moved from.
        btIndexedMesh part;
        part.m_numTriangles = int(Indices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(Indices.data());
        part.m_triangleIndexStride = 3 * sizeof(int);
        part.m_numVertices = int(Points.size() / 3);
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(Points.data());
        part.m_vertexStride = 3 * sizeof(btScalar);
        // PHY_INTEGER stands for 32-bit indices, matching the int array. The vertex type stays at
        // btIndexedMesh's default, which follows btScalar.
        Array.addIndexedMesh(part, PHY_INTEGER);
        // Builds the bounding tree at once, so the arrays must be filled and registered before
        // this line. The flag asks for a tree with quantized bounds.
        Shape = std::make_unique<btBvhTriangleMeshShape>(&Array, true);
    }

    uint32 GetVertexCount() const override { return uint32(Points.size() / 3); }
    uint32 GetTriangleCount() const override { return uint32(Indices.size() / 3); }
    void GetPoint(uint32 i, float point[3]) const override
    {
        for (int c = 0; c < 3; ++c)
            point[c] = float(Points[size_t(i) * 3 + size_t(c)]);
    }
    uint32 GetFlags() const override { return Flags; }
    bool RayCast(const float from[3], const float to[3], GPhysicsRayHit& hit) const override
    {
        return RayTest(*Shape, from, to, hit);
    }
    // The mesh keeps ownership: the shape must not be used once the mesh is released.
    btCollisionShape& GetShape() { return *Shape; }

private:
    uint32 Flags;
    // The shape reads these arrays in place.
    std::vector<btScalar> Points;
    std::vector<int> Indices;
    // Shape refers to this array and this array to the two vectors above. Members are destroyed in
    // reverse order, so nothing is freed while something still refers to it; keep the order of
    // these declarations.
    btTriangleIndexVertexArray Array;
    std::unique_ptr<btBvhTriangleMeshShape> Shape;
};

class GBulletConvexMesh final : public GPhysicsConvexMesh
{
public:
    // Bullet copies the points into the shape, so the caller's vector may go away afterwards. The
    // stride says they are packed in threes, where Bullet's default expects whole btVector3
    // values.
    GBulletConvexMesh(uint32 flags, const std::vector<btScalar>& points)
        : Flags(flags), Shape(points.data(), int(points.size() / 3), int(3 * sizeof(btScalar)))
    {
        // The cooked points are the hull itself: no collision margin around it.
        Shape.setMargin(0);
    }

    uint32 GetVertexCount() const override { return uint32(Shape.getNumPoints()); }
    void GetPoint(uint32 i, float point[3]) const override
    {
        const btVector3& p = Shape.getUnscaledPoints()[i];
        for (int c = 0; c < 3; ++c)
            point[c] = float(p[c]);
    }
    uint32 GetFlags() const override { return Flags; }
    bool RayCast(const float from[3], const float to[3], GPhysicsRayHit& hit) const override
    {
        return RayTest(Shape, from, to, hit);
    }

private:
    uint32 Flags;
    btConvexHullShape Shape;
};

// Six times the volume enclosed by the hull's faces.
btScalar HullVolume6(const btConvexHullComputer& hull)
{
    btScalar sum = 0;
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        // Splits the face into a fan of triangles around its first corner a. A face with corners
        // 0, 1, 2, 3 adds (0, 1, 2) and (0, 2, 3), and the loop stops at the edge that returns to
        // 0. Each a · (b × c) is six times the signed volume of the tetrahedron between that
        // triangle and the origin; the parts outside the hull cancel out.
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btVector3& a = hull.vertices[first->getSourceVertex()];
        for (const btConvexHullComputer::Edge* e = first->getNextEdgeOfFace();
             e->getTargetVertex() != first->getSourceVertex(); e = e->getNextEdgeOfFace())
            sum += a.dot(hull.vertices[e->getSourceVertex()].cross(hull.vertices[e->getTargetVertex()]));
    }
    // The sign depends only on which way round the faces run.
    return std::fabs(sum);
}

// Meshes are handed out as plain pointers and come back through the Release methods. The SDK keeps
// no list of them, only their number.
class GBulletPhysicsSDK final : public GPhysicsSDK
{
public:
    GBulletPhysicsSDK(uint32 version, GPhysicsOutputStream* output,
                      std::unique_ptr<btDefaultCollisionConfiguration> configuration)
        : Version(version), Output(output), Configuration(std::move(configuration))
    {
    }
    ~GBulletPhysicsSDK() override { CloseCooking(); }

    uint32 GetVersion() const override { return Version; }

    bool InitCooking() override
    {
        // Cooked meshes are our own byte format built from Bullet's shapes,
        // so cooking needs nothing beyond the SDK's shared configuration.
        Cooking = Configuration != nullptr;
        return Cooking;
    }
    bool IsCookingInitialized() const override { return Cooking; }
    // Ends cooking only; meshes already made stay valid and new ones can still be created from
    // streams.
    void CloseCooking() override { Cooking = false; }
    GPhysicsOutputStream* GetOutputStream() const override { return Output; }

    // Writes 5 head values, then 3 per vertex and 3 per triangle: 4 vertices and 2 triangles make
    // 5 + 12 + 6 = 23 values. CreateTriangleMesh reads them in this same order, so the two must
    // change together. A refused description leaves the stream untouched.
    bool CookTriangleMesh(const GPhysicsTriangleMeshDesc& desc, GPhysicsStream& stream) override
    {
        if (!Cooking || !UsableDesc(desc))
            return false;
        stream.storeDword(kTriangleMeshTag).storeDword(kCookedVersion).storeDword(desc.Flags);
        stream.storeDword(desc.NumVertices).storeDword(desc.NumTriangles);
        for (uint32 i = 0; i < desc.NumVertices; ++i)
            StorePoint(stream, DescPoint(desc.Points, desc.PointStrideBytes, i));
        for (uint32 t = 0; t < desc.NumTriangles; ++t)
        {
            uint32 corners[3];
            DescTriangle(desc.Triangles, desc.TriangleStrideBytes, t, corners);
            stream.storeDword(corners[0]).storeDword(corners[1]).storeDword(corners[2]);
        }
        return true;
    }

    // The hull comes from the points alone. The triangles must be valid to pass UsableDesc but
    // have no influence on the result, and points inside the hull disappear.
    bool CookConvexMesh(const GPhysicsConvexMeshDesc& desc, GPhysicsStream& stream) override
    {
        if (!Cooking || !UsableDesc(desc))
            return false;
        std::vector<float> points;
        points.reserve(size_t(desc.NumVertices) * 3);
        // Point 0 exists because UsableDesc refuses an empty description.
        btVector3 low = DescPoint(desc.Points, desc.PointStrideBytes, 0), high = low;
        for (uint32 i = 0; i < desc.NumVertices; ++i)
        {
            const btVector3 p = DescPoint(desc.Points, desc.PointStrideBytes, i);
            low.setMin(p);
            high.setMax(p);
            points.insert(points.end(), {float(p.x()), float(p.y()), float(p.z())});
        }
        btConvexHullComputer hull;
        // The two zeros ask for no shrinking, so the hull keeps its full size.
        hull.compute(points.data(), int(3 * sizeof(float)), int(desc.NumVertices), 0, 0);
        // A hull flatter than a millionth of its box has no volume to collide with.
        const btVector3 size = high - low;
        // Both sides are six times a volume, hence 6e-6. A unit cube gives 6 against 0.000006 and
        // passes. Points in one plane of constant z give 0 against 0, which the "<=" refuses.
        // Fewer than 4 corners cannot enclose anything.
        if (hull.vertices.size() < 4 || HullVolume6(hull) <= 6e-6f * size.x() * size.y() * size.z())
            return false;
        // Corners of a hull of points near the largest float can lie beyond
        // it; the reader refuses those, so they are not written.
        for (int i = 0; i < hull.vertices.size(); ++i)
            for (int c = 0; c < 3; ++c)
                if (!std::isfinite(float(hull.vertices[i][c])))
                    return false;
        // Written only after the last check, so a refused hull adds nothing to the stream. There
        // is one count and no triangles, since the shape is rebuilt from its corners.
        stream.storeDword(kConvexMeshTag).storeDword(kCookedVersion).storeDword(desc.Flags);
        stream.storeDword(uint32(hull.vertices.size()));
        for (int i = 0; i < hull.vertices.size(); ++i)
            StorePoint(stream, hull.vertices[i]);
        return true;
    }

    GPhysicsTriangleMesh* CreateTriangleMesh(GPhysicsStream& stream) override
    {
        uint32 flags = 0;
        if (!ReadHead(stream, kTriangleMeshTag, flags))
            return nullptr;
        const uint32 vertices = stream.readDword();
        const uint32 triangles = stream.readDword();
        // Bullet counts in int, and three values per item must fit too: INT32_MAX / 3 is
        // 715827882, and three times that is 2147483646. It also keeps 3 * triangles below from
        // wrapping.
        if (vertices == 0 || triangles == 0 || vertices > uint32(INT32_MAX / 3) ||
            triangles > uint32(INT32_MAX / 3))
            return nullptr;
        std::vector<btScalar> points;
        if (!ReadPoints(stream, vertices, points))
            return nullptr;
        std::vector<int> indices;
        for (uint32 i = 0; i < 3 * triangles; ++i)
        {
            const uint32 index = stream.readDword();
            // Bullet would read outside the point array through such an index. Passing this test
            // also means the value fits an int.
            if (index >= vertices)
                return nullptr;
            indices.push_back(int(index));
        }
        GPhysicsTriangleMesh* mesh = new GBulletTriangleMesh(flags, std::move(points), std::move(indices));
        // Counted only once the mesh exists, so a refused stream leaves the count alone.
        ++MeshCount;
        return mesh;
    }

    GPhysicsConvexMesh* CreateConvexMesh(GPhysicsStream& stream) override
    {
        uint32 flags = 0;
        if (!ReadHead(stream, kConvexMeshTag, flags))
            return nullptr;
        const uint32 vertices = stream.readDword();
        // The same minimum of 4 corners as in cooking. The hull is not computed again here: the
        // stored points are taken as its corners.
        if (vertices < 4 || vertices > uint32(INT32_MAX / 3))
            return nullptr;
        std::vector<btScalar> points;
        if (!ReadPoints(stream, vertices, points))
            return nullptr;
        GPhysicsConvexMesh* mesh = new GBulletConvexMesh(flags, points);
        ++MeshCount;
        return mesh;
    }

    void ReleaseTriangleMesh(GPhysicsTriangleMesh& mesh) override { Release(mesh); }
    void ReleaseConvexMesh(GPhysicsConvexMesh& mesh) override { Release(mesh); }
    int GetMeshCount() const override { return MeshCount; }
    btCollisionConfiguration* GetConfiguration() { return Configuration.get(); }

private:
    // The reference is dead after this call. Each mesh goes through here exactly once, or the
    // count no longer matches the meshes in use.
    void Release(GPhysicsMesh& mesh)
    {
        delete &mesh;
        --MeshCount;
    }

    uint32 Version;
    // Not owned: the stream has to live as long as callers may ask for it.
    GPhysicsOutputStream* Output;
    // Shared by every physics scene: collision algorithm pools and the
    // default collision dispatch table.
    std::unique_ptr<btDefaultCollisionConfiguration> Configuration;
    bool Cooking = false;
    int MeshCount = 0;
};
} // namespace

// The configuration stays the SDK's property. Another implementation of the interface gives null.
btCollisionConfiguration* GetCollisionConfiguration(GPhysicsSDK& sdk)
{
    GBulletPhysicsSDK* own = dynamic_cast<GBulletPhysicsSDK*>(&sdk);
    return own != nullptr ? own->GetConfiguration() : nullptr;
}

btCollisionShape* GetMeshShape(GPhysicsTriangleMesh& mesh)
{
    GBulletTriangleMesh* own = dynamic_cast<GBulletTriangleMesh*>(&mesh);
    return own != nullptr ? &own->GetShape() : nullptr;
}

// Tells whether a mesh was made by this Bullet implementation, by its actual type.
bool IsOwnConvexMesh(const GPhysicsConvexMesh& mesh)
{
    return dynamic_cast<const GBulletConvexMesh*>(&mesh) != nullptr;
}

std::unique_ptr<GPhysicsSDK> CreatePhysicsSDK(uint32 version, GPhysicsOutputStream* output)
{
    // Only the top byte has to agree: 0x02030400 and 0x02080000 both give 2 and match each other.
    // The lower bytes are merely kept for GetVersion.
    if ((version >> 24) != (kPhysicsSDKVersion >> 24))
    {
        if (output != nullptr)
        {
            char text[128];
            std::snprintf(text, sizeof text, "Wrong version: SDK version is 0x%08X, caller version is 0x%08X",
                          kPhysicsSDKVersion, version);
            output->reportError(PHYSICS_INVALID_OPERATION, text, __FILE__, __LINE__);
        }
        return nullptr;
    }
    // The nothrow form returns null when this allocation fails, so the failure can be reported to
    // the output stream instead of being thrown.
    std::unique_ptr<btDefaultCollisionConfiguration> configuration(new (std::nothrow)
                                                                       btDefaultCollisionConfiguration());
    if (configuration == nullptr)
    {
        if (output != nullptr)
            output->reportError(PHYSICS_OUT_OF_MEMORY, "Cannot allocate the collision configuration",
                                __FILE__, __LINE__);
        return nullptr;
    }
    // The new SDK cannot cook yet; that takes a call to InitCooking.
    return std::make_unique<GBulletPhysicsSDK>(version, output, std::move(configuration));
}
} // namespace Platform
