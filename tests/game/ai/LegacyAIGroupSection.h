#pragma once
// A legacy AI-group map section ("AIGP", "AIG2" or "AIG3") as the old map
// writers wrote it.

#include "core/io/Stream.h"
#include "game/world/base/MapStream.h"

// The section's payload: a heap of two slots, the second free.
inline void LegacyRecords(GStreamBuffer& stream, uint32 tag, bool membersListed)
{
    using namespace GMapStream;
    stream.WriteU32(2);
    WriteI32(stream, 1);
    WriteI32(stream, 1);
    WriteI32(stream, 0x7FFFFFFF);
    WriteString(stream, "Hill");
    stream.WriteU32(0x00FF00FFu);
    WriteI32(stream, 2);
    WriteI32(stream, 3);
    if (tag != GStream::MakeTag("AIGP"))
        stream.WriteFloat(55.0f);
    stream.WriteU32(0x21u);
    stream.WriteFloat(0.0f);
    WriteI32(stream, 2);
    WriteI32(stream, 4);
    if (membersListed)
    {
        WriteI32(stream, 3);
        for (int32 member : {5, 6, 7})
            WriteI32(stream, member);
    }
    if (tag == GStream::MakeTag("AIG3"))
    {
        WriteByte(stream, 1);
        WriteByte(stream, 1);
    }
    WriteI32(stream, -1);
}

// The payload as one chunk, rewound for reading.
inline void LegacySection(GStreamBuffer& stream, uint32 tag, bool membersListed)
{
    stream.BeginWriteChunk(tag);
    LegacyRecords(stream, tag, membersListed);
    stream.EndWriteChunk();
    stream.Rewind();
}
