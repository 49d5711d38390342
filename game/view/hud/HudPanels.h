#pragma once
// The HUD's panels: GGamePanel (a widget whose background is a glyph of one
// of the game skin's panel sheets; its kind names the sheet), the minimap
// panel with its rounded hit shape, the four screen-edge strips that scroll
// the camera (the bottom one leaves the span of the info panel's next-team
// button to the mouse), and the bottom panels' layout.

#include "core/templates/BaseString.h"
#include "gui/Widget.h"

class GGamePanel : public GWidget
{
public:
    enum Kind : int32
    {
        KindMinimap = 0,
        KindInfo = 1,
        KindCommand = 2,
        KindBuy = 3,
        KindSkill = 4,
        KindUpper = 5,
        KindButtons = 6,
    };
    // The panel sheets of the game skin, by kind 0-6 (0 for a sheet not
    // loaded, which leaves the panel without an image at the size given).
    struct GSheets
    {
        uint32 Minimap = 0, Info = 0, Command = 0, Buy = 0, Skill = 0, Upper = 0;
    };

    // Stores the kind, takes its sheet and glyph, and creates the widget.
    // Any other kind keeps the image the widget has.
    virtual void Create(int32 kind, const GSheets& sheets);
    // Panels set the arrow cursor and nothing else: no hover sound.
    void OnMouseEnter() override;
    int32 GetKind() const { return PanelKind; }

private:
    int32 PanelKind = -1;
};

class GMinimapGamePanel : public GGamePanel
{
public:
    // The panel below its top 87 pixels, or within 125 pixels of (131, 127)
    // from its top-left; the point in the parent's coordinates.
    bool HitTest(int px, int py) override;
};

// The span of the screen's x that the bottom edge strip leaves to the panels
// below it: [Left, Right].
struct GEdgeSpan
{
    int32 Left = 0;
    int32 Right = -1;
};

class GEdgeWidget : public GWidget
{
public:
    enum Edge : int32
    {
        EdgeTop = 0,
        EdgeLeft = 1,
        EdgeRight = 2,
        EdgeBottom = 3,
    };
    // The kind and the shared span (read at each hit test), then the widget.
    void Create(int32 edge, const GEdgeSpan* span);
    void SetEdge(int32 edge, const GEdgeSpan* span)
    {
        EdgeKind = edge;
        Span = span;
    }
    bool HitTest(int px, int py) override;
    int32 GetEdge() const { return EdgeKind; }
    // The strip's rectangle on a screen of width x height.
    static void StripRect(int32 edge, int32 width, int32 height, int& x, int& y, int& w, int& h);

private:
    int32 EdgeKind = 0;
    const GEdgeSpan* Span = nullptr;
};

// The bottom panels on a screen of width x height: the minimap panel at the
// bottom left, the command panel at the bottom right, the info panel
// bottom-aligned and centred between them, the buy and skill panels in the
// command panel's place. Null panels are left out.
void LayoutBottomPanels(int32 width, int32 height, GWidget& minimap, GWidget& info, GWidget& command, GWidget* buy,
                        GWidget* skill);

// A small text in a box of the tooltip colour on the info panel (the order
// labels): the box is sized to the text in the small font.
class GHudLabel
{
public:
    ~GHudLabel() { Destroy(); }
    void Create(uint32 parentFrame, int x, int y);
    void SetText(const GWideString& text);
    void Show(bool shown);
    void Destroy();
    // The small font's height plus 2: the box's height.
    static int GetLineHeight();
    bool IsShown() const;
    uint32 GetBox() const { return Box; }
    const GWideString& GetText() const { return Text; }

private:
    uint32 Box = 0;
    uint32 TextFrame = 0;
    GWideString Text;
};
