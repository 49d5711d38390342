// preview scene <name> <out.tga> [data folder] [width height]: one authored
// scene drawn through the scene's whole frame (frame preparation with the
// sun's shadow buffer, then the viewport pass) and its minimap beside the
// picture ("<out>_minimap.tga"). The scene "sample" is drawn by
// DrawSampleScene (SampleScene.cpp). What it shows is what the scene's
// renderers draw: parts whose renderers are not in the build yet are left
// out rather than drawn by stand-ins.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/preview/PreviewKinds.h"

namespace
{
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
    int width = 640, height = 480;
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
    GImage* minimap = nullptr;
    GImage* view = DrawSampleScene(engine, width, height, true, &minimap);
    bool saved = SavePreviewImage(view, args.Out, "the scene");
    const std::string minimapPath = MinimapPath(args.Out);
    saved = SavePreviewImage(minimap, minimapPath.c_str(), "the minimap") && saved;
    return saved ? 0 : 1;
}
