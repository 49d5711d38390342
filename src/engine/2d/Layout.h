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

#include <vector>

#include "core/dstruct/BaseObject.h"
#include "core/templates/BaseString.h"
#include "core/dstruct/Handle.h"
#include "core/templates/TypeName.h"
#include "engine/include/LayoutTypes.h"
#include "engine/render/RenderBlock.h"
#include "platform/DeviceTypes.h"
#include "platform/Types.h"

// Where a frame is drawn: the screen position of its parent's origin and
// the scales of its parent's units.
struct GPlacement
{
    float X = 0.0f;
    float ScaleX = 1.0f;
    float Y = 0.0f;
    float ScaleY = 1.0f;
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
class GFrame : public GFrameKinds
{
public:
    GFrame() = default;
    GFrame(const GFrame&) = delete;
    GFrame& operator=(const GFrame&) = delete;

    // Draws the frame for its placement q; a kind may change q for its
    // children (the scale frame does). The plain frame draws nothing.
    virtual void Render(GPlacement& q);
    // Where the frame, drawn for q, hides everything under it: a rectangle
    // of whole pixels, false when there is none. Children and siblings
    // drawn later cannot show what lies under it.
    virtual bool GetOpaqueRect(const GPlacement& q, Platform::GDeviceRect& rect) const;
    // The placement the frame's children are drawn in (the scale frame
    // changes it; Render applies it too).
    virtual void PlaceChildren(GPlacement&) const {}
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
    // The rectangles in which the tree below a root frame, drawn now, hides
    // whatever was drawn before it (appended to rects), as the device's
    // rectangles in target pixels.
    void GetOpaqueRects(uint32 root, std::vector<Platform::GDeviceRect>& rects);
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
    void CollectOpaqueRects(uint32 frame, const GPlacement& parent,
                            std::vector<Platform::GDeviceRect>& rects);

    GHandleHeap<GFrame*, GHandleKind::Frame2D> Frames;
    bool StatePrepared = false;
    bool PassBegun = false; // the 2D pass of this Render has set up the device
    bool Wireframe = false;
    GRenderBlock Block;
};

// The makers of the frame kinds that are built outside this file, by kind.
GFrame* CreateMinimapFrame();
GFrame* CreateVideoFrame();
