// The map preview box: the fit and centring of a picture, the sheet made
// for each picture and given back for the next, and pictures it cannot
// show leaving the box black.

#include <gtest/gtest.h>

#include "core/imagelib/Image.h"
#include "engine/2d/Frames.h"
#include "engine/include/Engine.h"
#include "game/view/settings/MapPreview.h"
#include "gui/GuiTestSupport.h"

// Checks how the preview fits a picture into its box, first as plain arithmetic and then on a real
// widget. The widget test follows one frame through a small picture, a wide one, an empty one and
// null. It watches the frame's place, colour and sheet, and whether the engine still knows the
// first sheet after the swap.
TEST(MapPreviewFit, ScalesDownToTheHeightThenTheWidthAndCentres)
{
    struct Case
    {
        int W, H, BoxW, BoxH;
        GMapPreview::GFit Expected;
    };
    // Pictures are only scaled down and sit inside a border of 2: 128 in 256 starts at 2 + (256 -
    // 128) / 2 = 66. 256 x 1024 is cut to a quarter, 64 wide, and starts at 2 + 96 = 98. The huge
    // sizes would overflow a 32-bit product, and a negative box counts as empty.
    const Case cases[] = {
        {128, 128, 256, 256, {66, 66, 128, 128}},
        {512, 256, 256, 256, {2, 66, 256, 128}},
        {256, 1024, 256, 256, {98, 2, 64, 256}},
        {2000000000, 2000000000, 256, 256, {2, 2, 256, 256}},
        {2000000000, 1, 256, 256, {2, 130, 256, 0}},
        {0, 0, 256, 256, {130, 130, 0, 0}},
        {64, 64, -4, -4, {2, 2, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        const GMapPreview::GFit fit = GMapPreview::Fit(c.W, c.H, c.BoxW, c.BoxH);
        EXPECT_EQ(fit.X, c.Expected.X);
        EXPECT_EQ(fit.Y, c.Expected.Y);
        EXPECT_EQ(fit.Width, c.Expected.Width);
        EXPECT_EQ(fit.Height, c.Expected.Height);
    }
}

namespace
{
class MapPreviewTest : public GuiFormTest<>
{
protected:
    // Preview is still null if the window was skipped before Make, and deleting null does nothing.
    void DeleteWidgets() override
    {
        delete Preview;
        Preview = nullptr;
    }
    void Make()
    {
        MakeForm(1280, 720);
        Preview = new GMapPreview();
        Form->InsertChild(Preview);
        Preview->SetRect(40, 50, 260, 260);
        Preview->Create();
    }
    static void Fill(GImage& image, int w, int h)
    {
        image.Create(PF_A8R8G8B8, w, h);
        for (int i = 0; i < image.DataSize; ++i)
            image.Data[i] = 0xFF;
    }
    const GSimpleFrame* Picture() { return dynamic_cast<const GSimpleFrame*>(Frame(Preview->GetPictureFrame())); }

    GMapPreview* Preview = nullptr;
};
} // namespace

TEST_F(MapPreviewTest, APictureIsShownFittedAndTheNextFreesItsSheet)
{
    START_WINDOW_OR_SKIP(1280, 720);
    GMapPreview early;
    GImage image;
    Fill(image, 128, 128);
    early.SetMap(&image); // before Create: nothing
    EXPECT_EQ(early.GetSheet(), 0u);

    Make();
    // Points at the live frame, so the later checks see each change without fetching it again.
    const GSimpleFrame* picture = Picture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Color, GMapPreview::kBlack);
    // The box of 260 less the border of 2 on both sides.
    EXPECT_EQ(picture->Width, 256);
    Preview->SetMap(&image);
    const uint32 first = Preview->GetSheet();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(picture->Sheet, first);
    EXPECT_EQ(picture->Color, 0xFFFFFFFFu);
    EXPECT_EQ(picture->X, 66);
    EXPECT_EQ(picture->Y, 66);
    EXPECT_EQ(picture->Width, 128);

    // The test's own reference keeps the first sheet alive past the swap;
    // once it goes, nothing holds the sheet.
    GEngine& engine = *GEngine::GetCurrent();
    uint32 kept = 0;
    // While this reference is held the first sheet stays alive, so the second must get a number of
    // its own.
    engine.AddFontRef(kept, first);
    GImage wide;
    Fill(wide, 512, 256);
    Preview->SetMap(&wide);
    EXPECT_NE(Preview->GetSheet(), 0u);
    EXPECT_NE(Preview->GetSheet(), first);
    engine.ReleaseFont(kept);
    EXPECT_EQ(engine.GetFont(first), nullptr) << "the first sheet is given back";
    EXPECT_EQ(picture->X, 2);
    EXPECT_EQ(picture->Y, 66);
    EXPECT_EQ(picture->Width, 256);
    EXPECT_EQ(picture->Height, 128);

    // Nothing to show: black again, no sheet kept.
    GImage empty;
    Preview->SetMap(&empty);
    EXPECT_EQ(Preview->GetSheet(), 0u);
    EXPECT_EQ(picture->Sheet, 0u);
    EXPECT_EQ(picture->Color, GMapPreview::kBlack);
    EXPECT_EQ(picture->Width, 256);
    Preview->SetMap(nullptr);
    EXPECT_EQ(Preview->GetSheet(), 0u);
}
