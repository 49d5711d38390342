// Fuzz target: nested chunks (tag, size, payload) with the file signature
// and marker, and a stored memory stream (GStreamBuffer::LoadFromStream).
//
// The first byte chooses: bit 0 set, a signature and marker come first; bit 1
// set, the rest is a stored memory stream instead. Chunks whose tag has bit
// 0 set hold chunks. What was read is written again chunk by chunk and must
// give the same bytes.

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/base/Error.h"

namespace
{
constexpr int MaxDepth = 16;

void CopyChunk(GStream& in, GStreamBuffer& out, int depth)
{
    const uint32 tag = in.BeginReadChunk();
    out.BeginWriteChunk(tag);
    FUZZ_CHECK(in.GetChunkBytesLeft() >= 0);
    if ((tag & 1) != 0 && depth < MaxDepth)
    {
        while (!in.IsChunkEnd())
            CopyChunk(in, out, depth + 1);
    }
    else
    {
        std::vector<uint8> payload(size_t(in.GetChunkBytesLeft()));
        if (!payload.empty())
            in.Read(payload.data(), uint32(payload.size()));
        out.Write(payload.data(), uint32(payload.size()));
    }
    in.EndReadChunk();
    out.EndWriteChunk();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8 mode = data[0];
    auto in = FuzzStream(data + 1, size - 1);
    if ((mode & 2) != 0)
    {
        GStreamBuffer loaded;
        try
        {
            loaded.LoadFromStream(*in);
        }
        catch (const GError&)
        {
            FUZZ_CHECK(loaded.GetSize() == 0);
            return 0;
        }
        GStreamBuffer saved;
        loaded.SaveToStream(saved);
        const std::string bytes = FuzzContents(saved);
        FUZZ_CHECK(bytes.size() == loaded.GetSize() + 4u);
        FUZZ_CHECK(bytes.compare(0, bytes.size(), reinterpret_cast<const char*>(data + 1), bytes.size()) == 0);
        return 0;
    }

    GStreamBuffer out;
    uint64 start = 0;
    try
    {
        if ((mode & 1) != 0)
        {
            in->ReadSignature();
            in->ReadMarker();
            start = in->Seek(0, GStream::SeekCurrent);
        }
        while (in->GetBytesLeft() > 0)
            CopyChunk(*in, out, 0);
    }
    catch (const GError&)
    {
        return 0;
    }
    const std::string written = FuzzContents(out);
    FUZZ_CHECK(written.size() == size - 1 - start);
    FUZZ_CHECK(written.compare(0, written.size(), reinterpret_cast<const char*>(data + 1 + start), written.size()) ==
               0);
    return 0;
}
