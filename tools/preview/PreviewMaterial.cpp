// preview material <file.mat> <out.tga> [data folder]: the engine's 64 x 64
// material preview.

#include <cstdio>

#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "tools/preview/PreviewKinds.h"

int PreviewMaterial(GEngine& engine, const GPreviewArgs& args)
{
    return SavePreviewImage(engine.CreateMaterialPreview(args.What), args.Out, args.What) ? 0 : 1;
}
