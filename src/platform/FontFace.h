#pragma once
// System fonts for text measuring and text images: a face found by family
// name through the font configuration, held at one pixel height. Outside
// the platform layer a face is an opaque pointer.

#include <string>

#include "platform/Types.h"

namespace Platform
{
struct GFontFace;

struct GFontFaceMetrics
{
    int Height = 0;           // ascent + descent, pixels
    int Ascent = 0;           // baseline below the top of a line, pixels
    int ExternalLeading = 0;  // extra space the face asks for between lines
};

// The face that best matches the family at the pixel height (bold: weight
// 700 instead of 400). An empty family gives the default sans-serif face.
// Null when no face can be opened (then `failure`, when given, says why).
GFontFace* OpenFontFace(const char* family, int pixelHeight, bool bold, std::string* failure = nullptr);
// Null is ignored.
void CloseFontFace(GFontFace* face);

void GetFontFaceMetrics(const GFontFace& face, GFontFaceMetrics& metrics);

// The advance width in pixels of `length` UTF-16 units (pairs of surrogates
// are one character), kerning included; -1 when a glyph cannot be loaded.
int MeasureFontText(GFontFace& face, const GWChar* text, int length);

// Draws the text with its top-left corner of the first line at (x, y) into
// an 8-bit coverage bitmap (0 = empty, 255 = full), adding to what is
// there; pixels outside the bitmap are cut off. False when a glyph cannot
// be rendered.
bool RenderFontText(GFontFace& face, const GWChar* text, int length, int x, int y, uint8* coverage, int width,
                    int height, int pitch);
} // namespace Platform
