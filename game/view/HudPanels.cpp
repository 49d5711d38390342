/*
 * Gives each HUD panel its image by kind, narrows the pointer tests of the minimap and the
 * screen's edge strips to their real shapes, and lines up the bottom panels from their current
 * sizes.
 */
#include "game/view/HudPanels.h"

#include <initializer_list>

void GGamePanel::Create(int32 kind, const GSheets& sheets)
{
    PanelKind = kind;
    switch (kind)
    {
    case KindMinimap:
        SetImage(sheets.Minimap, 0);
        break;
    case KindInfo:
        SetImage(sheets.Info, 0);
        break;
    case KindCommand:
        SetImage(sheets.Command, 0);
        break;
    case KindBuy:
        SetImage(sheets.Buy, 0);
        break;
    case KindSkill:
        SetImage(sheets.Skill, 0);
        break;
    case KindUpper:
        SetRect(0, 0, 0, 0);
        SetImage(sheets.Upper, 0);
        break;
    case KindButtons:
        SetImage(sheets.Upper, 1);
        break;
    default:
        break;
    }
    GWidget::Create();
}

void GGamePanel::OnMouseEnter() { SetCursor(0, 0); }

bool GMinimapGamePanel::HitTest(int px, int py)
{
    if (!IsVisible() || !IsEnabled())
        return false;
    // The hit shape is the full width from row 87 down, joined with a circle of radius 125 around
    // (131, 127). Local (131, 3) hits, as 124 squared is 15376, below 15625; local (5, 5) misses.
    const int x = px - GetX(), y = py - GetY();
    if (x >= 0 && x < GetWidth() && y >= 87 && y < GetHeight())
        return true;
    const int dx = x - 131, dy = y - 127;
    return dx * dx + dy * dy < 125 * 125;
}

void GEdgeWidget::Create(int32 edge, const GEdgeSpan* span)
{
    SetEdge(edge, span);
    GWidget::Create();
}

bool GEdgeWidget::HitTest(int px, int py)
{
    if (!GWidget::HitTest(px, py))
        return false;
    // Only the bottom strip has a gap: columns from Left to Right, both included, do not hit it.
    // The span is in the same coordinates as px, not relative to the widget.
    if (EdgeKind != EdgeBottom || Span == nullptr)
        return true;
    return px < Span->Left || px > Span->Right;
}

void GEdgeWidget::StripRect(int32 edge, int32 width, int32 height, int& x, int& y, int& w, int& h)
{
    switch (edge)
    {
    case EdgeTop:
        x = 0, y = 0, w = width, h = 10;
        break;
    case EdgeLeft:
        x = 0, y = 0, w = 10, h = height;
        break;
    case EdgeRight:
        x = width - 10, y = 0, w = 10, h = height;
        break;
    default:
        x = 0, y = height - 10, w = width, h = 10;
        break;
    }
}

void LayoutBottomPanels(int32 width, int32 height, GWidget& minimap, GWidget& info, GWidget& command, GWidget* buy,
                        GWidget* skill)
{
    minimap.SetPosition(0, height - minimap.GetHeight());
    command.SetPosition(width - command.GetWidth(), height - command.GetHeight());
    // Centres info in the gap between minimap and command: widths 1024, 256, 400 and 200 leave
    // 168, so x is 84 + 256 = 340.
    const int32 x = (width - minimap.GetWidth() - info.GetWidth() - command.GetWidth()) / 2 + minimap.GetWidth();
    info.SetPosition(x, height - info.GetHeight());
    // Both take the command panel's left edge, so it must be placed first.
    for (GWidget* panel : {buy, skill})
        if (panel != nullptr)
            panel->SetPosition(command.GetX(), height - panel->GetHeight());
}
