// The parts of a render target that reach above the render folder: its root
// frame and software cursor in the 2D layout, the cursor set's descriptions,
// and the scene it draws per viewport.

#include "engine/include/Engine.h"
#include "engine/2d/Layout.h"
#include "engine/render/FrameSections.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Viewport.h"
#include "engine/resources/Cursor.h"
#include "engine/scene/Scene.h"

void GRenderTarget::AllocRootFrame()
{
    Engine.GetLayoutObject()->AllocFrame(RootFrame, int(Width), int(Height), GFrame::KindPlain);
}

void GRenderTarget::FitRootFrame()
{
    if (GLayout* layout = Engine.GetLayoutObject(); layout != nullptr && RootFrame != 0)
        layout->SetSize(RootFrame, int(Width), int(Height));
}

void GRenderTarget::DestroyRootFrame()
{
    GLayout* layout = Engine.GetLayoutObject();
    if (RootFrame != 0 && layout != nullptr)
        layout->DestroyFrame(RootFrame);
    RootFrame = 0;
}

void GRenderTarget::RenderFrames()
{
    GLayout* layout = Engine.GetLayoutObject();
    if (layout == nullptr)
        return;
    GFrameSectionScope section(GFrameSection::Layout);
    layout->Render(RootFrame);
    if (CursorFrame != 0)
        layout->Render(CursorFrame);
}

void GRenderTarget::PrepareScene(GIScene& scene, GViewport* viewport)
{
    GScene& sceneObject = static_cast<GScene&>(scene);
    sceneObject.PrepareFrame(viewport);
    GFrameSectionScope section(GFrameSection::Clear);
    sceneObject.ClearViewport(viewport);
    if (viewport->GetDrawLayout())
        HideSceneUnderLayout(*viewport);
}

void GRenderTarget::HideSceneUnderLayout(GViewport& viewport)
{
    // The layout's frames are placed in target pixels, and the clear keeps
    // to the viewport, in which the layout is drawn too.
    GLayout* layout = Engine.GetLayoutObject();
    if (layout == nullptr || RootFrame == 0)
        return;
    HiddenRects.clear();
    layout->GetOpaqueRects(RootFrame, HiddenRects);
    // The nearest depth: every depth-tested draw of the scene fails there
    // before its pixels are shaded, and the layout covers the rest.
    viewport.ClearDepthRects(HiddenRects.data(), uint32(HiddenRects.size()), 0.0f);
}

void GRenderTarget::RenderScene(GIScene& scene, GViewport* viewport)
{
    static_cast<GScene&>(scene).RenderViewport(viewport);
}

void GRenderTarget::SetCursor(int cursor, uint32 colour, int x, int y, bool refresh)
{
    if (cursor == Cursor && colour == CursorColour && SoftwareCursor == 0 && !refresh)
        return;
    Cursor = cursor;
    CursorColour = colour;
    GLayout* layout = Engine.GetLayoutObject();
    const GCursorInfo* info = Engine.GetCursorInfo(cursor);
    if (info != nullptr && (info->ForceSoftware || SoftwareCursor != 0) && layout != nullptr)
    {
        if (CursorFrame == 0)
            layout->AllocFrame(CursorFrame, 32, 32, GFrame::KindImage);
        layout->SetImage(CursorFrame, Engine.GetCursorSheet(), cursor);
        layout->SetColor(CursorFrame, colour | 0xFF000000u);
        layout->SetPosition(CursorFrame, x - info->HotspotX, y - info->HotspotY);
    }
    else if (CursorFrame != 0)
    {
        if (layout != nullptr)
            layout->DestroyFrame(CursorFrame);
        CursorFrame = 0;
    }
    CursorChangePending = 1;
    RefreshCursor();
}

void GRenderTarget::RefreshCursor()
{
    // Nothing to apply before the first SetCursor. The mark stays, so that
    // a device reset applies the cursor again.
    if (CursorChangePending == 0 || Device == nullptr)
        return;
    const GCursorInfo* info = Engine.GetCursorInfo(Cursor);
    if (info != nullptr && !info->ForceSoftware && SoftwareCursor == 0)
    {
        Engine.SetHardwareCursor(Cursor, CursorColour);
        if (WindowsCursorShown == 0)
        {
            Device->ShowCursor(true);
            WindowsCursorShown = 1;
        }
    }
    else if (WindowsCursorShown != 0)
    {
        Device->ShowCursor(false);
        WindowsCursorShown = 0;
    }
}
