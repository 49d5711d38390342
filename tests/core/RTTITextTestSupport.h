#pragma once
// Shared by the reflection tests: a record written to text in memory.

#include <gtest/gtest.h>

#include <string>

#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"

inline std::string Contents(GStreamBuffer& stream)
{
    std::string bytes(stream.GetSize(), '\0');
    stream.Rewind();
    if (!bytes.empty())
        stream.Read(bytes.data(), uint32(bytes.size()));
    return bytes;
}

template <typename T>
std::string Write(const T& object, const GRTTIUnits& units = GRTTIUnits())
{
    GStreamBuffer stream;
    EXPECT_TRUE(GRTTI::WriteVariablesAsText(&stream, object, units));
    return Contents(stream);
}
