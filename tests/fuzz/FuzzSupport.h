#pragma once
// Shared by the fuzz targets: the input as a stream, a written stream's
// bytes, and the check that ends a run on a finding.
//
// Every target defines LLVMFuzzerTestOneInput. A damaged input must end in
// a thrown GError (or the reader's own refusal), never in a read outside a
// buffer or undefined behaviour; where a writer exists, whatever the reader
// accepted must write and read back to the same text or bytes. A refusal
// that stops the program (GLogger::Panic with its message) is thrown as
// GFuzzPanic in the fuzz and replay builds (FuzzPanic.cpp).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <stdlib.h>

#include "core/base/Error.h"
#include "core/base/Memory.h"
#include "core/io/Stream.h"

// What GLogger::Panic throws in the fuzz and replay builds.
struct GFuzzPanic
{
    std::string Text;
};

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

// Runs a reader: true when it accepted the input, false when it refused it
// with a GError or a stop (GFuzzPanic).
template <typename Reader> bool FuzzAccepts(Reader&& reader)
{
    try
    {
        reader();
        return true;
    }
    catch (const GError&)
    {
        return false;
    }
    catch (const GFuzzPanic&)
    {
        return false;
    }
}

// The bytes of a file, or an empty string.
inline std::string FuzzReadFile(const std::string& path)
{
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        char block[4096];
        size_t got;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0)
            bytes.append(block, got);
        std::fclose(file);
    }
    return bytes;
}

inline void FuzzWriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fclose(file) == 0);
}

// The process's own scratch folder under the temporary folder, made on first
// use and removed with everything in it when the process ends: a name of its
// own (not one another user can guess and plant a link at) that no run
// leaves behind.
inline const std::string& FuzzScratchFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessarine-fuzz-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        return pattern;
    }();
    // Registered once the name is made, so it runs before the name is gone.
    static const bool removedAtExit = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }) == 0;
    (void)removedAtExit;
    return folder;
}
