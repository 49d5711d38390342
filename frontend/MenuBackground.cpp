/*
 * Centres the fixed-size menu area on the screen and covers the margins beside it with up to two
 * panels. SetRect stores the screen size, and Activate sets visibility first and then lays out
 * again from that size, because an edge builds its panel only while it is visible. Each layout
 * destroys the old panels before it decides whether new ones are needed.
 */
#include "frontend/MenuBackground.h"

#include "engine/2d/Layout.h"
#include "engine/include/EngineInit.h"

namespace
{
} // namespace

void GMenuBackgroundEdge::SetRect(int x, int y, int width, int height)
{
    GWidget::SetRect(x, y, width, height);
    if (!IsVisible() || width == 0 || height == 0 || Parent == nullptr)
        return;
    GILayout& layout = Layout();
    layout.CreateFrame(Frame, 1, Parent->GetFrame(), x, y, width, height, ANCHOR_LEFT | ANCHOR_TOP);
    layout.SetColor(Frame, kColor);
    CreateBorderFrames(Frame, x, y, width, height);
    layout.BringToFront(Frame);
}

void GMenuBackgroundEdge::DestroyPanel()
{
    // Frame 0 means no panel, so a repeated call does nothing; layout, hiding and destruction all
    // rely on that.
    if (Frame == 0)
        return;
    Layout().DestroyFrame(Frame);
    Frame = 0;
}

GMenuBackground::~GMenuBackground()
{
    // The edges are members: they leave the parent's list (and their frames
    // go) before the background's own frame.
    FirstEdge.DestroyPanel();
    SecondEdge.DestroyPanel();
    if (GWidget* parent = FirstEdge.GetParent())
        parent->RemoveChild(&FirstEdge);
    if (GWidget* parent = SecondEdge.GetParent())
        parent->RemoveChild(&SecondEdge);
}

void GMenuBackground::CreateEdges()
{
    Create();
    // The edges need their parent before any layout, since an edge without one builds no panel.
    Parent->InsertChild(&FirstEdge);
    Parent->InsertChild(&SecondEdge);
    FirstEdge.Create();
    SecondEdge.Create();
}

void GMenuBackground::SetRect(int, int, int width, int height)
{
    ScreenWidth = width;
    ScreenHeight = height;
    GWidget::SetRect((width - kAreaWidth) / 2, (height - kAreaHeight) / 2, kAreaWidth, kAreaHeight);
    FirstEdge.DestroyPanel();
    SecondEdge.DestroyPanel();
    if (!IsVisible() || !EdgesWanted)
        return;
    int a = (width - kAreaWidth) / 2;
    int b = (height - kAreaHeight) / 2;
    if (a < 1 && b < 1)
        return;
    // Only taller: a full-width panel at the top; only wider: a full-height
    // panel at the left.
    if (a < 1)
        a = width;
    if (b < 1)
        b = height;
    FirstEdge.SetRect(0, 0, a, b);
    // The margin on the other side (one more unit than the first when the
    // difference is odd).
    int c = width - kAreaWidth - a;
    // A first edge spread over the full width or height makes c or d negative, and the second edge
    // is then spread the same way. On 1280 x 768, a is 128 and b becomes 768; c is 128, d is -768
    // and becomes 768, so the second edge starts at (1152, 0).
    int d = height - kAreaHeight - b;
    if (c < 1 && d > 0)
        c = width;
    if (c > 0 && d < 1)
        d = height;
    SecondEdge.SetRect(width - c, height - d, c, d);
}

void GMenuBackground::Activate(bool visible, bool edgeFlag, GWidget* frontParent, bool edgesWanted)
{
    EdgesWanted = edgesWanted;
    EdgeFlag = edgeFlag;
    Show(visible);
    FirstEdge.SetEdgeFlag(edgeFlag);
    SecondEdge.SetEdgeFlag(edgeFlag);
    FirstEdge.Show(visible);
    SecondEdge.Show(visible);
    if (!visible)
    {
        FirstEdge.DestroyPanel();
        SecondEdge.DestroyPanel();
        return;
    }
    // Before any SetRect the stored size is 0 x 0, which leaves no margin and builds no panels.
    SetRect(0, 0, ScreenWidth, ScreenHeight);
    if (frontParent == nullptr)
        return;
    if (FirstEdge.HasPanel())
        frontParent->BringChildToFront(&FirstEdge);
    if (SecondEdge.HasPanel())
        frontParent->BringChildToFront(&SecondEdge);
    frontParent->BringChildToFront(this);
}
