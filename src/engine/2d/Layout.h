#pragma once
// The 2D layout: the tree of frames through which widgets and the HUD draw,
// frames being addressed by handles of kind 19 ("2D frame"). The engine
// creates the one layout, gives every render target a root frame and has
// the layout draw it.
//
// Built so far: the layout object, frame handles with their position, size,
// colour and image, destroying a frame with its children, and the video
// frame release and recovery around a device reset (there are no video
// frames yet). Drawing frames that show anything is not built yet: Render
// stops the program with "... is not available yet" when it meets one.

#include "core/dstruct/BaseObject.h"
#include "core/templates/Handle.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

// One frame of the layout.
struct GFrame
{
    // Kinds a frame is allocated with.
    enum : int32
    {
        KindPlain = 0,
        KindImage = 1,
    };
    int32 Kind = KindPlain;
    uint32 Parent = 0; // 0: a root frame
    int32 X = 0;
    int32 Y = 0;
    int32 Width = 0;
    int32 Height = 0;
    uint32 Color = 0; // ARGB; alpha 0 draws nothing
    uint32 Texture = 0;
    int32 Glyph = 0;
};
G_TYPE_NAME(GFrame, "struct GFrame")

class GILayout : public virtual GIBaseObject
{
public:
    // Frame interface used by render targets.
    virtual void SetPosition(uint32 frame, int x, int y) = 0;
    virtual void SetSize(uint32 frame, int width, int height) = 0;
    virtual void SetColor(uint32 frame, uint32 color) = 0;
    virtual void SetImage(uint32 frame, uint32 texture, int glyph) = 0;

protected:
    ~GILayout() = default;
};

class GLayout : public GILayout, public GBaseObject
{
public:
    // Count 1; becomes the process-wide current layout.
    GLayout();
    ~GLayout() override;

    void SetPosition(uint32 frame, int x, int y) override;
    void SetSize(uint32 frame, int width, int height) override;
    void SetColor(uint32 frame, uint32 color) override;
    void SetImage(uint32 frame, uint32 texture, int glyph) override;

    // Kind 0: a plain frame; kind 1: a simple image frame. Writes the handle
    // to `handle` and returns it.
    uint32 AllocFrame(uint32& handle, int width, int height, int kind);
    // Destroys the frame and its children; a handle not in use stops the
    // program with "invalid index (%d)".
    void DestroyFrame(uint32 frame);
    // Draws the tree below the frame (the engine's render must have begun).
    void Render(uint32 frame);
    // Releases / recreates the default-pool textures of every video frame.
    void ReleaseVideoFrames();
    void RecoverVideoFrames();

    const GFrame* GetFrame(uint32 frame) const;
    int GetFrameCount() const { return Frames.GetUsedCount(); }

    // The current layout, or null.
    static GLayout* GetCurrent();

private:
    GFrame& Checked(uint32 frame, const char* function);

    GHandleHeap<GFrame, GHandleKind::Frame2D> Frames;
};
