// Fuzz target: the reader of a player's profile (".pfs"), and the version
// upgrade applied to whatever it read. The reader never stops the program;
// an accepted profile writes and reads back to the same text; after the
// upgrade the version is the current one and an upgrade again changes
// nothing.

#include <string>

#include "FuzzSupport.h"
#include "core/dstruct/PlayerFile.h"
#include "frontend/Profile.h"

namespace
{
std::string WriteText(const GPlayerProfile& profile)
{
    GStreamBuffer stream;
    FUZZ_CHECK(GRTTI::WriteVariablesAsText(&stream, profile, GRTTIUnits()));
    return FuzzContents(stream);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GPlayerProfile first;
    GBaseString<char> reason;
    const GPlayerFileStatus status = ReadPlayerText(reinterpret_cast<const char*>(data), uint32(size),
                                                    GRTTIOf<GPlayerProfile>(), &first, nullptr, reason);
    FUZZ_CHECK(status != GPlayerFileStatus::Missing);
    const std::string written = WriteText(first);
    if (status != GPlayerFileStatus::Read)
        return 0;
    GPlayerProfile second;
    FUZZ_CHECK(ReadPlayerText(written.data(), uint32(written.size()), GRTTIOf<GPlayerProfile>(), &second, nullptr,
                              reason) == GPlayerFileStatus::Read);
    FUZZ_CHECK(WriteText(second) == written);

    GProfile& options = second.Profile;
    options.Upgrade();
    if (options.Version <= GProfile::CurrentVersion)
    {
        FUZZ_CHECK(options.Version == GProfile::CurrentVersion);
        const std::string upgraded = WriteText(second);
        FUZZ_CHECK(!options.Upgrade());
        FUZZ_CHECK(WriteText(second) == upgraded);
    }
    return 0;
}
