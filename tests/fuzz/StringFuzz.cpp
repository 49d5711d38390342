// Fuzz target: stored narrow and wide strings (u16 length, then bytes or
// little-endian 16-bit units), read one after another up to the end. A bad
// length or a short stream throws a GError and leaves the string empty;
// every string read saves to the very bytes it was read from.
//
// The first byte chooses narrow (bit 0 clear) or wide strings.

#include <string>

#include "FuzzSupport.h"
#include "core/base/Error.h"
#include "core/templates/BaseString.h"

namespace
{
template <typename T> void ReadAll(GStream& in, size_t size, const uint8_t* data)
{
    GStreamBuffer out;
    for (;;)
    {
        const uint64 before = in.Seek(0, GStream::SeekCurrent);
        if (before >= size)
            break;
        GBaseString<T> text;
        try
        {
            if constexpr (sizeof(T) == 1)
                text.Load(in);
            else
                text.Read(in);
        }
        catch (const GError&)
        {
            FUZZ_CHECK(text.IsEmpty());
            break;
        }
        const uint64 after = in.Seek(0, GStream::SeekCurrent);
        FUZZ_CHECK(after - before == 2 + uint64(text.GetLength()) * sizeof(T));
        out.Rewind();
        out.Clear();
        text.Save(out);
        const std::string saved = FuzzContents(out);
        FUZZ_CHECK(saved.size() == after - before);
        FUZZ_CHECK(saved.compare(0, saved.size(), reinterpret_cast<const char*>(data + before), saved.size()) == 0);

        auto again = FuzzStream(reinterpret_cast<const uint8_t*>(saved.data()), saved.size());
        GBaseString<T> copy;
        if constexpr (sizeof(T) == 1)
            copy.Load(*again);
        else
            copy.Read(*again);
        FUZZ_CHECK(copy == text);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    auto in = FuzzStream(data + 1, size - 1);
    if ((data[0] & 1) == 0)
        ReadAll<char>(*in, size - 1, data + 1);
    else
        ReadAll<GWChar>(*in, size - 1, data + 1);
    return 0;
}
