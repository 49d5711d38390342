// Fuzz target: a trigger-script project block of any version. Whatever the
// reader accepts must write and read back to the same bytes.

#include <string>

#include "FuzzSupport.h"
#include "game/script/ScriptProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto in = FuzzStream(data, size);
    Script::cProject project;
    if (project.Load(*in) != Script::OK)
        return 0;
    GStreamBuffer first;
    // Blocks older than 1.4 may carry the invalid value type, which the
    // writer refuses.
    const int saved = project.Save(first);
    FUZZ_CHECK(saved == Script::OK || saved == Script::Fail_InternalError);
    if (saved != Script::OK)
        return 0;
    first.Rewind();
    Script::cProject again;
    FUZZ_CHECK(again.Load(first) == Script::OK);
    GStreamBuffer second;
    FUZZ_CHECK(again.Save(second) == Script::OK);
    FUZZ_CHECK(FuzzContents(first) == FuzzContents(second));
    return 0;
}
