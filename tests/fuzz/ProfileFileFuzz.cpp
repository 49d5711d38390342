// Fuzz target: the reader of a player's profile (".pfs", see
// FuzzPlayerFile.h), and the version upgrade applied to whatever it read:
// afterwards the version is the current one and a second upgrade changes
// nothing. Then the profiles folder itself: the input as
// "Profiles/A/A.pfs" is loaded, every profile listed is saved, and the next
// load lists the same profiles with the same values from the same files.

#include "FuzzPlayerFile.h"
#include "frontend/Profile.h"
#include "frontend/Settings.h"

namespace
{
std::vector<GBaseString<GWChar>> Names(const GSettings& settings)
{
    std::vector<GBaseString<GWChar>> names;
    for (int i = 0; i < settings.Profiles.GetCount(); ++i)
        names.push_back(settings.Profiles[i].PlayerName);
    return names;
}

void LoadSaveLoad(const uint8_t* data, size_t size)
{
    const GFuzzHome& home = GFuzzHome::Get();
    home.Write("Profiles/A/A.pfs", data, size);
    GSettings first;
    const int loaded = first.LoadProfiles();
    FUZZ_CHECK(loaded == first.Profiles.GetCount() && loaded <= 1);
    for (int i = 0; i < first.Profiles.GetCount(); ++i)
    {
        // Saved as they were read: the current options are what a save writes.
        GetCurrentOptions() = first.Profiles[i].Profile;
        FUZZ_CHECK(first.SaveProfile(first.Profiles[i].PlayerName));
    }
    const std::vector<std::string> saved = home.Contents();
    GSettings second;
    FUZZ_CHECK(second.LoadProfiles() == loaded);
    FUZZ_CHECK(Names(second) == Names(first));
    for (int i = 0; i < second.Profiles.GetCount(); ++i)
        FUZZ_CHECK(FuzzSameValues(second.Profiles[i], first.Profiles[i]));
    // A second save writes nothing new.
    for (int i = 0; i < second.Profiles.GetCount(); ++i)
    {
        GetCurrentOptions() = second.Profiles[i].Profile;
        FUZZ_CHECK(second.SaveProfile(second.Profiles[i].PlayerName));
    }
    FUZZ_CHECK(home.Contents() == saved);
    GetCurrentOptions() = GProfile();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadSaveLoad(data, size);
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
