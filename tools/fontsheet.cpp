// fontsheet: makes the 2D layer's sheet data from the system's fonts.
//
//     fontsheet font BASE FAMILY HEIGHT [--bold] [--shadow]   BASE.gui and BASE.tga
//     fontsheet cursors BASE                                  BASE.crs and BASE.tga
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
    if (argc >= 5 && argc <= 7 && std::strcmp(argv[1], "font") == 0)
    {
        const int height = std::atoi(argv[4]);
        bool bold = false, shadow = false, known = true;
        for (int i = 5; i < argc; ++i)
        {
            if (!bold && std::strcmp(argv[i], "--bold") == 0)
                bold = true;
            else if (!shadow && std::strcmp(argv[i], "--shadow") == 0)
                shadow = true;
            else
                known = false;
        }
        if (height <= 0 || !known)
        {
            std::fprintf(stderr, "%s: HEIGHT must be a positive number and the options --bold and --shadow\n",
                         argv[0]);
            return 2;
        }
        done = GenerateFontSheet(argv[2], argv[3], height, bold, &failure, shadow);
    }
    else if (argc == 3 && std::strcmp(argv[1], "cursors") == 0)
        done = GenerateCursorSet(argv[2], &failure);
    else
    {
        std::fprintf(stderr, "usage: %s font BASE FAMILY HEIGHT [--bold] [--shadow] | %s cursors BASE\n", argv[0], argv[0]);
        return 2;
    }
    if (!done)
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.c_str());
        return 1;
    }
    return 0;
}
