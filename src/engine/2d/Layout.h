#pragma once
// The 2D layout: the tree of frames through which widgets, forms, the HUD,
// movies and the software cursor reach the screen. Frames are addressed by
// handles of kind 19 ("2D frame"); parent, child and sibling links are
// handles too. The engine creates the one layout, gives every render target
// a root frame and has the layout draw it after the 3D scene: each quad,
// fan or line is drawn at once through the engine's state cache, nothing is
// queued.
//
// Positions are integers relative to the parent's top-left corner. The
// alignment bits of a frame act only when its parent is resized:
// horizontal 0 centred, 1 left, 2 right, 3 stretched; vertical 0 centred,
// 4 top, 8 bottom, 12 stretched. Children are drawn after their parent,
// siblings in list order, so the last child is on top.

#include "core/dstruct/BaseObject.h"
#include "core/templates/BaseString.h"
#include "core/templates/Handle.h"
#include "core/templates/TypeName.h"
#include "engine/3d/RenderBlock.h"
#include "platform/Types.h"

class GIMinimapFrame;

// Where a frame is drawn: the screen position of its parent's origin and
// the scales of its parent's units.
struct GPlacement
{
    float X = 0.0f;
    float ScaleX = 1.0f;
    float Y = 0.0f;
    float ScaleY = 1.0f;
};

struct GFrameRect
{
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

// The 28-byte screen-space vertex of all 2D drawing (z 0, rhw 1).
struct GVertex2D
{
    float X;
    float Y;
    float Z;
    float Rhw;
    uint32 Color; // 0xAARRGGBB
    float U;
    float V;
};
static_assert(sizeof(GVertex2D) == 28, "the 2D vertex is 28 bytes");

// One frame of the layout. Kind 0 is a plain container; the other kinds
// derive from it (Frames.h) and draw in Render.
class GFrame
{
public:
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

    GFrame() = default;
    GFrame(const GFrame&) = delete;
    GFrame& operator=(const GFrame&) = delete;

    // Draws the frame for its placement q; a kind may change q for its
    // children (the scale frame does). The plain frame draws nothing.
    virtual void Render(GPlacement& q);
    // Releases what the frame holds (sheet and font references, text image,
    // movie).
    virtual ~GFrame() = default;

    // Kinds that hold device memory of their own (video) give it up before
    // a device reset and make it again afterwards.
    virtual void ReleaseDynamicResources() {}
    virtual void RecoverDynamicResources() {}
    // The minimap interface of a minimap frame; null for every other kind.
    virtual GIMinimapFrame* GetMinimapInterface() { return nullptr; }

    int32 Kind = KindPlain;
    uint32 Parent = 0;      // 0: a root frame
    uint32 FirstChild = 0;  // 0: no children
    uint32 NextSibling = 0; // 0: last in the parent's list
    int32 X = 0;
    int32 Y = 0;
    int32 Width = 0;
    int32 Height = 0;
    uint32 Align = 0;
    bool Visible = true;
    bool Additive = false;
    uint32 Color = 0xFFFFFFFFu;
};
G_TYPE_NAME(GFrame, "class GFrame")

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

class GLayout : public GILayout, public GBaseObject
{
public:
    // Count 1; becomes the process-wide current layout. Handle kind 19 must
    // be registered ("id is not known." otherwise).
    GLayout();
    // Frames still in the table are not destroyed: their owners destroy
    // them first.
    ~GLayout() override;

    // --- GILayout -------------------------------------------------------------
    uint32 CreateFrame(uint32& handle, int kind, uint32 parent, int x, int y, int width, int height,
                       uint32 align) override;
    void DestroyFrame(uint32 frame) override;
    void BringToFront(uint32 frame) override;
    void GetPosition(uint32 frame, int& x, int& y) override;
    void SetPosition(uint32 frame, int x, int y) override;
    void GetSize(uint32 frame, int& width, int& height) override;
    void SetSize(uint32 frame, int width, int height) override;
    GFrameRect GetRect(uint32 frame) override;
    void SetRect(uint32 frame, int x, int y, int width, int height) override;
    uint32 GetAlign(uint32 frame) override;
    void SetAlign(uint32 frame, uint32 align) override;
    bool IsVisible(uint32 frame) override;
    void SetVisible(uint32 frame, bool visible) override;
    bool GetAdditive(uint32 frame) override;
    void SetAdditive(uint32 frame, bool additive) override;
    uint32 GetColor(uint32 frame) override;
    void SetColor(uint32 frame, uint32 color) override;
    void SetImage(uint32 frame, uint32 sheet, int glyph) override;
    void SetImageKeepSize(uint32 frame, uint32 sheet, int glyph) override;
    void SetClipImage(uint32 frame, uint32 sheet, int glyph, int x0, int y0, int x1, int y1) override;
    void SetText(uint32 frame, uint32 font, int alignment, const GWChar* text) override;
    void SetTextA(uint32 frame, uint32 font, int alignment, const char* text) override;
    void SetScaleSize(uint32 frame, int width, int height) override;
    void SetClockValue(uint32 frame, float value) override;
    GIMinimapFrame* GetMinimap(uint32 frame) override;
    bool OpenVideo(uint32 frame, const char* fileName) override;
    int UpdateVideo(uint32 frame) override;
    void CloseVideo(uint32 frame) override;
    int GetVideoFrameNumber(uint32 frame) override;
    bool CanPlayVideo(const char* fileName, float& length) override;

    // --- For the engine and its render targets ----------------------------------
    // A root frame (no parent) at (0, 0) of the size, align 0: kind 1 (an
    // image frame without a sheet, the software cursor) when kind is 1,
    // else kind 0 (a render target's root). Writes the handle and returns it.
    uint32 AllocFrame(uint32& handle, int width, int height, int kind);
    // Destroys a root frame made by AllocFrame with its subtree.
    void FreeFrame(uint32 frame);
    // Draws the tree below a root frame (the engine's render has begun).
    void Render(uint32 root);
    // Around a device reset: the video frames give up and recreate their
    // textures.
    void ReleaseVideoFrames();
    void RecoverVideoFrames();

    // The frame of a handle in use, else null.
    const GFrame* GetFrame(uint32 frame) const;
    int GetFrameCount() const { return Frames.GetUsedCount(); }

    // The current layout, or null.
    static GLayout* GetCurrent();

    // Used by the frame kinds while they draw: the one 2D render block;
    // applying it with a texture for stage 0 (0: none); the immediate draw
    // of vertices in the 2D format (a triangle strip, fan or line list by
    // type) after the block was applied.
    GRenderBlock& GetRenderBlock() { return Block; }
    void ApplyBlock(uint32 texture);
    static void DrawVertices(uint32 type, uint32 primitiveCount, const GVertex2D* vertices);

private:
    GFrame& Checked(uint32 frame, const char* function);
    // The frame of a handle as the kind a setter needs; any other kind stops
    // the program.
    template <typename Kind> Kind& CheckedKind(uint32 frame, const char* function)
    {
        Kind* object = dynamic_cast<Kind*>(&Checked(frame, function));
        if (object == nullptr)
            WrongKind(frame, GTypeName<Kind>::Get(), function);
        return *object;
    }
    [[noreturn]] void WrongKind(uint32 frame, const char* kindName, const char* function);
    void Unlink(GFrame& frame, uint32 handle);
    void Append(uint32 parent, uint32 handle);
    void DestroySubtree(uint32 frame);
    void RenderFrame(uint32 frame, const GPlacement& parent);

    GHandleHeap<GFrame*, GHandleKind::Frame2D> Frames;
    bool StatePrepared = false;
    bool PassBegun = false; // the 2D pass of this Render has set up the device
    bool Wireframe = false;
    GRenderBlock Block;
};

// The makers of the frame kinds that are built outside this file, by kind.
GFrame* CreateMinimapFrame();
GFrame* CreateVideoFrame();
