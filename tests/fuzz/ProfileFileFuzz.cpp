// Fuzz target: the reader of a player's profile (".pfs", see
// FuzzPlayerFile.h), and the version upgrade applied to whatever it read:
// afterwards the version is the current one and a second upgrade changes
// nothing.

#include "FuzzPlayerFile.h"
#include "frontend/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GPlayerProfile first;
    GPlayerProfile second;
    if (!FuzzReadPlayerRecord(data, size, first, second))
        return 0;
    GProfile& options = second.Profile;
    options.Upgrade();
    if (options.Version <= GProfile::CurrentVersion)
    {
        FUZZ_CHECK(options.Version == GProfile::CurrentVersion);
        const std::string upgraded = FuzzWritePlayerRecord(second);
        FUZZ_CHECK(!options.Upgrade());
        FUZZ_CHECK(FuzzWritePlayerRecord(second) == upgraded);
    }
    return 0;
}
