// Model prototypes through the engine's model table: packing then loading
// authored ".4dp" sources, node kinds, buffers and their instanced copies,
// the collision node, external animations, effect names and sharing.

#include <filesystem>
#include <string>

#include "StartedEngineSupport.h"
#include "ModelTestSupport.h"
#include "core/dstruct/RTTI.h"
#include "engine/model/PModel.h"
#include "engine/render/BufferTable.h"

namespace
{
// Appends a node and returns a reference into the model's own array. Use it before adding another
// node, as the tests do, since growing an array may move its elements. Parent keeps its default of
// -1 unless the caller sets it. With cube set, the node receives a new mesh whose six sides share
// smoothing group 1.
G4DPNode& AddNode(G4DPModel& model, const char* name, bool cube)
{
    G4DPNode& node = model.Nodes[model.Nodes.AddEmpty()];
    node.Name = name;
    if (cube)
    {
        node.Mesh = new G4DPMesh();
        FillCube(*node.Mesh, [](int) { return 1u; });
    }
    return node;
}

// A flat grid of side × side vertices, all in one smoothing group.
void FillGrid(G4DPMesh& mesh, int side)
{
    // Vertices are stored row by row, so the one at (x, y) has index y * side + x, which the face
    // loop below relies on. Texture coordinates are added in step and therefore share the same
    // indices.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            mesh.Vertices.Add(GPoint3(float(x), float(y), 0.0f));
            mesh.TexCoords.Add(GTexCoords(float(x) / side, float(y) / side));
        }
    // The loops stop one short of the edge because each cell reaches to the next row and column.
    // With side 60, the cell at x 0, y 1 has a = 60 and gives the triangles (60, 61, 120) and (61,
    // 121, 120), both wound the same way. The whole grid has 59 * 59 * 2 = 6962 triangles.
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x)
        {
            const uint32 a = uint32(y * side + x);
            const uint32 quads[2][3] = {{a, a + 1, a + uint32(side)}, {a + 1, a + uint32(side) + 1, a + uint32(side)}};
            for (const auto& corners : quads)
            {
                G4DPFace face;
                // Position and texture index are equal at each corner, and the faces share a
                // smoothing group. Corners meeting at a point therefore agree, and the loaded
                // buffer keeps one vertex per grid point, the 3600 that InstancedCopies expects.
                for (int c = 0; c < 3; ++c)
                    face.Vertices[c] = face.TexCoords[c] = corners[c];
                face.SmoothingGroup = 1;
                mesh.Faces.Add(face);
            }
        }
    // MaterialID was left at its default of 0, so the mesh needs this one material at index 0.
    G4DPMaterialData material;
    material.Name = "grid.mtl";
    mesh.Materials.Add(material);
}

// Saves records as sources below the scratch folder and loads them back through the running
// engine, so each test goes through writing, packing and loading in turn.
class ModelTableTest : public StartedEngineTest
{
protected:
    // The folder has to exist before the first Save, as the sources are written to paths below it.
    void Started() override { std::filesystem::create_directories(Dir / "models"); }
    void Save(const G4DPModel& model, const std::string& name)
    {
        // A failing ASSERT returns from this helper only; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(GRTTI::SaveVariablesAsText((Dir / name).c_str(), model, GRTTIUnits()));
    }
    // Returns the prototype's handle, or 0 when the model cannot be loaded. Mind the order of the
    // last two parameters: here instanced comes before argument, but the engine call takes
    // argument first.
    uint32 Load(const char* name, float scale = 1.0f, const char* folder = nullptr, bool instanced = false,
                int argument = 0)
    {
        uint32 handle = 0;
        return Engine->LoadModelPrototype(handle, name, scale, folder, argument, instanced);
    }
};
} // namespace

// One model gathers the node kinds that are told apart by name, and its indices are used
// throughout: 0 root, 1 hull, 2 #proxy, 3 to 5 the collision spellings, 6 ::smoke and 7 HULL.
// Inserting a node shifts the numbers expected below.
TEST_F(ModelTableTest, NodesBuffersAndTheCollisionNode)
{
    G4DPModel model;
    AddNode(model, "root", false);
    AddNode(model, "hull", true).Parent = 0;
    AddNode(model, "#proxy", true);
    AddNode(model, "*collision", true);
    AddNode(model, "*Collision", true);
    AddNode(model, "*collision", true);
    AddNode(model, "::smoke", false);
    AddNode(model, "HULL", false);
    Save(model, "models/tank.4dp");
    const uint32 handle = Load("models/tank.4dp");
    ASSERT_NE(handle, 0u);
    GPModel* prototype = Engine->GetModelPrototype(handle);
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(Engine->GetModelPrototypeNodeCount(handle), 8);
    // Nodes 3, 4 and 5 all compete for this role and the last one wins. FindModelNode below
    // resolves the same name to the first, node 3.
    EXPECT_EQ(prototype->CollisionNode, 5);
    EXPECT_TRUE(prototype->SwapAxes);
    EXPECT_FALSE(prototype->NegateZ);

    const GPNodeProp& hull = prototype->Nodes[1];
    EXPECT_EQ(hull.Parent, 0);
    ASSERT_EQ(hull.Groups.GetCount(), 1);
    EXPECT_EQ(hull.Groups[0].PrimitiveType, 4u);
    // Six sides of two triangles each.
    EXPECT_EQ(hull.Groups[0].PrimitiveCount, 12u);
    EXPECT_EQ(hull.Groups[0].Material, 0);
    // Five nodes were given cubes, but only the hull produces drawing buffers; the proxy and
    // collision cubes add none.
    ASSERT_EQ(prototype->VertexBuffers.GetCount(), 1);
    ASSERT_EQ(prototype->IndexBuffers.GetCount(), 1);
    EXPECT_EQ(hull.VertexBuffer, prototype->VertexBuffers[0]);
    EXPECT_EQ(hull.IndexBuffer, prototype->IndexBuffers[0]);
    EXPECT_FALSE(hull.TangentFrame);
    EXPECT_EQ(Engine->GetBufferTable().GetVertexBufferNumVertices(uint32(hull.VertexBuffer)), hull.Groups[0].VertexCount);
    // 32 bytes for each vertex, as there is no tangent frame, plus 12 * 3 = 36 indices of 2 bytes.
    // The vertex count is taken from the group because it need not equal the cube's 8 corners.
    EXPECT_EQ(prototype->GetBufferSize(), hull.Groups[0].VertexCount * 32 + 36 * 2);

    EXPECT_NE(prototype->Nodes[2].ProxyMesh, nullptr);
    EXPECT_EQ(prototype->Nodes[2].BSP, nullptr);
    ASSERT_NE(prototype->Nodes[3].Physics, nullptr);
    // A cube of side 2 has volume 8. fabs leaves the sign open, so only the magnitude is tested.
    EXPECT_NEAR(std::fabs(prototype->Nodes[3].Physics->Volume), 8.0f, 1e-4f);
    EXPECT_TRUE(prototype->Nodes[6].DoubleColon);
    EXPECT_EQ(prototype->Nodes[6].EffectPrototype, 0);  // no effect file

    // Lookup ignores case and returns the first match. A name that is not found and the handle 0
    // both give -1.
    EXPECT_EQ(Engine->FindModelNode(handle, "*COLLISION"), 3);
    EXPECT_EQ(Engine->FindModelNode(handle, "none"), -1);
    EXPECT_EQ(Engine->FindModelNode(0, "root"), -1);
    const std::string log = Log();
    // Uniqueness ignores case as well: "*Collision" clashes with node 3 and "HULL" with node 1.
    // Repeated names are reported, but the model still loads with its eight nodes.
    EXPECT_NE(log.find("Node name is not unique (model: \"models/tank.4dp\", node: \"*Collision\")!"), std::string::npos);
    EXPECT_NE(log.find("Node name is not unique (model: \"models/tank.4dp\", node: \"HULL\")!"), std::string::npos);
    // The node listing shows the index and then the parent, so the hull appears as 1 with parent
    // 0, while the root has a blank where its parent would be.
    EXPECT_NE(log.find("    ?[ 1: 0] hull"), std::string::npos);
    EXPECT_NE(log.find("    ?[ 0   ] root"), std::string::npos);

    // The tree has three levels: the table, then the folder, then the file. The first two are both
    // called "models" here, the second only because of the folder the test saves into. The caller
    // owns the tree and deletes it at the end of the test.
    GResourceStatNode* stats = Engine->GetModelStatistics();
    EXPECT_STREQ(stats->Name.CStr(), "models");
    EXPECT_EQ(stats->Size, prototype->GetBufferSize());
    ASSERT_EQ(stats->Children.GetCount(), 1);
    EXPECT_STREQ(stats->Children[0].Name.CStr(), "models");
    ASSERT_EQ(stats->Children[0].Children.GetCount(), 1);
    EXPECT_STREQ(stats->Children[0].Children[0].Name.CStr(), "tank.4dp");
    delete stats;
}

// Loads one file under different settings to show which of them make a separate prototype. Scale,
// folder and instancing do.
TEST_F(ModelTableTest, SharingByNameFolderScaleAndInstancing)
{
    G4DPModel model;
    AddNode(model, "hull", true);
    Save(model, "models/crate.4dp");
    const uint32 first = Load("models/crate.4dp");
    ASSERT_NE(first, 0u);
    // The argument, 7 here, is not part of what identifies a prototype, so the same handle comes
    // back and its reference count rises to 2.
    EXPECT_EQ(Load("models/crate.4dp", 1.0f, nullptr, false, 7), first);
    EXPECT_EQ(Engine->GetModelPrototype(first)->GetRefCount(), 2);
    const uint32 scaled = Load("models/crate.4dp", 2.0f);
    const uint32 folder = Load("models/crate.4dp", 1.0f, "winter");
    const uint32 instanced = Load("models/crate.4dp", 1.0f, nullptr, true);
    EXPECT_NE(scaled, first);
    EXPECT_NE(folder, first);
    EXPECT_NE(folder, scaled);
    EXPECT_NE(instanced, first);
    EXPECT_EQ(Load("models/crate.4dp", 1.0f, "winter"), folder);
    // Another folder means another prototype, and this load creates the fifth after first, scaled,
    // winter and instanced. The clean-up count below includes it.
    EXPECT_EQ(Load("models/crate.4dp", 1.0f, "summer") == folder, false);
    EXPECT_EQ(Engine->GetModelPrototype(scaled)->Scale, 2.0f);

    // Releases only count down; the clean-up frees the unreferenced.
    Engine->ReleaseModelPrototype(first);
    // The second release matches the second load of this handle and brings its count to 0.
    Engine->ReleaseModelPrototype(first);
    // The result is the number of prototypes left: five were loaded, and only the first has no
    // references.
    EXPECT_EQ(Engine->CleanupModelPrototypes(), 4);
    EXPECT_EQ(Engine->GetModelPrototype(first), nullptr);
    // A missing model file is an ordinary failure with handle 0, unlike a missing animation file,
    // which ends the process.
    EXPECT_EQ(Load("models/missing.4dp"), 0u);
}

// An instanced prototype holds 24 copies of the mesh in one buffer pair. The same file is loaded
// plain and instanced, and the two are compared with n, the plain vertex count, as the unit.
TEST_F(ModelTableTest, InstancedCopies)
{
    G4DPModel model;
    AddNode(model, "hull", true);
    Save(model, "models/tree.4dp");
    const GPModel& plain = *Engine->GetModelPrototype(Load("models/tree.4dp"));
    const GPModel& copies = *Engine->GetModelPrototype(Load("models/tree.4dp", 1.0f, nullptr, true));
    EXPECT_FALSE(plain.Instanced);
    ASSERT_TRUE(copies.Instanced);
    const uint32 n = Engine->GetBufferTable().GetVertexBufferNumVertices(uint32(plain.VertexBuffers[0]));
    const uint32 vb = uint32(copies.VertexBuffers[0]);
    EXPECT_EQ(Engine->GetBufferTable().GetVertexBufferNumVertices(vb), 24 * n);
    // Instanced vertices take 36 bytes: the 32 of the plain vertex followed by a 4-byte constant.
    EXPECT_EQ(Engine->GetBufferTable().GetVertexBufferSize(vb), 24 * n * 36);
    // Both buffers stay locked while their contents are compared, and the pointers must not be
    // used after the matching unlocks below.
    const uint8* vertices = static_cast<const uint8*>(Engine->GetBufferTable().LockVertexBuffer(vb, 1));
    const uint8* source = static_cast<const uint8*>(Engine->GetBufferTable().LockVertexBuffer(uint32(plain.VertexBuffers[0]), 1));
    uint32 constant = 0;
    // Vertex 2 * n + 1 is the second vertex of copy 2, counting copies from 0, and its constant
    // sits behind the 32 plain bytes. memcpy reads it without assuming that the byte pointer is
    // aligned for a uint32.
    std::memcpy(&constant, vertices + (2 * n + 1) * 36 + 32, 4);
    EXPECT_EQ(constant, 6u);
    // The remaining 32 bytes must equal plain vertex 1, found at offset 32 because the plain
    // stride is 32, not 36.
    EXPECT_EQ(std::memcmp(vertices + (2 * n + 1) * 36, source + 32, 32), 0);
    Engine->GetBufferTable().UnlockVertexBuffer(vb);
    Engine->GetBufferTable().UnlockVertexBuffer(uint32(plain.VertexBuffers[0]));
    const uint32 ib = uint32(copies.IndexBuffers[0]);
    EXPECT_EQ(Engine->GetBufferTable().GetIndexBufferSize(ib), 24u * 36 * 2);
    const uint16* indices = Engine->GetBufferTable().LockIndexBuffer(ib, 1);
    // Each copy's indices are shifted to its own vertices. Position 36 + 5 is index 5 of copy 1,
    // shifted by n, and position 23 * 36 below starts the last copy, shifted by 23 * n.
    EXPECT_EQ(indices[36 + 5], indices[5] + n);
    EXPECT_EQ(indices[23 * 36], indices[0] + 23 * n);
    Engine->GetBufferTable().UnlockIndexBuffer(ib);

    // Copies of a mesh past 65535 / 24 vertices would wrap: not instanced.
    G4DPModel big;
    G4DPNode& grid = AddNode(big, "grid", false);
    grid.Mesh = new G4DPMesh();
    // 60 * 60 gives 3600 vertices, above the limit of 65535 / 24 = 2730; 24 copies would need
    // 86400.
    FillGrid(*grid.Mesh, 60);
    Save(big, "models/field.4dp");
    const GPModel& field = *Engine->GetModelPrototype(Load("models/field.4dp", 1.0f, nullptr, true));
    // The load still succeeds and falls back to a plain mesh with a log message, so a caller has
    // to look at Instanced and not assume that its request was met.
    EXPECT_FALSE(field.Instanced);
    EXPECT_EQ(Engine->GetBufferTable().GetVertexBufferNumVertices(uint32(field.VertexBuffers[0])), 3600u);
    EXPECT_NE(Log().find("instanced copies would overflow 16-bit indices"), std::string::npos);
}

// A sequence can take its movement from another file, whose nodes are matched by name because
// their indices differ: the hull is node 0 in walk.4dp but node 1 in the dog.
TEST_F(ModelTableTest, ExternalAnimationsBindByNodeName)
{
    G4DPModel animation;
    AddNode(animation, "hull", false);
    G4DPSequence& walk = animation.Sequences[animation.Sequences.AddEmpty()];
    walk.Name = "walk";
    walk.Length = 2.0f;
    // Node animations run parallel to the nodes, one record for each, so the count must follow the
    // number of nodes.
    walk.NodeAnimations.Clear(1);
    walk.NodeAnimations[0].LocalNodePosition = GVector3(4, 5, 6);
    Save(animation, "models/walk.4dp");
    // The same record is extended after walk.4dp has been written, so only wag.4dp has the tail, a
    // node the models below lack.
    AddNode(animation, "tail", false);
    animation.Sequences[0].NodeAnimations.Clear(2);
    Save(animation, "models/wag.4dp");

    G4DPModel model;
    AddNode(model, "root", false);
    AddNode(model, "hull", true).LocalNodeMatrixRemnant.m[9] = 3.0f;
    // Added in the order walk, Idle so that the sorting by name on load becomes visible. Only walk
    // refers to a file; Idle's empty name means it uses its own records.
    for (const char* name : {"walk", "Idle"})
    {
        G4DPSequence& sequence = model.Sequences[model.Sequences.AddEmpty()];
        sequence.Name = name;
        sequence.AnimFileName = std::string(name) == "walk" ? "walk.4dp" : "";
        sequence.NodeAnimations.Clear(2);
    }
    Save(model, "models/dog.4dp");
    const uint32 handle = Load("models/dog.4dp");
    const GPModel& dog = *Engine->GetModelPrototype(handle);
    ASSERT_EQ(dog.Sequences.GetCount(), 2);
    EXPECT_STREQ(dog.Sequences[0].Name.CStr(), "Idle");
    // Sequences are sorted by name, so walk moves from index 0 in the source to index 1 here.
    const GPModelSequence& bound = dog.Sequences[1];
    ASSERT_NE(bound.AnimationPrototype, 0u);
    // The model's own walk sequence sets no length; the 2 seconds come from walk.4dp.
    EXPECT_EQ(bound.Length, 2.0f);
    // Record 0 of the animation file, the hull, has landed at the dog's node 1.
    EXPECT_EQ(bound.NodeAnimations[1].LocalNodePosition, GVector3(4, 5, 6));
    EXPECT_EQ(bound.NodeAnimations[0].LocalNodeMatrixRemnant.m[9], 0.0f);
    EXPECT_EQ(Engine->FindModelSequence(handle, "WALK"), 1);
    GArray<GBaseString<char>> names;
    Engine->GetModelSequenceNames(handle, names);
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_STREQ(names[1].CStr(), "walk");
    EXPECT_EQ(Engine->GetAnimationPrototype(bound.AnimationPrototype)->GetRefCount(), 1u);

    // Index 1 of the source record is still Idle, as sorting affects only the loaded prototype.
    // The tail in wag.4dp has no node to bind to, which ends the process with code 1, so the load
    // runs as a death test in a child process.
    model.Sequences[1].AnimFileName = "wag.4dp";
    Save(model, "models/cat.4dp");
    EXPECT_EXIT(Load("models/cat.4dp"), testing::ExitedWithCode(1), "Node 'tail' not found in animation");
    // The file name is joined to the model's folder, and the message quotes the joined path. The
    // expected text is a regular expression, hence the escaped dots.
    model.Sequences[1].AnimFileName = "../walk.4dp";
    Save(model, "models/escape.4dp");
    EXPECT_EXIT(Load("models/escape.4dp"), testing::ExitedWithCode(1),
                "Unable to load anim prototype: 'models/\\.\\./walk\\.4dp'");
}

// A leading colon marks an attached effect. The colons are dropped, "effects/" is put in front and
// the extension is replaced or added, so ":fx/fire.x" gives "effects/fx/fire.fx". A name with
// nothing after the colons, or one that climbs out with "..", yields false and an empty path. The
// double-colon flag is reported separately, so "::" sets it even though nothing is attached.
TEST(ModelEffectNames, AttachmentPaths)
{
    struct Case
    {
        const char* Name;
        bool Attached;
        const char* Path;
        bool DoubleColon;
    } cases[] = {
        {"::smoke", true, "effects/smoke.fx", true},
        {":fx/fire.x", true, "effects/fx/fire.fx", false},
        {":/fire", true, "effects/fire.fx", false},
        {":", false, "", false},
        {"::", false, "", true},
        {":../../secret", false, "", false},
        {"hull", false, "", false},
    };
    for (const Case& c : cases)
    {
        GBaseString<char> path;
        // Starts as the opposite of the expected value, so a call that left the flag unwritten
        // would fail the check, for names without an attachment too.
        bool doubleColon = !c.DoubleColon;
        EXPECT_EQ(GetModelEffectPath(GBaseString<char>(c.Name), path, doubleColon), c.Attached) << c.Name;
        EXPECT_STREQ(path.CStr(), c.Path) << c.Name;
        EXPECT_EQ(doubleColon, c.DoubleColon) << c.Name;
    }
}
