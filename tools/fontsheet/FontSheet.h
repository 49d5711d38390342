#pragma once
// Makers of the 2D layer's sheet data from system fonts and drawn shapes:
// a ".gui" sprite-sheet font with its TGA sheet, and a cursor set
// (".crs" description with its TGA sheet). Used by the fontsheet tool and
// by the tests, so no font or cursor data has to be shipped.

#include <string>

// Writes base + ".gui" and base + ".tga": the characters 32..255 (Latin-1,
// in the sheet's left 512 columns), U+0100..U+017F (Latin Extended-A) and
// U+0400..U+045F (Cyrillic, both in the right 512) of the family at the
// pixel height, each glyph at its own code,
// white with coverage as alpha; with shadow, each glyph over a soft black
// drop shadow 2 pixels down and right (its quad 4 pixels wider and higher,
// its advance unchanged). False (with the reason) when the face cannot be
// opened or a file cannot be written.
bool GenerateFontSheet(const std::string& base, const char* family, int pixelHeight, bool bold,
                       std::string* failure = nullptr, bool shadow = false);

// Writes base + ".crs" and base + ".tga": cursors in cells of 32 x 32 pixels,
// eight to a row (an arrow with its hot spot at the tip, a cross hair and a
// move sign with theirs in the middle, and a busy ring drawn in software).
bool GenerateCursorSet(const std::string& base, std::string* failure = nullptr);
