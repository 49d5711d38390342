#pragma once
// Text images: a whole text in a system font drawn at three times the size
// and filtered down by three in a gamma-1.8 space, white with its coverage
// as alpha, optionally over a soft black shadow. A text frame makes one
// whenever its text is set in a system font and draws it as one quad.

#include "core/imagelib/Image.h"
#include "platform/Types.h"

class GFont;

class GFontImage : public GImage
{
public:
    // The image with its pixels (text images use PF_A8R8G8B8).
    GFontImage(int width, int height, GPixelFormat format);

    // Draws the text over the whole image, its origin at (marginLeft +
    // extraX, marginTop + extraY); every pixel becomes opaque grey of the
    // filtered coverage. The bottom and right margins do not change the
    // drawing.
    void RenderText(const GFont& font, const GWChar* text, int length, int marginTop, int marginBottom,
                    int marginLeft, int marginRight, int extraX, int extraY);
    // White text at (1, 1), its coverage as alpha.
    void RenderTextPlain(const GFont& font, const GWChar* text, int length);
    // White text over a blurred black shadow moved by (dx, dy).
    void RenderTextShadow(const GFont& font, const GWChar* text, int length, int dx, int dy);

    // The filter: every pixel from the 3 x 3 block of coverage below it
    // (coverage is 3 x width by 3 x height bytes, rows `pitch` apart): the
    // mean of the blocks' values raised to 1.8, raised back by 1 / 1.8.
    void FilterDown(const uint8* coverage, int pitch);
};
