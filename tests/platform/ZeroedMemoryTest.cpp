#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/ZeroedMemory.h"

namespace
{
// Sizes either side of each way a block is made (the C heap, whole 2 MB
// pages on 2 MB boundaries) and of the 2 MB steps the pages are rounded to,
// from both entry points: aligned, writable to the last byte and given back;
// zero from the first byte to the last when zeroed (an overwrite block's
// bytes are whatever they are).
TEST(ZeroedMemoryTest, EverySizeIsAlignedWritableWholeAndGivenBackAndZeroedWhenAsked)
{
    const size_t sizes[] = {0,           1,           100,         (size_t(1) << 20) - 65, (size_t(1) << 20),
                            (2u << 20), (2u << 20) + 1, (4u << 20) - 65, (4u << 20) - 64, (4u << 20),
                            (4u << 20) + 1, (9u << 20) + 123};
    for (const bool zeroed : {true, false})
        for (size_t size : sizes)
        {
            SCOPED_TRACE(testing::Message() << size << (zeroed ? " zeroed" : " for overwrite"));
            unsigned char* block = static_cast<unsigned char*>(zeroed ? Platform::ZeroedAlloc(size)
                                                                      : Platform::AllocForOverwrite(size));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
            if (size > 0)
            {
                if (zeroed)
                {
                    // Zero from the first byte to the last, on every page.
                    bool zero = true;
                    for (size_t at = 0; at < size; at += 4096)
                        zero = zero && block[at] == 0;
                    EXPECT_TRUE(zero);
                    EXPECT_EQ(block[size - 1], 0);
                }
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

// A large block freed is kept for the next one of its length, and a zeroed
// block made from it reads as zero again, on every page: those its last
// owner wrote and those it never touched alike.
TEST(ZeroedMemoryTest, AFreedBlockServesTheNextOfItsLengthAndIsZeroedForZeroedAlloc)
{
    const size_t size = (8u << 20) - 100;
    unsigned char* first = static_cast<unsigned char*>(Platform::AllocForOverwrite(size));
    ASSERT_NE(first, nullptr);
    // Written in its first and third 2 MB and its last bytes only.
    std::memset(first, 0xEE, 2u << 20);
    std::memset(first + (4u << 20), 0xEE, 2u << 20);
    std::memset(first + size - 5000, 0xEE, 5000);
    Platform::ZeroedFree(first);
    unsigned char* again = static_cast<unsigned char*>(Platform::AllocForOverwrite(size - 4000));
    EXPECT_EQ(again, first) << "a block of the same length is not reused";
    Platform::ZeroedFree(again);
    unsigned char* zeroed = static_cast<unsigned char*>(Platform::ZeroedAlloc(size));
    ASSERT_EQ(zeroed, first);
    size_t nonzero = 0;
    for (size_t at = 0; at < size; ++at)
        nonzero += zeroed[at] != 0 ? 1 : 0;
    EXPECT_EQ(nonzero, 0u);
    // A block of another length is another mapping.
    unsigned char* other = static_cast<unsigned char*>(Platform::AllocForOverwrite(size + (2u << 20)));
    EXPECT_NE(other, zeroed);
    Platform::ZeroedFree(other);
    Platform::ZeroedFree(zeroed);
}

// A range of a block, its ends inside pages, its pages written or never
// touched, from a large block and a small one: every byte in it reads 0
// and every byte written around it keeps its value.
TEST(ZeroedMemoryTest, ZeroRangeClearsTheRangeAndNothingElse)
{
    const struct
    {
        size_t Size, From, Bytes;
    } cases[] = {
        {(6u << 20) + 123, 100, (6u << 20) - 300}, // written and untouched pages
        {(6u << 20) + 123, 4096, 3u << 20},        // on page boundaries
        {(6u << 20) + 123, 5000, 3000},            // inside one page
        {(6u << 20) + 123, 4000, 200},             // across one page boundary
        {(6u << 20) + 123, 77, 0},                 // nothing
        {20000, 10, 19980},                        // a block from the C heap
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.From << " + " << c.Bytes << " of " << c.Size);
        unsigned char* block = static_cast<unsigned char*>(Platform::AllocForOverwrite(c.Size));
        ASSERT_NE(block, nullptr);
        // The first 2 MB and the last bytes written, the middle not.
        const size_t head = c.Size < (2u << 20) ? c.Size : (2u << 20);
        std::memset(block, 0xA5, head);
        std::memset(block + c.Size - 5000, 0xA5, 5000);
        Platform::ZeroRange(block + c.From, c.Bytes);
        // Bytes never written before are not read outside the range: that
        // would bring their pages in before the range is cleared.
        size_t wrong = 0;
        for (size_t at = 0; at < c.Size; ++at)
        {
            const bool inside = at >= c.From && at < c.From + c.Bytes;
            const bool written = at < head || at >= c.Size - 5000;
            if (inside)
                wrong += block[at] != 0 ? 1 : 0;
            else if (written)
                wrong += block[at] != 0xA5 ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u);
        Platform::ZeroedFree(block);
    }
}

// The kept blocks are bounded in bytes: freeing many written blocks of
// lengths nobody asks for again leaves at most the bound resident.
TEST(ZeroedMemoryTest, KeptBlocksStayWithinTheirBound)
{
    const size_t before = ResidentBytes();
    ASSERT_GT(before, 0u);
    for (int round = 0; round < 14; ++round)
    {
        // 14 lengths from 4 MB up in 2 MB steps, 238 MB in all, every page
        // written.
        const size_t size = (size_t(4) << 20) + size_t(round) * (size_t(2) << 20) - 1000;
        unsigned char* block = static_cast<unsigned char*>(Platform::AllocForOverwrite(size));
        ASSERT_NE(block, nullptr);
        for (size_t at = 0; at < size; at += 4096)
            block[at] = 0x77;
        Platform::ZeroedFree(block);
    }
    EXPECT_LT(ResidentBytes(), before + (size_t(96 + 16) << 20));
}

// Threads making and freeing blocks of a few lengths at once: each block is
// its owner's alone (a block handed to two threads shows the other's bytes)
// and every zeroed block reads as zero.
TEST(ZeroedMemoryTest, ThreadsShareTheKeptBlocksSafely)
{
    constexpr int kThreads = 4;
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &faults] {
            for (int round = 0; round < 50; ++round)
            {
                const size_t size = (size_t(1 + round % 3) << 21) - 64;
                const bool zeroed = (round + t) % 2 == 0;
                unsigned char* block = static_cast<unsigned char*>(zeroed ? Platform::ZeroedAlloc(size)
                                                                          : Platform::AllocForOverwrite(size));
                if (block == nullptr)
                {
                    ++faults[t];
                    continue;
                }
                if (zeroed)
                    for (size_t at = 0; at < size; at += 4096)
                        faults[t] += block[at] != 0 ? 1 : 0;
                const unsigned char mark = static_cast<unsigned char>(0x10 + t);
                for (size_t at = 0; at < size; at += 4096)
                    block[at] = mark;
                for (size_t at = 0; at < size; at += 4096)
                    faults[t] += block[at] != mark ? 1 : 0;
                Platform::ZeroedFree(block);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(faults[t], 0) << "thread " << t;
}
} // namespace
