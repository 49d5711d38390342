/*
 * Keeps the 2D frames as trees, edits them and draws them. Frames live in one table and link to
 * each other by table index, with 0 ending a list; public calls check a handle before the inner
 * walks index the table directly. Drawing goes down from a root and turns relative positions into
 * a screen placement for each frame, whose Render calls back into ApplyBlock and DrawVertices on
 * one shared render block. The content setters exchange the font references that frames hold and
 * resize the frame to fit what it shows.
 */
#include "engine/2d/Layout.h"

#include "core/base/Logger.h"
#include "engine/resources/Font.h"
#include "engine/resources/FontImage.h"
#include "engine/2d/Frames.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/include/EngineOptions.h"

namespace
{
constexpr const char* kLayoutSource = "2d/Layout";

// The layout constructed last; the frame painters reach the shared render block through it.
GLayout* CurrentLayout = nullptr;

// For calls that cannot go on without an engine. The dereference at the end relies on Panic not
// returning.
GEngine& Engine(const char* function)
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
    {
        G_LOG_LOCATION(kLayoutSource, function);
        GLogger::Panic("%s needs the engine", function);
    }
    return *engine;
}

// The frame object of a kind; new kinds get their maker here.
GFrame* MakeFrame(int kind)
{
    // CreateFrame writes through the result without a null check, so each kind below KindCount
    // needs a case here.
    switch (kind)
    {
    case GFrame::KindPlain:
        return new GFrame();
    case GFrame::KindImage:
        return new GSimpleFrame();
    case GFrame::KindClip:
        return new GClipFrame();
    case GFrame::KindText:
        return new GTextFrame();
    case GFrame::KindScale:
        return new GScaleFrame();
    case GFrame::KindClock:
        return new GClockFrame();
    case GFrame::KindMinimap:
        return CreateMinimapFrame();
    case GFrame::KindVideo:
        return CreateVideoFrame();
    default:
        return nullptr;
    }
}

// Takes a reference to the new sheet before giving up the old one, so
// showing the sheet a frame already holds never frees it in between.
void ExchangeFontRef(uint32& held, uint32 font)
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
    {
        // With no engine there is nothing to count references, so the handle is stored as it is.
        held = font;
        return;
    }
    uint32 taken = 0;
    engine->AddFontRef(taken, font);
    engine->ReleaseFont(held);
    held = taken;
}
} // namespace

void GFrame::Render(GPlacement&) {}

bool GFrame::GetOpaqueRect(const GPlacement&, Platform::GDeviceRect&) const
{
    return false;
}

GLayout::GLayout()
{
    CurrentLayout = this;
}

GLayout::~GLayout()
{
    // A newer layout may have become the current one; destroying the older one must not clear it.
    if (CurrentLayout == this)
        CurrentLayout = nullptr;
}

GLayout* GLayout::GetCurrent()
{
    return CurrentLayout;
}

GFrame& GLayout::Checked(uint32 frame, const char* function)
{
    if (!Frames.IsValidIndex(int(frame)))
    {
        G_LOG_LOCATION(kLayoutSource, function);
        GLogger::Panic("invalid index (%d)", int(frame));
    }
    return *Frames[int(frame)];
}

void GLayout::WrongKind(uint32 frame, const char* kindName, const char* function)
{
    // Reads the frame's Kind straight from the table, so the handle must already have been
    // checked.
    G_LOG_LOCATION(kLayoutSource, function);
    GLogger::Panic("frame %d is not a %s (kind %d)", int(frame), kindName, Frames[int(frame)]->Kind);
}

const GFrame* GLayout::GetFrame(uint32 frame) const
{
    return Frames.IsValidIndex(int(frame)) ? Frames[int(frame)] : nullptr;
}

// --- The tree ------------------------------------------------------------------

void GLayout::Append(uint32 parent, uint32 handle)
{
    // The child goes to the end of the list, which draws it over its siblings. Finding the end
    // takes a walk over all of them.
    GFrame& p = *Frames[int(parent)];
    if (p.FirstChild == 0)
    {
        p.FirstChild = handle;
        return;
    }
    uint32 last = p.FirstChild;
    while (Frames[int(last)]->NextSibling != 0)
        last = Frames[int(last)]->NextSibling;
    Frames[int(last)]->NextSibling = handle;
}

void GLayout::Unlink(GFrame& frame, uint32 handle)
{
    if (frame.Parent == 0)
        return;
    GFrame& p = *Frames[int(frame.Parent)];
    if (p.FirstChild == handle)
        p.FirstChild = frame.NextSibling;
    else
        for (uint32 c = p.FirstChild; c != 0; c = Frames[int(c)]->NextSibling)
            if (Frames[int(c)]->NextSibling == handle)
            {
                Frames[int(c)]->NextSibling = frame.NextSibling;
                break;
            }
    // Append makes the frame the tail of a list, so its old link must go. With siblings A, B, C,
    // moving A while it still pointed to B would close the ring B, C, A, B.
    frame.NextSibling = 0;
}

uint32 GLayout::CreateFrame(uint32& handle, int kind, uint32 parent, int x, int y, int width, int height,
                            uint32 align)
{
    // Kind and parent are both checked before anything is allocated or linked, so a rejected call
    // leaves the tree as it was.
    if (kind < 0 || kind >= GFrame::KindCount)
    {
        G_LOG_LOCATION(kLayoutSource, "GLayout::CreateFrame");
        GLogger::Panic("invalid frame kind %d", kind);
    }
    if (!Frames.IsValidIndex(int(parent)))
    {
        G_LOG_LOCATION(kLayoutSource, "GLayout::CreateFrame");
        GLogger::Panic("invalid parent frame (%d): root frames come from AllocFrame", int(parent));
    }
    GFrame* frame = MakeFrame(kind);
    frame->Kind = kind;
    frame->Parent = parent;
    frame->X = x;
    frame->Y = y;
    frame->Width = width;
    frame->Height = height;
    frame->Align = align;
    const int index = Frames.Add();
    Frames[index] = frame;
    Append(parent, uint32(index));
    handle = uint32(index);
    return handle;
}

uint32 GLayout::AllocFrame(uint32& handle, int width, int height, int kind)
{
    // Any kind but image becomes a plain frame. The frame joins no sibling list and is given no
    // Parent, which is how Unlink and BringToFront recognise a root.
    GFrame* frame = kind == GFrame::KindImage ? new GSimpleFrame() : new GFrame();
    frame->Kind = kind == GFrame::KindImage ? GFrame::KindImage : GFrame::KindPlain;
    frame->Width = width;
    frame->Height = height;
    const int index = Frames.Add();
    Frames[index] = frame;
    handle = uint32(index);
    return handle;
}

// Deletes the children before the frame itself. Each sibling link is read before the recursion,
// because the child holding it is gone afterwards. The parent's list is not touched, so a child
// has to be unlinked first, as DestroyFrame does.
void GLayout::DestroySubtree(uint32 frame)
{
    GFrame* f = Frames[int(frame)];
    for (uint32 c = f->FirstChild; c != 0;)
    {
        const uint32 next = Frames[int(c)]->NextSibling;
        DestroySubtree(c);
        c = next;
    }
    f->FirstChild = 0;
    delete f;
    Frames[int(frame)] = nullptr;
    Frames.Remove(int(frame));
}

void GLayout::DestroyFrame(uint32 frame)
{
    if (frame == 0)
        return;
    GFrame& f = Checked(frame, "GLayout::DestroyFrame");
    // A root frame has no list to leave; the engine destroys roots this way
    // as well as through FreeFrame.
    Unlink(f, frame);
    DestroySubtree(frame);
}

// For root frames: nothing is unlinked here, so a frame with a parent must go through
// DestroyFrame, or its handle would stay in the parent's list.
void GLayout::FreeFrame(uint32 frame)
{
    Checked(frame, "GLayout::FreeFrame");
    DestroySubtree(frame);
}

// Moves the frame to the end of its sibling list, then does the same for its parent and so on
// upwards. The climb ends at a root or at the first frame that is already last among its siblings;
// the order above that one stays unchanged.
void GLayout::BringToFront(uint32 frame)
{
    for (uint32 h = frame; h != 0;)
    {
        GFrame& f = Checked(h, "GLayout::BringToFront");
        if (f.NextSibling == 0 || f.Parent == 0)
            return;
        const uint32 parent = f.Parent;
        Unlink(f, h);
        Append(parent, h);
        h = parent;
    }
}

// --- Geometry and flags ------------------------------------------------------------

void GLayout::GetPosition(uint32 frame, int& x, int& y)
{
    const GFrame& f = Checked(frame, "GLayout::GetPosition");
    x = f.X;
    y = f.Y;
}

void GLayout::SetPosition(uint32 frame, int x, int y)
{
    // Positions are relative to the parent, so the children move along without being touched.
    GFrame& f = Checked(frame, "GLayout::SetPosition");
    f.X = x;
    f.Y = y;
}

void GLayout::GetSize(uint32 frame, int& width, int& height)
{
    const GFrame& f = Checked(frame, "GLayout::GetSize");
    width = f.Width;
    height = f.Height;
}

// Resizes the frame and moves or stretches its children by their Align bits: the low two bits for
// x, the next two for y. In each pair 0 keeps the child centred, 1 leaves it at the left or top, 2
// keeps its distance to the right or bottom, and 3 stretches it, which recurses into its own
// children. Growing from width 100 to 140 moves a centred child by 20 and a right-aligned one by
// 40, and stretches a child of width 30 to 70.
void GLayout::SetSize(uint32 frame, int width, int height)
{
    GFrame& f = Checked(frame, "GLayout::SetSize");
    if (f.Width == width && f.Height == height)
        return;
    const int ow = f.Width;
    const int oh = f.Height;
    for (uint32 c = f.FirstChild; c != 0; c = Frames[int(c)]->NextSibling)
    {
        GFrame& child = *Frames[int(c)];
        switch (child.Align & 3)
        {
        // Halving each width separately keeps rounding from adding up. Growing 100 to 101 to 102
        // moves the child by 0 and then 1, the same as in one step; halving the differences would
        // give 0 both times.
        case 0:
            child.X += width / 2 - ow / 2;
            break;
        case 2:
            child.X += width - ow;
            break;
        case 3:
            SetSize(c, child.Width - ow + width, child.Height);
            break;
        default:
            break;
        }
        switch (child.Align & 12)
        {
        case 0:
            child.Y += height / 2 - oh / 2;
            break;
        case 8:
            child.Y += height - oh;
            break;
        case 12:
            SetSize(c, child.Width, child.Height - oh + height);
            break;
        default:
            break;
        }
    }
    f.Width = width;
    f.Height = height;
}

GFrameRect GLayout::GetRect(uint32 frame)
{
    const GFrame& f = Checked(frame, "GLayout::GetRect");
    return GFrameRect{f.X, f.Y, f.Width, f.Height};
}

void GLayout::SetRect(uint32 frame, int x, int y, int width, int height)
{
    SetPosition(frame, x, y);
    SetSize(frame, width, height);
}

uint32 GLayout::GetAlign(uint32 frame)
{
    return Checked(frame, "GLayout::GetAlign").Align;
}

void GLayout::SetAlign(uint32 frame, uint32 align)
{
    // The child does not move now; the new bits count from the parent's next change of size.
    Checked(frame, "GLayout::SetAlign").Align = align;
}

bool GLayout::IsVisible(uint32 frame)
{
    return Checked(frame, "GLayout::IsVisible").Visible;
}

void GLayout::SetVisible(uint32 frame, bool visible)
{
    Checked(frame, "GLayout::SetVisible").Visible = visible;
}

bool GLayout::GetAdditive(uint32 frame)
{
    return Checked(frame, "GLayout::GetAdditive").Additive;
}

void GLayout::SetAdditive(uint32 frame, bool additive)
{
    Checked(frame, "GLayout::SetAdditive").Additive = additive;
}

uint32 GLayout::GetColor(uint32 frame)
{
    return Checked(frame, "GLayout::GetColor").Color;
}

void GLayout::SetColor(uint32 frame, uint32 color)
{
    Checked(frame, "GLayout::SetColor").Color = color;
}

// --- Contents -------------------------------------------------------------------------

void GLayout::SetImage(uint32 frame, uint32 sheet, int glyph)
{
    // Sheet 0 makes the frame a plain coloured rectangle, which keeps its size because there is no
    // glyph to take one from.
    SetImageKeepSize(frame, sheet, glyph);
    if (sheet == 0)
        return;
    int width = 0;
    int height = 0;
    Engine("GLayout::SetImage").GetGlyphSize(sheet, glyph, width, height);
    SetSize(frame, width, height);
}

void GLayout::SetImageKeepSize(uint32 frame, uint32 sheet, int glyph)
{
    GSimpleFrame& f = CheckedKind<GSimpleFrame>(frame, "GLayout::SetImage");
    ExchangeFontRef(f.Sheet, sheet);
    // The index is not compared with the sheet here; a glyph the sheet lacks draws nothing in
    // Render.
    f.Glyph = glyph;
}

void GLayout::SetClipImage(uint32 frame, uint32 sheet, int glyph, int x0, int y0, int x1, int y1)
{
    GClipFrame& f = CheckedKind<GClipFrame>(frame, "GLayout::SetClipImage");
    ExchangeFontRef(f.Sheet, sheet);
    f.Glyph = glyph;
    if (sheet == 0)
        return;
    int gw = 0;
    int gh = 0;
    Engine("GLayout::SetClipImage").GetGlyphSize(sheet, glyph, gw, gh);
    // A right or bottom edge of -1 stands for the glyph's own edge. For a glyph 64 wide, x0 = 16
    // and x1 = -1 give clip fractions 0.25 to 1 and a frame 48 wide.
    if (x1 == -1)
        x1 = gw;
    if (y1 == -1)
        y1 = gh;
    // An empty glyph would mean dividing by zero, so the frame keeps its earlier clip edges and
    // size.
    if (gw < 1 || gh < 1)
        return;
    f.ClipLeft = float(x0) / float(gw);
    f.ClipTop = float(y0) / float(gh);
    f.ClipRight = float(x1) / float(gw);
    f.ClipBottom = float(y1) / float(gh);
    SetSize(frame, x1 - x0, y1 - y0);
}

void GLayout::SetText(uint32 frame, uint32 font, int alignment, const GWChar* text)
{
    GTextFrame& f = CheckedKind<GTextFrame>(frame, "GLayout::SetText");
    GEngine& engine = Engine("GLayout::SetText");
    const GWChar* chars = text != nullptr ? text : u"";
    int length = 0;
    while (chars[length] != 0)
        ++length;
    // Measuring first stops an invalid font before the frame changes.
    const int width = engine.GetTextWidth(font, chars, length);
    const int height = engine.GetFontHeight(font);
    ExchangeFontRef(f.Font, font);
    f.Alignment = alignment;
    f.Text = GBaseString<GWChar>(chars);
    f.TextWidth = width;
    // Render prefers a text image when there is one, so the old image must go even if the new font
    // draws glyph by glyph.
    f.ReleaseTextImage();
    SetSize(frame, width, height);
    const GFont* object = engine.GetFont(font);
    if (object == nullptr || object->WindowsFont == 0)
        return;
    const bool shadow = object->Shadow != 0;
    const int grow = shadow ? 2 : 4;
    // Render stretches the image over the whole frame, so both get the same size: a text of 100 x
    // 20 takes 102 x 22 with a shadow and 104 x 24 without. TextWidth keeps the bare 100, which
    // right and centred alignment use.
    SetSize(frame, width + grow, height + grow);
    GFontImage image(width + grow, height + grow, PF_A8R8G8B8);
    if (shadow)
        image.RenderTextShadow(*object, chars, length, 2, 2);
    else
        image.RenderTextPlain(*object, chars, length);
    GFont* textImage = new GFont();
    textImage->InitFromInfo(image);
    // The frame owns this font; ReleaseTextImage gives it up at the next SetText or when the frame
    // is destroyed.
    f.TextImage = textImage;
}

void GLayout::SetTextA(uint32 frame, uint32 font, int alignment, const char* text)
{
    const GBaseString<GWChar> wide(GBaseString<char>(text != nullptr ? text : ""));
    SetText(frame, font, alignment, wide.CStr());
}

void GLayout::SetScaleSize(uint32 frame, int width, int height)
{
    GScaleFrame& f = CheckedKind<GScaleFrame>(frame, "GLayout::SetScaleSize");
    // Stored as inverses so that PlaceChildren only multiplies: a reference width of 800 in a
    // frame 400 wide scales the children by 0.5. Neither size may be zero.
    f.InverseWidth = 1.0f / float(width);
    f.InverseHeight = 1.0f / float(height);
}

void GLayout::SetClockValue(uint32 frame, float value)
{
    CheckedKind<GClockFrame>(frame, "GLayout::SetClockValue").Value = value;
}

GIMinimapFrame* GLayout::GetMinimap(uint32 frame)
{
    return Checked(frame, "GLayout::GetMinimap").GetMinimapInterface();
}

// --- Drawing ----------------------------------------------------------------------------

void GLayout::DrawVertices(uint32 type, uint32 primitiveCount, const GVertex2D* vertices)
{
    // The device reads the vertices from the caller's memory during the call, so local arrays are
    // enough. The count is of primitives, not vertices: a strip of four corners is 2.
    GEngine& engine = Engine("GLayout::Render");
    const Platform::GResult result =
        engine.GetDevice()->DrawPrimitiveUP(type, primitiveCount, vertices, sizeof(GVertex2D));
    if (Platform::Failed(result))
    {
        G_LOG_LOCATION(kLayoutSource, "GLayout::Render");
        GLogger::Panic("DrawPrimitiveUP failed: %s", Platform::ResultName(result));
    }
}

void GLayout::Render(uint32 root)
{
    Engine("GLayout::Render");
    Checked(root, "GLayout::Render");
    // These settings are filled in once and stay in the block. Later draws change the texture, and
    // RenderFrame puts back the blend state it borrows.
    if (!StatePrepared)
    {
        // Without a depth test, the order of drawing alone decides what covers what.
        Block.ZEnable = 0;
        Block.SetStencilEnable(0);
        Block.SetFogMode(GRenderBlock::FogOff, 0);
        Block.SetAlphaMode(GRenderBlock::AlphaBlend, 0);
        // The device's own pixel stage is the 2D shader: vertex colour,
        // modulated by the stage-0 texture when one is bound.
        Block.VertexShader = 0;
        Block.PixelShader = 0;
        StatePrepared = true;
    }
    PassBegun = false;
    RenderFrame(root, GPlacement());
    // Solid fill was set only if something was drawn, so wireframe is put back only then.
    if (PassBegun && Wireframe)
        Engine("GLayout::Render").GetDevice()->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    PassBegun = false;
}

void GLayout::ApplyBlock(uint32 texture)
{
    GEngine& engine = Engine("GLayout::Render");
    // The pass's device setup waits for its first draw, so a tree that
    // shows nothing sends nothing.
    if (!PassBegun)
    {
        GBufferTable& buffers = engine.GetBufferTable();
        buffers.UnsetVertexSource();
        buffers.UnsetIndexSource();
        buffers.SetVertexFormat(buffers.FormatScreenDT);
        // Kept for the whole pass, so that Render restores the mode found here even if the option
        // changes meanwhile.
        Wireframe = engine.GetOption(kFillMode) != 0;
        if (Wireframe)
            engine.GetDevice()->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        PassBegun = true;
    }
    Block.SetTexture(0, texture);
    Block.Apply();
}

void GLayout::RenderFrame(uint32 frame, const GPlacement& p)
{
    GFrame& f = *Frames[int(frame)];
    if (!f.Visible)
        return;
    // A parent at x 100 with scale 0.5 puts a child with X 40 at 120. The frame's Render may
    // change q, and the children get the changed one; a scale frame sets their scale this way.
    GPlacement q{float(f.X) * p.ScaleX + p.X, p.ScaleX, float(f.Y) * p.ScaleY + p.Y, p.ScaleY};
    if (f.Additive)
    {
        // The additive blend covers the frame's own drawing only; it is undone before the
        // children, which follow their own flag.
        GBlendState saved;
        Block.SaveBlendState(saved);
        Block.SetBlendMode(1, 0);
        f.Render(q);
        Block.RestoreBlendState(saved);
    }
    else
        f.Render(q);
    // Children come after their parent and in list order, so they cover it and later siblings
    // cover earlier ones.
    for (uint32 c = f.FirstChild; c != 0; c = Frames[int(c)]->NextSibling)
        RenderFrame(c, q);
}

void GLayout::GetOpaqueRects(uint32 root, std::vector<Platform::GDeviceRect>& rects)
{
    CollectOpaqueRects(root, GPlacement(), rects);
}

void GLayout::CollectOpaqueRects(uint32 frame, const GPlacement& p, std::vector<Platform::GDeviceRect>& rects)
{
    // Follows the same path as RenderFrame without drawing. A handle that is not valid adds
    // nothing here instead of stopping the program, and rects already in the list are kept.
    const GFrame* f = GetFrame(frame);
    if (f == nullptr || !f->Visible)
        return;
    GPlacement q{float(f->X) * p.ScaleX + p.X, p.ScaleX, float(f->Y) * p.ScaleY + p.Y, p.ScaleY};
    // An additive frame adds to what is under it.
    Platform::GDeviceRect rect;
    if (!f->Additive && f->GetOpaqueRect(q, rect))
        rects.push_back(rect);
    // Stands in for the change that Render makes to q. The two must agree for each kind of frame,
    // or the rectangles of the children would not match where they are drawn.
    f->PlaceChildren(q);
    for (uint32 c = f->FirstChild; c != 0; c = Frames[int(c)]->NextSibling)
        CollectOpaqueRects(c, q, rects);
}

void GLayout::ReleaseVideoFrames()
{
    // Goes through the table rather than the tree, so video frames that are hidden are released
    // too. The search begins behind index 0, which never names a frame, and ends on a negative
    // result.
    for (int i = Frames.FindNextUsed(0); i >= 0; i = Frames.FindNextUsed(i))
        if (Frames[i]->Kind == GFrame::KindVideo)
            Frames[i]->ReleaseDynamicResources();
}

void GLayout::RecoverVideoFrames()
{
    // Visits frames by the same rule as ReleaseVideoFrames, so each video frame released there and
    // still present is recovered.
    for (int i = Frames.FindNextUsed(0); i >= 0; i = Frames.FindNextUsed(i))
        if (Frames[i]->Kind == GFrame::KindVideo)
            Frames[i]->RecoverDynamicResources();
}
