// A model prototype's physics data: collision nodes packed from authored
// ".4dp" sources, cooked through the engine's physics SDK on first request,
// and checked by casting rays at the cooked meshes.

#include <cmath>
#include <filesystem>
#include <string>

#include "StartedEngineSupport.h"
#include "ModelTestSupport.h"
#include "core/dstruct/RTTI.h"
#include "engine/model/NxStreamWrapper.h"
#include "engine/model/PModel.h"

namespace
{
// A closed box from lo to hi appended to mesh, its triangles facing out.
void AddBox(G4DPMesh& mesh, const GVector3& lo, const GVector3& hi)
{
    // Indices count from the vertices already in the mesh, so a second box refers to its own
    // corners: after one box, base is 8.
    const uint32 base = uint32(mesh.Vertices.GetCount());
    for (int i = 0; i < 8; ++i)
    {
        // The bits of i pick the corner: 4 selects x, 2 selects y, 1 selects z. Corner 5 is
        // therefore (hi.x, lo.y, hi.z). The indices in kCubeFaces depend on this numbering, so
        // changing either alone would twist the box.
        mesh.Vertices.Add(GPoint3(i & 4 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 1 ? hi.z : lo.z));
        // One texture coordinate per vertex keeps the two arrays the same length, which lets a
        // face use the same index for both.
        mesh.TexCoords.Add(GTexCoords(0.0f, 0.0f));
    }
    for (const auto& corners : kCubeFaces)
    {
        G4DPFace face;
        for (int c = 0; c < 3; ++c)
            face.Vertices[c] = face.TexCoords[c] = base + corners[c];
        face.SmoothingGroup = 1;
        mesh.Faces.Add(face);
    }
    // Only the first box adds a material; boxes appended later share it.
    if (mesh.Materials.IsEmpty())
    {
        G4DPMaterialData material;
        material.Name = "box.mtl";
        mesh.Materials.Add(material);
    }
}

// The reference points into model.Nodes. The tests finish with it before adding another node, or
// go back to the node by index, so that growth of the array cannot matter.
G4DPNode& AddNode(G4DPModel& model, const char* name)
{
    G4DPNode& node = model.Nodes[model.Nodes.AddEmpty()];
    node.Name = name;
    return node;
}

// The first hit of the segment a -> b with triangle (p, q, r), as a
// fraction of the segment; negative for none.
float SegmentTriangle(const GVector3& a, const GVector3& b, const GVector3& p, const GVector3& q,
                      const GVector3& r)
{
    // Solves a + t*d = p + u*e1 + v*e2 for t, u and v by Cramer's rule, with cross products
    // standing in for the determinants. As d is not normalised, t comes out directly as the
    // fraction of the segment.
    const GVector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
    const GVector3 e1(q.x - p.x, q.y - p.y, q.z - p.z), e2(r.x - p.x, r.y - p.y, r.z - p.z);
    const GVector3 h(d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x);
    const float det = e1.x * h.x + e1.y * h.y + e1.z * h.z;
    // The determinant vanishes when the segment runs parallel to the triangle's plane or the
    // triangle has no area; dividing by it would be meaningless. Only its size is tested, not its
    // sign, so triangles are hit from both sides. That matters because swapping Y and Z mirrors
    // the winding.
    if (std::fabs(det) < 1e-12f)
        return -1.0f;
    const GVector3 s(a.x - p.x, a.y - p.y, a.z - p.z);
    const float u = (s.x * h.x + s.y * h.y + s.z * h.z) / det;
    const GVector3 k(s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x);
    const float v = (d.x * k.x + d.y * k.y + d.z * k.z) / det;
    const float t = (e2.x * k.x + e2.y * k.y + e2.z * k.z) / det;
    // u and v place the point inside the triangle, borders included, and t keeps it between a and
    // b.
    if (u < 0.0f || v < 0.0f || u + v > 1.0f || t < 0.0f || t > 1.0f)
        return -1.0f;
    return t;
}

class ModelPhysicsTest : public StartedEngineTest
{
protected:
    // The tests save under "models/", so the directory has to exist before the first Save.
    void Started() override { std::filesystem::create_directories(Dir / "models"); }
    void Save(const G4DPModel& model, const std::string& name)
    {
        // A failed assertion leaves only this helper; the test itself carries on to Load and
        // checks the prototype it gets.
        ASSERT_TRUE(GRTTI::SaveVariablesAsText((Dir / name).c_str(), model, GRTTIUnits()));
    }
    // Loads the model and remembers its handle in Handle for the tests that release the prototype
    // or ask the engine for its physics data. Another Load overwrites Handle, so it refers to the
    // latest model only.
    GPModel* Load(const char* name, float scale = 1.0f)
    {
        uint32 handle = 0;
        Engine->LoadModelPrototype(handle, name, scale, nullptr, 0, false);
        Handle = handle;
        return Engine->GetModelPrototype(handle);
    }
    Platform::GPhysicsSDK& SDK() { return *Engine->GetPhysicsSDK(); }

    // The source's triangles of node n placed as the physics data places
    // them: node transform, then Y and Z swapped, then the model's scale.
    static float NearestSourceHit(const G4DPModel& model, int n, float scale, const GVector3& a,
                                  const GVector3& b)
    {
        const G4DPNode& node = model.Nodes[n];
        GMatrix3 m;
        m.SetIdentity();
        // Clearing the two diagonal entries and setting their neighbours to one turns the identity
        // into the matrix that exchanges Y and Z. It is symmetric, so it reads the same by rows or
        // by columns.
        m.m[4] = m.m[8] = 0.0f;
        m.m[5] = m.m[7] = 1.0f;
        GMatrix3 placed;
        node.LocalNodeMatrixRemnant.Multiply(placed, m);
        // Scaling comes last and covers the translation too: a vertex at z 2.5 moved by 3 ends at
        // y 11 for scale 2, not at 8.
        for (float& value : placed.m)
            value *= scale;
        float best = -1.0f;
        for (const G4DPFace& face : node.Mesh->Faces)
        {
            const float t =
                SegmentTriangle(a, b, placed.TransformPoint(node.Mesh->Vertices[int(face.Vertices[0])]),
                                placed.TransformPoint(node.Mesh->Vertices[int(face.Vertices[1])]),
                                placed.TransformPoint(node.Mesh->Vertices[int(face.Vertices[2])]));
            // A miss is negative, so best must be tested for "nothing yet" before the comparison;
            // otherwise -1 would beat each real hit.
            if (t >= 0.0f && (best < 0.0f || t < best))
                best = t;
        }
        return best;
    }

    // Nearest hit of the segment with any of the node's cooked meshes.
    static float NearestCookedHit(const GPModelPhysics& physics, const GVector3& a, const GVector3& b)
    {
        // Fractions are measured along the same segment as in NearestSourceHit, with the same
        // negative value for a miss, so the two results can be compared directly.
        const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
        float best = -1.0f;
        Platform::GPhysicsRayHit hit;
        if (physics.TriangleMesh != nullptr && physics.TriangleMesh->RayCast(from, to, hit))
            best = hit.Fraction;
        for (const Platform::GPhysicsConvexMesh* mesh : physics.ConvexMeshes)
            if (mesh->RayCast(from, to, hit) && (best < 0.0f || hit.Fraction < best))
                best = hit.Fraction;
        return best;
    }

    // Rays along each axis over a grid through the box [lo, hi] (offset so
    // that none grazes an edge) hit the cooked meshes where they hit the
    // source's triangles, and miss where those miss.
    void ExpectRaysMatchSource(const G4DPModel& model, int n, float scale, const GPModelPhysics& physics,
                               const GVector3& lo, const GVector3& hi)
    {
        // Counts the rays that meet the source, so that the test cannot pass on misses alone.
        // There are 3 × 9 × 9 = 243 rays.
        int hits = 0;
        for (int axis = 0; axis < 3; ++axis)
            for (int i = 0; i < 9; ++i)
                for (int j = 0; j < 9; ++j)
                {
                    float a[3], b[3];
                    // The two axes across the ray: for axis 1 they are 2 and 0.
                    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                    const float lov[3] = {lo.x, lo.y, lo.z}, hiv[3] = {hi.x, hi.y, hi.z};
                    // The factors run from 0.037 to 0.965 here and from 0.053 to 0.957 for the
                    // other axis, so the rays stay strictly within the box's cross-section.
                    a[u] = b[u] = lov[u] + (hiv[u] - lov[u]) * (0.037f + 0.116f * float(i));
                    a[v] = b[v] = lov[v] + (hiv[v] - lov[v]) * (0.053f + 0.113f * float(j));
                    // Alternate directions, so both sides of each shape are met.
                    const bool up = (i + j) % 2 == 0;
                    // Both ends lie 5 units beyond the box, so a ray neither starts nor stops
                    // inside the shape.
                    a[axis] = up ? lov[axis] - 5.0f : hiv[axis] + 5.0f;
                    b[axis] = up ? hiv[axis] + 5.0f : lov[axis] - 5.0f;
                    const GVector3 from(a[0], a[1], a[2]), to(b[0], b[1], b[2]);
                    const float expected = NearestSourceHit(model, n, scale, from, to);
                    const float cooked = NearestCookedHit(physics, from, to);
                    SCOPED_TRACE(testing::Message() << "axis " << axis << " ray " << i << "," << j);
                    if (expected < 0.0f)
                        EXPECT_LT(cooked, 0.0f);
                    else
                    {
                        ++hits;
                        // Turns fractions into distances: the segment spans the box plus 5 units
                        // at each end. The tolerance is thus 0.002 world units, whatever the size
                        // of the box.
                        const float length = hiv[axis] - lov[axis] + 10.0f;
                        EXPECT_NEAR(cooked * length, expected * length, 2e-3f);
                    }
                }
        EXPECT_GT(hits, 50);
    }

    uint32 Handle = 0;
};

// Two separate boxes of different heights in one closed mesh: not convex,
// so a BSP node needs more than one piece.
void AddTwoBoxes(G4DPMesh& mesh)
{
    // The boxes leave a gap from x -1 to 1, and only the second rises above z 1. A single convex
    // hull would fill both spaces, and rays through them would then hit where the source has
    // nothing.
    AddBox(mesh, GVector3(-3.0f, -1.0f, -1.0f), GVector3(-1.0f, 1.0f, 1.0f));
    AddBox(mesh, GVector3(1.0f, -1.0f, -1.0f), GVector3(3.0f, 1.0f, 2.5f));
}
} // namespace

TEST_F(ModelPhysicsTest, FixedNodeBecomesOneTriangleMeshWhereTheSourceIs)
{
    G4DPModel model;
    AddNode(model, "root");
    // Upper case on purpose: "*fix" in the hardware flag test leads to a triangle mesh as well, so
    // the case of the name makes no difference.
    G4DPNode& fix = AddNode(model, "*FIX");
    fix.Mesh = new G4DPMesh();
    AddTwoBoxes(*fix.Mesh);
    fix.LocalNodeMatrixRemnant.SetTranslation(GVector3(1.0f, 2.0f, 3.0f));
    Save(model, "models/fixed.4dp");
    GPModel* prototype = Load("models/fixed.4dp", 2.0f);
    ASSERT_NE(prototype, nullptr);
    // Taken after loading but before the first request, so the difference counts what
    // GetPhysicsData cooks.
    const int meshesBefore = SDK().GetMeshCount();

    GPModelPhysics* physics = prototype->GetPhysicsData(1, false);
    ASSERT_NE(physics, nullptr);
    EXPECT_TRUE(physics->Computed);
    ASSERT_NE(physics->TriangleMesh, nullptr);
    EXPECT_TRUE(physics->ConvexMeshes.IsEmpty());
    // Two boxes of 12 triangles each; cooking neither drops nor merges any.
    EXPECT_EQ(physics->TriangleMesh->GetTriangleCount(), 24u);
    EXPECT_EQ(physics->TriangleMesh->GetFlags(), 0u);
    EXPECT_EQ(SDK().GetMeshCount(), meshesBefore + 1);

    // Source box 2 spans z -1..2.5 at translation z 3: world y 2 × (2..5.5).
    const float from[3] = {4.0f, 50.0f, 4.0f}, to[3] = {4.0f, -50.0f, 4.0f};
    Platform::GPhysicsRayHit hit;
    ASSERT_TRUE(physics->TriangleMesh->RayCast(from, to, hit));
    EXPECT_NEAR(hit.Point[1], 11.0f, 1e-4f);
    EXPECT_NEAR(hit.Normal[1], 1.0f, 1e-4f);
    // The placed boxes cover x -4 to 8, y 4 to 11 and z 2 to 6. The bounds are wider in y and z,
    // so some rays pass by and test the misses too.
    ExpectRaysMatchSource(model, 1, 2.0f, *physics, GVector3(-4.0f, 0.0f, 0.0f), GVector3(8.0f, 12.0f, 8.0f));

    // Cooked once: the second call returns the same record and meshes.
    Platform::GPhysicsTriangleMesh* mesh = physics->TriangleMesh;
    // Asks with the other flag value this time. The first request decides: the record, the mesh
    // and its zero flags stay as they were.
    EXPECT_EQ(prototype->GetPhysicsData(1, true), physics);
    EXPECT_EQ(physics->TriangleMesh, mesh);
    EXPECT_EQ(physics->TriangleMesh->GetFlags(), 0u);
    EXPECT_EQ(SDK().GetMeshCount(), meshesBefore + 1);
    const std::string log = Log();
    const size_t first = log.find("Calculating physics polys for collider: *FIX");
    ASSERT_NE(first, std::string::npos);
    // Searching on from just past the first message shows that the second request did not cook
    // again.
    EXPECT_EQ(log.find("Calculating physics polys", first + 1), std::string::npos);
    EXPECT_NE(log.find("Physics calculating done", first), std::string::npos);

    // The prototype gives its meshes back to the SDK.
    Engine->ReleaseModelPrototype(Handle);
    // The release gives up the test's hold and the cleanup then destroys the prototype. From here
    // on, physics and mesh point to freed objects; only the SDK's count may be read.
    Engine->CleanupModelPrototypes();
    EXPECT_EQ(SDK().GetMeshCount(), meshesBefore);
}

TEST_F(ModelPhysicsTest, HardwareFlagMarksTheTriangleMesh)
{
    G4DPModel model;
    G4DPNode& fix = AddNode(model, "*fix");
    fix.Mesh = new G4DPMesh();
    FillCube(*fix.Mesh, [](int) { return 1u; });
    Save(model, "models/flag.4dp");
    GPModel* prototype = Load("models/flag.4dp");
    ASSERT_NE(prototype, nullptr);
    GPModelPhysics* physics = prototype->GetPhysicsData(0, true);
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(physics->TriangleMesh, nullptr);
    // The same kind of node gives flags 0 when first asked with false.
    EXPECT_EQ(physics->TriangleMesh->GetFlags(), 4u);
}

TEST_F(ModelPhysicsTest, CollisionNodeBecomesConvexPiecesWhereTheSourceIs)
{
    G4DPModel model;
    G4DPNode& collision = AddNode(model, "*collision");
    collision.Mesh = new G4DPMesh();
    AddTwoBoxes(*collision.Mesh);
    Save(model, "models/pieces.4dp");
    GPModel* prototype = Load("models/pieces.4dp");
    ASSERT_NE(prototype, nullptr);
    GPModelPhysics* physics = prototype->GetPhysicsData(0, false);
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->TriangleMesh, nullptr);
    // A lower bound only, since the BSP may cut the boxes further. The rays below check the shape,
    // however many pieces form it.
    EXPECT_GE(physics->ConvexMeshes.GetCount(), 2);
    // The bounds are given in placed axes: the source's z range of -1 to 2.5 is the y range here.
    ExpectRaysMatchSource(model, 0, 1.0f, *physics, GVector3(-3.0f, -1.0f, -1.0f),
                          GVector3(3.0f, 2.5f, 1.0f));
}

// A cube of volume 20 in the source: its one piece is below the 0.03
// threshold at scale 0.1 (0.02) and above it at scale 0.2 (0.16).
TEST_F(ModelPhysicsTest, PiecesBelowTheVolumeThresholdAreDropped)
{
    // Half the edge of a cube of volume 20, about 1.357.
    const float half = 0.5f * std::cbrt(20.0f);
    G4DPModel model;
    G4DPNode& collision = AddNode(model, "*small");
    collision.Mesh = new G4DPMesh();
    AddBox(*collision.Mesh, GVector3(-half, -half, -half), GVector3(half, half, half));
    Save(model, "models/small.4dp");
    // Volume grows with the cube of the scale, so the middle cases close in on the threshold: 20 ×
    // 0.11³ is about 0.027 and is dropped, 20 × 0.12³ is about 0.035 and is kept.
    const struct
    {
        float Scale;
        int Pieces;
    } cases[] = {{0.1f, 0}, {0.11f, 0}, {0.12f, 1}, {0.2f, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Scale);
        GPModel* prototype = Load("models/small.4dp", c.Scale);
        ASSERT_NE(prototype, nullptr);
        GPModelPhysics* physics = prototype->GetPhysicsData(0, false);
        ASSERT_NE(physics, nullptr);
        // Losing its only piece does not make the node one without physics: the record exists, is
        // marked computed and has an empty list.
        EXPECT_TRUE(physics->Computed);
        ASSERT_EQ(physics->ConvexMeshes.GetCount(), c.Pieces);
        if (c.Pieces == 0)
            continue;
        const Platform::GPhysicsConvexMesh& piece = *physics->ConvexMeshes[0];
        ASSERT_EQ(piece.GetVertexCount(), 8u);
        for (uint32 i = 0; i < 8; ++i)
        {
            // The order of the cooked corners is not assumed. The cube is centred on the origin,
            // so each coordinate must have the magnitude half × scale, about 0.271 at scale 0.2.
            float point[3];
            piece.GetPoint(i, point);
            // With half written exactly (not to six decimals) the piece's
            // corners come out 2e-4 of the size inside the cube.
            for (float value : point)
                EXPECT_NEAR(std::fabs(value), half * c.Scale, 1e-3f * half * c.Scale);
        }
    }
}

TEST_F(ModelPhysicsTest, NodesWithoutPhysicsAndBadIndicesGiveNull)
{
    G4DPModel model;
    AddNode(model, "root");
    AddNode(model, "hull").Mesh = new G4DPMesh();
    FillCube(*model.Nodes[1].Mesh, [](int) { return 1u; });
    AddNode(model, "#proxy").Mesh = new G4DPMesh();
    FillCube(*model.Nodes[2].Mesh, [](int) { return 1u; });
    AddNode(model, "*collision").Mesh = new G4DPMesh();
    FillCube(*model.Nodes[3].Mesh, [](int) { return 1u; });
    Save(model, "models/kinds.4dp");
    GPModel* prototype = Load("models/kinds.4dp");
    ASSERT_NE(prototype, nullptr);
    // Nodes 0 to 2 exist but have no mesh, a plain name and a "#" name respectively; -1, 4 and
    // 1000 lie outside the four nodes.
    for (int node : {-1, 0, 1, 2, 4, 1000})
        EXPECT_EQ(prototype->GetPhysicsData(node, false), nullptr) << node;

    // The engine asks for every node, in node order.
    GArray<GPModelPhysics*> physics;
    // A leftover entry: the count of 4 below shows that the call replaces the array's contents
    // instead of appending to them.
    physics.Add(nullptr);
    Engine->GetModelPhysicsData(Handle, physics);
    ASSERT_EQ(physics.GetCount(), 4);
    EXPECT_EQ(physics[0], nullptr);
    EXPECT_EQ(physics[2], nullptr);
    ASSERT_NE(physics[3], nullptr);
    // The engine hands out the record stored on the node, not a copy.
    EXPECT_EQ(physics[3], prototype->Nodes[3].Physics);
    EXPECT_EQ(physics[3]->ConvexMeshes.GetCount(), 1);
    // An unknown handle empties the array, so results of an earlier call do not linger.
    Engine->GetModelPhysicsData(Handle + 100, physics);
    EXPECT_TRUE(physics.IsEmpty());
}

TEST(NxStreamWrapperTest, NumbersTravelLittleEndianAndShortReadsThrow)
{
    GStreamBuffer buffer;
    NxStreamWrapper stream(buffer);
    const uint8 bytes[2] = {0xAB, 0xCD};
    // The sizes add up to the 21 bytes expected below: 1 + 2 + 4 + 4 + 8, then 2 raw bytes.
    stream.storeByte(0x12).storeWord(0x3456).storeDword(0x789ABCDEu).storeFloat(1.5f).storeDouble(-2.25);
    stream.storeBuffer(bytes, 2);
    // The length is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end. 1.5f is 0x3FC00000 and so ends in C0 3F.
    EXPECT_EQ(StreamBytes(buffer), std::string("\x12\x56\x34\xDE\xBC\x9A\x78"
                                               "\x00\x00\xC0\x3F"
                                               "\x00\x00\x00\x00\x00\x00\x02\xC0"
                                               "\xAB\xCD",
                                               21));
    // The stream carries no type tags, so reads must follow the order of the writes.
    EXPECT_EQ(stream.readByte(), 0x12);
    EXPECT_EQ(stream.readWord(), 0x3456);
    EXPECT_EQ(stream.readDword(), 0x789ABCDEu);
    EXPECT_EQ(stream.readFloat(), 1.5f);
    EXPECT_EQ(stream.readDouble(), -2.25);
    uint8 back[2] = {0, 0};
    stream.readBuffer(back, 2);
    EXPECT_EQ(back[1], 0xCD);
    // The reads above used up all 21 bytes, so nothing is left for another four.
    EXPECT_THROW(stream.readDword(), GError);
}
