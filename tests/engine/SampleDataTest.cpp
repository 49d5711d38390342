// The authored sample content under data/ together with the images the
// build generates beside it: the materials pack and load through the
// engine's tables, the fonts load through the font table.

#include <string>

#include "EngineTestSupport.h"
#include "engine/resources/Font.h"
#include "engine/resources/Material.h"
#include "engine/resources/Texture.h"
#include "engine/resources/WaterMaterial.h"

namespace
{
// Runs the authored stone material, water fluid and two fonts through a started engine and
// compares what comes back with numbers written into the tests. SetUp points the file system at
// the data folders before the engine starts, and the tests then load by relative name, look the
// object up by its handle, check it and release the handle. The loaded files are real content, so
// changing an authored value such as a bump scale means changing the number here too.
class SampleDataTest : public EngineTestBase
{
protected:
    void SetUp() override
    {
        EngineTestBase::SetUp();
        // The source tree's authored files first, then the generated ones;
        // anything written goes to the test's own folder.
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>((std::string(TESS_SOURCE_DIR) + "/data").c_str()));
        paths.Add(GBaseString<char>((std::string(TESS_BINARY_DIR) + "/data").c_str()));
        GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
        Engine = new GEngine();
        // A fatal failure here makes gtest skip the test body but still call TearDown, which then
        // releases the engine.
        ASSERT_EQ(Start(*Engine), 0);
        Engine->SetOption(kPerPixelShading, 1);
        Engine->SetCacheDirectory("cache");
    }
    void TearDown() override
    {
        if (Engine != nullptr)
            Engine->Release();
        EngineTestBase::TearDown();
    }

    void ExpectSize(uint32 texture, int width, int height)
    {
        // Starting from 0 makes a size query that writes nothing fail against the non-zero sizes
        // the tests pass in.
        int w = 0, h = 0;
        Engine->GetTextureSize(texture, w, h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }

    GEngine* Engine = nullptr;
};
} // namespace

TEST_F(SampleDataTest, StoneMaterialLoadsAllFourCompanions)
{
    uint32 handle = 0;
    // The load returns 0 on failure, so the assertion has to stop the test before the handle is
    // looked up and dereferenced.
    ASSERT_NE(Engine->LoadMaterial(handle, "materials/sample/stone.mat"), 0u);
    const GMaterial* stone = Engine->GetMaterial(handle);
    EXPECT_EQ(stone->Properties.BumpScale, 3.0f);
    EXPECT_EQ(stone->Properties.GlossScale, 40.0f);
    EXPECT_EQ(stone->Dependencies.GetCount(), 4);
    for (const uint32 texture : {stone->DiffuseTexture, stone->SpecularTexture, stone->BumpTexture,
                                 stone->IllumTexture})
    {
        ASSERT_NE(texture, 0u);
        ExpectSize(texture, 64, 64);
    }
    EXPECT_FALSE(stone->DiffuseHasAlpha);
    EXPECT_EQ(stone->Aspect, 1.0f);
    // 32-bit bump storage, as the file asks.
    EXPECT_EQ(Engine->GetTextureObject(stone->BumpTexture)->Format, PF_A8R8G8B8);
    Engine->ReleaseMaterial(handle);
}

TEST_F(SampleDataTest, GreenWaterLoadsBumpAndCaustics)
{
    uint32 handle = 0;
    ASSERT_NE(Engine->LoadWaterMaterial(handle, "water/greenwater.fluid"), 0u);
    const GWaterMaterial* water = Engine->GetWaterMaterial(handle);
    EXPECT_STREQ(water->Properties.Bump.CStr(), "water/greenwater_bump.tga");
    // The expected component is about 0.3608; it comes from a division, hence the small tolerance
    // where the plain literals are compared exactly.
    EXPECT_NEAR(water->FogColor[1], 92.0f / 255.0f, 1e-6f);
    EXPECT_EQ(water->NegativeFogDensity, -0.02f);
    ASSERT_NE(water->BumpTexture, 0u);
    ExpectSize(water->BumpTexture, 128, 128);
    auto* caustics = dynamic_cast<GVolumeTexture*>(Engine->GetTextureObject(water->CausticsTexture));
    // The cast gives null both for a missing texture and for one that is not a volume texture, so
    // one assertion covers both.
    ASSERT_NE(caustics, nullptr);
    EXPECT_NE(caustics->Texture, 0u);
    EXPECT_EQ(caustics->Width, 64);
    EXPECT_EQ(caustics->Depth, 16);
    EXPECT_EQ(caustics->Format, PF_L8);
    // See-through water refracts.
    EXPECT_EQ(water->GetRefractionVariant(false), WaterRefractionFull);
    Engine->ReleaseWaterMaterial(handle);
}

TEST_F(SampleDataTest, SheetAndSystemFontsLoad)
{
    uint32 sheet = 0, system = 0;
    ASSERT_NE(Engine->LoadFont(sheet, "menu/fonts/sans_14.gui"), 0u);
    ASSERT_NE(Engine->LoadFont(system, "menu/fonts/sans_bold_16.ttfont"), 0u);
    EXPECT_NE(Engine->GetFontTexture(sheet), 0u);
    EXPECT_GT(Engine->GetFontHeight(sheet), 0);
    EXPECT_EQ(Engine->GetFont(system)->WindowsFont, 1);
    EXPECT_GE(Engine->GetFontHeight(system), 16);
    // Together with the line above this accepts 16 to 20, not one exact height.
    EXPECT_LE(Engine->GetFontHeight(system), 20);
    const GWChar text[] = {'W', 'a', 't', 'e', 'r', 0};
    // The count of 5 leaves out the closing zero.
    EXPECT_GT(Engine->GetTextWidth(sheet, text, 5), 0);
    EXPECT_GT(Engine->GetTextWidth(system, text, 5), 0);
    Engine->ReleaseFont(sheet);
    Engine->ReleaseFont(system);
}
