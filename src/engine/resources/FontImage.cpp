/*
 * Turns a text into pixels in three steps: the font renderer draws it at three times its size as
 * 8-bit coverage, each 3 x 3 block is filtered down to one opaque grey pixel, and the grey then
 * becomes the alpha of white text. RenderText does the first two steps; the plain and the shadow
 * variant call it first and finish its result in place. The image's size is fixed by the
 * constructor and sets the size of the coverage buffer.
 */
#include "engine/resources/FontImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/resources/Font.h"
#include "platform/FontFace.h"

GFontImage::GFontImage(int width, int height, GPixelFormat format)
{
    Create(format, width, height);
}

void GFontImage::FilterDown(const uint8* coverage, int pitch)
{
    // Rebuilt on every call: a text image is made once per text change.
    float table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = GMath::Pow(float(i) / 255.0f, 1.8f);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            float sum = 0.0f;
            for (int j = 0; j < 3; ++j)
            {
                const uint8* row = coverage + int64(3 * y + j) * pitch + 3 * x;
                sum += table[row[0]] + table[row[1]] + table[row[2]];
            }
            // The mean is taken in the raised space, so thin strokes stay visible: one full sample
            // among nine gives (1/9)^0.5556 * 255, about 75, where a plain mean gives 28.
            const float level = GMath::Pow(sum * (1.0f / 9.0f), 0.5555556f) * 255.0f;
            const uint32 v = uint32(std::min(255, int(level)));
            const uint32 pixel = 0xFF000000u | (v << 16) | (v << 8) | v;
            std::memcpy(PixelAddress(x, y), &pixel, 4);
        }
}

void GFontImage::RenderText(const GFont& font, const GWChar* text, int length, int marginTop, int, int marginLeft,
                            int, int extraX, int extraY)
{
    const int width = 3 * Width;
    const int height = 3 * Height;
    std::vector<uint8> coverage(size_t(width) * size_t(height), 0);
    auto* face = static_cast<Platform::GFontFace*>(font.DeviceContext);
    // The origin is scaled by three because the coverage buffer counts in thirds of a pixel.
    if (face == nullptr || !Platform::RenderFontText(*face, text, length, 3 * (marginLeft + extraX),
                                                     3 * (marginTop + extraY), coverage.data(), width, height,
                                                     width))
    {
        G_LOG_LOCATION("2d/FontImage", "GFontImage::RenderText");
        GLogger::Panic("%s: the text cannot be drawn", font.Name.CStr());
    }
    FilterDown(coverage.data(), width);
}

void GFontImage::RenderTextPlain(const GFont& font, const GWChar* text, int length)
{
    RenderText(font, text, length, 1, 1, 1, 1, 0, 0);
    AlphaFromRed(0xFFFFFF);
}

void GFontImage::RenderTextShadow(const GFont& font, const GWChar* text, int length, int dx, int dy)
{
    // The left and top margins leave room for a shadow thrown that way: dx = -1 gives a left
    // margin of 4, dx = 1 gives 2.
    RenderText(font, text, length, std::max(0, 2 - dy) + 1, std::max(0, dy + 2) + 1, std::max(0, 2 - dx) + 1,
               std::max(0, dx + 2) + 1, 0, 0);
    GImage shadow;
    // The shadow is copied while this image still holds opaque grey, because AlphaFromRed takes
    // its coverage from the red channel.
    shadow.CreateFrom(PF_A8R8G8B8, *this);
    shadow.Blur(dx, dy);
    shadow.AlphaFromRed(0);
    AlphaFromRed(0xFFFFFF);
    // The text is laid over the shadow inside the shadow image, so the result has to be copied
    // back.
    shadow.Blend(*this);
    Blit(0, 0, Width, Height, shadow, 0, 0);
}
