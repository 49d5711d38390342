/*
 * Builds model sources in memory and writes them to disk, with small generated materials. The
 * shape functions append vertices, texture coordinates and indexed triangles to a mesh, so several
 * shapes can share one mesh as long as each numbers its faces from the vertex count it found on
 * entry. Nodes own the hierarchy and point at meshes, and sequences are added after the nodes
 * because they hold one animation entry per node. Scaling then walks vertices, offsets, bind
 * matrices and tracks together, and the finished model is saved as text.
 */
#include "tools/modelcontent/ModelWriters.h"

#include <cstdio>
#include <fstream>
#include <utility>

#include "core/math/Elementary.h"

#include "core/dstruct/RTTI.h"

namespace GModelWriters
{
namespace
{
// Triangles of the vertices from first on, their texture coordinates
// numbered alike; each pair of triangles is its own smoothing group.
template <size_t N> void AddFaces(G4DPMesh& mesh, uint32 first, const uint32 (&faces)[N][3], uint32 material)
{
    for (size_t f = 0; f < N; ++f)
    {
        G4DPFace face;
        for (int c = 0; c < 3; ++c)
            face.Vertices[c] = face.TexCoords[c] = first + faces[f][c];
        // A box's twelve triangles get bits 0 to 5, one per side, so the halves of a side share a
        // group and adjoining sides do not. The 32-bit shift limits a face table to 64 triangles.
        face.SmoothingGroup = 1u << (f / 2);
        face.MaterialID = material;
        mesh.Faces.Add(face);
    }
}

void ScaleTrack(G4DPTrackFloat* track, float factor)
{
    // The cast yields null both for an absent axis and for another kind of track, and either is
    // left alone.
    if (auto* curve = dynamic_cast<G4DPTrackFloatBezier*>(track))
        for (G4DPKeyFloatBezier& key : curve->Keys)
        {
            key.Value *= factor;
            // The tangents are in units of the value, so they must grow with it or the curve would
            // change shape; key times stay as they are.
            key.In *= factor;
            key.Out *= factor;
        }
}

void ScaleTranslation(GMatrix3& matrix, float factor)
{
    matrix.SetTranslation(matrix.GetTranslation() * factor);
}

} // namespace

// Expects X0 < X1, Y0 < Y1 and Z0 < Z1: swapping the ends of one axis mirrors the box and turns
// its triangles inward.
void AddBox(G4DPMesh& mesh, const Box& b, uint32 material, int bone)
{
    // Corner 5 is binary 101, so it lies at X1, Y0, Z1. The first triangle 0, 1, 3 lies on the X0
    // side with its normal along -x.
    static const uint32 faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                        {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    const uint32 first = uint32(mesh.Vertices.GetCount());
    for (int i = 0; i < 8; ++i)
    {
        mesh.Vertices.Add(GPoint3(i & 4 ? b.X1 : b.X0, i & 2 ? b.Y1 : b.Y0, i & 1 ? b.Z1 : b.Z0));
        // U follows x and V follows z, so only the two sides facing along y show the whole
        // texture; the others sample a single row or column of it.
        mesh.TexCoords.Add(GTexCoords(i & 4 ? 1.0f : 0.0f, i & 1 ? 1.0f : 0.0f));
        // Skin entries match vertices by position, so a mesh should have a bone for all its boxes
        // or for none. The number indexes the node's Bones, as Soldier fills them, not the model's
        // nodes, and must fit in a byte.
        if (bone >= 0)
        {
            G4DPVertexSkinningData skin;
            skin.BoneIndices[0] = uint8(bone);
            skin.Weights[0] = 1.0f;
            mesh.SkinnedVertices.Add(skin);
        }
    }
    AddFaces(mesh, first, faces, material);
}

void AddStarPrism(G4DPMesh& mesh, int points, float outer, float inner, float halfThickness, uint32 material)
{
    // Rim corners alternate between the outer and the inner radius, the
    // first point straight up (+z); the front cap lies at y = -half, the
    // back cap at +half, each around a centre vertex.
    const int rim = 2 * points;
    const uint32 first = uint32(mesh.Vertices.GetCount());
    GArray<GPoint3> corners;
    for (int side = 0; side < 2; ++side)
    {
        const float y = side == 0 ? -halfThickness : halfThickness;
        // Each side stores its centre first and its rim after it. Five points give a rim of 10, so
        // the front uses corners 0 to 10 and the back 11 to 21.
        corners.Add(GPoint3(0.0f, y, 0.0f));
        for (int i = 0; i < rim; ++i)
        {
            const float angle = GMath::kPi * float(i) / float(points);
            const float radius = i % 2 == 0 ? outer : inner;
            corners.Add(GPoint3(GMath::Sin(angle) * radius, y, GMath::Cos(angle) * radius));
        }
    }
    for (const GPoint3& p : corners)
    {
        mesh.Vertices.Add(p);
        // Maps -outer..outer to 0..1 on both axes, so the star fits the texture whatever its size.
        mesh.TexCoords.Add(GTexCoords(p.x / (2.0f * outer) + 0.5f, p.z / (2.0f * outer) + 0.5f));
    }
    // Each triangle is turned so that it faces away from the inside (the
    // caps along y, the sides away from the axis), as the boxes do.
    auto add = [&](uint32 a, uint32 b, uint32 c, const GVector3& outward, uint32 group)
    {
        const GPoint3& pa = corners[int(a)];
        const GPoint3& pb = corners[int(b)];
        const GPoint3& pc = corners[int(c)];
        const GVector3 u(pb.x - pa.x, pb.y - pa.y, pb.z - pa.z);
        const GVector3 v(pc.x - pa.x, pc.y - pa.y, pc.z - pa.z);
        const GVector3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
        // A negative dot product means the normal points inward; exchanging two corners reverses
        // the winding.
        if (n.x * outward.x + n.y * outward.y + n.z * outward.z < 0.0f)
            std::swap(b, c);
        G4DPFace face;
        const uint32 corner[3] = {a, b, c};
        for (int k = 0; k < 3; ++k)
            face.Vertices[k] = face.TexCoords[k] = first + corner[k];
        face.SmoothingGroup = group;
        face.MaterialID = material;
        mesh.Faces.Add(face);
    };
    const uint32 back = uint32(rim + 1);
    for (int i = 0; i < rim; ++i)
    {
        // The remainder closes the ring: with a rim of 10, the last step joins corner 10 to corner
        // 1.
        const uint32 a = uint32(1 + i), b = uint32(1 + (i + 1) % rim);
        add(0, a, b, GVector3(0.0f, -1.0f, 0.0f), 1u);
        add(back, back + a, back + b, GVector3(0.0f, 1.0f, 0.0f), 2u);
        const GPoint3& pa = corners[int(a)];
        const GPoint3& pb = corners[int(b)];
        // The middle of the rim edge, taken from the axis, serves as the outward direction for
        // both triangles of this side.
        const GVector3 out((pa.x + pb.x) * 0.5f, 0.0f, (pa.z + pb.z) * 0.5f);
        // Bits 0 and 1 belong to the caps, so the sides cycle through bits 2 to 31; the remainder
        // keeps the shift in range beyond 30 rim edges.
        const uint32 group = 1u << (2 + i % 30);
        add(a, b, back + b, out, group);
        add(a, back + b, back + a, out, group);
    }
}

void AddRoof(G4DPMesh& mesh, float x0, float x1, float y0, float y1, float z0, float z1, uint32 material)
{
    const uint32 first = uint32(mesh.Vertices.GetCount());
    const float xm = (x0 + x1) * 0.5f;
    const GPoint3 points[6] = {{x0, y0, z0}, {x1, y0, z0}, {xm, y0, z1},
                               {x0, y1, z0}, {x1, y1, z0}, {xm, y1, z1}};
    for (const GPoint3& p : points)
    {
        mesh.Vertices.Add(p);
        // These are offsets in model units, not 0..1: a roof from x -14 to 14 has U running from 0
        // to 28.
        mesh.TexCoords.Add(GTexCoords(p.x - x0, p.y - y0));
    }
    // In pairs: the gables, the x0 slope, the x1 slope, and an underside that closes the solid.
    // The pairing matters because AddFaces derives smoothing groups from it.
    const uint32 faces[8][3] = {{0, 1, 2}, {3, 5, 4}, {0, 5, 3}, {0, 2, 5}, {1, 5, 2}, {1, 4, 5}, {0, 4, 1}, {0, 3, 4}};
    AddFaces(mesh, first, faces, material);
}

void AddDownwardPyramid(G4DPMesh& mesh, float half, float top)
{
    const uint32 first = uint32(mesh.Vertices.GetCount());
    const GPoint3 points[5] = {{0.0f, 0.0f, 0.0f}, {-half, -half, top}, {half, -half, top}, {half, half, top},
                               {-half, half, top}};
    for (const GPoint3& p : points)
    {
        mesh.Vertices.Add(p);
        mesh.TexCoords.Add(GTexCoords(p.x > 0.0f ? 1.0f : 0.0f, p.z > 0.0f ? 1.0f : 0.0f));
    }
    // Four sides around the apex, then two triangles closing the base, facing up.
    const uint32 faces[6][3] = {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 1, 4}, {1, 2, 3}, {1, 3, 4}};
    AddFaces(mesh, first, faces, 0);
}

// Works in place, so repeated calls multiply. A mesh must belong to one node only, or it would be
// scaled once for each node that holds it.
void ScaleModel(G4DPModel& model, float factor)
{
    for (G4DPNode& node : model.Nodes)
    {
        node.LocalNodePosition = node.LocalNodePosition * factor;
        // AddNode stores the position in the matrix as well, and the two must stay equal.
        ScaleTranslation(node.LocalNodeMatrixRemnant, factor);
        // Bind matrices carry the joint's offset negated; unscaled, they would pull skinned
        // vertices away from their joints.
        for (G4DPBone& bone : node.Bones)
            ScaleTranslation(bone.LocalNodeMatrix, factor);
        if (node.Mesh != nullptr)
            for (GPoint3& vertex : node.Mesh->Vertices)
                vertex = GPoint3(vertex.x * factor, vertex.y * factor, vertex.z * factor);
    }
    for (G4DPSequence& sequence : model.Sequences)
    {
        sequence.TranslationSpeed *= factor;
        for (G4DPNodeAnimation& animation : sequence.NodeAnimations)
        {
            animation.LocalNodePosition = animation.LocalNodePosition * factor;
            ScaleTranslation(animation.LocalNodeMatrixRemnant, factor);
            // Rotation tracks hold angles and need no scaling. Nodes without a position track are
            // skipped here.
            if (auto* track = dynamic_cast<G4DPTrackPositionIndependent*>(animation.PositionTrack))
                for (G4DPTrackFloat* axis : {track->X, track->Y, track->Z})
                    ScaleTrack(axis, factor);
        }
    }
}

// The order of the names sets the material numbers that the shape functions take.
G4DPMesh* NewMesh(std::initializer_list<const char*> materials)
{
    auto* mesh = new G4DPMesh();
    // The faces run counter-clockwise seen from outside; the packer reverses
    // the corners of a mesh not marked inside out.
    mesh->InsideOut = true;
    for (const char* name : materials)
    {
        G4DPMaterialData material;
        material.Name = name;
        mesh->Materials.Add(material);
    }
    return mesh;
}

// The position is relative to the parent. The reference points into the model's node array, so
// finish with it before adding more nodes, or index the node again as Soldier does.
G4DPNode& AddNode(G4DPModel& model, const char* name, int parent, GVector3 position)
{
    G4DPNode& node = model.Nodes[model.Nodes.AddEmpty()];
    node.Name = name;
    node.Parent = parent;
    node.LocalNodePosition = position;
    node.LocalNodeMatrixRemnant.SetIdentity();
    node.LocalNodeMatrixRemnant.SetTranslation(position);
    return node;
}

void AddSolidBox(G4DPModel& model, const Box& box, const char* material)
{
    for (const char* name : {"body", "*collision"})
    {
        // Each node gets a mesh of its own, which keeps ScaleModel from scaling a shared one
        // twice.
        G4DPMesh* mesh = NewMesh({material});
        AddBox(*mesh, box);
        AddNode(model, name, -1).Mesh = mesh;
    }
}

void AddCollisionBox(G4DPModel& model, const Box& box, const char* material)
{
    AddCollisionBoxes(model, {box}, material);
}

void AddCollisionBoxes(G4DPModel& model, std::initializer_list<Box> boxes, const char* material)
{
    G4DPMesh* mesh = NewMesh({material});
    for (const Box& box : boxes)
        AddBox(*mesh, box);
    AddNode(model, "*collision", -1).Mesh = mesh;
}

bool Save(const std::string& path, const G4DPModel& model)
{
    if (!GRTTI::SaveVariablesAsText(path.c_str(), model, GRTTIUnits()))
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

namespace
{
// The alpha channel (0 for none) is opaque where written.
bool WriteMaterial(const std::string& folder, const std::string& name, const char* properties, uint8 r,
                   uint8 g, uint8 b, bool alpha)
{
    std::ofstream mat(folder + "/" + name + ".mat", std::ios::binary);
    mat << properties;
    // An 18-byte TGA header: type 2 is uncompressed true colour, bytes 12 and 14 are the low bytes
    // of width and height, 16 is the bits per pixel and 17 the number of alpha bits.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 8;
    tga[14] = 8;
    tga[16] = alpha ? 32 : 24;
    tga[17] = alpha ? 8 : 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool edge = x == 0 || y == 0 || x == 7 || y == 7;
            // TGA stores pixels as blue, green, red. Border values are halved, so 230 becomes 115.
            tga += char(edge ? b / 2 : b);
            tga += char(edge ? g / 2 : g);
            tga += char(edge ? r / 2 : r);
            if (alpha)
                tga += char(255);
        }
    std::ofstream image(folder + "/" + name + ".tga", std::ios::binary);
    image << tga;
    return bool(mat) && bool(image);
}
} // namespace

bool SaveMaterial(const std::string& folder, const std::string& name, uint8 r, uint8 g, uint8 b)
{
    return WriteMaterial(folder, name, "{\n}\n", r, g, b, false);
}

bool SaveSideColourMaterial(const std::string& folder, const std::string& name)
{
    return WriteMaterial(folder, name, "{\n\tbool MultiColor = true;\n}\n", 255, 0, 0, true);
}
G4DPTrackFloatBezier* Curve(std::initializer_list<std::pair<float, float>> keys)
{
    auto* curve = new G4DPTrackFloatBezier();
    // Zero tangents ease the curve in and out of every key; a caller wanting an even pace sets In
    // and Out afterwards, as the walk's forward motion does.
    for (const auto& [time, value] : keys)
        curve->Keys.Add(G4DPKeyFloatBezier{time, value, 0.0f, 0.0f});
    return curve;
}

G4DPTrackRotationEuler* TurnX(G4DPTrackFloatBezier* curve)
{
    auto* track = new G4DPTrackRotationEuler();
    // The track keeps the pointer itself, so give each track its own curve.
    track->X = curve;
    return track;
}

G4DPTrackRotationEuler* TurnX(std::initializer_list<std::pair<float, float>> keys)
{
    return TurnX(Curve(keys));
}

// Call this once all nodes exist, since entries are matched to nodes by index. As the soldier uses
// it, next is a sequence to continue with, -1 to stop at the end or -2 to loop.
void AddSequence(G4DPModel& model, const char* name, float length, int next, float intro, float speed)
{
    G4DPSequence& s = model.Sequences[model.Sequences.AddEmpty()];
    s.Name = name;
    s.Length = length;
    s.NextSequence = next;
    s.IntroLength = intro;
    s.TranslationSpeed = speed;
    s.NodeAnimations.Clear(model.Nodes.GetCount());
    for (int n = 0; n < model.Nodes.GetCount(); ++n)
        s.NodeAnimations[n].LocalNodePosition = model.Nodes[n].LocalNodePosition;
}

bool SaveInSourceUnits(const std::string& path, G4DPModel& model)
{
    // The caller's model stays scaled afterwards: a pelvis at 0.6 becomes 90, and a second save
    // would multiply it by 150 again.
    ScaleModel(model, kSourceUnitsPerWorldUnit);
    return Save(path, model);
}
} // namespace GModelWriters
