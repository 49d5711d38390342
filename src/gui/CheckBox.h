#pragma once
// GCheckBox: a check mark of the controls sheet followed by a text, in the
// skin's medium shadowed font; every completed left click toggles it. The
// box sees its own "UB00" first and toggles there, then lets the code go
// on, so the owner's handler reads the new state. It always takes the size
// of mark, a 5-unit gap and text, the smaller of mark and text line
// centred on the other.

#include "gui/Button.h"

class GCheckBox : public GGenericButton
{
public:
    // Text "CheckBox", press sound 3, not checked.
    GCheckBox();

    // Creates the widget's frame with the mark and text frames in it.
    void Create();
    void SetText(const GWChar* text);
    void SetChecked(bool checked);
    bool IsChecked() const { return Checked; }
    const GWideString& GetText() const { return Text; }
    uint32 GetTextFrame() const { return TextFrame; }
    uint32 GetMarkFrame() const { return MarkFrame; }

    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    void Draw() override;

    // Mark glyphs of the controls sheet.
    enum : int32
    {
        GLYPH_UNCHECKED = 21,
        GLYPH_CHECKED = 22,
        GLYPH_DISABLED_UNCHECKED = 23,
        GLYPH_DISABLED_CHECKED = 24,
    };

protected:
    GWideString Text;
    uint32 TextFrame = 0;
    uint32 MarkFrame = 0;
    bool Checked = false;
};
