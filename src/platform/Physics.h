#pragma once
// The physics SDK object: the one process-wide physics library instance
// the engine creates at start-up, with its mesh cooking, backed by Bullet.
// Everything the SDK has to say goes to an output stream the caller gives
// (GPhysicsOutputStream); the SDK never prints or shows boxes itself.
//
// Meshes are cooked from a descriptor into bytes written through a
// GPhysicsStream, and made from such bytes by the SDK. The cooked bytes are
// our own layout (below), every number passed through the stream's typed
// calls so that the stream decides the byte order. Scenes and actors are
// built on this object by the scene code.
//
// Cooked triangle mesh: tag "TMSH", version 1, flags, vertex count V,
// triangle count T (u32 each); V points of three f32; T triangles of three
// u32 vertex indices. Cooked convex mesh: tag "CVXM", version 1, flags,
// vertex count V (u32 each); the V points (three f32 each) of the convex
// hull of the descriptor's points.

#include <memory>

#include "platform/Types.h"

namespace Platform
{
// The SDK's version word: major, minor and patch level, one byte each from
// the top. A caller built against another major version is refused.
constexpr uint32 MakePhysicsVersion(uint32 major, uint32 minor, uint32 patch)
{
    return (major << 24) | (minor << 16) | (patch << 8);
}
constexpr uint32 kPhysicsSDKVersion = MakePhysicsVersion(2, 5, 1);

// Codes of GPhysicsOutputStream::reportError.
enum GPhysicsErrorCode : int32
{
    PHYSICS_NO_ERROR = 0,
    PHYSICS_INVALID_PARAMETER = 1,
    PHYSICS_INVALID_OPERATION = 2,
    PHYSICS_OUT_OF_MEMORY = 3,
    PHYSICS_INTERNAL_ERROR = 4,
    PHYSICS_ASSERTION = 5,
    PHYSICS_DB_INFO = 205,
    PHYSICS_DB_WARNING = 206,
    PHYSICS_DB_PRINT = 207,
};

// What the SDK does after an assertion it reported.
enum GPhysicsAssertResponse : int32
{
    PHYSICS_AR_CONTINUE = 0,
    PHYSICS_AR_IGNORE = 1,
    PHYSICS_AR_BREAK = 2,
};

// The SDK's error output, implemented by the program. Method names follow
// the SDK interface the game was written against.
class GPhysicsOutputStream
{
public:
    virtual void reportError(int32 code, const char* message, const char* file, int line) = 0;
    virtual GPhysicsAssertResponse reportAssertViolation(const char* message, const char* file, int line) = 0;
    virtual void print(const char* message) = 0;
    virtual ~GPhysicsOutputStream() = default;
};

// The stream the cooking writes into and the SDK reads cooked meshes from,
// implemented by the program. Reads that run past the data throw whatever
// the program's stream throws; the SDK lets it pass. Method names follow
// the SDK interface the game was written against.
class GPhysicsStream
{
public:
    virtual ~GPhysicsStream() = default;
    virtual uint8 readByte() = 0;
    virtual uint16 readWord() = 0;
    virtual uint32 readDword() = 0;
    virtual float readFloat() = 0;
    virtual double readDouble() = 0;
    virtual void readBuffer(void* buffer, uint32 size) = 0;
    virtual GPhysicsStream& storeByte(uint8 value) = 0;
    virtual GPhysicsStream& storeWord(uint16 value) = 0;
    virtual GPhysicsStream& storeDword(uint32 value) = 0;
    virtual GPhysicsStream& storeFloat(float value) = 0;
    virtual GPhysicsStream& storeDouble(double value) = 0;
    virtual GPhysicsStream& storeBuffer(const void* buffer, uint32 size) = 0;
};

// A mesh to cook: NumVertices points of three floats, PointStrideBytes
// bytes apart, and NumTriangles triangles of three u32 vertex indices,
// TriangleStrideBytes apart. Flags are kept with the cooked mesh as they
// are given; the SDK attaches no meaning to them. A triangle mesh keeps
// both arrays; a convex mesh keeps only the points' convex hull, the
// triangles are checked but not stored.
struct GPhysicsMeshDesc
{
    uint32 NumVertices = 0;
    uint32 NumTriangles = 0;
    uint32 PointStrideBytes = 12;
    uint32 TriangleStrideBytes = 12;
    const void* Points = nullptr;
    const void* Triangles = nullptr;
    uint32 Flags = 0;
};
using GPhysicsTriangleMeshDesc = GPhysicsMeshDesc;
using GPhysicsConvexMeshDesc = GPhysicsMeshDesc;

// Where a ray first meets a shape: the fraction of the way from its start
// to its end, the point and the shape's outward normal there.
struct GPhysicsRayHit
{
    float Fraction = 1.0f;
    float Point[3] = {0.0f, 0.0f, 0.0f};
    float Normal[3] = {0.0f, 0.0f, 0.0f};
};

// A mesh made by the SDK from cooked bytes. Released through the SDK.
class GPhysicsMesh
{
public:
    virtual ~GPhysicsMesh() = default;
    virtual uint32 GetVertexCount() const = 0;
    // Point i as it was cooked (i below the vertex count).
    virtual void GetPoint(uint32 i, float point[3]) const = 0;
    virtual uint32 GetFlags() const = 0;
    // The first hit of the segment from `from` to `to` with the mesh placed
    // at the origin; false when it misses.
    virtual bool RayCast(const float from[3], const float to[3], GPhysicsRayHit& hit) const = 0;
};

class GPhysicsTriangleMesh : public GPhysicsMesh
{
public:
    virtual uint32 GetTriangleCount() const = 0;
};

class GPhysicsConvexMesh : public GPhysicsMesh
{
};

class GPhysicsSDK
{
public:
    virtual ~GPhysicsSDK() = default;
    // The version word the SDK was created with.
    virtual uint32 GetVersion() const = 0;
    // Prepares mesh cooking; true when cooking can be used. Calling it again
    // is harmless.
    virtual bool InitCooking() = 0;
    virtual bool IsCookingInitialized() const = 0;
    // Ends mesh cooking (also done when the SDK is released).
    virtual void CloseCooking() = 0;
    // The output stream the SDK reports to (null when none was given).
    virtual GPhysicsOutputStream* GetOutputStream() const = 0;

    // Cooking writes the cooked bytes to `stream` and answers true; it
    // answers false, having written nothing, when cooking is not
    // initialised or the descriptor is unusable: no points or triangles, a
    // stride below 12, an index outside the points, a point that is not
    // finite, or (convex) points whose hull has no volume.
    virtual bool CookTriangleMesh(const GPhysicsTriangleMeshDesc& desc, GPhysicsStream& stream) = 0;
    virtual bool CookConvexMesh(const GPhysicsConvexMeshDesc& desc, GPhysicsStream& stream) = 0;
    // A mesh made from cooked bytes read from `stream`; null when they are
    // not a cooked mesh of that kind. What the stream throws passes through.
    virtual GPhysicsTriangleMesh* CreateTriangleMesh(GPhysicsStream& stream) = 0;
    virtual GPhysicsConvexMesh* CreateConvexMesh(GPhysicsStream& stream) = 0;
    virtual void ReleaseTriangleMesh(GPhysicsTriangleMesh& mesh) = 0;
    virtual void ReleaseConvexMesh(GPhysicsConvexMesh& mesh) = 0;
    // Meshes made and not yet released.
    virtual int GetMeshCount() const = 0;
};

// Creates the SDK for a caller built against `version` (kPhysicsSDKVersion).
// Null when the SDK cannot be created: a version of another major number
// (reported to `output` as PHYSICS_INVALID_OPERATION) or a failed
// allocation of its shared resources.
std::unique_ptr<GPhysicsSDK> CreatePhysicsSDK(uint32 version, GPhysicsOutputStream* output);
} // namespace Platform
