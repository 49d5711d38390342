// Fuzz target: the reader of "settings.ini", a file the player may edit
// (see FuzzPlayerFile.h for what is checked), and the file itself: loading
// writes it back, and loading that again gives the same values and leaves
// the same files.

#include "FuzzPlayerFile.h"
#include "frontend/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GSettings first;
    GSettings second;
    FuzzReadPlayerRecord(data, size, first, second);

    const GFuzzHome& home = GFuzzHome::Get();
    home.Write(GSettings::FileName, data, size);
    GSettings loaded;
    FUZZ_CHECK(loaded.Load() == 0);
    const std::vector<std::string> written = home.Contents();
    GSettings again;
    FUZZ_CHECK(again.Load() == 0);
    FUZZ_CHECK(FuzzSameValues(again, loaded));
    FUZZ_CHECK(home.Contents() == written);
    return 0;
}
