#pragma once
// Shared by the fuzz targets: the input as a stream, a written stream's
// bytes, and the check that ends a run on a finding.
//
// Every target defines LLVMFuzzerTestOneInput. A damaged input must end in
// a thrown GError (or the reader's own refusal), never in a stop, a read
// outside a buffer or undefined behaviour; where a writer exists, whatever
// the reader accepted must write and read back to the same text or bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/Memory.h"
#include "core/io/Stream.h"

// A finding: the message goes to stderr and the run aborts, so the fuzzer
// keeps the input and the replay test fails.
#define FUZZ_CHECK(condition)                                                                                  \
    do                                                                                                         \
    {                                                                                                          \
        if (!(condition))                                                                                      \
        {                                                                                                      \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition);            \
            std::abort();                                                                                      \
        }                                                                                                      \
    } while (false)

// A read-only stream over a copy of the bytes (the stream owns its block).
inline std::unique_ptr<GStreamBuffer2> FuzzStream(const uint8_t* data, size_t size)
{
    void* block = GAlloc(size > 0 ? size : 1);
    FUZZ_CHECK(block != nullptr);
    if (size > 0)
        std::memcpy(block, data, size);
    return std::make_unique<GStreamBuffer2>(block, uint32(size));
}

// Everything written to a memory stream.
inline std::string FuzzContents(GStreamBuffer& stream)
{
    std::string bytes(stream.GetSize(), '\0');
    stream.Rewind();
    if (!bytes.empty())
        stream.Read(bytes.data(), uint32(bytes.size()));
    stream.Rewind();
    return bytes;
}
