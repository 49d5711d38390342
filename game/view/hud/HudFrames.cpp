/*
 * Keeps the frames that draw the status text, money, clock, balance bar, message lines and mission
 * overlays on the game view. Create makes the fixed frames and stores the parent under which
 * message lines and overlays are made later, on demand, so it has to run before the setters. For
 * messages and overlays the class remembers what each frame last showed and sends a text again
 * only when it differs. A frame id of 0 stands for "no frame", so whatever destroys an overlay
 * must clear both its ids and its remembered content, or the next update would skip work that a
 * new frame needs.
 */
#include "game/view/hud/HudFrames.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "engine/include/LayoutTypes.h"
#include "game/mission/Mission.h"
#include "game/world/state/SideColours.h"

namespace
{
constexpr uint32 kAlign = 5; // left | top

// The alignment codes of the text frames: 0 left, 1 right, 2 centred.
constexpr int kLeft = 0;
constexpr int kRight = 1;
constexpr int kCentre = 2;

uint32 MakeFrame(GILayout& layout, int kind, uint32 parent, int x, int y, int w, int h)
{
    uint32 frame = 0;
    layout.CreateFrame(frame, kind, parent, x, y, w, h, kAlign);
    return frame;
}
} // namespace

void GHudFrames::Create(GILayout& layout, uint32 parent, uint32 upperPanel, int32 width, int32 buttonPanelHeight)
{
    MessageParent = parent;
    // The x is the right edge of the text, since SetStatus aligns it right: at width 1024 it ends
    // at 1020. Place repeats this formula, so change both together.
    Status = MakeFrame(layout, GFrameKinds::KindText, parent, width - 4, buttonPanelHeight, 0, 0);
    Money = MakeFrame(layout, GFrameKinds::KindText, upperPanel, 114, 10, 0, 0);
    // The three clock parts meet around x 58: hours end at 56, the colon is centred on 58 and
    // minutes start at 60, so a change in digit width never moves the colon.
    Hours = MakeFrame(layout, GFrameKinds::KindText, upperPanel, 56, 10, 0, 0);
    Colon = MakeFrame(layout, GFrameKinds::KindText, upperPanel, 58, 9, 0, 0);
    Minutes = MakeFrame(layout, GFrameKinds::KindText, upperPanel, 60, 10, 0, 0);
    // The halves fill the background inside a 2 pixel border: 2 + 69 = 71 is where the right half
    // starts, 71 + 69 = 140 leaves 2 of the 142, and 11 - 2 - 2 gives the height 7.
    BalanceBack = MakeFrame(layout, GFrameKinds::KindImage, upperPanel, 54, 41, 142, 11);
    layout.SetColor(BalanceBack, kBalanceBackground);
    BalanceLeft = MakeFrame(layout, GFrameKinds::KindImage, BalanceBack, 2, 2, 69, 7);
    layout.SetColor(BalanceLeft, kBalanceLeft);
    BalanceRight = MakeFrame(layout, GFrameKinds::KindImage, BalanceBack, 71, 2, 69, 7);
    layout.SetColor(BalanceRight, kBalanceRight);
    // Only a starting rectangle and colour; SetBalance replaces both whenever the balance is
    // shown.
    BalanceBar = MakeFrame(layout, GFrameKinds::KindImage, BalanceBack, 2, 2, 69, 7);
    layout.SetColor(BalanceBar, 0xFFFFFFFFu);
    layout.SetVisible(BalanceBack, false);
}

void GHudFrames::Destroy(GILayout& layout)
{
    for (uint32 frame : MessageLines)
        layout.DestroyFrame(frame);
    // The two vectors run in parallel, one remembered text per frame, so they are emptied
    // together.
    MessageLines.clear();
    MessageTexts.clear();
    DestroyDialogBox(layout);
    DestroyInfoBar(layout);
    DestroyBanner(layout);
    // Children first.
    for (uint32* frame : {&BalanceBar, &BalanceRight, &BalanceLeft, &BalanceBack, &Minutes, &Colon, &Hours, &Money,
                          &Status})
    {
        // The zero check and the reset let Destroy run before Create or twice without destroying
        // an id again.
        if (*frame != 0)
            layout.DestroyFrame(*frame);
        *frame = 0;
    }
}

void GHudFrames::Place(GILayout& layout, int32 width, int32 buttonPanelHeight)
{
    if (Status != 0)
        layout.SetPosition(Status, width - 4, buttonPanelHeight);
}

void GHudFrames::SetStatus(GILayout& layout, uint32 font, const GBaseString<GWChar>& text)
{
    layout.SetText(Status, font, kRight, text.CStr());
}

void GHudFrames::SetClock(GILayout& layout, uint32 font, const GameViewRules::GClockReading& clock)
{
    char text[8];
    // Pads to two digits, so 7 hours reads "07".
    std::snprintf(text, sizeof text, "%.2d", clock.Hours);
    layout.SetTextA(Hours, font, kRight, text);
    layout.SetTextA(Colon, font, kCentre, clock.Colon ? ":" : "");
    std::snprintf(text, sizeof text, "%.2d", clock.Minutes);
    layout.SetTextA(Minutes, font, kLeft, text);
}

void GHudFrames::SetBalance(GILayout& layout, bool shown, float balance)
{
    layout.SetVisible(BalanceBack, shown);
    if (!shown)
        return;
    const GameViewRules::GBalanceBar bar = GameViewRules::PlaceBalanceBar(balance);
    layout.SetRect(BalanceBar, bar.Rect.X, bar.Rect.Y, bar.Rect.Width, bar.Rect.Height);
    layout.SetColor(BalanceBar, bar.Colour);
}

void GHudFrames::Show(GILayout& layout, bool visible)
{
    for (uint32 frame : {Status, Money, Hours, Colon, Minutes})
        if (frame != 0)
            layout.SetVisible(frame, visible);
    // The balance is only hidden here, not shown again: whether it belongs on screen is decided by
    // SetBalance, whose next call with shown set brings it back.
    if (!visible && BalanceBack != 0)
        layout.SetVisible(BalanceBack, false);
}

void GHudFrames::SetMessageLines(GILayout& layout, uint32 font, const std::vector<GMessageLine>& lines, bool shown)
{
    // The pool grows to the largest number of lines seen and shrinks only in Destroy. After five
    // lines and then two, five frames remain and the last three are hidden.
    while (MessageLines.size() < lines.size())
    {
        MessageLines.push_back(MakeFrame(layout, GFrameKinds::KindText, MessageParent, 0, 0, 0, 0));
        MessageTexts.emplace_back();
    }
    for (size_t i = 0; i < MessageLines.size(); ++i)
    {
        const uint32 frame = MessageLines[i];
        if (i >= lines.size())
        {
            layout.SetVisible(frame, false);
            continue;
        }
        const GMessageLine& line = lines[i];
        layout.SetPosition(frame, GMission::kMessageX, line.Y);
        // A new frame has an empty remembered text, and the length test makes sure its font and
        // alignment are sent even if the line is empty too. A hidden frame keeps its remembered
        // text, so reuse with the same words sends nothing.
        if (MessageTexts[i].GetLength() == 0 || !(MessageTexts[i] == line.Text))
        {
            layout.SetText(frame, font, kLeft, line.Text.CStr());
            MessageTexts[i] = line.Text;
        }
        // The line's own top byte is dropped for the current alpha: alpha 0x80 with colour
        // 0xFF112233 gives 0x80112233.
        layout.SetColor(frame, (GMission::MessageAlpha(line) << 24) | (line.Colour & 0x00FFFFFFu));
        layout.SetVisible(frame, shown);
    }
}

namespace
{
// The overlays' boxes: translucent grey, 500 pixels wide from x 240, their
// texts centred on x 490.
constexpr uint32 kOverlayBoxColour = 0x705F5F5Fu;
// Must equal the top byte of kOverlayBoxColour: the dialog box fades from this value, while the
// information bar and the banner use the packed colour directly.
constexpr uint32 kOverlayBoxAlpha = 0x70u;
constexpr int32 kOverlayBoxX = 240;
constexpr int32 kOverlayBoxWidth = 500;
// The middle of the box: 240 + 500 / 2.
constexpr int32 kOverlayCentreX = 490;
constexpr int32 kInfoBarHeight = 21;
constexpr int32 kBannerY = 23;
constexpr int32 kBannerHeight = 44;
constexpr int32 kDialogBoxY = 23;
constexpr int32 kDialogTextY = 28;
constexpr int32 kDialogLineStep = 18;
// Room for three lines of 18, so shorter dialogs share one box height.
constexpr int32 kDialogMinHeight = 54;
constexpr int32 kDialogTextX = 245;
constexpr int32 kDialogTextXBesidePortrait = 295;
constexpr uint32 kDialogNameColour = 0xFFFFFF3Fu;
constexpr uint32 kOverlayTextColour = 0xFFFFFFFFu;

void DestroyOverlayFrame(GILayout& layout, uint32& frame)
{
    if (frame != 0)
        layout.DestroyFrame(frame);
    frame = 0;
}

uint32 WithAlpha(uint32 colour, uint32 alpha) { return (alpha << 24) | (colour & 0x00FFFFFFu); }
} // namespace

void GHudFrames::DestroyDialogBox(GILayout& layout)
{
    for (uint32& frame : DialogTexts)
        DestroyOverlayFrame(layout, frame);
    DestroyOverlayFrame(layout, DialogPortrait);
    DestroyOverlayFrame(layout, DialogBox);
    DialogShownLines.clear();
    DialogShownPortrait = -1;
}

void GHudFrames::DestroyInfoBar(GILayout& layout)
{
    DestroyOverlayFrame(layout, InfoText);
    DestroyOverlayFrame(layout, InfoBack);
    // Forgetting the text is what makes a rebuilt bar receive it again, since SetMissionOverlays
    // sends it only on a difference.
    InfoShownText = GBaseString<GWChar>();
}

void GHudFrames::DestroyBanner(GILayout& layout)
{
    for (uint32& frame : BannerTexts)
        DestroyOverlayFrame(layout, frame);
    DestroyOverlayFrame(layout, BannerBack);
    // The remembered colours may stay: a non-empty line now differs from the emptied text, and
    // that difference resends text and colour together.
    BannerShownLines[0] = BannerShownLines[1] = GBaseString<GWChar>();
}

bool GHudFrames::ShowsDialogOf(const GMission& mission) const
{
    // The frames hold the name (when there is one) and then the lines.
    const size_t named = mission.DialogName.GetLength() > 0 ? 1 : 0;
    // Comparing the sizes first keeps the indexing below in range. With a name and two lines there
    // are three entries, and line i sits at entry 1 + i.
    if (DialogShownLines.size() != named + mission.DialogLines.size())
        return false;
    if (named != 0 && !(DialogShownLines[0] == mission.DialogName))
        return false;
    for (size_t i = 0; i < mission.DialogLines.size(); ++i)
        if (!(DialogShownLines[named + i] == mission.DialogLines[i]))
            return false;
    return true;
}

void GHudFrames::BuildDialogBox(GILayout& layout, uint32 font, uint32 portraits, const GMission& mission)
{
    // Also empties DialogShownLines, which the code below fills by appending.
    DestroyDialogBox(layout);
    const int32 top = mission.OverlayTop;
    const bool named = mission.DialogName.GetLength() > 0;
    const int32 lineCount = int32(mission.DialogLines.size());
    // The name shares the first line's row and adds no height. Two lines need 36, raised to 54,
    // for a box of 66; four lines need 72, for a box of 84.
    const int32 height = std::max(kDialogLineStep * lineCount, kDialogMinHeight);
    DialogBox = MakeFrame(layout, GFrameKinds::KindImage, MessageParent, kOverlayBoxX, top + kDialogBoxY,
                          kOverlayBoxWidth, height + 12);
    int32 x = kDialogTextX;
    if (mission.DialogPortrait >= 0 && portraits != 0)
    {
        DialogPortrait = MakeFrame(layout, GFrameKinds::KindImage, MessageParent, kDialogTextX, top + kDialogTextY, 0, 0);
        layout.SetImage(DialogPortrait, portraits, mission.DialogPortrait);
        x = kDialogTextXBesidePortrait;
    }
    int32 next = 0;
    if (named)
    {
        DialogTexts[next] = MakeFrame(layout, GFrameKinds::KindText, MessageParent, x, top + kDialogTextY, 0, 0);
        layout.SetText(DialogTexts[next], font, kLeft, mission.DialogName.CStr());
        DialogShownLines.push_back(mission.DialogName);
        ++next;
    }
    for (int32 i = 0; i < lineCount && next < kDialogFrames; ++i, ++next)
    {
        // The first line continues after the name on the same row: with x 295 and a name 60 wide
        // it starts at 355, while later lines return to 295.
        const int32 lineX = x + (i == 0 && named ? mission.DialogNameWidth : 0);
        DialogTexts[next] =
            MakeFrame(layout, GFrameKinds::KindText, MessageParent, lineX, top + kDialogTextY + kDialogLineStep * i, 0, 0);
        layout.SetText(DialogTexts[next], font, kLeft, mission.DialogLines[size_t(i)].CStr());
        DialogShownLines.push_back(mission.DialogLines[size_t(i)]);
    }
    // Records the requested portrait even when no portrait frame was made for lack of an image
    // sheet; otherwise the comparison in SetMissionOverlays would rebuild the box on each call.
    DialogShownPortrait = mission.DialogPortrait;
}

void GHudFrames::SetMissionOverlays(GILayout& layout, uint32 font, uint32 portraits, const GMission& mission, bool shown)
{
    const int32 top = mission.OverlayTop;
    // Taken before the stored top is overwritten, because the dialog box and the information bar
    // both need it: their positions are fixed when their frames are made, so a move means building
    // them again.
    const bool moved = top != OverlayShownTop;
    OverlayShownTop = top;

    // The dialog box, built again when its lines, its speaker or the
    // overlay top change; its alpha follows the entry's fade.
    if (!mission.IsDialogShown())
        DestroyDialogBox(layout);
    else
    {
        if (DialogBox == 0 || moved || DialogShownPortrait != mission.DialogPortrait || !ShowsDialogOf(mission))
            BuildDialogBox(layout, font, portraits, mission);
        // Sent on each call because the fade changes without a rebuild. The box scales from 0x70
        // and the portrait and texts from 0xFF, which keeps the box translucent behind them.
        layout.SetColor(DialogBox, WithAlpha(kOverlayBoxColour, mission.DialogAlpha(kOverlayBoxAlpha)));
        layout.SetVisible(DialogBox, shown);
        const uint32 alpha = mission.DialogAlpha(0xFFu);
        if (DialogPortrait != 0)
        {
            layout.SetColor(DialogPortrait, WithAlpha(0xFFFFFFFFu, alpha));
            layout.SetVisible(DialogPortrait, shown);
        }
        const bool named = mission.DialogName.GetLength() > 0;
        for (int32 i = 0; i < kDialogFrames; ++i)
            if (DialogTexts[i] != 0)
            {
                // Frame 0 holds the name only when there is one; without a name it is the first
                // ordinary line.
                const uint32 colour = named && i == 0 ? kDialogNameColour : kOverlayTextColour;
                layout.SetColor(DialogTexts[i], WithAlpha(colour, alpha));
                layout.SetVisible(DialogTexts[i], shown);
            }
    }

    // The information bar: one centred line under the overlay top.
    if (mission.InfoText.GetLength() == 0)
        DestroyInfoBar(layout);
    else
    {
        if (InfoBack == 0 || moved)
        {
            DestroyInfoBar(layout);
            InfoBack = MakeFrame(layout, GFrameKinds::KindImage, MessageParent, kOverlayBoxX, top, kOverlayBoxWidth,
                                 kInfoBarHeight);
            layout.SetColor(InfoBack, kOverlayBoxColour);
            InfoText = MakeFrame(layout, GFrameKinds::KindText, MessageParent, kOverlayCentreX, top + 2, 0, 0);
            layout.SetColor(InfoText, kOverlayTextColour);
        }
        if (!(InfoShownText == mission.InfoText))
        {
            layout.SetText(InfoText, font, kCentre, mission.InfoText.CStr());
            InfoShownText = mission.InfoText;
        }
        layout.SetVisible(InfoBack, shown);
        layout.SetVisible(InfoText, shown);
    }

    // The banner: two centred lines in their players' colours at the top.
    if (mission.BannerLines[0].GetLength() == 0 && mission.BannerLines[1].GetLength() == 0)
        DestroyBanner(layout);
    else
    {
        // The banner's y does not depend on the overlay top, so unlike the other two overlays it
        // ignores moved.
        if (BannerBack == 0)
        {
            BannerBack =
                MakeFrame(layout, GFrameKinds::KindImage, MessageParent, kOverlayBoxX, kBannerY, kOverlayBoxWidth, kBannerHeight);
            layout.SetColor(BannerBack, kOverlayBoxColour);
            BannerTexts[0] = MakeFrame(layout, GFrameKinds::KindText, MessageParent, kOverlayCentreX, kBannerY + 2, 0, 0);
            BannerTexts[1] = MakeFrame(layout, GFrameKinds::KindText, MessageParent, kOverlayCentreX, kBannerY + 23, 0, 0);
        }
        for (int32 i = 0; i < 2; ++i)
        {
            const GBaseString<GWChar>& line = mission.BannerLines[i];
            // The colour is compared as well, so a line with unchanged words still updates when
            // its player colour changes.
            if (!(BannerShownLines[i] == line) || BannerShownColours[i] != mission.BannerColours[i])
            {
                layout.SetText(BannerTexts[i], font, kCentre, line.CStr());
                layout.SetColor(BannerTexts[i], PackedSideColour(mission.BannerColours[i]));
                BannerShownLines[i] = line;
                BannerShownColours[i] = mission.BannerColours[i];
            }
            layout.SetVisible(BannerTexts[i], shown);
        }
        layout.SetVisible(BannerBack, shown);
    }
}
