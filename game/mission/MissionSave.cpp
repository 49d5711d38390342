// The mission's parts of the saved game's chunks. Saved games come from
// other players: every count is bounded by its chunk, a heap's free list
// is checked, and a marker is made only for an objective target that
// exists.

#include <cmath>
#include <cstring>

#include "core/dstruct/Localizer.h"
#include "core/io/Stream.h"
#include "game/mission/Mission.h"
#include "game/mission/ObjectiveMarkers.h"
#include "game/world/base/MapStream.h"
#include "game/world/base/World.h"

using namespace GMapStream;

namespace
{
// Writes and reads the mission's parts of a saved game, one Part at a time, as plain sequences of
// values. SaveMissionPart and LoadMissionPart must agree on the order and size of each field,
// since most parts carry no names or tags. ResetBeforeLoad has to run first, because loaded
// markers are appended to ObjectiveMarkers, and RefreshAfterLoad resets the speech timing that is
// not saved. Damaged data is reported by throwing GError, and several parts are read into locals
// first so that a failure leaves the members alone.
constexpr int32 kUsedSlot = 0x7FFFFFFF;

void WriteStringVector(GStream& stream, const std::vector<std::string>& list)
{
    stream.WriteU32(uint32(list.size()));
    for (const std::string& text : list)
        WriteString(stream, text.c_str());
}

void ReadStringVector(GStream& stream, std::vector<std::string>& list)
{
    // Read into a separate list first: if the read throws, the caller's list still has its old
    // content.
    GArray<GBaseString<char>> read;
    ReadStringList(stream, read);
    list.clear();
    for (const GBaseString<char>& text : read)
        list.emplace_back(text.CStr());
}

void WriteSpeechItem(GStream& stream, const GSpeechQueueItem& item)
{
    WriteString(stream, item.Path.c_str());
    // These nine values are told apart by position alone. ReadSpeechItem must name the same fields
    // in the same order, or they would land in each other's places.
    for (int32 value : {item.Unit, item.Speaker, item.Faction, item.Voice, item.Radio, item.Event, item.Variant,
                        item.Priority, item.SpeakerPriority})
        WriteI32(stream, value);
    WriteByte(stream, item.Synchronised);
    stream.WriteFloat(item.Time);
}

void ReadSpeechItem(GStream& stream, GSpeechQueueItem& item)
{
    GBaseString<char> path;
    ReadString(stream, path);
    item.Path = path.CStr();
    for (int32* value : {&item.Unit, &item.Speaker, &item.Faction, &item.Voice, &item.Radio, &item.Event,
                         &item.Variant, &item.Priority, &item.SpeakerPriority})
        *value = ReadI32(stream);
    item.Synchronised = stream.ReadByte();
    item.Time = stream.ReadFloat();
}
} // namespace

void GMission::SaveMissionPart(Part part, GStream& stream) const
{
    switch (part)
    {
    case kDialogPool:
        SaveDialogPool(stream);
        return;
    case kInfoText:
        SaveInfoText(stream);
        return;
    case kSupports:
        stream.WriteU32(uint32(kSupportKinds));
        for (int32 kind = 0; kind < kSupportKinds; ++kind)
        {
            // A kind with two empty lists takes 1 + 4 + 4 = 9 bytes, the least size the loader
            // assumes when it reads the count.
            WriteByte(stream, SupportEnabled[kind]);
            WriteStringVector(stream, SupportAllowed[kind]);
            WriteStringVector(stream, SupportDenied[kind]);
        }
        return;
    case kDialogHistory:
        stream.WriteU32(uint32(SpeechLog.size()));
        for (const GSpeechLog& line : SpeechLog)
        {
            line.Text.Save(stream);
            stream.WriteU32(line.Colour);
        }
        return;
    case kSpeechQueue:
        // Stored as a heap of used slots only.
        stream.WriteU32(uint32(SpeechQueue.size()));
        // There are no free slots, so the free list is empty (-1) and the same count stands for
        // the slots and for the used ones.
        WriteI32(stream, -1);
        WriteI32(stream, int32(SpeechQueue.size()));
        for (const GSpeechQueueItem& item : SpeechQueue)
        {
            WriteI32(stream, kUsedSlot);
            WriteSpeechItem(stream, item);
        }
        return;
    case kObjectives:
        for (int32 i = 0; i < World.Objectives.GetCount(); ++i)
            if (World.Objectives.IsValidIndex(i) && World.Objectives[i].Type != 3 && World.Objectives[i].Type != 4)
                WriteI32(stream, World.Objectives[i].Status);
        return;
    case kObjectiveMarks:
        stream.WriteU32(uint32(ObjectiveMarkers.size()));
        for (const auto& [objective, target] : ObjectiveMarkers)
        {
            // The pairs are used as indices without a check. That holds because a pair enters the
            // list only after its target and location were found valid.
            const int32 location = World.Objectives[objective].Targets[target].Indx;
            const GWLocation& place = World.Locations[location];
            stream.WriteFloat(place.Centre[0]);
            stream.WriteFloat(place.Centre[1]);
            WriteI32(stream, objective);
            WriteI32(stream, target);
            // With this flag byte a marker takes 4 * 4 + 1 = 17 bytes, the size the loader counts
            // with.
            WriteByte(stream, 0);
        }
        return;
    case kMusic:
        SaveMusic(stream);
        return;
    case kCameraFlight:
        WriteI32(stream, FlightStartFrame);
        WriteI32(stream, FlightMs);
        return;
    case kCheats:
        // Hashed and read by every hit: a game loaded with a cheat on goes
        // on as the one never saved.
        for (int32 p = 0; p < GGameLogic::kPlayerCount; ++p)
        {
            WriteByte(stream, OneShotKill[p]);
            WriteByte(stream, Shield[p]);
        }
        return;
    case kPartCount:
        break;
    }
}

void GMission::LoadMissionPart(Part part, GStream& stream)
{
    switch (part)
    {
    case kDialogPool:
        // The helpers for this part, the information text and the music report damage by returning
        // false; here it becomes the same exception that the other parts throw.
        if (!LoadDialogPool(stream))
            throw GError("Saved game: damaged dialog queue");
        return;
    case kInfoText:
        if (!LoadInfoText(stream))
            throw GError("Saved game: damaged information text");
        return;
    case kSupports:
    {
        // A kind is at least its flag and two empty lists.
        const int32 kinds = ReadCount(stream, 9);
        // More kinds than the arrays hold are refused before anything is written to them. With
        // fewer, the remaining kinds keep what they had.
        if (kinds > kSupportKinds)
            throw GError("Read chunk size mismatch");
        for (int32 kind = 0; kind < kinds; ++kind)
        {
            SupportEnabled[kind] = stream.ReadByte() != 0 ? 1 : 0;
            ReadStringVector(stream, SupportAllowed[kind]);
            ReadStringVector(stream, SupportDenied[kind]);
        }
        return;
    }
    case kDialogHistory:
    {
        // A line is at least its length and its colour.
        const int32 count = ReadCount(stream, 6);
        // The lines are allocated before the first one is read, so the count must have been
        // checked against the chunk by then.
        std::vector<GSpeechLog> history(static_cast<size_t>(count));
        for (GSpeechLog& line : history)
        {
            line.Text.Read(stream);
            line.Colour = stream.ReadU32();
        }
        SpeechLog = std::move(history);
        return;
    }
    case kSpeechQueue:
    {
        // The slots' links go through the core's checked heap loader; the
        // items keep their slot order.
        std::vector<GSpeechQueueItem> queue;
        GHeap<int32> slots;
        ReadHeap(stream, slots, [&queue](GStream& in, int32&) {
            // Each item is appended as the heap loader reaches it. The heap itself serves only to
            // check the slots and is thrown away with its int32 values.
            queue.emplace_back();
            ReadSpeechItem(in, queue.back());
        });
        SpeechQueue = std::move(queue);
        return;
    }
    case kObjectives:
        for (int32 i = 0; i < World.Objectives.GetCount(); ++i)
        {
            if (!World.Objectives.IsValidIndex(i))
                continue;
            GWObjective& objective = World.Objectives[i];
            // Types 3 and 4 have nothing in the stream. Reading a status for them would take the
            // one that belongs to the next objective.
            if (objective.Type == 3)
                objective.Status = 0;
            else if (objective.Type == 4)
                objective.Status = 1;
            else
                objective.Status = ReadI32(stream);
            // Visible is cleared on each target here and set again by the objective markers, so
            // this part must be loaded before kObjectiveMarks.
            for (GAObjectiveTarget& target : objective.Targets)
                target.Visible = false;
        }
        ObjectivesChanged = 1;
        return;
    case kObjectiveMarks:
    {
        // x, y, objective, target and a flag byte.
        const int32 count = ReadCount(stream, 17);
        std::vector<std::pair<int32, int32>> markers;
        std::vector<GVector2> points;
        for (int32 i = 0; i < count; ++i)
        {
            const float x = stream.ReadFloat();
            const float y = stream.ReadFloat();
            // The drawing reads the ground there; a point that is not a
            // number is a damaged file.
            if (!std::isfinite(x) || !std::isfinite(y))
                throw GError("Saved game: invalid objective marker");
            points.emplace_back(x, y);
            const int32 objective = ReadI32(stream);
            const int32 target = ReadI32(stream);
            if (stream.ReadByte() > 1)
                throw GError("Saved game: invalid objective marker");
            // The order of the tests matters: the objective must be in use before its targets are
            // counted, and the target in range before its location index is read.
            if (!IsUsedObjective(objective) || target < 0 ||
                target >= World.Objectives[objective].Targets.GetCount() ||
                !World.Locations.IsValidIndex(World.Objectives[objective].Targets[target].Indx))
                throw GError("Saved game: objective marker of no objective target");
            markers.emplace_back(objective, target);
        }
        // Markers are made only after the whole part was read and checked, so a bad entry late in
        // the chunk does not leave earlier ones behind. They are placed at the saved points, not
        // at the location's centre.
        for (size_t i = 0; i < markers.size(); ++i)
        {
            const auto [objective, target] = markers[i];
            World.Objectives[objective].Targets[target].Visible = true;
            ObjectiveMarkers.emplace_back(objective, target);
            CreateObjectiveMarker(Logic, World.Objectives[objective], objective, target, points[i]);
        }
        return;
    }
    case kMusic:
        if (!LoadMusic(stream))
            throw GError("Saved game: damaged music state");
        return;
    case kCameraFlight:
    {
        // Two 32-bit values and nothing else: a chunk of another length is refused before either
        // is read.
        if (stream.GetChunkBytesLeft() != 8)
            throw GError("Read chunk size mismatch");
        const int32 start = ReadI32(stream);
        const int32 ms = ReadI32(stream);
        if (start < 0 || ms < 0)
            throw GError("Saved game: damaged camera flight");
        FlightStartFrame = start;
        FlightMs = ms;
        return;
    }
    case kCheats:
    {
        if (stream.GetChunkBytesLeft() != 2 * GGameLogic::kPlayerCount)
            throw GError("Read chunk size mismatch");
        uint8 flags[2 * GGameLogic::kPlayerCount];
        // The flags are collected and checked first, so a bad byte near the end changes no player.
        // Two bytes belong to each player: player 1 has flags[2] for OneShotKill and flags[3] for
        // Shield.
        for (uint8& flag : flags)
        {
            flag = stream.ReadByte();
            if (flag > 1)
                throw GError("Saved game: damaged cheat flags");
        }
        for (int32 p = 0; p < GGameLogic::kPlayerCount; ++p)
        {
            OneShotKill[p] = flags[2 * p];
            Shield[p] = flags[2 * p + 1];
        }
        return;
    }
    case kPartCount:
        break;
    }
}

void GMission::ResetBeforeLoad()
{
    // Cleared beforehand so that a saved game without the cheat part does not take over the flags
    // of the game that was running.
    std::memset(OneShotKill, 0, sizeof(OneShotKill));
    std::memset(Shield, 0, sizeof(Shield));
    ObjectiveMarkers.clear();
    DialogQueue.clear();
    ReleaseDialogSprites();
    InfoText = GMissionText();
    // Neither message list is written by SaveMissionPart, so a loaded game starts with both empty
    // and the dropped count at 0.
    MessageLines.clear();
    GameMessages.clear();
    GameMessagesDropped = 0;
    // A saved game from before the flight was saved has none.
    FlightStartFrame = 0;
    FlightMs = 0;
}

void GMission::RefreshAfterLoad()
{
    // None of these values is saved. They would otherwise describe speech from before the load and
    // could hold back or miscount the first lines after it.
    SpeechBusyUntil = 0.0;
    for (double& time : LastSpeechTime)
        time = 0.0;
    LastAcknowledgementEvent = -1;
    LastAcknowledgementUnit = -1;
    AcknowledgementRepeats = 0;
}

void GMission::AddKeyMessage(const char* key, int32 colour)
{
    AddMessage(GLocalizer::Get().Translate(key), colour);
}
