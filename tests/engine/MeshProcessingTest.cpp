// Mesh processing: smoothing groups and the crease test, tangent frames,
// welding, the four vertex formats, skin sorting, degenerate faces, the
// vertex-cache order and the written group records.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "ModelTestSupport.h"
#include "core/geometry/Bounds.h"
#include "engine/model/PackMesh.h"

namespace
{
// The index counts 4-byte words within the vertex, so in the 32-byte layout word 6 is at byte 24
// and holds texture u. Putting the bytes together by hand reads little-endian data on any host and
// needs no alignment.
float VertexFloat(const GPackVertexBlock& block, int vertex, int index)
{
    const uint8* p = block.Data + size_t(vertex) * block.Stride + size_t(index) * 4;
    return std::bit_cast<float>(uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24);
}

GVector3 VertexVector(const GPackVertexBlock& block, int vertex, int index)
{
    return GVector3(VertexFloat(block, vertex, index), VertexFloat(block, vertex, index + 1),
                    VertexFloat(block, vertex, index + 2));
}

// The packer's sequence for a drawn mesh.
void Process(GPackMesh& mesh, bool fromSource = false, bool creaseTest = true)
{
    // The order matters, because each step works on what the one before left. Bump mapping comes
    // first as it decides the vertex format, and the cache order comes last as it rearranges the
    // collected triangles.
    mesh.ApplyBumpMapping();
    mesh.BuildCorners();
    if (fromSource)
        mesh.ComputeNormalsFromSource(creaseTest);
    else
        mesh.ComputeNormals(creaseTest);
    mesh.CollectFaces();
    mesh.OptimizeVertexCache();
}

// A unit square in the z = 0 plane as two triangles, texture coordinates
// equal to the positions.
G4DPMesh Square(uint32 groupA, uint32 groupB)
{
    G4DPMesh mesh;
    for (int i = 0; i < 4; ++i)
    {
        // Corners 0 to 3 run round the square: (0, 0), (1, 0), (1, 1), (0, 1). The two triangles
        // share the diagonal from corner 0 to corner 2.
        const float x = float(i == 1 || i == 2), y = float(i >= 2);
        mesh.Vertices.Add(GPoint3(x, y, 0.0f));
        mesh.TexCoords.Add(GTexCoords(x, y));
    }
    const uint32 faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int f = 0; f < 2; ++f)
    {
        G4DPFace face;
        for (int c = 0; c < 3; ++c)
            face.Vertices[c] = face.TexCoords[c] = faces[f][c];
        face.SmoothingGroup = f == 0 ? groupA : groupB;
        mesh.Faces.Add(face);
    }
    mesh.Materials.AddEmpty();
    mesh.Materials[0].Name = "square.mtl";
    return mesh;
}

// A grid of w × h quads, each two triangles, in row order.
G4DPMesh Grid(int w, int h)
{
    G4DPMesh mesh;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
        {
            // The small height ripple, 0 to 0.4, keeps neighbouring triangles from all lying in
            // one plane.
            mesh.Vertices.Add(GPoint3(float(x), float(y), float((x * 7 + y * 3) % 5) * 0.1f));
            mesh.TexCoords.Add(GTexCoords(float(x) / float(w), float(y) / float(h)));
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Each row has w + 1 vertices. The corners run a, b to its right, c diagonally across
            // and d above a; for w = 60 the first quad is 0, 1, 62, 61.
            const uint32 a = uint32(y * (w + 1) + x), b = a + 1, c = a + uint32(w) + 2, d = a + uint32(w) + 1;
            G4DPFace first, second;
            const uint32 one[3] = {a, b, c}, two[3] = {a, c, d};
            for (int k = 0; k < 3; ++k)
            {
                first.Vertices[k] = first.TexCoords[k] = one[k];
                second.Vertices[k] = second.TexCoords[k] = two[k];
            }
            // One shared group keeps the surface smooth, so neighbouring triangles can share
            // vertices and the cache has something to reuse.
            first.SmoothingGroup = second.SmoothingGroup = 1;
            mesh.Faces.Add(first);
            mesh.Faces.Add(second);
        }
    mesh.Materials.AddEmpty();
    return mesh;
}

// Average cache misses per triangle of a FIFO cache.
double Acmr(const GPackIndexBlock& block, int cacheSize)
{
    // The oldest vertex is at the front. A hit does not move its vertex, which makes this first in
    // first out and not least recently used. The result lies between 0 and 3 misses per triangle,
    // and the block must hold at least one triangle.
    std::vector<int> cache;
    int misses = 0;
    for (uint32 i = 0; i < block.Count; ++i)
    {
        const int v = block.Indices[i];
        bool hit = false;
        for (int c : cache)
            hit = hit || c == v;
        if (!hit)
        {
            ++misses;
            cache.push_back(v);
            if (int(cache.size()) > cacheSize)
                cache.erase(cache.begin());
        }
    }
    return double(misses) / double(block.Count / 3);
}
} // namespace

class MeshProcessingTest : public ModelTestBase
{
};

TEST_F(MeshProcessingTest, SmoothingGroupsDecideWhichCornersWeld)
{
    struct Case
    {
        const char* Name;
        bool Shared;
        uint32 Vertices;
    };
    for (const Case& c : {Case{"one group per side", false, 24}, Case{"all sides in group 1", true, 8}})
    {
        G4DPMesh cube;
        // The groups are bit masks. Giving each side a bit of its own means no two sides have a
        // group in common, so each keeps 4 corners and 6 x 4 = 24 vertices result; with one common
        // bit the 8 cube corners remain.
        FillCube(cube, [&](int side) { return c.Shared ? 1u : 1u << side; });
        GPackMesh mesh(cube);
        Process(mesh);
        const GPackVertexBlock block = mesh.GetVertexBlock();
        EXPECT_EQ(block.Count, c.Vertices) << c.Name;
        EXPECT_EQ(block.Format, 0u);
        EXPECT_EQ(block.Stride, 32u);
        EXPECT_EQ(mesh.GetIndexBlock().Count, 36u);
        ASSERT_EQ(mesh.GetGroups().GetCount(), 1);
        EXPECT_EQ(mesh.GetGroups()[0].VertexCount, c.Vertices);
        EXPECT_EQ(mesh.GetGroups()[0].TriangleCount, 12u);
        // Smooth corners point away from the centre; split ones along an axis.
        for (uint32 v = 0; v < block.Count; ++v)
        {
            // Words 0 to 2 hold the position and words 3 to 5 the normal in this format without
            // bump mapping.
            const GVector3 position = VertexVector(block, int(v), 0);
            const GVector3 normal = VertexVector(block, int(v), 3);
            EXPECT_NEAR(normal.Length(), 1.0f, 1e-6f);
            if (c.Shared)
                EXPECT_NEAR(normal.Dot(position.GetNormalized()), 1.0f, 1e-6f) << c.Name;
            else
                EXPECT_NEAR(std::fabs(normal.x) + std::fabs(normal.y) + std::fabs(normal.z), 1.0f, 1e-6f);
        }
    }
    EXPECT_NE(Log().find("  Computed normals 8\r\n"), std::string::npos);
}

TEST_F(MeshProcessingTest, NearlyCoplanarFacesSmoothWhateverTheirGroups)
{
    struct Case
    {
        const char* Name;
        uint32 GroupB;
        bool CreaseTest;
        uint32 Vertices;
    };
    // Both triangles lie in the z = 0 plane, and groups 1 and 2 have no bit in common. With the
    // crease test they smooth anyway and 4 vertices remain; without it the two on the diagonal are
    // split, giving 4 + 2 = 6.
    for (const Case& c : {Case{"other group, crease test", 2, true, 4}, Case{"other group, no crease test", 2, false, 6},
                          Case{"same group, no crease test", 1, false, 4}})
    {
        GPackMesh mesh(Square(1, c.GroupB));
        Process(mesh, false, c.CreaseTest);
        EXPECT_EQ(mesh.GetVertexBlock().Count, c.Vertices) << c.Name;
    }
}

TEST_F(MeshProcessingTest, VertexLayoutAndWinding)
{
    for (bool insideOut : {false, true})
    {
        G4DPMesh source = Square(1, 1);
        source.InsideOut = insideOut;
        GPackMesh mesh(source);
        Process(mesh);
        const GPackVertexBlock block = mesh.GetVertexBlock();
        const GPackIndexBlock indices = mesh.GetIndexBlock();
        ASSERT_EQ(indices.Count, 6u);
        // The first triangle is source face 0; its corners come in the
        // stored order inside out, reversed otherwise.
        const GVector3 expected[3] = {GVector3(0, 0, 0), GVector3(1, 0, 0), GVector3(1, 1, 0)};
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(VertexVector(block, indices.Indices[c], 0), expected[insideOut ? c : 2 - c]) << insideOut;
        for (uint32 v = 0; v < block.Count; ++v)
        {
            // The normal is the same in both passes: InsideOut changes the order of the corners
            // but does not turn the normal round.
            EXPECT_EQ(VertexVector(block, int(v), 3), GVector3(0, 0, 1));
            // Texture v is stored as 1 - v.
            EXPECT_EQ(VertexFloat(block, int(v), 6), VertexFloat(block, int(v), 0));
            // Square uses the positions as texture coordinates, so the expected values can be read
            // from words 0 and 1 of the same vertex.
            EXPECT_EQ(VertexFloat(block, int(v), 7), 1.0f - VertexFloat(block, int(v), 1));
        }
    }

    // Without texture coordinates every vertex gets (0, 0).
    G4DPMesh bare = Square(1, 1);
    bare.TexCoords.Clear();
    GPackMesh mesh(bare);
    Process(mesh);
    EXPECT_EQ(VertexFloat(mesh.GetVertexBlock(), 2, 6), 0.0f);
    EXPECT_EQ(VertexFloat(mesh.GetVertexBlock(), 2, 7), 0.0f);
}

TEST_F(MeshProcessingTest, VertexFormats)
{
    struct Case
    {
        const char* Name;
        // One flag for each of the two materials. A single bumped material puts the whole mesh
        // into the bumped format, with a warning in the log.
        bool Bump[2];
        bool Skinned;
        bool TexCoords;
        uint32 Format;
        uint32 Stride;
        bool Partial;
    };
    // Bit 0 of the format stands for bump mapping and adds 24 bytes for tangent and binormal; bit
    // 1 stands for skinning and adds 20. From 32 this gives 56, 52 and, with both, 32 + 24 + 20 =
    // 76. Without texture coordinates the bump flags have no effect.
    const Case cases[] = {
        {"plain", {false, false}, false, true, 0, 32, false},
        {"skinned", {false, false}, true, true, 2, 52, false},
        {"one of two bumped", {false, true}, false, true, 1, 56, true},
        {"both bumped, skinned", {true, true}, true, true, 3, 76, false},
        {"bumped without texture coordinates", {true, true}, false, false, 0, 32, false},
    };
    for (const Case& c : cases)
    {
        G4DPMesh source = Square(1, 1);
        // Puts one face on each material, so that both bump flags belong to faces in use.
        source.Faces[1].MaterialID = 1;
        source.Materials.AddEmpty();
        for (int m = 0; m < 2; ++m)
            source.Materials[m].HaveBumpMapping = c.Bump[m];
        if (!c.TexCoords)
            source.TexCoords.Clear();
        if (c.Skinned)
            for (int v = 0; v < 4; ++v)
                source.SkinnedVertices.Add(G4DPVertexSkinningData{{1, 2, 3, 4}, {0.1f, 0.6f, 0.3f, 0.0f}});
        GPackMesh mesh(source);
        Process(mesh);
        const GPackVertexBlock block = mesh.GetVertexBlock();
        EXPECT_EQ(block.Format, c.Format) << c.Name;
        EXPECT_EQ(block.Stride, c.Stride) << c.Name;
        EXPECT_EQ(block.Stride, GetPackedVertexStride(c.Format));
        // The text is read once and searched twice. The fourth row expects no warning right after
        // the third produced one, so the check needs a log that starts afresh for each row.
        const std::string log = Log();
        EXPECT_EQ(log.find("Mesh is only partially bump-mapped!") != std::string::npos, c.Partial) << c.Name;
        EXPECT_EQ(log.find("  Applying bump-mapping") != std::string::npos, bool(c.Format & 1)) << c.Name;
        if (c.Format & 1)
        {
            // Tangent along increasing u, binormal along increasing stored v.
            for (uint32 v = 0; v < block.Count; ++v)
            {
                EXPECT_EQ(VertexVector(block, int(v), 3), GVector3(1, 0, 0)) << c.Name;
                // The binormal points to negative y because v is stored as 1 - v, so stored v
                // grows as y falls.
                EXPECT_EQ(VertexVector(block, int(v), 6), GVector3(0, -1, 0)) << c.Name;
                EXPECT_EQ(VertexVector(block, int(v), 9), GVector3(0, 0, 1)) << c.Name;
            }
        }
        if (c.Skinned)
        {
            // The skin data is the last 20 bytes of the vertex: four bone numbers of one byte,
            // then four weights of 4 bytes. The bones are ordered by weight, so 0.6, 0.3, 0.1 and
            // 0 put bones 2, 3, 1 and 4 in that order.
            const uint8* skin = block.Data + block.Stride - 20;
            EXPECT_EQ(skin[0], 2);
            EXPECT_EQ(skin[1], 3);
            EXPECT_EQ(skin[2], 1);
            EXPECT_EQ(skin[3], 4);
            // Converts the byte offset of the first weight to a word index: (52 - 16) / 4 = 9 for
            // the skinned format and 15 for a stride of 76.
            EXPECT_EQ(VertexFloat(block, 0, int(block.Stride - 16) / 4), 0.6f);
        }
    }
}

TEST(MeshSkin, SortSkinWeights)
{
    struct Case
    {
        G4DPVertexSkinningData In;
        G4DPVertexSkinningData Out;
    };
    // Weights sort by size without regard to sign, so -0.5 comes before 0.25 and keeps its sign.
    // Equal weights do not keep their order: bones 5, 6, 7, 8 come out as 8, 5, 6, 7. The table
    // fixes that order, since a change to it would change the packed bytes.
    const Case cases[] = {
        {{{1, 2, 3, 4}, {0.1f, 0.6f, 0.3f, 0.0f}}, {{2, 3, 1, 4}, {0.6f, 0.3f, 0.1f, 0.0f}}},
        {{{1, 2, 3, 4}, {1.0f, 0.0f, 0.0f, 0.0f}}, {{1, 4, 2, 3}, {1.0f, 0.0f, 0.0f, 0.0f}}},
        {{{1, 2, 3, 4}, {0.25f, -0.5f, 0.25f, 0.0f}}, {{2, 3, 1, 4}, {-0.5f, 0.25f, 0.25f, 0.0f}}},
        {{{5, 6, 7, 8}, {0.25f, 0.25f, 0.25f, 0.25f}}, {{8, 5, 6, 7}, {0.25f, 0.25f, 0.25f, 0.25f}}},
    };
    for (const Case& c : cases)
    {
        G4DPVertexSkinningData skin = c.In;
        SortSkinWeights(skin);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(skin.BoneIndices[k], c.Out.BoneIndices[k]) << k;
            EXPECT_EQ(skin.Weights[k], c.Out.Weights[k]) << k;
        }
    }
}

TEST_F(MeshProcessingTest, DegenerateFacesGiveNoTriangleButTakePartInNormals)
{
    G4DPMesh source = Square(1, 1);
    G4DPFace degenerate;
    // Naming vertex 0 twice leaves a face without area.
    degenerate.Vertices[0] = 0, degenerate.Vertices[1] = 0, degenerate.Vertices[2] = 1;
    degenerate.SmoothingGroup = 1;
    source.Faces.Add(degenerate);
    GPackMesh mesh(source);
    Process(mesh);
    EXPECT_EQ(mesh.GetGroups()[0].TriangleCount, 2u);
    EXPECT_EQ(mesh.GetIndexBlock().Count, 6u);
    // Three faces of three corners: the degenerate face keeps its corners although it adds no
    // triangle, and each corner must still be assigned a frame.
    ASSERT_EQ(mesh.GetCorners().GetCount(), 9);
    for (const GPackCorner& corner : mesh.GetCorners())
        EXPECT_GE(corner.Frame, 0);
    // Its corners have no normal and no angle: they weigh nothing where they join.
    EXPECT_EQ(VertexVector(mesh.GetVertexBlock(), 0, 3), GVector3(0, 0, 1));
}

TEST_F(MeshProcessingTest, ExporterNormalsAreNormalisedAndWrittenBack)
{
    G4DPMesh source = Square(1, 1);
    // The vector (0, 3, 4) has length 5, so the normalised result (0, 0.6, 0.8) is easy to
    // recognise, and it differs from the (0, 0, 1) that computing from the faces would give.
    for (int v = 0; v < 4; ++v)
        source.Normals.Add(GVector3(0.0f, 3.0f, 4.0f));
    GPackMesh mesh(source);
    Process(mesh, true);
    EXPECT_EQ(mesh.GetMesh().Normals[2], GVector3(0.0f, 0.6f, 0.8f));
    EXPECT_EQ(VertexVector(mesh.GetVertexBlock(), 1, 3), GVector3(0.0f, 0.6f, 0.8f));
}

TEST(MeshCache, TriangleOrder)
{
    // After triangle 0 the oldest cached vertex with a waiting triangle
    // decides; with none cached, the lowest-numbered waiting triangle.
    uint16 indices[] = {0, 1, 2, 5, 6, 7, 2, 1, 3, 6, 7, 8};
    // After triangle 0, vertex 0 has nothing waiting but vertex 1 does, so 2 1 3 is next. Then no
    // cached vertex has work left and 5 6 7 is taken as the lowest-numbered; its vertex 6 leads to
    // 6 7 8. The corners within a triangle keep their order.
    OptimizeTriangleOrder(indices, 4);
    const uint16 expected[] = {0, 1, 2, 2, 1, 3, 5, 6, 7, 6, 7, 8};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(indices[i], expected[i]) << i;

    // The cache holds 11 vertices, first in first out: vertex 0 drops out
    // when the twelfth distinct vertex comes in.
    std::vector<uint16> fan = {0, 1, 2};
    // Adds three triangles that share nothing with triangle 0. With 12 13 14 behind them, the only
    // other user of vertex 0 is the last triangle.
    for (uint16 v = 3; v < 12; v += 3)
        fan.insert(fan.end(), {v, uint16(v + 1), uint16(v + 2)});
    fan.insert(fan.end(), {12, 13, 14, 0, 20, 21});
    OptimizeTriangleOrder(fan.data(), int(fan.size() / 3));
    // Vertex 0 is still cached after triangle 0: its triangle comes next.
    EXPECT_EQ(fan[3], 0);
}

TEST_F(MeshProcessingTest, VertexCacheOrderIsDeterministicAndBetter)
{
    G4DPMesh grid = Grid(60, 40);
    // Faces in a scrambled order (a fixed generator): poor for any cache.
    G4DPMesh shuffled = grid;
    // The constant start value gives the same shuffle on each run. The loop swaps every face with
    // one at or below it, and the shift drops the lowest bits, which repeat quickly in this kind
    // of generator.
    uint32 state = 12345;
    for (int i = shuffled.Faces.GetCount() - 1; i > 0; --i)
    {
        state = state * 214013u + 2531011u;
        const int j = int((state >> 8) % uint32(i + 1));
        const G4DPFace face = shuffled.Faces[i];
        shuffled.Faces[i] = shuffled.Faces[j];
        shuffled.Faces[j] = face;
    }
    GPackMesh first(shuffled);
    // The steps of Process are written out so that the misses can be measured between collecting
    // the faces and optimising their order.
    first.ApplyBumpMapping();
    first.BuildCorners();
    first.ComputeNormals(true);
    first.CollectFaces();
    const double before = Acmr(first.GetIndexBlock(), 11);
    first.OptimizeVertexCache();
    const double after = Acmr(first.GetIndexBlock(), 11);
    // At least a quarter of the misses must go. The measurement uses 11 entries, the size the
    // optimiser works with.
    EXPECT_LT(after, before * 0.75) << before << " -> " << after;

    // A second run from the same source has to match in every byte of vertices and indices;
    // indices have 2 bytes each, hence the factor in the comparison.
    GPackMesh second(shuffled);
    Process(second);
    const GPackVertexBlock a = first.GetVertexBlock(), b = second.GetVertexBlock();
    ASSERT_EQ(a.Count, b.Count);
    EXPECT_EQ(std::memcmp(a.Data, b.Data, size_t(a.Count) * a.Stride), 0);
    ASSERT_EQ(first.GetIndexBlock().Count, second.GetIndexBlock().Count);
    EXPECT_EQ(std::memcmp(first.GetIndexBlock().Indices, second.GetIndexBlock().Indices,
                          first.GetIndexBlock().Count * 2),
              0);
    // Vertices are numbered by first use.
    uint32 next = 0;
    const GPackIndexBlock indices = first.GetIndexBlock();
    for (uint32 i = 0; i < indices.Count; ++i)
    {
        // A new index may exceed the highest one so far by one at most. Together with the final
        // count this shows that the vertices are numbered without gaps and that none is left
        // unused.
        ASSERT_LE(indices.Indices[i], next);
        if (indices.Indices[i] == next)
            ++next;
    }
    EXPECT_EQ(next, a.Count);
}

TEST_F(MeshProcessingTest, GroupsPerMaterialAndTheirRecords)
{
    G4DPMesh source = Square(1, 1);
    // Face 0 goes to the second material and face 1 stays with the first, so the groups must
    // follow the order of the materials and not that of the faces.
    source.Faces[0].MaterialID = 1;
    source.Materials.AddEmpty();
    source.Materials[1].Name = "second.mtl";
    GPackMesh mesh(source);
    Process(mesh);
    ASSERT_EQ(mesh.GetGroups().GetCount(), 2);
    EXPECT_EQ(mesh.GetGroups()[0].FirstVertex, 0u);
    // Each group has 3 vertices of its own: the two on the diagonal are not shared across
    // materials, although position and normal agree.
    EXPECT_EQ(mesh.GetGroups()[0].VertexCount, 3u);
    EXPECT_EQ(mesh.GetGroups()[1].FirstVertex, 3u);
    EXPECT_EQ(mesh.GetGroups()[1].FirstIndex, 3u);
    EXPECT_EQ(mesh.GetGroups()[1].TriangleCount, 1u);
    // Indices count from the start of the mesh's vertex block and not from that of the group, so
    // those of the second group start at 3.
    for (uint32 i = 3; i < 6; ++i)
        EXPECT_GE(mesh.GetIndexBlock().Indices[i], 3);
    // The mesh is placed in vertex buffer 2 from vertex 100 and in index buffer 1 from index 30.
    // The written records hold these bases plus each group's own start: 100 and 103, 30 and 33.
    mesh.SetVertexBuffer(2, 100);
    mesh.SetIndexBuffer(1, 30);
    GStreamBuffer out;
    mesh.WriteGroups(out);
    GStreamBuffer expected;
    expected.WriteMarker();
    expected.WriteU32(2);
    for (int g = 0; g < 2; ++g)
    {
        GBaseString<char>(g == 0 ? "square.mtl" : "second.mtl").Save(expected);
        // After a leading 0 come vertex buffer, first vertex, vertex count, index buffer, first
        // index and triangle count.
        for (uint32 value : {0u, 2u, 100u + 3u * g, 3u, 1u, 30u + 3u * g, 1u})
            expected.WriteU32(value);
    }
    EXPECT_EQ(StreamBytes(out), StreamBytes(expected));

    // The bounds of the source vertices follow a marker.
    GStreamBuffer bounds;
    mesh.WriteBounds(bounds);
    bounds.Rewind();
    bounds.ReadMarker();
    GBox3 box;
    box.Read(bounds);
    EXPECT_EQ(box.x0, 0.0f);
    EXPECT_EQ(box.y1, 1.0f);
    EXPECT_EQ(box.z1, 0.0f);

    // A mesh without materials has no groups.
    G4DPMesh bare = Square(1, 1);
    bare.Materials.Clear();
    GPackMesh none(bare);
    Process(none);
    EXPECT_EQ(none.GetGroups().GetCount(), 0);
    EXPECT_EQ(none.GetVertexBlock().Count, 0u);
}

// Each packing runs in a child process that must exit with code 1 and the given message. The mesh
// is built inside the statement, so the parent never does the failing work.
TEST(MeshProcessingDeathTest, LimitsAndBadReferencesStopWhilePacking)
{
    // Three vertices per triangle, none shared: 21,846 triangles weld into
    // 65,538 vertices.
    G4DPMesh big;
    // 21,845 triangles would give exactly 65,535 vertices and still fit, so this is the smallest
    // count that goes over the limit.
    for (int t = 0; t < 21846; ++t)
    {
        G4DPFace face;
        for (int c = 0; c < 3; ++c)
        {
            // Each corner is a new vertex at its own position. Lifting the third one keeps the
            // corners off a single line, as a triangle without area would be dropped and would not
            // count.
            face.Vertices[c] = uint32(big.Vertices.Add(GPoint3(float(t), float(c), float(c == 2))));
        }
        big.Faces.Add(face);
    }
    big.Materials.AddEmpty();
    EXPECT_EXIT(
        {
            GPackMesh mesh(big);
            Process(mesh);
        },
        testing::ExitedWithCode(1), "Mesh welds into more than 65535 vertices");

    G4DPMesh bad = Square(1, 1);
    bad.Faces[1].Vertices[2] = 9;
    EXPECT_EXIT(
        {
            GPackMesh mesh(bad);
            Process(mesh);
        },
        testing::ExitedWithCode(1), "Face 1 names vertex 9 of 4");
    G4DPMesh badUv = Square(1, 1);
    // With four coordinates the valid indices are 0 to 3, so 4 is the first one out of range.
    badUv.Faces[0].TexCoords[0] = 4;
    EXPECT_EXIT(
        {
            GPackMesh mesh(badUv);
            Process(mesh);
        },
        testing::ExitedWithCode(1), "Face 0 names texture coordinate 4 of 4");
    // Square fills in no normals, and fromSource needs one for each vertex.
    G4DPMesh noNormals = Square(1, 1);
    EXPECT_EXIT(
        {
            GPackMesh mesh(noNormals);
            Process(mesh, true);
        },
        testing::ExitedWithCode(1), "Mesh has 0 normals for 4 vertices");
}
