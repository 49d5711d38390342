/*
 * Manages a grid of radio buttons as one widget, each made of a mark frame and a text frame, with
 * empty cells allowed. Create measures the mark and the font, AddButton fills cells, and its last
 * call runs Arrange, which gives all columns the same pitch. The mouse handlers hit-test with that
 * same pitch and set flags in the cells, which Draw turns into glyphs and colours. In the Buttons
 * array the width counts rows and the height counts columns.
 */
#include "gui/RadioButtonGroup.h"

#include "engine/include/LayoutTypes.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "gui/Button.h"
#include "gui/SkinInfo.h"

namespace
{

constexpr uint32 FrameAlign = uint32(ANCHOR_LEFT | ANCHOR_TOP);
// The dead space right of each column, in text gaps.
constexpr int32 DeadGaps = 4;
// The room between columns beyond the widest text, in text gaps.
constexpr int32 ColumnGaps = 5;
} // namespace

void GRadioButtonGroup::Create(int32 rowGap, int32 textGap)
{
    RowGap = rowGap;
    TextGap = textGap;
    GWidget::Create();
    GIEngine* engine = GEngine::GetCurrent();
    int markHeight = 0;
    engine->GetGlyphSize(GWidgetResources::GetWidgetSheet(), GLYPH_CHECKED, MarkWidth, markHeight);
    const int lineHeight = engine->GetFontLineHeight(GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED));
    if (lineHeight <= markHeight)
    {
        RowPitch = rowGap + markHeight;
        MarkY = 0;
        TextY = (markHeight - lineHeight) / 2;
    }
    else
    {
        RowPitch = rowGap + lineHeight;
        MarkY = (lineHeight - markHeight) / 2;
        TextY = 0;
    }
    SetCursor(0, CursorColor);
    MarkDirty();
}

int32 GRadioButtonGroup::AddButton(const GWChar* text, int32 row, int32 column, bool last)
{
    if (row < 0 || column < 0)
        return -1;
    if (!InGrid(row, column))
    {
        // Neither dimension may shrink. A grid of 2 rows and 1 column asked for row 0, column 3
        // becomes 2 by 4, and the cells nobody filled have no button.
        const int32 rows = Buttons.GetWidth() > row + 1 ? Buttons.GetWidth() : row + 1;
        const int32 columns = Buttons.GetHeight() > column + 1 ? Buttons.GetHeight() : column + 1;
        Buttons.Resize(rows, columns, 0, 0, true, 0);
    }
    GRadioButton& button = Buttons(row, column);
    // A null or empty text makes no button, but the call can still carry last to lay out the
    // group. It returns the value of a button already in the cell, or -1.
    if (text != nullptr && text[0] != 0)
    {
        // The value is taken anew even when the cell already has a button; its frames are reused.
        button.Value = Texts.Add(GWideString(text));
        GILayout& layout = Layout();
        if (!button.Exists)
        {
            layout.CreateFrame(button.MarkFrame, GFrameKinds::KindImage, Frame, 0, 0, 0, 0, FrameAlign);
            layout.CreateFrame(button.TextFrame, GFrameKinds::KindText, Frame, 0, 0, 0, 0, FrameAlign);
            button.Exists = true;
            button.Enabled = true;
        }
        layout.SetText(button.TextFrame, GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED), 0, text);
    }
    const int32 value = button.Exists ? button.Value : -1;
    if (last)
    {
        // Frames are created at 0, 0 and the widest text is known only when all texts are set, so
        // the final add must pass last.
        Arrange();
        MarkDirty();
    }
    return value;
}

void GRadioButtonGroup::Arrange()
{
    GILayout& layout = Layout();
    int32 widest = 0;
    for (int32 column = 0; column < Buttons.GetHeight(); ++column)
        for (int32 row = 0; row < Buttons.GetWidth(); ++row)
            if (Buttons(row, column).Exists)
            {
                int w = 0, h = 0;
                layout.GetSize(Buttons(row, column).TextFrame, w, h);
                widest = w > widest ? w : widest;
            }
    // One pitch serves all columns. With a text gap of 6, a mark 16 wide and a widest text of 80
    // it is 30 + 16 + 80 = 126.
    ColumnPitch = ColumnGaps * TextGap + MarkWidth + widest;
    for (int32 column = 0; column < Buttons.GetHeight(); ++column)
        for (int32 row = 0; row < Buttons.GetWidth(); ++row)
        {
            const GRadioButton& button = Buttons(row, column);
            if (!button.Exists)
                continue;
            layout.SetPosition(button.MarkFrame, column * ColumnPitch, row * RowPitch + MarkY);
            layout.SetPosition(button.TextFrame, column * ColumnPitch + MarkWidth + TextGap, row * RowPitch + TextY);
        }
    SetSize(Buttons.GetHeight() * ColumnPitch, Buttons.GetWidth() * RowPitch);
}

bool GRadioButtonGroup::FindValue(int32 value, int32& row, int32& column) const
{
    for (int32 c = 0; c < Buttons.GetHeight(); ++c)
        for (int32 r = 0; r < Buttons.GetWidth(); ++r)
            if (Buttons(r, c).Exists && Buttons(r, c).Value == value)
            {
                row = r;
                column = c;
                return true;
            }
    return false;
}

void GRadioButtonGroup::SetChecked(int32 row, int32 column)
{
    if (!InGrid(row, column))
        return;
    // Setting every cell in one pass clears the former choice, so at most one is checked
    // afterwards.
    for (int32 c = 0; c < Buttons.GetHeight(); ++c)
        for (int32 r = 0; r < Buttons.GetWidth(); ++r)
            Buttons(r, c).Checked = r == row && c == column;
    MarkDirty();
}

void GRadioButtonGroup::SetValue(int32 value)
{
    int32 row = 0, column = 0;
    // A value that no button has leaves the current choice as it is.
    if (FindValue(value, row, column))
        SetChecked(row, column);
}

int32 GRadioButtonGroup::GetValue()
{
    bool found = false;
    int32 smallest = 0;
    for (int32 c = 0; c < Buttons.GetHeight(); ++c)
        for (int32 r = 0; r < Buttons.GetWidth(); ++r)
        {
            const GRadioButton& button = Buttons(r, c);
            if (button.Exists && button.Checked && (!found || button.Value < smallest))
            {
                smallest = button.Value;
                found = true;
            }
        }
    // The result is 0 when no button is checked.
    return smallest;
}

void GRadioButtonGroup::Enable(bool enabled)
{
    // This reaches the buttons present now; one added later starts enabled.
    for (int32 i = 0; i < Buttons.GetSize(); ++i)
        Buttons.GetData()[i].Enabled = enabled;
    MarkDirty();
}

void GRadioButtonGroup::Show(bool visible)
{
    GWidget::Show(visible);
    MarkDirty();
}

bool GRadioButtonGroup::Inside(int32 row, int32 column, int x, int y) const
{
    // The right limit falls where the widest text ends: with a pitch of 126 and a text gap of 6,
    // column 0 ends at 126 - 24 = 102, which is mark 16 + gap 6 + text 80. The comparisons are
    // strict, so points on an edge are outside.
    return column * ColumnPitch < x && x < (column + 1) * ColumnPitch - DeadGaps * TextGap && row * RowPitch < y &&
           y < (row + 1) * RowPitch - RowGap;
}

void GRadioButtonGroup::OnMouseMove(int x, int y)
{
    for (int32 c = 0; c < Buttons.GetHeight(); ++c)
        for (int32 r = 0; r < Buttons.GetWidth(); ++r)
            Buttons(r, c).Hover = Inside(r, c, x, y);
    MarkDirty();
}

void GRadioButtonGroup::OnMouseLeave()
{
    for (int32 i = 0; i < Buttons.GetSize(); ++i)
        Buttons.GetData()[i].Hover = false;
    MarkDirty();
}

void GRadioButtonGroup::OnMouseDown(int button, int x, int y)
{
    if (button != 0)
        return;
    LastSound = ClickSound;
    GWidgetResources::PlaySound(ClickSound);
    // A press that meets no button is reported as -1 converted to uint32, which is 0xFFFFFFFF. The
    // click sound has been played by then, hit or not.
    int32 hit = -1;
    for (int32 c = 0; c < Buttons.GetHeight(); ++c)
        for (int32 r = 0; r < Buttons.GetWidth(); ++r)
        {
            GRadioButton& cell = Buttons(r, c);
            const bool inside = cell.Exists && Inside(r, c, x, y);
            // A disabled button still reports its value in LeftPress, but it is not marked
            // pressed, so releasing over it cannot check it.
            cell.Pressed = inside && cell.Enabled;
            if (inside)
                hit = cell.Value;
        }
    // Capture brings the release here even when the pointer has left the widget; otherwise a
    // button could stay pressed.
    SetCapture();
    MarkDirty();
    NotifyParents(ButtonCode::LeftPress, uint32(hit));
}

void GRadioButtonGroup::OnMouseUp(int button, int x, int y)
{
    if (button != 0)
        return;
    int32 pressedRow = -1, pressedColumn = -1;
    for (int32 c = 0; c < Buttons.GetHeight(); ++c)
        for (int32 r = 0; r < Buttons.GetWidth(); ++r)
        {
            GRadioButton& cell = Buttons(r, c);
            if (!cell.Pressed)
                continue;
            // A click counts only if the release falls on the button that was pressed. Dragging
            // off it clears the press and changes no choice.
            cell.Hover = Inside(r, c, x, y);
            cell.Pressed = false;
            if (cell.Hover)
            {
                pressedRow = r;
                pressedColumn = c;
            }
        }
    ReleaseCapture();
    MarkDirty();
    if (pressedRow == -1)
        return;
    // The choice is stored before the parents hear of it, so a handler that calls GetValue gets
    // the new one.
    SetChecked(pressedRow, pressedColumn);
    LastSound = ClickSound;
    GWidgetResources::PlaySound(ClickSound);
    NotifyParents(ButtonCode::Click, uint32(Buttons(pressedRow, pressedColumn).Value));
}

void GRadioButtonGroup::Draw()
{
    if (Frame == 0)
        return;
    GILayout& layout = Layout();
    const GSkinInfo& skin = GetSkin();
    const uint32 sheet = GWidgetResources::GetWidgetSheet();
    for (int32 c = 0; c < Buttons.GetHeight(); ++c)
        for (int32 r = 0; r < Buttons.GetWidth(); ++r)
        {
            const GRadioButton& button = Buttons(r, c);
            if (!button.Exists)
                continue;
            int glyph = button.Checked ? GLYPH_CHECKED : GLYPH_UNCHECKED;
            uint32 colour = button.Pressed || button.Hover ? skin.ActiveColor : skin.NormalColor;
            // Disabled is tested last so that it overrides the hover and pressed colour.
            if (!button.Enabled)
            {
                glyph = button.Checked ? GLYPH_DISABLED_CHECKED : GLYPH_DISABLED_UNCHECKED;
                colour = skin.DisabledColor;
            }
            layout.SetImage(button.MarkFrame, sheet, glyph);
            layout.SetColor(button.TextFrame, colour);
        }
}
