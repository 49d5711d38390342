// Pictures of materials and models for a person to look at, as TGA files.
//
//     preview material <file.mat> <out.tga> [data folder]
//     preview model <file.4dp> <out.tga> [data folder] [width height]
//
// Names are looked up in the data folder (default "data") as the game
// looks them up; their packed forms go to its cache. A material becomes
// the engine's 64 x 64 material preview; a model is drawn with its
// materials (default 512 x 384). The engine starts off screen when no
// display is set (SDL_VIDEODRIVER=offscreen).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/include/EngineStartParams.h"
#include "engine/model/ModelPreview.h"

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: preview material <file.mat> <out.tga> [data folder]\n"
                         "       preview model <file.4dp> <out.tga> [data folder] [width height]\n");
    return 2;
}

GImage* Render(GEngine& engine, bool model, const char* name, uint32 width, uint32 height)
{
    if (!model)
        return engine.CreateMaterialPreview(name);
    uint32 handle = 0;
    if (engine.LoadModelPrototype(handle, name, 1.0f, nullptr, 0, false) == 0)
        return nullptr;
    GImage* image = CreateModelPreview(engine, handle, width, height);
    engine.ReleaseModelPrototype(handle);
    engine.CleanupModelPrototypes();
    return image;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    const std::string kind = argv[1];
    if (kind != "material" && kind != "model")
        return Usage();
    const bool model = kind == "model";
    const std::string out = std::filesystem::absolute(argv[3]).string();
    const std::string data = std::filesystem::absolute(argc > 4 ? argv[4] : "data").string();
    uint32 width = 512, height = 384;
    if (model && argc > 6)
    {
        width = uint32(std::strtoul(argv[5], nullptr, 10));
        height = uint32(std::strtoul(argv[6], nullptr, 10));
        if (width == 0 || height == 0 || width > 4096 || height > 4096)
            return Usage();
    }

    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(data.c_str()));
    // The images the build generates (sample material companions, sheet
    // fonts) are in the data folder beside the tool, searched after.
    std::error_code error;
    const std::filesystem::path generated =
        std::filesystem::canonical("/proc/self/exe", error).parent_path() / "data";
    if (!error && std::filesystem::is_directory(generated) && generated.string() != data)
        paths.Add(GBaseString<char>(generated.c_str()));
    GetFileSystem().SetSearchPaths(paths, data.c_str());
    GLogger::OpenLogFile((std::filesystem::temp_directory_path() / "preview.log").c_str(), "Tessarine", 1);
    const GRTTIUnits units;
    GEngineStartParams params;
    params.SoundEnabled = 0;
    params.Units = &units;
    EngineInit::CreateEngine(params);
    GEngine* engine = GEngine::GetCurrent();
    GImage* image = engine != nullptr ? Render(*engine, model, argv[2], width, height) : nullptr;
    const bool drawn = image != nullptr;
    bool saved = false;
    if (drawn)
        saved = image->SaveTGA(out.c_str(), "preview");
    delete image;
    EngineInit::DestroyEngine();
    GLogger::CloseLogFile();
    if (!drawn)
    {
        std::fprintf(stderr, "preview: cannot find or draw %s in %s\n", argv[2], data.c_str());
        return 1;
    }
    if (!saved)
    {
        std::fprintf(stderr, "preview: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
