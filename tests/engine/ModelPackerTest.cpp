// The model packer: node roles by name, proxy validation and the mass
// block, the buffer pools, the sequence sort and the source refusals,
// read back through the packed-record readers.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "PackTestSupport.h"
#include "core/base/Error.h"
#include "core/dstruct/RTTI.h"
#include "core/geometry/BSPTree.h"
#include "engine/model/ModelPacker.h"
#include "engine/model/PAnimation.h"

namespace
{
// Builds small models in memory, saves them as text sources, because PackModel takes a path, and
// reads the packed stream back record by record. AddNode and AddSequence assemble the models,
// nodes first, since a sequence is sized by the node count. Refusals are checked by their message,
// caught in the test or through PackRefusal. One test drives the buffer pools directly without a
// source file, and the last one packs the models under the data folder and searches the log.
class ModelPackerTest : public ModelTestBase
{
protected:
    // Returns the path so that it can go straight into PackModel or into an expected message. The
    // check is an EXPECT because ASSERT macros need a function that returns void.
    std::string Save(const G4DPModel& model, const std::string& name)
    {
        const std::string path = Dir / name;
        EXPECT_TRUE(GRTTI::SaveVariablesAsText(path.c_str(), model, GRTTIUnits()));
        return path;
    }
};

// The result refers into the model's node array, and the tests finish with it before adding
// another node. With a half size of 1 the cube spans -1 to 1 on each axis.
G4DPNode& AddNode(G4DPModel& model, const char* name, bool cube, float half = 1.0f)
{
    G4DPNode& node = model.Nodes[model.Nodes.AddEmpty()];
    node.Name = name;
    if (cube)
    {
        node.Mesh = new G4DPMesh();
        FillCube(*node.Mesh, [](int) { return 1u; }, half);
    }
    return node;
}

// Gives the sequence one animation entry for each node present at the time of the call, so the
// nodes must be added first. The link is an index in the order of adding, before the packer sorts;
// -1 stands for no next sequence.
G4DPSequence& AddSequence(G4DPModel& model, const char* name, int next)
{
    G4DPSequence& sequence = model.Sequences[model.Sequences.AddEmpty()];
    sequence.Name = name;
    sequence.NextSequence = next;
    sequence.NodeAnimations.Clear(model.Nodes.GetCount());
    return sequence;
}
} // namespace

// Nodes come back in source order, each head followed by the body of its kind. The loop has to
// read each body completely, otherwise the next head would be read from the wrong place.
TEST_F(ModelPackerTest, NodeKindsByNameAndTheirBodies)
{
    G4DPModel model;
    model.LoddingParams.FadeDistance = 80.0f;
    AddNode(model, "root", false);
    AddNode(model, "body", true).Parent = 0;
    AddNode(model, "#hull", true).Mesh->Faces.Remove(0);  // open, and not validated
    AddNode(model, "*FIX", true);
    // A half size of 0.5 gives this cube another volume than "*FIX", so the two mass blocks cannot
    // be mistaken for each other.
    AddNode(model, "*fixed", true, 0.5f);
    GStreamBuffer out;
    PackModel(out, Save(model, "kinds.4dp").c_str());
    out.Rewind();

    const GPackedModelHead head = ReadPackedModelHead(out);
    EXPECT_FALSE(head.FromXSI);
    EXPECT_EQ(head.FadeDistance, 80.0f);
    ASSERT_EQ(head.NodeCount, 5u);
    const uint32 kinds[] = {PackedNodePlain, PackedNodeMesh, PackedNodeProxy, PackedNodeFixedCollision,
                            PackedNodeCollision};
    for (int n = 0; n < 5; ++n)
    {
        const GPackedNodeHead node = ReadPackedNodeHead(out);
        EXPECT_STREQ(node.Name.CStr(), model.Nodes[n].Name.CStr());
        ASSERT_EQ(node.Kind, kinds[n]) << n;
        if (node.Kind == PackedNodeMesh)
        {
            EXPECT_EQ(node.Parent, 0);
            GPackedMeshBody body;
            ReadPackedMeshBody(out, body);
            ASSERT_EQ(body.Groups.GetCount(), 1);
            EXPECT_STREQ(body.Groups[0].Material.CStr(), "cube.mtl");
            EXPECT_EQ(body.Groups[0].Range.TriangleCount, 12u);
            EXPECT_EQ(body.Bounds.x1, 1.0f);
            EXPECT_EQ(body.Bounds.z0, -1.0f);
        }
        // An ordinary collision node stores no proxy, so only these two kinds have one to read.
        if (node.Kind == PackedNodeProxy || node.Kind == PackedNodeFixedCollision)
        {
            GIndexedMesh proxy;
            ReadPackedProxy(out, proxy);
            EXPECT_EQ(proxy.Vertices.GetCount(), 8);
            // The hull lost one of its 12 faces and was still packed: 11 * 3 = 33 indices against
            // 36.
            EXPECT_EQ(proxy.Indices.GetCount(), node.Kind == PackedNodeProxy ? 33 : 36);
            // Corners reversed: the first face (0, 1, 3) is stored as 3, 1, 0.
            EXPECT_EQ(proxy.Indices[0], node.Kind == PackedNodeProxy ? 2 : 3);
            EXPECT_EQ(proxy.Indices[2], 0);
        }
        if (node.Kind == PackedNodeCollision || node.Kind == PackedNodeFixedCollision)
        {
            GBSPTree tree;
            tree.Load(out);
            const GPackedMass mass = ReadPackedMass(out);
            const float side = node.Kind == PackedNodeCollision ? 1.0f : 2.0f;
            // The sides 1 and 2 give volumes of 1 and 8. The absolute value leaves the sign, which
            // depends on the winding, out of the test.
            EXPECT_NEAR(std::fabs(mass.Volume), side * side * side, 1e-4f);
            EXPECT_NEAR(mass.Centre.x, 0.0f, 1e-5f);
        }
    }
    out.ReadMarker();
    EXPECT_EQ(out.ReadU32(), 0u);  // no sequences
    GPackedVertexBuffer vertices;
    out.ReadMarker();
    // Only "body" is drawn, so one vertex buffer and one index buffer with 12 * 3 = 36 indices
    // hold everything; the proxy and collision meshes add nothing to them.
    ASSERT_EQ(out.ReadU32(), 1u);
    ReadPackedVertexBuffer(out, vertices);
    EXPECT_EQ(vertices.Format, 0u);
    out.ReadMarker();
    ASSERT_EQ(out.ReadU32(), 1u);
    GPackedIndexBuffer indices;
    ReadPackedIndexBuffer(out, indices);
    EXPECT_EQ(indices.Indices.GetCount(), 36);
    out.ReadMarker();
    // Nothing may follow the closing marker.
    EXPECT_EQ(out.GetBytesLeft(), 0u);
    EXPECT_NE(Log().find("Model: '" + Dir / "kinds.4dp" + "', Mesh: '#hull'"), std::string::npos);
}

TEST_F(ModelPackerTest, InvalidProxiesStop)
{
    G4DPModel open;
    // Without one triangle the box has a hole.
    AddNode(open, "*box", true).Mesh->Faces.Remove(3);
    const std::string openPath = Save(open, "open.4dp");
    GStreamBuffer out;
    // The message starts with the full path, which depends on the test directory, so only its end
    // is compared.
    EXPECT_THAT(PackRefusal([&] { PackModel(out, openPath.c_str()); }),
                testing::EndsWith("open.4dp: Invalid proxy mesh (NOT CLOSED) '*box'"));

    G4DPModel flat;
    G4DPNode& node = AddNode(flat, "*FIX", true);
    // Corner 1 moves onto corner 0, which flattens the triangles that use both. The indices are
    // untouched and still join all faces, so the refusal must be about a zero face and not about
    // an open mesh.
    node.Mesh->Vertices[1] = node.Mesh->Vertices[0];
    const std::string flatPath = Save(flat, "flat.4dp");
    EXPECT_THAT(PackRefusal([&] { PackModel(out, flatPath.c_str()); }),
                testing::EndsWith("flat.4dp: Invalid proxy mesh (ZERO FACE) '*FIX'"));
}

TEST_F(ModelPackerTest, SourceThatCannotBeReadThrows)
{
    // Not the text form: the reader warns and reads nothing. Packing the
    // default model in its place would cache an empty model for good.
    const std::string path = Source("old.4dp", "MODEL 1\n");
    GStreamBuffer out;
    try
    {
        PackModel(out, path.c_str());
        // Reached only when nothing was thrown; without it the test would pass on a source that
        // was packed.
        ADD_FAILURE() << "packed";
    }
    catch (const GError& error)
    {
        EXPECT_STREQ(error.What(), ("Unable to read model source '" + path + "'").c_str());
    }
}

// What the loader refuses ("Mesh has to have materials", "Empty vertex
// buffer") the packer refuses first with its own message, so nothing that
// cannot load reaches the cache.
TEST_F(ModelPackerTest, MeshesTheLoaderWouldRefuseThrow)
{
    G4DPModel bare;
    // This mesh has neither materials nor faces. The expected text names the materials, so that
    // check comes first.
    AddNode(bare, "body", false).Mesh = new G4DPMesh();
    G4DPModel faceless;
    // The cube keeps its materials, which leaves the missing faces as the only reason to refuse.
    AddNode(faceless, "body", true).Mesh->Faces.Clear();
    const struct
    {
        // Held by reference, so the table makes no copies of models that carry raw mesh pointers.
        const G4DPModel& Model;
        const char* Name;
        const char* Message;
    } cases[] = {
        {bare, "bare.4dp", "Mesh 'body' has no materials"},
        {faceless, "faceless.4dp", "Mesh 'body' has no faces"},
    };
    for (const auto& c : cases)
    {
        const std::string path = Save(c.Model, c.Name);
        GStreamBuffer out;
        try
        {
            PackModel(out, path.c_str());
            ADD_FAILURE() << c.Name << " packed";
        }
        catch (const GError& error)
        {
            EXPECT_EQ(error.What(), path + ": " + c.Message);
        }
    }
}

TEST_F(ModelPackerTest, SequencesAreSortedAndTheirLinksFollow)
{
    G4DPModel model;
    AddNode(model, "root", false);
    // Links are given as positions in this order: b is 0, A is 1, c is 2 and the unnamed one is 3.
    AddSequence(model, "b", 1);       // names "A"
    AddSequence(model, "A", 2);       // names "c"
    AddSequence(model, "c", -1);
    AddSequence(model, "", 0).AnimFileName = "anims/idle.4dp";
    // Set on "c" to show that a sequence's contents move with it; it is checked at the sorted
    // position 3.
    model.Sequences[2].Length = 3.0f;
    GStreamBuffer out;
    PackModel(out, Save(model, "sequences.4dp").c_str());
    out.Rewind();
    ReadPackedModelHead(out);
    ReadPackedNodeHead(out);
    out.ReadMarker();
    ASSERT_EQ(out.ReadU32(), 4u);
    // Sorting moves b from 0 to 2, A from 1 to 1, c from 2 to 3 and the unnamed one from 3 to 0.
    // The unnamed sequence's link 0 to b therefore becomes 2, and A's link 2 to c becomes 3, while
    // -1 stays as it is.
    const char* names[] = {"", "A", "b", "c"};
    const int32 next[] = {2, 3, 1, -1};  // "b" now names "A" at 1
    for (int s = 0; s < 4; ++s)
    {
        const GPackedSequenceHead head = ReadPackedSequenceHead(out);
        EXPECT_STREQ(head.Name.CStr(), names[s]);
        EXPECT_EQ(head.NextSequence, next[s]) << s;
        EXPECT_EQ(head.External, s == 0);
        if (head.External)
        {
            EXPECT_STREQ(head.AnimFileName.CStr(), "anims/idle.4dp");
            // An external sequence has no node animations in the stream, so the next thing to read
            // is another head.
            continue;
        }
        if (s == 3)
        {
            EXPECT_EQ(head.Length, 3.0f);
        }
        // The model has one node, so exactly one animation record follows each inline head.
        GPAnimationNode node;
        ReadPackedNodeAnimation(out, node);
        EXPECT_EQ(node.VertexTrack, nullptr);
        node.DestroyTracks();
    }
}

TEST_F(ModelPackerTest, VertexAnimationKeysShareThePools)
{
    G4DPModel model;
    AddNode(model, "flag", true);
    G4DPSequence& wave = AddSequence(model, "wave", -1);
    wave.NodeAnimations[0].VertexTrack = new G4DPTrackVertexAnimation();
    for (int k = 0; k < 2; ++k)
    {
        G4DPKeyVertexAnimation& key = wave.NodeAnimations[0].VertexTrack->Keys[wave.NodeAnimations[0].VertexTrack->Keys.AddEmpty()];
        key.Time = float(k);
        // A key holds a position for each of the cube's eight corners; the second key is the cube
        // at twice the size.
        for (int i = 0; i < 8; ++i)
            key.Vertices.Add(CubeCorner(i, 1.0f + float(k)));
    }
    GStreamBuffer out;
    PackModel(out, Save(model, "flag.4dp").c_str());
    out.Rewind();
    ReadPackedModelHead(out);
    ReadPackedNodeHead(out);
    GPackedMeshBody body;
    ReadPackedMeshBody(out, body);
    const uint32 drawn = body.Groups[0].Range.VertexCount;
    out.ReadMarker();
    ASSERT_EQ(out.ReadU32(), 1u);
    ReadPackedSequenceHead(out);
    GPAnimationNode node;
    ReadPackedNodeAnimation(out, node);
    ASSERT_NE(node.VertexTrack, nullptr);
    ASSERT_EQ(node.VertexTrack->Keys.GetCount(), 2);
    EXPECT_EQ(node.VertexTrack->Keys[1].Time, 1.0f);
    EXPECT_EQ(node.VertexTrack->Keys[0].BufferIndex, 0u);
    // The first key starts right after the mesh's own vertices in the same buffer, and the second
    // one full copy later. With 8 drawn vertices of 32 bytes the offsets are 256 and 512.
    EXPECT_EQ(node.VertexTrack->Keys[0].ByteOffset, drawn * 32);
    EXPECT_EQ(node.VertexTrack->Keys[1].ByteOffset, 2 * drawn * 32);
    node.DestroyTracks();
    EXPECT_NE(Log().find("Node[0], Sequence[0]: VertexAnim! StartVertex = 0"), std::string::npos);

    // A skinned mesh may not have a vertex track, nor a node without mesh;
    // a key must move every vertex.
    model.Nodes[0].Bones.AddEmpty();
    const std::string skinned = Save(model, "skinned.4dp");
    EXPECT_EQ(PackRefusal([&] { PackModel(out, skinned.c_str()); }), "Skinned mesh has vertex animation");
    // Without the bones the next refusal can only come from the vertex track.
    model.Nodes[0].Bones.Clear();
    // Seven positions remain for eight vertices.
    wave.NodeAnimations[0].VertexTrack->Keys[1].Vertices.Remove(0);
    const std::string shortKey = Save(model, "short.4dp");
    EXPECT_EQ(PackRefusal([&] { PackModel(out, shortKey.c_str()); }),
              "Vertex animation key has incorrect number of vertices");
    // The node turns plain but keeps its track. The second key is still one vertex short, so the
    // expected text also shows that the missing mesh is noticed first.
    delete model.Nodes[0].Mesh;
    model.Nodes[0].Mesh = nullptr;
    const std::string plain = Save(model, "plain.4dp");
    EXPECT_EQ(PackRefusal([&] { PackModel(out, plain.c_str()); }), "Non-mesh has vertex animation");
}

// Calls the pool functions directly with blocks big enough to overflow a buffer. There is no
// fixture here, so the test opens and closes its own log.
TEST(ModelPackerPools, LargeMeshesSplitVertexBuffersAndShareIndexBuffers)
{
    const std::string log = testing::TempDir() + "pools.log";
    GLogger::OpenLogFile(log.c_str(), "ModelTest", 1);
    GArray<uint8> data;
    data.Resize(40000 * 32);
    GArray<uint16> indices;
    // The indices run from 0 to 29000 in steps of 1000, which makes an added vertex offset easy to
    // see.
    for (int i = 0; i < 30; ++i)
        indices.Add(uint16(i * 1000));
    GArray<GPackedVertexBuffer> vertexPool;
    GArray<GPackedIndexBuffer> indexPool;
    // Both start at 9, so a 0 afterwards proves that the call wrote them.
    uint32 buffer = 9;
    uint32 first = 9;
    const GPackVertexBlock block{0, 32, 40000, data.GetData()};
    AddToVertexBuffer(vertexPool, block, buffer, first);
    EXPECT_EQ(buffer, 0u);
    EXPECT_EQ(first, 0u);
    // The variable serves twice: as third argument it passes in the start vertex, and as last
    // argument it receives the start index.
    AddToIndexBuffer(indexPool, GPackIndexBlock{30, indices.GetData()}, first, buffer, first);
    // 40000 + 40000 vertices are more than 16-bit indices can address, so the block opens a second
    // buffer and starts at 0 again.
    AddToVertexBuffer(vertexPool, block, buffer, first);
    EXPECT_EQ(buffer, 1u);
    EXPECT_EQ(first, 0u);
    // Ten vertices would fit into either buffer, but they have another format and stride and so
    // need a buffer of their own.
    const GPackVertexBlock bump{1, 56, 10, data.GetData()};
    AddToVertexBuffer(vertexPool, bump, buffer, first);
    EXPECT_EQ(buffer, 2u);
    // The pool looks back past the newest buffers: this block fits behind the first 40000 vertices
    // in buffer 0.
    const GPackVertexBlock small{0, 32, 100, data.GetData()};
    AddToVertexBuffer(vertexPool, small, buffer, first);
    EXPECT_EQ(buffer, 0u);
    EXPECT_EQ(first, 40000u);
    EXPECT_EQ(vertexPool[0].Count, 40100u);
    EXPECT_EQ(vertexPool[0].Data.GetCount(), 40100 * 32);
    AddToIndexBuffer(indexPool, GPackIndexBlock{30, indices.GetData()}, first, buffer, first);
    EXPECT_EQ(buffer, 0u);
    EXPECT_EQ(first, 30u);
    ASSERT_EQ(indexPool.GetCount(), 1);
    // Entry 31 is the second index of the second block: its own 1000 plus the start vertex 40000
    // gives 41000, which still fits into 16 bits.
    EXPECT_EQ(indexPool[0].Indices[31], 41000);
    // The log is closed before it is read back as a file.
    GLogger::CloseLogFile();
    const std::string text = ReadWholeFile(log);
    EXPECT_NE(text.find("New VertexBuffer"), std::string::npos);
    EXPECT_EQ(text.find("New IndexBuffer"), std::string::npos);
}

// Every model the project authors packs with a usable normal at every
// vertex: a face and its reverse twin in one smoothing group sum to a zero
// normal, which the shaders light as NaN (black).
TEST_F(ModelPackerTest, AuthoredModelsPackWithUsableNormals)
{
    std::vector<std::string> sources;
    // The comparison of extensions is case sensitive, hence the two spellings.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TESS_SOURCE_DIR "/data"))
        if (entry.is_regular_file() && (entry.path().extension() == ".4dp" || entry.path().extension() == ".4DP"))
            sources.push_back(entry.path().string());
    // Directory iteration has no specified order; sorting makes the run repeatable.
    std::sort(sources.begin(), sources.end());
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_FALSE(sources.empty());
    for (const std::string& source : sources)
    {
        GStreamBuffer out;
        PackModel(out, source.c_str());
        const std::string log = Log();
        // The missing warning means something only if the normals were computed at all, so that
        // step's own log line is required first.
        EXPECT_NE(log.find("Computed normals"), std::string::npos) << source;
        EXPECT_EQ(log.find("Invalid vertex normals"), std::string::npos) << source;
    }
}
