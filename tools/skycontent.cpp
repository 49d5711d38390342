// skycontent: makes the sky and weather content under a data folder (the
// build's data/): the default sky box and clouds, the weather and wire
// sprites, the rain loops and the thunder claps.
//
//     skycontent ROOT

#include <cstdio>
#include <string>

#include "tools/skycontent/SkyContent.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    if (!root.empty() && root.back() != '/')
        root += '/';
    std::string failure;
    if (!SkyContent::GenerateSkyContent(root, &failure))
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.c_str());
        return 1;
    }
    return 0;
}
