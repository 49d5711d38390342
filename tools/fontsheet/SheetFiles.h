#pragma once
// What the sheet makers share: reporting a failure, writing one pixel, and
// saving an image or a sheet (its image plus the ".gui" glyph table).

#include <cstring>
#include <string>

#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "engine/resources/Font.h"
#include "tools/support/ContentFiles.h"

namespace SheetFiles
{
using ContentFiles::Fail;
using ContentFiles::SaveImage;

// One A8R8G8B8 pixel.
inline void PutPixel(GImage& image, int x, int y, uint32 value)
{
    std::memcpy(image.PixelAddress(x, y), &value, 4);
}

// BASE.tga and BASE.gui.
inline bool SaveSheet(GImage& image, GFontInfo& info, const std::string& base, const char* maker,
                      std::string* failure)
{
    if (!SaveImage(image, base + ".tga", maker, failure))
        return false;
    if (!GRTTI::SaveVariablesAsText((base + ".gui").c_str(), GRTTIOf<GFontInfo>(), &info, nullptr))
        return Fail(failure, "cannot write " + base + ".gui");
    return true;
}
} // namespace SheetFiles
