// Fuzz target: the reader of "settings.ini", a file the player may edit
// (see FuzzPlayerFile.h for what is checked).

#include "FuzzPlayerFile.h"
#include "frontend/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GSettings first;
    GSettings second;
    FuzzReadPlayerRecord(data, size, first, second);
    return 0;
}
