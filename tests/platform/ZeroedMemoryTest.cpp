#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "platform/ZeroedMemory.h"

namespace
{
// Sizes either side of each way a block is made (the C heap, whole 2 MB
// pages on 2 MB boundaries) and of the 2 MB steps the pages are rounded to.
TEST(ZeroedMemoryTest, EverySizeIsZeroedAlignedWritableWholeAndGivenBack)
{
    const size_t sizes[] = {0,           1,           100,         (size_t(1) << 20) - 65, (size_t(1) << 20),
                            (2u << 20), (2u << 20) + 1, (4u << 20) - 65, (4u << 20) - 64, (4u << 20),
                            (9u << 20) + 123};
    for (size_t size : sizes)
    {
        SCOPED_TRACE(size);
        unsigned char* block = static_cast<unsigned char*>(Platform::ZeroedAlloc(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
        if (size > 0)
        {
            // Zero from the first byte to the last, on every page.
            bool zero = true;
            for (size_t at = 0; at < size; at += 4096)
                zero = zero && block[at] == 0;
            EXPECT_TRUE(zero);
            EXPECT_EQ(block[size - 1], 0);
            std::memset(block, 0xA5, size);
            EXPECT_EQ(block[0], 0xA5);
            EXPECT_EQ(block[size - 1], 0xA5);
        }
        Platform::ZeroedFree(block);
    }
    Platform::ZeroedFree(nullptr);
}

// A freed large block's memory is given back whole: the next block of the
// same size is zero again, even where the last one was written.
TEST(ZeroedMemoryTest, ALargeBlockMadeAgainAfterFreeIsZeroAgain)
{
    const size_t size = (6u << 20) + 7;
    for (int round = 0; round < 3; ++round)
    {
        unsigned char* block = static_cast<unsigned char*>(Platform::ZeroedAlloc(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[size / 2], 0);
        EXPECT_EQ(block[size - 1], 0);
        std::memset(block, 0xFF, size);
        Platform::ZeroedFree(block);
    }
}
// Resident memory of this process in bytes, from /proc (0 where unknown).
size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

// Each block is given back whole, up to the end of its last 2 MB page: a
// block just over 1 MB, written to its last byte, made and freed many times
// leaves nothing resident behind.
TEST(ZeroedMemoryTest, BlocksWrittenToTheirEndAreGivenBackWhole)
{
    const size_t size = (size_t(1) << 20) + 4096;
    const size_t before = ResidentBytes();
    ASSERT_GT(before, 0u);
    for (int round = 0; round < 64; ++round)
    {
        unsigned char* block = static_cast<unsigned char*>(Platform::ZeroedAlloc(size));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, size);
        Platform::ZeroedFree(block);
    }
    // 64 rounds of a 2 MB page each would be 128 MB.
    EXPECT_LT(ResidentBytes(), before + (size_t(16) << 20));
}
} // namespace
