/*
 * Checks the arguments, runs the maker on the folder and turns its answer into an exit code.
 */
#include "tools/support/ContentTool.h"

#include <cstdio>

int RunContentTool(int argc, char** argv, const ContentMaker& make)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    // Makers append names directly, so "data" must become "data/".
    if (!root.empty() && root.back() != '/')
        root += '/';
    std::string failure;
    if (!make(root, &failure))
    {
        if (!failure.empty())
            std::fprintf(stderr, "%s: %s\n", argv[0], failure.c_str());
        return 1;
    }
    return 0;
}
