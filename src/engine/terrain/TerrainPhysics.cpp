// The terrain's collision in the scene's physics scene: one height field
// in software, or, when the physics runs on hardware, one cooked triangle
// mesh per 16 x 16-cell block. Both split each cell along the diagonal the
// terrain is drawn with.

#include <cmath>
#include <vector>

#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "engine/model/NxStreamWrapper.h"
#include "engine/terrain/Terrain.h"
#include "platform/PhysicsScene.h"

namespace
{
// Builds static collision for the terrain from its height grid and hands it to the physics scene.
// UpdatePhysics releases what an earlier call made, remembers the scene, and picks the height
// field or the block meshes by asking the scene whether it is hardware. Both paths read heights
// through CollisionHeight and register results through AddActor, which fills the list
// ReleaseActors later empties. BuildCollisionMesh stands apart: it returns a scaled triangle list
// and touches no scene.
constexpr const char* kTerrainPhysicsSource = "engine/terrain/TerrainPhysics";
constexpr float kSampleRange = 32767.0f;
constexpr uint16 kTerrainGroup = 1;
constexpr uint32 kHardwareMeshFlag = 4;
constexpr int kHardwareBlock = 16;

// Callers pass their own __LINE__ and function name, so the panic points at the failed step and
// not at this helper.
[[noreturn]] void Stop(int line, const char* function, const char* message)
{
    GLogger::SetLocation(kTerrainPhysicsSource, line, function);
    GLogger::Panic("%s", message);
}
} // namespace

float GTerrain::CollisionHeight(int x, int z) const
{
    // A damaged height grid must not make cooking fail or the sample
    // scale infinite.
    const float h = Heights(x, z);
    return std::isfinite(h) ? h : 0.0f;
}

void GTerrain::UpdatePhysics()
{
    Platform::GPhysicsScene* scene = Site.GetPhysicsScene();
    if (scene == nullptr)
        return;
    // This must come before ActorScene changes, since the old actors are released through the
    // scene that made them.
    ReleaseActors();
    ActorScene = scene;
    if (scene->IsHardware())
        AddBlockMeshes(*scene);
    else
        AddHeightField(*scene);
}

void GTerrain::AddHeightField(Platform::GPhysicsScene& scene)
{
    // Samples sit on vertices, one more than the cells each way. Rows run along x and columns
    // along z.
    const int rows = Width + 1;
    const int columns = Height + 1;
    float largest = 0.0f;
    for (int x = 0; x < rows; ++x)
        for (int z = 0; z < columns; ++z)
        {
            const float h = std::fabs(CollisionHeight(x, z));
            if (h > largest)
                largest = h;
        }
    // The largest height maps to the end of the 16-bit range.
    const float scale = largest > 0.0f ? kSampleRange / largest : 1.0f;
    // Stored x first, unlike the height grid: with Height 64 there are 65 columns, and vertex (2,
    // 3) goes to 2 * 65 + 3 = 133.
    std::vector<int16> samples(size_t(rows) * size_t(columns));
    for (int x = 0; x < rows; ++x)
        for (int z = 0; z < columns; ++z)
        {
            // With a largest height of 100 the scale is 327.67, so height 10 becomes sample 3277
            // and reads back as about 10.001.
            long sample = std::lrint(CollisionHeight(x, z) * scale);
            // Float rounding can push the largest height just past the limit, and the cast to
            // int16 would then flip its sign.
            if (sample > 32767)
                sample = 32767;
            if (sample < -32767)
                sample = -32767;
            samples[size_t(x) * size_t(columns) + size_t(z)] = int16(sample);
        }
    Platform::GPhysicsHeightFieldDesc desc;
    desc.Rows = uint32(rows);
    desc.Columns = uint32(columns);
    desc.Samples = samples.data();
    // The inverse of the factor used above, so that samples turn back into terrain units.
    desc.HeightScale = 1.0f / scale;
    desc.Group = kTerrainGroup;
    AddActor(scene.CreateStaticHeightField(desc));
}

void GTerrain::AddBlockMeshes(Platform::GPhysicsScene& scene)
{
    Platform::GPhysicsSDK& sdk = scene.GetSDK();
    // Cooking has to be initialised before the first CookTriangleMesh in the loop.
    sdk.InitCooking();
    std::vector<float> points;
    std::vector<uint32> triangles;
    for (int z0 = 0; z0 < Height; z0 += kHardwareBlock)
        for (int x0 = 0; x0 < Width; x0 += kHardwareBlock)
        {
            // The last block of a line may be narrower: Width 40 gives blocks of 16, 16 and 8
            // cells.
            const int bw = Width - x0 < kHardwareBlock ? Width - x0 : kHardwareBlock;
            const int bh = Height - z0 < kHardwareBlock ? Height - z0 : kHardwareBlock;
            const int row = bw + 1;
            points.clear();
            triangles.clear();
            // The bounds are inclusive, so neighbouring blocks repeat their shared border vertices
            // and the collision surface has no gaps.
            for (int j = 0; j <= bh; ++j)
                for (int i = 0; i <= bw; ++i)
                    points.insert(points.end(),
                                  {float(x0 + i), CollisionHeight(x0 + i, z0 + j), float(z0 + j)});
            for (int j = 0; j < bh; ++j)
                for (int i = 0; i < bw; ++i)
                {
                    // Indices are local to the block. With 17 vertices to a row, cell (2, 1) has v
                    // = 19 and gives the triangles 19, 36, 20 and 36, 37, 20.
                    const uint32 v = uint32(j * row + i);
                    triangles.insert(triangles.end(), {v, v + uint32(row), v + 1});
                    triangles.insert(triangles.end(), {v + uint32(row), v + uint32(row) + 1, v + 1});
                }
            Platform::GPhysicsTriangleMeshDesc desc;
            desc.NumVertices = uint32(points.size() / 3);
            desc.NumTriangles = uint32(triangles.size() / 3);
            desc.Points = points.data();
            desc.Triangles = triangles.data();
            desc.Flags = kHardwareMeshFlag;
            GStreamBuffer buffer;
            NxStreamWrapper stream(buffer);
            if (!sdk.CookTriangleMesh(desc, stream) || buffer.GetSize() == 0)
                Stop(__LINE__, "GTerrain::UpdatePhysics", "NxCookTriangleMesh failed");
            // Cooking left the stream at its end; the mesh is created by reading the same buffer
            // from the start.
            buffer.Rewind();
            Platform::GPhysicsTriangleMesh* mesh = sdk.CreateTriangleMesh(stream);
            if (mesh == nullptr)
                Stop(__LINE__, "GTerrain::UpdatePhysics", "Error creating terrain mesh");
            // Kept apart from the actor, because releasing the actor does not release the mesh it
            // uses.
            Meshes.push_back(mesh);
            Platform::GPhysicsStaticMeshDesc body;
            body.Mesh = mesh;
            body.Group = kTerrainGroup;
            AddActor(scene.CreateStaticMesh(body));
        }
}

void GTerrain::AddActor(Platform::GPhysicsActor* actor)
{
    if (actor == nullptr)
        Stop(__LINE__, "GTerrain::AddActor", "Error creating actor");
    // Actors are stored in creation order, and the message below uses the position in this list as
    // the shape number.
    Actors.push_back(actor);
    if (actor->GetShapeKind() == Platform::GPhysicsShapeKind::TriangleMesh)
        // Our meshes are not paged: each is one page.
        GLogger::Message(0, "Shape %d has %d pages", int(Actors.size()) - 1, 1);
}

void GTerrain::ReleaseActors()
{
    if (ActorScene == nullptr)
        return;
    // Actors go before meshes, since a mesh must not be released while an actor still uses it.
    // Both lists end up empty, so a repeated call releases nothing twice.
    for (Platform::GPhysicsActor* actor : Actors)
        ActorScene->ReleaseActor(*actor);
    Actors.clear();
    for (Platform::GPhysicsTriangleMesh* mesh : Meshes)
        ActorScene->GetSDK().ReleaseTriangleMesh(*mesh);
    Meshes.clear();
}

GTerrainCollisionMesh* GTerrain::BuildCollisionMesh()
{
    constexpr float kFactor = 1.5f;
    // The caller receives a heap object and has to delete it.
    GTerrainCollisionMesh* mesh = new GTerrainCollisionMesh;
    for (int z = 0; z <= Height; ++z)
        for (int x = 0; x <= Width; ++x)
            mesh->Points.Add(GVector3(kFactor * float(x), kFactor * Heights(x, z), kFactor * float(z)));
    const uint32 row = uint32(Width + 1);
    for (int z = 0; z < Height; ++z)
        for (int x = 0; x < Width; ++x)
        {
            // Points were added row by row along x. With Width 64 a row has 65, so cell (2, 1) has
            // i = 67 and gives 67, 68, 132 and 68, 133, 132. The winding is the reverse of the
            // block meshes'.
            const uint32 i = uint32(z) * row + uint32(x);
            mesh->Triangles.Add({{i, i + 1, i + row}, {0, 0, 0, 0, 0}});
            mesh->Triangles.Add({{i + 1, i + row + 1, i + row}, {0, 0, 0, 0, 0}});
        }
    return mesh;
}
