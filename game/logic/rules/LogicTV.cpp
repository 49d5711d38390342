// The game logic's TV queue: saved, read back checked, hashed, and stepped
// in the logic frame.

#include "core/base/Error.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

namespace
{
// The closing animation's 8 glyphs play before a unit shot's entry goes.
constexpr int32 kClosingFrames = 8;

// Counts 20 frames a second and rounds down: 1990 ms are 39 frames and 49 ms none. The product is
// formed in 64 bits because it would overflow 32 for long times.
int32 MsToFrames(uint32 ms)
{
    return int32(uint64(ms) * 20u / 1000u);
}
} // namespace

void GGameLogic::SaveTVPool(GStream& stream) const { WriteTVPool(stream, TVPool); }

// ReadTVPool reports a dropped head and hands it over in TVLoadedHead, for ResumeTVHeadAfterLoad
// to put back. Curve numbers are checked against the world, so its camera curves must be loaded
// first.
void GGameLogic::LoadTVPool(GStream& stream)
{
    TVLoadedHeadDropped = ReadTVPool(
        stream, TVPool, [this](int32 curve) { return World.CameraCurves.IsValidIndex(curve); }, &TVLoadedHead);
    TVHeadStart = 0;
    TVHeadClosing = -1;
}

void GGameLogic::SaveTVHead(GStream& stream) const
{
    stream.WriteU32(uint32(TVHeadStart));
    stream.WriteU32(uint32(TVHeadClosing));
}

// Only sets the timing aside; it is checked against Frame in ResumeTVHeadAfterLoad, which must run
// after this and LoadTVPool.
void GGameLogic::LoadTVHead(GStream& stream)
{
    if (stream.GetChunkBytesLeft() != 8)
        throw GError("Read chunk size mismatch");
    TVLoadedHeadStart = int32(stream.ReadU32());
    TVLoadedHeadClosing = int32(stream.ReadU32());
    TVLoadedHeadTimed = true;
}

void GGameLogic::ResumeTVHeadAfterLoad()
{
    // The flags are cleared before anything can throw, so one load's leftovers never reach the
    // next.
    const bool timed = TVLoadedHeadTimed, dropped = TVLoadedHeadDropped;
    TVLoadedHeadTimed = TVLoadedHeadDropped = false;
    // A saved game without the timing (older, or written elsewhere) drops
    // the running clip as it always did.
    if (!timed)
        return;
    if (!dropped)
        throw GError("Saved game: a running TV clip's timing without the clip");
    // A closing of -1 means the clip is not closing. Otherwise start <= closing <= Frame must
    // hold, and only a unit shot can close.
    const int32 start = TVLoadedHeadStart, closing = TVLoadedHeadClosing;
    if (start < 0 || start > Frame || (closing != -1 && (closing < start || closing > Frame)) ||
        (closing != -1 && TVLoadedHead.Kind != kTVUnitShot))
        throw GError("Saved game: a running TV clip's timing does not fit the game's frame");
    TVPool.Insert(0);
    TVPool[0] = TVLoadedHead;
    TVHeadStart = start;
    TVHeadClosing = closing;
}

uint64 GGameLogic::HashTV(uint64 hash) const
{
    for (const GTVPool& entry : TVPool)
    {
        const uint32 values[10] = {entry.Started,
                                   entry.Kind,
                                   entry.PlayingTime,
                                   entry.RemainingTime,
                                   uint32(entry.Curve),
                                   uint32(entry.CurveArgument),
                                   entry.CurveLength,
                                   uint32(entry.Unit),
                                   uint32(entry.TargetUnit),
                                   uint32(entry.Video.GetLength())};
        hash = FoldHash(hash, reinterpret_cast<const uint8*>(values), sizeof(values));
        hash = FoldHash(hash, reinterpret_cast<const uint8*>(entry.Video.CStr()), size_t(entry.Video.GetLength()));
        hash = FoldHash(hash, reinterpret_cast<const uint8*>(entry.Sound.CStr()), size_t(entry.Sound.GetLength()));
    }
    // The timing counts only for a started head; before that the two fields may still hold the
    // previous clip's values.
    if (TVPool.GetCount() > 0 && TVPool[0].Started)
    {
        const int32 head[2] = {TVHeadStart, TVHeadClosing};
        hash = FoldHash(hash, reinterpret_cast<const uint8*>(head), sizeof(head));
    }
    return hash;
}

int32 GGameLogic::RemoveFirstTVEntry()
{
    if (TVPool.GetCount() > 0)
        TVPool.Remove(0);
    return 0;
}

// Works on the head alone and removes at most one entry a call, so the next clip starts in a later
// step.
void GGameLogic::StepTVPool()
{
    if (TVPool.GetCount() == 0)
        return;
    GTVPool& head = TVPool[0];
    if (!head.Started)
    {
        head.Started = 1;
        TVHeadStart = Frame;
        TVHeadClosing = -1;
        GTVCue cue;
        cue.Entry = head;
        cue.StartFrame = Frame;
        TVCues.Add(cue);
    }
    const int32 played = Frame - TVHeadStart;
    bool over = false;
    switch (head.Kind)
    {
    case kTVMovie:
    case kTVPause:
        over = played >= MsToFrames(head.RemainingTime);
        break;
    case kTVCameraCurve:
    {
        const int32 length = MsToFrames(head.CurveLength);
        const int32 playing = MsToFrames(head.RemainingTime);
        // The shorter time wins: a curve of 5000 ms with 3000 ms remaining ends after 60 frames.
        over = played >= (playing < length ? playing : length);
        break;
    }
    case kTVUnitShot:
    {
        const GUnit* unit = head.Unit >= 0 && World.UnitHeap.IsValidIndex(head.Unit) ? World.GetUnit(head.Unit) : nullptr;
        // A unit shot has no time limit. The first frame in which its unit is gone or dying is
        // kept, and the entry goes 8 frames later: closing at 100, it is removed at 108.
        if (TVHeadClosing < 0 && (unit == nullptr || unit->Dying))
            TVHeadClosing = Frame;
        over = TVHeadClosing >= 0 && Frame - TVHeadClosing >= kClosingFrames;
        break;
    }
    default:
        // An unknown kind is removed at once, or it would block the queue for good.
        over = true;
        break;
    }
    if (over)
        TVPool.Remove(0);
}
