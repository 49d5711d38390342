#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/Memory.h"

// Whether AddressSanitizer's allocator serves this program: GCC says so with
// __SANITIZE_ADDRESS__, clang 16 only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TESS_MEMORY_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESS_MEMORY_TEST_UNDER_ASAN 1
#endif
#endif

namespace
{
// Far beyond any address space: the C run-time allocator must refuse it.
bool ImpossibleAllocationFails()
{
    GSetLastError(0, "");
    void* block = GAlloc(SIZE_MAX / 2);
    return block == nullptr && GGetLastError() == 3 &&
           testing::Value(std::string(GGetLastErrorText()), testing::MatchesRegex("-?[0-9]+ bytes"));
}
} // namespace

TEST(MemoryTest, ImpossibleAllocationReturnsNullAndRecordsError3)
{
#if defined(TESS_MEMORY_TEST_UNDER_ASAN)
    // The sanitizer's allocator stops the process on such a request unless
    // told to return null; tell it so in a child process only, one that is
    // started anew so that it reads the option.
    const char* old = std::getenv("ASAN_OPTIONS");
    const std::string saved = old ? old : "";
    setenv("ASAN_OPTIONS", (saved + ":allocator_may_return_null=1").c_str(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ImpossibleAllocationFails() ? 0 : 2), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, "fast");
    if (old)
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
#else
    EXPECT_TRUE(ImpossibleAllocationFails()) << GGetLastError() << " " << GGetLastErrorText();
#endif
}

TEST(MemoryTest, AllocationThatCanBeMetLeavesLastErrorAlone)
{
    GSetLastError(7, "earlier");
    unsigned char* block = static_cast<unsigned char*>(GAlloc(100));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, 100);
    GFree(block);
    EXPECT_EQ(GGetLastError(), 7);
    EXPECT_STREQ(GGetLastErrorText(), "earlier");
}

TEST(MemoryTest, LastErrorTextIsCopiedAndCutAt256Characters)
{
    std::string longText(300, 'x');
    GSetLastError(12, longText.c_str());
    longText.assign(300, 'y'); // the slot holds its own copy
    EXPECT_EQ(GGetLastError(), 12);
    EXPECT_EQ(std::string(GGetLastErrorText()), std::string(256, 'x'));

    GSetLastError(-5, nullptr);
    EXPECT_EQ(GGetLastError(), -5);
    EXPECT_STREQ(GGetLastErrorText(), "");
}
