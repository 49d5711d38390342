#pragma once
// What users of the 2D layout need without its frames and render blocks: the
// frame kinds, a frame's rectangle and the layout's interface.

#include "core/dstruct/BaseObject.h"
#include "platform/Types.h"

class GIMinimapFrame;

struct GFrameRect
{
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

// The kinds of frame (GFrame and its kinds in engine/2d derive from this).
struct GFrameKinds
{
    enum : int32
    {
        KindPlain = 0,
        KindImage = 1,   // GSimpleFrame
        KindClip = 2,    // GClipFrame
        KindText = 3,    // GTextFrame
        KindScale = 4,   // GScaleFrame
        KindClock = 5,   // GClockFrame
        KindMinimap = 6, // derives from GSimpleFrame
        KindVideo = 7,
        KindCount = 8,
    };
};

// The layout's interface, in slot order. Every handle argument is a frame
// handle; the setters of a particular kind require a frame of that kind.
class GILayout : public virtual GIBaseObject
{
public:
    // A new frame of the kind (0..7), appended as the last child of the
    // parent (which must be a frame). Writes the handle and returns it.
    virtual uint32 CreateFrame(uint32& handle, int kind, uint32 parent, int x, int y, int width, int height,
                               uint32 align) = 0;
    // Unlinks and destroys the frame with its subtree; 0 does nothing.
    virtual void DestroyFrame(uint32 frame) = 0;
    // Moves the frame to the end of its parent's list, then its parent, and
    // so on up, stopping at the first frame that is already last.
    virtual void BringToFront(uint32 frame) = 0;
    virtual void GetPosition(uint32 frame, int& x, int& y) = 0;
    // Children are not touched.
    virtual void SetPosition(uint32 frame, int x, int y) = 0;
    virtual void GetSize(uint32 frame, int& width, int& height) = 0;
    // Re-aligns the children by their alignment bits; the same size does
    // nothing.
    virtual void SetSize(uint32 frame, int width, int height) = 0;
    virtual GFrameRect GetRect(uint32 frame) = 0;
    virtual void SetRect(uint32 frame, int x, int y, int width, int height) = 0;
    virtual uint32 GetAlign(uint32 frame) = 0;
    // Nothing is laid out again.
    virtual void SetAlign(uint32 frame, uint32 align) = 0;
    virtual bool IsVisible(uint32 frame) = 0;
    virtual void SetVisible(uint32 frame, bool visible) = 0;
    virtual bool GetAdditive(uint32 frame) = 0;
    virtual void SetAdditive(uint32 frame, bool additive) = 0;
    virtual uint32 GetColor(uint32 frame) = 0;
    virtual void SetColor(uint32 frame, uint32 color) = 0;
    // Kind 1 or 6: shows a glyph of a sheet (a font handle; 0 for a plain
    // rectangle of the frame's colour) and takes the glyph's size.
    virtual void SetImage(uint32 frame, uint32 sheet, int glyph) = 0;
    virtual void SetImageKeepSize(uint32 frame, uint32 sheet, int glyph) = 0;
    // Kind 2: the part [x0, x1) x [y0, y1) of the glyph in glyph pixels,
    // -1 for x1 or y1 meaning the glyph's full width or height; the frame
    // takes the part's size.
    virtual void SetClipImage(uint32 frame, uint32 sheet, int glyph, int x0, int y0, int x1, int y1) = 0;
    // Kind 3: a text in a font (a valid font handle). Text alignment: 0 the
    // text starts at the frame's x, 1 it ends there, any other value centres
    // it there. The frame takes the text's size.
    virtual void SetText(uint32 frame, uint32 font, int alignment, const GWChar* text) = 0;
    // Each byte becomes one wide character.
    virtual void SetTextA(uint32 frame, uint32 font, int alignment, const char* text) = 0;
    // Kind 4: the reference size its children are laid out in.
    virtual void SetScaleSize(uint32 frame, int width, int height) = 0;
    // Kind 5: 1 covers nothing, 0 all; the cover grows anticlockwise from
    // twelve o'clock as the value falls.
    virtual void SetClockValue(uint32 frame, float value) = 0;
    // Null when the frame is not a minimap frame.
    virtual GIMinimapFrame* GetMinimap(uint32 frame) = 0;
    // Kind 7: the movie of the frame.
    virtual bool OpenVideo(uint32 frame, const char* fileName) = 0;
    virtual int UpdateVideo(uint32 frame) = 0;
    virtual void CloseVideo(uint32 frame) = 0;
    virtual int GetVideoFrameNumber(uint32 frame) = 0;
    // False for a file that is missing or no movie; else its length in
    // seconds.
    virtual bool CanPlayVideo(const char* fileName, float& length) = 0;

protected:
    ~GILayout() = default;
};
