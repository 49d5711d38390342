#pragma once
// GMapPreview: the passive box of the game settings and scenario forms that
// shows the preview picture a map file carries, fitted into the box less a
// 2-pixel margin and centred on black. It takes no input.
//
// Deliberate differences from the plain behaviour:
// - A picture of zero width or height, or one the engine makes no sheet
//   of, leaves the box black instead of showing a stretched nothing; the
//   fit works in 64 bits, so no picture size can overflow it.

#include "gui/Widget.h"

class GImage;

class GMapPreview : public GWidget
{
public:
    static constexpr int kMargin = 2;
    static constexpr uint32 kBlack = 0xFF000000u;

    struct GFit
    {
        int X = 0, Y = 0, Width = 0, Height = 0;
    };
    // A w x h picture in a box of boxWidth x boxHeight: scaled down to the
    // height first, then to the width, and centred; offsets include the
    // margin.
    static GFit Fit(int w, int h, int boxWidth, int boxHeight);

    GMapPreview() = default;
    // Releases the sheet and destroys the picture frame.
    ~GMapPreview() override;
    // After SetRect: the widget and its black picture frame.
    void Create();
    // Nothing before Create. The previous sheet goes first.
    void SetMap(GImage* image);

    void OnMouseDown(int, int, int) override {}
    void OnMouseUp(int, int, int) override {}
    void OnMouseMove(int, int) override {}
    void Draw() override {}

    uint32 GetSheet() const { return Sheet; }
    uint32 GetPictureFrame() const { return Picture; }

private:
    void Clear();

    uint32 Sheet = 0;
    uint32 Picture = 0;
};
