// menucontent: makes the front end's generated content under a data folder
// (the build's data/): the splash picture, the difficulty panel and the
// menu music.
//
//     menucontent ROOT

#include <cstdio>
#include <string>

#include "tools/menucontent/MenuContent.h"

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
    if (!MenuContent::GenerateMenuContent(root, &failure))
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.c_str());
        return 1;
    }
    return 0;
}
