// A model prototype's physics data: its collision nodes cooked into SDK
// meshes on first request, in the node's frame after the model's axis
// matrix and scale (the frame the scene places bodies in).

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/geometry/ConvexPoly.h"
#include "core/io/Stream.h"
#include "engine/include/Engine.h"
#include "engine/model/ModelPacker.h"
#include "engine/model/NxStreamWrapper.h"
#include "engine/model/PModel.h"

namespace
{
constexpr const char* kPModelPhysicsSource = "resources/PModelPhysics";
constexpr const char* kFunction = "GPModel::GetPhysicsData";
// Cells thinner than this (in the scaled, converted space) are not worth a
// body of their own.
constexpr float kMinimumPieceVolume = 0.03f;
constexpr int kManyPieces = 500;

// Sets the location before the panic so that the message carries the line passed by the caller.
// Fixed messages arrive as text behind a "%s" format, which keeps a percent sign in them from
// being read as a conversion.
[[noreturn]] void Stop(int line, const char* format, const char* text = "")
{
    GLogger::SetLocation(kPModelPhysicsSource, line, kFunction);
    GLogger::Panic(format, text);
}

// Either returns a usable reference or stops the program, so the cooking methods use the result
// without a null check.
Platform::GPhysicsSDK& SDK()
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr || engine->GetPhysicsSDK() == nullptr)
        Stop(__LINE__, "%s", "No physics SDK");
    return *engine->GetPhysicsSDK();
}

// Volume of the fanned faces of a piece (any winding).
float PieceVolume(const GArray<GVector3>& points, const GArray<uint32>& triangles)
{
    GIndexedMesh mesh;
    mesh.Vertices = points;
    // Narrowing to 16 bits loses nothing because the caller turns away pieces with more than 65535
    // points before calling this.
    for (uint32 index : triangles)
        mesh.Indices.Add(uint16(index));
    float volume = 0.0f;
    GVector3 centre(0.0f, 0.0f, 0.0f);
    GMatrix3 inertia;
    inertia.SetIdentity();
    mesh.ComputeMassProperties(&volume, &centre, inertia.m);
    // The signed sum turns negative when the faces wind the other way, as they do after a
    // mirroring matrix, so only the magnitude is compared.
    return volume < 0.0f ? -volume : volume;
}
} // namespace

// Applies the node's local matrix, then the model's axis matrix, then Scale. The whole array is
// multiplied, so the node's offset scales together with its shape.
GMatrix3 GPModel::GetPhysicsMatrix(const GPNodeProp& node) const
{
    GMatrix3 m;
    node.Local.Multiply(m, GetModelAxisMatrix(NegateZ));
    for (float& value : m.m)
        value *= Scale;
    return m;
}

void GPModel::CookTriangleMesh(const GPNodeProp& node, const GMatrix3& m, bool hardware)
{
    const GIndexedMesh& proxy = *node.ProxyMesh;
    GArray<GVector3> points;
    for (const GVector3& p : proxy.Vertices)
        points.Add(m.TransformPoint(p));
    // The proxy is wound for the mass integrals; the SDK wants the other
    // winding.
    GArray<uint32> triangles;
    // Swapping the last two corners turns 0 1 2 into 0 2 1. The i + 2 bound drops an incomplete
    // triple at the end: seven indices give two triangles.
    for (int i = 0; i + 2 < proxy.Indices.GetCount(); i += 3)
    {
        triangles.Add(proxy.Indices[i]);
        triangles.Add(proxy.Indices[i + 2]);
        triangles.Add(proxy.Indices[i + 1]);
    }
    // The description only points into the two local arrays, so they have to stay alive and
    // unchanged until cooking is done.
    Platform::GPhysicsTriangleMeshDesc desc;
    desc.NumVertices = uint32(points.GetCount());
    desc.NumTriangles = uint32(triangles.GetCount() / 3);
    desc.Points = points.GetData();
    desc.Triangles = triangles.GetData();
    desc.Flags = hardware ? 4 : 0;
    Platform::GPhysicsSDK& sdk = SDK();
    GStreamBuffer buffer;
    NxStreamWrapper stream(buffer);
    // An empty result counts as a failure even when the SDK reports success. A node has just this
    // one triangle mesh, so failure stops the program, whereas a failed convex piece is skipped.
    if (!sdk.CookTriangleMesh(desc, stream) || buffer.GetSize() == 0)
        Stop(__LINE__, "%s", "NxCookTriangleMesh failed");
    // Cooking wrote through the same buffer that creation reads, so the position must go back to
    // the start first.
    buffer.Rewind();
    node.Physics->TriangleMesh = sdk.CreateTriangleMesh(stream);
    if (node.Physics->TriangleMesh == nullptr)
        Stop(__LINE__, "%s", "Error creating terrain mesh");
}

void GPModel::CookConvexMeshes(const GPNodeProp& node, const GMatrix3& m)
{
    GArray<GConvexPoly> pieces;
    node.BSP->GetBoundingPolys(pieces);
    // This only warns: a node with 500 cells or more is still cooked in full.
    if (pieces.GetCount() >= kManyPieces)
    {
        G_LOG_LOCATION(kPModelPhysicsSource, kFunction);
        GLogger::Warning("Model '%s' collision '%s' has %d convex parts", Name.CStr(), node.Name.CStr(),
                         pieces.GetCount());
    }
    Platform::GPhysicsSDK& sdk = SDK();
    for (const GConvexPoly& piece : pieces)
    {
        GArray<GVector3> points;
        for (const GConvexPolyVertex& vertex : piece.Vertices)
            points.Add(m.TransformPoint(vertex.Point));
        GArray<uint32> triangles;
        // Fans each polygon from its first vertex: five vertices give (0,1,2), (0,2,3) and
        // (0,3,4), and a face with fewer than three gives nothing.
        for (const GConvexPolyFace& face : piece.Faces)
            for (int k = 2; k < face.Count; ++k)
            {
                triangles.Add(uint32(face.Vertices[0]));
                triangles.Add(uint32(face.Vertices[k - 1]));
                triangles.Add(uint32(face.Vertices[k]));
            }
        // The point count has to be tested first because PieceVolume narrows the indices. The
        // volume is taken after the matrix: with a Scale of 0.1 and no other scaling, a cell of 20
        // units shrinks to 0.02 and is skipped.
        if (points.GetCount() > 65535 || PieceVolume(points, triangles) < kMinimumPieceVolume)
            continue;
        Platform::GPhysicsConvexMeshDesc desc;
        desc.NumVertices = uint32(points.GetCount());
        desc.NumTriangles = uint32(triangles.GetCount() / 3);
        desc.Points = points.GetData();
        desc.Triangles = triangles.GetData();
        GStreamBuffer buffer;
        NxStreamWrapper stream(buffer);
        if (!sdk.CookConvexMesh(desc, stream) || buffer.GetSize() == 0)
            continue;
        buffer.Rewind();
        Platform::GPhysicsConvexMesh* mesh = nullptr;
        // An error thrown while the cooked data is read back becomes a panic that carries its
        // text.
        try
        {
            mesh = sdk.CreateConvexMesh(stream);
        }
        catch (const GError& error)
        {
            Stop(__LINE__, "Stream error around createConvexMesh: %s", error.What());
        }
        if (mesh == nullptr)
            Stop(__LINE__, "%s", "Error creating convex mesh");
        node.Physics->ConvexMeshes.Add(mesh);
    }
}

GPModelPhysics* GPModel::GetPhysicsData(int node, bool hardware)
{
    if (node < 0 || node >= Nodes.GetCount())
        return nullptr;
    const GPNodeProp& prop = Nodes[node];
    GPModelPhysics* physics = prop.Physics;
    if (physics == nullptr || physics->Computed)
        return physics;
    // Marked before cooking, so a node whose cells are all skipped is not cooked again. It also
    // means that hardware matters only on the call that cooks.
    physics->Computed = true;
    GLogger::Message(1, "Calculating physics polys for collider: %s", prop.Name.CStr());
    const GMatrix3 m = GetPhysicsMatrix(prop);
    // A proxy mesh takes precedence over a BSP. With neither, the record is returned without
    // meshes.
    if (prop.ProxyMesh != nullptr)
        CookTriangleMesh(prop, m, hardware);
    else if (prop.BSP != nullptr)
        CookConvexMeshes(prop, m);
    GLogger::Message(1, "Physics calculating done");
    return physics;
}
