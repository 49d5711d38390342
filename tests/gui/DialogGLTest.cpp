// A modal Yes/No message box over a form with a multi-column list, an open
// drop list and a slider, drawn by the window on OpenGL under the offscreen
// driver; the picture is saved as "gui_dialog_gl.tga" in the build tree for
// a person to look at, and checked where the states show.

#include <gtest/gtest.h>

#include "core/dstruct/Localizer.h"
#include "core/imagelib/Image.h"
#include "engine/render/RenderTarget.h"
#include "gui/DropList.h"
#include "gui/Form.h"
#include "gui/MessageBox.h"
#include "gui/MultiColumnList.h"
#include "gui/SkinInfo.h"
#include "gui/Slider.h"
#include "gui/Window.h"
#include "platform/Device.h"

#include "GuiGLTestSupport.h"
#include "support/DisplaySkip.h"

namespace
{
// argb drawn with its alpha over an opaque colour, per channel.
uint32 Over(uint32 argb, uint32 under)
{
    const uint32 alpha = argb >> 24;
    uint32 result = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32 top = argb >> shift & 0xFF, bottom = under >> shift & 0xFF;
        result |= (top * alpha + bottom * (255 - alpha) + 127) / 255 << shift;
    }
    return result;
}

// The form's fill, and the message-box background's colour as the skin
// tool makes it.
constexpr uint32 kFormFill = 0xFF203040u;
constexpr uint32 kBoxBackground = 0xF0302028u;
// The drop list's item rows, plain and under the pointer (or the current
// item when the column opens).
constexpr uint32 kDropRow = 0x173E37u;
constexpr uint32 kDropRowHover = 0x379684u;
// The slider's thumb.
constexpr uint32 kThumb = 0x7A4AA0u;
} // namespace

TEST(DialogGLTest, ModalMessageBoxOverAFormOfChoosingWidgets)
{
    std::string failure;
    if (Platform::CreateGLGraphics(&failure) == nullptr)
        SKIP_WITHOUT_DISPLAY() << "no OpenGL 4.5 context: " << failure;
    GToolkitGL toolkit;
    GTestWindow& window = toolkit.Window;
    GLocalizer::Get().LoadCommon(TESS_SOURCE_DIR "/data/locales/common.loc");

    GForm* form = new GForm();
    window.InsertChild(form);
    form->CreateFilled(kFormFill, 0, 0, 1024, 768, nullptr, u"Settings");

    auto place = [&](GWidget* widget, int x, int y, int width, int height)
    {
        widget->SetRect(x, y, width, height);
        form->InsertChild(widget);
    };

    // A multi-column list of saved games with its second row selected and
    // its scroll bar (more rows than lines).
    auto* games = new GMultiColumnList();
    place(games, 20, 60, 460, 0);
    GArray<int32> widths;
    widths.Add(220);
    widths.Add(110);
    games->Create(GWidgetResources::GetFont(STD_FONT_MEDIUM), 5, widths, 8, true, true, 0, true);
    const GWChar* rows[][3] = {
        {u"Harbour assault", u"Mission 3", u"12:40"},  {u"Night crossing", u"Mission 4", u"09:15"},
        {u"Ridge line", u"Mission 5", u"21:02"},       {u"Quick save", u"Mission 5", u"21:30"},
        {u"Last stand", u"Mission 6", u"07:55"},       {u"Autosave", u"Mission 6", u"08:01"},
        {u"Before the bridge", u"Mission 7", u"18:44"}};
    for (const auto& row : rows)
    {
        GArray<GWideString> cells;
        for (const GWChar* cell : row)
            cells.Add(GWideString(cell));
        games->AddRow(cells, 0, "", 0xFFFFFFFFu, true);
    }
    games->SetSelectionSilent(1);

    // A drop list opened with its current item marked; its column runs
    // under the right edge of the box.
    auto* quality = new GDropList();
    place(quality, 700, 300, 0, 0);
    quality->Create();
    for (const GWChar* name : {u"Low", u"Medium", u"High", u"Very high", u"Ultra"})
        quality->AddItem(name, 0);
    quality->SetSelection(2);
    quality->ToggleOpen();
    ASSERT_TRUE(quality->IsOpen());

    // A slider with a label over each of its steps, the thumb at 7 of 10.
    auto* volume = new GSliderH();
    form->InsertChild(volume);
    GArray<GWideString> labels;
    for (const GWChar* label : {u"Off", u"Low", u"Half", u"High", u"Full"})
        labels.Add(GWideString(label));
    volume->Create(60, 640, 0, 10, 7, labels);

    auto* box = new GMessageBox();
    window.InsertChild(box);
    box->Create(u"Apply", u"Keep these settings? The old ones come back unless you answer.",
                GMessageBox::TypeYesNo, true);
    box->Open(form);
    ASSERT_EQ(window.GetModalForm(), box);

    window.Draw();
    const std::string file = TESS_BINARY_DIR "/gui_dialog_gl.tga";
    GImage shot;
    ASSERT_TRUE(ShootClientArea(window, file.c_str(), shot));
    ASSERT_EQ(shot.Width, 1024);
    ASSERT_EQ(shot.Height, 768);

    // The box's background at its centred rectangle, over the form's fill
    // (left of the text, below the header band and beside the buttons).
    const int bx = box->GetX(), by = box->GetY();
    EXPECT_EQ(bx, (1024 - box->GetWidth()) / 2);
    EXPECT_EQ(by, (768 - box->GetHeight()) / 2);
    // Everything but the box lies under the window's modal shade.
    auto shaded = [](uint32 rgb) { return Over(GWindow::ModalShadeColor, rgb); };
    const uint32 boxColour = Over(kBoxBackground, shaded(kFormFill));
    EXPECT_GT(CountNear(shot, bx + 4, by + 60, bx + 18, by + box->GetHeight() - 4, boxColour, 6),
              14 * (box->GetHeight() - 64) * 9 / 10);
    // Just outside its edges, the form.
    EXPECT_GT(CountNear(shot, bx - 6, by + 60, bx - 1, by + 120, shaded(kFormFill), 6), 250);
    EXPECT_GT(CountNear(shot, bx + 60, by + box->GetHeight() + 1, bx + 120, by + box->GetHeight() + 6,
                        shaded(kFormFill), 6),
              250);
    // The header in white, the message in the skin's text colour and the
    // Yes and No buttons (their captions in the normal colour too).
    EXPECT_GT(CountNear(shot, bx + 21, by + 14, bx + 120, by + 40, 0xFFFFFF, 24), 30);
    const uint32 normal = GetSkin().NormalColor & 0xFFFFFF;
    GTextBox& text = box->GetTextBox();
    EXPECT_GT(CountNear(shot, bx + text.GetX(), by + text.GetY(), bx + text.GetX() + text.GetWidth(),
                        by + text.GetY() + text.GetHeight(), normal, 24),
              60);
    for (GMessageBox::ButtonIndex index : {GMessageBox::ButtonYes, GMessageBox::ButtonNo})
    {
        GComplexButton& button = box->GetButton(index);
        const int x = bx + button.GetX(), y = by + button.GetY();
        EXPECT_GT(
            CountNear(shot, x + 2, y + 2, x + button.GetWidth() - 2, y + button.GetHeight() - 2, 0x3A5A8C, 6),
            200)
            << int(index);
        EXPECT_GT(CountNear(shot, x, y, x + button.GetWidth(), y + button.GetHeight(), normal, 24), 10)
            << int(index);
    }

    // The selected row of the list on the selection colour, the others
    // not.
    int rowX = 0, rowY = 0;
    games->GetRowPosition(1, rowX, rowY);
    const int lx = games->GetX() + rowX, ly = games->GetY() + rowY, lh = games->GetLineHeight();
    const uint32 selection = shaded(GMultiColumnList::DefaultSelectionColor);
    EXPECT_GT(CountNear(shot, lx, ly, lx + 400, ly + lh, selection, 8), 400 * lh / 2);
    // (Under the shade the selection is dark; only stray glyph edges of
    // the other rows come near it.)
    EXPECT_LT(CountNear(shot, lx, ly + lh, lx + 400, ly + 3 * lh, selection, 8), 400 * lh / 10);

    // The drop list's open column: rows beside the box, the current item's
    // row in the hover look, and the box drawn over the rest of the column
    // (its background is slightly translucent: the rows' edges and texts
    // show through faintly).
    const int qx = quality->GetX(), rowsTop = quality->GetY() + quality->GetHeight();
    const int right = bx + box->GetWidth();
    ASSERT_LT(qx, right - 20);
    ASSERT_GT(qx + quality->GetWidth(), right + 60);
    for (int row : {0, 1, 3, 4})
    {
        const int y = rowsTop + row * GDropList::RowHeight;
        EXPECT_GT(CountNear(shot, right + 2, y, qx + quality->GetWidth(), y + GDropList::RowHeight,
                            shaded(kDropRow), 6),
                  400)
            << row;
    }
    const int current = rowsTop + 2 * GDropList::RowHeight;
    EXPECT_GT(CountNear(shot, right + 2, current, qx + quality->GetWidth(), current + GDropList::RowHeight,
                        shaded(kDropRowHover), 6),
              400);
    EXPECT_GT(
        CountNear(shot, right - 16, rowsTop, right - 2, rowsTop + 5 * GDropList::RowHeight, boxColour, 6),
        14 * 100 * 3 / 4);

    // The slider's thumb, seven tenths along its travel, and its labels
    // over the track.
    const int sx = volume->GetX(), sy = volume->GetY();
    const int thumbX = sx + volume->GetThumbX(), thumbY = sy + volume->GetThumbY();
    const int thumbW = volume->GetThumbWidth();
    EXPECT_GT(CountNear(shot, thumbX + 2, thumbY + 2, thumbX + thumbW - 2, thumbY + 14, shaded(kThumb), 6),
              (thumbW - 4) * 12 * 9 / 10);
    const int travelStart = sx + volume->GetArrowWidth() + 2;
    const int travel = volume->GetWidth() - 2 * (volume->GetArrowWidth() + 2) - thumbW;
    EXPECT_NEAR(thumbX, travelStart + travel * 7 / 10, 1);
    ASSERT_GT(volume->GetLabelHeight(), 0);
    EXPECT_LT(
        CountNear(shot, sx, sy, sx + volume->GetWidth(), sy + volume->GetLabelHeight(), shaded(kFormFill), 6),
        volume->GetWidth() * volume->GetLabelHeight() - 40);

    window.Destroy();
    EXPECT_EQ(window.GetHandle(), nullptr);
}
