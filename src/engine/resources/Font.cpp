/*
 * Builds glyph tables from images or font descriptions and measures text with them. A sheet font
 * loads its image, makes one texture from it and fills Glyphs with texture coordinates, offsets
 * and advances; MarkOpaqueGlyphs then scans the same image and therefore has to run after the
 * table is filled. A TrueType font instead keeps a platform font face in DeviceContext.
 * WindowsFont tells GetTextWidth which of the two to measure with, and the destructor gives back
 * both the texture and the face.
 */
#include "engine/resources/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/resources/Texture.h"
#include "platform/FontFace.h"

G_RTTI_DESCRIBE(GGlyphInfo)
{
    G_RTTI_MEMBER(X);
    G_RTTI_MEMBER(Y);
    G_RTTI_MEMBER(Width);
    G_RTTI_MEMBER(Height);
    G_RTTI_MEMBER(ResID);
    G_RTTI_MEMBER(XOffset);
    G_RTTI_MEMBER(YOffset);
    G_RTTI_MEMBER(WidthAdjust);
}

// CreateFromFontFile passes this description to LoadVariablesAsText, which fills the members
// listed here from the text file.
G_RTTI_DESCRIBE(GFontInfo)
{
    G_RTTI_MEMBER(ResourceHeader);
    G_RTTI_MEMBER(LineHeight);
    G_RTTI_MEMBER(Glyphs);
}

G_RTTI_DESCRIBE(GTrueTypeFontInfo)
{
    G_RTTI_MEMBER(Name);
    G_RTTI_MEMBER(Charset);
    G_RTTI_MEMBER(Height);
    G_RTTI_MEMBER(Shadow);
    G_RTTI_MEMBER(Bold);
}

namespace
{
constexpr const char* kFontSource = "2d/Font";
// The largest magnitude of a ".gui" glyph's position, size or adjustment.
constexpr int kMaxGlyphValue = 1 << 20;

// A missing image has been reported by the reader already; a damaged one
// only warned, and a font without its sheet cannot draw anything.
void LoadSheet(GImage& image, const char* fileName, const char* function)
{
    if (!image.LoadTGA(fileName, function))
    {
        G_LOG_LOCATION(kFontSource, function);
        GLogger::Panic("%s: the font image cannot be read", fileName);
    }
}

GEngine& Engine(const char* function)
{
    // Stops the program instead of returning null, so callers can use the reference without a
    // check of their own.
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
    {
        G_LOG_LOCATION(kFontSource, function);
        GLogger::Panic("%s needs the engine", function);
    }
    return *engine;
}

uint32 CreateSheetTexture(const char* name, GImage& image, const char* function)
{
    uint32 texture = 0;
    // No mipmaps, so sheets of any side lengths are accepted.
    GEngine& engine = Engine(function);
    // With both wrap flags off, a glyph at the sheet's edge does not pick up texels from the
    // opposite side when filtered.
    engine.CreateTextureFromImage(texture, name, &image, uint32(PF_A8R8G8B8), 2, false, false, false);
    // Glyphs are drawn texel for pixel: anisotropic filtering would only
    // smear them, and by how much depends on the sheet's size.
    if (texture != 0)
        engine.SetTextureFilterMode(texture, kFilterLinear);
    return texture;
}
} // namespace

GFont::GFont() = default;

GFont::~GFont()
{
    // The engine may already be gone when a font is destroyed, so it is asked for directly; the
    // Engine helper above would panic here.
    if (Texture != 0)
        if (GEngine* engine = GEngine::GetCurrent())
            engine->ReleaseTexture(Texture);
    Platform::CloseFontFace(static_cast<Platform::GFontFace*>(DeviceContext));
}

bool GFont::FillFromImage(const char* textureName, GImage& image)
{
    Texture = CreateSheetTexture(textureName, image, "GFont::InitFromInfo");
    LineHeight = image.Height;
    // The whole image becomes the single glyph 0. An image of 64 by 32 gives a quad of that size,
    // an advance of 64 and a line height of 32.
    Glyphs.Clear(1);
    GGlyph& glyph = Glyphs[0];
    glyph = GGlyph();
    glyph.U1 = 1.0f;
    glyph.V1 = 1.0f;
    glyph.X1 = float(image.Width);
    glyph.Y1 = float(image.Height);
    glyph.Advance = image.Width;
    MarkOpaqueGlyphs(image);
    return Texture != 0;
}

bool GFont::CreateFromImageFile(const char* fileName)
{
    GImage image;
    LoadSheet(image, fileName, "GFont::CreateFromImageFile");
    return FillFromImage(fileName, image);
}

bool GFont::InitFromInfo(GImage& image)
{
    return FillFromImage("*unnamed*", image);
}

bool GFont::CreateFromFontFile(const char* fileName)
{
    GFontInfo info;
    GRTTI::LoadVariablesAsText(fileName, GRTTIOf<GFontInfo>(), &info, nullptr);
    // The sheet lies beside the description under the same name: "small.gui" uses "small.tga".
    GBaseString<char> imageName(fileName);
    imageName.SetExtension("tga");
    GImage image;
    LoadSheet(image, imageName.CStr(), "GFont::CreateFromFontFile");

    // The table is indexed by ResID, so its size follows the largest one and not the number of
    // glyphs: ResIDs 65 and 97 need 98 entries. All values are checked in this pass, before a
    // texture exists.
    int count = 0;
    for (int i = 0; i < info.Glyphs.GetCount(); ++i)
    {
        const GGlyphInfo& g = info.Glyphs[i];
        // A negative index would address memory before the table.
        if (g.ResID < 0 || g.ResID >= 65536)
        {
            G_LOG_LOCATION(kFontSource, "GFont::CreateFromFontFile");
            GLogger::Panic("%s: glyph %d has the invalid ResID %d", fileName, i, g.ResID);
        }
        if (g.ResID + 1 > count)
            count = g.ResID + 1;
        // The rectangle's sums must stay within int; no sheet is larger.
        const struct
        {
            const char* Name;
            int Value;
        } members[] = {{"X", g.X},           {"Y", g.Y},           {"Width", g.Width},
                       {"Height", g.Height}, {"XOffset", g.XOffset}, {"YOffset", g.YOffset},
                       {"WidthAdjust", g.WidthAdjust}};
        for (const auto& member : members)
            if (member.Value < -kMaxGlyphValue || member.Value > kMaxGlyphValue)
            {
                G_LOG_LOCATION(kFontSource, "GFont::CreateFromFontFile");
                GLogger::Panic("%s: glyph %d has the %s %d, outside -%d..%d", fileName, i, member.Name, member.Value,
                               kMaxGlyphValue, kMaxGlyphValue);
            }
    }
    Texture = CreateSheetTexture(imageName.CStr(), image, "GFont::CreateFromFontFile");
    Glyphs.Clear(count);
    // Indices that no glyph names keep this default entry.
    for (int i = 0; i < count; ++i)
        Glyphs[i] = GGlyph();
    const float w = float(image.Width);
    const float h = float(image.Height);
    for (int i = 0; i < info.Glyphs.GetCount(); ++i)
    {
        const GGlyphInfo& g = info.Glyphs[i];
        // When two glyphs share a ResID, the later one in the file wins.
        GGlyph& glyph = Glyphs[g.ResID];
        // Texel positions become fractions of the sheet: on a sheet 256 wide, X 64 and Width 16
        // give U0 0.25 and U1 0.3125.
        glyph.U0 = float(g.X) / w;
        glyph.U1 = float(g.X + g.Width) / w;
        glyph.V0 = float(g.Y) / h;
        glyph.V1 = float(g.Y + g.Height) / h;
        glyph.X0 = float(g.XOffset);
        glyph.X1 = float(g.XOffset + g.Width);
        glyph.Y0 = float(g.YOffset);
        glyph.Y1 = float(g.YOffset + g.Height);
        // The adjustment changes the step to the next glyph, not the drawn quad: a width of 16
        // with -2 advances by 14. XOffset has no part in it.
        glyph.Advance = g.Width + g.WidthAdjust;
    }
    LineHeight = info.LineHeight;
    MarkOpaqueGlyphs(image);
    return Texture != 0;
}

bool GFont::CreateFromImageFileFixed(const char* fileName, int cellWidth, int cellHeight, int columns,
                                     int glyphCount, int gapX, int gapY)
{
    // Zero columns would divide by zero in the loop below. A glyph count of 0 is allowed and gives
    // an empty table.
    if (cellWidth <= 0 || cellHeight <= 0 || columns <= 0 || glyphCount < 0)
    {
        G_LOG_LOCATION(kFontSource, "GFont::CreateFromImageFileFixed");
        GLogger::Panic("%s: invalid grid (cells %d x %d, %d columns, %d glyphs)", fileName, cellWidth, cellHeight,
                       columns, glyphCount);
    }
    GImage image;
    LoadSheet(image, fileName, "GFont::CreateFromImageFileFixed");
    Texture = CreateSheetTexture(fileName, image, "GFont::CreateFromImageFileFixed");
    const float w = float(image.Width);
    const float h = float(image.Height);
    Glyphs.Clear(glyphCount);
    for (int i = 0; i < glyphCount; ++i)
    {
        // Cells run left to right, then down. With 16 columns, 8 by 12 cells and gaps of 1, glyph
        // 18 is in column 2 of row 1, so it starts at 18, 13. The products are formed in 64 bits
        // because they can exceed int.
        const float px = float(int64(i % columns) * (int64(cellWidth) + gapX));
        const float py = float(int64(i / columns) * (int64(cellHeight) + gapY));
        GGlyph& glyph = Glyphs[i];
        glyph = GGlyph();
        glyph.U0 = px / w;
        glyph.U1 = (px + float(cellWidth)) / w;
        glyph.V0 = py / h;
        glyph.V1 = (py + float(cellHeight)) / h;
        glyph.X1 = float(cellWidth);
        glyph.Y1 = float(cellHeight);
        glyph.Advance = cellWidth;
    }
    MarkOpaqueGlyphs(image);
    return Texture != 0;
}

void GFont::MarkOpaqueGlyphs(const GImage& sheet)
{
    // Cleared first, so each early return and each skipped glyph below leaves the flag at false.
    for (int i = 0; i < Glyphs.GetCount(); ++i)
        Glyphs[i].Opaque = false;
    if (sheet.Width <= 0 || sheet.Height <= 0 || sheet.BlockCompressed)
        return;
    GImage converted;
    const GImage* image = &sheet;
    // The scan needs four bytes per texel with alpha in a known place, so other formats are
    // converted into a local copy and the sheet stays unchanged.
    if (sheet.Format != PF_A8R8G8B8)
    {
        converted.CreateFrom(PF_A8R8G8B8, sheet);
        image = &converted;
    }
    if (image->Data == nullptr || image->Format != PF_A8R8G8B8)
        return;
    const int pitch = image->Pitch > 0 ? image->Pitch : image->Width * 4;
    const float w = float(image->Width), h = float(image->Height);
    for (int i = 0; i < Glyphs.GetCount(); ++i)
    {
        GGlyph& glyph = Glyphs[i];
        // Only a texel-aligned, upright rectangle inside the sheet is read.
        const float x0f = glyph.U0 * w, x1f = glyph.U1 * w, y0f = glyph.V0 * h, y1f = glyph.V1 * h;
        // Written as a negated chain so that a NaN coordinate, for which every comparison is
        // false, is skipped as well as a mirrored or empty rectangle.
        if (!(x0f >= 0.0f && y0f >= 0.0f && x1f <= w && y1f <= h && x0f < x1f && y0f < y1f))
            continue;
        // Rounds the start down and the end up, so partly covered texels count too: 10.2 to 17.5
        // reads columns 10 to 17.
        const int x0 = int(x0f), x1 = std::min(int(std::ceil(x1f)), image->Width);
        const int y0 = int(y0f), y1 = std::min(int(std::ceil(y1f)), image->Height);
        bool opaque = true;
        for (int y = y0; y < y1 && opaque; ++y)
        {
            const uint8* row = image->Data + size_t(y) * size_t(pitch);
            // Alpha is the fourth byte of a texel in memory, and one value below 255 settles the
            // glyph.
            for (int x = x0; x < x1; ++x)
                if (row[4 * x + 3] != 255)
                {
                    opaque = false;
                    break;
                }
        }
        glyph.Opaque = opaque;
    }
}

bool GFont::LoadTrueTypeInfo(const char* fileName)
{
    GTrueTypeFontInfo info;
    GRTTI::LoadVariablesAsText(fileName, GRTTIOf<GTrueTypeFontInfo>(), &info, nullptr);
    std::string failure;
    // Held at three times the size: text images are drawn at that size and
    // filtered down, and measuring there keeps widths consistent with them.
    Platform::GFontFace* face = Platform::OpenFontFace(info.Name.CStr(), 3 * info.Height, info.Bold, &failure);
    if (face == nullptr)
    {
        G_LOG_LOCATION(kFontSource, "GFont::LoadTrueTypeInfo");
        GLogger::Panic("%s: cannot open the font '%s' at height %d: %s", fileName, info.Name.CStr(), info.Height,
                       failure.c_str());
    }
    Platform::GFontFaceMetrics metrics;
    Platform::GetFontFaceMetrics(*face, metrics);
    // The font owns the face from here on, and the destructor closes it.
    DeviceContext = face;
    WindowsFont = 1;
    Shadow = info.Shadow ? 1 : 0;
    // Brings the tripled size back down. The height rounds up and the line height to the nearest:
    // a height of 46 without leading gives 16 and 15.
    Height = (metrics.Height + 2) / 3;
    LineHeight = (metrics.Height + metrics.ExternalLeading + 1) / 3;
    return true;
}

int GFont::DrawnGlyph(GWChar c) const
{
    const int code = int(c);
    // Codes up to 255 are returned even without a glyph of their own; a higher code that is
    // outside the table or has no advance becomes an underscore.
    return code <= 255 || (code < Glyphs.GetCount() && Glyphs[code].Advance != 0) ? code : int('_');
}

int GFont::GetTextWidth(const GWChar* text, int length) const
{
    if (length <= 0 || text == nullptr)
        return 0;
    if (WindowsFont != 0)
    {
        const int width =
            Platform::MeasureFontText(*static_cast<Platform::GFontFace*>(DeviceContext), text, length);
        if (width < 0)
        {
            G_LOG_LOCATION("3d/Engine", "GEngine::GetTextWidth");
            GLogger::Panic("GetTextExtentPoint32W failed");
        }
        // Undoes the tripled size, rounding up so that the text is not measured too narrow: 100
        // gives 34.
        return (width + 2) / 3;
    }
    // Summed in 64 bits and saturated: a long text of wide glyphs exceeds int.
    int64 width = 0;
    const int count = Glyphs.GetCount();
    // Ends at a zero character even when length says there is more.
    for (int i = 0; i < length && text[i] != 0; ++i)
    {
        // A Latin-1 sheet is measured by the low eight bits; a larger sheet
        // as it draws.
        const int index = count > 256 ? DrawnGlyph(text[i]) : int(text[i] & 0xFF);
        // A code beyond the table adds no width, which matters for sheets with fewer than 256
        // glyphs.
        if (index < count)
            width = std::clamp<int64>(width + Glyphs[index].Advance, INT32_MIN, INT32_MAX);
    }
    return int(width);
}
