/*
 * Keeps a button's state in plain fields and brings the layout frames in line with it when drawn.
 * Setters store a value, create or destroy the frame it needs and mark the button dirty; Draw then
 * picks glyphs, sizes and colours. The first Setup creates the widget and its icon frame, and the
 * overlay and clock can only be made after it. Mouse handlers change the pressed and hover flags
 * and report codes to the parents. Hot keys for the tooltips come through one lookup function
 * shared by all buttons.
 */
#include "game/view/hud/CommandButton.h"

#include <cstdio>

#include "core/dstruct/Localizer.h"
#include "engine/2d/Layout.h"
#include "engine/include/LayoutTypes.h"
#include "game/view/hud/CommandPanel.h"
#include "game/view/hud/GameResources.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"

namespace
{
constexpr uint32 kTopLeft = ANCHOR_LEFT | ANCHOR_TOP;
// Cursors of the cursor set: the arrow over a button with a command, the
// refusal over an empty one.
constexpr int32 kCursorArrow = 0;
constexpr int32 kCursorEmpty = 9;
// The layout's text alignment that centres a caption on its point; the
// small font, as the medium one's "Objectives" is wider than its button.
constexpr int kCaptionCentred = 2;

GHotkeyLookup& Lookup()
{
    static GHotkeyLookup lookup = nullptr;
    return lookup;
}

uint32 CommandSheet()
{
    return GameResources::GetSheet(GameResources::GameCommandWidgetInfo);
}
} // namespace

void SetHotkeyLookup(GHotkeyLookup lookup)
{
    Lookup() = lookup;
}

// Both outputs are cleared before the lookup, so slot 0, a missing lookup or one that writes
// nothing all yield no key.
void HotkeyOfSlot(int32 slot, int& scanCode, uint8& modifiers)
{
    scanCode = 0;
    modifiers = 0;
    if (slot != 0 && Lookup() != nullptr)
        Lookup()(slot, scanCode, modifiers);
}

// --- GCommandButton ---------------------------------------------------------------

GCommandButton::GCommandButton()
{
    // Silent: the HUD's buttons play no interface sounds.
    ClickSound = 0;
    HoverSound = 0;
    NormalGlyph = -1;
    DownGlyph = -1;
}

GCommandButton::~GCommandButton()
{
    // The frames inside the icon frame go with it.
    DestroyFrame(BadgeBox);
    BadgeText = 0;
    DestroyFrame(IconFrame);
    CornerFrame = OverlayFrame = ClockFrame = 0;
}

// Zeroes the caller's handle even when there is no current layout, so a second call does nothing
// and the setters see that the frame has to be made again.
void GCommandButton::DestroyFrame(uint32& frame)
{
    if (frame != 0)
        if (GILayout* layout = GLayout::GetCurrent())
            layout->DestroyFrame(frame);
    frame = 0;
}

// Covers the icon exactly: the frame is a child of the icon frame, so its origin is 0, 0. It has
// to be repeated whenever the icon's image may have changed size.
void GCommandButton::SizeToIcon(uint32 frame)
{
    int w = 0, h = 0;
    Layout().GetSize(IconFrame, w, h);
    Layout().SetRect(frame, 0, 0, w, h);
}

void GCommandButton::Setup(int32 command, int32 hotkeySlot, int32 normal, int32 pressed, int32 hover,
                           uint32 iconSheet, const GWideString& tooltip, const GWideString& secondTooltip,
                           int32 normal2, int32 pressed2, int32 hover2, bool cornerMarker)
{
    // SetToggled belongs after this call: it tests the second-state glyphs stored here, and Setup
    // puts the first tooltip back. SecondState itself is not reset.
    Glyphs[0] = normal;
    Glyphs[1] = pressed;
    Glyphs[2] = hover;
    Glyphs[3] = normal2;
    Glyphs[4] = pressed2;
    Glyphs[5] = hover2;
    Command = command;
    Tooltip = tooltip;
    SecondTooltip = secondTooltip;
    IconSheet = iconSheet != 0 ? iconSheet : command >= 0 ? CommandSheet() : 0;
    // Runs once per button. Later calls only swap glyphs, texts and the icon sheet, so a
    // background set after this point has no effect.
    if (IconFrame == 0)
    {
        GButton::Create(BackgroundSheet != 0 ? BackgroundSheet : CommandSheet(), Background[0], Background[1],
                        Background[2]);
        Layout().CreateFrame(IconFrame, GFrameKinds::KindImage, GetFrame(), 0, 0, 0, 0, kTopLeft);
    }
    // The marker is made once and kept while wanted, 9 pixels in from the right edge; Draw places
    // it again once the width is known from the image.
    if (cornerMarker && CornerFrame == 0)
        Layout().CreateFrame(CornerFrame, GFrameKinds::KindImage, IconFrame, Width - 9, 0, 0, 0, kTopLeft);
    else if (!cornerMarker)
        DestroyFrame(CornerFrame);
    int scan = 0;
    uint8 modifiers = 0;
    HotkeyOfSlot(hotkeySlot, scan, modifiers);
    SetTooltip(Tooltip.CStr(), scan, modifiers);
    MarkDirty();
}

void GCommandButton::SetBackground(uint32 sheet, int32 normal, int32 pressed, int32 hover)
{
    BackgroundSheet = sheet;
    Background[0] = normal;
    Background[1] = pressed;
    Background[2] = hover;
}

void GCommandButton::SetCommand(const GCommandInfo& info)
{
    // Without a badge this also clears the unavailable flag, so a caller sets availability after
    // SetCommand, not before.
    SetCountBadge(info.CountBadge);
    Setup(info.Command, info.HotkeySlot, info.Glyphs[0], info.Glyphs[1], info.Glyphs[2], info.IconSheet,
          info.Tooltip, info.SecondTooltip, info.SecondGlyphs[0], info.SecondGlyphs[1], info.SecondGlyphs[2],
          info.CornerMarker);
}

void GCommandButton::SetMarked(bool marked)
{
    ActiveOrder = marked;
    MarkDirty();
}

void GCommandButton::SetAutoMode(bool on)
{
    AutoMode = on;
    MarkDirty();
}

void GCommandButton::SetToggled(bool on)
{
    // One missing glyph is enough to refuse the second state: with 12, 13 and -1 the button stays
    // in its first state and keeps the first tooltip, even when on is true.
    SecondState = on && Glyphs[3] != -1 && Glyphs[4] != -1 && Glyphs[5] != -1;
    SetTooltipText(SecondState ? SecondTooltip.CStr() : Tooltip.CStr());
    MarkDirty();
}

void GCommandButton::SetCountBadge(bool on)
{
    if (on)
    {
        // The badge hangs on the button's own frame, not on the icon's, and therefore needs the
        // widget to exist; before that the call creates nothing.
        if (BadgeBox == 0 && Frame != 0)
        {
            Layout().CreateFrame(BadgeBox, GFrameKinds::KindImage, Frame, 0, 0, kBadgeSize, kBadgeSize,
                                 kTopLeft);
            Layout().SetColor(BadgeBox, GetSkin().TooltipBackgroundColor);
            Layout().CreateFrame(BadgeText, GFrameKinds::KindText, BadgeBox, 7, 0, 0, 0, kTopLeft);
        }
    }
    else
    {
        DestroyFrame(BadgeBox);
        BadgeText = 0;
        // Taking the badge away also makes the command available again. The overlay frame is left
        // to SetUnavailable.
        Unavailable = false;
        FollowUnavailable();
    }
    MarkDirty();
}

void GCommandButton::SetCount(int32 count)
{
    Count = count;
    MarkDirty();
}

void GCommandButton::FollowUnavailable()
{
    GWidget::SetTextColor(Unavailable ? kUnavailableText : GetSkin().TooltipTextColor);
}

void GCommandButton::SetUnavailable(bool on)
{
    Unavailable = on;
    FollowUnavailable();
    // The overlay is created on the first call with true and reused after that, as callers may
    // repeat the setting every frame.
    if (on && OverlayFrame == 0 && IconFrame != 0)
    {
        Layout().CreateFrame(OverlayFrame, GFrameKinds::KindImage, IconFrame, 0, 0, 0, 0, kTopLeft);
        Layout().SetColor(OverlayFrame, kOverlayColour);
    }
    else if (!on)
        DestroyFrame(OverlayFrame);
    if (OverlayFrame != 0)
        SizeToIcon(OverlayFrame);
    MarkDirty();
}

void GCommandButton::SetClockVisible(bool on)
{
    // Nothing happens before the first Setup, as the clock needs the icon frame as its parent and
    // for its size.
    if (on && ClockFrame == 0 && IconFrame != 0)
    {
        Layout().CreateFrame(ClockFrame, GFrameKinds::KindClock, IconFrame, 0, 0, 0, 0, kTopLeft);
        Layout().SetColor(ClockFrame, kOverlayColour);
        SizeToIcon(ClockFrame);
    }
    else if (!on)
        DestroyFrame(ClockFrame);
    MarkDirty();
}

void GCommandButton::SetProgress(float fraction)
{
    Progress = fraction;
    // The flag is raised here but never lowered. At 0.4 the button becomes unavailable and the
    // clock shows 0.4; a later 1.0 leaves it unavailable with the clock still visible, until
    // SetUnavailable(false) and another SetProgress hide the clock. No overlay is created here
    // either.
    if (fraction < 1.0f)
        Unavailable = true;
    FollowUnavailable();
    if (ClockFrame != 0)
    {
        Layout().SetVisible(ClockFrame, Unavailable);
        if (Unavailable)
            Layout().SetClockValue(ClockFrame, fraction);
    }
    MarkDirty();
}

void GCommandButton::SetTooltip(const GWChar* text, int hotKeyScanCode, uint8 modifiers)
{
    // The grid sets every button again each frame: a tooltip that did not
    // change is left on screen as it is.
    if (TooltipText == GWideString(text) && HotKeyScanCode == hotKeyScanCode && HotKeyModifiers == modifiers)
        return;
    GWidget::SetTooltip(text, hotKeyScanCode, modifiers);
    // A tooltip already on screen would keep its old text, so it is shown again when the pointer
    // is on this button.
    if (GWindow* window = GetWindow(); window != nullptr && window->GetHoverWidget() == this)
        window->ShowTooltip(this);
}

void GCommandButton::SetTooltipText(const GWChar* text)
{
    // Unchanged text: the shown tooltip stays as it is.
    if (TooltipText == GWideString(text))
        return;
    GWidget::SetTooltipText(text);
    if (GWindow* window = GetWindow(); window != nullptr && window->GetHoverWidget() == this)
        window->ShowTooltip(this);
}

void GCommandButton::OnMouseEnter()
{
    // An empty button shows the refusal cursor and sends no pointer code; Hover stays as it was.
    if (Command < 0 || IconFrame == 0)
    {
        SetCursor(kCursorEmpty, 0);
        return;
    }
    SetCursor(kCursorArrow, 0);
    Hover = true;
    MarkDirty();
    NotifyParents(ButtonCode::PointerEntered, 0);
}

void GCommandButton::OnMouseDown(int button, int, int)
{
    if (Command < 0 || IconFrame == 0)
        return;
    if (button == 0)
    {
        // An unavailable button still goes down and captures the mouse, so it looks pressed and
        // gets its release, but the press code is held back.
        Pressed = true;
        SetCapture();
        MarkDirty();
        if (!Unavailable)
            NotifyParents(ButtonCode::LeftPress, uint32(Command));
    }
    else if (button == 2)
    {
        // Right presses only have a pressed state on buttons with a badge, where the release
        // matters too. Without a badge the code is sent at once and nothing is captured.
        if (BadgeBox != 0)
        {
            Pressed = true;
            SetCapture();
            MarkDirty();
        }
        // With a badge there must be something to take back: at a count of 0 the button goes down
        // but no code is sent.
        if (BadgeBox == 0 || Count > 0)
            NotifyParents(ButtonCode::RightPress, uint32(Command));
    }
}

void GCommandButton::OnMouseUp(int button, int x, int y)
{
    // A release counts only after a press taken by this button, which also ensures that the
    // capture released below is its own. Right releases need the badge, matching OnMouseDown.
    if (Command < 0 || IconFrame == 0 || !Pressed || (button == 2 && BadgeBox == 0) ||
        (button != 0 && button != 2))
        return;
    // Releasing outside ends the press without a code, which lets the player back out. Unlike the
    // press, the release does not look at Unavailable.
    Hover = Inside(x, y);
    Pressed = false;
    ReleaseCapture();
    MarkDirty();
    if (Hover)
        NotifyParents(button == 0 ? ButtonCode::Click : ButtonCode::RightClick, uint32(Command));
}

void GCommandButton::OnMouseMove(int x, int y)
{
    if (Command >= 0 && IconFrame != 0)
        GGenericButton::OnMouseMove(x, y);
}

int32 GCommandButton::CurrentIconGlyph() const
{
    if (Command < 0)
        return -1;
    // The second state's normal, pressed and hover glyphs follow the first three, so an offset of
    // 3 selects the set.
    const int32* set = SecondState ? Glyphs + 3 : Glyphs;
    // Pressed wins over hover, and a highlighted button looks pressed. A hover glyph of -1 falls
    // back to the normal one.
    if (Pressed || Highlight)
        return set[1];
    if (Hover && set[2] != -1)
        return set[2];
    return set[0];
}

void GCommandButton::Draw()
{
    // Without the game skin's command sheet the button has no picture.
    if (Frame == 0 || Sheet == 0)
        return;
    GILayout& layout = Layout();
    // The active-order background replaces the normal, pressed and hover ones alike; only the icon
    // still shows those states.
    if (ActiveOrder && Command >= 0)
        layout.SetImage(Frame, Sheet, kActiveOrderGlyph);
    else
        layout.SetImage(Frame, Sheet, Command >= 0 && IconFrame != 0 ? CurrentGlyph() : NormalGlyph);
    // The widget takes its size from the image just set, so this has to follow SetImage and come
    // before Width is used for the corner.
    int w = 0, h = 0;
    layout.GetSize(Frame, w, h);
    SetSize(w, h);
    if (IconFrame == 0)
        return;
    if (Command < 0)
    {
        layout.SetVisible(IconFrame, false);
        return;
    }
    layout.SetVisible(IconFrame, true);
    const int32 glyph = CurrentIconGlyph();
    if (glyph >= 0 && IconSheet != 0)
        layout.SetImage(IconFrame, IconSheet, glyph);
    // The icon set above may differ in size from the last one, and the overlay has to match it.
    if (OverlayFrame != 0)
        SizeToIcon(OverlayFrame);
    if (BadgeText != 0)
    {
        // Room enough for any 32-bit count: -2147483648 takes 11 characters and the end mark.
        char text[16];
        std::snprintf(text, sizeof text, "%d", Count);
        layout.SetTextA(BadgeText, GWidgetResources::GetFont(STD_FONT_SMALL), 0, text);
        layout.SetColor(BadgeText, Unavailable ? kUnavailableText : GetSkin().TooltipTextColor);
        // The badge and the icon share a parent, so the badge is raised to keep the icon from
        // covering it.
        layout.BringToFront(BadgeBox);
    }
    if (CornerFrame != 0 && IconSheet != 0)
    {
        layout.SetImage(CornerFrame, IconSheet, AutoMode ? kCornerAutoOn : kCornerAutoOff);
        layout.SetPosition(CornerFrame, Width - 9, 0);
    }
}

// --- GSimpleButton -------------------------------------------------------------

GSimpleButton::GSimpleButton()
{
    ClickSound = 0;
    HoverSound = 0;
}

void GSimpleButton::Create(uint32 sheet, int32 normal, int32 pressed, int32 hover, int32 idleGlyph,
                           const char* textKey)
{
    IdleGlyph = idleGlyph;
    // First, because the caption needs the button's frame as parent and its width for the middle.
    GButton::Create(sheet, normal, pressed, hover);
    if (textKey != nullptr && textKey[0] != 0)
    {
        Layout().CreateFrame(TextFrame, GFrameKinds::KindText, GetFrame(), Width / 2, -1, 0, 0, kTopLeft);
        Layout().SetText(TextFrame, GWidgetResources::GetFont(STD_FONT_SMALL), kCaptionCentred,
                         GLocalizer::Get().Lookup(textKey).CStr());
        Layout().SetColor(TextFrame, kCaptionColour);
    }
}

void GSimpleButton::SetCommand(int32 command, bool ownCode, int32 hotkeySlot, const GWideString& tooltip)
{
    Command = command;
    OwnCode = ownCode;
    MarkDirty();
    // An empty tooltip leaves the present one in place while the command and code still change.
    if (tooltip.IsEmpty())
        return;
    if (hotkeySlot != 0)
    {
        int scan = 0;
        uint8 modifiers = 0;
        HotkeyOfSlot(hotkeySlot, scan, modifiers);
        SetTooltip(tooltip.CStr(), scan, modifiers);
    }
    else
        SetTooltipText(tooltip.CStr());
}

void GSimpleButton::OnMouseEnter()
{
    if (Command < 0)
    {
        SetCursor(kCursorEmpty, 0);
        return;
    }
    SetCursor(kCursorArrow, 0);
    GGenericButton::OnMouseEnter();
}

void GSimpleButton::OnMouseDown(int button, int, int)
{
    if (button != 0 || Command < 0)
        return;
    Pressed = true;
    SetCapture();
    MarkDirty();
    // With command 7, an own code sends 7 with parameter 0; otherwise the left press code goes out
    // with parameter 7.
    NotifyParents(OwnCode ? uint32(Command) : ButtonCode::LeftPress, OwnCode ? 0 : uint32(Command));
}

void GSimpleButton::Draw()
{
    if (Frame == 0 || Sheet == 0)
        return;
    // Without a command the idle glyph is shown and the base drawing is skipped, so hover and
    // press have no picture.
    if (Command < 0)
    {
        Layout().SetImage(Frame, Sheet, IdleGlyph);
        int w = 0, h = 0;
        Layout().GetSize(Frame, w, h);
        SetSize(w, h);
        return;
    }
    // The caption drops one pixel, from -1 to 0, while the button is held under the pointer or
    // highlighted, and rises again when the pointer leaves.
    if (TextFrame != 0)
        Layout().SetPosition(TextFrame, Width / 2, ((Pressed && Hover) || Highlight) ? 0 : -1);
    GButton::Draw();
}
