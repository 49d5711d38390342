#pragma once
// The HUD's own 2D frames on the in-game screen: the status text at the top
// right, the clock (hours, colon, minutes) and the money text of the upper
// panel at the top left, and the balance scale with its bar. The game view
// creates them once with the HUD, places them again when the screen's size
// changes and fills them every frame.

#include <vector>

#include "core/templates/BaseString.h"
#include "game/view/mission/GameViewRules.h"

class GILayout;
class GMission;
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

    // The mission's dialog box (background, speaker's portrait, name and
    // lines, fading with its entry), its information bar and its banner,
    // each placed from the overlay top. Frames exist only while their text
    // is up; font is the text font, portraits the dialog portrait sheet.
    void SetMissionOverlays(GILayout& layout, uint32 font, uint32 portraits, const GMission& mission, bool shown);
    uint32 GetDialogBoxFrame() const { return DialogBox; }
    uint32 GetDialogPortraitFrame() const { return DialogPortrait; }
    uint32 GetDialogTextFrame(int32 index) const { return DialogTexts[size_t(index)]; }
    uint32 GetInfoBarFrame() const { return InfoBack; }
    uint32 GetInfoTextFrame() const { return InfoText; }
    uint32 GetBannerFrame() const { return BannerBack; }
    uint32 GetBannerTextFrame(int32 index) const { return BannerTexts[size_t(index)]; }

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

    static constexpr int32 kDialogFrames = 16;
    uint32 DialogBox = 0;
    uint32 DialogPortrait = 0;
    uint32 DialogTexts[kDialogFrames] = {};
    uint32 InfoBack = 0;
    uint32 InfoText = 0;
    uint32 BannerBack = 0;
    uint32 BannerTexts[2] = {};
    // What the overlays were built from: they are built again only when
    // it changes.
    std::vector<GBaseString<GWChar>> DialogShownLines;
    int32 DialogShownPortrait = -1;
    int32 OverlayShownTop = 0;
    GBaseString<GWChar> InfoShownText;
    GBaseString<GWChar> BannerShownLines[2];
    int32 BannerShownColours[2] = {};

    void DestroyDialogBox(GILayout& layout);
    void DestroyInfoBar(GILayout& layout);
    void DestroyBanner(GILayout& layout);
    void BuildDialogBox(GILayout& layout, uint32 font, uint32 portraits, const GMission& mission);
    // Whether the box's frames show the mission's dialog as it is now.
    bool ShowsDialogOf(const GMission& mission) const;
};
