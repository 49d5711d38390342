// The packed model body: a small model written record by record with the
// writers (a plain node, a drawn cube, a collision cube with its BSP and
// mass blocks, a proxy, inline and external sequences, the buffer lists)
// and read back with the readers; the limits and refusals of both sides.

#include <gtest/gtest.h>

#include <functional>

#include "ModelTestSupport.h"
#include "core/base/Error.h"
#include "core/geometry/BSPTree.h"
#include "core/geometry/IndexedMesh.h"
#include "engine/model/AnimTracks.h"
#include "engine/model/PAnimation.h"
#include "engine/model/PackBSP.h"
#include "engine/model/PackMesh.h"
#include "engine/model/PackedModelFile.h"

namespace
{
// Writes a packed model body into a memory stream with the writers, rewinds it and takes it apart
// with the readers in the same order, since each reader starts where the last one stopped. Other
// tests feed the readers short hand-written streams and compare the text of the GError they throw,
// or hand the writers buffers past their limits and expect the process to exit. NewCube supplies
// the meshes that the written nodes carry.
G4DPMesh* NewCube(float half)
{
    auto* mesh = new G4DPMesh();
    FillCube(*mesh, [](int) { return 1u; }, half);
    return mesh;
}

// Returns the text of the GError that the reader throws, or an empty string when it finishes. A
// reader that accepts a bad stream thus fails the comparison with the expected message. Other
// exception types pass through to the test. The reader is a plain function pointer, so the lambdas
// given here cannot capture.
std::string ErrorOf(GStream& stream, void (*read)(GStream&))
{
    try
    {
        read(stream);
    }
    catch (const GError& error)
    {
        return error.What();
    }
    return "";
}
} // namespace

class ModelPackedFileTest : public ModelTestBase
{
};

// The kind depends on both the name and the presence of a mesh: without a mesh even "*fix" stays
// plain. The fixed kind ignores case but needs the whole name, so "*fixed" is an ordinary
// collision node.
TEST_F(ModelPackedFileTest, NodeKindsFollowTheNames)
{
    struct Case
    {
        const char* Name;
        bool Mesh;
        GPackedNodeKind Kind;
    };
    for (const Case& c : {Case{"hull", true, PackedNodeMesh}, Case{"", true, PackedNodeMesh},
                          Case{"hull", false, PackedNodePlain}, Case{"#hull", true, PackedNodeProxy},
                          Case{"*box", true, PackedNodeCollision}, Case{"*FIX", true, PackedNodeFixedCollision},
                          Case{"*fixed", true, PackedNodeCollision}, Case{"*fix", false, PackedNodePlain}})
    {
        G4DPNode node;
        node.Name = c.Name;
        // An empty mesh will do, as only its presence counts here.
        if (c.Mesh)
            node.Mesh = new G4DPMesh();
        EXPECT_EQ(GetPackedNodeKind(node), c.Kind) << c.Name;
    }
}

// The order of the writes is the file format: head, nodes each followed by the body of its kind,
// sequences, then the buffer lists. The reading half must mirror any change made to the writing
// half.
TEST_F(ModelPackedFileTest, ABodyWrittenRecordByRecordReadsBack)
{
    G4DPNode drawn;
    drawn.Name = "body";
    drawn.Parent = 0;
    drawn.Mesh = NewCube(1.0f);
    drawn.Bones.AddEmpty();
    drawn.Bones[0].Bone = 0;
    drawn.Bones[0].LocalNodeMatrix.m[9] = 4.0f;
    G4DPNode collision;
    collision.Name = "*fix";
    collision.Mesh = NewCube(2.0f);

    GStreamBuffer out;
    // The count must match the node records that follow: root, drawn cube and collision cube. It
    // is also the number of animation records in an inline sequence.
    WritePackedModelHead(out, GPackedModelHead{true, 25.0f, 3});

    // Parent and kind keep their defaults, which read back as -1 and plain. A plain node has no
    // body, so the next node's head follows at once.
    GPackedNodeHead root;
    root.Name = "root";
    root.Local.m[10] = 1.5f;
    WritePackedNodeHead(out, root);

    GPackedNodeHead drawnHead;
    drawnHead.Name = drawn.Name;
    drawnHead.Parent = 0;
    drawnHead.Target = 2;
    drawnHead.Kind = GetPackedNodeKind(drawn);
    WritePackedNodeHead(out, drawnHead);
    GPackMesh mesh(*drawn.Mesh);
    mesh.ApplyBumpMapping();
    mesh.BuildCorners();
    mesh.ComputeNormals(true);
    mesh.CollectFaces();
    mesh.OptimizeVertexCache();
    mesh.WriteBounds(out);
    // The mesh's blocks become the start of the only vertex and index buffer further down, hence
    // the zeros. They are set before the groups are written.
    mesh.SetVertexBuffer(0, 0);
    mesh.SetIndexBuffer(0, 0);
    mesh.WriteGroups(out);
    // The bones end the mesh body; ReadPackedMeshBody takes bounds, groups and bones in one call.
    WritePackedBones(out, drawn.Bones);

    GPackedNodeHead fixedHead;
    fixedHead.Name = collision.Name;
    fixedHead.Kind = GetPackedNodeKind(collision);
    WritePackedNodeHead(out, fixedHead);
    // A fixed collision node stores its proxy, the BSP bounds, the tree and the mass, in this
    // order. On the reading side tree.Load consumes both the bounds and the tree.
    WritePackedProxy(out, *collision.Mesh);
    WriteBSPBounds(*collision.Mesh, out);
    GPackBSP(*collision.Mesh).Write(out);
    GIndexedMesh proxy;
    for (const GPoint3& p : collision.Mesh->Vertices)
        proxy.Vertices.Add(p);
    // Corners go in from last to first, as the packed proxy stores them, so the mass is computed
    // on the same winding that a reader gets.
    for (const G4DPFace& face : collision.Mesh->Faces)
        for (int c = 2; c >= 0; --c)
            proxy.Indices.Add(uint16(face.Vertices[c]));
    GPackedMass mass;
    float inertia[9] = {};
    proxy.ComputeMassProperties(&mass.Volume, &mass.Centre, inertia);
    for (int i = 0; i < 9; ++i)
        mass.Inertia.m[i] = inertia[i];
    WritePackedMass(out, mass);

    out.WriteMarker();
    out.WriteU32(2);
    G4DPSequence idle;
    idle.Name = "Idle";
    // The file name is what makes this sequence external. No node animations are written after its
    // head.
    idle.AnimFileName = "idle.4dp";
    idle.Type = 4;
    WritePackedSequenceHead(out, idle, 1);
    G4DPSequence walk;
    walk.Name = "walk";
    walk.Length = 2.0f;
    walk.Flags = 3;
    // Without an animation file the sequence is inline, so one animation record per node has to
    // follow. The last argument is the link to the next sequence, here back to "Idle" at 0.
    WritePackedSequenceHead(out, walk, 0);
    GArray<GPackedVertexKey> keys;
    // The last value is a byte offset, not a vertex number: 32 * 24 = 768. It lies beyond the
    // eight vertices stored below, but the record only has to carry it unchanged.
    keys.Add(GPackedVertexKey{0.5f, 0, 32 * 24});
    for (int n = 0; n < 3; ++n)
    {
        G4DPNodeAnimation animation;
        animation.InheritanceFlags = uint32(n);
        // Only the middle node gets keys. An empty key list must read back as a null track.
        WritePackedNodeAnimation(out, animation, n == 1 ? keys : GArray<GPackedVertexKey>());
    }
    out.WriteMarker();

    GArray<GPackedVertexBuffer> vertexBuffers;
    GPackedVertexBuffer& vertices = vertexBuffers[vertexBuffers.AddEmpty()];
    const GPackVertexBlock block = mesh.GetVertexBlock();
    vertices.Format = block.Format;
    vertices.Stride = block.Stride;
    vertices.Count = block.Count;
    // The block counts vertices while the buffer holds bytes, so 8 vertices of 32 bytes give 256
    // steps.
    for (uint32 b = 0; b < block.Count * block.Stride; ++b)
        vertices.Data.Add(block.Data[b]);
    GArray<GPackedIndexBuffer> indexBuffers;
    GPackedIndexBuffer& indices = indexBuffers[indexBuffers.AddEmpty()];
    for (uint32 i = 0; i < mesh.GetIndexBlock().Count; ++i)
        indices.Indices.Add(mesh.GetIndexBlock().Indices[i]);
    WritePackedBuffers(out, vertexBuffers, indexBuffers);

    // Reading, in the prototype's order.
    out.Rewind();
    const GPackedModelHead head = ReadPackedModelHead(out);
    EXPECT_TRUE(head.FromXSI);
    EXPECT_EQ(head.FadeDistance, 25.0f);
    ASSERT_EQ(head.NodeCount, 3u);

    GPackedNodeHead node = ReadPackedNodeHead(out);
    EXPECT_STREQ(node.Name.CStr(), "root");
    EXPECT_EQ(node.Parent, -1);
    EXPECT_EQ(node.Local.m[10], 1.5f);
    EXPECT_EQ(node.Kind, uint32(PackedNodePlain));

    node = ReadPackedNodeHead(out);
    EXPECT_EQ(node.Target, 2);
    ASSERT_EQ(node.Kind, uint32(PackedNodeMesh));
    GPackedMeshBody body;
    ReadPackedMeshBody(out, body);
    EXPECT_EQ(body.Bounds.x0, -1.0f);
    ASSERT_EQ(body.Groups.GetCount(), 1);
    EXPECT_STREQ(body.Groups[0].Material.CStr(), "cube.mtl");
    // The cube's faces share their corners, so eight vertices serve all twelve triangles.
    EXPECT_EQ(body.Groups[0].Range.VertexCount, 8u);
    EXPECT_EQ(body.Groups[0].Range.TriangleCount, 12u);
    ASSERT_EQ(body.Bones.GetCount(), 1);
    EXPECT_EQ(body.Bones[0].LocalNodeMatrix.m[9], 4.0f);

    node = ReadPackedNodeHead(out);
    ASSERT_EQ(node.Kind, uint32(PackedNodeFixedCollision));
    GIndexedMesh readProxy;
    ReadPackedProxy(out, readProxy);
    EXPECT_EQ(readProxy.Vertices.GetCount(), 8);
    ASSERT_EQ(readProxy.Indices.GetCount(), 36);
    EXPECT_EQ(readProxy.Indices[0], kCubeFaces[0][2]);  // corners reversed
    EXPECT_TRUE(readProxy.IsClosed());
    GBSPTree tree;
    tree.Load(out);
    // The point lies inside the collision cube of half size 2 but outside the drawn cube of half
    // size 1, so a tree built from the wrong mesh would fail.
    EXPECT_TRUE(tree.ContainsPoint(GVector3(1.5f, 0, 0)));
    const GPackedMass readMass = ReadPackedMass(out);
    // Half size 2 gives a side of 4 and a volume of 4 * 4 * 4 = 64.
    EXPECT_NEAR(readMass.Volume, 64.0f, 1e-3f);
    EXPECT_EQ(readMass.Inertia.m[0], mass.Inertia.m[0]);

    out.ReadMarker();
    ASSERT_EQ(out.ReadU32(), 2u);
    const GPackedSequenceHead external = ReadPackedSequenceHead(out);
    EXPECT_TRUE(external.External);
    EXPECT_STREQ(external.AnimFileName.CStr(), "idle.4dp");
    EXPECT_EQ(external.Type, 4);
    EXPECT_EQ(external.NextSequence, 1);
    const GPackedSequenceHead inlined = ReadPackedSequenceHead(out);
    EXPECT_FALSE(inlined.External);
    EXPECT_EQ(inlined.Length, 2.0f);
    EXPECT_EQ(inlined.Flags, 3u);
    EXPECT_EQ(inlined.NextSequence, 0);
    for (int n = 0; n < 3; ++n)
    {
        GPAnimationNode animation;
        ReadPackedNodeAnimation(out, animation);
        EXPECT_EQ(animation.InheritanceFlags, uint32(n));
        EXPECT_EQ(animation.PositionTrack, nullptr);
        if (n == 1)
        {
            ASSERT_NE(animation.VertexTrack, nullptr);
            ASSERT_EQ(animation.VertexTrack->Keys.GetCount(), 1);
            EXPECT_EQ(animation.VertexTrack->Keys[0].Time, 0.5f);
            EXPECT_EQ(animation.VertexTrack->Keys[0].ByteOffset, 32u * 24);
        }
        else
        {
            EXPECT_EQ(animation.VertexTrack, nullptr);
        }
        // The tracks that the reader allocated are given back before the next node is read.
        animation.DestroyTracks();
    }
    out.ReadMarker();

    // Two markers stand in a row: the one before closes the sequences, and this one opens the
    // vertex buffer list.
    out.ReadMarker();
    ASSERT_EQ(out.ReadU32(), 1u);
    GPackedVertexBuffer readVertices;
    ReadPackedVertexBuffer(out, readVertices);
    EXPECT_EQ(readVertices.Count, 8u);
    EXPECT_EQ(readVertices.Format, 0u);
    EXPECT_EQ(readVertices.Data.GetCount(), 8 * 32);
    out.ReadMarker();
    ASSERT_EQ(out.ReadU32(), 1u);
    GPackedIndexBuffer readIndices;
    ReadPackedIndexBuffer(out, readIndices);
    EXPECT_EQ(readIndices.Indices.GetCount(), 36);
    out.ReadMarker();
    // A seek by 0 returns the current position. Its equality with the size shows that the readers
    // consumed the whole stream.
    EXPECT_EQ(out.Seek(0, GStream::SeekCurrent), uint64(out.GetSize()));
}

// Three markers and two zero counts stay in the file even when both lists are empty, so a reader
// needs no special case for a model without drawn meshes.
TEST_F(ModelPackedFileTest, AModelWithoutMeshesKeepsTheBufferMarkers)
{
    GStreamBuffer out;
    WritePackedBuffers(out, GArray<GPackedVertexBuffer>(), GArray<GPackedIndexBuffer>());
    GStreamBuffer expected;
    expected.WriteMarker();
    expected.WriteU32(0);
    expected.WriteMarker();
    expected.WriteU32(0);
    expected.WriteMarker();
    EXPECT_EQ(StreamBytes(out), StreamBytes(expected));
}

// Each stream is valid up to the field that its case is about and ends soon after it. The messages
// are compared whole, so a refusal for another reason does not pass.
TEST_F(ModelPackedFileTest, ReadersRefuseWhatNoLoaderTakes)
{
    struct Case
    {
        const char* Name;
        std::function<void(GStream&)> Write;
        void (*Read)(GStream&);
        const char* Error;
    };
    const Case cases[] = {
        {"vertex count",
         [](GStream& s) {
             s.WriteMarker();
             // The format written after this count is the valid 0, which leaves the count as the
             // only reason to refuse.
             s.WriteU32(65536);
             s.WriteU32(0);
         },
         [](GStream& s) { ReadPackedVertexBufferHead(s); }, "Too many vertices"},
        {"vertex format",
         [](GStream& s) {
             s.WriteMarker();
             s.WriteU32(3);
             s.WriteU32(4);
         },
         [](GStream& s) { ReadPackedVertexBufferHead(s); }, "Unknown vertex format: 4"},
        {"vertex data short",
         [](GStream& s) {
             s.WriteMarker();
             s.WriteU32(3);
             s.WriteU32(0);
             // Three vertices of format 0 need 3 * 32 = 96 bytes, but the array announces 0.
             s.WriteU32(0);
         },
         [](GStream& s) {
             GPackedVertexBuffer buffer;
             ReadPackedVertexBuffer(s, buffer);
         },
         "Invalid Array Size"},
        {"index count",
         [](GStream& s) {
             s.WriteMarker();
             s.WriteU32(1048576);
         },
         [](GStream& s) {
             GPackedIndexBuffer buffer;
             ReadPackedIndexBuffer(s, buffer);
         },
         "Too many indices"},
        {"no groups",
         [](GStream& s) {
             s.WriteMarker();
             // The bounds are complete, so reading gets as far as the group count of 0.
             GBox3(0, 1, 0, 1, 0, 1).Write(s);
             s.WriteMarker();
             s.WriteU32(0);
         },
         [](GStream& s) {
             GPackedMeshBody body;
             ReadPackedMeshBody(s, body);
         },
         "Mesh has to have materials"},
        {"proxy vertices",
         [](GStream& s) { s.WriteU32(70000); },
         [](GStream& s) {
             // The stream holds nothing but the count, so the refusal has to come before any
             // vertex is read.
             GIndexedMesh proxy;
             ReadPackedProxy(s, proxy);
         },
         "Too many vertices"},
        {"proxy index",
         [](GStream& s) {
             s.WriteU32(1);
             GVector3(0, 0, 0).Write(s);
             s.WriteU32(1);
             // With a single vertex, 0 is the only index that could be valid.
             s.WriteU32(5);
         },
         [](GStream& s) {
             GIndexedMesh proxy;
             ReadPackedProxy(s, proxy);
         },
         "Invalid proxy index"},
        {"missing marker",
         [](GStream& s) { s.WriteU32(0); },
         [](GStream& s) {
             GPAnimationNode node;
             ReadPackedNodeAnimation(s, node);
         },
         "Missing marker"},
    };
    for (const Case& c : cases)
    {
        GStreamBuffer stream;
        c.Write(stream);
        stream.Rewind();
        EXPECT_EQ(ErrorOf(stream, c.Read), c.Error) << c.Name;
    }
}

// The writers end the process with code 1 instead of throwing, so each call runs in a child
// process. GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST(ModelPackedFileDeathTest, WritersStopBeforeALoaderWouldRefuse)
{
    GArray<GPackedVertexBuffer> vertexBuffers;
    GPackedVertexBuffer& big = vertexBuffers[vertexBuffers.AddEmpty()];
    // The data stays empty, so the expected text also shows that the count is checked before the
    // data.
    big.Count = 65536;
    EXPECT_EXIT(
        {
            GStreamBuffer out;
            WritePackedBuffers(out, vertexBuffers, GArray<GPackedIndexBuffer>());
        },
        testing::ExitedWithCode(1), "Vertex buffer of 65536 vertices");
    // The count is now acceptable, which lets the writer reach the check of the format against the
    // data.
    big.Count = 1;
    big.Format = 1;
    EXPECT_EXIT(
        {
            GStreamBuffer out;
            WritePackedBuffers(out, vertexBuffers, GArray<GPackedIndexBuffer>());
        },
        testing::ExitedWithCode(1), "Vertex buffer of format 1 does not match its data");
    GArray<GPackedIndexBuffer> indexBuffers;
    indexBuffers.AddEmpty();
    // Clear with a number leaves the array holding that many elements, here 1048576.
    indexBuffers[0].Indices.Clear(1048576);
    EXPECT_EXIT(
        {
            GStreamBuffer out;
            WritePackedBuffers(out, GArray<GPackedVertexBuffer>(), indexBuffers);
        },
        testing::ExitedWithCode(1), "Index buffer of 1048576 indices");
}
