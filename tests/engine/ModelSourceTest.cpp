// ".4dp" sources: hand-written model, skinned quad and animation texts read
// into the source records (polymorphic tracks, defaults, ownership), and
// the nearest-key camera-curve samplers.

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "ModelTestSupport.h"
#include "core/dstruct/RTTI.h"
#include "engine/include/EngineOptions.h"
#include "engine/model/ModelSource.h"

namespace
{
// Builds the text by hand instead of saving a record, so the reader is tested without relying on
// the writer. The vertices come from CubeCorner and the faces from kCubeFaces, so ReadsACube can
// compare what it loads with the same tables. Lods is left out so that its defaults can be checked
// after the load.
std::string CubeSourceText()
{
    // The text opens with a line comment that the reader has to skip, and the tabs and line breaks
    // vary the white space between tokens.
    std::string text = "// a cube, as the exporter writes it\n{\n\tbool FromXSI = true;\n"
                       "\tstruct G4DPLoddingParams LoddingParams = { float FadeDistance = 12.5; };\n"
                       "\tstruct G4DPNode[] Nodes = 1 {\n\t{\n\t\tstring Name = \"box\";\n"
                       "\t\tint Parent = -1;\n\t\tint Target = -1;\n\t\tstruct G4DPMesh* Mesh = {\n"
                       "\t\t\tpoint3[] Vertices = 8 {";
    // Corner coordinates are -1 or +1, so %g prints them exactly and the longest item, ", {-1, -1,
    // -1}", has 14 characters. Corner 5 (binary 101) becomes ", {1, -1, 1}". The separator goes
    // before each item except the first, which leaves no trailing comma.
    for (int i = 0; i < 8; ++i)
    {
        const GPoint3 p = CubeCorner(i);
        char item[64];
        std::snprintf(item, sizeof item, "%s{%g, %g, %g}", i ? ", " : "", p.x, p.y, p.z);
        text += item;
    }
    text += "};\n\t\t\tstruct G4DPFace[] Faces = 12 {";
    for (int f = 0; f < 12; ++f)
    {
        // An item takes about 116 characters with one-digit indices. snprintf would cut a longer
        // one silently and leave broken source text, so enlarge the buffer when adding fields.
        char item[200];
        std::snprintf(item, sizeof item,
                      "%s{ dword[3] Vertices = {%u, %u, %u}; dword[3] TexCoords = {%u, %u, %u}; "
                      "dword SmoothingGroup = 1; dword MaterialID = 0; }",
                      f ? ", " : "", kCubeFaces[f][0], kCubeFaces[f][1], kCubeFaces[f][2], kCubeFaces[f][0],
                      kCubeFaces[f][1], kCubeFaces[f][2]);
        text += item;
    }
    // BSP is written as an empty struct, not left out: the reader must still create the object,
    // which ReadsACube tells apart from the Camera pointer the text never mentions.
    text += "};\n\t\t\tstruct G4DPMaterialData[] Materials = 1 { { string Name = \"box.mtl\"; "
            "bool HaveBumpMapping = true; } };\n\t\t};\n\t\tstruct G4DPBSP* BSP = { };\n\t}\n\t};\n}\n";
    return text;
}

// A matrix3 is twelve numbers, three rows of three followed by the translation, so the 2 in the
// bone's matrix is element 10, its y offset. The second entry of Bones carries -2 in the same
// place, undoing that offset. Some fields are left out on purpose, such as the first bone's matrix
// and the faces' MaterialID, so that the test can see defaults inside nested arrays.
const char* kSkinnedQuad = R"({
    struct G4DPNode[] Nodes = 3 {
        { string Name = "root"; int Parent = -1; int Target = -1; },
        { string Name = "bone"; int Parent = 0; int Target = -1;
          matrix3 LocalNodeMatrixRemnant = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0}; },
        { string Name = "skin"; int Parent = 0; int Target = 1;
          struct G4DPMesh* Mesh = {
              bool InsideOut = true;
              point3[] Vertices = 4 {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
              vector3[] Normals = 4 {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
              struct G4DPVertexSkinningData[] SkinnedVertices = 4 {
                  { byte[4] BoneIndices = {0, 1, 0, 0}; float[4] Weights = {0.25, 0.75, 0, 0}; },
                  { byte[4] BoneIndices = {0, 0, 0, 0}; float[4] Weights = {1, 0, 0, 0}; },
                  { byte[4] BoneIndices = {1, 0, 0, 0}; float[4] Weights = {1, 0, 0, 0}; },
                  { byte[4] BoneIndices = {1, 0, 0, 0}; float[4] Weights = {0.5, 0.5, 0, 0}; }
              };
              texcoords[] TexCoords = 4 {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
              struct G4DPFace[] Faces = 2 {
                  { dword[3] Vertices = {0, 1, 2}; dword[3] TexCoords = {0, 1, 2}; dword SmoothingGroup = 1; },
                  { dword[3] Vertices = {0, 2, 3}; dword[3] TexCoords = {0, 2, 3}; dword SmoothingGroup = 1; }
              };
              struct G4DPMaterialData[] Materials = 1 { { string Name = "skin.mtl"; } };
          };
          struct G4DPBone[] Bones = 2 {
              { int Bone = 0; },
              { int Bone = 1; matrix3 LocalNodeMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -2, 0}; }
          };
        }
    };
})";
} // namespace

// Adds nothing to ModelTestBase; it gives these tests their suite name, a scratch folder and a
// log.
class ModelSourceTest : public ModelTestBase
{
};

// Checks freshly constructed records with no text involved. These values matter to loading too,
// because a field missing from a source keeps whatever its constructor gave it.
TEST_F(ModelSourceTest, DefaultsFollowTheRecordsAndTheEngineOptions)
{
    // The options are one object shared by the whole process, so they are reset first in case an
    // earlier test changed them. Only OuterInnerFactor is then altered, which lets the 2.5
    // expected below for OuterOuterFactor stand for the untouched default.
    GEngineOptions::Get() = GEngineOptions();
    GEngineOptions::Get().DefaultLoddingParams.OuterInnerFactor = 3.5f;
    // Must come after the change above: the model picks up its lodding parameters from the engine
    // options while it is being constructed.
    G4DPModel model;
    EXPECT_FALSE(model.FromXSI);
    EXPECT_EQ(model.LoddingParams.WeightingMode, 0);
    EXPECT_EQ(model.LoddingParams.OuterInnerFactor, 3.5f);
    EXPECT_EQ(model.LoddingParams.OuterOuterFactor, 2.5f);
    EXPECT_EQ(model.LoddingParams.FadeDistance, 0.0f);
    ASSERT_EQ(model.Lods.GetCount(), 3);
    EXPECT_EQ(model.Lods[1].Distance, 60.0f);
    EXPECT_EQ(model.Lods[1].FaceRate, 50.0f);
    // Puts the stock options back so that models built by later tests do not start with 3.5.
    GEngineOptions::Get() = GEngineOptions();

    G4DPNode node;
    EXPECT_EQ(node.Parent, -1);
    // The default matrix is the identity. Elements 0, 4 and 8 are its diagonal and 9 to 11 its
    // translation, so one diagonal and one translation element are sampled here, and the bone and
    // model-info checks below sample other diagonal elements.
    EXPECT_EQ(node.LocalNodeMatrixRemnant.m[4], 1.0f);
    EXPECT_EQ(node.LocalNodeMatrixRemnant.m[9], 0.0f);
    EXPECT_EQ(node.LocalNodeRotation, GQuaternion(0, 0, 0, 1));
    EXPECT_EQ(node.Mesh, nullptr);
    G4DPNodeAnimation animation;
    EXPECT_EQ(animation.LocalNodePosition, GVector3(0, 0, 0));
    EXPECT_EQ(animation.LocalNodeRotation, GQuaternion(0, 0, 0, 1));
    EXPECT_EQ(animation.PositionTrack, nullptr);
    EXPECT_EQ(G4DPBone().LocalNodeMatrix.m[8], 1.0f);
    EXPECT_EQ(G4DPModelInfo().Location.m[0], 1.0f);
}

// Loads the text from CubeSourceText through a real file, then checks three kinds of field: those
// given in the text, those absent from it, and pointers that are created or left null.
TEST_F(ModelSourceTest, ReadsACube)
{
    G4DPModel model;
    ASSERT_TRUE(GRTTI::LoadVariablesAsText(Source("cube.4dp", CubeSourceText()).c_str(), model, GRTTIUnits()));
    EXPECT_TRUE(model.FromXSI);
    EXPECT_EQ(model.LoddingParams.FadeDistance, 12.5f);
    EXPECT_EQ(model.Lods.GetCount(), 3);  // not in the text: the defaults stay
    ASSERT_EQ(model.Nodes.GetCount(), 1);
    const G4DPNode& node = model.Nodes[0];
    EXPECT_STREQ(node.Name.CStr(), "box");
    ASSERT_NE(node.Mesh, nullptr);
    // An empty struct in the text is enough to allocate the object, while Camera, which has no
    // entry at all, stays null.
    EXPECT_NE(node.BSP, nullptr);
    EXPECT_EQ(node.Camera, nullptr);
    EXPECT_FALSE(node.Mesh->InsideOut);
    ASSERT_EQ(node.Mesh->Vertices.GetCount(), 8);
    // Corner 5 is (1, -1, 1). Exact comparison works because the text holds plain 1 and -1.
    EXPECT_EQ(node.Mesh->Vertices[5], CubeCorner(5));
    ASSERT_EQ(node.Mesh->Faces.GetCount(), 12);
    // Face 11 is the last row of kCubeFaces, {1, 7, 3}, so reading 7 here shows the array was
    // parsed through to its end.
    EXPECT_EQ(node.Mesh->Faces[11].Vertices[1], 7u);
    EXPECT_EQ(node.Mesh->Faces[11].SmoothingGroup, 1u);
    ASSERT_EQ(node.Mesh->Materials.GetCount(), 1);
    EXPECT_TRUE(node.Mesh->Materials[0].HaveBumpMapping);
}

// Covers what the cube lacks: several nodes with parent and target links, byte and float arrays of
// fixed size, and bones with and without a matrix of their own.
TEST_F(ModelSourceTest, ReadsASkinnedQuad)
{
    G4DPModel model;
    ASSERT_TRUE(GRTTI::LoadVariablesAsText(Source("quad.4dp", kSkinnedQuad).c_str(), model, GRTTIUnits()));
    ASSERT_EQ(model.Nodes.GetCount(), 3);
    // The y translation of {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0}: the nine rotation numbers fill
    // elements 0 to 8, so 2 lands in element 10.
    EXPECT_EQ(model.Nodes[1].LocalNodeMatrixRemnant.m[10], 2.0f);
    const G4DPNode& skin = model.Nodes[2];
    EXPECT_EQ(skin.Target, 1);
    ASSERT_NE(skin.Mesh, nullptr);
    EXPECT_TRUE(skin.Mesh->InsideOut);
    ASSERT_EQ(skin.Mesh->SkinnedVertices.GetCount(), 4);
    EXPECT_EQ(skin.Mesh->SkinnedVertices[0].BoneIndices[1], 1);
    EXPECT_EQ(skin.Mesh->SkinnedVertices[0].Weights[1], 0.75f);
    EXPECT_EQ(skin.Mesh->TexCoords[2], GTexCoords(1, 1));
    // The quad's faces give no MaterialID, so this is the constructor's value.
    EXPECT_EQ(skin.Mesh->Faces[1].MaterialID, 0u);
    ASSERT_EQ(skin.Bones.GetCount(), 2);
    EXPECT_EQ(skin.Bones[0].LocalNodeMatrix.m[0], 1.0f);  // the default
    EXPECT_EQ(skin.Bones[1].LocalNodeMatrix.m[10], -2.0f);
}

// A pointer field may name a class after the equals sign, and the reader then creates that class;
// without a name it creates the declared type. The test checks the two forms, and NULL, by asking
// the loaded objects for their dynamic type.
TEST_F(ModelSourceTest, ReadsPolymorphicTracks)
{
    // The raw string is split so that CurveText can be spliced in as the X track. GridKeys(2, 0,
    // 1, 5) writes two keys, (time 0, value 5) and (time 1, value 6), and the count 2 passed to
    // CurveText must match them, because it is printed as the array length.
    const std::string text = std::string(R"({
        struct G4DPNode[] Nodes = 2 { { string Name = "a"; }, { string Name = "b"; } };
        struct G4DPSequence[] Sequences = 1 { {
            string Name = "walk"; float Length = 2; dword Flags = 5; int NextSequence = 0;
            struct G4DPNodeAnimation[] NodeAnimations = 2 {
                { struct G4DPTrackPosition* PositionTrack = G4DPTrackPositionIndependent {
                      struct G4DPTrackFloat* X = )") +
                             CurveText("P_TRACK_OOR_LOOP", "P_TRACK_OOR_REPEAT", GridKeys(2, 0, 1, 5), 2) + R"(;
                      struct G4DPTrackFloat* Y = NULL; };
                  struct G4DPTrackRotation* RotationTrack = G4DPTrackRotationEuler { };
                  dword InheritanceFlags = 3; },
                { struct G4DPTrackVertexAnimation* VertexTrack = {
                      struct G4DPKeyVertexAnimation[] Keys = 1 { { float Time = 0.5; point3[] Vertices = 1 {{1, 2, 3}}; } };
                  }; }
            };
        } };
    })";
    G4DPModel model;
    ASSERT_TRUE(GRTTI::LoadVariablesAsText(Source("walk.4dp", text).c_str(), model, GRTTIUnits()));
    ASSERT_EQ(model.Sequences.GetCount(), 1);
    const G4DPSequence& sequence = model.Sequences[0];
    EXPECT_STREQ(sequence.Name.CStr(), "walk");
    EXPECT_EQ(sequence.Flags, 5u);
    ASSERT_EQ(sequence.NodeAnimations.GetCount(), 2);
    const G4DPNodeAnimation& first = sequence.NodeAnimations[0];
    EXPECT_EQ(first.InheritanceFlags, 3u);
    // The cast gives null unless the reader built the class named in the text, so the ASSERT after
    // it has to come before any use of the pointer. The X track below is checked the same way.
    auto* position = dynamic_cast<G4DPTrackPositionIndependent*>(first.PositionTrack);
    ASSERT_NE(position, nullptr);
    auto* x = dynamic_cast<G4DPTrackFloatBezier*>(position->X);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->Before, P_TRACK_OOR_LOOP);
    EXPECT_EQ(x->After, P_TRACK_OOR_REPEAT);
    ASSERT_EQ(x->Keys.GetCount(), 2);
    EXPECT_EQ(x->Keys[1].Time, 1.0f);
    // Base value 5 plus key index 1.
    EXPECT_EQ(x->Keys[1].Value, 6.0f);
    EXPECT_EQ(position->Y, nullptr);
    ASSERT_NE(first.RotationTrack, nullptr);
    // typeid compares the exact class, where a dynamic_cast would also accept one derived from it.
    // The ASSERT before it is needed, since typeid on a dereferenced null pointer of a polymorphic
    // type throws.
    EXPECT_EQ(typeid(*first.RotationTrack), typeid(G4DPTrackRotationEuler));
    const G4DPNodeAnimation& second = sequence.NodeAnimations[1];
    // This track was written without a class name, so the object is of the field's declared type.
    ASSERT_NE(second.VertexTrack, nullptr);
    ASSERT_EQ(second.VertexTrack->Keys.GetCount(), 1);
    EXPECT_EQ(second.VertexTrack->Keys[0].Vertices[0], GPoint3(1, 2, 3));
}

// The samplers take a position along the curve from 0 to 1 and return one key's values with no
// blending between keys. Each key has a different FOV, 1 to 4, so the FOV that comes back tells
// which key was chosen.
TEST_F(ModelSourceTest, CameraCurveTakesTheNearestKey)
{
    G4DPCameraCurve curve;
    ASSERT_TRUE(GRTTI::LoadVariablesAsText(
        Source("path.4dp", R"({ string Name = "intro"; float Duration = 4;
            struct G4DPCameraKey[] Keys = 4 {
                { float Time = 0; point3 Eye = {3, 6, 9}; point3 Target = {0, 0, 0}; float FOV = 1; float Roll = 0.5; },
                { float Time = 1; point3 Eye = {0, 3, 0}; point3 Target = {1.5, 0, -3}; float FOV = 2; float Roll = 0; },
                { float Time = 2; float FOV = 3; },
                { float Time = 3; float FOV = 4; float Roll = -1; } }; })")
            .c_str(),
        curve, GRTTIUnits()));
    struct Case
    {
        float T;
        float Fov;
    };
    // The pairs straddle the switching points. Times 4, 0.124 is 0.496 and stays on the first key,
    // while 0.125 is exactly 0.5 and moves to the second, so a tie goes to the later key. In the
    // same way 0.374 gives 1.496 and 0.375 gives 1.5. At 1.0 the product is 4, past the last key's
    // time of 3, and the last key is kept.
    for (const Case& c : {Case{0.0f, 1}, Case{0.124f, 1}, Case{0.125f, 2}, Case{0.374f, 2}, Case{0.375f, 3},
                          Case{0.874f, 4}, Case{1.0f, 4}})
        EXPECT_EQ(curve.GetFov(c.T), c.Fov) << c.T;
    // Points come back converted, not as written: scaled by two thirds with z negated, so the
    // first key's Eye of (3, 6, 9) gives (2, 4, -6).
    EXPECT_EQ(curve.GetPosition(0.0f), GPoint3(2, 4, -6));
    // 0.3 times 4 is 1.2, nearest to the second key, whose Target (1.5, 0, -3) converts to (1, 0,
    // 2).
    EXPECT_EQ(curve.GetTarget(0.3f), GPoint3(1, 0, 2));
    EXPECT_EQ(curve.GetPosition(0.3f), GPoint3(0, 2, 0));
    EXPECT_EQ(curve.GetTarget(1.0f), GPoint3(0, 0, 0));  // the key's default
    // Roll is returned as written, without the conversion applied to points.
    EXPECT_EQ(curve.GetRoll(0.0f), 0.5f);
    EXPECT_EQ(curve.GetRoll(1.0f), -1.0f);

    // Outside the samplers' contract: the nearest end, and a zero key for a
    // curve without keys.
    EXPECT_EQ(curve.GetFov(-3.0f), 1.0f);
    EXPECT_EQ(curve.GetFov(7.0f), 4.0f);
    // NaN fails ordered comparisons, so an ordinary range test does not catch it by itself. The
    // expected result is the first key.
    EXPECT_EQ(curve.GetFov(std::nanf("")), 1.0f);
    EXPECT_EQ(G4DPCameraCurve().GetPosition(0.5f), GPoint3(0, 0, 0));
}

// Each entry leaves out one field the other has: the tree has no Location and must keep the
// identity, and the rock has no Type. The rock's matrix scales by 2 and moves by (1, 2, 3), which
// makes element 11 the z offset, 3.
TEST_F(ModelSourceTest, ModelListPlacesModels)
{
    G4DPModelList list;
    ASSERT_TRUE(GRTTI::LoadVariablesAsText(
        Source("list.4dp", R"({ struct G4DPModelInfo[] ModelInfo = 2 {
            { string Name = "tree"; string Type = "plant"; },
            { string Name = "rock"; matrix3 Location = {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 2, 3}; } }; })")
            .c_str(),
        list, GRTTIUnits()));
    ASSERT_EQ(list.ModelInfo.GetCount(), 2);
    EXPECT_STREQ(list.ModelInfo[0].Type.CStr(), "plant");
    EXPECT_EQ(list.ModelInfo[0].Location.m[4], 1.0f);
    EXPECT_EQ(list.ModelInfo[1].Location.m[11], 3.0f);
}
