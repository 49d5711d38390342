// Fuzz target: the reader of "settings.ini", a file the player may edit.
// Whatever the bytes, the reader answers Read or Unusable and never stops
// the program; an accepted file writes, and that text reads back to the
// same text. A file reported unusable leaves a record that still writes.

#include <string>

#include "FuzzSupport.h"
#include "core/dstruct/PlayerFile.h"
#include "frontend/Settings.h"

namespace
{
std::string WriteText(const GSettings& settings)
{
    GStreamBuffer stream;
    FUZZ_CHECK(GRTTI::WriteVariablesAsText(&stream, settings, GRTTIUnits()));
    return FuzzContents(stream);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GSettings first;
    GBaseString<char> reason;
    const GPlayerFileStatus status = ReadPlayerText(reinterpret_cast<const char*>(data), uint32(size),
                                                    GRTTIOf<GSettings>(), &first, nullptr, reason);
    FUZZ_CHECK(status != GPlayerFileStatus::Missing);
    const std::string written = WriteText(first);
    if (status != GPlayerFileStatus::Read)
    {
        FUZZ_CHECK(reason.GetLength() > 0);
        return 0;
    }
    GSettings second;
    FUZZ_CHECK(ReadPlayerText(written.data(), uint32(written.size()), GRTTIOf<GSettings>(), &second, nullptr,
                              reason) == GPlayerFileStatus::Read);
    FUZZ_CHECK(WriteText(second) == written);
    return 0;
}
