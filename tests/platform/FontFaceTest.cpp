// System font faces: finding DejaVu by family, metrics, advances with
// kerning, rasterising into a coverage bitmap, and refusals.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/FontFace.h"

namespace
{
struct FaceDeleter
{
    void operator()(Platform::GFontFace* face) const { Platform::CloseFontFace(face); }
};
using FacePtr = std::unique_ptr<Platform::GFontFace, FaceDeleter>;

FacePtr Open(const char* family, int height, bool bold = false)
{
    return FacePtr(Platform::OpenFontFace(family, height, bold));
}

int Measure(Platform::GFontFace& face, const std::u16string& text)
{
    return Platform::MeasureFontText(face, text.c_str(), int(text.size()));
}

TEST(FontFaceTest, MetricsAndAdvancesScaleWithTheHeight)
{
    FacePtr small = Open("DejaVu Sans", 12);
    FacePtr large = Open("DejaVu Sans", 36);
    ASSERT_TRUE(small && large);
    Platform::GFontFaceMetrics a, b;
    Platform::GetFontFaceMetrics(*small, a);
    Platform::GetFontFaceMetrics(*large, b);
    EXPECT_GE(a.Height, 12);
    EXPECT_LE(a.Height, 16);
    EXPECT_NEAR(b.Height, 3 * a.Height, 3);
    EXPECT_GT(b.Ascent, 0);
    EXPECT_LT(b.Ascent, b.Height);
    EXPECT_EQ(Measure(*small, u""), 0);
    const int one = Measure(*large, u"W");
    EXPECT_GT(one, 20);
    EXPECT_NEAR(Measure(*large, u"WWW"), 3 * one, 2);
    EXPECT_GT(Measure(*large, u"mmmm"), Measure(*large, u"iiii"));
    // A pair of surrogates is one character (here one missing-glyph box).
    const std::u16string lone(1, char16_t(0xDBFF));
    EXPECT_EQ(Measure(*large, u"\U0010FFFD"), Measure(*large, lone));
    EXPECT_EQ(Measure(*large, lone + lone), 2 * Measure(*large, lone));
    FacePtr bold = Open("DejaVu Sans", 36, true);
    ASSERT_TRUE(bold);
    EXPECT_GT(Measure(*bold, u"Tessellation"), Measure(*large, u"Tessellation"));
}

TEST(FontFaceTest, KerningNarrowsKnownPairs)
{
    FacePtr face = Open("DejaVu Sans", 48);
    ASSERT_TRUE(face);
    // DejaVu kerns "AV" tighter than the sum of its letters.
    EXPECT_LT(Measure(*face, u"AV"), Measure(*face, u"A") + Measure(*face, u"V"));
}

TEST(FontFaceTest, RendersCoverageInsideTheBitmapOnly)
{
    FacePtr face = Open("DejaVu Sans", 24);
    ASSERT_TRUE(face);
    const int width = 40, height = 30;
    std::vector<uint8> coverage(size_t(width * height), 0);
    const std::u16string text = u"Hi there, a longer text than fits";
    ASSERT_TRUE(Platform::RenderFontText(*face, text.c_str(), int(text.size()), -3, 2, coverage.data(), width,
                                         height, width));
    int full = 0;
    for (uint8 value : coverage)
        full += value == 255 ? 1 : 0;
    EXPECT_GT(full, 20);
    // Nothing above the text's top.
    for (int x = 0; x < width; ++x)
        EXPECT_EQ(coverage[size_t(x)], 0) << x;
}

TEST(FontFaceTest, RefusesBadHeights)
{
    std::string failure;
    EXPECT_EQ(Platform::OpenFontFace("DejaVu Sans", 0, false, &failure), nullptr);
    EXPECT_EQ(failure, "the pixel height must be positive");
    // An unknown family falls back to a default face rather than failing.
    FacePtr fallback = Open("No Such Family 123", 20);
    EXPECT_TRUE(fallback);
    Platform::CloseFontFace(nullptr);
}
} // namespace
