// libFuzzer target: a saved game's header read from a file, as the load
// form lists saves. A damaged file gives 0 and nothing else; an accepted
// header at map start, written again by a scenario, reads back to the same
// fields.

#include <fstream>

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "game/world/state/Campaign.h"

namespace
{
void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GFuzzEngine& host = GFuzzEngine::Get();
    WriteFile(host.Path("fuzz.save"), data, size);
    bool atStart = false;
    GBaseString<char> map;
    GBaseString<GWChar> description;
    const int32 type = GCampaign::ReadSaveHeader(host.Folder().c_str(), "fuzz.save", &atStart, &map, &description);
    FUZZ_CHECK(type == 0 || type == 1 || type == 2);
    if (type != 1 || !atStart)
        return 0;
    GScenario scenario(map);
    FUZZ_CHECK(scenario.SaveGame(host.Folder().c_str(), "again.save", description.CStr()));
    bool againAtStart = false;
    GBaseString<char> againMap;
    GBaseString<GWChar> againDescription;
    FUZZ_CHECK(GCampaign::ReadSaveHeader(host.Folder().c_str(), "again.save", &againAtStart, &againMap,
                                         &againDescription) == 1);
    FUZZ_CHECK(againAtStart);
    FUZZ_CHECK(againMap == map);
    // A description longer than the string form holds is cut on saving.
    if (description.GetLength() <= 65534)
        FUZZ_CHECK(againDescription == description);
    return 0;
}
