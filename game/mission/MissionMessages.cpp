// The message log, the information bar, random names, and the mission's
// presentation without a screen.

#include <cstdio>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "game/logic/rules/MinimapLayout.h"
#include "game/mission/Mission.h"
#include "game/mission/VoiceLength.h"
#include "game/units/roster/WorldHeroes.h"
#include "game/world/base/HeroInfo.h"
#include "game/world/base/World.h"

namespace
{
// Turns text into short-lived message lines and a history list, holds the information text and the
// overlay offset, and gives plain answers for a mission that runs without a screen. AddMessage
// wraps a text through Presentation, scrolls the older lines and appends the new ones, while
// AgeMessageLog counts their Life down and removes them. The history keeps unwrapped texts and
// drops its oldest entry at the limit. LoadInfoText goes through SetInfoText, so a loaded text
// gets the same length limit as a new one.
constexpr uint32 kMessageColours[7] = {0xFFFFFFFF, 0xFFFF3F3F, 0xFFFFFF3F, 0xFF3FFF3F,
                                       0xFF3FFFFF, 0xFFAFAFAF, 0xFFCCAA20};
// The picture-in-picture window stays put for a letterbox bar this high.
constexpr int32 kWindowClearance = 66;
} // namespace

// --- Presentation without a screen ------------------------------------------------------

void GMissionPresentationWithoutScreen::WrapText(const GMissionText& text, int32, bool, std::vector<GMissionText>& lines)
{
    // The width is ignored, so a text stays one line. An empty text gives no line, and AddMessage
    // then leaves it out of the history too.
    if (text.GetLength() > 0)
        lines.push_back(text);
}

int32 GMissionPresentationWithoutScreen::TextWidth(const GMissionText&)
{
    return 0;
}

bool GMissionPresentationWithoutScreen::GetSoundLength(const char* path, float& seconds)
{
    // From the file's header, with or without a sound system: the dialog
    // rule makes lock-step frames of it.
    return ReadVoiceLength(path, seconds);
}

void GMissionPresentationWithoutScreen::PlaySound2D(const char*, int32)
{
}

void GMissionPresentationWithoutScreen::PlaySound3D(const char*, float, float, float)
{
}

void GMissionPresentationWithoutScreen::SetMusicVolume(float)
{
}

double GMissionPresentationWithoutScreen::Now()
{
    return 0.0;
}

int32 GMissionPresentationWithoutScreen::Random15()
{
    // Its own sequence: nothing it draws reaches the game state.
    Seed = Seed * 214013u + 2531011u;
    // Bits 16 to 30 of the state give 0 to 32767. From a Seed of 0 the state becomes 2531011, and
    // the draw is 2531011 >> 16 = 38.
    return int32((Seed >> 16) & 0x7FFF);
}

// --- Message log ---------------------------------------------------------------

uint32 GMission::GetMessageColor(int32 index)
{
    if (index < 0 || index > 6)
    {
        GLogger::Warning("Invalid coloridx.");
        index = 0;
    }
    return kMessageColours[index];
}

uint32 GMission::MessageAlpha(const GMessageLine& line)
{
    // The last 19 steps of Life fade the line: Life 10 gives 10 * 255 / 20 = 127. Otherwise the
    // colour's own top byte counts, also for Life 0.
    if (line.Life >= 1 && line.Life < 20)
        return uint32(line.Life) * 255u / 20u;
    return line.Colour >> 24;
}

void GMission::ScrollMessageLog(int32 dy)
{
    // Makes room for exactly one line. The test is for equality, so a line must not be appended
    // without this call before it, or the list could grow past the limit.
    if (int32(MessageLines.size()) == kMessageLines)
        MessageLines.erase(MessageLines.begin());
    for (GMessageLine& line : MessageLines)
        line.Y += dy;
}

void GMission::AddMessage(const GMissionText& text, int32 colour, bool bold)
{
    std::vector<GMissionText> lines;
    Presentation->WrapText(text, kMessageWidth, bold, lines);
    const uint32 packed = GetMessageColor(colour);
    for (const GMissionText& part : lines)
    {
        ScrollMessageLog(-kMessageStep);
        GMessageLine line;
        line.Text = part;
        line.Colour = packed;
        line.Bold = bold;
        line.Life = kMessageLife;
        line.Y = kMessageY;
        MessageLines.push_back(line);
    }
    if (lines.empty())
        return;
    // The dropped count keeps entries identifiable: index plus GameMessagesDropped stays the same
    // for an entry when the front one goes.
    if (int32(GameMessages.size()) == kGameMessageLimit)
    {
        GameMessages.erase(GameMessages.begin());
        ++GameMessagesDropped;
    }
    GameMessages.push_back(GGameMessage{text, packed});
    GLogger::Message(1, "FadingMessage: '%s'.", GBaseString<char>(text).CStr());
}

void GMission::AddBlankMessageLine()
{
    ScrollMessageLog(-kMessageStep);
    GMessageLine line;
    line.Life = kMessageLife;
    line.Y = kMessageY;
    MessageLines.push_back(line);
}

void GMission::AgeMessageLog()
{
    for (size_t i = 0; i < MessageLines.size();)
    {
        GMessageLine& line = MessageLines[i];
        // A line whose Life is already 0 does not age and stays. After an erase the next line sits
        // at the same index, so i must not advance.
        if (line.Life > 0 && --line.Life == 0)
        {
            MessageLines.erase(MessageLines.begin() + long(i));
            continue;
        }
        ++i;
    }
}

void GMission::SetInfoText(const GMissionText& text)
{
    if (text.GetLength() == 0)
        return;
    InfoText = text.GetLength() > uint32(kOverlayTextLimit) ? GMissionText(text.CStr(), kOverlayTextLimit) : text;
}

void GMission::SetOverlayOffsetY(int32 y)
{
    // Only the part of a change beyond the clearance moves the window. From 0 to 100 the shift is
    // 34; back to 0 it is -34 and TVOffsetY returns to 0. A change of 50 is recorded without a
    // shift.
    const int32 change = y - OverlayTop;
    if (change == 0)
        return;
    OverlayTop = y;
    int32 shift = 0;
    if (change > kWindowClearance)
    {
        shift = change - kWindowClearance;
        Logic.TVOffsetY = shift;
    }
    else if (change < -kWindowClearance)
    {
        shift = change + kWindowClearance;
        Logic.TVOffsetY = 0;
    }
    GILayout* layout = shift != 0 ? MinimapLayout() : nullptr;
    if (layout == nullptr)
        return;
    // The picture frame moves with the window frame, its parent.
    for (const uint32 frame : {Logic.TVWindowFrame, Logic.TVAnimFrame, Logic.TVOverlay1, Logic.TVOverlay2})
        if (frame != 0)
        {
            int x = 0, top = 0;
            layout->GetPosition(frame, x, top);
            layout->SetPosition(frame, x, top + shift);
        }
}

void GMission::SaveInfoText(GStream& stream) const
{
    InfoText.Save(stream);
}

bool GMission::LoadInfoText(GStream& stream)
{
    GMissionText text;
    try
    {
        text.Read(stream);
    }
    catch (const GError&)
    {
        return false;
    }
    // SetInfoText ignores an empty text, so the old one is cleared first; otherwise a saved empty
    // text would leave it standing.
    InfoText = GMissionText();
    SetInfoText(text);
    return true;
}

GMissionText GMission::PickRandomText(const GArray<GHeroInfo>& roster, const char* prefix)
{
    return WorldHeroes::PickHeroName(World, roster, prefix, true);
}
