#pragma once
// Two static widgets. GLabel shows one text in a font, colour and text
// alignment inside its rectangle; it sends no codes and takes no input.
// GGroupBox is a plain panel, optionally with the skin's bordered
// background, that groups other widgets as its children.

#include "gui/Widget.h"

class GLabel : public GWidget
{
public:
    // Empty text in the skin's label colour, alignment 0.
    GLabel();

    // Creates the widget's frame and its text frame; font is an engine
    // font handle.
    void Create(uint32 font);
    // Text alignment of the text frame: 0 the text starts at the left edge,
    // 1 it ends at the right edge, any other value centres it on the left
    // edge's point.
    void SetText(const GWChar* text);
    void SetColor(uint32 colour);
    void SetAlign(int32 alignment);
    // The text frame follows the new size on the next draw.
    void SetRect(int x, int y, int width, int height) override;
    void SetSize(int width, int height) override;
    void Draw() override;

    const GWideString& GetText() const { return Text; }
    uint32 GetColor() const { return Colour; }
    int32 GetAlign() const { return Alignment; }
    uint32 GetTextFrame() const { return TextFrame; }

protected:
    uint32 Font = 0;
    uint32 TextFrame = 0;
    GWideString Text;
    uint32 Colour = 0;
    int32 Alignment = 0;
};

class GGroupBox : public GWidget
{
public:
    // Creates the widget at its current rectangle, with the bordered panel
    // of the widget sheet when border is set.
    void Create(bool border);
};
