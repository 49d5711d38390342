#pragma once
// Shared by the fuzz targets of the player's own files: the reader never
// stops the program; whatever it reports unusable still writes; whatever it
// accepted writes, reads back and writes to the same text.

#include <string>

#include "FuzzSupport.h"
#include "core/dstruct/PlayerFile.h"

template <typename T>
std::string FuzzWritePlayerRecord(const T& record)
{
    GStreamBuffer stream;
    FUZZ_CHECK(GRTTI::WriteVariablesAsText(&stream, record, GRTTIUnits()));
    return FuzzContents(stream);
}

// Reads the input into first; true (with second read back from first's
// text) when the reader accepted it.
template <typename T>
bool FuzzReadPlayerRecord(const uint8_t* data, size_t size, T& first, T& second)
{
    GBaseString<char> reason;
    const GPlayerFileStatus status =
        ReadPlayerText(reinterpret_cast<const char*>(data), uint32(size), GRTTIOf<T>(), &first, nullptr, reason);
    FUZZ_CHECK(status != GPlayerFileStatus::Missing);
    const std::string written = FuzzWritePlayerRecord(first);
    if (status != GPlayerFileStatus::Read)
    {
        FUZZ_CHECK(reason.GetLength() > 0);
        return false;
    }
    FUZZ_CHECK(ReadPlayerText(written.data(), uint32(written.size()), GRTTIOf<T>(), &second, nullptr, reason) ==
               GPlayerFileStatus::Read);
    FUZZ_CHECK(FuzzWritePlayerRecord(second) == written);
    return true;
}
