// skinsheets: makes the widget skin's sheets and backgrounds.
//
//     skinsheets FOLDER     FOLDER/menu/baseskin/... (the folders must exist)

#include <cstdio>
#include <string>

#include "tools/fontsheet/SkinSheets.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string failure;
    if (!GenerateSkinSheets(folder, &failure))
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.c_str());
        return 1;
    }
    return 0;
}
