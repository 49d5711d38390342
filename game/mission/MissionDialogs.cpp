// The dialog queue: pauses and dialogs played one after the other in the
// logic frame, the dialog box's lines, the history and the saved form.

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/io/Stream.h"
#include "game/mission/Mission.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/World.h"

namespace
{
constexpr uint32 kHistoryColour = 0xFFFFFF3F;
constexpr int32 kDialogWidthWithPortrait = 440;
constexpr int32 kDialogWidth = 490;
constexpr int32 kNarrowestLine = 250;
} // namespace

void GMission::RefreshDialogQueue()
{
    if (!DialogQueue.empty())
    {
        GDialogPool& entry = DialogQueue.front();
        if (!entry.Started && entry.Wait)
        {
            if (entry.Remaining == 0)
                DialogQueue.erase(DialogQueue.begin());
            else
                --entry.Remaining;
        }
        else if (!entry.Started)
        {
            entry.Started = 1;
            ShowDialog(entry);
        }
        else
        {
            if (entry.Remaining > 0)
                --entry.Remaining;
            if (entry.Remaining == 0)
            {
                ReleaseDialogSprites();
                DialogQueue.erase(DialogQueue.begin());
            }
        }
    }
    AgeMessageLog();
}

void GMission::ReleaseDialogSprites()
{
    DialogPortrait = -1;
    DialogNameWidth = 0;
    DialogName = GMissionText();
    DialogLines.clear();
}

uint32 GMission::DialogAlpha(uint32 full) const
{
    // The box fades over the last frames of its entry.
    if (DialogQueue.empty() || !DialogQueue.front().Started)
        return full;
    const uint32 remaining = DialogQueue.front().Remaining;
    if (remaining > 0 && remaining >= 10 && remaining <= 15)
        return (remaining - 10) * full / 6;
    return full;
}

void GMission::ShowDialog(const GDialogPool& entry, bool addToHistory)
{
    const GLocalizer& localizer = GLocalizer::Get();
    const GMissionText text = int32(entry.TextRow) < localizer.GetMissionRowCount()
                                  ? localizer.Find(localizer.GetMissionRow(int32(entry.TextRow)).Key)
                                  : GMissionText();
    ReleaseDialogSprites();
    bool portrait = false;
    int32 nameWidth = 0;
    if (!entry.Speaker.empty())
    {
        GIUnitPrototypes* prototypes = GetUnitPrototypes();
        const GPUnit* speaker =
            prototypes != nullptr ? prototypes->FindPrototype(entry.Speaker.c_str(), false, true) : nullptr;
        if (speaker != nullptr && speaker->IsInfantry())
        {
            portrait = true;
            const auto& infantry = static_cast<const GPInfantryUnit&>(*speaker);
            DialogPortrait = infantry.HeroPicture;
            DialogName = localizer.LookupW(infantry.DefaultHeroName) + GMissionText(GBaseString<char>(":"));
            nameWidth = Presentation->TextWidth(DialogName) + 20;
            DialogNameWidth = nameWidth;
            // The voice plays only at normal speed and with a sound system.
            if (Presentation->HasSound() && Logic.GetSpeed() == 1 && !entry.Sound.empty())
                Presentation->PlaySound2D(entry.Sound.c_str(), 3);
        }
    }
    if (addToHistory)
    {
        GSpeechLog history;
        history.Text = DialogName + GMissionText(GBaseString<char>(" ")) + text;
        history.Colour = kHistoryColour;
        SpeechLog.push_back(history);
    }

    // The first line leaves room for the name; a line too narrow to hold
    // anything stays empty and the text starts on the next.
    const int32 width = portrait ? kDialogWidthWithPortrait : kDialogWidth;
    GMissionText rest = text;
    int32 lineWidth = width - nameWidth;
    const int32 lineFrames = kDialogTextFrames - (DialogName.GetLength() > 0 ? 1 : 0);
    while (rest.GetLength() > 0)
    {
        if (int32(DialogLines.size()) == lineFrames)
        {
            GLogger::Warning("Dialog Message truncated!");
            break;
        }
        if (lineWidth <= kNarrowestLine)
        {
            DialogLines.emplace_back();
            lineWidth = width;
            continue;
        }
        std::vector<GMissionText> lines;
        Presentation->WrapText(rest, lineWidth, false, lines);
        if (lines.empty())
            break;
        DialogLines.push_back(lines.front());
        // The rest is what the first line did not take.
        uint32 taken = lines.front().GetLength();
        while (taken < rest.GetLength() && (rest.CStr()[taken] == u' ' || rest.CStr()[taken] == u'\n'))
            ++taken;
        rest = taken < rest.GetLength() ? GMissionText(rest.CStr() + taken, rest.GetLength() - taken) : GMissionText();
        lineWidth = width;
    }
    GLogger::Message(1, "FadingMessage: '%s'.", GBaseString<char>(text).CStr());
}

void GMission::SaveDialogPool(GStream& stream) const
{
    WriteDialogPool(stream, DialogQueue);
}

void GMission::WriteDialogPool(GStream& stream, const std::vector<GDialogPool>& queue)
{
    stream.WriteU32(uint32(queue.size()));
    for (const GDialogPool& entry : queue)
    {
        stream.WriteU32(entry.TextRow);
        stream.WriteU32(entry.Duration);
        stream.WriteU32(entry.Remaining);
        stream.Write(&entry.Wait, 1);
        stream.Write(&entry.Started, 1);
        GBaseString<char>(entry.Sound.c_str()).Save(stream);
        GBaseString<char>(entry.Speaker.c_str()).Save(stream);
    }
}

bool GMission::ReadDialogPool(GStream& stream, int32 rows, std::vector<GDialogPool>& queue)
{
    queue.clear();
    try
    {
        // Each entry takes at least 18 bytes: the count is bounded by them.
        const uint32 count = stream.ReadU32();
        if (uint64(count) * 18u > stream.GetBytesLeft())
            return false;
        for (uint32 i = 0; i < count; ++i)
        {
            GDialogPool entry;
            entry.TextRow = stream.ReadU32();
            entry.Duration = stream.ReadU32();
            entry.Remaining = stream.ReadU32();
            entry.Wait = stream.ReadByte();
            entry.Started = stream.ReadByte();
            GBaseString<char> sound, speaker;
            sound.Load(stream);
            speaker.Load(stream);
            entry.Sound = sound.CStr();
            entry.Speaker = speaker.CStr();
            // A dialog names a row of this mission's table.
            if (!entry.Wait && entry.TextRow >= uint32(rows < 0 ? 0 : rows))
                return false;
            queue.push_back(entry);
        }
    }
    catch (const GError&)
    {
        return false;
    }
    return true;
}

bool GMission::LoadDialogPool(GStream& stream)
{
    std::vector<GDialogPool> queue;
    if (!ReadDialogPool(stream, GLocalizer::Get().GetMissionRowCount(), queue))
        return false;
    ReleaseDialogSprites();
    DialogQueue = std::move(queue);
    // An entry that had started is shown and spoken again from its first
    // line, but its countdown goes on where it stood: the script's dialog
    // waits count on it, so a restart would part a loaded game from the run
    // that was never saved. Its history line was saved with the history.
    if (!DialogQueue.empty() && DialogQueue.front().Started)
        ShowDialog(DialogQueue.front(), false);
    return true;
}
