/*
 * Gives the game panels their skin images, decides which points the minimap panel and the
 * screen-edge strips claim from the mouse, places the bottom panels and runs a small text label. A
 * panel's image is chosen before the base widget is created. The bottom strip reads its span
 * through a pointer at each hit test, so the span must outlive it. The label leaves the layout
 * alone while it has no box.
 */
#include "game/view/hud/HudPanels.h"

#include <initializer_list>

#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/include/LayoutTypes.h"
#include "gui/SkinInfo.h"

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
        // The button panel has no sheet of its own and takes glyph 1 of the upper panel's sheet.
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
    const int x = px - GetX(), y = py - GetY();
    if (x >= 0 && x < GetWidth() && y >= 87 && y < GetHeight())
        return true;
    // The disc's rim is outside: (131, 10) gives 117 * 117 = 13689, below 15625, and hits, while
    // (10, 10) gives 14641 + 13689 = 28330 and misses.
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
    if (EdgeKind != EdgeBottom || Span == nullptr)
        return true;
    // Both ends of the span belong to the gap. The default span, 0 to -1, leaves no gap, since
    // every px is below 0 or above -1.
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
    // The space left over is halved around the info panel: with widths 256, 400 and 256 on a 1024
    // screen, 112 / 2 + 256 = 312. The panels need their sizes before this.
    const int32 x = (width - minimap.GetWidth() - info.GetWidth() - command.GetWidth()) / 2 + minimap.GetWidth();
    info.SetPosition(x, height - info.GetHeight());
    for (GWidget* panel : {buy, skill})
        if (panel != nullptr)
            panel->SetPosition(command.GetX(), height - panel->GetHeight());
}

void GHudLabel::Create(uint32 parentFrame, int x, int y)
{
    Destroy();
    GILayout* layout = GLayout::GetCurrent();
    if (layout == nullptr || parentFrame == 0)
        return;
    layout->CreateFrame(Box, GFrameKinds::KindImage, parentFrame, x, y, 0, 0, ANCHOR_LEFT | ANCHOR_TOP);
    layout->SetColor(Box, GetSkin().TooltipBackgroundColor);
    layout->CreateFrame(TextFrame, GFrameKinds::KindText, Box, 1, 1, 0, 0, ANCHOR_LEFT | ANCHOR_TOP);
}

void GHudLabel::SetText(const GWideString& text)
{
    GILayout* layout = GLayout::GetCurrent();
    // Kept even without a box, so GetText returns it. Create draws no text, so one set earlier
    // needs another SetText to show.
    Text = text;
    if (layout == nullptr || Box == 0)
        return;
    const uint32 font = GWidgetResources::GetFont(STD_FONT_SMALL);
    layout->SetText(TextFrame, font, 0, text.CStr());
    int w = 0;
    if (GIEngine* engine = GEngine::GetCurrent())
        w = engine->GetTextWidth(font, text.CStr(), int(text.GetLength()));
    layout->SetSize(Box, w + 2, GetLineHeight());
}

void GHudLabel::Show(bool shown)
{
    if (GILayout* layout = GLayout::GetCurrent(); layout != nullptr && Box != 0)
        layout->SetVisible(Box, shown);
}

bool GHudLabel::IsShown() const
{
    GILayout* layout = GLayout::GetCurrent();
    return layout != nullptr && Box != 0 && layout->IsVisible(Box);
}

void GHudLabel::Destroy()
{
    if (Box != 0)
        if (GILayout* layout = GLayout::GetCurrent())
            layout->DestroyFrame(Box);
    // Cleared even when there is no layout, so the destructor after an explicit Destroy finds
    // nothing to remove.
    Box = 0;
    TextFrame = 0;
}

int GHudLabel::GetLineHeight()
{
    GIEngine* engine = GEngine::GetCurrent();
    return (engine != nullptr ? engine->GetFontHeight(GWidgetResources::GetFont(STD_FONT_SMALL)) : 0) + 2;
}
