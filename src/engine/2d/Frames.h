#pragma once
// The small frame kinds of the layout: an image (one glyph of a sheet, or a
// rectangle of the frame's colour), a clipped image, a text, a scale frame
// and a clock sector. Their contents are set through the layout's setters.

#include "core/templates/BaseString.h"
#include "engine/2d/Layout.h"

class GFont;

// Kind 1: one glyph of a sheet stretched over the frame, or a plain
// rectangle of the frame's colour without a valid sheet.
class GSimpleFrame : public GFrame
{
public:
    void Render(GPlacement& q) override;
    // A plain rectangle or an opaque glyph at full alpha.
    bool GetOpaqueRect(const GPlacement& q, Platform::GDeviceRect& rect) const override;
    ~GSimpleFrame() override;

    uint32 Sheet = 0; // font handle with one reference held
    int32 Glyph = 0;
};
G_TYPE_NAME(GSimpleFrame, "class GSimpleFrame")

// Kind 2: a part of one glyph, the clip edges being fractions of the glyph.
class GClipFrame : public GFrame
{
public:
    void Render(GPlacement& q) override;
    ~GClipFrame() override;

    uint32 Sheet = 0;
    int32 Glyph = 0;
    float ClipLeft = 0.0f;
    float ClipTop = 0.0f;
    float ClipRight = 0.0f;
    float ClipBottom = 0.0f;
};
G_TYPE_NAME(GClipFrame, "class GClipFrame")

// Kind 3: a line of text. A sheet font draws glyph by glyph; a system font
// is drawn from its text image, a private one-glyph font.
class GTextFrame : public GFrame
{
public:
    void Render(GPlacement& q) override;
    ~GTextFrame() override;
    void ReleaseTextImage();

    uint32 Font = 0;
    int32 Alignment = 0; // 0 left, 1 right, other centred on the frame's x
    GBaseString<GWChar> Text;
    int32 TextWidth = 0;
    GFont* TextImage = nullptr;
};
G_TYPE_NAME(GTextFrame, "class GTextFrame")

// Kind 4: draws nothing; its children are laid out in a reference area
// that fills the frame.
class GScaleFrame : public GFrame
{
public:
    void Render(GPlacement& q) override;
    void PlaceChildren(GPlacement& q) const override;

    float InverseWidth = 0.0f;
    float InverseHeight = 0.0f;
};
G_TYPE_NAME(GScaleFrame, "class GScaleFrame")

// Kind 5: the part of the rectangle swept by a clock hand from twelve
// o'clock, anticlockwise, as the value falls from 1 to 0.
class GClockFrame : public GFrame
{
public:
    void Render(GPlacement& q) override;

    float Value = 0.0f;
};
G_TYPE_NAME(GClockFrame, "class GClockFrame")

// The fan of a clock frame over (left, top, width, height) for the value:
// writes up to 7 vertices (positions only) and returns their count.
int BuildClockFan(float left, float top, float width, float height, float value, float xs[7], float ys[7]);
