#pragma once
// GEditBox: single-line text entry. A text frame, a blinking caret while the
// box holds the key focus, insertion at the caret and the editing keys. It
// sends no notification codes: the owning form reads the text when it needs
// it, and Enter, Escape, Tab, Page Up/Down and Up/Down go on to the form.

#include "gui/Widget.h"

class GEditBox : public GWidget
{
public:
    // Never more characters than this, whatever the maximum length.
    static constexpr int32 kHardLimit = 255;
    static constexpr uint32 kBlinkMilliseconds = 500;

    GEditBox() = default;
    // Stops the blink timer, also when the box has already left the tree
    // (the window must still exist).
    ~GEditBox() override;

    // Set the rectangle first: the width is kept, the height becomes the
    // font height (+ 12 with the bordered background). Starts the blink
    // timer of the window the box is in.
    void Create(uint32 font, bool background, bool darkText);
    // The caret goes to the end of the new text.
    void SetText(const GWChar* text);
    const GWChar* GetText() const { return Text.CStr(); }
    int32 GetLength() const { return int32(Text.GetLength()); }
    // Only limits further typing; the current text stays.
    void SetMaxLength(int32 length) { MaxLength = length; }
    int32 GetMaxLength() const { return MaxLength; }
    int32 GetCaret() const { return Caret; }
    bool IsCaretOn() const { return CaretOn; }
    uint32 GetTextFrame() const { return TextFrame; }
    uint32 GetCaretFrame() const { return CaretFrame; }
    int GetBlinkTimer() const { return BlinkTimer; }

    bool CanFocus() override;
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnChar(uint32 character) override;
    void OnMouseDown(int button, int x, int y) override;
    void OnTimer(uint32 id) override;
    void Draw() override;

protected:
    int TextWidth(int count) const;

    uint32 Font = 0;
    uint32 TextFrame = 0;
    uint32 CaretFrame = 0;
    int BlinkTimer = -1;
    GWindow* BlinkWindow = nullptr;
    bool CaretOn = false;
    GWideString Text;
    int32 Caret = 0;
    bool DarkText = false;
    int32 MaxLength = 0x7FFFFFFF;
};
