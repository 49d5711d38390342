/*
 * Computes each flag pixel by pixel from a table of colours and emblem shapes and saves it as a
 * TGA image. GenerateFlagContent walks the flags, fills an image from FlagPixel and stops at the
 * first one that cannot be saved. The name table and the design table share one index, so their
 * rows must stay in the same order.
 */
#include "tools/flagcontent/FlagContent.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/imagelib/Image.h"
#include "tools/support/ContentFiles.h"

namespace FlagContent
{
const char* const kFlagNames[kFlagCount] = {
    "flags/campaign/iraqi.tga",     "flags/campaign/qzr.tga",       "flags/campaign/bosnian.tga",
    "flags/campaign/somalian.tga",  "flags/campaign/colombian.tga", "flags/campaign/afghan.tga",
    "flags/campaign/neutral.tga",   "flags/multi/eagle.tga",        "flags/multi/bear.tga",
    "flags/multi/cobra.tga",        "flags/multi/wolf.tga",
};

namespace
{
struct Design
{
    // Top to bottom, as 0xAARRGGBB like the other colours.
    uint32 Bands[3];
    uint32 Disc;
    uint32 Emblem;
    int Shape; // 0 diamond, 1 ring, 2 chevron, 3 bar
};

// Our own colours and shapes, one per side.
const Design kDesigns[kFlagCount] = {
    {{0xFF7A2E2E, 0xFFE8E2D0, 0xFF2E3A2E}, 0xFFE8E2D0, 0xFF3A5A2A, 0},
    {{0xFF1E3A6E, 0xFFF0F0F0, 0xFF1E3A6E}, 0xFFF0F0F0, 0xFFB02828, 1},
    {{0xFF2C4FA0, 0xFFE8C838, 0xFF2C4FA0}, 0xFFF4F4F4, 0xFF2C4FA0, 2},
    {{0xFF4A8AD0, 0xFF4A8AD0, 0xFF4A8AD0}, 0xFFF8F8F8, 0xFF4A8AD0, 0},
    {{0xFFE0B020, 0xFF204080, 0xFFA02020}, 0xFFF0F0F0, 0xFF204080, 3},
    {{0xFF202020, 0xFF902828, 0xFF287A38}, 0xFFE8E8E8, 0xFF202020, 1},
    {{0xFF808080, 0xFFD8D8D8, 0xFF808080}, 0xFFFFFFFF, 0xFF606060, 3},
    {{0xFF2A4A8A, 0xFF2A4A8A, 0xFFD8B040}, 0xFFD8B040, 0xFF2A4A8A, 2},
    {{0xFF7A4A28, 0xFF7A4A28, 0xFFE0D8C0}, 0xFFE0D8C0, 0xFF7A4A28, 1},
    {{0xFF2A6A2A, 0xFFD0C040, 0xFF2A6A2A}, 0xFF101010, 0xFFD0C040, 0},
    {{0xFF505868, 0xFF505868, 0xFFB0B8C8}, 0xFFB0B8C8, 0xFF202830, 3},
};

void Put(GImage& image, int x, int y, uint32 value)
{
    std::memcpy(image.PixelAddress(x, y), &value, 4);
}
} // namespace

uint32 FlagPixel(int flag, int x, int y)
{
    const Design& d = kDesigns[flag];
    // The emblem disc sits in the left third, on the middle band.
    const int cx = kFlagWidth / 4, cy = kFlagHeight / 2, radius = kFlagHeight / 3;
    const int dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy <= radius * radius)
    {
        // The radius is 32 / 3 = 10 and inner is 6, so each emblem ends short of the disc's rim.
        const int inner = radius * 2 / 3;
        bool emblem = false;
        switch (d.Shape)
        {
        case 0:
            emblem = std::abs(dx) + std::abs(dy) <= inner;
            break;
        case 1:
            // Compares squared distances, 9 to 36 here, which keeps the pixels between radii 3 and
            // 6 without a square root.
            emblem = dx * dx + dy * dy >= (inner - 3) * (inner - 3) && dx * dx + dy * dy <= inner * inner;
            break;
        case 2:
            // y grows downwards, so the peak is at the centre and the arms fall one row per two
            // columns: at dx = 6 the stroke covers dy 1 to 5.
            emblem = std::abs(dy - std::abs(dx) / 2) <= 2 && std::abs(dx) <= inner;
            break;
        default:
            emblem = std::abs(dy) <= 2 && std::abs(dx) <= inner;
            break;
        }
        return emblem ? d.Emblem : d.Disc;
    }
    // Rows 0-10 take the first band, 11-21 the second and 22-31 the third.
    return d.Bands[std::min(2, y * 3 / kFlagHeight)];
}

bool GenerateFlagContent(const std::string& root, std::string* failure)
{
    for (int flag = 0; flag < kFlagCount; ++flag)
    {
        const std::string name = root + kFlagNames[flag];
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(name).parent_path(), error);
        GImage image;
        image.Create(PF_A8R8G8B8, kFlagWidth, kFlagHeight);
        for (int y = 0; y < kFlagHeight; ++y)
            for (int x = 0; x < kFlagWidth; ++x)
                Put(image, x, y, FlagPixel(flag, x, y));
        // Flags saved before a failure stay on disk.
        if (!ContentFiles::SaveImage(image, name, "flagcontent", failure))
            return false;
    }
    return true;
}
} // namespace FlagContent
