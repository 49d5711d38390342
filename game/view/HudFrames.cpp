/*
 * Builds the heads-up display from layout frames and keeps them up to date: status text, money,
 * clock, balance bar and message lines. Create comes first, because the setters pass the stored
 * handles to the layout without checking them. Message frames are not made there but in
 * SetMessageLines, as lines need them. Destroy clears the handles to 0, the value Place and Show
 * take as no frame.
 */
#include "game/view/HudFrames.h"

#include <cstdio>
#include <initializer_list>

#include "engine/include/LayoutTypes.h"
#include "game/mission/Mission.h"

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
    // Kept because SetMessageLines makes its frames later and needs the same parent.
    MessageParent = parent;
    Status = MakeFrame(layout, GFrameKinds::KindText, parent, width - 4, buttonPanelHeight, 0, 0);
    Money = MakeFrame(layout, GFrameKinds::KindText, upperPanel, 114, 10, 0, 0);
    Hours = MakeFrame(layout, GFrameKinds::KindText, upperPanel, 56, 10, 0, 0);
    Colon = MakeFrame(layout, GFrameKinds::KindText, upperPanel, 58, 9, 0, 0);
    Minutes = MakeFrame(layout, GFrameKinds::KindText, upperPanel, 60, 10, 0, 0);
    // The two halves fill the back inside a margin of 2: 2 + 69 = 71 starts the right half, which
    // ends at 140 of 142.
    BalanceBack = MakeFrame(layout, GFrameKinds::KindImage, upperPanel, 54, 41, 142, 11);
    layout.SetColor(BalanceBack, kBalanceBackground);
    BalanceLeft = MakeFrame(layout, GFrameKinds::KindImage, BalanceBack, 2, 2, 69, 7);
    layout.SetColor(BalanceLeft, kBalanceLeft);
    BalanceRight = MakeFrame(layout, GFrameKinds::KindImage, BalanceBack, 71, 2, 69, 7);
    layout.SetColor(BalanceRight, kBalanceRight);
    BalanceBar = MakeFrame(layout, GFrameKinds::KindImage, BalanceBack, 2, 2, 69, 7);
    layout.SetColor(BalanceBar, 0xFFFFFFFFu);
    // Stays hidden until SetBalance is called with shown set.
    layout.SetVisible(BalanceBack, false);
}

void GHudFrames::Destroy(GILayout& layout)
{
    for (uint32 frame : MessageLines)
        layout.DestroyFrame(frame);
    // Both lists are emptied together, since a text and its frame share an index.
    MessageLines.clear();
    MessageTexts.clear();
    // Children first.
    for (uint32* frame : {&BalanceBar, &BalanceRight, &BalanceLeft, &BalanceBack, &Minutes, &Colon, &Hours, &Money,
                          &Status})
    {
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
    std::snprintf(text, sizeof text, "%.2d", clock.Hours);
    layout.SetTextA(Hours, font, kRight, text);
    // An unlit colon is an empty text, so blinking leaves the frame's visibility to Show and the
    // digits in place.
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
    // Hiding takes the balance bar along, but showing does not bring it back; that waits for the
    // next SetBalance.
    if (!visible && BalanceBack != 0)
        layout.SetVisible(BalanceBack, false);
}

void GHudFrames::SetMessageLines(GILayout& layout, uint32 font, const std::vector<GMessageLine>& lines, bool shown)
{
    // The pool only grows here; frames beyond the current lines are hidden below and reused later.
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
        // Text is set again only when it differs from the remembered copy. An empty copy always
        // passes, so a new frame gets its text and font on first use.
        if (MessageTexts[i].GetLength() == 0 || !(MessageTexts[i] == line.Text))
        {
            layout.SetText(frame, font, kLeft, line.Text.CStr());
            MessageTexts[i] = line.Text;
        }
        // The fade replaces the top byte of the line's colour: alpha 0x80 with colour 0xFF112233
        // gives 0x80112233.
        layout.SetColor(frame, (GMission::MessageAlpha(line) << 24) | (line.Colour & 0x00FFFFFFu));
        layout.SetVisible(frame, shown);
    }
}
