// Pictures for a person to look at, as TGA files:
//
//     preview <kind> <what> <out.tga> [data folder] [the kind's own arguments]
//
// (`preview` alone lists the kinds.) Names are looked up in the data folder
// (default "data") as the game looks them up; their packed forms go to its
// cache. The engine starts off screen when no display is set
// (SDL_VIDEODRIVER=offscreen).

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/include/EngineStartParams.h"
#include "tools/preview/PreviewKinds.h"

namespace
{
// One row a kind; each kind's code is in its own file under tools/preview/.
const GPreviewKind kPreviewKinds[] = {
    {"material", "<file.mat> <out.tga> [data folder]", PreviewMaterial},
    {"model", "<file.4dp> <out.tga> [data folder] [width height [sequence frames step]]", PreviewModel},
    {"terrain", "demo <out.tga> [data folder] [side]", PreviewTerrain},
    {"scene", "sample <out.tga> [data folder] [width height]", PreviewScene},
    {"world", "<default|dusk|storm> <out.tga> [data folder] [frames]", PreviewWorld},
    {"map", "<file.map> <out.tga> [data folder] [side]", PreviewMap},
};

int Usage()
{
    for (const GPreviewKind& kind : kPreviewKinds)
        std::fprintf(stderr, "%s preview %s %s\n", &kind == kPreviewKinds ? "usage:" : "      ", kind.Name,
                     kind.Usage);
    return 2;
}
} // namespace

bool SavePreviewImage(GImage* image, const char* path, const char* what)
{
    if (image == nullptr)
    {
        std::fprintf(stderr, "preview: cannot find or draw %s\n", what);
        return false;
    }
    const bool saved = image->SaveTGA(path, "preview");
    delete image;
    if (!saved)
        std::fprintf(stderr, "preview: cannot write %s\n", path);
    else
        std::printf("%s\n", path);
    return saved;
}

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    const GPreviewKind* kind = nullptr;
    for (const GPreviewKind& candidate : kPreviewKinds)
        if (std::strcmp(candidate.Name, argv[1]) == 0)
            kind = &candidate;
    if (kind == nullptr)
        return Usage();
    const std::string out = std::filesystem::absolute(argv[3]).string();
    const std::string data = std::filesystem::absolute(argc > 4 ? argv[4] : "data").string();
    GPreviewArgs args;
    args.What = argv[2];
    args.Out = out.c_str();
    args.Data = data.c_str();
    args.ExtraCount = argc > 5 ? argc - 5 : 0;
    args.Extra = argc > 5 ? argv + 5 : nullptr;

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
    int code = 1;
    if (engine != nullptr)
        code = kind->Run(*engine, args);
    else
        std::fprintf(stderr, "preview: the engine did not start (see %s)\n",
                     (std::filesystem::temp_directory_path() / "preview.log").c_str());
    EngineInit::DestroyEngine();
    GLogger::CloseLogFile();
    return code;
}
