/*
 * Implements the widget tree that the controls build on, where a widget links to its parent and
 * children and may own a layout frame. Size changes and redraws travel down the tree, commands and
 * wheel turns travel up until a handler takes them, and focus and mouse capture go through the
 * form or window found among the parents. A widget is inserted into a parent, then created, and
 * must lose its children before it is destroyed; breaking that order ends in a panic.
 */
#include "gui/Widget.h"

#include <string>

#include "core/base/Logger.h"
#include "engine/2d/Layout.h"
#include "gui/Form.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"
#include "platform/Events.h"

namespace
{
const char kWidgetSource[] = "gui/Widget";

[[noreturn]] void Fail(int line, const char* function, const char* text)
{
    GLogger::SetLocation(kWidgetSource, line, function);
    GLogger::Panic("%s", text);
}


// A child's new rectangle when its parent's size changes from (oldW, oldH)
// to (newW, newH); halves round toward zero separately.
void Anchored(int32 anchor, int oldW, int oldH, int newW, int newH, int& x, int& y, int& w, int& h)
{
    // The bits 1 and 2 choose the horizontal rule: 0 moves by half the change, 1 stays put, 2
    // keeps the distance to the right edge, 3 stretches. From width 101 to 104 a centred child
    // moves by 52 - 50 = 2, a right-bound one by 3. Bits 4 and 8 do the same for the height.
    switch (anchor & 3)
    {
    case 0:
        x += newW / 2 - oldW / 2;
        break;
    case 2:
        x += newW - oldW;
        break;
    case 3:
        w += newW - oldW;
        break;
    default:
        break;
    }
    switch (anchor & 12)
    {
    case 0:
        y += newH / 2 - oldH / 2;
        break;
    case 8:
        y += newH - oldH;
        break;
    case 12:
        h += newH - oldH;
        break;
    default:
        break;
    }
}

void AppendKeyName(GWideString& text, int scanCode, const char16_t* after)
{
    const std::u16string name = Platform::GetKeyName(scanCode);
    text += GWideString(name.c_str(), unsigned(name.size()));
    text += after;
}
} // namespace

GILayout& GWidget::Layout()
{
    return *GLayout::GetCurrent();
}

GWidget::GWidget() : TooltipTextColor(GetSkin().TooltipTextColor) {}

GWidget::~GWidget()
{
    if (Frame != 0)
    {
        Layout().DestroyFrame(Frame);
        Frame = 0;
    }
    if (FirstChild != nullptr)
        Fail(__LINE__, "GWidget::~GWidget", "Destroyed widget has unreleased descendants!");
    GWidget::KillFocus();
    // Looked up while Parent is still linked: RemoveChild cuts the way up that GetWindow and
    // KillFocus walk.
    GWindow* window = GetWindow();
    if (Parent != nullptr)
        Parent->RemoveChild(this);
    if (window != nullptr && window != this)
        window->ForgetWidget(this);
    else if (window == nullptr)
        GWindow::ForgetWidgetEverywhere(this);
}

void GWidget::GetRect(int& x, int& y, int& width, int& height)
{
    x = X;
    y = Y;
    width = Width;
    height = Height;
}

void GWidget::SetRect(int x, int y, int width, int height)
{
    X = x;
    Y = y;
    const bool resized = width != Width || height != Height;
    // The frame first: the layout moves the children's frames by the same
    // rules as the anchors below, so the children's own SetRect then finds
    // their frames in place. The other order would move them twice.
    if (Frame != 0 && !IsWindow())
        Layout().SetRect(Frame, x, y, width, height);
    // Positions count from the parent's corner, so a plain move leaves the children alone. A new
    // size runs down the tree through each child's own SetRect.
    if (resized)
    {
        const int oldW = Width, oldH = Height;
        for (GWidget* child = FirstChild; child != nullptr; child = child->NextSibling)
        {
            int cx = child->X, cy = child->Y, cw = child->Width, ch = child->Height;
            Anchored(child->Anchor, oldW, oldH, width, height, cx, cy, cw, ch);
            child->SetRect(cx, cy, cw, ch);
        }
        Width = width;
        Height = height;
    }
}

void GWidget::Show(bool visible)
{
    if (Visible == visible)
        return;
    // Stored first: HitTest reads it, so a hover search started below already sees the new state.
    Visible = visible;
    GWindow* window = GetWindow();
    if (!visible)
    {
        if (HasCapture())
            ReleaseCapture();
        KillFocus();
        if (window != nullptr)
            window->HideTooltip(this);
    }
    if (window != nullptr)
        window->RefreshHover();
    if (Frame != 0)
        Layout().SetVisible(Frame, visible);
}

void GWidget::Enable(bool enabled)
{
    Enabled = enabled;
    if (!enabled)
    {
        if (HasCapture())
            ReleaseCapture();
        KillFocus();
    }
    Dirty = true;
    if (GWindow* window = GetWindow())
        window->RefreshHover();
}

void GWidget::SetAnchor(int32 flags)
{
    // Both have to change together: when the parent is resized, SetRect moves the rectangle by
    // Anchor and the layout moves the frame by its alignment.
    Anchor = flags;
    if (Frame != 0)
        Layout().SetAlign(Frame, uint32(flags));
}

bool GWidget::CanFocus() { return false; }

void GWidget::SetImage(uint32 sheet, int glyph)
{
    ImageSheet = sheet;
    ImageGlyph = glyph;
}

void GWidget::SetFillColor(uint32 colour) { FillColor = colour; }

uint32 GWidget::GetFrame() { return Frame; }

bool GWidget::IsWindow() { return false; }

bool GWidget::IsForm() { return false; }

bool GWidget::HitTest(int px, int py)
{
    // px and py count from the parent's corner, like X and Y. The right and bottom edges are
    // outside: X = 10 with Width 5 hits 10 to 14.
    return Enabled && Visible && X <= px && px < X + Width && Y <= py && py < Y + Height;
}

bool GWidget::OnKeyDown(uint32, int) { return false; }

bool GWidget::OnKeyUp(uint32, int) { return false; }

bool GWidget::OnChar(uint32) { return false; }

void GWidget::OnMouseDown(int, int, int) {}

void GWidget::OnMouseUp(int, int, int) {}

void GWidget::OnMouseMove(int, int) {}

void GWidget::OnMouseWheel(int steps, int x, int y)
{
    // Moved into the parent's coordinates: 5 in a widget at X = 30 is 35 for the parent. An
    // override that does not call this ends the climb.
    if (Parent != nullptr)
        Parent->OnMouseWheel(steps, x + X, y + Y);
}

void GWidget::OnMouseEnter() {}

void GWidget::OnMouseLeave() {}

void GWidget::OnMove(int, int) {}

void GWidget::OnSize(int, int) {}

bool GWidget::OnCommand(GWidget*, uint32, uint32) { return false; }

void GWidget::OnTimer(uint32) {}

void GWidget::SetPosition(int x, int y) { SetRect(x, y, Width, Height); }

void GWidget::SetSize(int width, int height) { SetRect(X, Y, width, height); }

void GWidget::InsertChild(GWidget* child)
{
    if (child == nullptr || child->Parent != nullptr)
        Fail(__LINE__, "GWidget::InsertChild", "Invalid parameter");
    // New children go to the head, so FindChild and RedrawDirty meet the newest first.
    child->NextSibling = FirstChild;
    FirstChild = child;
    child->Parent = this;
}

void GWidget::RemoveChild(GWidget* child)
{
    if (FirstChild == nullptr || child == nullptr || child->Parent != this)
        Fail(__LINE__, "GWidget::RemoveChild", "Invalid parameter");
    FirstChild->KillFocus();
    // link points at the pointer to rewrite, so the first child needs no case of its own.
    GWidget** link = &FirstChild;
    while (*link != nullptr && *link != child)
        link = &(*link)->NextSibling;
    if (*link == nullptr)
        Fail(__LINE__, "GWidget::RemoveChild", "Invalid parameter");
    *link = child->NextSibling;
    child->Parent = nullptr;
    child->NextSibling = nullptr;
}

void GWidget::BringChildToFront(GWidget* child)
{
    RemoveChild(child);
    InsertChild(child);
    if (child->Frame != 0)
        Layout().BringToFront(child->Frame);
}

void GWidget::SetFocus()
{
    if (!Visible || !Enabled)
        return;
    GForm* form = GetForm();
    if (form == nullptr)
        return;
    form->SetFocusedChild(this);
    form->SetFocus();
}

void GWidget::KillFocus()
{
    GForm* form = GetForm();
    // Does nothing unless this widget holds its form's focus, so Show, Enable and the destructor
    // can call it without asking.
    if (form != nullptr && form != static_cast<GWidget*>(this) && form->GetFocusedChild() == this)
        form->FocusNext(this);
}

void GWidget::Draw() {}

void GWidget::SetTooltip(const GWChar* text, int hotKeyScanCode, uint8 modifiers)
{
    TooltipText = text;
    HotKeyScanCode = hotKeyScanCode;
    HotKeyModifiers = modifiers;
}

void GWidget::SetTooltipText(const GWChar* text) { TooltipText = text; }

void GWidget::SetTextColor(uint32 colour) { TooltipTextColor = colour; }

bool GWidget::IsTooltipAlwaysOn() { return false; }

void GWidget::Create()
{
    if (Frame != 0)
        Fail(__LINE__, "GWidget::Create", "Widget already created!");
    if (Parent == nullptr)
        Fail(__LINE__, "GWidget::Create", "No parent widget defined!");
    GILayout& layout = Layout();
    const uint32 parentFrame = Parent->GetFrame();
    // An image decides the size and goes before a fill colour; a fill uses the size already set;
    // with neither, the frame is plain.
    if (ImageSheet != 0)
    {
        layout.CreateFrame(Frame, GFrameKinds::KindImage, parentFrame, X, Y, 0, 0, uint32(Anchor));
        layout.SetImage(Frame, ImageSheet, ImageGlyph);
        int w = 0, h = 0;
        layout.GetSize(Frame, w, h);
        SetSize(w, h);
    }
    else if (FillColor != 0)
    {
        layout.CreateFrame(Frame, GFrameKinds::KindImage, parentFrame, X, Y, Width, Height, uint32(Anchor));
        layout.SetColor(Frame, FillColor);
    }
    else
        layout.CreateFrame(Frame, GFrameKinds::KindPlain, parentFrame, X, Y, Width, Height, uint32(Anchor));
    // Show may have been called before there was a frame; its result is applied here.
    layout.SetVisible(Frame, Visible);
}

GWindow* GWidget::GetWindow()
{
    // Starts at the widget itself, so a window is its own window; null when no window is above.
    // GetForm works the same way.
    for (GWidget* widget = this; widget != nullptr; widget = widget->Parent)
        if (widget->IsWindow())
            return static_cast<GWindow*>(widget);
    return nullptr;
}

GForm* GWidget::GetForm()
{
    for (GWidget* widget = this; widget != nullptr; widget = widget->Parent)
        if (widget->IsForm())
            return static_cast<GForm*>(widget);
    return nullptr;
}

GWidget* GWidget::FindChild(int32 identifier)
{
    // Looks at direct children. Of several with the same identifier the one nearest the head wins,
    // the last inserted or brought to front.
    for (GWidget* child = FirstChild; child != nullptr; child = child->NextSibling)
        if (child->Identifier == identifier)
            return child;
    return nullptr;
}

void GWidget::NotifyParents(uint32 code, uint32 parameter)
{
    // The widget itself is asked first, and the first handler to return true ends the climb. One
    // that returns false must leave the widget alive, as its Parent is read next.
    for (GWidget* widget = this; widget != nullptr; widget = widget->Parent)
        if (widget->OnCommand(this, code, parameter))
            return;
}

void GWidget::SendCommand(uint32 code, uint32 parameter)
{
    // Skips the widgets below the form: for a button in a panel on a form, the panel is not asked.
    // Without a form the climb starts at this widget.
    GWidget* start = GetForm();
    if (start == nullptr)
        start = this;
    for (GWidget* widget = start; widget != nullptr; widget = widget->Parent)
        if (widget->OnCommand(this, code, parameter))
            return;
}

void GWidget::SetCapture()
{
    if (GWindow* window = GetWindow())
        window->SetCaptureWidget(this, true);
}

void GWidget::ReleaseCapture()
{
    if (GWindow* window = GetWindow())
        window->SetCaptureWidget(this, false);
}

bool GWidget::HasCapture()
{
    GWindow* window = GetWindow();
    return window != nullptr && window->GetCaptureWidget() == this;
}

bool GWidget::HasFocus()
{
    GForm* form = GetForm();
    return form != nullptr && form->GetFocusedChild() == this;
}

void GWidget::SetCursor(int32 index, uint32 colour)
{
    CursorIndex = index;
    CursorColor = colour;
}

void GWidget::RedrawDirty()
{
    if (Dirty)
    {
        // Cleared before Draw, so a request made while drawing survives for the next pass.
        // Children are visited even when this widget is clean.
        Dirty = false;
        Draw();
    }
    for (GWidget* child = FirstChild; child != nullptr; child = child->NextSibling)
        child->RedrawDirty();
}

GWideString GWidget::GetTooltipText()
{
    GWideString text = TooltipText;
    // Scan code 0 means no hot key. Otherwise modifiers and key follow in brackets: Save with Ctrl
    // and S becomes Save (Ctrl + S), with the platform's key names.
    if (HotKeyScanCode == 0)
        return text;
    text += u" (";
    if ((HotKeyModifiers & HOTKEY_SHIFT) != 0)
        AppendKeyName(text, Platform::ScanShift, u" + ");
    if ((HotKeyModifiers & HOTKEY_CTRL) != 0)
        AppendKeyName(text, Platform::ScanControl, u" + ");
    if ((HotKeyModifiers & HOTKEY_ALT) != 0)
        AppendKeyName(text, Platform::ScanAlt, u" + ");
    AppendKeyName(text, HotKeyScanCode, u")");
    return text;
}

void GWidget::CreateBorder(GWidget* widget)
{
    CreateBorderFrames(widget->GetFrame(), widget->X, widget->Y, widget->Width, widget->Height);
}

void GWidget::CreateBorderFrames(uint32 frame, int, int, int width, int height)
{
    constexpr int kBorder = 3;
    struct Piece
    {
        int X, Y, Width, Height;
        int Glyph;
        bool Stretched;
    };
    // What the 3-pixel edges leave: a 100 by 40 frame has a middle of 94 by 34, its right column
    // at 97 and its bottom row at 37.
    const int inner = width - 2 * kBorder;
    const int innerH = height - 2 * kBorder;
    // Row by row, corners, edges and middle. The corners give no size and take that of their
    // image; the other five are stretched to fill the gaps between them.
    const Piece pieces[] = {
        {0, 0, 0, 0, 47, false},
        {kBorder, 0, inner, kBorder, 48, true},
        {width - kBorder, 0, 0, 0, 49, false},
        {0, kBorder, kBorder, innerH, 50, true},
        {kBorder, kBorder, inner, innerH, 51, true},
        {width - kBorder, kBorder, kBorder, innerH, 52, true},
        {0, height - kBorder, 0, 0, 53, false},
        {kBorder, height - kBorder, inner, kBorder, 54, true},
        {width - kBorder, height - kBorder, 0, 0, 55, false},
    };
    GILayout& layout = Layout();
    const uint32 sheet = GWidgetResources::GetWidgetSheet();
    for (const Piece& piece : pieces)
    {
        uint32 handle = 0;
        layout.CreateFrame(handle, GFrameKinds::KindImage, frame, piece.X, piece.Y, piece.Width, piece.Height,
                           ANCHOR_LEFT | ANCHOR_TOP);
        if (piece.Stretched)
            layout.SetImageKeepSize(handle, sheet, piece.Glyph);
        else
            layout.SetImage(handle, sheet, piece.Glyph);
    }
}
