#pragma once
// The HUD's two button classes. GCommandButton is an icon button with a hot
// key: an icon frame over the button's background, the active-order
// background, a second state with its own glyphs and tooltip, a count
// badge, a corner marker for the automatic mode, a grey overlay while the
// command is unavailable and a clock sector while it recharges. The command
// grid, the buy panel and the skill panel are made of them. GSimpleButton
// is a small button with an optional centred caption that sends either
// "TB00" or a code of its own (the pause, play and menu buttons).
//
// Codes (GWidget::NotifyParents), with the button's command as parameter:
// "TB00" left press (not while unavailable), "UB00" left release inside,
// "WB00" right press (not on a badge counting 0 or less), "YB00" right
// release inside while a badge shows; "VB00"/"XB00" pointer in and out.

#include "core/templates/BaseString.h"
#include "gui/Button.h"

struct GCommandInfo;

class GCommandButton : public GButton
{
public:
    static constexpr uint32 kOverlayColour = 0xB0404040u;
    static constexpr uint32 kUnavailableText = 0xFFCA4324u;
    static constexpr int32 kActiveOrderGlyph = 4;
    static constexpr int32 kCornerAutoOn = 201;
    static constexpr int32 kCornerAutoOff = 200;
    static constexpr int32 kBadgeSize = 16;

    GCommandButton();
    ~GCommandButton() override;

    // Stores the code, glyphs and texts; the first set-up creates the widget
    // on the command sheet with its icon frame. iconSheet 0: the command
    // sheet for a command of 0 or more, else none.
    void Setup(int32 command, int32 hotkeySlot, int32 normal, int32 pressed, int32 hover, uint32 iconSheet,
               const GWideString& tooltip, const GWideString& secondTooltip, int32 normal2, int32 pressed2,
               int32 hover2, bool cornerMarker);
    // The background the first set-up creates the widget with (by default
    // glyphs 1, 3, 2 of the command sheet); only before that set-up.
    void SetBackground(uint32 sheet, int32 normal, int32 pressed, int32 hover);
    // The record's badge flag, then its set-up.
    void SetCommand(const GCommandInfo& info);
    void SetMarked(bool marked);
    // The second state only when all three second-state glyphs are set.
    void SetToggled(bool on);
    void SetCountBadge(bool on);
    void SetCount(int32 count);
    void SetUnavailable(bool on);
    void SetClockVisible(bool on);
    // Below 1.0 the button becomes unavailable; 1.0 keeps the flag as it is.
    void SetProgress(float fraction);
    void SetAutoMode(bool on);

    void SetTooltip(const GWChar* text, int hotKeyScanCode, uint8 modifiers) override;
    void SetTooltipText(const GWChar* text) override;
    void OnMouseDown(int button, int x, int y) override;
    void OnMouseUp(int button, int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseEnter() override;
    void Draw() override;

    int32 GetCommand() const { return Command; }
    int32 GetCount() const { return Count; }
    bool HasBadge() const { return BadgeBox != 0; }
    bool IsToggled() const { return SecondState; }
    bool IsMarked() const { return ActiveOrder; }
    bool IsUnavailable() const { return Unavailable; }
    bool IsAutoMode() const { return AutoMode; }
    bool HasCorner() const { return CornerFrame != 0; }
    bool HasOverlay() const { return OverlayFrame != 0; }
    bool HasClock() const { return ClockFrame != 0; }
    uint32 GetIconFrame() const { return IconFrame; }
    uint32 GetClockFrame() const { return ClockFrame; }
    uint32 GetBadgeText() const { return BadgeText; }
    uint32 GetBadgeBox() const { return BadgeBox; }
    // The icon glyph Draw shows now (-1 without a command).
    int32 CurrentIconGlyph() const;
    const GWideString& GetTooltip() const { return Tooltip; }

private:
    void FollowUnavailable();
    void DestroyFrame(uint32& frame);
    void SizeToIcon(uint32 frame);

    uint32 IconFrame = 0;
    uint32 CornerFrame = 0;
    uint32 OverlayFrame = 0;
    uint32 ClockFrame = 0;
    uint32 IconSheet = 0;
    GWideString SecondTooltip;
    GWideString Tooltip;
    int32 Glyphs[6] = {-1, -1, -1, -1, -1, -1};
    int32 Count = 0;
    float Progress = 1.0f;
    uint32 BadgeBox = 0;
    uint32 BadgeText = 0;
    bool SecondState = false;
    bool ActiveOrder = false;
    bool AutoMode = false;
    bool Unavailable = false;
    int32 Command = -1;
    uint32 BackgroundSheet = 0;
    int32 Background[3] = {1, 3, 2};
};

class GSimpleButton : public GButton
{
public:
    static constexpr uint32 kCaptionColour = 0xFFCCAA20u;

    GSimpleButton();
    // The images and the caption (textKey looked up; empty or null: none).
    void Create(uint32 sheet, int32 normal, int32 pressed, int32 hover, int32 idleGlyph, const char* textKey);
    // ownCode: a press sends the command itself instead of "TB00". The
    // tooltip replaces the button's when not empty, with the key of the
    // binding slot (0: none).
    void SetCommand(int32 command, bool ownCode, int32 hotkeySlot, const GWideString& tooltip);
    void OnMouseDown(int button, int x, int y) override;
    void OnMouseEnter() override;
    void Draw() override;
    int32 GetCommand() const { return Command; }
    // The caption's text frame (0: none), centred on the button's middle.
    uint32 GetCaptionFrame() const { return TextFrame; }

private:
    int32 IdleGlyph = -1;
    bool OwnCode = false;
    uint32 TextFrame = 0;
    int32 Command = -1;
};

// The key and modifiers a binding slot holds, for the tooltips: the front
// end sets the current profile's; without one (and for slot 0) no key.
using GHotkeyLookup = void (*)(int32 slot, int& scanCode, uint8& modifiers);
void SetHotkeyLookup(GHotkeyLookup lookup);
void HotkeyOfSlot(int32 slot, int& scanCode, uint8& modifiers);
