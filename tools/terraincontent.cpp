// terraincontent: makes the images of the terrain's authored materials and
// flora models, and the sketch image, under a data folder (the build's
// data/).
//
//     terraincontent ROOT

#include <cstdio>
#include <string>

#include "tools/terraincontent/TerrainContent.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    std::string failure;
    if (!GenerateTerrainContent(argv[1], &failure) || !GenerateRoadContent(argv[1], &failure))
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.c_str());
        return 1;
    }
    return 0;
}
