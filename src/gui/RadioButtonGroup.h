#pragma once
// GRadioButtonGroup: one widget showing a grid of radio buttons, each a
// round mark followed by a text, at most one of them checked. A button's
// value is the index of its text in the order the buttons were added; a
// completed click on an enabled button checks it and reports its value with
// "UB00". Every left press sends "TB00" with the value of the button under
// the pointer, or -1 (0xFFFFFFFF) when the press is on no button (a gap,
// an empty cell or the dead space below).
//
// The buttons live in a grid whose width is the number of rows and whose
// height the number of columns. A button's cell is a hit only strictly
// inside it and short of the right 4 x text gap and the bottom row gap,
// which are dead space.
//
// Enable switches the buttons, not the widget: a disabled group still gets
// the pointer, but its buttons cannot be pressed. Show also hides or shows
// the group's frames (the marks and texts are inside them).

#include "core/templates/Array.h"
#include "core/templates/Field.h"
#include "gui/Widget.h"

class GRadioButtonGroup : public GWidget
{
public:
    struct GRadioButton
    {
        int32 Value;
        uint32 TextFrame;
        uint32 MarkFrame;
        bool Hover;
        bool Pressed;
        bool Checked;
        bool Enabled;
        bool Exists; // cells without a button stay empty
    };

    // Interface sound slot of a press and of a check.
    static constexpr int32 ClickSound = 3;

    // Mark glyphs of the controls sheet.
    enum : int32
    {
        GLYPH_UNCHECKED = 17,
        GLYPH_CHECKED = 18,
        GLYPH_DISABLED_UNCHECKED = 19,
        GLYPH_DISABLED_CHECKED = 20,
    };

    GRadioButtonGroup() = default;

    // rowGap: vertical gap between rows; textGap: between mark and text.
    void Create(int32 rowGap, int32 textGap);
    // Puts a button with the next value at (row, column), growing the grid;
    // a null or empty text leaves the cell as it was. last lays the group
    // out. Returns the value of the button at (row, column), -1 when the
    // cell holds none (also for a negative row or column, which adds
    // nothing).
    int32 AddButton(const GWChar* text, int32 row, int32 column, bool last);
    // Places the marks and texts and sizes the widget to the grid.
    void Arrange();
    bool FindValue(int32 value, int32& row, int32& column) const;
    // Checks that button and unchecks all others; a cell outside the grid
    // changes nothing.
    void SetChecked(int32 row, int32 column);
    // Nothing when no button has the value.
    void SetValue(int32 value);
    // The smallest checked value; 0 when none is checked.
    int32 GetValue();

    void Enable(bool enabled) override;
    void Show(bool visible) override;
    void OnMouseDown(int button, int x, int y) override;
    void OnMouseUp(int button, int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseLeave() override;
    void Draw() override;

    int32 GetRowCount() const { return Buttons.GetWidth(); }
    int32 GetColumnCount() const { return Buttons.GetHeight(); }
    const GRadioButton& GetButton(int32 row, int32 column) const { return Buttons(row, column); }
    int32 GetButtonCount() const { return Texts.GetCount(); }
    int32 GetRowPitch() const { return RowPitch; }
    int32 GetColumnPitch() const { return ColumnPitch; }
    int32 GetMarkY() const { return MarkY; }
    int32 GetTextY() const { return TextY; }
    // The interface sound slot last asked for, -1 = none.
    int32 GetLastSound() const { return LastSound; }

private:
    // Strictly inside the live part of the cell.
    bool Inside(int32 row, int32 column, int x, int y) const;
    bool InGrid(int32 row, int32 column) const
    {
        return row >= 0 && column >= 0 && row < Buttons.GetWidth() && column < Buttons.GetHeight();
    }

    GField<GRadioButton> Buttons;
    GArray<GWideString> Texts;
    int32 TextGap = 0;
    int32 RowGap = 0;
    int32 MarkWidth = 0;
    int32 RowPitch = 0;
    int32 ColumnPitch = 0;
    int32 MarkY = 0;
    int32 TextY = 0;
    int32 LastSound = -1;
};
