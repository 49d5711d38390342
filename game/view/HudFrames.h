#pragma once
// The HUD's own 2D frames on the in-game screen: the status text at the top
// right, the clock (hours, colon, minutes) and the money text of the upper
// panel at the top left, and the balance scale with its bar. The game view
// creates them once with the HUD, places them again when the screen's size
// changes and fills them every frame.

#include <vector>

#include "core/templates/BaseString.h"
#include "game/view/GameViewRules.h"

class GILayout;
struct GMessageLine;

class GHudFrames
{
public:
    static constexpr uint32 kBalanceBackground = 0xFF000000u;
    static constexpr uint32 kBalanceLeft = 0xFFAFAFAFu;
    static constexpr uint32 kBalanceRight = 0xFF2F2F2Fu;

    // Frames under parent for a screen width wide; upperPanel is the upper
    // panel's frame the clock, money and balance sit in (parent when none).
    void Create(GILayout& layout, uint32 parent, uint32 upperPanel, int32 width, int32 buttonPanelHeight);
    void Destroy(GILayout& layout);
    // The status text keeps to the right edge, below the button panel.
    void Place(GILayout& layout, int32 width, int32 buttonPanelHeight);

    void SetStatus(GILayout& layout, uint32 font, const GBaseString<GWChar>& text);
    void SetClock(GILayout& layout, uint32 font, const GameViewRules::GClockReading& clock);
    // Hidden unless shown; the bar placed for the balance value.
    void SetBalance(GILayout& layout, bool shown, float balance);
    // Hiding takes every frame away; showing brings back all but the
    // balance's, which SetBalance manages.
    void Show(GILayout& layout, bool visible);

    // The mission's fading message lines, one text frame each at the line's
    // place in its colour and fade; hidden lines keep their frames.
    void SetMessageLines(GILayout& layout, uint32 font, const std::vector<GMessageLine>& lines, bool shown);
    int32 GetMessageLineCount() const { return int32(MessageLines.size()); }
    uint32 GetMessageLineFrame(int32 index) const { return MessageLines[size_t(index)]; }

    uint32 GetStatusFrame() const { return Status; }
    uint32 GetHoursFrame() const { return Hours; }
    uint32 GetColonFrame() const { return Colon; }
    uint32 GetMinutesFrame() const { return Minutes; }
    uint32 GetMoneyFrame() const { return Money; }
    uint32 GetBalanceFrame() const { return BalanceBack; }
    uint32 GetBalanceBar() const { return BalanceBar; }

private:
    uint32 Status = 0;
    uint32 Hours = 0;
    uint32 Colon = 0;
    uint32 Minutes = 0;
    uint32 Money = 0;
    uint32 BalanceBack = 0;
    uint32 BalanceLeft = 0;
    uint32 BalanceRight = 0;
    uint32 BalanceBar = 0;
    uint32 MessageParent = 0;
    std::vector<uint32> MessageLines;
    // What each line frame shows: a text is drawn into an image only when
    // it changes, not every frame.
    std::vector<GBaseString<GWChar>> MessageTexts;
};
