// fontsheet: makes the 2D layer's sheet data from the system's fonts.
//
//     fontsheet font BASE FAMILY HEIGHT [--bold]   BASE.gui and BASE.tga
//     fontsheet cursors BASE                       BASE.crs and BASE.tga
//
// e.g. fontsheet font menu/fonts/sans_serif_14 "DejaVu Sans" 14

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/fontsheet/FontSheet.h"

int main(int argc, char** argv)
{
    std::string failure;
    bool done = false;
    if (argc >= 5 && argc <= 6 && std::strcmp(argv[1], "font") == 0)
    {
        const int height = std::atoi(argv[4]);
        const bool bold = argc == 6 && std::strcmp(argv[5], "--bold") == 0;
        if (height <= 0 || (argc == 6 && !bold))
        {
            std::fprintf(stderr, "%s: HEIGHT must be a positive number and the option --bold\n", argv[0]);
            return 2;
        }
        done = GenerateFontSheet(argv[2], argv[3], height, bold, &failure);
    }
    else if (argc == 3 && std::strcmp(argv[1], "cursors") == 0)
        done = GenerateCursorSet(argv[2], &failure);
    else
    {
        std::fprintf(stderr, "usage: %s font BASE FAMILY HEIGHT [--bold] | %s cursors BASE\n", argv[0], argv[0]);
        return 2;
    }
    if (!done)
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.c_str());
        return 1;
    }
    return 0;
}
