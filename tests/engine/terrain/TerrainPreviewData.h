#pragma once
// The data the generated terrain's picture needs, in a test's folder: the
// project's shaders and the authored terrain and road materials and flora
// models, with the generated images beside them (the layer images made
// small, 64 x 64, so that the test packs little).

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/imagelib/Image.h"
#include "engine/EngineGLTestSupport.h"
#include "support/TempDir.h"
#include "tools/terraincontent/TerrainContent.h"

inline void PrepareTerrainPreviewData(const TempDir& dir)
{
    for (const char* folder : {"shaders", "tiles", "flora", "roads"})
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/" + folder, dir / folder);
    GImage image;
    for (int kind = 0; kind < kGroundKinds; ++kind)
        for (int variant = 1; variant <= 2; ++variant)
        {
            MakeLayerImage(image, kind, variant, 64);
            const std::string name = std::string(kGroundKindNames[kind]) + "_" + std::to_string(variant);
            if (std::filesystem::exists(dir / ("tiles/" + name + ".mat")))
            {
                ASSERT_TRUE(image.SaveTGA((dir / ("tiles/" + name + ".tga")).c_str(), "test"));
            }
        }
    MakeGrassImage(image);
    ASSERT_TRUE(image.SaveTGA((dir / "flora/grass_tuft.tga").c_str(), "test"));
    MakeBushImage(image);
    ASSERT_TRUE(image.SaveTGA((dir / "flora/dry_bush.tga").c_str(), "test"));
    std::string failure;
    ASSERT_TRUE(GenerateRoadContent(dir.Path(), &failure)) << failure;
}

// A picture test of the generated terrain: the data in a fresh folder, the
// engine started on it by Start and stopped by Stop (or at the end), so a
// test can check its pictures with the engine gone.
class TerrainPreviewGLTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(PrepareTerrainPreviewData(Dir)); }
    void TearDown() override { Stop(); }

    // The engine on OpenGL; a test asserts it is not null.
    GEngine* Start()
    {
        GEngineStartParams params;
        Engine = StartGLEngine(Dir, Units, params, Failure);
        return Engine;
    }
    void Stop()
    {
        if (Engine == nullptr)
            return;
        EngineInit::DestroyEngine();
        GLogger::CloseLogFile();
        Engine = nullptr;
    }

    TempDir Dir;
    const GRTTIUnits Units;
    GEngine* Engine = nullptr;
    std::string Failure;
};
