// The mission's side of the multiplayer rules: their messages, the
// information bar and the countdown's banner.

#include "game/mission/Mission.h"

void GMission::AddRuleMessage(const GBaseString<GWChar>& text, int32 colour) { AddMessage(text, colour); }

void GMission::SetRuleInfoText(const GBaseString<GWChar>& text) { SetInfoText(text); }

void GMission::SetBannerLines(const GBaseString<GWChar>& line1, const GBaseString<GWChar>& line2, int32 colour1,
                              int32 colour2)
{
    // Two empty lines leave the banner as it is.
    if (line1.GetLength() == 0 && line2.GetLength() == 0)
        return;
    auto cut = [](const GBaseString<GWChar>& line) {
        return line.GetLength() > uint32(kOverlayTextLimit) ? GMissionText(line.CStr(), kOverlayTextLimit) : line;
    };
    BannerLines[0] = cut(line1);
    BannerLines[1] = cut(line2);
    BannerColours[0] = colour1;
    BannerColours[1] = colour2;
}
