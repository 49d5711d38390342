/*
 * Compares queued TV clips and moves their queue to and from a saved game. The stream holds a
 * count followed by the entries, and writer and reader must go through the fields in the same
 * order, as nothing in the data labels them. The reader checks each entry as it arrives and hands
 * over either a complete queue or an empty one with an exception.
 */
#include "game/logic/frame/TVPool.h"

#include "core/base/Error.h"
#include "game/world/base/MapStream.h"

bool GTVPool::operator==(const GTVPool& o) const
{
    return Started == o.Started && Kind == o.Kind && Video == o.Video && Sound == o.Sound &&
           PlayingTime == o.PlayingTime && RemainingTime == o.RemainingTime && Curve == o.Curve &&
           CurveArgument == o.CurveArgument && CurveLength == o.CurveLength && Unit == o.Unit &&
           TargetUnit == o.TargetUnit;
}

void WriteTVPool(GStream& stream, const GArray<GTVPool>& pool)
{
    stream.WriteU32(uint32(pool.GetCount()));
    for (const GTVPool& entry : pool)
    {
        GMapStream::WriteByte(stream, entry.Started);
        stream.WriteU32(entry.Kind);
        // Signed fields travel as their 32-bit pattern: -1 is written as 0xFFFFFFFF and the
        // reader's cast turns it back into -1.
        for (uint32 value : {entry.PlayingTime, entry.RemainingTime, uint32(entry.Curve), uint32(entry.CurveArgument),
                             entry.CurveLength, uint32(entry.Unit), uint32(entry.TargetUnit)})
            stream.WriteU32(value);
        entry.Video.Save(stream);
        entry.Sound.Save(stream);
    }
}

// Returns true when the head was dropped; droppedHead is written in that case alone.
bool ReadTVPool(GStream& stream, GArray<GTVPool>& pool, const std::function<bool(int32)>& curveExists,
                GTVPool* droppedHead)
{
    pool.Clear();
    try
    {
        const int32 count = GMapStream::ReadCount(stream, kTVPoolEntryBytes);
        for (int32 i = 0; i < count; ++i)
        {
            GTVPool entry;
            entry.Started = stream.ReadByte();
            entry.Kind = stream.ReadU32();
            entry.PlayingTime = stream.ReadU32();
            entry.RemainingTime = stream.ReadU32();
            entry.Curve = int32(stream.ReadU32());
            entry.CurveArgument = int32(stream.ReadU32());
            entry.CurveLength = stream.ReadU32();
            entry.Unit = int32(stream.ReadU32());
            entry.TargetUnit = int32(stream.ReadU32());
            GMapStream::ReadString(stream, entry.Video);
            GMapStream::ReadString(stream, entry.Sound);
            // An unknown kind would sit at the head of the queue for ever.
            if (entry.Kind < kTVMovie || entry.Kind > kTVClose)
                throw GError::Formatted("TV entry %d: unknown kind %u", int(i), unsigned(entry.Kind));
            // Without a curveExists function, any camera curve entry is refused.
            if (entry.Kind == kTVCameraCurve && !(curveExists && curveExists(entry.Curve)))
                throw GError::Formatted("TV entry %d: camera curve %d does not exist", int(i), int(entry.Curve));
            pool.Add(entry);
        }
    }
    catch (...)
    {
        // Entries read before the error are discarded, so the caller cannot go on with half a
        // queue.
        pool.Clear();
        throw;
    }
    // The clip that was running is not shown again.
    if (pool.GetCount() > 0 && pool[0].Started)
    {
        // Copied before Remove, which takes the entry out of the queue.
        if (droppedHead != nullptr)
            *droppedHead = pool[0];
        pool.Remove(0);
        return true;
    }
    return false;
}
