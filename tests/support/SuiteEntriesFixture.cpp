// The program behind the check of our CTest entries per suite
// (check-suite-entries.cmake): suites that pass, skip, skip beside a
// failure, and typed and parameterised suites whose instantiations must
// all run under the one entry named after the suite.
#include "support/DisplaySkip.h"

#include <gtest/gtest.h>

TEST(Passing, One)
{
    EXPECT_EQ(1 + 1, 2);
}

// Every case skips: skipped without TESS_REQUIRE_DISPLAY, failed with it.
TEST(AllSkip, First)
{
    SKIP_WITHOUT_DISPLAY() << "fixture";
}

TEST(AllSkip, Second)
{
    SKIP_WITHOUT_DISPLAY() << "fixture";
}

// Some cases ran and passed: the entry passes.
TEST(SomeSkip, Runs)
{
    EXPECT_TRUE(true);
}

TEST(SomeSkip, Skips)
{
    SKIP_WITHOUT_DISPLAY() << "fixture";
}

// A skip must not hide the failure beside it.
TEST(SkipBesideFailure, Skips)
{
    GTEST_SKIP() << "fixture";
}

TEST(SkipBesideFailure, Fails)
{
    ADD_FAILURE() << "the failure the entry must report";
}

template <typename T> class Typed : public testing::Test
{
};
using TypedKinds = testing::Types<int, unsigned, char>;
TYPED_TEST_SUITE(Typed, TypedKinds);

TYPED_TEST(Typed, SizeIsPositive)
{
    EXPECT_GT(sizeof(TypeParam), 0u);
}

class Param : public testing::TestWithParam<int>
{
};

TEST_P(Param, IsSmall)
{
    EXPECT_LT(GetParam(), 10);
}

INSTANTIATE_TEST_SUITE_P(Low, Param, testing::Values(1, 2));
INSTANTIATE_TEST_SUITE_P(High, Param, testing::Values(8));
