// Fuzz target: "rt_t" chunks (a record's text inside a chunk), as maps and
// saved games carry them. A bad chunk or bad text throws a GError; an
// accepted chunk writes a chunk that reads back and writes the same bytes.

#include <string>

#include "FuzzSupport.h"
#include "FuzzTypes.h"
#include "core/base/Error.h"

namespace
{
std::string WriteChunk(const GFuzzRecord& record)
{
    GStreamBuffer stream;
    GRTTI::WriteChunk(&stream, record, GRTTIUnits());
    return FuzzContents(stream);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GFuzzRecord first;
    try
    {
        auto stream = FuzzStream(data, size);
        GRTTI::ReadChunk(stream.get(), first, GRTTIUnits());
    }
    catch (const GError&)
    {
        WriteChunk(first);
        return 0;
    }
    const std::string written = WriteChunk(first);
    GFuzzRecord second;
    try
    {
        auto again = FuzzStream(reinterpret_cast<const uint8_t*>(written.data()), written.size());
        GRTTI::ReadChunk(again.get(), second, GRTTIUnits());
    }
    catch (const GError&)
    {
        FUZZ_CHECK(!"a written chunk did not read back");
    }
    FUZZ_CHECK(WriteChunk(second) == written);
    return 0;
}
