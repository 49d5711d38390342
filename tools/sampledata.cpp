// sampledata: makes the images of the authored sample materials under a
// data folder (the build's data/, beside the authored text files).
//
//     sampledata ROOT

#include <cstdio>
#include <string>

#include "tools/sampledata/SampleData.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    std::string failure;
    if (!GenerateSampleImages(argv[1], &failure))
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.c_str());
        return 1;
    }
    return 0;
}
