// Fuzz target: the reader of "gamevariables.ini" over the whole record, with
// its pass that names stray keys. The file is the program's own data, so a
// bad text stops the program (thrown here as GFuzzPanic); an accepted text
// must write, and that text must read back and write again unchanged.

#include <string>

#include "FuzzSupport.h"
#include "game/world/base/GameVariables.h"

namespace
{
bool ReadText(const std::string& text, GGameVariables& vars)
{
    try
    {
        return GGameVariables::ReadText("gamevariables.ini", text.data(), uint32(text.size()), vars);
    }
    catch (const GFuzzPanic&)
    {
        return false;
    }
}

std::string WriteText(const GGameVariables& vars)
{
    GStreamBuffer stream;
    FUZZ_CHECK(GRTTI::WriteVariablesAsText(&stream, vars, GRTTIUnits()));
    return FuzzContents(stream);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    GGameVariables first;
    if (!ReadText(text, first))
    {
        // Partly read: still consistent enough to write.
        WriteText(first);
        return 0;
    }
    const std::string written = WriteText(first);
    GGameVariables second;
    FUZZ_CHECK(ReadText(written, second));
    FUZZ_CHECK(WriteText(second) == written);
    return 0;
}
