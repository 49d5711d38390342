// Fuzz target: the reader of a doodad's properties (".ini" beside a doodad
// model, or its folder's "default.ini"). A damaged text is refused with a
// GError; an accepted one must write, and that text must read back and
// write again unchanged.

#include <string>

#include "FuzzSupport.h"
#include "core/base/Error.h"
#include "game/entities/MapEntities.h"

namespace
{
bool ReadText(const std::string& text, GDoodadProperties& properties)
{
    std::unique_ptr<GStreamBuffer2> stream = FuzzStream(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    try
    {
        properties.Read(*stream);
        return true;
    }
    catch (const GError&)
    {
        return false;
    }
}

std::string WriteText(const GDoodadProperties& properties)
{
    GStreamBuffer stream;
    FUZZ_CHECK(GRTTI::WriteVariablesAsText(&stream, properties, GRTTIUnits()));
    return FuzzContents(stream);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    GDoodadProperties first;
    if (!ReadText(text, first))
    {
        WriteText(first);
        return 0;
    }
    const std::string written = WriteText(first);
    GDoodadProperties second;
    FUZZ_CHECK(ReadText(written, second));
    FUZZ_CHECK(WriteText(second) == written);
    return 0;
}
