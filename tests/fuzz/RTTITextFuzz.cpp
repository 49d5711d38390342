// Fuzz target: the reflection text reader in its throwing mode (text from
// another machine), on a record with every kind of member: numbers, units,
// vectors, strings, enums, fixed and dynamic arrays, queues, nested records,
// pointers to classes, records and plain values.
//
// Bad text must throw a GError and leave an object that still writes;
// accepted text must write, and that text must read back and write again to
// the same text.

#include <string>

#include "FuzzSupport.h"
#include "FuzzTypes.h"
#include "core/base/Error.h"
#include "core/dstruct/Tokenizer.h"

namespace
{
bool ReadText(const std::string& text, GFuzzRecord& record)
{
    GTokenizer tokenizer(text.data(), uint32(text.size()));
    tokenizer.SetThrowErrors(true);
    try
    {
        tokenizer.Next();
        const GRTTITypeDesc* descriptor = GRTTIOf<GFuzzRecord>();
        GRTTI::SearchChildClass(descriptor, &record);
        GRTTI::ParseReadValueTextP(&tokenizer, descriptor, &record, nullptr);
        return true;
    }
    catch (const GError&)
    {
        return false;
    }
}

std::string WriteText(const GFuzzRecord& record)
{
    GStreamBuffer stream;
    FUZZ_CHECK(GRTTI::WriteVariablesAsText(&stream, record, GRTTIUnits()));
    return FuzzContents(stream);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    GFuzzRecord first;
    if (!ReadText(text, first))
    {
        // Partly read: still consistent enough to write.
        WriteText(first);
        return 0;
    }
    const std::string written = WriteText(first);
    GFuzzRecord second;
    FUZZ_CHECK(ReadText(written, second));
    FUZZ_CHECK(WriteText(second) == written);
    return 0;
}
