// A model prototype's draw groups take their materials from the material
// table: loaded from the model's material folder, the fallback material in
// place of one that does not exist, all given back with the prototype.

#include <cstring>
#include <filesystem>
#include <string>

#include "EngineTestSupport.h"
#include "ModelTestSupport.h"
#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "engine/resources/Material.h"
#include "engine/model/PModel.h"

namespace
{
// Writes a text model and its materials into the test directory, starts an engine on them and
// checks which material each draw group is bound to and how the reference counts move. SetUp lays
// down the material files before the engine starts. Each test then saves its own models/two.4dp,
// which Load brings in as a prototype. TearDown releases the engine before the base class cleans
// up.
class ModelMaterialsTest : public EngineTestBase
{
protected:
    void SetUp() override
    {
        EngineTestBase::SetUp();
        PutMaterial("editor/missing2.mat");
        // The two sand materials share a file name, so only the folder passed to Load decides
        // which of them a group gets.
        PutMaterial("models/desert/sand.mat");
        PutMaterial("models/sand.mat");
        Engine = new GEngine();
        ASSERT_EQ(Start(*Engine), 0);
        ASSERT_NE(Engine->GetFallbackMaterial(), 0u);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp was left early, for instance by an exception
        // from create_directories, and then no engine exists yet.
        if (Engine != nullptr)
            Engine->Release();
        EngineTestBase::TearDown();
    }
    // Creates an empty material and, beside it, a grey image of the same base name:
    // "models/sand.mat" loses its last four characters and gives "models/sand.tga". The name must
    // therefore end in a three-letter extension. A failed ASSERT leaves only this helper, not
    // SetUp.
    void PutMaterial(const std::string& name)
    {
        std::filesystem::create_directories((Dir / name).substr(0, (Dir / name).rfind('/')));
        WriteWholeFile(Dir / name, "{\n}\n");
        GImage image;
        image.Create(PF_A8R8G8B8, 8, 8);
        std::memset(image.PixelAddress(0, 0), 0x80, 8 * 8 * 4);
        const std::string tga = (Dir / name).substr(0, (Dir / name).size() - 4) + ".tga";
        ASSERT_TRUE(image.SaveTGA(tga.c_str(), "test"));
    }
    // The result is the prototype's handle, 0 on failure; the handle passed by reference is not
    // looked at. The model path is fixed, so two calls differ only in their folder.
    uint32 Load(const char* folder)
    {
        uint32 handle = 0;
        return Engine->LoadModelPrototype(handle, "models/two.4dp", 1.0f, folder, 0, false);
    }
    // The handle must be live, because the looked-up pointer is dereferenced unchecked. Released
    // materials are tested through GetMaterial returning null instead.
    uint32 RefCount(uint32 material) { return Engine->GetMaterial(material)->RefCount; }

    GEngine* Engine = nullptr;
};
} // namespace

TEST_F(ModelMaterialsTest, GroupsBindTheirMaterialsAndGiveThemBack)
{
    // A cube whose -x side uses a second material that does not exist.
    G4DPModel model;
    G4DPNode& hull = model.Nodes[model.Nodes.AddEmpty()];
    hull.Name = "hull";
    hull.Mesh = new G4DPMesh();
    FillCube(*hull.Mesh, [](int) { return 1u; });
    hull.Mesh->Materials[0].Name = "sand.mat";
    G4DPMaterialData missing;
    missing.Name = "none.mat";
    hull.Mesh->Materials.Add(missing);
    // 1 is the index of the entry just added. Two triangles leave material 0, so the mesh splits
    // into two draw groups.
    hull.Mesh->Faces[0].MaterialID = hull.Mesh->Faces[1].MaterialID = 1;
    ASSERT_TRUE(GRTTI::SaveVariablesAsText((Dir / "models/two.4dp").c_str(), model, GRTTIUnits()));

    const uint32 fallback = Engine->GetFallbackMaterial();
    // Taken before the first load, so the later checks compare differences and do not depend on
    // how many references are already held.
    const uint32 fallbackRefs = RefCount(fallback);
    const struct
    {
        const char* Folder;
        const char* Expected;
    } cases[] = {{"desert", "models/desert/sand.mat"}, {nullptr, "models/sand.mat"}};
    uint32 models[2] = {0, 0};
    uint32 sand[2] = {0, 0};
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c);
        models[c] = Load(cases[c].Folder);
        ASSERT_NE(models[c], 0u);
        const GPNodeProp& node = Engine->GetModelPrototype(models[c])->Nodes[0];
        ASSERT_EQ(node.Groups.GetCount(), 2);
        sand[c] = uint32(node.Groups[0].Material);
        ASSERT_NE(Engine->GetMaterial(sand[c]), nullptr);
        EXPECT_STREQ(Engine->GetMaterial(sand[c])->Name.CStr(), cases[c].Expected);
        EXPECT_EQ(RefCount(sand[c]), 1u);
        EXPECT_EQ(uint32(node.Groups[1].Material), fallback);
    }
    EXPECT_NE(sand[0], sand[1]);
    // Both prototypes bind their second group to the fallback, one reference each.
    EXPECT_EQ(RefCount(fallback), fallbackRefs + 2);

    // A shared prototype takes no second reference on its materials.
    EXPECT_EQ(Load("desert"), models[0]);
    EXPECT_EQ(RefCount(sand[0]), 1u);

    // This handle came back from two loads, so it takes two releases; the second model was loaded
    // once.
    Engine->ReleaseModelPrototype(models[0]);
    Engine->ReleaseModelPrototype(models[0]);
    Engine->ReleaseModelPrototype(models[1]);
    EXPECT_EQ(Engine->CleanupModelPrototypes(), 0);
    EXPECT_EQ(Engine->GetMaterial(sand[0]), nullptr);
    EXPECT_EQ(Engine->GetMaterial(sand[1]), nullptr);
    EXPECT_EQ(RefCount(fallback), fallbackRefs);
}

TEST_F(ModelMaterialsTest, RefusedSourcesFollowTheirTablesFallbackOrStop)
{
    // A material whose image its packer refuses: the material table logs
    // the packer's text, naming the image, and the model draws that group
    // with the fallback material.
    WriteWholeFile(Dir / "models/odd.mat", "{\n}\n");
    GImage odd;
    // 12 is not a power of two while 8 is, so the refusal has to name the width.
    odd.Create(PF_R8G8B8, 12, 8);
    std::memset(odd.PixelAddress(0, 0), 0x40, 12 * 8 * 3);
    ASSERT_TRUE(odd.SaveTGA((Dir / "models/odd.tga").c_str(), "test"));
    G4DPModel model;
    G4DPNode& hull = model.Nodes[model.Nodes.AddEmpty()];
    hull.Name = "hull";
    hull.Mesh = new G4DPMesh();
    FillCube(*hull.Mesh, [](int) { return 1u; });
    hull.Mesh->Materials[0].Name = "odd.mat";
    ASSERT_TRUE(GRTTI::SaveVariablesAsText((Dir / "models/two.4dp").c_str(), model, GRTTIUnits()));

    const uint32 prototype = Load(nullptr);
    ASSERT_NE(prototype, 0u);
    const GPNodeProp& node = Engine->GetModelPrototype(prototype)->Nodes[0];
    ASSERT_EQ(node.Groups.GetCount(), 1);
    EXPECT_EQ(uint32(node.Groups[0].Material), Engine->GetFallbackMaterial());
    const std::string log = Log();
    const size_t line = log.find("<Warning> models/odd.tga: Width must be power of 2\r\n");
    ASSERT_NE(line, std::string::npos) << log;
    // Searching backwards from the warning for a line end and adding 2 gives the first character
    // of its line. The packer's source location must start exactly there, which shows that both
    // belong to one log line.
    EXPECT_EQ(log.rfind("resources/PackMaterial(", line), log.rfind("\r\n", line) + 2);
    // A value other than 0, so that the check below proves the failed load wrote the handle.
    uint32 handle = 7;
    EXPECT_EQ(Engine->LoadMaterial(handle, "models/odd.mat"), 0u);
    EXPECT_EQ(handle, 0u);

    // A model whose proxy its packer refuses: the model table has no
    // fallback and stops with the packer's text.
    G4DPNode& proxy = model.Nodes[model.Nodes.AddEmpty()];
    proxy.Name = "*box";
    proxy.Mesh = new G4DPMesh();
    FillCube(*proxy.Mesh, [](int) { return 1u; });
    // One triangle less leaves three edges with a single face, so the cube is no longer closed.
    proxy.Mesh->Faces.Remove(3);
    ASSERT_TRUE(GRTTI::SaveVariablesAsText((Dir / "models/open.4dp").c_str(), model, GRTTIUnits()));
    // The statement runs in a child process, so its exit with code 1 leaves this test's engine
    // alive for TearDown.
    EXPECT_EXIT(Engine->LoadModelPrototype(handle, "models/open.4dp", 1.0f, nullptr, 0, false),
                testing::ExitedWithCode(1),
                "models/open\\.4dp: Invalid proxy mesh \\(NOT CLOSED\\) '\\*box'");
}
