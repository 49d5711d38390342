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

#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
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
    {"graph", "<file.map> <out.tga> [data folder] [side]", PreviewGraph},
    {"routes", "<file.map> <out.tga> [data folder] [side [frames]]", PreviewRoutes},
};

int Usage()
{
    for (const GPreviewKind& kind : kPreviewKinds)
        std::fprintf(stderr, "%s preview %s %s\n", &kind == kPreviewKinds ? "usage:" : "      ", kind.Name,
                     kind.Usage);
    return 2;
}
} // namespace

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

    return RunWithEngine(data, "preview", [&](GEngine& engine) { return kind->Run(engine, args); });
}
