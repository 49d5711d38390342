/*
 * Holds the non-template part of the containers: choosing the next capacity, refusing bad stored
 * counts by exception, and resizing or freeing blocks, where failure stops the program.
 */
#include "core/templates/ContainerCommon.h"

#include <climits>
#include <cstdlib>

#include "core/base/Error.h"
#include "core/base/Logger.h"

namespace
{
constexpr int64 kMaxArrayCount = 16777216;
}

int32 GGrowCapacity(int32 capacity)
{
    if (capacity < 16)
        return 16;
    // Integer division rounds down: 19 gives 114 / 5 = 22.
    const int64 grown = int64(capacity) * 6 / 5;
    if (grown > INT32_MAX)
    {
        G_LOG_LOCATION("core/templates/ContainerCommon", "GGrowCapacity");
        GLogger::Panic("container too large (%d elements)", capacity);
    }
    return int32(grown);
}

int32 GCheckArrayCount(int64 count)
{
    // A negative count stored in 32 bits reads as u32 above 2^31: refused too.
    if (count < 0 || count > kMaxArrayCount)
        throw GError("Invalid Array Size");
    return int32(count);
}

int32 GCheckArrayCount(int64 count, int64 bytesLeft, int32 minBytesPerElement)
{
    const int32 checked = GCheckArrayCount(count);
    // The product is taken in 64 bits. 1,000 elements of 4 bytes with 3,999 bytes left are
    // refused; a minimum of 0 skips this test.
    if (minBytesPerElement > 0 && int64(checked) * minBytesPerElement > bytesLeft)
        throw GError("Invalid Array Size");
    return checked;
}

void* GContainerRealloc(void* block, int32 count, size_t elementSize)
{
    // Handled apart so that a null from realloc below can only mean failure.
    if (count <= 0)
    {
        std::free(block);
        return nullptr;
    }
    const size_t bytes = size_t(count) * elementSize;
    void* grown = std::realloc(block, bytes);
    if (grown == nullptr)
    {
        G_LOG_LOCATION("core/templates/ContainerCommon", "GContainerRealloc");
        GLogger::Panic("Out of memory (%zu bytes)", bytes);
    }
    return grown;
}

void GContainerFree(void* block)
{
    std::free(block);
}
