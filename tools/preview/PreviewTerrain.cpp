// preview terrain demo <out.tga> [data folder] [side]: the generated
// terrain from above (TerrainPicture.cpp), one pixel per half cell at the
// default side of 512.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/preview/PreviewKinds.h"

int PreviewTerrain(GEngine& engine, const GPreviewArgs& args)
{
    if (std::string(args.What) != "demo")
    {
        std::fprintf(stderr, "preview terrain: only the generated terrain \"demo\" is known\n");
        return 2;
    }
    const int side = args.ExtraCount >= 1 ? std::atoi(args.Extra[0]) : 512;
    if (side < 16 || side > 4096)
    {
        std::fprintf(stderr, "preview terrain: side %d out of range (16 to 4096)\n", side);
        return 2;
    }
    return SavePreviewImage(DrawTerrainPreview(engine, side), args.Out, args.What) ? 0 : 1;
}
