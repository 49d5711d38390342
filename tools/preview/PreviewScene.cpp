// preview scene <name> <out.tga> [data folder] [width height]: one authored
// scene drawn through the scene's whole frame (frame preparation with the
// sun's shadow buffer, then the viewport pass) from a camera above it, and
// its minimap beside the picture ("<out>_minimap.tga"). The scene "sample"
// is a generated hilly terrain with the sample model standing on it, lit by
// a low sun, with fog. What it shows is what the scene's renderers draw;
// parts whose renderers are not in the build yet are left out of the
// picture rather than drawn by stand-ins.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/imagelib/Image.h"
#include "core/math/Elementary.h"
#include "engine/include/Engine.h"
#include "engine/resources/Material.h"
#include "engine/scene/Model.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ShadowBuffer.h"
#include "engine/terrain/Terrain.h"
#include "tools/preview/PreviewKinds.h"

namespace
{
constexpr int kCells = 64;
constexpr const char* kSampleModel = "models/preview/buggy.4dp";

float SampleHeight(int x, int z)
{
    return 2.0f * GMath::Sin(float(x) * 0.15f) * GMath::Cos(float(z) * 0.11f) + 0.5f * GMath::Sin(float(x + z) * 0.4f);
}

std::string MinimapPath(const char* out)
{
    std::string path(out);
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos)
        path.resize(dot);
    return path + "_minimap.tga";
}
} // namespace

int PreviewScene(GEngine& engine, const GPreviewArgs& args)
{
    if (std::strcmp(args.What, "sample") != 0)
    {
        std::fprintf(stderr, "preview: no scene named %s (scenes: sample)\n", args.What);
        return 2;
    }
    int width = 512, height = 384;
    if (args.ExtraCount >= 2)
    {
        width = std::atoi(args.Extra[0]);
        height = std::atoi(args.Extra[1]);
        if (width < 1 || height < 1 || width > 2048 || height > 2048)
        {
            std::fprintf(stderr, "preview: the size must be 1..2048 on each side\n");
            return 2;
        }
    }
    // Options first: the scene's buffers follow them.
    engine.SetOption(kPerPixelShading, 1);
    engine.SetOption(kShadowMethod, SHADOW_DEPTH_TEXTURE);
    engine.SetOption(kShadowBufferSize, 1024);
    GMaterial::InitDefaultRenderState();

    GScene* scene = static_cast<GScene*>(engine.CreateScene(false));
    GTerrain* terrain = scene->CreateTerrain(kCells, kCells, 1);
    GField<float> heights(terrain->GetHeights());
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x)
            heights(x, z) = SampleHeight(x, z);
    terrain->InvalidateRect(0, 0, kCells + 1, kCells + 1);
    terrain->Refresh();

    const GColor sun(0.85f, 0.8f, 0.7f, 1.0f);
    scene->SetSun(&sun, 0.7f, -0.6f);
    scene->SetAmbientColor(GColor(0.2f, 0.22f, 0.26f, 1.0f));
    scene->SetFog(0.62f, 0.7f, 0.78f, 40.0f, 120.0f, 0.0f, 1.0f, 0.0f);

    uint32 prototype = 0;
    GIModel* model = nullptr;
    if (engine.LoadModelPrototype(prototype, kSampleModel, 1.0f, nullptr, 0, false) != 0)
    {
        model = scene->CreateModel(prototype, 0);
        model->SetPosition(GVector3(32.0f, terrain->GetFineHeight(32.0f, 36.0f), 36.0f));
    }
    else
        std::fprintf(stderr, "preview: %s is missing: the scene has no model\n", kSampleModel);

    GImage* view = scene->RenderViewToImage(width, height, GVector3(32.0f, 24.0f, 6.0f), 0.0f, 0.55f, 1.2f, 1.0f,
                                            150.0f);
    bool saved = SavePreviewImage(view, args.Out, "the scene");
    const std::string minimapPath = MinimapPath(args.Out);
    saved = SavePreviewImage(scene->RenderMinimapToImage(256, 256), minimapPath.c_str(), "the minimap") && saved;

    if (model != nullptr)
        model->Release();
    scene->DestroyTerrain();
    scene->Release();
    if (prototype != 0)
    {
        engine.ReleaseModelPrototype(prototype);
        engine.CleanupModelPrototypes();
    }
    return saved ? 0 : 1;
}
