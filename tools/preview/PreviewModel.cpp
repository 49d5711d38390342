// preview model <file.4dp> <out.tga> [data folder] [width height]: the model
// drawn with its materials (default 512 x 384).

#include <cstdio>
#include <cstdlib>

#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/model/ModelPreview.h"
#include "tools/preview/PreviewKinds.h"

int PreviewModel(GEngine& engine, const GPreviewArgs& args)
{
    uint32 width = 512, height = 384;
    if (args.ExtraCount >= 2)
    {
        width = uint32(std::strtoul(args.Extra[0], nullptr, 10));
        height = uint32(std::strtoul(args.Extra[1], nullptr, 10));
        if (width == 0 || height == 0 || width > 4096 || height > 4096)
        {
            std::fprintf(stderr, "preview: the size must be 1..4096 on each side\n");
            return 2;
        }
    }
    uint32 handle = 0;
    if (engine.LoadModelPrototype(handle, args.What, 1.0f, nullptr, 0, false) == 0)
        return SavePreviewImage(nullptr, args.Out, args.What) ? 0 : 1;
    GImage* image = CreateModelPreview(engine, handle, width, height);
    engine.ReleaseModelPrototype(handle);
    engine.CleanupModelPrototypes();
    return SavePreviewImage(image, args.Out, args.What) ? 0 : 1;
}
