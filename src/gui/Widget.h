#pragma once
// GWidget: the base of every GUI element and a node of the widget tree
// whose root is the window (GWindow). Positions are relative to the parent;
// below the window they are in the layout's reference units. Each created
// widget owns one frame of the 2D layout and shows itself through it.
//
// Children form a singly linked list, the first child being the front-most
// (hit first). The base class owns nothing: its destructor refuses to run
// while children remain; forms own and delete theirs. Input arrives as
// virtual calls from the window; widgets report upward with four-character
// notification codes (NotifyParents, SendCommand) until an OnCommand
// answers true. Everything runs on the main thread.

#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GForm;
class GILayout;
class GWindow;

using GWideString = GBaseString<GWChar>;

// A notification code from its four characters, the first in the least
// significant byte: GCode("TB00").
constexpr uint32 GCode(const char (&text)[5])
{
    return uint32(uint8(text[0])) | uint32(uint8(text[1])) << 8 | uint32(uint8(text[2])) << 16 |
           uint32(uint8(text[3])) << 24;
}

// Anchor flags: how a widget follows a size change of its parent (also its
// frame's alignment).
enum : int32
{
    ANCHOR_CENTER_H = 0,
    ANCHOR_LEFT = 1,
    ANCHOR_RIGHT = 2,
    ANCHOR_LEFT_RIGHT = 3,
    ANCHOR_CENTER_V = 0,
    ANCHOR_TOP = 4,
    ANCHOR_BOTTOM = 8,
    ANCHOR_TOP_BOTTOM = 12,
};

// Hot-key modifier bits of a tooltip.
enum : uint8
{
    HOTKEY_SHIFT = 1,
    HOTKEY_CTRL = 2,
    HOTKEY_ALT = 4,
};

class GWidget
{
public:
    GWidget();
    // Destroys the frame, stops the program when children remain
    // ("Destroyed widget has unreleased descendants!"), gives up the key
    // focus, leaves the parent and makes the window forget the widget.
    virtual ~GWidget();
    GWidget(const GWidget&) = delete;
    GWidget& operator=(const GWidget&) = delete;

    virtual void GetRect(int& x, int& y, int& width, int& height);
    // A size change moves or sizes the children by their anchor flags
    // (recursively through their own SetRect).
    virtual void SetRect(int x, int y, int width, int height);
    virtual void Show(bool visible);
    virtual void Enable(bool enabled);
    virtual void SetAnchor(int32 flags);
    virtual bool CanFocus();
    virtual void SetImage(uint32 sheet, int glyph);
    virtual void SetFillColor(uint32 colour);
    virtual uint32 GetFrame();
    virtual bool IsWindow();
    virtual bool IsForm();
    // px, py in the parent's coordinates.
    virtual bool HitTest(int px, int py);
    virtual bool OnKeyDown(uint32 virtualKey, int scanCode);
    virtual bool OnKeyUp(uint32 virtualKey, int scanCode);
    virtual bool OnChar(uint32 character);
    // button 0 left, 1 middle, 2 right; positions local to the widget.
    virtual void OnMouseDown(int button, int x, int y);
    virtual void OnMouseUp(int button, int x, int y);
    virtual void OnMouseMove(int x, int y);
    // Passed to the parent with the point moved by this widget's position.
    virtual void OnMouseWheel(int steps, int x, int y);
    virtual void OnMouseEnter();
    virtual void OnMouseLeave();
    virtual void OnMove(int x, int y);
    virtual void OnSize(int width, int height);
    virtual bool OnCommand(GWidget* sender, uint32 code, uint32 parameter);
    virtual void OnTimer(uint32 id);
    virtual void SetPosition(int x, int y);
    virtual void SetSize(int width, int height);
    // A null or already parented child stops the program ("Invalid
    // parameter"); the child becomes the front-most one.
    virtual void InsertChild(GWidget* child);
    // The front-most child first loses the key focus; a child that is not
    // this widget's stops the program ("Invalid parameter").
    virtual void RemoveChild(GWidget* child);
    virtual void BringChildToFront(GWidget* child);
    virtual void SetFocus();
    virtual void KillFocus();
    // Rebuilds the widget's frames from its state; nothing in the base.
    virtual void Draw();
    virtual void SetTooltip(const GWChar* text, int hotKeyScanCode, uint8 modifiers);
    virtual void SetTooltipText(const GWChar* text);
    virtual void SetTextColor(uint32 colour);
    virtual bool IsTooltipAlwaysOn();

    // Makes the widget's frame: an image of the set sheet (the widget takes
    // the glyph's size), a rectangle of the fill colour, or a container.
    // "Widget already created!" and "No parent widget defined!" are fatal.
    void Create();
    GWindow* GetWindow();
    // The nearest form among this widget and its ancestors; null for a
    // widget directly under the window.
    GForm* GetForm();
    GWidget* FindChild(int32 identifier);
    // Offers (this, code, parameter) to this widget's OnCommand, then to
    // each ancestor up to the window, until one answers true.
    void NotifyParents(uint32 code, uint32 parameter);
    // The same, starting at this widget's form.
    void SendCommand(uint32 code, uint32 parameter);
    void SetCapture();
    void ReleaseCapture();
    bool HasCapture();
    bool HasFocus();
    void SetCursor(int32 index, uint32 colour);
    void RedrawDirty();
    // The tooltip text with " (Shift + Alt + F4)"-style hot-key suffix.
    GWideString GetTooltipText();
    void CreateBorder(GWidget* widget);
    // The standard bordered panel of the widget sheet under the frame,
    // 3 units wide; x and y are not used (the panel starts at the frame's
    // origin).
    static void CreateBorderFrames(uint32 frame, int x, int y, int width, int height);

    void MarkDirty() { Dirty = true; }
    bool IsDirty() const { return Dirty; }
    bool IsVisible() const { return Visible; }
    bool IsEnabled() const { return Enabled; }
    GWidget* GetParent() const { return Parent; }
    GWidget* GetFirstChild() const { return FirstChild; }
    GWidget* GetNextSibling() const { return NextSibling; }
    int32 GetX() const { return X; }
    int32 GetY() const { return Y; }
    int32 GetWidth() const { return Width; }
    int32 GetHeight() const { return Height; }
    int32 GetAnchor() const { return Anchor; }
    int32 GetCursorIndex() const { return CursorIndex; }
    uint32 GetCursorColor() const { return CursorColor; }
    uint32 GetTooltipTextColor() const { return TooltipTextColor; }
    void SetIdentifier(int32 identifier) { Identifier = identifier; }
    int32 GetIdentifier() const { return Identifier; }

protected:
    // The 2D layout every widget's frames live in.
    static GILayout& Layout();

    int32 Identifier = -1;
    bool Dirty = false;
    int32 X = 0;
    int32 Y = 0;
    int32 Width = 0;
    int32 Height = 0;
    GWidget* Parent = nullptr;
    GWidget* FirstChild = nullptr;
    GWidget* NextSibling = nullptr;
    bool Enabled = true;
    bool Visible = true;
    int32 CursorIndex = -1;
    uint32 CursorColor = 0;
    int32 Anchor = ANCHOR_LEFT | ANCHOR_TOP;
    uint32 Frame = 0;
    uint32 ImageSheet = 0;
    int32 ImageGlyph = 0;
    uint32 FillColor = 0;
    GWideString TooltipText;
    uint32 TooltipTextColor = 0;
    int32 HotKeyScanCode = 0;
    uint8 HotKeyModifiers = 0;
};
