#pragma once
// The button family. GGenericButton turns the mouse on its rectangle into
// notification codes and keeps the pointer state; GButton draws that state
// from three glyphs of an image sheet and always takes the current glyph's
// size; GComplexButton is a push button of the controls sheet with a
// centred caption; GColorButton is a colour swatch with a fixed look while
// selected.
//
// Codes, all with parameter 0 through NotifyParents: "VB00" pointer
// entered, "XB00" pointer left, "TB00" left press, "WB00" right press,
// "UB00" left release inside (the click forms act on); the colour button
// adds "YB00", a right release inside.

#include "gui/Widget.h"

// The buttons' notification codes (parameter 0).
namespace ButtonCode
{
inline constexpr uint32 PointerEntered = GCode("VB00");
inline constexpr uint32 PointerLeft = GCode("XB00");
inline constexpr uint32 LeftPress = GCode("TB00");
inline constexpr uint32 RightPress = GCode("WB00");
inline constexpr uint32 Click = GCode("UB00");      // left release inside
inline constexpr uint32 RightClick = GCode("YB00"); // right release inside (colour button)
} // namespace ButtonCode

class GGenericButton : public GWidget
{
public:
    GGenericButton() = default;

    // Interface sound slots of the skin (0 plays nothing): the press sound
    // on a left press, the hover sound when the pointer enters, played
    // through GWidgetResources::PlaySound.
    void SetClickSound(int slot) { ClickSound = slot; }
    void SetHoverSound(int slot) { HoverSound = slot; }
    int GetClickSound() const { return ClickSound; }
    int GetHoverSound() const { return HoverSound; }

    // The down look the owner switches on to show a toggle or the current
    // choice; dirty only when the value changes.
    void SetHighlight(bool highlight);
    bool IsHighlighted() const { return Highlight; }
    bool IsHovered() const { return Hover; }
    bool IsPressed() const { return Pressed; }

    // A change of visibility forgets hover and press.
    void Show(bool visible) override;
    void OnMouseDown(int button, int x, int y) override;
    void OnMouseUp(int button, int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;

protected:
    bool Inside(int x, int y) const { return 0 <= x && x < Width && 0 <= y && y < Height; }
    // Ends a press released at (x, y): a click (clickCode to the parents)
    // only when the pointer is still over the button.
    void Release(int x, int y, uint32 clickCode);

    bool Hover = false;
    bool Pressed = false;
    bool Highlight = false;
    int32 ClickSound = 2;
    int32 HoverSound = 1;
};

class GButton : public GGenericButton
{
public:
    // Shows the normal glyph, creates the widget's frame (rectangle and
    // parent set beforehand) and marks the button dirty. A hover glyph of
    // -1 means no hover image.
    void Create(uint32 sheet, int normalGlyph, int downGlyph, int hoverGlyph);
    void SetImages(uint32 sheet, int normalGlyph, int downGlyph, int hoverGlyph);
    // The glyph of the current state, then the widget takes its size.
    void Draw() override;

    // The glyph Draw shows for the current state.
    int CurrentGlyph() const;
    uint32 GetSheet() const { return Sheet; }

protected:
    uint32 Sheet = 0;
    int32 NormalGlyph = 0;
    int32 HoverGlyph = -1;
    int32 DownGlyph = 0;
};

class GComplexButton : public GButton
{
public:
    // size 0 small, 1 medium, any other large push button of the controls
    // sheet, with the caption centred on it.
    void Create(int size, const GWChar* caption);
    void SetText(const GWChar* caption);
    void Draw() override;

    const GWideString& GetText() const { return Caption; }
    int32 GetCaptionTop() const { return CaptionTop; }
    uint32 GetCaptionFrame() const { return CaptionFrame; }

protected:
    GWideString Caption;
    int32 CaptionTop = 0;
    uint32 CaptionFrame = 0;
};

class GColorButton : public GButton
{
public:
    // The button, then a black border and the swatch inside it.
    void Create(uint32 sheet, int normalGlyph, int downGlyph, int hoverGlyph, int selectedGlyph);
    // Marks the button dirty.
    void SetColor(uint32 colour);
    // Does not mark it dirty: callers set the colour along with it.
    void SetSelected(bool selected) { Selected = selected; }
    bool IsSelected() const { return Selected; }
    uint32 GetColor() const { return Colour; }
    uint32 GetBorderFrame() const { return BorderFrame; }
    uint32 GetSwatchFrame() const { return SwatchFrame; }

    // While selected the button ignores enter, press and release.
    void OnMouseDown(int button, int x, int y) override;
    void OnMouseUp(int button, int x, int y) override;
    void OnMouseEnter() override;
    void Draw() override;

protected:
    int32 SelectedGlyph = -1;
    uint32 BorderFrame = 0;
    uint32 SwatchFrame = 0;
    uint32 Colour = 0;
    bool Selected = false;
};
